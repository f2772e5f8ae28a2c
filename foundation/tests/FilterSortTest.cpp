// Searching collections with a filter model (Find and the filtered cursor) and sorting them by property
// values: the keys, the orders they give, and the same order as the quicksort that makes a key per comparison.
#include "foundation/settings/FormatSettings.h"
#include "foundation/objects/OMFilter.h"
#include "OMTestClasses.h"
#include "foundation/objects/XOMSort.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <random>

namespace brs::test {

// An item with a text, two numbers and a Boolean shown as dtBoolean.
class TSortItem : public TXOMObject {
    BRS_CLASS(TSortItem, TXOMObject)
public:
    explicit TSortItem(TCollection* Collection) : TXOMObject(Collection) {}
    // Showing Done as dtBoolean changes its sort key: a true Done gives "0", while Plain, left
    // alone, gives its name, such as "FALSE". The sort tests rely on this to see true items come
    // first.
    void DefineProps() override
    {
        if (TOMProp* d = GetProp(QStringLiteral("Done"))) d->DataType = dtBoolean;
    }
    QString Title;
    QString Note;
    int Size = 0;
    double Weight = 0;
    bool Done = false;
    bool Plain = false;  // a Boolean left as an enumeration
};

// These strings are what AddFilter, Sort and GetProperty look up, so renaming one here without
// changing the tests turns it into an unknown property. "Colour" is used below as a name that is
// not in this list.
BRS_PUBLISHED(TSortItem,
    prop("Title", &Self::Title),
    prop("Note", &Self::Note),
    prop("Size", &Self::Size),
    prop("Weight", &Self::Weight),
    prop("Done", &Self::Done),
    prop("Plain", &Self::Plain))

namespace {

// Rows are written as brace lists, so the field order is part of each table: title, note, size,
// weight, done. Trailing fields may be left out and take the defaults here.
struct TRow {
    const char* title;
    const char* note = "";
    int size = 0;
    double weight = 0;
    bool done = false;
};

// Builds a collection whose item order is the row order, which the tests use as the starting order
// and as the index. The caller owns the result, and raw item pointers taken from it must not
// outlive it.
Owned<TXOMClass> Collection(std::initializer_list<TRow> rows, TClassOptions options = {})
{
    auto c = Make<TXOMClass>(&TSortItem::StaticClass(), "items", options);
    for (const TRow& r : rows) {
        auto* item = static_cast<TSortItem*>(c->Add());
        item->Title = QString::fromUtf8(r.title);
        item->Note = QString::fromUtf8(r.note);
        item->Size = r.size;
        item->Weight = r.weight;
        item->Done = r.done;
    }
    return c;
}

// The cast is unchecked, so this is only valid for a collection created with TSortItem as its item
// class, as Collection does.
TSortItem* At(const TXOMClass& c, int i) { return static_cast<TSortItem*>(c.GetItems(i)); }

QString Titles(const TXOMClass& c)
{
    QStringList t;
    for (int i = 0; i < c.Count(); ++i) t << At(c, i)->Title;
    return t.join(',');
}

// A failed search gives "none", a title that no row uses, so hits and misses can share one
// expected column in a table.
QString TitleOf(TXOMObject* o) { return o ? static_cast<TSortItem*>(o)->Title : QStringLiteral("none"); }

// ---- Filters ----

TEST(Filters, EveryConditionMustHold)
{
    // "B" and "b" differ in case and come in this order on purpose: ignoring case, the search
    // stops at "B", and with case it passes on to a "b". The third row has the right title but
    // another note, so it tells one condition from two.
    auto c = Collection({{"a", "x", 1}, {"B", "x", 2}, {"b", "y", 2}, {"b", "x", 2}, {"c", "x", 2}});
    struct Cond { const char* name; TFilterCondition condition; Variant value; };
    struct Case { const char* what; std::vector<Cond> conditions; bool caseSensitive; const char* found; };
    // Find returns the first item that fits. Size against 1 finds "a", whose size is exactly 1,
    // where a strict greater-than would have given "B". An empty filter holds for any item, so it
    // returns the first one.
    const Case cases[] = {
        {"two conditions", {{"Title", fcEquals, "b"}, {"Size", fcEquals, 2}}, true, "b"},
        {"text without case", {{"Title", fcEquals, "b"}, {"Note", fcEquals, "X"}}, false, "B"},
        {"text with case", {{"Title", fcEquals, "b"}, {"Note", fcEquals, "X"}}, true, "none"},
        {"number against text", {{"Size", fcEquals, "2"}}, false, "B"},
        {"greater-than tests equality", {{"Size", fcGreaterThen, 1}}, false, "a"},
        {"unknown property", {{"Colour", fcEquals, "red"}}, false, "none"},
        {"number never equals a word", {{"Size", fcEquals, "two"}}, false, "none"},
        {"no conditions", {}, false, "a"},
    };
    for (const Case& k : cases) {
        auto filter = Make<TOMFilter>();
        for (const Cond& cond : k.conditions) filter->AddFilter(cond.name, cond.condition, cond.value);
        EXPECT_EQ(TitleOf(c->Find(filter.get(), 0, false, k.caseSensitive)), k.found) << k.what;
    }
}

TEST(Filters, FindWalksFromTheStartOrFromTheEnd)
{
    auto c = Collection({{"x", "", 0}, {"y", "", 1}, {"x", "", 2}, {"x", "", 3}});
    auto filter = Make<TOMFilter>();
    // The capital X matches the titles "x" because Find is called below with case sensitivity off.
    filter->AddFilter("Title", fcEquals, "X");
    struct Case { int start; bool backwards; int size; int cursor; };
    // The start counts from the end where the walk begins. Backwards from 1 over four items starts
    // at index 2, which matches; backwards from 2 starts at index 1, "y", and goes on to index 0.
    // A start of 4 leaves nothing to visit either way, and -3 going forwards acts as 0.
    const Case cases[] = {
        {0, false, 0, 0}, {1, false, 2, 2}, {4, false, -1, -1}, {-3, false, 0, 0},
        {0, true, 3, 3}, {1, true, 2, 2}, {2, true, 0, 0}, {4, true, -1, -1},
    };
    for (const Case& k : cases) {
        TXOMObject* found = c->Find(filter.get(), k.start, k.backwards, false);
        EXPECT_EQ(found ? static_cast<TSortItem*>(found)->Size : -1, k.size) << k.start << k.backwards;
        // A hit moves the collection's cursor to the item found. After a miss the cursor is not
        // checked, so nothing is promised about it here.
        if (found) EXPECT_EQ(c->Cursor(), k.cursor);
    }
}

TEST(Filters, FilteredCursorUsesTheCollectionsFilter)
{
    auto c = Collection({{"a", "", 0}, {"B", "", 1}, {"c", "", 2}, {"b", "", 3}, {"d", "", 4}}, {coUseFiltering});
    // The filter object is there because of coUseFiltering. ASSERT ends the test at this point if
    // it is null, before the next line uses it.
    ASSERT_NE(c->FilterObject, nullptr);
    c->FilterObject->AddFilter("Title", fcEquals, "b");
    EXPECT_EQ(TitleOf(c->GetFirst()), "a");  // not filtered yet
    c->Filtered = true;
    auto size = [](TXOMObject* o) { return o ? static_cast<TSortItem*>(o)->Size : -1; };
    // The calls from here on depend on each other, since each moves the cursor that the next one
    // starts from. Only items 1 and 3 pass the filter, again without regard to case.
    EXPECT_EQ(size(c->GetFirst()), 1);
    EXPECT_EQ(size(c->GetNext()), 3);
    EXPECT_EQ(size(c->GetNext()), -1);
    // The GetNext that found nothing left the position at item 3, so stepping back gives item 1
    // and not item 3 again.
    EXPECT_EQ(size(c->GetPrevious()), 1);
    EXPECT_EQ(size(c->GetLast()), 3);
    // Filtered is still on, but a filter without conditions lets items through, so the last one is
    // now "d" with size 4.
    c->FilterObject->Clear();
    EXPECT_EQ(c->FilterObject->FilterItems()->Count(), 0);
    EXPECT_EQ(size(c->GetLast()), 4);
}

TEST(Filters, ConditionsSurviveTheTextForm)
{
    auto filter = Make<TOMFilter>();
    filter->AddFilter("Size", fcGreaterEqualTo, 12);
    filter->AddFilter("Title", fcEquals, "b");
    auto copy = Make<TOMFilter>();
    copy->FromString(filter->AsString());
    // The count is asserted first because Items(0) and Items(1) below need both conditions to
    // exist. Their order must survive as well.
    ASSERT_EQ(copy->FilterItems()->Count(), 2);
    const TOMFilterItem* f = copy->FilterItems()->Items(0);
    EXPECT_EQ(f->PropertyName, "Size");
    EXPECT_EQ(f->Condition, fcGreaterEqualTo);
    EXPECT_EQ(f->Value, Variant(12));
    EXPECT_EQ(copy->FilterItems()->Items(1)->Value, Variant("b"));
}

// ---- Sort keys ----

TEST(SortKeys, NumbersAsTheirBytesOrder)
{
    struct Case { double value; const char* key; };
    // A key is a tab, a three-digit count of integer digits (at least 9), the padded digits and
    // nine decimals. Negatives start with a backspace, which sorts before the tab, and have each
    // digit taken from 9 so that larger sizes sort lower: 12.5 has 009 and 000000012.500000000, so
    // -12.5 has 990 and 999999987.499999999.
    const Case cases[] = {
        {0, "\t009000000000.000000000"},
        {12.5, "\t009000000012.500000000"},
        {999999999, "\t009999999999.000000000"},
        {1000000000, "\t0101000000000.000000000"},
        {-1, "\b990999999998.999999999"},
        {-12.5, "\b990999999987.499999999"},
        {-1e-12, "\b990999999999.999999999"},
    };
    for (const Case& c : cases) EXPECT_EQ(TXOMQuickSort::NumberKey(c.value, '.'), c.key) << c.value;
    EXPECT_EQ(TXOMQuickSort::NumberKey(2.25, ','), "\t009000000002,250000000");
    // Negative zero shares the key of zero, whereas -1e-12 above keeps its sign and sorts just
    // before zero.
    EXPECT_EQ(TXOMQuickSort::NumberKey(-0.0, '.'), "\t009000000000.000000000");
}

TEST(SortKeys, OrderOfNumbersIsNumericOrderForEveryValue)
{
    // The list must stay strictly ascending, as only neighbours are compared and the rest follows
    // from that. The pairs around 999999999 and 1000000000 cross from nine to ten integer digits,
    // where the count has to decide the order.
    const double values[] = {-INFINITY, -1e300, -1e10, -1000000000, -999999999, -5, -1, -0.5, -1e-9, -1e-12, 0,
                             1e-9, 0.5, 1, 5, 999999999, 1000000000, 1e10, 1e300, INFINITY};
    const auto key = [](double v) { return TXOMQuickSort::NumberKey(v, '.').toLatin1(); };
    for (size_t i = 1; i < std::size(values); ++i)
        EXPECT_LT(key(values[i - 1]), key(values[i])) << values[i - 1] << " before " << values[i];
    // Nine decimals are kept: values closer than that to each other sort as equal.
    EXPECT_EQ(key(1e-12), key(0));
}

TEST(SortKeys, PartsAreConcatenatedPlainlyAsWindows1252Bytes)
{
    auto c = Collection({{"ab", "z", 3, 0, true}});
    TSortItem* item = At(*c, 0);
    std::vector<TOMProp*> defs;
    // The order of the names is the order of the parts in the key, giving "AB", "Z", "0" and
    // "FALSE" with no separator between them.
    for (const char* name : {"Title", "Note", "Done", "Plain"}) defs.push_back(item->GetProperty(name));
    EXPECT_EQ(TXOMQuickSort::SortKey(item, defs, {}), QByteArray("ABZ0FALSE"));
    EXPECT_EQ(TXOMQuickSort::SortKey(item, defs, {soCaseSensitive}), QByteArray("abz0False"));
    item->Title = QStringLiteral("\u20ACé");  // the euro sign is 0x80 in Windows-1252
    // Case is ignored here, yet é keeps its own byte E9 and is not raised to É, which would be C9.
    EXPECT_EQ(TXOMQuickSort::SortKey(item, {defs[0]}, {}), QByteArray("\x80\xE9"));
}

TEST(SortKeys, TextOutsideWindows1252OrdersByCodePointAfterIt)
{
    auto c = Collection({{"x"}});
    TSortItem* item = At(*c, 0);
    const std::vector<TOMProp*> title{item->GetProperty("Title")};
    // Each call overwrites the title of the one shared item, so a key must be taken as a returned
    // value before the next call.
    const auto key = [&](const char* text) {
        item->Title = QString::fromUtf8(text);
        return TXOMQuickSort::SortKey(item, title, {soCaseSensitive});
    };
    // Hand-made bytes: code-page characters as their codes, ÿ as FF 00, the rest FF 01 and three bytes.
    EXPECT_EQ(key("a\u00FF"), QByteArray("a\xFF\x00", 3));
    // The three bytes are the code point, highest byte first, so comparing bytes compares code
    // points: U+0411 gives 00 04 11. The length is passed because a zero byte would otherwise end
    // the literal.
    EXPECT_EQ(key("\u0411"), QByteArray("\xFF\x01\x00\x04\x11", 5));
    // The emoji counts as one code point, 01 F6 00, and not as the two surrogates that QString
    // stores for it.
    EXPECT_EQ(key("\U0001F600"), QByteArray("\xFF\x01\x01\xF6\x00", 5));
    EXPECT_EQ(key("\u0160"), QByteArray("\x8A"));  // Š is 0x8A in Windows-1252
    // Distinct texts never share a key (before, every Cyrillic name was "?").
    EXPECT_NE(key("\u0411\u0430"), key("\u042F\u0430"));
    EXPECT_NE(key("?"), key("\u0411"));
}

// ---- Sorting collections ----

TEST(Sorting, CyrillicAndJapaneseByCodePointAndWindows1252AsBefore)
{
    struct Case { const char* what; TSortOptions options; const char* order; };
    // Ignoring case does not fold Cyrillic: U+042F, a capital, stays before the small U+0430 in
    // both rows.
    const Case cases[] = {
        {"without case", {}, "\u20AC,\u00E9,\u00FF,\u0100,\u0411,\u042F,\u0430,\u3042,\u5199\u771F,\U0001F600"},
        {"with case", {soCaseSensitive}, "B,b,\u20AC,\u00E9,\u00FF,\u0100,\u0411,\u042F,\u0430,\u3042,\u5199\u771F,\U0001F600"},
    };
    for (const Case& k : cases) {
        auto c = Collection({{"\u5199\u771F"}, {"\u0430"}, {"\U0001F600"}, {"\u00FF"}, {"b"}, {"\u042F"}, {"\u3042"},
                             {"\u00E9"}, {"\u0100"}, {"\u20AC"}, {"B"}, {"\u0411"}});
        TXOMQuickSort().Sort(c.get(), {"Title"}, stAscending, k.options);
        QString order = Titles(*c);
        if (!k.options.Contains(soCaseSensitive)) {
            // "b" and "B" share a key without case; which comes first is the sort's own affair.
            EXPECT_TRUE(order.startsWith("b,B,") || order.startsWith("B,b,")) << order.toStdString();
            // Drops the two letters and their commas, four characters, leaving the part whose
            // order is fixed.
            order = order.mid(4);
        }
        EXPECT_EQ(order, QString::fromUtf8(k.order)) << k.what;
    }
}

TEST(Sorting, OrdersByTheNamedProperties)
{
    struct Case { const char* what; QStringList names; TSortType type; const char* order; };
    // For Note and Title the joined keys are ABC for c, ABCE for e, AD for d, BA for a and BB for
    // B. So d comes third although its note "a" is the shortest. When no known name is left, the
    // items keep the order in which they were added.
    const Case cases[] = {
        {"text without case", {"Title"}, stAscending, "a,B,c,d,e"},
        {"text descending", {"Title"}, stDescending, "e,d,c,B,a"},
        {"numbers with negatives", {"Weight"}, stAscending, "d,c,a,e,B"},
        {"numbers descending", {"Weight"}, stDescending, "B,e,a,c,d"},
        {"Booleans: true first", {"Done", "Title"}, stAscending, "a,c,e,B,d"},
        {"Booleans descending", {"Done", "Title"}, stDescending, "d,B,e,c,a"},
        {"parts run into each other", {"Note", "Title"}, stAscending, "c,e,d,a,B"},  // "AD" after "ABC"
        {"unknown names are left out", {"Colour", "Size"}, stAscending, "B,c,d,a,e"},
        {"only unknown names", {"Colour"}, stAscending, "c,a,d,B,e"},
        {"no names", {}, stAscending, "c,a,d,B,e"},
    };
    for (const Case& k : cases) {
        auto c = Collection({{"c", "ab", 2, -1, true},
                             {"a", "b", 4, 0.5, true},
                             {"d", "a", 3, -5, false},
                             {"B", "b", 1, 1000000000, false},
                             {"e", "abc", 5, 999999999, true}});
        // Remembers the item pointers, so the check after sorting can show that the collection
        // still holds these very objects and not copies.
        std::vector<TXOMObject*> before;
        for (int i = 0; i < c->Count(); ++i) before.push_back(c->GetItems(i));
        c->Sort(k.names, k.type);
        EXPECT_EQ(Titles(*c).toStdString(), k.order) << k.what;
        for (TXOMObject* item : before) EXPECT_NE(c->IndexOf(item), -1) << "the same items, moved";
    }
}

TEST(Sorting, CaseSensitiveOnlyThroughTheSorterItself)
{
    auto c = Collection({{"b"}, {"B"}, {"a"}, {"A"}});
    TXOMQuickSort sorter;
    // Capitals have lower codes than small letters, so both capitals come first. The options are
    // an argument of the sorter; the collection's own Sort is called here with just names and a
    // direction.
    sorter.Sort(c.get(), {"Title"}, stAscending, {soCaseSensitive});
    EXPECT_EQ(Titles(*c), "A,B,a,b");
}

TEST(Sorting, UsesTheProgramsDecimalSeparator)
{
    const TFormatSettings saved = GetFormatSettings();
    TFormatSettings comma = saved;
    comma.DecimalSeparator = QLatin1Char(',');
    SetFormatSettings(comma);
    auto c = Collection({{"x", "", 0, 2.5}});
    TSortItem* item = At(*c, 0);
    const QByteArray key = TXOMQuickSort::SortKey(item, {item->GetProperty("Weight")}, {});
    // The separator is a program-wide setting, so it is put back as soon as the key is made. An
    // early return before this line would leave the comma in force for later tests.
    SetFormatSettings(saved);
    EXPECT_EQ(key, QByteArray("\t009000000002,500000000"));
}

// The sort as first written: a key made afresh for every comparison, the same partitions and exchanges.
void SortByKeyPerComparison(TXOMClass& c, const std::vector<TOMProp*>& defs, TSortType type, int L, int R)
{
    const auto key = [&](int i) { return TXOMQuickSort::SortKey(c.GetItems(i), defs, {}); };
    // The pivot is kept as a key and not as an index, because the exchanges may move the middle
    // item elsewhere.
    const QByteArray p = key((L + R) / 2);
    int i = L, j = R;
    do {
        if (type == stAscending) {
            while (key(i) < p) ++i;
            while (key(j) > p) --j;
        } else {
            while (key(i) > p) ++i;
            while (key(j) < p) --j;
        }
        // The scans stop on equal keys too, so ties are exchanged and can change their order. With
        // keys 2, 1, 2 the pivot is 1: i stops at 0, j at 1, they swap and cross, and only the
        // range 1 to 2 is sorted again.
        if (i <= j) {
            c.Exchange(i, j);
            ++i;
            --j;
        }
    } while (i <= j);
    if (L < j) SortByKeyPerComparison(c, defs, type, L, j);
    if (i < R) SortByKeyPerComparison(c, defs, type, i, R);
}

TEST(Sorting, SameOrderAsTheKeyPerComparisonSort)
{
    // The fixed seed gives the same data on each run, so a reported round and index can be
    // reproduced.
    std::mt19937 random(17);
    for (int round = 0; round < 40; ++round) {
        // At least one item, since GetItems(0) and the range 0 to n - 1 below need one.
        const int n = 1 + static_cast<int>(random() % 300);
        auto ours = Make<TXOMClass>(&TSortItem::StaticClass(), "ours");
        auto theirs = Make<TXOMClass>(&TSortItem::StaticClass(), "theirs");
        for (int i = 0; i < n; ++i) {
            auto* item = static_cast<TSortItem*>(ours->Add());
            // Three titles and four sizes allow at most twelve different keys, so larger rounds
            // are full of ties. That is where two sorts that are both correct could still differ.
            item->Title = QString(QChar(char16_t('a' + random() % 3)));
            // The cast comes before the subtraction, because 0 - 1 on the generator's unsigned
            // result would wrap around instead of giving -1.
            item->Size = static_cast<int>(random() % 4) - 1;
            item->Note = QString::number(i);
            // The copy carries the GUID along, which is what lets the two collections be matched
            // item by item at the end.
            theirs->Add()->Assign(item);
        }
        // The two remainders together cover the four combinations of key list and direction:
        // rounds 0 and 1 ascend, 2 and 3 descend, and the odd ones sort by both names.
        const QStringList names = round % 2 ? QStringList{"Title", "Size"} : QStringList{"Size"};
        const TSortType type = round % 4 < 2 ? stAscending : stDescending;
        ours->Sort(names, type);
        std::vector<TOMProp*> defs;
        for (const QString& name : names) defs.push_back(theirs->GetItems(0)->GetProperty(name));
        SortByKeyPerComparison(*theirs, defs, type, 0, n - 1);
        // Comparing GUIDs tells tied items apart; titles and sizes would look right even if two
        // ties had changed places.
        for (int i = 0; i < n; ++i) ASSERT_EQ(ours->GetItems(i)->GUID(), theirs->GetItems(i)->GUID()) << round << " at " << i;
    }
}

TEST(Sorting, QuickSortOfIntegers)
{
    std::mt19937 random(5);
    // Covers the empty and the single-element vector. From 100 up, duplicates are certain, since
    // there are only 50 possible values, -25 to 24.
    for (int n : {0, 1, 2, 7, 100, 1000}) {
        std::vector<int32_t> values(n);
        for (int32_t& v : values) v = static_cast<int32_t>(random() % 50) - 25;
        std::vector<int32_t> expected = values;
        // Equal integers cannot be told apart, so any correct sort gives the same vector and
        // std::sort will do as the reference.
        std::sort(expected.begin(), expected.end());
        TXOMQuickSort().QuickSort(values);
        EXPECT_EQ(values, expected) << n;
    }
}

}  // namespace
}  // namespace brs::test
