// Formatting tag values through the dictionary: value lists, patterns, every formatter, the expansion of
// Canon arrays, the helpers they rest on, and formatting from several threads at once.
#include "TagFixtures.h"
#include "TagTables.h"

#include <QLocale>
#include <gtest/gtest.h>
#include <thread>

namespace brs {
namespace {

using test::Longs;
using test::MakeTag;
using test::Shorts;

// Checks how stored tag bytes become display text. Format builds a tag, fetches its dictionary row
// through Entry and passes both to FormatTagValue, so a case runs from bytes to final text.
// Further tests call the value-list, pattern, fraction and sub-table helpers directly with texts,
// which reaches input that is awkward to express as tag bytes. The last test repeats lookups and
// formatting on eight threads and compares them with a single-threaded run.
TTagEntry Entry(const TTagTable& table, int number)
{
    TTagEntry e;
    // A miss is recorded with the table and number, and the default entry is returned. An ASSERT
    // cannot stand here because it needs a function returning void.
    EXPECT_TRUE(FindTagEntry(table, number, e)) << table.Name << " " << number;
    return e;
}

// The component count and the bytes are separate arguments, so a case states both and nothing
// derives one from the other.
QString Format(const TTagTable& table, int number, TTifTagDataFormat format, int components, const QByteArray& data)
{
    const auto tag = MakeTag(number, format, components, data);
    return FormatTagValue(*tag, Entry(table, number));
}


TEST(FormatTagValue, TagsOfTheTables)
{
    // Worked rows: shutter speed 7/1 means 2^-7 = 1/128 = 0.0078 sec, and 0/1 means 2^0 = 1 sec.
    // GPS minutes 91/4 are 22.75, so the fraction moves into the seconds as 0.75 * 60 = 45. A
    // focal length of 55/10 fills a field of five characters, hence the leading space in " 5.50
    // mm". An F-number of 28/0 has no numeric value and keeps its fraction without the "F".
    const struct {
        const char* Case;
        const TTagTable* Table;
        int Number;
        TTifTagDataFormat Format;
        int Components;
        QByteArray Data;
        const char* Expected;
    } cases[] = {
        {"Flash 29", &ExifTagTable, 37385, tdfUnsignedShort, 1, Shorts({29}), "Auto; Fired"},
        {"Flash 2 matches no code", &ExifTagTable, 37385, tdfUnsignedShort, 1, Shorts({2}), "2"},
        {"LightSource 255", &ExifTagTable, 37384, tdfUnsignedShort, 1, Shorts({255}), "Other"},
        {"ExposureTime 1/125", &ExifTagTable, 33434, tdfUnsignedRational, 1, Longs({1, 125}), "1/125 sec"},
        {"FNumber 5.6", &ExifTagTable, 33437, tdfUnsignedRational, 1, Longs({56, 10}), "F5.6"},
        {"FNumber 28/0", &ExifTagTable, 33437, tdfUnsignedRational, 1, Longs({28, 0}), "28/0"},
        {"ExposureBias -1/3", &ExifTagTable, 37380, tdfSignedRational, 1, Longs({-1, 3}), "EV -1/3"},
        {"XResolution", &ExifTagTable, 282, tdfUnsignedRational, 1, Longs({72, 1}), "72.00"},
        {"FocalLength", &ExifTagTable, 37386, tdfUnsignedRational, 1, Longs({55, 10}), " 5.50 mm"},
        {"GPS latitude", &GPSTagTable, 2, tdfUnsignedRational, 3, Longs({52, 1, 22, 1, 30, 1}),
         "52 Degrees 22 Minutes 30 Seconds"},
        {"GPS decimal minutes", &GPSTagTable, 2, tdfUnsignedRational, 3, Longs({52, 1, 91, 4, 0, 1}),
         "52 Degrees 22 Minutes 45 Seconds"},
        {"GPS time", &GPSTagTable, 7, tdfUnsignedRational, 3, Longs({14, 1, 5, 1, 9, 1}), "14:5:9"},
        {"GPS altitude ref", &GPSTagTable, 5, tdfUnsignedByte, 1, QByteArray("\0", 1), "Sealevel"},
        {"ShutterSpeedValue 7/1", &ExifTagTable, 37377, tdfSignedRational, 1, Longs({7, 1}), "0.0078 sec (1/128)"},
        {"ShutterSpeedValue 0/1", &ExifTagTable, 37377, tdfSignedRational, 1, Longs({0, 1}), "1.0000 sec"},
        {"empty MakerNote", &ExifTagTable, 37500, tdfUndefined, 0, QByteArray(), "No"},
        {"MakerNote", &ExifTagTable, 37500, tdfUndefined, 2, QByteArray("MM", 2), "Yes"},
        {"UserComment", &ExifTagTable, 37510, tdfUndefined, 13, QByteArray("ASCII\0\0\0Hello", 13), "Hello"},
        {"UserComment written", &ExifTagTable, 37510, tdfUndefined, 14, QByteArray("ASCII\0\0\0Hello\0", 14), "Hello"},
        {"ComponentsConfiguration", &ExifTagTable, 37121, tdfUndefined, 4, QByteArray("\x01\x02\x03\x00", 4), "YCbCr"},
        {"ComponentsConfiguration RGB", &ExifTagTable, 37121, tdfUndefined, 4, QByteArray("\x04\x05\x06\x09", 4), "RGB"},
        {"XP title", &ExifTagTable, 40091, tdfUnsignedByte, 8, QByteArray("T\0i\0t\0\0\0", 8), "Tit"},
        {"DNG lens", &ExifTagTable, 50736, tdfUnsignedRational, 4, Longs({24, 1, 70, 1, 28, 10, 4, 1}),
         "24-70 mm  F2.8-F4.0"},
        {"Nikon lens", &Nikon3TagTable, 132, tdfUnsignedRational, 4, Longs({18, 1, 55, 1, 35, 10, 56, 10}),
         "18-55 mm  F3.5-F5.6"},
        {"DNG private data", &ExifTagTable, 50740, tdfUnsignedByte, 6, QByteArray("Adobe\0", 6), "Yes (Adobe)"},
        {"DNG private data unnamed", &ExifTagTable, 50740, tdfUnsignedByte, 2, QByteArray("Ad", 2), "Yes"},
        {"ColorHue", &Nikon3TagTable, 141, tdfAsciiString, 7, QByteArray("MODE2 \0", 7), "Mode 2 (Adobe RGB)"},
        {"ColorHue other", &Nikon3TagTable, 141, tdfAsciiString, 6, QByteArray("mode1\0", 6), "mode1"},
        {"Orientation", &ExifTagTable, 274, tdfUnsignedShort, 1, Shorts({3}), "Rotated 180\u00b0"},
        {"ICC profile", &ExifTagTable, 34675, tdfUndefined, 3, QByteArray("abc"), "Yes"},
        {"pattern with a list value", &ExifTagTable, 282, tdfUnsignedRational, 2, Longs({72, 1, 72, 1}), "72/1,72/1"},
        {"no list, no pattern", &ExifTagTable, 258, tdfUnsignedShort, 3, Shorts({8, 8, 8}), "8,8,8"},
    };
    // Expected texts are decoded as UTF-8 because the orientation row holds a degree sign. The
    // case name is printed since the loop goes on after a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(Format(*c.Table, c.Number, c.Format, c.Components, c.Data), QString::fromUtf8(c.Expected)) << c.Case;
}

// An error inside a formatter or a pattern must not reach the caller of FormatTagValue or
// FormatValue; the plain value text comes back instead.
TEST(FormatTagValue, FormatterFailureKeepsTheValueText)
{
    // The XP formatter expects a byte list; an ASCII text is no list of numbers.
    EXPECT_EQ(Format(ExifTagTable, 40091, tdfAsciiString, 4, QByteArray("abc\0", 4)), "abc");
    TTagEntry e = Entry(ExifTagTable, 37386);
    EXPECT_EQ(FormatValue(QStringLiteral("n/a"), e), "n/a");  // "%5.2f mm" of a text that is no number
}

TEST(ExpandSubTable, CanonSettingsInline)
{
    // Element 1 macro mode 1, element 2 self timer 0, element 13 contrast 0 ... up to element 16 (ISO 20).
    const QByteArray data = Shorts({0, 1, 0, 3, 2, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0xFFFF, 2, 20});
    // The position in the array is the row number in the settings table, counted from 0. Elements
    // 0, 6, 8 and 9 yield no text. The signed format matters: 0xFFFF at element 14 reads as -1,
    // where an unsigned one would show 65535. Element 16 holds 20 and gives "800;21:1600", because
    // value-list items end at a comma and not at a semicolon.
    const QString text = Format(CanonTagTable, 1, tdfSignedShort, 17, data);
    EXPECT_EQ(text, "INLINE;\"Macro Mode = Macro\",\"Self Timer = 0\",\"Original Quality = Fine\","
                    "\"Flash Mode = On\",\"Continuous Drive = Single\",\"Focus Mode = AI Servo AF\","
                    "\"Internal Image Size = Large\",\"Program Mode = Night Shot\",\"Digital Zoom = None\","
                    "\"Contrast = 0\",\"Saturation = -1\",\"Sharpness = 2\",\"ISO Setting = 800;21:1600\"");
}

TEST(ExpandSubTable, ShortAndEmptyArrays)
{
    // The "INLINE;" prefix is written even when there are no elements, so callers can tell an
    // expanded array from a plain value.
    EXPECT_EQ(ExpandSubTable(QString(), CanonSettingsTable), "INLINE;");
    // Two elements reach index 1, so just the macro mode row is written; rows beyond the end of
    // the array are left out and not shown as zero.
    EXPECT_EQ(ExpandSubTable("0,2", CanonSettingsTable), "INLINE;\"Macro Mode = Normal\"");
    // Undefined data with zero bytes as the array: the text ends at the first zero.
    EXPECT_EQ(ExpandSubTable(QString::fromLatin1("0,1\0,2", 6), CanonSettingsTable), "INLINE;\"Macro Mode = Macro\"");
    // Cut at the first zero byte, the text is "ASCII", a single element at index 0. The settings
    // table starts at row 1, so nothing follows the prefix.
    EXPECT_EQ(Format(CanonTagTable, 1, tdfUndefined, 13, QByteArray("ASCII\0\0\0Hello", 13)), "INLINE;");
    // The color table's one row has number 9, so it takes the tenth element, 5200. With nine
    // elements, as in the next check, the last index is 8 and the row is skipped.
    EXPECT_EQ(ExpandSubTable("0,0,0,0,0,0,0,0,0,5200", CanonColorInfoTable), "INLINE;\"Color Temperature = 5200K\"");
    EXPECT_EQ(ExpandSubTable("0,0,0,0,0,0,0,0,0", CanonColorInfoTable), "INLINE;");
    // Eighteen elements reach index 17. Element 16 is -1 and matches a negative code in the value
    // list; element 17 has no matching text and shows its number, 16. Rows with higher numbers, up
    // to 29, produce nothing.
    EXPECT_EQ(ExpandSubTable("0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,-1,16", CanonShotInfoTable),
              "INLINE;\"ISO = 0\",\"Exposure Compensation = 0\",\"White Balance = Auto\",\"Sequence Number = 0\","
              "\"Ixus AF-Point = n.a.\",\"Flash Compensation = 0 EV\",\"Auto Expos. Bracketing = On\","
              "\"AEB-Bracketing Value = 16\"");
}

TEST(FormatHelpers, ValueLists)
{
    // An item runs to the next comma, so a text that itself contains a comma is cut: code 29 loses
    // "Return Undetected". Codes are compared trimmed and without regard to case, and the first
    // match wins, as " A : first " does over "a:second". An item without a colon answers to the
    // empty value and not to its digits. A match with an empty text gives an empty result, while
    // no match gives back the value.
    const struct {
        const char* Value;
        const char* List;
        const char* Expected;
    } cases[] = {
        {"29", "29:Auto; Fired, Return Undetected", "Auto; Fired"},
        {"x", "29:Auto; Fired, Return Undetected", "x"},
        {"", "0=Normal,1:Macro;", "0=Normal"},
        {"a", " A : first , a:second", "first"},
        {"2", "1:One,2:", ""},
        {"7", "", "7"},
    };
    for (const auto& c : cases) EXPECT_EQ(ValueListText(c.Value, c.List), c.Expected) << c.Value << " in " << c.List;
}

TEST(FormatHelpers, RationalTexts)
{
    // A zero or absent denominator counts as 1, so 28/0 is 28 and "7/" is 7. A whole part before
    // the fraction is added: "2 1/2" is 2 + 0.5. A text without a slash, such as "12", yields 0,
    // as do parts that are no numbers.
    const struct {
        const char* Text;
        double Expected;
    } cases[] = {
        {"1/250", 0.004}, {" 28/10 ", 2.8}, {"28/0", 28}, {"/5", 0}, {"7/", 7}, {"2 1/2", 2.5}, {"12", 0},
        {"abc/2", 0}, {"-1/3", -1.0 / 3}, {"", 0},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(ParseRationalText(c.Text), c.Expected) << c.Text;
}

TEST(FormatHelpers, PatternsInTheFixedFormat)
{
    EXPECT_EQ(FormatText("%5.2f", {2.5}), " 2.50");
    EXPECT_EQ(FormatText("F%0.1f", {5.6}), "F5.6");
    EXPECT_EQ(FormatText("%s sec", {"1/125"}), "1/125 sec");
    EXPECT_EQ(FormatText("%dK", {5200}), "5200K");
    // The minus pads on the right to four characters, the precision pads the digits with zeros and
    // leaves the sign out of the count (-5 becomes -005), and a doubled percent sign prints one.
    EXPECT_EQ(FormatText("%-4d|%.3d|%%", {7, -5}), "7   |-005|%");
    // Without a precision, %f writes two decimals, where C's printf would write six.
    EXPECT_EQ(FormatText("%f", {1.0}), "1.00");
    // A fractional number is refused for %d and not rounded. The checks below cover an unsupported
    // type letter, more placeholders than arguments, and a pattern that ends before its type
    // letter; all of them raise EConvertError.
    EXPECT_THROW(FormatText("%d", {2.5}), EConvertError);
    EXPECT_THROW(FormatText("%x", {1}), EConvertError);
    EXPECT_THROW(FormatText("%s and %s", {"one"}), EConvertError);
    EXPECT_THROW(FormatText("%5", {1}), EConvertError);
}

TEST(FormatHelpers, PatternsKeepTheirPointInAnotherLocale)
{
    // A default-constructed QLocale takes the current default, which makes it the value to put
    // back later.
    const QLocale before;
    // The default locale is process-wide. German writes a decimal comma, so a formatter that
    // followed the locale would give "5,50".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto focal = MakeTag(37386, tdfUnsignedRational, 1, Longs({55, 10}));
    const QString text = FormatTagValue(*focal, Entry(ExifTagTable, 37386));
    const QString gps = FormatGPSCoordinate("52/1,91/4,0/1");
    // Restored before the comparisons, so later tests in the same process run under the locale
    // they started with.
    QLocale::setDefault(before);
    EXPECT_EQ(text, " 5.50 mm");
    EXPECT_EQ(gps, "52 Degrees 22 Minutes 45 Seconds");
}

TEST(FormatHelpers, FormattersOnOddInput)
{
    EXPECT_EQ(FormatYesNo(""), "No");
    // The formatter drops the eight-byte character code at the front; a text of five characters
    // has nothing after it.
    EXPECT_EQ(FormatUserComment("short"), "");
    EXPECT_EQ(FormatGPSCoordinate("garbage"), "0 Degrees 0 Minutes 0 Seconds");
    // Missing minutes and seconds count as 0, and the parts are not padded to two digits.
    EXPECT_EQ(FormatGPSTime("1/1"), "1:0:0");
    EXPECT_EQ(FormatLensRange(""), "0-0 mm  F0.0-F0.0");
    // The numbers are bytes in pairs, low byte first: 72,0 is U+0048 and 233,0 is U+00E9. The pair
    // 0,0 ends the text.
    EXPECT_EQ(FormatXPText("72,0,233,0,0,0"), QString::fromUtf8("H\u00e9"));
    // 229 + 101 * 256 = 26085, which is U+65E5.
    EXPECT_EQ(FormatXPText("229,101"), QString::fromUtf8("\u65e5"));  // UTF-16 decoded, not low bytes
    EXPECT_THROW(FormatXPText("1,x"), EConvertError);
    EXPECT_EQ(FormatDNGPrivateData(""), "No");
    // A zero as the first byte leaves an empty name, so the answer carries no parentheses.
    EXPECT_EQ(FormatDNGPrivateData("0,65"), "Yes");
    EXPECT_EQ(FormatComponentsConfiguration(""), "");
    EXPECT_EQ(FormatShutterSpeedValue("1/1"), "0.5000 sec (1/2)");
    EXPECT_EQ(FormatShutterSpeedValue("-1/1"), "2.0000 sec");
}

TEST(FormatHelpers, ExifDates)
{
    EXPECT_EQ(DateTimeToExifDate(EncodeDate(2024, 2, 9) + EncodeTime(7, 5, 3, 0)), "2024:02:09 07:05:03");
    // Milliseconds are cut off. Rounding 999 ms up would carry this moment into the next second
    // and so into the year 2000.
    EXPECT_EQ(DateTimeToExifDate(EncodeDate(1999, 12, 31) + EncodeTime(23, 59, 59, 999)), "1999:12:31 23:59:59");
}

// Every thread formats and looks up the same things many times and must get what one thread gets.
TEST(TagDictionaryThreads, EightThreadsGiveOneThreadsResults)
{
    // Tags, entry and output list are local to a call, so the threads have in common just the
    // tables and whatever the lookups use behind them. The entry is reused between lookups on
    // purpose: leftovers of one lookup would show up in the next result.
    const auto work = [] {
        QStringList out;
        const auto settings = MakeTag(1, tdfUnsignedShort, 17, Shorts({0, 1, 0, 3, 2, 0, 0, 1, 0, 0, 0, 5, 0, 0, 0, 2, 20}));
        const auto flash = MakeTag(37385, tdfUnsignedShort, 1, Shorts({29}));
        for (int i = 0; i < 200; ++i) {
            TTagEntry e;
            FindTagEntry(CanonTagTable, 1, e);
            out << FormatTagValue(*settings, e);
            FindExifTagEntryByName("Flash", e);
            out << FormatTagValue(*flash, e) << e.Name;
            FindIPTCTagEntry(10, e);
            out << e.Description;
        }
        return out;
    };
    // Made before the first thread starts, so the reference result, 200 rounds of four texts,
    // comes from undisturbed single-threaded use.
    const QStringList expected = work();
    // Sized before the threads start, so the references they hold stay valid; growing the vector
    // later would move its elements. A thread writes to its own element, which is why no lock is
    // needed.
    std::vector<QStringList> results(8);
    std::vector<std::thread> threads;
    for (auto& r : results) threads.emplace_back([&r, &work] { r = work(); });
    // The results may be read only after the threads have ended, and destroying a std::thread that
    // was not joined terminates the program.
    for (auto& t : threads) t.join();
    for (const auto& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace brs
