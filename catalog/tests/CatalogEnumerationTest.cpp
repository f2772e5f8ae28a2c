// The catalogue model's enumerations over an open catalogue: the items of several labels joined or
// intersected, ratings, the combined search with its exclusions and date filter (a whole day widened in the
// caller's period, items without a photo date judged by their file), the pseudo search items, the items of a
// list that carry a label, and the counts.
#include "CatalogRowsSupport.h"

#include "foundation/base/SysUtils.h"
#include "foundation/planning/uPeriods.h"
#include "model/uWallSched_Collections.h"

namespace brs::test {
namespace {

// Adds the time as a fraction of a day to the date: hour 10 adds 10/24. Without an hour the moment
// is midnight, and the period tests below rely on that to mean a date without a time of day.
TDateTime Moment(int Year, int Month, int Day, int Hour = 0)
{
    return EncodeDate(Year, Month, Day) + EncodeTime(Hour, 0, 0, 0);
}

// Each test starts with the same label tree: A, B, C and Empty below the keywords, and "A sub"
// below A. Tests add their own photos through Photo(), so the expected lists follow from the
// labels passed there.
class CatalogEnumerationTest : public CatalogRowsTest {
protected:
    void SetUp() override
    {
        // The base comes first: the catalogue is built on its Module, and the labels are added
        // after that.
        CatalogRowsTest::SetUp();
        Catalog.reset(NewObject<TCatalog>(nullptr, Module.get()));
        Label(QStringLiteral("{A}"), catalog_guids::Keywords, QStringLiteral("A"));
        Label(QStringLiteral("{B}"), catalog_guids::Keywords, QStringLiteral("B"));
        Label(QStringLiteral("{C}"), catalog_guids::Keywords, QStringLiteral("C"));
        Label(QStringLiteral("{AS}"), QStringLiteral("{A}"), QStringLiteral("A sub"));
        // No test links a photo to this label, so it stands for a label that finds nothing.
        Label(QStringLiteral("{E}"), catalog_guids::Keywords, QStringLiteral("Empty"));
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the catalogue was handed the raw Module pointer, so it goes
        // before the base takes its own state down.
        Catalog.reset();
        CatalogRowsTest::TearDown();
    }
    // A stored item "{n}" of a file of that name with a rating and photo date, linked to the labels.
    TCatalogItem* Photo(const char* GUID, int Rating, TDateTime Date, const QStringList& Labels,
                        const QString& FileName = QString())
    {
        // Without a file name a real file is made from the GUID less its braces, so "{1}" gives
        // 1.jpg. A given name is used as it stands and no file is put on disk; the pseudo items
        // come in this way.
        TCatalogItem* item = NewItem(FileName.isEmpty() ? PutFile(QString::fromLatin1(GUID).remove(QLatin1Char('{')).remove(QLatin1Char('}')) + QStringLiteral(".jpg")) : FileName,
                                     QString::fromLatin1(GUID));
        // Rating and date are set before the store, so that the stored item carries them.
        item->Rating = Rating;
        item->DateTimeStamp = Date;
        Module->StoreItemToDataBase(item, 0);
        for (const QString& guid : Labels) Module->AddPropToItem(item, NewProp(guid));
        // An item without labels is explicitly reset to unlabelled; item {4} of the combined
        // search takes this path.
        if (Labels.isEmpty()) Module->ResetToUnpropped(item);
        return item;
    }
    // Sets nothing but the GUID of each label. An empty list gives an empty label collection, not
    // null.
    TCatalogItemProps* Labels(const QStringList& GUIDs)
    {
        TCatalogItemProps* labels = NewProps();
        for (const QString& guid : GUIDs) labels->Add()->SetGUID(guid);
        return labels;
    }
    // Keeps the order of the list and any repeats; a caller who does not care about them must drop
    // them itself.
    static QStringList Order(const TCatalogItems* Items)
    {
        QStringList guids;
        for (int i = 0; i < Items->Count(); ++i) guids << Items->Items(i)->GUID();
        return guids;
    }
    TOwnedPtr<TCatalog> Catalog;
};

TEST_F(CatalogEnumerationTest, LabelsAreJoinedWithMatchAnyAndIntersectedWithout)
{
    Photo("{1}", 0, 0, {"{A}"});
    Photo("{2}", 0, 0, {"{A}", "{B}"});
    Photo("{3}", 0, 0, {"{B}", "{C}"});
    Photo("{4}", 0, 0, {"{AS}"});
    // Carries A and B like {2}, but under a pseudo file name. Its absence from the table's results
    // shows that it was dropped; the search by a single GUID further down does return it.
    Photo("{P}", 0, 0, {"{A}", "{B}"}, SearchInclFileName);
    // Without MatchAny the labels are taken in turn and an empty running result does not stay
    // empty. For A, C, B: {1},{2} met with {3} leaves nothing, then B fills the list afresh with
    // {2},{3}. The result therefore depends on the order of the labels.
    const struct {
        const char* Name;
        QStringList Labels;
        bool MatchAny;
        bool SubProps;
        QStringList Items;
    } cases[] = {
        {"A and B", {"{A}", "{B}"}, false, false, {"{2}"}},
        {"A or B", {"{A}", "{B}"}, true, false, {"{1}", "{2}", "{3}"}},
        {"an empty A gives B", {"{E}", "{B}"}, false, false, {"{2}", "{3}"}},
        {"an empty intersection starts again", {"{A}", "{C}", "{B}"}, false, false, {"{2}", "{3}"}},
        {"a label with its sub labels", {"{A}"}, false, true, {"{1}", "{2}", "{4}"}},
        {"a label without its sub labels", {"{A}"}, false, false, {"{1}", "{2}"}},
        {"no labels", {}, true, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogItems* items = NewItems();
        Catalog->EnumPhotosProps(Labels(c.Labels), QString(), items, c.SubProps, c.MatchAny, true, false);
        EXPECT_EQ(Guids(items), c.Items);
    }
    // One label by its GUID reads no collection and leaves the pseudo items to the caller.
    TCatalogItems* items = NewItems();
    Catalog->EnumPhotosProps(nullptr, QStringLiteral("{B}"), items, false, false, false, false);
    EXPECT_EQ(Guids(items), (QStringList{"{2}", "{3}", "{P}"}));
    // Every category in turn; with sub labels every item below any category.
    TCatalogItems* all = NewItems();
    Catalog->EnumPhotosAll(all, true, true, true);
    const QStringList everything = Order(all);
    // Compared as a set, so neither the order nor an item met under two labels, such as {2},
    // affects the result.
    EXPECT_EQ(QSet<QString>(everything.begin(), everything.end()), (QSet<QString>{"{1}", "{2}", "{3}", "{4}", "{P}"}));
}

TEST_F(CatalogEnumerationTest, TheCombinedSearchIncludesNarrowsExcludesAndFiltersByDate)
{
    Photo("{1}", 4, Moment(2005, 7, 1, 10), {"{A}"});
    Photo("{2}", 5, Moment(2005, 7, 2, 10), {"{A}", "{B}"});
    // One hour before the searched day begins, while {2} lies ten hours after it ends; together
    // they test both edges of the day.
    Photo("{3}", 4, Moment(2005, 6, 30, 23), {"{B}"});
    // No photo date: its file was written on the day.
    TCatalogItem* undated = Photo("{4}", 5, 0, {});
    {
        // The file must be open for setFileTime to work, and the block closes it again before the
        // search runs. Noon on 1 July places {4} inside the searched day although its photo date
        // is 0.
        QFile file(undated->FileName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2005, 7, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
    }
    // No photo date, its file written on the day too, but its medium is absent.
    AddMedium(Files + QStringLiteral("/disc"), "DISC", 77, false);
    TCatalogItem* offline = NewItem(PutFile(QStringLiteral("disc/5.jpg")), QStringLiteral("{5}"));
    // Medium name and serial repeat those of the absent medium added above. The file itself exists
    // with a time on the searched day, so the empty result of the date case comes from the medium
    // and not from a file that cannot be found.
    offline->MediumType = mtSwapable;
    offline->MediumName = QStringLiteral("DISC");
    offline->MediumSerial = 77;
    // A rating of 1 keeps the item out of the "4,5" searches; only label C leads to it.
    offline->Rating = 1;
    Module->StoreItemToDataBase(offline, 0);
    Module->AddPropToItem(offline, NewProp(QStringLiteral("{C}")));
    {
        QFile file(offline->FileName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2005, 7, 1), QTime(12, 0)), QFileDevice::FileModificationTime));
    }
    // Matches by rating, by label and by date, so each case that leaves it out shows the pseudo
    // item being dropped.
    Photo("{P}", 4, Moment(2005, 7, 1, 11), {"{A}", "{C}"}, SearchInclFileName);

    // The Having lists take matches away just as the Exclude lists do: A gives {1},{2}, and having
    // B leaves {1}. Exclusions only reduce what was included, so a case without any included label
    // or rating stays empty. Included ratings narrow the labels if there are some, and otherwise
    // select on their own.
    const struct {
        const char* Name;
        QStringList Include, Exclude, Having;
        QString IncludeRatings, ExcludeRatings, HavingRatings;
        bool MatchAny;
        bool UsePeriod;
        QStringList Items;
    } cases[] = {
        {"ratings 4 and 5 without labels", {}, {}, {}, "4,5", "", "", false, false, {"{1}", "{2}", "{3}", "{4}"}},
        {"ratings narrow the labels", {"{A}"}, {}, {}, "5", "", "", false, false, {"{2}"}},
        {"a label, pseudo item dropped", {"{A}"}, {}, {}, "", "", "", false, false, {"{1}", "{2}"}},
        {"excluded label", {"{A}"}, {"{B}"}, {}, "", "", "", false, false, {"{1}"}},
        {"having label", {"{A}"}, {}, {"{B}"}, "", "", "", false, false, {"{1}"}},
        {"excluded rating", {"{A}", "{B}"}, {}, {}, "", "4", "", true, false, {"{2}"}},
        {"having rating", {"{A}", "{B}"}, {}, {}, "", "", "5", true, false, {"{1}", "{3}"}},
        {"excluded label or rating", {"{A}", "{B}"}, {"{C}"}, {}, "", "5", "", true, false, {"{1}", "{3}"}},
        {"one whole day", {}, {}, {}, "4,5", "", "", false, true, {"{1}", "{4}"}},
        {"no date, absent medium, outside every day", {"{C}"}, {}, {}, "", "", "", false, true, {}},
        {"the same without the filter", {"{C}"}, {}, {}, "", "", "", false, false, {"{5}"}},
        {"nothing included", {}, {"{A}"}, {}, "", "4", "", false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogItems* items = NewItems();
        // A new period for each case, because the search changes it in place; a period used again
        // would already be widened. Start and end are both midnight of 1 July, which stands for
        // the whole day.
        TOwnedPtr<TPeriod> period(NewObject<TPeriod>(nullptr));
        period->SetRange(Moment(2005, 7, 1), Moment(2005, 7, 1));
        Catalog->EnumPhotosSearch(Labels(c.Include), Labels(c.Exclude), Labels(c.Having), c.IncludeRatings,
                                  c.ExcludeRatings, c.HavingRatings, items, false, false, false, c.MatchAny,
                                  c.UsePeriod, period.get(), false);
        EXPECT_EQ(Guids(items), c.Items);
        // The caller's period now covers the whole day.
        EXPECT_EQ(period->FromMoment(), Moment(2005, 7, 1));
        // Holds for the cases with UsePeriod false as well, so the caller's period is widened even
        // when it does not filter.
        EXPECT_EQ(period->ToMoment(), Moment(2005, 7, 2));
    }
    // Without a period the date filter is off.
    TCatalogItems* items = NewItems();
    // Null label collections are accepted like empty ones. The date flag is true here, yet {3} of
    // 30 June is returned, because there is no period to filter by.
    Catalog->EnumPhotosSearch(nullptr, nullptr, nullptr, QStringLiteral("4"), {}, {}, items, false, false, false,
                              false, true, nullptr, false);
    EXPECT_EQ(Guids(items), (QStringList{"{1}", "{3}"}));
    // A period with a time of day is not widened.
    TOwnedPtr<TPeriod> moment(NewObject<TPeriod>(nullptr));
    moment->SetRange(Moment(2005, 7, 1, 10), Moment(2005, 7, 1, 10));
    TCatalog::WidenPeriod(moment.get());
    EXPECT_EQ(moment->ToMoment(), Moment(2005, 7, 1, 10));
}

// The ratings text is worked through from left to right: "4" adds {1} before "x" fails to convert.
// A caller that catches the error is left with a partly filled list.
TEST_F(CatalogEnumerationTest, ARatingThatIsNoNumberRaisesAndKeepsWhatWasAdded)
{
    Photo("{1}", 4, 0, {"{A}"});
    Photo("{2}", 3, 0, {"{A}"});
    TCatalogItems* items = NewItems();
    EXPECT_THROW(Catalog->EnumPhotosSearch(nullptr, nullptr, nullptr, QStringLiteral("4,x"), {}, {}, items, false,
                                           false, false, false, false, nullptr, false),
                 EConvertError);
    EXPECT_EQ(Guids(items), QStringList{"{1}"});
    // Narrowing an existing list: ratings joined among themselves.
    TCatalogItems* labelled = NewItems();
    Catalog->EnumPhotos(NewProp(QStringLiteral("{A}")), labelled, false, true, false);
    // An item stays if it has one of the ratings. {1} has 4 and goes, {2} has 3 and stays;
    // applying 3 and then 5 one after the other would leave nothing. The blank before the 5 does
    // no harm.
    Catalog->EnumPhotosRatings({QStringLiteral("3"), QStringLiteral(" 5")}, labelled, false, false);
    EXPECT_EQ(Guids(labelled), QStringList{"{2}"});
}

TEST_F(CatalogEnumerationTest, ItemsOfAListThatCarryALabelAndTheCounts)
{
    TCatalogItem* one = Photo("{1}", 4, 0, {"{A}"});
    TCatalogItem* two = Photo("{2}", 4, 0, {"{AS}"});
    TCatalogItem* three = Photo("{3}", 2, 0, {"{B}"});
    TCatalogItem* pseudo = Photo("{P}", 0, 0, {"{A}"}, SearchExclFileName);
    TCatalogItems* source = NewItems();
    // The item that matches is placed third, behind one with another label and a pseudo item, so
    // the result cannot come from position.
    for (TCatalogItem* item : {three, pseudo, one, two}) item->CopyTo(source);
    for (const bool asNew : {false, true}) {
        SCOPED_TRACE(asNew);
        TCatalogItems* target = NewItems();
        Catalog->EnumPhotosForItems(source, NewProp(QStringLiteral("{A}")), target, false, asNew);
        // Only {1} passes: {2} carries just the sub label, {3} carries B, and the pseudo item is
        // dropped although it carries A.
        ASSERT_EQ(target->Count(), 1);
        EXPECT_EQ(target->Items(0)->FileName, one->FileName);
        EXPECT_EQ(target->Items(0)->GUID(), one->GUID());
        if (!asNew) EXPECT_EQ(target->Items(0)->Rating, 4) << "a copy takes every value";
    }
    TCatalogItemProp* a = NewProp(QStringLiteral("{A}"));
    // Counts {1}, the pseudo item {P}, and {2} through the sub label. The number is also left in
    // the label's PhotoCount.
    EXPECT_EQ(Catalog->CountPhotosForProp(a), 3);
    EXPECT_EQ(a->PhotoCount, 3);
    Catalog->StoreItemsToTempList(source);
    // Here the two are {1} and {P}: unlike the count above, {2} with its sub label is not
    // included, but the pseudo item still is.
    EXPECT_EQ(Catalog->CountPhotosForItems(source, a), 2) << "the label itself, not its sub label";
    EXPECT_EQ(Catalog->CountPhotosForItems(nullptr, a), 0);
    // The model's own items, not the catalogue's.
    EXPECT_EQ(Catalog->CountRating(4), 0);
    for (TCatalogItem* item : {one, two, three}) item->CopyTo(Catalog->CatalogItems());
    EXPECT_EQ(Catalog->CountRating(4), 2);
}

TEST_F(CatalogEnumerationTest, CollectionsAreBuiltFromTheRootCategoriesLabelsAndRatings)
{
    Photo("{1}", 4, Moment(2005, 7, 1), {"{A}"});
    Photo("{2}", 5, Moment(2004, 7, 1), {"{AS}"});
    Photo("{3}", 4, Moment(2003, 7, 1), {"{B}"});
    TOwnedPtr<TCatalogItemProp> timeLine(NewObject<TCatalogItemProp>(nullptr));
    ASSERT_TRUE(Module->EnumAutoRoot(catalog_guids::TimeLine, timeLine.get()));
    TCatalogItemProp* year = Label(QStringLiteral("{Y}"), catalog_guids::TimeLine, QStringLiteral("2005"), QStringLiteral("A"));
    TCatalogItemProp* a = NewProp(QStringLiteral("{A}"), QStringLiteral("A"), QStringLiteral("about A"));
    const auto names = [](const TImageCollection* Collection) {
        QStringList list;
        for (int i = 0; i < Collection->SubFolders()->Count(); ++i)
            list << Collection->SubFolders()->GetItems(i)->CollectionName;
        return list;
    };
    // Compares bare file names in sorted order, so neither the folder nor the order of the items
    // matters; names() above does keep the order of the sub collections.
    const auto files = [](const TImageCollection* Collection) {
        QStringList list;
        for (int i = 0; i < Collection->Items()->Count(); ++i)
            list << QFileInfo(Collection->Items()->Items(i)->GetFileName()).fileName();
        list.sort();
        return list;
    };
    // The source is chosen in the order category, label, rating, and the root if all three are
    // null. Expand adds a sub collection per child; Flat puts the photos of all levels into the
    // collection itself instead; Fill also loads photos into the sub collections. So A expanded
    // holds 1.jpg and an "A sub", while 2.jpg appears at keyword level only when flat or filled.
    const struct {
        const char* Name;
        TCatalogItemProps* Category;
        TCatalogItemProp* Prop;
        TRatingObject* Rating;
        bool Expand, Flat, Fill;
        QString CollectionName;
        QStringList Files;
        QStringList Subs;
        QStringList FirstSubFiles;
        TCollectionSort Sort;
    } cases[] = {
        {"the root, expanded", nullptr, nullptr, nullptr, true, false, false, "Catalog", {},
         {"Persons", "Events", "Keywords", "Objects", "Styles", "Others", "Places", "Auto Catalog"}, {}, csImageName},
        {"the root, expanded and flat", nullptr, nullptr, nullptr, true, true, false, "Catalog",
         {"1.jpg", "2.jpg", "3.jpg"}, {}, {}, csImageName},
        {"the root, not expanded", nullptr, nullptr, nullptr, false, false, false, "Catalog", {}, {}, {}, csImageName},
        {"a category, flat", Catalog->Keywords(), nullptr, nullptr, true, true, false, "Keywords",
         {"1.jpg", "2.jpg", "3.jpg"}, {}, {}, csImageName},
        {"a category with filled sub collections", Catalog->Keywords(), nullptr, nullptr, true, false, true, "Keywords",
         {}, {"A", "B", "C", "Empty"}, {"1.jpg", "2.jpg"}, csImageName},
        {"a label, expanded", nullptr, a, nullptr, true, false, false, "A", {"1.jpg"}, {"A sub"}, {}, csImageName},
        {"a label below the time line", nullptr, year, nullptr, true, false, false, "2005", {}, {}, {}, csPhotoDate},
        {"a rating", nullptr, nullptr, CatalogRatings[4], false, false, false, CatalogRatings[4]->Caption,
         {"1.jpg", "3.jpg"}, {}, {}, csImageName},
        {"the category wins", Catalog->Places(), a, CatalogRatings[4], false, false, false, "Places", {}, {}, {},
         csImageName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
        // Set beforehand so that the check below proves that reading the catalogue clears it.
        collection->CollectionSource = QStringLiteral("/somewhere");
        Catalog->ReadCatalogIntoCollection(c.Category, c.Prop, c.Rating, collection.get(), c.Expand, c.Flat, c.Fill);
        EXPECT_EQ(collection->CollectionName, c.CollectionName);
        EXPECT_EQ(files(collection.get()), c.Files);
        EXPECT_EQ(names(collection.get()), c.Subs);
        EXPECT_TRUE(collection->FromCatalog());
        EXPECT_TRUE(collection->CollectionSource.isEmpty());
        EXPECT_EQ(collection->LastSort, c.Sort);
        // A collection filled from a label stands for it; from a category, a rating or the root for no label.
        EXPECT_EQ(TCatalog::LabelOfCollection(collection.get()), c.Category ? nullptr : c.Prop);
        if (!c.FirstSubFiles.isEmpty()) {
            const TImageCollection* first = collection->SubFolders()->GetItems(0);
            EXPECT_EQ(files(first), c.FirstSubFiles) << "its photos and those of its sub labels";
            EXPECT_EQ(names(first), QStringList()) << "no deeper collections";
        } else if (c.Fill == false && !c.Subs.isEmpty()) {
            // Without Fill the sub collections exist by name but hold no photos yet.
            EXPECT_EQ(collection->SubFolders()->GetItems(0)->Items()->Count(), 0);
        }
    }
    TOwnedPtr<TImageCollection> root(NewObject<TImageCollection>(nullptr));
    Catalog->ReadCatalogIntoCollection(nullptr, nullptr, nullptr, root.get(), false, false, false);
    EXPECT_EQ(root->GUID(), catalog_guids::CollectionRoot);
    // The free slot of the root holds the catalogue, not a label, and LabelOfCollection still
    // gives null for it. The pointer passes through TPersistent before it becomes void*, so code
    // that reads the slot must cast back to TPersistent first; a base's address may differ from
    // that of the whole object.
    EXPECT_EQ(root->Data, static_cast<void*>(static_cast<TPersistent*>(Catalog.get())));
    // A null collection is accepted and nothing is raised, even with every option on.
    EXPECT_NO_THROW(Catalog->ReadCatalogIntoCollection(nullptr, nullptr, nullptr, nullptr, true, true, true));
    // A collection that is no catalogue collection stands for no label, whatever its free slot holds.
    TOwnedPtr<TImageCollection> gallery(NewObject<TImageCollection>(nullptr));
    TCatalog::SetCollectionNode(gallery.get(), a);
    EXPECT_EQ(TCatalog::LabelOfCollection(gallery.get()), nullptr);
    // The slot keeps the same label pointer; only the flag changes, and with it the answer.
    gallery->SetFromCatalog(true);
    EXPECT_EQ(TCatalog::LabelOfCollection(gallery.get()), a);
}

}  // namespace
}  // namespace brs::test
