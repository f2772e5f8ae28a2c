// Histograms: the statistics with their median rule, the planes of GetHistogram, the colour measures and
// conversions, NaN.
#include "transforms/HistogramLibrary.h"

#include "imaging/tests/TransformTestUtil.h"

#include <cmath>

using namespace brs;
using namespace brs::testing;

namespace {

// The parts must be 0 to 255, as the casts keep only the low byte.
uint32_t Colour(int r, int g, int b) { return MakeRgb(uint8_t(r), uint8_t(g), uint8_t(b)).AsInteger(); }

// The single value GetHistogram counts for a one-pixel image of the colour in Plane.
int PlaneValue(int r, int g, int b, int plane)
{
    // With a single pixel exactly one level can hold a count, and that level is the pixel's value
    // in the plane. The -1 at the end matches no expected value, so a missing count fails in the
    // caller too.
    auto image = MakeFilled(1, 1, ifTrueColor, MakeRgb(uint8_t(r), uint8_t(g), uint8_t(b)));
    THistogram h;
    GetHistogram(image.get(), plane, h);
    EXPECT_EQ(h.Total(), 1);
    for (int level = 0; level < 256; ++level)
        if (h.Frequency[size_t(level)] == 1)
            return level;
    return -1;
}

}  // namespace

TEST(HistogramStatistics, TwoEqualCountsAtBothEnds)
{
    THistogram h;
    h.Frequency[0] = 10;
    h.Frequency[255] = 10;
    const THistogramStatistics s = h.GetStatistics();
    EXPECT_EQ(s.N, 20);
    EXPECT_EQ(s.Minimum, 0);
    EXPECT_EQ(s.Maximum, 255);
    EXPECT_DOUBLE_EQ(s.Mean, 127.5);
    EXPECT_EQ(s.Mode, 0);    // equal counts: the lowest level
    EXPECT_EQ(s.Median, 1);  // the running sum reaches N div 2 once level 0 is added
    // Sample deviation of 20 values at +-127.5; symmetric, so no skew; kurtosis of two spikes is 1.
    EXPECT_NEAR(s.StandardDeviation, 127.5 * std::sqrt(20.0 / 19.0), 1e-9);
    EXPECT_NEAR(s.Skewness, 0, 1e-12);
    // Here 3 is not subtracted, as the excess form would give -2. The moments are averaged over N,
    // unlike the deviation above with its N - 1; using that deviation here would give (19 / 20)
    // squared, about 0.90.
    EXPECT_NEAR(s.Kurtosis, 1, 1e-12);
}

TEST(HistogramStatistics, OneLevelEmptyAndSingleCount)
{
    // The median adds up counts until they reach N div 2 and then names the level after the last
    // one added, at most 255. For "mode above" N div 2 is 4: level 3 brings 1, level 4 brings 6,
    // so the median is 5. An empty histogram is recognisable by its minimum 255 lying above its
    // maximum 0.
    struct {
        const char* Name;
        std::vector<std::pair<int, int>> Counts;  // level, count
        int N, Minimum, Maximum, Mode, Median;
        double Mean;
    } cases[] = {
        {"empty", {}, 0, 255, 0, 255, 255, 0},
        {"all at 40", {{40, 7}}, 7, 40, 40, 40, 41, 40},
        {"all at 255", {{255, 3}}, 3, 255, 255, 255, 255, 255},
        {"one pixel", {{9, 1}}, 1, 9, 9, 9, 9, 9},  // N div 2 = 0: nothing is added
        {"mode above", {{3, 1}, {4, 5}, {200, 2}}, 8, 3, 200, 4, 5, (3 + 20 + 400) / 8.0},
    };
    for (const auto& c : cases) {
        THistogram h;
        for (auto [level, count] : c.Counts)
            h.Frequency[size_t(level)] = count;
        const THistogramStatistics s = h.GetStatistics();
        EXPECT_EQ(s.N, c.N) << c.Name;
        EXPECT_EQ(s.Minimum, c.Minimum) << c.Name;
        EXPECT_EQ(s.Maximum, c.Maximum) << c.Name;
        EXPECT_EQ(s.Mode, c.Mode) << c.Name;
        EXPECT_EQ(s.Median, c.Median) << c.Name;
        EXPECT_DOUBLE_EQ(s.Mean, c.Mean) << c.Name;
        // Without a spread these three have no usable formula: one count would divide by N - 1 =
        // 0, and a single level by a deviation of 0. They are reported as 0 instead of NaN.
        if (c.N <= 1 || c.Minimum == c.Maximum) {
            EXPECT_EQ(s.StandardDeviation, 0) << c.Name;
            EXPECT_EQ(s.Skewness, 0) << c.Name;
            EXPECT_EQ(s.Kurtosis, 0) << c.Name;
        }
    }
}

TEST(HistogramStatistics, OutParametersGiveTheSameValues)
{
    THistogram h;
    // N div 2 is 1 and level 10 alone brings 2, so the median is 11, one above the level reached.
    // The squared distances are divided by N - 1 = 2.
    h.Frequency[10] = 2, h.Frequency[30] = 1;
    int n;
    uint8_t lo, hi, mode, median;
    double mean, sd, skew, kurt;
    h.GetStatistics(n, lo, hi, mode, median, mean, sd, skew, kurt);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 30);
    EXPECT_EQ(mode, 10);
    EXPECT_EQ(median, 11);
    EXPECT_NEAR(mean, 50.0 / 3, 1e-12);
    EXPECT_NEAR(sd, std::sqrt(((10 - mean) * (10 - mean) * 2 + (30 - mean) * (30 - mean)) / 2), 1e-9);
    EXPECT_GT(skew, 0);  // the long side is above the mean
    EXPECT_GT(kurt, 0);
}

TEST(ColourMeasures, GrayRedBlueAndWhite)
{
    int h, s, v;
    // A grey has no hue, and the integer conversions report 0 for it, the same as for red; only
    // the saturation of 0 tells them apart.
    RGBToHSV(Colour(100, 100, 100), h, s, v);
    EXPECT_EQ((std::array{h, s, v}), (std::array{0, 0, 100}));
    RGBToHSV(Colour(255, 0, 0), h, s, v);
    EXPECT_EQ((std::array{h, s, v}), (std::array{0, 255, 255}));
    RGBToHSV(Colour(0, 0, 255), h, s, v);
    EXPECT_EQ(h, 240);
    RGBToHSV(Colour(255, 0, 128), h, s, v);  // red is the maximum, blue above green: negative, wrapped
    // MulDiv gives -30, so the hue is 330. Hues stay in the range from 0 up to 360 degrees.
    EXPECT_EQ(h, 360 + MulDiv(-128, 60, 255));

    int l;
    RGBToHLS(Colour(100, 100, 100), h, l, s);
    EXPECT_EQ((std::array{h, l, s}), (std::array{0, 100, 0}));
    RGBToHLS(Colour(0, 255, 0), h, l, s);
    EXPECT_EQ((std::array{h, l, s}), (std::array{120, 128, 255}));  // L 127.5 rounds to even: 128

    // Three different measures of brightness: luminance weighs the channels (255 x 0.299 = 76 for
    // red), intensity is their mean (4 div 3 = 1), and lightness is the middle of the largest and
    // smallest, (200 + 10) / 2 = 105.
    EXPECT_EQ(RGBLuminance(Colour(255, 255, 255)), 255);
    EXPECT_EQ(RGBLuminance(Colour(255, 0, 0)), 76);
    EXPECT_EQ(RGBIntensity(Colour(1, 1, 2)), 1);
    EXPECT_EQ(RGBLightness(Colour(10, 200, 51)), 105);

    int c, m, y, k;
    RGBToCMY(Colour(255, 0, 10), c, m, y);
    EXPECT_EQ((std::array{c, m, y}), (std::array{0, 255, 245}));
    // The plain complements are 155, 105 and 55. The smallest becomes black and is taken off the
    // others, which leaves 100, 50 and 0.
    RGBToCMYK(Colour(100, 150, 200), c, m, y, k);
    EXPECT_EQ((std::array{c, m, y, k}), (std::array{100, 50, 0, 55}));
}

TEST(ColourMeasures, RealHlsOfAGrayHasNoHue)
{
    double h, l, s;
    // Unlike the integer version, the real one marks the missing hue of a grey as NaN, so callers
    // have to test with IsNaN before calculating with it.
    RealRGBToHLS(0.25f, 0.25f, 0.25f, h, l, s);
    EXPECT_TRUE(IsNaN(h));
    EXPECT_EQ(s, 0);
    EXPECT_DOUBLE_EQ(l, 0.25);
    RealRGBToHLS(0.0f, 0.0f, 1.0f, h, l, s);
    EXPECT_DOUBLE_EQ(h, 240);
    EXPECT_DOUBLE_EQ(l, 0.5);
    EXPECT_DOUBLE_EQ(s, 1);
    // The largest is 1 and the smallest 0.75, so S = 0.25 / (2 - 1.75) = 1. All these fractions
    // are exact in binary.
    RealRGBToHLS(1.0f, 0.75f, 0.75f, h, l, s);  // light: S = d / (2 - max - min)
    EXPECT_DOUBLE_EQ(h, 0);
    EXPECT_DOUBLE_EQ(l, 0.875);
    EXPECT_DOUBLE_EQ(s, 1.0);
}

TEST(ColourMeasures, NaNIsRecognisedAndNumbersAreNot)
{
    // This constant has every exponent and mantissa bit set and the sign clear. Other NaNs have
    // other bits, so comparing with this pattern would not be enough to recognise them.
    EXPECT_EQ(std::bit_cast<uint64_t>(NaN), 0x7FFFFFFFFFFFFFFFull);
    EXPECT_TRUE(IsNaN(NaN));
    EXPECT_TRUE(IsNaN(std::numeric_limits<double>::quiet_NaN()));  // only the high mantissa bit set
    EXPECT_TRUE(IsNaN(-NaN));
    // Infinity has the same exponent bits as a NaN and differs only by its zero mantissa, so a
    // test of the exponent alone would fail here.
    EXPECT_FALSE(IsNaN(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(IsNaN(0.0));
    EXPECT_FALSE(IsNaN(-1e300));
}

TEST(GetHistogram, PlanesOfGrayRedAndBluePixels)
{
    // Hues are scaled from degrees to 0 to 255 to fit the 256 levels. The two hue planes divide by
    // different numbers, 359 for plane 4 and 360 for plane 7, though blue gives 170 in both. A
    // pixel without a hue, or a plane that does not exist, still counts once, at level 0, so the
    // total stays equal to the number of pixels.
    struct {
        int R, G, B, Plane, Value;
    } cases[] = {
        {100, 100, 100, 4, 0},    // gray: HSV hue 0
        {100, 100, 100, 7, 0},    // HLS hue undefined: 0
        {100, 100, 100, 9, 0},    // HLS saturation
        {100, 100, 100, 0, 100},  // intensity
        {100, 100, 100, 14, 100},
        {255, 0, 0, 4, 0},
        {255, 0, 0, 5, 255},
        {255, 0, 0, 6, 255},
        {255, 0, 0, 13, 0},  // black
        {255, 0, 0, 10, 0},  // cyan
        {255, 0, 0, 11, 255},
        {255, 0, 0, 12, 255},
        {255, 0, 0, 15, 76},  // luminance
        {255, 0, 0, 1, 255},
        {255, 0, 0, 2, 0},
        {0, 0, 255, 3, 255},
        {0, 0, 255, 4, 170},  // MulDiv (240, 255, 359)
        {0, 0, 255, 7, 170},  // MulDiv (240, 255, 360) = 170
        {0, 255, 0, 7, 85},   // MulDiv (120, 255, 360)
        {10, 200, 51, 8, 105},
        {0, 0, 255, 16, 0},   // no such plane: every pixel counts as 0
        {0, 0, 255, 99, 0},
        {0, 0, 255, -1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlaneValue(c.R, c.G, c.B, c.Plane), c.Value)
            << "(" << c.R << ", " << c.G << ", " << c.B << ") plane " << c.Plane;
}

TEST(GetHistogram, CountsEveryPixelWithAnyNumberOfThreads)
{
    // 257 rows do not divide evenly among 6 or 5 threads, so a lost or doubled row at a seam
    // shows. The 903 bytes of a row are padded to 904, and counting the padding would spoil the
    // total.
    auto image = MakeNoise(301, 257);
    for (int plane : {0, 1, 4, 15}) {
        THistogram serial, parallel, channels[4];
        GetHistogram(image.get(), plane, serial, 1);
        GetHistogram(image.get(), plane, parallel, 6);
        EXPECT_EQ(serial.Frequency, parallel.Frequency) << "plane " << plane;
        EXPECT_EQ(serial.Total(), 301 * 257);
        // GetChannelHistograms fills four histograms in one pass, in the order of planes 0 to 3,
        // so the plane number can serve as the index.
        if (plane <= 3) {
            GetChannelHistograms(*image, channels, 5);
            EXPECT_EQ(channels[plane].Frequency, serial.Frequency) << "plane " << plane;
        }
    }
    // Counted by hand for one plane.
    THistogram red, expected;
    GetHistogram(image.get(), 1, red);
    // GetRGB reads pixel by pixel, independent of the way GetHistogram walks the rows. The call
    // above also covers the default number of threads.
    for (int y = 0; y < 257; ++y)
        for (int x = 0; x < 301; ++x)
            expected.Increment(image->GetRGB(x, y).Red);
    EXPECT_EQ(red.Frequency, expected.Frequency);
}

TEST(GetHistogram, RefusesOtherPixelFormatsAndKeepsTheHistogram)
{
    for (TImageFormat f : {ifBlackWhite, ifGray256, ifColor256}) {
        auto image = MakeNoise(4, 4, f);
        THistogram h;
        // The count put in beforehand proves that the format is checked before the histogram is
        // cleared. It must survive both refused calls.
        h.Frequency[7] = 3;
        EXPECT_EQ(test::Message([&] { GetHistogram(image.get(), 1, h); }),
                  QStringLiteral("GetHistogram:  Bitmap must be 24-bit."));
        EXPECT_THROW(GetHistogram(image.get(), 1, h), EHistogramError);
        EXPECT_EQ(h.Total(), 3);
        EXPECT_EQ(h.Frequency[7], 3);
    }
}

TEST(FindAvgImageColor, TheColourOfTheThreeMedians)
{
    // Left half one colour, right half another: each median lies in the lower half's level (N div 2 is
    // reached within it), plus one by the median rule.
    auto split = MakeFilled(10, 4, ifTrueColor, MakeRgb(10, 200, 30));
    // Each half has 20 of the 40 pixels, so N div 2 = 20 is reached exactly at the lower level of
    // each channel. Red 10 and blue 30 come from the left half and green 20 from the right, so the
    // result (11, 21, 31) occurs nowhere in the image.
    for (int y = 0; y < 4; ++y)
        for (int x = 5; x < 10; ++x) split->SetRGB(x, y, MakeRgb(250, 20, 130));
    // The expected colours are packed with red in the low byte and blue in the high one. Black
    // gives 1 in each channel, not 0, because of the median's plus one.
    struct Case { const char* what; std::shared_ptr<TDibGraphic> image; TColor colour; };
    const Case cases[] = {
        {"one colour", MakeFilled(7, 3, ifTrueColor, MakeRgb(200, 100, 50)), TColor(201 | 101 << 8 | 51 << 16)},
        {"two halves", std::move(split), TColor(11 | 21 << 8 | 31 << 16)},
        {"black", MakeFilled(2, 2, ifTrueColor, MakeRgb(0, 0, 0)), TColor(1 | 1 << 8 | 1 << 16)},
        {"empty", std::make_shared<TDibGraphic>(), TColor(0xFFFFFF)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindAvgImageColor(c.image.get()), c.colour);
        EXPECT_EQ(FindAvgImageColor(c.image.get(), 1), c.colour);
    }
    // No image counts like an empty one and gives white, so the caller gets a usable colour
    // without a check of its own.
    EXPECT_EQ(FindAvgImageColor(nullptr), TColor(0xFFFFFF));
    // A palette image is counted through a true-colour copy and stays as it was.
    auto gray = MakeFilled(6, 6, ifGray256, MakeRgb(80, 80, 80));
    // The bytes are kept for the comparison below, since the format alone would not show that the
    // pixels had been rewritten.
    const QByteArray before = gray->DibBits();
    EXPECT_EQ(FindAvgImageColor(gray.get()), TColor(81 | 81 << 8 | 81 << 16));
    EXPECT_EQ(gray->ImageFormat(), ifGray256);
    EXPECT_EQ(gray->DibBits(), before);
}
