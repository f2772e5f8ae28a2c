// The script library "XOM": the extended object model's items, collections, relations, models and
// notifiers, each member calling the model's operation of the same name; the object service; the
// collection options; the validator adapter; EXOMError with its number and ERIFailed as script errors.
// A collection a script locks and leaves locked is unlocked when the run ends.
#include "ap_Libraries.h"

#include "scripting/ScriptEvents.h"
#include "scripting/ScriptStreams.h"

#include "foundation/objects/OMFilter.h"
#include "foundation/objects/OMPropEngine.h"
#include "foundation/objects/XOM.h"
#include "foundation/settings/OMSettings.h"

#include <QLoggingCategory>
#include <algorithm>
#include <mutex>

// Carries the warning about collections left locked, so logging rules can switch it by this name.
Q_LOGGING_CATEGORY(lcXOMLibrary, "brs.script.xom")

namespace brs::script {

// The object service as scripts see it: the one service of the object model (not a TPersistent itself).
class TOMServiceObject : public TPersistent {
    BRS_CLASS(TOMServiceObject, TPersistent)
public:
    // Made at the first call and not deleted, so a pointer handed to a script stays good until the
    // process ends. C++ makes the first call's initialisation safe between threads, which matters
    // because scripters may run on several.
    static TOMServiceObject& Instance()
    {
        static TOMServiceObject* one = new TOMServiceObject;
        return *one;
    }
};

BRS_PUBLISHED(TOMServiceObject)

TPersistent* ScriptOMService() { return &TOMServiceObject::Instance(); }

namespace {

// ---- TXOMObject ------------------------------------------------------------------------------------------

QString ObjAsString(TXOMObject& o) { return o.AsString(); }
// The wrappers in this part take the object as their first parameter, the form BindSelfMethod
// binds. TNilable marks the parameters for which a script may pass nil; message is a reference, so
// the text the model writes reaches the script.
bool ObjValidate(TXOMObject& o, TNilable<TPersistent> sender, QString& message, TNilable<TOMProp> prop)
{
    return o.Validate(sender, message, prop);
}
// Here the list is passed by value, so the script must bring its own. The collection's
// ReadProperties further down can also hand back a list it made.
void ObjReadProperties(TXOMObject& o, TOMProps* props, TPropDataTypes types) { o.ReadProperties(props, types); }
TXOMObject* ObjMoveTo(TXOMObject& o, TOMClass* dest, bool force) { return o.MoveTo(dest, force); }
// CopyTo and HideTo answer a more general type than MoveTo does, so the result is cast; nil comes
// out when there is no object or it is no TXOMObject.
TXOMObject* ObjCopyTo(TXOMObject& o, TOMClass* dest, bool force) { return dynamic_cast<TXOMObject*>(o.CopyTo(dest, force)); }
TXOMObject* ObjHideTo(TXOMObject& o, TOMClass* dest, bool force) { return dynamic_cast<TXOMObject*>(o.HideTo(dest, force)); }

TXOMObject* ObjOriginal(const TXOMObject& o) { return dynamic_cast<TXOMObject*>(o.Original()); }
void ObjSetOriginal(TXOMObject& o, TNilable<TXOMObject> v) { o.SetOriginal(v); }
// The getters take the object as const while several of the model's calls are not const methods,
// hence the cast here and in the getters that follow.
TXOMObject* ObjSource(const TXOMObject& o) { return const_cast<TXOMObject&>(o).Source(); }
TXOMObject* ObjTarget(const TXOMObject& o) { return const_cast<TXOMObject&>(o).Target(); }
TXOMObject* ObjTarget2(const TXOMObject& o) { return const_cast<TXOMObject&>(o).Target2(); }
int ObjPropCount(const TXOMObject& o) { return const_cast<TXOMObject&>(o).GetPropCount(); }
TOMProp* ObjProps(const TXOMObject& o, int i) { return const_cast<TXOMObject&>(o).GetProps(i); }
// Writing Props[i] hands the model a TOMProp. The value comes after the index, so it is argument 1
// in the conversion, and the final false means nil is not accepted.
void ObjSetProps(TXOMObject& o, int i, const Variant& v) { o.SetProps(i, binding::ToObjectArg(v, 1, TOMProp::StaticClass(), false)); }
TOMProp* ObjProp(const TXOMObject& o, QString name) { return const_cast<TXOMObject&>(o).GetProp(name); }
QString ObjEntryString(const TXOMObject& o) { return const_cast<TXOMObject&>(o).EntryString(); }
// The model writes the text into a variable it is given; the wrapper turns that into a result, so
// scripts can read it as a property.
QString ObjSourceEntryString(const TXOMObject& o)
{
    QString s;
    const_cast<TXOMObject&>(o).GetSourceEntryString(s);
    return s;
}
QString ObjTargetEntryString(const TXOMObject& o)
{
    QString s;
    const_cast<TXOMObject&>(o).GetTargetEntryString(s);
    return s;
}
int ObjStateIndex(const TXOMObject& o) { return o.GetStateIndex(); }
void ObjSetStateIndex(TXOMObject& o, int v) { o.SetStateIndex(v); }
bool ObjIsUpdated(const TXOMObject& o) { return o.GetIsUpdated(); }

// ---- TXOMClass -------------------------------------------------------------------------------------------

TXOMModel* ClsOMModel(TXOMClass& c) { return dynamic_cast<TXOMModel*>(c.Owner()); }
void ClsAssign(TXOMClass& c, TPersistent* source) { c.Assign(source); }
TOMProp* ClsGetProperty(TXOMClass& c, QString name) { return c.GetProperty(name); }
TOMProp* ClsAddPropDefinition(TXOMClass& c, QString name, TPropDataType type) { return c.AddPropDefinition(name, type); }
TXOMObject* ClsFind(TXOMClass& c, TOMFilter* filter, int start, bool backwards, bool caseSensitive)
{
    return c.Find(filter, start, backwards, caseSensitive);
}
// Sender, object, class and property may each be nil; the kind of event and the direct flag always
// have to be given. Here the class comes before the property, the other way round from the
// notification thread's AddNotifiers.
void ClsNotify(TXOMClass& c, TNilable<TPersistent> sender, TNilable<TPersistent> object, TNilable<TPersistent> cls,
               TNilable<TOMProp> prop, TXOMEvent kind, bool direct)
{
    c.Notify(sender, object, cls, prop, kind, direct);
}

// The cast is unchecked, so Item must be the class the collection really holds. The pairs are
// fixed where Items is bound in InitXOM, and a new collection needs its own matching pair there.
template <class C, class Item>
Item* ItemOf(const C& c, int index) { return static_cast<Item*>(c.GetItems(index)); }
// Writing an item copies the object given into the collection's own item.
template <class C, class Item>
void SetItemOf(C& c, int index, const Variant& value)
{
    // The value is checked against Item's class before the model sees it, so a registry does not
    // take an object of some other class, nor nil.
    c.SetItems(index, binding::ToObjectArg(value, 1, Item::StaticClass(), false));
}

// Pairs like this one put a plain field behind two functions, because BindSelfProperty takes a
// getter and a setter, not a field.
bool ClsVisible(const TXOMClass& c) { return c.Visible; }
void ClsSetVisible(TXOMClass& c, bool v) { c.Visible = v; }
bool ClsCopyable(const TXOMClass& c) { return c.Copyable; }
void ClsSetCopyable(TXOMClass& c, bool v) { c.Copyable = v; }
bool ClsMarked(const TXOMClass& c) { return c.Marked(); }
void ClsSetMarked(TXOMClass& c, bool v) { c.SetMarked(v); }
bool ClsFiltered(const TXOMClass& c) { return c.Filtered; }
void ClsSetFiltered(TXOMClass& c, bool v) { c.Filtered = v; }
// Destroying is an atomic, so it is read with load and written with store.
bool ClsDestroying(const TXOMClass& c) { return c.Destroying.load(); }
void ClsSetDestroying(TXOMClass& c, bool v) { c.Destroying.store(v); }
bool ClsUseNotification(const TXOMClass& c) { return c.UseNotification; }
void ClsSetUseNotification(TXOMClass& c, bool v) { c.UseNotification = v; }
int ClsStateIndex(const TXOMClass& c) { return c.StateIndex; }
void ClsSetStateIndex(TXOMClass& c, int v) { c.StateIndex = v; }
int ClsMax(const TXOMClass& c) { return c.Max; }
void ClsSetMax(TXOMClass& c, int v) { c.Max = v; }
int ClsPropCount(const TXOMClass& c) { return const_cast<TXOMClass&>(c).GetPropCount(); }
TOMProp* ClsProps(const TXOMClass& c, int i) { return const_cast<TXOMClass&>(c).GetProps(i); }
void ClsSetProps(TXOMClass& c, int i, const Variant& v) { c.SetProps(i, binding::ToObjectArg(v, 1, TOMProp::StaticClass(), false)); }
QString ClsEntryString(const TXOMClass& c) { return const_cast<TXOMClass&>(c).EntryString(); }
TOMFilter* ClsFilterObject(const TXOMClass& c) { return c.FilterObject; }
// Nil is let through, so that a script can take a filter away again.
void ClsSetFilterObject(TXOMClass& c, TNilable<TOMFilter> v) { c.FilterObject = v; }
TModelRelations* ClsRelations(const TXOMClass& c) { return const_cast<TXOMClass&>(c).GetRelations(); }
TXOMObject* ClsFirst(const TXOMClass& c) { return const_cast<TXOMClass&>(c).GetFirst(); }
TXOMObject* ClsLast(const TXOMClass& c) { return const_cast<TXOMClass&>(c).GetLast(); }
TXOMObject* ClsNext(const TXOMClass& c) { return const_cast<TXOMClass&>(c).GetNext(); }
TXOMObject* ClsPrevious(const TXOMClass& c) { return const_cast<TXOMClass&>(c).GetPrevious(); }

// LockList and UnLockList: the run counts what it holds of each collection, and gives back at its end
// what a script left locked (a forgotten UnLockList would block every thread that waits on the
// collection). The count lives with the scripter's run; a collection that is gone is skipped.
struct THeldLocks {
    // One entry for each collection the run has locked, with the number of locks still open. It
    // keeps a handle in place of a pointer, so that a collection freed in the meantime is noticed
    // when the handle is resolved. An entry stays with count 0 once its locks are given back.
    std::vector<std::pair<TObjectHandle, int>> Held;
};

// Scripters may run on threads of their own (each its runs on one thread), so the table has a lock.
std::mutex HeldLocksLock;
// To be called with HeldLocksLock held, and the lock kept as long as the table or anything in it
// is used. The scripter's address serves as a key and is not followed.
QHash<const TatPascalScripter*, THeldLocks>& LocksByScripter()
{
    static QHash<const TatPascalScripter*, THeldLocks> locks;
    return locks;
}

// Runs at the end of a run that called LockList or UnLockList at least once; ChangeHeld arranges
// it.
void ReleaseLeftLocks(const TatPascalScripter* scripter)
{
    THeldLocks held;
    {
        std::lock_guard lock(HeldLocksLock);
        // take removes the entry as it hands it over. The scripter's next run therefore starts
        // with no counts and arranges its own release. Working on this copy also means the table's
        // lock is free again before any collection is unlocked.
        held = LocksByScripter().take(scripter);
    }
    for (const auto& [handle, count] : held.Held) {
        // A handle whose collection is gone resolves to null, and the cast keeps it null.
        auto* c = dynamic_cast<TXOMClass*>(ResolveHandle(handle));
        // A count of 0 means that every LockList had its UnLockList, so there is nothing to give
        // back or report.
        if (!c || count <= 0) continue;
        // Written before the unlocking, so the name is read while the collection is still held.
        qCWarning(lcXOMLibrary).noquote()
            << QStringLiteral("A script left the collection '%1' locked %2 time(s); unlocked as the run ended")
                   .arg(c->Name()).arg(count);
        // Each counted LockList needs an unlock of its own: a script that locked twice and
        // unlocked once leaves 1 here, one that never unlocked leaves 2.
        for (int i = 0; i < count; ++i) c->UnLockList();
    }
}

// Adds change to what the run holds of c and answers the new count (a negative change beyond 0 changes
// nothing and answers -1).
int ChangeHeld(TatCall& call, TXOMClass& c, int change)
{
    const TatPascalScripter* s = &call.Scripter();
    // Set under the table's lock but acted on after it is released, so that AtRunEnd is not called
    // with the lock held.
    bool first = false;
    int count = -1;
    {
        std::lock_guard lock(HeldLocksLock);
        QHash<const TatPascalScripter*, THeldLocks>& all = LocksByScripter();
        // Has to be asked before all[s] below, because that creates a missing entry and the answer
        // would then always be false.
        first = !all.contains(s);
        // This reference is good only under the lock: another scripter adding its entry can make
        // the table move its contents.
        THeldLocks& held = all[s];
        const TObjectHandle h = HandleOf(&c);
        auto it = std::find_if(held.Held.begin(), held.Held.end(), [h](const auto& e) { return e.first == h; });
        // An unlock of a collection the run never locked also gets an entry, at 0; the test below
        // then refuses the change and the 0 stays.
        if (it == held.Held.end()) it = held.Held.insert(held.Held.end(), {h, 0});
        // From 0, a lock gives 1 and the matching unlock 0 again. One more unlock would give -1,
        // so the stored count stays 0 and the function answers the -1 that count started with.
        if (it->second + change >= 0) count = it->second += change;
    }
    // The run's entry goes when the run ends, whatever happened to it meanwhile.
    if (first) call.Scripter().AtRunEnd([s] { ReleaseLeftLocks(s); });
    return count;
}

// The pair is written by hand instead of bound straight to the model, so that each call also goes
// through ChangeHeld. A direct binding would leave the run's end with nothing to release.
void DefineLocking(TatScriptClass& cls)
{
    TatRoutine& lock = cls.DefineMethod(QStringLiteral("LockList"), 0, false, [](TatCall& call) {
        TXOMClass& c = binding::Self<TXOMClass>(call);
        // Locked first and counted afterwards. LockList may wait for another thread, and the count
        // must stand only for locks really held: if LockList throws, nothing has been counted.
        c.LockList();
        ChangeHeld(call, c, +1);
    });
    lock.ResultKind = QStringLiteral("none");
    TatRoutine& unlock = cls.DefineMethod(QStringLiteral("UnLockList"), 0, false, [](TatCall& call) {
        TXOMClass& c = binding::Self<TXOMClass>(call);
        // The count is checked and lowered before the unlock. A script can thus give back only
        // locks its own run took, not one that the program or another scripter holds on the same
        // collection.
        if (ChangeHeld(call, c, -1) < 0) throw Exception(QStringLiteral("UnLockList without LockList on '%1'").arg(c.Name()));
        c.UnLockList();
    });
    unlock.ResultKind = QStringLiteral("none");
}

// ReadProperties (Props, DataTypes) with Props by reference: a list the call makes is the script's.
void DefineClassReadProperties(TatScriptClass& cls)
{
    TatRoutine& r = cls.DefineMethod(QStringLiteral("ReadProperties"), 2, false, [](TatCall& call) {
        TXOMClass& c = binding::Self<TXOMClass>(call);
        // Nil is accepted for Props, unlike in most conversions here: it leaves the list to the
        // model.
        TOMProps* props = static_cast<TOMProps*>(binding::ToObjectArg(call.Arg(0), 0, TOMProps::StaticClass(), true));
        // Remembered before the call, since ReadProperties may set props.
        const bool made = !props;
        // DataTypes is the second argument, so its position is 1, counted from 0.
        c.ReadProperties(props, binding::Conv<TPropDataTypes>::From(call.Arg(1), 1));
        // Noted only when the script passed nil and a list came back. A list the script brought
        // along already has its owner and must not be noted as new.
        if (made && props) call.Scripter().NoteCreated(props);
        // Writes the pointer back into the script's variable, which is how a list made by the call
        // reaches the script.
        call.ArgRef(0) = Variant(static_cast<TPersistent*>(props));
    });
    // Bit 0 stands for the first argument, so Props alone is by reference. Without it the write to
    // ArgRef(0) would have no variable of the script's to reach.
    r.ByRefMask = 1;
    r.ResultKind = QStringLiteral("none");
}

// ---- TXOMRelation and the registries ---------------------------------------------------------------------

void RelDeleteDefined(TXOMRelation& r, TNilable<TXOMObject> s, TNilable<TXOMObject> t, TNilable<TXOMObject> t2)
{
    r.DeleteDefined(s, t, t2);
}
TXOMObject* RelFindDefined(TXOMRelation& r, TNilable<TXOMObject> s, TNilable<TXOMObject> t, TNilable<TXOMObject> t2)
{
    return r.FindDefined(s, t, t2);
}
// Define takes the collections that the relation joins and the rules for it, whereas FindDefined
// and DeleteDefined above take single objects. In all three, each of the ends may be nil.
void RelDefine(TXOMRelation& r, TNilable<TXOMClass> s, TNilable<TXOMClass> t, TNilable<TXOMClass> t2, TRIRules rules)
{
    r.Define(s, t, t2, rules);
}
bool RelIsDefined(TXOMRelation& r) { return r.IsDefined(); }
TXOMClass* RelSource(const TXOMRelation& r) { return r.Source(); }
TXOMClass* RelTarget(const TXOMRelation& r) { return r.Target(); }
TXOMClass* RelTarget2(const TXOMRelation& r) { return r.Target2(); }
QString RelSourceToTargetName(const TXOMRelation& r) { return r.SourceToTargetName; }
void RelSetSourceToTargetName(TXOMRelation& r, QString v) { r.SourceToTargetName = v; }
QString RelTargetToSourceName(const TXOMRelation& r) { return r.TargetToSourceName; }
void RelSetTargetToSourceName(TXOMRelation& r, QString v) { r.TargetToSourceName = v; }

TModelClass* ClassesFindClass(TModelClasses& c, TNilable<TXOMClass> cls) { return c.FindClass(cls); }
void ModelRelationAssign(TModelRelation& r, TPersistent* source) { r.Assign(source); }
QString ModelRelationName(TModelRelation& r, TNilable<TOMObject> item) { return r.GetSourceTargetName(item); }
TModelRelation* RelationsFind(TModelRelations& r, TNilable<TXOMClass> s, TNilable<TXOMClass> t, TNilable<TXOMClass> t2)
{
    return r.FindRelation(s, t, t2);
}

// ---- TXOMModel ---------------------------------------------------------------------------------------------

void ModelToStream(TXOMModel& m, TScriptStream* stream, bool compressed)
{
    // Lets the model write to the script's stream as to a device of its own. The adapter lives for
    // this call only, so the model must be done with it when ToStream returns.
    TScriptStreamDevice device(*stream);
    m.ToStream(device, compressed);
}
void ModelFromStream(TXOMModel& m, TScriptStream* stream, bool compressed)
{
    // The same short-lived adapter, here for reading.
    TScriptStreamDevice device(*stream);
    m.FromStream(device, compressed);
}
TXOMClass* ModelFindRegisteredClass(TXOMModel& m, QString name) { return m.FindRegisteredClass(name); }
// Answers nothing itself: what is found goes into the list that the script passes in.
void ModelFindRegisteredRelations(TXOMModel& m, TXOMClass* cls, TModelRelations* list, TRelationTypes roles)
{
    m.FindRegisteredRelations(cls, list, roles);
}
int ModelStateIndex(const TXOMModel& m) { return m.StateIndex; }
void ModelSetStateIndex(TXOMModel& m, int v) { m.StateIndex = v; }
TModelClasses* ModelRegisteredClasses(const TXOMModel& m) { return m.RegisteredClasses(); }
TModelRelations* ModelRegisteredRelations(const TXOMModel& m) { return m.RegisteredRelations(); }
bool ModelUseNotification(const TXOMModel& m) { return m.UseNotification; }
void ModelSetUseNotification(TXOMModel& m, bool v) { m.UseNotification = v; }

// ---- Notifiers -------------------------------------------------------------------------------------------

bool NotifiersExists(TXOMNotifiers& n, TXOMNotifier* entry) { return n.Exists(entry); }
// Takes its arguments in the same order as the collection's Notify.
void NotifiersDoNotify(TXOMNotifiers& n, TNilable<TPersistent> sender, TNilable<TPersistent> object,
                       TNilable<TPersistent> cls, TNilable<TOMProp> prop, TXOMEvent kind, bool direct)
{
    n.DoNotify(sender, object, cls, prop, kind, direct);
}

// The notification thread is the object model's own: scripts reach the one thread through its class.
void DefineNotifyThread(TatScriptClass& cls)
{
    // Makes a handler that always throws, naming the method. It keeps the bare pointer to the
    // name, which is fine for the string literals passed below, as they last as long as the
    // program; a temporary string's text would not.
    const auto refuse = [](const char* what) {
        return [what](TatCall&) {
            throw Exception(QStringLiteral("%1 refused: the notification thread is owned by the program").arg(QLatin1String(what)));
        };
    };
    // Defined although it is refused, so that a script naming the method gets this explanation
    // when it calls it, not an unknown name.
    cls.DefineMethod(QStringLiteral("AfterConstruction"), 0, false, refuse("AfterConstruction")).ResultKind = QStringLiteral("none");
    cls.DefineMethod(QStringLiteral("BeforeDestruction"), 0, false, refuse("BeforeDestruction")).ResultKind = QStringLiteral("none");
    cls.DefineMethod(QStringLiteral("RemoveObject"), 1, false, [](TatCall& call) {
        TPersistent* obj = binding::ToObjectArg(call.Arg(0), 0, TPersistent::StaticClass(), false);
        // Existing answers null while there is no notification thread. The call then does nothing,
        // and it does not start the thread for the script's sake.
        if (TXOMNotifyThread* t = TXOMNotifyThread::Existing()) t->RemoveObject(obj);
    }).ResultKind = QStringLiteral("none");
    cls.DefineMethod(QStringLiteral("AddNotifiers"), 5, false, [](TatCall& call) {
        TPersistent* sender = binding::ToObjectArg(call.Arg(0), 0, TPersistent::StaticClass(), true);
        TPersistent* object = binding::ToObjectArg(call.Arg(1), 1, TPersistent::StaticClass(), true);
        // The list of notifiers is the one argument of the five that must not be nil.
        auto* list = static_cast<TXOMNotifiers*>(binding::ToObjectArg(call.Arg(2), 2, TXOMNotifiers::StaticClass(), false));
        auto* prop = static_cast<TOMProp*>(binding::ToObjectArg(call.Arg(3), 3, TOMProp::StaticClass(), true));
        TPersistent* cls = binding::ToObjectArg(call.Arg(4), 4, TPersistent::StaticClass(), true);
        // The property goes before the class here. Keep positions 3 and 4 in step with this order,
        // since Notify and DoNotify have the two the other way round.
        if (TXOMNotifyThread* t = TXOMNotifyThread::Existing()) t->AddNotifiers(sender, object, list, prop, cls);
    }).ResultKind = QStringLiteral("none");
}

// ---- EXOMError -------------------------------------------------------------------------------------------

void DefineErrors(TatLibrary& lib)
{
    // The run time's Exception class is the System library's; each scripter has its entry.
    const TatScriptClass* exception = lib.FindClass(QStringLiteral("Exception"));
    // The Exception class already known is used as the parent, so that a handler for Exception
    // also catches EXOMError. Only when it is not found is one defined here.
    TatScriptClass& xomError = lib.DefineClass(QStringLiteral("EXOMError"), exception ? exception : &lib.DefineClass(QStringLiteral("Exception")));
    // The number is kept in the exception object's FFields under the property's own name. The
    // conversion of native errors below fills the same key, so both spellings must stay equal.
    TatProperty& number = xomError.DefineProp(
        QStringLiteral("ErrorNumber"), 0,
        [](TatCall& call) {
            auto* e = dynamic_cast<TScriptExceptionObject*>(call.Object());
            // Reads 0 when no number was stored, and also when the object is no script exception;
            // writing in that second case throws.
            call.Result = Variant(e ? e->FFields.value(QStringLiteral("ErrorNumber"), Variant(0)).ToInt() : 0);
        },
        [](TatCall& call) {
            auto* e = dynamic_cast<TScriptExceptionObject*>(call.Object());
            if (!e) throw Exception(QStringLiteral("ErrorNumber needs an exception object"));
            // Stored as a plain integer, the type the getter reads back and the kind declared
            // below.
            e->FFields.insert(QStringLiteral("ErrorNumber"), Variant(static_cast<int>(binding::ToOrdinal(call.Value(), 0))));
        });
    number.Kind = QStringLiteral("integer");
    // Has the same parent as EXOMError but no property of its own.
    lib.DefineClass(QStringLiteral("ERIFailed"), exception ? exception : &lib.DefineClass(QStringLiteral("Exception")));
}

// Initialised once at start for the sake of its calls. Each registration gives the script class's
// name, a test for the C++ exception and, where there are any, the fields to carry over.
const bool NativeErrors = [] {
    RegisterNativeErrorClass({QStringLiteral("EXOMError"),
                              [](const Exception& e) { return dynamic_cast<const EXOMError*>(&e) != nullptr; },
                              [](const Exception& e) {
                                  // The static_cast relies on the test above having recognised the
                                  // error as an EXOMError.
                                  return QHash<QString, Variant>{
                                      {QStringLiteral("ErrorNumber"), Variant(static_cast<const EXOMError&>(e).ErrorNumber)}};
                              }});
    // The empty last part means that no fields are carried over.
    RegisterNativeErrorClass({QStringLiteral("ERIFailed"),
                              [](const Exception& e) { return dynamic_cast<const ERIFailed*>(&e) != nullptr; }, {}});
    // The handler answers whether the value is valid and may write its message into the string
    // reference.
    DefineEventAdapter<bool(TOMProp*, QString&)>(QStringLiteral("TObjectValidator"));
    return true;
}();

// ---- The library -----------------------------------------------------------------------------------------

void InitXOM(TatLibrary& lib)
{
    // Every class below is defined after its parent, because DefineClass takes the parent's
    // address; keep that order when adding one.
    DefineErrors(lib);
    TatScriptClass& persistent = lib.DefineClass(QStringLiteral("TPersistent"));
    TatScriptClass& component = lib.DefineClass(QStringLiteral("TComponent"), &persistent, &TComponent::StaticClass());
    TatScriptClass& item = lib.DefineClass(QStringLiteral("TCollectionItem"), &persistent, &TCollectionItem::StaticClass());
    TatScriptClass& collection = lib.DefineClass(QStringLiteral("TCollection"), &persistent, &TCollection::StaticClass());

    // Types only.
    TatScriptClass& omModel = lib.DefineClass(QStringLiteral("TOMModel"), &component, &TOMModel::StaticClass());
    lib.DefineClass(QStringLiteral("TOMProp"), &item, &TOMProp::StaticClass());
    lib.DefineClass(QStringLiteral("TOMProps"), &collection, &TOMProps::StaticClass());
    // The script name TOMService is tied to the wrapper's class, so the object that OMService
    // answers counts as a TOMService.
    lib.DefineClass(QStringLiteral("TOMService"), &persistent, &TOMServiceObject::StaticClass());
    lib.DefineClass(QStringLiteral("TOMSettings"), &omModel, &TOMSettings::StaticClass());

    TatScriptClass& obj = lib.DefineClass(QStringLiteral("TXOMObject"), &item, &TXOMObject::StaticClass());
    lib.DefineClass(QStringLiteral("TModelClass"), &obj, &TModelClass::StaticClass());
    BindMethod(obj, QStringLiteral("CountRelations"), &TXOMObject::CountRelations);
    BindLifecycle(obj, {QStringLiteral("AfterConstruction"), QStringLiteral("Destroy"), QStringLiteral("BeforeDestruction")});
    BindMethod(obj, QStringLiteral("GetNewGUID"), &TXOMObject::GetNewGUID);
    BindMethod(obj, QStringLiteral("RIExecute"), &TXOMObject::RIExecute);
    BindMethod(obj, QStringLiteral("OMClass"), &TXOMObject::OMClass);
    // BindMethod takes a member of the model's class directly; BindSelfMethod takes a wrapper from
    // above, where a cast, a nilable parameter or another shape is needed.
    BindSelfMethod(obj, QStringLiteral("AsString"), &ObjAsString);
    BindMethod(obj, QStringLiteral("Mark"), &TXOMObject::Mark);
    BindMethod(obj, QStringLiteral("UnMark"), &TXOMObject::UnMark);
    BindMethod(obj, QStringLiteral("CountClasses"), &TXOMObject::CountClasses);
    BindMethod(obj, QStringLiteral("CleanAssign"), &TXOMObject::CleanAssign);
    BindMethod(obj, QStringLiteral("Assign"), &TXOMObject::Assign);
    BindMethod(obj, QStringLiteral("AssignButGUID"), &TXOMObject::AssignButGUID);
    BindMethod(obj, QStringLiteral("FromString"), &TXOMObject::FromString);
    BindMethod(obj, QStringLiteral("GetProperty"), &TXOMObject::GetProperty);
    BindOwnedConstructor(obj);
    BindMethod(obj, QStringLiteral("RIDeleteState"), &TXOMObject::RIDeleteState, {0});
    BindMethod(obj, QStringLiteral("RIUpdateState"), &TXOMObject::RIUpdateState, {0});
    BindMethod(obj, QStringLiteral("RIState"), &TXOMObject::RIState, {0});
    BindMethod(obj, QStringLiteral("BaseAssign"), &TXOMObject::BaseAssign);
    BindSelfMethod(obj, QStringLiteral("ReadProperties"), &ObjReadProperties);
    BindSelfMethod(obj, QStringLiteral("MoveTo"), &ObjMoveTo);
    BindSelfMethod(obj, QStringLiteral("CopyTo"), &ObjCopyTo);
    BindSelfMethod(obj, QStringLiteral("HideTo"), &ObjHideTo);
    // The 1 is the position of message, counted from 0 without the object itself: sender is 0 and
    // prop is 2.
    BindSelfMethod(obj, QStringLiteral("Validate"), &ObjValidate, {1});
    BindSelfProperty(obj, QStringLiteral("Original"), &ObjOriginal, &ObjSetOriginal);
    // Given no setter, the property can only be read by scripts; this holds for the other
    // properties bound with a getter alone.
    BindSelfProperty(obj, QStringLiteral("Source"), &ObjSource);
    BindSelfProperty(obj, QStringLiteral("Target"), &ObjTarget);
    BindSelfProperty(obj, QStringLiteral("Target2"), &ObjTarget2);
    BindSelfProperty(obj, QStringLiteral("PropCount"), &ObjPropCount);
    // The getter's index makes this an indexed property, Props[i]; Prop below takes a name in the
    // same place.
    BindSelfProperty(obj, QStringLiteral("Props"), &ObjProps, &ObjSetProps);
    BindSelfProperty(obj, QStringLiteral("Prop"), &ObjProp);
    BindSelfProperty(obj, QStringLiteral("EntryString"), &ObjEntryString);
    BindSelfProperty(obj, QStringLiteral("SourceEntryString"), &ObjSourceEntryString);
    BindSelfProperty(obj, QStringLiteral("TargetEntryString"), &ObjTargetEntryString);
    BindSelfProperty(obj, QStringLiteral("StateIndex"), &ObjStateIndex, &ObjSetStateIndex);
    BindSelfProperty(obj, QStringLiteral("IsUpdated"), &ObjIsUpdated);
    // The name must be the one under which NativeErrors defined the adapter, or a script's handler
    // finds no matching signature.
    BindEvent(obj, QStringLiteral("OnValidate"), &TXOMObject::OnValidate, QStringLiteral("TObjectValidator"));

    TatScriptClass& cls = lib.DefineClass(QStringLiteral("TXOMClass"), &collection, &TXOMClass::StaticClass());
    BindMethod(cls, QStringLiteral("CountMarked"), &TXOMClass::CountMarked);
    BindMethod(cls, QStringLiteral("CountUnMarked"), &TXOMClass::CountUnMarked);
    BindLifecycle(cls, {QStringLiteral("AfterConstruction"), QStringLiteral("BeforeDestruction"), QStringLiteral("Destroy")});
    // Takes the place of two plain bindings, so that locks are counted for the run.
    DefineLocking(cls);
    BindMethod(cls, QStringLiteral("MarkAll"), &TXOMClass::MarkAll);
    BindMethod(cls, QStringLiteral("UnMarkAll"), &TXOMClass::UnMarkAll);
    BindMethod(cls, QStringLiteral("Clear"), &TXOMClass::Clear);
    // Answers nil when the collection's owner is not a TXOMModel.
    BindSelfMethod(cls, QStringLiteral("OMModel"), &ClsOMModel);
    BindMethod(cls, QStringLiteral("Add"), &TXOMClass::Add);
    BindMethod(cls, QStringLiteral("MaxReached"), &TXOMClass::MaxReached);
    BindMethod(cls, QStringLiteral("Mark"), &TXOMClass::Mark);
    BindMethod(cls, QStringLiteral("UnMark"), &TXOMClass::UnMark);
    BindMethod(cls, QStringLiteral("DeleteObject"), &TXOMClass::DeleteObject);
    BindSelfMethod(cls, QStringLiteral("Assign"), &ClsAssign);
    BindMethod(cls, QStringLiteral("RemoveDuplicates"), &TXOMClass::RemoveDuplicates);
    BindMethod(cls, QStringLiteral("AddNotifiers"), &TXOMClass::AddNotifiers);
    BindSelfMethod(cls, QStringLiteral("GetProperty"), &ClsGetProperty);
    BindMethod(cls, QStringLiteral("Exchange"), &TXOMClass::Exchange);
    // Defined by hand because the first argument is by reference and may come back holding a new
    // list.
    DefineClassReadProperties(cls);
    BindSelfMethod(cls, QStringLiteral("AddPropDefinition"), &ClsAddPropDefinition);
    BindSelfMethod(cls, QStringLiteral("Find"), &ClsFind);
    BindSelfMethod(cls, QStringLiteral("Notify"), &ClsNotify);
    BindSelfProperty(cls, QStringLiteral("Items"), &ItemOf<TXOMClass, TXOMObject>, &SetItemOf<TXOMClass, TXOMObject>);
    BindSelfProperty(cls, QStringLiteral("Visible"), &ClsVisible, &ClsSetVisible);
    BindSelfProperty(cls, QStringLiteral("Copyable"), &ClsCopyable, &ClsSetCopyable);
    BindSelfProperty(cls, QStringLiteral("Marked"), &ClsMarked, &ClsSetMarked);
    BindSelfProperty(cls, QStringLiteral("Filtered"), &ClsFiltered, &ClsSetFiltered);
    BindSelfProperty(cls, QStringLiteral("Destroying"), &ClsDestroying, &ClsSetDestroying);
    BindSelfProperty(cls, QStringLiteral("UseNotification"), &ClsUseNotification, &ClsSetUseNotification);
    BindSelfProperty(cls, QStringLiteral("StateIndex"), &ClsStateIndex, &ClsSetStateIndex);
    BindSelfProperty(cls, QStringLiteral("Max"), &ClsMax, &ClsSetMax);
    BindSelfProperty(cls, QStringLiteral("PropCount"), &ClsPropCount);
    BindSelfProperty(cls, QStringLiteral("Props"), &ClsProps, &ClsSetProps);
    BindSelfProperty(cls, QStringLiteral("EntryString"), &ClsEntryString);
    BindSelfProperty(cls, QStringLiteral("FilterObject"), &ClsFilterObject, &ClsSetFilterObject);
    BindSelfProperty(cls, QStringLiteral("Relations"), &ClsRelations);
    BindSelfProperty(cls, QStringLiteral("First"), &ClsFirst);
    BindSelfProperty(cls, QStringLiteral("Last"), &ClsLast);
    BindSelfProperty(cls, QStringLiteral("Next"), &ClsNext);
    BindSelfProperty(cls, QStringLiteral("Previous"), &ClsPrevious);
    // Lets a script write List[0] for List.Items[0].
    cls.SetDefaultProperty(QStringLiteral("Items"));

    // With the collection class as its parent, a relation has Items, Find and the counted locking
    // in scripts without binding them again; the registries and the notifier list below gain the
    // same.
    TatScriptClass& relation = lib.DefineClass(QStringLiteral("TXOMRelation"), &cls, &TXOMRelation::StaticClass());
    BindLifecycle(relation, {QStringLiteral("Destroy")});
    BindSelfMethod(relation, QStringLiteral("IsDefined"), &RelIsDefined);
    BindSelfMethod(relation, QStringLiteral("DeleteDefined"), &RelDeleteDefined);
    BindSelfMethod(relation, QStringLiteral("FindDefined"), &RelFindDefined);
    BindSelfMethod(relation, QStringLiteral("Define"), &RelDefine);
    BindSelfProperty(relation, QStringLiteral("Source"), &RelSource);
    BindSelfProperty(relation, QStringLiteral("Target"), &RelTarget);
    BindSelfProperty(relation, QStringLiteral("Target2"), &RelTarget2);
    BindSelfProperty(relation, QStringLiteral("SourceToTargetName"), &RelSourceToTargetName, &RelSetSourceToTargetName);
    BindSelfProperty(relation, QStringLiteral("TargetToSourceName"), &RelTargetToSourceName, &RelSetTargetToSourceName);

    TatScriptClass& classes = lib.DefineClass(QStringLiteral("TModelClasses"), &cls, &TModelClasses::StaticClass());
    BindMethod(classes, QStringLiteral("ClearAll"), &TModelClasses::ClearAll);
    BindMethod(classes, QStringLiteral("ResetAll"), &TModelClasses::ResetAll);
    BindMethod(classes, QStringLiteral("SetDestroying"), &TModelClasses::SetDestroying);
    BindSelfMethod(classes, QStringLiteral("FindClass"), &ClassesFindClass);
    // Items is bound again with the narrower item type: reading gives a TModelClass, and writing
    // refuses anything else. TModelRelations and TXOMNotifiers do the same with their own items.
    BindSelfProperty(classes, QStringLiteral("Items"), &ItemOf<TModelClasses, TModelClass>, &SetItemOf<TModelClasses, TModelClass>);

    TatScriptClass& modelRelation = lib.DefineClass(QStringLiteral("TModelRelation"), &obj, &TModelRelation::StaticClass());
    // Bound again so that the call goes to TModelRelation's own Assign and not to the one bound
    // for TXOMObject.
    BindSelfMethod(modelRelation, QStringLiteral("Assign"), &ModelRelationAssign);
    BindSelfMethod(modelRelation, QStringLiteral("GetSourceTargetName"), &ModelRelationName);

    TatScriptClass& relations = lib.DefineClass(QStringLiteral("TModelRelations"), &cls, &TModelRelations::StaticClass());
    BindSelfMethod(relations, QStringLiteral("FindRelation"), &RelationsFind);
    BindSelfProperty(relations, QStringLiteral("Items"), &ItemOf<TModelRelations, TModelRelation>,
                     &SetItemOf<TModelRelations, TModelRelation>);

    TatScriptClass& model = lib.DefineClass(QStringLiteral("TXOMModel"), &omModel, &TXOMModel::StaticClass());
    BindLifecycle(model, {QStringLiteral("BeforeDestruction"), QStringLiteral("Destroy")});
    BindMethod(model, QStringLiteral("Clear"), &TXOMModel::Clear);
    BindMethod(model, QStringLiteral("Reset"), &TXOMModel::Reset);
    BindSelfMethod(model, QStringLiteral("FindRegisteredClass"), &ModelFindRegisteredClass);
    BindOwnedConstructor(model);
    BindMethod(model, QStringLiteral("Save"), &TXOMModel::Save);
    BindMethod(model, QStringLiteral("Load"), &TXOMModel::Load);
    BindSelfMethod(model, QStringLiteral("ToStream"), &ModelToStream);
    BindSelfMethod(model, QStringLiteral("FromStream"), &ModelFromStream);
    BindMethod(model, QStringLiteral("AddPropDefinition"), &TXOMModel::AddPropDefinition);
    BindSelfMethod(model, QStringLiteral("FindRegisteredRelations"), &ModelFindRegisteredRelations);
    BindSelfProperty(model, QStringLiteral("StateIndex"), &ModelStateIndex, &ModelSetStateIndex);
    BindSelfProperty(model, QStringLiteral("RegisteredClasses"), &ModelRegisteredClasses);
    BindSelfProperty(model, QStringLiteral("RegisteredRelations"), &ModelRegisteredRelations);
    BindSelfProperty(model, QStringLiteral("UseNotification"), &ModelUseNotification, &ModelSetUseNotification);

    TatScriptClass& notifier = lib.DefineClass(QStringLiteral("TXOMNotifier"), &obj, &TXOMNotifier::StaticClass());
    BindLifecycle(notifier, {QStringLiteral("AfterConstruction")});

    TatScriptClass& notifiers = lib.DefineClass(QStringLiteral("TXOMNotifiers"), &cls, &TXOMNotifiers::StaticClass());
    BindLifecycle(notifiers, {QStringLiteral("Destroy")});
    BindSelfMethod(notifiers, QStringLiteral("Exists"), &NotifiersExists);
    BindSelfMethod(notifiers, QStringLiteral("DoNotify"), &NotifiersDoNotify);
    BindSelfProperty(notifiers, QStringLiteral("Items"), &ItemOf<TXOMNotifiers, TXOMNotifier>,
                     &SetItemOf<TXOMNotifiers, TXOMNotifier>);

    // Defined with neither a parent nor a C++ class, since its handlers look up the one thread
    // themselves and do not use the object they are called on.
    DefineNotifyThread(lib.DefineClass(QStringLiteral("TXOMNotifyThread")));

    // Only a getter is given, so scripts cannot replace the service. Each read answers the same
    // object.
    TatRoutine& service = lib.DefineProp(QStringLiteral("OMService"), [](TatCall& call) {
        call.Result = Variant(static_cast<TPersistent*>(&TOMServiceObject::Instance()));
    });
    // Names the class of the answer, which must be the name defined for the service above.
    service.ResultKind = QStringLiteral("object TOMService");
    // The options are enumerators in C++; the conversion to int gives scripts a plain number.
    lib.AddConstant(QStringLiteral("coUseFiltering"), Variant(int(coUseFiltering)));
    lib.AddConstant(QStringLiteral("coUseRelationships"), Variant(int(coUseRelationships)));
    lib.AddConstant(QStringLiteral("coUseNotification"), Variant(int(coUseNotification)));
}

// Registers InitXOM under the name scripts use for the library.
TatRegisteredLibrary XOMLibrary("XOM", InitXOM);

}  // namespace

// Empty on purpose, and tied to this source file: calling it makes the linker keep XOMLibrary and
// NativeErrors, which nothing else refers to by name.
void LinkXOMLibrary() {}

}  // namespace brs::script
