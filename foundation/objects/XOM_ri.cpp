// Relations and referential integrity: the relation collection (TXOMRelation), the link queries of the object
// service, and a collection's side of the integrity rules. A collection without relation support (made without
// coUseRelationships) allows every deletion and removes no links; one with it answers from the relations
// registered with its owner model.
#include "XOM.h"

#include <QSet>

namespace brs {

namespace {

using TLinkEnd = TXOMObject* (TXOMObject::*)();

// Whether the link's end resolves to an item with Item's GUID; none matches any end without resolving it.
bool EndIs(TXOMObject* Link, TLinkEnd End, const TXOMObject* Item)
{
    if (!Item) return true;
    const TXOMObject* e = (Link->*End)();
    return e && e->GUID() == Item->GUID();
}

bool LinkIs(TXOMObject* Link, const TXOMObject* Source, const TXOMObject* Target, const TXOMObject* Target2)
{
    return EndIs(Link, &TXOMObject::Source, Source) && EndIs(Link, &TXOMObject::Target, Target) &&
           EndIs(Link, &TXOMObject::Target2, Target2);
}

// Copies into Dest the far end of every link whose near end is Item. Recursive goes on, depth first, from each
// item copied; an item already copied is neither copied nor followed again, so a cycle of links ends.
void CopyLinked(TXOMClass* Relation, TXOMObject* Item, bool Recursive, TOMClass* Dest, TLinkEnd Near, TLinkEnd Far)
{
    if (!Relation || !Item || !Dest || Dest == Relation) return;
    struct TStep {
        TXOMObject* From;
        int Next;  // the next link to look at
    };
    std::vector<TStep> path{{Item, 0}};
    QSet<QString> copied;
    while (!path.empty()) {
        TStep& step = path.back();
        int i = step.Next;
        while (i < Relation->Count() && !EndIs(Relation->GetItems(i), Near, step.From)) ++i;
        if (i >= Relation->Count()) {
            path.pop_back();
            continue;
        }
        step.Next = i + 1;
        TXOMObject* far = (Relation->GetItems(i)->*Far)();
        if (!far || (Recursive && copied.contains(far->GUID()))) continue;
        TOMObject* copy = Dest->Add();
        copy->Assign(far);
        if (!Recursive) continue;
        copied.insert(far->GUID());
        path.push_back({far, 0});
    }
}

// A collection of the item class of Related, for the copies a check or a cascade looks at.
TOwnedPtr<TXOMClass> TemporaryOf(TOMClass* Related)
{
    return TOwnedPtr<TXOMClass>(NewObject<TXOMClass>(Related->ItemClass(), QStringLiteral("temp")));
}

}  // namespace

// ---- Link queries of the object service --------------------------------------------------------------

void TOMService::GetTargets(TXOMClass* Relation, TXOMObject* Item, bool Recursive, TOMClass* Dest)
{
    CopyLinked(Relation, Item, Recursive, Dest, &TXOMObject::Source, &TXOMObject::Target);
}

void TOMService::GetSources(TXOMClass* Relation, TXOMObject* Item, bool Recursive, TOMClass* Dest)
{
    CopyLinked(Relation, Item, Recursive, Dest, &TXOMObject::Target, &TXOMObject::Source);
}

void TOMService::FilterLinks(TXOMClass* Relation, TXOMObject* Source, TXOMObject* Target, TOMClass* Dest,
                             TXOMObject* Target2)
{
    if (!Relation || !Dest || Dest == Relation) return;
    Dest->SetRelationClasses(Relation->SourceClass(), Relation->TargetClass(), Relation->Target2Class());
    for (int i = 0; i < Relation->Count(); ++i) {
        TXOMObject* link = Relation->GetItems(i);
        if (!LinkIs(link, Source, Target, Target2)) continue;
        TOMObject* copy = Dest->Add();
        copy->Assign(link);
        copy->SetOriginal(link);
    }
}

// ---- TXOMRelation ------------------------------------------------------------------------------------

BRS_PUBLISHED(TXOMRelation,
    prop("SourceToTargetName", &Self::SourceToTargetName),
    prop("TargetToSourceName", &Self::TargetToSourceName))

TXOMRelation::TXOMRelation(TClass ItemClass, const QString& Name, const QString& SourceToTargetName,
                           const QString& TargetToSourceName, TPersistent* Owner)
    : TXOMClass(ItemClass, Name, {}, Owner), SourceToTargetName(SourceToTargetName),
      TargetToSourceName(TargetToSourceName)
{
}

TXOMRelation::~TXOMRelation() { FreeEntry(); }

void TXOMRelation::FreeEntry()
{
    TModelRelation* entry = Entry();
    FEntry = nullptr;
    Free(entry);
}

TModelRelation* TXOMRelation::Define(TXOMClass* Source, TXOMClass* Target, TXOMClass* Target2, TRIRules Rules)
{
    SetRelationClasses(Source, Target, Target2);
    FRules = Rules;
    // One entry per relation: an earlier one would name this relation after it is freed.
    FreeEntry();
    auto* model = dynamic_cast<TXOMModel*>(OwnerModel());
    TModelRelation* entry = model ? model->RegisterRelation(this, Source, Target, Target2) : nullptr;
    FEntry = entry;
    return entry;
}

TXOMObject* TXOMRelation::FindDefined(TXOMObject* Source, TXOMObject* Target, TXOMObject* Target2)
{
    for (int i = 0; i < Count(); ++i)
        if (LinkIs(GetItems(i), Source, Target, Target2)) return GetItems(i);
    return nullptr;
}

void TXOMRelation::DeleteDefined(TXOMObject* Source, TXOMObject* Target, TXOMObject* Target2)
{
    for (int i = Count() - 1; i >= 0; --i) {
        if (i >= Count()) continue;  // a freed link may have taken others with it
        TXOMObject* link = GetItems(i);
        if (link->Source() == Source && link->Target() == Target && (!Target2 || link->Target2() == Target2))
            Free(link);
    }
}

void TXOMRelation::AddNotifier(const TXOMNotifyEvent& Event)
{
    TXOMClass::AddNotifier(Event);
    for (TOMClass* related : {SourceClass(), TargetClass(), Target2Class()})
        if (auto* c = dynamic_cast<TXOMClass*>(related)) c->AddNotifier(Event);
}

void TXOMRelation::RemoveNotifier(const TXOMNotifyEvent& Event)
{
    TXOMClass::RemoveNotifier(Event);
    for (TOMClass* related : {SourceClass(), TargetClass(), Target2Class()})
        if (auto* c = dynamic_cast<TXOMClass*>(related)) c->RemoveNotifier(Event);
}

// ---- A collection's side of the integrity rules ------------------------------------------------------

TModelRelations* TXOMClass::GetRelations()
{
    if (!FRelations) return nullptr;
    FRelations->Clear();
    if (auto* model = dynamic_cast<TXOMModel*>(OwnerModel()))
        model->FindRegisteredRelations(this, FRelations, {rtSource, rtTarget, rtTarget2});
    return FRelations;
}

int TXOMClass::RelationCount()
{
    TModelRelations* relations = GetRelations();
    return relations ? relations->Count() : 0;
}

bool TXOMClass::RICheck(TXOMObject* Item, TRIRules Rules, QString& Comment)
{
    Comment.clear();
    TModelRelations* relations = GetRelations();
    if (!relations || !Item || !Rules.Contains(riParentDeleteRestrict)) return true;
    for (int i = 0; i < relations->Count(); ++i) {
        const TModelRelation* r = relations->GetItems(i);
        if (!r->Rules.Contains(riParentDeleteRestrict) || !r->Relation) continue;
        const bool isSource = r->SourceClass == this;
        TOMClass* related = isSource ? r->TargetClass : r->TargetClass == this ? r->SourceClass : nullptr;
        if (!related) continue;  // not a side of this relation, or the other side is gone
        TOwnedPtr<TXOMClass> linked = TemporaryOf(related);
        if (isSource) OMService().GetTargets(r->Relation, Item, false, linked.get());
        else OMService().GetSources(r->Relation, Item, false, linked.get());
        if (linked->Count() > 0) {
            Comment = r->Name();
            return false;
        }
    }
    return true;
}

void TXOMClass::RICascade(TXOMObject* Item)
{
    TModelRelations* relations = GetRelations();
    if (!relations || !Item) return;
    const auto removeLinks = [](TXOMClass* relation, TXOMObject* source, TXOMObject* target) {
        TOwnedPtr<TXOMClass> links = TemporaryOf(relation);
        OMService().FilterLinks(relation, source, target, links.get(), nullptr);
        for (int i = 0; i < links->Count(); ++i) Free(links->GetItem(i)->Original());
    };
    for (int i = 0; i < relations->Count(); ++i) {
        const TModelRelation* r = relations->GetItems(i);
        if (!r->Rules.Contains(riParentDeleteCascade) || !r->Relation) continue;
        if (r->SourceClass == this) removeLinks(r->Relation, Item, nullptr);
        if (r->TargetClass == this) removeLinks(r->Relation, nullptr, Item);
    }
}

}  // namespace brs
