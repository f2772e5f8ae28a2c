// Black and white (plain and the 4 x 4 halftone with partial cells), sepia, colour balance and the tone
// operator, against values worked out by hand.
#include "transforms/QelEnTransf.h"

#include "imaging/tests/TransformTestUtil.h"

using namespace brs;
using namespace brs::testing;

namespace {

// Whether pixel (x, y) of a black-and-white result is white.
bool White(const TDibGraphic& g, int x, int y) { return g.GetRGB(x, y) == CWhiteRgb; }

// Converts the graphic in place: a true-colour source comes back as ifBlackWhite, so a caller that
// still needs the original colours must keep its own copy.
void Mono(TDibGraphic& source, bool dither)
{
    TConvertToMonoTransform t;
    t.Dither = dither ? 1 : 0;
    t.Apply(&source);
}

// Builds a new 3 x 2 image for each call, so one transform can be applied again with changed
// settings without an earlier result leaking in. The pixel read lies in the second row, past the
// padding of the first, since 3 pixels x 3 bytes = 9 bytes are padded to 12 in a DIB row.
TRgb After(TImageTransform& t, TRgb pixel)
{
    auto image = MakeFilled(3, 2, ifTrueColor, pixel);
    t.Apply(image.get());
    return image->GetRGB(1, 1);
}

}  // namespace

// ---- Black and white -----------------------------------------------------------------------------------------

TEST(ConvertToMono, PlainTakesTheNearerOfBlackAndWhite)
{
    // 127 and 128 sit on either side of the threshold, so a shift of the limit by one level fails
    // here.
    struct {
        uint8_t Grey;
        bool White;
    } const cases[] = {{200, true}, {60, false}, {127, false}, {128, true}, {0, false}, {255, true}};
    for (const auto& c : cases) {
        auto image = MakeFilled(5, 3, ifTrueColor, MakeRgb(c.Grey, c.Grey, c.Grey));
        // The resolution is set to a value of its own because the conversion changes the pixel
        // format and must carry this setting over.
        image->SetXDotsPerInch(300);
        Mono(*image, false);
        EXPECT_EQ(image->ImageFormat(), ifBlackWhite);
        EXPECT_EQ(image->XDotsPerInch(), 300);
        EXPECT_EQ(White(*image, 4, 2), c.White) << int(c.Grey);
    }
}

TEST(ConvertToMono, DitherOfUniformImages)
{
    // Each grey is a multiple of 17, which gives the levels 0 to 15: 136 is level 8, 34 is level
    // 2. A pattern holds one 4 x 4 cell row by row, with the top left pixel in bit 15. For example
    // 0x0401 has bits 10 and 0 set, so only (1, 1) and (3, 3) of the cell are white. Level 1 is
    // already fully black and level 14 fully white.
    struct {
        uint8_t Grey;
        uint16_t Pattern;
    } const cases[] = {{136, 0xA7A5}, {0, 0x0000}, {255, 0xFFFF}, {34, 0x0401}, {17, 0x0000}, {238, 0xFFFF}};
    for (const auto& c : cases) {
        // 8 x 8 holds four whole cells, so the pattern must repeat in both directions.
        auto image = MakeFilled(8, 8, ifTrueColor, MakeRgb(c.Grey, c.Grey, c.Grey));
        Mono(*image, true);
        ASSERT_EQ(image->ImageFormat(), ifBlackWhite);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(White(*image, x, y), bool(c.Pattern >> (15 - 4 * (y % 4) - x % 4) & 1))
                    << int(c.Grey) << " at " << x << "," << y;
    }
}

// A 10 x 7 image: cells of 4 x 4, 4 x 4, 2 x 4 on top and 4 x 3, 4 x 3, 2 x 3 in the short last band.
TEST(ConvertToMono, DitherWithPartialCellsAndBand)
{
    auto image = MakeFilled(10, 7, ifTrueColor, CBlackRgb);
    // Levels: left cells mixed (mean worked out below), the middle top cell all 1s and 14s (kept pixel by
    // pixel), the rest uniform.
    auto level = [](int x, int y) {
        // The levels are chosen per cell, and each cell takes a different route: mixed with a
        // mean, extremes only, or uniform.
        if (x < 4)
            return y < 4 ? (x + y) % 16 : 8;  // top: 0..6, sum 48 -> mean 3; bottom band: 8
        if (x < 8)
            return y < 4 ? ((x + y) % 2 ? 14 : 1) : 15;
        return y < 4 ? 5 : 2;
    };
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x) {
            // Times 17 spreads level 15 to exactly 255, so a level survives the trip through a
            // grey byte unchanged.
            const uint8_t g = uint8_t(level(x, y) * 17);
            image->SetRGB(x, y, MakeRgb(g, g, g));
        }
    Mono(*image, true);
    auto expected = [&](int x, int y) -> bool {
        // Positions count from the start of the cell, also in cut cells, which simply lose the
        // pattern's right columns or bottom row. In the bottom right cell 0x0401 leaves a single
        // white pixel, at (9, 5), as its other one would be in the missing fourth row.
        const int r = y % 4, c = x % 4;
        auto bit = [&](uint16_t pattern) { return bool(pattern >> (15 - 4 * r - c) & 1); };
        if (x < 4)
            return bit(y < 4 ? 0x0501 : 0xA7A5);
        // With only 1s and 14s in the cell no pattern is used: a 14 turns white and a 1 black at
        // its own place. The band below is level 15 and so all white.
        if (x < 8)
            return y < 4 ? level(x, y) > 13 : true;
        return bit(y < 4 ? 0x0525 : 0x0401);
    };
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(White(*image, x, y), expected(x, y)) << x << "," << y;
    // The row padding bits of the two-byte rows stay clear.
    for (int y = 0; y < 7; ++y)
        EXPECT_EQ(image->ScanLine(y)[1] & 0x3F, 0) << y;
}

TEST(ConvertToMono, EmptyGraphicStaysEmpty)
{
    TDibGraphic empty;
    TConvertToMonoTransform t;
    t.Apply(&empty);
    EXPECT_TRUE(empty.IsEmpty());
}

// ---- Sepia, colour balance --------------------------------------------------------------------------------------

TEST(Sepia, DefaultAndGivenLevels)
{
    // The expected values rely on the levels a new transform starts with. White gives 255 x 1.2 =
    // 306, limited to 255, and 255 x 0.7 = 178.5, which becomes 178, so a half is not rounded up
    // here.
    TSephiaTransform t;
    EXPECT_EQ(After(t, CWhiteRgb), MakeRgb(255, 255, 178));
    EXPECT_EQ(After(t, CBlackRgb), CBlackRgb);
    // grey of (10, 200, 40): (2990 + 117400 + 4560) div 1000 = 124; 124 x 1.2 = 148.8, x 0.7 = 86.8.
    EXPECT_EQ(After(t, MakeRgb(10, 200, 40)), MakeRgb(149, 124, 87));
    // Without Clear the red level would keep its starting value and the result would be 149 again
    // instead of 124.
    t.ColorValues()->Clear();
    t.ColorValues()->SetLevel(alcBlue, 50);  // red and green count as 100
    EXPECT_EQ(After(t, MakeRgb(10, 200, 40)), MakeRgb(124, 124, 62));
}

TEST(Sepia, LevelsOutsideTheRangeClampToBlackAndWhite)
{
    // grey 100 with the levels given (batch files and scripts pass them unchecked).
    const struct {
        // At grey 100 a level equals its unlimited result, so -1 and 256 are the nearest misses:
        // stored in a byte without a limit they would wrap to 255 and 0.
        int Red, Green, Blue;
        TRgb Expected;
    } cases[] = {
        {-50, 100, 100, MakeRgb(0, 100, 100)},
        {-1, -100, -32768, MakeRgb(0, 0, 0)},
        {300, 100, -3, MakeRgb(255, 100, 0)},
        {100, 256, 1000000, MakeRgb(100, 255, 255)},
    };
    for (const auto& c : cases) {
        TSephiaTransform t;
        t.ColorValues()->SetLevel(alcRed, c.Red);
        t.ColorValues()->SetLevel(alcGreen, c.Green);
        t.ColorValues()->SetLevel(alcBlue, c.Blue);
        EXPECT_EQ(After(t, MakeRgb(100, 100, 100)), c.Expected) << c.Red << " " << c.Green << " " << c.Blue;
    }
}

TEST(ColorBalance, LevelsInPerCent)
{
    TColorBalanceTransform t;
    // With no levels set the picture must stay as it is and no progress may be reported.
    t.ColorValues()->Clear();
    TProgressLog log;
    log.Attach(t);
    auto image = MakeNoise(7, 5);
    t.Apply(image.get());
    EXPECT_TRUE(SamePixels(*image, *MakeNoise(7, 5)));
    EXPECT_TRUE(log.Values.empty());
    // Here a level is a change, not a share as in sepia: 50 means 1.5 times, so 200 becomes 300
    // and is limited to 255. The red level stays set for the second check below.
    t.ColorValues()->SetLevel(alcRed, 50);
    EXPECT_EQ(After(t, MakeRgb(200, 100, 101)), MakeRgb(255, 100, 101));
    t.ColorValues()->SetLevel(alcGreen, -33);
    t.ColorValues()->SetLevel(alcBlue, 10);
    EXPECT_EQ(After(t, MakeRgb(100, 100, 101)), MakeRgb(150, 67, 111));  // 67.0, 111.1
}

// ---- Tone operator ---------------------------------------------------------------------------------------------------

TEST(PellarkColor, OperationsTable)
{
    // Operation 1 moves the highest channel up and the lower ones down by 31 in its first row, and
    // operation 2 does the reverse. Operations 3 and 4 push values away from 128 or towards it.
    // The rows for 7 to 12 fit a mix of seven parts of one channel and one part of another: for 7
    // the green is (7 x 8 + 80) div 8 = 17, for 11 the red is (7 x 80 + 1) div 8 = 70. The
    // channels 80, 8 and 1 differ so that a wrong partner shows.
    struct {
        int Operation, Strength;
        TRgb In, Out;
    } const cases[] = {
        {5, 1, MakeRgb(0, 255, 100), MakeRgb(62, 253, 137)},
        {6, 1, MakeRgb(255, 0, 17), MakeRgb(239, 0, 15)},
        {1, 5, MakeRgb(200, 100, 100), MakeRgb(231, 69, 69)},
        {2, 5, MakeRgb(200, 100, 100), MakeRgb(169, 131, 131)},
        {1, -5, MakeRgb(200, 100, 100), MakeRgb(231, 69, 69)},
        {1, 5, MakeRgb(255, 0, 128), MakeRgb(255, 0, 128)},       // limited: 255 + 79, 0 - 79
        {3, 1, MakeRgb(0, 255, 129), MakeRgb(0, 255, 129)},       // 0 - 10, 255 + 9 -> limited
        {3, 1, MakeRgb(20, 240, 128), MakeRgb(12, 248, 128)},
        {4, 1, MakeRgb(20, 240, 128), MakeRgb(28, 232, 128)},
        {7, 1, MakeRgb(80, 8, 1), MakeRgb(80, 17, 1)},
        {8, 1, MakeRgb(80, 8, 1), MakeRgb(80, 8, 10)},
        {9, 1, MakeRgb(80, 8, 1), MakeRgb(71, 8, 1)},
        {10, 1, MakeRgb(80, 8, 1), MakeRgb(80, 8, 1)},            // (7 + 8) div 8
        {11, 1, MakeRgb(80, 8, 1), MakeRgb(70, 8, 1)},
        {12, 1, MakeRgb(80, 8, 1), MakeRgb(80, 7, 1)},
        {0, 1, MakeRgb(80, 8, 1), MakeRgb(80, 8, 1)},
    };
    for (const auto& c : cases) {
        TPellarkColorTransform t;
        t.Operation = uint8_t(c.Operation);
        t.SetStrength(c.Strength);
        EXPECT_EQ(After(t, c.In), c.Out) << "operation " << c.Operation << " strength " << c.Strength;
    }
}

TEST(PellarkColor, StrengthIsClampedAndParallelRowsMatch)
{
    TPellarkColorTransform t;
    EXPECT_EQ(t.Strength(), 1);
    t.SetStrength(9);
    EXPECT_EQ(t.Strength(), 5);
    t.SetStrength(-12);
    EXPECT_EQ(t.Strength(), -5);
    auto image = MakeNoise(37, 300);
    // The strength is still -5 from the last call above, so the rows are compared at the negative
    // limit.
    for (int op = 1; op <= 12; ++op) {
        t.Operation = uint8_t(op);
        ExpectParallelMatchesSerial(t, *image, "tone operator");
    }
}
