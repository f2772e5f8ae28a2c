// TXOMModel: the registries of collections and relations, clearing and resetting, notifications to all
// collections, and the registry classes themselves.
#include "OMPropEngine.h"
#include "XOM.h"

namespace brs {

// ---- TModelClasses -----------------------------------------------------------------------------------

BRS_PUBLISHED(TModelClass)
BRS_PUBLISHED(TModelClasses)

TModelClasses::TModelClasses() : TXOMClass(&TModelClass::StaticClass(), QStringLiteral("modelclasses")) {}

// Compares by address, not by name, and gives the first match in registry order. It takes no lock
// itself; UnregisterClass holds the registry's lock around the search and the removal, so the
// entry found cannot change in between.
TModelClass* TModelClasses::FindClass(const TXOMClass* AClass) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItems(i)->RegisteredClass == AClass) return GetItems(i);
    return nullptr;
}

void TModelClasses::ClearAll()
{
    // Counting down keeps the indexes still to be visited valid if clearing a collection makes the
    // current or a later entry leave the registry.
    for (int i = Count() - 1; i >= 0; --i)
        if (TXOMClass* c = GetItems(i)->RegisteredClass) c->Clear();
}

void TModelClasses::ResetAll(bool ClearFirst)
{
    // All collections are emptied before the first AfterConstruction runs, so content that one
    // creates there is not wiped by the clearing of another.
    if (ClearFirst) ClearAll();
    for (int i = Count() - 1; i >= 0; --i)
        if (TXOMClass* c = GetItems(i)->RegisteredClass) c->AfterConstruction();
}

// Gives every collection the same value and keeps no record of the previous ones, unlike
// TDestroyingScope, which restores each collection's own.
void TModelClasses::SetDestroying(bool Value)
{
    for (int i = 0; i < Count(); ++i)
        if (TXOMClass* c = GetItems(i)->RegisteredClass) c->Destroying = Value;
}

// ---- TModelRelations ---------------------------------------------------------------------------------

BRS_PUBLISHED(TModelRelation)
BRS_PUBLISHED(TModelRelations)

void TModelRelation::Assign(TPersistent* Source)
{
    TXOMObject::Assign(Source);
    // A source of another type contributes just what the base Assign takes. The class fields are
    // copied as pointers, so the copy refers to the same collections as its source.
    if (auto* src = dynamic_cast<TModelRelation*>(Source)) {
        Relation = src->Relation;
        SourceToTargetName = src->SourceToTargetName;
        TargetToSourceName = src->TargetToSourceName;
        SourceClass = src->SourceClass;
        TargetClass = src->TargetClass;
        Target2Class = src->Target2Class;
        Rules = src->Rules;
    }
}

QString TModelRelation::GetSourceTargetName(const TOMObject* Item) const
{
    // An item outside any collection must stop here: its null collection would otherwise equal an
    // end that ClearRelationClass has set to null.
    if (!Item || !Item->Collection()) return QString();
    // The source end is tested first, so in a relation from a collection to itself every item gets
    // SourceToTargetName. An item of neither end, such as one of Target2Class, gets the relation's
    // own name.
    if (Item->Collection() == SourceClass) return SourceToTargetName;
    if (Item->Collection() == TargetClass) return TargetToSourceName;
    return Name();
}

TModelRelations::TModelRelations(const QString& Name) : TXOMClass(&TModelRelation::StaticClass(), Name) {}

TModelRelation* TModelRelations::FindRelation(const TXOMClass* Source, const TXOMClass* Target,
                                              const TXOMClass* Target2) const
{
    for (int i = 0; i < Count(); ++i) {
        TModelRelation* r = GetItems(i);
        // All three ends must agree. A null Target2 therefore matches an entry without a second
        // target, and not one that differs from it just there.
        if (r->SourceClass == Source && r->TargetClass == Target && r->Target2Class == Target2) return r;
    }
    return nullptr;
}

// ---- TXOMModel ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TXOMModel,
    prop("ResultCode", &Self::ResultCode),
    prop("ResultText", &Self::ResultText))

TXOMModel::TXOMModel(TComponent* AOwner)
    : TOMModel(AOwner),
      FRegisteredClasses(NewObject<TModelClasses>()),
      FRegisteredRelations(NewObject<TModelRelations>())
{
}

TXOMModel::~TXOMModel()
{
    // BeforeDestruction sends xcFree and sets FFreeNotified; the notice goes out here if that call
    // never came. It must precede the deletions, since NotifyAll walks FRegisteredClasses.
    if (!FFreeNotified) NotifyAll(xcFree, true);
    // From here on the register and unregister methods return at once, so a collection that
    // reports its end during the deletions below does not reach into a registry being torn down.
    Destroying = true;
    delete FRegisteredRelations;
    delete FRegisteredClasses;
}

void TXOMModel::AfterConstruction()
{
    TOMModel::AfterConstruction();
    // Reset calls this method again: the inherited part then runs each time, the property
    // registration once per model.
    if (FPropsRegistered) return;
    FPropsRegistered = true;
    if (TOMProps* props = GlobalProps()) {
        // One hold of the engine's lock spans both steps, so another thread that takes it does not
        // meet the properties half defined.
        const std::lock_guard lock(PropEngineLock());
        props->ReadProperties(this, false);
        DefineProps();
    }
}

void TXOMModel::BeforeDestruction()
{
    TOMModel::BeforeDestruction();
    FFreeNotified = true;
    NotifyAll(xcFree, true);
    // Set after the notification, so subscribers answering xcFree can still unregister collections
    // and relations.
    Destroying = true;
}

TOMProp* TXOMModel::AddPropDefinition(const QString& Name, TPropDataType DataType)
{
    TPropEngine* engine = PropEngine();
    return engine ? engine->AddPropDefinition(this, Name, DataType) : nullptr;
}

// ---- Class registry ----

TModelClass* TXOMModel::RegisterClass(TXOMClass* AClass)
{
    if (Destroying || !AClass) return nullptr;
    // The cast holds because the TModelClasses constructor fixes TModelClass as the item class.
    auto* entry = static_cast<TModelClass*>(FRegisteredClasses->Add());
    entry->RegisteredClass = AClass;
    return entry;
}

void TXOMModel::UnregisterClass(TXOMClass* AClass)
{
    if (Destroying) return;
    bool found = false;
    {
        std::lock_guard lock(FRegisteredClasses->Lock());
        if (TModelClass* entry = FRegisteredClasses->FindClass(AClass)) {
            Free(entry);
            found = true;
        }
    }
    // Runs after the registry's lock is released, because it calls into other collections through
    // SetRelationClasses. A collection that was not registered leaves the relations untouched.
    if (found) ClearRelationClass(AClass);
}

// Ignores letter case, so "Orders" finds "ORDERS"; of several collections with equal names the one
// registered first wins.
TXOMClass* TXOMModel::FindRegisteredClass(const QString& Name) const
{
    const QString wanted = UpperCase(Name);
    for (int i = 0; i < FRegisteredClasses->Count(); ++i) {
        TXOMClass* c = FRegisteredClasses->GetItems(i)->RegisteredClass;
        if (c && UpperCase(c->Name()) == wanted) return c;
    }
    return nullptr;
}

// ---- Relation registry ----

TModelRelation* TXOMModel::RegisterRelation(TXOMClass* Relation, TXOMClass* Source, TXOMClass* Target,
                                            TXOMClass* Target2)
{
    if (Destroying) return nullptr;
    auto* entry = static_cast<TModelRelation*>(FRegisteredRelations->Add());
    entry->Relation = Relation;
    if (Relation) entry->SetName(Relation->Name());
    // Names and rules are copied as they stand at registration; later changes to the relation do
    // not reach the entry. A relation that is null or a plain collection leaves these fields as
    // created.
    if (auto* relation = dynamic_cast<TXOMRelation*>(Relation)) {
        entry->SourceToTargetName = relation->SourceToTargetName;
        entry->TargetToSourceName = relation->TargetToSourceName;
        entry->Rules = relation->Rules();
    }
    entry->SourceClass = Source;
    entry->TargetClass = Target;
    entry->Target2Class = Target2;
    return entry;
}

void TXOMModel::UnregisterRelation(TXOMClass* Source, TXOMClass* Target, TXOMClass* Target2)
{
    if (Destroying) return;
    Free(FRegisteredRelations->FindRelation(Source, Target, Target2));
}

// Detaches a collection that is going away from every relation. The entries stay registered, with
// null in place of the lost end: source A and target B become null and B when A goes.
void TXOMModel::ClearRelationClass(TXOMClass* AClass)
{
    if (Destroying) return;
    const auto unlessGone = [AClass](TOMClass* c) { return c == AClass ? nullptr : c; };
    for (int i = FRegisteredRelations->Count() - 1; i >= 0; --i) {
        TModelRelation* r = FRegisteredRelations->GetItems(i);
        for (TXOMClass** c : {&r->SourceClass, &r->TargetClass, &r->Target2Class})
            if (*c == AClass) *c = nullptr;
        // The relation's links would otherwise resolve their ends in the collection that is gone.
        if (TXOMClass* relation = r->Relation; relation && relation != AClass)
            relation->SetRelationClasses(unlessGone(relation->SourceClass()), unlessGone(relation->TargetClass()),
                                         unlessGone(relation->Target2Class()));
    }
}

void TXOMModel::FindRegisteredRelations(TXOMClass* AClass, TModelRelations* List, TRelationTypes Roles) const
{
    if (!List) return;
    for (int i = 0; i < FRegisteredRelations->Count(); ++i) {
        TModelRelation* r = FRegisteredRelations->GetItems(i);
        // The roles are joined by "or", so a relation from AClass to itself is listed once even
        // when both rtSource and rtTarget are asked for. Empty Roles select nothing.
        const bool plays = (r->SourceClass == AClass && Roles.Contains(rtSource)) ||
                           (r->TargetClass == AClass && Roles.Contains(rtTarget)) ||
                           (r->Target2Class == AClass && Roles.Contains(rtTarget2));
        // Appends a copy: List keeps what it already held, and changes to its items do not alter
        // the registry.
        if (plays) List->Add()->Assign(r);
    }
}

// ---- Notifications ----

void TXOMModel::NotifyAll(TXOMEvent Kind, bool Direct)
{
    // Held while the subscribers run, so another thread that needs this lock waits until the last
    // collection has been notified.
    std::lock_guard lock(FRegisteredClasses->Lock());
    for (int i = 0; i < FRegisteredClasses->Count(); ++i) {
        TXOMClass* c = FRegisteredClasses->GetItems(i)->RegisteredClass;
        if (!c) continue;
        try {
            c->Notify(nullptr, c, c, nullptr, Kind, Direct);
        } catch (const std::exception& e) {
            // One collection's subscriber failing does not keep the others from hearing it.
            qCWarning(lcFoundation).noquote() << "A model subscriber failed on a notification:" << QString::fromUtf8(e.what());
        }
    }
}

// Reaches the collections registered at this moment; one registered later does not get the event
// from this call.
void TXOMModel::AddNotifierToAll(const TXOMNotifyEvent& Event)
{
    std::lock_guard lock(FRegisteredClasses->Lock());
    for (int i = 0; i < FRegisteredClasses->Count(); ++i)
        if (TXOMClass* c = FRegisteredClasses->GetItems(i)->RegisteredClass) c->AddNotifier(Event);
}

void TXOMModel::RemoveNotifierFromAll(const TXOMNotifyEvent& Event)
{
    std::lock_guard lock(FRegisteredClasses->Lock());
    for (int i = 0; i < FRegisteredClasses->Count(); ++i) {
        TXOMClass* c = FRegisteredClasses->GetItems(i)->RegisteredClass;
        if (!c) continue;
        // Caught per collection, so one failed removal does not leave the event subscribed in the
        // collections after it.
        try {
            c->RemoveNotifier(Event);
        } catch (const std::exception& e) {
            qCWarning(lcFoundation).noquote() << "A model subscriber could not be removed:" << QString::fromUtf8(e.what());
        }
    }
}

// ---- Content ----

void TXOMModel::Clear() { FRegisteredClasses->ClearAll(); }

// Also the recovery after a failed read, through AfterFailedRead. The modified flag is lowered
// after clearing, so a change mark set by the clearing does not remain, and AfterConstruction
// comes last, to start from an empty model.
void TXOMModel::Reset()
{
    Clear();
    SetModified(false);
    LoadedFile.clear();
    LoadedHash.clear();
    AfterConstruction();
}

}  // namespace brs
