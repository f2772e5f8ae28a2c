#include "OM.h"

#include <QRandomGenerator>

#include <atomic>
#include <cstring>
#include <iterator>
#include <pthread.h>
#include <random>

namespace brs {

// ---- TOMObjectRef ------------------------------------------------------------------------------------

TOMObjectRef& TOMObjectRef::operator=(TOMObject* obj)
{
    if (obj)
        FRef = obj->FAlive;
    else
        FRef.reset();
    return *this;
}

TOMObject* TOMObjectRef::Get() const
{
    const std::shared_ptr<TOMObject*> p = FRef.lock();
    return p ? *p : nullptr;
}

// ---- TOMObject ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TOMObject,
    prop("GUID", &Self::FGUID, &Self::SetGUID),
    prop("Name", &Self::ReadName, &Self::SetName),
    prop("SourceGUID", &Self::FSourceGUID, &Self::SetSourceGUID),
    prop("TargetGUID", &Self::FTargetGUID, &Self::SetTargetGUID),
    prop("Target2GUID", &Self::FTarget2GUID, &Self::SetTarget2GUID),
    prop("State", &Self::FState),
    prop("CreatedAt", &Self::FCreatedAt).Type(TypeInfoTDateTime()),
    prop("ModifiedAt", &Self::FModifiedAt).Type(TypeInfoTDateTime()))

TOMObject::TOMObject(TCollection* Collection)
    : TCollectionItem(Collection), FAlive(std::make_shared<TOMObject*>(this))
{
    FGUID = TOMService::NewGUID();
    FPreviousGUID = FGUID;
    FOriginal = this;
}

TOMObject::~TOMObject()
{
    *FAlive = nullptr;
}

void TOMObject::AfterConstruction()
{
    if (TOMClass* c = OwnerClass()) c->ItemAdded(nullptr, this);
}

void TOMObject::SetGUID(const QString& Value)
{
    FPreviousGUID = FGUID;
    FGUID = Value.isEmpty() ? TOMService::NewGUID() : Value;
}

QString TOMObject::Name() const
{
    QString n;
    GetName(n);
    return n;
}

void TOMObject::GetName(QString& Value) const { Value = FName; }
void TOMObject::ChangeName(const QString& Value) { SetName(Value); }
void TOMObject::SetName(const QString& Value) { FName = Value; }

void TOMObject::SetSourceGUID(const QString& Value)
{
    if (Value == FSourceGUID) return;
    FSourceGUID = Value;
    FSourceRef = nullptr;
}

void TOMObject::SetTargetGUID(const QString& Value)
{
    if (Value == FTargetGUID) return;
    FTargetGUID = Value;
    FTargetRef = nullptr;
}

void TOMObject::SetTarget2GUID(const QString& Value)
{
    if (Value == FTarget2GUID) return;
    FTarget2GUID = Value;
    FTarget2Ref = nullptr;
}

void TOMObject::CacheReferences(TOMObject* Source, TOMObject* Target, TOMObject* Target2)
{
    FSourceRef = Source;
    FTargetRef = Target;
    FTarget2Ref = Target2;
}

void TOMObject::SetReferences(TOMObject* Source, TOMObject* Target, TOMObject* Target2)
{
    CacheReferences(Source, Target, Target2);
    FSourceGUID = Source ? Source->GUID() : QString();
    FTargetGUID = Target ? Target->GUID() : QString();
    FTarget2GUID = Target2 ? Target2->GUID() : QString();
}

TOMClass* TOMObject::OwnerClass() const
{
    // Asked for every item made and freed: the class chain is a few pointer steps where a dynamic_cast across
    // this hierarchy costs hundreds of instructions.
    TCollection* c = Collection();
    return c && c->InheritsFrom(TOMClass::StaticClass()) ? static_cast<TOMClass*>(c) : nullptr;
}

void TOMObject::Assign(TPersistent* Source)
{
    // The class chain, not a dynamic_cast: every item of a copy passes here.
    auto* src = Source && Source->InheritsFrom(TOMObject::StaticClass()) ? static_cast<TOMObject*>(Source) : nullptr;
    if (!src || src == this) return;
    FGUID = src->FGUID;
    FSourceGUID = src->FSourceGUID;
    FTargetGUID = src->FTargetGUID;
    FTarget2GUID = src->FTarget2GUID;
    FState = src->FState;
    FOriginal = src->Original();
    FName = src->FName;
    CacheReferences(src->CachedSource(), src->CachedTarget(), src->CachedTarget2());
}

void TOMObject::MarkDeleted() { FState = omDeleted; }

void TOMObject::Changed(TPersistent* Sender, TOMProp* Prop)
{
    if (FState == omCreated) FState = omUpdated;
    FModifiedAt = 0;
    if (TOMClass* c = OwnerClass()) c->ItemChanged(Sender, this, Prop);
}

void TOMObject::MoveTo(TOMClass* Dest)
{
    if (!Dest || Dest == Trashbin()) {
        Free(this);
        return;
    }
    SetCollection(Dest);
}

TOMObject* TOMObject::CopyTo(TOMClass* Dest)
{
    if (!Dest) return nullptr;
    TOMObject* copy = Dest->Add();
    copy->Assign(this);
    return copy;
}

TOMObject* TOMObject::CloneTo(TOMClass* Dest)
{
    if (!Dest) return nullptr;
    TOMObject* clone = Dest->Add();
    clone->SetGUID(FGUID);
    clone->SetSourceGUID(FSourceGUID);
    clone->SetTargetGUID(FTargetGUID);
    clone->SetTarget2GUID(FTarget2GUID);
    clone->SetOriginal(Original());
    return clone;
}

// ---- TOMClass ----------------------------------------------------------------------------------------

// A collection's own identity is never part of a model file: the model's constructor gives it, and a
// collection is written only as the list of its items. (Files of older versions that hold the two values
// still load; the reader drops them.)
BRS_PUBLISHED(TOMClass,
    prop("GUID", &Self::FGUID).Stored(false),
    prop("Name", &Self::FName).Stored(false))

TOMClass::TOMClass(TClass ItemClass, const QString& Name, uint8_t Tag, TPersistent* Owner)
    : TCollection(ItemClass, Owner), FGUID(TOMService::NewGUID()), FName(Name), FTag(Tag)
{
    Q_ASSERT(!ItemClass || ItemClass->InheritsFrom(&TOMObject::StaticClass()));
}

TOMClass* TOMClass::SetRelationClasses(TOMClass* Source, TOMClass* Target, TOMClass* Target2)
{
    FSourceClass = Source;
    FTargetClass = Target;
    FTarget2Class = Target2;
    return this;
}

void TOMClass::ItemAdded(TPersistent*, TOMObject*)
{
    if (IOMModelHooks* m = OwnerModel()) m->SetModified(true);
}

void TOMClass::ItemChanged(TPersistent*, TOMObject*, TOMProp*)
{
    if (IOMModelHooks* m = OwnerModel()) m->SetModified(true);
}

void TOMClass::ItemDeleted(TPersistent*, TOMObject*)
{
    if (IOMModelHooks* m = OwnerModel()) m->SetModified(true);
}

TOMObject* TOMClass::FindByGUID(const QString& GUID) const
{
    for (TCollectionItem* item : ItemList()) {
        auto* obj = static_cast<TOMObject*>(item);
        if (obj->GUID() == GUID) return obj;
    }
    return nullptr;
}

IOMModelHooks* TOMClass::OwnerModel() const { return dynamic_cast<IOMModelHooks*>(Owner()); }

TOMObject* TOMClass::Add()
{
    auto* item = static_cast<TOMObject*>(AddItem());
    item->SetState(omInserted);
    return item;
}

TOMObject* TOMClass::AddMade(TOMObject* Item)
{
    auto* item = static_cast<TOMObject*>(AddMadeItem(Item));
    item->SetState(omInserted);
    return item;
}

// Changes C against this collection's item E of the same GUID:
//   omCreated: skipped.  omInserted: moved in when E is absent, else freed.
//   omUpdated: moved in when E is absent; E assigned from C when E is omCreated (C is then looked at again
//   and freed); freed otherwise.  omDeleted: E (when omCreated) marked deleted; C freed.
void TOMClass::MergeChanges(TOMClass* Changes)
{
    if (!Changes || Changes == this) return;
    int i = 0;
    while (i <= Changes->Count() - 1) {
        TOMObject* c = Changes->GetItem(i);
        TOMObject* e = FindByGUID(c->GUID());
        switch (c->State()) {
        case omCreated:
            ++i;
            break;
        case omInserted:
            if (!e) c->MoveTo(this);
            else Free(c);
            break;
        case omUpdated:
            if (!e) c->MoveTo(this);
            else if (e->State() == omCreated) e->Assign(c);
            else Free(c);
            break;
        case omDeleted:
            if (e && e->State() == omCreated) e->SetState(omDeleted);
            Free(c);
            break;
        }
    }
}

void TOMClass::CommitChanges(TOMClass* Target)
{
    // Copies into the Trashbin would only pile up until the program ends: discarding makes none.
    const bool discard = !Target || Target == Trashbin();
    if (Target == this) return;  // committing into itself would copy its own copies for ever
    int i = 0;
    while (i <= Count() - 1) {
        TOMObject* item = GetItem(i);
        switch (item->State()) {
        case omCreated:
            ++i;
            break;
        case omInserted:
        case omUpdated:
            if (!discard) item->CopyTo(Target);
            item->SetState(omCreated);
            ++i;
            break;
        case omDeleted:
            item->MoveTo(discard ? nullptr : Target);
            break;
        }
    }
}

void TOMClass::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TOMClass*>(Source);
    if (!src || src == this) return;
    FName = src->FName;
    SetRelationClasses(src->FSourceClass, src->FTargetClass, src->FTarget2Class);
}

// ---- TOMService --------------------------------------------------------------------------------------

namespace {

// Bumped in a forked child, so that its threads seed their generators anew instead of repeating the
// parent's sequence.
std::atomic<unsigned> ForkGeneration{0};

}  // namespace

// A version-4 GUID as braced upper-case text. Every object of a model takes one when it is made, so the
// random bits come from a generator per thread (the 64-bit Mersenne Twister), seeded once from the system's
// (which costs a system call per use): GUIDs tell objects apart, they guard nothing.
QString TOMService::NewGUID()
{
    static const bool atfork = [] {
        pthread_atfork(nullptr, nullptr, [] { ForkGeneration.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)atfork;
    struct TGenerator {
        std::mt19937_64 Random;
        unsigned Generation = ~0u;
    };
    thread_local TGenerator generator;
    const unsigned generation = ForkGeneration.load(std::memory_order_relaxed);
    if (generator.Generation != generation) {
        quint32 seed[8];
        QRandomGenerator::system()->fillRange(seed);
        std::seed_seq sequence(std::begin(seed), std::end(seed));
        generator.Random.seed(sequence);
        generator.Generation = generation;
    }
    quint64 bits[2] = {generator.Random(), generator.Random()};
    uchar bytes[16];
    std::memcpy(bytes, bits, sizeof bytes);
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    // Each byte's two digits at once, into a text whose braces and dashes are laid first.
    struct THexPairs {
        char16_t Pair[256][2];
        constexpr THexPairs() : Pair()
        {
            constexpr char digits[] = "0123456789ABCDEF";
            for (int i = 0; i < 256; ++i) Pair[i][0] = char16_t(digits[i >> 4]), Pair[i][1] = char16_t(digits[i & 15]);
        }
    };
    static constexpr THexPairs hex;
    static constexpr uint8_t at[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
    QString text(38, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    out[0] = u'{';
    out[9] = out[14] = out[19] = out[24] = u'-';
    out[37] = u'}';
    for (int i = 0; i < 16; ++i) std::memcpy(out + at[i], hex.Pair[bytes[i]], sizeof hex.Pair[0]);
    return text;
}

void TOMService::CopyObjects(TOMClass* Source, TOMClass* Dest, TOMObject* First)
{
    if (!Source || !Dest) return;
    const int from = First ? std::max(0, Source->IndexOf(First)) : 0;
    const int to = Source->Count();  // copies into the source itself are not copied again
    for (int i = from; i < to; ++i) Dest->Add()->Assign(Source->GetItem(i));
}

void TOMService::MoveObjects(TOMClass* Source, TOMClass* Dest)
{
    if (!Source || Source == Dest) return;
    while (Source->Count() > 0) Source->GetItem(0)->MoveTo(Dest);
}

void TOMService::CopyMissing(TOMClass* Source, TOMClass* Dest)
{
    if (!Source || !Dest || Source == Dest) return;
    const int count = Source->Count();
    for (int i = 0; i < count; ++i) {
        TOMObject* item = Source->GetItem(i);
        if (!Dest->FindByGUID(item->GUID())) Dest->Add()->Assign(item);
    }
}

}  // namespace brs
