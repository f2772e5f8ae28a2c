/*
 * Pins down the behaviour of single object items and of the typed collections that own them, using
 * test classes whose titles, counts and hooks make results easy to compare. The item tests follow
 * identity (GUID, previous GUID, original), the state machine, lookups through relations, and
 * copying, moving and refused deletion. The collection tests cover limits, marks, cursor, filter,
 * and committing and merging changes between collections. Tests build their own collections and
 * models, but the Trashbin and the notification queue are shared. So the Trashbin's count is
 * compared with an earlier reading, and queued notifications are pumped before a recorder is
 * cleared or counted.
 */
#include "OMTestClasses.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <thread>

namespace brs::test {
namespace {

// Accepts only the braced upper-case form with groups of 8-4-4-4-12 hex digits; with four hyphens
// and two braces that makes 38 characters. Lower-case digits fail.
bool IsRegistryGUID(const QString& g)
{
    // Static, so the pattern is built once and reused by later calls.
    static const QRegularExpression form(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    return form.match(g).hasMatch();
}

// Titles in list order, so that one comparison of the joined text checks both the number of items
// and their order.
QStringList Titles(const TTestItems& c)
{
    QStringList t;
    for (int i = 0; i < c.Count(); ++i) t << c.At(i)->FTitle;
    return t;
}

// The same class starts in two different states: an item added by a collection ends as omInserted,
// while one made without a collection stays omCreated.
TEST(ObjectItems, NewItemHasIdentityStateAndDefaults)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    EXPECT_TRUE(IsRegistryGUID(a->GUID())) << a->GUID().toStdString();
    EXPECT_EQ(a->GUID().size(), 38);
    // Until the GUID is first replaced, the previous GUID equals the current one, and the item
    // counts as its own original.
    EXPECT_EQ(a->PreviousGUID(), a->GUID());
    EXPECT_EQ(a->Original(), a);
    EXPECT_EQ(a->GetStateIndex(), -1);
    EXPECT_FALSE(a->Marked());
    EXPECT_EQ(a->State(), omInserted);  // the collection's add
    // No collection owns this item, so the test must free it itself.
    auto* free = NewObject<TTestItem>(nullptr);
    EXPECT_EQ(free->State(), omCreated);
    EXPECT_NE(free->GUID(), a->GUID());
    EXPECT_EQ(free->CreatedAt(), 0);
    Free(free);
}

// Each write moves the current GUID into PreviousGUID, even when the new value is the same: after
// {A}, {B}, {B} the previous value is {B}, and {A} is lost.
TEST(ObjectItems, PreviousGUIDKeepsOnlyTheLastValue)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    const QString created = a->GUID();
    struct Step { const char* set; const char* guid; const char* previous; };
    // A null previous stands for the GUID the item was created with, which is known only at run
    // time.
    const Step steps[] = {{"{A}", "{A}", nullptr}, {"{B}", "{B}", "{A}"}, {"{B}", "{B}", "{B}"}};
    for (const Step& s : steps) {
        a->SetGUID(s.set);
        EXPECT_EQ(a->GUID(), s.guid);
        EXPECT_EQ(a->PreviousGUID(), s.previous ? QString(s.previous) : created);
    }
    // Writing GUID by name (as loading does) goes through the setter too.
    a->SetGUID(created);
    SetPropValue(*a, "GUID", "{LOADED}");
    EXPECT_EQ(a->PreviousGUID(), created);
    EXPECT_EQ(a->GUID(), "{LOADED}");
    // A generated GUID follows the same rule as an assigned one: the value it replaces becomes the
    // previous GUID.
    const QString before = a->GUID();
    a->GetNewGUID();
    EXPECT_EQ(a->PreviousGUID(), before);
    EXPECT_TRUE(IsRegistryGUID(a->GUID()));
}

// The joined names fix the order of the published properties as well as the set, so adding or
// reordering one must be matched here.
TEST(ObjectItems, PublishedPropertiesInOrderWithStoredFlags)
{
    TTestItem item(nullptr);
    QStringList names;
    for (const TPropInfo* p : TXOMObject::StaticClass().Properties()) names << p->Name;
    EXPECT_EQ(names.join(','), "GUID,Name,SourceGUID,TargetGUID,Target2GUID,State,CreatedAt,ModifiedAt,Marked");
    // Marked is published but not stored, and an enumeration value such as State reads back as its
    // name.
    EXPECT_FALSE(GetPropInfo(item, "Marked")->IsStored(item));
    EXPECT_EQ(GetPropValue(item, "State").ToString(), "omCreated");
    EXPECT_EQ(GetPropInfo(item, "CreatedAt")->PropType->Name, "TDateTime");
}

// Each row forces a start state, applies one event and checks the end state. An inserted item
// stays omInserted when changed, and a deleted one stays omDeleted. Commit on a deleted item has
// no row, because that moves the item; the commit test covers it.
TEST(ObjectItems, StateTable)
{
    auto c = Make<TTestItems>();
    auto target = Make<TTestItems>();
    struct Case { TObjectState from; const char* event; TObjectState to; };
    const Case cases[] = {
        {omCreated, "Changed", omUpdated},   {omInserted, "Changed", omInserted}, {omUpdated, "Changed", omUpdated},
        {omDeleted, "Changed", omDeleted},   {omCreated, "MarkDeleted", omDeleted}, {omInserted, "MarkDeleted", omDeleted},
        {omInserted, "Commit", omCreated},   {omUpdated, "Commit", omCreated},     {omCreated, "Commit", omCreated},
        {omCreated, "AssignFromInserted", omInserted}, {omUpdated, "CleanAssignFromCreated", omCreated},
    };
    for (const Case& k : cases) {
        // Empties the list so that the item of the previous row takes no part in this row's
        // commit.
        c->Clear();
        TTestItem* a = c->New();
        // Needed because New leaves the item in omInserted, whatever the row asks for.
        a->SetState(k.from);
        const QString ev = k.event;
        if (ev == "Changed") a->Changed(nullptr, nullptr);
        else if (ev == "MarkDeleted") a->MarkDeleted();
        else if (ev == "Commit") c->CommitChanges(target.get());
        else {
            // The two assign events need a second item as source. Assign takes over omInserted and
            // keeps it, while CleanAssign from an omCreated source ends as omCreated, where a
            // plain Assign would end as omUpdated.
            TTestItem* src = c->New();
            src->SetState(ev == "AssignFromInserted" ? omInserted : omCreated);
            if (ev == "AssignFromInserted") a->Assign(src);
            else a->CleanAssign(src);
        }
        EXPECT_EQ(a->State(), k.to) << k.event << " from " << int(k.from);
    }
    // A changed item is stamped 0 and tells its model.
    TFakeModel model;
    // The model is declared before the collection, so it is destroyed after it; the collection
    // still has to leave the model's register when it goes.
    TTestItems owned({}, &model);
    TTestItem* a = static_cast<TTestItem*>(owned.Add());
    // A non-zero stamp, and a flag reset after the add had set it, make the effect of Changed
    // visible.
    a->SetModifiedAt(5);
    model.Modified = false;
    a->Changed(nullptr, nullptr);
    EXPECT_EQ(a->ModifiedAt(), 0);
    EXPECT_TRUE(model.Modified);
}

// Assign makes the target the same object by identity: it takes the GUID, the values and the
// state, and remembers the source as its original.
TEST(ObjectItems, AssignCopiesIdentityValuesAndOriginal)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    a->SetName("alpha");
    a->FTitle = "Title, with \"quotes\"";
    a->FCount = 7;
    a->FFlags = {tfA, tfC};
    a->FNotes->SetText("line 1\r\nline 2");
    a->SetSourceGUID("{S}");
    // Starting from omCreated is what lets the target end as omUpdated; an omInserted source would
    // pass on omInserted instead.
    a->SetState(omCreated);
    a->SetCreatedAt(3);
    TTestItem* b = c->New();
    const QString bPrevious = b->PreviousGUID();
    b->Assign(a);
    EXPECT_EQ(b->GUID(), a->GUID());
    EXPECT_EQ(b->PreviousGUID(), a->GUID());  // the GUID value written through the engine goes through the setter
    EXPECT_NE(bPrevious, b->PreviousGUID());
    EXPECT_EQ(b->Name(), "alpha");
    EXPECT_EQ(b->FTitle, a->FTitle);
    EXPECT_EQ(b->FCount, 7);
    EXPECT_TRUE(b->FFlags == (TTestFlags{tfA, tfC}));
    EXPECT_EQ(b->FNotes->Text(), a->FNotes->Text());
    EXPECT_NE(b->FNotes, a->FNotes);  // existing objects are assigned, not shared
    EXPECT_EQ(b->SourceGUID(), "{S}");
    EXPECT_EQ(b->Original(), a);
    EXPECT_EQ(b->State(), omUpdated);  // omCreated written, then every written value records a change
    // AssignButGUID keeps the own GUID; PreviousGUID ends as the source's.
    TTestItem* d = c->New();
    const QString own = d->GUID();
    d->AssignButGUID(a);
    EXPECT_EQ(d->GUID(), own);
    EXPECT_EQ(d->PreviousGUID(), a->GUID());
    // Wrong classes are ignored.
    TStringList notAnItem;
    d->Assign(&notAnItem);
    EXPECT_EQ(d->GUID(), own);
}

// The link to the original is weak: freeing the source turns it into null instead of leaving a
// dangling pointer.
TEST(ObjectItems, OriginalDoesNotKeepItsItemAlive)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    TTestItem* b = c->New();
    b->Assign(a);
    ASSERT_EQ(b->Original(), a);
    Free(a);
    EXPECT_EQ(b->Original(), nullptr);
}

// Source looks up the link's SourceGUID in the collection given first to SetRelationClasses. A
// miss must not be remembered, since the wanted item may arrive, or get its GUID, later.
TEST(ObjectItems, RelatedItemsResolveByGUIDAndFailedLookupsAreNotCached)
{
    auto sources = Make<TTestItems>();
    auto links = Make<TTestItems>();
    links->SetRelationClasses(sources.get(), nullptr, nullptr);
    TTestItem* link = links->New();
    link->SetSourceGUID("{LATER}");
    // Nothing has this GUID yet; the same call succeeds below, once an item has been given it.
    EXPECT_EQ(link->Source(), nullptr);
    EXPECT_EQ(link->Target(), nullptr);  // no target class
    TTestItem* s = sources->New();
    s->SetGUID("{LATER}");
    EXPECT_EQ(link->Source(), s);
    QString text;
    link->GetSourceEntryString(text);
    // A resolved relation gives an entry string, and an unresolved one gives an empty string.
    EXPECT_EQ(text, "...");
    link->GetTargetEntryString(text);
    EXPECT_EQ(text, "");
    // A successful lookup must not outlive its item either: once it is freed, Source is null
    // again.
    Free(s);
    EXPECT_EQ(link->Source(), nullptr);
    // An item without a collection has no relation classes to search, so even a filled SourceGUID
    // gives null.
    TTestItem* loose = NewObject<TTestItem>(nullptr);
    loose->SetSourceGUID("{LATER}");
    EXPECT_EQ(loose->Source(), nullptr);
    Free(loose);
}

// Without Force, CopyTo looks for an item with the same GUID and reassigns it; with Force it adds
// another one, so a collection can hold the same GUID twice.
TEST(ObjectItems, CopiesWithAndWithoutForce)
{
    auto src = Make<TTestItems>();
    auto dest = Make<TTestItems>();
    TTestItem* a = src->New();
    a->FTitle = "one";
    a->SetTargetGUID("{T}");
    a->SetState(omCreated);

    TTestItem* copy = static_cast<TTestItem*>(a->CopyTo(dest.get(), false));
    EXPECT_EQ(dest->Count(), 1);
    EXPECT_EQ(copy->GUID(), a->GUID());
    // The copy took over omCreated and then recorded the written values as a change, which gives
    // omUpdated.
    EXPECT_EQ(copy->State(), omUpdated);
    a->FTitle = "two";
    EXPECT_EQ(a->CopyTo(dest.get(), false), copy);  // reused and assigned
    EXPECT_EQ(dest->Count(), 1);
    EXPECT_EQ(copy->FTitle, "two");
    a->CopyTo(dest.get(), true);
    EXPECT_EQ(dest->Count(), 2);
    EXPECT_EQ(dest->At(1)->GUID(), a->GUID());

    // An inserted source gives an inserted copy, because recording a change does not alter
    // omInserted.
    a->SetState(omInserted);
    auto other = Make<TTestItems>();
    EXPECT_EQ(static_cast<TTestItem*>(a->CopyTo(other.get(), false))->State(), omInserted);

    // Light copies carry identity and relations only.
    auto hidden = Make<TTestItems>();
    TTestItem* light = static_cast<TTestItem*>(a->HideTo(hidden.get(), false));
    EXPECT_EQ(light->GUID(), a->GUID());
    EXPECT_EQ(light->TargetGUID(), "{T}");
    EXPECT_EQ(light->Original(), a);
    EXPECT_EQ(light->FTitle, "");
    EXPECT_EQ(light->Name(), "");
    // Unlike CopyTo, a second HideTo without Force returns the existing light copy untouched, so
    // this title survives.
    light->FTitle = "kept";
    EXPECT_EQ(a->HideTo(hidden.get(), false), light);
    EXPECT_EQ(light->FTitle, "kept");
    a->HideTo(hidden.get(), true);
    EXPECT_EQ(hidden->Count(), 2);
}

// A move keeps the object itself and changes only its collection. It flags the new model as
// modified but not the old one, and the old collection's notifier hears of no deletion.
TEST(ObjectItems, MoveToWithAndWithoutForce)
{
    TFakeModel oldModel, newModel;
    TTestItems from({coUseNotification}, &oldModel), to({coUseNotification}, &newModel);
    from.UseNotification = to.UseNotification = true;
    TRecorder fromRec, toRec;
    from.AddNotifier(fromRec.Event());
    to.AddNotifier(toRec.Event());
    TTestItem* a = static_cast<TTestItem*>(from.Add());
    // The insertion from Add is still queued; it is delivered and then cleared, so that later
    // counts concern the move alone.
    ASSERT_TRUE(PumpNotifications());
    fromRec.Received.clear();
    oldModel.Modified = newModel.Modified = false;

    EXPECT_EQ(a->MoveTo(&to, false), a);
    EXPECT_EQ(a->Collection(), &to);
    EXPECT_EQ(from.Count(), 0);
    EXPECT_TRUE(newModel.Modified);
    EXPECT_FALSE(oldModel.Modified);
    ASSERT_TRUE(PumpNotifications());
    EXPECT_EQ(toRec.CountOf(xoInsert), 1);
    EXPECT_EQ(fromRec.CountOf(xoDelete), 0);

    // Onto a collection that already holds the GUID: nothing without Force.
    TTestItem* twin = static_cast<TTestItem*>(from.Add());
    // Gives a second item the GUID that the destination already holds, which makes the unforced
    // move refuse and leave it where it was.
    twin->SetGUID(a->GUID());
    EXPECT_EQ(twin->MoveTo(&to, false), nullptr);
    EXPECT_EQ(twin->Collection(), &from);
    EXPECT_EQ(twin->MoveTo(&to, true), twin);
    EXPECT_EQ(to.Count(), 2);

    // To none (or the Trashbin) frees it.
    EXPECT_EQ(a->MoveTo(nullptr, false), nullptr);
    EXPECT_EQ(to.Count(), 1);
    EXPECT_EQ(twin->MoveTo(Trashbin(), true), nullptr);
    EXPECT_EQ(to.Count(), 0);
    EXPECT_EQ(Trashbin()->IndexOf(twin), -1);
}

// Deletion through Free, DeleteObject or a move to nothing asks the item's integrity rules first.
// A refusal raises before anything is removed or cascaded, so the item stays usable at its place.
TEST(ObjectItems, FreeingAnItemTheRulesRefuseRaisesAndKeepsIt)
{
    auto c = Make<TTestItems>();
    TTestItem* a = c->New();
    a->SetName("locked");
    try {
        Free(a);
        // Ends the test at once if nothing was raised, as the checks below would then use a freed
        // item.
        FAIL() << "no ERIFailed";
    } catch (const ERIFailed& e) {
        EXPECT_EQ(e.Message(), "...: \n\r\n\rReferential integrity violated.\n\r\n\rThere are still related objects "
                               "defined.\n\r\n\r\"items-to-locks\".");
    }
    EXPECT_EQ(c->Count(), 1);
    EXPECT_EQ(c->At(0), a);
    EXPECT_EQ(c->Cascades, 0);
    EXPECT_THROW(c->DeleteObject(a->GUID()), ERIFailed);
    EXPECT_THROW(a->MoveTo(nullptr), ERIFailed);
    EXPECT_EQ(c->Count(), 1);
    QString comment;
    // Changing the item is still allowed while deleting it is refused: the two questions are
    // answered separately.
    EXPECT_TRUE(a->RIUpdateState(comment));
    EXPECT_FALSE(a->RIState(comment));
    // Clear frees it without checks.
    c->Clear();
    EXPECT_EQ(c->Count(), 0);
    TTestItem* b = c->New();
    c->DeleteObject(b->GUID());
    EXPECT_EQ(c->Count(), 0);
    // One cascade in total: it comes from this successful delete, so neither the refused attempts
    // nor Clear ran one.
    EXPECT_EQ(c->Cascades, 1);
}

// Max is the number of items allowed: with 2 the third add raises, with 0 the first one does, and
// a negative value sets no limit.
TEST(TypedCollections, MaxRaisesWithNumberAndMessage)
{
    struct Case { int max; int succeed; };
    for (const Case& k : {Case{2, 2}, Case{0, 0}, Case{-1, 5}}) {
        auto c = Make<TTestItems>();
        c->Max = k.max;
        for (int i = 0; i < k.succeed; ++i) c->Add();
        // Without a limit there is nothing to refuse, so this case ends after its five adds.
        if (k.max < 0) continue;
        EXPECT_TRUE(c->MaxReached());
        try {
            c->Add();
            FAIL() << "no EXOMError at max " << k.max;
        } catch (const EXOMError& e) {
            EXPECT_EQ(e.ErrorNumber, 100);
            EXPECT_EQ(e.Message(), "Test items: Maximum number of objects reached.");
        }
        EXPECT_EQ(c->Count(), k.succeed);
        // The plain add does not check the maximum.
        c->TOMClass::Add();
        EXPECT_EQ(c->Count(), k.succeed + 1);
    }
}

TEST(TypedCollections, AnItemMadeOnAnotherThreadJoinsAsAddWouldHaveMadeIt)
{
    TFakeModel model;
    auto c = Make<TTestItems>(TClassOptions{}, &model);
    c->SetMarked(true);
    TTestItem* made = nullptr;
    // Joined at once, so the item is complete and visible to this thread before it is used.
    std::thread([&] {
        made = new TTestItem(nullptr);
        made->FTitle = QStringLiteral("made");
    }).join();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Collection(), nullptr);
    // Reset so that only AddMade can set the flag again.
    model.Modified = false;
    EXPECT_EQ(c->AddMade(made), made);
    EXPECT_EQ(c->Count(), 1);
    EXPECT_EQ(made->Collection(), c.get());
    EXPECT_EQ(made->State(), omInserted);
    EXPECT_TRUE(made->Marked());
    EXPECT_TRUE(model.Modified);  // its AfterConstruction ran
    EXPECT_FALSE(made->GUID().isEmpty());
    // The comparison also adds a second item to the collection, and the maximum of 2 below relies
    // on that.
    EXPECT_NE(made->GUID(), c->New()->GUID());

    // Refused: an item of another class (deleted), one of another collection (left there), one past the
    // maximum (deleted); the list stays as it was.
    EXPECT_THROW(c->AddMade(new TXOMObject(nullptr)), EConvertError);
    auto other = Make<TTestItems>();
    TTestItem* elsewhere = other->New();
    EXPECT_THROW(c->AddMade(elsewhere), EConvertError);
    EXPECT_EQ(elsewhere->Collection(), other.get());
    EXPECT_EQ(other->Count(), 1);
    c->Max = 2;
    EXPECT_THROW(c->AddMade(new TTestItem(nullptr)), EXOMError);
    EXPECT_EQ(c->Count(), 2);
    // A subclass of the item class joins.
    c->Max = -1;
    EXPECT_NE(c->AddMade(new TTestChild(nullptr)), nullptr);
    EXPECT_EQ(c->Count(), 3);
}

// Mark and UnMark set the collection's own mark as well as its items' and return the new value;
// items added later take it over. MarkAll and UnMarkAll touch the items only, so Marked stays
// false after MarkAll.
TEST(TypedCollections, MarksFollowTheCollection)
{
    TRecorder rec;  // outlives the collection, which tells it xcFree
    auto c = Make<TTestItems>(TClassOptions{coUseNotification});
    c->UseNotification = true;
    c->AddNotifier(rec.Event());
    c->Add();
    c->Add();
    ASSERT_TRUE(PumpNotifications());
    rec.Received.clear();
    EXPECT_TRUE(c->Mark());
    EXPECT_EQ(c->CountMarked(), 2);
    EXPECT_TRUE(c->Add()->Marked());
    EXPECT_FALSE(c->UnMark());
    EXPECT_EQ(c->CountUnMarked(), 3);
    c->MarkAll();
    EXPECT_EQ(c->CountMarked(), 3);
    EXPECT_FALSE(c->Marked());
    c->UnMarkAll();
    EXPECT_EQ(c->CountMarked(), 0);
    // Delivers whatever is still queued; without it a count of zero would prove nothing.
    ASSERT_TRUE(PumpNotifications());
    EXPECT_EQ(rec.CountOf(xoUpdate), 0);  // marks notify nobody
}

TEST(TypedCollections, ExchangeSwapsTwoItems)
{
    struct Case { int a, b; const char* order; };
    // The order of the two indexes does not matter, equal indexes change nothing, and an index
    // outside 0 to 4 leaves the list as it was.
    for (const Case& k : {Case{3, 1, "0,3,2,1,4"}, Case{1, 3, "0,3,2,1,4"}, Case{2, 2, "0,1,2,3,4"},
                          Case{0, 4, "4,1,2,3,0"}, Case{-1, 2, "0,1,2,3,4"}, Case{1, 5, "0,1,2,3,4"}}) {
        auto c = Make<TTestItems>();
        for (int i = 0; i < 5; ++i) c->New()->FTitle = QString::number(i);
        c->Exchange(k.a, k.b);
        EXPECT_EQ(Titles(*c).join(','), k.order) << k.a << "," << k.b;
    }
}

// The cursor starts at -1. The first GetNext treats that as 0 and then steps, so it returns item 1
// and not item 0. At either end the last or first item is returned again.
TEST(TypedCollections, CursorSteps)
{
    auto c = Make<TTestItems>();
    for (int i = 0; i < 3; ++i) c->New()->FTitle = QString::number(i);
    auto title = [](TXOMObject* o) { return o ? static_cast<TTestItem*>(o)->FTitle : QString("none"); };
    EXPECT_EQ(c->Cursor(), -1);
    EXPECT_EQ(title(c->GetNext()), "1");  // a negative cursor starts at 0
    EXPECT_EQ(title(c->GetNext()), "2");
    EXPECT_EQ(title(c->GetNext()), "2");  // the last again
    EXPECT_EQ(title(c->GetLast()), "2");
    EXPECT_EQ(title(c->GetPrevious()), "1");
    EXPECT_EQ(title(c->GetPrevious()), "0");
    EXPECT_EQ(title(c->GetPrevious()), "0");  // the first again
    EXPECT_EQ(title(c->GetFirst()), "0");
    EXPECT_EQ(c->Cursor(), 0);
    // Removing items leaves the cursor where it was; stepping back starts from the last item.
    c->GetLast();
    // The cursor still stands at 2 when one item is left, so GetPrevious must pull it back into
    // range before stepping.
    c->Delete(2);
    c->Delete(1);
    EXPECT_EQ(title(c->GetPrevious()), "0");
    auto empty = Make<TTestItems>();
    // On an empty collection every step gives null and leaves the cursor at -1.
    for (auto step : {&TXOMClass::GetFirst, &TXOMClass::GetLast, &TXOMClass::GetNext, &TXOMClass::GetPrevious}) {
        EXPECT_EQ((empty.get()->*step)(), nullptr);
        EXPECT_EQ(empty->Cursor(), -1);
    }
}

// A filter that lets even titles pass, through the collection's filter hook.
class TEvenItems : public TTestItems {
public:
    using TTestItems::TTestItems;
    // Decides by FCount, not by the title. The cast relies on the collection holding only
    // TTestItem objects.
    bool FilterMatches(TXOMObject* Item) const override { return static_cast<TTestItem*>(Item)->FCount % 2 == 0; }
};

TEST(TypedCollections, FilteredCursorSkipsItemsTheFilterRefuses)
{
    TEvenItems c;
    for (int i = 0; i < 6; ++i) static_cast<TTestItem*>(c.Add())->FCount = i + 1;  // 1..6, even: 2,4,6
    c.Filtered = true;
    // Counts start at 1, so 0 can stand for a null result.
    auto count = [](TXOMObject* o) { return o ? static_cast<TTestItem*>(o)->FCount : 0; };
    EXPECT_EQ(count(c.GetFirst()), 2);
    EXPECT_EQ(count(c.GetNext()), 4);
    EXPECT_EQ(count(c.GetNext()), 6);
    // Here the filtered cursor differs from the plain one, which would return the last item again.
    // That it stayed on 6 shows in the next step back, which gives 4.
    EXPECT_EQ(count(c.GetNext()), 0);  // none; the cursor stays
    EXPECT_EQ(count(c.GetPrevious()), 4);
    EXPECT_EQ(count(c.GetLast()), 6);
}

// Commit settles the source: unchanged items stay, inserted and updated ones are copied to the
// target, and deleted ones are moved there. Of 0,1,2,3 the source keeps 0,2,3, all omCreated, and
// the target receives 1,2,3.
TEST(TypedCollections, CommitChangesCopiesInsertedAndMovesDeleted)
{
    auto c = Make<TTestItems>();
    auto t = Make<TTestItems>();
    const TObjectState states[] = {omCreated, omDeleted, omInserted, omUpdated};
    for (int i = 0; i < 4; ++i) {
        TTestItem* item = c->New();
        item->FTitle = QString::number(i);
        item->SetState(states[i]);
    }
    // Kept to compare addresses later, since a copy would carry the same GUID and title.
    TTestItem* deleted = c->At(1);
    c->CommitChanges(t.get());
    EXPECT_EQ(Titles(*c).join(','), "0,2,3");
    for (int i = 0; i < c->Count(); ++i) EXPECT_EQ(c->At(i)->State(), omCreated);
    EXPECT_EQ(Titles(*t).join(','), "1,2,3");
    EXPECT_EQ(t->At(0), deleted);  // moved, not copied
    EXPECT_EQ(t->At(1)->GUID(), c->At(1)->GUID());

    // Without a target (or into the Trashbin) nothing is copied and the deleted items are freed.
    const int trash = Trashbin()->Count();
    // The cast gives both list entries one type, which the braced list needs. Each round adds one
    // deleted item and must end with the same three items.
    for (TOMClass* target : {static_cast<TOMClass*>(nullptr), Trashbin()}) {
        c->At(0)->SetState(omInserted);
        c->New()->MarkDeleted();
        c->CommitChanges(target);
        EXPECT_EQ(Titles(*c).join(','), "0,2,3");
        EXPECT_EQ(c->At(0)->State(), omCreated);
        EXPECT_EQ(Trashbin()->Count(), trash);
    }
    // Committing into itself changes nothing (and ends).
    c->At(0)->SetState(omInserted);
    c->CommitChanges(c.get());
    EXPECT_EQ(c->Count(), 3);
}

// Items are paired by GUID. An incoming insert is added only if absent, an incoming update
// overwrites only an absent or omCreated local item, and an incoming delete marks only an
// omCreated one. Local changes stay as they are.
TEST(TypedCollections, MergeChangesLetsLocalChangesWin)
{
    // When count is 0 no local item exists, so the expected state and title are not looked at.
    struct Case { TObjectState incoming; int local; TObjectState expectLocal; const char* expectTitle; int count; };
    // local: -1 absent, else the local item's state
    const Case cases[] = {
        {omCreated, -1, omCreated, "", 0},
        {omInserted, -1, omInserted, "incoming", 1},
        {omInserted, omCreated, omCreated, "local", 1},
        {omUpdated, -1, omUpdated, "incoming", 1},
        {omUpdated, omCreated, omUpdated, "incoming", 1},
        {omUpdated, omUpdated, omUpdated, "local", 1},
        {omDeleted, -1, omCreated, "", 0},
        {omDeleted, omCreated, omDeleted, "local", 1},
        {omDeleted, omInserted, omInserted, "local", 1},
    };
    for (const Case& k : cases) {
        auto mine = Make<TTestItems>();
        auto changes = Make<TTestItems>();
        TTestItem* c = changes->New();
        c->FTitle = "incoming";
        c->SetState(k.incoming);
        if (k.local >= 0) {
            TTestItem* e = mine->New();
            e->FTitle = "local";
            // The shared GUID is what makes the merge treat the two as the same item.
            e->SetGUID(c->GUID());
            e->SetState(static_cast<TObjectState>(k.local));
        }
        mine->MergeChanges(changes.get());
        const QString label = QString("%1/%2").arg(int(k.incoming)).arg(k.local);
        ASSERT_EQ(mine->Count(), k.count) << label.toStdString();
        if (k.count) {
            EXPECT_EQ(mine->At(0)->State(), k.expectLocal) << label.toStdString();
            EXPECT_EQ(mine->At(0)->FTitle, k.expectTitle) << label.toStdString();
        }
        // Merging also settles the incoming side: whatever is left there must be omCreated. The
        // loop allows for an empty list.
        for (int i = 0; i < changes->Count(); ++i) EXPECT_EQ(changes->At(i)->State(), omCreated);
    }
    auto mine = Make<TTestItems>();
    // A null source must be accepted and do nothing.
    mine->MergeChanges(nullptr);
}

TEST(TypedCollections, AssignClearAndCopiesBetweenCollections)
{
    TFakeModel model;
    TTestItems src({}, &model);
    for (int i = 0; i < 3; ++i) static_cast<TTestItem*>(src.Add())->FTitle = QString::number(i);
    auto dest = Make<TTestItems>();
    dest->New()->FTitle = "old";
    // Assign replaces the content, so "old" disappears. The items keep their source's GUIDs and
    // the name is copied, but the collection keeps its own GUID.
    dest->Assign(&src);
    EXPECT_EQ(Titles(*dest).join(','), "0,1,2");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(dest->At(i)->GUID(), src.At(i)->GUID());
    EXPECT_EQ(dest->Name(), src.Name());
    EXPECT_NE(dest->GUID(), src.GUID());

    // RemoveDuplicates copies into the target what it lacks; the source is unchanged.
    auto target = Make<TTestItems>();
    // The target already holds item 1, so only 0 and 2 are added and the count becomes 3, not 4.
    src.At(1)->CopyTo(target.get(), true);
    src.RemoveDuplicates(target.get());
    EXPECT_EQ(target->Count(), 3);
    EXPECT_EQ(src.Count(), 3);

    // The service: copy from an item on, move all.
    auto copies = Make<TTestItems>();
    OMService().CopyObjects(&src, copies.get(), src.At(1));
    EXPECT_EQ(Titles(*copies).join(','), "1,2");
    // Copying a collection into itself doubles it from 2 to 4; the copy must not go on to the
    // items it has just appended.
    OMService().CopyObjects(copies.get(), copies.get());
    EXPECT_EQ(copies->Count(), 4);
    auto moved = Make<TTestItems>();
    TTestItem* first = copies->At(0);
    OMService().MoveObjects(copies.get(), moved.get());
    EXPECT_EQ(copies->Count(), 0);
    EXPECT_EQ(moved->At(0), first);
    // Moving to no collection frees the items.
    OMService().MoveObjects(moved.get(), nullptr);
    EXPECT_EQ(moved->Count(), 0);

    // Clear sets the model's modified flag, frees without checks and restores Destroying.
    model.Modified = false;
    // This name makes an ordinary delete raise, so an empty list afterwards shows that Clear
    // skipped the check.
    src.At(0)->SetName("locked");
    src.Clear();
    EXPECT_EQ(src.Count(), 0);
    EXPECT_TRUE(model.Modified);
    EXPECT_FALSE(src.Destroying);
}

// A collection registers with its model when made and leaves it when destroyed. Adding and freeing
// an item each set the model's modified flag, so the flag is reset between the two.
TEST(TypedCollections, ModelRegistrationAndItemHooks)
{
    TFakeModel model;
    {
        auto c = Make<TTestItems>(TClassOptions{}, &model);
        EXPECT_EQ(model.Registered.size(), 1u);
        EXPECT_EQ(c->OwnerModel(), &model);
        model.Modified = false;
        TTestItem* a = c->New();
        EXPECT_TRUE(model.Modified);
        model.Modified = false;
        Free(a);
        EXPECT_TRUE(model.Modified);
    }
    // The inner block has ended the collection's life, while the model is still there to be asked.
    EXPECT_TRUE(model.Registered.empty());
    auto plain = Make<TTestItems>();
    EXPECT_EQ(plain->OwnerModel(), nullptr);
}

}  // namespace
}  // namespace brs::test
