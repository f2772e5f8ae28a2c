// Commands reached as a user reaches them, on the X server under the window manager: clicks and wheel turns
// go in through the window system (the application's window, not a widget handed the event), keys and the
// window manager's close box through xdotool, so that what decides who gets an input (the window manager's
// focus and stacking, modal windows, context menu events going up the widgets) is the running program's own.
#include "EndToEndDriver.h"

#include "editors/dialogMemoEdit.h"
#include "foundation/settings/omPublic.h"
#include "editors/metadata/dialogImageProps.h"
#include "editors/metadata/dialogMetaSchemaEditor.h"
#include "editors/metadata/dialogMetaSchemaItem.h"
#include "editors/metadata/dialogXMPModelEditor.h"
#include "editors/metadata/ufImageProps.h"
#include "editors/metadata/ufMetaSchemaEditor.h"
#include "editors/metadata/ufXMPModelEditor.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/params/uMacroParamEditorHandler.h"
#include "editors/params/ufMacroParamDesigner.h"
#include "scripting/forms/ScriptControls.h"
#include "scripting/studio/ObjectInspector.h"
#include "scripting/studio/ScriptStudio.h"
#include "scripting/studio/SourceMemo.h"
#include "scripting/studio/formScriptDesigner.h"
#include "scripting/uScripting.h"
#include "editors/dialogMemoEdit.h"
#include "effects/uEffectProcessor_batch.h"
#include "foundation/gui/dialogAskOnce.h"
#include "catalog/kvDataModule.h"
#include "setup/uPublic.h"
#include "shell/dialogBurner.h"
#include "shell/dialogDeleteImage.h"
#include "shell/ufBatchEffectSelector.h"
#include "shell/ufFileBurner.h"
#include "imaging/core/EnMisc.h"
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
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLabel>
#include <QRegularExpression>
#include <QTabBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QTreeWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QProcess>
#include <QScopeGuard>
#include <QScrollArea>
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
QString Peer(const QString& Tool, const QStringList& Arguments) { return RunPeerWithEvents(Tool, Arguments); }

// Pictures made by ImageMagick: Count gradients of 640 x 480 named P1.jpg ... in Folder.
QStringList MakePictures(const QString& Folder, int Count)
{
    QStringList names;
    for (int i = 1; i <= Count; ++i) names << QStringLiteral("P%1.jpg").arg(i);
    return MakeGradientPictures(Folder, names, QSize(640, 480), 40);
}

class EndToEndReach : public TProgramSuite {
protected:
    void TearDown() override
    {
        // A new, empty batch for the next case; a changed one is not kept.
        ClearOutputFolder(Frame());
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
    static void AddFolder(const QString& Folder) { AddFolderAndOpenIt(Frame(), Folder); }

    // The photo at Row of the open collection (after the way up) double-clicked: InWindow acts on the viewer
    // window once it shows the picture and is active; the window is closed unsaved after.
    static void InViewerWindow(int Row, const std::function<void(TfrmImageViewerFull*)>& InWindow)
    {
        OpenTileInViewerWindow(Viewer(), Row + 2, Row + 1, InWindow);
    }

    // Use Catalog clicked on the tool bar with the catalogue in a folder of the case's own; when the case ends,
    // the docked tree is closed and the catalogue switched off again.
    struct TScratchCatalogue {
        explicit TScratchCatalogue(const QString& Folder) : Saved(CatalogDir)
        {
            CatalogDir = Folder;
            QDir().mkpath(CatalogDir);
            Click(Frame()->ToolBar1->widgetForAction(Window()->actUseCatalog));
        }
        ~TScratchCatalogue()
        {
            if (FCatalogTreeOpen()) Click(Window()->CatalogTree()->DockClient()->findChild<QWidget*>(QStringLiteral("DockClose")));
            if (Window()->actUseCatalog->isChecked()) Window()->actUseCatalog->trigger();
            CatalogDir = Saved;
        }
        const QString Saved;
    };

    QTemporaryDir Scratch;
};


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

// Delete Image from the image menu of the viewer window (the photo left on the disk): once the window is
// closed, the main window counts one image less.
TEST_F(EndToEndReach, AfterDeleteImageTheMainWindowCountsOneImageLess)
{
    const QString folder = Scratch.filePath(QStringLiteral("Deleted"));
    MakePictures(folder, 2);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(WaitFor([] { return Viewer()->pnlInfo->text() == QLatin1String("2 images"); }, 10000))
        << Viewer()->pnlInfo->text().toStdString();
    InViewerWindow(0, [](TfrmImageViewerFull* window) {
        TfraImageViewer* frame = window->fraImageViewer1;
        QMenu* menu = RightClickPicture(frame);
        ASSERT_NE(menu, nullptr);
        TModalAnswers answers;
        answers.Beneath(window);
        answers.Expect(QStringLiteral("the delete question"), [](QWidget* W) { return qobject_cast<TdlgDeleteImage*>(W) != nullptr; },
                       [](QWidget* W) {
                           auto* dialog = static_cast<TdlgDeleteImage*>(W);
                           ASSERT_FALSE(dialog->GetDeleteFromDisk()) << "the photo would go from the disk";
                           static_cast<QDialog*>(W)->accept();
                       });
        ChooseInMenu(menu, frame->Action(QStringLiteral("actDeleteImage")));
        ASSERT_TRUE(answers.WaitAllAnswered(10000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        ASSERT_TRUE(WaitFor([&] { return frame->CurrentImage() && !frame->timRefresh->isActive(); }, 10000));
    });
    EXPECT_EQ(Viewer()->pnlInfo->text().toStdString(), "1 image");
    EXPECT_EQ(Viewer()->CurrentCollection->Items()->Count(), 1);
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
        QToolButton* rotate = EditingPanelEntry(window, QStringLiteral("Rotate Image Right"));
        ASSERT_NE(rotate, nullptr);
        ClickThroughWindow(rotate, rotate->rect().center());
        ASSERT_TRUE(WaitFor([&] { return window->fraImageViewer1->isbFull->Graphic()->Width() == 480; }, 10000));
        EXPECT_TRUE(WaitFor([&] { return info->text().contains(QLatin1String("480x640")) || info->text().contains(QLatin1String("480 x 640")); },
                            5000))
            << info->text().toStdString();
        // Cropped with the panel's Selection Tool (a band dragged over the picture, double-clicked): the line
        // gives the cropped size.
        TImageScrollBox* box = window->fraImageViewer1->isbFull;
        QWidget* image = box->ImageControl();
        const auto shown = [box](QPoint Pixel) {
            const double f = double(box->DisplayedSize().width()) / box->Graphic()->Width();
            return QPoint(qRound(Pixel.x() * f), qRound(Pixel.y() * f));
        };
        Click(EditingPanelEntry(window, QStringLiteral("Selection Tool")));
        QTest::mousePress(image, Qt::LeftButton, {}, shown({100, 120}));
        QTest::mouseMove(image, shown({200, 300}));
        QTest::mouseMove(image, shown({340, 520}));
        QTest::mouseRelease(image, Qt::LeftButton, {}, shown({340, 520}));
        QTest::mouseDClick(image, Qt::LeftButton, {}, shown({200, 300}));
        ASSERT_TRUE(WaitFor([&] { return box->Graphic()->Width() < 480 && box->Graphic()->Height() < 640; }, 10000))
            << "not cropped: " << box->Graphic()->Width() << " x " << box->Graphic()->Height();
        const int w = box->Graphic()->Width(), h = box->Graphic()->Height();
        EXPECT_GT(w, 200);
        EXPECT_GT(h, 350);
        EXPECT_TRUE(WaitFor([&] {
            return info->text().contains(QStringLiteral("%1x%2").arg(w).arg(h)) ||
                   info->text().contains(QStringLiteral("%1 x %2").arg(w).arg(h));
        }, 5000)) << "cropped to " << w << " x " << h << ", the line says: " << info->text().toStdString();
        EXPECT_FALSE(info->text().contains(QLatin1String("480x640")) || info->text().contains(QLatin1String("480 x 640")))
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
        QToolButton* rotate = EditingPanelEntry(window, QStringLiteral("Rotate Image Right"));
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
        // The frame the window manager drew around it, as the manager tells it (_NET_FRAME_EXTENTS: left, right,
        // top, bottom): Qt's own frame geometry follows that property only some time later.
        QList<int> extents;
        const auto readExtents = [&] {
            const QString said = Peer(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(magnifier->winId()),
                                                                QStringLiteral("_NET_FRAME_EXTENTS")});
            extents.clear();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(said);
            if (m.hasMatch())
                for (int i = 1; i <= 4; ++i) extents << m.captured(i).toInt();
            return extents.size() == 4 && extents[2] > 0;
        };
        ASSERT_TRUE(WaitFor(readExtents, 5000))
            << "the magnifier has no title bar: a window " << magnifier->isWindow() << ", flags " << std::hex
            << int(magnifier->windowFlags()) << std::dec << ", transient for the viewer "
            << (magnifier->windowHandle() && magnifier->windowHandle()->transientParent() == window->windowHandle()) << "; "
            << Peer(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(magnifier->winId()),
                                              QStringLiteral("_NET_FRAME_EXTENTS"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                              QStringLiteral("_MOTIF_WM_HINTS")})
                   .toStdString();
        QTest::qWait(300);
        const QRect frameRect = magnifier->geometry().adjusted(-extents[0], -extents[2], extents[1], extents[3]);
        const int title = extents[2];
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

// ---- The metadata editors of a photo's properties dialog -----------------------------------------------------

// A tool bar's entry clicked with the mouse: its button, or, when the bar is too short to show it, the bar's
// extension button and then the entry in the menu that opens.
void ClickToolBarEntry(QToolBar* Bar, QAction* Action)
{
    ASSERT_NE(Bar, nullptr);
    QWidget* button = Bar->widgetForAction(Action);
    ASSERT_NE(button, nullptr) << Action->text().toStdString() << " is not on the bar";
    if (button->isVisible()) {
        ClickThroughWindow(button, button->rect().center());
        return;
    }
    auto* more = Bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(more && more->isVisible()) << Action->text().toStdString() << " is hidden and the bar has no extension";
    // The extension's menu runs its own loop from the button's press: the entry is picked from a timer while
    // that loop runs.
    bool picked = false;
    QTimer pick;
    QObject::connect(&pick, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (picked || !menu || !menu->actions().contains(Action)) return;
        picked = true;
        pick.stop();
        QTest::mouseMove(menu, menu->actionGeometry(Action).center());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(Action).center());
    });
    pick.start(100);
    ClickThroughWindow(more, more->rect().center());
    EXPECT_TRUE(WaitFor([&] { return picked; }, 5000)) << Action->text().toStdString() << " not in the bar's menu";
    if (auto* open = QApplication::activePopupWidget(); open && !picked) open->close();
}

// The photo of a folder of one picture opened in its properties dialog with Alt+Return, the keys pressed on
// the keyboard: InDialog works in the dialog, which is cancelled after.
void InPropertiesDialog(TfraCollectionViewer* Viewer, const std::function<void(editors::TdlgImageProps*)>& InDialog)
{
    QAbstractItemView* view = Viewer->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 2; }, 10000));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    ASSERT_TRUE(WaitFor([&] { return Viewer->Action(QStringLiteral("actImageProps"))->isEnabled(); }, 5000));
    TModalAnswers answers;
    answers.Expect(QStringLiteral("Image Properties (IPTC/XMP)..."),
                   [](QWidget* W) { return qobject_cast<editors::TdlgImageProps*>(W) != nullptr; },
                   [&](QWidget* W) {
                       auto* dialog = static_cast<editors::TdlgImageProps*>(W);
                       const auto cancel = qScopeGuard([dialog] {
                           if (dialog->isVisible()) dialog->done(QDialog::Rejected);
                       });
                       ASSERT_TRUE(WaitFor([&] {
                           return dialog->fraImageProps->ImageItem() && !dialog->fraImageProps->timRefresh->isActive();
                       }, 15000));
                       ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
                       InDialog(dialog);
                   });
    view->setFocus(Qt::OtherFocusReason);
    PressKeys(QStringLiteral("alt+Return"));
    ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 10000));
}

// "XMP Editor" on the properties dialog's tool bar opens the model editor with its schemas shown, and Insert
// there asks for a new schema.
TEST_F(EndToEndReach, TheXMPEditorOfThePropertiesDialogShowsTheSchemasAndInsertAsksForANewOne)
{
    const QString folder = Scratch.filePath(QStringLiteral("XMPEditor"));
    MakePictures(folder, 1);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    int schemas = -1;
    QString asked;
    InPropertiesDialog(Viewer(), [&](editors::TdlgImageProps* dialog) {
        TModalAnswers editor;
        editor.Beneath(dialog);
        editor.Expect(QStringLiteral("XMP Model Editor..."),
                      [](QWidget* W) { return qobject_cast<editors::TdlgXMPModelEditor*>(W) != nullptr; },
                      [&](QWidget* W) {
                          auto* model = static_cast<editors::TdlgXMPModelEditor*>(W);
                          const auto cancel = qScopeGuard([model] {
                              if (model->isVisible()) model->done(QDialog::Rejected);
                          });
                          ASSERT_TRUE(QTest::qWaitForWindowActive(model));
                          QTreeWidget* tree = model->fraModelEditor->fraModelDesigner->tvParams;
                          WaitFor([&] { return tree->topLevelItemCount() > 0; }, 3000);
                          schemas = tree->topLevelItemCount();
                          ASSERT_GT(schemas, 0);
                          // Nothing chosen in the tree: Insert makes a schema.
                          tree->setFocus(Qt::OtherFocusReason);
                          tree->setCurrentItem(nullptr);
                          tree->clearSelection();
                          TModalAnswers question;
                          question.Beneath(model);
                          question.Expect(QStringLiteral("the new schema's question"), [](QWidget*) { return true; },
                                          [&](QWidget* Q) {
                                              asked = Q->windowTitle();
                                              QTest::keyClick(Q, Qt::Key_Escape);
                                          });
                          PressKeys(QStringLiteral("Insert"));
                          EXPECT_TRUE(question.WaitAllAnswered(10000)) << "Insert opened nothing";
                          EXPECT_TRUE(question.Unexpected().isEmpty()) << question.Unexpected().join(" | ").toStdString();
                      });
        ClickToolBarEntry(dialog->tbActions, dialog->actXMPEditor);
        EXPECT_TRUE(editor.WaitAllAnswered(30000)) << editor.Pending().join(", ").toStdString();
        EXPECT_TRUE(editor.Unexpected().isEmpty()) << editor.Unexpected().join(" | ").toStdString();
    });
    EXPECT_GT(schemas, 0) << "the model editor opened empty";
    EXPECT_EQ(asked.toStdString(), "Create new XMP schema...");
}

// The editor schema designer's tool bar works with the mouse: a row picked in its list, then Add Item opens
// the item's dialog and Delete Item asks and takes the row out (of the designer's copy: Cancel keeps the schema).
TEST_F(EndToEndReach, TheSchemaDesignersToolBarWorksWithTheMouse)
{
    const QString folder = Scratch.filePath(QStringLiteral("SchemaDesigner"));
    MakePictures(folder, 1);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    int before = -1, after = -1;
    bool added = false;
    InPropertiesDialog(Viewer(), [&](editors::TdlgImageProps* dialog) {
        TModalAnswers designer;
        designer.Beneath(dialog);
        designer.Expect(QStringLiteral("Editor Schema Designer..."),
                        [](QWidget* W) { return qobject_cast<editors::TdlgMetaSchemaEditor*>(W) != nullptr; },
                        [&](QWidget* W) {
                            auto* schema = static_cast<editors::TdlgMetaSchemaEditor*>(W);
                            const auto cancel = qScopeGuard([schema] {
                                if (schema->isVisible()) schema->done(QDialog::Rejected);
                            });
                            ASSERT_TRUE(QTest::qWaitForWindowActive(schema));
                            editors::TfraMetaSchemaEditor* frame = schema->fraMetaSchemaEditor;
                            QTreeWidget* list = frame->lvItems;
                            ASSERT_TRUE(WaitFor([&] { return list->isVisible() && list->topLevelItemCount() > 0; }, 5000))
                                << "the designer shows no items";
                            before = list->topLevelItemCount();
                            ClickThroughWindow(list->viewport(), list->visualItemRect(list->topLevelItem(0)).center());
                            QTest::qWait(200);
                            const auto button = [&](QAction* Action) { return frame->tbItems->widgetForAction(Action); };
                            {
                                TModalAnswers item;
                                item.Beneath(schema);
                                item.Expect(QStringLiteral("the new item's dialog"),
                                            [](QWidget* I) { return qobject_cast<editors::TdlgMetaSchemaItem*>(I) != nullptr; },
                                            [&](QWidget* I) {
                                                added = true;
                                                static_cast<QDialog*>(I)->reject();
                                            });
                                ClickScreenAt(button(frame->actAddItem)->mapToGlobal(button(frame->actAddItem)->rect().center()));
                                EXPECT_TRUE(item.WaitAllAnswered(10000)) << "Add Item on the tool bar opened nothing";
                                EXPECT_TRUE(item.Unexpected().isEmpty()) << item.Unexpected().join(" | ").toStdString();
                            }
                            EXPECT_TRUE(WaitFor([&] { return list->topLevelItemCount() == before; }, 5000));
                            // The row again, then Delete Item and Yes.
                            ClickThroughWindow(list->viewport(), list->visualItemRect(list->topLevelItem(0)).center());
                            QTest::qWait(200);
                            TModalAnswers remove;
                            remove.Beneath(schema);
                            remove.ExpectMessage(QStringLiteral("Are you sure you want to permanently remove the selected 1 items"),
                                                 mbYes);
                            ClickScreenAt(button(frame->actDeleteItem)->mapToGlobal(button(frame->actDeleteItem)->rect().center()));
                            EXPECT_TRUE(remove.WaitAllAnswered(10000))
                                << "Delete Item on the tool bar asked nothing; it is " << (frame->actDeleteItem->isEnabled() ? "enabled" : "disabled")
                                << ", the focus on " << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
                                << ", windows seen: " << remove.Unexpected().join(" | ").toStdString();
                            WaitFor([&] { return list->topLevelItemCount() < before; }, 5000);
                            after = list->topLevelItemCount();
                        });
        ClickToolBarEntry(dialog->tbActions, dialog->fraImageProps->actMetaEditor);
        EXPECT_TRUE(designer.WaitAllAnswered(30000)) << designer.Pending().join(", ").toStdString();
        EXPECT_TRUE(designer.Unexpected().isEmpty()) << designer.Unexpected().join(" | ").toStdString();
    });
    EXPECT_TRUE(added) << "Add Item opened no dialog";
    EXPECT_EQ(after, before - 1) << "Delete Item took no row out";
}

// The properties dialog made wider by the window manager (as a drag of its border does): the text fields of
// its pages stretch with it.
TEST_F(EndToEndReach, ThePropertiesFieldsStretchWithTheDialog)
{
    const QString folder = Scratch.filePath(QStringLiteral("Stretch"));
    MakePictures(folder, 1);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    InPropertiesDialog(Viewer(), [&](editors::TdlgImageProps* dialog) {
        editors::TfraImageMetaInfo* info = dialog->fraImageProps->MetaInfo();
        QTabBar* bar = info->PageControl1->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(0).center());
        QLineEdit* field = nullptr;
        for (auto* edit : info->PageControl1->widget(0)->findChildren<QLineEdit*>())
            if (!field && edit->isVisible() && editors::TMacroParamEditorHandler::ParamOf(edit)) field = edit;
        ASSERT_NE(field, nullptr) << "no text field on the first page";
        const int narrow = field->width();
        const QSize size = dialog->size();
        Peer(QStringLiteral("xdotool"), {QStringLiteral("windowsize"), QString::number(dialog->winId()),
                                         QString::number(size.width() + 200), QString::number(size.height())});
        ASSERT_TRUE(WaitFor([&] { return dialog->width() >= size.width() + 150; }, 5000))
            << "the dialog was not made wider: " << dialog->width();
        const int grown = dialog->width() - size.width();
        EXPECT_TRUE(WaitFor([&] { return field->width() >= narrow + grown - 4; }, 3000))
            << "the field went from " << narrow << " to " << field->width() << " with the dialog " << grown << " wider";
    });
}

// ---- Scripts written in the studio ----------------------------------------------------------------------------

// "Script Studio..." on the main window's tool bar: Design works in the studio (from the studio's own loop);
// then on its source page, its text emptied (unless EmptyFirst is off), Source is typed in, line by line, and
// run with F9. The form the run shows is handed to InForm, then closed with Escape.
void RunInStudio(QWidget* Command, const std::function<void(script::TfrmScriptStudio*)>& Design, const QStringList& Source,
                 const std::function<void(QWidget*)>& InForm, bool EmptyFirst = true)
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
                           if (EmptyFirst) TypeInto(memo, QString());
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
    // The typed source is not kept: closing asks, answered No.
    answers.ExpectMessage(QStringLiteral("The script has been changed. Do you want to save the changes?"), mbNo);
    ASSERT_NE(Command, nullptr) << "no Script Studio... on the tool bar";
    Click(Command);
    ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
}

// A button placed on the studio's form from the palette (the palette page that holds it, the button, a click on
// the form at At): its name, empty when none was placed.
QString PlaceButton(script::TfrmScriptStudio* Studio, const QPoint& At)
{
    if (Studio->pcDesign->currentWidget() != Studio->tsDesign) QTest::keyClick(Studio, Qt::Key_F12);
    EXPECT_EQ(Studio->pcDesign->currentWidget(), Studio->tsDesign);
    QToolButton* tool = Studio->pcTabs->findChild<QToolButton*>(QStringLiteral("TButton"));
    EXPECT_NE(tool, nullptr) << "no TButton on the palette";
    if (!tool) return QString();
    for (int i = 0; i < Studio->pcTabs->count(); ++i)
        if (Studio->pcTabs->widget(i)->isAncestorOf(tool)) Studio->pcTabs->setCurrentIndex(i);
    Click(tool);
    QWidget* form = Studio->Surface()->Widget();
    EXPECT_TRUE(form->isVisible());
    const int before = int(form->findChildren<QPushButton*>().size());
    QTest::mouseClick(form, Qt::LeftButton, {}, At);
    EXPECT_TRUE(WaitFor([&] { return form->findChildren<QPushButton*>().size() > before; }, 5000)) << "no button placed";
    TComponent* placed = Studio->Surface()->FormDesigner->Selected();
    return placed && placed != Studio->Surface() ? placed->Name() : QString();
}

// An entry of a combo box chosen as a user does: a click opens its list, the keys pick the entry.
void ChooseInCombo(QComboBox* Combo, const QString& Entry)
{
    ASSERT_NE(Combo, nullptr);
    ASSERT_TRUE(Combo->isVisible());
    const int at = Combo->findText(Entry);
    ASSERT_GE(at, 0) << Entry.toStdString() << " is not offered";
    ClickScreenAt(Combo->mapToGlobal(Combo->rect().center()));
    QAbstractItemView* list = Combo->view();
    ASSERT_TRUE(WaitFor([&] { return list->isVisible(); }, 5000)) << "the list did not open";
    // The list takes no release until a double click's time after it opened.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    // The keys of the open list: down or up to the entry, then Return.
    const int from = Combo->currentIndex();
    for (int i = from; i != at; i += at > from ? 1 : -1) PressKeys(at > from ? QStringLiteral("Down") : QStringLiteral("Up"));
    PressKeys(QStringLiteral("Return"));
    ASSERT_TRUE(WaitFor([&] { return !list->isVisible(); }, 5000)) << "the list stays open";
    ASSERT_EQ(Combo->currentText().toStdString(), Entry.toStdString());
}

// A button placed on the studio's form from the palette, then disabled by the script's Initialize: the form
// the run shows has the button greyed.
TEST_F(EndToEndReach, DisableInTheScriptOfADesignedFormGreysItsButton)
{
    QPointer<QPushButton> shown;
    bool enabled = true;
    RunInStudio(
        StudioCommand(), [](script::TfrmScriptStudio* studio) {
            ASSERT_FALSE(PlaceButton(studio, QPoint(40, 40)).isEmpty());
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

// Basic chosen in the studio's syntax box with the mouse: the inspector writes a button's OnClick handler in
// Basic, the Basic text typed into it runs, and the click on the button in the run's form reaches it.
TEST_F(EndToEndReach, ABasicScriptWrittenInTheStudioRunsWithTheHandlerTheInspectorWroteInBasic)
{
    // The studio's script is the user's file: the next studio starts afresh instead of on this Basic form.
    const auto fresh = qScopeGuard([] { QFile::remove(script::UserStudioScriptFile()); });
    QString button, written, after, typed;
    QPoint placedAt(-1, -1);
    RunInStudio(
        StudioCommand(),
        [&](script::TfrmScriptStudio* studio) {
            // The text an earlier script left goes first.
            if (studio->pcDesign->currentWidget() != studio->tsSource) QTest::keyClick(studio, Qt::Key_F12);
            TypeInto(studio->mmSource, QString());
            ChooseInCombo(studio->cmbSyntax, QStringLiteral("Basic"));
            ASSERT_FALSE(HasFailure());
            button = PlaceButton(studio, QPoint(60, 90));
            ASSERT_FALSE(button.isEmpty());
            if (auto* control = dynamic_cast<script::TControl*>(studio->Surface()->FormDesigner->Selected()))
                placedAt = QPoint(control->Left(), control->Top());
            // The inspector's Events tab, then a double click on the OnClick row.
            QTabBar* tabs = studio->tbcObjectInspector;
            ClickThroughWindow(tabs, tabs->tabRect(1).center());
            script::TObjectInspector* inspector = studio->cmpObjectInspector;
            ASSERT_TRUE(WaitFor([&] { return inspector->Mode() == script::TObjectInspector::imEvents; }, 5000));
            int row = -1;
            for (int r = 0; r < inspector->rowCount(); ++r)
                if (inspector->item(r, 0) && inspector->item(r, 0)->text() == QLatin1String("OnClick")) row = r;
            ASSERT_GE(row, 0) << "no OnClick among the events";
            inspector->scrollToItem(inspector->item(row, 1));
            const QPoint cell = inspector->visualItemRect(inspector->item(row, 1)).center();
            QTest::mouseClick(inspector->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(inspector->viewport(), Qt::LeftButton, {}, cell);
            ASSERT_TRUE(WaitFor([&] { return studio->pcDesign->currentWidget() == studio->tsSource; }, 5000))
                << "the handler's code is not shown; the inspector is in mode " << int(inspector->Mode()) << " on "
                << (inspector->Current() ? inspector->Current()->Name().toStdString() : std::string("nothing"));
            written = studio->mmSource->toPlainText();
            studio->mmSource->setFocus(Qt::OtherFocusReason);
            QTest::keyClicks(studio->mmSource, QStringLiteral("Sender.Caption = \"Basic \" & \"ran\""));
            typed = studio->mmSource->toPlainText();
        },
        {},
        [&](QWidget* form) {
            QPushButton* shown = nullptr;
            QStringList seen;
            for (QPushButton* b : form->findChildren<QPushButton*>()) {
                seen << QStringLiteral("%1,%2").arg(b->x()).arg(b->y());
                if (b->pos() == placedAt) shown = b;
            }
            ASSERT_NE(shown, nullptr) << "no " << button.toStdString() << " in the run's form: " << seen.join(' ').toStdString()
                                    << "; the window is " << form->metaObject()->className() << " \"" << form->windowTitle().toStdString()
                                    << "\" " << TModalAnswers::MessageText(form).toStdString() << "; the source typed: " << typed.toStdString();
            Click(shown);
            WaitFor([&] { return shown->text() == QLatin1String("Basic ran"); }, 5000);
            after = shown->text();
        },
        false);
    EXPECT_TRUE(written.contains(QRegularExpression(QStringLiteral("^Sub %1Click\\(Sender\\)\\n\\s*\\nEnd Sub\\n?$").arg(button))))
        << written.toStdString();
    EXPECT_FALSE(written.contains(QLatin1String("procedure"))) << written.toStdString();
    EXPECT_EQ(after.toStdString(), "Basic ran") << "the click on the button did not run the Basic handler";
}

// "Script Selected Images" (F9 on the photos) with Basic chosen beside the text with the mouse: the Basic text
// runs over the selected photos, and the next run offers Basic again.
TEST_F(EndToEndReach, ABasicScriptRunsOverTheSelectedImages)
{
    const auto back = qScopeGuard([] {
        DeleteFromRegistry(QStringLiteral("Scripting"), QStringLiteral("CollectionScript"));
        DeleteFromRegistry(QStringLiteral("Scripting"), QStringLiteral("CollectionScriptSyntax"));
    });
    const QString folder = Scratch.filePath(QStringLiteral("Scripted"));
    MakePictures(folder, 2);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 3; }, 10000));
    const QPoint first = view->visualRect(view->model()->index(1, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, view->visualRect(view->model()->index(2, 0)).center());
    ASSERT_EQ(Viewer()->MarkedCount(), 2);
    const auto scriptWith = [&](const QString& Syntax, bool Type) {
        QString offered;
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Script selected items..."),
                       [](QWidget* W) { return W->windowTitle() == QLatin1String("Script selected items..."); },
                       [&](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgMemoEdit*>(W);
                           ASSERT_TRUE(QTest::qWaitForWindowActive(W));
                           offered = dialog->cbChoice->currentText();
                           ChooseInCombo(dialog->cbChoice, Syntax);
                           if (Type) TypeInto(dialog->mmMemo, QStringLiteral("Say \"Basic counts \" & Selected.Count"));
                           Click(dialog->OKBtn);
                       });
        answers.ExpectMessage(QStringLiteral("Basic counts 2"), mbOK);
        answers.ExpectMessage(QStringLiteral("Script finished."), mbOK);
        view->setFocus(Qt::OtherFocusReason);
        PressKeys(QStringLiteral("F9"));
        EXPECT_TRUE(answers.WaitAllAnswered(30000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        return offered;
    };
    EXPECT_EQ(scriptWith(QStringLiteral("Basic"), true).toStdString(), "Pascal");
    EXPECT_EQ(scriptWith(QStringLiteral("Basic"), false).toStdString(), "Basic") << "the syntax was not kept";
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
    ActivateWindow(Window(), view);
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
    // The window's keys work once it is active again after the script's questions.
    ActivateWindow(Window(), view);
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
    const TScratchCatalogue catalogue(Scratch.filePath(QStringLiteral("catalog")));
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

    // The tree window's hint under the tree shows all of its lines.
    if (tree->mmInfo->isVisible())
        EXPECT_LE(tree->mmInfo->document()->size().height(), tree->mmInfo->viewport()->height() + 1)
            << "the hint needs " << tree->mmInfo->document()->size().height() << " pixels, it has "
            << tree->mmInfo->viewport()->height();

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

// F6 over a marked photo, then Deselect All: the docked tree in browse mode shows the node of the photos
// without a label by its name; a photo marked again turns the tree to assignment mode, where that node keeps
// its name beside its check box (no node of the tree shows a box alone).
TEST_F(EndToEndReach, TheUncatalogedNodeKeepsItsNameBesideItsCheckBox)
{
    const QString folder = Scratch.filePath(QStringLiteral("Unlabelled"));
    MakePictures(folder, 2);
    const TScratchCatalogue catalogue(Scratch.filePath(QStringLiteral("catalog")));
    ASSERT_NE(Window()->Catalog(), nullptr) << "Use Catalog made no catalogue";
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 3; }, 10000));
    const QPoint first = view->visualRect(view->model()->index(1, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actCatalogSelected"))->isEnabled(); }, 10000));
    ActivateWindow(Window(), view);
    QTest::keyClick(view, Qt::Key_F6);
    TdlgCatalogTree* tree = Window()->CatalogTree();
    ASSERT_NE(tree, nullptr) << "F6 opened no tree";
    ASSERT_TRUE(WaitFor([&] { return tree->isVisible(); }, 5000));
    TfraCatalogTree* frame = tree->fraCatalogTree1;
    const auto captions = [&] {
        QStringList texts;
        for (QTreeWidgetItem* n = frame->tvCatalog->FirstNode(); n; n = TParamTreeView::NextNode(n)) texts << n->text(0).simplified();
        return texts;
    };
    Viewer()->Action(QStringLiteral("actDeSelectAll"))->trigger();
    ASSERT_TRUE(WaitFor([&] { return !frame->AssignmentMode() && NodeNamed(frame, QStringLiteral("Uncataloged")) != nullptr; }, 10000))
        << "no Uncataloged node in browse mode: " << captions().join(QLatin1String(" | ")).toStdString();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first);
    ASSERT_TRUE(WaitFor([&] { return frame->AssignmentMode(); }, 10000)) << "a marked photo left the tree in browse mode";
    ASSERT_TRUE(WaitFor([&] { return !frame->timRefresh->isActive() && !tree->timPaintTimer->isActive(); }, 10000));
    QTest::qWait(300);
    const QStringList assigning = captions();
    EXPECT_TRUE(assigning.contains(QStringLiteral("Uncataloged"))) << assigning.join(QLatin1String(" | ")).toStdString();
    EXPECT_FALSE(assigning.contains(QString())) << "a node without a caption: " << assigning.join(QLatin1String(" | ")).toStdString();
}

// ---- A date field of the properties dialog -------------------------------------------------------------------

// A photo whose XMP packet holds an empty creation date (as some tools write it), Alt+Enter: the properties
// dialog shows that date greyed beside an unticked box; the box clicked gives the field (and the dialog a
// change), clicked again it takes the date back.
TEST_F(EndToEndReach, TheCheckBoxBesideAnEmptyDateGivesAndTakesBackTheDate)
{
    const QString folder = Scratch.filePath(QStringLiteral("Dates"));
    const QString photo = MakePictures(folder, 1).value(0);
    const QString packet = Scratch.filePath(QStringLiteral("dateless.xmp"));
    {
        QFile xmp(packet);
        ASSERT_TRUE(xmp.open(QIODevice::WriteOnly));
        xmp.write("<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>\n"
                  "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>\n"
                  " <rdf:Description rdf:about='' xmlns:photoshop='http://ns.adobe.com/photoshop/1.0/'>\n"
                  "  <photoshop:DateCreated></photoshop:DateCreated>\n"
                  " </rdf:Description>\n"
                  "</rdf:RDF></x:xmpmeta>\n<?xpacket end='w'?>\n");
    }
    Peer(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-xmp<=") + packet, photo});
    ASSERT_FALSE(HasFailure());
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    bool found = false, given = false, modified = false, takenBack = false;
    InPropertiesDialog(Viewer(), [&](editors::TdlgImageProps* dialog) {
        editors::TfraImageMetaInfo* info = dialog->fraImageProps->MetaInfo();
        QTabWidget* pages = info->PageControl1;
        for (int p = 0; p < pages->count() && !found; ++p) {
            QTabBar* bar = pages->tabBar();
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(p).center());
            ASSERT_TRUE(WaitFor([&] { return pages->currentIndex() == p; }, 3000));
            QTest::qWait(200);
            QCheckBox* box = nullptr;
            for (QCheckBox* b : pages->widget(p)->findChildren<QCheckBox*>(QStringLiteral("cbDateSet")))
                if (b->isVisible() && !box) box = b;
            if (!box) continue;
            found = true;
            // The date field beside it: on its row, just right of it.
            QDateEdit* date = nullptr;
            for (QDateEdit* d : box->parentWidget()->findChildren<QDateEdit*>())
                if (d->isVisible() && d->y() == box->y() && d->x() >= box->x() && (!date || d->x() < date->x())) date = d;
            ASSERT_NE(date, nullptr) << "no date field beside the box on " << pages->tabText(p).toStdString();
            EXPECT_FALSE(box->isChecked());
            EXPECT_FALSE(date->isEnabled()) << "the empty date's field is not greyed";
            ClickBox(box);
            given = WaitFor([&] { return box->isChecked() && date->isEnabled(); }, 3000);
            modified = dialog->fraImageProps->Modified();
            ClickBox(box);
            takenBack = WaitFor([&] { return !box->isChecked() && !date->isEnabled(); }, 3000);
        }
        if (!found) {
            QStringList dates;
            for (QDateTimeEdit* d : pages->findChildren<QDateTimeEdit*>())
                dates << QStringLiteral("%1 %2 %3 %4").arg(QString::fromLatin1(d->metaObject()->className()), d->objectName(),
                                                           d->text(), d->isEnabled() ? "enabled" : "greyed");
            ADD_FAILURE() << "no box beside the empty date; the date fields: " << dates.join(QLatin1String(" | ")).toStdString();
        }
    });
    EXPECT_TRUE(found);
    EXPECT_TRUE(given) << "the tick left the date greyed";
    EXPECT_TRUE(modified) << "the tick gave the dialog no change";
    EXPECT_TRUE(takenBack) << "the second click left the date";
}

// ---- The collection viewer's rotate keys over files the save would lessen -------------------------------------

// A PNG of 16-bit samples, 30 x 20, made by ImageMagick.
QString DeepPng(const QString& File, int Green)
{
    QDir().mkpath(QFileInfo(File).path());
    Peer(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("30x20"), QStringLiteral("xc:rgb(10,%1,30)").arg(Green),
                                     QStringLiteral("-depth"), QStringLiteral("16"), QStringLiteral("PNG48:") + File});
    return File;
}

// The question before a rotate of the marked photos (asked until its box is unticked), answered Yes.
void ExpectRotateQuestion(TModalAnswers& Answers, int Photos)
{
    const QString text = QStringLiteral("Are you sure you want to rotate the selected %1 image(s) with 90 degrees?").arg(Photos);
    Answers.Expect(QStringLiteral("the rotate question"),
                   [text](QWidget* W) {
                       auto* ask = qobject_cast<TdlgAskOnce*>(W);
                       return ask && ask->lblSay->text().contains(text);
                   },
                   [](QWidget* W) { Click(static_cast<TdlgAskOnce*>(W)->pbOk); });
}

// ImageMagick's "width x height" of a file.
QString SizeOf(const QString& File)
{
    return Peer(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h"), File});
}

// Ctrl+R on a marked 16-bit PNG: the program asks before it would lose the samples, and Yes saves the turned
// picture as a new file beside it, which the collection then shows; the original stays as it was.
TEST_F(EndToEndReach, CtrlROnADeeperPngSavesTheTurnedPictureAsANewFileTheCollectionShows)
{
    const QString folder = Scratch.filePath(QStringLiteral("Deep"));
    const QString deep = DeepPng(folder + QStringLiteral("/deep.png"), 200);
    ASSERT_FALSE(HasFailure());
    const QByteArray before = [&] {
        QFile f(deep);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 2; }, 10000));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    ASSERT_EQ(Viewer()->MarkedCount(), 1);
    {
        TModalAnswers answers;
        ExpectRotateQuestion(answers, 1);
        answers.ExpectMessage(QStringLiteral("deep.png holds 16-bit samples, which saving the result over it would lose. "
                                             "Save the result as deep(1).png instead?"),
                              mbYes);
        QAction* rotate = Viewer()->Action(QStringLiteral("actRotateSelectedRight"));
        ASSERT_TRUE(WaitFor([&] { return rotate->isEnabled(); }, 5000)) << "Ctrl+R stays disabled";
        ActivateWindow(Window(), view);
        PressKeys(QStringLiteral("ctrl+r"));
        ASSERT_TRUE(answers.WaitAllAnswered(30000))
            << answers.Pending().join(", ").toStdString() << "; the keys went to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing") << ", shortcuts "
            << QKeySequence::listToString(rotate->shortcuts()).toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    const QString turned = folder + QStringLiteral("/deep(1).png");
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(turned); }, 10000)) << "no deep(1).png";
    EXPECT_EQ(SizeOf(turned).toStdString(), "20x30");
    QFile original(deep);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    EXPECT_EQ(original.readAll(), before) << "the 16-bit original was written over";
    EXPECT_TRUE(WaitFor([&] { return PhotoNames(Viewer()->CurrentCollection) == QStringList({"deep.png", "deep(1).png"}); }, 10000))
        << PhotoNames(Viewer()->CurrentCollection).join(", ").toStdString();
    QStringList tiles;
    EXPECT_TRUE(WaitFor([&] {
        tiles.clear();
        for (int row = 1; row < view->model()->rowCount(); ++row) tiles << view->model()->index(row, 0).data().toString();
        return tiles.contains(QStringLiteral("deep(1).png"));
    }, 10000)) << "the tiles: " << tiles.join(", ").toStdString();
}

// Sixteen 16-bit PNGs and a JPEG marked with Ctrl+A, then Ctrl+R: one question for the run names the sixteen;
// No leaves the sixteen as they were (and makes no new file), and the JPEG is turned.
TEST_F(EndToEndReach, CtrlROverManyDeeperPngsAsksOnceForTheRun)
{
    const QString folder = Scratch.filePath(QStringLiteral("ManyDeep"));
    QStringList deep;
    for (int i = 0; i < 16; ++i) deep << DeepPng(folder + QStringLiteral("/deep%1.png").arg(i, 2, 10, QLatin1Char('0')), 10 * i);
    MakeGradientPictures(folder, {QStringLiteral("flat.jpg")}, QSize(64, 32), 40);
    ASSERT_FALSE(HasFailure());
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 18; }, 10000));
    ActivateWindow(Window(), view);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([] { return Viewer()->MarkedCount() == 17; }, 5000)) << Viewer()->MarkedCount() << " marked";
    QStringList asked;
    {
        TModalAnswers answers;
        ExpectRotateQuestion(answers, 17);
        answers.Expect(QStringLiteral("the run's one question"),
                       [](QWidget* W) { return TModalAnswers::MessageText(W).contains(QStringLiteral("instead?")); },
                       [&](QWidget* W) {
                           asked << TModalAnswers::MessageText(W);
                           Click(MessageButton(W, mbNo));
                       });
        QAction* rotate = Viewer()->Action(QStringLiteral("actRotateSelectedRight"));
        ASSERT_TRUE(WaitFor([&] { return rotate->isEnabled(); }, 5000)) << "Ctrl+R stays disabled";
        ActivateWindow(Window(), view);
        PressKeys(QStringLiteral("ctrl+r"));
        ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
        QTest::qWait(1000);
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << "more than one question: " << answers.Unexpected().join(" | ").toStdString();
    }
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().startsWith(QStringLiteral("16 of the marked files hold more than saving the results over them would keep")))
        << asked.first().toStdString();
    EXPECT_TRUE(WaitFor([&] { return SizeOf(folder + QStringLiteral("/flat.jpg")) == QLatin1String("32x64"); }, 10000))
        << "the JPEG is " << SizeOf(folder + QStringLiteral("/flat.jpg")).toStdString();
    for (const QString& file : deep) EXPECT_EQ(SizeOf(file).toStdString(), "30x20") << file.toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 17) << QDir(folder).entryList(QDir::Files).join(", ").toStdString();
    EXPECT_EQ(Viewer()->CurrentCollection->Items()->Count(), 17);
}

// ---- The wait cursor after work that failed ------------------------------------------------------------------

// Whether the program shows its wait cursor (the hourglass count and the cursor set over the application).
::testing::AssertionResult NoWaitCursor(const char* When)
{
    if (HourglassCount() == 0 && !QApplication::overrideCursor()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << When << ": the hourglass count is " << HourglassCount() << ", the cursor "
                                         << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
}

// Run Batch over a folder whose second photo was damaged after it was added: the run ends with its error line,
// and the normal cursor is back when the end is said and after.
TEST_F(EndToEndReach, TheWaitCursorGoesAfterABatchRunThatFailedOnAPhoto)
{
    const QString folder = Scratch.filePath(QStringLiteral("Damaged"));
    const QStringList files = MakePictures(folder, 2);
    ASSERT_FALSE(HasFailure());
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    {
        QFile damaged(files[1]);
        ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
        const QByteArray head = damaged.read(200);
        damaged.resize(0);
        damaged.seek(0);
        damaged.write(head);
    }
    AddStepByDoubleClick(Frame(), QStringLiteral("Flip Horizontal"));
    ASSERT_TRUE(WaitFor([] { return Frame()->Batch()->Effects()->Count() == 1; }, 5000)) << "no step added";
    const QString output = Scratch.filePath(QStringLiteral("DamagedOut"));
    ASSERT_TRUE(QDir().mkpath(output));
    TypeInto(Frame()->dfOutputFolder, output);
    QTest::keyClick(Frame()->dfOutputFolder, Qt::Key_Tab);
    bool normalAtTheEnd = false, normalAtTheOffer = false;
    QString said;
    TModalAnswers answers;
    answers.ExpectMessage(QStringLiteral("Are you sure to run this batch for all 2 images?"), mbYes);
    answers.Expect(QStringLiteral("the end with the error line"),
                   [](QWidget* W) { return TModalAnswers::MessageText(W).startsWith(QStringLiteral("Batch process finished with errors.")); },
                   [&](QWidget* W) {
                       said = TModalAnswers::MessageText(W);
                       normalAtTheEnd = NoWaitCursor("at the end message");
                       Click(MessageButton(W, mbOK));
                   });
    answers.Expect(QStringLiteral("the offer to keep the errors"),
                   [](QWidget* W) { return TModalAnswers::MessageText(W).contains(QStringLiteral("There were errors reported.")); },
                   [&](QWidget* W) {
                       normalAtTheOffer = NoWaitCursor("at the offer to keep the errors");
                       Click(MessageButton(W, mbNo));
                   });
    ASSERT_TRUE(WaitFor([] { return Frame()->actApply->isEnabled(); })) << "Run Batch stays disabled";
    Click(Frame()->ToolBar1->widgetForAction(Frame()->actApply));
    ASSERT_TRUE(answers.WaitAllAnswered(120000)) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(said.contains(QFileInfo(files[1]).fileName())) << said.toStdString();
    EXPECT_TRUE(normalAtTheEnd) << NoWaitCursor("at the end message").message();
    EXPECT_TRUE(normalAtTheOffer);
    EXPECT_TRUE(WaitFor([] { return bool(NoWaitCursor("after the run")); }, 5000)) << NoWaitCursor("after the run").message();
}

// Ctrl+B over a marked photo: the backup dialog shows the normal cursor; Burn without a drive fails with its
// message, after which, and after the dialog closed, the cursor is still the normal one.
TEST_F(EndToEndReach, TheWaitCursorGoesAfterABurnThatFailed)
{
    const QString folder = Scratch.filePath(QStringLiteral("Backup"));
    MakePictures(folder, 2);
    AddFolder(folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 3; }, 10000));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(1, 0)).center());
    ASSERT_TRUE(WaitFor([] { return Viewer()->Action(QStringLiteral("actBurnToCD"))->isEnabled(); }, 5000)) << "Ctrl+B stays disabled";
    bool normalInTheDialog = false, failed = false, normalAfterTheFailure = false;
    TModalAnswers answers;
    answers.ExpectMessage(QStringLiteral("Backup only the selected items?"), mbYes);
    answers.Expect(QStringLiteral("the backup dialog"), [](QWidget* W) { return qobject_cast<TdlgBurner*>(W) != nullptr; },
                   [&](QWidget* W) {
                       auto* burner = static_cast<TdlgBurner*>(W);
                       // From the dialog's own loop: the click on Burn runs until its message is answered.
                       QTimer::singleShot(0, burner, [&, burner] {
                           const auto closeAfter = qScopeGuard([burner] {
                               if (burner->isVisible()) burner->close();
                           });
                           ASSERT_TRUE(QTest::qWaitForWindowActive(burner));
                           normalInTheDialog = WaitFor([] { return bool(NoWaitCursor("in the dialog")); }, 5000);
                           QToolBar* bar = burner->findChild<QToolBar*>(QStringLiteral("tbBurner"));
                           ASSERT_NE(bar, nullptr);
                           QWidget* burn = bar->widgetForAction(burner->fraFileBurner1->actBurnDisc);
                           ClickThroughWindow(burn, burn->rect().center());
                           EXPECT_TRUE(WaitFor([&] { return failed; }, 20000)) << "Burn said nothing";
                           QTest::qWait(200);
                           normalAfterTheFailure = bool(NoWaitCursor("after the failed burn"));
                       });
                   });
    answers.Expect(QStringLiteral("the burn's failure"),
                   [](QWidget* M) { return TModalAnswers::MessageText(M).contains(QStringLiteral("No writable drive was found.")); },
                   [&](QWidget* M) {
                       failed = true;
                       Click(MessageButton(M, mbOK));
                   });
    answers.ExpectMessage(QStringLiteral("There are still unburned files in your design"), mbYes);
    ActivateWindow(Window(), view);
    PressKeys(QStringLiteral("ctrl+b"));
    ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 20000));
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(normalInTheDialog) << NoWaitCursor("in the dialog").message();
    EXPECT_TRUE(failed) << "Burn said nothing";
    EXPECT_TRUE(normalAfterTheFailure);
    EXPECT_TRUE(NoWaitCursor("after the dialog closed"));
}

}  // namespace
}  // namespace brs::test::e2e
