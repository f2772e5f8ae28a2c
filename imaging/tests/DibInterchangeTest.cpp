// Interchange of TDibGraphic with packed DIBs, platform bitmaps and the clipboard protocol: formats and
// pixels of hand-made DIBs, damaged headers, the DIB we hand out, its BMP form as ImageMagick reads it.
#include "FormatTestSupport.h"

#include "imaging/core/Clipbrd.h"
#include "imaging/formats/icon/EnIcoGr.h"

#include <QtEndian>

namespace brs {
namespace {

using namespace brs::testing;
using brs::test::Message;

// A packed DIB assembled by hand: the 40-byte header, Extra bytes (bit-field masks), the colour table
// (blue, green, red, 0 from qRgb values) and the pixel bytes as given.
struct TDibLayout {
    int Width = 2, Height = 2;  // negative: top-down
    int Bits = 24;
    // 0 is plain rows, 1 RLE8, 3 bit fields, 4 JPEG. The code is written as given, so a case can
    // pair it with a bit count that does not allow it.
    uint32_t Compression = 0;
    // 0 stands for the full table of the bit depth: 256 entries at 8 bits, as
    // EightBitGraysColoursUsedZero has them.
    uint32_t ColorsUsed = 0;
    uint32_t SizeImage = 0;
    QList<QRgb> Table;
    QList<uint32_t> Masks;
    QByteArray Pixels;
    // 3780 pixels per metre are 96 dots per inch (3780 x 0.0254 = 96.01). The field stands last so
    // that a case can leave it out of its braces.
    int32_t PelsPerMeter = 3780;
};

// Writes the fields unchecked, because the damaged cases need headers that contradict their bytes,
// and in little-endian order whatever the machine. Rows must come already padded to 4 bytes:
// nothing is added here.
QByteArray Dib(const TDibLayout& s)
{
    QByteArray d(40, '\0');
    // p points into d's buffer, which the appends below may move, so the header is complete before
    // the first of them.
    auto* p = reinterpret_cast<uint8_t*>(d.data());
    qToLittleEndian<uint32_t>(40, p);
    qToLittleEndian<int32_t>(s.Width, p + 4);
    qToLittleEndian<int32_t>(s.Height, p + 8);
    qToLittleEndian<uint16_t>(1, p + 12);
    qToLittleEndian<uint16_t>(uint16_t(s.Bits), p + 14);
    qToLittleEndian<uint32_t>(s.Compression, p + 16);
    qToLittleEndian<uint32_t>(s.SizeImage, p + 20);
    qToLittleEndian<int32_t>(s.PelsPerMeter, p + 24);
    qToLittleEndian<int32_t>(s.PelsPerMeter, p + 28);
    qToLittleEndian<uint32_t>(s.ColorsUsed, p + 32);
    for (uint32_t m : s.Masks) {
        char b[4];
        qToLittleEndian<uint32_t>(m, b);
        d.append(b, 4);
    }
    for (QRgb c : s.Table) {
        const char q[4] = {char(qBlue(c)), char(qGreen(c)), char(qRed(c)), 0};
        d.append(q, 4);
    }
    return d + s.Pixels;
}

// Grays(16, 17) runs from 0 to 15 x 17 = 255 in even steps and Grays(256, 1) is the full ramp; a
// step that passes 255 would wrap, since qRgb keeps the low byte.
QList<QRgb> Grays(int n, int step)
{
    QList<QRgb> t;
    for (int i = 0; i < n; ++i) t << qRgb(i * step, i * step, i * step);
    return t;
}

QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray a;
    for (int v : b) a.append(char(v));
    return a;
}

// The colours of an image top-down, left to right.
QList<QRgb> Colors(const TDibGraphic& g)
{
    QList<QRgb> c;
    // Setting the top byte gives the values the opaque alpha that qRgb puts in, so they compare
    // equal to the expected lists.
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) c << (g.GetRGB(x, y).AsInteger() | 0xFF000000U);
    return c;
}

const QRgb R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), W = qRgb(255, 255, 255), K = qRgb(0, 0, 0);

struct TDibCase {
    const char* Name;
    TDibLayout Layout;
    TImageFormat Format;
    QList<QRgb> Expected;  // top-down
};

std::vector<TDibCase> DibCases()
{
    // Colours that are not all grey make a 4-bit DIB ifColor16, while the same depth with
    // Grays(16, 17) comes in as ifGray16: the table decides, not the bit count alone.
    const QList<QRgb> colors16 = {R, G, B, W, K, qRgb(9, 9, 9), qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9),
                                  qRgb(10, 11, 12), qRgb(13, 14, 15), qRgb(16, 17, 18), qRgb(19, 20, 21),
                                  qRgb(22, 23, 24), qRgb(25, 26, 27), qRgb(28, 29, 30)};
    // Braces follow the field order of TDibLayout. In OneBit the first row is 0xA0, bits 101, so
    // white, black, white at the bottom; the second is 0x40, bits 010, so black, white, black on
    // top. A 24-bit row of two pixels has 6 bytes and two of padding. FifteenBits stores 0x7C00
    // with its low byte first, which is full red at five bits a channel.
    return {
        // Rows bottom-up: the first row in the bytes is the image's last.
        {"OneBit", {3, 2, 1, 0, 0, 0, {K, W}, {}, Bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0})}, ifBlackWhite,
         {K, W, K, W, K, W}},
        {"FourBitColour", {3, 1, 4, 0, 0, 0, colors16, {}, Bytes({0x01, 0x20, 0, 0})}, ifColor16, {R, G, B}},
        {"FourBitGray", {2, 1, 4, 0, 0, 0, Grays(16, 17), {}, Bytes({0x0F, 0, 0, 0})}, ifGray16,
         {qRgb(0, 0, 0), qRgb(255, 255, 255)}},
        {"EightBitGraysColoursUsedZero", {2, 1, 8, 0, 0, 0, Grays(256, 1), {}, Bytes({7, 200, 0, 0})}, ifGray256,
         {qRgb(7, 7, 7), qRgb(200, 200, 200)}},
        {"EightBitThreeColours", {3, 1, 8, 0, 3, 0, {R, G, B}, {}, Bytes({2, 1, 0, 0})}, ifColor256, {B, G, R}},
        {"TrueColour", {2, 2, 24, 0, 0, 0, {}, {}, Bytes({255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0})},
         ifTrueColor, {R, W, B, G}},
        {"TrueColourWithColoursUsedTable", {1, 1, 24, 0, 2, 0, {W, W}, {}, Bytes({1, 2, 3, 0})}, ifTrueColor,
         {qRgb(3, 2, 1)}},
        {"TrueColourTopDown", {2, -2, 24, 0, 0, 0, {}, {}, Bytes({255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0})},
         ifTrueColor, {B, G, R, W}},
        {"FifteenBits", {2, 1, 16, 0, 0, 0, {}, {}, Bytes({0x00, 0x7C, 0x1F, 0x00})}, ifTrueColor, {R, B}},
        {"SixteenBitFields565", {2, 1, 16, 3, 0, 0, {}, {0xF800, 0x07E0, 0x001F}, Bytes({0xE0, 0x07, 0x00, 0xF8})},
         ifTrueColor, {G, R}},
        {"ThirtyTwoBits", {2, 1, 32, 0, 0, 0, {}, {}, Bytes({255, 0, 0, 0, 0, 255, 0, 0})}, ifTrueColor, {B, G}},
        {"ThirtyTwoBitFieldsRedLow", {2, 1, 32, 3, 0, 0, {}, {0x000000FF, 0x0000FF00, 0x00FF0000},
                                      Bytes({255, 0, 0, 0, 0, 0, 255, 0})},
         ifTrueColor, {R, B}},
        {"ThirtyTwoBitsTopDown", {1, -2, 32, 0, 0, 0, {}, {}, Bytes({255, 0, 0, 0, 0, 0, 255, 0})}, ifTrueColor, {B, R}},
        // RLE8: a run of 3 pixels of index 1, end of line; a run of 3 of index 2, end of bitmap.
        {"RunLength8", {3, 2, 8, 1, 3, 8, {K, R, G}, {}, Bytes({3, 1, 0, 0, 3, 2, 0, 1})}, ifColor256,
         {G, G, G, R, R, R}},
    };
}

TEST(DibInterchange, PackedDibsGiveTheirFormatAndPixels)
{
    for (const TDibCase& c : DibCases()) {
        TDibGraphic g;
        EXPECT_EQ(Message([&] { g.AssignFromDIBHandle(Dib(c.Layout)); }), "<no exception>") << c.Name;
        EXPECT_EQ(g.ImageFormat(), c.Format) << c.Name;
        EXPECT_EQ(Colors(g), c.Expected) << c.Name;
    }
}

TEST(DibInterchange, GrayDibKeepsItsGraysAndItsResolution)
{
    TDibGraphic g;
    // 11811 pixels per metre times 0.0254 are 299.9994, which must round to 300, not be cut to
    // 299.
    g.AssignFromDIBHandle(Dib({2, 1, 8, 0, 0, 0, Grays(256, 1), {}, Bytes({0, 0, 0, 0}), 11811}));
    ASSERT_EQ(g.Palette()->palNumEntries, 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(g.Palette()->palPalEntry[i].peGreen, i);
    EXPECT_EQ(g.XDotsPerInch(), 300);
}

TEST(DibInterchange, DamagedDibsRaiseInvalidHdibAndKeepTheImage)
{
    // Two rows of 2 x 3 = 6 bytes padded to 8 make the 16 pixel bytes, so the DIB is exactly 56
    // bytes long and losing one byte already cuts a row.
    const QByteArray good = Dib({2, 2, 24, 0, 0, 0, {}, {}, QByteArray(16, '\1')});
    // Overwrites one 32-bit field of a copy; data() detaches it, so good stays whole for the next
    // case. Offset 0 is the header size, 4 the width, 8 the height.
    const auto patched = [&](int at, uint32_t value) {
        QByteArray d = good;
        qToLittleEndian<uint32_t>(value, d.data() + at);
        return d;
    };
    // SmallestHeight is the 32-bit value whose sign cannot be turned, so negating it for top-down
    // rows would overflow. MoreColoursThanBits claims 3 colours where one bit can number 2.
    // ColourTableCutShort needs 256 entries, because its count is 0, and has 100. Three run-length
    // cases reuse the valid RunLength8 bytes with an image size of 0, one of 80 over 8 real bytes,
    // and a negative height.
    const struct {
        const char* Name;
        QByteArray Dib;
    } cases[] = {
        {"Empty", {}},
        {"ShortHeader", good.left(39)},
        {"HeaderSizeBelow40", patched(0, 39)},
        {"HeaderSizeBeyondTheBytes", patched(0, 4000)},
        {"ZeroWidth", patched(4, 0)},
        {"NegativeWidth", patched(4, uint32_t(-2))},
        {"ZeroHeight", patched(8, 0)},
        {"SmallestHeight", patched(8, 0x80000000U)},
        {"SevenBits", Dib({2, 2, 7, 0, 0, 0, {}, {}, QByteArray(16, '\1')})},
        {"RowsCutShort", good.left(good.size() - 1)},
        {"OverTheReadLimits", patched(4, 0x7FFFFFFF)},
        {"MoreColoursThanBits", Dib({2, 1, 1, 0, 3, 0, {K, W, R}, {}, QByteArray(4, '\0')})},
        {"ColourTableCutShort", Dib({2, 1, 8, 0, 0, 0, Grays(100, 1), {}, {}})},
        {"BitFieldsWithoutMasks", Dib({2, 1, 16, 3, 0, 0, {}, {}, QByteArray(4, '\0')})},
        {"BitFieldsOnEightBits", Dib({2, 1, 8, 3, 0, 0, Grays(256, 1), {}, QByteArray(4, '\0')})},
        {"RunLengthOn24Bits", Dib({2, 1, 24, 1, 0, 4, {}, {}, QByteArray(4, '\0')})},
        {"RunLengthWithoutImageSize", Dib({3, 2, 8, 1, 3, 0, {K, R, G}, {}, Bytes({3, 1, 0, 0, 3, 2, 0, 1})})},
        {"RunLengthImageSizeBeyondTheBytes", Dib({3, 2, 8, 1, 3, 80, {K, R, G}, {}, Bytes({3, 1, 0, 0, 3, 2, 0, 1})})},
        {"RunLengthTopDown", Dib({3, -2, 8, 1, 3, 8, {K, R, G}, {}, Bytes({3, 1, 0, 0, 3, 2, 0, 1})})},
        {"JpegCompressed", Dib({2, 2, 24, 4, 0, 4, {}, {}, QByteArray(16, '\1')})},
    };
    for (const auto& c : cases) {
        // Two calls with the same arguments give the same picture, so before serves as a copy of g
        // taken ahead of the failing call.
        auto g = MakeNoise(5, 4, ifColor16, 3);
        const auto before = MakeNoise(5, 4, ifColor16, 3);
        EXPECT_EQ(Message([&] { g->AssignFromDIBHandle(c.Dib); }), "Invalid HDIB") << c.Name;
        EXPECT_TRUE(GraphicsIdentical(*g, *before)) << c.Name;
        EXPECT_EQ(g->ImageFormat(), ifColor16) << c.Name;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        // The BMP writer refuses the same DIBs, and before its first write: the buffer must stay
        // empty.
        EXPECT_EQ(Message([&] { DibHandleToBmpStream(c.Dib, out); }), "Invalid HDIB") << c.Name;
        EXPECT_EQ(out.size(), 0) << c.Name;
    }
}

TEST(DibInterchange, AsDibHandleHoldsHeaderTableAndRowsAndReadsBackEqual)
{
    auto g = MakeNoise(2, 2, ifColor16, 5);
    const QByteArray dib = g->AsDibHandle();
    // The 16 colours take 64 bytes; a row of two 4-bit pixels is one byte padded to 4, so two rows
    // take 8. The pixels start at 40 + 64 = 104.
    ASSERT_EQ(dib.size(), 40 + 64 + 8);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(dib.constData()), 40u);
    EXPECT_EQ(qFromLittleEndian<uint16_t>(dib.constData() + 14), 4);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(dib.constData() + 20), 8u);
    EXPECT_EQ(qFromLittleEndian<uint32_t>(dib.constData() + 32), 16u);
    // The bottom row comes first.
    EXPECT_EQ(uint8_t(dib[104]) >> 4, g->GetPaletteIndex(0, 1));
    // Seven pixels leave padding in 8-bit rows (7 bytes to 8) and 24-bit rows (21 to 24), which a
    // wrong row size would shift into the picture.
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor}) {
        auto source = MakeNoise(7, 3, f, 2);
        TDibGraphic back;
        back.AssignFromDIBHandle(source->AsDibHandle());
        EXPECT_EQ(back.ImageFormat(), f) << int(f);
        EXPECT_TRUE(GraphicsIdentical(back, *source)) << int(f);
        EXPECT_EQ(back.XDotsPerInch(), source->XDotsPerInch()) << int(f);
    }
    EXPECT_EQ(Message([] { TDibGraphic().AsDibHandle(); }), "Graphic is empty");
}

TEST(DibInterchange, BitCountsAndGrayPalettes)
{
    const struct {
        int Bits;
        const char* Expected;
    } cases[] = {{1, "0"}, {4, "3"}, {8, "4"}, {24, "5"}, {0, "Unsupported bit count"}, {2, "Unsupported bit count"},
                 {16, "Unsupported bit count"}, {32, "Unsupported bit count"}};
    for (const auto& c : cases) {
        // Holds either the format's number or the message, so one comparison covers depths that
        // convert and depths that raise. 16 and 32 raise here although AssignFromDIBHandle reads
        // such DIBs.
        QString got;
        try {
            got = QString::number(int(BitCountToImageFormat(c.Bits)));
        } catch (const EVavuvuroError& e) {
            got = e.Message();
        }
        EXPECT_EQ(got, c.Expected) << c.Bits;
    }
    // Zeroed, the palette has no entries, and an empty palette counts as grey.
    TMaxLogPalette p{};
    EXPECT_TRUE(IsGrayPalette(p));
    SetGray16Palette(p);
    EXPECT_TRUE(IsGrayPalette(p));
    SetColor16Palette(p);
    EXPECT_FALSE(IsGrayPalette(p));
}

class DibPeer : public PeerFiles {};

TEST_F(DibPeer, BmpStreamOfADibReadsElsewhereWithItsSize)
{
    const struct {
        const char* Name;
        QByteArray Dib;
        int MaskBytes;
    } cases[] = {
        {"EightBit", MakeNoise(13, 5, ifColor256, 1)->AsDibHandle(), 0},
        {"TrueColour", MakeNoise(13, 5, ifTrueColor, 1)->AsDibHandle(), 0},
        {"BitFields", Dib({2, 1, 16, 3, 0, 0, {}, {0xF800, 0x07E0, 0x001F}, Bytes({0xE0, 0x07, 0x00, 0xF8})}), 12},
    };
    for (const auto& c : cases) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        DibHandleToBmpStream(c.Dib, out);
        const QByteArray bmp = out.data();
        const int colors = int(qFromLittleEndian<uint32_t>(c.Dib.constData() + 32));
        // A BMP is a 14-byte file header, with the file size at 2 and the pixel offset at 10,
        // followed by the DIB. The pixels start at 14 + 40 = 54 plus masks and table: 66 for
        // BitFields.
        EXPECT_EQ(qFromLittleEndian<uint32_t>(bmp.constData() + 2), uint32_t(bmp.size())) << c.Name;
        EXPECT_EQ(qFromLittleEndian<uint32_t>(bmp.constData() + 10), uint32_t(54 + c.MaskBytes + 4 * colors)) << c.Name;
        WriteFile(Path("dib.bmp"), bmp);
        const TToolResult r = RunTool(Tool("identify"), {"-format", "%wx%h", Path("dib.bmp")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        const int w = qFromLittleEndian<int32_t>(c.Dib.constData() + 4), h = qFromLittleEndian<int32_t>(c.Dib.constData() + 8);
        EXPECT_EQ(QString::fromLatin1(r.Out), QStringLiteral("%1x%2").arg(w).arg(h)) << c.Name;
    }
}

TEST(DibInterchange, PlatformBitmapsComeInAsTheirBitCount)
{
    TDibGraphic g;
    EXPECT_EQ(Message([&] { g.AssignFromBitmapHandle(TBitmap()); }), "Invalid bitmap");
    // BitCountToImageFormat refuses 16 bits, so a 16-bit bitmap comes in widened to true colour.
    // Red at its full value shows no loss from the fewer bits.
    TBitmap sixteen;
    sixteen.SetPixelFormat(pf16bit);
    sixteen.SetSize(3, 2);
    {
        TBitmapCanvas canvas(sixteen);
        canvas->fillRect(QRect(0, 0, 3, 2), QColor(255, 0, 0));
    }
    g.AssignFromBitmapHandle(sixteen);
    EXPECT_EQ(g.ImageFormat(), ifTrueColor);
    EXPECT_EQ(g.GetRGB(2, 1), MakeRgb(255, 0, 0));
    // A bitmap without a resolution gives the default one; frames stay with AssignFromBitmapHandle.
    EXPECT_EQ(g.XDotsPerInch(), DefaultImageXDpi());
    g.AddFrame(MakeNoise(2, 2));
    g.AssignFromBitmapHandle(sixteen);
    EXPECT_EQ(g.FrameCount(), 1);
    // Assign replaces the whole graphic, extra frames included, where AssignFromBitmapHandle
    // replaces just the picture.
    g.Assign(&sixteen);
    EXPECT_EQ(g.FrameCount(), 0);
}

TEST(DibInterchange, ClipboardProtocolTakesBitmapsOnly)
{
    TDibGraphic g;
    const auto bitmap = std::make_shared<TBitmap>();
    bitmap->Assign(MakeNoise(4, 3).get());
    // CF_DIB (8) is refused though bytes are given, and CF_BITMAP (2) without a bitmap gets the
    // same message: the right format alone is not enough.
    EXPECT_EQ(Message([&] { g.LoadFromClipboardFormat(CF_DIB, {nullptr, QByteArray("x")}, {}); }),
              "Unknown clipboard format, 8");
    EXPECT_EQ(Message([&] { g.LoadFromClipboardFormat(CF_BITMAP, {}, {}); }), "Unknown clipboard format, 2");
    g.LoadFromClipboardFormat(CF_BITMAP, {bitmap, {}}, {});
    EXPECT_EQ(g.Width(), 4);
    EXPECT_EQ(g.GetRGB(1, 2).AsInteger() | 0xFF000000U, bitmap->Pixel(1, 2));

    uint16_t format = 0;
    TClipboardData data;
    // Starts with an entry so that the isEmpty check below proves a save clears it.
    QList<QRgb> palette{1};
    EXPECT_EQ(Message([&] { TDibGraphic().SaveToClipboardFormat(format, data, palette); }),
              "CopyBitmap: CreateBitmap failed");
    auto bw = MakeNoise(9, 2, ifBlackWhite, 4);
    bw->SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(format, CF_BITMAP);
    EXPECT_TRUE(palette.isEmpty());
    ASSERT_TRUE(data.Bitmap);
    EXPECT_EQ(data.Bitmap->PixelFormat(), pf1bit);
    auto color = MakeNoise(9, 2, ifColor256, 4);
    color->SaveToClipboardFormat(format, data, palette);
    EXPECT_EQ(data.Bitmap->PixelFormat(), pfDevice);
    // The cast is needed because SaveToClipboardFormat is not const. data is reused, so each save
    // must replace the bitmap of the one before.
    for (const TDibGraphic* source : {bw.get(), color.get()}) {
        const_cast<TDibGraphic*>(source)->SaveToClipboardFormat(format, data, palette);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(data.Bitmap->Pixel(x, y), source->GetRGB(x, y).AsInteger() | 0xFF000000U);
    }
}

TEST(DibInterchange, AssignToBitmapAndIcon)
{
    auto g = MakeNoise(100, 80, ifColor256, 8);
    TBitmap bitmap;
    g->AssignTo(&bitmap);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    EXPECT_EQ(bitmap.Width(), 100);
    EXPECT_EQ(bitmap.Pixel(99, 79), g->GetRGB(99, 79).AsInteger() | 0xFF000000U);
    TIcon icon;
    g->AssignTo(&icon);
    // The icon takes the top-left square of the 100 x 80 picture at full size: pixel (31, 31) must
    // match the source's own, which a shrunk picture would take from further in.
    EXPECT_EQ(icon.Width(), CSystemIconSize);
    EXPECT_EQ(icon.Height(), CSystemIconSize);
    EXPECT_EQ(icon.Picture().pixel(31, 31), g->GetRGB(31, 31).AsInteger() | 0xFF000000U);
}

}  // namespace
}  // namespace brs
