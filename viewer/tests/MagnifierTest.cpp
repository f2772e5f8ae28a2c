// The magnifier: what its window renders on a picture whose colours encode each pixel's place, the factor
// with the wheel, the double click and the debounce, the placement kept between windows, the magnifier tool
// on an image view, and the large preview's magnifier docked into the preview.
#include "ImageViewTestSupport.h"

#include "foundation/gui/uAlphaShow.h"
#include "shell/formAlphaImagePreview.h"
#include "viewer/view/EnQelPaintHandler.h"
#include "viewer/view/formZoomWindow.h"

#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <cstring>

using namespace brs;
using namespace brs::testing;

namespace {

// Red: x's low byte, green: y's low byte, blue: x's and y's high bits (four each).
TRgb PlaceColour(int x, int y)
{
    // The point (500, 400) gives red 500 - 256 = 244, green 400 - 256 = 144 and blue 0x11, a 1 for
    // each high part. Each place has a colour of its own as long as both coordinates stay below
    // 4096.
    TRgb c{};
    c.Red = uint8_t(x & 0xFF);
    c.Green = uint8_t(y & 0xFF);
    c.Blue = uint8_t(((x >> 8) << 4) | (y >> 8));
    return c;
}
QPoint PlaceOf(QRgb Pixel)
{
    // The reverse of PlaceColour: red 244 with blue 0x11 gives x = 256 + 244 = 500. It does not
    // hold for a pixel blended across a multiple of 256: halfway between x = 255 and x = 256 both
    // red and blue are mixed, and the result is a place far off.
    return QPoint(((qBlue(Pixel) >> 4) << 8) | qRed(Pixel), ((qBlue(Pixel) & 15) << 8) | qGreen(Pixel));
}
std::unique_ptr<TDibGraphic> PlacePicture(int W, int H)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(W, H, ifTrueColor, nullptr, 96, 96);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) g->SetRGB(x, y, PlaceColour(x, y));
    return g;
}

// A magnifier window of its own with the design's view size, gone with the scope.
struct TWindow {
    // A new form may take its size from stored settings, so the view size and the window size are
    // both set here. The source areas in the tables are worked out from 333 x 307.
    TWindow() : Form(NewForm<TfrmZoomWindow>(nullptr))
    {
        Form->ViewWidth = 333;
        Form->ViewHeight = 307;
        Form->AutoSizeWindow = false;
        Form->resize(333, 307);
    }
    ~TWindow() { delete Form; }
    TfrmZoomWindow* operator->() const { return Form; }
    TfrmZoomWindow* Form;
};

// Sends one wheel turn straight to the widget, so its effect is there when the call returns. A
// Delta of 120 is one notch, positive away from the user.
void Wheel(QWidget* Target, int Delta)
{
    const QPointF at(10, 10);
    QWheelEvent event(at, Target->mapToGlobal(at), QPoint(), QPoint(0, Delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Target, &event);
}

// ---- Rendering --------------------------------------------------------------------------------------------------

TEST(MagnifierWindow, RendersTheAreaAroundTheCentrePointAtTheFactor)
{
    // Source is the view size divided by the factor, centred on the point and then moved inside
    // the picture. At 100 % around (500, 400) the left edge is 500 - 166 = 334 and the top 400 -
    // 153 = 247. Around (990, 790) they would be 824 and 637, and are held at 1000 - 333 = 667 and
    // 800 - 307 = 493.
    const struct {
        const char* Name;
        QSize Picture;
        double Factor;
        // A point on the display, which is divided by Scale to find the picture's point: (250,
        // 200) at 0.5 is (500, 400).
        QPoint Centre;
        double Scale;
        QRect Source;  // the area of the picture shown, in picture pixels
    } cases[] = {
        {"100 % at the centre", {1000, 800}, 1, {500, 400}, 1, {334, 247, 333, 307}},
        // 333 / 2 and 307 / 2 round half to even: 166 x 154.
        {"200 % at the centre", {1000, 800}, 2, {500, 400}, 1, {417, 323, 166, 154}},
        {"50 % at the centre", {1000, 800}, 0.5, {500, 400}, 1, {167, 93, 666, 614}},
        {"near the right and bottom edges", {1000, 800}, 1, {990, 790}, 1, {667, 493, 333, 307}},
        {"near the left and top edges", {1000, 800}, 2, {20, 10}, 1, {0, 0, 166, 154}},
        {"a picture smaller than the area is shown whole", {200, 100}, 1, {100, 50}, 1, {0, 0, 200, 100}},
        {"a smaller picture keeps the factor", {120, 90}, 2, {60, 45}, 1, {0, 0, 120, 90}},
        {"the display scale maps the point", {1000, 800}, 1, {250, 200}, 0.5, {334, 247, 333, 307}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::unique_ptr<TDibGraphic> picture = PlacePicture(c.Picture.width(), c.Picture.height());
        TWindow window;
        window->SetGraphic(picture.get());
        window->SetZoomFactor(c.Factor);
        window->CenterPoint = c.Centre;
        window->DisplayScale = c.Scale;
        // Draws at once, while UpdateZoom may leave the drawing to the timer, so the result can be
        // read on the next line.
        window->RenderZoom();
        const QImage shown = window->Rendered();
        ASSERT_FALSE(shown.isNull());
        // The proportional resize makes the area's size times the factor, plus one.
        const QSize expected = c.Factor == 1 ? c.Source.size()
                                             : QSize(qRound(c.Source.width() * c.Factor) + 1,
                                                     qRound(c.Source.height() * c.Factor) + 1);
        // In the 200 % case the width is 166 * 2 + 1 = 333. The height may miss 154 * 2 + 1 = 309
        // by one, as a proportional resize need not meet both sides exactly.
        EXPECT_EQ(shown.width(), expected.width());
        EXPECT_NEAR(shown.height(), expected.height(), 1);
        EXPECT_EQ(PlaceOf(shown.pixel(0, 0)), c.Source.topLeft());
        // QRect::right() is left + width - 1, so the first case ends at column 334 + 333 - 1 =
        // 666. One pixel either way is allowed for the rounding of a resize.
        const QPoint last = PlaceOf(shown.pixel(shown.width() - 1, shown.height() - 1));
        EXPECT_NEAR(last.x(), c.Source.right(), 1);
        EXPECT_NEAR(last.y(), c.Source.bottom(), 1);
        EXPECT_FALSE(window->Updating);
        EXPECT_EQ(window->size(), QSize(333, 307)) << "AutoSizeWindow off keeps the view size";
    }
}

TEST(MagnifierWindow, AutoSizeGivesTheClientTheBitmapsSize)
{
    const std::unique_ptr<TDibGraphic> picture = PlacePicture(200, 100);
    TWindow window;
    // TWindow switches this off, so it is switched on again for this test.
    window->AutoSizeWindow = true;
    window->SetGraphic(picture.get());
    window->SetZoomFactor(1.5);
    window->CenterPoint = QPoint(100, 50);
    window->RenderZoom();
    ASSERT_FALSE(window->Rendered().isNull());
    EXPECT_EQ(window->size(), window->Rendered().size());
    // The view at 1.5 would take in 222 x 205 pixels, more than the picture has, so the whole 200
    // x 100 is enlarged: 200 * 1.5 + 1 = 301 wide and about 151 high.
    EXPECT_EQ(window->Rendered().width(), 301);
    EXPECT_NEAR(window->Rendered().height(), 151, 1);
}

TEST(MagnifierWindow, AnEmptyOrMissingPictureRendersNothing)
{
    TWindow window;
    window->RenderZoom();
    EXPECT_EQ(window->RenderCount(), 0);
    // ShareGraphic takes a function that is asked for the picture, and it may answer null. Like a
    // window that was given no picture at all, this counts as no rendering.
    window->ShareGraphic([]() -> const TDibGraphic* { return nullptr; });
    window->RenderZoom();
    EXPECT_EQ(window->RenderCount(), 0);
    EXPECT_TRUE(window->Rendered().isNull());
}

TEST(MagnifierWindow, APaletteAndAGreyPictureAreMagnifiedInTheirColours)
{
    for (TImageFormat format : {ifColor256, ifGray256}) {
        SCOPED_TRACE(int(format));
        const std::unique_ptr<TDibGraphic> picture = MakePicture(300, 200, format);
        TWindow window;
        window->SetGraphic(picture.get());
        window->CenterPoint = QPoint(150, 100);
        window->RenderZoom();
        const QImage shown = window->Rendered();
        // 300 x 200 fits into the view of 333 x 307, so the picture is shown whole and unscaled,
        // and a pixel of the result can be compared with the same pixel of the source.
        ASSERT_EQ(shown.size(), QSize(300, 200));
        for (QPoint p : {QPoint(0, 0), QPoint(123, 45), QPoint(299, 199)}) {
            const TRgb c = picture->GetRGB(p.x(), p.y());
            EXPECT_EQ(shown.pixel(p), qRgb(c.Red, c.Green, c.Blue)) << p.x() << "," << p.y();
        }
    }
}

// ---- The factor ---------------------------------------------------------------------------------------------------

TEST(MagnifierWindow, TheWheelStepsTheFactorWithinItsLimitsAndADoubleClickResetsIt)
{
    const std::unique_ptr<TDibGraphic> picture = PlacePicture(400, 300);
    TWindow window;
    window->SetGraphic(picture.get());
    window->show();
    // With steps of 0.1 from 1.0, eight notches reach 0.2 and the last two must change nothing.
    for (int i = 0; i < 10; ++i) Wheel(window->imgZoom, -120);
    EXPECT_DOUBLE_EQ(window->ZoomFactor, 0.2);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("20% View"));
    // Had the notches beyond the limit been counted up, three steps back would end below 0.5.
    for (int i = 0; i < 3; ++i) Wheel(window->imgZoom, 120);
    EXPECT_DOUBLE_EQ(window->ZoomFactor, 0.5);
    // At 0.1 a notch, 495 lead from 0.5 to 50; the rest run against the upper limit.
    for (int i = 0; i < 600; ++i) Wheel(window->imgZoom, 120);
    EXPECT_DOUBLE_EQ(window->ZoomFactor, 50);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("5000% View"));
    const int renders = window->RenderCount();
    QTest::mouseDClick(window->imgZoom, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(window->ZoomFactor, 1.0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("100% View"));
    EXPECT_EQ(window->RenderCount(), renders + 1) << "at 1.0 the picture comes without waiting";
    // The wheel had left a drawing waiting on the timer; the reset must cancel it, or the picture
    // would be drawn a second time.
    EXPECT_FALSE(window->timZoom->isActive());
}

TEST(MagnifierWindow, SetZoomFactorKeepsTheFactorWithinItsLimits)
{
    TWindow window;
    // The values lie below, on, between and above the limits. Both limits are themselves allowed,
    // and a negative factor ends at the lower one.
    const struct {
        double Given, Kept;
    } cases[] = {{0.05, 0.2}, {-3, 0.2}, {0.2, 0.2}, {7.5, 7.5}, {50, 50}, {120, 50}};
    for (const auto& c : cases) {
        window->SetZoomFactor(c.Given);
        EXPECT_DOUBLE_EQ(window->ZoomFactor, c.Kept) << c.Given;
    }
}

TEST(MagnifierWindow, ChangesInQuickSuccessionRenderOnce)
{
    const std::unique_ptr<TDibGraphic> picture = PlacePicture(400, 300);
    TWindow window;
    window->SetGraphic(picture.get());
    // Any factor but 1.0 makes UpdateZoom wait for the timer; at 1.0 it would draw at once and
    // there would be nothing to gather.
    window->SetZoomFactor(2);
    for (int i = 0; i < 3; ++i) window->UpdateZoom();
    EXPECT_EQ(window->RenderCount(), 0);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("200% View"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->RenderCount() > 0; }, 2000));
    // Leaves time for a second or third drawing to turn up, had each call started one of its own.
    QTest::qWait(3 * TfrmZoomWindow::RenderDelay);
    EXPECT_EQ(window->RenderCount(), 1);
}

TEST(MagnifierWindow, TheMessagesHideAtFullSizeAndShow)
{
    TWindow window;
    // A factor other than 1.0, so that the reset that comes with hiding can be seen at the end.
    window->SetZoomFactor(3);
    window->Post(WM_SHOWZOOM);
    EXPECT_FALSE(window->isVisible()) << "a message is a queued call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, 2000));
    window->Post(WM_HIDEZOOM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 2000));
    EXPECT_DOUBLE_EQ(window->ZoomFactor, 1.0);
}

TEST(MagnifierWindow, AResizeByTheUserBecomesTheViewSize)
{
    const std::unique_ptr<TDibGraphic> picture = PlacePicture(1000, 800);
    TWindow window;
    window->SetGraphic(picture.get());
    window->CenterPoint = QPoint(500, 400);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.Form));
    window->RenderZoom();
    window->resize(200, 150);
    // The new size reaches the window as an event, so the view size follows a little after the
    // call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->ViewWidth == 200; }, 2000));
    EXPECT_EQ(window->ViewHeight, 150);
    EXPECT_EQ(window->Rendered().size(), QSize(200, 150)) << "rendered at once at 1.0";
}

TEST(MagnifierWindow, DockedIntoAPanelItFollowsThePanelAndSizesNothingItself)
{
    const std::unique_ptr<TDibGraphic> picture = PlacePicture(1000, 800);
    QWidget panel;
    panel.resize(400, 300);
    TWindow window;
    window->AutoSizeWindow = true;
    window->Dock(&panel);
    EXPECT_TRUE(window->Docked());
    // Dock switches the automatic size off even when it was on, because a docked window gets its
    // size from the panel's side.
    EXPECT_FALSE(window->AutoSizeWindow);
    EXPECT_EQ(window->parentWidget(), &panel);
    window->setGeometry(0, 0, 250, 180);
    window->SetGraphic(picture.get());
    window->CenterPoint = QPoint(500, 400);
    window->RenderZoom();
    // The view size now comes from the geometry set above and no longer from the 333 x 307 of
    // TWindow, so the rendered area fits the docked window.
    EXPECT_EQ(QSize(window->ViewWidth, window->ViewHeight), QSize(250, 180));
    EXPECT_EQ(window->Rendered().size(), QSize(250, 180));
    EXPECT_EQ(window->size(), QSize(250, 180));
}

TEST(MagnifierWindow, PlacementComesBackFromItsSettings)
{
    QRect placed;
    {
        // The placement is written when the window is destroyed, so this block has to end before
        // the second window is made.
        TWindow first;
        first->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(first.Form));
        first->setGeometry(120, 90, 280, 210);
        placed = QRect(first->pos(), first->size());  // the position with the window's frame
    }
    // Made without TWindow, whose constructor would overwrite the restored size with 333 x 307.
    TfrmZoomWindow* fresh = NewForm<TfrmZoomWindow>(nullptr);
    const auto done = qScopeGuard([&] { delete fresh; });
    EXPECT_EQ(fresh->size(), placed.size());
    EXPECT_EQ(fresh->pos(), placed.topLeft());
    EXPECT_EQ(QSize(fresh->ViewWidth, fresh->ViewHeight), placed.size());
}

// ---- The magnifier tool -------------------------------------------------------------------------------------------

class MagnifierTool : public ImageViewTest {
protected:
    void SetUp() override
    {
        ImageViewTest::SetUp();
        picture = PlacePicture(1000, 800);
        Show(*picture);
        // At 50 % a point of the view lies at twice its coordinates in the picture, so (120, 60)
        // is the picture's (240, 120).
        box->SetZoomPercent(50);
        // Handed over to the view, which destroys the tool when another handler or none is set.
        // The zoom window goes with the tool, so the fixture deletes neither.
        tool = new TZoomMouseHandler(box);
        box->SetMouseHandler(tool);
        zoom = tool->ZoomWindow();
    }
    void Move(QPoint At, Qt::MouseButtons Held = Qt::NoButton)
    {
        // A move has no button of its own; the buttons held down are passed separately, and they
        // make the difference between a drag and a plain move.
        SendMouse(box->ImageControl(), QEvent::MouseMove, At, Qt::NoButton, Held);
    }
    std::unique_ptr<TDibGraphic> picture;
    TZoomMouseHandler* tool = nullptr;
    TfrmZoomWindow* zoom = nullptr;
};

TEST_F(MagnifierTool, AVerticalDragStepsTheFactorAndASidewaysOneDoesNot)
{
    QWidget* image = box->ImageControl();
    SendMouse(image, QEvent::MouseButtonPress, {200, 100}, Qt::LeftButton, Qt::LeftButton);
    // Each move takes one step of 0.1 by its direction, whatever its length: 10 pixels up add 0.1,
    // and 15, 25 and 20 pixels down each take 0.1 off. The move from (200, 80) to (230, 80) has no
    // vertical part and changes nothing.
    const struct {
        QPoint To;
        double Factor;
    } steps[] = {{{200, 90}, 1.1}, {{200, 80}, 1.2}, {{230, 80}, 1.2}, {{230, 95}, 1.1}, {{230, 120}, 1.0}, {{230, 140}, 0.9}};
    for (const auto& s : steps) {
        Move(s.To, Qt::LeftButton);
        // The factor is built up from steps of 0.1, which binary fractions cannot hold exactly,
        // hence the small tolerance.
        EXPECT_NEAR(zoom->ZoomFactor, s.Factor, 1e-9) << s.To.x() << "," << s.To.y();
    }
    SendMouse(image, QEvent::MouseButtonRelease, {230, 140}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(zoom->CenterPoint, QPoint(0, 0)) << "a drag does not move the magnified point";
    Move({230, 100});
    EXPECT_NEAR(zoom->ZoomFactor, 0.9, 1e-9) << "a plain move after the drag keeps the factor";
    EXPECT_EQ(zoom->CenterPoint, QPoint(230, 100));
}

TEST_F(MagnifierTool, AMoveShowsTheAreaUnderTheMouse)
{
    EXPECT_FALSE(zoom->isVisible()) << "hidden until the mouse moves over the view";
    EXPECT_FALSE(zoom->AutoSizeWindow);
    Move({120, 60});
    EXPECT_EQ(zoom->CenterPoint, QPoint(120, 60));
    EXPECT_DOUBLE_EQ(zoom->DisplayScale, 0.5);
    EXPECT_EQ(box->ImageControl()->cursor().shape(), Qt::CrossCursor);
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible(); }, 2000));
    // At 100 % the area is the window's size around the picture's point (240, 120), moved inside the 1000 x 800
    // picture where it would cross an edge (a 307-pixel-high area around row 120 starts at row 0).
    const QImage shown = zoom->Rendered();
    ASSERT_FALSE(shown.isNull());
    // Read from the window, since this fixture does not set its size.
    const int w = zoom->ViewWidth, h = zoom->ViewHeight;
    const QPoint centre = PlaceOf(shown.pixel(w / 2, h / 2));
    // With 333 x 307 the column is clamp(240 - 166, 0, 667) + 166 = 240, the point itself. The row
    // is clamp(120 - 153, 0, 493) + 153 = 153, because the area cannot start above the picture.
    EXPECT_NEAR(centre.x(), std::clamp(240 - w / 2, 0, 1000 - w) + w / 2, 1) << w << " x " << h;
    EXPECT_NEAR(centre.y(), std::clamp(120 - h / 2, 0, 800 - h) + h / 2, 1) << w << " x " << h;

    const int renders = zoom->RenderCount();
    Move({120, 60});
    EXPECT_EQ(zoom->RenderCount(), renders) << "the same point with the window up renders nothing";
    EXPECT_FALSE(zoom->timZoom->isActive());
    // One pixel further is a new point, and at a factor of 1.0 the drawing is done within the
    // move.
    Move({121, 60});
    EXPECT_EQ(zoom->RenderCount(), renders + 1);
}

TEST_F(MagnifierTool, ShowZoomWindowShowsThePictureFromItsCorner)
{
    tool->ShowZoomWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible(); }, 2000));
    // No mouse move has set a point, so it is still the corner, and the area around it is pushed
    // inside the picture to start at (0, 0).
    EXPECT_EQ(zoom->CenterPoint, QPoint(0, 0));
    ASSERT_FALSE(zoom->Rendered().isNull());
    EXPECT_EQ(PlaceOf(zoom->Rendered().pixel(0, 0)), QPoint(0, 0));
}

TEST_F(MagnifierTool, ClosingTheWindowTellsTheViewerLater)
{
    int told = 0;
    tool->Viewer = [&] { ++told; };
    Move({50, 50});
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible(); }, 2000));
    zoom->close();
    EXPECT_EQ(told, 0) << "a queued call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return told == 1; }, 2000));
}

TEST_F(MagnifierTool, TheViewerMayReplaceTheToolWhenTold)
{
    // This frees the tool and its zoom window from within the tool's own callback. That can work
    // because the callback is a queued call, made after close() has returned.
    tool->Viewer = [this] { box->SetMouseHandler(nullptr); };
    Move({50, 50});
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible(); }, 2000));
    // Turns null by itself when the window is destroyed, where a plain pointer could not be asked.
    QPointer<TfrmZoomWindow> window(zoom);
    zoom->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 2000));
    EXPECT_EQ(box->MouseHandler(), nullptr);
}

TEST_F(MagnifierTool, DestroyingTheToolLeavesTheViewsPictureAlone)
{
    Move({200, 150});
    zoom->SetZoomFactor(3);
    zoom->UpdateZoom();  // a rendering still waiting on the timer
    QPointer<TfrmZoomWindow> window(zoom);
    // The tool uses the view's picture without owning it: after the tool is gone the view must
    // hold the same object, with its size and its pixels unchanged.
    TDibGraphic* shown = box->Graphic();
    box->SetMouseHandler(nullptr);
    EXPECT_TRUE(window.isNull());
    ASSERT_EQ(box->Graphic(), shown);
    ASSERT_EQ(shown->Width(), 1000);
    ASSERT_EQ(shown->Height(), 800);
    for (QPoint p : {QPoint(0, 0), QPoint(500, 400), QPoint(999, 799)}) {
        const TRgb c = shown->GetRGB(p.x(), p.y());
        const TRgb e = PlaceColour(p.x(), p.y());
        EXPECT_TRUE(c.Red == e.Red && c.Green == e.Green && c.Blue == e.Blue) << p.x();
    }
    EXPECT_NE(box->ImageControl()->cursor().shape(), Qt::CrossCursor) << "the view's cursor comes back";
    QTest::qWait(3 * TfrmZoomWindow::RenderDelay);  // nothing renders into a freed window
}

TEST_F(MagnifierTool, AViewThatLoadsANewPictureIsFollowed)
{
    Move({100, 100});
    ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->isVisible(); }, 2000));
    // The view replaces its picture object when it reads a file; the window asks for it at each rendering.
    QTemporaryDir dir;
    QImage solid(64, 48, QImage::Format_RGB32);
    solid.fill(QColor(10, 200, 30));
    const QString file = dir.filePath(QStringLiteral("solid.png"));
    ASSERT_TRUE(solid.save(file));
    box->LoadFromFile(file, 1);
    zoom->CenterPoint = QPoint(10, 10);
    zoom->RenderZoom();
    ASSERT_FALSE(zoom->Rendered().isNull());
    // At 100 % the 64 x 48 picture is smaller than the view and shown whole. PNG keeps colours
    // exactly, so the pixel can be compared without a tolerance.
    EXPECT_EQ(zoom->Rendered().size(), QSize(64, 48));
    EXPECT_EQ(zoom->Rendered().pixel(5, 5), qRgb(10, 200, 30));
}

// ---- The large preview's magnifier ------------------------------------------------------------------------------

class PreviewMagnifier : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The alpha setting is shared by the whole program, so its value is kept here and given
        // back in TearDown.
        FUseAlpha = UseAlpha();
        SetUseAlpha(false);
        InstallPreviewMagnifier();
        ASSERT_TRUE(Dir.isValid());
    }
    void TearDown() override
    {
        // The factory is shared as well; emptied, it does not carry over into tests that follow.
        PreviewMagnifierFactory() = {};
        SetUseAlpha(FUseAlpha);
    }
    // A JPEG in four quadrants: red, green at the right, blue at the bottom, yellow at the bottom right.
    QString Quadrants(int W, int H)
    {
        QImage picture(W, H, QImage::Format_RGB32);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) picture.setPixel(x, y, QuadrantColour(x * 2 >= W, y * 2 >= H));
        // The size is part of the name, so the landscape and the portrait picture do not overwrite
        // each other.
        const QString file = Dir.filePath(QStringLiteral("q%1x%2.jpg").arg(W).arg(H));
        EXPECT_TRUE(picture.save(file, "JPG", 95));
        return file;
    }
    static QRgb QuadrantColour(bool Right, bool Bottom)
    {
        // The row comes first and the column second: Bottom true with Right false picks
        // colours[1][0], the blue one.
        static const QRgb colours[2][2] = {{qRgb(220, 20, 20), qRgb(20, 200, 20)}, {qRgb(20, 20, 220), qRgb(230, 220, 20)}};
        return colours[Bottom][Right];
    }
    static bool Near(QRgb A, QRgb B)
    {
        // JPEG and scaling shift the values a little, which 40 per channel allows for. Any two of
        // the four colours differ by at least 200 in one channel, so they cannot be taken for each
        // other.
        return std::abs(qRed(A) - qRed(B)) < 40 && std::abs(qGreen(A) - qGreen(B)) < 40 && std::abs(qBlue(A) - qBlue(B)) < 40;
    }
    QTemporaryDir Dir;
    bool FUseAlpha = true;
};

TEST_F(PreviewMagnifier, ShowsTheAreaUnderTheMouseBesideOrBelowThePicture)
{
    // As the collection viewer sets its preview up: magnifier on, no frame, no auto-size, "ZoomRatio" 2.
    TfrmAlphaImagePreview preview;
    preview.MagnifierOn = true;
    preview.FrameOn = false;
    preview.AutoHide = false;
    preview.SetZoomAutoSize(false);
    ASSERT_NE(preview.Magnifier(), nullptr);
    // The preview knows its magnifier through an interface; the cast reaches the window behind it,
    // whose state is checked below.
    auto* zoom = qobject_cast<TfrmZoomWindow*>(preview.Magnifier()->Widget());
    ASSERT_NE(zoom, nullptr);
    EXPECT_TRUE(zoom->Docked());
    EXPECT_EQ(zoom->parentWidget(), preview.pnlZoom);

    const struct {
        const char* Name;
        QSize Size;
        bool Portrait;
    } cases[] = {{"landscape", {1600, 1200}, false}, {"portrait", {900, 1200}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both cases use the same preview, so the earlier file is hidden and forgotten first. The
        // ratio is set again because hiding puts the factor back to 1.0.
        preview.HidePreview();
        preview.ClearCurrentFile();
        preview.SetZoomRatio(2);
        preview.PreviewFile(Quadrants(c.Size.width(), c.Size.height()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return preview.isVisible() && zoom->isVisible(); }, 10000));
        // The size the picture has in the preview, not in the file; the checks below are worked
        // out from it.
        const QSize p = preview.Picture().size();
        if (c.Portrait)
            EXPECT_EQ(preview.pnlZoom->pos(), QPoint(preview.pnlImage->width(), 0));
        else
            EXPECT_EQ(preview.pnlZoom->pos(), QPoint(0, preview.pnlImage->height()));
        EXPECT_EQ(zoom->size(), p);
        EXPECT_DOUBLE_EQ(zoom->ZoomFactor, 2);
        EXPECT_EQ(zoom->windowTitle(), QStringLiteral("200% View"));
        // A preview 400 pixels wide of the 1600-pixel file would give 0.25, and a mouse point
        // divided by that is the point in the file.
        EXPECT_DOUBLE_EQ(zoom->DisplayScale, double(p.width()) / c.Size.width());

        // The mouse over each quadrant of the preview: the magnifier's middle shows that quadrant's colour.
        for (bool right : {false, true})
            for (bool bottom : {false, true}) {
                // The middle of a quadrant: for a preview of 400 x 300 these are x = 100 or 300
                // and y = 75 or 225, well away from the borders between the colours.
                const QPoint at(p.width() * (right ? 3 : 1) / 4, p.height() * (bottom ? 3 : 1) / 4);
                // Taken before the move, so that the wait below ends with a drawing made for this
                // point and not with an earlier one.
                const int before = zoom->RenderCount();
                SendMouse(preview.Image1, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
                EXPECT_EQ(zoom->CenterPoint, at);
                ASSERT_TRUE(QTest::qWaitFor([&] { return zoom->RenderCount() > before; }, 2000));
                const QImage shown = zoom->Rendered();
                ASSERT_FALSE(shown.isNull());
                // The rendered picture can be larger or smaller than the window, so the middle is
                // taken from the part that both have.
                const QRgb middle = shown.pixel(std::min(shown.width(), zoom->width()) / 2,
                                                std::min(shown.height(), zoom->height()) / 2);
                EXPECT_TRUE(Near(middle, QuadrantColour(right, bottom)))
                    << right << bottom << " " << std::hex << middle;
            }

        // The hide handler's 1224: back to 100 % and hidden.
        preview.FormHide();
        // Hiding reaches the magnifier as a queued message, so it takes effect shortly after
        // FormHide returns.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !zoom->isVisible(); }, 2000));
        EXPECT_DOUBLE_EQ(zoom->ZoomFactor, 1.0);
    }
}

}  // namespace
