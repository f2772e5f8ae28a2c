// The geometry operations on one graphic: resize rules and sentinels, rotation (pixels and the lossless
// JPEG file turn against jpegtran), flip, crop, RatioRect and canvas size.
#include "ExifTestSupport.h"
#include "model/uWallSched_Geometry.h"

#include "imaging/formats/jpeg/jpegex.h"
#include "imaging/tests/JpegTestSupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace brs::test {

namespace {

using testing::Decode;
using testing::RunTool;
using testing::Tool;

// The settings object is created without an owner, so the owning pointer alone frees it. Fields a
// test leaves alone keep the defaults of TResizeSettings, and some tests lean on them: the 40x30
// picture below comes out as 20x15 without Proportional being set.
TOwnedPtr<TResizeSettings> NewSettings() { return TOwnedPtr<TResizeSettings>(NewObject<TResizeSettings>(nullptr)); }

// A true-colour image whose pixel (x, y) is (x, y, x + y) modulo 256, at 72 dpi.
std::unique_ptr<TDibGraphic> Picture(int w, int h)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g->SetRGB(x, y, MakeRgb(uint8_t(x), uint8_t(y), uint8_t(x + y)));
    return g;
}

// Same formula as Picture, so a test can say which source pixel must turn up at a given place.
// Coordinates are told apart only below 256, where the uint8_t casts start to wrap; the pictures
// whose pixels are compared are far smaller.
TRgb Expected(int x, int y) { return MakeRgb(uint8_t(x), uint8_t(y), uint8_t(x + y)); }

QSize SizeOf(const TDibGraphic& g) { return {g.Width(), g.Height()}; }

// The resize rules written out literally (sentinels, then the target by Proportional, ProportionalSetting
// and MaintainRatio, with the copy set to rsWidth or rsHeight when Proportional is off), every computed
// side at least 1 and MaintainRatio kept inside the box also for rsAuto. Empty when the image is kept.
struct TLiteral {
    // The box after the sentinels are replaced, to be compared with what ResizeGraphic writes back
    // into the settings. It is not the target size.
    int SW, SH;
    std::optional<QSize> Result;
};
// Works out the expected outcome from plain numbers, without calling the geometry code, so that
// the random test has something independent to compare with.
TLiteral LiteralResize(int W, int H, int SW, int SH, bool Prop, TResizeSide Side, bool Maintain, bool Enlarge)
{
    // -1 stands for 480 and -2 for the image's own side. With Prop on, -2 also overwrites SH, and
    // the height step below then sees that new value: 800x600 with -2, -2 becomes 800, 800, while
    // with Prop off it becomes 800, 600.
    if (SW == -1) SW = 480;
    else if (SW == -2) { SW = W; if (Prop) SH = W; }
    // Runs after the width step and can undo it: 800x600 with -1, -2 and Prop on first gets SW =
    // 480, then both sides become 600. Swapping the two steps would change the results.
    if (SH == -1) SH = 480;
    else if (SH == -2) { SH = H; if (Prop) SW = H; }
    // Taken before any ratio is applied, because the settings report the resolved box and not the
    // computed size.
    const int outSW = SW, outSH = SH;
    // The lower bound matters for very flat images: 1000x1 scaled to a width of 100 gives 0.1,
    // which rounds to 0 and is raised to 1.
    auto r = [](double v) { return std::max(1, int(std::nearbyint(v))); };  // default rounding: ties to even
    int tw = SW, th = SH;
    // The caller's Side is ignored in this case, and the longer image side decides. A square image
    // takes rsHeight, since the test is a strict W > H.
    if (!Prop && Maintain) { Prop = true; Side = W > H ? rsWidth : rsHeight; }
    if (Prop) {
        if (Side == rsAuto) Side = W > H ? rsWidth : rsHeight;
        if (Side == rsWidth) {
            // Width leads and the height follows; if that height leaves the box, the roles swap.
            // 800x600 in a 400x200 box gives 400x300, and with Maintain the height drops to 200
            // and the width becomes round(266.67) = 267.
            tw = SW; th = r(double(SW) * H / W);
            if (Maintain && th > SH) { th = SH; tw = r(double(SH) * W / H); }
        } else {
            // The mirror case: 800x600 in a 100x300 box gives 400x300, and with Maintain the width
            // drops to 100 and the height becomes 75.
            th = SH; tw = r(double(SH) * W / H);
            if (Maintain && tw > SW) { tw = SW; th = r(double(SW) * H / W); }
        }
    }
    // The image is kept only if neither side would shrink; an equal size counts as kept too. A
    // target that is wider but lower than the image is still carried out.
    if (!Enlarge && W <= tw && H <= th) return {outSW, outSH, std::nullopt};
    return {outSW, outSH, QSize(tw, th)};
}

}  // namespace

// ---- Resize ---------------------------------------------------------------------------------------------

TEST(GeometryResize, SentinelsAreWrittenBackInOrder)
{
    // Only the box is resolved at this stage and no ratio is applied, so 5x7 passes through
    // unchanged even with Proportional on.
    const struct {
        int W, H, SW, SH;
        bool Prop;
        int OutW, OutH;
    } cases[] = {
        {800, 600, -1, -1, true, 480, 480},   {800, 600, -1, -1, false, 480, 480},
        {800, 600, -2, 100, false, 800, 100}, {800, 600, -2, 100, true, 800, 800},
        {800, 600, 100, -2, false, 100, 600}, {800, 600, 100, -2, true, 600, 600},
        {800, 600, -2, -2, false, 800, 600},  {800, 600, -2, -2, true, 800, 800},  // Height := 800 first
        {800, 600, -1, -2, true, 600, 600},   {800, 600, -2, -1, true, 800, 800},
        {800, 600, -1, -2, false, 480, 600},  {800, 600, 5, 7, true, 5, 7},
    };
    for (const auto& c : cases) {
        auto s = NewSettings();
        s->Width = c.SW, s->Height = c.SH, s->Proportional = c.Prop;
        ResolveResizeSentinels(*s, c.W, c.H);
        EXPECT_EQ(QSize(s->Width, s->Height), QSize(c.OutW, c.OutH)) << c.SW << " " << c.SH << " " << c.Prop;
    }
}

TEST(GeometryResize, TargetSizesAndResults)
{
    // Size is the graphic afterwards and Settings the box written back; the two differ whenever a
    // ratio is applied. A zero side is tolerated when the other side leads, as in the 100x0 row,
    // but a 0x0 box yields rrNothing and leaves the image alone.
    const struct {
        int W, H, SW, SH;
        bool Prop;
        TResizeSide Side;
        bool Maintain, Enlarge;
        TResizeResult Result;
        QSize Size, Settings;
    } cases[] = {
        {800, 600, -1, -1, true, rsAuto, false, true, rrResized, {480, 360}, {480, 480}},
        {800, 600, 400, 400, true, rsAuto, false, true, rrResized, {400, 300}, {400, 400}},
        {600, 800, 400, 400, true, rsAuto, false, true, rrResized, {300, 400}, {400, 400}},
        {300, 200, 400, 400, true, rsAuto, false, false, rrKept, {300, 200}, {400, 400}},
        {300, 200, 400, 400, true, rsAuto, false, true, rrResized, {400, 267}, {400, 400}},
        {800, 600, 400, 200, true, rsWidth, false, true, rrResized, {400, 300}, {400, 200}},
        {800, 600, 400, 200, true, rsWidth, true, true, rrResized, {267, 200}, {400, 200}},
        {800, 600, 100, 300, true, rsHeight, false, true, rrResized, {400, 300}, {100, 300}},
        {800, 600, 100, 300, true, rsHeight, true, true, rrResized, {100, 75}, {100, 300}},
        {800, 600, 100, 300, false, rsAuto, false, true, rrResized, {100, 300}, {100, 300}},
        {800, 600, 100, 300, false, rsAuto, true, true, rrResizedInBox, {100, 75}, {100, 300}},
        {600, 800, 300, 100, false, rsAuto, true, true, rrResizedInBox, {75, 100}, {300, 100}},
        {800, 600, 400, 400, true, rsAuto, true, true, rrResized, {400, 300}, {400, 400}},
        {800, 200, 400, 50, true, rsAuto, true, true, rrResized, {200, 50}, {400, 50}},  // inside the box
        {1000, 1, 100, 0, true, rsAuto, false, true, rrResized, {100, 1}, {100, 0}},     // never 0 high
        {10, 10, 0, 0, true, rsAuto, false, true, rrNothing, {10, 10}, {0, 0}},
        {10, 5, 10, 5, false, rsAuto, false, false, rrKept, {10, 5}, {10, 5}},
        {5, 5, 2, 2, true, rsAuto, false, false, rrResized, {2, 2}, {2, 2}},
        {3, 2, 5, 5, true, rsAuto, false, true, rrResized, {5, 3}, {5, 5}},  // round(3.33) = 3
        {4, 2, 5, 5, true, rsAuto, false, true, rrResized, {5, 2}, {5, 5}},  // round(2.5) = 2, ties to even
        {4, 2, 7, 7, true, rsAuto, false, true, rrResized, {7, 4}, {7, 7}},  // round(3.5) = 4
    };
    for (const auto& c : cases) {
        auto g = Picture(c.W, c.H);
        auto s = NewSettings();
        s->Width = c.SW, s->Height = c.SH, s->Proportional = c.Prop, s->ProportionalSetting = c.Side;
        // 300 differs from the 72 dpi that Picture sets, so the check at the end of the loop can
        // tell whether the resolution was stamped on the graphic.
        s->MaintainRatio = c.Maintain, s->EnlargeSmallImages = c.Enlarge, s->Resolution = 300;
        const TResizeResult r = ResizeGraphic(g.get(), *s);
        SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " box " << c.SW << "x" << c.SH);
        EXPECT_EQ(r, c.Result);
        EXPECT_EQ(SizeOf(*g), c.Size);
        EXPECT_EQ(QSize(s->Width, s->Height), c.Settings);
        // The new resolution goes only onto an image that was really resized; rrKept and rrNothing
        // must leave 72 in place.
        const bool changed = r == rrResized || r == rrResizedInBox;
        EXPECT_EQ(g->XDotsPerInch(), changed ? 300 : 72);
    }
}

TEST(GeometryResize, ResolutionIsTruncatedAndKeptInRange)
{
    // The fraction is cut off, not rounded (300.9 gives 300), and the result is held between 1 and
    // 65535. NaN has to end up at 1, so it needs handling before any conversion to int, which is
    // undefined for NaN.
    const struct {
        double Resolution;
        int Dpi;
    } cases[] = {{300.9, 300}, {1e9, 65535}, {0.5, 1}, {-20, 1}, {NAN, 1}, {65535.5, 65535}};
    for (const auto& c : cases) {
        auto g = Picture(4, 4);
        auto s = NewSettings();
        // 4x4 to 2x2 is a real resize, which is needed here because a kept image would not take
        // the resolution.
        s->Width = 2, s->Height = 2, s->Resolution = c.Resolution;
        ResizeGraphic(g.get(), *s);
        EXPECT_EQ(g->XDotsPerInch(), c.Dpi) << c.Resolution;
        EXPECT_EQ(g->YDotsPerInch(), c.Dpi) << c.Resolution;
    }
}

TEST(GeometryResize, InterpolationFilterFormatAndNotice)
{
    // Format counts only with Interpolated on: the first row asks for ifColor256 and still gets
    // ifTrueColor. The notice belongs to the 16 and 256 colour formats; 256 greys give none.
    const struct {
        bool Interpolated;
        TImageFormat Format;
        TImageFormat Result;
        int Notices;
    } cases[] = {
        {false, ifColor256, ifTrueColor, 0}, {true, ifTrueColor, ifTrueColor, 0},
        {true, ifGray256, ifGray256, 0},     {true, ifColor256, ifColor256, 1},
        {true, ifColor16, ifColor16, 1},
    };
    for (const auto& c : cases) {
        auto g = Picture(40, 30);
        auto s = NewSettings();
        s->Width = 20, s->Height = 20, s->Interpolated = c.Interpolated, s->Format = c.Format, s->Filter = ifMitchell;
        QStringList notices;
        // The last argument receives the notices, which lets the test collect the text without any
        // dialog.
        ResizeGraphic(g.get(), *s, {}, [&](const QString& t) { notices << t; });
        EXPECT_EQ(g->ImageFormat(), c.Result);
        EXPECT_EQ(SizeOf(*g), QSize(20, 15));
        // A fatal check, since the next lines index into the list.
        ASSERT_EQ(notices.size(), c.Notices);
        if (c.Notices) {
            // The line breaks inside the text are bare carriage returns, and the comparison covers
            // them.
            EXPECT_EQ(notices[0], "When converting to 16 or 256 colors it is\rrecommended to use the Format Conversion "
                                  "operation\ras the Resize operation will not perform color\rquantization.");
        }
    }
}

TEST(GeometryResize, RefusedSizesRaiseAndLeaveTheImage)
{
    // One zero and two negative sides. -5 and -3 are chosen because -1 and -2 are sentinels and
    // would be replaced by real sizes instead of raising.
    for (QSize box : {QSize(0, 10), QSize(-5, 10), QSize(10, -3)}) {
        auto g = Picture(6, 4);
        auto s = NewSettings();
        s->Proportional = false, s->Width = box.width(), s->Height = box.height();
        EXPECT_THROW(ResizeGraphic(g.get(), *s), EVavuvuroError) << box.width() << "x" << box.height();
        EXPECT_EQ(SizeOf(*g), QSize(6, 4));
        // The far corner shows that the pixels survived as well as the size.
        EXPECT_EQ(g->GetRGB(5, 3), Expected(5, 3));
    }
    // An empty graphic is not an error: the call reports rrNothing and the graphic stays empty.
    TDibGraphic empty;
    auto s = NewSettings();
    EXPECT_EQ(ResizeGraphic(&empty, *s), rrNothing);
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(GeometryResize, RandomSettingsFollowTheRulesAndStayInTheBox)
{
    // The fixed seed makes a failure repeatable. The draws below are made in a fixed order, so
    // adding or moving one changes all the cases after it.
    std::mt19937 rng(20261214);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 400; ++i) {
        const int W = pick(1, 120), H = pick(1, 120);
        // About one side in ten is a sentinel, -1 or -2. Zero and values below -2 are never drawn,
        // because this test expects each call to succeed. Boxes reach 150 and images 120, so both
        // shrinking and enlarging occur.
        const int SW = pick(0, 9) == 0 ? -pick(1, 2) : pick(1, 150);
        const int SH = pick(0, 9) == 0 ? -pick(1, 2) : pick(1, 150);
        const bool prop = pick(0, 1), maintain = pick(0, 1), enlarge = pick(0, 1);
        const auto side = TResizeSide(pick(0, 2));
        auto g = Picture(W, H);
        auto s = NewSettings();
        s->Width = SW, s->Height = SH, s->Proportional = prop, s->ProportionalSetting = side;
        s->MaintainRatio = maintain, s->EnlargeSmallImages = enlarge;
        // Fed with the raw numbers and not with s, whose Width and Height are overwritten by
        // ResizeGraphic.
        const TLiteral want = LiteralResize(W, H, SW, SH, prop, side, maintain, enlarge);
        const TResizeResult r = ResizeGraphic(g.get(), *s);
        SCOPED_TRACE(::testing::Message() << W << "x" << H << " box " << SW << "x" << SH << " prop " << prop << " side "
                                        << int(side) << " maintain " << maintain << " enlarge " << enlarge);
        EXPECT_EQ(QSize(s->Width, s->Height), QSize(want.SW, want.SH));
        EXPECT_EQ(SizeOf(*g), want.Result.value_or(QSize(W, H)));
        // Kept takes precedence; rrResizedInBox is reported only when Proportional was off and
        // MaintainRatio supplied the ratio.
        EXPECT_EQ(r, !want.Result ? rrKept : (!prop && maintain) ? rrResizedInBox : rrResized);
        EXPECT_GE(g->Width(), 1);
        EXPECT_GE(g->Height(), 1);
        // By now s holds the resolved box, so the limits are real sizes even where a sentinel was
        // passed in.
        if (maintain && want.Result) {
            EXPECT_LE(g->Width(), std::max(1, s->Width));
            EXPECT_LE(g->Height(), std::max(1, s->Height));
        }
    }
}

// ---- Rotate and flip ------------------------------------------------------------------------------------

TEST(GeometryRotate, AnglesAreNormalised)
{
    // Only exact values change: the negative quarter turns gain 360, and both -360 and 360 become
    // 0. Others pass through as they are, including 450 and -91, so callers can't count on a
    // result between 0 and 360.
    const double cases[][2] = {{-180, 180}, {-90, 270}, {-270, 90}, {-360, 0}, {360, 0},
                               {90, 90},    {-45, -45}, {450, 450}, {-91, -91}, {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(NormalizeRotateAngle(c[0]), c[1]) << c[0];
}

TEST(GeometryRotate, LosslessPathOnlyForJpegFilesAndRightAngles)
{
    // The extension is matched without regard to case and includes jpe and thm. Negative quarter
    // turns qualify, 0 does not, and 90.5 must not be truncated to 90.
    const struct {
        bool Lossless;
        double Angle;
        const char* File;
        bool Expected;
    } cases[] = {
        {true, 90, "/p/a.jpg", true},   {true, -90, "/p/a.JPEG", true}, {true, 180, "/p/a.jpe", true},
        {true, 270, "/p/a.THM", true},  {true, 45, "/p/a.jpg", false},  {true, 0, "/p/a.jpg", false},
        {true, 90, "/p/a.png", false},  {false, 90, "/p/a.jpg", false}, {true, 90.5, "/p/a.jpg", false},
        {true, -270, "/p/a.jpg", true},
    };
    for (const auto& c : cases) EXPECT_EQ(RotatesLosslessly(c.Lossless, c.Angle, c.File), c.Expected) << c.File << c.Angle;
}

TEST(GeometryRotate, PixelTurnsAndBackground)
{
    // Clockwise by 270 (= -90): pixel (x, y) of a W x H image lands at (y, W - 1 - x).
    for (double angle : {-90.0, 270.0}) {
        // Unequal sides make a wrong direction or a missing swap of width and height visible. The
        // source corner (0, 0) must land at (0, 4), the bottom left.
        auto g = Picture(5, 3);
        RotateGraphic(g.get(), angle, clWhite);
        ASSERT_EQ(SizeOf(*g), QSize(3, 5));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(g->GetRGB(y, 4 - x), Expected(x, y)) << angle;
    }
    // Clockwise by 90: (x, y) lands at (H - 1 - y, x).
    auto g = Picture(5, 3);
    // Here the source corner (0, 0) lands at (2, 0), the top right, which tells this turn from the
    // one above.
    RotateGraphic(g.get(), 90, clWhite);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(g->GetRGB(2 - y, x), Expected(x, y));
    // A free rotation fills the corners with the background, red taken from the low byte of the TColor.
    auto f = Picture(20, 20);
    RotateGraphic(f.get(), 45, TColor(0x00332211));
    // After a 45 degree turn the top left corner lies outside the turned square, so it shows pure
    // background.
    EXPECT_EQ(f->GetRGB(0, 0), MakeRgb(0x11, 0x22, 0x33));
}

TEST(GeometryFlip, BothFlipsInOneCall)
{
    // The last row, with neither flag, must leave each pixel where it was.
    const struct {
        bool H, V;
    } cases[] = {{true, false}, {false, true}, {true, true}, {false, false}};
    for (const auto& c : cases) {
        auto g = Picture(4, 3);
        FlipGraphic(g.get(), c.H, c.V);
        // Walks the source pixels and computes their destination: with both flags (0, 0) goes to
        // (3, 2).
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(g->GetRGB(c.H ? 3 - x : x, c.V ? 2 - y : y), Expected(x, y)) << c.H << c.V;
    }
}

namespace {

// The graphic as a binary PPM.
QByteArray ToPpm(const TDibGraphic& g)
{
    // The P6 header gives the magic, the size and the largest sample value; the raw samples follow
    // directly, row by row from the top, in red, green, blue order.
    QByteArray out = QStringLiteral("P6\n%1 %2\n255\n").arg(g.Width()).arg(g.Height()).toLatin1();
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
            const TRgb c = g.GetRGB(x, y);
            out.append(char(c.Red)).append(char(c.Green)).append(char(c.Blue));
        }
    return out;
}

}  // namespace

TEST(GeometryPeer, TurnsFlipsAndCropsMatchImageMagick)
{
    const QString convert = Tool("convert");
    // A missing tool fails the test instead of skipping it, so the comparison can't drop out
    // unnoticed.
    ASSERT_FALSE(convert.isEmpty()) << "ImageMagick is not installed";
    std::mt19937 rng(7);
    auto source = std::make_unique<TDibGraphic>();
    source->NewImage(37, 23, ifTrueColor, nullptr, 72, 72);
    // Random colours instead of the regular pattern of Picture, so that a shifted or mirrored
    // result can hardly match by chance. The sides are odd and unequal for the same reason.
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x) source->SetRGB(x, y, TRgb::FromInteger(rng() & 0xFFFFFF));
    // Each row pairs the tool's arguments with the equivalent call. The tool takes width x height
    // + left + top, while CropGraphic takes left, top, right, bottom: 20x9+5+11 is {5, 11, 25,
    // 20}. For the ratio row, 1:1 on 37x23 gives 23x23 starting at (37 - 23) / 2 = 7. The +repage
    // drops the page offset that a crop otherwise keeps.
    const struct {
        const char* Name;
        QStringList Args;
        std::function<void(TDibGraphic*)> Ours;
    } cases[] = {
        {"rotate 90", {"-rotate", "90"}, [](TDibGraphic* g) { RotateGraphic(g, 90, clWhite); }},
        {"rotate -90", {"-rotate", "-90"}, [](TDibGraphic* g) { RotateGraphic(g, -90, clWhite); }},
        {"rotate 180", {"-rotate", "180"}, [](TDibGraphic* g) { RotateGraphic(g, -180, clWhite); }},
        {"flop", {"-flop"}, [](TDibGraphic* g) { FlipGraphic(g, true, false); }},
        {"flip", {"-flip"}, [](TDibGraphic* g) { FlipGraphic(g, false, true); }},
        {"both", {"-flip", "-flop"}, [](TDibGraphic* g) { FlipGraphic(g, true, true); }},
        {"crop", {"-crop", "20x9+5+11", "+repage"}, [](TDibGraphic* g) { CropGraphic(g, {5, 11, 25, 20}); }},
        {"ratio", {"-crop", "23x23+7+0", "+repage"}, [](TDibGraphic* g) { CropGraphicToRatio(g, true, 1, 1); }},
    };
    for (const auto& c : cases) {
        // Both ends are "ppm:-", so the picture goes in on standard input and comes back on
        // standard output, with no temporary files.
        const testing::TToolResult peer = RunTool(convert, QStringList{"ppm:-"} + c.Args + QStringList{"ppm:-"},
                                                  ToPpm(*source));
        ASSERT_EQ(peer.ExitCode, 0) << c.Name << peer.Err.toStdString();
        auto g = std::make_unique<TDibGraphic>();
        // Each case works on its own copy, because the operations change the graphic in place and
        // source is needed again.
        g->Assign(source.get());
        c.Ours(g.get());
        // The tool's output is read in and written out again by ToPpm, so differences in header
        // layout don't count, only size and pixels.
        EXPECT_TRUE(ToPpm(*g) == ToPpm(*test::PpmPicture(peer.Out))) << c.Name;
    }
}

// ---- Crop and ratio -------------------------------------------------------------------------------------

TEST(GeometryCrop, RatioRectangles)
{
    // Turn swaps the ratio, so 3:2 covers a whole 2000x3000 image. The cut is the same on both
    // sides, which can cost one pixel: 2000x3000 at 3:2 wants a height of 1333, the top is 834,
    // and the bottom is 3000 - 834 = 2166, leaving 1332. In the last row that rule alone would
    // give 500 to 500, so the right edge is moved to 501.
    const struct {
        int W, H;
        bool Turn;
        double X, Y;
        TGeometryRect Rect;
    } cases[] = {
        {3000, 2000, false, 3, 2, {0, 0, 3000, 2000}},
        {2000, 3000, true, 3, 2, {0, 0, 2000, 3000}},
        {2000, 3000, false, 3, 2, {0, 834, 2000, 2166}},  // top round(833.5) = 834
        {3000, 2000, false, 1, 1, {500, 0, 2500, 2000}},
        {3000, 2000, true, 1, 1, {500, 0, 2500, 2000}},
        {2000, 2000, false, 16, 9, {0, 438, 2000, 1562}},  // round(1125) high, top round(437.5) = 438
        {1000, 100, false, 1, 3, {484, 0, 516, 100}},  // w round(33.3) = 33, left round(483.5) = 484
        {1000, 1, false, 1, 100, {500, 0, 501, 1}},    // w 1 (not 0); never an empty rectangle
    };
    for (const auto& c : cases) {
        auto g = std::make_unique<TDibGraphic>();
        g->NewImage(c.W, c.H, ifBlackWhite, nullptr, 96, 96);
        EXPECT_EQ(RatioRect(g.get(), c.Turn, c.X, c.Y), c.Rect) << c.W << "x" << c.H << " " << c.X << ":" << c.Y;
    }
}

TEST(GeometryCrop, CropAndCropToRatioKeepTheRightPixels)
{
    auto g = Picture(10, 8);
    // Right and bottom are exclusive: 7 - 2 by 4 - 1 gives 5x3, and the last pixel kept is (6, 3).
    CropGraphic(g.get(), {2, 1, 7, 4});
    ASSERT_EQ(SizeOf(*g), QSize(5, 3));
    EXPECT_EQ(g->GetRGB(0, 0), Expected(2, 1));
    EXPECT_EQ(g->GetRGB(4, 2), Expected(6, 3));

    auto r = Picture(12, 6);
    CropGraphicToRatio(r.get(), false, 1, 1);
    ASSERT_EQ(SizeOf(*r), QSize(6, 6));
    // The square is centred: (12 - 6) / 2 = 3 columns are cut on the left.
    EXPECT_EQ(r->GetRGB(0, 0), Expected(3, 0));

    // A zero, negative or NaN part of the ratio raises before the image is touched.
    for (auto parts : {std::pair(0.0, 1.0), std::pair(1.0, -2.0), std::pair(double(NAN), 1.0)}) {
        auto b = Picture(4, 4);
        EXPECT_THROW(CropGraphicToRatio(b.get(), false, parts.first, parts.second), EVavuvuroError);
        EXPECT_EQ(SizeOf(*b), QSize(4, 4));
    }
    TDibGraphic empty;
    // As with resizing, an empty graphic is passed over without an error.
    EXPECT_NO_THROW(CropGraphicToRatio(&empty, true, 3, 2));
    EXPECT_TRUE(empty.IsEmpty());
}

// ---- Canvas size ----------------------------------------------------------------------------------------

TEST(GeometryCanvas, NineWindDirections)
{
    // For a 100x50 image on a 200x200 canvas. The far edges are canvas minus image, 100 and 150,
    // and the middle is 100 - 50 = 50 across and 100 - 25 = 75 down.
    const struct {
        TWindDirection Direction;
        QPoint At;
    } cases[] = {
        {wdCenter, {50, 75}}, {wdN, {50, 0}},   {wdE, {100, 75}}, {wdS, {50, 150}},  {wdW, {0, 75}},
        {wdNE, {100, 0}},     {wdSE, {100, 150}}, {wdSW, {0, 150}}, {wdNW, {0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(CanvasPosition(c.Direction, {200, 200}, {100, 50}), c.At) << int(c.Direction);
    // Halves truncated apart: 201 / 2 - 51 / 2 = 100 - 25.
    EXPECT_EQ(CanvasPosition(wdCenter, {201, 9}, {51, 3}), QPoint(75, 3));
}

TEST(GeometryCanvas, ImageDrawnOnAFilledCanvas)
{
    auto g = Picture(100, 50);
    // Two different values, so that a mix-up of the axes or a reset to a default would show.
    g->SetXDotsPerInch(150), g->SetYDotsPerInch(151);
    // wdSE puts the 100x50 image at (100, 150). In the colour, red is the low byte, so 0x00030201
    // reads back as (1, 2, 3).
    CanvasSizeGraphic(g.get(), 200, 200, TColor(0x00030201), wdSE, false, false);
    ASSERT_EQ(SizeOf(*g), QSize(200, 200));
    EXPECT_EQ(g->ImageFormat(), ifTrueColor);
    EXPECT_EQ(g->XDotsPerInch(), 150);
    EXPECT_EQ(g->YDotsPerInch(), 151);
    // This pixel and the next lie diagonally on either side of the image's top left corner, so an
    // offset of one in both directions is caught.
    EXPECT_EQ(g->GetRGB(99, 149), MakeRgb(1, 2, 3));
    EXPECT_EQ(g->GetRGB(100, 150), Expected(0, 0));
    EXPECT_EQ(g->GetRGB(199, 199), Expected(99, 49));
    EXPECT_EQ(g->GetRGB(0, 199), MakeRgb(1, 2, 3));
}

TEST(GeometryCanvas, FittingKeepsTheResolution)
{
    // An image larger than the box is always fitted first; a smaller one is enlarged only with
    // AlwaysFit, as 50x20 becomes 200x80. FitOnly then stops at the fitted size instead of laying
    // the image on the full canvas.
    const struct {
        QSize Image;
        bool FitOnly, AlwaysFit;
        QSize Result;
    } cases[] = {
        {{400, 100}, false, false, {200, 200}},  // fitted to 200 x 50, then placed
        {{400, 100}, true, false, {200, 50}},
        {{50, 20}, true, false, {50, 20}},
        {{50, 20}, true, true, {200, 80}},
        {{20, 50}, true, true, {80, 200}},
    };
    for (const auto& c : cases) {
        auto g = Picture(c.Image.width(), c.Image.height());
        CanvasSizeGraphic(g.get(), 200, 200, clBlack, wdNW, c.FitOnly, c.AlwaysFit);
        EXPECT_EQ(SizeOf(*g), c.Result);
        // Fitting scales the pixels but must not stamp a new resolution as a plain resize does.
        EXPECT_EQ(g->XDotsPerInch(), 72);
    }
    // A palette image lands on a true-colour canvas with its colours.
    TDibGraphic grey;
    grey.NewImage(3, 2, ifGray256, nullptr, 96, 96);
    // The centre offset is 5 / 2 - 3 / 2 = 1 across and 4 / 2 - 2 / 2 = 1 down, so this pixel is
    // looked for at (3, 2). Index 200 has to come out as grey 200, which means the palette is
    // applied on the way.
    grey.SetPaletteIndex(2, 1, 200);
    CanvasSizeGraphic(&grey, 5, 4, clWhite, wdCenter, false, false);
    EXPECT_EQ(grey.ImageFormat(), ifTrueColor);
    EXPECT_EQ(grey.GetRGB(3, 2), MakeRgb(200, 200, 200));
    EXPECT_EQ(grey.GetRGB(4, 3), MakeRgb(255, 255, 255));
    auto g = Picture(4, 4);
    // A canvas with a zero side raises, and the graphic keeps its old size.
    EXPECT_THROW(CanvasSizeGraphic(g.get(), 0, 10, clBlack, wdN, false, false), EVavuvuroError);
    EXPECT_EQ(SizeOf(*g), QSize(4, 4));
}

// ---- Lossless JPEG turn ---------------------------------------------------------------------------------

namespace {

struct TJpegCase {
    int W, H, Channels;
};

QByteArray MakeJpeg(const TJpegCase& c)
{
    testing::TPixels p = testing::MakePicture(c.W, c.H, c.Channels);
    testing::TEncodeOptions o;
    // Two application segments, APP5 and APP13, that a turn has to carry over. The second contains
    // a zero byte, so its length is given: 13 characters, the zero and the x make 15. Without it
    // the data would end at the zero.
    o.Segments = {{0xE5, QByteArray("app five data")}, {0xED, QByteArray("Photoshop 3.0\0x", 15)}};
    return testing::Encode(p, o);
}

}  // namespace

TEST(GeometryLossless, TurnsLikeJpegtranAndKeepsTheSegments)
{
    const QString jpegtran = Tool("jpegtran");
    // As with ImageMagick, a missing tool is a failure and not a skip.
    ASSERT_FALSE(jpegtran.isEmpty()) << "jpegtran (libjpeg-turbo-progs) is not installed";
    QTemporaryDir dir;
    // Neither size is a whole number of 8 pixel blocks on both sides: 750 leaves 6 rows over and
    // 1001 leaves 1 column. Turns that can't move such a partial edge have to trim it, as the tool
    // does with -trim.
    for (const TJpegCase& c : {TJpegCase{1000, 750, 3}, TJpegCase{1001, 800, 1}}) {
        const QByteArray source = MakeJpeg(c);
        for (int angle : {90, 180, 270}) {
            SCOPED_TRACE(::testing::Message() << c.W << "x" << c.H << " by " << angle);
            const QString path = dir.filePath("turn.jpg");
            // Written afresh for each angle, because the turn replaces the file's content and the
            // angles must not add up.
            testing::WriteFile(path, source);
            RotateJpegFileLossless(path, angle);
            const QByteArray ours = testing::ReadFile(path);
            const testing::TToolResult peer =
                RunTool(jpegtran, {"-copy", "all", "-rotate", QString::number(angle), "-trim"}, source);
            ASSERT_EQ(peer.ExitCode, 0) << peer.Err.toStdString();
            // The decoded pixels are compared and not the files, since two encoders may store the
            // same coefficients in different bytes.
            const testing::TDecoded a = Decode(ours), b = Decode(peer.Out);
            EXPECT_EQ(a.Pixels.Width, b.Pixels.Width);
            EXPECT_EQ(a.Pixels.Height, b.Pixels.Height);
            EXPECT_TRUE(a.Pixels.Data == b.Pixels.Data);
            // Exactly one of each is expected, so a segment that is written twice fails just as a
            // lost one does.
            int app5 = 0, app13 = 0;
            for (const auto& s : testing::ListSegments(ours)) {
                if (s.Marker == 0xE5 && s.Data == "app five data") ++app5;
                if (s.Marker == 0xED && s.Data == QByteArray("Photoshop 3.0\0x", 15)) ++app13;
            }
            EXPECT_EQ(app5, 1);
            EXPECT_EQ(app13, 1);
        }
    }
}

TEST(GeometryLossless, RefusedTurnsLeaveTheFileAsItWas)
{
    QTemporaryDir dir;
    const QByteArray good = MakeJpeg({64, 48, 3});
    // Each row fails for a different reason: no write permission, data that ends halfway, no JPEG
    // at all, an empty file, and a good file with an angle that is no quarter turn.
    const struct {
        const char* Name;
        QByteArray Bytes;
        bool ReadOnly;
        int Angle;
    } cases[] = {
        {"readonly.jpg", good, true, 90},
        {"ended.jpg", good.left(good.size() / 2), false, 90},
        {"garbage.jpg", QByteArray("not a jpeg at all"), false, 180},
        {"empty.jpg", QByteArray(), false, 270},
        {"angle.jpg", good, false, 45},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.Name);
        testing::WriteFile(path, c.Bytes);
        // Done after writing, as the test could not fill the file otherwise. The directory stays
        // writable, so the turn has to respect the file's own permission even if it could put a
        // new file in its place.
        if (c.ReadOnly) QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        EXPECT_ANY_THROW(RotateJpegFileLossless(path, c.Angle)) << c.Name;
        // The bytes must be identical after the failure, so errors such as the early end have to
        // surface before the file is overwritten.
        EXPECT_TRUE(testing::ReadFile(path) == c.Bytes) << c.Name;
    }
    EXPECT_ANY_THROW(RotateJpegFileLossless(dir.filePath("missing.jpg"), 90));
    // A failed turn must not leave a new file behind under the missing name.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing.jpg")));
}

// ---- Threads --------------------------------------------------------------------------------------------

TEST(GeometryThreads, EightThreadsGetTheSerialResults)
{
    // One chain through all the operations. The seed varies the size, filter, angle and direction,
    // so threads running side by side do different work and shared state in the geometry code
    // would tend to show up as differing bytes.
    auto run = [](int seed) {
        auto g = Picture(90 + seed * 7, 60 + seed * 5);
        auto s = NewSettings();
        s->Width = 70, s->Height = 50, s->Proportional = false, s->MaintainRatio = true;
        s->Interpolated = true, s->Filter = TInterpolationFilter(seed % 6);
        ResizeGraphic(g.get(), *s);
        // Angles from 30 to 37, so this is always a free rotation with background and never a
        // plain quarter turn.
        RotateGraphic(g.get(), 30 + seed, clRed);
        FlipGraphic(g.get(), true, seed % 2);
        CropGraphicToRatio(g.get(), true, 4, 3);
        CanvasSizeGraphic(g.get(), 80, 80, clBlue, TWindDirection(seed % 9), false, true);
        return g->DibBits();
    };
    // parallel gets its eight elements up front. Each thread writes only its own, so no lock is
    // needed and the vector never moves while threads run.
    std::vector<QByteArray> serial, parallel(8);
    // The serial results come first, before any thread exists, as the reference.
    for (int i = 0; i < 8; ++i) serial.push_back(run(i));
    std::vector<std::thread> threads;
    // i is captured by value, because the loop goes on changing it while the thread runs; run and
    // parallel are shared by reference and outlive the threads.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { parallel[size_t(i)] = run(i); });
    // All threads must be joined before the results are read, and a std::thread destroyed while
    // still joinable would end the program.
    for (auto& t : threads) t.join();
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(serial[size_t(i)] == parallel[size_t(i)]) << i;
}

}  // namespace brs::test
