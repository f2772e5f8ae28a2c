// Rotated text, the active rotation of SetAngle, word-wrapping and icons from bitmaps.
#include "foundation/helpers/omPublic_canvas.h"

#include "testing/TestPrinters.h"

#include <QFontDatabase>
#include <gtest/gtest.h>

namespace brs {
namespace {

// The size is set in pixels, not points, so the text measures the same whatever the screen's
// resolution.
QFont TestFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    return font;
}

// The white background matters: Ink counts each pixel of another colour as drawn.
QImage WhiteImage(int w = 200, int h = 200)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The bounding box of the pixels that are not white.
QRect Ink(const QImage& image)
{
    // The box starts out null, and uniting a null rectangle with a pixel gives just that pixel. An
    // image left white therefore returns an empty rectangle.
    QRect box;
    // The mask drops the alpha byte, which is 0xFF in an opaque image and would make even white
    // differ from 0xFFFFFF.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & RGB_MASK) != 0xFFFFFF)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Each call starts from a new white image and a new painter with the same font and pen, so two
// results can be compared pixel by pixel and no painter state carries over from one to the next.
template <class Draw>
QImage Drawn(Draw draw)
{
    QImage image = WhiteImage();
    QPainter painter(&image);
    painter.setFont(TestFont());
    painter.setPen(Qt::black);
    draw(painter);
    return image;
}

TEST(TextRotatedOut, QuarterTurnDrawsUpwardsFromThePointAndLeavesThePainterAsItWas)
{
    // The font and transform are copied out inside the callback, because the painter no longer
    // exists once Drawn has returned.
    QFont after;
    QTransform transformAfter;
    const QImage image = Drawn([&](QPainter& p) {
        // Angles are in tenths of a degree and turn anticlockwise, so 900 is a quarter turn that
        // makes the text read upwards.
        TextRotatedOut(p, 100, 150, 900, QStringLiteral("Hello world"));
        after = p.font();
        transformAfter = p.transform();
    });
    const QRect ink = Ink(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), 2 * ink.width()) << "the text runs vertically";
    EXPECT_LE(ink.bottom(), 150) << "it runs up from the point";
    EXPECT_GE(ink.left(), 100) << "the cell's top edge lies at x, its body to the right of it";
    // After the quarter turn the height of the text cell lies along x, so the ink may reach one
    // font height to the right of 100.
    EXPECT_LE(ink.right(), 100 + QFontMetrics(TestFont()).height());
    EXPECT_EQ(after, TestFont());
    EXPECT_TRUE(transformAfter.isIdentity());
}

TEST(TextRotatedOut, AngleZeroIsPlainTextWithTheCellTopLeftAtThePoint)
{
    const QImage image = Drawn([](QPainter& p) { TextRotatedOut(p, 20, 30, 0, QStringLiteral("Hello")); });
    const QRect ink = Ink(image);
    EXPECT_GT(ink.width(), ink.height());
    // The point is the top left of the cell, not the baseline. Drawn on a baseline at 30, the
    // capital letter would lie above 30, and this check would fail.
    EXPECT_GE(ink.top(), 30);
    EXPECT_LT(ink.top(), 30 + QFontMetrics(TestFont()).ascent());
    EXPECT_GE(ink.left(), 20);
}

TEST(SetAngle, TurnsTextOutOfThatPainterOnlyUntilResetAngle)
{
    // These two images are the references: the same text at 45 degrees and unturned, both from the
    // point 100, 150.
    const QImage rotated = Drawn([](QPainter& p) { TextRotatedOut(p, 100, 150, 450, QStringLiteral("Angle")); });
    const QImage plain = Drawn([](QPainter& p) { TextOut(p, 100, 150, QStringLiteral("Angle")); });
    QImage other = WhiteImage();
    // A second painter is open at the same time, which shows that the angle belongs to one painter
    // and is not shared by all of them.
    QPainter otherPainter(&other);
    otherPainter.setFont(TestFont());
    const QImage withAngle = Drawn([&](QPainter& p) {
        SetAngle(p, 450);
        EXPECT_EQ(ActiveAngle(p), 450);
        EXPECT_EQ(ActiveAngle(otherPainter), 0);
        TextOut(otherPainter, 100, 150, QStringLiteral("Angle"));
        TextOut(p, 100, 150, QStringLiteral("Angle"));
        ResetAngle(p);
        EXPECT_EQ(ActiveAngle(p), 0);
    });
    // The painter is ended so that its drawing is finished before the image is compared.
    otherPainter.end();
    EXPECT_EQ(withAngle, rotated);
    EXPECT_EQ(other, plain);
    // A new painter after the reset draws plain text again, so no angle stays behind.
    EXPECT_EQ(Drawn([](QPainter& p) { TextOut(p, 100, 150, QStringLiteral("Angle")); }), plain);
}

// The width is given as a text and measured with the test font, so the cases hold no pixel numbers
// that depend on the font's metrics.
struct WrapCase {
    const char* Name;
    QStringList Lines;
    const char* WidthOf;  // the width: that of this text
    QStringList Expected;
};

TEST(WrapText, SplitsLinesAtBlanksToTheWidth)
{
    const QFontMetrics metrics(TestFont());
    // With room for "xx xx", five words give two full lines and a last one with the single word
    // left. The empty text in the last case measures 0, which is narrower than an X, and the line
    // is left whole.
    const WrapCase cases[] = {
        {"two words fit, the third follows", {"one two three"}, "one two", {"one two", "three"}},
        {"a fitting line stays", {"one two"}, "one two", {"one two"}},
        {"the rest is wrapped again", {"xx xx xx xx xx"}, "xx xx", {"xx xx", "xx xx", "xx"}},
        {"a long word keeps its own line and the next lines are wrapped",
         {"Supercalifragilistic", "one two three"}, "one two", {"Supercalifragilistic", "one two", "three"}},
        {"a long first word gets its own line before the rest", {"Supercalifragilistic one two"}, "one two",
         {"Supercalifragilistic", "one two"}},
        {"commas and quotes stay as written", {"Paris, \"France\" and Rome"}, "Paris, \"France\"",
         {"Paris, \"France\"", "and Rome"}},
        {"a width below that of X changes nothing", {"one two three"}, "", {"one two three"}},
    };
    for (const WrapCase& c : cases) {
        // WrapText changes the list in place, so each case fills its own.
        TStringList lines;
        lines.SetList(c.Lines);
        WrapText(metrics, metrics.horizontalAdvance(QString::fromUtf8(c.WidthOf)), lines);
        EXPECT_EQ(lines.List(), c.Expected) << c.Name;
    }
}

TEST(WrapText, ThePainterFormUsesThePainterFontAndTheRectangleWidth)
{
    QImage image = WhiteImage();
    QPainter painter(&image);
    painter.setFont(TestFont());
    TStringList lines;
    lines.Add(QStringLiteral("one two three"));
    // Only the width of the rectangle sets the wrap: it is exactly that of "one two", which pushes
    // "three" onto the next line.
    WrapText(painter, QRect(5, 5, QFontMetrics(TestFont()).horizontalAdvance(QStringLiteral("one two")), 50), lines);
    EXPECT_EQ(lines.List(), QStringList({"one two", "three"}));
}

// The conversion to ARGB32 gives pixels with plain alpha, which can be compared directly with
// qRgba values.
QImage IconImage(const QIcon& icon) { return icon.pixmap(SystemIconSize, SystemIconSize).toImage().convertToFormat(QImage::Format_ARGB32); }

TEST(BitmapToIcon, StretchesToTheIconSizeAndMasksTheTransparentColour)
{
    // 4 x 4: the left half red, the right half blue; the bottom-left pixel (red) is the transparent colour.
    QImage bitmap(4, 4, QImage::Format_RGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            bitmap.setPixel(x, y, x < 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    // No colour is passed, so the bottom-left pixel, red here, becomes transparent. In an icon 32
    // pixels wide each bitmap pixel covers 8, so red fills columns 0 to 15 and blue 16 to 31.
    const QImage icon = IconImage(BitmapToIcon(bitmap));
    ASSERT_EQ(icon.size(), QSize(SystemIconSize, SystemIconSize));
    EXPECT_EQ(qAlpha(icon.pixel(3, 10)), 0);
    // Columns 15 and 16 are the two sides of the colour border. Fully clear on one and pure blue
    // on the other means the stretch mixes no colours there.
    EXPECT_EQ(qAlpha(icon.pixel(15, 31)), 0);
    EXPECT_EQ(icon.pixel(16, 0), qRgba(0, 0, 255, 255));
    EXPECT_EQ(icon.pixel(31, 31), qRgba(0, 0, 255, 255));

    // A colour passed in replaces the bottom-left rule: blue is now cut out, and red, although it
    // is in that corner, stays opaque.
    const QImage blueMasked = IconImage(BitmapToIcon(bitmap, qRgb(0, 0, 255)));
    EXPECT_EQ(qAlpha(blueMasked.pixel(20, 20)), 0);
    EXPECT_EQ(blueMasked.pixel(5, 5), qRgba(255, 0, 0, 255));
}

}  // namespace
}  // namespace brs
