// The GIF support routines (sub-block strings, row arithmetic, the DIB writer) and colour reduction:
// lookups, the first rows of every ditherer against hand-worked values, the octree and ReduceBitmapColors.
#include "GifTestSupport.h"
#include "ImagingTestUtil.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace brs {
namespace {

using test::Message;

// ---- Support routines ----------------------------------------------------------------------------

TEST(GifSupport, SubBlockStringsSplitAt255AndReadBackOneStringPerBlock)
{
    TStringList lines;
    lines.Add("ab");
    lines.Add(QString(300, 'x'));
    // An empty string must add no bytes: a block of length zero would be read as the end of the
    // list.
    lines.Add("");
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    WriteSubBlockStrings(out, lines);
    // The 300 characters become blocks of 255 and 45, and one zero byte ends the whole list.
    QByteArray expected;
    expected.append(char(2)).append("ab").append(char(255)).append(QByteArray(255, 'x'));
    expected.append(char(45)).append(QByteArray(45, 'x')).append(char(0));
    EXPECT_EQ(out.data(), expected);

    QByteArray bytes = out.data();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TStringList back;
    ReadSubBlockStrings(in, back);
    // Nothing in the data marks the 45 characters as a continuation, so the long string comes back
    // as two.
    EXPECT_EQ(back.List(), QStringList({"ab", QString(255, 'x'), QString(45, 'x')}));
}

TEST(GifSupport, SubBlockStringsOfAnEmptyOrShortStream)
{
    QByteArray empty;
    QBuffer e(&empty);
    e.open(QIODevice::ReadOnly);
    TStringList lines;
    // The old entry shows that reading clears the list even when the stream has nothing to give.
    lines.Add("old");
    ReadSubBlockStrings(e, lines);
    EXPECT_EQ(lines.Count(), 0);

    // The length byte promises five bytes and two follow. The literal is split because a and b are
    // hex digits and would join the escape.
    QByteArray shortBlock("\x05" "ab", 3);
    QBuffer s(&shortBlock);
    s.open(QIODevice::ReadOnly);
    EXPECT_EQ(Message([&] { ReadSubBlockStrings(s, lines); }), "Premature end of data");
}

TEST(GifSupport, RowBytesAndBitsForColors)
{
    // Bits are rounded up to the alignment and then divided by 8: 3 * 24 = 72 becomes 96 bits, or
    // 12 bytes, and 9 bits aligned to 8 become 16, or 2 bytes.
    EXPECT_EQ(AlignedRowBytes(3, 24, 32), 12);
    EXPECT_EQ(AlignedRowBytes(5, 8, 32), 8);
    EXPECT_EQ(AlignedRowBytes(9, 1, 8), 2);
    // The result is the smallest n with 2^n at least the count, so 129 needs 8 and 257 needs 9. A
    // single colour still takes one bit, and no colours take none.
    const std::pair<int, int> bits[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {129, 8}, {256, 8}, {257, 9}};
    for (auto [colors, n] : bits)
        EXPECT_EQ(BitsForColorCount(colors), n) << colors;
}

TEST(GifSupport, WriterHeaderOverA16EntryPalette)
{
    TMaxLogPalette palette;
    palette.palVersion = 0x300;
    palette.palNumEntries = 16;
    for (int i = 0; i < 16; ++i)
        palette.palPalEntry[i] = {uint8_t(i * 16), uint8_t(i), 200, 0};
    TBitmap bitmap;
    TDIBWriter writer(bitmap, pf8bit, 5, 3, &palette);
    // Written through the writer and read back from the bitmap below, which shows that row 0 is
    // the same row in both.
    writer.ScanLine(0)[4] = 7;
    const TBitmapInfoHeader& h = writer.Info().bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 5);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 8);
    // An 8-bit picture gets a full table of 256 entries though the palette has 16. The palette's
    // own size is kept in biClrImportant.
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 16u);
    // 40 header bytes and 256 entries of 4 bytes.
    EXPECT_EQ(writer.InfoSize(), 1064);
    // Entry 3 was given red 3 * 16 = 48.
    EXPECT_EQ(writer.Info().bmiColors[3].rgbRed, 48);
    EXPECT_EQ(writer.Info().bmiColors[3].rgbBlue, 200);
    for (int i = 16; i < 256; ++i)
        EXPECT_EQ(writer.Info().bmiColors[i].rgbRed + writer.Info().bmiColors[i].rgbGreen +
                      writer.Info().bmiColors[i].rgbBlue, 0);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_EQ(bitmap.ColorTable().size(), 256);
    EXPECT_EQ(bitmap.ScanLine(0)[4], 7);
    EXPECT_EQ(Message([&] { writer.ScanLine(3); }), "Scan line index out of range");
}

// Both refusals come from the constructor, before any row is asked for.
TEST(GifSupport, WriterRefusesFormatsAndEmptySizes)
{
    TBitmap bitmap;
    EXPECT_EQ(Message([&] { TDIBWriter(bitmap, pf4bit, 2, 2, nullptr); }), "Unsupported PixelFormat");
    EXPECT_EQ(Message([&] { TDIBWriter(bitmap, pf24bit, 0, 2, nullptr); }), "Invalid image dimensions");
}

// ---- Lookups ---------------------------------------------------------------------------------------

TEST(GifColorLookup, WebIndexAndGrayAndMonochrome)
{
    uint8_t r, g, b;
    TNetscapeColorLookup web;
    // The results fit (v + 3) div 51 for a channel's step: 48 gives 1, 98 gives 1 and 99 gives 2,
    // so the index is 1 * 36 + 1 * 6 + 2 = 44. This is not rounding to the nearest step, which
    // would take 98 to 2.
    EXPECT_EQ(web.MapColor(48, 98, 99, r, g, b), 44);
    EXPECT_EQ(std::tuple(r, g, b), std::tuple(51, 51, 102));
    EXPECT_EQ(web.MapColor(47, 252, 255, r, g, b), 0 * 36 + 5 * 6 + 5);
    TGrayScaleLookup gray;
    EXPECT_EQ(gray.MapColor(255, 255, 255, r, g, b), 255);
    // Red weighs 77 of 256, so 7700 >> 8 gives 30.
    EXPECT_EQ(gray.MapColor(100, 0, 0, r, g, b), 100 * 77 >> 8);
    TMonochromeLookup mono;
    EXPECT_EQ(mono.MapColor(127, 127, 127, r, g, b), 0);  // exactly 32512
    // One more step of red passes the threshold, which itself still counts as black.
    EXPECT_EQ(mono.MapColor(128, 127, 127, r, g, b), 1);
    EXPECT_EQ(r, 255);
}

TEST(GifColorLookup, FastLookupKeepsTheFirstAnswerOfA5BitKey)
{
    TMaxLogPalette p;
    p.palNumEntries = 3;
    p.palPalEntry[0] = {0, 0, 0, 0};
    p.palPalEntry[1] = {7, 7, 7, 0};     // same key as entry 0: entry 0 keeps the cell
    p.palPalEntry[2] = {100, 100, 100, 0};
    TFastColorLookup lookup(&p);
    EXPECT_EQ(lookup.ColorCount, 3);
    uint8_t r, g, b;
    // 6 lies nearer to entry 1, but 6 and 7 both have the key 0 that entry 0 holds.
    EXPECT_EQ(lookup.MapColor(6, 6, 6, r, g, b), 0);
    // 60 is 40 away from 100 and 53 away from 7, so entry 2 is found and kept for the key 60 >> 3
    // = 7.
    EXPECT_EQ(lookup.MapColor(60, 60, 60, r, g, b), 2);
    EXPECT_EQ(lookup.MapColor(56, 56, 56, r, g, b), 2);  // same key as (60, 60, 60)
    EXPECT_EQ(r, 100);
    EXPECT_EQ(TFastColorLookup(nullptr).ColorCount, 0);
}

// ---- Ditherers ---------------------------------------------------------------------------------------

// Black and white through the fast lookup, remembering every corrected colour it is asked for.
class TRecordingLookup : public TFastColorLookup {
public:
    TRecordingLookup() : TFastColorLookup(&Palette()) {}
    // The base class is constructed before the members, so the palette is a static that exists by
    // then and outlives the lookup.
    static const TMaxLogPalette& Palette()
    {
        static const TMaxLogPalette p = MakeBlackWhitePalette();
        return p;
    }
    uint8_t MapColor(uint8_t Red, uint8_t Green, uint8_t Blue, uint8_t& R, uint8_t& G, uint8_t& B) override
    {
        // Red alone is enough, because the test feeds grays.
        Asked.push_back(Red);
        return TFastColorLookup::MapColor(Red, Green, Blue, R, G, B);
    }
    std::vector<int> Asked;
};

struct TDitherCase {
    TDiffusionKind Kind;
    // Values after the diffused error is added, before they are mapped to black or white.
    std::vector<int> FirstRow;
    std::vector<int> SecondRow;  // right to left; empty when not worked out
};

// Rows of gray 100, three wide, mapped onto black and white.
TEST(GifDither, FirstRowsAgainstHandWorkedValues)
{
    // Floyd-Steinberg: 100 goes to black and leaves an error of 100, of which 7/16 gives 144. That
    // goes to white with error -111, and 7/16 of it brings the third pixel to 52. Burkes: 8/32 of
    // 100 gives 125, then 8/32 of 125 and 4/32 of 100 add 44 and give 144.
    const TDitherCase cases[] = {
        {dkNone, {100, 100, 100}, {100, 100, 100}},
        {dkFloydSteinberg, {100, 144, 52}, {100, 153, 38}},
        {dkStucki, {100, 119, 132}, {}},
        {dkSierra, {100, 116, 128}, {}},
        {dkJarvisJudiceNinke, {100, 115, 127}, {}},
        {dkStevensonArce, {100, 100, 116}, {}},
        {dkBurkes, {100, 125, 144}, {95, 154, 120}},
    };
    for (const TDitherCase& c : cases) {
        TRecordingLookup lookup;
        // The ditherer works through this lookup, so the lookup is declared first and destroyed
        // last.
        auto ditherer = NewDitherer(c.Kind, 3, &lookup);
        uint8_t r, g, b;
        std::vector<int> columns;
        for (int row = 0; row < 2; ++row) {
            // Both ends are tested because the second row runs from right to left and leaves at
            // column -1.
            while (ditherer->CurrentColumn >= 0 && ditherer->CurrentColumn < ditherer->RowWidth) {
                columns.push_back(ditherer->CurrentColumn);
                ditherer->MapPixel(100, 100, 100, r, g, b);
            }
            ditherer->AdvanceRow();
        }
        EXPECT_EQ(columns, std::vector<int>({0, 1, 2, 2, 1, 0})) << c.Kind;
        EXPECT_EQ(std::vector<int>(lookup.Asked.begin(), lookup.Asked.begin() + 3), c.FirstRow) << c.Kind;
        if (!c.SecondRow.empty())
            EXPECT_EQ(std::vector<int>(lookup.Asked.begin() + 3, lookup.Asked.end()), c.SecondRow) << c.Kind;
    }
}

// The source colours all lie on the web palette's steps of 51, so no pixel leaves an error and no
// ditherer may change its neighbours.
TEST(GifDither, PaletteColoursEverywhereGiveTheirIndexWithoutError)
{
    TBitmap bitmap;
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetSize(7, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 7; ++x) {
            uint8_t* p = bitmap.ScanLine(y) + 3 * x;
            // Rows hold blue, green, red. The remainder takes column 6 back to step 0.
            p[0] = uint8_t((x % 6) * 51);  // blue
            p[1] = uint8_t((y % 6) * 51);
            p[2] = 153;
        }
    for (TDiffusionKind kind : {dkFloydSteinberg, dkStucki, dkSierra, dkJarvisJudiceNinke, dkStevensonArce, dkBurkes}) {
        auto result = ReduceBitmapColors(bitmap, prWeb216, kind, 8);
        // Red 153 is step 3. At column 2, row 1 the index is 108 + 6 + 2 = 116.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 7; ++x)
                ASSERT_EQ(result->ScanLine(y)[x], 3 * 36 + (y % 6) * 6 + (x % 6)) << kind << " " << x << "," << y;
    }
}

// ---- Octree and stock palettes -------------------------------------------------------------------------

TEST(GifOctree, MergesTheNewestInteriorNodeOfTheDeepestLevelFirst)
{
    // Room for three leaves at eight bits a channel. Each pair of colours differs in the last blue
    // bit alone, so its two leaves share a parent on the deepest level.
    TColorQuantizer q(3, 8);
    q.AddColor(0, 0, 0);
    q.AddColor(0, 0, 1);
    q.AddColor(255, 255, 254);
    q.AddColor(255, 255, 255);  // four leaves: the node of the last two (made later) is merged
    const std::vector<TRgbQuad> table = q.FillColorTable();
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].rgbBlue, 0);
    EXPECT_EQ(table[1].rgbBlue, 1);
    EXPECT_EQ(table[2].rgbBlue, 254);  // (254 + 255) div 2
    EXPECT_EQ(table[2].rgbRed, 255);
}

// The bytes are blue, green, red, so the middle pixel is red. The copy of 9 bytes covers the
// single row and no padding.
TBitmap& ThreeColours(TBitmap& b)
{
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 1);
    const uint8_t colours[3][3] = {{0, 0, 0}, {0, 0, 255}, {255, 255, 255}};
    std::memcpy(b.ScanLine(0), colours, 9);
    return b;
}

TEST(GifReduce, OptimizedPalettes)
{
    TBitmap source;
    ThreeColours(source);
    // One reduction bit leaves room for two colours. With all three kept, entry 2 would be white
    // and not black.
    auto two = ReduceBitmapColors(source, prOptimized, dkNone, 1);
    EXPECT_EQ(two->PixelFormat(), pf8bit);
    EXPECT_EQ(two->ColorTable().size(), 256);
    EXPECT_EQ(two->ColorTable()[2], qRgb(0, 0, 0));  // entries beyond the palette are black

    source.SetPixelFormat(pf8bit);
    auto system = ReduceBitmapColors(source, prOptimizedSystem, dkNone, 8);
    // The reduction turns an 8-bit source into 24 bits in place, so a caller's bitmap can change
    // format.
    EXPECT_EQ(source.PixelFormat(), pf24bit);
    const TMaxLogPalette& stock = SystemDefaultPalette();
    for (int i = 0; i < 20; ++i) {
        const TPaletteEntry& e = stock.palPalEntry[i];
        // The first ten stock colours stay at 0 to 9 and the last ten move to the end: colour 10
        // goes to 246 and colour 19 to 255.
        EXPECT_EQ(system->ColorTable()[i < 10 ? i : 236 + i], qRgb(e.peRed, e.peGreen, e.peBlue)) << i;
    }
    EXPECT_EQ(system->ScanLine(0)[2], 10 + 2);  // white is the third leaf, after the stock entries
}

TEST(GifReduce, StockPalettesAndSimpleReductions)
{
    EXPECT_EQ(MakeWebPalette().palNumEntries, 216);
    EXPECT_EQ(MakeWebPalette().palPalEntry[44].peBlue, 102);
    EXPECT_EQ(MakeSystemGray4Palette().palPalEntry[2].peRed, 192);
    const TMaxLogPalette half = MakeHalftonePalette();
    EXPECT_EQ(half.palNumEntries, 256);
    EXPECT_EQ(half.palPalEntry[255].peRed, 255);
    // The colour cube starts after ten stock entries, and its last entry, 215, is white.
    EXPECT_EQ(half.palPalEntry[10 + 215].peGreen, 255);

    TBitmap white;
    white.SetPixelFormat(pf24bit);
    white.SetSize(1, 1);
    std::memset(white.ScanLine(0), 255, 3);
    // White is the last entry of the black and white, gray and 20-colour palettes alike, hence 1,
    // 255 and 19.
    EXPECT_EQ(ReduceBitmapColors(white, prBlackWhite, dkNone, 8)->ScanLine(0)[0], 1);
    EXPECT_EQ(ReduceBitmapColors(white, prGray256, dkFloydSteinberg, 8)->ScanLine(0)[0], 255);
    EXPECT_EQ(ReduceBitmapColors(white, prSystem20, dkNone, 8)->ScanLine(0)[0], 19);
    auto keep = ReduceBitmapColors(white, prKeepTrueColor, dkNone, 8);
    EXPECT_EQ(keep->PixelFormat(), pf24bit);
    EXPECT_EQ(keep->Pixel(0, 0), qRgb(255, 255, 255));
}

TEST(GifReduce, UnusableRequestsRaise)
{
    TBitmap source;
    ThreeColours(source);
    // The cast makes a value that the reduction does not handle; the next check does the same for
    // the dithering kind.
    EXPECT_EQ(Message([&] { ReduceBitmapColors(source, TPaletteReduction(10), dkNone, 8); }),
              "Unsupported color reduction method");
    EXPECT_EQ(Message([&] { ReduceBitmapColors(source, prWeb216, TDiffusionKind(7), 8); }),
              "Unsupported dithering method");
    EXPECT_EQ(Message([&] { ReduceBitmapColors(source, prCustomPalette, dkNone, 8, nullptr); }),
              "No colors to reduce to");
    TBitmap empty;
    // A bitmap that was given no size is refused before any palette work.
    EXPECT_EQ(Message([&] { ReduceBitmapColors(empty, prWeb216, dkNone, 8); }), "Invalid image dimensions");
    // ReductionBits beyond 8 is 8.
    EXPECT_EQ(ReduceBitmapColors(source, prOptimized, dkNone, 30)->ScanLine(0)[2], 2);
}

}  // namespace
}  // namespace brs
