// Tag values: reading the held bytes as Variants and texts, storing Variants back, the rational helpers
// and the byte-order conversion of Motorola files.
#include "TagFixtures.h"

#include "metadata/TagDictionary.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

using test::Longs;
using test::MakeTag;
using test::Shorts;

// Follows tag values between the little-endian bytes in Data and the forms callers use. The
// reading tests build a tag with MakeTag and compare Value, IntegerValue and RawTagValue; the
// writing tests call SetValue and look at Data and Components, which have to change together or
// not at all. The remaining tests take the parts underneath: data sizes, the fraction helpers and
// the byte-order conversion that has to come before reading big-endian data. Names and formatted
// values from the dictionary close the file.
TEST(TagValue, ReadsByFormat)
{
    // The tag number matters as well as the format: exposure time 10/1000 gives the text "1/100",
    // exposure bias keeps -2/6 as stored, and an F-number of 28/10 becomes the number 2.8. In a
    // list, a fraction over zero turns into a plain 0. Too few bytes for a rational list give an
    // empty text, while a list of shorts gives the values that are there. The strip tags return a
    // fixed text in place of their numbers.
    const struct {
        const char* Case;
        int Number;
        TTifTagDataFormat Format;
        int Components;
        QByteArray Data;
        Variant Expected;
    } cases[] = {
        {"ExposureTime 1/250", 33434, tdfUnsignedRational, 1, Longs({1, 250}), "1/250"},
        {"ExposureTime simplified", 33434, tdfUnsignedRational, 1, Longs({10, 1000}), "1/100"},
        {"FNumber 28/10", 33437, tdfUnsignedRational, 1, Longs({28, 10}), 2.8},
        {"FNumber 28/0", 33437, tdfUnsignedRational, 1, Longs({28, 0}), "28/0"},
        {"ExposureBias signed", 37380, tdfSignedRational, 1, Longs({-2, 6}), "-2/6"},
        {"signed rational", 37379, tdfSignedRational, 1, Longs({-3, 2}), -1.5},
        {"rational list", 2, tdfUnsignedRational, 3, Longs({52, 1, 91, 4, 5, 0}), "52/1,91/4,0"},
        {"rational list reduced", 2, tdfUnsignedRational, 2, Longs({30, 10, 7, 1}), "3/1,7/1"},
        {"short rational list", 2, tdfUnsignedRational, 2, Longs({1}), ""},
        {"BitsPerSample 8,8,8", 258, tdfUnsignedShort, 3, Shorts({8, 8, 8}), "8,8,8"},
        {"short padded to 4 bytes", 274, tdfUnsignedShort, 1, Shorts({6, 0}), "6"},
        {"shorts missing bytes", 258, tdfUnsignedShort, 3, Shorts({8, 8}), "8,8"},
        {"one short", 274, tdfUnsignedShort, 1, Shorts({6}), "6"},
        {"one long", 256, tdfUnsignedLong, 1, Longs({6}), 6},
        {"largest long", 256, tdfUnsignedLong, 1, Longs({4294967295LL}), 4294967295LL},
        {"long list", 256, tdfUnsignedLong, 2, Longs({1, 4294967295LL}), "1,4294967295"},
        {"bytes", 0, tdfUnsignedByte, 3, QByteArray("\x01\xFF\x00", 3), "1,255,0"},
        {"signed byte", 0, tdfSignedByte, 1, QByteArray("\xFE", 1), -2},
        {"signed short", 0, tdfSignedShort, 1, Shorts({0xFFFF}), -1},
        {"signed shorts", 0, tdfSignedShort, 2, Shorts({0xFFFF, 2}), "-1,2"},
        {"signed long", 0, tdfSignedLong, 1, Longs({-7}), -7},
        {"Canon with zero bytes", 271, tdfAsciiString, 8, QByteArray("Canon\0\0\0", 8), "Canon"},
        {"ASCII in Windows-1252", 305, tdfAsciiString, 5, QByteArray("caf\xE9\0", 5), QString::fromUtf8("caf\u00e9")},
        {"ASCII in UTF-8", 305, tdfAsciiString, 6, QByteArray("caf\xC3\xA9\0", 6), QString::fromUtf8("caf\u00e9")},
        {"undefined keeps zeros", 37510, tdfUndefined, 6, QByteArray("AS\0I\xE9\0", 6),
         QString::fromLatin1(QByteArray("AS\0I\xE9\0", 6))},
        {"unknown format", 1, tdfUnknown, 4, Longs({1}), ""},
        {"strip offsets", 273, tdfUnsignedLong, 1, Longs({8}), "Strip offsets"},
        {"strip byte counts", 279, tdfUnsignedShort, 1, Shorts({8}), "Strip Byte Counts"},
        {"long without bytes", 256, tdfUnsignedLong, 1, QByteArray(), ""},
    };
    for (const auto& c : cases) {
        const auto tag = MakeTag(c.Number, c.Format, c.Components, c.Data);
        const Variant v = tag->Value();
        // SameAs compares strictly; the second half lets two numbers pass whose Variant types
        // differ but whose values are equal. A text does not pass for a number this way, so "6"
        // for a short and 6 for a long remain distinct results.
        EXPECT_TRUE(v.SameAs(c.Expected) || (v.IsNumeric() && c.Expected.IsNumeric() && v == c.Expected))
            << c.Case << ": " << v.ToString().toStdString() << " (" << v.TypeName().toStdString() << ")";
    }
}

TEST(TagValue, FloatsReadAsNumbers)
{
    // The arrays get their full length first, because qToLittleEndian writes into existing memory
    // and does not enlarge them.
    QByteArray single(4, 0), dbl(8, 0);
    qToLittleEndian<float>(1.5f, single.data());
    qToLittleEndian<double>(-0.25, dbl.data());
    // 1.5 and -0.25 have exact binary forms, so neither the step from float to double nor the text
    // of the list below brings in rounding.
    EXPECT_DOUBLE_EQ(MakeTag(0, tdfSingleFloat, 1, single)->Value().ToDouble(), 1.5);
    EXPECT_DOUBLE_EQ(MakeTag(0, tdfDoubleFloat, 1, dbl)->Value().ToDouble(), -0.25);
    EXPECT_EQ(MakeTag(0, tdfDoubleFloat, 2, dbl + dbl)->Value().ToString(), "-0.25,-0.25");
}

// What a reader that needs a number (the orientation, the flash bits) takes of a tag of any type: the first
// component when it is a whole number, never an exception, none for what holds no number.
TEST(TagValue, IntegerValueOfEveryFormatNeverRaises)
{
    QByteArray single(4, 0), wholeDouble(8, 0), halfDouble(8, 0), nan(4, 0);
    qToLittleEndian<float>(8.0f, single.data());
    qToLittleEndian<double>(-3.0, wholeDouble.data());
    qToLittleEndian<double>(2.5, halfDouble.data());
    qToLittleEndian<uint32_t>(0x7FC00000u, nan.data());  // a float NaN
    // A fraction counts when it divides evenly: 12/2 is 6, 7/2 is nothing. 4294967294/2 =
    // 2147483647 shows that the parts are read unsigned; read as signed they would be -2/2 = -1.
    // ASCII digits may have blanks or zero bytes around them, and the text ends at the first zero.
    // A short with one byte or a long with three gives no number and is not filled up with zeros.
    const struct {
        const char* Case;
        TTifTagDataFormat Format;
        int Components;
        QByteArray Data;
        std::optional<int64_t> Expected;
    } cases[] = {
        {"short", tdfUnsignedShort, 1, Shorts({6}), 6},
        {"short padded", tdfUnsignedShort, 1, Shorts({8, 0}), 8},
        {"shorts: the first", tdfUnsignedShort, 2, Shorts({3, 1}), 3},
        {"short without bytes", tdfUnsignedShort, 0, QByteArray(), std::nullopt},
        {"short of one byte", tdfUnsignedShort, 1, QByteArray("\x06", 1), std::nullopt},
        {"largest short", tdfUnsignedShort, 1, Shorts({0xFFFF}), 65535},
        {"signed short", tdfSignedShort, 1, Shorts({0xFFFE}), -2},
        {"byte", tdfUnsignedByte, 1, QByteArray("\xC8", 1), 200},
        {"signed byte", tdfSignedByte, 1, QByteArray("\xFF", 1), -1},
        {"long", tdfUnsignedLong, 1, Longs({4294967295LL}), 4294967295LL},
        {"signed long", tdfSignedLong, 1, Longs({-7}), -7},
        {"long of three bytes", tdfUnsignedLong, 1, QByteArray("\x01\x02\x03", 3), std::nullopt},
        {"rational 12/2", tdfUnsignedRational, 1, Longs({12, 2}), 6},
        {"rational 7/2", tdfUnsignedRational, 1, Longs({7, 2}), std::nullopt},
        {"rational over zero", tdfUnsignedRational, 1, Longs({6, 0}), std::nullopt},
        {"rational, large unsigned", tdfUnsignedRational, 1, Longs({4294967294LL, 2}), 2147483647},
        {"signed rational -9/3", tdfSignedRational, 1, Longs({-9, 3}), -3},
        {"float 8", tdfSingleFloat, 1, single, 8},
        {"float NaN", tdfSingleFloat, 1, nan, std::nullopt},
        {"double -3", tdfDoubleFloat, 1, wholeDouble, -3},
        {"double 2.5", tdfDoubleFloat, 1, halfDouble, std::nullopt},
        {"ASCII 6", tdfAsciiString, 2, QByteArray("6\0", 2), 6},
        {"ASCII padded", tdfAsciiString, 5, QByteArray(" 3 \0\0", 5), 3},
        {"ASCII signed", tdfAsciiString, 3, QByteArray("-4\0", 3), -4},
        {"ASCII without its zero", tdfAsciiString, 1, QByteArray("8"), 8},
        {"ASCII: the first text", tdfAsciiString, 4, QByteArray("6\0\x31\0", 4), 6},
        {"ASCII word", tdfAsciiString, 4, QByteArray("top\0", 4), std::nullopt},
        {"ASCII fraction", tdfAsciiString, 4, QByteArray("1.5\0", 4), std::nullopt},
        {"ASCII hex", tdfAsciiString, 4, QByteArray("$1F\0", 4), std::nullopt},
        {"ASCII empty", tdfAsciiString, 1, QByteArray("\0", 1), std::nullopt},
        {"ASCII none", tdfAsciiString, 0, QByteArray(), std::nullopt},
        {"undefined bytes", tdfUndefined, 2, QByteArray("\x06\x00", 2), std::nullopt},
        {"unknown format", tdfUnknown, 1, Shorts({6}), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto tag = MakeTag(274, c.Format, c.Components, c.Data);
        // Declared outside the macro so that the value assigned inside it can be compared
        // afterwards; if the call throws, it stays empty.
        std::optional<int64_t> got;
        EXPECT_NO_THROW(got = tag->IntegerValue()) << c.Case;
        EXPECT_EQ(got, c.Expected) << c.Case;
    }
}

TEST(TagValue, RawTextsKeepFractions)
{
    // Unlike Value, this reading keeps an F-number as the fraction 28/10 and not as 2.8. Lists
    // keep their fractions too: 30/10 stays as it is here, while Value reduces it to 3/1. A
    // fraction over zero again becomes 0 inside a list but stays 28/0 when it stands alone.
    const struct {
        int Number;
        TTifTagDataFormat Format;
        int Components;
        QByteArray Data;
        const char* Expected;
    } cases[] = {
        {33437, tdfUnsignedRational, 1, Longs({28, 10}), "28/10"},   // FNumber: as stored
        {37378, tdfUnsignedRational, 1, Longs({30, 10}), "3/1"},     // ApertureValue: simplified
        {37386, tdfUnsignedRational, 1, Longs({500, 10}), "50/1"},   // FocalLength: simplified
        {33437, tdfUnsignedRational, 1, Longs({28, 0}), "28/0"},
        {37380, tdfSignedRational, 1, Longs({-10, 30}), "-10/30"},   // signed: as stored
        {2, tdfUnsignedRational, 2, Longs({30, 10, 5, 0}), "30/10,0"},
        {256, tdfUnsignedLong, 1, Longs({4000}), "4000"},
        {256, tdfUnsignedLong, 2, Longs({1, 2}), "1,2"},
        {271, tdfAsciiString, 6, QByteArray("Nikon\0", 6), "Nikon"},
        {273, tdfUnsignedLong, 1, Longs({8}), "Strip offsets"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeTag(c.Number, c.Format, c.Components, c.Data)->RawTagValue(), c.Expected) << c.Number;
}

TEST(TagValue, WritesByFormat)
{
    // Texts get one closing zero unless they have it, and Components counts it: "Test" takes 5. A
    // user comment also gets the eight-byte character code in front, 8 + 5 + 1 = 14 for "Hello".
    // Text is stored in Windows-1252 where that is unambiguous. U+00C3 U+00A9 would become C3 A9
    // there, which reads back as a single UTF-8 letter, so it is stored as UTF-8 instead. Decimal
    // numbers become tenths: 2.8 is 28/10 and -0.5 is -5/10.
    const struct {
        const char* Case;
        int Number;
        TTifTagDataFormat Format;
        Variant Value;
        QByteArray Data;
        int Components;
    } cases[] = {
        {"ASCII Test", 305, tdfAsciiString, "Test", QByteArray("Test\0", 5), 5},
        {"ASCII already ended", 305, tdfAsciiString, QString::fromLatin1("Te\0", 3), QByteArray("Te\0", 3), 3},
        {"ASCII empty", 305, tdfAsciiString, "", QByteArray("\0", 1), 1},
        {"ASCII Windows-1252", 305, tdfAsciiString, QString::fromUtf8("caf\u00e9"), QByteArray("caf\xE9\0", 5), 5},
        {"ASCII beyond Windows-1252", 305, tdfAsciiString, QString::fromUtf8("\u65e5"), QByteArray("\xE6\x97\xA5\0", 4), 4},
        {"ASCII that would read as UTF-8", 305, tdfAsciiString, QString::fromUtf8("\u00c3\u00a9"),
         QByteArray("\xC3\x83\xC2\xA9\0", 5), 5},
        {"UserComment Hello", 37510, tdfUndefined, "Hello", QByteArray("ASCII\0\0\0Hello\0", 14), 14},
        {"UserComment with prefix", 37510, tdfUndefined, QString::fromLatin1("ASCII\0\0\0Hi", 10),
         QByteArray("ASCII\0\0\0Hi\0", 11), 11},
        {"rational 72", 282, tdfUnsignedRational, 72, Longs({72, 1}), 1},
        {"rational 2.8", 33437, tdfUnsignedRational, 2.8, Longs({28, 10}), 1},
        {"rational text", 33437, tdfUnsignedRational, "5.6", Longs({56, 10}), 1},
        {"signed rational", 37380, tdfSignedRational, -0.5, Longs({-5, 10}), 1},
        {"short", 274, tdfUnsignedShort, 6, Shorts({6}), 1},
        {"short from text", 274, tdfUnsignedShort, "8", Shorts({8}), 1},
        {"signed short", 0, tdfSignedShort, -2, Shorts({0xFFFE}), 1},
        {"byte low bits", 0, tdfUnsignedByte, 257, QByteArray("\x01", 1), 1},
        {"long", 256, tdfUnsignedLong, 4000, Longs({4000}), 1},
    };
    for (const auto& c : cases) {
        // Starts with unrelated bytes and a count of 9, so a SetValue that left either of them
        // alone would be noticed.
        const auto tag = MakeTag(c.Number, c.Format, 9, QByteArray("old"));
        tag->SetValue(c.Value);
        EXPECT_EQ(tag->Data, c.Data) << c.Case;
        EXPECT_EQ(tag->Components, c.Components) << c.Case;
    }
}

TEST(TagValue, WrittenTextsReadBack)
{
    // The texts cover plain ASCII, letters that fit Windows-1252, characters outside it, the pair
    // that could be mistaken for UTF-8, and the euro sign, which Windows-1252 has but Latin-1
    // lacks. The stored bytes carry no mark of their encoding, so Value has to recognise it from
    // the bytes alone.
    for (const char* text : {"Test", "caf\u00e9", "\u65e5\u672c", "\u00c3\u00a9", "a\u20acb"}) {
        const auto tag = MakeTag(305, tdfAsciiString, 0, QByteArray());
        tag->SetValue(QString::fromUtf8(text));
        EXPECT_EQ(tag->Value().ToString(), QString::fromUtf8(text));
    }
}

TEST(TagValue, UnstorableValueKeepsTheTag)
{
    // Two kinds of refusal: formats that SetValue does not write at all, even for a fitting
    // number, and values that the format cannot take. 1e12 belongs to the second kind, as it is
    // larger than a 32-bit numerator can hold.
    const struct {
        TTifTagDataFormat Format;
        Variant Value;
    } cases[] = {
        {tdfUnknown, 1}, {tdfSignedByte, 1}, {tdfSignedLong, 1}, {tdfSingleFloat, 1.5}, {tdfDoubleFloat, 1.5},
        {tdfUnsignedRational, "abc"}, {tdfSignedRational, Variant::Null()}, {tdfUnsignedRational, 1e12},
        {tdfUnsignedShort, "not a number"}, {tdfUnsignedLong, Variant::Null()},
    };
    for (const auto& c : cases) {
        // Eight bytes with a count of 2 let the test see a partial change, such as a new count
        // beside the old bytes. SetValue reports nothing here, so callers learn of a refusal by
        // finding the tag unchanged.
        const auto tag = MakeTag(1, c.Format, 2, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
        tag->SetValue(c.Value);
        EXPECT_EQ(tag->Data, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8)) << int(c.Format);
        EXPECT_EQ(tag->Components, 2) << int(c.Format);
    }
}

TEST(TagValue, DataSizeIn64Bits)
{
    // 2147483647 * 8 = 17179869176 does not fit in 32 bits; a product that wrapped would make a
    // huge tag look small to code that compares the size with the file.
    EXPECT_EQ(MakeTag(1, tdfDoubleFloat, 0x7FFFFFFF, {})->DataSize(), int64_t(0x7FFFFFFF) * 8);
    EXPECT_EQ(MakeTag(1, tdfUnsignedRational, 3, {})->DataSize(), 24);
    // The formats end at 12. A number beyond them has no component size, so the total is 0
    // whatever the count.
    EXPECT_EQ(MakeTag(1, TTifTagDataFormat(13), 3, {})->DataSize(), 0);
    // Components is a signed field, but the count is taken as unsigned: -1 stands for 4294967295
    // components of four bytes.
    EXPECT_EQ(MakeTag(1, tdfUnsignedLong, -1, {})->DataSize(), int64_t(0xFFFFFFFF) * 4);  // a count past 2^31
    EXPECT_EQ(BytesPerComponent(-1), 0);
}

TEST(Rationals, SimplifyAndReduce)
{
    // Either side can be brought down to 1: 10/1000 becomes 1/100 and 30/10 becomes 3/1. 7/3 has
    // no common factor and stays. With a zero denominator the pair comes back untouched and
    // nothing is divided.
    const struct {
        int64_t N, D, SimpleN, SimpleD;
    } simplify[] = {
        {10, 1000, 1, 100}, {30, 10, 3, 1}, {2, 8, 1, 4}, {10, 2, 5, 1}, {1, 250, 1, 250}, {28, 0, 28, 0},
        {0, 1, 0, 1}, {7, 3, 7, 3}, {100, 100, 1, 1},
    };
    for (const auto& c : simplify) {
        // Both helpers change their arguments in place, so copies are passed and the case still
        // holds the original pair for the failure message.
        int64_t n = c.N, d = c.D;
        SimplifyRational(n, d);
        EXPECT_EQ(n, c.SimpleN) << c.N << "/" << c.D;
        EXPECT_EQ(d, c.SimpleD) << c.N << "/" << c.D;
    }
    int64_t n = 30, d = 10;
    ReduceRational(n, d);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(d, 1);
    // ReduceRational does less than full reduction: 30/10 becomes 3/1, but 28/10 stays and does
    // not turn into 14/5.
    n = 28, d = 10;
    ReduceRational(n, d);
    EXPECT_EQ(n, 28);
    // A zero denominator has to pass through without a division, which for integers would be
    // undefined.
    n = 5, d = 0;
    ReduceRational(n, d);
    EXPECT_EQ(d, 0);
}

// Bytes as a Motorola file would hold them, per format, and the same value held in Intel order.
TEST(ByteOrder, MotorolaAndBackRestoresEveryFormat)
{
    // Seventeen bytes are no multiple of 2, 4 or 8, so the formats with larger units also meet a
    // last, incomplete unit.
    const QByteArray sample("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11", 17);
    for (int f = 0; f <= 12; ++f) {
        const auto format = TTifTagDataFormat(f);
        QByteArray data = sample;
        // Reversing the bytes inside a unit undoes itself, so converting twice has to give the
        // sample back. The same property means that a second conversion by mistake spoils data
        // that was already right.
        ConvertByteOrder(data, tboMotorola, format);
        ConvertByteOrder(data, tboMotorola, format);
        EXPECT_EQ(data, sample) << f;
        // Data in Intel order is already in the form the tags hold, and an unknown order is
        // treated alike: nothing is swapped.
        for (TTifByteOrder order : {tboIntel, tboUnknown}) {
            QByteArray same = sample;
            ConvertByteOrder(same, order, format);
            EXPECT_EQ(same, sample) << f;
        }
    }
}

TEST(ByteOrder, UnitsReversedByFormat)
{
    // The unit is the number and not the component: a rational is two four-byte numbers turned
    // separately, so 00 00 00 1C 00 00 00 0A becomes 1C 00 00 00 0A 00 00 00 and the numerator
    // stays in front. A double turns as one unit of eight. The fifth byte after a long is an
    // incomplete unit and stays where it is. Text and undefined bytes have no order to change.
    const struct {
        TTifTagDataFormat Format;
        QByteArray Motorola;
        QByteArray Intel;
    } cases[] = {
        {tdfUnsignedShort, QByteArray("\x00\x08\x01\x02", 4), QByteArray("\x08\x00\x02\x01", 4)},
        {tdfSignedLong, QByteArray("\x00\x00\x01\x02\x09", 5), QByteArray("\x02\x01\x00\x00\x09", 5)},
        {tdfUnsignedRational, QByteArray("\x00\x00\x00\x1C\x00\x00\x00\x0A", 8),
         QByteArray("\x1C\x00\x00\x00\x0A\x00\x00\x00", 8)},
        {tdfDoubleFloat, QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8), QByteArray("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
        {tdfUndefined, QByteArray("\x01\x02", 2), QByteArray("\x01\x02", 2)},
        {tdfAsciiString, QByteArray("ab", 2), QByteArray("ab", 2)},
    };
    for (const auto& c : cases) {
        QByteArray data = c.Motorola;
        ConvertByteOrder(data, tboMotorola, c.Format);
        EXPECT_EQ(data, c.Intel) << int(c.Format);
    }
    // Takes the converted rational of the third case: 1C is 28 and 0A is 10, so reading gives 2.8.
    // The index ties this check to the order of the cases above.
    const auto fnumber = MakeTag(33437, tdfUnsignedRational, 1, cases[2].Intel);
    EXPECT_DOUBLE_EQ(fnumber->Value().ToDouble(), 2.8);
}

TEST(ByteOrder, BlobsAndTheMakerNoteStayAsInTheFile)
{
    // The long format would normally have its four bytes reversed, so unchanged bytes show that
    // the tag number overrides the format. These tags hold blocks with a structure of their own,
    // and swapping them as plain numbers would scramble them.
    for (int tag : {33723, 700, 34675, 34377, 37724, 37500}) {
        QByteArray data("\x01\x02\x03\x04", 4);
        ConvertTagByteOrder(tag, data, tboMotorola, tdfUnsignedLong);
        EXPECT_EQ(data, QByteArray("\x01\x02\x03\x04", 4)) << tag;
    }
    // The counterpart with an ordinary tag: 00 00 01 00 is 256 in big-endian order and becomes 00
    // 01 00 00.
    QByteArray width("\x00\x00\x01\x00", 4);
    ConvertTagByteOrder(256, width, tboMotorola, tdfUnsignedLong);
    EXPECT_EQ(width, QByteArray("\x00\x01\x00\x00", 4));
}

TEST(TagNames, ThroughTheFirstTableThatKnowsTheNumber)
{
    const auto fnumber = MakeTag(33437, tdfUnsignedRational, 1, Longs({56, 10}));
    EXPECT_EQ(fnumber->TagName(), "FNumber");
    EXPECT_EQ(fnumber->TagDescription(), "F-Number");
    // TagValue goes through the dictionary's formatting, so 56/10 comes out as "F5.6" and not as
    // the number 5.6.
    EXPECT_EQ(fnumber->TagValue(), "F5.6");
    const auto bits = MakeTag(258, tdfUnsignedShort, 3, Shorts({8, 8, 8}));
    // This row has no description, so the name stands in for it.
    EXPECT_EQ(bits->TagDescription(), "BitsPerSample");
    // The tag holds the value 1, yet TagValue is empty as well: without a dictionary row there is
    // no formatted text. Callers who want to show such a tag have to read Value or RawTagValue.
    const auto unknown = MakeTag(4100, tdfUnsignedShort, 1, Shorts({1}));
    EXPECT_EQ(unknown->TagName(), "");
    EXPECT_EQ(unknown->TagDescription(), "");
    EXPECT_EQ(unknown->TagValue(), "");
}

}  // namespace
}  // namespace brs
