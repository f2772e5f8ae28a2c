// Relations between collections of a model: integrity rules on freeing, the relation registry, the link
// queries of the object service, and relations whose classes or links go away first.
#include "OMTestClasses.h"

#include <gtest/gtest.h>

namespace brs::test {

// Two collections A and B with relation support and the relation "A to B" between them.
class TLinkModel : public TXOMModel {
    BRS_CLASS(TLinkModel, TXOMModel)
public:
    explicit TLinkModel(TComponent* Owner = nullptr) : TXOMModel(Owner) {}
    // The relation goes before the two collections it connects. A test that frees one of the three
    // early must use FreeAndNil, so that this destructor meets null and not a stale pointer.
    ~TLinkModel() override
    {
        Free(Links);
        Free(B);
        Free(A);
    }
    // Member initialisers run in the order of declaration, after the TXOMModel base is complete,
    // so each object can take the model as its owner.
    TXOMClass* A = NewObject<TXOMClass>(&TTestItem::StaticClass(), "A", TClassOptions{coUseRelationships, coUseNotification}, this);
    TXOMClass* B = NewObject<TXOMClass>(&TTestItem::StaticClass(), "B", TClassOptions{coUseRelationships, coUseNotification}, this);
    // Only created here: the relation connects nothing until a test calls Define with the two
    // classes and the rules.
    TXOMRelation* Links =
        NewObject<TXOMRelation>(&TXOMObject::StaticClass(), "A to B", "owns", "is owned by", static_cast<TPersistent*>(this));

    // The static_cast holds only for collections created with TTestItem as their item class, as A
    // and B are; Links creates plain TXOMObject items.
    TXOMObject* New(TXOMClass* c, const char* title)
    {
        auto* item = static_cast<TTestItem*>(c->Add());
        item->FTitle = title;
        return item;
    }
    TXOMObject* Link(TXOMObject* source, TXOMObject* target, TXOMObject* target2 = nullptr)
    {
        TXOMObject* link = Links->Add();
        link->SetReferences(source, target, target2);
        return link;
    }
};

BRS_PUBLISHED(TLinkModel)

namespace {

// The dynamic_cast yields null for a null pointer as well as for an object of another class, so
// both show as "-".
QString TitleOf(TOMObject* o)
{
    auto* t = dynamic_cast<TTestItem*>(o);
    return t ? t->FTitle : QStringLiteral("-");
}

// Keeps the order of the collection, so comparing the result also checks the order in which a
// query delivered its items.
QStringList Titles(const TOMClass& c)
{
    QStringList t;
    for (int i = 0; i < c.Count(); ++i) t << TitleOf(c.GetItem(i));
    return t;
}

// The initialisers run top to bottom before the constructor's body: first the model, then the four
// items, and only then is the relation defined. a1 and b1 therefore stand at index 0 of their
// collections.
struct TFixture {
    Owned<TLinkModel> M = Make<TLinkModel>();
    TXOMObject* a1 = M->New(M->A, "a1");
    TXOMObject* a2 = M->New(M->A, "a2");
    TXOMObject* b1 = M->New(M->B, "b1");
    TXOMObject* b2 = M->New(M->B, "b2");
    explicit TFixture(TRIRules rules) { M->Links->Define(M->A, M->B, nullptr, rules); }
};

// Line feed before carriage return, twice. The message is compared exactly, so the order of the
// characters counts.
const QString Break = QStringLiteral("\n\r\n\r");

TEST(Relations, FreeingALinkedItemFollowsTheRules)
{
    struct Case {
        const char* name;
        TRIRules rules;
        bool freeSource;  // free a1, else b1
        bool refused;
        int linksLeft;
    };
    // Each case starts with the links a1-b1 and a2-b2. A cascade removes only the freed item's
    // link and leaves 1; without a delete rule the link outlives its item and 2 remain. The rules
    // act from either end, so source and target are both tried.
    const Case cases[] = {
        {"restrict, source", {riParentDeleteRestrict}, true, true, 2},
        {"restrict, target", {riParentDeleteRestrict}, false, true, 2},
        {"cascade, source", {riParentDeleteCascade}, true, false, 1},
        {"cascade, target", {riParentDeleteCascade}, false, false, 1},
        {"update rule only", {riParentUpdateRestrict}, true, false, 2},
        {"no rules", {}, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, since the case before has freed an item or deleted links.
        TFixture f(c.rules);
        f.M->Link(f.a1, f.b1);
        f.M->Link(f.a2, f.b2);
        TXOMObject* freed = c.freeSource ? f.a1 : f.b1;
        TXOMClass* owner = c.freeSource ? f.M->A : f.M->B;
        if (c.refused) {
            try {
                Free(freed);
                ADD_FAILURE() << "no ERIFailed";
            } catch (const ERIFailed& e) {
                EXPECT_EQ(e.Message(), "...: " + Break + "Referential integrity violated." + Break +
                                           "There are still related objects defined." + Break + "\"A to B\".");
            }
            // A refused Free must leave no trace: the item is still in its collection, and at its
            // old place.
            EXPECT_EQ(owner->Count(), 2);
            EXPECT_EQ(owner->IndexOf(freed), 0);
        } else {
            Free(freed);
            EXPECT_EQ(owner->Count(), 1);
        }
        EXPECT_EQ(f.M->Links->Count(), c.linksLeft);
        // The other side's items always stay.
        EXPECT_EQ((c.freeSource ? f.M->B : f.M->A)->Count(), 2);
    }
}

TEST(Relations, AfterDeleteDefinedTheItemMayGo)
{
    TFixture f({riParentDeleteRestrict});
    f.M->Link(f.a1, f.b1);
    f.M->Link(f.a1, f.b2);
    EXPECT_THROW(Free(f.a1), ERIFailed);
    // Removes only the link to b1, although a1 has another one; the restriction holds until the
    // last link of a1 is gone.
    f.M->Links->DeleteDefined(f.a1, f.b1, nullptr);
    EXPECT_EQ(f.M->Links->Count(), 1);
    EXPECT_THROW(Free(f.a1), ERIFailed);  // still linked to b2
    f.M->Links->DeleteDefined(f.a1, f.b2, nullptr);
    Free(f.a1);
    EXPECT_EQ(Titles(*f.M->A), QStringList{"a2"});
}

TEST(Relations, ClearBypassesTheRules)
{
    TFixture f({riParentDeleteRestrict});
    f.M->Link(f.a1, f.b1);
    // Under this rule Free(a1) would throw; Clear empties the collection without being refused.
    f.M->A->Clear();
    EXPECT_EQ(f.M->A->Count(), 0);
    EXPECT_EQ(f.M->Links->Count(), 1);  // the link stays; its source resolves to nothing now
    EXPECT_EQ(f.M->Links->GetItems(0)->Source(), nullptr);
    Free(f.b1);  // and no longer holds b1
    EXPECT_EQ(f.M->B->Count(), 1);
}

TEST(Relations, StatesOfALinkedItem)
{
    TFixture f({riParentDeleteRestrict});
    f.M->Link(f.a1, f.b1);
    // Starts with a text so that the next check can tell a comment that was emptied from one that
    // was never touched.
    QString comment = "x";
    EXPECT_TRUE(f.a1->RIUpdateState(comment));
    EXPECT_EQ(comment, "");
    // The rule restricts deleting only, so the update state is true and this one false; the
    // comment then names the relation that objects. RIState is false although just one of the two
    // is.
    EXPECT_FALSE(f.a1->RIDeleteState(comment));
    EXPECT_EQ(comment, "A to B");
    EXPECT_FALSE(f.a1->RIState(comment));
    // a2 has no link. The comment still holds "A to B" from the calls before and must come back
    // empty.
    EXPECT_TRUE(f.a2->RIDeleteState(comment));
    EXPECT_EQ(comment, "");
    EXPECT_EQ(f.a1->CountRelations(), 1);
    EXPECT_EQ(f.M->Links->RelationCount(), 0);  // a relation has no relation support of its own
}

TEST(Relations, FindDefinedMatchesNoneAsAny)
{
    TFixture f({});
    // The order of creation matters: where several links match, the first one in the collection is
    // expected. For b1 with any source that is l21, not l11.
    TXOMObject* l21 = f.M->Link(f.a2, f.b1);
    TXOMObject* l11 = f.M->Link(f.a1, f.b1);
    TXOMObject* l12 = f.M->Link(f.a1, f.b2);
    struct Case { TXOMObject* s; TXOMObject* t; TXOMObject* expected; };
    const Case cases[] = {
        {nullptr, f.b1, l21}, {f.a1, nullptr, l11}, {f.a1, f.b2, l12}, {nullptr, nullptr, l21}, {f.a2, f.b2, nullptr},
    };
    for (const Case& c : cases) EXPECT_EQ(f.M->Links->FindDefined(c.s, c.t, nullptr), c.expected);
}

TEST(Relations, RegistryListsTheRelationByRole)
{
    TFixture f({riParentDeleteRestrict, riParentDeleteCascade});
    struct Case { TXOMClass* c; TRelationTypes roles; int listed; };
    // A is only the source and B only the target; the relation's own collection plays no role in
    // it and is not listed even when all three roles are asked for.
    const Case cases[] = {
        {f.M->B, {rtTarget}, 1}, {f.M->B, {rtSource}, 0}, {f.M->A, {rtSource}, 1},
        {f.M->A, {rtTarget, rtTarget2}, 0}, {f.M->Links, {rtSource, rtTarget, rtTarget2}, 0},
    };
    for (const Case& c : cases) {
        // A new list for each case keeps the count to what this one call found.
        auto list = Make<TModelRelations>();
        f.M->FindRegisteredRelations(c.c, list.get(), c.roles);
        EXPECT_EQ(list->Count(), c.listed) << c.c->Name().toStdString();
    }
    auto list = Make<TModelRelations>();
    f.M->FindRegisteredRelations(f.M->B, list.get(), {rtTarget});
    ASSERT_EQ(list->Count(), 1);
    const TModelRelation* r = list->GetItems(0);
    EXPECT_EQ(r->Name(), "A to B");
    EXPECT_EQ(r->Relation, f.M->Links);
    EXPECT_EQ(r->SourceToTargetName, "owns");
    EXPECT_EQ(r->TargetToSourceName, "is owned by");
    EXPECT_EQ(r->Rules, (TRIRules{riParentDeleteRestrict, riParentDeleteCascade}));
    // The name depends on the side the item belongs to: a1 is in the source class and reads
    // "owns", b1 is in the target class and reads "is owned by".
    EXPECT_EQ(r->GetSourceTargetName(f.a1), "owns");
    EXPECT_EQ(r->GetSourceTargetName(f.b1), "is owned by");
    EXPECT_EQ(f.M->Links->Source(), f.M->A);
    EXPECT_EQ(f.M->Links->Target(), f.M->B);
    EXPECT_EQ(f.M->Links->Target2(), nullptr);
}

TEST(Relations, OneEntryPerRelationThatLeavesWithIt)
{
    TFixture f({riParentDeleteRestrict});
    TModelRelations* registry = f.M->RegisteredRelations();
    EXPECT_EQ(registry->Count(), 1);
    EXPECT_TRUE(f.M->Links->IsDefined());
    f.M->Links->Define(f.M->A, f.M->B, nullptr, {riParentDeleteCascade});  // defined again: replaced
    ASSERT_EQ(registry->Count(), 1);
    EXPECT_EQ(registry->GetItems(0)->Rules, TRIRules{riParentDeleteCascade});
    // The pointer has to become null because the model's destructor frees Links again.
    FreeAndNil(f.M->Links);
    EXPECT_EQ(registry->Count(), 0);
    Free(f.a1);  // nothing refers to the relation any more

    // Outside a model a relation links but is not defined.
    auto a = Make<TXOMClass>(&TTestItem::StaticClass(), "A", TClassOptions{coUseRelationships});
    auto loose = Make<TXOMRelation>(&TXOMObject::StaticClass(), "loose", "", "");
    EXPECT_EQ(loose->Define(a.get(), a.get(), nullptr, {riParentDeleteRestrict}), nullptr);
    EXPECT_FALSE(loose->IsDefined());
    EXPECT_EQ(loose->Source(), nullptr);
    EXPECT_EQ(a->GetRelations()->Count(), 0);
}

TEST(Relations, AClassThatGoesLeavesNoDanglingEnds)
{
    TFixture f({riParentDeleteRestrict});
    f.M->Link(f.a1, f.b1);
    // Frees a whole class while the relation and one link still point into it. The relation must
    // forget the class, and the link's target must then resolve to nothing.
    FreeAndNil(f.M->B);
    EXPECT_EQ(f.M->Links->Target(), nullptr);
    EXPECT_EQ(f.M->Links->TargetClass(), nullptr);
    EXPECT_EQ(f.M->Links->GetItems(0)->Target(), nullptr);
    Free(f.a1);  // nothing left on the other side to protect
    EXPECT_EQ(f.M->A->Count(), 1);
}

// A notifier given to the relation is passed on to both of its classes, and removing it there
// takes it out of both.
TEST(Relations, NotifiersReachTheRelatedClasses)
{
    TFixture f({});
    TRecorder r;
    f.M->Links->AddNotifier(r.Event());
    EXPECT_NE(f.M->A->Notifiers()->FindEvent(r.Event()), nullptr);
    EXPECT_NE(f.M->B->Notifiers()->FindEvent(r.Event()), nullptr);
    f.M->Links->RemoveNotifier(r.Event());
    EXPECT_EQ(f.M->A->Notifiers()->FindEvent(r.Event()), nullptr);
    EXPECT_EQ(f.M->B->Notifiers()->FindEvent(r.Event()), nullptr);
}

// ---- Link queries ----

TEST(LinkQueries, TargetsAndSourcesPlainAndRecursive)
{
    // A tree in A: a1 -> a2 -> a3, a1 -> a4, and a link to an item that does not exist.
    auto m = Make<TLinkModel>();
    // A stands at both ends, so an item can be the target of one link and the source of the next;
    // the recursive queries need such chains.
    m->Links->Define(m->A, m->A, nullptr, {});
    // Index i holds the item titled "a" plus i; slot 0 is neither set nor read.
    TXOMObject* a[5];
    for (int i = 1; i <= 4; ++i) a[i] = m->New(m->A, qPrintable(QStringLiteral("a%1").arg(i)));
    m->Link(a[1], a[2]);
    m->Link(a[2], a[3]);
    m->Link(a[1], a[4]);
    m->Links->Add()->SetSourceGUID(a[3]->GUID());  // its target resolves to nothing
    struct Case { bool targets; int from; bool recursive; const char* expected; };
    // The recursive order is depth first: from a1 the query goes through a2 to a3 before it takes
    // a4, giving "a2,a3,a4" and not "a2,a4,a3". The dangling link of a3 adds nothing.
    const Case cases[] = {
        {true, 1, false, "a2,a4"}, {true, 1, true, "a2,a3,a4"}, {true, 3, true, ""},
        {false, 3, false, "a2"}, {false, 3, true, "a2,a1"}, {false, 1, true, ""},
    };
    for (const Case& c : cases) {
        auto dest = Make<TXOMClass>(&TTestItem::StaticClass(), "dest");
        if (c.targets) OMService().GetTargets(m->Links, a[c.from], c.recursive, dest.get());
        else OMService().GetSources(m->Links, a[c.from], c.recursive, dest.get());
        EXPECT_EQ(Titles(*dest).join(','), c.expected) << c.targets << c.from << c.recursive;
        // The result holds objects of its own with the same titles; none of them may be an item of
        // A.
        for (int i = 0; i < dest->Count(); ++i) EXPECT_EQ(m->A->IndexOf(dest->GetItem(i)), -1) << "a copy";
    }
}

TEST(LinkQueries, ACycleOfLinksEnds)
{
    auto m = Make<TLinkModel>();
    m->Links->Define(m->A, m->A, nullptr, {});
    TXOMObject* a1 = m->New(m->A, "a1");
    TXOMObject* a2 = m->New(m->A, "a2");
    TXOMObject* a3 = m->New(m->A, "a3");
    m->Link(a1, a2);
    m->Link(a2, a3);
    // Closes the ring a1, a2, a3; the link after it adds a shorter way back from a2 to a1.
    m->Link(a3, a1);
    m->Link(a2, a1);
    auto targets = Make<TXOMClass>(&TTestItem::StaticClass(), "targets");
    OMService().GetTargets(m->Links, a1, true, targets.get());
    // The start item is listed because links lead back to it, but only once, although both a3 and
    // a2 link to it. The sources below follow the ring backwards: a3, a2, a1.
    EXPECT_EQ(Titles(*targets).join(','), "a2,a3,a1");
    auto sources = Make<TXOMClass>(&TTestItem::StaticClass(), "sources");
    OMService().GetSources(m->Links, a1, true, sources.get());
    EXPECT_EQ(Titles(*sources).join(','), "a3,a2,a1");
}

TEST(LinkQueries, FilterLinksCopiesLinksThatStandForTheirOriginals)
{
    TFixture f({});
    TXOMObject* l11 = f.M->Link(f.a1, f.b1);
    f.M->Link(f.a2, f.b1);
    TXOMObject* l12 = f.M->Link(f.a1, f.b2);
    auto dest = Make<TXOMClass>(&TXOMObject::StaticClass(), "dest");
    // A null target matches any, so both links of a1 are taken and the one of a2 is left out.
    OMService().FilterLinks(f.M->Links, f.a1, nullptr, dest.get());
    EXPECT_EQ(dest->SourceClass(), f.M->A);
    EXPECT_EQ(dest->TargetClass(), f.M->B);
    ASSERT_EQ(dest->Count(), 2);
    EXPECT_EQ(dest->GetItem(0)->Original(), l11);
    EXPECT_EQ(dest->GetItem(1)->Original(), l12);
    EXPECT_EQ(dest->GetItems(1)->Target(), f.b2);  // the copies resolve their ends in the same classes
    auto none = Make<TXOMClass>(&TXOMObject::StaticClass(), "none");
    // a2 and b2 each occur in a link, but not in the same one; both ends have to match.
    OMService().FilterLinks(f.M->Links, f.a2, f.b2, none.get());
    EXPECT_EQ(none->Count(), 0);
}

}  // namespace
}  // namespace brs::test
