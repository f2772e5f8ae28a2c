// Pictures of the image view and the control resizer on a real X server: CTest's viewer.Xvfb runs them under
// xvfb-run (set BRS_SCREENSHOT_DIR to keep them; they skip on any other platform).
#include "viewer/dialogs/dialogEffectRedEye.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/panels/uToolPanels.h"
#include "viewer/window/formImageViewerFull.h"
#include "catalog/testing/uCatalogStandIn.h"
#include "foundation/objects/OM.h"
#include "foundation/gui/uAlphaShow.h"
#include "shell/formAlphaImagePreview.h"
#include "viewer/view/EnCtlRsz.h"
#include "viewer/view/EnQelPaintHandler.h"
#include "viewer/view/formZoomWindow.h"
#include "viewer/view/EnRubber.h"
#include "viewer/annotations/EnAnEdit.h"
#include "viewer/annotations/EnAnProp.h"
#include "viewer/annotations/EnAnnota.h"

#include "ImageViewTestSupport.h"
#include "RedEyeFace.h"
#include "ScreenshotSupport.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "editors/metadata/uImagePropsInstall.h"
#include "editors/metadata/ufImageProps.h"
#include "metadata/uXMP.h"
#include "metadata/uXMP_schema.h"
#include "model/uImagePropsPart.h"
#include "shell/ufCollectionViewer.h"
#include "testing/PeerTool.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace brs;
using namespace brs::testing;
using brs::test::ScreenshotFolder;

namespace {

// The window once the X server has drawn it, saved (with the cursor at Probe drawn in when one is given, as
// the X server leaves it out); what the screen shows at Probe (window coordinates).
QColor SaveShot(QWidget* Window, const QString& Folder, const QString& Name, QPoint Probe,
                const QCursor* Cursor = nullptr)
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    QImage shot = Window->screen()->grabWindow(Window->winId()).toImage();
    const QColor seen = shot.pixelColor(Probe);
    if (Cursor) {
        QPainter painter(&shot);
        painter.drawPixmap(Probe - Cursor->hotSpot(), Cursor->pixmap());
    }
    EXPECT_TRUE(shot.save(QDir(Folder).filePath(Name + ".png")));
    return seen;
}

// A landscape of bands and a sun, so that zoom and scroll show.
std::unique_ptr<TDibGraphic> Landscape()
{
    QImage picture(320, 200, QImage::Format_RGB888);
    QPainter painter(&picture);
    painter.fillRect(0, 0, 320, 120, QColor(110, 170, 230));
    painter.fillRect(0, 120, 320, 80, QColor(60, 140, 60));
    painter.setBrush(QColor(250, 210, 40));
    painter.drawEllipse(QPoint(240, 50), 30, 30);
    painter.end();
    return GraphicOfImage(picture);
}

// A 400 x 300 view at (10, 10) of a 420 x 320 window, shown, with the landscape in it.
TImageScrollBox* ShowLandscape(QWidget& Window)
{
    Window.resize(420, 320);
    auto* box = new TImageScrollBox(&Window);
    box->setGeometry(10, 10, 400, 300);
    Window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Window));
    box->Graphic()->Assign(Landscape().get());
    box->Redraw(true);
    return box;
}

TEST(Screenshots, ImageViewFittedAndZoomedWithTheHandCursor)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    QWidget window;
    TImageScrollBox* box = ShowLandscape(window);
    box->SetZoomMode(zmFitToPage);
    box->SetCentered(true);
    // The sky shows at the top left of the fitted picture, the grass at its bottom.
    const QRect image = box->ImageRect();
    EXPECT_EQ(SaveShot(&window, folder, "image-view-fitted", QPoint(10, 10) + image.topLeft() + QPoint(5, 5)),
              QColor(110, 170, 230));
    box->SetCentered(false);
    box->SetZoomPercent(400);
    EXPECT_TRUE(box->HorzScrollBarVisible());
    box->SetHorzPosition(770);
    box->SetVertPosition(60);
    QCursor::setPos(window.mapToGlobal(QPoint(200, 150)));
    EXPECT_EQ(box->ImageControl()->cursor().shape(), Qt::BitmapCursor);
    // At 400 %, scrolled to the sun's centre: (770 + 190) / 4 = 240, (60 + 140) / 4 = 50.
    const QCursor hand = box->ImageControl()->cursor();
    EXPECT_EQ(SaveShot(&window, folder, "image-view-400-percent", QPoint(200, 150), &hand), QColor(250, 210, 40));
}

TEST(Screenshots, ControlResizerAroundALabel)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    QWidget window;
    window.resize(300, 160);
    window.setStyleSheet(QStringLiteral("background: white"));
    auto* label = new QLabel(QStringLiteral("A caption to place"), &window);
    label->setGeometry(60, 60, 160, 30);
    TControlResizer resizer;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    resizer.SetTargetControl(label);
    // The bottom-right grab box is filled black.
    const QRect box = resizer.GrabBox(TControlResizer::gbBottomRight)->geometry();
    EXPECT_EQ(SaveShot(&window, folder, "control-resizer", box.center()), QColor(Qt::black));
}

TEST(Screenshots, RubberbandWithItsHandles)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    QWidget window;
    TImageScrollBox* box = ShowLandscape(window);
    box->SetMouseHandlerMode(mhRubberband);
    auto* band = dynamic_cast<TRubberbandMouseHandler*>(box->MouseHandler());
    ASSERT_NE(band, nullptr);
    band->SetShowHandles(true);
    band->SetSelection(RectLTRB(60, 40, 260, 160));
    // Inside the bottom-right handle's square: the handle colour, navy.
    EXPECT_EQ(SaveShot(&window, folder, "rubberband-handles", QPoint(10, 10) + QPoint(261, 161)), QColor(0, 0, 128));
}

TEST(Screenshots, RedEyeDialogOnAFaceWithAMarchingBand)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    TScriptedMessageDialogs notices;
    TMessageDialogsScope scope(&notices);
    std::unique_ptr<TdlgEffectRedEye> dialog(NewForm<TdlgEffectRedEye>(nullptr));
    dialog->GetGraphic()->Assign(TRedEyeFace::Make().get());
    dialog->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    TImageScrollBox* box = dialog->fraEffectRedEye1->ImageScrollBox1;
    TRedEyeMouseHandler* tool = dialog->Tool();
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->MarchingAnts());
    tool->SetMarchingAnts(false);  // the ticks below are the test's own
    const double f = double(box->DisplayedSize().width()) / TRedEyeFace::Width;
    const QRect band = RectLTRB(int(180 * f), int(170 * f), int(280 * f), int(230 * f));
    tool->SetSelection(band);
    const QPoint probe = box->mapTo(dialog.get(), box->ImageControl()->pos() + QPoint(band.left() + 10, band.top()));
    const QColor first = SaveShot(dialog.get(), folder, "red-eye-dialog", probe);
    const QColor white(Qt::white), navy(0, 0, 128);
    EXPECT_TRUE(first == white || first == navy) << first.name().toStdString();
    tool->AntsTimerTick();
    EXPECT_EQ(SaveShot(dialog.get(), folder, "red-eye-dialog-next-tick", probe), first == white ? navy : white);
    dialog->reject();
}

// The viewer frame filling a 640 x 480 window, without read-ahead.
TfraImageViewer* ViewerFrameIn(QWidget& Window)
{
    Window.resize(640, 480);
    auto* layout = new QVBoxLayout(&Window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TfraImageViewer(&Window);
    layout->addWidget(frame);
    frame->GetOptions()->UseReadAhead = false;
    return frame;
}

// A meadow-green picture of the given size saved as File (JPEG), and a collection holding it Count times.
TOwnedPtr<TImageCollection> GreenPicture(const QString& File, QSize Size, int Count = 1)
{
    QImage picture(Size, QImage::Format_RGB32);
    picture.fill(QColor(60, 140, 60));
    EXPECT_TRUE(picture.save(File, "JPG", 95)) << File.toStdString();
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    for (int i = 0; i < Count; ++i) {
        TImageItem* image = collection->Items()->Add();
        image->FileName = File;
        image->SetGUID(TOMService::NewGUID());
    }
    return collection;
}

// The viewer window without read-ahead, of the given size and shown, with the image in it once its refresh ran.
void ShowInViewerWindow(TfrmImageViewerFull& Window, QSize Size, TImageItem* Image)
{
    Window.GetOptions()->UseReadAhead = false;
    Window.resize(Size);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.ShowImage(Image, false, true, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window.fraImageViewer1->timRefresh->isActive(); }, 3000));
}

// The viewer frame with a picture and its caption bar (a catalogue is set), then in full screen.
TEST(Screenshots, ImageViewerFrameWithItsCaptionBarAndInFullScreen)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    const TOwnedPtr<TImageCollection> collection = GreenPicture(temporary.filePath("landscape.jpg"), {1200, 800}, 2);
    TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>());
    QWidget window;
    TfraImageViewer* frame = ViewerFrameIn(window);
    frame->SetCatalog(catalog.get());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    frame->ShowImage(collection->Items()->Items(0), false, false, true, false);
    frame->UpdateActions();
    const QPoint centre = frame->isbFull->mapTo(&window, frame->isbFull->rect().center());
    const QColor seen = SaveShot(&window, folder, "image-viewer-frame", centre);
    EXPECT_NEAR(seen.green(), 140, 12);
    EXPECT_TRUE(frame->pnlFullImageCaption->isVisible());

    QColor full;
    auto* poll = new QTimer(frame);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, frame, [&] {
        if (!frame->FullScreen() || !frame->window()->isVisible()) return;
        poll->stop();
        QWidget* form = frame->window();
        full = SaveShot(form, folder, "image-viewer-full-screen", form->rect().center());
        frame->CloseFullScreen();
    });
    poll->start();
    frame->ViewFullScreen();
    EXPECT_NEAR(full.green(), 140, 12);
    EXPECT_FALSE(frame->FullScreen());
}

// The image menu the right button opens on the picture, with Open With and Send To at its top.
TEST(Screenshots, ImageViewerImageMenu)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    const TOwnedPtr<TImageCollection> collection = GreenPicture(temporary.filePath("meadow.jpg"), {640, 400});
    TImageItem* image = collection->Items()->Items(0);
    QWidget window;
    TfraImageViewer* frame = ViewerFrameIn(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    frame->ShowImage(image, false, false, true, false);
    frame->UpdateActions();
    frame->pmImage->popup(frame->isbFull->mapToGlobal(frame->isbFull->rect().center()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame->pmImage));
    SaveShot(frame->pmImage, folder, "image-viewer-image-menu", QPoint(2, 2));
    const QList<QAction*> entries = frame->pmImage->actions();
    ASSERT_GE(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("&Open With..."));
    EXPECT_EQ(entries[1]->text(), QStringLiteral("&Send To..."));
    frame->pmImage->hide();
}

// A widget that takes file drops and keeps the URLs of the last one.
class TDropTarget : public QLabel {
public:
    explicit TDropTarget(QWidget* Parent) : QLabel(QStringLiteral("drop here"), Parent) { setAcceptDrops(true); }
    QList<QUrl> Dropped;
    Qt::DropAction Action = Qt::IgnoreAction;

protected:
    void dragEnterEvent(QDragEnterEvent* Event) override
    {
        if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* Event) override
    {
        if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
    }
    void dropEvent(QDropEvent* Event) override
    {
        Dropped = Event->mimeData()->urls();
        Action = Event->dropAction();
        Event->acceptProposedAction();
    }
};

// A right drag from the picture to another widget hands over the shown file's URL; the image menu stays shut.
// The drag runs its own event loop on the X server's pointer, so the moves and the release come from a timer.
TEST(OnXServer, ARightDragFromThePictureDeliversTheFile)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    const QString file = temporary.filePath(QStringLiteral("meadow with space.jpg"));
    const TOwnedPtr<TImageCollection> collection = GreenPicture(file, {320, 200});
    TImageItem* image = collection->Items()->Items(0);
    QWidget window;
    TfraImageViewer* frame = ViewerFrameIn(window);
    auto* target = new TDropTarget(&window);
    window.layout()->addWidget(target);
    target->setMinimumHeight(80);
    window.move(30, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    frame->ShowImage(image, false, false, true, false);
    frame->pmImage->addAction(QStringLiteral("entry"));
    QApplication::processEvents();

    QWindow* handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    QWidget* control = frame->isbFull->ImageControl();
    const QPoint from = control->mapTo(&window, control->rect().center());
    const QPoint into = target->mapTo(&window, target->rect().center());
    int step = 0;
    auto* driver = new QTimer(&window);
    driver->setInterval(30);
    QObject::connect(driver, &QTimer::timeout, &window, [&] {
        const QPoint at = from + (into - from) * std::min(step, 10) / 10;
        if (step <= 12) {
            QTest::mouseMove(handle, at);
        } else {
            QTest::mouseRelease(handle, Qt::RightButton, Qt::NoModifier, into);
            driver->stop();
        }
        ++step;
    });
    QTest::mousePress(handle, Qt::RightButton, Qt::NoModifier, from);
    driver->start();
    // The first move past the drag distance starts the drag; exec returns once the release dropped it.
    QTest::mouseMove(handle, from + QPoint(QApplication::startDragDistance() + 4, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !driver->isActive(); }, 10000));
    QTest::qWait(50);
    ASSERT_EQ(target->Dropped.size(), 1);
    EXPECT_EQ(target->Dropped[0], QUrl::fromLocalFile(file));
    EXPECT_EQ(target->Action, Qt::CopyAction);
    EXPECT_FALSE(frame->pmImage->isVisible());
    EXPECT_EQ(frame->CurrentImage(), image);
}

// The five kinds of marks over the landscape: a note, a highlighting rectangle over the sky, a line, text
// whose white ground is left out, and a red picture mark.
const QString CFiveMarks = QStringLiteral(
    "(5)(1)(10)(10)(110)(80)(1)(65535)(10)Stick Note(0)(5)Arial(10)(0)(0)(0)(1)"
    "(2)(130)(20)(200)(90)(1)(65280)(1)(1)(4)"
    "(3)(220)(100)(310)(190)(1)(8388608)(6)(3)"
    "(4)(20)(120)(150)(180)(1)(16777215)(11)Hello there(0)(5)Arial(14)(0)(0)(0)(1)"
    "(5)(170)(120)(200)(150)(1)(255)(0)(0)");

TEST(Screenshots, AnnotationsReadOnlyOfAllFiveKinds)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    QWidget window;
    TImageScrollBox* box = ShowLandscape(window);
    box->SetAnnotationsText(CFiveMarks);
    box->SetShowAnnotations(true);
    ASSERT_EQ(box->DisplayAnnotationsEditor()->MarkCount(), 5);
    // The highlight ANDs lime with the sky.
    EXPECT_EQ(SaveShot(&window, folder, "annotations-read-only", QPoint(10, 10) + QPoint(165, 55)), QColor(0, 170, 0));
}

TEST(Screenshots, AnnotationMarkSelectedWithItsGrabBoxes)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    QWidget window;
    TImageScrollBox* box = ShowLandscape(window);
    box->SetAnnotationsText(CFiveMarks);
    box->SetMouseHandlerMode(mhAnnotation);
    auto* tool = dynamic_cast<TAnnotationMouseHandler*>(box->MouseHandler());
    ASSERT_NE(tool, nullptr);
    TGenericMark* rectangle = tool->Editor()->Marks(1);
    SendMouse(rectangle, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(rectangle, QEvent::MouseButtonRelease, {5, 5}, Qt::LeftButton, Qt::NoButton);
    ASSERT_NE(rectangle->Resizer(), nullptr);
    QWidget* grab = rectangle->Resizer()->GrabBox(TControlResizer::gbBottomRight);
    ASSERT_NE(grab, nullptr);
    const QPoint at = grab->mapTo(&window, grab->rect().center());
    EXPECT_EQ(SaveShot(&window, folder, "annotation-mark-selected", at), QColor(0, 0, 255));
}

TEST(Screenshots, AnnotationPropertiesDialogPages)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    QWidget surface;
    TAnnotationsEditor editor;
    editor.SetDisplaySurface(&surface);
    editor.LoadFromText(CFiveMarks);
    const char* pages[] = {"note", "rectangle", "line", "text", "picture"};
    for (int i = 0; i < editor.MarkCount(); ++i) {
        SCOPED_TRACE(pages[i]);
        TGenericMark* mark = editor.Marks(i);
        TAnnotationsPropertyDialog dialog;
        dialog.LoadFromMark(*mark);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        const QPoint shape = dialog.ColorShape->mapTo(&dialog, dialog.ColorShape->rect().center());
        const uint32_t c = uint32_t(mark->Color());
        EXPECT_EQ(SaveShot(&dialog, folder, QStringLiteral("annotation-properties-%1").arg(pages[i]), shape),
                  QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
    }
}

// The magnifier tool's window at 200 % beside the view, over the sun; then the large preview of a photo with
// its magnifier docked below it.
TEST(Screenshots, MagnifierBesideAViewAndInTheLargePreview)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    QWidget window;
    TImageScrollBox* box = ShowLandscape(window);
    window.move(20, 20);
    auto* tool = new TZoomMouseHandler(box);
    box->SetMouseHandler(tool);
    TfrmZoomWindow* zoom = tool->ZoomWindow();
    zoom->setGeometry(480, 20, 333, 307);
    zoom->ViewWidth = 333;
    zoom->ViewHeight = 307;
    zoom->SetZoomFactor(2);
    // The view shows the landscape at 100 %: the sun's centre is at (240, 50) of the picture.
    SendMouse(box->ImageControl(), QEvent::MouseMove, QPoint(240, 50), Qt::NoButton, Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible() && !zoom->Rendered().isNull(); }, 3000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(zoom));
    EXPECT_EQ(zoom->windowTitle(), QStringLiteral("200% View"));
    // The area starts at (240 - 83, 0): the sun's centre shows at ((240 - 157) x 2, 50 x 2).
    const QColor middle = SaveShot(zoom, folder, "magnifier-200-percent", QPoint(166, 100));
    EXPECT_NEAR(middle.red(), 250, 12);
    EXPECT_NEAR(middle.green(), 210, 12);
    box->SetMouseHandler(nullptr);

    // The large preview: bands of sky and grass, the magnifier below the landscape picture.
    SetUseAlpha(false);
    InstallPreviewMagnifier();
    const auto reset = qScopeGuard([] { PreviewMagnifierFactory() = {}; });
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(110, 170, 230));
    QPainter(&photo).fillRect(0, 720, 1600, 480, QColor(60, 140, 60));
    const QString file = QDir(temporary.path()).filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(photo.save(file, "JPG", 95));
    TfrmAlphaImagePreview preview;
    preview.MagnifierOn = true;
    preview.FrameOn = false;
    preview.AutoHide = false;
    preview.SetZoomAutoSize(false);
    preview.ShowPosition = QPoint(40, 40);
    preview.SetZoomRatio(2);
    preview.PreviewFile(file);
    auto* magnifier = qobject_cast<TfrmZoomWindow*>(preview.Magnifier()->Widget());
    ASSERT_NE(magnifier, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.isVisible() && magnifier->isVisible(); }, 10000));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
    const QSize picture = preview.Picture().size();
    SendMouse(preview.Image1, QEvent::MouseMove, QPoint(picture.width() / 2, picture.height() * 3 / 4), Qt::NoButton,
              Qt::NoButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return magnifier->RenderCount() > 0 && !magnifier->timZoom->isActive(); }, 3000));
    // Under the picture, the magnifier shows the grass the mouse is over.
    const QPoint probe = preview.pnlZoom->geometry().topLeft() + QPoint(20, 20);
    const QColor grass = SaveShot(&preview, folder, "large-preview-magnifier", probe);
    EXPECT_NEAR(grass.green(), 140, 16);
    EXPECT_NEAR(grass.red(), 60, 16);
}

// The viewer window at its first start ("Image Editing" alone, locked) and with "Actions" opened beside
// the picture.
TEST(Screenshots, ImageViewerWindowAtItsFirstStartAndWithItsActionsPanel)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    QFile::remove(TfrmImageViewerFull::PanelsFile());
    const auto forget = qScopeGuard([] { QFile::remove(TfrmImageViewerFull::PanelsFile()); });
    const TOwnedPtr<TImageCollection> collection = GreenPicture(temporary.filePath("landscape.jpg"), {1200, 800});

    std::unique_ptr<TfrmImageViewerFull> window(NewForm<TfrmImageViewerFull>(nullptr));
    ASSERT_NO_FATAL_FAILURE(ShowInViewerWindow(*window, {1100, 700}, collection->Items()->Items(0)));
    TImageScrollBox* view = window->fraImageViewer1->isbFull;
    const QPoint centre = view->mapTo(window.get(), view->rect().center());
    EXPECT_NEAR(SaveShot(window.get(), folder, "image-viewer-window-first-start", centre).green(), 140, 12);
    EXPECT_TRUE(window->spnEffects->isVisible());
    EXPECT_FALSE(window->spnActions->isVisible());

    window->AdvToolPanelTab1->ShowPanel(window->spnActions);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->spnActions->isVisible(); }, 3000));
    const QPoint inPanel = window->spnActions->mapTo(window.get(), window->spnActions->rect().center());
    const QColor panel = SaveShot(window.get(), folder, "image-viewer-window-actions", inPanel);
    EXPECT_GT(std::abs(panel.green() - 140) + std::abs(panel.red() - 60), 40) << "the panel, not the picture";
    window->close();
}


// The viewer window with "Image Details" open beside a camera picture: the program's image properties part, as
// main() installs it, showing the picture's title, keywords and city.
TEST(Screenshots, ImageViewerWindowWithTheImageDetailsPanel)
{
    BRS_NEEDS_X_SERVER();
    QTemporaryDir temporary;
    const QString folder = ScreenshotFolder(temporary);
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    QFile::remove(TfrmImageViewerFull::PanelsFile());
    // The XMP unit on scratch folders unless this run has it, the editor schema file none; the part and the
    // seams it fills taken out again at the end.
    const bool ownUnit = XMPModel == nullptr;
    if (ownUnit) InitializeXMPUnit(temporary.filePath("data"), temporary.filePath("installed"));
    const QString schemaFile = std::exchange(MetaSchemaEditFile, temporary.filePath("none.kvxmpes"));
    editors::InstallImagePropsPart();
    const auto restore = qScopeGuard([&] {
        SetImagePropsPartFactory({});
        SetIPTCEditorRun({});
        SetImagePropsDialog({});
        MetaSchemaEditFile = schemaFile;
        if (ownUnit) FinalizeXMPUnit();
        QFile::remove(TfrmImageViewerFull::PanelsFile());
    });
    const QString file = temporary.filePath("meadow.jpg");
    const TOwnedPtr<TImageCollection> collection = GreenPicture(file, {1200, 800});
    brs::test::RunPeerTool(QStringLiteral("exiftool"),
                           {"-q", "-overwrite_original", "-Make=Velkin", "-Model=Cam 7",
                            "-DateTimeOriginal=2021:05:06 07:08:09", "-XMP-dc:Title=Meadow at noon",
                            "-XMP-dc:Subject=meadow", "-XMP-dc:Subject=summer", "-XMP-photoshop:City=Luzern", file});
    ASSERT_FALSE(::testing::Test::HasFailure());

    std::unique_ptr<TfrmImageViewerFull> window(NewForm<TfrmImageViewerFull>(nullptr));
    ASSERT_NE(window->spnImageDetails, nullptr) << "the installed part gives no details panel";
    ASSERT_NE(dynamic_cast<editors::TfraImageProps*>(window->fraImageProps1), nullptr) << "not the program's part";
    ASSERT_NO_FATAL_FAILURE(ShowInViewerWindow(*window, {1200, 760}, collection->Items()->Items(0)));
    window->AdvToolPanelTab1->ShowPanel(window->spnImageDetails);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->spnImageDetails->isVisible(); }, 3000));
    auto* details = dynamic_cast<editors::TfraImageProps*>(window->fraImageProps1);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return details->ImageItem() && QString(details->ImageItem()->FileName) == file && !details->timRefresh->isActive();
    }, 5000)) << "the details show no picture";
    EXPECT_EQ(details->GetXMP()->QuickGetProperty(QStringLiteral("http://purl.org/dc/elements/1.1/"),
                                                   QStringLiteral("dc:title")).ToString(),
              "Meadow at noon");
    const QPoint inPanel = window->spnImageDetails->mapTo(window.get(), window->spnImageDetails->rect().center());
    const QColor panel = SaveShot(window.get(), folder, "image-viewer-window-image-details", inPanel);
    EXPECT_GT(std::abs(panel.green() - 140) + std::abs(panel.red() - 60), 40) << "the panel, not the picture";
    window->close();
}

}  // namespace
