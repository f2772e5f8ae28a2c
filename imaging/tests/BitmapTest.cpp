// TBitmap, the platform bitmap: row layout per pixel format, the QImage view, the canvas, the
// transparent colour, BMP streams through Qt's codec, and what a TDibGraphic makes of it.
#include "FormatTestSupport.h"

#include <QPainter>

namespace brs {
namespace {

using namespace brs::testing;
using brs::test::Message;

// What each pixel format should look like: its bits per pixel and the QImage format of its view.
// 15-bit pixels occupy 16 bits, and pfDevice behaves as 32-bit.
const struct {
    TPixelFormat Format;
    int Bits;
    QImage::Format View;  // Format_Invalid: no view, an 8-bit copy
} CFormats[] = {
    {pf1bit, 1, QImage::Format_Mono},       {pf4bit, 4, QImage::Format_Indexed8},
    {pf8bit, 8, QImage::Format_Indexed8},   {pf15bit, 16, QImage::Format_RGB555},
    {pf16bit, 16, QImage::Format_RGB16},    {pf24bit, 24, QImage::Format_BGR888},
    {pf32bit, 32, QImage::Format_RGB32},    {pfDevice, 32, QImage::Format_RGB32},
};

TEST(Bitmap, RowsFollowThePixelFormatAndTheViewSharesThem)
{
    for (const auto& c : CFormats) {
        TBitmap b;
        b.SetPixelFormat(c.Format);
        b.SetSize(5, 3);
        EXPECT_EQ(b.BitsPerPixel(), c.Bits);
        // Rows are padded to whole 32-bit words: five 24-bit pixels need 15 bytes, and (120 + 31)
        // / 32 * 4 gives 16.
        EXPECT_EQ(b.BytesPerLine(), (5 * c.Bits + 31) / 32 * 4);
        // Rows follow each other downwards in memory, with the top row first.
        EXPECT_EQ(b.ScanLine(2) - b.ScanLine(0), 2 * b.BytesPerLine());
        const QImage view = b.Image();
        EXPECT_EQ(view.format(), c.View);
        EXPECT_EQ(view.size(), QSize(5, 3));
        // Every format but 4 bits is a view of the bitmap's own rows.
        EXPECT_EQ(view.constBits() == b.ScanLine(0), c.Format != pf4bit) << int(c.Format);
    }
}

TEST(Bitmap, ResizingKeepsTheOverlapAndZeroesTheRest)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(2, 2);
    // Byte 3 is the blue of pixel (1, 1). Widening from 2 to 4 pixels changes the row length from
    // 8 to 12 bytes, so the overlap has to be copied row by row to stay in place.
    b.ScanLine(1)[3] = 9;
    b.SetSize(4, 3);
    EXPECT_EQ(b.ScanLine(1)[3], 9);
    EXPECT_EQ(b.ScanLine(2)[0], 0);
    // A width of zero is enough to make the bitmap empty, although its height is still 3.
    b.SetWidth(0);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, CanvasPaintsThePixelsAndMapsPaletteBitmapsToTheirTable)
{
    TBitmap rgb;
    rgb.SetPixelFormat(pf24bit);
    rgb.SetSize(4, 4);
    {
        TBitmapCanvas canvas(rgb);
        canvas->fillRect(QRect(0, 0, 2, 4), QColor(10, 20, 30));
    }
    EXPECT_EQ(rgb.Pixel(1, 3), qRgb(10, 20, 30));
    EXPECT_EQ(rgb.ScanLine(0)[0], 30);  // blue first
    EXPECT_EQ(rgb.Pixel(2, 0), qRgb(0, 0, 0));

    TBitmap indexed;
    indexed.SetPixelFormat(pf8bit);
    indexed.SetColorTable({qRgb(0, 0, 0), qRgb(200, 0, 0), qRgb(0, 0, 200)});
    indexed.SetSize(4, 4);
    {
        TBitmapCanvas canvas(indexed);
        // This colour is not in the table. Entry 1, (200, 0, 0), is only 10 away in each channel
        // and is the nearest, so the filled rows 0 and 1 get index 1 and the others keep 0.
        canvas->fillRect(QRect(0, 0, 4, 2), QColor(190, 10, 10));
    }
    EXPECT_EQ(indexed.ScanLine(0)[0], 1);
    EXPECT_EQ(indexed.ScanLine(3)[0], 0);
    EXPECT_EQ(indexed.Pixel(3, 1), qRgb(200, 0, 0));
}

TEST(Bitmap, TransparentColourIsTheLowerLeftPixelUnlessSet)
{
    TBitmap b;
    b.SetPixelFormat(pf24bit);
    b.SetSize(3, 2);
    // Rows run from the top, so the lower-left pixel of a two-row bitmap starts row 1, and its
    // first byte is blue.
    b.ScanLine(1)[0] = 255;  // lower-left pixel blue
    EXPECT_EQ(b.TransparentColor(), clBlue);
    EXPECT_EQ(b.TransparentMode(), tmAuto);
    // Setting a colour also switches the mode to tmFixed, which is why tmAuto has to be set again
    // further down.
    b.SetTransparentColor(clRed);
    EXPECT_EQ(b.TransparentMode(), tmFixed);
    EXPECT_EQ(b.TransparentColor(), clRed);

    // Drawn transparently, the pixels of the transparent colour leave the background as it was.
    b.SetTransparentMode(tmAuto);
    b.SetTransparent(true);
    QImage target(3, 2, QImage::Format_RGB32);
    target.fill(qRgb(0, 255, 0));
    {
        QPainter p(&target);
        b.Draw(p, QRect(0, 0, 3, 2));
    }
    EXPECT_EQ(target.pixel(0, 1), qRgb(0, 255, 0));
    // The black pixel beside it is drawn, so only the blue one counts as transparent.
    EXPECT_EQ(target.pixel(1, 1), qRgb(0, 0, 0));
}

TEST(Bitmap, BmpStreamsKeepPixelsAndResolution)
{
    for (TPixelFormat f : {pf1bit, pf4bit, pf8bit, pf24bit, pf32bit}) {
        TBitmap b;
        b.SetPixelFormat(f);
        if (b.BitsPerPixel() <= 8) {
            QList<QRgb> table;
            // The blue value 255 - i differs for each entry, so a wrong index or a reordered table
            // changes the colour. Entry 20 is (4, 140, 235).
            for (int i = 0; i < (1 << b.BitsPerPixel()); ++i)
                table << qRgb(i * 13 % 256, i * 7 % 256, 255 - i);
            b.SetColorTable(table);
        }
        b.SetSize(7, 5);
        // The noise fills the padding bytes of each row too. The comparison below goes through
        // Pixel, which leaves them out.
        for (int y = 0; y < 5; ++y)
            for (int i = 0; i < b.BytesPerLine(); ++i)
                b.ScanLine(y)[i] = uint8_t(Hash(i, y));
        // About 72 and 100 dots per inch; the values differ so that swapped axes would be noticed.
        b.SetPelsPerMeter(2835, 3937);
        QByteArray bytes = SaveToBytes(b);
        TBitmap back;
        LoadFromBytes(back, bytes);
        // Qt writes 1, 4, 8 and 24 bits: a 32-bit bitmap comes back as 24 bits.
        EXPECT_EQ(int(back.PixelFormat()), int(f == pf32bit ? pf24bit : f));
        EXPECT_EQ(back.XPelsPerMeter(), 2835);
        EXPECT_EQ(back.YPelsPerMeter(), 3937);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                EXPECT_EQ(back.Pixel(x, y), b.Pixel(x, y)) << int(f) << " " << x << "," << y;
    }
}

TEST(Bitmap, AFailedLoadLeavesTheBitmapAsItWas)
{
    TBitmap b;
    b.SetPixelFormat(pf8bit);
    b.SetSize(3, 3);
    // The text starts with the BMP magic, so a check of the signature alone would not refuse it.
    QByteArray junk("BM this is not a bitmap at all, not even close to one....................");
    EXPECT_EQ(Message([&] { LoadFromBytes(b, junk); }), "Bitmap image is not valid");
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.PixelFormat(), pf8bit);
    // The buffer is never opened: the empty bitmap has to be refused before the stream is used.
    EXPECT_EQ(Message([&] { TBitmap().SaveToStream(*std::make_unique<QBuffer>()); }), "Bitmap image is empty");
}

TEST(Bitmap, DibGraphicKeepsPaletteFormatsAndMakesTheOthersTrueColour)
{
    const struct {
        TPixelFormat Format;
        TImageFormat Expected;
    } cases[] = {{pf1bit, ifBlackWhite}, {pf4bit, ifColor16}, {pf8bit, ifColor256}, {pf15bit, ifTrueColor},
                 {pf16bit, ifTrueColor}, {pf24bit, ifTrueColor}, {pf32bit, ifTrueColor}};
    auto source = MakeNoise(9, 4, ifTrueColor, 6);
    for (const auto& c : cases) {
        TBitmap b;
        b.Assign(source.get());  // drawn on a 24-bit bitmap
        b.SetPixelFormat(c.Format);
        b.SetPelsPerMeter(11811, 11811);
        TDibGraphic g;
        g.Assign(&b);
        EXPECT_EQ(g.ImageFormat(), c.Expected) << int(c.Format);
        // 11811 pixels per metre are 299.9994 per inch, so the conversion has to round; truncating
        // would give 299.
        EXPECT_EQ(g.XDotsPerInch(), 300);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 9; ++x)
                ASSERT_EQ(g.GetRGB(x, y).AsInteger() | 0xFF000000U, b.Pixel(x, y)) << int(c.Format);
    }
}

}  // namespace
}  // namespace brs
