// The meta-info frame over camera pictures that exiftool gives EXIF and IPTC: an image without XMP gets its
// values imported (the host hears it once), unknown properties show no editor, read-only items show labels,
// the XMP tree's delete and edit reach the group pages, the active page survives a rebuild, a replaced schema
// model is bound again; and SaveXMP into a JPEG, a TIFF and the side file of a RAW-named TIFF, read back by
// exiftool, with a read-only picture left as it was.
#include "testing/PeerTool.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufXMPTree.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_ImageItem.h"
#include "setup/uPublic.h"
#include "ModalAnswer.h"

#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// The param a schema item's weak reference holds, none once it is gone.
TMacroParam* ParamOf(const TOMObjectRef& Ref) { return static_cast<TMacroParam*>(Ref.Get()); }

using namespace macros;

// The default groups' pages.
constexpr int Descriptions = 0, Creator = 2, ImageContent = 3, Technical = 5, Advanced = 6;

QByteArray FileBytes(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The editors on a page that edit the property (its param or an element of it).
QList<QWidget*> EditorsOf(QWidget* Page, const QString& Command)
{
    QList<QWidget*> found;
    for (QWidget* control : Page->findChildren<QWidget*>()) {
        const TMacroParam* param = TMacroParamEditorHandler::ParamOf(control);
        if (!param) continue;
        const TMacroParam* parent = param->ParentParam();
        const auto is = [&](const TMacroParam* P) {
            return P && P->ParamCommand.compare(Command, Qt::CaseInsensitive) == 0;
        };
        if (is(param) || is(parent)) found << control;
    }
    return found;
}

template <class T>
T* EditorOf(QWidget* Page, const QString& Command)
{
    for (QWidget* control : EditorsOf(Page, Command))
        if (auto* typed = qobject_cast<T*>(control)) return typed;
    return nullptr;
}

// Enters the value into the property's editor on the page.
void Type(QWidget* Page, const QString& Command, const QString& Value)
{
    if (auto* spin = EditorOf<QSpinBox>(Page, Command)) {
        spin->setValue(Value.toInt());
        return;
    }
    if (auto* combo = EditorOf<QComboBox>(Page, Command)) {
        const int index = combo->findText(Value, Qt::MatchStartsWith);
        ASSERT_GE(index, 0) << Value.toStdString();
        combo->setCurrentIndex(index);
        emit combo->activated(index);  // as a choice of the user's
        return;
    }
    auto* edit = EditorOf<QLineEdit>(Page, Command);
    ASSERT_NE(edit, nullptr) << Command.toStdString();
    // Set whole: the test's key clicks know no characters beyond ASCII.
    edit->setText(Value);
}

class ImageMetaInfo : public ::testing::Test {
protected:
    ImageMetaInfo()
    {
        // The schema and the tag mapping the imports go through, unless another test of this run has them.
        FOwnUnit = XMPModel == nullptr;
        if (FOwnUnit) {
            InitializeXMPUnit(FScratch.filePath(QStringLiteral("data")),
                              FScratch.filePath(QStringLiteral("installed")));
        }
        FSchemaFile = std::exchange(MetaSchemaEditFile, FScratch.filePath(QStringLiteral("none.kvxmpes")));
        FCatalogDir = std::exchange(CatalogDir, FScratch.filePath(QStringLiteral("catalog")));
        FWindow.resize(640, 480);
        FFrame = new TfraImageMetaInfo(&FWindow);
        FFrame->resize(640, 480);
        FFrame->SetOnChange([this](TMacroParam* Param) { FHeard << Param; });
    }
    ~ImageMetaInfo() override
    {
        delete FFrame;
        MetaSchemaEditFile = FSchemaFile;
        CatalogDir = FCatalogDir;
        if (FOwnUnit) FinalizeXMPUnit();
    }

    // A small camera picture: EXIF make, model, aperture and ISO, IPTC title, city and keywords.
    QString CameraJpeg(const QString& Name)
    {
        const QString file = FScratch.filePath(Name);
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(qRgb(90, 140, 200));
        EXPECT_TRUE(picture.save(file, "JPEG"));
        test::RunPeerTool(QStringLiteral("exiftool"),
                          {"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 5D", "-FNumber=5.6",
                           "-ISO=200", "-IPTC:ObjectName=Harbour at dusk", "-IPTC:City=Basel",
                           "-IPTC:Keywords=harbour", "-IPTC:Keywords=sea", file});
        return file;
    }
    // A TIFF made by ImageMagick, with the camera's make from exiftool.
    QString CameraTiff(const QString& Name)
    {
        const QString file = FScratch.filePath(Name);
        test::RunPeerTool(QStringLiteral("convert"), {"-size", "24x16", "xc:#5a8cc8", "tiff:" + file});
        test::RunPeerTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-Make=Nikon", file});
        return file;
    }
    void Load(const QString& FileName)
    {
        FFrame->ImageItem()->FileName = FileName;
        FFrame->LoadImage();
    }
    TMacroParam* Design(const char* Command) { return FFrame->XMP()->XMPDesign()->FindCommand(Command, true); }
    QWidget* Page(int Index) { return FFrame->PageControl1->widget(Index); }
    TMetaSchemaItem* Item(int Group, int Index)
    {
        return FFrame->MetaSchema()->Groups()->Items(Group)->Items()->Items(Index);
    }
    void Show()
    {
        FWindow.show();
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
    }
    // Runs the tree's action as the user does: with the tree focused (a closed dialog gives the window back
    // first).
    void RunTreeAction(QAction* Action)
    {
        FWindow.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FWindow));
        TfraMacroParamDesigner* designer = FFrame->fraXMPTree->fraDesigner;
        designer->tvParams->setFocus();
        designer->UpdateActions();
        ASSERT_TRUE(Action->isEnabled()) << Action->objectName().toStdString();
        Action->trigger();
    }
    // Exiftool's short values of the tags, one per line.
    static QStringList Read(const QString& FileName, const QStringList& Tags)
    {
        QStringList arguments{"-s3", "-charset", "UTF8"};
        for (const QString& tag : Tags) arguments << "-" + tag;
        arguments << FileName;
        return test::PeerToolText(QStringLiteral("exiftool"), arguments).split('\n');
    }

    QTemporaryDir FScratch;
    bool FOwnUnit = false;
    QString FSchemaFile, FCatalogDir;
    QWidget FWindow;
    TfraImageMetaInfo* FFrame;
    QList<TMacroParam*> FHeard;
};

TEST_F(ImageMetaInfo, AnImageWithoutXMPGetsItsExifAndIptcImportedAndTheHostHearsItOnce)
{
    Load(CameraJpeg(QStringLiteral("harbour.jpg")));
    EXPECT_EQ(FHeard, QList<TMacroParam*>({nullptr}));
    ASSERT_NE(Design("tiff:Make"), nullptr);
    EXPECT_EQ(Design("tiff:Make")->ParamContent.ToString(), "Canon");
    ASSERT_NE(Design("photoshop:City"), nullptr);
    EXPECT_EQ(Design("photoshop:City")->ParamContent.ToString(), "Basel");
    // The pages show what was imported: a page per default group and "XMP Advanced" last.
    ASSERT_EQ(FFrame->PageControl1->count(), 7);
    EXPECT_EQ(FFrame->PageControl1->tabText(Descriptions), "Descriptions");
    EXPECT_EQ(FFrame->PageControl1->widget(Advanced), FFrame->tsAdvanced);
    EXPECT_EQ(FFrame->PageControl1->tabText(Advanced), "XMP Advanced");
    auto* city = EditorOf<QLineEdit>(Page(ImageContent), "photoshop:City");
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->text(), "Basel");
    // An edit on a page reaches the host with its param.
    FHeard.clear();
    city->setText(QStringLiteral("Bern"));
    EXPECT_EQ(FHeard, QList<TMacroParam*>({Design("photoshop:City")}));
    EXPECT_EQ(Design("photoshop:City")->ParamContent.ToString(), "Bern");
}

TEST_F(ImageMetaInfo, UnknownPropertiesShowNoEditorAndReadOnlyItemsShowLabels)
{
    TMetaSchemaGroup* group = FFrame->MetaSchema()->Groups()->Items(Descriptions);
    TMetaSchemaItem* unknown = group->Items()->Add();
    unknown->MetaProperty = QStringLiteral("zz:Unheard");
    TMetaSchemaItem* contact = FFrame->MetaSchema()->Groups()->Items(Creator)->Items()->Items(2);
    ASSERT_EQ(contact->MetaProperty, "Iptc4xmpCore:CreatorContactInfo");
    contact->IsReadOnly = true;
    Load(CameraJpeg(QStringLiteral("harbour.jpg")));

    EXPECT_EQ(ParamOf(unknown->Param), nullptr);
    EXPECT_TRUE(EditorsOf(Page(Descriptions), "zz:Unheard").isEmpty());
    EXPECT_FALSE(EditorsOf(Page(Descriptions), "dc:title").isEmpty());
    // The technical group is read-only: the camera's make shows as a label.
    auto* make = EditorOf<QLabel>(Page(Technical), "tiff:Make");
    ASSERT_NE(make, nullptr);
    EXPECT_EQ(make->text(), "Canon");
    EXPECT_EQ(EditorOf<QLineEdit>(Page(Technical), "tiff:Make"), nullptr);
    // A read-only structure: its members are labels too, and nothing on the page takes typing.
    ASSERT_NE(ParamOf(contact->Param), nullptr);
    const TMacroParams* members = ParamOf(contact->Param)->CustomParamsIfAny();
    ASSERT_NE(members, nullptr);
    ASSERT_GT(members->Count(), 0);
    for (int i = 0; i < members->Count(); ++i) EXPECT_EQ(members->Items(i)->EditType, etLabel);
    for (QWidget* control : Page(Creator)->findChildren<QLineEdit*>()) {
        const TMacroParam* param = TMacroParamEditorHandler::ParamOf(control);
        for (; param; param = param->ParentParam())
            EXPECT_NE(param, ParamOf(contact->Param)) << "a member of the read-only structure takes typing";
    }
}

TEST_F(ImageMetaInfo, ADeleteInTheTreeBindsTheItemsAgainAndAnEditShowsOnThePageWhenSwitchedBack)
{
    Load(CameraJpeg(QStringLiteral("harbour.jpg")));
    Show();
    FFrame->PageControl1->setCurrentIndex(Advanced);
    TfraMacroParamDesigner* designer = FFrame->fraXMPTree->fraDesigner;

    // The value dialog of the tree edits the city.
    FFrame->fraXMPTree->Refresh(Design("photoshop:City"));
    WhenModal([](QWidget* Modal) {
        auto edits = Modal->findChildren<QLineEdit*>();
        ASSERT_FALSE(edits.isEmpty());
        edits.first()->setText(QStringLiteral("Luzern"));
        Close(Modal, true);
    });
    RunTreeAction(designer->actEdit);
    ASSERT_EQ(FHeard.size(), 2);  // the import, then the edit
    EXPECT_EQ(FHeard.last()->ParamCommand, "photoshop:City");
    EXPECT_EQ(FFrame->PageControl1->currentIndex(), Advanced);
    EXPECT_TRUE(EditorsOf(Page(ImageContent), "photoshop:City").isEmpty());  // waits for its rebuild
    FFrame->PageControl1->setCurrentIndex(ImageContent);
    auto* city = EditorOf<QLineEdit>(Page(ImageContent), "photoshop:City");
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->text(), "Luzern");

    // Delete the title in the tree: the item is bound to a property taken in afresh, the pages wait.
    FFrame->PageControl1->setCurrentIndex(Advanced);
    TMetaSchemaItem* title = Item(Descriptions, 0);
    ASSERT_EQ(title->MetaProperty, "dc:title");
    const TMacroParam* before = ParamOf(title->Param);
    ASSERT_NE(before, nullptr);
    ASSERT_FALSE(Design("dc:title")->ArrayContent()->Items(0)->ParamContent.ToString().isEmpty());
    FFrame->fraXMPTree->Refresh(Design("dc:title"));
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    dialogs.Press(mbYes);
    RunTreeAction(designer->actDelete);
    EXPECT_EQ(FHeard.last(), before);  // the host hears the param the tree deleted (not read: it is freed)
    ASSERT_NE(ParamOf(title->Param), nullptr);
    EXPECT_EQ(ParamOf(title->Param), Design("dc:title"));
    const TMacroParams* elements = ParamOf(title->Param)->ArrayContentIfAny();
    EXPECT_TRUE(!elements || elements->Count() == 0 || elements->Items(0)->StrContent().isEmpty());
    FFrame->PageControl1->setCurrentIndex(Descriptions);
    EXPECT_FALSE(EditorsOf(Page(Descriptions), "dc:title").isEmpty());
}

TEST_F(ImageMetaInfo, TheActivePageStaysActiveThroughARebuild)
{
    TMetaSchemaGroups* groups = FFrame->MetaSchema()->Groups();
    while (groups->Count() > 3) Free(groups->Items(3));
    Load(CameraJpeg(QStringLiteral("harbour.jpg")));
    ASSERT_EQ(FFrame->PageControl1->count(), 4);
    FFrame->PageControl1->setCurrentIndex(3);
    FFrame->RebuildPages();
    EXPECT_EQ(FFrame->PageControl1->currentIndex(), 3);
    EXPECT_EQ(FFrame->PageControl1->currentWidget(), FFrame->tsAdvanced);
    // A schema with fewer groups than the active index: the first page stays.
    FFrame->PageControl1->setCurrentIndex(1);
    FFrame->RebuildPages();
    EXPECT_EQ(FFrame->PageControl1->currentIndex(), 1);
}

TEST_F(ImageMetaInfo, ADamagedEditorSchemaFileGivesTheDefaultGroupsAndAGoodOneIsRead)
{
    {
        QFile damaged(MetaSchemaEditFile);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("TPF0\x0b\xff\xff garbage");
    }
    TfraImageMetaInfo frame;
    ASSERT_EQ(frame.MetaSchema()->Groups()->Count(), 6);
    EXPECT_EQ(frame.MetaSchema()->Groups()->Items(0)->GroupName, "Descriptions");

    TOwnedPtr<TMetaSchemaModel> mine(NewObject<TMetaSchemaModel>());
    mine->Groups()->Add()->GroupName = QStringLiteral("Harbour");
    mine->Save(MetaSchemaEditFile, true);
    TfraImageMetaInfo reading;
    ASSERT_EQ(reading.MetaSchema()->Groups()->Count(), 1);
    EXPECT_EQ(reading.MetaSchema()->Groups()->Items(0)->GroupName, "Harbour");
}

TEST_F(ImageMetaInfo, AReplacedSchemaModelIsBoundAgainBeforeTheOldOneGoes)
{
    Load(CameraJpeg(QStringLiteral("harbour.jpg")));
    TMetaSchemaItem* city = Item(ImageContent, 3);
    ASSERT_EQ(city->MetaProperty, "photoshop:City");
    TMacroParam* bound = ParamOf(city->Param);
    // A new model in place: the frame binds to it (its tree's root follows the model), and the old model can go.
    TOwnedPtr<TMacroParamModel> replacement(NewObject<TMacroParamModel>());
    FillBuiltInXMPModel(replacement.get());
    replacement->ModelName = QStringLiteral("Harbour schemas");
    TMacroParamModel* old = ReplaceXMPModel(replacement.release());
    TfraImageMetaInfo::XMPModelReplaced();
    Free(old);
    EXPECT_EQ(ParamOf(city->Param), bound);  // the packet's own property, kept
    EXPECT_EQ(FFrame->fraXMPTree->fraDesigner->Model(), XMPModel);
    EXPECT_EQ(FFrame->fraXMPTree->fraDesigner->RootNode()->text(0), "Harbour schemas");
    auto* edit = EditorOf<QLineEdit>(Page(ImageContent), "photoshop:City");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "Basel");
}

// ---- SaveXMP ----

struct TSaveCase {
    const char* Name;
    const char* File;   // the picture
    bool Tiff;
    const char* Written;  // the file the packet goes to
};

TEST_F(ImageMetaInfo, SaveXMPWritesTheValuesTypedIntoJpegTiffAndTheSideFileOfARawNamedTiff)
{
    const TSaveCase cases[] = {
        {"JPEG", "harbour.jpg", false, "harbour.jpg"},
        {"TIFF", "harbour.tif", true, "harbour.tif"},
        {"RAW-named TIFF", "harbour.arw", true, "harbour.xmp"},
    };
    const QString title = QStringLiteral("Zürich – 東京");
    for (const TSaveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString picture = c.Tiff ? CameraTiff(c.File) : CameraJpeg(c.File);
        Load(picture);
        EXPECT_EQ(FFrame->ImageItem()->CanUpdateExif(), QString(c.Written) == c.File);
        Type(Page(Descriptions), "dc:title", title);
        Type(Page(Descriptions), "xap:rating", "4");
        Type(Page(ImageContent), "photoshop:City", "Zug");
        const QString written = FFrame->SaveXMP();
        EXPECT_EQ(written, FScratch.filePath(c.Written));
        EXPECT_EQ(Read(written, {"XMP-dc:Title", "XMP-photoshop:City", "XMP-xmp:Rating"}),
                  QStringList({title, "Zug", "4"}));
        // Read back by the frame as well.
        Load(picture);
        EXPECT_EQ(EditorOf<QLineEdit>(Page(ImageContent), "photoshop:City")->text(), "Zug");
    }
}

// A read-only picture is never written: its packet goes into the side file kept in the program's own
// store, whose folder is made for it.
TEST_F(ImageMetaInfo, SaveXMPOfAReadOnlyPictureLeavesItAndWritesTheKeptSideFile)
{
    const QString picture = CameraJpeg(QStringLiteral("harbour.jpg"));
    Load(picture);
    Type(Page(ImageContent), "photoshop:City", "Zug");
    const QByteArray bytes = FileBytes(picture);
    ASSERT_TRUE(QFile::setPermissions(picture, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QString written = FFrame->SaveXMP();
    EXPECT_TRUE(written.contains(QLatin1String("/Thumbs/"))) << written.toStdString();
    EXPECT_EQ(FileBytes(picture), bytes);
    EXPECT_FALSE(QFile::exists(FScratch.filePath(QStringLiteral("harbour.xmp"))));
    EXPECT_EQ(Read(written, {"XMP-photoshop:City"}), QStringList{"Zug"});
}

}  // namespace
}  // namespace brs::editors
