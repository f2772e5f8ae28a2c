/*
 * Checks how numbers and texts are formatted, by comparing results with strings written out by
 * hand. FormatFloat renders a double after a picture, while Format fills percent specifiers from a
 * list of variants. Both take their separators from the shared format settings: the tables expect
 * a point for decimals and a comma for thousands, and the tests for other separators swap them
 * through a scope object that puts the old settings back. Arguments that do not fit their
 * specifiers must raise EConvertError with an exact message.
 */
#include "foundation/settings/FormatSettings.h"
#include "foundation/base/SysUtils.h"
#include "foundation/base/Variant.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

// Switches the number separators for one test.
class TSeparatorsScope {
public:
    // The whole settings are copied first and only the two separators changed, so the other fields
    // keep their values during the test.
    TSeparatorsScope(QChar decimal, QChar thousands) : FSaved(GetFormatSettings())
    {
        TFormatSettings s = FSaved;
        s.DecimalSeparator = decimal;
        s.ThousandSeparator = thousands;
        SetFormatSettings(s);
    }
    // Restoring in the destructor also covers a test that leaves early, so later tests see the old
    // separators.
    ~TSeparatorsScope() { SetFormatSettings(FSaved); }

private:
    TFormatSettings FSaved;
};

TEST(FormatFloat, PicturesAsDelphiWritesThem)
{
    struct Case { const char* picture; double value; const char* text; };
    // Sections split by semicolons serve positive, negative and zero values: -2.5 takes the second
    // and loses its sign to the brackets. For exponents, 12345 is 1.2345 times ten to the fourth,
    // cut to two decimals as 1.23E+04. An empty picture gives the plain number.
    const Case cases[] = {
        {"#,##0.#", 1536.0 / 1024, "1.5"},
        {"#,##0.#", 1024, "1,024"},
        {"#,##0.#", 0, "0"},
        {"#,##0.#", 1234567.25, "1,234,567.3"},   // halves away from zero
        {"#,##0.#", 5120, "5,120"},
        {"#,##0.#", -1234.5, "-1,234.5"},
        {"0.00", 0.125, "0.13"},
        {"0.00", 0.15, "0.15"},
        {"0.0", 0.15, "0.2"},                      // rounds the shortest decimal text, not the binary value
        {"000", 7, "007"},
        {"#", 1234, "1234"},
        {"0.0#", 2, "2.0"},
        {"0.0#", 2.345, "2.35"},
        {"0.00", 9.999, "10.00"},                  // the carry reaches a new digit
        {"0.0", -0.01, "0.0"},                     // no negative zero
        {"0.0;(0.0)", -2.5, "(2.5)"},
        {"0;;'zero'", 0, "zero"},
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.0e-0", 0.00125, "1.3e-3"},
        {"'x='0", 5, "x=5"},
        {"", 2.5, "2.5"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFloat(QString::fromUtf8(c.picture), c.value), QString::fromUtf8(c.text))
            << c.picture << " " << c.value;
}

TEST(FormatFloat, SeparatorsComeFromTheFormatSettings)
{
    // The comma and point in the picture are placeholders, not literal text: the same picture now
    // yields a point between thousands and a comma before the decimals.
    TSeparatorsScope german(QLatin1Char(','), QLatin1Char('.'));
    EXPECT_EQ(FormatFloat(QStringLiteral("#,##0.#"), 1234.5), "1.234,5");
}

TEST(Format, FillsSpecifiersAsDelphiDoes)
{
    struct Case { const char* format; std::initializer_list<Variant> args; const char* text; };
    // Precision means minimum digits for %d and %x, decimals for %f and a maximum length for %s. A
    // star takes the width from the arguments, so {4, 1} prints 1 in four columns. An index such
    // as 1: picks its argument by position from 0, -1 under %u wraps to 2^32 - 1, and surplus
    // arguments are ignored.
    const Case cases[] = {
        {"%s has %d files", {"folder", 12}, "folder has 12 files"},
        {"%5d|%-5d|%.3d", {42, 42, 7}, "   42|42   |007"},
        {"%x %.4X", {255, 10}, "FF 000A"},
        {"%u", {-1}, "4294967295"},
        {"%.2f %f", {3.14159, 2}, "3.14 2.00"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%g", {0.5}, "0.5"},
        {"%.3s", {"abcdef"}, "abc"},
        {"%1:s %0:s", {"a", "b"}, "b a"},
        {"%*d", {4, 1}, "   1"},
        {"100%%", {}, "100%"},
        {"%s", {"extra", "ignored"}, "extra"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.text)) << c.format;
}

TEST(Format, RaisesWhenSpecifiersAndArgumentsDiffer)
{
    struct Case { const char* format; std::initializer_list<Variant> args; const char* message; };
    // Too few arguments have a message of their own; a wrong type, an unknown letter and a lone
    // percent sign at the end share the other. Values are not converted to fit: %d refuses 2.5 and
    // %s refuses 3.
    const Case cases[] = {
        {"%s and %s", {"one"}, "No argument for format '%s and %s'"},
        {"%d", {"text"}, "Format '%d' invalid or incompatible with argument"},
        {"%d", {2.5}, "Format '%d' invalid or incompatible with argument"},
        {"%s", {3}, "Format '%s' invalid or incompatible with argument"},
        {"%f", {true}, "Format '%f' invalid or incompatible with argument"},
        {"%k", {1}, "Format '%k' invalid or incompatible with argument"},
        {"50%", {}, "Format '50%' invalid or incompatible with argument"},
    };
    for (const Case& c : cases) {
        try {
            Format(QString::fromUtf8(c.format), c.args);
            // Reached only when Format returns normally; without it a missing exception would pass
            // unnoticed.
            ADD_FAILURE() << c.format << " raised nothing";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.message));
        }
    }
}

TEST(Format, NumbersUseTheFormatSettings)
{
    TSeparatorsScope german(QLatin1Char(','), QLatin1Char('.'));
    // 2.25 is exact in binary, so 2,3 shows the half rounding away from zero.
    EXPECT_EQ(Format(QStringLiteral("%.1f %n"), {2.25, 1234.0}), "2,3 1.234,00");
}

}  // namespace
}  // namespace brs
