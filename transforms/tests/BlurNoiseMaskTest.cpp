// The Gaussian blur (weights, both passes against a plain reference sum, each pass alone, edges), added
// noise and the mask.
#include "transforms/QelEnTransf.h"

#include "imaging/tests/TransformTestUtil.h"

#include <algorithm>
#include <cmath>

using namespace brs;
using namespace brs::testing;

namespace {

// The blur as one scalar sum per value, taps in order from the left (top) in single precision, clamped
// at the edges, the row pass kept in floats, each result rounded halves to even.
std::unique_ptr<TDibGraphic> ReferenceBlur(const TDibGraphic& source, double radius, bool horizontal, bool vertical)
{
    // The kernel comes from the transform itself, so this reference checks how the weights are
    // applied; their values are tested separately in WeightsOfTheTriangularKernel.
    const std::vector<float> w = TGaussianBlurTransform::Weights(radius);
    // The kernel has 2n + 1 taps, with n on either side of the pixel.
    const int n = int(w.size() / 2), width = source.Width(), height = source.Height();
    std::vector<float> values(size_t(width) * height * 3);
    // Captures the vector by reference, not its storage, so it still reads the right data after a
    // pass has replaced the contents of values.
    auto at = [&](int x, int y, int c) -> float& { return values[(size_t(y) * width + x) * 3 + c]; };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            at(x / 3, y, x % 3) = source.ScanLine(y)[x];
    auto pass = [&](bool alongRows) {
        // A pass writes to a second buffer because the neighbours still to be computed need the
        // values from before the pass.
        std::vector<float> out(values.size());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c) {
                    float sum = 0;
                    for (int t = 0; t <= 2 * n; ++t) {
                        // Taps beyond the edge repeat the edge pixel: with n = 2 and x = 0, the
                        // five taps read columns 0, 0, 0, 1 and 2.
                        const int sx = alongRows ? std::clamp(x + t - n, 0, width - 1) : x;
                        const int sy = alongRows ? y : std::clamp(y + t - n, 0, height - 1);
                        // Float addition depends on its order, and the tests demand identical
                        // pixels, so the taps must be added one by one from t = 0 upward. Summing
                        // outward from the centre could change the last bit and, near a half, the
                        // rounded byte.
                        sum = t == 0 ? w[0] * at(sx, sy, c) : sum + w[size_t(t)] * at(sx, sy, c);
                    }
                    out[(size_t(y) * width + x) * 3 + c] = sum;
                }
        values = out;
    };
    // Rows come first, and their unrounded floats feed the column pass. Rounding between the
    // passes, or swapping them, could give different bytes.
    if (horizontal)
        pass(true);
    if (vertical)
        pass(false);
    auto result = MakeFilled(width, height, ifTrueColor, CBlackRgb);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            result->ScanLine(y)[x] = uint8_t(std::clamp(std::nearbyint(at(x / 3, y, x % 3)), 0.0f, 255.0f));
    return result;
}

std::unique_ptr<TDibGraphic> Blurred(const TDibGraphic& source, double radius, bool horizontal = true,
                                     bool vertical = true, int threads = 0)
{
    auto image = std::make_unique<TDibGraphic>();
    // Works on a copy, so the source can be reused for the reference. The cast is there because
    // Assign takes a pointer to a non-const image.
    image->Assign(const_cast<TDibGraphic*>(&source));
    TGaussianBlurTransform t;
    t.Radius = radius, t.Horizontal = horizontal, t.Vertical = vertical, t.MaxThreads = threads;
    t.Apply(image.get());
    return image;
}

// Divides in single precision, because the callers compare the weights for exact equality; a
// quotient computed in another way could differ in its last bit.
std::vector<float> Scaled(std::initializer_list<float> weights, float sum)
{
    std::vector<float> v;
    for (float w : weights)
        v.push_back(w / sum);
    return v;
}

}  // namespace

// ---- Gaussian blur ---------------------------------------------------------------------------------------------

TEST(GaussianBlur, WeightsOfTheTriangularKernel)
{
    using W = std::vector<float>;
    // With s = radius + 1, the tap at distance d weighs s - d, and the taps run as far as this
    // stays positive. Radius 2 gives 3, 2, 1 to each side, with the sum 9.
    EXPECT_EQ(TGaussianBlurTransform::Weights(2.0), Scaled({1, 2, 3, 2, 1}, 9));
    // A fractional radius keeps its fraction: s = 3.5 leaves 0.5 for the outermost tap, and the
    // sum is 12.5.
    EXPECT_EQ(TGaussianBlurTransform::Weights(2.5), Scaled({0.5f, 1.5f, 2.5f, 3.5f, 2.5f, 1.5f, 0.5f}, 12.5f));
    const W radiusOne = Scaled({1, 2, 1}, 4);
    // Zero, negative and NaN radii fall back to the kernel of radius 1. A small positive radius
    // does not: 0.5 below has its own weights, with s = 1.5.
    EXPECT_EQ(TGaussianBlurTransform::Weights(0), radiusOne);
    EXPECT_EQ(TGaussianBlurTransform::Weights(-3), radiusOne);
    EXPECT_EQ(TGaussianBlurTransform::Weights(std::nan("")), radiusOne);
    EXPECT_EQ(TGaussianBlurTransform::Weights(0.5), Scaled({0.5f, 1.5f, 0.5f}, 2.5f));
    // Above 99 counts as 99: s = 100, 199 taps 1 .. 100 .. 1, summing to 10000.
    for (double r : {99.0, 99.5, 1e9}) {
        const W w = TGaussianBlurTransform::Weights(r);
        ASSERT_EQ(w.size(), 199u) << r;
        EXPECT_EQ(w[99], 100.0f / 10000.0f) << r;
        EXPECT_EQ(w[0], 1.0f / 10000.0f) << r;
    }
}

TEST(GaussianBlur, EqualsTheReferenceSumForEveryPassAndRadius)
{
    // 61 pixels: 183 values a row, so the blocks of 64 and 16 values and the single values all run.
    auto source = MakeNoise(61, 37);
    // Radius 0 runs as radius 1. Radius 40 reaches past both the top and the bottom of the 37 rows
    // for the same pixel, so clamping happens on both sides at once.
    for (double radius : {0.0, 2.0, 2.5, 12.5, 40.0})
        for (auto [h, v] : {std::pair{true, true}, {true, false}, {false, true}}) {
            const std::string what = "radius " + std::to_string(radius) + (h ? " horizontal" : "") + (v ? " vertical" : "");
            EXPECT_TRUE(SamePixels(*Blurred(*source, radius, h, v), *ReferenceBlur(*source, radius, h, v))) << what;
        }
}

TEST(GaussianBlur, EqualsTheReferenceSumAcrossBandsAndTilesOnAnyNumberOfThreads)
{
    // Wider than one tile of columns (the last one partly filled) and higher than one band of rows.
    auto source = MakeNoise(1100, 150);
    for (double radius : {2.0, 12.5})
        for (int threads : {1, 5}) {
            SCOPED_TRACE("radius " + std::to_string(radius) + ", threads " + std::to_string(threads));
            // The reference knows nothing of bands, tiles or threads, so a seam between two of
            // them, or a result that depends on the thread count, shows up as a differing pixel.
            EXPECT_TRUE(SamePixels(*Blurred(*source, radius, true, true, threads), *ReferenceBlur(*source, radius, true, true)));
        }
}

TEST(GaussianBlur, BothPassesOffLeaveTheImageAndReportProgress)
{
    auto source = MakeNoise(20, 9);
    TGaussianBlurTransform t;
    t.Horizontal = t.Vertical = false;
    TProgressLog log;
    log.Attach(t);
    auto image = std::make_unique<TDibGraphic>();
    image->Assign(source.get());
    t.Apply(image.get());
    EXPECT_TRUE(SamePixels(*image, *source));
    // With no pass to run, the start and the end are still reported, so a progress display is not
    // left waiting.
    EXPECT_EQ(log.Values, (std::vector<int>{0, 100}));
}

TEST(GaussianBlur, OnePixelWideImageBlursOnlyDownTheColumn)
{
    auto source = MakeNoise(1, 50);
    // In an image one pixel wide, all taps of the row pass clamp to the same pixel, and the
    // weighted sum rounds back to its value. The row of height 1 below checks the same for the
    // column pass.
    EXPECT_TRUE(SamePixels(*Blurred(*source, 3, true, false), *source));
    EXPECT_TRUE(SamePixels(*Blurred(*source, 3), *Blurred(*source, 3, false, true)));
    auto row = MakeNoise(50, 1);
    EXPECT_TRUE(SamePixels(*Blurred(*row, 3, false, true), *row));
}

TEST(GaussianBlur, FlatImageStaysFlat)
{
    // The weights are rounded floats and may not add up to exactly 1; the final rounding has to
    // absorb that. The channels include 255 and 1, close to the ends of the range, and radius 99
    // is wider than the image.
    auto flat = MakeFilled(40, 30, ifTrueColor, MakeRgb(255, 128, 1));
    for (double radius : {1.0, 7.5, 99.0})
        EXPECT_TRUE(SamePixels(*Blurred(*flat, radius), *flat)) << radius;
}

TEST(GaussianBlur, ProgressRunsOnceDownTheRowsForEitherPassOrBoth)
{
    for (auto [h, v] : {std::pair{true, true}, {true, false}, {false, true}}) {
        auto image = MakeNoise(30, 400);
        TGaussianBlurTransform t;
        t.Horizontal = h, t.Vertical = v, t.MaxThreads = 1;
        TProgressLog log;
        log.Attach(t);
        t.Apply(image.get());
        log.ExpectConvention("blur");
        // 0 to 100 makes 101 values. Running both passes must not report twice, so the count is
        // the same in all three cases.
        EXPECT_EQ(log.Values.size(), 101u);  // every whole percentage of the 400 rows
    }
}

// ---- Refusals ------------------------------------------------------------------------------------------------

TEST(TrueColourOnly, BlurAndMaskRefuseOtherFormatsAndLeaveTheImage)
{
    TGaussianBlurTransform blur;
    TMaskTransform mask;
    const std::pair<TImageTransform*, QString> cases[] = {
        {&blur, QStringLiteral("GBlur only works for 24-bit bitmaps")},
        {&mask, QStringLiteral("Masking only works for 24-bit bitmaps")},
    };
    for (const auto& [transform, message] : cases)
        for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor256}) {
            auto image = MakeNoise(8, 8, f);
            // A second call with the same arguments stands for the untouched original, so
            // MakeNoise must return the same pixels each time.
            auto before = MakeNoise(8, 8, f);
            TProgressLog log;
            log.Attach(*transform);
            EXPECT_EQ(test::Message([&] { transform->Apply(image.get()); }), message);
            EXPECT_TRUE(SamePixels(*image, *before));
            // The format is checked before any work starts, so not even the initial 0 may be
            // reported.
            EXPECT_TRUE(log.Values.empty());
            auto dest = std::make_unique<TDibGraphic>();
            // The entry point with a separate destination has to refuse with the same message as
            // the one that works in place.
            EXPECT_EQ(test::Message([&] { transform->ApplyOnDest(image.get(), dest.get()); }), message);
        }
}

// ---- Noise -------------------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TDibGraphic> Noisy(const TDibGraphic& source, int amount, uint64_t seed, int threads = 0)
{
    TNoiseTransform t;
    // Amount is stored in a byte, so callers should pass 0 to 255. Seed 0 asks for a new seed on
    // each run, and the result cannot be repeated.
    t.Amount = uint8_t(amount), t.Seed = seed, t.MaxThreads = threads;
    auto dest = std::make_unique<TDibGraphic>();
    t.ApplyOnDest(const_cast<TDibGraphic*>(&source), dest.get());
    return dest;
}

}  // namespace

TEST(Noise, AmountZeroAndOneChangeNothing)
{
    auto source = MakeNoise(33, 17);
    // Amount 100 draws from 100 offsets, -50 to 49; by the same measure, amount 1 leaves the
    // single offset 0. Seed 0 is included because a fresh seed must not matter here.
    for (int amount : {0, 1})
        for (uint64_t seed : {0ull, 5ull})
            EXPECT_TRUE(SamePixels(*Noisy(*source, amount, seed), *source)) << amount;
}

TEST(Noise, AmountHundredMovesEveryChannelByMinusFiftyToFortyNine)
{
    // 128 leaves room for the whole span, so the limit to 0..255 cannot hide an offset that is too
    // large.
    auto gray = MakeFilled(200, 100, ifTrueColor, MakeRgb(128, 128, 128));
    // The fixed seed keeps the statistical check below repeatable. The standard deviation of each
    // count is about 24, so the tolerance of 150 is roughly six of them.
    auto result = Noisy(*gray, 100, 42);
    int lo = 255, hi = 0;
    std::array<int, 100> seen{};
    for (int y = 0; y < 100; ++y)
        for (int i = 0; i < 600; ++i) {
            const int d = result->ScanLine(y)[i] - 128;
            ASSERT_GE(d, -50);
            ASSERT_LE(d, 49);
            // Shifts -50..49 to the index 0..99; the two assertions before it keep the index
            // inside the array.
            ++seen[size_t(d + 50)];
            lo = std::min(lo, d), hi = std::max(hi, d);
        }
    EXPECT_EQ(lo, -50);
    EXPECT_EQ(hi, 49);
    // Uniform: 60000 draws, 600 expected per value.
    for (int count : seen)
        EXPECT_NEAR(count, 600, 150);
    // Near the ends the result is limited to 0..255.
    auto dark = Noisy(*MakeFilled(50, 50, ifTrueColor, MakeRgb(10, 250, 10)), 100, 42);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            // Catches bytes that wrap instead of stopping at the limit: 10 - 50 would turn into
            // 216 and 250 + 49 into 43, and both break the bounds below.
            const TRgb c = dark->GetRGB(x, y);
            ASSERT_LE(c.Red, 10 + 49);
            ASSERT_GE(c.Green, 250 - 50);
        }
}

TEST(Noise, TheSeedFixesTheImageAndZeroTakesAFreshOne)
{
    auto source = MakeNoise(64, 48);
    // One seed must give the same image on 1 and on 5 threads, so the numbers drawn for a pixel
    // may not depend on which thread handles it or when.
    EXPECT_TRUE(SamePixels(*Noisy(*source, 60, 7, 1), *Noisy(*source, 60, 7, 5)));
    EXPECT_FALSE(SamePixels(*Noisy(*source, 60, 7), *Noisy(*source, 60, 8)));
    EXPECT_FALSE(SamePixels(*Noisy(*source, 60, 0), *Noisy(*source, 60, 0)));
    // Rows do not repeat one another.
    auto gray = MakeFilled(64, 2, ifTrueColor, MakeRgb(128, 128, 128));
    auto noisy = Noisy(*gray, 100, 3);
    // Both rows start out as the same gray, so a difference can come only from the noise. The
    // length covers the 64 pixels and no padding after them.
    EXPECT_NE(std::memcmp(noisy->ScanLine(0), noisy->ScanLine(1), 64 * 3), 0);
}

// ---- Mask --------------------------------------------------------------------------------------------------------

TEST(Mask, RedAboveTheThresholdTurnsWhite)
{
    auto image = MakeFilled(4, 1, ifTrueColor, CBlackRgb);
    image->SetRGB(0, 0, MakeRgb(25, 3, 4));
    image->SetRGB(1, 0, MakeRgb(26, 3, 4));
    image->SetRGB(2, 0, MakeRgb(255, 0, 0));
    image->SetRGB(3, 0, MakeRgb(0, 255, 255));  // only red counts
    // Runs with the default threshold, which the first two pixels pin down: red 25 stays and 26
    // turns white, so a value equal to the threshold is not above it. Pixels that stay keep all
    // three channels.
    TMaskTransform t;
    t.Apply(image.get());
    EXPECT_EQ(image->GetRGB(0, 0), MakeRgb(25, 3, 4));
    EXPECT_EQ(image->GetRGB(1, 0), CWhiteRgb);
    EXPECT_EQ(image->GetRGB(2, 0), CWhiteRgb);
    EXPECT_EQ(image->GetRGB(3, 0), MakeRgb(0, 255, 255));
    t.Threshold = 255;  // nothing is above
    auto copy = MakeNoise(9, 9);
    auto before = MakeNoise(9, 9);
    t.Apply(copy.get());
    EXPECT_TRUE(SamePixels(*copy, *before));
}
