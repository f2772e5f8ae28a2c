// Counts and searches of an open catalogue: labels found by a comparison of their names (every code, child by
// child, the maximum), the search on words in descriptions, names and file names within a period, and the
// search on stored XMP values with its "and" and "or" chains.
#include "CatalogRowsSupport.h"

#include "model/tests/ExifTestSupport.h"
#include "model/uWallSched_MetadataWritten.h"

#include "foundation/planning/uPeriods.h"

namespace brs::test {
namespace {

// Adds stored photos, periods and sorted name lists to the rows fixture. The helpers return plain
// pointers to objects the fixture keeps, so a test must not delete them.
class CatalogSearchTest : public CatalogRowsTest {
protected:
    // An item of a file that is not there (a fixed disk), stored with its texts and photo date.
    TCatalogItem* Photo(const QString& FileName, const QString& Description, const QString& Name, TDateTime Date,
                        int Rating = 0)
    {
        // All fields are set before the item is stored, because the searches read the row and not
        // this object. A later change to the returned item stays out of the catalogue until it is
        // stored again.
        TCatalogItem* item = NewItem(FileName);
        item->ImageDescription()->SetText(Description);
        item->ImageName = Name;
        item->DateTimeStamp = Date;
        item->Rating = Rating;
        Module->StoreItemToDataBase(item, 0);
        return item;
    }
    // The vector owns the periods. When it grows, it moves the owning pointers and not the
    // periods, so a pointer returned earlier stays valid until the fixture goes.
    TPeriod* Period(TDateTime From, TDateTime To)
    {
        FPeriods.emplace_back(NewObject<TPeriod>(nullptr));
        FPeriods.back()->SetRange(From, To);
        return FPeriods.back().get();
    }
    // A TDateTime counts days, with the time as the fraction: an Hour of 12 adds 0.5 to the day's
    // midnight.
    static TDateTime Day(int Year, int Month, int Day, int Hour = 0)
    {
        return EncodeDate(Year, Month, Day) + EncodeTime(Hour, 0, 0, 0);
    }
    // The names of a list's items (their file names without the folder), sorted.
    static QStringList Names(const TCatalogItems* Items)
    {
        // "/photos/holiday/sea.jpg" becomes "sea". Sorting makes the comparisons independent of
        // the order in which a search returns its rows, so expected lists have to be written in
        // sorted order.
        QStringList names;
        for (int i = 0; i < Items->Count(); ++i) names << QFileInfo(Items->Items(i)->FileName).completeBaseName();
        names.sort();
        return names;
    }
    static QStringList LabelNames(const TCatalogItemProps* Props)
    {
        QStringList names;
        for (int i = 0; i < Props->Count(); ++i) names << Props->Items(i)->PropName;
        names.sort();
        return names;
    }
    // One list per thread is reused, so the pointer is good until the next call. A test needing
    // two word lists at the same time cannot get them from here.
    static TStringList* Words(const QStringList& List)
    {
        static thread_local TStringList words;
        words.Clear();
        for (const QString& word : List) words.Add(word);
        return &words;
    }

private:
    std::vector<TOwnedPtr<TPeriod>> FPeriods;
};

// ---- Labels by name ------------------------------------------------------------------------------------------

TEST_F(CatalogSearchTest, EveryComparisonCodeComparesTheNamesOfTheParentsChildrenWithoutCase)
{
    // Apple, Cherry and Banana are children of Fruit, and Apricot is a child of Apple. Apricot can
    // therefore turn up only when descendants are asked for, which separates the two ways of
    // searching.
    const QString fruit = QStringLiteral("{FRUIT}");
    Label(fruit, catalog_guids::Keywords, QStringLiteral("Fruit"));
    Label(QStringLiteral("{APPLE}"), fruit, QStringLiteral("Apple"));
    Label(QStringLiteral("{CHERRY}"), fruit, QStringLiteral("Cherry"));
    Label(QStringLiteral("{BANANA}"), fruit, QStringLiteral("Banana"));
    Label(QStringLiteral("{APRICOT}"), QStringLiteral("{APPLE}"), QStringLiteral("Apricot"));
    // Outside the parent: never found below it.
    Label(QStringLiteral("{APRON}"), catalog_guids::Keywords, QStringLiteral("Apron"));
    const struct {
        // The expected results show the codes: 0 equal, 2 contains, 4 starts with, 6 ends with,
        // each followed by its negation; then 8 greater, 9 smaller, 10 greater or equal and 11
        // smaller or equal. The XMP search uses the same numbers.
        int Code;
        const char* Value;
        bool Descendants;
        // Has to be sorted, because LabelNames sorts what was found. An empty list also means that
        // the search is expected to return false.
        QStringList Found;
    } cases[] = {
        {0, "banana", false, {"Banana"}},
        {1, "banana", false, {"Apple", "Cherry"}},
        {2, "RR", false, {"Cherry"}},
        {3, "rr", false, {"Apple", "Banana"}},
        {4, "ap", false, {"Apple"}},
        {4, "ap", true, {"Apple", "Apricot"}},
        {5, "ap", false, {"Banana", "Cherry"}},
        {6, "RY", false, {"Cherry"}},
        {7, "ry", false, {"Apple", "Banana"}},
        {8, "banana", false, {"Cherry"}},
        {9, "banana", false, {"Apple"}},
        {10, "banana", false, {"Banana", "Cherry"}},
        {11, "banana", false, {"Apple", "Banana"}},
        {11, "banana", true, {"Apple", "Apricot", "Banana"}},
        // The parent itself is never a candidate.
        {4, "Fruit", true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.Code << " " << c.Value << (c.Descendants ? " with descendants" : ""));
        // A fresh collection for each case: a search adds to what the collection already holds, so
        // a shared one would carry labels over from the case before.
        TCatalogItemProps* found = NewProps();
        EXPECT_EQ(Module->FindPropsByName(fruit, QString::fromUtf8(c.Value), found, c.Descendants, c.Code, -1),
                  !c.Found.isEmpty());
        EXPECT_EQ(LabelNames(found), c.Found);
    }
}

TEST_F(CatalogSearchTest, NamesAreLiteralTheMaximumStopsAndUnknownCodesAreRefused)
{
    // The names come in pairs that tell literal text from a pattern. Read as a LIKE pattern, "50%"
    // would also match "500 off", and "a_b" would also match "axb".
    for (const char* name : {"Children's Day", "Summer", "Summit", "Sunday", "50% off", "500 off", "a_b", "axb", "a\\b"})
        Label(TOMService::NewGUID(), catalog_guids::Keywords, QString::fromUtf8(name));
    const struct {
        int Code;
        const char* Value;
        int Maximum;
        QStringList Found;
    } cases[] = {
        {0, "Children's Day", -1, {"Children's Day"}},
        {4, "Sum", -1, {"Summer", "Summit"}},
        {2, "50%", -1, {"50% off"}},
        {0, "a_b", -1, {"a_b"}},
        {2, "_", -1, {"a_b"}},
        {0, "a\\b", -1, {"a\\b"}},
    };
    // No parent is passed in these searches, and the labels stored below Keywords are found all
    // the same.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        TCatalogItemProps* found = NewProps();
        Module->FindPropsByName(QString(), QString::fromUtf8(c.Value), found, false, c.Code, c.Maximum);
        EXPECT_EQ(LabelNames(found), c.Found);
    }
    // The maximum counts the labels the collection holds, read before or now.
    TCatalogItemProps* one = NewProps();
    // Summer and Summit both start with "Sum", so without the maximum of 1 the collection would
    // hold two.
    EXPECT_TRUE(Module->FindPropsByName(QString(), QStringLiteral("Sum"), one, false, 4, 1));
    EXPECT_EQ(one->Count(), 1);
    // A label the collection holds is read again, not added twice.
    TCatalogItemProps* again = NewProps();
    // This label has a GUID and no name. The name "Summit" in the result below can therefore only
    // have come from the search, which shows that a held label is refreshed.
    again->Add()->SetGUID(Raw->Value(QStringLiteral("SELECT GUID FROM kvProp WHERE PropName = 'Summit'")));
    Module->FindPropsByName(QString(), QStringLiteral("Sum"), again, false, 4, -1);
    EXPECT_EQ(LabelNames(again), (QStringList{"Summer", "Summit"}));
    // The codes just outside the range 0 to 11 on both sides. The collection stays empty, so a
    // refused search leaves nothing half read.
    for (int code : {12, -1}) {
        TCatalogItemProps* none = NewProps();
        EXPECT_THROW(Module->FindPropsByName(QString(), QStringLiteral("Sum"), none, false, code, -1), ECatalogError);
        EXPECT_EQ(none->Count(), 0);
    }
}

TEST_F(CatalogSearchTest, CountRatingCountsTheItemsOfOneRating)
{
    Photo(QStringLiteral("/photos/r1.jpg"), {}, {}, 0, 3);
    Photo(QStringLiteral("/photos/r2.jpg"), {}, {}, 0, 3);
    Photo(QStringLiteral("/photos/r3.jpg"), {}, {}, 0, 5);
    // The count is for the exact rating: the item rated 5 is not counted among those of 3 and up.
    EXPECT_EQ(Module->CountRating(3), 2);
    EXPECT_EQ(Module->CountRating(5), 1);
    EXPECT_EQ(Module->CountRating(1), 0);
}

TEST_F(CatalogSearchTest, ADateWrittenIntoTheFileInPlaceIsTheRowsPhotoDateAndSizeForTheDateSearch)
{
    // The file has to exist here, unlike those Photo stores, because the test writes into it and
    // compares its size with the row.
    const QString file = MakeTaggedJpeg(Files + QStringLiteral("/dated.jpg"), 32, 24,
                                        {"-DateTimeOriginal=2005:03:01 10:00:00", "-ModifyDate=2005:03:01 10:00:00"});
    TOwnedPtr<TImageItem> image = RecordFor(file);
    TCatalogItem* item = NewItem(file);
    item->DateTimeStamp = image->GetPhotoDate();
    // The tolerance of 1e-6 days is about 0.09 seconds: enough for rounding in a floating-point
    // date, while a difference of one second still fails.
    ASSERT_NEAR(item->DateTimeStamp, Day(2005, 3, 1, 10), 1e-6);
    Module->StoreItemToDataBase(item, 0);
    // No words and no text flags are passed, so the date alone decides what is found. The trailing
    // -1 sets no maximum.
    const auto found = [&](TDateTime From, TDateTime To) {
        TCatalogItems* items = NewItems();
        Module->EnumPhotosSearchDesc(Words({}), items, false, false, true, Period(From, To), false, false, -1);
        return Names(items);
    };
    // The starting point: the row is found under its old date. Without this check, the empty
    // result for the same period after the change would prove little.
    ASSERT_EQ(found(Day(2005, 3, 1), Day(2005, 3, 2)), QStringList{QStringLiteral("dated")});

    // As the program wires it: the Exif window writes the date through the record.
    struct THook {
        // The hook is global to the process. Resetting it in the destructor also covers an ASSERT
        // that leaves the test early, which would otherwise keep the hook in place for the tests
        // that follow.
        THook() { SetMetadataWrittenHook(&UpdateCatalogFileFacts); }
        ~THook() { SetMetadataWrittenHook(nullptr); }
    } hook;
    ASSERT_TRUE(image->WriteExifDateTime(Day(2011, 7, 4, 12)));
    EXPECT_EQ(TagOf(file, QStringLiteral("DateTimeOriginal")), QStringLiteral("2011:07:04 12:00:00"));
    // The new QFileInfo reads the size after the write, so the row has to hold the size of the
    // changed file, not the one stored at the start.
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT FileSize FROM kvCatalogItem WHERE GUID = '%1'").arg(item->GUID())),
              QString::number(QFileInfo(file).size()));
    EXPECT_NEAR(Raw->Value(QStringLiteral("SELECT DateTimeStamp FROM kvCatalogItem WHERE GUID = '%1'").arg(item->GUID()))
                    .toDouble(),
                Day(2011, 7, 4, 12), 1e-6);
    // Both directions are checked: the item is found in the new period and is gone from the old
    // one. The test itself does not store the item again, so the change to the row comes through
    // the hook.
    EXPECT_EQ(found(Day(2011, 7, 4), Day(2011, 7, 5)), QStringList{QStringLiteral("dated")});
    EXPECT_EQ(found(Day(2005, 3, 1), Day(2005, 3, 2)), QStringList());
    // A comment written the same way keeps the row's size that of the file.
    ASSERT_TRUE(image->WriteExifComment(QString(300, QLatin1Char('c'))));
    // The row is queried again because a comment changes the file without touching its photo date;
    // the size has to be updated on that path too.
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT FileSize FROM kvCatalogItem WHERE GUID = '%1'").arg(item->GUID())),
              QString::number(QFileInfo(file).size()));
}

// ---- Words, names, file names and a period -------------------------------------------------------------------

class CatalogWordSearchTest : public CatalogSearchTest {
protected:
    // The base SetUp goes first, since Photo stores through the module it opens. The dates lie
    // close around the start and end of 1 to 3 March: 28 February at 23:00, and 3 March both at
    // midnight and at noon.
    void SetUp() override
    {
        CatalogSearchTest::SetUp();
        Photo(QStringLiteral("/photos/holiday/sea.jpg"), QStringLiteral("By the Sea"), QStringLiteral("Beach"), Day(2005, 3, 1, 10));
        Photo(QStringLiteral("/photos/holiday/sun.jpg"), QString(), QStringLiteral("Sunny day"), Day(2005, 3, 2, 23));
        Photo(QStringLiteral("/photos/home/rain.jpg"), QStringLiteral("Rain"), QStringLiteral("Grey"), Day(2005, 3, 3));
        Photo(QStringLiteral("/photos/home/late.jpg"), QStringLiteral("the sea again"), QStringLiteral("Late"), Day(2005, 3, 3, 12));
        Photo(QStringLiteral("/photos/home/early.jpg"), QStringLiteral("Sun\nrise"), QString(), Day(2005, 2, 28, 23));
        // This item and the next differ where a wildcard would hide it: "50% off" against "500
        // off" and "a_b" against "axb". Their date of 0 keeps them out of the periods in March.
        Photo(QStringLiteral("/photos/home/percent.jpg"), QStringLiteral("50% off"), QStringLiteral("a_b"), 0);
        Photo(QStringLiteral("/photos/home/other.jpg"), QStringLiteral("500 off"), QStringLiteral("axb"), 0);
        // Has spaces in both its description and its name, so a blank word used as a real search
        // term could bring this item into a result.
        Photo(QStringLiteral("/photos/home/blank.jpg"), QStringLiteral("two words"), QStringLiteral("with space"), 0);
    }
    // Sorted like the output of Names. A photo added in SetUp has to be added here too, as the
    // cases without a condition expect the full list.
    const QStringList All{"blank", "early", "late", "other", "percent", "rain", "sea", "sun"};
};

TEST_F(CatalogWordSearchTest, WordsMatchTheFlaggedColumnsLiterallyWithinThePeriod)
{
    // Bits let a case name its columns in one field. In the call, c.Flags & File gives 4 or 0,
    // which converts to true or false.
    enum { Desc = 1, Name = 2, File = 4, Dates = 8 };
    const struct {
        const char* Name;
        QStringList Words;
        // Words and the description and name columns are joined with "or", while file names are an
        // extra "and". With {"holiday", "rain"} over descriptions and file names, sea.jpg lies in
        // the holiday folder but its description has neither word, so only rain remains. The
        // folder counts as part of the file name.
        int Flags;
        // Zero or a negative From means that no period object is passed. A case can so set the
        // date flag without a period, and the search then adds no date condition.
        TDateTime From, To;
        QStringList Found;
    } cases[] = {
        {"sea and sun in descriptions and names", {"sea", "sun"}, Desc | Name, 0, 0, {"early", "late", "sea", "sun"}},
        {"descriptions only", {"sea", "sun"}, Desc, 0, 0, {"early", "late", "sea"}},
        {"names only", {"SEA", "sun"}, Name, 0, 0, {"sun"}},
        {"no flag and no date", {"sea"}, 0, 0, 0, All},
        {"no words", {}, Desc | Name, 0, 0, All},
        {"file names narrow with and", {"sea", "sun"}, Desc | Name | File, 0, 0, {"sea", "sun"}},
        {"file names alone", {"holiday"}, File, 0, 0, {"sea", "sun"}},
        {"file names and descriptions", {"holiday", "rain"}, Desc | File, 0, 0, {"rain"}},
        {"the words of the file names are those of the descriptions", {"holiday", "grey"}, Name | File, 0, 0, {}},
        {"1 to 3 March takes 3 March at midnight", {}, Dates, Day(2005, 3, 1), Day(2005, 3, 3), {"rain", "sea", "sun"}},
        {"the period with words", {"sea"}, Desc | Dates, Day(2005, 3, 1), Day(2005, 3, 3), {"sea"}},
        {"the date flag without a period", {}, Dates, -1, -1, All},
        {"a percent sign is literal", {"50%"}, Desc, 0, 0, {"percent"}},
        {"an underscore is literal", {"a_b"}, Name, 0, 0, {"percent"}},
        {"a blank word changes nothing", {"sea", "  "}, Desc | Name, 0, 0, {"late", "sea"}},
        {"blank words alone add no condition", {" ", ""}, Desc | Name | File, 0, 0, All},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogItems* items = NewItems();
        // For 1 to 3 March the upper bound is midnight at the start of the 3rd: rain at 00:00 is
        // in, late at 12:00 is out, and early on 28 February is out as well.
        TPeriod* period = c.From > 0 ? Period(c.From, c.To) : nullptr;
        const int rows = Module->EnumPhotosSearchDesc(Words(c.Words), items, c.Flags & Desc, c.Flags & Name,
                                                      c.Flags & Dates, period, c.Flags & File, false, -1);
        EXPECT_EQ(Names(items), c.Found);
        // The returned count equals the number of items here because the list starts empty and
        // there is no maximum. The test on the maximum shows where the two part.
        EXPECT_EQ(rows, c.Found.size());
    }
}

TEST_F(CatalogWordSearchTest, TheConditionOfTheSeaAndSunSearchGivesTheSameItems)
{
    // The condition of a search over sea and sun in descriptions and names, as the catalogue's own SQL.
    const QStringList expected = Raw->Rows(QStringLiteral(
        "select GUID from kvCatalogItem where (1=1) and (((ImageDescription like '%sea%') or (ImageDescription like "
        "'%sun%')) or ((ImageName like '%sea%') or (ImageName like '%sun%'))) order by GUID"));
    TCatalogItems* items = NewItems();
    Module->EnumPhotosSearchDesc(Words({"sea", "sun"}), items, true, true, false, nullptr, false, true, -1);
    EXPECT_EQ(Guids(items), expected);
    // Guards the comparison above: two empty lists would be equal as well. The four are early and
    // late, sea and sun.
    EXPECT_EQ(expected.size(), 4);
}

TEST_F(CatalogWordSearchTest, TheMaximumStopsAddingButTheRowsAreCountedAndListedItemsStay)
{
    TCatalogItems* items = NewItems();
    // Four rows match and two are added. The return value counts matching rows, so a caller can
    // see that the maximum left some out.
    EXPECT_EQ(Module->EnumPhotosSearchDesc(Words({"sea", "sun"}), items, true, true, false, nullptr, false, true, 2), 4);
    EXPECT_EQ(items->Count(), 2);
    // A light read leaves the texts out.
    for (int i = 0; i < items->Count(); ++i) EXPECT_TRUE(items->Items(i)->ImageDescription()->Text().isEmpty());
    // The items the list holds are neither added again nor read again.
    TCatalogItems* held = NewItems();
    // Prepared by hand with the GUID of a stored row. The file name has to be set too, because the
    // item is not read again and Names needs it below.
    TCatalogItem* sea = held->Add();
    sea->SetGUID(Raw->Value(QStringLiteral("SELECT GUID FROM kvCatalogItem WHERE FileName LIKE '%/sea.jpg'")));
    sea->FileName = QStringLiteral("/photos/holiday/sea.jpg");
    sea->ImageName = QStringLiteral("kept");
    // Again four rows match, the held one among them, but three are added, which makes four in the
    // list together with sea.
    EXPECT_EQ(Module->EnumPhotosSearchDesc(Words({"sea", "sun"}), held, true, true, false, nullptr, false, false, -1), 4);
    EXPECT_EQ(held->Count(), 4);
    // The stored name is "Beach", so "kept" would be gone if the search had read the held item
    // again. A label search does the opposite and refreshes what is held.
    EXPECT_EQ(sea->ImageName, QStringLiteral("kept"));
    EXPECT_EQ(Names(held), (QStringList{"early", "late", "sea", "sun"}));
    // A full read brings the texts.
    for (int i = 1; i < held->Count(); ++i) EXPECT_FALSE(held->Items(i)->ImageDescription()->Text().isEmpty() &&
                                                         held->Items(i)->ImageName.isEmpty());
}

// ---- Stored XMP values ---------------------------------------------------------------------------------------

class CatalogXMPSearchTest : public CatalogSearchTest {
protected:
    // Item d gets no XMP values, so it can appear in no result, though its date falls on 1 March.
    // Items a and b share that day at different hours, and c follows on the next.
    void SetUp() override
    {
        CatalogSearchTest::SetUp();
        A = Photo(QStringLiteral("/photos/a.jpg"), {}, {}, Day(2005, 3, 1));
        B = Photo(QStringLiteral("/photos/b.jpg"), {}, {}, Day(2005, 3, 1, 15));
        C = Photo(QStringLiteral("/photos/c.jpg"), {}, {}, Day(2005, 3, 2, 9));
        D = Photo(QStringLiteral("/photos/d.jpg"), {}, {}, Day(2005, 3, 1));
        Xmp(A, "dc:title", "O'Neil's cat");
        Xmp(B, "dc:title", "Dog");
        Xmp(B, "dc:subject", "pets");
        Xmp(C, "dc:title", "cat");
        Xmp(C, "dc:creator", "Ann");
    }
    // Writes the row directly, as the tests need exact stored values. The table has a unique index
    // on item and property, so a second value for the same property of one item would be refused.
    void Xmp(TCatalogItem* Item, const char* Property, const char* Value)
    {
        sqlite3_stmt* stmt = nullptr;
        // Bound parameters take "O'Neil's cat" as it is, with no doubling of the quote. ASSERT_EQ
        // can be used because the function returns void.
        ASSERT_EQ(sqlite3_prepare_v2(Raw->Handle(),
                                     "INSERT INTO kvImageXMP (GUID, ImageGUID, XMP_Property, XMP_Value) VALUES (?, ?, ?, ?)",
                                     -1, &stmt, nullptr),
                  SQLITE_OK);
        const QByteArray guid = TOMService::NewGUID().toUtf8(), item = Item->GUID().toUtf8();
        sqlite3_bind_text(stmt, 1, guid.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 2, item.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 3, Property, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(stmt, 4, Value, -1, SQLITE_TRANSIENT);
        // EXPECT and not ASSERT, so that the statement is still finalized when the insert fails;
        // an unfinalized one would keep the raw connection from closing properly.
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
    }
    TCatalogItem *A = nullptr, *B = nullptr, *C = nullptr, *D = nullptr;
};

// Link says how a condition is joined to the one after it. The default of 0 therefore suits the
// last condition, whose link is not read, and is refused anywhere before it.
TXMPSearchCondition Cond(int Operator, const char* Property, const char* Value, int Link = 0)
{
    return {Operator, QString::fromUtf8(Property), QString::fromUtf8(Value), Link};
}

TEST_F(CatalogXMPSearchTest, ConditionsCompareTheStoredValuesAndAndBindsBeforeOr)
{
    const struct {
        const char* Name;
        // In "A and B or C", c meets the first two conditions and b the third. Taken as A and (B
        // or C), the same chain would lose b, as its title has no "cat". The mirrored case tells
        // the two readings apart in the same way.
        TXMPSearchConditions Search;
        QStringList Found;
    } cases[] = {
        {"contains O'Neil", {Cond(2, "dc:title", "O'Neil")}, {"a"}},
        {"equals without case", {Cond(0, "DC:Title", "DOG")}, {"b"}},
        {"does not contain needs the property", {Cond(3, "dc:title", "cat")}, {"b"}},
        {"starts with", {Cond(4, "dc:title", "ca")}, {"c"}},
        {"ends with", {Cond(6, "dc:title", "CAT")}, {"a", "c"}},
        {"greater as text", {Cond(8, "dc:title", "dog")}, {"a"}},
        {"smaller or equal as text", {Cond(11, "dc:title", "dog")}, {"b", "c"}},
        {"a percent sign is literal", {Cond(2, "dc:title", "%")}, {}},
        {"A and B or C is (A and B) or C",
         {Cond(2, "dc:title", "cat", XMPLinkAnd), Cond(0, "dc:creator", "ann", XMPLinkOr), Cond(0, "dc:title", "dog")},
         {"b", "c"}},
        {"A or B and C is A or (B and C)",
         {Cond(0, "dc:title", "dog", XMPLinkOr), Cond(2, "dc:title", "cat", XMPLinkAnd), Cond(0, "dc:creator", "ann")},
         {"b", "c"}},
        {"and over two properties of one item", {Cond(0, "dc:title", "dog", XMPLinkAnd), Cond(0, "dc:subject", "pets")}, {"b"}},
        {"and that no item meets", {Cond(0, "dc:title", "dog", XMPLinkAnd), Cond(0, "dc:creator", "ann")}, {}},
        {"the last link is not read", {Cond(0, "dc:title", "cat", 7)}, {"c"}},
        {"no conditions", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogItems* items = NewItems();
        // No conditions find no items, whereas the word search without words returns them all. A
        // caller that switches between the two has to reckon with that.
        Module->EnumPhotosSearchXMP(c.Search, items, false, nullptr, false);
        EXPECT_EQ(Names(items), c.Found);
    }
}

TEST_F(CatalogXMPSearchTest, APeriodOfOneMidnightTakesThatDayAndNoItemComesTwice)
{
    // Takes in the three items that have a title, so that the period alone makes the difference
    // between the cases below.
    const TXMPSearchConditions anyTitle{Cond(1, "dc:title", "")};
    const struct {
        const char* Name;
        TDateTime From, To;
        // When false, the period is still passed but has no effect: 3 March would find nothing,
        // yet all three titled items are expected.
        bool Use;
        QStringList Found;
    } cases[] = {
        {"one midnight takes that day", Day(2005, 3, 1), Day(2005, 3, 1), true, {"a", "b"}},
        {"one midnight of another day", Day(2005, 3, 2), Day(2005, 3, 2), true, {"c"}},
        // The last day counts from its start, as BETWEEN reads the day numbers.
        {"1 to 2 March", Day(2005, 3, 1), Day(2005, 3, 2), true, {"a", "b"}},
        {"1 to 3 March", Day(2005, 3, 1), Day(2005, 3, 3), true, {"a", "b", "c"}},
        {"two moments of one day", Day(2005, 3, 2), Day(2005, 3, 2, 18), true, {}},
        {"not used", Day(2005, 3, 3), Day(2005, 3, 3), false, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogItems* items = NewItems();
        // From and To at the same midnight mean the whole day, which brings in b at 15:00. From 2
        // March 00:00 to 18:00 finds nothing, even though c was taken at 09:00, because the end is
        // cut back to the start of its day.
        TPeriod* period = Period(c.From, c.To);
        Module->EnumPhotosSearchXMP(anyTitle, items, c.Use, period, true);
        EXPECT_EQ(Names(items), c.Found);
        // The caller's period stays as it was.
        EXPECT_EQ(period->ToMoment(), c.To);
    }
    // An item meeting both groups comes once, and one the list holds is not added.
    TCatalogItems* items = NewItems();
    items->Add()->SetGUID(C->GUID());
    // Three groups of one condition each. Item b meets the first two and still comes once; c meets
    // the third and is already in the list.
    Module->EnumPhotosSearchXMP({Cond(0, "dc:title", "dog", XMPLinkOr), Cond(0, "dc:subject", "pets", XMPLinkOr),
                                 Cond(0, "dc:creator", "ann")},
                                items, false, nullptr, false);
    // The GUIDs are not fixed by the test, so their order is unknown and the expected pair has to
    // be sorted like the output of Guids.
    QStringList expected{B->GUID(), C->GUID()};
    expected.sort();
    EXPECT_EQ(Guids(items), expected);
}

TEST_F(CatalogXMPSearchTest, UnknownCodesAndBrokenChainsAreRefusedAndReadNothing)
{
    const struct {
        const char* Name;
        TXMPSearchConditions Search;
        // A piece of the error text that names the cause. It tells a refused code from a broken
        // chain, which are reported with the same exception type.
        const char* Message;
    } cases[] = {
        {"code 12", {Cond(12, "dc:title", "cat")}, "comparison 12"},
        {"code -1", {Cond(0, "dc:title", "cat", XMPLinkOr), Cond(-1, "dc:title", "cat")}, "comparison -1"},
        {"no link before the last", {Cond(0, "dc:title", "cat"), Cond(0, "dc:title", "dog")}, "not linked"},
        {"link 3 before the last", {Cond(0, "dc:title", "cat", 3), Cond(0, "dc:title", "dog")}, "not linked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogItems* items = NewItems();
        // A try block instead of EXPECT_THROW, because the message is examined too. An exception
        // of another type passes through and fails the test.
        try {
            Module->EnumPhotosSearchXMP(c.Search, items, false, nullptr, false);
            ADD_FAILURE() << "no error";
        } catch (const ECatalogError& e) {
            EXPECT_TRUE(e.Message().contains(QLatin1String(c.Message))) << e.Message().toStdString();
        }
        // In the second case the first condition is valid and would find c, so the empty list
        // shows that the whole chain is checked before items are read.
        EXPECT_EQ(items->Count(), 0);
    }
}

}  // namespace
}  // namespace brs::test
