/*
 * Checks the colour helpers from simple to composed: HTML text, system colours, arithmetic per
 * component, greys, HSV conversion, and the matching colours whose expected values follow from HSV
 * steps. Hue is in degrees, saturation and value in percent, all as whole numbers, so many
 * expected components depend on rounding. The system colour tests read the running application's
 * palette and need a QGuiApplication to exist before they start.
 */
#include "foundation/helpers/omPublic_Color.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

namespace brs {
namespace {

TEST(HtmlColors, ColorToHTMLColorWritesUpperCaseRedGreenBlue)
{
    EXPECT_EQ(ColorToHTMLColor(clRed), "#FF0000");
    EXPECT_EQ(ColorToHTMLColor(RGB(1, 2, 0xAB)), "#0102AB");
    EXPECT_EQ(ColorToHTMLColor(clBlack), "#000000");
}

TEST(HtmlColors, HTMLColorToColorReadsSixHexDigitsOfEitherCase)
{
    struct Case { const char* text; TColor color; };
    // Malformed text gives black instead of an error, so a caller cannot tell it from "#000000".
    // The rows with a space, "0x" or a plus sign are there because lenient number parsers accept
    // such forms.
    const Case cases[] = {
        {"#FF0000", clRed}, {"#ff0000", clRed}, {"#0102aB", RGB(1, 2, 0xAB)},
        {"FF0000", clBlack}, {"#FF00", clBlack}, {"#FF00000", clBlack}, {"#GG0000", clBlack},
        {"# FF000", clBlack}, {"#FF000 ", clBlack}, {"#0x1234", clBlack}, {"#+12345", clBlack}, {"", clBlack},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTMLColorToColor(c.text), c.color) << c.text;
    for (const TColor c : {clRed, clTeal, RGB(18, 52, 86), clWhite})
        EXPECT_EQ(HTMLColorToColor(ColorToHTMLColor(c)), c);
}

TEST(SystemColors, ResolveToTheApplicationPalette)
{
    ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    // The expected colour is read at run time, since the palette differs between platforms and
    // themes.
    const QColor base = QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
    const TColor window = RGB(base.red(), base.green(), base.blue());
    EXPECT_EQ(ColorFromSysColor(clWindow), window);
    EXPECT_EQ(ColorInvert(clWindow), RGB(255 - base.red(), 255 - base.green(), 255 - base.blue()));
    EXPECT_EQ(ColorToHTMLColor(clWindow), ColorToHTMLColor(window));
    EXPECT_EQ(ColorFromSysColor(static_cast<TColor>(0xFF0000FF)), clBlack);  // no such system colour
    EXPECT_EQ(ColorFromSysColor(clTeal), clTeal);
}

TEST(Arithmetic, AddMinusInvertClampPerComponent)
{
    // Red would be 300 and is held at 255; in the subtraction below, 50 - 100 is held at 0.
    EXPECT_EQ(ColorAdd(RGB(200, 100, 50), RGB(100, 100, 100)), RGB(255, 200, 150));
    EXPECT_EQ(ColorMinus(RGB(50, 100, 200), RGB(100, 50, 100)), RGB(0, 50, 100));
    EXPECT_EQ(ColorInvert(RGB(0, 55, 255)), RGB(255, 200, 0));
    // Only the first colour is resolved; a system colour as the second counts by its low bytes.
    EXPECT_EQ(ColorMinus(RGB(50, 50, 50), clBtnFace), RGB(35, 50, 50));
    // The low byte of clBtnFace is 15 and counts as red.
    EXPECT_EQ(ColorAdd(RGB(0, 0, 0), clBtnFace), RGB(15, 0, 0));
}

TEST(Arithmetic, ColorGrayByMethod)
{
    struct Case { int method; int level; };
    // The method is a plain int, so numbers such as 7 and -1 are accepted and give grey 128.
    for (const Case& c : {Case{gctMaximized, 55}, Case{gctAverage, 84}, Case{gctPartial, 150}, Case{gctNone, 116},
                          Case{7, 128}, Case{-1, 128}})
        EXPECT_EQ(ColorGray(RGB(200, 100, 50), c.method), RGB(c.level, c.level, c.level)) << c.method;
}

TEST(Hsv, ConversionCases)
{
    struct Case { TColor color; int h, s, v; };
    // RGB(255, 0, 1) has a hue of about 359.8, which rounds to 360 and is not wrapped to 0.
    const Case cases[] = {
        {clWhite, 0, 0, 100}, {clBlack, 0, 0, 0}, {clRed, 0, 100, 100}, {clLime, 120, 100, 100},
        {clBlue, 240, 100, 100}, {clFuchsia, 300, 100, 100}, {RGB(255, 0, 1), 360, 100, 100},
        {RGB(255, 170, 0), 40, 100, 100},
    };
    for (const Case& c : cases) {
        const THsv hsv = ColorToHsv(c.color);
        EXPECT_EQ((std::vector<int>{hsv.H, hsv.S, hsv.V}), (std::vector<int>{c.h, c.s, c.v})) << c.color;
    }
    // Going back to RGB cuts fractions off: 70 percent of 255 is 178.5 and becomes 178. Hue 360
    // must give the same red as hue 0.
    EXPECT_EQ(HsvToColor({360, 100, 70}), RGB(178, 0, 0));
    EXPECT_EQ(HsvToColor({190, 70, 80}), RGB(61, 180, 204));
    EXPECT_EQ(HsvToColor({0, 0, 70}), RGB(178, 178, 178));
}

TEST(MatchingColors, WhiteGivesGreysOfItsValue)
{
    const TMatchingColors m = GetMatchingColors(clWhite);
    EXPECT_EQ(m.Base, clWhite);
    // The shade lowers the value from 100 to 70 and leaves the hue and saturation alone.
    EXPECT_EQ(m.Shade, RGB(178, 178, 178));
    EXPECT_EQ(m.InverseGray, clBlack);
    EXPECT_EQ(m.Gray, clWhite);
    EXPECT_EQ(m[1], m.Shade);
    EXPECT_EQ(m[5], m.Gray);
    // Index 5 is the last valid one.
    EXPECT_THROW(m[6], EListError);
}

TEST(MatchingColors, HueRoundedTo360KeepsTheRedShade)
{
    const TMatchingColors m = GetMatchingColors(RGB(255, 0, 1));
    EXPECT_EQ(m.Shade, RGB(178, 0, 0));
    // Hue 360 lies in the last band: the companion turns by 20 degrees, saturation falls by 40.
    EXPECT_EQ(m.Companion, RGB(255, 153, 102));  // (20, 60, 100)
}

TEST(MatchingColors, CompanionsByHueBand)
{
    struct Case { TColor base; TColor companion, companionShade; };
    const Case cases[] = {
        // Orange (40, 100, 100): hue + 150, saturation and value moved and clamped.
        {RGB(255, 170, 0), RGB(61, 180, 204), RGB(178, 242, 255)},
        // Magenta, hue exactly 300: last band, (320, 60, 100) and (320, 60, 70).
        {clFuchsia, RGB(255, 102, 204), RGB(178, 71, 143)},
        // Blue (240, 100, 100): same hue, saturation 40.
        {clBlue, RGB(153, 153, 255), RGB(107, 107, 178)},
    };
    // For orange the companion is (190, 70, 80) and its shade (190, 30, 100), so that shade is the
    // lighter of the two. In the other rows the shade is the companion with its value lowered from
    // 100 to 70.
    for (const Case& c : cases) {
        const TMatchingColors m = GetMatchingColors(c.base);
        EXPECT_EQ(m.Companion, c.companion) << c.base;
        EXPECT_EQ(m.CompanionShade, c.companionShade) << c.base;
    }
}

TEST(MatchingColors, SystemColourBaseIsResolved)
{
    // Base holds the resolved RGB value, not the system colour constant, so a stored result does
    // not follow a later palette change.
    EXPECT_EQ(GetMatchingColors(clWindow).Base, ColorFromSysColor(clWindow));
}

}  // namespace
}  // namespace brs
