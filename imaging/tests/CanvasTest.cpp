/*
 * Checks drawing on a graphic through its canvas, and drawing the graphic onto a painter or
 * copying it to a QImage. Most tests build an image with MakeImage, draw with a QPainter reached
 * through the canvas, and then read the pixels back with the graphic's own accessors. True-colour
 * drawing shows up in pixel memory at once. Palette and gray images receive theirs only when the
 * last open canvas closes, so those tests close the canvas, usually by ending its scope, before
 * they read. The later tests cover event raising, row layout and the size limit of the copy.
 */
#include "ImagingTestUtil.h"
#include "imaging/core/EnDiGrph.h"

#include <QFont>
#include <gtest/gtest.h>

using namespace brs;
using brs::test::MakeImage;

namespace {

// The pixels that are not Background, and their bounding box.
struct TChanged {
    int Count = 0;
    QRect Box;
};

// Scans the whole image and joins a 1 x 1 rectangle into Box for each differing pixel. A null
// QRect united with another gives that other one, so the first hit sets the box; with no hit Count
// is 0 and Box stays null.
TChanged ChangedPixels(const TDibGraphic& g, TRgb background)
{
    TChanged c;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x)
            if (g.GetRGB(x, y) != background) {
                ++c.Count;
                c.Box |= QRect(x, y, 1, 1);
            }
    return c;
}

void DrawText(TDibGraphic& g, const QString& text, const QRect& box)
{
    // The canvas closes when this function returns, so callers can read a palette image right
    // afterwards.
    TDibCanvas canvas = g.Canvas();
    QFont font(QStringLiteral("DejaVu Sans"));
    // A size in pixels keeps the glyph height independent of the screen's resolution.
    font.setPixelSize(20);
    canvas->setFont(font);
    canvas->setPen(QColor(255, 255, 255));
    canvas->drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace

TEST(DibCanvas, LinesLandOnTheirPixelsInEveryFormat)
{
    const TImageFormat formats[] = {ifBlackWhite, ifGray16, ifGray256, ifColor16, ifColor256, ifTrueColor};
    for (TImageFormat f : formats) {
        auto g = MakeImage(f, 20, 10);
        {
            // The inner scope closes the canvas before the pixels are read; formats other than
            // true colour still hold the old pixels until then.
            TDibCanvas canvas = g->Canvas();
            canvas->setPen(QColor(255, 255, 255));
            canvas->drawLine(0, 0, 19, 0);  // the top row
            canvas->drawLine(3, 2, 3, 9);   // a column down to the bottom row
            canvas->drawPoint(19, 9);
        }
        const TChanged changed = ChangedPixels(*g, CBlackRgb);
        // The row gives 20 pixels, the column 8 (rows 2 to 9, both ends drawn) and the point 1.
        // None overlap, so a missing or stray pixel changes the sum.
        EXPECT_EQ(changed.Count, 20 + 8 + 1) << ImageFormatStr(f).toStdString();
        for (int x = 0; x < 20; ++x) EXPECT_EQ(g->GetRGB(x, 0), CWhiteRgb) << x;
        for (int y = 2; y < 10; ++y) EXPECT_EQ(g->GetRGB(3, y), CWhiteRgb) << y;
        EXPECT_EQ(g->GetRGB(19, 9), CWhiteRgb);
    }
}

TEST(DibCanvas, TrueColourDrawingIsInThePixelMemoryAtOnce)
{
    auto g = MakeImage(ifTrueColor, 30, 20);
    TDibCanvas canvas = g->Canvas();
    canvas->setPen(QColor(255, 0, 0));
    canvas->drawLine(0, 5, 29, 5);
    // Still open: the bytes already hold the line (blue, green, red).
    const uint8_t* row = g->ScanLine(5);
    EXPECT_EQ(row[0], 0);
    EXPECT_EQ(row[2], 255);
    EXPECT_EQ(g->GetRGB(29, 5), MakeRgb(255, 0, 0));
    // Direct writes are seen by the painter's next operations too.
    g->SetRGB(0, 0, MakeRgb(0, 0, 255));
    // ToQImage reads the current pixel memory, so the 1 x 1 copy carries the blue that SetRGB has
    // just written, and the painter then puts it at (10, 10).
    canvas->drawImage(QPoint(10, 10), g->ToQImage().copy(0, 0, 1, 1));
    EXPECT_EQ(g->GetRGB(10, 10), MakeRgb(0, 0, 255));
}

TEST(DibCanvas, TextChangesThePixelsDirectAccessReads)
{
    // One format is painted in place and the other is mapped back on closing, so both routes are
    // covered.
    for (TImageFormat f : {ifTrueColor, ifColor256}) {
        auto g = MakeImage(f, 120, 40);
        DrawText(*g, QStringLiteral("Brisval"), QRect(10, 5, 110, 35));
        const TChanged changed = ChangedPixels(*g, CBlackRgb);
        // A loose lower limit, because the exact count depends on the font found and on its
        // smoothing.
        EXPECT_GT(changed.Count, 60) << ImageFormatStr(f).toStdString();
        EXPECT_TRUE(QRect(10, 5, 110, 35).contains(changed.Box)) << changed.Box.x() << "," << changed.Box.y();
        // The box starts at row 5, so the highest glyph pixel has to lie within its first ten
        // rows.
        EXPECT_LT(changed.Box.top(), 15);  // upright, near the top of its box
    }
}

TEST(DibCanvas, PaletteImagesMapDrawnColoursAndKeepTheRest)
{
    auto g = MakeImage(ifColor256, 16, 8);
    // Index 250 is black like index 0; undrawn pixels must keep it.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) g->SetPaletteIndex(x, y, 250);
    {
        TDibCanvas canvas = g->Canvas();
        canvas->fillRect(QRect(0, 0, 4, 4), QColor(250, 5, 5));
        // Not mapped back while the canvas is open.
        EXPECT_EQ(g->GetPaletteIndex(0, 0), 250);
    }
    EXPECT_EQ(g->GetPaletteIndex(0, 0), 40);  // nearest entry (255, 0, 0)
    EXPECT_EQ(g->GetRGB(3, 3), MakeRgb(255, 0, 0));
    // The first pixel to the right of the fill. Matching it by colour could give another black
    // entry such as 0, so undrawn pixels have to keep their index instead of being looked up
    // again.
    EXPECT_EQ(g->GetPaletteIndex(4, 0), 250);
    EXPECT_EQ(g->GetPaletteIndex(15, 7), 250);
}

TEST(DibCanvas, OpenCanvasesShareOnePainterUntilTheLastCloses)
{
    auto g = MakeImage(ifGray256, 8, 8);
    TDibCanvas outer = g->Canvas();
    {
        TDibCanvas inner = g->Canvas();
        EXPECT_EQ(&inner.Painter(), &outer.Painter());
        // Closing the inner canvas at the end of this scope must not write the fill back, since
        // the outer one still holds the painter.
        inner->fillRect(QRect(0, 0, 8, 8), QColor(100, 100, 100));
    }
    EXPECT_EQ(g->GetRGB(1, 1), CBlackRgb);  // still open
    // Moving hands over the open canvas without closing it, so the source reports closed and the
    // drawing is still pending until moved.Close().
    TDibCanvas moved = std::move(outer);
    EXPECT_FALSE(outer.IsOpen());
    moved.Close();
    EXPECT_EQ(g->GetRGB(1, 1), MakeRgb(100, 100, 100));
    EXPECT_FALSE(moved.IsOpen());
    EXPECT_THROW(moved.Painter(), EVavuvuroError);
}

TEST(DibCanvas, ClearingTheImageEndsItsCanvas)
{
    auto g = MakeImage(ifColor16, 8, 8);
    TDibCanvas canvas = g->Canvas();
    // Replacing the pixels ends the canvas opened on the old 8 x 8 image; later use through it has
    // to throw instead of drawing.
    g->NewImage(4, 4, ifTrueColor, nullptr, 0, 0);
    EXPECT_FALSE(canvas.IsOpen());
    EXPECT_THROW(canvas->drawLine(0, 0, 3, 3), EVavuvuroError);
    // Closing a canvas that has already ended is allowed, and a new one can then be opened on the
    // new 4 x 4 image.
    canvas.Close();
    TDibCanvas fresh = g->Canvas();
    fresh->fillRect(QRect(0, 0, 4, 4), Qt::white);
    EXPECT_EQ(g->GetRGB(3, 3), CWhiteRgb);
    fresh.Close();

    TDibCanvas outliving = g->Canvas();
    // The canvas has to learn that its graphic is gone, because its own destructor runs only at
    // the end of the test.
    g.reset();  // the graphic goes first
    EXPECT_FALSE(outliving.IsOpen());
    EXPECT_THROW(TDibGraphic().Canvas(), EVavuvuroError);
}

TEST(DibDraw, StretchesNearestPixelAndRaisesOnDrawn)
{
    auto g = MakeImage(ifColor16, 2, 1);
    g->SetRGB(0, 0, MakeRgb(0, 0, 170));
    g->SetRGB(1, 0, MakeRgb(255, 255, 85));
    int drawn = 0;
    TPersistent* lastSender = nullptr;
    // The handler captures locals by reference, so drawn and lastSender must exist whenever the
    // event fires.
    g->OnDrawn = TNotifyEvent::FromFunction(
        [&](TPersistent* sender) {
            ++drawn;
            lastSender = sender;
        },
        &drawn);
    QImage target(8, 2, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
        QPainter p(&target);
        // Two source pixels over eight columns give four columns each: 0 to 3 show the first and 4
        // to 7 the second. Columns 3 and 4 are checked because blending would show at that edge.
        g->Draw(p, QRect(0, 0, 8, 2));
    }
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(lastSender, g.get());
    EXPECT_EQ(target.pixel(3, 1), qRgb(0, 0, 170));
    EXPECT_EQ(target.pixel(4, 0), qRgb(255, 255, 85));

    TDibGraphic empty;
    empty.OnDrawn = g->OnDrawn;
    // A paint device takes one active painter at a time, so the first painter had to end with its
    // scope.
    QPainter p(&target);
    empty.Draw(p, QRect(0, 0, 8, 2));
    // An empty graphic has nothing to paint but still raises OnDrawn, with itself as sender.
    EXPECT_EQ(drawn, 2);
    EXPECT_EQ(lastSender, &empty);
}

TEST(DibDraw, ToQImageShowsThePalette)
{
    auto g = MakeImage(ifBlackWhite, 9, 2);
    // With nine pixels at one bit each, pixel 8 is the first in the second byte of its row.
    g->SetPaletteIndex(8, 1, 1);
    const QImage image = g->ToQImage();
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(8, 1), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(7, 1), qRgb(0, 0, 0));
    EXPECT_TRUE(TDibGraphic().ToQImage().isNull());
}

// The true-colour copy holds every pixel as the pixel accessors read it, in every format: rows padded to
// four bytes, the channels of 24-bit rows in their order, palette indices past the palette's used entries.
TEST(DibDraw, ToQImageHoldsEveryPixelOfEachFormat)
{
    for (TImageFormat f : {ifBlackWhite, ifGray16, ifColor16, ifGray256, ifColor256, ifTrueColor}) {
        // Seven pixels take 1, 4, 7 or 21 bytes at 1, 4, 8 or 24 bits, so every depth but 4 bits
        // needs padding to reach a multiple of four.
        auto g = MakeImage(f, 7, 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                // The channels stay in range (at most 180, 160 and 200), so nothing wraps. Indices
                // reach 6 + 3 x 2 = 12, so only the two-colour image uses the remainder.
                if (f == ifTrueColor) g->SetRGB(x, y, MakeRgb(uint8_t(30 * x), uint8_t(80 * y), uint8_t(200 - 20 * x)));
                else g->SetPaletteIndex(x, y, (x + 3 * y) % (f == ifBlackWhite ? 2 : f == ifGray16 || f == ifColor16 ? 16 : 256));
            }
        const QImage image = g->ToQImage();
        ASSERT_EQ(image.format(), QImage::Format_RGB32) << ImageFormatStr(f).toStdString();
        ASSERT_EQ(image.size(), QSize(7, 3));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 7; ++x) {
                const TRgb c = g->GetRGB(x, y);
                EXPECT_EQ(image.pixel(x, y), qRgb(c.Red, c.Green, c.Blue)) << ImageFormatStr(f).toStdString() << " " << x << "," << y;
            }
        if (f == ifTrueColor) EXPECT_EQ(image.pixel(2, 1), qRgb(60, 80, 160));
    }
    // A palette of three entries: an index past them shows what the palette record holds there, black.
    TMaxLogPalette three{};
    three.palNumEntries = 3;
    three.palPalEntry[2] = {10, 20, 30, 0};
    TDibGraphic g;
    g.NewImage(5, 2, ifColor256, &three, 0, 0);
    g.SetPaletteIndex(0, 0, 2);
    g.SetPaletteIndex(1, 0, 200);
    const QImage image = g.ToQImage();
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(1, 0), qRgb(0, 0, 0));
}

TEST(DibCanvas, HugePaletteImagesRefuseTheirTrueColourCopy)
{
    // 225 MB of 1-bit pixels would need 7.2 GB as a true-colour copy.
    TDibGraphic g;
    g.NewImage(60000, 30000, ifBlackWhite, nullptr, 0, 0);
    try {
        // Opening the canvas is what needs the copy, so the refusal comes here and not from
        // NewImage.
        g.Canvas();
        FAIL() << "no exception";
    } catch (const EVavuvuroError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The image of 60000 x 30000 pixels is too large to copy"));
    }
    // The refusal leaves the image itself in place.
    EXPECT_FALSE(g.IsEmpty());
}
