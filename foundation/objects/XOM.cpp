/*
 * Implements an item with published properties and the collection that owns it. Both register
 * their class's property definitions on first need and then reach them through the shared engine
 * or registry, which count, copy, stream and validation all use. An item finds its collection by
 * casting its owner and passes its events there; the collection's add, change and delete hooks in
 * turn call the item's Notify. Deleting an item runs the integrity check, then the cascade, then
 * the unlinking, unless the collection's Destroying flag is set. Many of the collection's
 * operations on its items run under its lock, and the definitions are set up under the engine's
 * lock.
 */
#include "XOM.h"

#include "OMFilter.h"
#include "OMPropEngine.h"

namespace brs {

namespace {

// The text form's separators: between a name and its value, and between entries (in place of ",").
const QString NameValueSeparator = QString(QChar(0xFF)) + QStringLiteral("==") + QChar(0xFF);
const QString EntrySeparator = QString(QChar(0xFF)) + QStringLiteral("~~") + QChar(0xFF);
// A value holding the entry separator itself would be split on reading; such a value (and one holding the
// escape) has every 0xFF followed by 0x01, which no separator contains. Other values are written as they are.
const QString EscapedFF = QString(QChar(0xFF)) + QChar(0x01);

QString EscapeValue(const QString& v)
{
    // A value that merely contains 0xFF 0x01 must be escaped too, or reading would shorten it: FF
    // 01 is written as FF 01 01, and UnescapeValue turns that back into FF 01. A lone FF with
    // something else after it passes through both functions unchanged.
    if (!v.contains(EntrySeparator) && !v.contains(EscapedFF)) return v;
    QString e = v;
    return e.replace(QChar(0xFF), EscapedFF);
}

QString UnescapeValue(const QString& v)
{
    QString u = v;
    return u.replace(EscapedFF, QString(QChar(0xFF)));
}

// The definitions of an object's exact class (items and collections alike).
int DefinitionCount(const TPersistent* obj)
{
    // With no engine the class counts as having no definitions, so loops over the count do not
    // run.
    TPropEngine* engine = PropEngine();
    return engine ? engine->PropCount(&obj->ClassType()) : 0;
}

TOMProp* DefinitionAt(const TPersistent* obj, int index)
{
    // Index access goes to the registry, while count and name look-up go through the engine. The
    // result can be null, so callers test it.
    TOMProps* props = GlobalProps();
    return props ? props->GetProp(&obj->ClassType(), index) : nullptr;
}

TOMProp* DefinitionNamed(TPersistent* obj, const QString& name)
{
    TPropEngine* engine = PropEngine();
    return engine ? engine->GetProperty(obj, name) : nullptr;
}

TOMProp* AddDefinition(TPersistent* obj, const QString& name, TPropDataType type)
{
    TPropEngine* engine = PropEngine();
    return engine ? engine->AddPropDefinition(obj, name, type) : nullptr;
}

// Every object makes sure its class has a boolean, hidden "Marked" definition. The definition is shared by every
// object of the class, which worker threads create too, so it is looked at under the engine lock. Each thread
// remembers the definitions it saw last, one per class for the last few classes (an object with parts, such as
// a schedule, makes several classes in turn); while a remembered one lives in the global registry under the
// same class and name and is still boolean and hidden, the registry's name look-up is skipped.
void HideMarkedDefinition(TOMProps* Global, TXOMObject* Object)
{
    static const QString marked = QStringLiteral("Marked");
    // Prop is a plain pointer and may outlive its definition; Alive is what tells whether it can
    // still be followed.
    struct TSeen {
        TClass Class = nullptr;
        TOMProp* Prop = nullptr;
        std::weak_ptr<const void> Alive;
    };
    constexpr int Remembered = 16;
    thread_local TSeen seen[Remembered];
    thread_local int next = 0;
    const TClass cls = &Object->ClassType();
    const std::lock_guard lock(PropEngineLock());
    TSeen* slot = nullptr;
    for (TSeen& s : seen)
        if (s.Class == cls) {
            slot = &s;
            break;
        }
    if (slot && slot->Prop) {
        const std::shared_ptr<const void> alive = slot->Alive.lock();
        // The order of these tests matters: Prop is followed only once the token has locked and
        // still points to that same object. The registry, class and name tests then catch a
        // definition that has been moved or renamed since.
        if (alive && *static_cast<TOMObject* const*>(alive.get()) == slot->Prop && slot->Prop->Collection() == Global &&
            slot->Prop->PropClass() == cls && slot->Prop->PropName() == marked &&
            slot->Prop->DeclaredType == dtBoolean && !slot->Prop->Visible)
            return;
    }
    TOMProp* d = Object->AddPropDefinition(marked, dtBoolean);
    if (!d) return;
    if (d->Visible) d->Visible = false;
    if (!slot) {
        // The slots are reused in a ring: after slot 15 comes slot 0, so a seventeenth class
        // pushes out the first. A class that already has a slot keeps it, so no class occupies
        // two.
        slot = &seen[next];
        next = (next + 1) % Remembered;
    }
    slot->Class = cls;
    slot->Prop = d;
    slot->Alive = d->LifetimeToken();
}

}  // namespace

// ---- TXOMObject --------------------------------------------------------------------------------------

BRS_PUBLISHED(TXOMObject,
    prop("Marked", &Self::FMarked).Stored(false))

TXOMObject::TXOMObject(TCollection* Collection) : TOMObject(Collection) {}

TXOMObject::~TXOMObject()
{
    // Whatever way the item goes, nothing queued about it may be delivered afterwards.
    if (TXOMNotifyThread* t = TXOMNotifyThread::Existing()) t->RemoveObject(this);
}

void TXOMObject::EnsurePropsRegistered()
{
    // The flag is per object and is set before the work starts, so a call that comes back here
    // while the definitions are being set up returns at once instead of recursing.
    if (FPropsRegistered) return;
    FPropsRegistered = true;
    if (TOMProps* props = GlobalProps()) {
        // Set up under the engine's lock: an object of the class made on another thread meanwhile waits
        // for the definitions whole.
        const std::lock_guard lock(PropEngineLock());
        // DefineProps runs only when ReadProperties reports true; the collection's version of this
        // method calls it regardless.
        if (props->ReadProperties(this, false)) DefineProps();
    }
}

void TXOMObject::AfterConstruction()
{
    EnsurePropsRegistered();
    TOMObject::AfterConstruction();
    if (TOMProps* global = GlobalProps()) HideMarkedDefinition(global, this);
}

// A refused deletion throws before anything has been cascaded or unlinked, so the item is still in
// its collection at that point. While the collection is being cleared or destroyed, its Destroying
// flag skips both the check and the cascade; otherwise related items could block the emptying of
// the list.
void TXOMObject::BeforeDestruction()
{
    TXOMClass* owner = OMClass();
    if (owner && !owner->Destroying) {
        QString comment;
        if (!RIDeleteState(comment)) {
            const QString breakSeq = QStringLiteral("\n\r\n\r");
            throw ERIFailed(EntryString() + QStringLiteral(": ") + breakSeq + QStringLiteral("Referential integrity violated.") +
                            breakSeq + QStringLiteral("There are still related objects defined.") + breakSeq +
                            QLatin1Char('"') + comment + QStringLiteral("\"."));
        }
        RIExecute();
    }
    // OwnerClass is asked here, not OMClass, so an owner that is not a TXOMClass is told as well.
    if (TOMClass* c = OwnerClass()) c->ItemDeleted(nullptr, this);
}

void TXOMObject::ApplyDefaults()
{
    TOMProps* props = GlobalProps();
    if (!props) return;
    EnsurePropsRegistered();
    const TClass cls = &ClassType();
    for (int i = 0; i < props->PropCount(cls); ++i)
        if (TOMProp* d = props->GetProp(cls, i)) d->ApplyDefault(this);
}

int TXOMObject::GetPropCount()
{
    // A negative count means not counted yet. The number is then kept for this object, so a
    // definition added to the class after the first call does not change it here.
    if (FPropCount < 0) {
        EnsurePropsRegistered();
        FPropCount = DefinitionCount(this);
    }
    return FPropCount;
}

TOMProp* TXOMObject::GetProps(int Index)
{
    EnsurePropsRegistered();
    return DefinitionAt(this, Index);
}

void TXOMObject::SetProps(int Index, TPersistent* Value)
{
    if (TXOMClass* c = OMClass()) c->SetProps(Index, Value);
}

TOMProp* TXOMObject::GetProp(const QString& Name)
{
    EnsurePropsRegistered();
    return DefinitionNamed(this, Name);
}

TOMProp* TXOMObject::AddPropDefinition(const QString& Name, TPropDataType DataType)
{
    TOMProp* d = AddDefinition(this, Name, DataType);
    if (d && d->IsBaseProperty()) d->BaseDefinition();
    return d;
}

void TXOMObject::ReadProperties(TOMProps*& Props, TPropDataTypes DataTypes)
{
    EnsurePropsRegistered();
    if (TPropEngine* engine = PropEngine()) engine->ReadProperties(this, Props, false, DataTypes);
}

// Counts the class-typed definitions. Mode -1 takes both kinds, 1 the visible ones, and any other
// value the hidden ones: with three visible and two hidden, the modes -1, 1 and 0 give 5, 3 and 2.
int TXOMObject::CountClasses(int Mode)
{
    int n = 0;
    for (int i = 0; i < GetPropCount(); ++i) {
        const TOMProp* d = GetProps(i);
        if (!d || (d->DataType != dtClass && d->DataType != dtXClass)) continue;
        if (Mode == -1 || (Mode == 1 && d->Visible) || (Mode != 1 && !d->Visible)) ++n;
    }
    return n;
}

void TXOMObject::GetEntryString(QString& Value)
{
    EnsurePropsRegistered();
    if (TPropEngine* engine = PropEngine()) engine->EntryString(&ClassType(), this, Value, QStringLiteral("..."));
    else Value = QStringLiteral("...");
}

void TXOMObject::GetSourceEntryString(QString& Value)
{
    TXOMObject* s = Source();
    Value = s ? s->EntryString() : QString();
}

void TXOMObject::GetTargetEntryString(QString& Value)
{
    TXOMObject* t = Target();
    Value = t ? t->EntryString() : QString();
}

// A failed look-up is not cached, so a later call looks again.
TXOMObject* TXOMObject::Resolve(TOMClass* (TOMClass::*related)() const, const QString& guid, TOMObject* cached,
                                int which)
{
    // A cached item is returned without comparing its GUID with the one asked for; the look-up
    // happens only while the cache is empty.
    if (!cached && !guid.isEmpty()) {
        TOMClass* owner = OwnerClass();
        TOMClass* cls = owner ? (owner->*related)() : nullptr;
        if (cls && (cached = cls->FindByGUID(guid))) {
            // CacheReferences takes the three references together, so the present ones are read
            // first and just the one at index which is replaced. Target passes 1, for example, and
            // leaves the cached source and second target as they were.
            TOMObject* refs[3] = {CachedSource(), CachedTarget(), CachedTarget2()};
            refs[which] = cached;
            CacheReferences(refs[0], refs[1], refs[2]);
        }
    }
    return dynamic_cast<TXOMObject*>(cached);
}

TXOMObject* TXOMObject::Source() { return Resolve(&TOMClass::SourceClass, SourceGUID(), CachedSource(), 0); }
TXOMObject* TXOMObject::Target() { return Resolve(&TOMClass::TargetClass, TargetGUID(), CachedTarget(), 1); }
TXOMObject* TXOMObject::Target2() { return Resolve(&TOMClass::Target2Class, Target2GUID(), CachedTarget2(), 2); }

void TXOMObject::Notify(TPersistent* Sender, TOMProp* Prop, TXOMEvent Kind, bool Direct)
{
    // The collection is told first and the defaults follow, also for an item without a collection.
    // Because ItemAdded reaches this method only with notification on, adding to a collection with
    // it off applies no defaults by this path.
    if (TXOMClass* c = OMClass()) c->Notify(Sender, this, c, Prop, Kind, Direct);
    if (Kind == xoInsert) ApplyDefaults();
}

// Null both for an item without a collection and for one held by a collection of another kind,
// which is why the callers test the result.
TXOMClass* TXOMObject::OMClass() const { return dynamic_cast<TXOMClass*>(Collection()); }

void TXOMObject::GetNewGUID() { SetGUID(TOMService::NewGUID()); }

// Null has two meanings: without Force, Dest already holds the GUID and the item stays where it
// is; or the item was discarded, and then the caller must not touch it again.
TXOMObject* TXOMObject::MoveTo(TOMClass* Dest, bool Force)
{
    if (!Force && Dest && Dest->FindByGUID(GUID())) return nullptr;
    // Worked out before the move, because after a discarding move no member of this object may be
    // used.
    const bool discarded = !Dest || Dest == Trashbin();
    TOMObject::MoveTo(Dest);
    if (discarded) return nullptr;  // the item no longer exists
    Changed(this, nullptr);
    Notify(nullptr, nullptr, xoInsert, false);
    return this;
}

// Without Force, an item in Dest with the same GUID is overwritten with this one's contents and
// returned, so no second copy appears. HideTo differs in that it returns such an item untouched.
TOMObject* TXOMObject::CopyTo(TOMClass* Dest, bool Force)
{
    if (!Force && Dest)
        if (TOMObject* existing = Dest->FindByGUID(GUID())) {
            existing->Assign(this);
            return existing;
        }
    return TOMObject::CopyTo(Dest);
}

TOMObject* TXOMObject::HideTo(TOMClass* Dest, bool Force)
{
    if (!Force && Dest)
        if (TOMObject* existing = Dest->FindByGUID(GUID())) return existing;
    return CloneTo(Dest);
}

void TXOMObject::Assign(TPersistent* Source)
{
    TOMObject::Assign(Source);
    BaseAssign(Source, true);
}

void TXOMObject::CleanAssign(TPersistent* Source) { TOMObject::Assign(Source); }

// Walks the source's definitions and copies those that have a counterpart here and are stored and
// not read-only. Between different classes the counterpart is found by name, and a property
// without one is skipped. A source that is not a TXOMObject gets no further than CleanAssign.
void TXOMObject::BaseAssign(TPersistent* Source, bool AssignClasses)
{
    if (!Source || Source == this) return;
    CleanAssign(Source);
    auto* src = Source->InheritsFrom(TXOMObject::StaticClass()) ? static_cast<TXOMObject*>(Source) : nullptr;
    TOMProps* props = GlobalProps();
    if (!src || !props) return;
    src->EnsurePropsRegistered();
    EnsurePropsRegistered();
    const TClass srcClass = &src->ClassType();
    const TClass ownClass = &ClassType();
    // Between objects of one class every definition is its own counterpart: no look-up by name.
    const bool sameClass = srcClass == ownClass;
    for (TOMProp* d : props->ClassProps(srcClass)) {
        TOMProp* e = !d ? nullptr : sameClass ? d : props->FindProp(ownClass, d->PropName());
        if (!e || d->ReadOnly || !d->Stored) continue;
        if (d->GetKind() == tkMethod) {
            TMethod m;
            d->GetMethodValue(src, m);
            e->SetMethodValue(this, m);
        } else if (d->GetKind() != tkClass) {
            // Between objects of one class a plain value goes across as it is, not through its shown form.
            if (!sameClass || !e->CopyValue(nullptr, src, this)) e->SetValue(nullptr, this, d->GetValue(src));
        } else {
            const TPropInfo& own = GetPropInfoOrRaise(*this, e->PropName());
            // Four cases follow. With an object on both sides the contents are assigned, except
            // that a nested TXOMClass is left alone when AssignClasses is false. With one only in
            // the source, the pointer is taken over. With one only here, or none at all, nothing
            // changes.
            TPersistent* t = GetObjectProp(*this, own);
            TPersistent* s = GetObjectProp(*src, sameClass ? own : GetPropInfoOrRaise(*src, d->PropName()));
            if (t && s) {
                if (AssignClasses || !t->InheritsFrom(TXOMClass::StaticClass())) t->Assign(s);
            } else if (s) {
                SetObjectProp(*this, own, s);  // shared, not copied
            }
        }
    }
}

void TXOMObject::AssignButGUID(TPersistent* Source)
{
    // Saved before Assign, which may bring the source's GUID over; two items sharing one GUID
    // could not be told apart by FindByGUID.
    const QString own = GUID();
    Assign(Source);
    SetGUID(own);
}

void TXOMObject::AsString(QString& Value)
{
    TOMProps defs;
    defs.ReadProperties(this, true);
    QStringList entries;
    for (int i = 0; i < defs.Count(); ++i) {
        TOMProp* d = defs.Items(i);
        if (d->ReadOnly || d->GetKind() == tkMethod || (d->GetKind() == tkClass && d->DataType != dtStringList))
            continue;
        const QString text = d->GetValueText(this);
        // Empty values are left out, so reading the text into an object that already has values
        // does not clear the properties that were empty when it was written.
        if (!text.isEmpty()) entries << d->PropName() + NameValueSeparator + EscapeValue(text);
    }
    // Every comma of the comma text is replaced, those inside values included. FromString turns
    // the separators back into commas before it parses, so a value's own commas return; a
    // separator inside a value would come back as a comma, hence EscapeValue.
    Value = ToCommaText(entries).replace(QLatin1Char(','), EntrySeparator);
}

void TXOMObject::FromString(const QString& Value)
{
    if (Value.isEmpty()) return;
    QString text = Value;
    const QStringList entries = FromCommaText(text.replace(EntrySeparator, QStringLiteral(",")));
    TOMProps defs;
    defs.ReadProperties(this, true);
    for (const QString& entry : entries) {
        // The first separator ends the name, so a later one stays part of the value. For a
        // property called Name, sep is 4, the separator is four characters long, and the value
        // starts at 8. Entries without a separator, with an empty value, or naming an unknown or
        // read-only property are skipped.
        const int sep = entry.indexOf(NameValueSeparator);
        if (sep < 0) continue;
        const QString value = UnescapeValue(entry.mid(sep + NameValueSeparator.size()));
        if (value.isEmpty()) continue;
        TOMProp* d = defs.FindProp(&ClassType(), entry.left(sep));
        if (d && !d->ReadOnly) d->SetValue(this, this, value);
    }
}

// With Prop given, that definition alone is tested and OnValidate is not asked. Without it the
// definitions are tested in order up to the first failure, whose message stays in ErrorMessage,
// and OnValidate is asked about those that passed their own test. The validated event goes out
// only on success.
bool TXOMObject::Validate(TPersistent* Sender, QString& ErrorMessage, TOMProp* Prop)
{
    if (Prop) {
        const bool valid = Prop->Validate(this, ErrorMessage);
        if (valid) Notify(Sender, Prop, xopValidated, true);
        return valid;
    }
    bool valid = true;
    const int n = GetPropCount();
    for (int i = 0; i < n && valid; ++i) {
        TOMProp* d = GetProps(i);
        if (!d) continue;
        valid = d->Validate(this, ErrorMessage);
        if (valid && OnValidate) valid = OnValidate(d, ErrorMessage);
    }
    if (valid) Notify(Sender, nullptr, xoValidated, true);
    return valid;
}

// ---- Referential integrity of an item (the rules live with the collection's relations) ----

namespace {
// A rule bit that no relation holds: asking with it alone always succeeds.
const TRIRules UpdateCheckBit = TRIRules::FromBits(8);
}  // namespace

int TXOMObject::CountRelations()
{
    TXOMClass* c = OMClass();
    return c ? c->RelationCount() : 0;
}

bool TXOMObject::RIDeleteState(QString& Comment)
{
    // Cleared first so that no text from an earlier check remains. An item without a TXOMClass has
    // no rules to break, and the answer is true.
    Comment.clear();
    TXOMClass* c = OMClass();
    return !c || c->RICheck(this, {riParentDeleteRestrict}, Comment);
}

bool TXOMObject::RIUpdateState(QString& Comment)
{
    Comment.clear();
    TXOMClass* c = OMClass();
    return !c || c->RICheck(this, UpdateCheckBit, Comment);
}

bool TXOMObject::RIState(QString& Comment)
{
    Comment.clear();
    TXOMClass* c = OMClass();
    return !c || c->RICheck(this, TRIRules{riParentDeleteRestrict} + UpdateCheckBit, Comment);
}

void TXOMObject::RIExecute()
{
    if (TXOMClass* c = OMClass()) c->RICascade(this);
}

// ---- TXOMClass ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TXOMClass)

TXOMClass::TXOMClass(TClass ItemClass, const QString& Name, TClassOptions Options, TPersistent* Owner)
    : TOMClass(ItemClass, Name, 0, Owner), FOptions(Options)
{
    if (Options.Contains(coUseFiltering)) FilterObject = NewObject<TOMFilter>();
    const bool itemsAreNotifiers = ItemClass && ItemClass->InheritsFrom(&TXOMNotifier::StaticClass());
    // A list of notifiers gets no notifier list, and below, neither it nor a list of relations
    // gets a relation list, so the helper lists do not go on making helpers of their own.
    if (Options.Contains(coUseNotification) && !itemsAreNotifiers)
        FNotifiers = NewObject<TXOMNotifiers>(QStringLiteral("Class Notifiers"));
    if (Owner)
        if (IOMModelHooks* model = OwnerModel()) FModelEntry = model->RegisterClass(this);
    const bool isRelationList = ItemClass && ItemClass->InheritsFrom(&TModelRelation::StaticClass());
    if (Options.Contains(coUseRelationships) && !isRelationList && !itemsAreNotifiers)
        FRelations = NewObject<TModelRelations>(QStringLiteral("rels: ") + Name);
}

TXOMClass::~TXOMClass()
{
    // BeforeDestruction normally has sent xcFree already and set the flag; this covers a
    // destruction that did not pass through it, so listeners are told once.
    if (!FFreeNotified) Notify(nullptr, this, this, nullptr, xcFree, true);
    std::vector<TCollectionItem*> items;
    {
        std::lock_guard lock(FLock);
        // Set before any item is freed, so that an item which still finds this collection skips
        // its integrity check and ItemDeleted returns early.
        Destroying = true;
        UseNotification = false;
        items = TakeItems();
    }
    // The items go outside the lock: an item may own lists of its own (a label its sub-labels), and a deep
    // tree would otherwise hold one lock per level while it is freed.
    for (auto it = items.rbegin(); it != items.rend(); ++it) delete *it;
    // Taken again for the helper objects. The guard is a local, so it lets go at the end of the
    // body, before the members are destroyed.
    std::lock_guard lock(FLock);
    if (TXOMNotifyThread* t = TXOMNotifyThread::Existing()) t->RemoveObject(this);
    FreeAndNil(FilterObject);
    if (IOMModelHooks* model = OwnerModel()) model->UnregisterClass(this);
    FreeAndNil(FRelations);
    delete FNotifiers;
    FNotifiers = nullptr;
}

void TXOMClass::EnsurePropsRegistered()
{
    if (FPropsRegistered) return;
    FPropsRegistered = true;
    if (TOMProps* props = GlobalProps()) {
        // Each list sets its class's definitions up again; under the engine's lock, one thread at a time.
        const std::lock_guard lock(PropEngineLock());
        props->ReadProperties(this, false);
        DefineProps();
    }
}

void TXOMClass::AfterConstruction() { EnsurePropsRegistered(); }

void TXOMClass::BeforeDestruction()
{
    // The flag keeps the destructor from sending xcFree a second time. The event goes out before
    // notification is switched off and before Destroying is set.
    FFreeNotified = true;
    Notify(nullptr, this, this, nullptr, xcFree, true);
    UseNotification = false;
    Destroying = true;
}

TXOMObject* TXOMClass::Add()
{
    // The limit test and the insertion share one lock, so two threads cannot both take the last
    // free place. The new item then takes over the collection's current mark.
    std::lock_guard lock(FLock);
    if (MaxReached())
        throw EXOMError(100, EntryString() + QStringLiteral(": Maximum number of objects reached."));
    auto* item = static_cast<TXOMObject*>(TOMClass::Add());
    item->SetMarked(FMarked);
    return item;
}

// Ownership passes to the collection even on failure: when the list is full the item is deleted
// before the exception is thrown, so the caller must not use or free it afterwards.
TXOMObject* TXOMClass::AddMade(TXOMObject* Item)
{
    std::lock_guard lock(FLock);
    if (MaxReached()) {
        delete Item;
        throw EXOMError(100, EntryString() + QStringLiteral(": Maximum number of objects reached."));
    }
    auto* item = static_cast<TXOMObject*>(TOMClass::AddMade(Item));
    item->SetMarked(FMarked);
    return item;
}

void TXOMClass::DeleteObject(const QString& GUID)
{
    if (TOMObject* item = FindByGUID(GUID)) Free(item);
}

void TXOMClass::Exchange(int A, int B)
{
    if (A < 0 || B < 0 || A >= Count() || B >= Count() || A == B) return;
    std::lock_guard lock(FLock);
    TOMClass::Exchange(A, B);
}

void TXOMClass::Clear()
{
    std::lock_guard lock(FLock);
    // With Destroying on, the items go without integrity checks, cascades or single delete events.
    // The former value is put back, also after an exception, so a Clear made during destruction
    // does not switch the flag off.
    const bool wasDestroying = Destroying.exchange(true);
    // Read before the items go, since the count is zero later; clearing an empty list does not
    // mark the model as modified.
    const bool hadItems = Count() > 0;
    try {
        TOMClass::Clear();
    } catch (...) {
        Destroying = wasDestroying;
        throw;
    }
    Destroying = wasDestroying;
    if (hadItems)
        if (IOMModelHooks* model = OwnerModel()) model->SetModified(true);
}

void TXOMClass::RemoveDuplicates(TOMClass* Target) { OMService().CopyMissing(this, Target); }

void TXOMClass::Assign(TPersistent* Source)
{
    TOMClass::Assign(Source);
    // Must come before Clear, or assigning a collection to itself would lose its items.
    if (Source == this) return;
    Clear();
    // Force skips the GUID search for each item; the list has just been emptied, and source items
    // that share a GUID are all copied instead of being merged.
    if (auto* src = dynamic_cast<TXOMClass*>(Source))
        for (int i = 0; i < src->Count(); ++i) src->GetItems(i)->CopyTo(this, true);
}

// ---- Cursor ----

TXOMObject* TXOMClass::SetCursorTo(int Index)
{
    FCursor = Index;
    return GetItems(Index);
}

// Tests items from From in steps of 1 or -1, with the collection's filter when no Test is given.
// With five items and From 2 it tries 2, 3 and 4. If nothing matches, or From is out of range, it
// returns null and leaves the cursor where it was.
TXOMObject* TXOMClass::FindMatching(int From, int Step, const std::function<bool(TXOMObject*)>& Test)
{
    for (int i = From; i >= 0 && i < Count(); i += Step)
        if (Test ? Test(GetItems(i)) : FilterMatches(GetItems(i))) return SetCursorTo(i);
    return nullptr;
}

TXOMObject* TXOMClass::GetFirst()
{
    if (Count() == 0) {
        FCursor = -1;
        return nullptr;
    }
    return Filtered ? FindMatching(0, 1) : SetCursorTo(0);
}

TXOMObject* TXOMClass::GetLast()
{
    if (Count() == 0) {
        FCursor = -1;
        return nullptr;
    }
    return Filtered ? FindMatching(Count() - 1, -1) : SetCursorTo(Count() - 1);
}

// Without a filter, stepping past the end returns the last item again, not null: with three items
// and the cursor at 2, the result is item 2. A loop must therefore stop by count; with a filter,
// null does mark the end.
TXOMObject* TXOMClass::GetNext()
{
    if (Count() == 0) {
        FCursor = -1;
        return nullptr;
    }
    // An unset cursor counts as standing on item 0, so without a filter the step leads to item 1;
    // call GetFirst to begin with item 0.
    if (FCursor < 0) FCursor = 0;
    if (Filtered) return FindMatching(FCursor + 1, 1);
    return FCursor + 1 > Count() - 1 ? GetLast() : SetCursorTo(FCursor + 1);
}

TXOMObject* TXOMClass::GetPrevious()
{
    if (Count() == 0) {
        FCursor = -1;
        return nullptr;
    }
    if (FCursor < 0) FCursor = 0;
    // A cursor left behind by removed items steps back from the last item.
    const int prev = std::min(FCursor - 1, Count() - 1);
    // With the cursor at 9 and four items left, prev is min(8, 3) = 3. With the cursor at 0 it is
    // -1: the filtered search then returns null, while the plain step returns the first item
    // again.
    if (Filtered) return FindMatching(prev, -1);
    return prev < 0 ? GetFirst() : SetCursorTo(prev);
}

// ---- Marks ----

void TXOMClass::SetMarked(bool Value)
{
    // Remembered because Add and AddMade give it to new items. SetAllMarks, called directly,
    // changes the present items and leaves this value alone.
    FMarked = Value;
    SetAllMarks(Value);
}

void TXOMClass::SetAllMarks(bool Value)
{
    std::lock_guard lock(FLock);
    for (int i = 0; i < Count(); ++i) GetItems(i)->SetMarked(Value);
}

bool TXOMClass::Mark()
{
    SetMarked(true);
    return FMarked;
}

bool TXOMClass::UnMark()
{
    SetMarked(false);
    return FMarked;
}

int TXOMClass::CountMarked()
{
    std::lock_guard lock(FLock);
    int n = 0;
    for (int i = 0; i < Count(); ++i) n += GetItems(i)->Marked() ? 1 : 0;
    return n;
}

int TXOMClass::CountUnMarked()
{
    // CountMarked takes the same lock again, so FLock has to be recursive. Holding it here keeps
    // both counts from the same state of the list.
    std::lock_guard lock(FLock);
    return Count() - CountMarked();
}

void TXOMClass::MarkAll()
{
    // Goes through the items' own Mark and leaves FMarked as it was, so items added later are not
    // affected, unlike after Mark.
    for (int i = 0; i < Count(); ++i) GetItems(i)->Mark();
}

void TXOMClass::UnMarkAll()
{
    for (int i = 0; i < Count(); ++i) GetItems(i)->UnMark();
}

// ---- Item hooks ----

void TXOMClass::ItemAdded(TPersistent* Sender, TOMObject* Item)
{
    TOMClass::ItemAdded(Sender, Item);
    if (GetUseNotification())
        if (auto* item = dynamic_cast<TXOMObject*>(Item)) item->Notify(Sender, nullptr, xoInsert, false);
}

void TXOMClass::ItemChanged(TPersistent* Sender, TOMObject* Item, TOMProp* Prop)
{
    TOMClass::ItemChanged(Sender, Item, Prop);
    if (GetUseNotification())
        if (auto* item = dynamic_cast<TXOMObject*>(Item)) item->Notify(Sender, Prop, xoUpdate, false);
}

void TXOMClass::ItemDeleted(TPersistent* Sender, TOMObject* Item)
{
    TOMClass::ItemDeleted(Sender, Item);
    if (Destroying || !Item) return;
    // The order matters: Notify finds the collection through the item, so it must run before
    // SetCollection(nullptr). The event is sent directly because the item is about to go, and
    // whatever is still queued about it is dropped last.
    std::lock_guard lock(FLock);
    if (GetUseNotification())
        if (auto* item = dynamic_cast<TXOMObject*>(Item)) item->Notify(Sender, nullptr, xoDelete, true);
    Item->SetCollection(nullptr);
    if (TXOMNotifyThread* t = TXOMNotifyThread::Existing()) t->RemoveObject(Item);
}

// ---- Property metadata of the collection's class ----

int TXOMClass::GetPropCount()
{
    // Counted afresh on each call, unlike the item's version, so definitions added later show up.
    EnsurePropsRegistered();
    return DefinitionCount(this);
}

TOMProp* TXOMClass::GetProps(int Index)
{
    EnsurePropsRegistered();
    return DefinitionAt(this, Index);
}

TOMProp* TXOMClass::GetProperty(const QString& Name)
{
    EnsurePropsRegistered();
    return DefinitionNamed(this, Name);
}

TOMProp* TXOMClass::AddPropDefinition(const QString& Name, TPropDataType DataType)
{
    return AddDefinition(this, Name, DataType);
}

void TXOMClass::ReadProperties(TOMProps*& Props, TPropDataTypes DataTypes)
{
    EnsurePropsRegistered();
    if (TPropEngine* engine = PropEngine()) engine->ReadProperties(this, Props, true, DataTypes);
}

void TXOMClass::GetEntryString(QString& Value)
{
    // Name() is both the text handed to the engine and the result when there is no engine; items
    // use "..." in its place.
    EnsurePropsRegistered();
    if (TPropEngine* engine = PropEngine()) engine->EntryString(&ClassType(), this, Value, Name());
    else Value = Name();
}

}  // namespace brs
