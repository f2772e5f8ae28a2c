// The image viewer frame over an open catalogue ("OpenCatalog" 1 in the test's own settings): the versions
// list of the caption bar and choosing a version, Save As registering the new file as a version, Delete
// removing the catalogue row, and relocating a missing file with its missing siblings; a picture of the caption
// bar with the versions list open on an X server (viewer.Xvfb).
#include "catalog/tests/CatalogFilesSupport.h"

#include "foundation/dialogs/omPublic_filedlg.h"
#include "model/uWallSched_EffectProps.h"
#include "model/uWallSched_Settings.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/tests/ScreenshotSupport.h"

#include <QBoxLayout>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QTest>

namespace brs::test {
namespace {

// Save-as answers: OK with the queued file name, Cancel when none is left.
class TChosenNames : public IEffectEditors {
public:
    TEditorAnswer EditSaveAsSettings(TSaveSettings& Settings, bool, const TEditorPlace&) override
    {
        if (Names.isEmpty()) return eaCancel;
        Settings.SetFileName(Names.takeFirst());
        return eaOK;
    }
    QStringList Names;
};

class ImageViewerCatalogTest : public CatalogFilesTest {
protected:
    void SetUp() override
    {
        CatalogFilesTest::SetUp();
        FPrevious = SetMessageDialogs(&Answers);
        Collection.reset(NewObject<TImageCollection>(nullptr));
        Window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(Window.get());
        Frame = new TfraImageViewer(Window.get());
        layout->addWidget(Frame, 1);
        Frame->GetOptions()->UseReadAhead = false;
        Frame->GetOptions()->UseMonitorICS = false;
        Frame->SetCatalog(Catalog.get());
        Window->resize(640, 480);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    }
    void TearDown() override
    {
        Window.reset();
        Collection.reset();
        SetMessageDialogs(FPrevious);
        CatalogFilesTest::TearDown();
    }
    // A record of the file in the collection.
    TImageItem* InCollection(const QString& FileName)
    {
        auto* image = NewObject<TImageItem>(Collection->Items());
        image->FileName = FileName;
        image->SetGUID(TOMService::NewGUID());
        image->UpdateFileInfo(false);
        return image;
    }
    void AddVersion(TCatalogItem* Main, const QString& FileName, const QString& Name)
    {
        TOwnedPtr<TImageItem> record = Record(FileName);
        record->SetImageName(Name);
        ASSERT_TRUE(Catalog->AddVersion(Main, record.get(), {phtNone}, nullptr)) << FileName.toStdString();
    }
    bool WaitForRequest() { return QTest::qWaitFor([&] { return !Frame->timRefresh->isActive(); }, 3000); }
    QStringList Entries() const
    {
        QStringList texts;
        for (int i = 0; i < Frame->cmbVersions->count(); ++i) texts << Frame->cmbVersions->itemText(i);
        return texts;
    }
    int Asked(const QString& Start) const
    {
        int n = 0;
        for (const TMessageDialogRequest& r : Answers.Requests) n += r.Message.startsWith(Start);
        return n;
    }

    TScriptedMessageDialogs Answers;
    TOwnedPtr<TImageCollection> Collection;
    std::unique_ptr<QWidget> Window;
    TfraImageViewer* Frame = nullptr;

private:
    IMessageDialogs* FPrevious = nullptr;
};

TEST_F(ImageViewerCatalogTest, TheVersionsListShowsTheMainVersionFirstAndEscapesNames)
{
    const QString main = Jpeg(QStringLiteral("main.jpg"), 48, 32);
    TCatalogItem* mainItem = Added(main);
    AddVersion(mainItem, Jpeg(QStringLiteral("v1.jpg")), QStringLiteral("<b>x</b>"));
    AddVersion(mainItem, Jpeg(QStringLiteral("v2.jpg")), QStringLiteral("V2.JPG"));
    TImageItem* image = InCollection(main);
    Frame->ShowImage(image, false, false, true, false);

    EXPECT_EQ(Entries(), (QStringList{
                             QStringLiteral("<font color=\"clRed\"><b>main.jpg (main version)</b></font>"),
                             QStringLiteral("<font color=\"clGreen\">v1.jpg (&lt;b&gt;x&lt;/b&gt;)</font>"),
                             QStringLiteral("<font color=\"clGreen\">v2.jpg</font>"),
                         }));
    EXPECT_EQ(Frame->cmbVersions->currentIndex(), 0);
    EXPECT_EQ(Frame->cmbVersions->toolTip(), main);
    EXPECT_EQ(Frame->lblVersions->text(), QStringLiteral("Versions (2)"));

    Frame->cmbVersions->activated(1);
    ASSERT_TRUE(WaitForRequest());
    EXPECT_EQ(Frame->CurrentImage(), Frame->ScratchImage());
    EXPECT_EQ(Frame->ScratchImage()->FileName, Files + QStringLiteral("/v1.jpg"));
    EXPECT_EQ(Frame->cmbVersions->currentIndex(), 1);
    EXPECT_FALSE(Frame->isbFull->Graphic()->IsEmpty());
}

TEST_F(ImageViewerCatalogTest, SaveAsRegistersTheNewFileAsAVersion)
{
    const QString main = Jpeg(QStringLiteral("photo.jpg"), 48, 32);
    TCatalogItem* mainItem = Added(main);
    TImageItem* image = InCollection(main);
    Frame->ShowImage(image, false, false, true, false);
    Frame->EffectProcessor()->EffectNegative(image);
    TChosenNames names;
    names.Names << Files + QStringLiteral("/photo edited.jpg");
    TEffectEditorsScope scope(&names);
    ASSERT_TRUE(Frame->SaveImageAs(true));

    TOwnedPtr<TCatalogItems> versions(NewObject<TCatalogItems>());
    ASSERT_TRUE(Catalog->EnumVersionsForItem(mainItem, versions.get()));
    ASSERT_EQ(versions->Count(), 1);
    EXPECT_EQ(versions->Items(0)->FileName, Files + QStringLiteral("/photo edited.jpg"));
    EXPECT_EQ(versions->Items(0)->ImageName, QStringLiteral("photo edited.jpg"));
}

TEST_F(ImageViewerCatalogTest, DeletingFromDiskRemovesTheCatalogueRow)
{
    const QString file = Jpeg(QStringLiteral("gone.jpg"), 48, 32);
    Added(file);
    ASSERT_EQ(Items(), 1);
    Collection->SetFromExplorer(true);
    TImageItem* image = InCollection(file);
    Frame->GetOptions()->ConfirmDelete = false;
    Frame->GetOptions()->DeleteToTrashBin = false;
    Frame->ShowImage(image, false, false, true, false);
    Answers.Press(mbYes);
    Frame->DeleteImage();
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(Items(), 0);
    EXPECT_EQ(Collection->Items()->Count(), 0);
}

TEST_F(ImageViewerCatalogTest, RelocatingOneMissingFileMovesItsMissingSiblings)
{
    // Three images of folder "old": two moved to "new", one lost; a fourth still in place.
    QStringList old;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        old << Jpeg(QStringLiteral("old/") + QString::fromLatin1(name), 24, 16);
        Added(old.last());
    }
    std::vector<TImageItem*> images;
    for (const QString& file : old) images.push_back(InCollection(file));
    QDir().mkpath(Files + QStringLiteral("/new"));
    for (const char* name : {"a.jpg", "b.jpg"})
        ASSERT_TRUE(QFile::rename(Files + QStringLiteral("/old/") + QString::fromLatin1(name),
                                  Files + QStringLiteral("/new/") + QString::fromLatin1(name)));
    ASSERT_TRUE(QFile::remove(old[2]));

    TScriptedFileDialogs files;
    TFileDialogsScope filesScope(&files);
    files.Choose(Files + QStringLiteral("/new/a.jpg"));
    Answers.Press(mbOK);   // relocate it
    Answers.Press(mbYes);  // rename the folder in the catalogue
    Frame->ShowImage(images[0], false, false, true, false);

    EXPECT_EQ(images[0]->FileName, Files + QStringLiteral("/new/a.jpg"));
    EXPECT_EQ(images[1]->FileName, Files + QStringLiteral("/new/b.jpg"));
    EXPECT_EQ(images[2]->FileName, old[2]);
    EXPECT_EQ(images[3]->FileName, old[3]);
    EXPECT_TRUE(images[0]->Expired);
    EXPECT_TRUE(images[1]->Expired);
    ASSERT_EQ(files.Requests.size(), 1u);
    EXPECT_EQ(files.Requests[0].FileName, QStringLiteral("a.jpg"));
    EXPECT_EQ(Asked(QStringLiteral("Would you like to update the catalog by renaming all images in folder")), 1);
    EXPECT_EQ(Frame->CurrentImage(), images[0]);
    // The catalogue knows the moved files under their new names, and the untouched one (renamed with the
    // folder) in the new folder too.
    for (const char* name : {"a.jpg", "b.jpg", "d.jpg"}) {
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        EXPECT_TRUE(Catalog->FindFileQuick(Files + QStringLiteral("/new/") + QString::fromLatin1(name), item.get(), false))
            << name;
    }
}

// The versions tests' catalogue and frame, made and removed by hand: the suite Screenshots holds plain tests.
class TVersionsScene : public ImageViewerCatalogTest {
public:
    TVersionsScene() { SetUp(); }
    ~TVersionsScene() override { TearDown(); }
    void TestBody() override {}
    using ImageViewerCatalogTest::AddVersion;
    using ImageViewerCatalogTest::Added;
    using ImageViewerCatalogTest::Frame;
    using ImageViewerCatalogTest::InCollection;
    using ImageViewerCatalogTest::Jpeg;
    using ImageViewerCatalogTest::Window;
};

}  // namespace

// The caption bar over a picture with its versions list open: the main version in red and bold at the top,
// the two versions in green below it.
TEST(Screenshots, ImageViewerCaptionBarWithTheVersionsListOpen)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    TVersionsScene scene;
    const QString main = scene.Jpeg(QStringLiteral("harbour.jpg"), 480, 320);
    TCatalogItem* mainItem = scene.Added(main);
    scene.AddVersion(mainItem, scene.Jpeg(QStringLiteral("harbour-bw.jpg")), QStringLiteral("Black and white"));
    scene.AddVersion(mainItem, scene.Jpeg(QStringLiteral("harbour-crop.jpg")), QStringLiteral("harbour-crop.jpg"));
    TfraImageViewer* frame = scene.Frame;
    scene.Window->move(40, 40);
    frame->ShowImage(scene.InCollection(main), false, false, true, false);
    frame->UpdateActions();
    ASSERT_TRUE(frame->pnlFullImageCaption->isVisible());
    ASSERT_EQ(frame->cmbVersions->count(), 3);
    frame->cmbVersions->showPopup();
    QWidget* popup = frame->cmbVersions->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    const QRect window = scene.Window->frameGeometry();
    const QRect list = popup->frameGeometry();
    const QImage shot = SaveScreenArea(window | list, folder, QStringLiteral("image-viewer-versions-list"));
    // The first row of the open list shows red text: the main version.
    const QRect row = frame->cmbVersions->view()->visualRect(frame->cmbVersions->model()->index(0, 0));
    const QRect rowOnShot(frame->cmbVersions->view()->viewport()->mapToGlobal(row.topLeft()) - (window | list).topLeft(),
                          row.size());
    int red = 0;
    for (int y = rowOnShot.top(); y <= rowOnShot.bottom(); ++y)
        for (int x = rowOnShot.left(); x <= rowOnShot.right(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
        }
    EXPECT_GT(red, 10) << "the main version in red";
    frame->cmbVersions->hidePopup();
}

}  // namespace brs::test
