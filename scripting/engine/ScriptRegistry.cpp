/*
 * Keeps the tables through which scripts reach native code: classes, routines, properties,
 * constants, libraries and error class names. A library fills its tables through the Define calls,
 * and lookups then walk from a class up its parent chain or search a single library. Libraries
 * themselves are registered by name in a process-wide catalog, which closes to new entries at the
 * first lookup. A second process-wide table lets native exceptions be given script class names and
 * fields, with a built-in list as fallback. Both process-wide tables are guarded by their own
 * mutex; the class and library tables take no lock here.
 */
#include "ScriptRegistry.h"
#include "PascalScripter.h"
#include "ScriptError.h"

#include <mutex>

namespace brs::script {

BRS_PUBLISHED(TScriptExceptionObject, prop("Message", &Self::FMessage))
BRS_PUBLISHED(TatClassRef)

const Variant& TatCall::Arg(int index) const
{
    if (index < 0 || index >= FCount) throw EListError(QStringLiteral("Argument index out of range (%1)").arg(index));
    return FArgs[index];
}

Variant& TatCall::ArgRef(int index)
{
    // Called only for its range check, which throws before a reference outside the argument array
    // can be formed.
    Arg(index);
    return FArgs[index];
}

TatRoutine& TatRoutine::ByRef(std::initializer_list<int> indexes)
{
    // Bit i stands for argument i, so ByRef({0, 2}) sets 1 and 4, giving a mask of 5 if it was
    // empty. Repeated calls add bits. Indexes outside 0 to 63 have no bit in the mask and are
    // skipped, since shifting that far would be undefined.
    for (int i : indexes)
        if (i >= 0 && i < 64) ByRefMask |= uint64_t(1) << i;
    return *this;
}

namespace {

std::shared_ptr<TatRoutine> MakeRoutine(const QString& name, int argCount, bool hasResult, TatNativeProc proc)
{
    auto r = std::make_shared<TatRoutine>();
    r->Name = name;
    r->ArgCount = argCount;
    r->HasResult = hasResult;
    r->Proc = std::move(proc);
    return r;
}

}  // namespace

TatScriptClass::TatScriptClass(QString name, const TatScriptClass* parent, const TClassInfo* info)
    : FName(std::move(name)), FParent(parent), FInfo(info), FRef(std::make_unique<TatClassRef>(*this))
{
}

// A class counts as inheriting from itself; a null argument gives false.
bool TatScriptClass::InheritsFrom(const TatScriptClass* other) const
{
    for (const TatScriptClass* c = this; c; c = c->FParent)
        if (c == other) return true;
    return false;
}

void TatScriptClass::Complete(const TatScriptClass* parent, const TClassInfo* info)
{
    // Fills gaps only, so a parent once set stays. A parent that is this class or already descends
    // from it is refused, because the resulting cycle would keep the loops over FParent from
    // ending.
    if (!FParent && parent && !parent->InheritsFrom(this)) FParent = parent;
    if (!FInfo && info) FInfo = info;
}

void TatScriptClass::MergeFrom(const TatScriptClass& other)
{
    // Merging with itself would insert into the tables being iterated. Otherwise the other class
    // wins where a name exists in both, and the routine and property objects are shared between
    // the two classes, not copied.
    if (&other == this) return;
    for (auto it = other.FMethods.cbegin(); it != other.FMethods.cend(); ++it) FMethods.insert(it.key(), it.value());
    for (auto it = other.FProps.cbegin(); it != other.FProps.cend(); ++it) FProps.insert(it.key(), it.value());
    if (!other.FDefaultProp.isEmpty()) FDefaultProp = other.FDefaultProp;
    FFreedWithScripter = FFreedWithScripter || other.FFreedWithScripter;
    // Unlike the members above, a parent or type info already present here is kept.
    Complete(other.FParent, other.FInfo);
}

TatRoutine& TatScriptClass::DefineMethod(const QString& name, int argCount, bool hasResult, TatNativeProc proc,
                                         bool isClassMethod)
{
    auto r = MakeRoutine(name, argCount, hasResult, std::move(proc));
    r->IsClassMethod = isClassMethod;
    // Defining a name again replaces the earlier routine, so a reference returned for the earlier
    // one may dangle afterwards.
    FMethods.insert(TNameKey{name}, r);
    return *r;
}

TatProperty& TatScriptClass::DefineProp(const QString& name, int indexCount, TatNativeProc getter,
                                        TatNativeProc setter)
{
    auto p = std::make_shared<TatProperty>();
    p->Name = name;
    // At most two indexes are kept: 3 becomes 2 and -1 becomes 0.
    p->IndexCount = std::clamp(indexCount, 0, 2);
    p->Getter = std::move(getter);
    p->Setter = std::move(setter);
    FProps.insert(TNameKey{name}, p);
    return *p;
}

const TatRoutine* TatScriptClass::FindMethod(const QString& name) const
{
    // The nearest class wins, so a method defined here hides one of the same name in an ancestor.
    for (const TatScriptClass* c = this; c; c = c->FParent) {
        auto it = c->FMethods.constFind(TNameKey{name});
        if (it != c->FMethods.cend()) return it->get();
    }
    return nullptr;
}

const TatProperty* TatScriptClass::FindProp(const QString& name) const
{
    for (const TatScriptClass* c = this; c; c = c->FParent) {
        auto it = c->FProps.constFind(TNameKey{name});
        if (it != c->FProps.cend()) return it->get();
    }
    return nullptr;
}

std::vector<const TatRoutine*> TatScriptClass::OwnMethods() const
{
    std::vector<const TatRoutine*> list;
    for (const auto& r : FMethods) list.push_back(r.get());
    return list;
}

std::vector<const TatProperty*> TatScriptClass::OwnProps() const
{
    std::vector<const TatProperty*> list;
    for (const auto& p : FProps) list.push_back(p.get());
    return list;
}

const TatProperty* TatScriptClass::DefaultProp() const
{
    // The nearest class that names a default property decides. Its name is then looked up from
    // that class upwards, so the property itself may be defined in an ancestor.
    for (const TatScriptClass* c = this; c; c = c->FParent)
        if (!c->FDefaultProp.isEmpty()) return c->FindProp(c->FDefaultProp);
    return nullptr;
}

TatRoutine& TatLibrary::DefineMethod(const QString& name, int argCount, bool hasResult, TatNativeProc proc)
{
    auto r = MakeRoutine(name, argCount, hasResult, std::move(proc));
    FRoutines.insert(TNameKey{name}, r);
    return *r;
}

std::vector<const TatRoutine*> TatLibrary::Routines() const
{
    std::vector<const TatRoutine*> list;
    for (const auto& r : FRoutines) list.push_back(r.get());
    return list;
}

QStringList TatLibrary::ConstantNames() const
{
    QStringList names;
    for (auto it = FConstants.cbegin(); it != FConstants.cend(); ++it) names << it.key().Name;
    return names;
}

TatRoutine& TatLibrary::DefineProp(const QString& name, TatNativeProc getter, TatNativeProc setter)
{
    // A library property is a routine without arguments whose Proc is the getter. It shares the
    // table with the methods, so a method and a property of the same name replace each other.
    TatRoutine& r = DefineMethod(name, 0, true, std::move(getter));
    r.Setter = std::move(setter);
    return r;
}

void TatLibrary::AddConstant(const QString& name, const Variant& value)
{
    FConstants.insert(TNameKey{name}, value);
}

TatScriptClass& TatLibrary::DefineClass(const QString& name, const TatScriptClass* parent, const TClassInfo* info)
{
    // Defining a known class again returns the same object and only fills in a missing parent or
    // type info.
    if (TatScriptClass* existing = FClasses.value(TNameKey{name})) {
        existing->Complete(parent, info);
        return *existing;
    }
    TatScriptClass* cls = nullptr;
    // With a host, the class entry comes from it and this library keeps just a pointer. Without
    // one the library owns the class, held by unique_ptr so that its address survives growth of
    // the vector.
    if (FHost) {
        cls = &FHost->ClassEntry(name, parent, info);
    } else {
        FOwnClasses.push_back(std::make_unique<TatScriptClass>(name, parent, info));
        cls = FOwnClasses.back().get();
    }
    FClassList.push_back(cls);
    FClasses.insert(TNameKey{name}, cls);
    return *cls;
}

const TatRoutine* TatLibrary::FindRoutine(const QString& name) const
{
    auto it = FRoutines.constFind(TNameKey{name});
    return it == FRoutines.cend() ? nullptr : it->get();
}

const Variant* TatLibrary::FindConstant(const QString& name) const
{
    auto it = FConstants.constFind(TNameKey{name});
    // Points into the table itself, so the result must not be held across a change to the
    // constants.
    return it == FConstants.cend() ? nullptr : &*it;
}

const TatScriptClass* TatLibrary::FindClass(const QString& name) const
{
    return FClasses.value(TNameKey{name});
}

namespace {

struct TCatalogEntry {
    QString Name;
    TatLibraryInit Init;
};

struct TCatalog {
    std::mutex Lock;
    bool Fixed = false;
    std::vector<TCatalogEntry> Entries;
};

TCatalog& Catalog()
{
    // Never deleted, so the catalog remains usable while other static objects are being destroyed.
    static TCatalog* catalog = new TCatalog;
    return *catalog;
}

}  // namespace

void TatLibraryCatalog::RegisterLibrary(const QString& name, TatLibraryInit init)
{
    TCatalog& c = Catalog();
    std::lock_guard lock(c.Lock);
    if (c.Fixed) throw Exception(QStringLiteral("Script library '%1' registered after start").arg(name));
    // A repeated name, compared without case, swaps the initialiser but keeps the entry's position
    // and first spelling.
    for (TCatalogEntry& e : c.Entries)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0) { e.Init = std::move(init); return; }
    c.Entries.push_back({name, std::move(init)});
}

const TatLibraryInit* TatLibraryCatalog::Find(const QString& name)
{
    TCatalog& c = Catalog();
    std::lock_guard lock(c.Lock);
    // The returned pointer outlives the lock. Closing the catalog here keeps it valid, as a later
    // registration could move the entries or replace the initialiser.
    c.Fixed = true;
    for (const TCatalogEntry& e : c.Entries)
        if (e.Name.compare(name, Qt::CaseInsensitive) == 0) return &e.Init;
    return nullptr;
}

QStringList TatLibraryCatalog::Names()
{
    TCatalog& c = Catalog();
    std::lock_guard lock(c.Lock);
    c.Fixed = true;
    QStringList names;
    for (const TCatalogEntry& e : c.Entries) names << e.Name;
    return names;
}

namespace {

// Matches descendants of E too, so in the table below a base class placed ahead of its descendant
// would hide it.
template <class E>
bool IsA(const Exception& e) { return dynamic_cast<const E*>(&e) != nullptr; }

// Most derived first.
const struct {
    bool (*Test)(const Exception&);
    const char* Name;
} NativeErrorClasses[] = {
    {IsA<EVariantTypeCastError>, "EVariantTypeCastError"},
    {IsA<EConvertError>, "EConvertError"},
    {IsA<EFOpenError>, "EFOpenError"},
    {IsA<EFCreateError>, "EFCreateError"},
    {IsA<EReadError>, "EReadError"},
    {IsA<EWriteError>, "EWriteError"},
    {IsA<EStreamError>, "EStreamError"},
    {IsA<EListError>, "EListError"},
    {IsA<EAbort>, "EAbort"},
};

}  // namespace

namespace {

struct TNativeErrorTable {
    std::mutex Lock;
    std::vector<TatNativeErrorClass> Classes;   // the last registered first
};

TNativeErrorTable& NativeErrors()
{
    static TNativeErrorTable* table = new TNativeErrorTable;
    return *table;
}

const TatNativeErrorClass* RegisteredErrorClass(const Exception& error)
{
    TNativeErrorTable& t = NativeErrors();
    std::lock_guard lock(t.Lock);
    // Is runs with the lock held, so it must not register an error class itself: the mutex is not
    // recursive.
    for (const TatNativeErrorClass& c : t.Classes)
        if (c.Is(error)) return &c;
    return nullptr;
}

}  // namespace

void RegisterNativeErrorClass(TatNativeErrorClass errorClass)
{
    TNativeErrorTable& t = NativeErrors();
    std::lock_guard lock(t.Lock);
    // Inserting at the front lets a later, more specific registration take precedence over an
    // earlier one that also matches.
    t.Classes.insert(t.Classes.begin(), std::move(errorClass));
}

QHash<QString, Variant> ScriptErrorFieldsOf(const Exception& error)
{
    if (const auto* s = dynamic_cast<const EScriptError*>(&error)) return s->Fields;
    const TatNativeErrorClass* c = RegisteredErrorClass(error);
    // Fields is optional; an error with no registered class, or one without that callback, yields
    // an empty hash.
    return c && c->Fields ? c->Fields(error) : QHash<QString, Variant>{};
}

QString ScriptClassNameOf(const Exception& error)
{
    // Names carried by the error itself come first, then registered classes, then the built-in
    // list. An EConvertError thus reports "EConvertError" unless a registered class accepts it,
    // and an error nothing matches reports "Exception".
    if (const auto* c = dynamic_cast<const EScriptClassedError*>(&error)) return c->ClassName;
    if (const auto* s = dynamic_cast<const EScriptError*>(&error)) return s->ClassName;
    if (const TatNativeErrorClass* c = RegisteredErrorClass(error)) return c->Name;
    for (const auto& entry : NativeErrorClasses)
        if (entry.Test(error)) return QString::fromLatin1(entry.Name);
    return QStringLiteral("Exception");
}

}  // namespace brs::script
