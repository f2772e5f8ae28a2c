// The sized convolution: the three kernel sizes against a plain sum, the border, small images, limits,
// the refused size, and the "Blur Standard" preset.
#include "transforms/EnConvolution.h"

#include "imaging/tests/TransformTestUtil.h"

using namespace brs;
using namespace brs::testing;

namespace {

// The inner value of channel c at (x, y): the plain weighted sum over the kernel's centre block.
int Expected(const TDibGraphic& source, const TConvolutionTransformEx& t, int half, int x, int y, int c)
{
    // The kernel is always 7 x 7 and smaller sizes use its middle, around index 3 x 7 + 3 = 24.
    // There is no edge check, so x and y must be at least half pixels away from each side.
    int sum = 0;
    for (int dy = -half; dy <= half; ++dy)
        for (int dx = -half; dx <= half; ++dx)
            sum += source.ScanLine(y + dy)[3 * (x + dx) + c] * t.Kernel[size_t((3 + dy) * 7 + 3 + dx)];
    const int divisor = t.Divisor == 0 ? 1 : t.Divisor;
    // The bias is added before the fraction is cut. A sum of -5 with divisor 7 and bias 40 gives
    // 39.28 and so 39, while cutting the quotient first would give 40.
    const double v = std::trunc(double(sum) / divisor + t.Bias);
    return int(std::clamp(v, 0.0, 255.0));
}

std::unique_ptr<TDibGraphic> Convolved(TConvolutionTransformEx& t, const TDibGraphic& source)
{
    // The cast only satisfies the helper's parameter type. Callers compare the result with the
    // source afterwards, so the transform has to leave the source alone.
    return Transformed(t, const_cast<TDibGraphic&>(source));
}

}  // namespace

TEST(SizedConvolution, EachSizeSumsItsBlockAndKeepsTheBorder)
{
    auto source = MakeNoise(23, 19);
    for (uint8_t size : {0, 1, 2}) {
        // Sizes 0, 1 and 2 stand for blocks of 3 x 3, 5 x 5 and 7 x 7.
        const int half = size + 1;
        TConvolutionTransformEx t;
        // All 49 coefficients are filled, also those outside the block in use, so that reading too
        // large a block changes the sum. The inner 3 x 3 adds up to 7, which the divisor 7
        // cancels.
        for (size_t i = 0; i < 49; ++i)
            t.Kernel[i] = int16_t(int(i % 5) - 1);  // includes negative coefficients
        t.FilterSize = size, t.Divisor = 7, t.Bias = 40;
        const auto result = Convolved(t, *source);
        ASSERT_EQ(result->ImageFormat(), ifTrueColor);
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 23; ++x) {
                // The border is as wide as the kernel's reach, since the block of a pixel there
                // would stick out of the image.
                const bool border = x < half || y < half || x >= 23 - half || y >= 19 - half;
                for (int c = 0; c < 3; ++c) {
                    const int want = border ? source->ScanLine(y)[3 * x + c] : Expected(*source, t, half, x, y, c);
                    ASSERT_EQ(result->ScanLine(y)[3 * x + c], want) << "size " << int(size) << " at " << x << ", " << y;
                }
            }
    }
}

TEST(SizedConvolution, EveryChannelIsLimitedToZeroAndFull)
{
    auto source = MakeFilled(5, 5, ifTrueColor, MakeRgb(200, 100, 50));
    TConvolutionTransformEx t;
    // Index 24 is the kernel's centre. On a uniform image only the sum of the coefficients
    // matters, so changing this one is enough to set the result.
    t.Kernel[24] = -1;
    EXPECT_EQ(Convolved(t, *source)->GetRGB(2, 2), MakeRgb(0, 0, 0));  // red and green too
    t.Kernel[24] = 3;
    EXPECT_EQ(Convolved(t, *source)->GetRGB(2, 2), MakeRgb(255, 255, 150));
    t.Kernel[24] = 1, t.Divisor = 0, t.Bias = -60;  // divisor 0 counts as 1
    EXPECT_EQ(Convolved(t, *source)->GetRGB(2, 2), MakeRgb(140, 40, 0));
    // The replacement by 1 happens in the calculation only; the field keeps what the caller
    // stored.
    EXPECT_EQ(t.Divisor, 0);
    t.Kernel[24] = -1, t.Divisor = 2, t.Bias = 1;  // trunc (-25 + 1), trunc (-50 + 1), trunc (-100 + 1)
    EXPECT_EQ(Convolved(t, *source)->GetRGB(2, 2), MakeRgb(0, 0, 0));
    t.Kernel[24] = 1, t.Divisor = -2, t.Bias = 100;  // trunc (-100 + 100) etc.
    EXPECT_EQ(Convolved(t, *source)->GetRGB(2, 2), MakeRgb(0, 50, 75));
}

TEST(SizedConvolution, SmallImagesAreCopiedAndOtherSizesRefused)
{
    // One side too short is enough for a plain copy: the sizes need at least 3, 5 and 7 pixels
    // each way, and 4 x 9 with size 1 fails by its width alone.
    for (auto [w, h, size] : {std::tuple{2, 9, 0}, {9, 2, 0}, {4, 9, 1}, {6, 6, 2}}) {
        auto source = MakeNoise(w, h, ifColor256);
        TConvolutionTransformEx t;
        t.FilterSize = uint8_t(size);
        const auto result = Convolved(t, *source);
        EXPECT_TRUE(SamePixels(*result, *source)) << w << " x " << h;  // palette kept: a plain copy
    }
    TConvolutionTransformEx t;
    // 3 is the first size past the valid range 0 to 2. It must be refused both with a separate
    // destination and in place.
    t.FilterSize = 3;
    auto source = MakeNoise(9, 9);
    auto dest = std::make_unique<TDibGraphic>();
    EXPECT_EQ(test::Message([&] { t.ApplyOnDest(source.get(), dest.get()); }), QStringLiteral("Incorrect filter size"));
    EXPECT_THROW(t.Apply(source.get()), EVavuvuroError);
    // MakeNoise gives the same picture for the same arguments, so a second call serves as the
    // untouched original.
    EXPECT_TRUE(SamePixels(*source, *MakeNoise(9, 9)));
}

TEST(SizedConvolution, PaletteSourcesAreReadByColour)
{
    auto source = MakeNoise(12, 10, ifColor256);
    // The copy holds the palette's colours as true colour. Averaging palette indices instead of
    // colours would make the two results differ.
    auto trueColour = MakeFilled(12, 10, ifTrueColor, CBlackRgb);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x)
            trueColour->SetRGB(x, y, source->GetRGB(x, y));
    TBlurTransform t;
    EXPECT_TRUE(SamePixels(*Convolved(t, *source), *Convolved(t, *trueColour)));
}

TEST(BlurStandard, ThreeByThreeChangesTheCentreAndTwoByTwoIsCopied)
{
    TBlurTransform t;
    EXPECT_EQ(t.FilterName, QStringLiteral("Blur Standard"));
    EXPECT_EQ(t.Divisor, 16);
    EXPECT_EQ(t.FilterSize, 0);
    // A 3 x 3 image has exactly one pixel whose whole block lies inside, so the other eight must
    // be copied.
    auto square = MakeNoise(3, 3);
    const auto result = Convolved(t, *square);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            if (x != 1 || y != 1)
                EXPECT_EQ(result->GetRGB(x, y), square->GetRGB(x, y)) << x << ", " << y;
        }
    // (1 2 1 / 2 4 2 / 1 2 1) / 16 of the red bytes, by hand.
    int sum = 0;
    const int weights[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            sum += weights[y][x] * square->GetRGB(x, y).Red;
    // The weights add up to 16, and as the sum is never negative the integer division cuts the
    // fraction just as the transform does.
    EXPECT_EQ(result->GetRGB(1, 1).Red, sum / 16);

    // With two pixels each way no block fits, so nothing is blurred.
    auto tiny = MakeNoise(2, 2);
    EXPECT_TRUE(SamePixels(*Convolved(t, *tiny), *tiny));
}
