// The resize transform: filtered resampling and the plain stretch copy over TDibGraphic.
#include "TransformTestUtil.h"

#include "imaging/transforms/EnResample.h"

using namespace brs;
using namespace brs::testing;

namespace {
std::unique_ptr<TDibGraphic> Resize(TDibGraphic& source, int w, int h, bool resample, int filter = 0,
                                    TProgressLog* log = nullptr)
{
    TResizeTransform t;
    t.TargetWidth = w, t.TargetHeight = h, t.Resample = resample, t.FilterIndex = uint8_t(filter);
    if (log)
        log->Attach(t);
    return Transformed(t, source);
}

}  // namespace

TEST(ResizeTransform, Defaults)
{
    TResizeTransform t;
    EXPECT_EQ(t.TargetWidth, 300);
    EXPECT_EQ(t.TargetHeight, 200);
    EXPECT_FALSE(t.Resample);
    EXPECT_EQ(t.FilterIndex, 0);
    EXPECT_FALSE(t.ForceFormat);
    EXPECT_EQ(t.TargetFormat, ifTrueColor);
}

TEST(ResizeTransform, TriangleEnlargementKeepsTheCorners)
{
    auto source = MakeNoise(4, 4);
    const auto dest = Resize(*source, 8, 8, true, 0);
    for (auto [sx, sy, dx, dy] : {std::array{0, 0, 0, 0}, {3, 0, 7, 0}, {0, 3, 0, 7}, {3, 3, 7, 7}})
        EXPECT_EQ(dest->GetRGB(dx, dy), source->GetRGB(sx, sy));
}

TEST(ResizeTransform, EveryFilterAndFormatKeepsAConstantImage)
{
    for (TImageFormat f : CAllFormats) {
        auto source = MakeFilled(23, 17, f, MakeRgb(170, 85, 0));
        const TRgb expected = source->GetRGB(0, 0);
        for (int filter = 0; filter < CResampleFilterCount; ++filter)
            for (auto [w, h] : {std::pair{5, 4}, {60, 41}}) {
                TProgressLog log;
                const auto dest = Resize(*source, w, h, true, filter, &log);
                ASSERT_EQ(dest->ImageFormat(), f);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(dest->GetRGB(x, y), expected) << ImageFormatStr(f).toStdString() << " filter " << filter;
                log.ExpectConvention("resize");
            }
    }
}

TEST(ResizeTransform, OnePixelSourceAndTooSmallDestinations)
{
    auto dot = MakeFilled(1, 1, ifTrueColor, MakeRgb(9, 99, 199));
    const auto big = Resize(*dot, 10, 10, true, 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(big->GetRGB(i % 10, i / 10), MakeRgb(9, 99, 199));

    auto source = MakeNoise(20, 20);
    EXPECT_EQ(test::Message([&] { Resize(*source, 1, 100, true); }), "Destination graphic too small");
    EXPECT_EQ(test::Message([&] { Resize(*source, 0, 100, false); }), "Destination graphic too small");
    const auto thin = Resize(*source, 1, 100, false);
    EXPECT_EQ(thin->Width(), 1);
    EXPECT_EQ(thin->Height(), 100);
    TDibGraphic empty;
    EXPECT_EQ(test::Message([&] { Resize(empty, 10, 10, true); }), "Source graphic too small");
    EXPECT_EQ(test::Message([&] { Resize(*source, 10, 10, true, 6); }), "Invalid resampling filter index 6");
    // Pixel lists beyond any real need are refused before they are built.
    auto dotBw = MakeFilled(1, 1, ifBlackWhite, CWhiteRgb);
    EXPECT_EQ(test::Message([&] { Resize(*dotBw, 1 << 25, 1, false); }), "Image too large to resize");
    EXPECT_EQ(test::Message([&] { Resize(*dotBw, 1 << 25, 2, true); }), "Image too large to resize");
}

TEST(ResizeTransform, StretchTakesNearestPixelsUpTo1024TrueColourPixelsAndAveragesAbove)
{
    // 32 x 32 (1024 pixels) halved: each destination pixel is one source pixel.
    auto small = MakeNoise(32, 32);
    const auto picked = Resize(*small, 16, 16, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(picked->GetRGB(x, y), small->GetRGB(2 * x + 1, 2 * y + 1));

    // 34 x 32 halved: each destination pixel averages its 2 x 2 block (a black and white checkerboard
    // gives gray everywhere).
    auto board = MakeFilled(34, 32, ifTrueColor, CBlackRgb);
    for (int y = 0; y < 32; ++y)
        for (int x = (y & 1); x < 34; x += 2)
            board->SetRGB(x, y, CWhiteRgb);
    const auto averaged = Resize(*board, 17, 16, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 17; ++x)
            ASSERT_NEAR(averaged->GetRGB(x, y).Green, 128, 1);

    // Palette sources always take the nearest pixel; enlarging by whole factors repeats pixels.
    auto palette = MakeNoise(40, 40, ifColor256);
    const auto doubled = Resize(*palette, 120, 80, false);
    ASSERT_EQ(doubled->ImageFormat(), ifColor256);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            ASSERT_EQ(doubled->GetPaletteIndex(x, y), palette->GetPaletteIndex(x / 3, y / 2));
}

TEST(ResizeTransform, ForcedGrayFormatTakesTheNearestGray)
{
    auto source = MakeNoise(30, 20);
    TResizeTransform t;
    t.TargetWidth = 30, t.TargetHeight = 20, t.ForceFormat = true, t.TargetFormat = ifGray256;
    const auto dest = Transformed(t, *source);
    ASSERT_EQ(dest->ImageFormat(), ifGray256);
    EXPECT_EQ(dest->Palette()->palNumEntries, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(dest->Palette()->palPalEntry[i].peRed, i);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            const TRgb c = source->GetRGB(x, y);
            ASSERT_EQ(dest->GetPaletteIndex(x, y), NearestEntry(*dest->Palette(), c));
        }
}

TEST(ResizeTransform, ParallelRowsGiveTheSerialResult)
{
    TResizeTransform t;
    t.TargetWidth = 173, t.TargetHeight = 101;
    for (TImageFormat f : {ifTrueColor, ifColor16}) {
        auto source = MakeNoise(400, 300, f);
        for (int filter = 0; filter < CResampleFilterCount; ++filter) {
            t.Resample = true, t.FilterIndex = uint8_t(filter);
            ExpectParallelMatchesSerial(t, *source, ResampleFilters[filter].Name);
        }
        t.Resample = false;
        ExpectParallelMatchesSerial(t, *source, "stretch");
    }
}

// Progress from the calling thread only, rising to 100: a resize whose passes run apart fills 20..40 %
// with the horizontal pass and 60..100 % with the vertical one; one that streams both at once climbs
// through 20..100 % by destination rows.
TEST(ResizeTransform, ProgressFollowsThePassesWithOneThreadAndWithSeveral)
{
    struct TCase {
        int SourceWidth, SourceHeight, DestWidth, DestHeight, Threads;
        bool PassesApart;
    };
    // A destination of two rows spans the whole source: the passes run apart on several threads.
    for (const TCase& c : {TCase{300, 2000, 75, 500, 1, false}, TCase{300, 2000, 75, 500, 4, false},
                           TCase{300, 2000, 75, 2, 4, true}}) {
        auto source = MakeNoise(c.SourceWidth, c.SourceHeight);
        TResizeTransform t;
        t.TargetWidth = c.DestWidth, t.TargetHeight = c.DestHeight, t.Resample = true, t.FilterIndex = 4;
        t.MaxThreads = c.Threads;
        TProgressLog log;
        log.Attach(t);
        Transformed(t, *source);
        log.ExpectConvention("resize");
        // With several threads the calling thread reports only after the rows it did itself, which may
        // be few: what holds then is that passes run apart never report between 40 and 60 %.
        const bool inGap = std::any_of(log.Values.begin(), log.Values.end(), [](int v) { return v > 40 && v < 60; });
        if (c.PassesApart)
            EXPECT_FALSE(inGap) << c.DestHeight << " rows, " << c.Threads << " threads";
        if (c.Threads == 1) {
            EXPECT_TRUE(inGap) << c.DestHeight << " rows, one thread";
            EXPECT_TRUE(std::any_of(log.Values.begin(), log.Values.end(), [](int v) { return v > 20 && v <= 40; }));
        }
    }
}

// A window of the result holds exactly that part of the whole result, whatever way the pixels are made:
// nearest pixels of a palette picture, area averages of a true-colour one, a filter, a grey palette, and the
// anti-alias reduction of a black-and-white picture.
TEST(ResizeTransform, OutputWindowEqualsThatPartOfTheWholeResult)
{
    struct Case {
        const char* name;
        TImageFormat format;
        int sw, sh, dw, dh;
        bool resample, antiAlias;
    };
    const Case cases[] = {
        {"nearest palette, enlarged", ifColor256, 30, 20, 300, 200, false, false},
        {"area true colour, enlarged", ifTrueColor, 60, 40, 600, 400, false, false},
        {"area true colour, reduced", ifTrueColor, 200, 150, 70, 50, false, false},
        {"Lanczos filter", ifTrueColor, 40, 30, 170, 90, true, false},
        {"grey palette, area", ifGray256, 60, 40, 610, 390, false, false},
        {"anti-alias reduction", ifBlackWhite, 200, 120, 66, 41, false, true},
    };
    const QRect windows[] = {{0, 0, 37, 21}, {13, 7, 29, 17}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto source = MakeNoise(c.sw, c.sh, c.format);
        TResizeTransform resize;
        resize.TargetWidth = c.dw, resize.TargetHeight = c.dh, resize.Resample = c.resample;
        resize.FilterIndex = 4;
        TAntiAliasTransform antiAlias;
        antiAlias.TargetWidth = c.dw, antiAlias.TargetHeight = c.dh;
        TImageTransform& t = c.antiAlias ? static_cast<TImageTransform&>(antiAlias) : resize;
        const auto whole = Transformed(t, *source);
        // The last window touches the far corner of the result.
        std::vector<QRect> all(std::begin(windows), std::end(windows));
        all.push_back(QRect(c.dw - 23, c.dh - 11, 23, 11));
        for (const QRect& w : all) {
            resize.OutputWindow = antiAlias.OutputWindow = w;
            const auto part = Transformed(t, *source);
            ASSERT_EQ(part->Width(), w.width());
            ASSERT_EQ(part->Height(), w.height());
            for (int y = 0; y < w.height(); ++y)
                for (int x = 0; x < w.width(); ++x)
                    ASSERT_EQ(PixelKey(*part, x, y), PixelKey(*whole, x + w.left(), y + w.top()))
                        << x << "," << y << " of window " << w.left() << "," << w.top();
        }
        resize.OutputWindow = antiAlias.OutputWindow = QRect(c.dw - 5, 0, 6, 3);
        EXPECT_THROW(Transformed(t, *source), EVavuvuroError);
    }
}

TEST(ResizeTransform, AWindowedResizeIsNotMadeFromRows)
{
    TResizeTransform t;
    t.TargetWidth = 600, t.TargetHeight = 400;
    EXPECT_TRUE(t.ResizesFromRows(60, 40));
    t.OutputWindow = QRect(10, 10, 100, 100);
    EXPECT_FALSE(t.ResizesFromRows(60, 40));
}
