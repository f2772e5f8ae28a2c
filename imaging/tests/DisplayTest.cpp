// Drawing a TDibGraphic: transparency by corner pixel or colour, palette images, OnDrawn, and the display
// palette of palette screens (forced here: no screen has one) with its quantize thread.
#include "FormatTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <set>

namespace brs {
namespace {

using namespace brs::testing;
using brs::test::Message;

// Corners() has no pixel of this magenta, so finding it on the canvas means nothing was painted
// there.
const QRgb CBackground = qRgb(255, 0, 255);

// A 4 x 3 true-colour image with four different corners; pixel (1, 1) has the bottom-left corner's colour.
std::unique_ptr<TDibGraphic> Corners()
{
    auto g = MakeFilled(4, 3, ifTrueColor, MakeRgb(50, 60, 70));
    g->SetRGB(0, 0, MakeRgb(10, 0, 0));
    g->SetRGB(3, 0, MakeRgb(0, 20, 0));
    g->SetRGB(0, 2, MakeRgb(0, 0, 30));
    g->SetRGB(3, 2, MakeRgb(40, 40, 0));
    g->SetRGB(1, 1, MakeRgb(0, 0, 30));
    return g;
}

// The graphic drawn twice its size onto a canvas of the background colour.
QImage DrawnDouble(TDibGraphic& g)
{
    // Doubling means canvas pixel (x, y) comes from source pixel (x / 2, y / 2), the mapping the
    // tests check.
    QImage canvas(g.Width() * 2, g.Height() * 2, QImage::Format_RGB32);
    canvas.fill(CBackground);
    QPainter painter(&canvas);
    g.Draw(painter, canvas.rect());
    return canvas;
}

TEST(Display, TransparentDrawingShowsTheBackgroundWhereTheSourceHasTheColour)
{
    const struct {
        TTransparentPixelMode Mode;
        TRgb Key;
    } cases[] = {{tpTopLeft, MakeRgb(10, 0, 0)},        {tpTopRight, MakeRgb(0, 20, 0)},
                 {tpBottomLeft, MakeRgb(0, 0, 30)},     {tpBottomRight, MakeRgb(40, 40, 0)},
                 {tpUseTransparentColor, MakeRgb(50, 60, 70)}};
    for (const auto& c : cases) {
        auto g = Corners();
        g->SetTransparent(true);
        g->SetTransparentPixel(c.Mode);
        // Set in every mode, so a corner mode that wrongly took this colour would make the filling
        // (50, 60, 70) vanish instead of its corner.
        g->SetTransparentColor(MakeRgb(50, 60, 70));
        // TColor keeps red in the lowest byte, unlike QRgb: the key (0, 0, 30) is 30 << 16 =
        // 1966080.
        const TColor expected = TColor(c.Key.Red | c.Key.Green << 8 | c.Key.Blue << 16);
        EXPECT_EQ(EffectiveTransparentColor(*g), expected) << int(c.Mode);
        const QImage drawn = DrawnDouble(*g);
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const TRgb source = g->GetRGB(x / 2, y / 2);
                const QRgb want = source == c.Key ? CBackground : (source.AsInteger() | 0xFF000000U);
                ASSERT_EQ(drawn.pixel(x, y), want) << int(c.Mode) << " at " << x << "," << y;
            }
    }
}

TEST(Display, PaletteImagesDrawTheirColoursTransparentOrNot)
{
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256}) {
        auto g = MakeNoise(9, 5, f, 3);
        for (bool transparent : {false, true}) {
            g->SetTransparent(transparent);
            const QImage drawn = DrawnDouble(*g);
            // The mode stays at its default, which this fixes as the bottom-left pixel: row 4 of
            // 5. With few colours the key can occur many times, and each of its pixels must
            // vanish, not just the corner.
            const TRgb key = g->GetRGB(0, 4);
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const TRgb source = g->GetRGB(x / 2, y / 2);
                    const QRgb want = transparent && source == key ? CBackground : (source.AsInteger() | 0xFF000000U);
                    ASSERT_EQ(drawn.pixel(x, y), want) << int(f) << " transparent " << transparent;
                }
        }
    }
}

TEST(Display, ClippedAndMovedPaintersShowTheSamePixels)
{
    for (TImageFormat f : {ifColor16, ifColor256, ifTrueColor}) {
        auto g = MakeNoise(9, 5, f, 6);
        g->SetTransparent(f == ifTrueColor);  // true colour samples only when transparent
        // setUp changes the painter before the graphic draws, so Draw must honour a clip and a
        // transform it did not set.
        const auto paint = [&](const std::function<void(QPainter&)>& setUp, const QRect& rect) {
            QImage canvas(40, 30, QImage::Format_RGB32);
            canvas.fill(CBackground);
            QPainter painter(&canvas);
            setUp(painter);
            g->Draw(painter, rect);
            return canvas;
        };
        // 26 x 17 over 9 x 5 gives source pixels of uneven width, where sampling that starts at
        // the clip edge instead of the rectangle's would pick other pixels.
        const QRect rect(3, 2, 26, 17);  // not a whole multiple of the image's size
        const QImage whole = paint([](QPainter&) {}, rect);
        const QRect clip(10, 5, 8, 6);
        const QImage clipped = paint([&](QPainter& p) { p.setClipRect(clip); }, rect);
        // The shift by (5, 4) and the rectangle moved by (-5, -4) cancel out: the corner goes to
        // (-2, -2) and back to (3, 2).
        const QImage moved = paint([](QPainter& p) { p.translate(5, 4); }, rect.translated(-5, -4));
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                ASSERT_EQ(clipped.pixel(x, y), clip.contains(x, y) ? whole.pixel(x, y) : CBackground) << int(f);
                ASSERT_EQ(moved.pixel(x, y), whole.pixel(x, y)) << int(f);
            }
    }
}

TEST(Display, StretchBltTransparentCopiesASourceAreaStretched)
{
    QImage source(4, 4, QImage::Format_RGB32);
    source.fill(qRgb(1, 2, 3));
    source.setPixel(2, 1, qRgb(200, 0, 0));
    QImage dest(4, 4, QImage::Format_RGB32);
    dest.fill(CBackground);
    {
        // Source pixel (2, 1) is the area's top-left and fills destination pixels 0 and 1 both
        // ways; the area's other three pixels have the key colour and leave the background. The
        // block ends the painter before dest is read.
        QPainter painter(&dest);
        // The area (2, 1, 2, 2) doubled onto the whole destination; (1, 2, 3) is transparent.
        StretchBltTransparent(painter, 0, 0, 4, 4, source, 2, 1, 2, 2, TColor(1 | 2 << 8 | 3 << 16));
    }
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dest.pixel(x, y), x < 2 && y < 2 ? qRgb(200, 0, 0) : CBackground) << x << "," << y;
}

TEST(Display, InvalidTransparentPixelAndOnDrawn)
{
    auto g = Corners();
    int drawn = 0;
    TPersistent* sender = nullptr;
    g->OnDrawn = TNotifyEvent::FromFunction(
        [&](TPersistent* s) {
            sender = s;
            ++drawn;
        },
        nullptr);
    // OnDrawn fires once for an opaque drawing and once for a transparent one.
    DrawnDouble(*g);
    g->SetTransparent(true);
    DrawnDouble(*g);
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(sender, g.get());
    // A value outside the named modes: the drawing raises before OnDrawn, so the count is still 2
    // when the opaque drawing below brings it to 3.
    g->SetTransparentPixel(TTransparentPixelMode(7));
    EXPECT_EQ(Message([&] { DrawnDouble(*g); }), "Invalid TransparentPixel");
    EXPECT_EQ(Message([&] { EffectiveTransparentColor(*g); }), "Invalid TransparentPixel");
    g->SetTransparent(false);
    DrawnDouble(*g);  // only transparent drawing asks for the colour
    EXPECT_EQ(drawn, 3);
    // With no picture there is nothing to paint, yet the event still fires, with the empty graphic
    // as its sender.
    TDibGraphic empty;
    empty.OnDrawn = g->OnDrawn;
    QImage canvas(2, 2, QImage::Format_RGB32);
    QPainter painter(&canvas);
    empty.Draw(painter, canvas.rect());
    EXPECT_EQ(drawn, 4);
    EXPECT_EQ(sender, &empty);
}

TEST(Display, HalftonePaletteHolds256DifferentColours)
{
    const TMaxLogPalette& p = HalftonePalette();
    EXPECT_EQ(p.palVersion, 0x300);
    ASSERT_EQ(p.palNumEntries, 256);
    std::set<uint32_t> colours;
    // Packs each entry into one number; a set drops duplicates, so 256 members prove 256 different
    // colours.
    for (const TPaletteEntry& e : p.palPalEntry) colours.insert(uint32_t(e.peRed) << 16 | e.peGreen << 8 | e.peBlue);
    EXPECT_EQ(colours.size(), 256u);
    EXPECT_TRUE(colours.count(0) && colours.count(0xFFFFFF) && colours.count(0x336699) && colours.count(0xFF0000));
}

// The palette-screen flag forced on for one test.
class PaletteScreen : public ::testing::Test {
protected:
    // The flag outlives the test object, so TearDown puts it back even after a failed ASSERT;
    // NoPaletteScreenNoThread relies on finding it off.
    void SetUp() override { SetPaletteScreen(true); }
    void TearDown() override { SetPaletteScreen(false); }
    // Runs the GUI thread's queued calls until Done holds (or a generous deadline passes).
    static bool WaitFor(const std::function<bool()>& Done)
    {
        // The thread hands its palette over by a queued call, and no event loop is running inside
        // a test, so the wait must process events itself.
        QDeadlineTimer deadline(60000);
        while (!Done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked once more, so a condition that came true in the last round counts even when the
        // deadline has passed.
        return Done();
    }
};

TEST(Display, NoPaletteScreenNoThread)
{
    ASSERT_FALSE(IsPaletteScreen());
    auto g = MakeNoise(20, 20);
    DrawnDouble(*g);
    // Asking outright starts nothing either while the screen is not a palette one.
    g->CreateOptimizedPalette();
    EXPECT_FALSE(g->QuantizeThreadStarted());
    EXPECT_TRUE(g->PaletteHandle().isEmpty());
}

TEST_F(PaletteScreen, OneThreadPerTrueColourGraphicDeliversItsPaletteOnce)
{
    auto g = MakeNoise(64, 48, ifTrueColor, 2);
    int changes = 0;
    g->OnChange = TNotifyEvent::FromFunction([&](TPersistent*) { ++changes; }, nullptr);
    const QImage first = DrawnDouble(*g);
    EXPECT_TRUE(g->QuantizeThreadStarted());
    DrawnDouble(*g);
    ASSERT_TRUE(WaitFor([&] { return !g->PaletteHandle().isEmpty(); }));
    EXPECT_EQ(g->PaletteHandle().size(), 256);
    EXPECT_EQ(g->Palette()->palNumEntries, 256);
    // One more round, so that a second delivery still in the queue would raise the count above 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 1);
    // Drawing shows the same picture with the palette chosen; dropping it starts no second thread.
    EXPECT_EQ(DrawnDouble(*g), first);
    g->DestroyOptimizedPalette();
    DrawnDouble(*g);
    QCoreApplication::processEvents();
    EXPECT_TRUE(g->PaletteHandle().isEmpty());
    EXPECT_EQ(changes, 1);

    auto palette = MakeNoise(8, 8, ifColor256, 2);
    DrawnDouble(*palette);
    EXPECT_FALSE(palette->QuantizeThreadStarted());
}

TEST_F(PaletteScreen, GraphicsClearedReloadedOrFreedWhileTheirThreadRunsDropItsResult)
{
    // Freed first: the thread is waited for and its queued result finds no graphic.
    for (int i = 0; i < 3; ++i) {
        // Large enough that the thread is likely to be still at work when reset() destroys the
        // graphic.
        auto g = MakeNoise(400, 300, ifTrueColor, i);
        DrawnDouble(*g);
        g.reset();
    }
    auto reloaded = MakeNoise(400, 300, ifTrueColor, 7);
    int changes = 0;
    reloaded->OnChange = TNotifyEvent::FromFunction([&](TPersistent*) { ++changes; }, nullptr);
    DrawnDouble(*reloaded);
    const auto other = MakeNoise(5, 5);
    LoadFromBytes(*reloaded, other->AsDibHandle());  // a failing load swaps images too
    reloaded->NewImage(30, 30, ifTrueColor, nullptr, 0, 0);
    // Twenty rounds give a stale result time to arrive; it must bring neither a palette nor an
    // OnChange. The started flag outlives both the load and the new image.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(reloaded->PaletteHandle().isEmpty());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(reloaded->QuantizeThreadStarted());
}

}  // namespace
}  // namespace brs
