// The catalogue model's label tree and label links over an open catalogue: names of new labels, the name
// test, storing under a parent, ancestors and parent tests, linking and unlinking with sub labels and
// ancestors, the marker, removing a label from a file's item, copies of an item's labels, deleting labels.
#include "CatalogRowsSupport.h"

#include <functional>

namespace brs::test {
namespace {

// Drives a TCatalog model against a real catalogue database and compares what it stored with rows
// read straight from that database. A test seeds labels and items with the base fixture's helpers,
// calls the model, then checks the outcome through Raw, Count or Links as well as the return
// value. Model and data module work on the same catalogue, so a change made through Module or raw
// SQL is visible to the next model call that queries it. Label objects are often built with a GUID
// only, which makes the model look up names and parents in the catalogue instead of in memory.
const QString Persons = catalog_guids::Entities;

// Adds the model on top of the base fixture's catalogue. The model gets Module as a raw pointer,
// so it has to be created after the base set-up and destroyed before the base tear-down.
class CatalogLabelTreeTest : public CatalogRowsTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because Module is handed to the model below.
        CatalogRowsTest::SetUp();
        Catalog.reset(NewObject<TCatalog>(nullptr));
        Catalog->SetDataModule(Module.get());
        Catalog->RefreshCategories();
    }
    void TearDown() override
    {
        // The model goes before the base class tears down, so it never outlives the Module it
        // points to.
        Catalog.reset();
        CatalogRowsTest::TearDown();
    }
    // Persons > Family {F} > Kids {FK} > Anna {FKA}; Family > Parents {FP} > Bert {FPB}; Persons > Work {W};
    // AutoCat > Cameras {AC} (automatic).
    void MakeTree()
    {
        // Parents are written before their children, so no row names a parent that is still to
        // come. The extra "A" on the last row is what sets the automatic label apart from the user
        // labels.
        Label(QStringLiteral("{F}"), Persons, QStringLiteral("Family"));
        Label(QStringLiteral("{FK}"), QStringLiteral("{F}"), QStringLiteral("Kids"));
        Label(QStringLiteral("{FKA}"), QStringLiteral("{FK}"), QStringLiteral("Anna"));
        Label(QStringLiteral("{FP}"), QStringLiteral("{F}"), QStringLiteral("Parents"));
        Label(QStringLiteral("{FPB}"), QStringLiteral("{FP}"), QStringLiteral("Bert"));
        Label(QStringLiteral("{W}"), Persons, QStringLiteral("Work"));
        Label(QStringLiteral("{AC}"), catalog_guids::AutoCatalog, QStringLiteral("Cameras"), QStringLiteral("A"));
    }
    // A label object with only its GUID (not stored).
    TCatalogItemProp* P(const char* GUID) { return NewProp(QString::fromLatin1(GUID)); }
    // An item linked to the labels (by GUID) through the data module.
    TCatalogItem* LinkedItem(const QString& Name, const QStringList& Labels)
    {
        // The links are made through Module and not through Catalog, so a starting state does not
        // depend on the model methods a test examines. An empty list leaves the item with no link
        // at all, while a list with only {AC} also produces the marker, because an automatic label
        // does not count as a user label.
        TCatalogItem* item = StoredItem(Name);
        for (const QString& guid : Labels) Module->AddPropToItem(item, NewProp(guid));
        return item;
    }
    static QStringList Sorted(QStringList List)
    {
        // Works on its own copy, so the caller's list keeps its order. Sorting both sides matters
        // where a query has no ORDER BY and row order is not promised.
        List.sort();
        return List;
    }
    TOwnedPtr<TCatalog> Catalog;
};

// A new name is settled in two steps: first against the stored children of the parent, ignoring
// letter case, then against the labels already in the collection. For Events, "(NEW)" and
// "(NEW)(1)" are stored, so the first label becomes "(NEW)(2)". The second starts from the same
// stored rows, arrives at "(NEW)(2)" again, collides with the first in the collection and becomes
// "(NEW)(2)(1)".
TEST_F(CatalogLabelTreeTest, NewLabelsAreNamedUniquelyAmongTheParentsChildrenAndInTheirCollection)
{
    UseTestLanguage();
    // The seeds sit under different parents, so each case meets only its own. Persons gets none,
    // which is why its first label keeps the plain "(NEW)".
    Label(QStringLiteral("{S1}"), catalog_guids::Places, QStringLiteral("(new)"));
    Label(QStringLiteral("{S2}"), catalog_guids::Events, QStringLiteral("(NEW)"));
    Label(QStringLiteral("{S3}"), catalog_guids::Events, QStringLiteral("(NEW)(1)"));
    Label(QStringLiteral("{S4}"), catalog_guids::Objects, QStringLiteral("(NEW)"));
    const struct {
        const char* Name;
        QString Parent;
        int Count;  // labels added to one fresh collection
        QStringList Names;
    } cases[] = {
        {"two new labels in one collection, nothing stored", Persons, 2, {"(NEW)", "(NEW)(1)"}},
        {"three in one collection without a parent", QString(), 3, {"(NEW)", "(NEW)(1)", "(NEW)(2)"}},
        {"a stored name in another letter case counts", catalog_guids::Places, 1, {"(NEW)(1)"}},
        {"a stored name makes the next free number", catalog_guids::Events, 2, {"(NEW)(2)", "(NEW)(2)(1)"}},
        {"a stored name, then the collection's rule", catalog_guids::Objects, 2, {"(NEW)(1)", "(NEW)(1)(1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh collection per case keeps the numbers used by one case from pushing up those of
        // the next.
        TCatalogItemProps* labels = NewProps();
        QStringList names;
        for (int i = 0; i < c.Count; ++i) names << Catalog->AddPropToProps(labels, c.Parent)->PropName;
        EXPECT_EQ(names, c.Names);
        EXPECT_EQ(labels->Count(), c.Count);
    }
    // The underscore in LIKE stands for exactly one character, so the pattern leaves out the four
    // seeds {S1} to {S4}. Any other row would be a label that AddPropToProps had written, although
    // it should only fill the collection.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE GUID NOT LIKE '{S_}'")), 0) << "nothing stored";
    EXPECT_EQ(Catalog->AddPropToProps(nullptr, Persons), nullptr);
    EXPECT_NO_THROW(Catalog->BuildNewPropNameForProp(nullptr, Persons));
}

// The test for a taken name looks at the direct children of one parent, ignores letter case and
// leaves out the label that is being named. Without that exception, saving a label under its
// unchanged name would be reported as a clash.
TEST_F(CatalogLabelTreeTest, ANameExistsWhenAnotherChildOfTheParentCarriesIt)
{
    TCatalogItemProp* beach = Label(QStringLiteral("{B}"), Persons, QStringLiteral("Beach"));
    // This label exists only in memory. It plays a second label that wants the name {B} already
    // holds.
    TCatalogItemProp* other = NewProp(QStringLiteral("{O}"), QStringLiteral("Beach"));
    Label(QStringLiteral("{D}"), catalog_guids::Places, QStringLiteral("Dunes"));
    // Two siblings whose names differ only in case can both be in the catalogue. Asking on behalf
    // of {D} skips {D} itself but still finds {D2}, so the name counts as taken.
    Label(QStringLiteral("{D2}"), catalog_guids::Places, QStringLiteral("dunes"));
    Label(QStringLiteral("{BC}"), QStringLiteral("{B}"), QStringLiteral("Sand"));
    // The last case passes a new object that carries only the GUID {D}, so leaving out the label
    // itself has to go by GUID and not by object identity.
    const struct {
        const char* Name;
        QString Parent;
        QString Label;
        TCatalogItemProp* Prop;
        bool Exists;
    } cases[] = {
        {"the label itself", Persons, "Beach", beach, false},
        {"the label itself, other case", Persons, "BEACH", beach, false},
        {"another label of the name", Persons, "Beach", other, true},
        {"no label given", Persons, "beach", nullptr, true},
        {"no child of the name", Persons, "Sea", beach, false},
        {"a grandchild does not count", Persons, "Sand", nullptr, false},
        {"under another parent", catalog_guids::Places, "Beach", other, false},
        {"two of the name, one of them itself", catalog_guids::Places, "DUNES", NewProp(QStringLiteral("{D}")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Catalog->IsExistingPropName(c.Parent, c.Label, c.Prop), c.Exists);
    }
}

// Storing writes the label under the given parent and, with the last argument true, goes on into
// SubProps, where each sub label takes the GUID of the label that holds it as its parent. A label
// offered its own GUID as parent is refused together with its whole subtree, since such a row
// would close a loop.
TEST_F(CatalogLabelTreeTest, ALabelIsStoredWithItsSubLabelsDepthFirstAndNeverUnderItself)
{
    TCatalogItemProps* labels = NewProps();
    TCatalogItemProp* top = labels->Add();
    top->SetGUID(QStringLiteral("{T}"));
    top->PropName = QStringLiteral("Top");
    TCatalogItemProp* child = top->SubProps()->Add();
    child->SetGUID(QStringLiteral("{TC}"));
    child->PropName = QStringLiteral("Child");
    TCatalogItemProp* grandchild = child->SubProps()->Add();
    grandchild->SetGUID(QStringLiteral("{TCG}"));
    grandchild->PropName = QStringLiteral("Grandchild");

    Catalog->StorePropToDatabase(top, QStringLiteral("{t}"), true);  // its own GUID in another case
    Catalog->StorePropToDatabase(nullptr, Persons, true);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE GUID LIKE '{T%'")), 0);
    // Without sub labels only Top is written, although Child and Grandchild hang below it in
    // memory.
    Catalog->StorePropToDatabase(top, Persons, false);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, ParentGUID, PropName FROM kvProp WHERE GUID LIKE '{T%'")),
              QStringList{QStringLiteral("{T}|%1|Top").arg(Persons)});
    // Top is already stored at this point. The result still has a single {T} row, so a second
    // store updates by GUID and does not add a duplicate.
    Catalog->StorePropToDatabase(top, Persons, true);
    EXPECT_EQ(Sorted(Raw->Rows(QStringLiteral("SELECT GUID, ParentGUID, PropName FROM kvProp WHERE GUID LIKE '{T%'"))),
              Sorted(QStringList{QStringLiteral("{T}|%1|Top").arg(Persons), QStringLiteral("{TC}|{T}|Child"),
                           QStringLiteral("{TCG}|{TC}|Grandchild")}));

    // Read back as a tree, and found in memory once in a category.
    TCatalogItemProps* read = NewProps();
    // The recursive read returns only Top at the first level, because the other two rows name {T}
    // and {TC} as their parents and end up inside SubProps.
    Catalog->EnumPropsForParent(Persons, read, true);
    ASSERT_EQ(read->Count(), 1);
    ASSERT_EQ(read->Items(0)->SubProps()->Count(), 1);
    ASSERT_EQ(read->Items(0)->SubProps()->Items(0)->SubProps()->Count(), 1);
    EXPECT_EQ(read->Items(0)->SubProps()->Items(0)->SubProps()->Items(0)->PropName, QStringLiteral("Grandchild"));
    // FindPropByGUID with a GUID alone searches the collections held by the model, so the category
    // has to be loaded before {TCG} can be found three levels down.
    Catalog->EnumPropsForParent(Persons, Catalog->Entities(), true);
    EXPECT_EQ(Catalog->FindPropByGUID(QStringLiteral("{TCG}"))->PropName, QStringLiteral("Grandchild"));
    EXPECT_EQ(Catalog->FindPropByGUID(QStringLiteral("{none}")), nullptr);
    EXPECT_EQ(Catalog->PropHasSubs(top), 1);
    EXPECT_TRUE(Catalog->PropsHasSubs(Catalog->Entities()));
    // Nothing was loaded into Places, and an empty collection has no sub labels.
    EXPECT_FALSE(Catalog->PropsHasSubs(Catalog->Places()));
}

// The limit is 255 characters inclusive: 255 is stored in full and 256 is refused. A refused name
// is neither cut short nor written, and the user gets exactly one error dialog.
TEST_F(CatalogLabelTreeTest, ANameLongerThanTheColumnIsRefusedAndTheUserToldOnceForTheTree)
{
    const struct {
        int Length;
        bool Stored;
    } cases[] = {{1, true}, {254, true}, {255, true}, {256, false}, {10000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length);
        // Requests collects dialogs across calls, so it is emptied per case to make the count
        // below belong to this label alone.
        Dialogs.Requests.clear();
        TCatalogItemProp* label = NewProp(QStringLiteral("{N%1}").arg(c.Length), QString(c.Length, QLatin1Char('n')));
        Catalog->StorePropToDatabase(label, Persons, true);
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE GUID = '%1'").arg(label->GUID())), c.Stored ? 1 : 0);
        if (c.Stored) {
            EXPECT_TRUE(Dialogs.Requests.empty());
            // The stored length is compared as well, since a silently shortened name would still
            // pass the row count.
            EXPECT_EQ(Raw->Value(QStringLiteral("SELECT length(PropName) FROM kvProp WHERE GUID = '%1'").arg(label->GUID())),
                      QString::number(c.Length));
        } else {
            ASSERT_EQ(Dialogs.Requests.size(), 1u);
            EXPECT_TRUE(Dialogs.Requests[0].Message.contains(QStringLiteral("longer than 255 characters")))
                << Dialogs.Requests[0].Message.toStdString();
            EXPECT_EQ(Dialogs.Requests[0].DlgType, mtError);
        }
    }
    // A renamed label keeps its old name in the catalogue.
    TCatalogItemProp* renamed = Label(QStringLiteral("{R}"), Persons, QStringLiteral("Short"));
    // One character over the limit. The row exists already, so a refusal has to leave the old name
    // untouched instead of blanking or truncating it.
    renamed->PropName = QString(256, QLatin1Char('r'));
    Catalog->StorePropToDatabase(renamed, Persons, false);
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT PropName FROM kvProp WHERE GUID = '{R}'")), QStringLiteral("Short"));
}

// With the file locked, none of the four labels can be written. The failure is reported once,
// under the name of the label the call started from, and not again for each sub label.
TEST_F(CatalogLabelTreeTest, ALabelTheLockedFileDoesNotTakeIsReportedOnceForItsTree)
{
    // The time-out is written before the catalogue is opened again, so that the new connection can
    // take it up and the wait on the lock stays short.
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("CommandTimeOut"), 1);
    ASSERT_TRUE(Module->ConnectDatabase(DefaultCatalogFileName()));
    TCatalogItemProps* labels = NewProps();
    TCatalogItemProp* top = labels->Add();
    top->SetGUID(QStringLiteral("{T}"));
    top->PropName = QStringLiteral("Top");
    for (const char* guid : {"{T1}", "{T2}", "{T3}"}) {
        TCatalogItemProp* sub = top->SubProps()->Add();
        sub->SetGUID(QString::fromLatin1(guid));
        sub->PropName = QString::fromLatin1(guid);
    }
    RawDb other(DefaultCatalogFileName());
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything. The model's
    // connection can then not write until this one ends its transaction.
    ASSERT_TRUE(other.Exec(QStringLiteral("BEGIN IMMEDIATE")));
    Dialogs.Requests.clear();
    Catalog->StorePropToDatabase(top, Persons, true);
    // The lock is released before the rows are counted. The rollback has nothing to undo, so a {T
    // row found below could only come from the model.
    ASSERT_TRUE(other.Exec(QStringLiteral("ROLLBACK")));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE GUID LIKE '{T%'")), 0);
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_TRUE(Dialogs.Requests[0].Message.startsWith(QStringLiteral("The label \"Top\" could not be stored in the catalog:")))
        << Dialogs.Requests[0].Message.toStdString();
    EXPECT_TRUE(Dialogs.Requests[0].Message.contains(QStringLiteral("locked"))) << Dialogs.Requests[0].Message.toStdString();
    // Once the file is free the same call stores the tree without a word.
    Dialogs.Requests.clear();
    Catalog->StorePropToDatabase(top, Persons, true);
    // Top and its three sub labels make four. The failed attempt left nothing behind that hinders
    // the second one.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE GUID LIKE '{T%'")), 4);
    EXPECT_TRUE(Dialogs.Requests.empty());
}

// An item counts as uncatalogued when it has no user label, whether it has no link at all, only an
// automatic label, or the marker. Counting marker links alone would miss the imported items, which
// have none.
TEST_F(CatalogLabelTreeTest, UncatalogedCountsAndListsEveryItemWithoutAUserLabelHoweverItCame)
{
    MakeTree();
    // Imported outside the watched folders: no link to the marker is made.
    std::vector<TCatalogItem*> items;
    for (int i = 0; i < 196; ++i) items.push_back(StoredItem(QStringLiteral("import/p%1.jpg").arg(i)));
    // Confirms the starting state: the 196 items were stored without a single link, so the next
    // count cannot rest on marker links.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition")), 0);
    EXPECT_EQ(Module->CountUnproppedPhotos(), 196);
    Module->AddPropToItem(items[0], P("{W}"));    // a user label
    Module->AddPropToItem(items[1], P("{AC}"));   // an automatic label only: still uncatalogued
    Module->AddPropToItem(items[2], P("{FKA}"));
    Module->RemovePropFromItem(items[2], P("{FKA}"));  // left bare again: linked to the marker
    // Of the three items touched, only items[0] ends with a user label, so 196 becomes 195.
    // items[1] has just an automatic label and items[2] lost its label again.
    EXPECT_EQ(Module->CountUnproppedPhotos(), 195);
    TCatalogItems* listed = NewItems();
    Catalog->EnumPhotosWithoutProp(listed, true);
    EXPECT_EQ(listed->Count(), 195);
    QStringList expected;
    // Starts at 1 to leave out items[0], the one with the user label.
    for (size_t i = 1; i < items.size(); ++i) expected << items[i]->GUID();
    expected.sort();
    EXPECT_EQ(Guids(listed), expected);
    // Another user's items are not the current user's uncatalogued ones.
    Raw->Exec(QStringLiteral("UPDATE kvCatalogItem SET UserGUID = '{OTHER}' WHERE GUID = '%1'").arg(items[5]->GUID()));
    // items[5] had no label and was among the 195, so giving it to another user lowers the count
    // by one.
    EXPECT_EQ(Module->CountUnproppedPhotos(), 194);
}

// The walk follows ParentGUID upwards and lists the nearest parent first, so the category comes
// last and is also what TopParentGUIDForProp returns. For {FKA} that gives {FK}, {F}, Persons. A
// GUID without a row has no ancestors and an empty top parent.
TEST_F(CatalogLabelTreeTest, AncestorsRunFromTheParentToTheCategory)
{
    MakeTree();
    const struct {
        const char* Label;
        QStringList Ancestors;
    } cases[] = {
        {"{F}", {Persons}},
        {"{FKA}", {"{FK}", "{F}", Persons}},
        {"{AC}", {catalog_guids::AutoCatalog}},
        {"{none}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TStringList guids;
        // An entry put in beforehand shows that the method appends to the caller's list and does
        // not clear it.
        guids.Add(QStringLiteral("kept"));
        Catalog->EnumParentGUIDsForProp(P(c.Label), &guids);
        EXPECT_EQ(guids.Text().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts),
                  QStringList{"kept"} + c.Ancestors);
        EXPECT_EQ(Catalog->TopParentGUIDForProp(P(c.Label)), c.Ancestors.isEmpty() ? QString() : c.Ancestors.last());
    }
    // A label counts as a child of its own GUID, even when not recursive and in another letter
    // case. Beyond that, the plain test reaches only the direct parent, and the recursive one goes
    // up to the category but never down or sideways.
    const struct {
        const char* Name;
        TCatalogItemProp* Prop;
        QString GUID;
        bool Recursive;
        bool Child;
    } children[] = {
        {"its own GUID", P("{FKA}"), "{fka}", false, true},
        {"its parent", P("{FKA}"), "{FK}", false, true},
        {"its grandparent, not recursive", P("{FKA}"), "{F}", false, false},
        {"its grandparent, recursive", P("{FKA}"), "{F}", true, true},
        {"its category, recursive", P("{FKA}"), Persons, true, true},
        {"a sibling's subtree", P("{FKA}"), "{FP}", true, false},
        {"its child", P("{FK}"), "{FKA}", true, false},
        {"no label", nullptr, "{F}", true, false},
    };
    for (const auto& c : children) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Catalog->PropIsChildOf(c.Prop, c.GUID, c.Recursive), c.Child);
    }
    // {F} is the grandparent of {FKA}, so this test takes in the whole line of ancestors and not
    // just the direct parent.
    EXPECT_TRUE(Catalog->PropIsParentOf(P("{F}"), P("{FKA}")));
    EXPECT_FALSE(Catalog->PropIsParentOf(P("{FKA}"), P("{F}")));
    EXPECT_FALSE(Catalog->PropIsParentOf(P("{W}"), P("{FKA}")));
    EXPECT_FALSE(Catalog->PropIsParentOf(nullptr, P("{FKA}")));
    EXPECT_EQ(Catalog->PropParentGUID(P("{FKA}")), QStringLiteral("{FK}"));
}

// A chain of exactly MaxLabelDepth labels must work in full, and a longer one must raise an error.
// Returning a shortened result would let a link or unlink act on only part of the line.
TEST_F(CatalogLabelTreeTest, AChainOfLabelsDeeperThanTheCapStopsEveryWalkWithAnError)
{
    // Persons > {L1} > {L2} > ... > {Ln}, written as an older or damaged catalogue could hold it.
    const auto chain = [&](int Depth) {
        Raw->Exec(QStringLiteral("DELETE FROM kvProp WHERE GUID LIKE '{L%'"));
        Raw->Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                                 " INSERT INTO kvProp (GUID, ParentGUID, PropName) SELECT '{L' || i || '}', CASE i WHEN 1"
                                 " THEN '%2' ELSE '{L' || (i - 1) || '}' END, 'Level ' || i FROM n")
                      .arg(Depth)
                      .arg(Persons));
    };
    const QString deepest = QStringLiteral("{L%1}").arg(MaxLabelDepth);
    chain(MaxLabelDepth);
    TOwnedPtr<TCatalogItemProps> tree(NewObject<TCatalogItemProps>(QString()));
    Catalog->EnumPropsForParent(Persons, tree.get(), true);
    int depth = 0;
    // Each level of the chain holds one label, so stepping into the last one until a level is
    // empty counts the depth.
    for (TCatalogItemProps* level = tree.get(); level->Count() > 0; level = level->Items(level->Count() - 1)->SubProps())
        ++depth;
    EXPECT_EQ(depth, MaxLabelDepth);
    // The deepest label has MaxLabelDepth - 1 labels above it plus the category, which makes
    // MaxLabelDepth. Downwards from {L1} there is no category to count, hence one less.
    EXPECT_EQ(Module->AncestorGUIDs(deepest).size(), MaxLabelDepth);
    EXPECT_EQ(Module->DescendantGUIDs(QStringLiteral("{L1}")).size(), MaxLabelDepth - 1);
    TCatalogItem* item = StoredItem(QStringLiteral("deep.jpg"));
    Catalog->AddPropToItem(item, P(qPrintable(deepest)), false, true);
    // The label and the labels above it are linked, but the category is not, so the number is
    // again MaxLabelDepth.
    EXPECT_EQ(Links(item).size(), MaxLabelDepth);

    chain(5000);
    const QString beyond = QStringLiteral("{L5000}");
    // Taken after the chain was replaced and before the failing calls, to compare with at the end.
    const QStringList links = Links(item);
    tree.reset(NewObject<TCatalogItemProps>(QString()));
    EXPECT_THROW(Catalog->EnumPropsForParent(Persons, tree.get(), true), ECatalogError);
    EXPECT_THROW(Module->AncestorGUIDs(beyond), ECatalogError);
    EXPECT_THROW(Module->DescendantGUIDs(QStringLiteral("{L1}")), ECatalogError);
    EXPECT_THROW(Catalog->AddPropToItem(item, P("{L5000}"), false, true), ECatalogError);
    EXPECT_THROW(Catalog->RemovePropFromItem(item, P("{L1}"), true, false), ECatalogError);
    // Both the link and the unlink failed during the walk, so the item must still have the links
    // it had before, with none added or removed.
    EXPECT_EQ(Links(item), links);
}

// The first flag takes in the labels below, the second those above. In the unlink case with both
// flags, {FKA} leads up to {FK} and {F}, and the labels below these go too, so {FP} and {FPB}
// vanish although they lie on another branch. The result of AddPropToItem is no count of links: it
// is 1 where three links are made, and 0 for the marker even though that changes the links.
TEST_F(CatalogLabelTreeTest, LinksFollowSubLabelsAncestorsAndTheMarker)
{
    MakeTree();
    const QStringList all{"{F}", "{FK}", "{FKA}", "{FP}", "{FPB}", "{W}", "{AC}"};
    const struct {
        const char* Name;
        QStringList Before;
        std::function<void(TCatalogItem*)> Change;
        QStringList After;
    } cases[] = {
        {"a label with its ancestors", {},
         [&](TCatalogItem* i) { EXPECT_EQ(Catalog->AddPropToItem(i, P("{FKA}"), false, true), 1); },
         {"{F}", "{FK}", "{FKA}"}},
        {"a label with its children", {"{W}"},
         [&](TCatalogItem* i) { EXPECT_EQ(Catalog->AddPropToItem(i, P("{FK}"), true, false), 1); },
         {"{FK}", "{FKA}", "{W}"}},
        {"the marker takes the user labels, automatic ones stay", {"{F}", "{FK}", "{W}", "{AC}"},
         [&](TCatalogItem* i) { EXPECT_EQ(Catalog->AddPropToItem(i, P("{E117E627-BA82-4700-9907-18BF4639A346}"), true, true), 0); },
         {"{AC}", Marker}},
        {"no label", {"{W}"}, [&](TCatalogItem* i) { EXPECT_EQ(Catalog->AddPropToItem(i, nullptr, true, true), 0); },
         {"{W}"}},
        {"a grandchild with both flags unlinks the grandparent's subtree", all,
         [&](TCatalogItem* i) { EXPECT_TRUE(Catalog->RemovePropFromItem(i, P("{FKA}"), true, true)); },
         {"{AC}", "{W}"}},
        {"a grandchild with its ancestors only", all,
         [&](TCatalogItem* i) { EXPECT_TRUE(Catalog->RemovePropFromItem(i, P("{FKA}"), false, true)); },
         {"{AC}", "{FP}", "{FPB}", "{W}"}},
        {"a label with its children only", all,
         [&](TCatalogItem* i) { EXPECT_TRUE(Catalog->RemovePropFromItem(i, P("{F}"), true, false)); },
         {"{AC}", "{W}"}},
        {"the last user label gives the marker", {"{FP}", "{AC}"},
         [&](TCatalogItem* i) { EXPECT_TRUE(Catalog->RemovePropFromItem(i, P("{FP}"), true, true)); },
         {"{AC}", Marker}},
        {"no label to unlink", {"{W}"},
         [&](TCatalogItem* i) { EXPECT_FALSE(Catalog->RemovePropFromItem(i, nullptr, true, true)); }, {"{W}"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case gets an item of its own, so links left by one case cannot affect the next.
        TCatalogItem* item = LinkedItem(QStringLiteral("l%1.jpg").arg(++n), c.Before);
        c.Change(item);
        EXPECT_EQ(Links(item), Sorted(c.After));
    }
    EXPECT_EQ(Catalog->AddPropToItem(nullptr, P("{W}"), false, false), 0);
    EXPECT_FALSE(Catalog->RemovePropFromItem(nullptr, P("{W}"), false, false));
    EXPECT_EQ(OrphanLinks(), 0);
}

// Taking the marker off an item without a user label removes the item's entry from the catalogue,
// along with its remaining links. Taking off another label keeps the entry, and the marker is
// added if no user label is left: {W} and {AC} without {W} become {AC} and the marker.
TEST_F(CatalogLabelTreeTest, RemovingALabelFromAFilesItemDeletesTheEntryOnlyForTheMarkerOfABareItem)
{
    MakeTree();
    TOwnedPtr<TCatalogItemProp> marker(NewObject<TCatalogItemProp>(nullptr));
    // The marker is filled in from the catalogue, and the cases that pass it depend on it, so the
    // test stops here if it cannot be had.
    ASSERT_TRUE(Catalog->EnumUnproppedLabel(marker.get()));
    const struct {
        const char* Name;
        QStringList Before;
        TCatalogItemProp* Remove;
        bool Kept;
        QStringList After;
    } cases[] = {
        {"the marker of an item with only automatic labels", {"{AC}"}, marker.get(), false, {}},
        {"the marker of an item with nothing else", {}, marker.get(), false, {}},
        {"a user label leaves the marker", {"{W}", "{AC}"}, P("{W}"), true, {"{AC}", Marker}},
        {"an automatic label of a labelled item", {"{W}", "{AC}"}, P("{AC}"), true, {"{W}"}},
        {"no label", {"{W}"}, nullptr, true, {"{W}"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogItem* item = LinkedItem(QStringLiteral("r%1.jpg").arg(++n), c.Before);
        // LinkedItem makes no link for an empty list, so the marker has to be set explicitly for
        // the case that removes it.
        if (c.Before.isEmpty()) Module->ResetToUnpropped(item);
        // The item is named by its key and not by the object, so the model has to find the stored
        // entry itself.
        Catalog->RemoveProp(item->Key(), c.Remove);
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE GUID = '%1'").arg(item->GUID())),
                  c.Kept ? 1 : 0);
        EXPECT_EQ(Links(item), Sorted(c.After));
    }
    // A file that is no item changes nothing.
    TCatalogItem* stranger = NewItem(PutFile(QStringLiteral("stranger.jpg")));
    EXPECT_NO_THROW(Catalog->RemoveProp(stranger->Key(), marker.get()));
    EXPECT_EQ(OrphanLinks(), 0);
}

// Copying adds the source's labels to those the target already has and replaces none. A source
// without any link gives false, whereas a source with labels gives true even if the target gains
// nothing.
TEST_F(CatalogLabelTreeTest, LabelsOfAnItemAreListedTestedAndCopied)
{
    MakeTree();
    TCatalogItem* source = LinkedItem(QStringLiteral("s.jpg"), {"{FK}", "{AC}"});
    TCatalogItem* target = LinkedItem(QStringLiteral("t.jpg"), {"{W}"});
    TCatalogItem* bare = StoredItem(QStringLiteral("b.jpg"));
    EXPECT_TRUE(Catalog->CopyItemLabels(source, target));
    EXPECT_EQ(Links(target), Sorted({"{AC}", "{FK}", "{W}"}));
    EXPECT_FALSE(Catalog->CopyItemLabels(bare, target));
    // The marker goes along to an item that stays without a user label, never to a labelled one.
    TCatalogItem* unlabelled = LinkedItem(QStringLiteral("u.jpg"), {"{AC}"});
    ASSERT_EQ(Links(unlabelled), Sorted({"{AC}", Marker}));
    TCatalogItem* empty = StoredItem(QStringLiteral("e.jpg"));
    EXPECT_TRUE(Catalog->CopyItemLabels(unlabelled, empty));
    EXPECT_EQ(Links(empty), Sorted({"{AC}", Marker}));
    EXPECT_TRUE(Catalog->CopyItemLabels(unlabelled, target));
    // {AC} was there already and the marker is held back because the target has user labels, so
    // the links stay as they were.
    EXPECT_EQ(Links(target), Sorted({"{AC}", "{FK}", "{W}"}));
    EXPECT_FALSE(Catalog->CopyItemLabels(nullptr, target));
    EXPECT_FALSE(Catalog->CopyItemLabels(source, nullptr));

    Catalog->EnumDefinitionForItem(source);
    QStringList definition;
    for (int i = 0; i < source->Definition()->Count(); ++i) definition << source->Definition()->Items(i)->GUID();
    EXPECT_EQ(Sorted(definition), Sorted({"{AC}", "{FK}"}));

    TCatalogItemProps* user = NewProps();
    // With both flags false only the user label comes back, and the automatic {AC} is left out.
    Catalog->EnumPropsForItem(source, user, false, false);
    ASSERT_EQ(user->Count(), 1);
    EXPECT_EQ(user->Items(0)->PropName, QStringLiteral("Kids"));

    EXPECT_TRUE(Catalog->ItemHasProp(source, P("{FK}")));
    // Only a direct link counts. {F} is the parent of the linked {FK}, but it is not linked
    // itself.
    EXPECT_FALSE(Catalog->ItemHasProp(source, P("{F}")));
    EXPECT_FALSE(Catalog->ItemHasProp(nullptr, P("{FK}")));
    // Starts with a GUID that matches nothing, so the check on {AC} proves that the lookup filled
    // the object.
    TCatalogItemProp* found = P("{x}");
    EXPECT_TRUE(Catalog->FindPropForItem(source, P("{AC}"), found));
    EXPECT_EQ(found->GUID(), QStringLiteral("{AC}"));
    EXPECT_FALSE(Catalog->FindPropForItem(source, P("{W}"), found));
    EXPECT_FALSE(Catalog->FindPropForItem(source, P("{AC}"), nullptr));
    EXPECT_TRUE(Catalog->IsItemPropped(source));
    EXPECT_FALSE(Catalog->IsItemPropped(bare));

    // The type test looks at the top labels held in memory.
    EXPECT_FALSE(Catalog->ItemHasType(target, citEntity));
    Catalog->EnumPropsForParent(Persons, Catalog->Entities(), false);
    EXPECT_TRUE(Catalog->ItemHasType(target, citEntity));
    EXPECT_FALSE(Catalog->ItemHasType(source, citEntity)) << "Kids is no top label";
    EXPECT_FALSE(Catalog->ItemHasType(target, citPlaces));
}

// Deleting a label takes its whole subtree and the links to it. An item that loses its last user
// label this way gets the marker, while one that still has another user label does not.
TEST_F(CatalogLabelTreeTest, DeletingLabelsMarksTheirCollectionAndTheItemsLeftBare)
{
    MakeTree();
    TCatalogItem* item = LinkedItem(QStringLiteral("d.jpg"), {"{FKA}"});
    TCatalogItem* other = LinkedItem(QStringLiteral("o.jpg"), {"{FP}", "{W}"});
    Catalog->EnumPropsForParent(Persons, Catalog->Entities(), false);
    TCatalogItemProp* family = Catalog->Entities()->FindPropByGUID(QStringLiteral("{F}"), false);
    ASSERT_NE(family, nullptr);
    // Cleared after loading, so that the flag found set below can only come from the deletion.
    Catalog->Entities()->Changed = false;
    Catalog->DeleteProp(family);
    EXPECT_TRUE(Catalog->Entities()->Changed);
    EXPECT_EQ(Catalog->Entities()->FindPropByGUID(QStringLiteral("{F}"), false), nullptr);
    // The pattern covers {F}, {FK}, {FKA}, {FP} and {FPB}, so the sub labels are gone too,
    // although only the first level was loaded into memory.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID FROM kvProp WHERE GUID LIKE '{F%' ")), QStringList());
    EXPECT_EQ(Links(item), QStringList{Marker});
    // This item lost {FP} but keeps {W}, so no marker is added.
    EXPECT_EQ(Links(other), QStringList{"{W}"});
    EXPECT_NO_THROW(Catalog->DeleteProp(nullptr));

    // The time line with what lies below it.
    TOwnedPtr<TCatalogItemProp> timeLine(NewObject<TCatalogItemProp>(nullptr));
    ASSERT_TRUE(Module->EnumAutoRoot(catalog_guids::TimeLine, timeLine.get()));
    Label(QStringLiteral("{Y}"), catalog_guids::TimeLine, QStringLiteral("2005"), QStringLiteral("A"));
    TCatalogItem* dated = LinkedItem(QStringLiteral("t.jpg"), {"{Y}"});
    Catalog->DeleteTimeLine();
    // Covers the root as well as the year label below it. Neither may remain.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE GUID IN ('%1', '{Y}')").arg(catalog_guids::TimeLine)), 0);
    EXPECT_EQ(Links(dated), QStringList{Marker});
    // The root no longer exists, and a second call has to cope with that.
    EXPECT_NO_THROW(Catalog->DeleteTimeLine());
    EXPECT_EQ(OrphanLinks(), 0);
}

// The bulk calls reach their items through a temporary list, so the list has to be stored before
// them and removed afterwards. The marker rule holds here too: losing {W} leaves {AC} and the
// marker.
TEST_F(CatalogLabelTreeTest, ManyItemsAreLinkedAndUnlinkedThroughTheirTemporaryList)
{
    MakeTree();
    TCatalogItems* items = NewItems();
    for (const char* name : {"m1.jpg", "m2.jpg"}) {
        TCatalogItem* stored = LinkedItem(QString::fromLatin1(name), {"{AC}"});
        // The collection gets entries with only the GUID of the stored items, which is enough for
        // the bulk calls to reach the right rows.
        items->Add()->SetGUID(stored->GUID());
    }
    TCatalogItem* outside = LinkedItem(QStringLiteral("m3.jpg"), {"{W}"});
    Catalog->StoreItemsToTempList(items);
    Catalog->AddPropToItems(items, P("{W}"));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Links(items->Items(i)), Sorted({"{AC}", "{W}"}));
    Catalog->DeletePropFromItems(items, P("{W}"));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(Links(items->Items(i)), Sorted({"{AC}", Marker}));
    // This item also has {W} but was not put on the list, so the bulk removal must pass it by.
    EXPECT_EQ(Links(outside), QStringList{"{W}"});
    Catalog->RemoveItemsFromTempList(items);
    EXPECT_NO_THROW(Catalog->AddPropToItems(nullptr, P("{W}")));
    EXPECT_NO_THROW(Catalog->DeletePropFromItems(nullptr, P("{W}")));
}

// Without a data module, an operation that needs the catalogue raises ECatalogError instead of
// returning an ordinary result such as 0 or false, which a caller could take for a real answer.
TEST_F(CatalogLabelTreeTest, WithoutADataModuleTheLabelOperationsRaiseTheNoCatalogueError)
{
    Catalog->SetDataModule(nullptr);
    TCatalogItem* item = NewItem(QStringLiteral("/a.jpg"));
    EXPECT_THROW(Catalog->AddPropToItem(item, P("{W}"), false, false), ECatalogError);
    EXPECT_THROW(Catalog->IsExistingPropName(Persons, QStringLiteral("a"), nullptr), ECatalogError);
    EXPECT_THROW(Catalog->AddPropToProps(NewProps(), Persons), ECatalogError);
    // Nil arguments answer before the data module is needed.
    EXPECT_EQ(Catalog->AddPropToItem(nullptr, P("{W}"), false, false), 0);
    EXPECT_EQ(Catalog->PropHasSubs(nullptr), 0);
}

}  // namespace
}  // namespace brs::test
