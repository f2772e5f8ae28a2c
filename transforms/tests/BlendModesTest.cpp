// The blender: every mode against a plain reference for all 65 536 pairs, the named values, opacity,
// channel mask, key and replacement colours, unequal sizes, unknown modes, and the gradients.
#include "transforms/BlendModes.h"

#include "imaging/tests/TransformTestUtil.h"

#include <QPainter>

#include <cmath>

using namespace brs;
using namespace brs::testing;

namespace {

int Clamp(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// One input's half of mode 25: a raised cosine that climbs from 0 at i = 0 to 126 at i = 255, so
// the sum of two halves peaks at 252 and needs no clamp.
int T(int i)
{
    return int(std::nearbyint(63 - 63 * std::cos(3.14159265358979323846 * i / 255)));
}

// The modes' table as written, case by case.
int Reference(int mode, int A, int B)
{
    // Integer division truncates toward zero here, and the divisors 256, 128 and 127 are part of
    // the expected values. Rounding instead, or unifying the divisors, would change some results
    // and fail the exact comparison.
    switch (mode) {
    case 0: return B;
    case 1: return (A + B) / 2;
    // Dividing by 256 rather than 255 means that full white is not quite neutral: 255 x 255 / 256
    // gives 254. Mode 3 mirrors this, as two zeros give 255 - 254 = 1.
    case 2: return (A * B) / 256;
    case 3: return 255 - ((255 - A) * (255 - B)) / 256;
    case 4: return A < B ? A : B;
    case 5: return A > B ? A : B;
    case 6: return A > B ? A - B : B - A;
    // Rises with A + B up to 255 and falls again beyond it: 200 and 100 give 255 - 45 = 210.
    case 7: return 255 - std::abs(255 - A - B);
    // This mode wraps instead of clamping. The remainder of a negative number is negative in C++,
    // hence the second + 256: for 255 and 255, 510 - 512 = -2, which becomes 254.
    case 8: return ((A + B - (A * B) / 127) % 256 + 256) % 256;
    case 9: return A < 128 ? (A * B) / 128 : 255 - ((255 - A) * (255 - B)) / 128;
    // Not mode 9 with A and B swapped: the upper half divides by 127. At B = 128 that returns A
    // exactly, and since 255 - B is at most 127 there, the result cannot drop below 0.
    case 10: return B < 128 ? (A * B) / 128 : 255 - ((255 - B) * (255 - A)) / 127;
    // A top of 128 or more leaves A alone; a darker one lowers it, most strongly in the middle
    // tones. With B = 0, A = 128 falls to 64, while 0 and 255 stay as they are.
    case 11: return B >= 128 ? A : A - ((16384 - (128 - A) * (128 - A)) * (128 - B)) / 32768;
    case 12: {
        // The product c and the screen s are mixed with A as the weight: for 128 and 128, c = 64
        // and s = 192, giving 64 + 64 = 128.
        const int c = (A * B) / 256, s = 255 - ((255 - A) * (255 - B)) / 256;
        return c + (A * (s - c)) / 256;
    }
    // The test for 255 comes first because the divisor 255 - B would be 0. It also settles A = 0
    // with B = 255, which gives 255. The modes up to 22 guard their own divisors in the same way.
    case 13: return B == 255 ? 255 : std::min(255, (256 * A) / (255 - B));
    case 14: return B == 0 ? 0 : std::max(0, 255 - (256 * (255 - A)) / B);
    case 15: return A == 255 ? 255 : std::min(255, (256 * B) / (255 - A));
    case 16: return A == 0 ? 0 : std::max(0, 255 - (256 * (255 - B)) / A);
    case 17:
        // The two halves meet where A + B reaches 256. Below that, B = 255 is possible only with A
        // = 0, and the inner test catches it.
        if (A + B < 256)
            return B == 255 ? 255 : std::min(255, (128 * A) / (255 - B));
        // No zero test is needed for the divisor: A + B is at least 256 here and B is at most 255,
        // so A is at least 1. Mode 18 relies on the same argument for B.
        return std::max(0, 255 - (128 * (255 - B)) / A);
    case 18:
        if (A + B < 256)
            return A == 255 ? 255 : std::min(255, (128 * B) / (255 - A));
        return std::max(0, 255 - (128 * (255 - A)) / B);
    case 19: return B == 255 ? 255 : std::min(255, (A * A) / (255 - B));
    case 20: return A == 255 ? 255 : std::min(255, (B * B) / (255 - A));
    case 21: return B == 0 ? 0 : std::max(0, 255 - ((255 - A) * (255 - A)) / B);
    case 22: return A == 0 ? 0 : std::max(0, 255 - ((255 - B) * (255 - B)) / A);
    case 23: return std::min(255, A + B);
    case 24: return std::max(0, A + B - 256);
    case 25: return T(A) + T(B);
    // Here B moves the result both ways around 128: A = 100 with B = 128 stays 100, with B = 100
    // it drops to 44, and with B = 255 it is clamped to 255.
    case 26: return Clamp(A + 2 * B - 256);
    case 27: return A ^ B;
    }
    // No table byte can equal -1, so a mode number without a case above fails on all its pairs
    // instead of passing unnoticed.
    return -1;
}

// Takes red, green, blue, but TRgb is initialised in the order blue, green, red and a fourth byte
// of 0, so the arguments are reversed here.
TRgb Rgb(int r, int g, int b) { return TRgb{uint8_t(b), uint8_t(g), uint8_t(r), 0}; }

// One-pixel base and top blended with the given settings; the output pixel.
TRgb BlendPixel(TBlendMode mode, TRgb a, TRgb b, int opacity, int mask, TColor key, TColor replacement)
{
    auto base = MakeFilled(1, 1, ifTrueColor, a), top = MakeFilled(1, 1, ifTrueColor, b);
    TDibGraphic out;
    // The output starts as an empty image; Blend has to give it its size and format before the
    // pixel can be read.
    TBlender().Blend(uint8_t(mode), base.get(), top.get(), out, opacity, mask, key, replacement);
    return out.GetRGB(0, 0);
}

}  // namespace

TEST(BlendModes, EveryModeMatchesItsTableForAllPairs)
{
    // Each mode is checked through both ways of reaching it, the function and the precomputed
    // table, so the two cannot drift apart.
    for (int mode = 0; mode < 28; ++mode) {
        const TBlendFunction f = TBlender::ModeFunction(uint8_t(mode));
        const uint8_t* table = TBlender::ModeTable(TBlendMode(mode));
        ASSERT_NE(f, nullptr) << mode;
        int mismatches = 0;
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) {
                const int expected = Reference(mode, a, b);
                // The table holds 256 rows of 256 bytes, with A choosing the row and B the column:
                // A = 2, B = 5 is entry 517.
                mismatches += f(a, b) != expected || table[a << 8 | b] != expected;
                // Reports the first wrong pair in detail and leaves the rest to the count. The
                // comparison is repeated because the count stays at 1 over the matching pairs that
                // follow, which would otherwise be reported too.
                if (mismatches == 1 && (f(a, b) != expected || table[a << 8 | b] != expected))
                    ADD_FAILURE() << "mode " << mode << " A " << a << " B " << b << ": " << int(f(a, b))
                                  << " expected " << expected;
            }
        EXPECT_EQ(mismatches, 0) << mode;
    }
}

TEST(BlendModes, NamedValues)
{
    struct TCase {
        TBlendMode Mode;
        int A, B, Expected;
    };
    // Fixed numbers that do not go through Reference, so an error shared by it and the blender
    // would still show. They favour the limits: dodge gives 25600 * 2 / 155 = 330, cut to 255, and
    // exclusion shows the wrap, with 254 and 255 giving -1, thus 255.
    for (const TCase& c : {TCase{bmColorDodge, 200, 100, 255}, TCase{bmColorBurn, 100, 50, 0},
                           TCase{bmAdditive, 200, 100, 255}, TCase{bmSubtractive, 100, 100, 0},
                           TCase{bmStamp, 255, 255, 255}, TCase{bmInterpolation, 0, 0, 0},
                           TCase{bmInterpolation, 255, 255, 252}, TCase{bmExclusion, 254, 255, 255},
                           TCase{bmExclusion, 255, 254, 255}, TCase{bmExclusion, 255, 255, 254}})
        EXPECT_EQ(TBlender::ModeFunction(uint8_t(c.Mode))(c.A, c.B), c.Expected) << int(c.Mode);
    EXPECT_EQ(T(0), 0);
    EXPECT_EQ(T(255), 126);
    // The mode is taken modulo 128; 28..127 have no function.
    EXPECT_EQ(TBlender::ModeFunction(128 + bmMultiply), TBlender::ModeFunction(bmMultiply));
    // 28 is the first number past the table and 127 the last before the modulo starts again at
    // mode 0. Callers have to expect null between them.
    EXPECT_EQ(TBlender::ModeFunction(28), nullptr);
    EXPECT_EQ(TBlender::ModeFunction(127), nullptr);
}

TEST(BlendModes, OpacityChannelMaskAndKey)
{
    const TRgb a = Rgb(200, 100, 50), b = Rgb(10, 250, 128);
    const TColor white = clWhite;
    struct TCase {
        const char* Name;
        TBlendMode Mode;
        TRgb Top;
        int Opacity, Mask;
        TColor Key, Replacement;
        TRgb Expected;
    };
    // Bits 1, 2 and 4 of the mask let red, green and blue through. The key is compared with the
    // top pixel: a match keeps the base, or writes the replacement if one is given. The
    // replacement ignores opacity and mask, as the case with opacity 100 and mask 1 still yields
    // pure red.
    const TCase cases[] = {
        {"opacity 300 as 256", bmNormal, b, 300, 7, NoColor, NoColor, b},
        {"opacity -5 as 0", bmNormal, b, -5, 7, NoColor, NoColor, a},
        // 200 + 128 x (10 - 200) / 256 = 105 (truncated toward zero); 100 + 75 = 175; 50 + 39 = 89.
        {"opacity 128", bmNormal, b, 128, 7, NoColor, NoColor, Rgb(105, 175, 89)},
        {"channel mask 1: red only", bmNormal, b, 256, 1, NoColor, NoColor, Rgb(10, 100, 50)},
        {"channel mask 6: green and blue", bmNormal, b, 256, 6, NoColor, NoColor, Rgb(200, 250, 128)},
        {"white key keeps the base", bmNormal, Rgb(255, 255, 255), 256, 7, white, NoColor, a},
        {"white key with red", bmNormal, Rgb(255, 255, 255), 100, 1, white, clRed, Rgb(255, 0, 0)},
        {"key not matching", bmNormal, b, 256, 7, white, clRed, b},
        {"negative key never matches", bmNormal, Rgb(255, 255, 255), 256, 7, TColor(-2), clRed, Rgb(255, 255, 255)},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(BlendPixel(c.Mode, a, c.Top, c.Opacity, c.Mask, c.Key, c.Replacement), c.Expected) << c.Name;
}

TEST(BlendModes, SizesFormatsAndUnknownModes)
{
    TBlender blender;
    auto base = MakeFilled(100, 50, ifTrueColor, Rgb(100, 100, 100));
    auto top = MakeFilled(50, 100, ifTrueColor, Rgb(50, 50, 50));
    TDibGraphic out;
    // The output takes the larger width and the larger height, 100 x 100 here, and a layer counts
    // as black where it does not reach. Additive makes that visible, as black adds nothing.
    blender.Blend(bmAdditive, base.get(), top.get(), out, 256, 7, NoColor, NoColor);
    ASSERT_EQ(out.Width(), 100);
    ASSERT_EQ(out.Height(), 100);
    EXPECT_EQ(out.GetRGB(10, 10), Rgb(150, 150, 150));  // both
    EXPECT_EQ(out.GetRGB(80, 10), Rgb(100, 100, 100));  // base over black
    EXPECT_EQ(out.GetRGB(10, 80), Rgb(50, 50, 50));     // black under the top
    EXPECT_EQ(out.GetRGB(80, 80), Rgb(0, 0, 0));        // neither

    TDibGraphic untouched;
    untouched.NewImage(3, 3, ifTrueColor, nullptr, 0, 0);
    untouched.Fill(Rgb(1, 2, 3));
    // Neither number has a function: 28 lies past the modes, and 255 modulo 128 is 127. Blend must
    // then leave the output as it was, without even resizing it to 100 x 100.
    blender.Blend(28, base.get(), top.get(), untouched, 256, 7, NoColor, NoColor);
    blender.Blend(255, base.get(), top.get(), untouched, 256, 7, NoColor, NoColor);
    EXPECT_EQ(untouched.Width(), 3);
    EXPECT_EQ(untouched.GetRGB(1, 1), Rgb(1, 2, 3));

    // Palette images are read by colour; the output is true colour.
    auto grey = MakeFilled(4, 4, ifColor256, Rgb(0, 0, 0));
    blender.Blend(bmScreen, grey.get(), top.get(), out, 256, 7, NoColor, NoColor);
    EXPECT_EQ(out.ImageFormat(), ifTrueColor);
}

TEST(BlendModes, BlendIntoTheBaseKeepsItsResolution)
{
    TBlender blender;
    auto base = MakeNoise(40, 30);
    base->SetXDotsPerInch(300);
    base->SetYDotsPerInch(150);
    auto top = MakeNoise(40, 30, ifTrueColor, 7);
    TDibGraphic expected;
    // Has to run before BlendInto, which overwrites the base that both calls read.
    blender.Blend(bmOverlay, base.get(), top.get(), expected, 200, 7, NoColor, NoColor);
    // Source and destination are the same image, so the result must match a blend into a separate
    // one, and the two different resolutions set above must survive.
    blender.BlendInto(bmOverlay, base.get(), top.get(), base.get(), 200, 7, NoColor, NoColor);
    EXPECT_TRUE(SamePixels(*base, expected));
    EXPECT_EQ(base->XDotsPerInch(), 300);
    EXPECT_EQ(base->YDotsPerInch(), 150);

    auto big = MakeNoise(300, 200, ifTrueColor, 3), other = MakeNoise(300, 200, ifTrueColor, 4);
    TDibGraphic serial, parallel;
    // The same blend with one thread and with the setting 0 must agree pixel for pixel. Mask 5
    // leaves green out, so the partial-mask path is compared as well.
    blender.MaxThreads = 1;
    blender.Blend(bmSoftLight, big.get(), other.get(), serial, 77, 5, NoColor, NoColor);
    blender.MaxThreads = 0;
    blender.Blend(bmSoftLight, big.get(), other.get(), parallel, 77, 5, NoColor, NoColor);
    EXPECT_TRUE(SamePixels(serial, parallel));
}

TEST(BlendModes, ScreenBlendFittedResizesTheTopAndKeysWhite)
{
    auto base = MakeFilled(40, 20, ifTrueColor, Rgb(100, 100, 100));
    auto top = MakeFilled(10, 5, ifTrueColor, Rgb(255, 255, 255));
    TDibGraphic out;
    TBlender().ScreenBlendFitted(base.get(), top.get(), NoColor, out);
    ASSERT_EQ(out.Width(), 40);
    // The corner lies far outside the 10 x 5 top, so it shows that the top was stretched to the
    // base. Screening with white would give 255; the base's 100 proves that white was treated as
    // the key.
    EXPECT_EQ(out.GetRGB(39, 19), Rgb(100, 100, 100));
    TBlender().ScreenBlendFitted(base.get(), top.get(), clRed, out);
    EXPECT_EQ(out.GetRGB(39, 19), Rgb(255, 0, 0));
}

namespace {

QImage Gradient(int w, int h, int percent, int direction, TColor start, TColor end)
{
    QImage image(w, h, QImage::Format_RGB32);
    // Magenta is neither end colour, so a pixel the fill misses cannot compare equal to white.
    image.fill(Qt::magenta);
    QPainter p(&image);
    TBlender::GradientFill(p, start, percent, direction, QRect(0, 0, w, h), end);
    return image;
}

}  // namespace

// Circular: the start colour at the centre, the end colour at 2P (P the percent of the half diagonal) and
// beyond, the same at equal distances from the centre.
TEST(Gradients, Circular)
{
    const QRgb white = qRgb(255, 255, 255);
    const QImage half = Gradient(100, 40, 50, 3, clBlack, clWhite);  // 2P: the half diagonal, 53.9
    EXPECT_LE(qRed(half.pixel(50, 20)), 3);
    EXPECT_GE(qRed(half.pixel(0, 0)), 250);
    // This pixel is 20 from the centre at (50, 20), so the ramp has covered 20 / 53.9 of its way:
    // about 94.
    EXPECT_NEAR(qRed(half.pixel(50, 0)), 20 * 255 / 54, 6);
    // The two pixels mirror each other through the centre, 19.5 across and 9.5 down from it when
    // measured at their middles.
    EXPECT_EQ(half.pixel(30, 10), half.pixel(69, 29));
    const QImage quarter = Gradient(100, 40, 25, 3, clBlack, clWhite);  // 2P = 26.9
    // 45 from the centre and so well past 2P.
    EXPECT_EQ(quarter.pixel(5, 20), white);
    EXPECT_NEAR(qRed(quarter.pixel(50, 0)), 20 * 255 / 27, 8);
    // With 2P = 0 there is no ramp left, and even the centre takes the end colour.
    const QImage zero = Gradient(100, 40, 0, 3, clBlack, clWhite);
    EXPECT_EQ(zero.pixel(50, 20), white);
    EXPECT_EQ(zero.pixel(0, 0), white);
}

TEST(Gradients, PercentDirectionAndMultiply)
{
    const QRgb white = qRgb(255, 255, 255);
    // Percent 0: the end colour only.
    QImage zero = Gradient(100, 40, 0, 0, clBlack, clWhite);
    EXPECT_EQ(zero.pixel(0, 0), white);
    EXPECT_EQ(zero.pixel(99, 39), white);
    // Percent 50 horizontal: start at the left edge, the mid colour at P = 50, end at the right edge.
    QImage half = Gradient(100, 40, 50, 0, clBlack, clWhite);
    EXPECT_LE(qRed(half.pixel(0, 20)), 3);
    EXPECT_NEAR(qRed(half.pixel(50, 20)), 127, 3);
    EXPECT_GE(qRed(half.pixel(99, 20)), 252);
    EXPECT_EQ(half.pixel(50, 0), half.pixel(50, 39));  // constant across the ramp
    // Percent 25: the end colour from 2P = 50 on.
    QImage quarter = Gradient(100, 40, 25, 0, clBlack, clWhite);
    EXPECT_EQ(quarter.pixel(50, 20), white);
    EXPECT_NEAR(qRed(quarter.pixel(25, 20)), 127, 4);
    // Automatic: horizontal on a wide canvas, vertical on a tall one.
    QImage wide = Gradient(100, 40, 50, 2, clBlack, clWhite), tall = Gradient(40, 100, 50, 2, clBlack, clWhite);
    EXPECT_NE(wide.pixel(0, 20), wide.pixel(99, 20));
    EXPECT_EQ(wide.pixel(20, 0), wide.pixel(20, 39));
    EXPECT_NE(tall.pixel(20, 0), tall.pixel(20, 99));
    EXPECT_EQ(tall.pixel(0, 20), tall.pixel(39, 20));
    EXPECT_LE(qRed(tall.pixel(0, 0)), 3);

    // GradientMultiply with clNone as start: the first column multiplied by RGB(97, 148, 231).
    auto source = MakeFilled(100, 40, ifTrueColor, Rgb(255, 255, 255));
    TDibGraphic dest;
    dest.NewImage(1, 1, ifTrueColor, nullptr, 200, 200);
    // The destination starts as 1 x 1 at 200 dots per inch: it must take the source's size but
    // keep its own resolution.
    TBlender().GradientMultiply(source.get(), &dest, clNone, clWhite, 0, 50);
    ASSERT_EQ(dest.Width(), 100);
    EXPECT_EQ(dest.XDotsPerInch(), 200);
    const TRgb first = dest.GetRGB(0, 20);
    // Multiplying white by the start colour divides by 256, giving 96, 147 and 230. The tolerance
    // of 2 also covers the small step the ramp may already have made in the first column.
    EXPECT_NEAR(first.Red, 97 * 255 / 256, 2);
    EXPECT_NEAR(first.Green, 148 * 255 / 256, 2);
    EXPECT_NEAR(first.Blue, 231 * 255 / 256, 2);
    TBlender().GradientMultiply(nullptr, &dest, clNone, clWhite, 0, 50);  // nothing
    EXPECT_EQ(dest.Width(), 100);
}
