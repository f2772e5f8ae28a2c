// The compact value: exact round trips with Variant, the Variant's conversions and comparisons, copy on
// write of texts and arrays against writes shared by reference, objects held as handles, and the release
// of deeply nested arrays.
#include "scripting/engine/ScriptValue.h"
#include "foundation/objects/Classes.h"
#include "testing/TestPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <thread>

namespace brs::script::test {
namespace {

struct TKindCase {
    const char* Name;
    Variant Value;
    TValueKind Kind;
};

TStringList* SharedList()
{
    static TStringList list;
    return &list;
}

const TKindCase KindCases[] = {
    {"Empty", Variant(), TValueKind::Empty},
    {"Null", Variant::Null(), TValueKind::Null},
    {"BooleanTrue", Variant(true), TValueKind::Boolean},
    {"BooleanFalse", Variant(false), TValueKind::Boolean},
    {"Integer", Variant(-42), TValueKind::Integer},
    {"Int64", Variant(static_cast<long long>(INT64_MIN)), TValueKind::Integer},
    {"UInt64", Variant(static_cast<unsigned long long>(UINT64_MAX)), TValueKind::Integer},
    {"Cardinal", Variant(4000000000U), TValueKind::Integer},
    {"Byte", Variant::FromByte(200), TValueKind::Integer},
    {"Smallint", Variant::FromSmallint(-300), TValueKind::Integer},
    {"ShortInt", Variant(-5).AsType(varShortInt), TValueKind::Integer},
    {"Word", Variant(65000).AsType(varWord), TValueKind::Integer},
    {"Double", Variant(2.5), TValueKind::Float},
    {"Single", Variant(0.1f), TValueKind::Float},
    {"Currency", Variant::FromCurrency(12.3456), TValueKind::Float},
    {"Date", Variant::FromDate(45000.75), TValueKind::Float},
    {"UnicodeString", Variant(QStringLiteral("héllo")), TValueKind::String},
    {"AnsiString", Variant(QStringLiteral("abc")).AsType(varString), TValueKind::String},
    {"EmptyString", Variant(QString()), TValueKind::String},
    {"Object", Variant(static_cast<TPersistent*>(SharedList())), TValueKind::Object},
    {"NilObject", Variant(static_cast<TPersistent*>(nullptr)), TValueKind::Object},
    {"NestedArray",
     Variant::Array({Variant(1), Variant(QStringLiteral("x")), Variant::Array({Variant(2.5), Variant::Null()}), Variant()}),
     TValueKind::Array},
    {"EmptyArray", Variant::Array({}), TValueKind::Array},
};

class ScriptValueKinds : public testing::TestWithParam<TKindCase> {};

TEST_P(ScriptValueKinds, RoundTripsExactlyAndConvertsAsTheVariant)
{
    const Variant& v = GetParam().Value;
    const TScriptValue s = TScriptValue::FromVariant(v);
    EXPECT_EQ(s.Kind(), GetParam().Kind);
    EXPECT_EQ(s.VarType(), v.VarType());
    EXPECT_EQ(s.ArrayLength(), v.ArrayLength());
    const Variant back = s.ToVariant();
    EXPECT_TRUE(back.SameAs(v)) << qPrintable(back.TypeName()) << " " << qPrintable(v.TypeName());
    EXPECT_TRUE(TScriptValue::FromVariant(back).SameAs(s));
    // Taking a Variant's text over gives the same value as copying it.
    Variant moved = v;
    EXPECT_TRUE(TScriptValue::FromVariant(std::move(moved)).SameAs(s));

    // Each conversion gives the Variant's answer, or raises where the Variant raises.
    auto same = [&](const char* what, auto ours, auto theirs) {
        bool oursRaised = false, theirsRaised = false;
        decltype(theirs()) a{}, b{};
        try { a = ours(); } catch (const EVariantTypeCastError&) { oursRaised = true; }
        try { b = theirs(); } catch (const EVariantTypeCastError&) { theirsRaised = true; }
        EXPECT_EQ(oursRaised, theirsRaised) << what;
        if (!oursRaised && !theirsRaised) {
            EXPECT_EQ(a, b) << what;
        }
    };
    same("Int64", [&] { return s.ToInt64(); }, [&] { return v.ToInt64(); });
    same("Double", [&] { return s.ToDouble(); }, [&] { return v.ToDouble(); });
    same("Boolean", [&] { return s.ToBool(); }, [&] { return v.ToBool(); });
    same("String", [&] { return s.ToString(); }, [&] { return v.ToString(); });
    same("Object", [&] { return s.ToObject(); }, [&] { return v.ToObject(); });

    // The predicates and type names code written for the Variant relies on.
    EXPECT_EQ(s.TypeName(), v.TypeName());
    EXPECT_EQ(s.IsOrdinal(), v.IsOrdinal());
    EXPECT_EQ(s.IsFloat(), v.IsFloat());
    EXPECT_EQ(s.IsNumeric(), v.IsNumeric());
    EXPECT_EQ(s.IsStr(), v.IsStr());
    EXPECT_EQ(s.IsArray(), v.IsArray());
    EXPECT_EQ(s.IsObject(), v.IsObject());
    EXPECT_EQ(s.IsEmptyOrNull(), v.IsEmptyOrNull());

    // VarAsType to each kind of type gives the Variant's value (or its error).
    for (TVarType type : {varInteger, varInt64, varByte, varDouble, varCurrency, varDate, varBoolean, varUString,
                          varString, varEmpty, varNull}) {
        std::optional<Variant> expected, got;
        try { expected = v.AsType(type); } catch (const EVariantTypeCastError&) {}
        try { got = s.AsType(type).ToVariant(); } catch (const EVariantTypeCastError&) {}
        ASSERT_EQ(got.has_value(), expected.has_value()) << type;
        if (got) {
            EXPECT_TRUE(got->SameAs(*expected)) << type;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariantTypes, ScriptValueKinds, testing::ValuesIn(KindCases),
                         [](const testing::TestParamInfo<TKindCase>& i) { return std::string(i.param.Name); });

TEST(ScriptValue, IsTwoWordsAndHoldsNumbersInline)
{
    static_assert(sizeof(TScriptValue) == 16);
    TScriptValue i(7);
    EXPECT_TRUE(i.IsInteger());
    EXPECT_EQ(i.RawInt(), 7);
    i.AssignInt(-9);
    EXPECT_EQ(i.VarType(), varInteger);
    EXPECT_EQ(i.RawInt(), -9);
    TScriptValue s(QStringLiteral("text"));
    s.AssignInt(3, varInt64);   // a text released for a number
    EXPECT_EQ(s.Kind(), TValueKind::Integer);
    EXPECT_EQ(s.VarType(), varInt64);
    // Each C++ type lands on its own kind (a string literal is a text, not the Boolean of its pointer).
    EXPECT_EQ(TScriptValue("abc").Kind(), TValueKind::String);
    EXPECT_EQ(TScriptValue("abc").RawString(), QStringLiteral("abc"));
    EXPECT_EQ(TScriptValue(int64_t(1) << 40).VarType(), varInt64);
    EXPECT_EQ(TScriptValue(5LL).RawInt(), 5);
    EXPECT_EQ(TScriptValue(0.5).VarType(), varDouble);
    QString moved = QStringLiteral("moved");
    EXPECT_EQ(TScriptValue(std::move(moved)).RawString(), QStringLiteral("moved"));
    EXPECT_EQ(TScriptValue(true).RawInt(), 1);
    EXPECT_EQ(TScriptValue(true).ToInt64(), -1);   // True is -1 as a number, as the Variant has it
}

TEST(ScriptValue, TextsAreSharedAndCopiedOnWrite)
{
    TScriptValue a(QStringLiteral("abc"));
    TScriptValue b = a;
    EXPECT_EQ(&a.RawString(), &b.RawString());   // one box for both
    b.StringRef()[0] = QLatin1Char('X');
    EXPECT_EQ(a.RawString(), QStringLiteral("abc"));
    EXPECT_EQ(b.RawString(), QStringLiteral("Xbc"));
    TScriptValue n(12);
    n.StringRef() += QLatin1Char('!');
    EXPECT_EQ(n.RawString(), QStringLiteral("12!"));
    TScriptValue bad = TScriptValue::Null();
    EXPECT_EQ(bad.StringRef(), QString());   // Null reads as an empty text, as VarToStr gives it
}

TEST(ScriptValue, ArraysCopyOnWriteAsValuesAndShareAsReferences)
{
    TScriptValue a = TScriptValue::Array({TScriptValue(1), TScriptValue(2), TScriptValue(3)});
    TScriptValue copy = a;
    EXPECT_TRUE(copy.SharesArrayWith(a));

    copy.ArrayItemRef(0) = TScriptValue(10);   // a value write: the copy gets elements of its own
    EXPECT_FALSE(copy.SharesArrayWith(a));
    EXPECT_EQ(a.ArrayItem(0).RawInt(), 1);
    EXPECT_EQ(copy.ArrayItem(0).RawInt(), 10);

    TScriptValue ref = a;
    ref.SharedArrayItemRef(1) = TScriptValue(QStringLiteral("two"));   // a reference write: every sharer sees it
    EXPECT_EQ(a.ArrayItem(1).RawString(), QStringLiteral("two"));

    ref.SetArrayLength(5);   // resizing makes the array unique, grown with Empty
    EXPECT_EQ(ref.ArrayLength(), 5);
    EXPECT_EQ(a.ArrayLength(), 3);
    EXPECT_TRUE(ref.ArrayItem(4).IsEmpty());
    ref.SetArrayLength(-1);
    EXPECT_EQ(ref.ArrayLength(), 0);

    TScriptValue shared = a;
    shared.UnshareArray();
    EXPECT_FALSE(shared.SharesArrayWith(a));
    EXPECT_TRUE(shared.SameAs(a));

    // A value given one of its own elements (the array it held goes with the assignment).
    TScriptValue nest = TScriptValue::Array({TScriptValue::Array({TScriptValue(QStringLiteral("inner"))})});
    nest = std::move(nest.SharedArrayItemRef(0));
    EXPECT_EQ(nest.ArrayItem(0).RawString(), QStringLiteral("inner"));
    nest = nest.ArrayItem(0);
    EXPECT_EQ(nest.RawString(), QStringLiteral("inner"));

    TScriptValue grown(5);
    grown.SetArrayLength(2);   // a non-array becomes an array
    EXPECT_TRUE(grown.IsArray());
}

TEST(ScriptValue, ArrayErrorsAreTheVariantsErrors)
{
    const TScriptValue a = TScriptValue::Array({TScriptValue(1)});
    EXPECT_THROW(a.ArrayItem(1), EListError);
    EXPECT_THROW(a.ArrayItem(-1), EListError);
    EXPECT_THROW(TScriptValue(3).ArrayItem(0), EVariantTypeCastError);
    TScriptValue b = a;
    EXPECT_THROW(b.ArrayItemRef(2), EListError);
    EXPECT_THROW(b.SharedArrayItemRef(2), EListError);
    EXPECT_TRUE(b.SharesArrayWith(a));   // a failed write unshares nothing
    EXPECT_EQ(TScriptValue(QStringLiteral("x")).ArrayLength(), 0);
}

TEST(ScriptValue, ObjectsAreHandlesTheValueNeverOwns)
{
    auto list = std::make_unique<TStringList>();
    {
        TScriptValue o(static_cast<TPersistent*>(list.get()));
        TScriptValue copy = o;
        EXPECT_EQ(copy.Handle(), list.get());
        EXPECT_EQ(copy.ToObject(), list.get());
    }
    list->Add(QStringLiteral("still alive"));   // the values are gone, the object is not
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(TScriptValue(5).Handle(), nullptr);
    EXPECT_EQ(TScriptValue(0).ToObject(), nullptr);
    EXPECT_THROW(TScriptValue(5).ToObject(), EVariantTypeCastError);
}

TEST(ScriptValue, ComparesAndEqualsAsTheVariant)
{
    const Variant values[] = {Variant(), Variant::Null(), Variant(false), Variant(true), Variant(-3), Variant(2),
                              Variant(static_cast<unsigned long long>(UINT64_MAX)), Variant(2.0), Variant(-0.5),
                              Variant::FromDate(1.5), Variant(QStringLiteral("10")), Variant(QStringLiteral("abc")),
                              Variant(QStringLiteral("Abc")), Variant(QString())};
    for (const Variant& x : values)
        for (const Variant& y : values) {
            int expected = 0, got = 0;
            bool expectedRaised = false, gotRaised = false;
            try { expected = x.Compare(y); } catch (const EVariantTypeCastError&) { expectedRaised = true; }
            try { got = TScriptValue::FromVariant(x).Compare(TScriptValue::FromVariant(y)); }
            catch (const EVariantTypeCastError&) { gotRaised = true; }
            EXPECT_EQ(gotRaised, expectedRaised) << qPrintable(x.ToString()) << " vs " << qPrintable(y.ToString());
            EXPECT_EQ(TScriptValue::FromVariant(x) == TScriptValue::FromVariant(y), x == y)
                << qPrintable(x.ToString()) << " = " << qPrintable(y.ToString());
            if (!gotRaised && !expectedRaised) {
                EXPECT_EQ(got, expected) << qPrintable(x.TypeName()) << " " << qPrintable(x.ToString()) << " vs "
                                         << qPrintable(y.TypeName()) << " " << qPrintable(y.ToString());
            }
        }
}

// Long random sequences of copies, value writes, shared writes, resizing, unsharing and text edits on a
// few values, done the same on Variants: after every step each value reads as its Variant does (the
// sharing of the compact value's boxes is the Variant's sharing, never more, never less).
TEST(ScriptValue, BehavesAsTheVariantUnderRandomEdits)
{
    constexpr int Count = 6;
    std::vector<TScriptValue> ours(Count);
    std::vector<Variant> theirs(Count);
    std::mt19937 random(20261215);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int step = 0; step < 20000; ++step) {
        const int a = pick(Count), b = pick(Count), op = pick(9);
        TScriptValue& x = ours[static_cast<size_t>(a)];
        Variant& y = theirs[static_cast<size_t>(a)];
        const int n = y.ArrayLength();
        switch (op) {
        case 0:   // copy (shares the elements)
            x = ours[static_cast<size_t>(b)];
            y = theirs[static_cast<size_t>(b)];
            break;
        case 1:   // a new array
            x = TScriptValue::Array({TScriptValue(step), TScriptValue(QStringLiteral("t%1").arg(step))});
            y = Variant::Array({Variant(step), Variant(QStringLiteral("t%1").arg(step))});
            break;
        case 2:   // a value write
            if (n > 0) {
                const int i = pick(n);
                x.ArrayItemRef(i) = TScriptValue(step);
                y.ArrayItemRef(i) = Variant(step);
            }
            break;
        case 3:   // a shared write, of a number or of a new row (an array holding itself is a cycle for both)
            if (n > 0) {
                const int i = pick(n);
                if (b % 2) {
                    x.SharedArrayItemRef(i) = TScriptValue(-step);
                    y.SharedArrayItemRef(i) = Variant(-step);
                } else {
                    x.SharedArrayItemRef(i) = TScriptValue::Array({TScriptValue(b), TScriptValue(step)});
                    y.SharedArrayItemRef(i) = Variant::Array({Variant(b), Variant(step)});
                }
            }
            break;
        case 4:
            x.SetArrayLength(pick(5));
            y.SetArrayLength(static_cast<int>(x.ArrayLength()));
            break;
        case 5:
            x.UnshareArray();
            y.UnshareArray();
            break;
        case 6:   // a text edited in place
            if (y.IsStr()) {
                x.StringRef() += QLatin1Char('+');
                y.RawStringRef() += QLatin1Char('+');
            } else {
                x = TScriptValue(QStringLiteral("s%1").arg(step));
                y = Variant(QStringLiteral("s%1").arg(step));
            }
            break;
        case 7:
            x.AssignInt(step);
            y.AssignInt(step);
            break;
        default:
            x.Clear();
            y.Clear();
            break;
        }
        for (int k = 0; k < Count; ++k)
            ASSERT_TRUE(ours[static_cast<size_t>(k)].ToVariant().SameAs(theirs[static_cast<size_t>(k)]))
                << "step " << step << ", operation " << op << ", value " << k;
    }
}

// Text boxes dropped on one thread are made again from their memory: every new text holds its own
// characters, also for values made on a thread that has ended and dropped on another.
TEST(ScriptValue, ReusedTextBoxesHoldTheirOwnTexts)
{
    std::vector<TScriptValue> made;
    for (int round = 0; round < 3; ++round) {
        made.clear();
        for (int i = 0; i < 300; ++i) made.emplace_back(QString::number(round * 1000 + i));
        std::vector<TScriptValue> copies = made;   // shared boxes
        for (int i = 0; i < 300; i += 2) copies[static_cast<size_t>(i)].StringRef().append(u'x');
        for (int i = 0; i < 300; ++i) {
            const QString expected = QString::number(round * 1000 + i);
            EXPECT_EQ(made[static_cast<size_t>(i)].ToString(), expected);
            EXPECT_EQ(copies[static_cast<size_t>(i)].ToString(), i % 2 ? expected : expected + u'x');
        }
    }
    std::vector<TScriptValue> fromThread;
    std::thread([&] {
        for (int i = 0; i < 100; ++i) fromThread.emplace_back(QStringLiteral("t%1").arg(i));
        TScriptValue dropped(QStringLiteral("dropped here"));
    }).join();
    made.clear();
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(fromThread[static_cast<size_t>(i)].ToString(), QStringLiteral("t%1").arg(i));
        made.emplace_back(QStringLiteral("m%1").arg(i));
    }
    fromThread.clear();
    for (int i = 0; i < 100; ++i) EXPECT_EQ(made[static_cast<size_t>(i)].ToString(), QStringLiteral("m%1").arg(i));
}

TEST(ScriptValue, DeeplyNestedArraysAreReleasedWithoutRecursion)
{
    // A million levels: releasing them through the elements' destructors would overflow the stack.
    TScriptValue inner = TScriptValue::Array({TScriptValue(QStringLiteral("leaf"))});
    TScriptValue keep = inner;   // a level shared from outside survives the release of the rest
    for (int i = 0; i < 1000000; ++i) inner = TScriptValue::Array({std::move(inner), TScriptValue(i)});
    inner = TScriptValue();
    ASSERT_TRUE(keep.IsArray());
    EXPECT_EQ(keep.ArrayItem(0).RawString(), QStringLiteral("leaf"));
}

}  // namespace
}  // namespace brs::script::test
