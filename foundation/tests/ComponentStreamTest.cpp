/*
 * Pins the binary component stream byte for byte, and its text form character for character. The
 * writer cases set fields on a sample model and compare WriteComponentToBytes with bytes built by
 * hand through Bytes, or through Golden, whose lambda appends only the property part. The reader
 * cases go the other way, feeding such bytes to ReadComponentFromBytes and checking the fields or
 * the exact error message. The text cases join the two halves with ObjectBinaryToText and
 * ObjectTextToBinary, which need no model object, so any valid stream can be converted and
 * compared again. Fill and ExpectSame supply the full model used by the round trips, and nested
 * builds the deep trees used by the limit checks.
 */
#include "foundation/objects/ComponentStream.h"
#include "GoldenBytes.h"
#include "StreamSample.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>

// Google Test finds this overload by argument-dependent lookup, so it has to stand in the
// namespace of QString, outside brs. Without it a failed comparison would not show the text in
// readable form.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace brs {
namespace {

using namespace sample;

using test::Bytes;
using test::Golden;
using test::Hex;

// ---- Writing ---------------------------------------------------------------------------------------------

TEST(ComponentStreamWriter, EmptyModelIsSignatureClassNameAndThreeZeros)
{
    // The model has no name yet, so the first zero is the length of an empty name. The second ends
    // the property list and the third ends the list of child components. Once the name is set,
    // only the last two remain as End().
    TEmptyModel m;
    EXPECT_BYTES(WriteComponentToBytes(m), Bytes().Raw("TPF0").Str("TEmptyModel").Byte(0).Byte(0).Byte(0));
    m.SetName("Batch");
    EXPECT_BYTES(WriteComponentToBytes(m), Bytes().Header("TEmptyModel", "Batch").End());
}

// The limits are those of signed values. 127 still fits the one byte of tag 2, while 128 and 200
// need the two bytes of tag 3, although both would fit an unsigned byte. At the lower end -128 is
// the byte 0x80 under tag 2, and -32769, one below the 16-bit range, goes to the four bytes of tag
// 4. The value -100 is stored as 256 - 100 = 0x9C.
TEST(ComponentStreamWriter, IntegersTakeTheSmallestTag)
{
    struct Case { int64_t value; QByteArray bytes; };
    for (const Case& c : {Case{200, Bytes().Byte(3).LE(200, 2)}, Case{-100, Bytes().Byte(2).Byte(0x9C)},
                          Case{70000, Bytes().Byte(4).LE(70000, 4)}, Case{127, Bytes().Byte(2).Byte(127)},
                          Case{-128, Bytes().Byte(2).Byte(0x80)}, Case{128, Bytes().Byte(3).LE(128, 2)},
                          Case{-32769, Bytes().Byte(4).LE(uint32_t(-32769), 4)}}) {
        TValueModel m;
        m.FCount = static_cast<int>(c.value);
        EXPECT_BYTES(WriteComponentToBytes(m), Golden("TValueModel", [&](Bytes& b) { b.Str("Count").Raw(c.bytes); }))
            << c.value;
    }
    TValueModel m;
    // Read as a signed value, 0xFFFFFFFF is -1, so it shrinks to tag 2 with the single byte 0xFF
    // instead of taking four bytes.
    m.FUnsigned = 0xFFFFFFFFu;  // 32-bit integer properties are stored as signed values
    m.FBig = int64_t(1) << 40;  // a 64-bit integer beyond 32 bits takes tag 19
    EXPECT_BYTES(WriteComponentToBytes(m), Golden("TValueModel", [](Bytes& b) {
        b.Str("Unsigned").Byte(2).Byte(0xFF).Str("Big").Byte(19).LE(uint64_t(1) << 40, 8);
    }));
}

TEST(ComponentStreamWriter, BooleansAndDefaults)
{
    // The tag itself carries the value, 8 for false and 9 for true, and no data byte follows. A
    // reader that expected one would lose its place at the next property name.
    TFlagsModel f;
    // No declared default: always written; the declared default false is left out.
    EXPECT_BYTES(WriteComponentToBytes(f), Golden("TFlagsModel", [](Bytes& b) { b.Str("NoDefault").Byte(8); }));
    // Off now differs from its declared default and therefore appears. It comes after NoDefault
    // because the order is that of the class's properties, not that of these assignments.
    f.FNoDefault = true;
    f.FOff = true;
    EXPECT_BYTES(WriteComponentToBytes(f),
                 Golden("TFlagsModel", [](Bytes& b) { b.Str("NoDefault").Byte(9).Str("Off").Byte(9); }));
}

TEST(ComponentStreamWriter, TextsFollowTheTextRule)
{
    struct Case { QString text; QByteArray bytes; };
    const QByteArray a300(300, 'a');
    for (const Case& c : {
             Case{"abc", Bytes().Byte(6).Byte(3).Raw("abc")},
             Case{QString(a300), Bytes().Byte(12).LE(300, 4).Raw(a300)},
             Case{QString::fromUtf8("caf\u00e9"), Bytes().Byte(20).LE(5, 4).Raw("caf\xC3\xA9")},
             Case{QString::fromUtf8("\u00e9"), Bytes().Byte(18).LE(1, 4).LE(0xE9, 2)},          // 2 bytes per unit
             Case{QString::fromUtf8("\u65e5\u672c"), Bytes().Byte(18).LE(2, 4).LE(0x65E5, 2).LE(0x672C, 2)},
             Case{QString::fromUtf8("ab\u65e5"), Bytes().Byte(20).LE(5, 4).Raw("ab\xE6\x97\xA5")},
             Case{QString::fromUtf8("\u20acuro"), Bytes().Byte(20).LE(6, 4).Raw("\xE2\x82\xAC" "uro")},
         }) {
        TValueModel m;
        m.FText = c.text;
        EXPECT_BYTES(WriteComponentToBytes(m), Golden("TValueModel", [&](Bytes& b) { b.Str("Text").Raw(c.bytes); }))
            << c.text.toStdString();
    }
}

TEST(ComponentStreamWriter, EnumerationsSetsIdentifierMapsAndCharacters)
{
    // A value with a name is stored as tag 7 and that name, so the stream does not depend on the
    // numeric value. A set is tag 11 followed by the names of its elements, and an empty name, the
    // single zero byte, ends it. A character is stored as a text of length one.
    TValueModel m;
    m.FMode = smFast;
    m.FOptions = {soBold, soUnderline};
    m.FColor = clWhite;
    m.FCursor = crHandPoint;
    m.FCharset = ANSI_CHARSET;
    m.FLetter = QLatin1Char('A');
    EXPECT_BYTES(WriteComponentToBytes(m), Golden("TValueModel", [](Bytes& b) {
        b.Str("Mode").Byte(7).Str("smFast");
        b.Str("Options").Byte(11).Str("soBold").Str("soUnderline").Byte(0);
        b.Str("Color").Byte(7).Str("clWhite");
        b.Str("Cursor").Byte(7).Str("crHandPoint");
        b.Str("Charset").Byte(7).Str("ANSI_CHARSET");
        b.Str("Letter").Byte(6).Byte(1).Raw("A");
    }));
    // The map from identifiers to numbers need not cover every value. 0x123456 exceeds the 16-bit
    // range, so as a plain integer it takes the four-byte tag 4.
    TValueModel n;
    n.FColor = static_cast<TColor>(0x123456);  // no name: a plain integer
    EXPECT_BYTES(WriteComponentToBytes(n), Golden("TValueModel", [](Bytes& b) { b.Str("Color").Byte(4).LE(0x123456, 4); }));
}

TEST(ComponentStreamWriter, FloatsAreExtendedAndVariantsGoByType)
{
    // An extended float is a 64-bit mantissa with its leading one stored, then 16 bits of sign and
    // exponent with a bias of 0x3FFF. For -2.5, which is -1.25 * 2^1, the mantissa is
    // 0xA000000000000000, the exponent is 0x3FFF + 1 = 0x4000, and the sign bit makes it 0xC000.
    // Even the single-precision property is widened to this form.
    TValueModel m;
    m.FRatio = 1.5;
    m.FStamp = -2.5;
    m.FSingle = 0.5f;
    EXPECT_BYTES(WriteComponentToBytes(m), Golden("TValueModel", [](Bytes& b) {
        b.Str("Ratio").Byte(5).LE(0xC000000000000000ULL, 8).LE(0x3FFF, 2);
        b.Str("Stamp").Byte(5).LE(0xA000000000000000ULL, 8).LE(0xC000, 2);
        b.Str("Single").Byte(5).LE(0x8000000000000000ULL, 8).LE(0x3FFE, 2);
    }));

    // Here the type held by the variant picks the tag, so a float keeps its four bytes under tag
    // 15 while a double becomes an extended under tag 5. Currency is an integer scaled by 10000,
    // which makes 1.5 into 15000, and a date is a plain 8-byte double. Null is written as tag 0,
    // whereas a variant that was not set leaves the property out altogether, as the other cases
    // with this model show.
    struct Case { Variant value; QByteArray bytes; };
    for (const Case& c : {Case{Variant::Null(), Bytes().Byte(0)}, Case{Variant(7), Bytes().Byte(2).Byte(7)},
                          Case{Variant(static_cast<long long>(1) << 33), Bytes().Byte(19).LE(uint64_t(1) << 33, 8)},
                          Case{Variant("x"), Bytes().Byte(6).Byte(1).Raw("x")},
                          Case{Variant(true), Bytes().Byte(9)}, Case{Variant(2.0f), Bytes().Byte(15).LE(0x40000000, 4)},
                          Case{Variant(0.75), Bytes().Byte(5).LE(0xC000000000000000ULL, 8).LE(0x3FFE, 2)},
                          Case{Variant::FromCurrency(1.5), Bytes().Byte(16).LE(15000, 8)},
                          Case{Variant::FromDate(1.0), Bytes().Byte(17).LE(0x3FF0000000000000ULL, 8)}}) {
        TValueModel v;
        v.FValue = c.value;
        EXPECT_BYTES(WriteComponentToBytes(v), Golden("TValueModel", [&](Bytes& b) { b.Str("Value").Raw(c.bytes); }))
            << c.value.TypeName().toStdString();
    }
}

TEST(ComponentStreamWriter, LeavesOutReadOnlyUnstoredAndUnnamedMethods)
{
    // Both fields hold something, yet the golden stream has no property at all: Hidden is not a
    // stored property, and OnChange has a handler but nobody to supply its name.
    TValueModel m;
    m.FHidden = 5;
    struct Listener { void On(int) {} } listener;
    m.FOnChange = TEvent<void(int)>(&listener, &Listener::On);
    EXPECT_BYTES(WriteComponentToBytes(m), Golden("TValueModel", [](Bytes&) {}));

    QByteArray out;
    TWriter writer(out);
    // The callback turns a bound method into the identifier to be stored. An empty result means
    // the method has no name. It has to be set before WriteRootComponent, because the writer asks
    // for the name when it reaches the property.
    writer.OnFindMethodName = [&](const TMethod& method) {
        return method == m.FOnChange.Method() ? QStringLiteral("ListenerOn") : QString();
    };
    writer.WriteRootComponent(m);
    EXPECT_BYTES(out, Golden("TValueModel", [](Bytes& b) { b.Str("OnChange").Byte(7).Str("ListenerOn"); }));
}

TEST(ComponentStreamWriter, NestedObjectsListsCollectionsAndBinaryInOrder)
{
    // The properties of the owned Settings object are flattened into dotted names, with no list of
    // their own. Lists and collections do nest: tag 1 opens the lines and tag 14 the items, each
    // item is opened by 1, and a zero closes each of these levels. One zero too few or too many
    // would make all that follows read as something else.
    TSampleModel m;
    m.FCount = 1;  // base class properties come first
    m.Settings()->FWidth = 800;
    m.Settings()->FTitle = "T";
    m.Lines()->Add("x");
    m.Lines()->Add(QString::fromUtf8("\u00e9"));  // list lines never take the UTF-16 form
    m.Items()->Add()->FCaption = "a";
    m.Items()->Add()->FSize = 5;
    m.FPicture = QByteArray("\x01\x02\x03", 3);
    EXPECT_BYTES(WriteComponentToBytes(m), Golden("TSampleModel", [](Bytes& b) {
        b.Str("Count").Byte(2).Byte(1);
        b.Str("Settings.Width").Byte(3).LE(800, 2).Str("Settings.Title").Byte(6).Byte(1).Raw("T");
        b.Str("Lines.Strings").Byte(1).Byte(6).Byte(1).Raw("x").Byte(20).LE(2, 4).Raw("\xC3\xA9").Byte(0);
        b.Str("Items").Byte(14);
        b.Byte(1).Str("Caption").Byte(6).Byte(1).Raw("a").Byte(0);
        b.Byte(1).Str("Size").Byte(2).Byte(5).Byte(0);
        b.Byte(0);
        b.Str("Picture").Byte(10).LE(3, 4).Raw("\x01\x02\x03");
    }));

    TSampleModel empty;  // an empty collection is still written; empty lists and binaries are not
    EXPECT_BYTES(WriteComponentToBytes(empty), Golden("TSampleModel", [](Bytes& b) { b.Str("Items").Byte(14).Byte(0); }));
}

TEST(ComponentStreamWriter, ComponentReferencesAreNamesQualifiedByAnotherOwner)
{
    // The owner decides how the name is written. Child belongs to the model being written, so its
    // bare name is enough. Part belongs to Other, so the owner's name goes in front. In both cases
    // only the name is stored, not the component it points to.
    TSampleModel m;
    auto* child = new TEmptyModel(&m);
    child->SetName("Child");
    m.FLink = child;
    EXPECT_BYTES(WriteComponentToBytes(m), Golden("TSampleModel", [](Bytes& b) {
        b.Str("Items").Byte(14).Byte(0).Str("Link").Byte(7).Str("Child");
    }));
    TEmptyModel other;
    other.SetName("Other");
    auto* foreign = new TEmptyModel(&other);
    foreign->SetName("Part");
    m.FLink = foreign;
    EXPECT_BYTES(WriteComponentToBytes(m), Golden("TSampleModel", [](Bytes& b) {
        b.Str("Items").Byte(14).Byte(0).Str("Link").Byte(7).Str("Other.Part");
    }));
}

// ---- Reading ---------------------------------------------------------------------------------------------

// A model with a value of every kind, including the awkward floats.
void Fill(TSampleModel& m)
{
    // The values are picked to reach different encodings as well as different types, so that one
    // round trip covers many tags. When a property is added to the sample model, give it a value
    // here and a line in ExpectSame, or the round trips will pass without covering it.
    m.SetName("Model1");
    m.FCount = -70000;
    // This is above the largest signed 32-bit value, so the stream holds it as 3000000000 -
    // 4294967296 = -1294967296 and reading has to turn it back into the unsigned number.
    m.FUnsigned = 3000000000u;
    m.FFlag = true;
    m.FMode = smBest;
    m.FOptions = {soItalic, soUnderline};
    m.FColor = clBtnFace;
    m.FCursor = static_cast<TCursor>(-300);
    m.FCharset = RUSSIAN_CHARSET;
    // One third has no finite binary form, so it uses the full precision of a double and any
    // rounding on the way through the extended format would show.
    m.FRatio = 1.0 / 3;
    m.FStamp = 45000.75;
    m.FSingle = 0.1f;
    m.FBig = -(int64_t(1) << 50);
    m.FLetter = QChar(0x263A);
    // The apostrophe, the line break and the characters outside ASCII all need special forms in
    // the text format, and the hundred letters at the end push the text past the length of one
    // output line.
    m.FText = QString::fromUtf8("it's \u00e9t\u00e9\r\n\u65e5\u672c") + QString(100, QLatin1Char('z'));
    m.FValue = Variant::FromCurrency(-12.3456);
    m.Settings()->FWidth = 1;
    // 300 characters are too many for a one-byte length. The '#' is also the sign that starts a
    // character code in the text form, so it must be taken literally inside quotes.
    m.Settings()->FTitle = QString(300, QLatin1Char('#'));
    m.Lines()->SetList({"one", "", QString::fromUtf8("tr\u00e8s"), "'quoted'"});
    for (int i = 0; i < 3; ++i) {
        TSampleItem* item = m.Items()->Add();
        item->FCaption = QStringLiteral("item %1").arg(i);
        item->FSize = i * 1000;
    }
    // The product passes 255 at i = 37, where 259 wraps to 3, so bytes from both halves of the
    // range occur. Seventy bytes also fill more than two of the 32-byte lines of the text form.
    for (int i = 0; i < 70; ++i) m.FPicture.append(static_cast<char>(i * 7));
}

// Fields are checked with EXPECT so that one difference does not hide the next. The item count
// uses ASSERT because the loop indexes both collections by the count of the first, and going on
// with unequal counts would run past the end of the shorter one. FLink and the event are not
// compared, and Fill leaves both unset.
void ExpectSame(const TSampleModel& a, const TSampleModel& b)
{
    EXPECT_EQ(a.Name(), b.Name());
    EXPECT_EQ(a.FCount, b.FCount);
    EXPECT_EQ(a.FUnsigned, b.FUnsigned);
    EXPECT_EQ(a.FFlag, b.FFlag);
    EXPECT_EQ(a.FMode, b.FMode);
    EXPECT_EQ(a.FOptions, b.FOptions);
    EXPECT_EQ(a.FColor, b.FColor);
    EXPECT_EQ(a.FCursor, b.FCursor);
    EXPECT_EQ(a.FCharset, b.FCharset);
    // Comparing the bits is stricter than comparing the numbers, as zero and negative zero are
    // equal as doubles but differ here.
    EXPECT_EQ(std::bit_cast<uint64_t>(a.FRatio), std::bit_cast<uint64_t>(b.FRatio));
    EXPECT_EQ(a.FStamp, b.FStamp);
    EXPECT_EQ(a.FSingle, b.FSingle);
    EXPECT_EQ(a.FBig, b.FBig);
    EXPECT_EQ(a.FLetter, b.FLetter);
    EXPECT_EQ(a.FText, b.FText);
    EXPECT_TRUE(a.FValue.SameAs(b.FValue)) << a.FValue.ToString().toStdString() << " / " << b.FValue.ToString().toStdString();
    EXPECT_EQ(a.Settings()->FWidth, b.Settings()->FWidth);
    EXPECT_EQ(a.Settings()->FTitle, b.Settings()->FTitle);
    EXPECT_EQ(a.Lines()->List(), b.Lines()->List());
    ASSERT_EQ(a.Items()->Count(), b.Items()->Count());
    for (int i = 0; i < a.Items()->Count(); ++i) {
        EXPECT_EQ(a.Items()->Item(i)->FCaption, b.Items()->Item(i)->FCaption);
        EXPECT_EQ(a.Items()->Item(i)->FSize, b.Items()->Item(i)->FSize);
    }
    EXPECT_EQ(a.FPicture, b.FPicture);
}

TEST(ComponentStreamReader, ReadsBackEveryKindItWrote)
{
    TSampleModel m;
    Fill(m);
    const QByteArray bytes = WriteComponentToBytes(m);
    TSampleModel back;
    ReadComponentFromBytes(bytes, back);
    ExpectSame(m, back);
    // Writing the copy again also covers state that ExpectSame does not look at, since any stored
    // property that changed would change the bytes.
    EXPECT_EQ(WriteComponentToBytes(back), bytes);
}

TEST(ComponentStreamReader, AcceptsEveryTagItsKindAllows)
{
    const QByteArray bytes = Golden("TValueModel", [](Bytes& b) {
        b.Str("Ratio").Byte(3).LE(300, 2);                   // float from an integer
        b.Str("Stamp").Byte(19).LE(5, 8);                    // ... or a 64-bit integer
        // The single byte is signed, so 0xFF has to widen to -1 in the 64-bit field and not to
        // 255.
        b.Str("Big").Byte(2).Byte(0xFF);                     // 64-bit integer from a small one
        b.Str("Text").Byte(12).LE(2, 4).Raw("\xE9\x80");     // 8-bit text is Windows-1252
        b.Str("Flag").Byte(7).Str("true");                   // Boolean by name
        b.Str("Color").Byte(7).Str("clred");                 // identifier maps ignore case
        b.Str("letter").Byte(18).LE(1, 4).LE(0x263A, 2);     // property names ignore case
        b.Str("Value").Byte(13);                             // nil: an empty variant
    });
    TValueModel m;
    // The variant starts with a value so that the IsEmpty check below proves that nil cleared it,
    // and not merely that nothing was read.
    m.FValue = 5;
    ReadComponentFromBytes(bytes, m);
    EXPECT_EQ(m.FRatio, 300);
    EXPECT_EQ(m.FStamp, 5);
    EXPECT_EQ(m.FBig, -1);
    EXPECT_EQ(m.FText, QString::fromUtf8("\u00e9\u20ac"));
    EXPECT_TRUE(m.FFlag);
    EXPECT_EQ(m.FColor, clRed);
    EXPECT_EQ(m.FLetter, QChar(0x263A));
    EXPECT_TRUE(m.FValue.IsEmpty());
}

TEST(ComponentStreamReader, PassesOverAnyValueOfAPropertyItsClassNeverStores)
{
    // Each entry is one complete value of a different shape, tag included. The reader has to work
    // out the length from the tag alone: the wide text counts 2 units and so takes 4 bytes, while
    // the list and the collection hold further values and must be followed down to their own
    // closing zeros.
    const std::function<void(Bytes&)> values[] = {
        [](Bytes& b) { b.Byte(2).Byte(9); },
        [](Bytes& b) { b.Byte(5).LE(0, 8).LE(0x3FFF, 2); },
        [](Bytes& b) { b.Byte(18).LE(2, 4).LE(0xE9, 2).LE(0x20AC, 2); },
        [](Bytes& b) { b.Byte(10).LE(3, 4).Raw("abc"); },
        [](Bytes& b) { b.Byte(11).Str("soBold").Byte(0); },
        [](Bytes& b) { b.Byte(1).Byte(6).Str("line").Byte(1).Byte(9).Byte(0).Byte(0); },
        [](Bytes& b) { b.Byte(14).Byte(2).Byte(0).Byte(1).Str("Caption").Byte(6).Str("x").Byte(0).Byte(0); },
    };
    for (const auto& value : values) {
        // Count comes after the skipped value to act as a marker. If the skip consumed one byte
        // too many or too few, the next name would be misread and Count would not become 5.
        const QByteArray bytes = Golden("TValueModel", [&](Bytes& b) {
            b.Str("Hidden");
            value(b);
            b.Str("Count").Byte(2).Byte(5);
        });
        TValueModel m;
        ReadComponentFromBytes(bytes, m);
        EXPECT_EQ(m.FHidden, 0) << Hex(bytes).toStdString();
        EXPECT_EQ(m.FCount, 5) << Hex(bytes).toStdString();
        // Cut short inside the value, it is still an error.
        TValueModel cut;
        // indexOf points at the H, so adding 8 keeps the six letters of the name, the tag and one
        // byte more. For the one-byte integer that is the whole value, and there the stream ends
        // where the next property name is due.
        EXPECT_THROW(ReadComponentFromBytes(bytes.left(bytes.indexOf("Hidden") + 8), cut), EReadError);
    }
}

TEST(ComponentStreamReader, CollectionsAreReplacedUnlessTheStoredListIsEmpty)
{
    // An item is present before the first read to tell "left alone" from "cleared". A stored empty
    // collection keeps it, while the second stream, which has items, must remove it before adding
    // its own.
    TSampleModel m;
    m.Items()->Add()->FCaption = "kept";
    ReadComponentFromBytes(Golden("TSampleModel", [](Bytes& b) { b.Str("Items").Byte(14).Byte(0); }), m);
    ASSERT_EQ(m.Items()->Count(), 1);
    EXPECT_EQ(m.Items()->Item(0)->FCaption, "kept");

    ReadComponentFromBytes(Golden("TSampleModel", [](Bytes& b) {
        b.Str("Items").Byte(14);
        // The pair 2, 7 is an integer in front of the item's opening tag. It is read and has no
        // effect on the position, as the item still ends up first in the collection.
        b.Byte(2).Byte(7).Byte(1).Str("Caption").Byte(6).Byte(1).Raw("n").Byte(0);  // with an order index
        b.Byte(1).Byte(0);
        b.Byte(0);
    }), m);
    ASSERT_EQ(m.Items()->Count(), 2);
    EXPECT_EQ(m.Items()->Item(0)->FCaption, "n");
    EXPECT_EQ(m.Items()->Item(1)->FCaption, "");
}

TEST(ComponentStreamReader, ResolvesComponentReferencesAmongTheRootsComponents)
{
    TSampleModel m;
    auto* child = new TEmptyModel(&m);
    child->SetName("Child");
    // The stored name is in lower case and still finds Child, so the lookup ignores case. The
    // component has to belong to the model before reading starts, as this is where the name is
    // searched.
    ReadComponentFromBytes(Golden("TSampleModel", [](Bytes& b) { b.Str("Link").Byte(7).Str("child"); }), m);
    EXPECT_EQ(m.FLink, child);
    // FLink still points to the child from the read before, so a null pointer here shows that nil
    // resets the reference.
    ReadComponentFromBytes(Golden("TSampleModel", [](Bytes& b) { b.Str("Link").Byte(13); }), m);
    EXPECT_EQ(m.FLink, nullptr);
}

TEST(ComponentStreamReader, ErrorsNameTheObjectThePathAndTheCause)
{
    // A message consists of the object, the property path as the stream spells it, and the cause.
    // These models have no name, so the class name stands in for the object. An error within a
    // collection item is wrapped a second time, with the item's own class and property inside the
    // message for Items. Failures outside any property, such as a bad signature or a missing end
    // of children, carry no such prefix.
    struct Case { const char* what; QByteArray bytes; QString message; };
    const auto props = [](const std::function<void(Bytes&)>& f) { return Golden("TSampleModel", f); };
    // In the truncated name case the length byte promises 9 characters and only 3 follow, so no
    // path is known yet and nothing stands after the dot. The cases with huge lengths must end in
    // the same read error as any short stream. A failed allocation would be an exception of
    // another type, which the handler below does not catch.
    const Case cases[] = {
        {"bad signature", QByteArray("TPF1\x00\x00\x00\x00", 8), "Invalid stream format"},
        {"short signature", QByteArray("TP"), "Invalid stream format"},
        {"unknown property", props([](Bytes& b) { b.Str("Later").Byte(2).Byte(1); }),
         "Error reading TSampleModel.Later: Property Later does not exist"},
        {"wrong tag", props([](Bytes& b) { b.Str("Count").Byte(6).Byte(1).Raw("1"); }),
         "Error reading TSampleModel.Count: Invalid property value"},
        {"unknown enumeration name", props([](Bytes& b) { b.Str("Mode").Byte(7).Str("smWarp"); }),
         "Error reading TSampleModel.Mode: Invalid property value"},
        {"unknown set element", props([](Bytes& b) { b.Str("Options").Byte(11).Str("soBlink").Byte(0); }),
         "Error reading TSampleModel.Options: Invalid property value"},
        {"unknown colour name", props([](Bytes& b) { b.Str("Color").Byte(7).Str("clPlaid"); }),
         "Error reading TSampleModel.Color: Invalid property value"},
        {"two-character letter", props([](Bytes& b) { b.Str("Letter").Byte(6).Byte(2).Raw("ab"); }),
         "Error reading TSampleModel.Letter: Invalid property value"},
        {"read-only", props([](Bytes& b) { b.Str("ReadOnly").Byte(6).Byte(1).Raw("x"); }),
         "Error reading TSampleModel.ReadOnly: Property is read-only"},
        {"path through a number", props([](Bytes& b) { b.Str("Count.Width").Byte(2).Byte(1); }),
         "Error reading TSampleModel.Count.Width: Invalid property path"},
        {"path through nothing", props([](Bytes& b) { b.Str("Gone.Width").Byte(2).Byte(1); }),
         "Error reading TSampleModel.Gone.Width: Property Gone does not exist"},
        {"nested unknown", props([](Bytes& b) { b.Str("Settings.Depth").Byte(2).Byte(1); }),
         "Error reading TSampleModel.Settings.Depth: Property Depth does not exist"},
        {"empty last part", props([](Bytes& b) { b.Str("Settings.").Byte(2).Byte(1); }),
         "Error reading TSampleModel.Settings.: Property  does not exist"},
        {"owned object set to nil", props([](Bytes& b) { b.Str("Settings").Byte(13); }),
         "Error reading TSampleModel.Settings: Invalid property value"},
        {"collection into a non-collection", props([](Bytes& b) { b.Str("Settings").Byte(14).Byte(0); }),
         "Error reading TSampleModel.Settings: Invalid property value"},
        {"unknown reference", props([](Bytes& b) { b.Str("Link").Byte(7).Str("Nobody"); }),
         "Error reading TSampleModel.Link: Invalid property value"},
        {"named method without a finder", props([](Bytes& b) { b.Str("OnChange").Byte(7).Str("Handler"); }),
         "Error reading TSampleModel.OnChange: Invalid property value"},
        {"item property", props([](Bytes& b) { b.Str("Items").Byte(14).Byte(1).Str("Colour").Byte(2).Byte(1); }),
         "Error reading TSampleModel.Items: Error reading TSampleItem.Colour: Property Colour does not exist"},
        {"item without list tag", props([](Bytes& b) { b.Str("Items").Byte(14).Byte(6).Byte(0); }),
         "Error reading TSampleModel.Items: Invalid property value"},
        {"truncated value", Bytes().Header("TSampleModel").Str("Count").Byte(4).Byte(1),
         "Error reading TSampleModel.Count: Stream read error"},
        {"truncated name", Bytes().Header("TSampleModel").Byte(9).Raw("Cou"),
         "Error reading TSampleModel.: Stream read error"},
        {"huge text length", Bytes().Header("TSampleModel").Str("Text").Byte(12).LE(0x7FFFFFFF, 4).Raw("abc"),
         "Error reading TSampleModel.Text: Stream read error"},
        {"huge wide text", Bytes().Header("TSampleModel").Str("Text").Byte(18).LE(0xFFFFFFFF, 4).Raw("ab"),
         "Error reading TSampleModel.Text: Stream read error"},
        {"huge binary", Bytes().Header("TSampleModel").Str("Picture").Byte(10).LE(0x80000000, 4),
         "Error reading TSampleModel.Picture: Stream read error"},
        {"list line of another kind", props([](Bytes& b) { b.Str("Lines.Strings").Byte(1).Byte(2).Byte(1).Byte(0); }),
         "Error reading TSampleModel.Lines.Strings: Invalid property value"},
        {"unknown tag", props([](Bytes& b) { b.Str("Value").Byte(99); }),
         "Error reading TSampleModel.Value: Invalid property value"},
        {"no end of children", Bytes().Header("TSampleModel").Byte(0), "Stream read error"},
        {"child component", Bytes().Header("TSampleModel").Byte(0).Raw(QByteArray(Bytes().Str("TEmptyModel").Str("C").End())),
         "Invalid stream format: TSampleModel has child components, which are not read"},
    };
    for (const Case& c : cases) {
        // Each case gets a new model, because a failed read keeps the properties it had already
        // set and these would carry over into the next case.
        TSampleModel m;
        try {
            ReadComponentFromBytes(c.bytes, m);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
    }
}

TEST(ComponentStreamReader, StopsAtTheFirstErrorKeepingWhatWasRead)
{
    TSampleModel m;
    m.SetName("Old");
    // Count is valid, Mode has an integer where an identifier is required, and Flag follows the
    // error. Reading must therefore leave Count at 9 and Flag untouched. The name in the header is
    // applied before the properties, which is why the message says Model1 and not Old.
    const QByteArray bytes = Bytes().Header("TSampleModel", "Model1").Str("Count").Byte(2).Byte(9)
                                 .Str("Mode").Byte(2).Byte(1).Str("Flag").Byte(9).End();
    try {
        ReadComponentFromBytes(bytes, m);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Error reading Model1.Mode: Invalid property value");  // the name from the stream
    }
    EXPECT_EQ(m.FCount, 9);
    EXPECT_FALSE(m.FFlag);
}

TEST(ComponentStreamReader, RefusesMoreItemsAndLinesThanTheCap)
{
    // Two bytes of stream make a whole item object: the count is capped before memory runs out.
    const auto stream = [](int items, int lines) {
        // The lines come before the items, so a mixed case uses up part of the cap on lines first.
        // An empty line takes two bytes, a text tag and a zero length, and an empty item also
        // takes two, its opening tag and its closing zero.
        return Golden("TSampleModel", [&](Bytes& b) {
            b.Str("Lines.Strings").Byte(1);
            for (int i = 0; i < lines; ++i) b.Byte(6).Byte(0);
            b.Byte(0).Str("Items").Byte(14);
            for (int i = 0; i < items; ++i) b.Byte(1).Byte(0);
            b.Byte(0);
        });
    };
    // Lines and items share one budget for the whole stream. Three of each makes 6, which is over
    // the cap of 5 although neither list is over it alone, while exactly 5 of one kind still fits.
    struct Case { int items, lines; bool fits; };
    for (const Case& c : {Case{3, 2, true}, Case{5, 0, true}, Case{0, 5, true}, Case{6, 0, false},
                          Case{0, 6, false}, Case{3, 3, false}}) {
        TSampleModel m;
        TReader reader(stream(c.items, c.lines));
        // The cap is a field of the reader, so it has to be changed between construction and
        // ReadRootComponent. The one-call helper ReadComponentFromBytes gives no chance to do so.
        reader.MaxItems = 5;
        if (c.fits) {
            reader.ReadRootComponent(m);
            EXPECT_EQ(m.Items()->Count(), c.items);
            EXPECT_EQ(m.Lines()->Count(), c.lines);
            continue;
        }
        try {
            reader.ReadRootComponent(m);
            ADD_FAILURE() << c.items << " items, " << c.lines << " lines: no error";
        } catch (const EReadError& e) {
            // Only the end of the message is compared, because the part before it names the
            // property at which the limit was reached: Lines.Strings for six lines, Items for six
            // items or for three of each.
            EXPECT_TRUE(e.Message().endsWith("The stream holds more than 5 items and lines")) << e.Message().toStdString();
        }
    }
    EXPECT_EQ(TReader(QByteArray()).MaxItems, MaxStreamItems);
}

// Roots = < item Children = < item Children = < ... depth levels deep, one item at each.
QByteArray nested(int depth)
{
    // Every level but the deepest opens an item and its Children collection, and later needs two
    // zeros, one to end the collection and one to end the item. For depth 2 the values after Roots
    // are 14, 1, Children, 14, then 1, 0 for the deepest item, 0, 0 for the level around it, and 0
    // for Roots itself. The deepest item has no Children entry at all.
    Bytes b;
    b.Header("TTreeModel").Str("Roots").Byte(14);
    for (int i = 1; i < depth; ++i) b.Byte(1).Str("Children").Byte(14);
    b.Byte(1).Byte(0);
    for (int i = 1; i < depth; ++i) b.Byte(0).Byte(0);
    b.Byte(0);
    return QByteArray(b.End());
}

TEST(ComponentStreamReader, RefusesNestingBeyondTheLimit)
{
    // Deeper than any legitimate model.
    TTreeModel ok;
    ReadComponentFromBytes(nested(50), ok);
    EXPECT_EQ(ok.Roots()->Count(), 1);
    // Reading goes down one level for each nested collection, so without a limit 5000 levels could
    // exhaust the stack. The limit has to turn that into an ordinary read error. The conversion to
    // text walks the same structure without building a model and needs the same protection, which
    // is checked last.
    TTreeModel deep;
    try {
        ReadComponentFromBytes(nested(5000), deep);
        FAIL() << "no error";
    } catch (const EReadError& e) {
        EXPECT_TRUE(e.Message().endsWith("Stream nested too deeply")) << e.Message().toStdString();
    }
    EXPECT_THROW(ObjectBinaryToText(nested(5000)), EReadError);
}

// The writer takes two steps per level of collections where the reader takes one, and writes the (empty)
// collections of the deepest items that the stream may leave out: a tree read at the reader's limit still
// writes, and reads back the same.
TEST(ComponentStreamReader, ATreeReadAtTheLimitWritesAgain)
{
    TTreeModel deep;
    ReadComponentFromBytes(nested(MaxStreamNesting - 1), deep);
    // This fixes the limit exactly, as one level less has just been read. The refused read goes
    // into the same object, so the write below starts from whatever that read left in it.
    EXPECT_THROW(ReadComponentFromBytes(nested(MaxStreamNesting), deep), EReadError);
    const QByteArray written = WriteComponentToBytes(deep);
    TTreeModel again;
    ReadComponentFromBytes(written, again);
    // The comparison is with the first written stream and not with the bytes from nested, because
    // the writer adds the empty Children of the deepest item and the two would differ.
    EXPECT_EQ(WriteComponentToBytes(again), written);
    EXPECT_TRUE(ObjectBinaryToText(written).startsWith("object"));  // the text form of what was written
}

// ---- Text form -----------------------------------------------------------------------------------------

TEST(ComponentStreamText, FormatsEveryValueKind)
{
    // The expected text fixes the layout: two spaces per level, CRLF line ends, and the closing
    // bracket of a list or collection on the line of its last entry. An apostrophe becomes the
    // code #39 instead of a doubled quote, and a currency value is marked by the suffix c.
    TSampleModel m;
    m.SetName("Model1");
    m.FCount = 200;
    m.FFlag = true;
    m.FOptions = {soBold, soItalic};
    m.FColor = clWhite;
    m.FRatio = 0.1;
    m.FSingle = 0.1f;
    m.FText = "it's\r\nok";
    m.FValue = Variant::FromCurrency(-1.5);
    m.Settings()->FWidth = 800;
    m.Lines()->SetList({"a", QString::fromUtf8("\u00e9")});
    m.Items()->Add()->FCaption = "x";
    m.Items()->Add();
    m.FPicture = QByteArray::fromHex("00FF10");
    const QString expected =
        "object Model1: TSampleModel\r\n"
        "  Count = 200\r\n"
        "  Flag = True\r\n"
        "  Options = [soBold, soItalic]\r\n"
        "  Color = clWhite\r\n"
        "  Ratio = 0.100000000000000006\r\n"
        "  Single = 0.100000001490116119\r\n"
        "  Text = 'it'#39's'#13#10'ok'\r\n"
        "  Value = -1.5c\r\n"
        "  Settings.Width = 800\r\n"
        "  Lines.Strings = (\r\n"
        "    'a'\r\n"
        "    #233)\r\n"
        "  Items = <\r\n"
        "    item\r\n"
        "      Caption = 'x'\r\n"
        "    end\r\n"
        "    item\r\n"
        "    end>\r\n"
        "  Picture = {00FF10}\r\n"
        "end\r\n";
    const QByteArray bytes = WriteComponentToBytes(m);
    EXPECT_EQ(ObjectBinaryToText(bytes), expected);
    // The bytes match even though the decimals are rounded. The text for 0.1 is off by less than
    // 1e-18, while neighbouring doubles near 0.1 lie about 1.4e-17 apart, so the nearest double is
    // still the original one. The same holds for the value of Single.
    EXPECT_BYTES(ObjectTextToBinary(expected), bytes);
}

TEST(ComponentStreamText, BreaksLongTextsAndBinariesIntoLines)
{
    TValueModel m;
    // A line holds 64 characters of the value, counted before quoting. The first takes 64 of the
    // 70 a's. The second takes the other 6, the accented letter as one character although it is
    // written as #233, and 57 b's, and 3 b's are left over. A broken text starts on its own line,
    // while the short one in Value stays next to its name.
    m.FText = QString(70, QLatin1Char('a')) + QString::fromUtf8("\u00e9") + QString(60, QLatin1Char('b'));
    m.FValue = QString(10, QLatin1Char('c'));
    const QString text = ObjectBinaryToText(WriteComponentToBytes(m));
    EXPECT_EQ(text,
              "object TValueModel\r\n"
              "  Text = \r\n"
              "    '" + QString(64, QLatin1Char('a')) + "' +\r\n"
              "    '" + QString(6, QLatin1Char('a')) + "'#233'" + QString(57, QLatin1Char('b')) + "' +\r\n"
              "    '" + QString(3, QLatin1Char('b')) + "'\r\n"
              "  Value = 'cccccccccc'\r\n"
              "end\r\n");

    TSampleModel p;
    // Binary data breaks after 32 bytes, which is 64 hex digits, so 40 bytes give one full line
    // and a rest of 8.
    for (int i = 0; i < 40; ++i) p.FPicture.append(static_cast<char>(i));
    EXPECT_EQ(ObjectBinaryToText(WriteComponentToBytes(p)),
              "object TSampleModel\r\n"
              "  Items = <>\r\n"
              "  Picture = {\r\n"
              "    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n"
              "    2021222324252627}\r\n"
              "end\r\n");
}

// The extended float of a one-property model's text ("  Value = <text>").
QString ExtendedTextOf(double value)
{
    TValueModel m;
    m.FValue = value;  // a variant keeps zeros, which a float property would leave out
    const QString text = ObjectBinaryToText(WriteComponentToBytes(m));
    const qsizetype at = text.indexOf(QStringLiteral("Value = "));
    // The offset 8 is the length of "Value = ". If the property is missing, the whole text is
    // returned, so that a failed comparison shows what was actually written.
    return at < 0 ? text : text.mid(at + 8).section(QStringLiteral("\r\n"), 0, 0);
}

TEST(ComponentStreamText, FloatsAreRoundedTo18DecimalsAndReadAsTheValueTheyDenote)
{
    struct Case { double value; const char* text; };
    // Normally the text has 18 decimals and no exponent, even for 1e16. An exponent appears only
    // where those decimals would lose the value entirely, as for 1e-25 and the smallest double,
    // while a true zero keeps its 18 zeros.
    const Case cases[] = {
        {double(2.2f), "2.200000047683715820"},
        {0.1, "0.100000000000000006"},
        {1e16, "10000000000000000.000000000000000000"},
        {std::ldexp(1.0, -20), "0.000000953674316406"},
        {0.0, "0.000000000000000000"},
        {-123456789.125, "-123456789.125000000000000000"},
        {1e-25, "1e-25"},  // 18 decimals would make it zero
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
    };
    for (const Case& c : cases) {
        const QString text = ExtendedTextOf(c.value);
        EXPECT_EQ(text, c.text);
        // Reading gives the double nearest to the decimal written, which need not be the value itself.
        double denoted = 0;
        const QByteArray digits = text.toLatin1();
        std::from_chars(digits.constData(), digits.constData() + digits.size(), denoted);
        // The expectation is built from the number in the text, not from c.value. For 2^-20 the
        // exact decimal ends in 40625 and the text stops at 406, an error of 2.5e-19. Doubles of
        // that size are about 2e-22 apart, so the text denotes a different double from the one
        // that was written.
        TValueModel expected;
        expected.FValue = denoted;
        EXPECT_BYTES(ObjectTextToBinary("object TValueModel\r\n  Value = " + text + "\r\nend\r\n"),
                     WriteComponentToBytes(expected)) << c.text;
    }
    // Values whose 18 decimals hold them exactly read back unchanged, however large.
    for (double d : {1e300, -std::numeric_limits<double>::max(), 45000.25, -0.5}) {
        TValueModel m;
        m.FValue = d;
        const QByteArray bytes = WriteComponentToBytes(m);
        EXPECT_BYTES(ObjectTextToBinary(ObjectBinaryToText(bytes)), bytes) << d;
    }

    TValueModel n;
    n.FValue = std::numeric_limits<double>::quiet_NaN();
    n.FStamp = 45000.25;
    n.FSingle = -std::numeric_limits<float>::infinity();
    const QString text = ObjectBinaryToText(WriteComponentToBytes(n));
    EXPECT_TRUE(text.contains("Stamp = 45000.250000000000000000\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Single = -INF\r\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("Value = NAN\r\n")) << text.toStdString();
    // Comparing bytes also works for the NaN, which would not be equal to itself as a number.
    EXPECT_BYTES(ObjectTextToBinary(text), WriteComponentToBytes(n));
}

TEST(ComponentStreamText, RoundTripsEveryKindByteForByte)
{
    TSampleModel m;
    Fill(m);
    // The reference goes into the stream as the name Child and into the text as an identifier.
    // Neither conversion looks the component up, so the round trip depends on the spelling alone.
    auto* child = new TEmptyModel(&m);
    child->SetName("Child");
    m.FLink = child;
    const QByteArray bytes = WriteComponentToBytes(m);
    const QString text = ObjectBinaryToText(bytes);
    EXPECT_BYTES(ObjectTextToBinary(text), bytes) << text.toStdString();

    // The currency value is close to the upper end of its range: scaled by 10000 it is
    // 9223372036854770000, just below the largest signed 64-bit integer. A conversion through a
    // double would not be certain to keep such a number exactly.
    for (const Variant& v : {Variant::Null(), Variant(true), Variant(2.5f), Variant::FromDate(1e-7),
                             Variant::FromCurrency(922337203685477.0), Variant(QString()), Variant("")}) {
        TValueModel values;
        values.FValue = v;
        const QByteArray b = WriteComponentToBytes(values);
        EXPECT_BYTES(ObjectTextToBinary(ObjectBinaryToText(b)), b) << ObjectBinaryToText(b).toStdString();
    }
}

TEST(ComponentStreamText, ReadsHandWrittenForms)
{
    // The input uses notation that the writer does not produce: bare line feeds, joined strings,
    // hexadecimal numbers and codes, exponents, spaces between hex digits and several values on
    // one line. The classes and properties need not exist, since only the syntax is converted.
    const QString text =
        "inherited Main: TForm [3]\n"
        "  Caption = 'ab' + 'c'#$44#69\n"
        "  Flags = [ ]\n"
        "  Mask = $FF\n"
        "  Size = 1.5E3\n"
        "  Price = 2c\n"
        "  Ref = Owner.Part\n"
        "  List = ( 1 'x' (nil) )\n"
        "  Items = < item [2] Name = 'n' end >\n"
        "  Data = { 0a 0B }\n"
        "  inline Sub: TPanel\n"
        "  end\n"
        "end\n";
    // The byte 0xF3 marks an object that is inherited and has a position, and the position 3
    // follows as an ordinary integer. 0xF4 marks the inline child. $FF is 255 and so takes two
    // bytes under tag 3. 1500 lies between 2^10 and 2^11, which gives the exponent 0x3FFF + 10 =
    // 0x4009. The price 2c is stored as 2 * 10000 = 20000. The last zero ends the list of children
    // of Main.
    const QByteArray expected = Bytes()
        .Raw("TPF0").Byte(0xF3).Byte(2).Byte(3).Str("TForm").Str("Main")
        .Str("Caption").Byte(6).Byte(5).Raw("abcDE")
        .Str("Flags").Byte(11).Byte(0)
        .Str("Mask").Byte(3).LE(255, 2)
        .Str("Size").Byte(5).LE(0xBB80000000000000ULL, 8).LE(0x4009, 2)
        .Str("Price").Byte(16).LE(20000, 8)
        .Str("Ref").Byte(7).Str("Owner.Part")
        .Str("List").Byte(1).Byte(2).Byte(1).Byte(6).Byte(1).Raw("x").Byte(1).Byte(13).Byte(0).Byte(0)
        .Str("Items").Byte(14).Byte(2).Byte(2).Byte(1).Str("Name").Byte(6).Byte(1).Raw("n").Byte(0).Byte(0)
        .Str("Data").Byte(10).LE(2, 4).Raw("\x0A\x0B")
        .Byte(0)
        .Byte(0xF4).Str("TPanel").Str("Sub").Byte(0).Byte(0)
        .Byte(0);
    // The stream keeps values and not their notation, so $FF comes back as 255, 1.5E3 with 18
    // decimals, and the joined string as a single one.
    const QByteArray binary = ObjectTextToBinary(text);
    EXPECT_BYTES(binary, expected);
    // And back: the same structure in the writer's own layout.
    EXPECT_EQ(ObjectBinaryToText(binary),
              "inherited Main: TForm [3]\r\n"
              "  Caption = 'abcDE'\r\n"
              "  Flags = []\r\n"
              "  Mask = 255\r\n"
              "  Size = 1500.000000000000000000\r\n"
              "  Price = 2c\r\n"
              "  Ref = Owner.Part\r\n"
              "  List = (\r\n"
              "    1\r\n"
              "    'x'\r\n"
              "    (\r\n"
              "      nil))\r\n"
              "  Items = <\r\n"
              "    item [2]\r\n"
              "      Name = 'n'\r\n"
              "    end>\r\n"
              "  Data = {0A0B}\r\n"
              "  inline Sub: TPanel\r\n"
              "  end\r\n"
              "end\r\n");
}

// Values a scanner can get wrong at the edges of its runs: quotes doubled at a run's start and end, runs and
// codes side by side, keywords in any case, names that only begin like the non-finite floats.
TEST(ComponentStreamText, ScansRunsCodesKeywordsAndFloatWords)
{
    // Keywords such as true and NIL ignore case, but the float words do not, so nan is an ordinary
    // identifier. So are NANx and INFINITY, because only a known suffix may follow: s makes a
    // single and d a date. Two quotes inside a run stand for one apostrophe, so 'a'''#66'c'''
    // gives the five characters a'Bc'. An empty text takes the wide tag with length zero.
    struct Case { QString value; QByteArray bytes; };
    for (const Case& c : {
             Case{"''''", Bytes().Byte(6).Byte(1).Raw("'")},
             Case{"'a'''#66'c'''", Bytes().Byte(6).Byte(5).Raw("a'Bc'")},
             Case{"#65#$42'x'#67", Bytes().Byte(6).Byte(4).Raw("ABxC")},
             Case{"''", Bytes().Byte(18).LE(0, 4)},
             Case{"'a' + '' + 'b'", Bytes().Byte(6).Byte(2).Raw("ab")},
             Case{"NANx", Bytes().Byte(7).Str("NANx")},
             Case{"INFINITY", Bytes().Byte(7).Str("INFINITY")},
             Case{"nan", Bytes().Byte(7).Str("nan")},
             Case{"true", Bytes().Byte(9)},
             Case{"NIL", Bytes().Byte(13)},
             Case{"-INFs", Bytes().Byte(15).LE(0xFF800000u, 4)},
             Case{"INFd", Bytes().Byte(17).LE(0x7FF0000000000000ull, 8)},
             Case{"-12", Bytes().Byte(2).Byte(0xF4)},
             Case{"$7FFF", Bytes().Byte(3).LE(0x7FFF, 2)},
         }) {
        // The keywords around the value are in other cases as well, so every entry also checks
        // that object and end are recognised in any spelling.
        const QString text = "OBJECT TX\n  V = " + c.value + "\nEnd\n";
        EXPECT_BYTES(ObjectTextToBinary(text), Golden("TX", [&](Bytes& b) { b.Str("V").Raw(c.bytes); }))
            << c.value.toStdString();
    }
    // A dotted path is scanned as one name on either side of the equals sign. The final end has no
    // line break after it, so the scanner also has to finish a word at the end of the input.
    EXPECT_BYTES(ObjectTextToBinary("object TX\n  A.Bb.C = 1\n  D = E.F\nend"), Golden("TX", [](Bytes& b) {
                     b.Str("A.Bb.C").Byte(2).Byte(1).Str("D").Byte(7).Str("E.F");
                 }));
}

// Names are written in Windows-1252 in place; one that does not fit leaves nothing of itself behind.
TEST(ComponentStreamWriter, NamesAreWindows1252OrNothing)
{
    // Four characters give four bytes, because the euro sign is the single byte 0x80 in this code
    // page. The length in front therefore counts bytes and characters alike.
    QByteArray out;
    TWriter writer(out);
    writer.WriteStr(QString::fromUtf8("a\u20acb\u00ff"));
    EXPECT_BYTES(out, Bytes().Byte(4).Raw("a\x80" "b\xFF"));
    // The first name fails only at its third character, after two that do fit, and the second is
    // one character longer than a length byte can express. In both cases the output must be
    // exactly what it was before the call, or a caller that catches the error would be left with a
    // broken stream.
    for (const QString& name : {QString::fromUtf8("ab\u65e5"), QString(256, QLatin1Char('n'))}) {
        EXPECT_THROW(writer.WriteStr(name), EWriteError);
        EXPECT_BYTES(out, Bytes().Byte(4).Raw("a\x80" "b\xFF"));
    }
}

TEST(ComponentStreamText, SyntaxErrorsSayWhatAndWhere)
{
    struct Case { QString text; QString message; };
    for (const Case& c : {Case{"objekt TX\nend", "object expected on line 1"},
                          Case{"object TX\n  Width 5\nend", "'=' expected on line 2"},
                          Case{"object TX\n  Caption = 'open\nend", "Unterminated string on line 2"},
                          Case{"object TX\n  Data = {0A0}\nend", "Invalid binary value on line 2"},
                          Case{"object TX\n  Data = {0A0G}\nend", "Invalid binary value on line 2"},
                          Case{"object TX\n  Big = 99999999999999999999\nend", "Invalid integer 99999999999999999999 on line 2"},
                          Case{"object TX\n  N = 1.2.3\nend", "Invalid number 1.2.3 on line 2"},
                          Case{"object TX\n  C = #70000\nend", "Invalid character code on line 2"},
                          Case{"object TX\n  V = )\nend", "Invalid property value on line 2"},
                          Case{"object TX\n  Items = <\n  thing\nend", "item expected on line 3"},
                          Case{"object TX\n  V = 1\n", "Identifier expected on line 3"},
                          Case{"object TX\n  V = (\n", "Invalid property value on line 3"},
                          Case{QString(300, QLatin1Char('(')), "object expected on line 1"},
                          Case{"object TX V = " + QString(1000, QLatin1Char('(')), "Nesting too deep on line 1"},
                          Case{"object TX\n  " + QString(256, QLatin1Char('n')) + " = 1\nend",
                               "The name \"" + QString(256, QLatin1Char('n')) +
                                   "\" cannot be written: names hold at most 255 characters of Windows-1252 on line 2"}}) {
        try {
            ObjectTextToBinary(c.text);
            ADD_FAILURE() << c.text.left(40).toStdString() << ": no error";
        } catch (const EParserError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

}  // namespace
}  // namespace brs
