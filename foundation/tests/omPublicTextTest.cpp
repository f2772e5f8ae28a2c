/*
 * Pins down the exact results of the variant, text, escape, list and number helpers, mostly with
 * small tables of inputs and expected values that one loop walks through. Escapes are checked in
 * both directions, so a change to the encoder has to be matched in its decoder. The tests share no
 * data of their own, but the decimal number checks depend on the global format settings, which one
 * test changes and puts back.
 */
#include "foundation/settings/FormatSettings.h"
#include "foundation/helpers/omPublic_Text.h"

#include <gtest/gtest.h>
#include <limits>

namespace brs {
namespace {

QStringList Entries(const TStrings& list) { return list.List(); }

TEST(Variants, IifCopiesTheChosenValueWithItsType)
{
    // The two choices have different types, so the result has to carry the type of the one picked:
    // an integer for true, a text for false.
    const Variant v = iif(false, 1, "a text");
    EXPECT_EQ(v.VarType(), varUString);
    EXPECT_EQ(v.ToString(), "a text");
    EXPECT_EQ(iif(true, 1, "a text").VarType(), varInteger);
}

TEST(Variants, NvlReplacesOnlyNullAndEmpty)
{
    EXPECT_EQ(Nvl(Variant(), 7).ToInt(), 7);
    EXPECT_EQ(Nvl(Variant::Null(), 7).ToInt(), 7);
    // Zero is a real value and stays; a test for "false" instead of for Null and Empty would
    // wrongly give 7 here.
    EXPECT_EQ(Nvl(0, 7).ToInt(), 0);
    // A null QString still becomes a text variant, neither Null nor Empty, so the 7 is not used.
    const Variant emptyText = Nvl(QString(), 7);
    EXPECT_EQ(emptyText.VarType(), varUString);
    EXPECT_EQ(emptyText.ToString(), "");
}

TEST(Tokenize, AppendsPartsKeepingInnerEmptyOnes)
{
    struct Case { const char* text; const char* sep; QStringList parts; };
    // A separator ends a part instead of opening a new one, so "a//b/" has no empty part after
    // "b", and "," alone gives exactly one empty part.
    const Case cases[] = {
        {"a//b/", "/", {"a", "", "b"}},
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {}},
        {",", ",", {""}},
        {"a--b--", "--", {"a", "b"}},
        {"abc", "", {"abc"}},  // an empty separator splits nothing and does not hang
    };
    for (const Case& c : cases) {
        TStringList list;
        // The entry put in beforehand shows that Tokenize appends without clearing the list, and
        // that its return value counts just the parts it added.
        list.Add("kept");
        EXPECT_EQ(Tokenize(c.text, c.sep, list), c.parts.size()) << c.text;
        EXPECT_EQ(Entries(list), QStringList{"kept"} + c.parts) << c.text;
    }
}

TEST(StrTran, ReplacesLeftToRightWithoutRescanning)
{
    struct Case { const char* text; const char* from; const char* to; const char* result; };
    // After a replacement the search goes on behind the replaced text: in "aaa" the first "aa"
    // becomes "b" and the single "a" left over stays, giving "ba". Were the new text searched
    // again, replacing "X" by "XX" would never end. Matching respects case, and an empty search
    // text changes nothing.
    for (const Case& c : {Case{"aaa", "aa", "b", "ba"}, Case{"aXbX", "X", "XX", "aXXbXX"},
                          Case{"abc", "", "x", "abc"}, Case{"", "a", "b", ""}, Case{"AbA", "a", "c", "AbA"}})
        EXPECT_EQ(StrTran(c.text, c.from, c.to), c.result) << c.text;
}

TEST(FormatToProperCSV, QuotesEveryFieldOfALine)
{
    struct Case { const char* line; const char* result; };
    // Unlike in Tokenize, a trailing separator does open another field: "a;" gives two fields, the
    // second empty. An empty line still gives one quoted empty field.
    for (const Case& c : {Case{"a;b c;d", "\"a\";\"b c\";\"d\""}, Case{"", "\"\""}, Case{"a;", "\"a\";\"\""},
                          Case{"single", "\"single\""}})
        EXPECT_EQ(FormatToProperCSV(c.line, ';', '"'), c.result) << c.line;
}

TEST(Escape, EncodesControlPercentAndHighBytesAndDecodesBack)
{
    struct Case { QString text; const char* escaped; };
    // Decoding takes exactly two hex digits after a percent, so "%805" is the byte 0x80 followed
    // by a plain 5. UnEscape must also tell the two encodings apart: "%E9" alone comes back as a
    // Windows-1252 character, while the sequence "%E4%B8%AD" comes back as one UTF-8 character,
    // not three.
    const Case cases[] = {
        {"%", "%25"},
        {"\t", "%09"},
        {"a b\r\n", "a b%0D%0A"},
        {QString::fromUtf8("caf\u00e9"), "caf%E9"},      // Windows-1252 byte
        {QString::fromUtf8("\u20ac5"), "%805"},          // the euro sign is 0x80 there
        {QString::fromUtf8("\u4e2d"), "%E4%B8%AD"},      // not in the code page: its UTF-8 bytes
        {QString::fromUtf8("\U0001F600"), "%F0%9F%98%80"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Escape(c.text), c.escaped) << c.escaped;
        EXPECT_EQ(UnEscape(c.escaped), c.text) << c.escaped;
    }
}

TEST(Escape, UnEscapeCopiesAPercentWithoutTwoHexDigits)
{
    struct Case { const char* text; QString result; };
    // A percent without two hex digits is copied and reading resumes at the very next character.
    // In "%%41" the first percent is followed by "%4", so it stands for itself, and "%41" then
    // gives "A". Lower-case hex digits count too: "%4a" is "J".
    for (const Case& c : {Case{"100%", "100%"}, Case{"%4", "%4"}, Case{"%zz1", "%zz1"}, Case{"%4a", "J"},
                          Case{"%41%", "A%"}, Case{"%%41", "%A"}, Case{"%g0", "%g0"}})
        EXPECT_EQ(UnEscape(c.text), c.result) << c.text;
    EXPECT_EQ(UnEscape(QString::fromUtf8("\u00e9 \u4e2d")), QString::fromUtf8("\u00e9 \u4e2d"));
}

TEST(Escape, BytesEscapeAsTheyStandAndComeBackAsBytes)
{
    struct Case { QByteArray bytes; const char* escaped; };
    // No code page is involved here: the two UTF-8 bytes of the accented letter become two
    // escapes, where Escape would write "%E9". The explicit length 3 keeps the zero byte and the
    // "b" behind it in the array.
    for (const Case& c : {Case{QByteArray("caf\xC3\xA9 100%"), "caf%C3%A9 100%25"}, Case{QByteArray("\xE9"), "%E9"},
                          Case{QByteArray("a\0b", 3), "a%00b"}, Case{QByteArray("\r\n"), "%0D%0A"}, Case{QByteArray(), ""}}) {
        EXPECT_EQ(EscapeBytes(c.bytes), c.escaped) << c.escaped;
        EXPECT_EQ(UnEscapeBytes(QString::fromLatin1(c.escaped)), c.bytes) << c.escaped;
    }
    // Characters that are no escape give their UTF-8 bytes; a lone percent stands for itself.
    EXPECT_EQ(UnEscapeBytes(QString::fromUtf8("\u00e9%4")), QByteArray("\xC3\xA9%4"));
}

TEST(CommaText, TheCheckedSplitReportsAQuoteLeftOpen)
{
    struct Case { const char* text; QStringList items; bool complete; };
    // A comma at the very end adds an empty item, but "a, " with a blank after it does not. Inside
    // quotes a doubled quote stands for one quote character, so in the text a,"x"" the last two
    // quotes are read as such a pair, the item becomes x" and the quote counts as still open.
    for (const Case& c : {Case{"\"\"", {""}, true}, Case{"a,", {"a", ""}, true}, Case{" a , b ", {"a", "b"}, true},
                          Case{"a, ", {"a"}, true}, Case{",,", {"", "", ""}, true}, Case{"\"a\"\"b\",c", {"a\"b", "c"}, true},
                          Case{"\"open,b", {"open,b"}, false}, Case{"a,\"x\"\"", {"a", "x\""}, false}, Case{"", {}, true}}) {
        QStringList items;
        // The items are filled in even when the result is false, and FromCommaText must return the
        // same ones without reporting the open quote.
        EXPECT_EQ(TryFromCommaText(QString::fromLatin1(c.text), items), c.complete) << c.text;
        EXPECT_EQ(items, c.items) << c.text;
        EXPECT_EQ(FromCommaText(QString::fromLatin1(c.text)), c.items) << c.text;
    }
}

TEST(ParseVars, ReplacesNamesIgnoringCaseInListOrder)
{
    TStringList names, values;
    // There are fewer values than names on purpose: "%date%" has no value and is replaced by
    // nothing. The empty name must match nowhere.
    names.SetList({"%name%", "%date%", ""});
    values.SetList({"Bob"});
    EXPECT_EQ(ParseVars("Hi %NAME%, on %Date%.", &names, &values), "Hi Bob, on .");
    EXPECT_EQ(ParseVars("Hi %name%", nullptr, &values), "Hi %name%");
    EXPECT_EQ(ParseVars("Hi %name%", &names, nullptr), "Hi %name%");
}

TEST(ShortStringStyle, KeepsStartOrEndAndAddsTheMarker)
{
    const QString path = "/home/user/pictures/holiday/IMG_0001.jpg";  // 40 characters
    ASSERT_EQ(path.size(), 40);
    // The length counts the kept characters without the marker, so 12 gives a result of 15. A
    // length of 0 still keeps one character, and a text that just fits gets no marker.
    EXPECT_EQ(ShortStringStyle(path, 12, false, "..."), "...IMG_0001.jpg");
    EXPECT_EQ(ShortStringStyle(path, 12, true, "..."), "/home/user/p...");
    EXPECT_EQ(ShortStringStyle(path, 0, true, "~"), "/~");
    EXPECT_EQ(ShortStringStyle("short", 5, true, "..."), "short");
}

TEST(PaddingAndTrimming, AddLeadingCharsAndRemoveLeadingChars)
{
    // The last argument picks the side: false pads in front, true behind. A text already longer
    // than the width comes back whole, not cut.
    EXPECT_EQ(AddLeadingChars("7", '0', 4, false), "0007");
    EXPECT_EQ(AddLeadingChars("7", '0', 4, true), "7000");
    EXPECT_EQ(AddLeadingChars("12345", '0', 4, false), "12345");
    EXPECT_EQ(AddLeadingChars("", '*', 2, false), "**");
    EXPECT_EQ(RemoveLeadingChars("000120", '0'), "120");
    EXPECT_EQ(RemoveLeadingChars("000", '0'), "");
    EXPECT_EQ(RemoveLeadingChars("a00", '0'), "a00");
}

TEST(IsValidNumberString, DecimalAcceptsOneLeadingMinusDigitsAndOneSeparator)
{
    struct Case { const char* text; bool valid; };
    // Blanks around the number are ignored, but not those inside it. At least one digit is
    // required, on either side of the separator, so "5." and "-.5" pass while "." and "-." do not.
    const Case cases[] = {
        {"-12.5", true}, {"  42  ", true}, {"-.5", true}, {"5.", true}, {"007", true},
        {"1-2", false}, {"-1-2", false}, {"1.2.3", false}, {"-", false}, {"", false}, {"   ", false},
        {".", false}, {"-.", false}, {"1e5", false}, {"+1", false}, {"1,5", false}, {"1 2", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidNumberString(c.text, false), c.valid) << c.text;
}

TEST(IsValidNumberString, DecimalSeparatorComesFromTheFormatSettings)
{
    // The settings are global, so they must be restored before the test ends, or later decimal
    // checks would expect a comma. A failed EXPECT does not leave the test, so the restoring call
    // is still reached.
    const TFormatSettings saved = GetFormatSettings();
    TFormatSettings comma = saved;
    comma.DecimalSeparator = ',';
    SetFormatSettings(comma);
    EXPECT_TRUE(IsValidNumberString("1,5", false));
    EXPECT_FALSE(IsValidNumberString("1.5", false));
    SetFormatSettings(saved);
    EXPECT_TRUE(IsValidNumberString("1.5", false));
}

TEST(IsValidNumberString, HexadecimalAcceptsDigitsAndUpperCaseLettersOnly)
{
    struct Case { const char* text; bool valid; };
    for (const Case& c : {Case{"FF", true}, Case{"0A9", true}, Case{" 1F ", true}, Case{"ff", false},
                          Case{"-FF", false}, Case{"G1", false}, Case{"1.5", false}, Case{"", false}})
        EXPECT_EQ(IsValidNumberString(c.text, true), c.valid) << c.text;
}

TEST(Numbers, CompareIntAndRangedInteger)
{
    EXPECT_EQ(CompareInt(2, 1), 1);
    EXPECT_EQ(CompareInt(1, 2), -1);
    EXPECT_EQ(CompareInt(-5, -5), 0);
    // Subtracting these two would overflow 32 bits and could give the wrong sign.
    EXPECT_EQ(CompareInt(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()), -1);
    EXPECT_EQ(RangedInteger(-3, 0, 10), 0);
    EXPECT_EQ(RangedInteger(30, 0, 10), 10);
    EXPECT_EQ(RangedInteger(5, 0, 10), 5);
}

TEST(Numbers, RoundPercentShowsHundredOnlyWhenComplete)
{
    struct Case { double value; int result; };
    // Halves go to the even neighbour (0.5 to 0, 1.5 and 2.5 to 2), but from 99 on the fraction is
    // cut, so 99.7 stays 99 and 150.9 gives 150. Values beyond the int range end at its limits.
    const Case cases[] = {
        {99.4, 99}, {99.5, 99}, {99.7, 99}, {100, 100}, {150.9, 150}, {0.5, 0}, {1.5, 2}, {2.5, 2}, {3.5, 4},
        {-0.5, 0}, {1e300, std::numeric_limits<int>::max()}, {-1e300, std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundPercent(c.value), c.result) << c.value;
}

TEST(Numbers, FractionDigitsReadsTheShortestDecimalText)
{
    struct Case { double value; int64_t result; };
    // The digits behind the point are read as a whole number, so leading zeros vanish: 0.05 gives
    // 5, just as 0.5 would. Negative and non-finite values give 0.
    const Case cases[] = {
        {3.25, 25}, {2.0, 0}, {-3.25, 0}, {3.3, 3}, {0.05, 5}, {0.1 + 0.2, 30000000000000004LL},
        {123456789.5, 5}, {1e-300, 1}, {1e300, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FractionDigits(c.value), c.result) << c.value;
}

TEST(Constants, LineBreaks)
{
    EXPECT_EQ(CrLf, "\r\n");
    EXPECT_EQ(CrLf2, "\r\n\r\n");
}

}  // namespace
}  // namespace brs
