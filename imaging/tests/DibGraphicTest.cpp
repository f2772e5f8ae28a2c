/*
 * Checks the bitmap class TDibGraphic, its palettes, its colour converter and its loading and
 * saving through small images whose bytes can be worked out by hand. Most tests build an image,
 * write it through one interface and read it back through another, for example SetRGB against
 * ScanLine, so that both must agree on the layout. Failures are compared by message text, and the
 * state left behind is then checked as well. Two local classes stand in for a foreign graphic and
 * for a multi-page format whose writes can be made to fail. The default resolution is shared by
 * the whole process, so the test that changes it must put it back.
 */
#include "ImagingTestUtil.h"
#include "imaging/core/EnDiGrph.h"

#include "foundation/objects/Classes.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <thread>
#include <cstring>
#include <vector>

using namespace brs;
using brs::test::MakeImage;
using brs::test::Message;

namespace {

// The palette formats and true colour together, so a loop over this table covers 1, 4, 8 and 24
// bits a pixel.
const TImageFormat AllFormats[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor};


}  // namespace

TEST(DibNewImage, AnImageWithoutAResolutionGetsTheLibrarysDefaultOnEveryThread)
{
    // This holds only while nothing earlier in the same process has set a default, so a new test
    // that calls SetDefaultImageDpi has to reset it too.
    EXPECT_EQ(DefaultImageXDpi(), 96);  // until the program sets it
    SetDefaultImageDpi(150, 120);
    // Run 0 creates the image on the test's own thread and run 1 on a new one, which would show a
    // default kept per thread. The join comes before g is read, so the two threads never touch it
    // at the same time.
    for (int run = 0; run < 2; ++run) {
        TDibGraphic g;
        const auto make = [&] { g.NewImage(2, 2, ifGray256, nullptr, 0, 0); };
        if (run == 0)
            make();
        else
            std::thread(make).join();
        EXPECT_EQ(g.XDotsPerInch(), 150) << run;
        EXPECT_EQ(g.YDotsPerInch(), 120) << run;
    }
    // Zero brings back the built-in 96 for both axes. The Resolution test relies on this, as it
    // compares a vertical resolution with the horizontal default.
    SetDefaultImageDpi(0, 0);
    EXPECT_EQ(DefaultImageYDpi(), 96);
}

// ---- Memory layout ----------------------------------------------------------------------------------------

TEST(DibLayout, RowStrideIsPaddedTo32Bits)
{
    // The sizes follow (width * bits + 31) / 32 * 4 in whole numbers. A black and white row of 33
    // pixels gives 64 / 32 * 4 = 8 bytes, and a true colour row of 10 gives 271 / 32 = 8, times 4
    // = 32.
    struct {
        TImageFormat Format;
        int Width, ScanLineSize, BitCount;
    } cases[] = {
        {ifBlackWhite, 10, 4, 1},  {ifBlackWhite, 33, 8, 1},  {ifGray16, 10, 8, 4},    {ifGray16, 1, 4, 4},
        {ifColor16, 9, 8, 4},      {ifGray256, 10, 12, 8},    {ifColor256, 4, 4, 8},   {ifTrueColor, 3, 12, 24},
        {ifTrueColor, 10, 32, 24}, {ifTrueColor, 4, 12, 24},
    };
    for (const auto& c : cases) {
        auto g = MakeImage(c.Format, c.Width, 3);
        EXPECT_EQ(g->ScanLineSize(), c.ScanLineSize) << ImageFormatStr(c.Format).toStdString() << " " << c.Width;
        EXPECT_EQ(g->BitmapInfo().bmiHeader.biBitCount, c.BitCount);
        EXPECT_EQ(g->BitmapInfo().bmiHeader.biSizeImage, uint32_t(3 * c.ScanLineSize));
        // The height is positive, which in a DIB header means bottom-up rows, although the rows in
        // memory run top-down. DibBits and SetDibBits bridge the two orders.
        EXPECT_EQ(g->BitmapInfo().bmiHeader.biHeight, 3);
    }
}

TEST(DibLayout, RowsTopDownInMemoryBottomUpAsDib)
{
    for (TImageFormat f : AllFormats) {
        auto g = MakeImage(f, 5, 4);
        for (int y = 0; y < 4; ++y) EXPECT_EQ(g->ScanLine(y), g->Bits() + y * g->ScanLineSize());
        // Mark the top row; in DIB order it is the last row.
        std::memset(g->ScanLine(0), 0xFF, g->ScanLineSize());
        const QByteArray dib = g->DibBits();
        ASSERT_EQ(dib.size(), 4 * g->ScanLineSize());
        // Row 3 of the DIB is the marked top row. Checking byte 0 as well catches a copy that was
        // not flipped, since the mark would then be at the start.
        EXPECT_EQ(uint8_t(dib[3 * g->ScanLineSize()]), 0xFF);
        EXPECT_EQ(uint8_t(dib[0]), 0x00);
        // And back: DIB row 0 is the bottom row.
        QByteArray flipped(dib.size(), 0);
        std::memset(flipped.data(), 0x11, g->ScanLineSize());
        g->SetDibBits(flipped);
        // The 0x11 bytes were put in DIB row 0, so they must arrive in the last of the four rows
        // in memory while the top row is overwritten with zeros.
        EXPECT_EQ(g->ScanLine(3)[0], 0x11);
        EXPECT_EQ(g->ScanLine(0)[0], 0x00);
    }
}

TEST(DibLayout, PixelPlacesWithinARow)
{
    // (format, x, value written, byte of the row, expected byte)
    struct {
        // The leftmost pixel takes the highest bits. At 1 bit, x = 9 is bit 0x80 >> 1 = 0x40 of
        // byte 1; at 4 bits, an even x takes the high half, so x = 3 lands in the low half of byte
        // 1. Values too wide for a pixel are cut down: 0x1F becomes 0xF and is stored as 0xF0 at x
        // = 2, and 257 becomes 1 in a byte.
        TImageFormat Format;
        int X, Value, Byte, Expected;
    } cases[] = {
        {ifBlackWhite, 0, 1, 0, 0x80}, {ifBlackWhite, 9, 1, 1, 0x40}, {ifBlackWhite, 7, 5, 0, 0x01},
        {ifGray16, 0, 0xA, 0, 0xA0},   {ifGray16, 3, 0x7, 1, 0x07},   {ifColor16, 2, 0x1F, 1, 0xF0},
        {ifGray256, 6, 200, 6, 200},   {ifColor256, 1, 257, 1, 1},
    };
    for (const auto& c : cases) {
        auto g = MakeImage(c.Format, 10, 2);
        g->SetPaletteIndex(c.X, 1, c.Value);
        EXPECT_EQ(g->ScanLine(1)[c.Byte], c.Expected) << ImageFormatStr(c.Format).toStdString() << " x=" << c.X;
        // Row 0 must stay untouched, which shows that the write used the right row and did not
        // spill over.
        EXPECT_EQ(g->ScanLine(0)[c.Byte], 0);
        // Reading back gives the value as stored, not as passed: 1 for the black and white cases,
        // even for the 5, the low four bits for 16-entry formats and the low byte for 256-entry
        // ones.
        EXPECT_EQ(g->GetPaletteIndex(c.X, 1), c.Format == ifBlackWhite ? 1 : c.Value & (c.Format == ifGray16 || c.Format == ifColor16 ? 0xF : 0xFF));
    }
    auto rgb = MakeImage(ifTrueColor, 4, 2);
    rgb->SetRGB(2, 1, MakeRgb(10, 20, 30));
    // Pixel 2 starts at byte 2 * 3 = 6, and its bytes lie in the order blue, green, red, the
    // reverse of the arguments of MakeRgb.
    const uint8_t* p = rgb->ScanLine(1) + 6;
    EXPECT_EQ(p[0], 30);  // blue
    EXPECT_EQ(p[1], 20);  // green
    EXPECT_EQ(p[2], 10);  // red
    EXPECT_EQ(rgb->GetRGB(2, 1), MakeRgb(10, 20, 30));
}

TEST(DibLayout, NewPixelsAreZero)
{
    for (TImageFormat f : AllFormats) {
        auto g = MakeImage(f, 7, 5);
        // The loop runs over whole strides, so the padding at the end of each row has to be zero
        // as well as the pixels.
        for (int i = 0; i < 5 * g->ScanLineSize(); ++i) ASSERT_EQ(g->Bits()[i], 0);
    }
}

// A reader that overwrites every row gets a reused block as it was, but never stale bytes in a row's padding
// (which savers and hashes of the whole block see); and a later plain NewImage of the same size is zero again.
TEST(DibLayout, ImagesToOverwriteClearOnlyTheirRowPadding)
{
    const int width = 1001, height = 1200;  // 3003 bytes a row in 3004: one padding byte, a block kept for reuse
    {
        // The inner scope matters: dirty must give its block back before g asks for one of the
        // same size, otherwise g could not be handed the block full of 0xAB.
        TDibGraphic dirty;
        dirty.NewImage(width, height, ifTrueColor, nullptr, 0, 0);
        std::memset(dirty.Bits(), 0xAB, size_t(dirty.ScanLineSize()) * height);
    }
    TDibGraphic g;
    g.NewImageToOverwrite(width, height, ifTrueColor, nullptr, 0, 0);
    ASSERT_EQ(g.ScanLineSize(), 3004);
    // Byte 3003 is the one padding byte of a row, after 1001 * 3 bytes of pixels at 0 to 3002. The
    // pixel bytes are not checked, because NewImageToOverwrite promises nothing about them.
    for (int y = 0; y < height; ++y) ASSERT_EQ(g.ScanLine(y)[3003], 0) << "row " << y;
    // Dirties the block again, padding included, before Clear releases it, so that the plain
    // NewImage below may receive a block with no zeros in it.
    std::memset(g.Bits(), 0xCD, size_t(g.ScanLineSize()) * height);
    g.Clear();
    TDibGraphic clean;
    clean.NewImage(width, height, ifTrueColor, nullptr, 0, 0);
    // The index is 64 bits wide to match the byte count of large images, and ASSERT stops at the
    // first bad byte instead of reporting up to 3,604,800 of them.
    for (int64_t i = 0; i < int64_t(clean.ScanLineSize()) * height; ++i) ASSERT_EQ(clean.Bits()[i], 0) << i;
}

// ---- NewImage and its limits -----------------------------------------------------------------------------

TEST(DibNewImage, BlackAndWhiteDefaults)
{
    TDibGraphic g;
    g.NewImage(10, 3, ifBlackWhite, nullptr, 0, 0);
    EXPECT_EQ(g.ScanLineSize(), 4);
    EXPECT_EQ(g.Palette()->palNumEntries, 2);
    EXPECT_EQ(g.Palette()->palVersion, 0x300);
    EXPECT_EQ(g.BitmapInfo().bmiHeader.biClrUsed, 2u);
    // Entry 1 is white and entry 0 black, so the zeroed pixels of a new image read as black below.
    EXPECT_EQ(g.BitmapInfo().bmiColors[1].rgbRed, 255);
    EXPECT_EQ(g.XDotsPerInch(), DefaultImageXDpi());
    EXPECT_EQ(g.GetRGB(0, 0), CBlackRgb);
    EXPECT_EQ(g.Width(), 10);
    EXPECT_EQ(g.Height(), 3);
    EXPECT_FALSE(g.IsEmpty());
}

TEST(DibNewImage, Resolution)
{
    TDibGraphic g;
    // A resolution of 0 asks for the default on that axis alone; the 300 given for the other axis
    // is kept.
    g.NewImage(3, 2, ifTrueColor, nullptr, 300, 0);
    EXPECT_EQ(g.ScanLineSize(), 12);
    EXPECT_EQ(g.XDotsPerInch(), 300);
    // The header stores pixels per metre: 300 / 0.0254 = 11811.02 becomes 11811.
    EXPECT_EQ(g.BitmapInfo().bmiHeader.biXPelsPerMeter, 11811);
    EXPECT_EQ(g.YDotsPerInch(), DefaultImageXDpi());
    g.SetYDotsPerInch(72);
    // 72 / 0.0254 is 2834.65, so the conversion has to round up to 2835 rather than truncate.
    // Going back, 2835 * 0.0254 = 72.009 gives 72 again.
    EXPECT_EQ(g.BitmapInfo().bmiHeader.biYPelsPerMeter, 2835);
    EXPECT_EQ(g.YDotsPerInch(), 72);
}

TEST(DibNewImage, RefusedRequestsLeaveTheGraphicEmpty)
{
    struct {
        // The format is a plain int so that 6, one past the last valid value, can be listed. The
        // large sizes are chosen to break 32-bit arithmetic: 60000 * 60000 * 3 is 10.8 billion
        // bytes, and a single true colour row of 1000000000 pixels already needs 3 billion, above
        // the signed limit of 2147483647.
        int Width, Height, Format;
        const char* Message;
    } cases[] = {
        {0, 10, ifTrueColor, "Invalid image size 0 x 10"},
        {10, -1, ifGray256, "Invalid image size 10 x -1"},
        {60000, 60000, ifTrueColor, "The image of 60000 x 60000 pixels is too large"},
        {1000000000, 1, ifTrueColor, "The image of 1000000000 x 1 pixels is too large"},
        {2147483647, 2147483647, ifBlackWhite, "The image of 2147483647 x 2147483647 pixels is too large"},
        {10, 10, 6, "Internal error: Invalid image format"},
    };
    for (const auto& c : cases) {
        // Starts from a valid 4 x 4 image, so a refused request must drop the old image too rather
        // than leave it in place or half replaced.
        auto g = MakeImage(ifTrueColor, 4, 4);
        EXPECT_EQ(Message([&] { g->NewImage(c.Width, c.Height, TImageFormat(c.Format), nullptr, 0, 0); }),
                  QString::fromLatin1(c.Message));
        EXPECT_TRUE(g->IsEmpty());
        EXPECT_EQ(g->Width(), 0);
        EXPECT_EQ(g->Height(), 0);
    }
}

TEST(DibNewImage, PaletteRecordIsCopiedAndBounded)
{
    TMaxLogPalette p{};
    // The record has room for 256 entries. The count must be limited to that before it is used, or
    // the copy would read far beyond the record.
    p.palNumEntries = 60000;  // a damaged count
    p.palPalEntry[3] = {1, 2, 3, 0};
    TDibGraphic g;
    g.NewImage(4, 4, ifColor256, &p, 0, 0);
    EXPECT_EQ(g.Palette()->palNumEntries, 256);
    EXPECT_EQ(g.BitmapInfo().bmiHeader.biClrUsed, 256u);
    g.SetPaletteIndex(0, 0, 3);
    EXPECT_EQ(g.GetRGB(0, 0), MakeRgb(1, 2, 3));
    // Passing the graphic's own palette keeps it.
    g.NewImage(2, 2, ifColor256, g.Palette(), 0, 0);
    // Index 3 still gives the custom colour, which is possible only if the argument, which points
    // into the graphic itself, is not overwritten with defaults before it is read.
    g.SetPaletteIndex(1, 1, 3);
    EXPECT_EQ(g.GetRGB(1, 1), MakeRgb(1, 2, 3));
}

TEST(DibNewImage, DimensionsChangeOnlyThroughNewImage)
{
    auto g = MakeImage(ifGray256, 5, 6);
    const char* expected = "Dimensions must be change with the NewImage method";
    // Both setters refuse by throwing and leave the size alone, because changing the width or
    // height by itself would no longer match the pixel block.
    EXPECT_EQ(Message([&] { g->SetWidth(10); }), QString::fromLatin1(expected));
    EXPECT_EQ(Message([&] { g->SetHeight(10); }), QString::fromLatin1(expected));
    EXPECT_EQ(g->Width(), 5);
    EXPECT_EQ(g->Height(), 6);
}

TEST(DibNewImage, ClearKeepsFormatAndFrames)
{
    auto g = MakeImage(ifColor16, 5, 6);
    g->AddFrame(MakeImage(ifGray256, 1, 1));
    // Clear gives up the pixels but keeps the format and the frames, unlike Assign(nullptr), which
    // removes the frames as well.
    g->Clear();
    EXPECT_TRUE(g->IsEmpty());
    EXPECT_TRUE(g->Empty());
    EXPECT_EQ(g->Width(), 0);
    EXPECT_EQ(g->ImageFormat(), ifColor16);
    EXPECT_EQ(g->FrameCount(), 1);
    // No converter outlives Clear, so no colour mapping cached for the old image can be used for a
    // later one.
    EXPECT_EQ(g->RgbToPaletteConverter(), nullptr);
}

// ---- Default palettes -------------------------------------------------------------------------------------------

namespace {
// Drops peFlags, so that entries can be compared as plain colours.
TRgb Entry(const TMaxLogPalette& p, int i)
{
    return MakeRgb(p.palPalEntry[i].peRed, p.palPalEntry[i].peGreen, p.palPalEntry[i].peBlue);
}
}  // namespace

TEST(DibPalettes, GraysAndSixteenColours)
{
    TMaxLogPalette p;
    SetGray16Palette(p);
    EXPECT_EQ(p.palNumEntries, 16);
    // The step is 255 / 15 = 17, so entry 15 reaches full white.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Entry(p, i), MakeRgb(17 * i, 17 * i, 17 * i));
    SetGray256Palette(p);
    EXPECT_EQ(p.palNumEntries, 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(Entry(p, i), MakeRgb(i, i, i));
    SetBWPalette(p);
    EXPECT_EQ(p.palNumEntries, 2);
    EXPECT_EQ(Entry(p, 1), CWhiteRgb);
    SetColor16Palette(p);
    // Entry 6 is brown, with half the green that a plain dark yellow of (170, 170, 0) would have,
    // so the table cannot be computed from the bits of the index alone.
    EXPECT_EQ(Entry(p, 6), MakeRgb(170, 85, 0));
    EXPECT_EQ(Entry(p, 9), MakeRgb(85, 85, 255));
    EXPECT_EQ(Entry(p, 15), CWhiteRgb);
    // All 256 flags are checked although only 16 colours are in use, because whole palette records
    // are compared with memcmp, where a stray byte in an unused entry would count as a difference.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p.palPalEntry[i].peFlags, 0);
}

TEST(DibPalettes, TwoHundredFiftySixColours)
{
    TMaxLogPalette p, p16;
    SetColor256Palette(p);
    SetColor16Palette(p16);
    EXPECT_EQ(p.palVersion, 0x300);
    EXPECT_EQ(p.palNumEntries, 256);
    // The first 16 entries repeat the 16-colour palette, so an index from a 16-colour image keeps
    // its colour here.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(Entry(p, i), Entry(p16, i));
    // Entries 16 to 31 form an uneven gray ramp. Entry 30, which is 16 + 14, is left out of the
    // loop and checked with its own colour below.
    const int grays[16] = {0, 20, 32, 44, 56, 69, 81, 97, 113, 130, 146, 162, 182, 203, 227, 255};
    for (int i = 0; i < 16; ++i)
        if (i != 14) {
            EXPECT_EQ(Entry(p, 16 + i), MakeRgb(grays[i], grays[i], grays[i])) << 16 + i;
        }
    const struct {
        int Index;
        TRgb Color;
    } spots[] = {
        {30, MakeRgb(227, 179, 179)},  // not a gray
        {32, MakeRgb(0, 0, 255)},      {33, MakeRgb(65, 0, 255)},    {40, MakeRgb(255, 0, 0)},
        {44, MakeRgb(255, 255, 0)},    {55, MakeRgb(0, 65, 255)},    {56, MakeRgb(125, 125, 255)},
        {85, MakeRgb(223, 182, 235)},  // not (255, 182, 235)
        {96, MakeRgb(182, 223, 182)},  // not (182, 255, 182)
        {104, MakeRgb(0, 0, 113)},     {247, MakeRgb(44, 48, 65)},   {248, CBlackRgb}, {255, CBlackRgb},
    };
    for (const auto& s : spots) EXPECT_EQ(Entry(p, s.Index), s.Color) << s.Index;
}

TEST(DibPalettes, NamesAndDepths)
{
    EXPECT_EQ(ImageFormatStr(ifGray16), QStringLiteral("16 shades of gray"));
    EXPECT_EQ(ImageFormatStr(ifTrueColor), QStringLiteral("True color"));
    // An unknown format gives an empty name, while GetBitDepth throws for one: a depth feeds size
    // calculations and has no harmless substitute.
    EXPECT_EQ(ImageFormatStr(9), QString());
    const int depths[] = {1, 4, 8, 4, 8, 24};
    for (int f = 0; f < 6; ++f) EXPECT_EQ(GetBitDepth(f), depths[f]);
    EXPECT_EQ(Message([] { GetBitDepth(6); }), QStringLiteral("Internal error: Invalid image format"));
    for (TImageFormat f : AllFormats) {
        auto g = MakeImage(f, 2, 2);
        const TMaxLogPalette* def = DefaultPalette(f);
        if (f == ifTrueColor) {
            EXPECT_EQ(def, nullptr);
            EXPECT_EQ(g->Palette()->palNumEntries, 0);
        } else {
            // Compares the complete records, so the palette of a new image must match the default
            // in its unused entries too.
            EXPECT_EQ(std::memcmp(g->Palette(), def, sizeof(TMaxLogPalette)), 0) << int(f);
        }
    }
}

// ---- Pixel access --------------------------------------------------------------------------------------------------

TEST(DibPixels, ColoursMapToTheNearestEntry)
{
    // The entry closest to the written colour wins. Gray 40 lies between 34 and 51, at distances 6
    // and 11, so it becomes entry 2. Gray 127 is 127 from black and 128 from white, so 127 turns
    // black and 128 white. For (10, 20, 30) the gray with the smallest sum of squares is the
    // average, 20.
    struct {
        TImageFormat Format;
        TRgb Written, Read;
        int Index;
    } cases[] = {
        {ifColor16, MakeRgb(200, 0, 0), MakeRgb(170, 0, 0), 4},
        {ifBlackWhite, MakeRgb(127, 127, 127), CBlackRgb, 0},
        {ifBlackWhite, MakeRgb(128, 128, 128), CWhiteRgb, 1},
        {ifGray16, MakeRgb(40, 40, 40), MakeRgb(34, 34, 34), 2},
        {ifGray256, MakeRgb(10, 20, 30), MakeRgb(20, 20, 20), 20},
        {ifColor256, MakeRgb(250, 5, 5), MakeRgb(255, 0, 0), 40},
    };
    for (const auto& c : cases) {
        auto g = MakeImage(c.Format, 3, 3);
        g->SetRGB(1, 2, c.Written);
        EXPECT_EQ(g->GetRGB(1, 2), c.Read) << ImageFormatStr(c.Format).toStdString();
        EXPECT_EQ(g->GetPaletteIndex(1, 2), c.Index);
    }
}

TEST(DibPixels, TrueColourHasNoPalette)
{
    auto g = MakeImage(ifTrueColor, 2, 2);
    EXPECT_EQ(Message([&] { g->GetPaletteIndex(0, 0); }), QStringLiteral("The image does not have a palette"));
    EXPECT_EQ(Message([&] { g->SetPaletteIndex(0, 0, 1); }), QStringLiteral("The image does not have a palette"));
    // The filler byte is never written.
    g->SetRGB(0, 0, TRgb{1, 2, 3, 99});
    EXPECT_EQ(g->GetRGB(0, 0), (TRgb{1, 2, 3, 0}));
    // Pixels are three bytes wide, so byte 3 is already the blue of pixel 1. Storing the whole
    // four-byte TRgb would have put the 99 there.
    EXPECT_EQ(g->ScanLine(0)[3], 0);
}

TEST(DibPixels, FillAndRows)
{
    for (TImageFormat f : AllFormats) {
        // Nine pixels leave the last byte of a row partly used at 1 and 4 bits, which is where a
        // fill or a row reader working in whole bytes tends to go wrong.
        auto g = MakeImage(f, 9, 4);
        g->Fill(CWhiteRgb);
        std::vector<TRgb> row(9);
        for (int y = 0; y < 4; ++y) {
            g->ReadRgbRow(y, row.data());
            for (int x = 0; x < 9; ++x) {
                EXPECT_EQ(row[x], CWhiteRgb) << int(f);
                EXPECT_EQ(g->GetRGB(x, y), CWhiteRgb);
            }
        }
    }
    TDibGraphic empty;
    empty.Fill(CWhiteRgb);  // nothing to do
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(DibPixels, GraphicsIdentical)
{
    auto a = MakeImage(ifTrueColor, 4, 4), b = MakeImage(ifTrueColor, 4, 5);
    // Different heights alone make two images unequal, even though both are entirely black.
    EXPECT_FALSE(GraphicsIdentical(*a, *b));
    b = MakeImage(ifColor256, 4, 4);
    a->Fill(MakeRgb(255, 0, 0));
    b->Fill(MakeRgb(255, 0, 0));
    EXPECT_TRUE(GraphicsIdentical(*a, *b));  // formats may differ
    // A single step of blue in one pixel is enough to make the images differ: the comparison has
    // no tolerance.
    a->SetRGB(3, 2, MakeRgb(255, 0, 1));
    EXPECT_FALSE(GraphicsIdentical(*a, *b));
}

TEST(DibPixels, SwapRedBlue)
{
    uint8_t row[] = {1, 2, 3, 4, 5, 6, 7, 8};
    SwapRedBlue(row, sizeof row);
    const uint8_t expected[] = {3, 2, 1, 6, 5, 4, 7, 8};
    EXPECT_EQ(std::memcmp(row, expected, sizeof row), 0);
}

// Every length from empty to several wide steps, at odd offsets: the first and third byte of each whole
// group of three change places, an incomplete last group and the bytes around the buffer stay.
TEST(DibPixels, SwapRedBlueOverManyLengthsAndOffsets)
{
    for (size_t offset : {0, 1, 5})
        for (size_t length = 0; length <= 150; ++length) {
            // The buffer has offset bytes in front and four behind, which act as guards against
            // writes outside the range given.
            std::vector<uint8_t> bytes(length + offset + 4);
            // As 7 and 256 share no factor and the buffer has at most 159 bytes, no value occurs
            // twice, so any byte moved to a wrong place shows up.
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 1);
            std::vector<uint8_t> expected = bytes;
            // Written as i + 3 <= length because length - 3 would wrap round to a huge unsigned
            // value for lengths below 3.
            for (size_t i = 0; i + 3 <= length; i += 3) std::swap(expected[offset + i], expected[offset + i + 2]);
            SwapRedBlue(bytes.data() + offset, length);
            EXPECT_EQ(bytes, expected) << "length " << length << ", offset " << offset;
        }
}

TEST(DibPixels, PaletteHandleFollowsThePalette)
{
    auto g = MakeImage(ifColor16, 2, 2);
    ASSERT_EQ(g->PaletteHandle().size(), 16);
    EXPECT_EQ(g->PaletteHandle()[4], qRgb(170, 0, 0));
    // The handle was already built by the reads above. It is dropped before the palette is edited
    // in place, so that the next PaletteHandle call builds it from the new entry.
    g->DestroyOptimizedPalette();
    g->Palette()->palPalEntry[4] = {1, 1, 1, 0};
    EXPECT_EQ(g->PaletteHandle()[4], qRgb(1, 1, 1));
    EXPECT_TRUE(MakeImage(ifTrueColor, 2, 2)->PaletteHandle().isEmpty());
}

// ---- The converter ----------------------------------------------------------------------------------------------------

TEST(RgbToPaletteConverter, CachesBySlot)
{
    TMaxLogPalette p;
    SetColor256Palette(p);
    TRgbToPaletteConverter c(&p);
    const TRgb color = MakeRgb(100, 150, 200);
    const uint16_t first = c.GetIndex(color);
    EXPECT_EQ(c.GetIndex(color), first);
    EXPECT_EQ(c.Misses(), 1u);
    EXPECT_EQ(c.Hits(), 1u);
    // Two colours 1020 apart share a slot: they evict each other, results stay right.
    const TRgb other = TRgb::FromInteger(color.AsInteger() + 1020);
    const uint16_t second = c.GetIndex(other);
    EXPECT_EQ(c.GetIndex(color), first);
    EXPECT_EQ(c.GetIndex(other), second);
    // The first lookup of color missed and the second hit. After that other, color and other again
    // each find the slot taken by the opposite colour, which adds three misses to the first one.
    EXPECT_EQ(c.Misses(), 4u);
}

TEST(RgbToPaletteConverter, NearestFirstAndEmpty)
{
    TMaxLogPalette p;
    SetBWPalette(p);
    TRgbToPaletteConverter c(&p);
    EXPECT_EQ(c.GetIndex(MakeRgb(127, 127, 127)), 0);
    EXPECT_EQ(c.GetIndex(MakeRgb(128, 128, 128)), 1);
    TMaxLogPalette same{};
    same.palNumEntries = 3;  // three equal black entries: the first wins
    EXPECT_EQ(TRgbToPaletteConverter(&same).GetIndex(MakeRgb(9, 9, 9)), 0);
    TMaxLogPalette empty{};
    // With no entries to compare, the answer is index 0 rather than an error, so callers need no
    // special case for an empty palette.
    EXPECT_EQ(TRgbToPaletteConverter(&empty).GetIndex(CWhiteRgb), 0);
}

// ---- Assign ----------------------------------------------------------------------------------------------------------

namespace {

// A graphic of another kind: draws a red square in the middle of its rectangle.
class TSquareGraphic : public TGraphic {
    BRS_CLASS(TSquareGraphic, TGraphic)
public:
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void Draw(QPainter& canvas, const QRect& r) override
    {
        // For the 8 x 6 graphic this fills 4 x 2 pixels: x from 2 to 5 and y from 2 to 3. The
        // pixels checked after Assign lie on both sides of that edge.
        canvas.fillRect(QRect(r.left() + 2, r.top() + 2, r.width() - 4, r.height() - 4), QColor(255, 0, 0));
    }
    void LoadFromStream(QIODevice&) override {}
    void SaveToStream(QIODevice&) override {}

protected:
    bool GetEmpty() const override { return false; }
    int GetWidth() const override { return 8; }
    int GetHeight() const override { return 6; }
};

}  // namespace

BRS_PUBLISHED(TSquareGraphic)
namespace brs::test {
BRS_PUBLISHED(TKeptFormatGraphic)
}

TEST(DibAssign, BetweenFormatsCopiesImageAndSettings)
{
    for (TImageFormat f : AllFormats) {
        auto source = MakeImage(f, 7, 5, 150);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) source->SetRGB(x, y, MakeRgb(x * 40, y * 60, 90));
        source->SetImageDelay(40);
        // Set to 0 after creation, since passing 0 to NewImage would pick the default instead.
        // Assign must carry the 0 over without that replacement.
        source->SetYDotsPerInch(0);
        source->SetMultiLoad(true);
        TDibGraphic copy;
        // The target starts with another size and, for the palette formats, another layout, so
        // Assign has to replace both rather than reuse what is there.
        copy.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
        copy.Assign(source.get());
        EXPECT_EQ(copy.ImageFormat(), f);
        EXPECT_EQ(copy.ScanLineSize(), source->ScanLineSize());
        EXPECT_TRUE(GraphicsIdentical(copy, *source)) << ImageFormatStr(f).toStdString();
        // Compares whole strides, so the padding bytes must agree as well as the pixels.
        EXPECT_EQ(std::memcmp(copy.Bits(), source->Bits(), 5 * source->ScanLineSize()), 0);
        EXPECT_EQ(std::memcmp(copy.Palette(), source->Palette(), sizeof(TMaxLogPalette)), 0);
        EXPECT_EQ(copy.XDotsPerInch(), 150);
        EXPECT_EQ(copy.YDotsPerInch(), 0);  // stays 0 rather than the screen's
        EXPECT_EQ(copy.ImageDelay(), 40);
        EXPECT_FALSE(copy.MultiLoad());  // settings are not copied
    }
}

TEST(DibAssign, NilEmptiesImageAndFrames)
{
    auto g = MakeImage(ifGray256, 3, 3);
    g->AddFrame(MakeImage(ifGray256, 1, 1));
    g->Assign(nullptr);
    EXPECT_TRUE(g->IsEmpty());
    EXPECT_EQ(g->FrameCount(), 0);
}

TEST(DibAssign, FramesBecomePlainCopies)
{
    TDibGraphic source;
    source.NewImage(2, 2, ifTrueColor, nullptr, 0, 0);
    for (int i = 1; i <= 3; ++i) {
        auto frame = MakeImage(ifColor16, i, i);
        frame->Fill(MakeRgb(0, 0, 170));
        source.AddFrame(std::move(frame));
    }
    TDibGraphic copy;
    // The target has a frame of its own, which must be gone afterwards: the count has to be 3, not
    // 4.
    copy.AddFrame(MakeImage(ifGray16, 9, 9));
    copy.Assign(&source);
    ASSERT_EQ(copy.FrameCount(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(&copy.Frames(i)->ClassType(), &TDibGraphic::StaticClass());
        // The frames must be separate objects, because each graphic owns its frames and would
        // otherwise free the same one twice.
        EXPECT_NE(copy.Frames(i), source.Frames(i));
        EXPECT_EQ(copy.Frames(i)->Width(), i);
        EXPECT_TRUE(GraphicsIdentical(*copy.Frames(i), *source.Frames(i)));
    }
}

TEST(DibAssign, FromItselfOrItsOwnFrameKeepsThePixels)
{
    auto g = MakeImage(ifTrueColor, 3, 3);
    g->Fill(MakeRgb(1, 2, 3));
    // Clearing the target before reading the source would lose the pixels here, since both are the
    // same object.
    g->Assign(g.get());
    EXPECT_EQ(g->GetRGB(2, 2), MakeRgb(1, 2, 3));

    auto frame = MakeImage(ifGray256, 4, 4);
    frame->Fill(MakeRgb(77, 77, 77));
    g->AddFrame(std::move(frame));
    g->AddFrame(MakeImage(ifGray256, 1, 1));
    // The source belongs to the target and is destroyed when the old frames are removed, so its
    // pixels must be taken over before that happens.
    g->Assign(g->Frames(1));
    EXPECT_EQ(g->Width(), 4);
    EXPECT_EQ(g->GetRGB(0, 0), MakeRgb(77, 77, 77));
    EXPECT_EQ(g->FrameCount(), 0);  // the frame had no frames of its own
}

TEST(DibAssign, IntoAClassThatKeepsItsOwnFormatCopiesColours)
{
    // The bytes of one layout never land in the memory of another: each pixel gets the nearest colour.
    struct {
        TImageFormat Source, Kept;
    } cases[] = {{ifTrueColor, ifBlackWhite}, {ifTrueColor, ifGray256}, {ifColor256, ifGray16},
                 {ifBlackWhite, ifTrueColor}, {ifGray16, ifColor256}};
    for (const auto& c : cases) {
        // At 37 pixels the strides differ widely: 8 bytes for black and white, 20 for 4 bits, 40
        // for 8 bits and 112 for true colour. Copying raw rows would therefore overrun the smaller
        // layouts. Only black and white are drawn, as each palette holds both exactly, so the
        // comparison after conversion can demand equality.
        auto source = MakeImage(c.Source, 37, 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 37; ++x) source->SetRGB(x, y, (x + y) % 3 ? CWhiteRgb : CBlackRgb);
        test::TKeptFormatGraphic copy;
        // Kept has to be set before Assign, which asks the target for its format while it builds
        // the new image.
        copy.Kept = c.Kept;
        copy.Assign(source.get());
        const std::string what = ImageFormatStr(c.Source).toStdString() + " into " + ImageFormatStr(c.Kept).toStdString();
        EXPECT_EQ(copy.ImageFormat(), c.Kept) << what;
        EXPECT_TRUE(GraphicsIdentical(copy, *source)) << what;
    }
}

TEST(DibAssign, FromAnotherGraphicDrawsOnBlack)
{
    TSquareGraphic square;
    TDibGraphic g;
    g.NewImage(2, 2, ifGray16, nullptr, 0, 0);
    g.AddFrame(MakeImage(ifGray16, 1, 1));
    g.Assign(&square);
    // A graphic of another class offers no pixel layout to copy, so the target gives up its 16
    // grays and becomes true colour, in which the drawing keeps its colours.
    EXPECT_EQ(g.ImageFormat(), ifTrueColor);
    EXPECT_EQ(g.Width(), 8);
    EXPECT_EQ(g.Height(), 6);
    EXPECT_EQ(g.FrameCount(), 0);
    EXPECT_EQ(g.GetRGB(0, 0), CBlackRgb);
    EXPECT_EQ(g.GetRGB(2, 2), MakeRgb(255, 0, 0));
    EXPECT_EQ(g.GetRGB(5, 3), MakeRgb(255, 0, 0));
    EXPECT_EQ(g.GetRGB(6, 3), CBlackRgb);
}

TEST(DibAssign, ToSomethingElseRaises)
{
    auto g = MakeImage(ifTrueColor, 2, 2);
    TStringList list;
    // The list cannot take a graphic and the graphic cannot turn itself into a list, so the
    // attempt ends in an error naming both classes.
    EXPECT_EQ(Message([&] { list.Assign(g.get()); }), QStringLiteral("Cannot assign a TDibGraphic to a TStringList"));
    TDibGraphic other;
    g->AssignTo(&other);
    EXPECT_EQ(other.Width(), 2);
}

// ---- Frames and loading -----------------------------------------------------------------------------------------------

namespace {

// A test format: "PAGES n" then nothing; page k is a 2 x 1 gray image of level 10k.
class TPagesGraphic : public TDibGraphic {
    BRS_CLASS(TPagesGraphic, TDibGraphic)
public:
    int GetImageCount(QIODevice& s) override
    {
        // Uses peek so that the stream position stays where it was and the header can still be
        // read by the load that follows. A stream without the header, or with no valid number
        // after it, counts as 0 pages.
        const QByteArray head = s.peek(16);
        return head.startsWith("PAGES ") ? head.mid(6).trimmed().toInt() : 0;
    }
    void SingleLoadFromStream(QIODevice& s, int page) override
    {
        // Each load consumes the 16-byte header, which is all that Pages writes. Whoever loads
        // several pages must therefore return to the start before each one, or the second read
        // finds nothing and throws.
        if (!s.read(16).startsWith("PAGES ")) throw EVavuvuroError(QStringLiteral("Not a pages file"));
        NewImage(2, 1, ifGray256, nullptr, 0, 0);
        Fill(MakeRgb(10 * page, 10 * page, 10 * page));
    }
    // Appends "+" and fails when asked to.
    void AppendToStream(QIODevice& s) override
    {
        s.seek(s.size());
        // The byte is written before the failure, so a failed append leaves partial output behind.
        // That is what AppendToFile must keep away from the real file.
        s.write("+");
        if (FailAppend) throw EVavuvuroError(QStringLiteral("append failed"));
    }
    void SaveToStream(QIODevice& s) override
    {
        s.write("PAGES 1\n");
        if (FailAppend) throw EVavuvuroError(QStringLiteral("save failed"));
    }
    // Also makes SaveToStream fail, despite its name.
    bool FailAppend = false;
};

// Pads the number to 10 characters, which with the 6 of the prefix makes the 16 bytes that the
// reader takes at once.
QByteArray Pages(int n) { return QByteArray("PAGES ") + QByteArray::number(n).leftJustified(10, ' '); }

// Reading red alone is enough, because the images measured with it are gray.
int Level(const TDibGraphic& g) { return g.GetRGB(0, 0).Red; }

}  // namespace

BRS_PUBLISHED(TPagesGraphic)

TEST(DibFrames, CurrentFrameRules)
{
    TDibGraphic g;
    EXPECT_EQ(g.CurrentFrame(), -1);
    EXPECT_EQ(Message([&] { g.SetCurrentFrame(0); }), QStringLiteral("Frame 0 does not exist"));
    EXPECT_EQ(Message([&] { g.Frames(1); }), QStringLiteral("Frame 1 does not exist"));
    // An unchanged value returns before the check that the frame exists; otherwise -1 would be
    // refused like 0.
    g.SetCurrentFrame(-1);  // the current value: nothing happens
    for (int i = 1; i <= 2; ++i) {
        auto f = MakeImage(ifGray256, 3, 3);
        f->Fill(MakeRgb(i, i, i));
        g.AddFrame(std::move(f));
    }
    int changes = 0;
    g.OnChange = TNotifyEvent::FromFunction([&](TPersistent*) { ++changes; }, &changes);
    // Frame numbers start at 1. Selecting one copies its pixels into the graphic, which had no
    // image until now, and notifies once; selecting it again does neither.
    g.SetCurrentFrame(2);
    EXPECT_EQ(Level(g), 2);
    EXPECT_EQ(changes, 1);
    g.SetCurrentFrame(2);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(Message([&] { g.SetCurrentFrame(3); }), QStringLiteral("Frame 3 does not exist"));
    // The refused request leaves the earlier selection in force.
    EXPECT_EQ(g.CurrentFrame(), 2);
}

TEST(DibLoading, MultiLoadMakesFramesAndReplacesEarlierOnes)
{
    TPagesGraphic g;
    g.SetMultiLoad(true);
    g.SetAnimated(true);
    // Starts as true so that the first round fails if OnChange never fires. The handler overwrites
    // it each time, so the value tested is the one at the last change: Animated may only come back
    // after that.
    bool animatedDuringLoad = true;
    g.OnChange = TNotifyEvent::FromFunction([&](TPersistent*) { animatedDuringLoad = g.Animated(); }, &g);
    // The second round loads 4 pages over the 3 frames of the first, so a count of 7 would mean
    // that the old frames were kept.
    for (int round = 0; round < 2; ++round) {
        QBuffer buffer;
        buffer.setData(Pages(3 + round));
        buffer.open(QIODevice::ReadOnly);
        g.LoadFromStream(buffer);
        ASSERT_EQ(g.FrameCount(), 3 + round);
        for (int i = 1; i <= g.FrameCount(); ++i) {
            EXPECT_EQ(&g.Frames(i)->ClassType(), &TPagesGraphic::StaticClass());
            EXPECT_EQ(Level(*g.Frames(i)), 10 * i);
        }
        EXPECT_EQ(g.CurrentFrame(), 1);
        EXPECT_EQ(Level(g), 10);
        EXPECT_TRUE(g.Animated());
        EXPECT_FALSE(animatedDuringLoad);
    }
}

TEST(DibLoading, SinglePageStreamLoadsImageToLoad)
{
    TPagesGraphic g;
    g.SetMultiLoad(true);
    // The stream holds one page, so no frames are made and MultiLoad is switched off. The number 4
    // still goes to SingleLoadFromStream unchanged, which gives level 10 * 4 = 40.
    g.SetImageToLoad(4);
    QBuffer buffer;
    buffer.setData(Pages(1));
    buffer.open(QIODevice::ReadOnly);
    g.LoadFromStream(buffer);
    EXPECT_FALSE(g.MultiLoad());
    EXPECT_EQ(g.FrameCount(), 0);
    EXPECT_EQ(Level(g), 40);
}

TEST(DibLoading, FailedLoadRestoresAnimated)
{
    TPagesGraphic g;
    g.SetAnimated(true);
    QBuffer buffer;
    buffer.setData("garbage");
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(Message([&] { g.LoadFromStream(buffer); }), QStringLiteral("Not a pages file"));
    // Animated is suspended while loading, so it must be restored on the way out of an exception
    // too, not just after success.
    EXPECT_TRUE(g.Animated());
}

TEST(DibStreams, BaseClassSavesNothingAndCannotAppend)
{
    auto g = MakeImage(ifTrueColor, 2, 2);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    g->SaveToStream(buffer);
    EXPECT_EQ(buffer.size(), 0);
    EXPECT_EQ(Message([&] { g->AppendToStream(buffer); }),
              QStringLiteral("The TDibGraphic format does not support multiple images"));
    EXPECT_FALSE(g->IsValidStream(buffer));
    // The base class answers 1 without looking at the stream, which is empty here, although
    // IsValidStream rejects the same stream.
    EXPECT_EQ(g->GetImageCount(buffer), 1);
}

TEST(DibStreams, SaveImagesToStreamSavesThenAppends)
{
    TPagesGraphic g;
    std::vector<std::unique_ptr<TDibGraphic>> kept;
    int freed = 0;
    const auto pages = TGetGraphicMethod::FromFunction(
        [&](int n, bool& free) -> TDibGraphic* {
            auto page = MakeImage(ifGray256, n, 1);
            // Setting free hands the page to the caller, which must then delete it. Page 2 stays
            // owned by kept, so deleting it as well would free it twice.
            free = n != 2;
            if (!free) {
                kept.push_back(std::move(page));
                return kept.back().get();
            }
            ++freed;
            return page.release();
        },
        &g);
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    g.SaveImagesToStream(buffer, 3, pages);
    // The first page goes through SaveToStream and the other two through AppendToStream, which
    // adds one plus sign each.
    EXPECT_EQ(buffer.data(), QByteArray("PAGES 1\n++"));
    EXPECT_EQ(g.Width(), 3);  // the last page
    // Counts the pages handed over with free set, which are 1 and 3.
    EXPECT_EQ(freed, 2);
    EXPECT_EQ(kept.size(), 1u);
}

TEST(DibFiles, AppendToFileReplacesTheFileOnlyWhenComplete)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("pages.pg"));
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PAGES 1\n");
    f.close();

    TPagesGraphic g;
    g.AppendToFile(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PAGES 1\n+"));
    f.close();

    // From here an append writes its plus sign and then throws. The file must still end in a
    // single plus, so the work has to be done on a copy that takes the file's place only after
    // success.
    g.FailAppend = true;
    EXPECT_EQ(Message([&] { g.AppendToFile(name); }), QStringLiteral("append failed"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PAGES 1\n+"));
    f.close();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left

    const QString missing = dir.filePath(QStringLiteral("missing.pg"));
    EXPECT_TRUE(Message([&] { g.AppendToFile(missing); }).startsWith(QStringLiteral("Cannot open file")));
    // Appending needs an existing file, and the failed attempt must not leave an empty one behind.
    EXPECT_FALSE(QFile::exists(missing));
}

TEST(DibFiles, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.pg"));
    TPagesGraphic g;
    g.SaveToFile(name);
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PAGES 1\n"));
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    g.FailAppend = true;
    EXPECT_EQ(Message([&] { g.SaveToFile(name); }), QStringLiteral("save failed"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PAGES 1\n"));
    // Only the saved file may remain: a temporary file left by the failed save would raise the
    // count to 2.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // FailAppend is still set, so getting this message rather than "save failed" shows that the
    // missing folder is noticed before any image data is written.
    EXPECT_TRUE(Message([&] { g.SaveToFile(dir.filePath(QStringLiteral("no/such/folder/x.pg"))); })
                    .startsWith(QStringLiteral("Cannot create file")));
}

// ---- Published properties -------------------------------------------------------------------------------------------------

TEST(DibProperties, PublishedForScriptsAndStreams)
{
    TDibGraphic g;
    EXPECT_EQ(GetPropValue(g, QStringLiteral("ImageDelay")).ToInt(), 200);
    EXPECT_EQ(GetPropValue(g, QStringLiteral("ImageToLoad")).ToInt(), 1);
    // An enumeration value is read as its name, so renaming the enumerator changes what scripts
    // and stored properties see.
    EXPECT_EQ(GetPropValue(g, QStringLiteral("TransparentPixel")).ToString(), QStringLiteral("tpBottomLeft"));
    SetPropValue(g, QStringLiteral("MultiLoad"), Variant(true));
    EXPECT_TRUE(g.MultiLoad());
    // ScanLineSize can be read but not set, since it follows from the width and format. Writing it
    // by name must throw instead of being ignored.
    EXPECT_THROW(SetPropValue(g, QStringLiteral("ScanLineSize"), Variant(4)), EPropertyError);
    EXPECT_NE(TDibGraphic::StaticClass().FindProperty(QStringLiteral("Width")), nullptr);
}
