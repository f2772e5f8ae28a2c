// Labels, categories and links of an open catalogue: the label tree and its GUID lists, deleting a subtree,
// the marker rule on single and bulk links, label presence, the items and counts of a label, hostile texts,
// and a long random sequence of link changes that must keep the marker rule.
#include "CatalogRowsSupport.h"

#include <random>
#include <set>

namespace brs::test {
namespace {

// Labels stored directly under this GUID serve as the user labels of these tests. The automatic
// ones go under catalog_guids::AutoCatalog with the value "A".
const QString Category = catalog_guids::Places;

// Adds a small label tree to the row helpers of the base fixture. The tree is not built in a
// SetUp, so tests that want an empty kvProp table can skip it.
class CatalogLabelsTest : public CatalogRowsTest {
protected:
    // Category > Top (GUID "{T}") > a, b (children stored b first); a > c.
    void MakeTree()
    {
        // The top label is stored before its children, and {TB} before {TA}. The lists expected
        // later put {TA} first, so a result in plain storage order would fail.
        Top = Label(QStringLiteral("{T}"), Category, QStringLiteral("Top"));
        B = Label(QStringLiteral("{TB}"), QStringLiteral("{T}"), QStringLiteral("b"));
        A = Label(QStringLiteral("{TA}"), QStringLiteral("{T}"), QStringLiteral("A"));
        C = Label(QStringLiteral("{TAC}"), QStringLiteral("{TA}"), QStringLiteral("c"));
    }
    // These four pointers stay null until MakeTree has run, so a test must call it before using
    // them.
    TCatalogItemProp* Top = nullptr;
    TCatalogItemProp* A = nullptr;
    TCatalogItemProp* B = nullptr;
    TCatalogItemProp* C = nullptr;
};

// Storing the same GUID again must update its row, and a store that would make a label its own
// parent must leave the row as it was.
TEST_F(CatalogLabelsTest, ALabelRowIsWrittenOnceAndNeverUnderItself)
{
    TCatalogItemProp* beach = Label(QStringLiteral("{B1}"), Category, QStringLiteral("Beach"), QStringLiteral("x"));
    beach->Quick = true;
    beach->PropName = QStringLiteral("Sea beach");
    // Label has already stored {B1}, so this second store has to change that row in place. The
    // query below expects exactly one row with the new name and the quick flag.
    Module->StorePropToDatabase(Category, beach);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, ParentGUID, PropName, PropValue, Quick, UserGUID FROM kvProp")),
              QStringList{QStringLiteral("{B1}|%1|Sea beach|x|1|%2").arg(Category, CurrentUser()->GUID())});
    // Its own GUID as parent changes nothing.
    beach->PropName = QStringLiteral("Changed");
    // The parent is given as {b1} while the row holds {B1}. The self-parent test therefore has to
    // compare GUIDs without case, or the label would end up beneath itself.
    Module->StorePropToDatabase(QStringLiteral("{b1}"), beach);
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT ParentGUID || '|' || PropName FROM kvProp")), Category + QStringLiteral("|Sea beach"));

    // The object starts with a GUID that has no row, so the name and flag checked below can only
    // come from the lookup of {B1}.
    TCatalogItemProp* read = NewProp(QStringLiteral("{X}"));
    ASSERT_TRUE(Module->EnumProp(QStringLiteral("{B1}"), read));
    EXPECT_EQ(read->PropName, QStringLiteral("Sea beach"));
    EXPECT_TRUE(read->Quick);
    EXPECT_TRUE(Module->EnumPropName(Category, QStringLiteral("SEA BEACH"), read));  // names without case
    // The name exists, but under another parent. A name lookup is bound to the parent it is given.
    EXPECT_FALSE(Module->EnumPropName(QStringLiteral("{other}"), QStringLiteral("Sea beach"), read));
    EXPECT_FALSE(Module->EnumProp(QStringLiteral("{none}"), read));
    TCatalogItemProps* quick = NewProps();
    Module->EnumQuickProps(quick);
    ASSERT_EQ(quick->Count(), 1);
    EXPECT_EQ(quick->Items(0)->GUID(), QStringLiteral("{B1}"));
    // A failing store is logged, not raised: an owner that is no user breaks the foreign key.
    CurrentUser()->SetGUID(QStringLiteral("{nobody}"));
    // New label rows take the GUID of the current user as owner. With {nobody} set, the insert of
    // {B2} fails, and the count of 1 shows that no row was left behind.
    EXPECT_NO_THROW(Module->StorePropToDatabase(Category, NewProp(QStringLiteral("{B2}"), QStringLiteral("Dunes"))));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp")), 1);
}

TEST_F(CatalogLabelsTest, TheTreeGivesDepthFirstListsAncestorsAndChildTests)
{
    MakeTree();
    // Depth first means a child's own subtree comes before the next sibling: {TA} is followed by
    // {TAC}, and only then comes {TB}.
    EXPECT_EQ(Module->QuotedPropGUIDs(QStringLiteral("{T}"), true), QStringLiteral("'{T}', '{TA}', '{TAC}', '{TB}'"));
    EXPECT_EQ(Module->QuotedPropGUIDs(QStringLiteral("{T}"), false), QStringLiteral("'{T}'"));
    // A GUID without a row still gives a list holding itself, so the result is not empty even for
    // an unknown label.
    EXPECT_EQ(Module->QuotedPropGUIDs(QStringLiteral("{none}"), true), QStringLiteral("'{none}'"));
    // Ancestors run from the nearest upwards and leave out the label itself. The category closes
    // the list although it has no row among the labels.
    EXPECT_EQ(Module->QuotedAncestorGUIDs(QStringLiteral("{TAC}"), true), QStringLiteral("'{TA}', '{T}', '") + Category + QLatin1Char('\''));
    EXPECT_EQ(Module->QuotedAncestorGUIDs(QStringLiteral("{TAC}"), false), QStringLiteral("'{TA}'"));
    // Unlike the subtree list, the ancestor list of an unknown GUID is empty, so a caller must be
    // ready for an empty string.
    EXPECT_EQ(Module->QuotedAncestorGUIDs(QStringLiteral("{none}"), true), QString());
    // Only direct children count: A and b give 2, and c, one level deeper, is not included.
    EXPECT_EQ(Module->PropsHasSubs(QStringLiteral("{T}")), 2);
    EXPECT_TRUE(Module->PropHasSubs(QStringLiteral("{TA}")));
    EXPECT_FALSE(Module->PropHasSubs(QStringLiteral("{TAC}")));
    EXPECT_EQ(Module->PropParentGUID(C), QStringLiteral("{TA}"));
    TCatalogItemProp* parent = NewProp(QStringLiteral("{X}"));
    ASSERT_TRUE(Module->ReadParentProp(C, parent));
    EXPECT_EQ(parent->PropName, QStringLiteral("A"));
    EXPECT_FALSE(Module->ReadParentProp(Top, parent));  // a category is no label

    // With Anywhere set, the parent may be at any height above the label; without it, only the
    // direct parent matches. So c is under {T} in the first sense but not in the second. An empty
    // parent matches nothing, and {TA without its closing brace must not match as a part of {TA}.
    const struct {
        TCatalogItemProp* Prop;
        QString Parent;
        bool Anywhere;
        bool Child;
    } cases[] = {
        {C, Category, true, true},          {C, QStringLiteral("{T}"), true, true},  {C, QStringLiteral("{t}"), true, true},
        {C, QStringLiteral("{T}"), false, false}, {C, QStringLiteral("{TA}"), false, true}, {C, QString(), true, false},
        {C, QString(), false, false},       {C, QStringLiteral("{TB}"), true, false}, {C, QStringLiteral("{TA"), true, false},
        {Top, Category, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Module->PropIsChildOf(c.Prop, c.Parent, c.Anywhere), c.Child)
            << c.Prop->GUID().toStdString() << " under " << c.Parent.toStdString() << (c.Anywhere ? " anywhere" : "");

    TCatalogItemProps* children = NewProps();
    // The list starts with {TB} known by GUID alone, to see what happens to an entry that is
    // already there.
    children->Add()->SetGUID(QStringLiteral("{TB}"));
    Module->EnumPropsForParent(QStringLiteral("{T}"), children, false);
    ASSERT_EQ(children->Count(), 2);  // the one it held is read again, not added
    // The held entry keeps its place at index 0 and gets its name from the row; the missing
    // sibling {TA} is appended after it.
    EXPECT_EQ(children->Items(0)->PropName, QStringLiteral("b"));
    EXPECT_EQ(children->Items(1)->GUID(), QStringLiteral("{TA}"));

    // A damaged tree whose parents run in a circle still gives finite lists.
    Raw->Exec(QStringLiteral("UPDATE kvProp SET ParentGUID = '{TAC}' WHERE GUID = '{T}'"));
    // {T} now has {TAC} as parent, which closes the circle {T}, {TA}, {TAC}. The walk down must
    // stop when it meets {T} again, so the list is the same as for the sound tree.
    EXPECT_EQ(Module->QuotedPropGUIDs(QStringLiteral("{T}"), true), QStringLiteral("'{T}', '{TA}', '{TAC}', '{TB}'"));
    // Going up from {TAC} leads through {TA} and {T} back to {TAC}. The start is listed once, as
    // the last entry, and the walk ends there.
    EXPECT_EQ(Module->QuotedAncestorGUIDs(QStringLiteral("{TAC}"), true), QStringLiteral("'{TA}', '{T}', '{TAC}'"));
}

TEST_F(CatalogLabelsTest, DeletingASubtreeTakesItsLinksAndMarksTheItemsLeftBare)
{
    MakeTree();
    TCatalogItemProp* other = Label(QStringLiteral("{O}"), Category, QStringLiteral("Other"));
    TCatalogItemProp* year = Label(QStringLiteral("{Y}"), catalog_guids::AutoCatalog, QStringLiteral("2005"), QStringLiteral("A"));
    TCatalogItem* deep = StoredItem(QStringLiteral("deep.jpg"));
    TCatalogItem* both = StoredItem(QStringLiteral("both.jpg"));
    TCatalogItem* auto1 = StoredItem(QStringLiteral("auto.jpg"));
    TCatalogItem* outside = StoredItem(QStringLiteral("outside.jpg"));
    // Each item covers one outcome of the delete. The item deep has two links, both inside the
    // subtree; both keeps a user label outside it; auto1 keeps only an automatic label; outside
    // has no link at all.
    Module->AddPropToItem(deep, C);
    Module->AddPropToItem(deep, A);
    Module->AddPropToItem(both, B);
    Module->AddPropToItem(both, other);
    Module->AddPropToItem(auto1, A);
    Module->AddPropToItem(auto1, year);
    Module->DeleteProp(Top);
    // The four labels of the tree are gone. The marker has a row of its own now, although this
    // test never stored one.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID FROM kvProp ORDER BY GUID")),
              (QStringList{Marker, QStringLiteral("{O}"), QStringLiteral("{Y}")}));
    // Both links of deep went with the subtree, so the marker takes their place, and only once.
    EXPECT_EQ(Links(deep), QStringList{Marker});
    EXPECT_EQ(Links(both), QStringList{QStringLiteral("{O}")});
    // An automatic label does not count as a user label, so this item gets the marker beside {Y}.
    EXPECT_EQ(Links(auto1), (QStringList{Marker, QStringLiteral("{Y}")}));
    // An item that had no link to the deleted labels is not marked, even though it is bare.
    EXPECT_EQ(Links(outside), QStringList());
    EXPECT_EQ(OrphanLinks(), 0);
}

// The rule under test: an item that a link change has reached carries the marker exactly while it
// has no user label. Unlinking the marker itself is the one exception.
TEST_F(CatalogLabelsTest, SingleLinksKeepTheMarkerRule)
{
    TCatalogItemProp* beach = Label(QStringLiteral("{B1}"), Category, QStringLiteral("Beach"));
    TCatalogItemProp* dunes = Label(QStringLiteral("{B2}"), Category, QStringLiteral("Dunes"));
    TCatalogItemProp* year = Label(QStringLiteral("{Y}"), catalog_guids::AutoCatalog, QStringLiteral("2005"), QStringLiteral("A"));
    // The object begins without a GUID; the lookup on the next line fills it with the marker
    // label, which a later step needs for unlinking.
    TCatalogItemProp* marker = NewProp(QString());
    ASSERT_TRUE(Module->EnumUnproppedLabel(marker));
    EXPECT_FALSE(Module->EnumUnproppedLabel(nullptr));
    TCatalogItem* item = StoredItem(QStringLiteral("a.jpg"));
    TCatalogItemProp* guidOnly = NewProp(QStringLiteral("{b1}"));  // GUID only, in other case
    // The steps share one item and each starts from the links the step before left, so they can't
    // be reordered or dropped singly. Links holds the full expected state after the step, not the
    // change.
    const struct {
        const char* Name;
        std::function<void()> Step;
        QStringList Links;
    } steps[] = {
        {"an automatic label brings the marker to a bare item", [&] { Module->AddPropToItem(item, year); }, {Marker, QStringLiteral("{Y}")}},
        {"a user label takes it", [&] { Module->AddPropToItem(item, guidOnly); }, {QStringLiteral("{B1}"), QStringLiteral("{Y}")}},
        {"linking twice leaves one link", [&] { Module->AddPropToItem(item, beach); }, {QStringLiteral("{B1}"), QStringLiteral("{Y}")}},
        {"a second user label", [&] { Module->AddPropToItem(item, dunes); }, {QStringLiteral("{B1}"), QStringLiteral("{B2}"), QStringLiteral("{Y}")}},
        {"unlinking one of two", [&] { Module->RemovePropFromItem(item, beach); }, {QStringLiteral("{B2}"), QStringLiteral("{Y}")}},
        {"unlinking the last user label", [&] { Module->RemovePropGUIDFromItem(item, QStringLiteral("{B2}")); }, {Marker, QStringLiteral("{Y}")}},
        {"unlinking the marker never adds it back", [&] { Module->RemovePropFromItem(item, marker); }, {QStringLiteral("{Y}")}},
        {"a label without a row is not linked", [&] { Module->AddPropToItem(item, NewProp(QStringLiteral("{none}"))); }, {QStringLiteral("{Y}")}},
        {"the reset unlinks user labels only", [&] { Module->AddPropToItem(item, dunes); Module->ResetToUnpropped(item); }, {Marker, QStringLiteral("{Y}")}},
    };
    for (const auto& step : steps) {
        step.Step();
        EXPECT_EQ(Links(item), step.Links) << step.Name;
    }
    // Presence and lookups on the last state: the marker and an automatic label.
    EXPECT_FALSE(Module->IsItemPropped(item));
    // The marker and the automatic label do count as links, while the test above shows that they
    // do not count as being labelled by the user.
    EXPECT_TRUE(Module->IsItemLinked(item));
    EXPECT_TRUE(Module->ItemHasProp(item, year));
    EXPECT_FALSE(Module->ItemHasProp(item, dunes));
    TCatalogItemProp* found = NewProp(QStringLiteral("{X}"));
    // The label sought is given as {y} and the row holds {Y}. The result object, which began as
    // {X}, takes over the GUID as stored.
    EXPECT_TRUE(Module->FindPropForItem(item, NewProp(QStringLiteral("{y}")), found));
    EXPECT_EQ(found->GUID(), QStringLiteral("{Y}"));
    EXPECT_FALSE(Module->FindPropForItem(item, dunes, found));
    TCatalogItemProps* user = NewProps();
    // With these flags only user labels are listed, and the item has none left at this point.
    Module->EnumPropsForItem(item, user, true, false);
    EXPECT_EQ(user->Count(), 0);
    TCatalogItemProps* every = NewProps();
    // The same list is filled twice on purpose: the marker and {Y} must give 2 entries, not 4.
    Module->EnumPropsForItem(item, every, false, true);
    Module->EnumPropsForItem(item, every, false, true);
    ASSERT_EQ(every->Count(), 2);
    TCatalogItem* bare = StoredItem(QStringLiteral("b.jpg"));
    EXPECT_FALSE(Module->IsItemLinked(bare));
}

// Bulk changes work on a list of items that was stored to the temporary table first. They must end
// in the same state as single links would.
TEST_F(CatalogLabelsTest, BulkLinksOverATemporaryListKeepTheMarkerRule)
{
    TCatalogItemProp* user = Label(QStringLiteral("{U}"), Category, QStringLiteral("User"));
    TCatalogItemProp* fresh = Label(QStringLiteral("{N}"), Category, QStringLiteral("New"));
    TCatalogItemProp* year = Label(QStringLiteral("{Y}"), catalog_guids::AutoCatalog, QStringLiteral("2005"), QStringLiteral("A"));
    std::vector<TCatalogItem*> items;
    for (int i = 0; i < 4; ++i) items.push_back(StoredItem(QStringLiteral("%1.jpg").arg(i)));
    // 0 and 2 carry only the marker, 1 a user label, 3 nothing.
    Module->ResetToUnpropped(items[0]);
    Module->ResetToUnpropped(items[2]);
    Module->AddPropToItem(items[1], user);
    // Builds a list from item indexes, with entries that hold a GUID only, and stores it before
    // returning, because the bulk calls need the stored rows. The first index is added again, so
    // {0, 1, 2} gives four entries but three rows. Members must not be empty, as its first element
    // is read.
    const auto list = [&](std::initializer_list<int> Members) {
        TCatalogItems* listed = NewItems();
        for (int i : Members) listed->Add()->SetGUID(items[size_t(i)]->GUID());
        listed->Add()->SetGUID(items[size_t(*Members.begin())]->GUID());  // twice in the list: stored once
        Module->StoreItemsToTempList(listed);
        return listed;
    };
    const QString U = QStringLiteral("{U}"), N = QStringLiteral("{N}"), Y = QStringLiteral("{Y}");
    // Every step checks all four items, including those outside its list. In the first step {N}
    // goes to items 0 to 2: 0 and 2 lose the marker, 1 keeps {U} beside it, and 3 stays empty. The
    // third step takes {N} off the same three: 0 and 2 are bare and get the marker back, 1 still
    // has {U}, and 3 keeps {N}. Expected links are in GUID order, so {N} stands before {U}
    // although it was linked later.
    const struct {
        const char* Name;
        std::function<void()> Step;
        std::vector<QStringList> Links;  // of items 0 to 3
    } steps[] = {
        {"a user label takes the marker", [&] { Module->AddPropToItems(fresh, list({0, 1, 2})); },
         {{N}, {N, U}, {N}, {}}},
        {"items that carry it already keep one link", [&] { Module->AddPropToItems(fresh, list({0, 1, 3})); },
         {{N}, {N, U}, {N}, {N}}},
        {"removing it marks the items it leaves bare", [&] { Module->DeletePropFromItems(fresh, list({0, 1, 2})); },
         {{Marker}, {U}, {Marker}, {N}}},
        {"an automatic label leaves the marker", [&] { Module->AddPropToItems(year, list({0, 2})); },
         {{Marker, Y}, {U}, {Marker, Y}, {N}}},
        {"an automatic label on a labelled item adds no marker", [&] { Module->AddPropToItems(year, list({1, 3})); },
         {{Marker, Y}, {U, Y}, {Marker, Y}, {N, Y}}},
        {"removing the automatic label", [&] { Module->DeletePropFromItems(year, list({0, 1, 2, 3})); },
         {{Marker}, {U}, {Marker}, {N}}},
    };
    for (const auto& step : steps) {
        step.Step();
        for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(Links(items[i]), step.Links[i]) << step.Name << ", item " << i;
    }
    // Stored lists are told apart by ClassGUID and several are in the table here. The largest
    // group is the last step's list: five entries with one duplicate, so four rows.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvTempList GROUP BY ClassGUID ORDER BY 1 DESC LIMIT 1")), 4);
    TCatalogItems* listed = list({0, 1});
    // Only item 1 carries {U}, so the count within the list of items 0 and 1 is 1.
    EXPECT_EQ(Module->CountPhotosForProp(user, false, QString(), listed), 1);
    // When a list is passed, the user GUID narrows the count as well; an unknown user gives 0.
    EXPECT_EQ(Module->CountPhotosForProp(user, false, QStringLiteral("{someone else}"), listed), 0);
    Module->RemoveItemsFromTempList(listed);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvTempList WHERE ClassGUID = '%1'").arg(listed->GUID())), 0);
}

TEST_F(CatalogLabelsTest, WithoutTheMarkerRowOrLinkAnItemWithoutUserLabelsIsUnlabelled)
{
    TCatalogItem* item = StoredItem(QStringLiteral("a.jpg"));
    // The catalogue has no marker row and the item no link yet. The count must come from the lack
    // of user labels and not from a marker link.
    EXPECT_EQ(Module->CountUnproppedPhotos(), 1);
    TCatalogItems* first = NewItems();
    Module->EnumPhotosWithoutProp(first, false);
    EXPECT_EQ(Guids(first), QStringList{item->GUID()});
    // Counting and listing make no row.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp")), 0);

    // An item's owner needs a row in kvUser before the item can be stored under that GUID.
    Raw->Exec(QStringLiteral("INSERT INTO kvUser (GUID, kvUserName) VALUES ('{U1}', 'ann')"));
    TCatalogItem* others = NewItem(PutFile(QStringLiteral("b.jpg")));
    others->UserGUID = QStringLiteral("{U1}");
    Module->StoreItemToDataBase(others, 0);
    TCatalogItems* list = NewItems();
    list->Add()->SetGUID(item->GUID());
    list->Add()->SetGUID(others->GUID());
    Module->StoreItemsToTempList(list);
    // The label has no row, so there is nothing to unlink, yet the bare item in the list is still
    // given the marker.
    Module->DeletePropFromItems(NewProp(QStringLiteral("{none}")), list);
    EXPECT_EQ(Links(item), QStringList{Marker});
    // The current user's items only.
    EXPECT_EQ(Module->CountUnproppedPhotos(), 1);
    TCatalogItems* unlabelled = NewItems();
    // By now the item carries a marker link, where it had none at the first count. It is listed
    // once in both states, and ann's item is left out.
    Module->EnumPhotosWithoutProp(unlabelled, true);
    EXPECT_EQ(Guids(unlabelled), QStringList{item->GUID()});
}

TEST_F(CatalogLabelsTest, ItemsAndCountsOfALabelWithOrWithoutItsDescendants)
{
    MakeTree();
    Raw->Exec(QStringLiteral("INSERT INTO kvUser (GUID, kvUserName) VALUES ('{U1}', 'ann')"));
    TCatalogItem* grand = StoredItem(QStringLiteral("grand.jpg"));
    // Linked to both Top and A, this item would appear twice in a plain join over the subtree; it
    // has to be listed and counted once.
    TCatalogItem* twice = StoredItem(QStringLiteral("twice.jpg"));
    TCatalogItem* ann = NewItem(PutFile(QStringLiteral("ann.jpg")));
    ann->UserGUID = QStringLiteral("{U1}");
    Module->StoreItemToDataBase(ann, 0);
    Module->AddPropToItem(grand, C);
    Module->AddPropToItem(twice, Top);
    Module->AddPropToItem(twice, A);
    Module->AddPropToItem(ann, B);
    // A link left by an older dump to an item without a row counts nowhere.
    Raw->Exec(QStringLiteral("INSERT INTO kvCatalogItemDefinition VALUES ('{TA}', '{no item}')"));
    const QString me = CurrentUser()->GUID();
    // For Top with descendants the links are c to grand, Top and A to twice, and b to ann: four
    // links, three items. Naming a user then keeps only the items that user owns.
    const struct {
        TCatalogItemProp* Prop;
        bool Descendants;
        QString User;
        QStringList Items;
    } cases[] = {
        {Top, false, QString(), {twice->GUID()}},
        {Top, true, QString(), {grand->GUID(), twice->GUID(), ann->GUID()}},
        {Top, true, me, {grand->GUID(), twice->GUID()}},
        {Top, true, QStringLiteral("{U1}"), {ann->GUID()}},
        {A, false, QString(), {twice->GUID()}},
        {A, true, QString(), {grand->GUID(), twice->GUID()}},
        {C, true, QString(), {grand->GUID()}},
    };
    for (const auto& c : cases) {
        TCatalogItems* items = NewItems();
        Module->EnumPhotos(c.Prop, items, c.Descendants, true, c.User, false);
        QStringList expected = c.Items;
        expected.sort();
        EXPECT_EQ(Guids(items), expected) << c.Prop->PropName.toStdString() << (c.Descendants ? " with descendants" : "");
        // Without a temporary list the count takes no notice of the user GUID, so it can be
        // compared only with the cases that list the items of all users.
        if (c.User.isEmpty()) {
            EXPECT_EQ(Module->CountPhotosForProp(c.Prop, c.Descendants, QStringLiteral("{ignored}"), nullptr),
                      int(c.Items.size()));
        }
    }
    // Items already in the list are read again, not added twice.
    TCatalogItems* items = NewItems();
    // This entry has a GUID but no file name; the check at the end shows that it was filled from
    // the row and kept its place.
    items->Add()->SetGUID(twice->GUID());
    Module->EnumPhotos(Top, items, true, false, QString(), false);
    EXPECT_EQ(items->Count(), 3);
    EXPECT_EQ(items->Items(0)->FileName, twice->FileName);
}

TEST_F(CatalogLabelsTest, CategoriesAreReadMadeOnRequestAndFoundByName)
{
    TCatalogItemProps* places = NewProps();
    places->SetGUID(Category);
    places->SetName(QStringLiteral("Places"));
    places->IsPrivate = true;
    // With no row and no request to make one, the read returns false and leaves the name in the
    // object as it was.
    EXPECT_FALSE(Module->ReadPropsFromDatabase(places, false));
    EXPECT_EQ(places->Name(), QStringLiteral("Places"));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), 0);
    // The new row takes its name and private flag from the object passed in.
    EXPECT_TRUE(Module->ReadPropsFromDatabase(places, true));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, CategoryName, IsPrivate FROM kvPropCategory")),
              QStringList{Category + QStringLiteral("|Places|1")});
    // The row is changed behind the object's back, so the next read must replace both the name and
    // the flag that the object still holds.
    Raw->Exec(QStringLiteral("UPDATE kvPropCategory SET CategoryName = 'Locations', IsPrivate = 0"));
    EXPECT_TRUE(Module->ReadPropsFromDatabase(places, false));
    EXPECT_EQ(places->Name(), QStringLiteral("Locations"));
    EXPECT_FALSE(places->IsPrivate);
    places->SetName(QStringLiteral("Spots"));
    // The category already has a row, so this store renames it.
    Module->StorePropsToDatabase(places);
    TCatalogItemProps* found = NewProps();
    ASSERT_TRUE(Module->EnumCategoryNamed(QStringLiteral("SPOTS"), found));
    EXPECT_EQ(found->GUID(), Category);
    EXPECT_EQ(found->Name(), QStringLiteral("Spots"));
    // A part of a name finds nothing; apart from case, the whole name must match.
    EXPECT_FALSE(Module->EnumCategoryNamed(QStringLiteral("Spot"), found));

    Label(QStringLiteral("{U}"), Category, QStringLiteral("User"));
    Label(QStringLiteral("{Y}"), catalog_guids::AutoCatalog, QStringLiteral("2005"), QStringLiteral("A"));
    TCatalogItemProps* automatic = NewProps();
    Module->EnumAllProps(automatic, true);
    ASSERT_EQ(automatic->Count(), 1);
    EXPECT_EQ(automatic->Items(0)->PropName, QStringLiteral("2005"));
    // The same list is filled again, now without the limit to automatic labels. {Y} is already in
    // it, so only {U} is added and the count is 2, not 3.
    Module->EnumAllProps(automatic, false);
    EXPECT_EQ(automatic->Count(), 2);
}

TEST_F(CatalogLabelsTest, HostileTextsAreStoredFoundAndDeletedExactly)
{
    // Taken before any text is stored and compared at the end, so a text that ran as a statement
    // and altered a table would show.
    const QString schema = Raw->Rows(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name")).join(QLatin1Char('\n'));
    TCatalogItem* bystander = StoredItem(QStringLiteral("bystander.jpg"));
    TCatalogItemProp* kept = Label(QStringLiteral("{K}"), Category, QStringLiteral("Kept"));
    Module->AddPropToItem(bystander, kept);
    // The texts hold a quote, the two LIKE wildcards, a backslash, a bracket and a string that
    // tries to close its literal and drop a table. The last is exactly MaxLabelNameLength long:
    // that length less 3, plus the three characters '%_.
    const QString texts[] = {QStringLiteral("'"), QStringLiteral("%"), QStringLiteral("_"), QStringLiteral("\\"),
                             QStringLiteral("]"), QStringLiteral("'); DROP TABLE kvProp; --"),
                             QString(MaxLabelNameLength - 3, QLatin1Char('w')) + QStringLiteral("'%_")};
    int n = 0;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QString guid = QStringLiteral("{H%1}").arg(++n);
        TCatalogItemProp* label = Label(guid, Category, text);
        TCatalogItemProp* read = NewProp(QStringLiteral("{X}"));
        // The label "Kept" stays under the same category throughout, so a "%" treated as a
        // wildcard would match it too.
        ASSERT_TRUE(Module->EnumPropName(Category, text, read));
        EXPECT_EQ(read->GUID(), guid);
        EXPECT_EQ(read->PropName, text);

        TCatalogItemProps* category = NewProps();
        category->SetGUID(QStringLiteral("{C%1}").arg(n));
        category->SetName(text);
        Module->StorePropsToDatabase(category);
        TCatalogItemProps* found = NewProps();
        // Categories are not deleted between rounds. In the second round "'" is already a name,
        // which "%" or "_" read as a wildcard could match, so the GUID is checked and not just
        // success.
        ASSERT_TRUE(Module->EnumCategoryNamed(text, found));
        EXPECT_EQ(found->GUID(), category->GUID());

        // The text is joined on after arg has run, so a "%" in it can't be taken for a
        // placeholder. Only its first 200 characters are used.
        TCatalogItem* item = StoredItem(QStringLiteral("f%1-").arg(n) + text.left(200));
        Module->AddPropToItem(item, label);
        TCatalogItem* again = NewItem(QString());
        ASSERT_TRUE(Module->FindFileName(item->Key(), again));
        EXPECT_EQ(again->FileName, item->FileName);
        EXPECT_EQ(Module->CountPhotosForProp(label, true, QString(), nullptr), 1);

        Module->DeleteProp(label);
        EXPECT_FALSE(Module->EnumProp(guid, read));
        // The label was the item's only one, so deleting it must leave the marker alone.
        EXPECT_EQ(Links(item), QStringList{Marker});
        EXPECT_TRUE(Module->DeleteItemRow(item->Key(), false));
        EXPECT_FALSE(Module->FindFileName(item->Key(), again));
    }
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT sql FROM sqlite_master ORDER BY name")).join(QLatin1Char('\n')), schema);
    EXPECT_EQ(Links(bystander), QStringList{QStringLiteral("{K}")});
    // All seven test labels are gone, and no delete has reached the kept label through a text that
    // matched too much.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, PropName FROM kvProp ORDER BY GUID")),
              (QStringList{Marker + QStringLiteral("|Uncataloged"), QStringLiteral("{K}|Kept")}));
    EXPECT_EQ(Module->TotalImages(), 1);
    // One category per text remains, since the loop never deletes them.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), int(std::size(texts)));
}

TEST_F(CatalogLabelsTest, ARandomSequenceOfLinkChangesKeepsTheMarkerRuleAndNoOrphans)
{
    // The fixed seed makes a failing step come back when the same build runs again.
    std::mt19937 random(89);
    // Gives a number from 0 to Size - 1; Size must be above zero.
    const auto pick = [&](int Size) { return int(random() % unsigned(Size)); };
    std::vector<TCatalogItem*> items;
    {
        // All 200 items are stored in one batch, which is committed before the block ends and the
        // labels are added.
        TCatalogBatch batch(*Module);
        for (int i = 0; i < 200; ++i) {
            TCatalogItem* item = NewItem(Files + QStringLiteral("/r%1.jpg").arg(i));
            Module->StoreItemToDataBase(item, 0);
            items.push_back(item);
        }
        batch.Commit();
    }
    // Ten user labels in two levels, four automatic ones.
    struct TLabelDef {
        QString GUID, Parent, Value;
    };
    std::vector<TLabelDef> defs;
    // Labels 0 to 3 sit directly under the category and 4 to 9 beneath them: 4 % 4 is 0, so {L4}
    // goes under {L0}, and {L8} does too. Parents are listed before their children, so they are
    // also stored first.
    for (int i = 0; i < 10; ++i)
        defs.push_back({QStringLiteral("{L%1}").arg(i), i < 4 ? Category : QStringLiteral("{L%1}").arg(i % 4), QString()});
    for (int i = 0; i < 4; ++i) defs.push_back({QStringLiteral("{A%1}").arg(i), catalog_guids::AutoCatalog, QStringLiteral("A")});
    // Storing every definition updates rows that still exist and brings back deleted ones. The
    // links of a deleted label do not return.
    const auto restoreLabels = [&] {
        for (const TLabelDef& def : defs) Label(def.GUID, def.Parent, def.GUID, def.Value);
    };
    restoreLabels();
    // Draws one of the 14 labels and gives an object with its GUID only.
    const auto label = [&] { return NewProp(defs[size_t(pick(int(defs.size())))].GUID); };
    // Items that some change may have reached. Others have neither a label nor the marker, which
    // the query below reports as wrong, so only items in this set are held to the rule.
    std::set<QString> touched;
    const auto someItems = [&] {
        TCatalogItems* list = NewItems();
        // A list has 1 to 30 entries, and the same item may be drawn more than once.
        const int size = 1 + pick(30);
        for (int i = 0; i < size; ++i) {
            TCatalogItem* item = items[size_t(pick(200))];
            list->Add()->SetGUID(item->GUID());
            touched.insert(item->GUID());
        }
        Module->StoreItemsToTempList(list);
        return list;
    };
    for (int step = 0; step < 400; ++step) {
        const int kind = pick(5);
        TCatalogItem* item = items[size_t(pick(200))];
        switch (kind) {
        case 0:
            Module->AddPropToItem(item, label());
            touched.insert(item->GUID());
            break;
        case 1: {
            // Unlinking a label the item may or may not carry.
            Module->RemovePropFromItem(item, label());
            // The item joins the set even if it never had the label: unlinking must leave the
            // marker on a bare item in that case too.
            touched.insert(item->GUID());
            break;
        }
        case 2: Module->AddPropToItems(label(), someItems()); break;
        case 3: Module->DeletePropFromItems(label(), someItems()); break;
        default: {
            // Deleting {L0} also takes {L4} and {L8}, so more items can change than those linked
            // to the label drawn.
            TCatalogItemProp* gone = label();
            for (const QString& guid : Raw->Rows(QStringLiteral("SELECT CatalogItemGUID FROM kvCatalogItemDefinition")))
                touched.insert(guid);  // every linked item may be touched by a subtree
            // The linked items had to be collected before this call, since the links that name
            // them are gone afterwards.
            Module->DeleteProp(gone);
            // Without this, later steps would draw labels that have no row, and those are not
            // linked.
            restoreLabels();
            break;
        }
        }
        ASSERT_EQ(OrphanLinks(), 0) << "step " << step;
        // Lists the items where having a user label and having the marker are both true or both
        // false. One with {L1} and the marker gives true = true and is reported, and so is one
        // with neither; {L1} alone gives true = false and is not. Labels with the value 'A' do not
        // count as user labels.
        const QStringList wrong = Raw->Rows(QStringLiteral(
            "SELECT i.GUID, (SELECT count(*) FROM kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID WHERE "
            "d.CatalogItemGUID = i.GUID AND p.PropValue <> 'A') AS users, (SELECT count(*) FROM kvCatalogItemDefinition "
            "d WHERE d.CatalogItemGUID = i.GUID AND d.GUID = '%1') AS marker FROM kvCatalogItem i WHERE (users > 0) = "
            "(marker > 0)").arg(Marker));
        // The first field of each row is the item's GUID. Finding it among the touched items means
        // the rule was broken in this step.
        for (const QString& row : wrong)
            ASSERT_EQ(touched.count(row.section(QLatin1Char('|'), 0, 0)), 0u) << "step " << step << ": " << row.toStdString();
    }
    // Guards against an empty success: the rule is only enforced for touched items, so more than
    // 150 of the 200 must have been reached.
    EXPECT_GT(touched.size(), 150u);
}

}  // namespace
}  // namespace brs::test
