// The GBM layer and the BMP, PCX, DCX and TGA format classes on files assembled byte by byte: handler
// choice and option words, BMP variants (RLE8, white-black 1 bit, resolution, the platform-bitmap
// fallback), PCX runs, short files, palettes and line sizes, TGA origins, runs and 16-bit pixels, the DCX
// page table, and failed loads that leave the graphic as it was.
#include "imaging/formats/bmp/EnBmpGr.h"
#include "imaging/formats/bmp/EnDcxGr.h"
#include "imaging/formats/bmp/EnTgaGr.h"
#include "FormatTestSupport.h"

#include <QtEndian>

namespace brs {
namespace {

using namespace brs::testing;
using brs::test::Message;

// ---- Byte assembly ------------------------------------------------------------------------------------

QByteArray Le16(uint32_t v) { return QByteArray(1, char(v)) + char(v >> 8); }
// The low half goes first, so 0x12345678 becomes the bytes 78 56 34 12.
QByteArray Le32(uint32_t v) { return Le16(v & 0xFFFF) + Le16(v >> 16); }
// Taking ints lets the tests write values above 127, such as 0xC6, without a cast, and zero bytes
// in the middle are kept, which a string literal would not ensure.
QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray a;
    for (int v : b)
        a.append(char(v));
    return a;
}

// A BMP with a 40-byte info header (or InfoExtra bytes more, e.g. bit-field masks), a colour table of
// 4-byte entries and the pixel data as given.
QByteArray Bmp(int w, int h, int bits, uint32_t compression, const QByteArray& table, const QByteArray& data,
               int32_t ppm = 0, const QByteArray& infoExtra = {})
{
    // The pixel offset counts everything in front of the data. With a palette of two entries and
    // no extra bytes it is 14 + 40 + 8 = 62.
    const uint32_t offset = 14 + 40 + infoExtra.size() + table.size();
    // The size field stays 40 even when extra bytes follow the header. A negative height passes
    // through uint32_t unchanged in its bits, so -2, meaning rows stored top-down, is written as
    // 0xFFFFFFFE. The same resolution is used for both axes.
    QByteArray info = Le32(40) + Le32(uint32_t(w)) + Le32(uint32_t(h)) + Le16(1) + Le16(bits) + Le32(compression) +
                      Le32(data.size()) + Le32(uint32_t(ppm)) + Le32(uint32_t(ppm)) + Le32(table.size() / 4) + Le32(0);
    return "BM" + Le32(offset + data.size()) + Le32(0) + Le32(offset) + info + infoExtra + table + data;
}

// A PCX header of 128 bytes.
QByteArray PcxHeader(int w, int h, int bitsPerPlane, int planes, int bytesPerLine, uint16_t dpi = 0)
{
    // The window holds the last column and row, not the size, so a width of 3 is written as 2. The
    // fields the tests touch later are the bits per plane at byte 3, the resolution at 12 and 14,
    // the 16-entry palette at 16, the planes at 65 and the bytes per line at 66.
    QByteArray a = Bytes({10, 5, 1, bitsPerPlane}) + Le16(0) + Le16(0) + Le16(w - 1) + Le16(h - 1) + Le16(dpi) +
                   Le16(dpi) + QByteArray(48, '\0') + Bytes({0, planes}) + Le16(bytesPerLine) + Le16(1);
    // The fields above take 70 bytes; zeros fill the rest, because the pixel data starts at byte
    // 128.
    a.resize(128, '\0');
    return a;
}

// The 8-bit PCX palette block: the marker and 256 grey triples.
QByteArray PcxGreyPalette(int marker = 12)
{
    // The marker is a parameter so that a test can write a wrong one. The block is 1 + 3 x 256 =
    // 769 bytes long and has to be the end of the file.
    QByteArray a(1, char(marker));
    for (int i = 0; i < 256; ++i)
        a += QByteArray(3, char(i));
    return a;
}

// The 18-byte TGA header, with no image ID. The colour map flag at byte 1 follows from MapLength,
// and the first map entry is always 0; a test that needs another one replaces the bytes
// afterwards. The depth is at byte 16 and the descriptor at 17.
QByteArray TgaHeader(int type, int w, int h, int depth, int descriptor = 0, int mapLength = 0, int entryBits = 0)
{
    return Bytes({0, mapLength ? 1 : 0, type}) + Le16(0) + Le16(mapLength) + Bytes({entryBits}) + Le16(0) +
           Le16(0) + Le16(w) + Le16(h) + Bytes({depth, descriptor});
}

// Loads the first page from bytes; a failed load throws, and the tests catch that with Message.
template <class G>
std::unique_ptr<G> Load(const QByteArray& bytes)
{
    return LoadPage<G>(bytes, 1);
}

TRgb Px(const TDibGraphic& g, int x, int y) { return g.GetRGB(x, y); }

// ---- The dispatch -----------------------------------------------------------------------------------------

TEST(GbmDispatch, GuessFiletypeByExtension)
{
    // The type is 0 for BMP, 1 for PCX and 2 for TGA. Only the part after the last dot of the last
    // path component counts, in any case, and both kinds of slash separate components:
    // "dir.pcx/file" has no extension.
    const struct {
        const char* Name;
        int Type;  // -1: no handler
    } cases[] = {
        {"File.bmp", 0}, {"x.RL8", 0}, {"File.PCX", 1}, {"page.pcc", 1}, {"a.b.tga", 2}, {"x.Vst", 2},
        {"noextension", -1}, {"dir.pcx/file", -1}, {"dir.pcx\\file", -1}, {"dir/file.pcx", 1}, {"file.", -1},
        {"file.png", -1},
    };
    for (const auto& c : cases) {
        int type = -1;
        const GBM_ERR rc = gbm_guess_filetype(QString::fromLatin1(c.Name), type);
        // The type is looked at only after success, so whatever a failing call leaves in it does
        // not matter.
        EXPECT_EQ(rc == GBM_ERR_OK ? type : -1, c.Type) << c.Name;
    }
}

TEST(GbmDispatch, OptionWordsAreWholeWordsInAnyCase)
{
    // A match must cover a whole word in both directions: "invert" does not hold "inv", and "inv"
    // does not hold "in". Commas, blanks and tabs separate words.
    const struct {
        const char* Options;
        const char* Word;
        bool Held;
    } cases[] = {
        {"INV,trunc", "inv", true}, {"INV,trunc", "trunc", true}, {"invert", "inv", false},
        {" a\tinv ", "inv", true},  {"", "inv", false},           {"inv", "in", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gbm_find_word(QString::fromLatin1(c.Options), QString::fromLatin1(c.Word)), c.Held)
            << c.Options << " / " << c.Word;
}

TEST(GbmDispatch, ProgressFiresOnChangeAndFirstAlways)
{
    std::vector<int> seen;
    // The callback is a plain function pointer, so the lambda captures nothing and reaches the
    // vector through the user pointer.
    TGbmProgress p([](int percent, void* user) { static_cast<std::vector<int>*>(user)->push_back(percent); }, &seen);
    // On a range of 0 to 10 the positions give 0, 0, 10, 10, 30, 100 and, capped, 100 again.
    // Repeats are not sent, which leaves 0, 10, 30, 100.
    for (int pos : {0, 0, 1, 1, 3, 10, 12})
        p.Report(pos, 0, 10);
    p.Report(5, 5, 5);  // empty range: 0
    EXPECT_EQ(seen, (std::vector<int>{0, 10, 30, 100, 0}));
}

TEST(GbmDispatch, EntriesWithoutArgumentsFailWithoutCallingTheHandler)
{
    GBM gbm;
    // The calls fail for different reasons: here there is no stream, then a file type that is none
    // of 0, 1 and 2, and last a valid type with a stream that holds no bytes.
    EXPECT_NE(gbm_read_header("File.bmp", nullptr, 0, &gbm, QString()), GBM_ERR_OK);
    QBuffer empty;
    empty.open(QIODevice::ReadOnly);
    EXPECT_NE(gbm_read_header("File.bmp", &empty, 7, &gbm, QString()), GBM_ERR_OK);
    EXPECT_NE(gbm_read_header("File.bmp", &empty, 0, &gbm, QString()), GBM_ERR_OK);
}

// ---- BMP -------------------------------------------------------------------------------------------------

// 1-bit 8 x 2, palette white, black: pixel 0 of the bottom row is index 1 (black), the rest 0 (white).
QByteArray WhiteBlackBmp(int32_t ppm = 2835)
{
    // Rows are padded to 4 bytes and stored from the bottom up, so the first four bytes are the
    // bottom row. The highest bit of a byte is its leftmost pixel, which is the one 0x80 sets.
    return Bmp(8, 2, 1, 0, Le32(0xFFFFFF) + Le32(0), Bytes({0x80, 0, 0, 0, 0, 0, 0, 0}), ppm);
}

TEST(BmpGraphic, WhiteBlackPaletteLoadsAsBlackWhiteWithInvertedPixels)
{
    auto g = Load<TBitmapGraphic>(WhiteBlackBmp());
    ASSERT_EQ(g->ImageFormat(), ifBlackWhite);
    EXPECT_EQ(g->Palette()->palPalEntry[0].peRed, 0);
    EXPECT_EQ(g->Palette()->palPalEntry[1].peRed, 255);
    EXPECT_EQ(Px(*g, 0, 1), CBlackRgb);  // bottom row, first pixel
    EXPECT_EQ(Px(*g, 1, 1), CWhiteRgb);
    EXPECT_EQ(Px(*g, 0, 0), CWhiteRgb);
    // The file holds index 1 here. Since the palette is turned round to black, white, the index
    // has to turn with it, or the picture would come out as its negative.
    EXPECT_EQ(g->GetPaletteIndex(0, 1), 0);
    // 2835 pixels per metre x 0.0254 = 72.009, rounded to 72.
    EXPECT_EQ(g->XDotsPerInch(), 72);  // 2835 pixels per metre
    EXPECT_EQ(g->YDotsPerInch(), 72);
}

// Only a white, black palette is turned round: black, white and two colours with black second (red,
// black) keep their entries and indices.
TEST(BmpGraphic, OtherOneBitPalettesKeepTheirColours)
{
    const QByteArray rows = Bytes({0x80, 0, 0, 0, 0, 0, 0, 0});  // bottom row: index 1, then 0s
    const struct {
        const char* Name;
        uint32_t Entry0, Entry1;  // 0x00RRGGBB
    } cases[] = {{"red, black", 0xFF0000, 0}, {"black, white", 0, 0xFFFFFF}, {"green, blue", 0x00FF00, 0x0000FF}};
    // Written low byte first, 0x00RRGGBB gives the bytes blue, green, red, 0, which is the order
    // of a BMP colour table, so the same number can serve as file content and as expected colour.
    for (const auto& c : cases) {
        auto g = Load<TBitmapGraphic>(Bmp(8, 2, 1, 0, Le32(c.Entry0) + Le32(c.Entry1), rows, 2835));
        ASSERT_EQ(g->ImageFormat(), ifBlackWhite) << c.Name;
        const auto rgb = [](uint32_t v) { return MakeRgb(uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)); };
        // The index is still the one in the file. Checking the colours alone would not notice a
        // palette and pixels that had both been turned round.
        EXPECT_EQ(g->GetPaletteIndex(0, 1), 1) << c.Name;
        EXPECT_EQ(Px(*g, 0, 1), rgb(c.Entry1)) << c.Name;
        EXPECT_EQ(Px(*g, 1, 1), rgb(c.Entry0)) << c.Name;
        EXPECT_EQ(Px(*g, 0, 0), rgb(c.Entry0)) << c.Name;
    }
}

// The 12-byte OS/2 1.x header has no resolution fields: bytes 38 and 42 are pixels there (0x7F here, which
// read as pixels per metre would be 65535 dots per inch). The picture keeps the default resolution; a
// 40-byte header's fields are read.
TEST(BmpGraphic, ResolutionComesOnlyFromAFortyByteInfoHeader)
{
    // 32 x 4 at 1 bit: 4 bytes a row; palette of 3-byte entries black, white.
    const QByteArray info = Le32(12) + Le16(32) + Le16(4) + Le16(1) + Le16(1);
    // Palette entries take 3 bytes with this header, not 4, so the two entries end at byte 32,
    // where the pixels start.
    const QByteArray palette = Bytes({0, 0, 0, 255, 255, 255});
    // 0x7F has its highest bit clear and the others set: in each group of eight pixels the first
    // is black and the rest are white.
    const QByteArray rows(16, char(0x7F));
    const uint32_t offset = 14 + 12 + 6;
    const QByteArray os2 = "BM" + Le32(offset + 16) + Le32(0) + Le32(offset) + info + palette + rows;
    // The file has to reach past byte 45, so that a reader taking bytes 38 to 45 for the
    // resolution would really find pixels there.
    ASSERT_EQ(os2.size(), 48);
    auto g = Load<TBitmapGraphic>(os2);
    EXPECT_EQ(Px(*g, 0, 3), CBlackRgb);
    EXPECT_EQ(Px(*g, 1, 3), CWhiteRgb);
    EXPECT_EQ(g->XDotsPerInch(), DefaultImageXDpi());
    EXPECT_EQ(g->YDotsPerInch(), DefaultImageYDpi());
    // 11811 x 0.0254 is 299.9994, so the value has to be rounded; cutting it off would give 299.
    EXPECT_EQ(Load<TBitmapGraphic>(WhiteBlackBmp(11811))->XDotsPerInch(), 300);
}

TEST(BmpGraphic, Rle8EndingEarlyLeavesZeroPixels)
{
    // 4 x 4, 8 bits: the bottom row is a run of 4 x 5, then the second row 2 x 9, then end of bitmap.
    QByteArray table;
    for (int i = 0; i < 256; ++i)
        table += Le32(uint32_t(i * 0x010101));
    // The first byte of a pair is a count and the second the index; a count of 0 starts a code. So
    // 4, 5 is a run, 0, 0 ends the line, 2, 9 is the next run and 0, 1 ends the bitmap with two
    // and a half rows unwritten.
    const QByteArray data = Bytes({4, 5, 0, 0, 2, 9, 0, 1});
    auto g = Load<TBitmapGraphic>(Bmp(4, 4, 8, 1, table, data));
    // A palette of greys does not make it a grey format: 8-bit files load as ifColor256.
    ASSERT_EQ(g->ImageFormat(), ifColor256);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(g->GetPaletteIndex(x, 3), 5);
        // The run of two covers columns 0 and 1; columns 2 and 3 were never written and must read
        // 0, not leftover memory.
        EXPECT_EQ(g->GetPaletteIndex(x, 2), x < 2 ? 9 : 0);
        EXPECT_EQ(g->GetPaletteIndex(x, 1), 0);
        EXPECT_EQ(g->GetPaletteIndex(x, 0), 0);
    }
}

TEST(BmpGraphic, RunLengthWritesOutsideTheImageAreDropped)
{
    // A run of 200 pixels on a 3-pixel row, a delta far to the right and down, and an absolute run past
    // the last row: nothing lands outside the image.
    QByteArray table;
    for (int i = 0; i < 256; ++i)
        table += Le32(uint32_t(i));
    // The pairs are the run 200, 7, then the delta 0, 2 by 250 columns and 250 rows, then 0, 3
    // with the three literal indices 1, 2, 3 and a byte that pads them to an even length. There is
    // no end-of-bitmap code, so the decoder must also stop where the data ends.
    const QByteArray data = Bytes({200, 7, 0, 2, 250, 250, 0, 3, 1, 2, 3, 0});
    auto g = Load<TBitmapGraphic>(Bmp(3, 2, 8, 1, table, data));
    for (int x = 0; x < 3; ++x) {
        // The first three pixels of the run still land, in the bottom row; only the part beyond
        // column 2 is dropped.
        EXPECT_EQ(g->GetPaletteIndex(x, 1), 7);
        EXPECT_EQ(g->GetPaletteIndex(x, 0), 0);
    }
}

// Bitmaps the GBM handler refuses, read by the platform bitmap: 16 bits (5-5-5 and 5-6-5 bit fields), 32
// bits, top-down rows. Each is 2 x 2 with red, green / blue, white, top row first.
struct FallbackCase {
    const char* Name;
    QByteArray File;
};

// Takes the pixels in reading order, top row first, and writes the bottom row first as BMP stores
// it. Two 16-bit pixels fill 4 bytes, so rows need no padding.
QByteArray Rows16(uint16_t a, uint16_t b, uint16_t c, uint16_t d) { return Le16(c) + Le16(d) + Le16(a) + Le16(b); }

std::vector<FallbackCase> FallbackCases()
{
    // The red, green and blue masks follow the 40-byte header. Bmp counts them in the pixel
    // offset, so they are not taken for pixels.
    const QByteArray masks565 = Le32(0xF800) + Le32(0x07E0) + Le32(0x001F);
    return {
        {"rgb555", Bmp(2, 2, 16, 0, {}, Rows16(0x7C00, 0x03E0, 0x001F, 0x7FFF), 2835)},
        {"bitfields565", Bmp(2, 2, 16, 3, {}, Rows16(0xF800, 0x07E0, 0x001F, 0xFFFF), 2835, masks565)},
        {"bgrx32", Bmp(2, 2, 32, 0, {},
                       Bytes({255, 0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 0, 0, 255, 0, 0}), 2835)},
        {"top_down24", Bmp(2, -2, 24, 0, {},
                           Bytes({0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0}), 2835)},
    };
}

TEST(BmpGraphic, BitmapsTheHandlerRefusesLoadThroughThePlatformBitmap)
{
    for (const FallbackCase& c : FallbackCases()) {
        QByteArray bytes = c.File;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        GBM gbm;
        // This shows that the GBM handler really refuses the file. If it began to accept one, the
        // load below would no longer test the platform bitmap.
        EXPECT_NE(gbm_read_header("File.bmp", &in, 0, &gbm, "inv"), GBM_ERR_OK) << c.Name;

        auto g = Load<TBitmapGraphic>(c.File);
        ASSERT_EQ(g->ImageFormat(), ifTrueColor) << c.Name;
        // A full 5-bit channel becomes 255 on this path, whereas the TGA handler turns the same 31
        // into 248.
        EXPECT_EQ(Px(*g, 0, 0), MakeRgb(255, 0, 0)) << c.Name;
        EXPECT_EQ(Px(*g, 1, 0), MakeRgb(0, 255, 0)) << c.Name;
        EXPECT_EQ(Px(*g, 0, 1), MakeRgb(0, 0, 255)) << c.Name;
        EXPECT_EQ(Px(*g, 1, 1), CWhiteRgb) << c.Name;
        EXPECT_EQ(g->XDotsPerInch(), 72) << c.Name;
    }
}

TEST(BmpGraphic, AFileNeitherReaderReadsIsAnError)
{
    QByteArray notBmp = WhiteBlackBmp();
    // Byte 14 is the lowest byte of the info header's size field, right after the 14-byte file
    // header, so the size reads 99 instead of 40.
    notBmp[14] = 99;  // info header size
    EXPECT_EQ(Message([&] { Load<TBitmapGraphic>(notBmp); }), "Bitmap image is not valid");
    // A header asking for far more rows than the file holds is refused before anything is allocated.
    EXPECT_EQ(Message([&] { Load<TBitmapGraphic>(Bmp(30000, 30000, 32, 0, {}, QByteArray(16, 'x'))); }),
              "Bitmap image is not valid");
    // The largest sizes a header can hold: the size checks themselves must not overflow.
    for (int bits : {24, 32})
        EXPECT_EQ(Message([&] { Load<TBitmapGraphic>(Bmp(0x7FFFFFFF, 0x7FFFFFFF, bits, 0, {}, QByteArray(16, 'x'))); }),
                  "Bitmap image is not valid");
}

TEST(BmpGraphic, SavedFileReadsBackAndStartsWithTheHeaders)
{
    for (TImageFormat f : {ifBlackWhite, ifColor16, ifColor256, ifTrueColor}) {
        // A width of 13 needs padding at each of these depths: rows of 2, 7, 13 and 39 bytes grow
        // to 4, 8, 16 and 40.
        auto source = MakeNoise(13, 5, f, 4);
        // The two resolutions differ so that exchanged fields would show.
        source->SetXDotsPerInch(300);
        source->SetYDotsPerInch(150);
        TBitmapGraphic g;
        g.Assign(source.get());
        const QByteArray file = SaveToBytes(g);
        // Each palette entry takes 4 bytes and true colour has none. For 16 colours that is 64
        // bytes, so the pixels start at 54 + 64 = 118.
        const int palette = f == ifTrueColor ? 0 : 4 * EntriesOf(f);
        EXPECT_EQ(file.left(2), "BM");
        EXPECT_EQ(qFromLittleEndian<uint32_t>(file.constData() + 2), uint32_t(file.size()));
        EXPECT_EQ(qFromLittleEndian<uint32_t>(file.constData() + 10), uint32_t(54 + palette));
        auto back = Load<TBitmapGraphic>(file);
        EXPECT_TRUE(SamePixels(*source, *back)) << ImageFormatStr(f).toStdString();
        EXPECT_EQ(back->XDotsPerInch(), 300);
        EXPECT_EQ(back->YDotsPerInch(), 150);
    }
}

// ---- PCX -------------------------------------------------------------------------------------------------

TEST(PcxGraphic, RunAcrossALineEndGoesOnInTheNextLine)
{
    // 8 bits, 3 x 2, 4 bytes a line: a run of 6 x 7 fills line 1 and half of line 2.
    const QByteArray file = PcxHeader(3, 2, 8, 1, 4) + Bytes({0xC6, 7, 1, 2}) + PcxGreyPalette();
    // In 0xC6 the two highest bits mark a run and the lower six give its length, 6. Four bytes
    // fill the first line and two go into the second; the literals 1 and 2 then fill columns 2 and
    // 3, and column 3 is padding beyond the width.
    auto g = Load<TPcxGraphic>(file);
    ASSERT_EQ(g->ImageFormat(), ifColor256);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(g->GetPaletteIndex(x, 0), 7);
    EXPECT_EQ(g->GetPaletteIndex(0, 1), 7);
    EXPECT_EQ(g->GetPaletteIndex(1, 1), 7);
    EXPECT_EQ(g->GetPaletteIndex(2, 1), 1);
}

TEST(PcxGraphic, AShortFileEndsInBytesOf255)
{
    // 24 bits, 2 x 2: only the red plane of the first line is present.
    auto g = Load<TPcxGraphic>(PcxHeader(2, 2, 8, 3, 2) + Bytes({0x10, 0x20}));
    // A line stores its whole red plane, then green, then blue. With only two red bytes present,
    // green and blue of the first line and all of the second are filled with 255, which makes the
    // lower row white.
    ASSERT_EQ(g->ImageFormat(), ifTrueColor);
    EXPECT_EQ(Px(*g, 0, 0), MakeRgb(0x10, 255, 255));
    EXPECT_EQ(Px(*g, 1, 0), MakeRgb(0x20, 255, 255));
    EXPECT_EQ(Px(*g, 0, 1), CWhiteRgb);
    // Missing pixels do not make the load fail; this flag is how a caller learns that part of the
    // picture was filled in.
    EXPECT_TRUE(g->DataIncomplete());
}

TEST(PcxGraphic, FourBitPlanesGiveOneBitEach)
{
    // 2 x 1 from four bit planes: pixel 0 has planes 0 and 2 set (5), pixel 1 planes 1 and 3 (10).
    QByteArray header = PcxHeader(2, 1, 1, 4, 2);
    // The header palette starts at byte 16 with 3 bytes an entry. Only red is set, to 16 times the
    // index, so the red value tells which entry was used.
    for (int i = 0; i < 16; ++i)
        header[16 + 3 * i] = char(i * 16);
    // Each plane has 2 bytes a line. Planes 0 and 2 have the bit of pixel 0 set and planes 1 and 3
    // that of pixel 1; plane n counts 2 to the power n, so the indices are 1 + 4 = 5 and 2 + 8 =
    // 10.
    auto g = Load<TPcxGraphic>(header + Bytes({0x80, 0, 0x40, 0, 0x80, 0, 0x40, 0}));
    ASSERT_EQ(g->ImageFormat(), ifColor16);
    EXPECT_EQ(g->GetPaletteIndex(0, 0), 5);
    EXPECT_EQ(g->GetPaletteIndex(1, 0), 10);
    EXPECT_EQ(Px(*g, 1, 0).Red, 160);
}

TEST(PcxGraphic, HeadersThatDoNotHoldFail)
{
    // Each file breaks one rule of the header and must be refused while the header is read, hence
    // the one message. The last case begins with the right byte but is shorter than 128 bytes.
    const struct {
        const char* Name;
        QByteArray File;
    } cases[] = {
        {"palette marker 11", PcxHeader(3, 1, 8, 1, 4) + Bytes({1, 2, 3, 4}) + PcxGreyPalette(11)},
        {"bytes per line below the width", PcxHeader(9, 1, 8, 1, 8) + QByteArray(8, 'x') + PcxGreyPalette()},
        {"2 bits in 2 planes", PcxHeader(4, 1, 2, 2, 2) + QByteArray(4, 'x')},
        {"version 4", [] { QByteArray a = PcxHeader(2, 1, 8, 3, 2); a[1] = 4; return a; }()},
        {"too short for a header", QByteArray(40, '\x0a')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Message([&] { Load<TPcxGraphic>(c.File); }), "gbm_read_header failed.") << c.Name;
}

TEST(PcxGraphic, OneBitImageWithWhiteFirstIsWrittenInverted)
{
    TMaxLogPalette whiteBlack{0x300, 2, {{255, 255, 255, 0}, {0, 0, 0, 0}}};
    TPcxGraphic g;
    g.NewImage(8, 1, ifBlackWhite, &whiteBlack, 72, 72);  // every pixel index 0: white
    const QByteArray file = SaveToBytes(g);
    // Eight pixels need one byte, made even to two. White is written as 1 bits although its index
    // is 0, and two equal bytes become the run 0xC0 + 2, 0xFF.
    EXPECT_EQ(file.mid(128, 2), Bytes({0xC2, 0xFF}));  // two bytes of 1 bits
    auto back = Load<TPcxGraphic>(file);
    EXPECT_EQ(Px(*back, 3, 0), CWhiteRgb);
}

TEST(PcxGraphic, BytesPerLineForWidthNine)
{
    // Bytes per line are rounded up to an even number. Nine pixels take 2 bytes at 1 bit, 5 and so
    // 6 at 4 bits, and 9 and so 10 at 8 bits; true colour has 10 for each of its three planes.
    const struct {
        TImageFormat Format;
        int BitsPerPlane, Planes, BytesPerLine;
    } cases[] = {{ifBlackWhite, 1, 1, 2}, {ifColor16, 4, 1, 6}, {ifColor256, 8, 1, 10}, {ifTrueColor, 8, 3, 10}};
    for (const auto& c : cases) {
        auto source = MakeNoise(9, 3, c.Format, 2);
        auto g = CopyAs<TPcxGraphic>(*source);
        const QByteArray file = SaveToBytes(*g);
        EXPECT_EQ(uint8_t(file[3]), c.BitsPerPlane);
        EXPECT_EQ(uint8_t(file[65]), c.Planes);
        EXPECT_EQ(qFromLittleEndian<uint16_t>(file.constData() + 66), c.BytesPerLine);
        EXPECT_TRUE(SamePixels(*source, *Load<TPcxGraphic>(file))) << ImageFormatStr(c.Format).toStdString();
    }
}

TEST(PcxGraphic, ResolutionIsWrittenAndReadBack)
{
    auto g = CopyAs<TPcxGraphic>(*MakeNoise(5, 4, ifTrueColor, 1));
    g->SetXDotsPerInch(300);
    g->SetYDotsPerInch(300);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    g->SaveToStream(out);
    EXPECT_EQ(out.pos(), out.size());  // left at the end of what it wrote
    // PCX stores dots per inch directly, horizontal at byte 12 and vertical at 14, so unlike BMP
    // no conversion to metres comes in.
    EXPECT_EQ(qFromLittleEndian<uint16_t>(bytes.constData() + 12), 300);
    EXPECT_EQ(qFromLittleEndian<uint16_t>(bytes.constData() + 14), 300);
    EXPECT_EQ(Load<TPcxGraphic>(bytes)->XDotsPerInch(), 300);
}

TEST(PcxGraphic, AFileAtANonzeroPositionLoads)
{
    auto source = MakeNoise(6, 3, ifColor256, 8);
    // A 256-colour picture is used because its palette lies behind the pixels: the header, the
    // pixel data and the palette must all be found although the file does not start at position 0.
    QByteArray bytes = "junk" + SaveToBytes(*CopyAs<TPcxGraphic>(*source));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    in.seek(4);
    TPcxGraphic g;
    g.SingleLoadFromStream(in, 1);
    EXPECT_TRUE(SamePixels(*source, g));
}

// ---- TGA -------------------------------------------------------------------------------------------------

TEST(TgaGraphic, DescriptorBitFivePutsTheFirstRowAtTheTop)
{
    const QByteArray rows = Bytes({1, 2, 3, 4, 5, 6});  // first row blue 1, green 2, red 3
    // Pixels are stored blue, green, red, and rows are not padded. With the descriptor 0 the first
    // stored row is the lowest, y = 1; with 0x20 it is y = 0.
    auto bottom = Load<TTgaGraphic>(TgaHeader(2, 1, 2, 24, 0) + rows);
    auto top = Load<TTgaGraphic>(TgaHeader(2, 1, 2, 24, 0x20) + rows);
    EXPECT_EQ(Px(*bottom, 0, 1), MakeRgb(3, 2, 1));
    EXPECT_EQ(Px(*top, 0, 0), MakeRgb(3, 2, 1));
    EXPECT_EQ(Px(*top, 0, 1), MakeRgb(6, 5, 4));
}

TEST(TgaGraphic, RunLengthAcrossRowsLoadsAsThePlainFile)
{
    // 3 x 2: a run of 4 x P crosses the row end, then two raw pixels Q, R.
    const QByteArray p = Bytes({10, 20, 30}), q = Bytes({40, 50, 60}), r = Bytes({70, 80, 90});
    auto plain = Load<TTgaGraphic>(TgaHeader(2, 3, 2, 24) + p + p + p + p + q + r);
    // A packet byte with the high bit set is a run and without it raw pixels; the lower seven bits
    // hold the count less one. So 0x83 repeats P four times and 0x01 announces two raw pixels, six
    // in all.
    auto rle = Load<TTgaGraphic>(TgaHeader(10, 3, 2, 24) + Bytes({0x83}) + p + Bytes({0x01}) + q + r);
    EXPECT_TRUE(SamePixels(*plain, *rle));
    // The second stored row, P, Q, R, is the upper one, so column 2 of row 0 is R with its bytes
    // turned from blue, green, red.
    EXPECT_EQ(Px(*rle, 2, 0), MakeRgb(90, 80, 70));
    // Ending at a packet header is a failure.
    EXPECT_EQ(Message([&] { Load<TTgaGraphic>(TgaHeader(10, 3, 2, 24) + Bytes({0x83}) + p); }),
              "gbm_read_data failed.");
}

TEST(TgaGraphic, SixteenBitChannelsAreMultiplesOfEight)
{
    // Each channel has 5 bits and is moved up by three, so the largest value, 31, becomes 248 and
    // not 255. The lowest five bits are blue and 0x7C00 is red.
    auto g = Load<TTgaGraphic>(TgaHeader(2, 3, 1, 16) + Le16(0x7FFF) + Le16(0x001F) + Le16(0x7C00));
    ASSERT_EQ(g->ImageFormat(), ifTrueColor);
    EXPECT_EQ(Px(*g, 0, 0), MakeRgb(248, 248, 248));
    EXPECT_EQ(Px(*g, 1, 0), MakeRgb(0, 0, 248));
    EXPECT_EQ(Px(*g, 2, 0), MakeRgb(248, 0, 0));
}

TEST(TgaGraphic, ColourMapMustLieInsideTheFile)
{
    // A map of 256 entries at 24 bits needs 768 bytes, but only 30 follow the header.
    QByteArray file = TgaHeader(1, 1, 1, 8, 0, 256, 24) + QByteArray(30, 'x');
    EXPECT_EQ(Message([&] { Load<TTgaGraphic>(file); }), "gbm_read_header failed.");
}

TEST(TgaGraphic, OnlyEightBitAndTrueColourAreSaved)
{
    auto colour16 = CopyAs<TTgaGraphic>(*MakeNoise(4, 4, ifColor16, 1));
    EXPECT_EQ(Message([&] { SaveToBytes(*colour16); }), "TARGA image must be true color or 8 bit with palette");
    auto grey = CopyAs<TTgaGraphic>(*MakeNoise(4, 4, ifGray256, 1));
    const QByteArray file = SaveToBytes(*grey);
    // Grey is saved as a colour-mapped picture: map flag 1, image type 1, first entry 0, 256
    // entries (the bytes 0, 1) of 24 bits.
    EXPECT_EQ(file.left(8), Bytes({0, 1, 1, 0, 0, 0, 1, 24}));
    EXPECT_EQ(uint8_t(file[16]), 8);
    // The header, 256 entries of 3 bytes and 4 x 4 pixels of one byte.
    EXPECT_EQ(file.size(), 18 + 768 + 16);
    // Colours are compared here, so the check does not depend on the format the file loads as.
    EXPECT_EQ(RgbBytes(*Load<TTgaGraphic>(file)), RgbBytes(*grey));
}

// ---- DCX -------------------------------------------------------------------------------------------------

uint32_t Entry(const QByteArray& dcx, int i) { return qFromLittleEndian<uint32_t>(dcx.constData() + 4 + 4 * i); }

TEST(DcxGraphic, TableAfterTwoAppends)
{
    QByteArray bytes;
    QBuffer file(&bytes);
    file.open(QIODevice::ReadWrite);
    std::vector<std::unique_ptr<TDibGraphic>> pages;
    std::vector<uint32_t> sizes;
    for (int n = 0; n < 3; ++n) {
        // Each page has its own width, 5, 6 or 7, so a page loaded from the wrong table entry
        // cannot pass for the right one.
        pages.push_back(MakeNoise(5 + n, 4, ifColor256, n));
        auto g = CopyAs<TDcxGraphic>(*pages.back());
        // The size before a page is written is where an appended page must begin. The value for
        // the first page is 0 and is not used, since that page starts after the table.
        sizes.push_back(uint32_t(bytes.size()));
        if (n == 0)
            g->SaveToStream(file);
        else
            g->AppendToStream(file);
    }
    EXPECT_EQ(qFromLittleEndian<uint32_t>(bytes.constData()), TDcxGraphic::CMagic);
    // The magic number takes 4 bytes and the 1024 table entries 4 each: 4 + 4096 = 4100.
    EXPECT_EQ(Entry(bytes, 0), 4100u);
    EXPECT_EQ(Entry(bytes, 1), sizes[1]);
    EXPECT_EQ(Entry(bytes, 2), sizes[2]);
    // A zero entry ends the table, so an append has to leave one behind the last page.
    EXPECT_EQ(Entry(bytes, 3), 0u);
    file.seek(0);
    TDcxGraphic g;
    EXPECT_EQ(g.GetImageCount(file), 3);
    for (int n = 1; n <= 3; ++n) {
        // The table is read from the current position, so the stream must go back to its start
        // before each load.
        file.seek(0);
        g.SingleLoadFromStream(file, n);
        EXPECT_TRUE(SamePixels(*pages[size_t(n - 1)], g)) << n;
    }
    // Every page as a frame.
    TDcxGraphic all;
    all.SetMultiLoad(true);
    file.seek(0);
    all.LoadFromStream(file);
    EXPECT_EQ(all.FrameCount(), 3);
}

TEST(DcxGraphic, AppendingToAFullTableLeavesTheFileAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("full.dcx");
    auto page = CopyAs<TDcxGraphic>(*MakeNoise(1, 1, ifBlackWhite, 0));
    {
        QByteArray bytes;
        QBuffer file(&bytes);
        file.open(QIODevice::ReadWrite);
        page->SaveToStream(file);
        // One save and 1022 appends make 1023 pages.
        for (int n = 2; n <= 1023; ++n)
            page->AppendToStream(file);
        // The pages are equal, so the space after the table divided by 1023 is the size of one,
        // and the last page begins that far before the end.
        EXPECT_EQ(Entry(bytes, 1022), uint32_t(bytes.size() - (bytes.size() - 4100) / 1023));
        // The last of the 1024 entries has to stay zero as the end mark, which is why 1023 pages
        // already fill the table.
        EXPECT_EQ(Entry(bytes, 1023), 0u);
        WriteFile(path, bytes);
    }
    const QByteArray before = ReadFile(path);
    EXPECT_EQ(Message([&] { page->AppendToFile(path); }), "The DCX file header is full");
    // The refusal must come before anything is written: neither the table nor the end of the file
    // may change.
    EXPECT_EQ(ReadFile(path), before);
}

TEST(DcxGraphic, TablesThatDoNotHoldAreRefused)
{
    const QByteArray good = SaveToBytes(*CopyAs<TDcxGraphic>(*MakeNoise(3, 3, ifTrueColor, 0)));
    // Entry -1 is the address 4 - 4 = 0, which is how the first case overwrites the magic number
    // with the same helper.
    const auto withEntry = [&](int i, uint32_t v) {
        QByteArray b = good;
        qToLittleEndian(v, b.data() + 4 + 4 * i);
        return b;
    };
    const struct {
        const char* Name;
        QByteArray File;
    } cases[] = {
        {"bad magic", withEntry(-1, 12345)},
        {"offset past the end", withEntry(0, uint32_t(good.size() + 10))},
        {"falling offsets", withEntry(1, 200)},
        {"table cut short", good.left(40)},
    };
    // Loading and appending must both refuse each table. An append that trusted it could write a
    // page at the wrong place, so the bytes are also compared afterwards.
    for (const auto& c : cases) {
        EXPECT_EQ(Message([&] { Load<TDcxGraphic>(c.File); }), "The DCX file header is not valid") << c.Name;
        QByteArray copy = c.File;
        QBuffer file(&copy);
        file.open(QIODevice::ReadWrite);
        EXPECT_EQ(Message([&] { CopyAs<TDcxGraphic>(*MakeNoise(2, 2, ifTrueColor, 0))->AppendToStream(file); }),
                  "The DCX file header is not valid")
            << c.Name;
        EXPECT_EQ(copy, c.File) << c.Name;
    }
}

// ---- Variants each handler reads ---------------------------------------------------------------------------

// An OS/2 1.x bitmap (12-byte info header, 3-byte palette entries) after Prefix bytes, all offsets counted
// from the start of the stream.
QByteArray Os2Bmp(const QByteArray& prefix, int w, int h, int bits, const QByteArray& palette, const QByteArray& data)
{
    // The offset counts the prefix too. With the 14-byte array header and a palette of two entries
    // it is 14 + 14 + 12 + 6 = 46.
    const uint32_t offset = prefix.size() + 14 + 12 + palette.size();
    return prefix + "BM" + Le32(offset + data.size()) + Le32(0) + Le32(offset) + Le32(12) + Le16(w) + Le16(h) +
           Le16(1) + Le16(bits) + palette + data;
}

// Make is a plain function that creates the graphic, so one table can hold cases for different
// classes. The object belongs to the caller.
struct VariantCase {
    const char* Name;
    TDibGraphic* (*Make)();
    QByteArray File;
    TImageFormat Format;
    std::vector<uint32_t> Rgb;  // top row first, 0xRRGGBB
};

template <class G>
TDibGraphic* New() { return new G; }

std::vector<VariantCase> VariantCases()
{
    QByteArray grey16;
    // Entry i is the grey i x 0x11, so index 3 shows as 0x333333 and the expected colours can be
    // read as indices.
    for (int i = 0; i < 16; ++i)
        grey16 += Le32(uint32_t(i * 0x111111));
    QByteArray pcx4 = PcxHeader(3, 1, 4, 1, 2);
    // A 16-colour PCX takes its palette from the header, here grey 16 x i for entry i, so the
    // nibbles 1, 2, 3 give 0x10, 0x20 and 0x30.
    for (int i = 0; i < 16; ++i)
        pcx4.replace(16 + 3 * i, 3, QByteArray(3, char(i * 16)));
    const QByteArray bw = Bytes({0, 0, 0, 255, 255, 255});
    const QByteArray baHeader = "BA" + Le32(40) + Le32(0) + Le16(0) + Le16(0);
    // In the RLE4 case 4, 0x12 is a run alternating 1 and 2 in the bottom row; 0, 3 then gives
    // three literal pixels 3, 4, 5 from 0x34, 0x50, and the fourth stays 0. The TGA map starts at
    // entry 2, so pixel values 2 and 3 mean its first and second stored colours. The fourth byte
    // of a 32-bit TGA pixel does not reach the colour.
    return {
        {"bmp rle4", New<TBitmapGraphic>,
         Bmp(4, 2, 4, 2, grey16, Bytes({4, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 1})), ifColor16,
         {0x333333, 0x444444, 0x555555, 0, 0x111111, 0x222222, 0x111111, 0x222222}},
        {"bmp os/2 1.x", New<TBitmapGraphic>, Os2Bmp({}, 2, 1, 1, bw, Bytes({0x80, 0, 0, 0})), ifBlackWhite,
         {0xFFFFFF, 0}},
        {"bmp os/2 bitmap array", New<TBitmapGraphic>, Os2Bmp(baHeader, 2, 1, 1, bw, Bytes({0x40, 0, 0, 0})),
         ifBlackWhite, {0, 0xFFFFFF}},
        {"pcx 4 bits one plane", New<TPcxGraphic>, pcx4 + Bytes({0x12, 0x30}), ifColor16,
         {0x101010, 0x202020, 0x303030}},
        {"tga colour map from entry 2", New<TTgaGraphic>,
         TgaHeader(1, 2, 1, 8, 0, 0, 24).replace(3, 4, Le16(2) + Le16(2)).replace(1, 1, "\x01") +
             Bytes({1, 2, 3, 4, 5, 6, 2, 3}),
         ifColor256, {0x030201, 0x060504}},
        {"tga grey run", New<TTgaGraphic>, TgaHeader(11, 2, 1, 8) + Bytes({0x81, 77}), ifColor256,
         {0x4D4D4D, 0x4D4D4D}},
        {"tga 32 bits", New<TTgaGraphic>, TgaHeader(2, 1, 1, 32) + Bytes({1, 2, 3, 4}), ifTrueColor, {0x030201}},
    };
}

TEST(GbmFormats, VariantsEachHandlerReads)
{
    for (const VariantCase& c : VariantCases()) {
        // Takes over the object that Make created, so it is freed even when an assertion leaves
        // the test.
        std::unique_ptr<TDibGraphic> g(c.Make());
        QByteArray bytes = c.File;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        g->SingleLoadFromStream(in, 1);
        ASSERT_EQ(g->ImageFormat(), c.Format) << c.Name;
        std::vector<uint32_t> rgb;
        for (int y = 0; y < g->Height(); ++y)
            for (int x = 0; x < g->Width(); ++x)
                rgb.push_back(g->GetRGB(x, y).AsInteger());
        EXPECT_EQ(rgb, c.Rgb) << c.Name;
    }
}

// ---- What every class shares ------------------------------------------------------------------------------

TEST(GbmFormats, AFailedLoadLeavesTheGraphicAsItWas)
{
    // Loads the good file, remembers its colours, and expects the bad one to throw and change
    // nothing, so a loader may replace the graphic's content only once the whole load has
    // succeeded.
    const auto check = [](TDibGraphic& g, const QByteArray& good, const QByteArray& bad, const char* name) {
        LoadFromBytes(g, good);
        const QByteArray before = RgbBytes(g);
        // Without this check two empty pictures would count as unchanged. An assertion in a lambda
        // leaves just the lambda, so the other classes are still tested.
        ASSERT_FALSE(before.isEmpty()) << name;
        // Message returns this text when nothing was thrown.
        EXPECT_NE(Message([&] { LoadFromBytes(g, bad); }), "<no exception>") << name;
        EXPECT_EQ(RgbBytes(g), before) << name;
    };
    TBitmapGraphic bmp;
    // The files break at different stages: this one ends inside the info header, the PCX one has
    // an impossible 3 bits per plane, the TGA one has a good header without pixels, and the DCX
    // one has a whole table but only 20 bytes of its page.
    check(bmp, WhiteBlackBmp(), WhiteBlackBmp().left(40), "bmp");
    TPcxGraphic pcx;
    check(pcx, PcxHeader(2, 2, 8, 3, 2) + QByteArray(12, 'x'), PcxHeader(2, 2, 3, 3, 2), "pcx");
    TTgaGraphic tga;
    check(tga, TgaHeader(2, 1, 1, 24) + Bytes({1, 2, 3}), TgaHeader(2, 1, 1, 24), "tga");
    TDcxGraphic dcx;
    const QByteArray dcxFile = SaveToBytes(*CopyAs<TDcxGraphic>(*MakeNoise(3, 3, ifTrueColor, 0)));
    check(dcx, dcxFile, dcxFile.left(4100 + 20), "dcx");
}

TEST(GbmFormats, HeadersAreCappedBeforeAnythingIsAllocated)
{
    // The limits are shared by all loads in the process, so they must be put back before the test
    // ends or later tests would run under the small cap.
    const TImageReadLimits saved = ImageReadLimits();
    SetImageReadLimits({1000, saved.MaxBytes});
    // All 100 x 11 x 3 = 3300 bytes are there, so nothing but the cap of 1000 pixels can cause the
    // refusal. The last line shows this by loading the same file under the old limits.
    const QByteArray big = TgaHeader(2, 100, 11, 24) + QByteArray(3300, 'x');
    EXPECT_EQ(Message([&] { Load<TTgaGraphic>(big); }), "Image too large: 100 x 11 pixels");
    SetImageReadLimits(saved);
    EXPECT_EQ(Load<TTgaGraphic>(big)->Width(), 100);
}

TEST(GbmFormats, SignatureTests)
{
    const QByteArray pcx = PcxHeader(2, 2, 8, 3, 2) + QByteArray(12, 'x');
    const QByteArray tga = TgaHeader(10, 1, 1, 32);
    // The DCX case holds just the four bytes of the magic number, so the test of a signature must
    // not need more. The refused TGA is a header with 16-bit colour map entries.
    const struct {
        TDibGraphic* Graphic;
        QByteArray Bytes;
        bool Valid;
    } cases[] = {
        {new TBitmapGraphic, WhiteBlackBmp(), true},  {new TBitmapGraphic, "BA", false},
        {new TPcxGraphic, pcx, true},                 {new TPcxGraphic, tga, false},
        {new TDcxGraphic, Le32(987654321), true},     {new TDcxGraphic, pcx, false},
        {new TTgaGraphic, tga, true},                 {new TTgaGraphic, TgaHeader(1, 1, 1, 8, 0, 1, 16), false},
    };
    for (const auto& c : cases) {
        // The table holds bare pointers; each is taken over here and freed at the end of its
        // round.
        std::unique_ptr<TDibGraphic> owned(c.Graphic);
        QByteArray bytes = c.Bytes;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        EXPECT_EQ(c.Graphic->IsValidStream(in), c.Valid) << c.Graphic->ClassName().toStdString();
        // The test of a signature must put the stream back, since the loader that is chosen reads
        // from the same position.
        EXPECT_EQ(in.pos(), 0);
    }
}

TEST(GbmFormats, RegisteredByExtension)
{
    const struct {
        const char* Name;
        TClass Class;
    } cases[] = {
        {"a.pcx", &TPcxGraphic::StaticClass()}, {"a.PCC", &TPcxGraphic::StaticClass()},
        {"a.dcx", &TDcxGraphic::StaticClass()}, {"a.tga", &TTgaGraphic::StaticClass()},
        {"a.vst", &TTgaGraphic::StaticClass()}, {"a.afi", &TTgaGraphic::StaticClass()},
    };
    // Classes are compared by address, so the lookup has to return the very class object that was
    // registered. The case of the extension does not matter, as "a.PCC" shows.
    for (const auto& c : cases)
        EXPECT_EQ(FindDibGraphicClass(QString::fromLatin1(c.Name)), c.Class) << c.Name;
}

TEST(GbmFormats, ProgressOfSaveAndLoad)
{
    // There are more rows, 150, than percentages, so neighbouring rows share a value; it must be
    // reported once only, because the helper expects every report to be greater than the one
    // before.
    auto pcx = CopyAs<TPcxGraphic>(*MakeNoise(20, 150, ifTrueColor, 3));
    ExpectProgressOfSaveAndLoad(*pcx);
    auto tga = CopyAs<TTgaGraphic>(*MakeNoise(20, 150, ifColor256, 3));
    ExpectProgressOfSaveAndLoad(*tga);
    auto bmp = CopyAs<TBitmapGraphic>(*MakeNoise(20, 150, ifColor16, 3));
    ExpectProgressOfSaveAndLoad(*bmp);
}

}  // namespace
}  // namespace brs
