// Colour arithmetic of the tone transforms: HSL model, lightness curves, gamma, gray and 3 x 3 rows.
#include "imaging/transforms/EnPixelOps.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include <cmath>

using namespace brs;

TEST(HslModel, KnownColours)
{
    // Hue is a fraction of a full turn, so 0 is red, 1/3 green, 1/2 cyan and 2/3 blue. With
    // saturation 0 the hue has no effect, be it -1 or 0.25. Lightness 0.5 is 127.5 of 255, which
    // must round up to 128.
    struct Case { float h, s, l; int r, g, b; } cases[] = {
        {0.5f, 1.0f, 0.5f, 0, 255, 255}, {0.0f, 1.0f, 0.5f, 255, 0, 0},   {1.0f / 3, 1.0f, 0.5f, 0, 255, 0},
        {2.0f / 3, 1.0f, 0.5f, 0, 0, 255}, {-1.0f, 0.0f, 0.5f, 128, 128, 128}, {0.25f, 0.0f, 1.0f, 255, 255, 255},
    };
    for (const auto& c : cases) {
        int r, g, b;
        HslToRgbValues(c.h, c.s, c.l, r, g, b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
    float h, s, l;
    // Gray has no hue, which is reported as exactly -1, the same value the table above feeds back
    // in.
    RgbValuesToHsl(128, 128, 128, h, s, l);
    EXPECT_EQ(h, -1.0f);
    EXPECT_EQ(s, 0.0f);
    RgbValuesToHsl(0, 255, 255, h, s, l);
    EXPECT_FLOAT_EQ(h, 0.5f);
    EXPECT_FLOAT_EQ(s, 1.0f);
    EXPECT_FLOAT_EQ(l, 0.5f);
}

TEST(HslModel, RoundTripKeepsColours)
{
    // The steps 15, 17 and 5 all divide 255, so each channel reaches both ends of its range while
    // only 18 x 16 x 52 colours are tried.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 5) {
                float h, s, l;
                int r2, g2, b2;
                RgbValuesToHsl(r, g, b, h, s, l);
                HslToRgbValues(h, s, l, r2, g2, b2);
                // One level of difference is allowed for rounding through float. ASSERT ends the
                // test at the first bad colour instead of reporting thousands.
                ASSERT_NEAR(r2, r, 1) << r << "," << g << "," << b;
                ASSERT_NEAR(g2, g, 1) << r << "," << g << "," << b;
                ASSERT_NEAR(b2, b, 1) << r << "," << g << "," << b;
            }
}

TEST(LightnessCurves, BrightnessAndContrastBounds)
{
    // The amount counts in hundredths of the lightness range: 0.3 + 1.0 is cut to 1, 0.3 - 1.0 to
    // 0, and 5 adds 0.05.
    EXPECT_EQ(BrightenLightness(0.3f, 100), 1.0f);
    EXPECT_EQ(BrightenLightness(0.3f, -100), 0.0f);
    EXPECT_FLOAT_EQ(BrightenLightness(0.3f, 5), 0.35f);
    EXPECT_FLOAT_EQ(ContrastLightness(0.5f, 100, true), 0.5f);  // the curve's fixed point
    // With true, values move away from 0.5; with false, they move towards it.
    EXPECT_LT(ContrastLightness(0.25f, 5, true), 0.25f);
    EXPECT_GT(ContrastLightness(0.75f, 5, true), 0.75f);
    EXPECT_GT(ContrastLightness(0.25f, 5, false), 0.25f);
    EXPECT_EQ(ContrastLightness(0.1f, 100, true), 0.0f);
    EXPECT_EQ(ContrastLightness(0.9f, 100, true), 1.0f);
}

TEST(GammaTable, IdentityAtOneAndBrighterAboveOne)
{
    const auto same = GammaTable(1.0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(same[i], i);
    const auto bright = GammaTable(2.2);
    EXPECT_EQ(bright[0], 0);
    EXPECT_EQ(bright[255], 255);
    // The exponent is the inverse of the gamma, so values above 1 brighten: 128 becomes 186.
    EXPECT_EQ(bright[128], std::lround(std::pow(128 / 255.0, 1 / 2.2) * 255));
    // Neighbours may be equal, because the curve is flatter than 1:1 near white and several inputs
    // share an output there.
    for (int i = 1; i < 256; ++i)
        EXPECT_LE(bright[i - 1], bright[i]);
}

TEST(GrayWeights, StandardWeights)
{
    const TGrayWeights w(0.299, 0.587, 0.114);
    // The fraction is dropped, not rounded: 0.587 x 255 is 149.685 and gives 149. The three
    // results add up to 254, yet white gives 255, so the cut must come after summing.
    EXPECT_EQ(w.Gray(255, 0, 0), 76);
    EXPECT_EQ(w.Gray(0, 255, 0), 149);
    EXPECT_EQ(w.Gray(0, 0, 255), 29);
    EXPECT_EQ(w.Gray(255, 255, 255), 255);
    // Weights need not add up to 1: here the sum is 600, bounded to 255, and below it is -200,
    // bounded to 0.
    EXPECT_EQ(TGrayWeights(1, 1, 1).Gray(200, 200, 200), 255);
    EXPECT_EQ(TGrayWeights(-1, 0, 0).Gray(200, 0, 0), 0);
}

TEST(GrayWeights, HugeWeightsSaturateInsteadOfWrapping)
{
    const struct {
        double R, G, B;
        int Red, Green, Blue, Gray;
    } cases[] = {
        {1e15, 0, 0, 10, 0, 0, 255},   {-1e15, 0, 0, 10, 0, 0, 0},  {4e15, 4e15, 4e15, 255, 255, 255, 255},
        {1e300, 0, 0, 1, 0, 0, 255},   {1e15, -1e15, 0, 5, 4, 0, 255}, {0.5, 0.5, 0, 100, 50, 0, 75},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TGrayWeights(c.R, c.G, c.B).Gray(c.Red, c.Green, c.Blue), c.Gray) << c.R << " " << c.G << " " << c.B;
}

TEST(ConvolveRow, WeightsDivisorAndBounds)
{
    const uint8_t above[9] = {10, 10, 10, 20, 20, 20, 30, 30, 30};
    const uint8_t row[9] = {40, 40, 40, 50, 50, 50, 60, 60, 60};
    const uint8_t below[9] = {70, 70, 70, 80, 80, 80, 90, 90, 90};
    // The outer pixels start with distinct values so that a write to them shows.
    uint8_t out[9] = {1, 2, 3, 0, 0, 0, 7, 8, 9};
    // The nine neighbours add up to 450, and 450 / 9 is 50.
    ConvolveRow(above, row, below, 3, {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, 9}, out);
    EXPECT_EQ(out[3], 50);
    EXPECT_EQ(out[0], 1);  // borders untouched
    EXPECT_EQ(out[8], 9);
    ConvolveRow(above, row, below, 3, {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0}, out);  // divisor 0 is 1
    EXPECT_EQ(out[4], 50);
    // Only the pixel above counts, giving -20, which is bounded to 0.
    ConvolveRow(above, row, below, 3, {{{0, -1, 0}, {0, 0, 0}, {0, 0, 0}}, 1}, out);
    EXPECT_EQ(out[5], 0);
    ConvolveRow(above, row, below, 3, {{{0, 0, 0}, {0, 9, 0}, {0, 0, 0}}, 1}, out);
    EXPECT_EQ(out[3], 255);
    ConvolveRow(above, row, below, 3, {{{0, 0, 0}, {0, 2, 0}, {0, 0, 0}}, -1}, out);  // no wrap below 0
    EXPECT_EQ(out[3], 0);
    ConvolveRow(above, row, below, 3, {{{-1, -2, -1}, {-2, 37, -2}, {-1, -2, -1}}, 25}, out);
    EXPECT_EQ(out[3], 50);  // the sharpen kernel's weights add up to its divisor: a linear ramp stays
}

// Rows of every width and kernels of every sign and divisor give the bytes of the plain per-channel sum,
// truncating division and bounds, however many bytes the row works on at once.
TEST(ConvolveRow, MatchesThePlainSumForEveryWidthKernelAndDivisor)
{
    const TKernel3x3 kernels[] = {
        {{{-1, -2, -1}, {-2, 37, -2}, {-1, -2, -1}}, 25}, {{{1, 2, 1}, {2, 4, 2}, {1, 2, 1}}, 16},
        {{{127, 127, 127}, {127, 127, 127}, {127, 127, 127}}, 1}, {{{-128, 5, 0}, {3, -7, 127}, {9, 0, -1}}, 7},
        {{{0, 0, 0}, {0, 1, 0}, {0, 0, 0}}, 0}, {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, -3},
        {{{2, 3, 4}, {5, 6, 7}, {8, 9, 10}}, 1 << 26}, {{{-5, 0, 5}, {-9, 1, 9}, {-5, 0, 5}}, 3},
    };
    // A fixed seed gives the same bytes on each run; the unsigned arithmetic wraps by definition.
    uint32_t seed = 7;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Width 3 is the smallest with an inner pixel.
    for (int width : {3, 4, 5, 6, 8, 11, 37, 100}) {
        std::vector<uint8_t> rows[3];
        for (auto& r : rows) {
            r.resize(size_t(width) * 3);
            // Some bytes are forced to 0 or 255 to reach the extreme sums; the others take the
            // generator's high bits, which vary better than its low ones.
            for (uint8_t& v : r)
                v = next() % 5 == 0 ? uint8_t(255 * (next() & 1)) : uint8_t(next() >> 24);
        }
        for (const TKernel3x3& k : kernels) {
            // Both rows start at 77, so comparing them whole also proves that the border pixels
            // stay unwritten.
            std::vector<uint8_t> expected(size_t(width) * 3, 77), actual = expected;
            const int divisor = k.Divisor == 0 ? 1 : k.Divisor;
            for (int x = 1; x < width - 1; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    int sum = 0;
                    for (int r = 0; r < 3; ++r)
                        for (int d = 0; d < 3; ++d)
                            sum += k.Weights[r][d] * rows[r][3 * (x - 1 + d) + ch];
                    // The sign of the sum is tested before dividing: a negative sum gives 0 even
                    // where a negative divisor would make the quotient positive.
                    expected[3 * x + ch] = uint8_t(sum < 0 ? 0 : std::clamp(sum / divisor, 0, 255));
                }
            ConvolveRow(rows[0].data(), rows[1].data(), rows[2].data(), width, k, actual.data());
            ASSERT_EQ(actual, expected) << "width " << width << ", divisor " << k.Divisor;
        }
    }
}
