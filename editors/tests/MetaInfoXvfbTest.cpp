// The meta-info frame and the editor schema designer on a real X server: a value typed on "Descriptions", a
// property edited in the "XMP Advanced" tree and shown on its page, a group and an item made in the designer
// with the mouse and keys; and their pictures. CTest's editors.Xvfb runs these under xvfb-run; under another
// platform they skip.
#include "XvfbLayout.h"
#include "testing/PeerTool.h"
#include "editors/metadata/dialogMetaSchemaEditor.h"
#include "editors/metadata/dialogMetaSchemaItem.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufMetaSchemaEditor.h"
#include "editors/metadata/ufXMPTree.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_ImageItem.h"
#include "ModalAnswer.h"

#include <QAction>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolBox>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

using namespace macros;

// Positions of three pages in PageControl1, used both for the tab to click and for the page to
// search. They must be adapted when pages are added, removed or reordered.
constexpr int Descriptions = 0, ImageContent = 3, Advanced = 6;

// The XMP unit on scratch folders (unless this run has it already), and a camera picture of exiftool's.
struct TXvfbMetaUnit {
    // The first member, so it is destroyed last: the folders still exist while the destructor's
    // body finalizes the unit that was set up on them.
    QTemporaryDir Scratch;
    // Decided before the constructor's body runs. Asked after InitializeXMPUnit, the question
    // could no longer tell whose unit it is, and the destructor would not know whether to finalize
    // it.
    bool Own = XMPModel == nullptr;
    QString SchemaFile;
    TXvfbMetaUnit()
    {
        if (Own)
            InitializeXMPUnit(Scratch.filePath(QStringLiteral("data")), Scratch.filePath(QStringLiteral("installed")));
        // The global path is swapped for a file that is not created here, so a schema saved
        // elsewhere cannot change what these tests see. The old path is kept for the destructor.
        SchemaFile = std::exchange(MetaSchemaEditFile, Scratch.filePath(QStringLiteral("none.kvxmpes")));
    }
    ~TXvfbMetaUnit()
    {
        // Restored whether or not this object owns the unit, since the path was swapped in both
        // cases.
        MetaSchemaEditFile = SchemaFile;
        if (Own) FinalizeXMPUnit();
    }
    QString CameraJpeg()
    {
        const QString file = Scratch.filePath(QStringLiteral("harbour.jpg"));
        // A plain one-colour picture is enough, as the tests look at its metadata and not at its
        // pixels.
        QImage picture(320, 200, QImage::Format_RGB32);
        picture.fill(qRgb(90, 140, 200));
        EXPECT_TRUE(picture.save(file, "JPEG"));
        // The tool edits the JPEG in place, so the file has to be saved first. -overwrite_original
        // keeps it from leaving a backup copy beside the picture. EXIF and IPTC values are both
        // written, which gives the frame more than one kind of metadata to load.
        test::RunPeerTool(QStringLiteral("exiftool"),
                          {"-q", "-overwrite_original", "-Make=Canon", "-Model=Canon EOS 5D", "-FNumber=5.6",
                           "-IPTC:ObjectName=Harbour at dusk", "-IPTC:City=Basel", "-IPTC:Keywords=harbour", file});
        return file;
    }
};

// The frame in a window of its own over the camera picture.
struct TXvfbMetaInfo : TXvfbMetaUnit {
    // Window owns the frame as its Qt parent. Being a member of the derived struct, it is gone,
    // and the frame with it, before the base finalizes the XMP unit.
    QWidget Window;
    TfraImageMetaInfo* Frame;
    // The base class is constructed first, so the XMP unit is ready before the frame is created.
    TXvfbMetaInfo() : Frame(new TfraImageMetaInfo(&Window))
    {
        auto* layout = new QVBoxLayout(&Window);
        layout->addWidget(Frame);
        Window.resize(720, 520);
        Window.setWindowTitle(QStringLiteral("Meta info"));
        Window.show();
        Window.activateWindow();
        // Key events need an active window. EXPECT is used because a constructor cannot hold the
        // ASSERT macros, which return from the function.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Window));
        // The item is given its file before LoadImage, which is called without a path of its own.
        Frame->ImageItem()->FileName = CameraJpeg();
        Frame->LoadImage();
    }
    void ClickTab(int Index)
    {
        // A real click on the middle of the tab, in the tab bar's own coordinates, instead of
        // setting the current index.
        QTabBar* bar = Frame->PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Index).center());
    }
    // Finds the first line edit on a page that edits the given command or something below it. For
    // dc:title the field belongs to an array element, so the loop climbs from the element to its
    // parent, where the command matches. Widgets without a param are passed over, and null is
    // returned when nothing fits.
    QLineEdit* LineEditOf(int Page, const char* Command)
    {
        for (auto* edit : Frame->PageControl1->widget(Page)->findChildren<QLineEdit*>()) {
            const TMacroParam* param = TMacroParamEditorHandler::ParamOf(edit);
            for (; param; param = param->ParentParam())
                if (param->ParamCommand == QLatin1String(Command)) return edit;
        }
        return nullptr;
    }
    // Looks the command up afresh in the frame's XMP design, so callers see the present state and
    // not a param kept from before an edit.
    TMacroParam* Design(const char* Command) { return Frame->XMP()->XMPDesign()->FindCommand(Command, true); }
};

TEST(MacroParamXvfb, MetaInfoFrameTakesATypedValueAndShowsATreeEditOnItsPage)
{
    BRS_NEEDS_X11();
    TXvfbMetaInfo host;
    // A value typed on "Descriptions" goes into the packet.
    host.ClickTab(Descriptions);
    QLineEdit* title = host.LineEditOf(Descriptions, "dc:title");
    ASSERT_NE(title, nullptr);
    // The click gives the field the focus; selecting its text then lets the typing replace what
    // the picture supplied.
    QTest::mouseClick(title, Qt::LeftButton);
    title->selectAll();
    QTest::keyClicks(title, "Quay at night");
    const TMacroParam* titleParam = host.Design("dc:title");
    ASSERT_NE(titleParam, nullptr);
    ASSERT_NE(titleParam->ArrayContentIfAny(), nullptr);
    // dc:title holds its text in array elements, so there must be one before Items(0) is read.
    ASSERT_GT(titleParam->ArrayContentIfAny()->Count(), 0);
    EXPECT_EQ(titleParam->ArrayContent()->Items(0)->ParamContent.ToString(), "Quay at night");

    // The city edited in the "XMP Advanced" tree with Enter and the value dialog.
    host.ClickTab(Advanced);
    TfraMacroParamDesigner* designer = host.Frame->fraXMPTree->fraDesigner;
    // Passing the city to Refresh makes its node the selected one, which the next line picks up.
    host.Frame->fraXMPTree->Refresh(host.Design("photoshop:City"));
    QTreeWidgetItem* node = designer->SelectedNode();
    ASSERT_NE(node, nullptr);
    designer->tvParams->scrollToItem(node);
    const QPoint at = designer->tvParams->visualItemRect(node).center();
    QTest::mouseClick(designer->tvParams->viewport(), Qt::LeftButton, {}, at);
    // Registered before Return is pressed, since that key opens the value dialog and waits for it.
    WhenModal([](QWidget* Modal) {
        Modal->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Modal));
        auto edits = Modal->findChildren<QLineEdit*>();
        // first() must not be called on an empty list.
        ASSERT_FALSE(edits.isEmpty());
        edits.first()->selectAll();
        QTest::keyClicks(edits.first(), "Luzern");
        Close(Modal, true);
    });
    QTest::keyClick(designer->tvParams, Qt::Key_Return);
    EXPECT_EQ(host.Design("photoshop:City")->ParamContent.ToString(), "Luzern");
    // Closing the modal does not promise that the X server has made the window active again, so
    // this is asked for and waited on before the next tab is clicked.
    host.Window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.Window));
    host.ClickTab(ImageContent);
    QLineEdit* city = host.LineEditOf(ImageContent, "photoshop:City");
    ASSERT_NE(city, nullptr);
    // The edit was made in the tree, so finding it in this field shows that the page follows the
    // shared design.
    EXPECT_EQ(city->text(), "Luzern");
}

// The designer dialog shown over a copy of the default groups.
struct TXvfbDesigner : TXvfbMetaUnit {
    // Schema and XMP are declared before Dialog, which gets pointers to both, so the dialog is
    // destroyed while they are still alive.
    TOwnedPtr<TMetaSchemaModel> Schema{NewObject<TMetaSchemaModel>()};
    TXMP XMP{true};
    TdlgMetaSchemaEditor Dialog;
    TXvfbDesigner()
    {
        Schema->UseNotification = false;
        Schema->Initialize();
        // Schema and XMP are set before show(), because the dialog builds its group pages when it
        // is shown.
        Dialog.SetMetaSchema(Schema.get());
        Dialog.SetXMP(&XMP);
        Dialog.show();
        Dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Dialog));
    }
    TfraMetaSchemaEditor* Frame() { return Dialog.fraMetaSchemaEditor; }
};

TEST(MacroParamXvfb, SchemaDesignerMakesAGroupFromItsMenuAndAnItemWithInsert)
{
    BRS_NEEDS_X11();
    TXvfbDesigner host;
    // The scripted answers must outlive the scope that installs them, hence this order. The name
    // is queued before the menu is used, as the prompt takes it at once.
    TScriptedMessageDialogs dialogs;
    const TMessageDialogsScope scope(&dialogs);
    // Six groups to start with, so the new one is expected at index 6.
    ASSERT_EQ(host.Frame()->nbGroups->count(), 6);
    // The menu button's New Group, named in the prompt.
    dialogs.Type(QStringLiteral("Harbour"));
    QTest::mouseClick(host.Frame()->btnGroupMenu, Qt::LeftButton);
    QMenu* menu = host.Frame()->pmGroups;
    // The click on the button returns with the menu still open, and the menu must be on screen
    // before its entry can be clicked.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(host.Frame()->actNewGroup).center());
    ASSERT_EQ(host.Schema->Groups()->Count(), 7);
    EXPECT_EQ(host.Frame()->nbGroups->currentIndex(), 6);
    EXPECT_EQ(host.Frame()->nbGroups->itemText(6), "Harbour");

    // Insert in its empty list opens "Meta Item Details"; the property typed and OK.
    QTreeWidget* list = host.Frame()->lvItems;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    list->setFocus();
    WhenModal([](QWidget* Modal) {
        // The cast confirms which dialog came up; the class name is printed if it was another.
        auto* dialog = qobject_cast<TdlgMetaSchemaItem*>(Modal);
        ASSERT_NE(dialog, nullptr) << Modal->metaObject()->className();
        Modal->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Modal));
        QTest::mouseClick(dialog->edtProperty, Qt::LeftButton);
        QTest::keyClicks(dialog->edtProperty, "photoshop:City");
        QTest::mouseClick(dialog->OKBtn, Qt::LeftButton);
    });
    QTest::keyClick(list, Qt::Key_Insert);
    // Index 6 is valid because the count of 7 was asserted above.
    TMetaSchemaGroup* harbour = host.Schema->Groups()->Items(6);
    ASSERT_EQ(harbour->Items()->Count(), 1);
    EXPECT_EQ(harbour->Items()->Items(0)->MetaProperty, "photoshop:City");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "photoshop:City");
    // No caption was typed, so the second column shows the name that the XMP model has for
    // photoshop:City.
    EXPECT_EQ(list->topLevelItem(0)->text(1), XMPModel->FindCommand("photoshop:City", true)->ParamName);
}

TEST(Screenshots, MetaInfoFrameOverACameraPictureAndItsXMPAdvancedPage)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TXvfbMetaInfo host;
    host.ClickTab(Descriptions);
    Save(&host.Window, folder, QStringLiteral("meta-info-descriptions"));
    host.ClickTab(Advanced);
    // Selects the city's node, so the picture shows a property chosen in the tree.
    host.Frame->fraXMPTree->Refresh(host.Design("photoshop:City"));
    Save(&host.Window, folder, QStringLiteral("meta-info-xmp-advanced"));
}

TEST(Screenshots, SchemaDesignerAndItsItemDialog)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TXvfbDesigner host;
    CheckLayout(&host.Dialog, QStringLiteral("schema-designer"));
    Save(&host.Dialog, folder, QStringLiteral("schema-designer"));
    // A child of host.Dialog, yet on the stack. It is declared after host and so destroyed first,
    // which keeps the parent from deleting it.
    TdlgMetaSchemaItem item(&host.Dialog);
    // Needed before show(): without an XMP object the item dialog reports an error in a message
    // box, and no scripted answers are installed here.
    item.SetXMP(&host.XMP);
    item.Item()->MetaProperty = QStringLiteral("dc:title");
    item.Item()->Caption = QStringLiteral("Title");
    item.Item()->Description = QStringLiteral("The name of the picture");
    item.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&item));
    CheckLayout(&item, QStringLiteral("meta-item-details"));
    Save(&item, folder, QStringLiteral("meta-item-details"));
}

}  // namespace
}  // namespace brs::editors
