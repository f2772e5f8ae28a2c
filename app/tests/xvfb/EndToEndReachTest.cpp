// Commands reached as a user reaches them, on the X server under the window manager: clicks and wheel turns
// go in through the window system (the application's window, not a widget handed the event), keys and the
// window manager's close box through xdotool, so that what decides who gets an input (the window manager's
// focus and stacking, modal windows, context menu events going up the widgets) is the running program's own.
#include "EndToEndDriver.h"

#include "scripting/studio/SourceMemo.h"
#include "scripting/studio/formScriptDesigner.h"
#include "scripting/uScripting.h"
#include "editors/dialogMemoEdit.h"
#include "effects/uEffectProcessor_batch.h"
#include "foundation/gui/dialogAskOnce.h"
#include "catalog/kvDataModule.h"
#include "setup/uPublic.h"
#include "shell/dialogImportFolder.h"
#include "shell/labels/dialogCatalogTree.h"
#include "shell/labels/uParamTreeView.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/ufBatchProcessor.h"
#include "shell/ufCollectionViewer.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/panels/uSectionPanel.h"
#include "viewer/panels/uToolPanelActions.h"
#include "viewer/panels/uToolPanels.h"
#include "viewer/view/EnImgScr.h"
#include "viewer/view/EnQelPaintHandler.h"
#include "viewer/view/formZoomWindow.h"
#include "viewer/window/formImageViewerFull.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <iostream>

namespace brs::test::e2e {
namespace {

// A peer tool run to its end while the program's events go on (xdotool's input reaches the program only
// through its event loop); the test fails when the tool is missing or fails. Its output, trimmed.
QString Peer(const QString& Tool, const QStringList& Arguments)
{
    const QString path = QStandardPaths::findExecutable(Tool);
    EXPECT_FALSE(path.isEmpty()) << Tool.toStdString() << " is not installed";
    if (path.isEmpty()) return QString();
    QProcess process;
    process.start(path, Arguments);
    EXPECT_TRUE(WaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000)) << Tool.toStdString();
    EXPECT_EQ(process.exitCode(), 0) << Tool.toStdString() << " " << Arguments.join(' ').toStdString() << ": "
                                     << process.readAllStandardError().toStdString();
    QTest::qWait(100);  // the input it made arrives
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Keys pressed on the keyboard, to the window that has the focus (xdotool's names: "plus", "ctrl+z").
void PressKeys(const QString& Keys) { Peer(QStringLiteral("xdotool"), {QStringLiteral("key"), Keys}); }

// The mouse moved to a point of the screen and a button clicked there (4 and 5 are the wheel's turns).
void ClickScreenAt(const QPoint& At, int Button = 1)
{
    Peer(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(At.x()), QString::number(At.y()),
                                     QStringLiteral("click"), QString::number(Button)});
}

// A click at a point of a widget that enters at its window, as the window system gives it: the program
// routes it to the widget under the point.
void ClickThroughWindow(QWidget* Widget, const QPoint& At, Qt::MouseButton Button = Qt::LeftButton)
{
    ASSERT_NE(Widget, nullptr);
    ASSERT_TRUE(Widget->isVisible());
    QWindow* window = Widget->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPoint inWindow = window->mapFromGlobal(Widget->mapToGlobal(At));
    QTest::mouseClick(window, Button, {}, inWindow);
}

// The X window the window manager has made active.
WId ActiveXWindow() { return Peer(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULongLong(); }

// Pictures made by ImageMagick: Count gradients of 640 x 480 named P1.jpg ... in Folder.
QStringList MakePictures(const QString& Folder, int Count)
{
    QDir().mkpath(Folder);
    QStringList files;
    for (int i = 1; i <= Count; ++i) {
        const QString file = Folder + QStringLiteral("/P%1.jpg").arg(i);
        Peer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"),
                                         QStringLiteral("gradient:rgb(%1,80,40)-rgb(30,200,%1)").arg(40 * i), file});
        files << file;
    }
    return files;
}

class EndToEndReach : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Program = new TRunningProgram; }
    static void TearDownTestSuite()
    {
        delete Program;
        Program = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Program && Program->Window) << "the program did not start"; }
    void TearDown() override
    {
        // A new, empty batch for the next case; a changed one is not kept.
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        if (Frame()->actNewBatch->isEnabled()) Click(Frame()->ToolBar1->widgetForAction(Frame()->actNewBatch));
        QTest::qWait(300);
    }

    static TfrmBrisval* Window() { return Program->Window.get(); }
    static TfraBatchProcessor* Frame() { return Window()->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }
    static bool FCatalogTreeOpen() { return Window()->CatalogTree() && Window()->CatalogTree()->isVisible(); }
    static QWidget* StudioCommand() { return Frame()->ToolBar1->widgetForAction(Window()->actScriptStudio); }

    // Add Folder on the tool bar with Folder typed in, then its sub-collection opened by a double click.
    static void AddFolder(const QString& Folder)
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Import Folder..."), [](QWidget* W) { return qobject_cast<TdlgImportFolder*>(W); },
                       [Folder](QWidget* W) {
                           auto* dialog = static_cast<TdlgImportFolder*>(W);
                           TypeInto(dialog->dfFolder, Folder);
                           if (dialog->cbSubFoldersAlso->isChecked()) dialog->cbSubFoldersAlso->click();
                           Click(dialog->Button1);
                       });
        ASSERT_TRUE(WaitFor([] { return Frame()->actAddFolder->isEnabled(); }));
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        TImageCollection* top = Frame()->Batch()->Collection();
        ASSERT_EQ(top->SubFolders()->Count(), 1);
        QAbstractItemView* view = Viewer()->ActiveView();
        const QPoint at = view->visualRect(view->model()->index(0, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(300);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(WaitFor([&] { return Viewer()->CurrentCollection == top->SubFolders()->Items(0); }, 5000));
    }

    // The photo at Row of the open collection (after the way up) double-clicked: InWindow acts on the viewer
    // window once it shows the picture and is active; the window is closed unsaved after.
    static void InViewerWindow(int Row, const std::function<void(TfrmImageViewerFull*)>& InWindow)
    {
        QAbstractItemView* view = Viewer()->ActiveView();
        ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() > Row + 1; }, 10000));
        const QModelIndex tile = view->model()->index(Row + 1, 0);
        view->scrollTo(tile);
        const QPoint at = view->visualRect(tile).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(300);
        TModalAnswers answers;
        answers.Expect(QStringLiteral("the viewer window"), [](QWidget* W) { return qobject_cast<TfrmImageViewerFull*>(W); },
                       [&](QWidget* W) {
                           auto* window = static_cast<TfrmImageViewerFull*>(W);
                           const auto closeAfter = qScopeGuard([window] {
                               if (!window->isVisible()) return;
                               TModalAnswers discard;
                               discard.ExpectMessage(QStringLiteral("Changes to the image have not been saved yet"), mbNo);
                               window->close();
                               WaitFor([window] { return !window->isVisible(); }, 10000);
                           });
                           TfraImageViewer* frame = window->fraImageViewer1;
                           ASSERT_TRUE(WaitFor([&] {
                               return !frame->timRefresh->isActive() && frame->CurrentImage() &&
                                      !frame->isbFull->Graphic()->IsEmpty();
                           }, 15000)) << "no picture shown";
                           ASSERT_TRUE(QTest::qWaitForWindowActive(window));
                           ASSERT_TRUE(WaitFor([&] { return ActiveXWindow() == window->winId(); }, 5000))
                               << "the window manager did not make the viewer window active";
                           InWindow(window);
                       });
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(answers.WaitAllAnswered(120000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
        // The tile that opened the window is not left in rename mode (the click before the double click would
        // start its delayed caption edit).
        QTest::qWait(QApplication::doubleClickInterval() + 200);
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : view->viewport()->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        EXPECT_EQ(editor, nullptr) << "the tile is left in rename mode";
        if (editor) QTest::keyClick(editor, Qt::Key_Escape);
    }

    // A right click on the middle of the picture: the menu that opens (null when none), left open.
    static QMenu* RightClickPicture(TfraImageViewer* Frame)
    {
        QWidget* picture = Frame->isbFull->ImageControl();
        QMenu* shown = nullptr;
        ClickScreenAt(picture->mapToGlobal(picture->rect().center()), 3);
        WaitFor([&] { return (shown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000);
        if (!shown) {
            std::string chain;
            for (const QWidget* w = QApplication::widgetAt(picture->mapToGlobal(picture->rect().center())); w; w = w->parentWidget())
                chain += std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + " < ";
            ADD_FAILURE() << "no menu after a right click on the picture; under the point: " << chain
                          << "; the picture control " << (picture->isVisible() ? "visible" : "hidden") << " at "
                          << picture->geometry().x() << "," << picture->geometry().y() << " " << picture->width() << "x"
                          << picture->height() << ", the image menu " << (Frame->pmImage->isVisible() ? "visible" : "hidden");
            // Handed to the control itself instead: whether the frame opens its menu at all.
            QTest::mouseClick(picture, Qt::RightButton, {}, picture->rect().center());
            QTest::qWait(500);
            ADD_FAILURE() << "a right click handed to the control " << (QApplication::activePopupWidget() ? "opens " : "opens no ")
                          << "menu";
            if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
        }
        return shown;
    }

    // The entry of a menu shown that carries Action, clicked with the mouse.
    static void ChooseInMenu(QMenu* Menu, QAction* Action)
    {
        ASSERT_TRUE(Menu->actions().contains(Action)) << Action->text().toStdString();
        ASSERT_TRUE(Action->isEnabled()) << Action->text().toStdString();
        QTest::mouseClick(Menu, Qt::LeftButton, {}, Menu->actionGeometry(Action).center());
    }

    static TRunningProgram* Program;
    QTemporaryDir Scratch;
};

TRunningProgram* EndToEndReach::Program = nullptr;

// The button of an entry of the viewer window's "Image Editing" panel, its category opened when shut.
QToolButton* EditingEntry(TfrmImageViewerFull* Window, const QString& Caption)
{
    TSectionPanel* sections = Window->spnEffects->Sections();
    for (int s = 0; s < sections->SectionCount(); ++s)
        for (int i = 0; i < sections->ItemCount(s); ++i) {
            if (sections->Item(s, i).Caption != Caption) continue;
            if (!sections->Expanded(s)) Click(sections->SectionHeader(s)->findChild<QToolButton*>());
            EXPECT_TRUE(WaitFor([&] { return sections->Item(s, i).Enabled; }, 5000)) << Caption.toStdString();
            return sections->ItemButton(s, i);
        }
    ADD_FAILURE() << "no entry " << Caption.toStdString();
    return nullptr;
}

// A right click on the picture opens the image menu with the commands on the picture; the panels' menu of
// the window around it opens only beside the picture.
TEST_F(EndToEndReach, ARightClickOnThePictureOpensTheImageMenu)
{
    const QString folder = Scratch.filePath(QStringLiteral("Menu"));
    MakePictures(folder, 2);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    InViewerWindow(0, [](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        QMenu* menu = RightClickPicture(frame);
        ASSERT_NE(menu, nullptr) << "no menu opens";
        EXPECT_EQ(menu, frame->pmImage) << "the menu is " << menu->objectName().toStdString();
        QStringList entries;
        for (const QAction* a : menu->actions())
            if (a->isVisible()) entries << a->text().remove(QLatin1Char('&'));
        for (const char* wanted : {"Open With...", "Send To...", "Save Changes As...", "Delete Image",
                                   "Set as Desktop Wall Paper", "View/Hide EXIF", "View/Hide Zoom Window",
                                   "View Image Full Screen"})
            EXPECT_TRUE(entries.contains(QLatin1String(wanted))) << wanted << " not in " << entries.join('|').toStdString();
        menu->close();
        // Beside the picture (the panels' side), the window's own menu of the panels.
        QTest::qWait(200);
        const QRect panel = window->spnEffects->geometry();
        ASSERT_TRUE(panel.isValid());
        ClickScreenAt(window->spnEffects->mapToGlobal(QPoint(panel.width() / 2, panel.height() - 5)), 3);
        QMenu* other = nullptr;
        WaitFor([&] { return (other = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3000);
        if (other) {
            EXPECT_NE(other, frame->pmImage);
            other->close();
        }
    });
}

// The "+" key zooms in, "-" zooms out, keys pressed on the keyboard (X11 reports the "+" press with the
// shift key held).
TEST_F(EndToEndReach, ThePlusAndMinusKeysZoom)
{
    const QString folder = Scratch.filePath(QStringLiteral("Keys"));
    MakePictures(folder, 1);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    InViewerWindow(0, [](TfrmImageViewerFull* window) {
        TImageScrollBox* box = window->fraImageViewer1->isbFull;
        ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); }, 5000)) << "the picture has not the focus";
        const float fitted = box->ZoomPercent();
        PressKeys(QStringLiteral("plus"));
        ASSERT_TRUE(WaitFor([&] { return box->ZoomPercent() > fitted; }, 5000)) << "\"+\" left the zoom at " << fitted;
        const float larger = box->ZoomPercent();
        PressKeys(QStringLiteral("minus"));
        EXPECT_TRUE(WaitFor([&] { return box->ZoomPercent() < larger; }, 5000)) << "\"-\" left the zoom at " << larger;
        PressKeys(QStringLiteral("equal"));
        EXPECT_TRUE(WaitFor([&] { return box->ZoomPercent() == larger; }, 5000)) << "\"=\" gave " << box->ZoomPercent();
    });
}

// With the picture larger than the view (scroll bars showing), the wheel zooms instead of scrolling: up
// zooms out, down zooms in.
TEST_F(EndToEndReach, TheWheelZoomsAlsoWithTheScrollBarsShowing)
{
    const QString folder = Scratch.filePath(QStringLiteral("Wheel"));
    MakePictures(folder, 1);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    InViewerWindow(0, [](TfrmImageViewerFull* window) {
        TImageScrollBox* box = window->fraImageViewer1->isbFull;
        ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); }, 5000));
        for (int i = 0; i < 3; ++i) PressKeys(QStringLiteral("plus"));
        ASSERT_TRUE(WaitFor([&] { return box->verticalScrollBar()->isVisible(); }, 5000))
            << "no scroll bar at " << box->ZoomPercent() << " %";
        const float zoom = box->ZoomPercent();
        const int scrolled = box->verticalScrollBar()->value();
        const QPoint centre = box->mapToGlobal(box->viewport()->geometry().center());
        ClickScreenAt(centre, 4);  // the wheel turned up
        ASSERT_TRUE(WaitFor([&] { return box->ZoomPercent() < zoom; }, 5000))
            << "the wheel up left the zoom at " << zoom << " % and scrolled from " << scrolled << " to "
            << box->verticalScrollBar()->value();
        const float smaller = box->ZoomPercent();
        ClickScreenAt(centre, 5);  // down
        EXPECT_TRUE(WaitFor([&] { return box->ZoomPercent() > smaller; }, 5000)) << "the wheel down left " << smaller;
    });
}

// The information line under the picture shows all of its text: lines longer than the frame is wide go on
// below, none is cut off.
TEST_F(EndToEndReach, TheInformationLineShowsAllItsText)
{
    const QString folder = Scratch.filePath(QStringLiteral("Information"));
    MakePictures(folder, 1);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    InViewerWindow(0, [](TfrmImageViewerFull* window) {
        QLabel* info = window->fraImageViewer1->lblInfo;
        if (!info->isVisible()) GTEST_SKIP() << "the options show the information as a tip";
        ASSERT_TRUE(WaitFor([&] { return info->text().contains(QLatin1String("Dimensions")); }, 5000))
            << info->text().toStdString();
        EXPECT_TRUE(info->text().contains(QLatin1String("640 x 480")) || info->text().contains(QLatin1String("640x480")))
            << info->text().toStdString();
        // The label is as high as its text needs at its width.
        ASSERT_TRUE(WaitFor([&] { return info->height() >= info->heightForWidth(info->width()); }, 5000))
            << "the text needs " << info->heightForWidth(info->width()) << " pixels, the line has " << info->height();
        EXPECT_GT(info->heightForWidth(info->width()), 0) << "the line does not wrap";
        // Turned by the panel's command, the picture is 480 x 640: the line says so.
        QToolButton* rotate = EditingEntry(window, QStringLiteral("Rotate Image Right"));
        ASSERT_NE(rotate, nullptr);
        ClickThroughWindow(rotate, rotate->rect().center());
        ASSERT_TRUE(WaitFor([&] { return window->fraImageViewer1->isbFull->Graphic()->Width() == 480; }, 10000));
        EXPECT_TRUE(WaitFor([&] { return info->text().contains(QLatin1String("480x640")) || info->text().contains(QLatin1String("480 x 640")); },
                            5000))
            << info->text().toStdString();
    });
}

// Full screen opens above the modal viewer window and takes the keys; one Esc leaves full screen and
// the viewer window stays.
TEST_F(EndToEndReach, FullScreenOpensAboveTheViewerWindowAndOneEscLeavesIt)
{
    const QString folder = Scratch.filePath(QStringLiteral("FullScreen"));
    MakePictures(folder, 1);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    InViewerWindow(0, [](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        ASSERT_TRUE(WaitFor([&] { return frame->isbFull->hasFocus(); }, 5000));
        TModalAnswers fullScreen;
        fullScreen.Beneath(window);
        bool checked = false;
        // The hint said once, at the first full screen.
        fullScreen.Expect(QStringLiteral("the hint on leaving full screen"),
                          [](QWidget* W) { return qobject_cast<TdlgAskOnce*>(W) != nullptr; },
                          [](QWidget* W) { Click(static_cast<TdlgAskOnce*>(W)->pbOk); });
        fullScreen.Expect(QStringLiteral("the full-screen window"),
                          [](QWidget* W) { return W->objectName() == QLatin1String("frmFullScreen"); },
                          [&](QWidget* W) {
                              EXPECT_TRUE(WaitFor([&] { return ActiveXWindow() == W->winId(); }, 5000))
                                  << "the full-screen window is not the active window";
                              // Stacked above the viewer window.
                              const QString stacking = Peer(QStringLiteral("xprop"),
                                                            {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
                              const int viewerAt = stacking.indexOf(QStringLiteral("0x%1").arg(window->winId(), 0, 16));
                              const int fullAt = stacking.indexOf(QStringLiteral("0x%1").arg(W->winId(), 0, 16));
                              EXPECT_GE(viewerAt, 0) << stacking.toStdString();
                              EXPECT_GT(fullAt, viewerAt) << "the full-screen window is under the viewer window: "
                                                          << stacking.toStdString();
                              checked = true;
                              PressKeys(QStringLiteral("Escape"));
                              EXPECT_TRUE(WaitFor([W] { return !W->isVisible(); }, 5000)) << "Esc left full screen open";
                              if (W->isVisible()) W->close();
                          });
        // What is open, told while the case runs (a case that hangs says where).
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [] {
            const QWidget* modal = QApplication::activeModalWidget();
            std::cerr << "full screen case: modal " << (modal ? modal->metaObject()->className() : "none") << " "
                      << (modal ? modal->objectName().toStdString() + " " + modal->windowTitle().toStdString() : "") << "\n";
        });
        watch.start(5000);
        PressKeys(QStringLiteral("alt+Return"));
        ASSERT_TRUE(fullScreen.WaitAllAnswered(20000)) << fullScreen.Pending().join(", ").toStdString();
        EXPECT_TRUE(checked);
        EXPECT_TRUE(WaitFor([&] { return !frame->FullScreen(); }, 5000));
        QTest::qWait(500);
        EXPECT_TRUE(window->isVisible()) << "the one Esc closed the viewer window too";
    });
}

// After a command of the "Image Editing" panel, the window's keys work without a click on the picture:
// Ctrl+Z takes the command back.
TEST_F(EndToEndReach, AfterAPanelCommandCtrlZUndoesIt)
{
    const QString folder = Scratch.filePath(QStringLiteral("Undo"));
    MakePictures(folder, 1);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    InViewerWindow(0, [](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        QToolButton* rotate = EditingEntry(window, QStringLiteral("Rotate Image Right"));
        ASSERT_NE(rotate, nullptr);
        ClickThroughWindow(rotate, rotate->rect().center());
        ASSERT_TRUE(WaitFor([&] { return frame->isbFull->Graphic()->Width() == 480; }, 10000)) << "not turned";
        QTest::qWait(300);
        PressKeys(QStringLiteral("ctrl+z"));
        EXPECT_TRUE(WaitFor([&] { return frame->isbFull->Graphic()->Width() == 640; }, 10000))
            << "Ctrl+Z did not undo; the focus is on "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    });
}

// The magnifier opened from the image menu takes the mouse while the modal viewer window is open: its close
// box closes it.
TEST_F(EndToEndReach, TheMagnifiersCloseBoxClosesIt)
{
    const QString folder = Scratch.filePath(QStringLiteral("Magnifier"));
    MakePictures(folder, 1);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    InViewerWindow(0, [](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        QMenu* menu = RightClickPicture(frame);
        ASSERT_NE(menu, nullptr);
        ChooseInMenu(menu, frame->Action(QStringLiteral("actViewZoomWindow")));
        ASSERT_TRUE(WaitFor([&] { return frame->ZoomTool() && frame->ZoomTool()->ZoomWindow()->isVisible(); }, 5000))
            << "no magnifier";
        TfrmZoomWindow* magnifier = frame->ZoomTool()->ZoomWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(magnifier));
        // The frame the window manager drew around it.
        ASSERT_TRUE(WaitFor([&] { return magnifier->frameGeometry().top() < magnifier->geometry().top(); }, 5000))
            << "the magnifier has no title bar: a window " << magnifier->isWindow() << ", flags " << std::hex
            << int(magnifier->windowFlags()) << std::dec << ", transient for the viewer "
            << (magnifier->windowHandle() && magnifier->windowHandle()->transientParent() == window->windowHandle()) << "; "
            << Peer(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(magnifier->winId()),
                                              QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                              QStringLiteral("_MOTIF_WM_HINTS")})
                   .toStdString();
        QTest::qWait(300);
        const QRect frameRect = magnifier->frameGeometry();
        const int title = magnifier->geometry().top() - frameRect.top();
        const QPoint closeBox(frameRect.right() - title / 2 - 2, frameRect.top() + title / 2);
        ClickScreenAt(closeBox);
        EXPECT_TRUE(WaitFor([&] { return !frame->ZoomTool() || !frame->ZoomTool()->ZoomWindow()->isVisible(); }, 5000))
            << "the close box at " << closeBox.x() << ", " << closeBox.y() << " left the magnifier open";
    });
}

// ---- Every command and the ways a user reaches it ------------------------------------------------------------

// The ways in to the commands of one window, gathered from what the window shows: its tool bars and panels,
// the menus its right clicks open (and their submenus), and the keys of the commands at that moment.
class TWaysIn {
public:
    void Bar(QToolBar* Bar)
    {
        for (QAction* a : Bar->actions()) {
            Note(a, QStringLiteral("tool bar %1").arg(Bar->objectName()));
            if (a->menu()) Menu(a->menu(), QStringLiteral("tool bar menu %1").arg(Bar->objectName()));
            // A button's own drop-down menu.
            if (auto* button = qobject_cast<QToolButton*>(Bar->widgetForAction(a)); button && button->menu())
                Menu(button->menu(), QStringLiteral("tool bar menu %1").arg(Bar->objectName()));
        }
    }
    void Menu(QMenu* Menu, const QString& Way)
    {
        if (!Menu || FWalked.contains(Menu)) return;
        FWalked << Menu;
        for (QAction* a : Menu->actions()) {
            if (a->menu())
                this->Menu(a->menu(), Way);
            else
                Note(a, Way);
        }
    }
    void Panel(TAdvToolPanelActionHandler* Handler, const QString& Way)
    {
        ASSERT_NE(Handler, nullptr);
        Handler->Build();
        TCatPanels* categories = Handler->Categories();
        for (int c = 0; c < categories->Count(); ++c) {
            TPanelItems* items = categories->Items(c)->PanelItems();
            for (int i = 0; i < items->Count(); ++i) Note(items->Items(i)->Action, Way);
        }
    }
    // The keys of the commands given, where one of the widgets carrying the command is in Window.
    void Keys(const QList<QAction*>& Actions, QWidget* Window)
    {
        for (QAction* a : Actions) {
            if (a->shortcuts().isEmpty()) continue;
            bool carried = false;
            for (QObject* o : a->associatedObjects())
                if (auto* w = qobject_cast<QWidget*>(o); w && (w == Window || Window->isAncestorOf(w))) carried = true;
            if (!carried) continue;
            QStringList keys;
            for (const QKeySequence& k : a->shortcuts()) keys << k.toString(QKeySequence::PortableText);
            Note(a, QStringLiteral("key %1").arg(keys.join(QLatin1String(", "))));
        }
    }
    // The menu a right click at a point of the widget opens, walked; false when none opened.
    bool RightClick(QWidget* Widget, const QPoint& At, const QString& Way)
    {
        ClickScreenAt(Widget->mapToGlobal(At), 3);
        QMenu* menu = nullptr;
        WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 3000);
        if (!menu) return false;
        Menu(menu, QStringLiteral("%1 (%2)").arg(Way, menu->objectName()));
        menu->close();
        QTest::qWait(100);
        return true;
    }
    // The buttons of the window that carry a command (a tool button's default action).
    void Buttons(QWidget* Window)
    {
        for (QToolButton* b : Window->findChildren<QToolButton*>())
            if (b->defaultAction() && !qobject_cast<QToolBar*>(b->parentWidget()))
                Note(b->defaultAction(), QStringLiteral("button %1").arg(b->objectName()));
    }
    // The ways in to a command: those of every action of its name (a unit may keep an action of its own that
    // the window's command of that name runs).
    QStringList WaysOf(QAction* Action) const { return FWays.value(Action->objectName()); }
    // A tool bar entry of another name that runs the command (a button of its own, as the tree's tbIPTC).
    void Proxy(const QString& Proxy, const QString& Command)
    {
        for (const QString& way : FWays.value(Proxy))
            if (!FWays[Command].contains(way)) FWays[Command] << QStringLiteral("%1 (as %2)").arg(way, Proxy);
    }

private:
    // Kept by the command's name: the entries of menus filled as they open (programs, targets) go with the menu.
    void Note(QAction* Action, const QString& Way)
    {
        if (!Action || Action->isSeparator() || Action->objectName().isEmpty()) return;
        QStringList& ways = FWays[Action->objectName()];
        if (!ways.contains(Way)) ways << Way;
    }
    QHash<QString, QStringList> FWays;
    QList<QMenu*> FWalked;
};

// The named commands (objects named "act...") of Owner, less those of the Skip widgets.
QList<QAction*> CommandsOf(QObject* Owner, const QList<QObject*>& Skip = {})
{
    QList<QAction*> commands;
    for (QAction* a : Owner->findChildren<QAction*>()) {
        if (!a->objectName().startsWith(QLatin1String("act")) || a->menu()) continue;
        bool skipped = false;
        for (QObject* s : Skip)
            for (QObject* p = a; p && !skipped; p = p->parent()) skipped = p == s;
        if (!skipped) commands << a;
    }
    return commands;
}

// The commands a window keeps without a way in on purpose, with the reason.
struct THidden {
    const char* Command;
    const char* Reason;
};

// Lists each command with its ways in; a command without one (and not named among the hidden) fails.
void ExpectEveryCommandReached(const char* Window, const QList<QAction*>& Commands, const TWaysIn& Ways,
                               std::initializer_list<THidden> Hidden)
{
    QStringList unreachable;
    std::cout << "-- " << Window << ": " << Commands.size() << " commands\n";
    for (QAction* a : Commands) {
        const QStringList ways = Ways.WaysOf(a);
        const auto hidden = std::find_if(Hidden.begin(), Hidden.end(),
                                         [a](const THidden& h) { return a->objectName() == QLatin1String(h.Command); });
        std::cout << "   " << a->objectName().toStdString() << " \"" << a->text().remove(QLatin1Char('&')).toStdString()
                  << "\": " << (ways.isEmpty() ? (hidden != Hidden.end() ? std::string("hidden: ") + hidden->Reason : "NO WAY IN")
                                               : ways.join(QLatin1String("; ")).toStdString())
                  << "\n";
        if (ways.isEmpty() && hidden == Hidden.end()) unreachable << a->objectName();
        if (!ways.isEmpty() && hidden != Hidden.end())
            ADD_FAILURE() << Window << ": " << hidden->Command << " is listed as hidden but is reached by "
                          << ways.join(QLatin1String("; ")).toStdString();
    }
    EXPECT_TRUE(unreachable.isEmpty()) << Window << ": no way in to " << unreachable.join(QLatin1String(", ")).toStdString();
}

// The main window with the collection viewer, and the viewer window: every command is on a tool bar, a
// panel, a menu a right click opens, or a key.
TEST_F(EndToEndReach, EveryCommandOfTheWindowsHasAWayIn)
{
    const QString folder = Scratch.filePath(QStringLiteral("Commands"));
    MakePictures(folder, 2);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 3; }, 10000));

    TWaysIn main;
    for (QToolBar* bar : Window()->findChildren<QToolBar*>())
        if (!Viewer()->isAncestorOf(bar)) main.Bar(bar);
    TWaysIn collection;
    for (QToolBar* bar : Window()->findChildren<QToolBar*>()) collection.Bar(bar);
    // Right clicks on a photo, on the way up and on the empty part of the list.
    const QRect up = view->visualRect(view->model()->index(0, 0));
    const QRect photo = view->visualRect(view->model()->index(1, 0));
    for (TWaysIn* ways : {&main, &collection}) {
        EXPECT_TRUE(ways->RightClick(view->viewport(), photo.center(), QStringLiteral("right click on a photo")));
        EXPECT_TRUE(ways->RightClick(view->viewport(), up.center(), QStringLiteral("right click on the way up")));
        EXPECT_TRUE(ways->RightClick(view->viewport(), QPoint(view->viewport()->width() - 5, view->viewport()->height() - 5),
                                     QStringLiteral("right click beside the photos")));
    }
    const QList<QAction*> mainCommands = CommandsOf(Window(), {Viewer()});
    main.Keys(mainCommands, Window());
    main.Buttons(Window());
    const QList<QAction*> viewerCommands = CommandsOf(Viewer());
    collection.Keys(viewerCommands, Window());
    collection.Buttons(Window());
    ExpectEveryCommandReached("main window", mainCommands, main, {});
    ExpectEveryCommandReached("collection viewer", viewerCommands, collection, {});

    InViewerWindow(0, [](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        TWaysIn ways;
        for (QToolBar* bar : window->findChildren<QToolBar*>()) ways.Bar(bar);
        ways.Panel(dynamic_cast<TAdvToolPanelActionHandler*>(window->findChild<QObject*>(QStringLiteral("EffectsHandler"))),
                   QStringLiteral("panel Image Editing"));
        ways.Panel(dynamic_cast<TAdvToolPanelActionHandler*>(window->findChild<QObject*>(QStringLiteral("ActionsHandler"))),
                   QStringLiteral("panel Actions"));
        QWidget* picture = frame->isbFull->ImageControl();
        EXPECT_TRUE(ways.RightClick(picture, picture->rect().center(), QStringLiteral("right click on the picture")));
        frame->isbFull->setFocus();
        QTest::qWait(200);
        ways.Keys(CommandsOf(frame), window);
        ways.Buttons(window);
        ExpectEveryCommandReached("viewer window", CommandsOf(frame), ways,
                                  {{"actAnnotations", "the entry that holds the annotation tools; their submenu stands for it, "
                                                      "and it is never enabled itself"}});
    });
}

// ---- Scripts written in the studio ----------------------------------------------------------------------------

// "Script Studio..." on the main window's tool bar: Act works in the studio (from the studio's own loop) with
// its source page shown, its text emptied; Source is typed in, line by line, and run with F9. The form the
// run shows is handed to InForm, then closed with Escape.
void RunInStudio(QWidget* Command, const std::function<void(script::TfrmScriptStudio*)>& Design, const QStringList& Source,
                 const std::function<void(QWidget*)>& InForm)
{
    TModalAnswers answers;
    answers.Expect(QStringLiteral("Script Studio"),
                   [](QWidget* W) { return W->objectName() == QLatin1String("frmScriptStudio"); },
                   [&](QWidget* W) {
                       auto* studio = static_cast<script::TfrmScriptStudio*>(W);
                       QTimer::singleShot(0, studio, [&, studio] {
                           const auto closeAfter = qScopeGuard([studio] {
                               if (studio->isVisible()) studio->close();
                           });
                           ASSERT_TRUE(QTest::qWaitForWindowActive(studio));
                           if (Design) Design(studio);
                           if (studio->pcDesign->currentWidget() != studio->tsSource) QTest::keyClick(studio, Qt::Key_F12);
                           ASSERT_EQ(studio->pcDesign->currentWidget(), studio->tsSource);
                           script::TSourceMemo* memo = studio->mmSource;
                           TypeInto(memo, QString());
                           for (const QString& line : Source) {
                               QTest::keyClicks(memo, line);
                               QTest::keyClick(memo, Qt::Key_Return);
                           }
                           QTest::keyClick(memo, Qt::Key_F9);
                       });
                   });
    answers.Expect(QStringLiteral("the script's form"),
                   [](QWidget* W) { return qobject_cast<QDialog*>(W) && W->objectName() != QLatin1String("frmScriptStudio"); },
                   [&](QWidget* W) {
                       QTimer::singleShot(0, W, [&, W] {
                           EXPECT_TRUE(QTest::qWaitForWindowActive(W));
                           if (InForm) InForm(W);
                           QTest::keyClick(W, Qt::Key_Escape);
                       });
                   });
    ASSERT_NE(Command, nullptr) << "no Script Studio... on the tool bar";
    Click(Command);
    ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
}

// A button placed on the studio's form from the palette, then disabled by the script's Initialize: the form
// the run shows has the button greyed.
TEST_F(EndToEndReach, DisableInTheScriptOfADesignedFormGreysItsButton)
{
    QPointer<QPushButton> shown;
    bool enabled = true;
    RunInStudio(
        StudioCommand(), [](script::TfrmScriptStudio* studio) {
            if (studio->pcDesign->currentWidget() != studio->tsDesign) QTest::keyClick(studio, Qt::Key_F12);
            ASSERT_EQ(studio->pcDesign->currentWidget(), studio->tsDesign);
            // The palette page that holds the button, then the button, then a click on the form.
            QToolButton* tool = studio->pcTabs->findChild<QToolButton*>(QStringLiteral("TButton"));
            ASSERT_NE(tool, nullptr) << "no TButton on the palette";
            for (int i = 0; i < studio->pcTabs->count(); ++i)
                if (studio->pcTabs->widget(i)->isAncestorOf(tool)) studio->pcTabs->setCurrentIndex(i);
            Click(tool);
            QWidget* form = studio->Surface()->Widget();
            ASSERT_TRUE(form->isVisible());
            QTest::mouseClick(form, Qt::LeftButton, {}, QPoint(40, 40));
            ASSERT_TRUE(WaitFor([&] { return !form->findChildren<QPushButton*>().isEmpty(); }, 5000)) << "no button placed";
        },
        {QStringLiteral("procedure Initialize;"), QStringLiteral("begin"), QStringLiteral("Disable(Button1);"),
         QStringLiteral("end;")},
        [&](QWidget* form) {
            const QList<QPushButton*> buttons = form->findChildren<QPushButton*>();
            ASSERT_EQ(buttons.size(), 1);
            shown = buttons.first();
            enabled = shown->isEnabled();
        });
    EXPECT_FALSE(enabled) << "Disable(Button1) left the button enabled";
}

// A picture loaded by a script typed into the studio, a red line drawn on its canvas and the picture saved:
// ImageMagick reads the line in the saved file, and the rest as it was.
TEST_F(EndToEndReach, ALineDrawnOnAPicturesCanvasInAScriptIsInTheSavedFile)
{
    const QString input = Scratch.filePath(QStringLiteral("canvas-in.png"));
    const QString output = Scratch.filePath(QStringLiteral("canvas-out.png"));
    Peer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("64x48"), QStringLiteral("xc:rgb(250,250,250)"),
                                     QStringLiteral("PNG24:") + input});
    ASSERT_FALSE(HasFailure());
    RunInStudio(StudioCommand(), {},
                {QStringLiteral("var G, F;"), QStringLiteral("procedure Initialize;"), QStringLiteral("begin"),
                 QStringLiteral("G := NewDibGraphic('%1');").arg(input),
                 QStringLiteral("F := TFileStream.Create('%1', fmOpenRead);").arg(input), QStringLiteral("G.LoadFromStream(F);"),
                 QStringLiteral("F.Free;"),
                 QStringLiteral("G.Canvas.Pen.Color := clRed;"), QStringLiteral("G.Canvas.Pen.Width := 3;"),
                 QStringLiteral("G.Canvas.MoveTo(0, 20);"), QStringLiteral("G.Canvas.LineTo(63, 20);"),
                 QStringLiteral("F := TFileStream.Create('%1', fmCreate);").arg(output), QStringLiteral("G.SaveToStream(F);"),
                 QStringLiteral("F.Free;"), QStringLiteral("G.Free;"), QStringLiteral("end;")},
                {});
    ASSERT_TRUE(QFileInfo::exists(output)) << "the script saved nothing";
    const auto pixel = [&](int X, int Y) {
        return Peer(QStringLiteral("convert"),
                    {output, QStringLiteral("-format"),
                     QStringLiteral("%[fx:int(255*p{%1,%2}.r+0.5)],%[fx:int(255*p{%1,%2}.g+0.5)],%[fx:int(255*p{%1,%2}.b+0.5)]")
                         .arg(X)
                         .arg(Y),
                     QStringLiteral("info:")});
    };
    for (const QPoint& on : {QPoint(0, 20), QPoint(32, 20), QPoint(32, 21), QPoint(63, 19)})
        EXPECT_EQ(pixel(on.x(), on.y()), QStringLiteral("255,0,0")) << on.x() << ", " << on.y();
    for (const QPoint& off : {QPoint(32, 10), QPoint(32, 23), QPoint(5, 40)})
        EXPECT_EQ(pixel(off.x(), off.y()), QStringLiteral("250,250,250")) << off.x() << ", " << off.y();
}

// ---- Scripts and Refresh over the files of a collection ----------------------------------------------------------

// The names of the open collection's photos, in order.
QStringList PhotoNames(TImageCollection* Collection)
{
    QStringList names;
    for (int i = 0; i < Collection->Items()->Count(); ++i) names << QFileInfo(Collection->Items()->Items(i)->FileName).fileName();
    return names;
}

// F9 over the marked photos runs the script typed into its editor, which renames their files: the collection
// lists them under the new names. A file renamed outside the program and one deleted are noticed by F5.
TEST_F(EndToEndReach, F9ScriptRenamesAndF5FindTheFilesUnderTheirNewNames)
{
    const QString folder = Scratch.filePath(QStringLiteral("renames"));
    MakePictures(folder, 3);
    ASSERT_FALSE(HasFailure());
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    TImageCollection* shown = Viewer()->CurrentCollection;
    ASSERT_EQ(PhotoNames(shown), (QStringList{"P1.jpg", "P2.jpg", "P3.jpg"}));
    QAbstractItemView* view = Viewer()->ActiveView();
    Window()->activateWindow();
    ASSERT_TRUE(WaitFor([] { return Window()->isActiveWindow(); }, 10000));
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([] { return Viewer()->MarkedCount() == 3; }, 5000)) << Viewer()->MarkedCount() << " marked";
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Script selected items..."), [](QWidget* W) { return qobject_cast<editors::TdlgMemoEdit*>(W); },
                       [](QWidget* W) {
                           auto* editor = static_cast<editors::TdlgMemoEdit*>(W);
                           EXPECT_EQ(editor->windowTitle(), QStringLiteral("Script selected items..."));
                           TypeInto(editor->mmMemo, QString());
                           for (const char* line :
                                {"var i: Integer;", "begin", "  for i := 0 to Selected.Count - 1 do",
                                 "    RenameFile(Selected.Items[i].FileName, ExtractFilePath(Selected.Items[i].FileName) + 'Shot' + IntToStr(i + 1) + '.jpg');",
                                 "end."}) {
                               QTest::keyClicks(editor->mmMemo, QString::fromLatin1(line));
                               QTest::keyClick(editor->mmMemo, Qt::Key_Return);
                           }
                           Click(editor->OKBtn);
                       });
        answers.ExpectMessage(QStringLiteral("Script finished."), mbOK);
        QTest::keyClick(view, Qt::Key_F9);
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"Shot1.jpg", "Shot2.jpg", "Shot3.jpg"}));
    EXPECT_EQ(PhotoNames(shown), (QStringList{"Shot1.jpg", "Shot2.jpg", "Shot3.jpg"}));
    // The tiles say the new names (the list's first row is the way up).
    QStringList tiles;
    for (int row = 1; row < view->model()->rowCount(); ++row) tiles << view->model()->index(row, 0).data().toString();
    EXPECT_EQ(tiles, (QStringList{"Shot1.jpg", "Shot2.jpg", "Shot3.jpg"}));

    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("/Shot1.jpg"), folder + QStringLiteral("/Beach.jpg")));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Shot2.jpg")));
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_F5);
    EXPECT_TRUE(WaitFor([&] {
        QStringList names = PhotoNames(shown);
        names.sort();
        return names == QStringList{"Beach.jpg", "Shot3.jpg"};
    }, 5000)) << PhotoNames(shown).join(", ").toStdString();
}

// ---- The catalogue's photos in the collection viewer -----------------------------------------------------------

// The first node of the tree whose shown text starts with Text.
QTreeWidgetItem* NodeNamed(TfraCatalogTree* Tree, const QString& Text)
{
    for (QTreeWidgetItem* n = Tree->tvCatalog->FirstNode(); n; n = TParamTreeView::NextNode(n))
        if (n->text(0).simplified().startsWith(Text)) return n;
    return nullptr;
}

// A label picked with the mouse in the docked tree's browse mode shows its photos in the collection viewer;
// "Remove Selected Images from Catalog" from the right click on one of them takes its row out of the catalogue
// and leaves the file alone.
TEST_F(EndToEndReach, ALabelPickedInTheDockedTreeShowsItsPhotosWhichCanBeRemovedFromTheCatalogue)
{
    const QString folder = Scratch.filePath(QStringLiteral("Catalogued"));
    const QStringList files = MakePictures(folder, 3);
    const QString saved = CatalogDir;
    CatalogDir = Scratch.filePath(QStringLiteral("catalog"));
    QDir().mkpath(CatalogDir);
    const auto back = qScopeGuard([&] {
        if (FCatalogTreeOpen()) Click(Window()->CatalogTree()->DockClient()->findChild<QWidget*>(QStringLiteral("DockClose")));
        if (Window()->actUseCatalog->isChecked()) Window()->actUseCatalog->trigger();
        CatalogDir = saved;
    });
    Click(Frame()->ToolBar1->widgetForAction(Window()->actUseCatalog));
    ASSERT_NE(Window()->Catalog(), nullptr) << "Use Catalog made no catalogue";
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    const auto rows = [] {
        return Peer(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), DefaultCatalogFileName(),
                                                QStringLiteral("SELECT count(*) FROM kvCatalogItem")});
    };
    ASSERT_TRUE(WaitFor([&] { return rows() == QLatin1String("3"); }, 60000)) << "the catalogue holds " << rows().toStdString();

    // A photo clicked and rated with three stars in the rating menu; F6 docks the tree beside the viewer.
    QAbstractItemView* view = Viewer()->ActiveView();
    const QPoint first = view->visualRect(view->model()->index(1, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    ASSERT_EQ(Viewer()->MarkedCount(), 1);
    QMenu* rating = Viewer()->pmRating;
    rating->popup(view->viewport()->mapToGlobal(first));
    ASSERT_TRUE(WaitFor([&] { return rating->isVisible(); }, 5000)) << "the rating menu did not open";
    QTest::mouseClick(rating, Qt::LeftButton, {}, rating->actionGeometry(Viewer()->RatingEntry(3)).center());
    QString rated;
    EXPECT_TRUE(WaitFor([&] {
        rated = Peer(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), DefaultCatalogFileName(),
                                                 QStringLiteral("SELECT FileName FROM kvCatalogItem WHERE Rating = 3")});
        return !rated.isEmpty();
    }, 10000)) << "the menu rated nothing";
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actCatalogSelected"))->isEnabled(); }, 5000));
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_F6);
    TdlgCatalogTree* tree = Window()->CatalogTree();
    ASSERT_NE(tree, nullptr) << "F6 opened no tree";
    ASSERT_TRUE(WaitFor([&] { return tree->isVisible(); }, 5000));
    TfraCatalogTree* frame = tree->fraCatalogTree1;

    // Deselect All turns the tree to browse mode; Three Stars clicked: its photo in the viewer.
    Viewer()->Action(QStringLiteral("actDeSelectAll"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return !frame->AssignmentMode() && NodeNamed(frame, QStringLiteral("Ratings")); }, 10000));

    // Every command of the tree has a way in: its tool bar, the menu of a right click on a node, a key.
    {
        TWaysIn ways;
        for (QToolBar* bar : tree->findChildren<QToolBar*>()) ways.Bar(bar);
        QTreeWidgetItem* node = NodeNamed(frame, QStringLiteral("Ratings"));
        EXPECT_TRUE(ways.RightClick(frame->tvCatalog->viewport(), frame->tvCatalog->visualItemRect(node).center(),
                                    QStringLiteral("right click on a node")));
        ways.Keys(CommandsOf(frame), tree->DockClient());
        ways.Buttons(tree->DockClient());
        ways.Proxy(QStringLiteral("tbIPTC"), QStringLiteral("actPurgeToXMP"));
        ExpectEveryCommandReached("catalogue tree", CommandsOf(frame), ways, {});
    }
    NodeNamed(frame, QStringLiteral("Ratings"))->setExpanded(true);
    ASSERT_TRUE(WaitFor([&] { return NodeNamed(frame, QStringLiteral("Three Stars")) != nullptr; }, 5000));
    QTreeWidgetItem* three = NodeNamed(frame, QStringLiteral("Three Stars"));
    frame->tvCatalog->scrollToItem(three);
    ClickThroughWindow(frame->tvCatalog->viewport(), frame->tvCatalog->visualItemRect(three).center());
    ASSERT_TRUE(WaitFor([] { return Viewer()->CurrentCollection && Viewer()->CurrentCollection->FromCatalog(); }, 10000))
        << "the viewer does not show the rating's photos";
    EXPECT_EQ(Viewer()->CurrentCollection->Items()->Count(), 1);
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 1; }, 10000));

    // One photo, right click, Remove Selected Images from Catalog, Yes: its row goes, the file stays.
    int row = -1;
    for (int r = 0; r < view->model()->rowCount() && row < 0; ++r)
        if (dynamic_cast<TImageItem*>(Viewer()->ObjectAtIndex(r))) row = r;
    ASSERT_GE(row, 0);
    const QString removed = static_cast<TImageItem*>(Viewer()->ObjectAtIndex(row))->FileName;
    const QByteArray before = [&] {
        QFile f(removed);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    ClickScreenAt(view->viewport()->mapToGlobal(at), 3);
    QMenu* menu = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000));
    QAction* remove = Viewer()->Action(QStringLiteral("actRemoveFromCatalog"));
    TModalAnswers answers;
    answers.ExpectMessage(QStringLiteral("fully remove the selected 1 images from the catalog"), mbYes);
    ChooseInMenu(menu, remove);
    ASSERT_TRUE(answers.WaitAllAnswered(10000)) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(WaitFor([&] { return rows() == QLatin1String("2"); }, 10000)) << "the catalogue holds " << rows().toStdString();
    EXPECT_EQ(Peer(QStringLiteral("sqlite3"),
                   {QStringLiteral("-readonly"), DefaultCatalogFileName(),
                    QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE FileName LIKE '%%1'").arg(QFileInfo(removed).fileName())}),
              QStringLiteral("0"));
    EXPECT_TRUE(rated.endsWith(QFileInfo(removed).fileName())) << rated.toStdString() << " / " << removed.toStdString();
    QFile after(removed);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly)) << "the file went with its row";
    EXPECT_EQ(after.readAll(), before) << "the file changed";
    EXPECT_EQ(Viewer()->CurrentCollection->Items()->Count(), 0);
}

}  // namespace
}  // namespace brs::test::e2e
