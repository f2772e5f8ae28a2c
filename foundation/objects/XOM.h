// The extended object model every data class of the program builds on: TXOMObject (an item with property
// metadata, validation, marks, copies, a text form and integrity checks) and TXOMClass (a collection with a
// re-entrant lock, a maximum count, marks, a cursor with a filter hook and subscribers). Also the
// notifications: subscription lists (TXOMNotifiers of TXOMNotifier) and the notification thread that queues
// notifications without duplicates and hands them to the GUI thread through the Qt event loop. And
// TXOMModel, the model every document of the program derives from, with the registries of its collections
// and relations and its compressed, text and XML forms and files.
#pragma once

#include "OM.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace brs {

class TOMProps;
class TXOMNotifiers;
class TModelRelations;  // relation bookkeeping of a collection
class TOMFilter;        // the filter model of the filtered cursor

// Extra validation of one property: true when valid, else false with a message.
using TObjectValidator = TEvent<bool(TOMProp* Prop, QString& ErrorMessage)>;

// Referential-integrity rules of a relation.
BRS_ENUM(TRIRule, riParentUpdateRestrict, riParentDeleteRestrict, riParentDeleteCascade)
using TRIRules = TSet<TRIRule>;

// The roles a collection plays in a relation.
BRS_ENUM(TRelationType, rtSource, rtTarget, rtTarget2)
using TRelationTypes = TSet<TRelationType>;

// The base of every persistent record of the program.
class TXOMObject : public TOMObject {
    BRS_CLASS(TXOMObject, TOMObject)
public:
    explicit TXOMObject(TCollection* Collection);
    ~TXOMObject() override;
    // Registers the class with the property engine (DefineProps for the first instance of a class), tells
    // the collection (ItemAdded) and hides the "Marked" definition.
    void AfterConstruction() override;
    // The integrity check (ERIFailed when a relation refuses, before anything changes), the cascade, then
    // the collection's ItemDeleted while the item is still whole.
    void BeforeDestruction() override;

    using TOMObject::CopyTo;
    using TOMObject::MoveTo;

    // ---- Property metadata (keyed by the item's exact class) ----
    virtual void ApplyDefaults();
    virtual int GetPropCount();  // computed once, then kept
    virtual TOMProp* GetProps(int Index);
    virtual void SetProps(int Index, TPersistent* Value);
    virtual TOMProp* GetProp(const QString& Name);
    virtual TOMProp* GetProperty(const QString& Name) { return GetProp(Name); }
    virtual TOMProp* AddPropDefinition(const QString& Name, TPropDataType DataType);
    // Copies into Props (made when none) this class's definitions whose declared type is in DataTypes.
    virtual void ReadProperties(TOMProps*& Props, TPropDataTypes DataTypes);
    // Hook run once per class after its first instance registered its properties: set captions,
    // visibility, entry fields and data types there.
    virtual void DefineProps() {}
    virtual int CountClasses(int Mode);  // -1 all, 1 visible, other hidden definitions of class kinds

    virtual void GetEntryString(QString& Value);
    virtual void GetSourceEntryString(QString& Value);
    virtual void GetTargetEntryString(QString& Value);
    QString EntryString() { QString s; GetEntryString(s); return s; }
    virtual int GetStateIndex() const { return FStateIndex; }
    void SetStateIndex(int Value) { FStateIndex = Value; }
    virtual bool GetIsUpdated() const { return State() == omUpdated; }

    // The related items, resolved in the collection's related classes by GUID and cached.
    TXOMObject* Source();
    TXOMObject* Target();
    TXOMObject* Target2();

    // Passes the event to the collection's Notify; xoInsert also applies the defaults.
    virtual void Notify(TPersistent* Sender, TOMProp* Prop, TXOMEvent Kind, bool Direct);
    virtual TXOMClass* OMClass() const;
    virtual void GetNewGUID();

    // ---- Copies and moves ----
    // Without Force an item of Dest with this GUID is reused; otherwise a new copy (or light copy).
    virtual TXOMObject* MoveTo(TOMClass* Dest, bool Force);
    virtual TOMObject* CopyTo(TOMClass* Dest, bool Force);
    virtual TOMObject* HideTo(TOMClass* Dest, bool Force);

    // ---- Assignment ----
    void Assign(TPersistent* Source) override;  // TOMObject's, then BaseAssign(Source, true)
    virtual void CleanAssign(TPersistent* Source);
    // Copies the published values of a TXOMObject through the property engine.
    virtual void BaseAssign(TPersistent* Source, bool AssignClasses);
    virtual void AssignButGUID(TPersistent* Source);

    // ---- Text form: one line of name/value pairs of the stored properties ----
    virtual void AsString(QString& Value);
    QString AsString() { QString s; AsString(s); return s; }
    virtual void FromString(const QString& Value);

    // ---- Marks (no notification) ----
    bool Marked() const { return FMarked; }
    void SetMarked(bool Value) { FMarked = Value; }
    virtual bool Mark() { FMarked = true; return true; }
    virtual bool UnMark() { FMarked = false; return false; }

    // Validates one property (Prop given) or all of them; false with the message of the last failed rule.
    virtual bool Validate(TPersistent* Sender, QString& ErrorMessage, TOMProp* Prop = nullptr);
    TObjectValidator OnValidate;

    // ---- Referential integrity ----
    virtual int CountRelations();
    virtual bool RIDeleteState(QString& Comment);
    virtual bool RIUpdateState(QString& Comment);
    virtual bool RIState(QString& Comment);
    void RIExecute();

    // Registers the class with the property engine when that has not happened yet (items made without
    // AfterConstruction); DefineProps runs when this registered the class.
    void EnsurePropsRegistered();

private:
    TXOMObject* Resolve(TOMClass* (TOMClass::*related)() const, const QString& guid, TOMObject* cached,
                        int which);
    int FPropCount = -1;
    int FStateIndex = -1;
    bool FMarked = false;
    bool FPropsRegistered = false;
};

// The base of every collection of the program.
class TXOMClass : public TOMClass {
    BRS_CLASS(TXOMClass, TOMClass)
public:
    TXOMClass(TClass ItemClass, const QString& Name, TClassOptions Options = {}, TPersistent* Owner = nullptr);
    // Tells subscribers xcFree when BeforeDestruction did not (a collection deleted, or a member or stack
    // object that goes); they then see the collection as a plain TXOMClass.
    ~TXOMClass() override;
    // Registers the collection's class with the property engine and runs DefineProps.
    void AfterConstruction() override;
    // Tells subscribers xcFree, then switches notification off and marks the collection Destroying.
    void BeforeDestruction() override;

    // ---- Items ----
    virtual TXOMObject* GetItems(int Index) const { return static_cast<TXOMObject*>(GetItem(Index)); }
    virtual void SetItems(int Index, TPersistent* Value) { SetItem(Index, Value); }
    TXOMObject* Items(int Index) const { return GetItems(Index); }
    // Under the lock: EXOMError 100 at the maximum; else the plain add, with the collection's mark.
    virtual TXOMObject* Add();
    // Add for an item made outside any collection, on any thread (see TCollection::AddMadeItem): the item is
    // deleted at the maximum, as nothing is added then.
    TXOMObject* AddMade(TXOMObject* Item);
    virtual bool MaxReached() const { return Max >= 0 && Count() >= Max; }
    // Frees the item with that GUID (which the integrity rules may refuse); nothing when there is none.
    virtual void DeleteObject(const QString& GUID);
    // Swaps the items at A and B; nothing when either is out of range or they are equal.
    virtual void Exchange(int A, int B);
    // Under the lock and with Destroying set: frees every item without checks or notifications.
    void Clear() override;
    // Copies into Target the items whose GUID it does not hold.
    virtual void RemoveDuplicates(TOMClass* Target);
    // TOMClass's Assign, Clear, then a forced copy of each item of a source TXOMClass.
    void Assign(TPersistent* Source) override;

    // ---- Lock: re-entrant; hold it for a whole walk from another thread ----
    virtual void LockList() { FLock.lock(); }
    virtual void UnLockList() { FLock.unlock(); }
    std::recursive_mutex& Lock() const { return FLock; }

    // ---- Cursor ----
    virtual TXOMObject* GetFirst();
    virtual TXOMObject* GetLast();
    virtual TXOMObject* GetNext();
    virtual TXOMObject* GetPrevious();
    int Cursor() const { return FCursor; }
    // Whether an item passes FilterObject (the filtered cursor's test); true without a filter.
    virtual bool FilterMatches(TXOMObject* Item) const;

    // ---- Marks ----
    bool Marked() const { return FMarked; }
    virtual void SetMarked(bool Value);   // the mark new items get, applied to all items
    virtual void SetAllMarks(bool Value);
    virtual bool Mark();
    virtual bool UnMark();
    virtual int CountMarked();
    virtual int CountUnMarked();
    void MarkAll();
    void UnMarkAll();

    // ---- Item hooks ----
    void ItemAdded(TPersistent* Sender, TOMObject* Item) override;
    void ItemChanged(TPersistent* Sender, TOMObject* Item, TOMProp* Prop) override;
    void ItemDeleted(TPersistent* Sender, TOMObject* Item) override;

    // ---- Notification ----
    // UseNotification, and false while the owner model's notification is off.
    virtual bool GetUseNotification() const;
    virtual void AddNotifier(const TXOMNotifyEvent& Event);
    virtual void AddNotifiers(TXOMClass* Other);
    virtual void RemoveNotifier(const TXOMNotifyEvent& Event);
    virtual void Notify(TPersistent* Sender, TPersistent* AObject, TPersistent* AClass, TOMProp* Prop,
                        TXOMEvent Kind, bool Direct);
    TXOMNotifiers* Notifiers() const { return FNotifiers; }
    // The owner model's registry entry of this collection (its RegisterClass result), or none.
    TXOMObject* ModelEntry() const { return FModelEntry; }

    // ---- Property metadata of the collection's own class ----
    virtual int GetPropCount();
    virtual TOMProp* GetProps(int Index);
    virtual void SetProps(int Index, TPersistent* Value) { SetItem(Index, Value); }
    virtual TOMProp* GetProperty(const QString& Name);
    virtual TOMProp* AddPropDefinition(const QString& Name, TPropDataType DataType);
    virtual void ReadProperties(TOMProps*& Props, TPropDataTypes DataTypes);  // stored properties only
    virtual void DefineProps() {}
    virtual void GetEntryString(QString& Value);  // Name when the entry fields give nothing
    QString EntryString() { QString s; GetEntryString(s); return s; }
    virtual int GetStateIndex() const { return StateIndex; }

    // ---- Search and sort ----
    // The first item that matches Filter (every condition tested as equality; texts without regard to case
    // unless CaseSensitive), looking forwards from Start or backwards from Count - 1 - Start; the cursor moves
    // to it. None when nothing in that range matches.
    TXOMObject* Find(TOMFilter* Filter, int Start, bool Backwards, bool CaseSensitive);
    // Sorts the items in place by the values of the named properties, without regard to case.
    virtual void Sort(const QStringList& Names, TSortType SortType);

    // ---- Relations and integrity ----
    // The relation list refilled from the owner model's registry (every role); none without relation support.
    virtual TModelRelations* GetRelations();
    virtual int RelationCount();
    // Whether the rules let Item go (false with the refusing relation's name); and the removal of the links
    // that cascade with Item. Without relation support everything is allowed and nothing removed.
    virtual bool RICheck(TXOMObject* Item, TRIRules Rules, QString& Comment);
    virtual void RICascade(TXOMObject* Item);

    void EnsurePropsRegistered();

    int Max = -1;              // maximum number of items; negative: no limit
    bool Visible = true;       // for the interface
    bool Copyable = false;     // for the interface
    bool Filtered = false;     // the cursor honours FilterObject
    TOMFilter* FilterObject = nullptr;
    std::atomic<bool> Destroying{false};  // while cleared, freed or loaded: no per-item work
    bool UseNotification = false;
    int StateIndex = -1;

protected:
    TClassOptions Options() const { return FOptions; }

private:
    TXOMObject* SetCursorTo(int Index);
    // The first item from From on, in steps of Step, that passes Test (FilterMatches when none); the cursor
    // moves to it.
    TXOMObject* FindMatching(int From, int Step, const std::function<bool(TXOMObject*)>& Test = {});
    mutable std::recursive_mutex FLock;
    TClassOptions FOptions;
    TXOMNotifiers* FNotifiers = nullptr;
    TModelRelations* FRelations = nullptr;
    TXOMObject* FModelEntry = nullptr;
    int FCursor = -1;
    bool FMarked = false;
    bool FPropsRegistered = false;
    bool FFreeNotified = false;  // xcFree has been told
};

// One subscription (in a collection's subscription list) or one queued notification (in the queue).
class TXOMNotifier : public TXOMObject {
    BRS_CLASS(TXOMNotifier, TXOMObject)
public:
    explicit TXOMNotifier(TCollection* Collection);
    ~TXOMNotifier() override;
    // Leaving a list takes the entry out of the list's index.
    void SetCollection(TCollection* Value) override;

    TXOMNotifyEvent Event;
    TPersistent* Sender = nullptr;
    TPersistent* Object = nullptr;
    TPersistent* Class = nullptr;
    TOMProp* Property = nullptr;
    TXOMEvent Kind = xoInsert;
    TXOMNotifier* Subscription = nullptr;  // queued: the subscription it is for

private:
    friend class TXOMNotifiers;
    bool FIsSubscription = false;
    bool FTracked = false;
};

// A subscription list or the notification queue. A subscriber whose object is known to be gone (a QObject,
// or an object with a lifetime token, see TLifetime) is never called again: its subscription is dropped.
class TXOMNotifiers : public TXOMClass {
    BRS_CLASS(TXOMNotifiers, TXOMClass)
public:
    explicit TXOMNotifiers(const QString& Name, TPersistent* Owner = nullptr);
    ~TXOMNotifiers() override;

    TXOMNotifier* GetItems(int Index) const override { return static_cast<TXOMNotifier*>(GetItem(Index)); }
    // The last subscription with that event, or none.
    virtual TXOMNotifier* FindEvent(const TXOMNotifyEvent& Event) const;
    // The subscription with that event, added when missing: a subscriber is listed once.
    virtual TXOMNotifier* AddEvent(const TXOMNotifyEvent& Event);
    // Frees the subscription with that event; its queued notifications are dropped, and so are those still
    // queued for the event from a subscription dropped after its subscriber failed.
    virtual void RemoveEvent(const TXOMNotifyEvent& Event);
    // Whether a notification with the same event, kind, object, class and property is listed.
    virtual bool Exists(const TXOMNotifier* Entry) const;
    // Tells every subscriber at once (Direct) or queues the notifications for the GUI thread.
    virtual void DoNotify(TPersistent* Sender, TPersistent* AObject, TPersistent* AClass, TOMProp* Prop,
                          TXOMEvent Kind, bool Direct);
    TXOMEvent LastKind() const { return FLastKind; }

private:
    friend class TXOMNotifyThread;
    friend class TXOMNotifier;
    struct Key {
        const void* Data;
        std::array<unsigned char, 16> Code;
        TPersistent* Object;
        TPersistent* Class;
        TOMProp* Property;
        TXOMEvent Kind;
        bool operator==(const Key& o) const = default;
    };
    friend size_t qHash(const Key& k, size_t seed) noexcept
    {
        size_t h = qHashMulti(seed, k.Data, k.Object, k.Class, k.Property, static_cast<int>(k.Kind));
        for (unsigned char c : k.Code) h = h * 31 + c;
        return h;
    }
    static Key KeyOf(const TXOMNotifyEvent& e, TXOMEvent kind, TPersistent* obj, TPersistent* cls, TOMProp* prop);
    // Indexes a filled entry (so Exists and the drops by object are hash look-ups).
    void Track(TXOMNotifier* n);
    void Untrack(TXOMNotifier* n);
    bool HasKey(const Key& k) const { return FKeys.contains(k); }
    bool Refers(TPersistent* p) const { return FRefs.contains(p); }
    QHash<Key, int> FKeys;
    QHash<TPersistent*, int> FRefs;  // objects, classes and senders of the entries
    TXOMEvent FLastKind = xoInsert;
};

// The one notification thread: owns the queue and, whenever woken, hands the delivery of the queued
// notifications to the GUI thread's event loop and waits until it ran.
class TXOMNotifyThread {
public:
    // The thread, started with the object model's globals; none after shut-down.
    static TXOMNotifyThread* Instance();
    // The thread when it runs, or none (before the object model starts and after shut-down).
    static TXOMNotifyThread* Existing();

    // Queues one notification per subscription of List (duplicates are not queued again).
    void AddNotifiers(TPersistent* Sender, TPersistent* AObject, TXOMNotifiers* List, TOMProp* Prop,
                      TPersistent* AClass);
    // Drops the queued notifications about AObject (as object, class or sender).
    void RemoveObject(TPersistent* AObject);
    // Drops the queued notifications with that event (with DetachedOnly, only those whose subscription was
    // dropped after its subscriber failed).
    void RemoveEvent(const TXOMNotifyEvent& Event, bool DetachedOnly = false);
    // Drops the queued notifications that came from that subscription.
    void RemoveSubscription(TXOMNotifier* Subscription);
    void Wake();
    bool Terminated() const { return FTerminated.load(); }
    int QueueCount() const;
    TXOMNotifiers* Queue() const { return FQueue; }
    // Delivers what is queued, on the calling (GUI) thread; the event loop normally does this.
    void Deliver();
    // Starts and stops the thread with the object model's globals (OMGlobals.h).
    struct Holder;

private:
    TXOMNotifyThread();
    ~TXOMNotifyThread();
    void Run();
    bool PostDelivery();
    void Terminate();
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    TXOMNotifiers* FQueue = nullptr;
    std::atomic<bool> FTerminated{false};
    TXOMNotifier* FCurrent = nullptr;  // the notification being delivered
};


// ---- Models ------------------------------------------------------------------------------------------

// One entry of a model's class registry: the collection registered.
class TModelClass : public TXOMObject {
    BRS_CLASS(TModelClass, TXOMObject)
public:
    explicit TModelClass(TCollection* Collection) : TXOMObject(Collection) {}
    TXOMClass* RegisteredClass = nullptr;
};

// A model's registered collections, in the order they were made.
class TModelClasses : public TXOMClass {
    BRS_CLASS(TModelClasses, TXOMClass)
public:
    TModelClasses();
    TModelClass* GetItems(int Index) const override { return static_cast<TModelClass*>(GetItem(Index)); }
    // The entry of the collection, or none.
    TModelClass* FindClass(const TXOMClass* AClass) const;
    // Clears every registered collection, the last registered first.
    void ClearAll();
    // ClearAll when asked; then, from the last entry to the first, each collection's AfterConstruction again.
    void ResetAll(bool ClearFirst);
    void SetDestroying(bool Value);
};

// One entry of a model's relation registry: a relation collection between a source class, a target class
// and optionally a second target class, with its direction names and integrity rules.
class TModelRelation : public TXOMObject {
    BRS_CLASS(TModelRelation, TXOMObject)
public:
    explicit TModelRelation(TCollection* Collection) : TXOMObject(Collection) {}
    // Copies every field of another entry.
    void Assign(TPersistent* Source) override;
    // The name.
    void GetEntryString(QString& Value) override { Value = Name(); }
    // The direction name seen from the item's collection: source-to-target for the source class,
    // target-to-source for the target class, else the name; empty without an item or collection.
    QString GetSourceTargetName(const TOMObject* Item) const;

    TXOMClass* Relation = nullptr;
    QString SourceToTargetName;
    QString TargetToSourceName;
    TXOMClass* SourceClass = nullptr;
    TXOMClass* TargetClass = nullptr;
    TXOMClass* Target2Class = nullptr;
    TRIRules Rules;
};

class TModelRelations : public TXOMClass {
    BRS_CLASS(TModelRelations, TXOMClass)
public:
    explicit TModelRelations(const QString& Name = QStringLiteral("modelrelationships"));
    TModelRelation* GetItems(int Index) const override { return static_cast<TModelRelation*>(GetItem(Index)); }
    // The first entry with exactly these three classes, or none.
    TModelRelation* FindRelation(const TXOMClass* Source, const TXOMClass* Target, const TXOMClass* Target2) const;
};

// A relation: a collection of link items, each naming a source item, a target item and optionally a second
// target item by GUID; the ends resolve in the relation's related classes. Define registers the relation with
// the owner model together with the integrity rules that the related collections then follow.
class TXOMRelation : public TXOMClass {
    BRS_CLASS(TXOMRelation, TXOMClass)
public:
    TXOMRelation(TClass ItemClass, const QString& Name, const QString& SourceToTargetName,
                 const QString& TargetToSourceName, TPersistent* Owner = nullptr);
    // The registry entry goes first (it leaves the model's registry), then the links.
    ~TXOMRelation() override;

    // Sets the related classes and the rules and registers the relation with the owner model; the entry, or
    // none outside a model. Defining again replaces the earlier entry.
    virtual TModelRelation* Define(TXOMClass* Source, TXOMClass* Target, TXOMClass* Target2, TRIRules Rules);
    // The first link whose ends have the GUIDs of the given items; a none argument matches any end.
    virtual TXOMObject* FindDefined(TXOMObject* Source, TXOMObject* Target, TXOMObject* Target2);
    // Frees, from the last to the first, every link whose ends resolve to exactly Source and Target, and to
    // Target2 when one is given.
    virtual void DeleteDefined(TXOMObject* Source, TXOMObject* Target, TXOMObject* Target2);
    virtual bool IsDefined() const { return Entry() != nullptr; }
    // Subscribes (unsubscribes) on the relation and on each of its related classes.
    void AddNotifier(const TXOMNotifyEvent& Event) override;
    void RemoveNotifier(const TXOMNotifyEvent& Event) override;

    // The classes of the registry entry; none while the relation is not defined.
    TXOMClass* Source() const { return Entry() ? Entry()->SourceClass : nullptr; }
    TXOMClass* Target() const { return Entry() ? Entry()->TargetClass : nullptr; }
    TXOMClass* Target2() const { return Entry() ? Entry()->Target2Class : nullptr; }
    TRIRules Rules() const { return FRules; }
    // The registry entry; none before Define and once the registry let it go.
    TModelRelation* Entry() const { return static_cast<TModelRelation*>(FEntry.Get()); }

    QString SourceToTargetName;
    QString TargetToSourceName;

private:
    void FreeEntry();
    TOMObjectRef FEntry;
    TRIRules FRules;
};

// The base of every document model. Collections made with the model as owner register themselves here;
// the model clears, resets and notifies them together and streams them with its other published
// properties. Files are written plain (the component stream, "TPF0") or as one zlib stream at level 1
// (starting 0x78 0x01); Load reads either.
class TXOMModel : public TOMModel {
    BRS_CLASS(TXOMModel, TOMModel)
public:
    explicit TXOMModel(TComponent* AOwner = nullptr);
    // Tells the collections still registered xcFree when BeforeDestruction did not (a model deleted, or a
    // member or stack object); collections freed by a subclass's destructor have told their own.
    ~TXOMModel() override;
    // Registers the model's class with the property engine and runs DefineProps (once per model).
    void AfterConstruction() override;
    // Tells every registered collection's subscribers xcFree, then marks the model Destroying.
    void BeforeDestruction() override;

    bool Destroying = false;      // being freed: registry changes are ignored
    bool UseNotification = true;  // master switch of the notifications of the model's collections
    int StateIndex = -1;
    int ResultCode = 0;
    QString ResultText;
    // The file the content was last read from by Load, and the SHA-256 (hex) of that file's bytes (empty
    // for a file over 16 MB, which is not hashed); both empty for content composed in the program. Code the
    // content carries asks before it runs from such a file.
    QString LoadedFile;
    QByteArray LoadedHash;
    TModelClasses* RegisteredClasses() const { return FRegisteredClasses; }
    TModelRelations* RegisteredRelations() const { return FRegisteredRelations; }

    // ---- What the model's collections ask of it ----
    TModelClass* RegisterClass(TXOMClass* AClass) override;
    // Ignored while Destroying; frees the collection's entry and clears it from the relation entries.
    void UnregisterClass(TXOMClass* AClass) override;
    bool GetUseNotification() const override { return UseNotification; }

    virtual int GetStateIndex() const { return StateIndex; }
    // The first registered collection whose name equals Name, letters a to z compared without case.
    virtual TXOMClass* FindRegisteredClass(const QString& Name) const;

    // ---- Relation registry (a TXOMRelation's direction names and rules are copied into its entry) ----
    virtual TModelRelation* RegisterRelation(TXOMClass* Relation, TXOMClass* Source, TXOMClass* Target,
                                             TXOMClass* Target2);
    virtual void UnregisterRelation(TXOMClass* Source, TXOMClass* Target, TXOMClass* Target2);
    // Ignored while Destroying; the collection becomes none in every entry that names it.
    virtual void ClearRelationClass(TXOMClass* AClass);
    // Adds to List a copy of each entry in which AClass plays one of Roles.
    virtual void FindRegisteredRelations(TXOMClass* AClass, TModelRelations* List, TRelationTypes Roles) const;

    // ---- Notifications of all registered collections (an exception of one collection is ignored) ----
    virtual void NotifyAll(TXOMEvent Kind, bool Direct);
    virtual void AddNotifierToAll(const TXOMNotifyEvent& Event);
    virtual void RemoveNotifierFromAll(const TXOMNotifyEvent& Event);

    // ---- Property metadata of the model's own class ----
    virtual void DefineProps() {}
    virtual TOMProp* AddPropDefinition(const QString& Name, TPropDataType DataType);

    // ---- Content ----
    // Empties every registered collection, the last registered first, without checks or per-item
    // notifications.
    virtual void Clear();
    // Clear, Modified := false, LoadedFile and LoadedHash emptied, then AfterConstruction again (a subclass's
    // default content comes back).
    virtual void Reset();

    // ---- Forms and files ----
    // The plain form at the stream's current position; Compressed then replaces the whole stream's content
    // by one zlib stream (level 1) of it. Compressing needs a device open for reading and writing.
    virtual void ToStream(QIODevice& Stream, bool Compressed);
    // Reads the plain form, or first inflates the whole stream (EReadError for damaged data or more than
    // MaxStreamSize bytes). Notifications are off meanwhile; the model is left as it was on an error.
    virtual void FromStream(QIODevice& Stream, bool Compressed);
    // Writes the file completely into a temporary file beside it and renames that over it; the old file is
    // kept as FileName + ".~bu~" meanwhile and the backup removed in the end. On success Modified := false.
    // A failure raises with its cause and leaves the old file as it was.
    virtual void Save(const QString& FileName, bool Compressed);
    // Reads the file in the form named, and on an error in the other form; when both fail, the first error
    // is raised and the model is left as it was. A missing file is ignored. On success Modified := false and
    // LoadedFile/LoadedHash name the file read.
    virtual void Load(const QString& FileName, bool Compressed);
    // The model as an XML document: the root element named after the class, one element per stored
    // published property, collections with an "Items" element holding one "li" per item.
    virtual void ToXML(TStrings& Strings);
    virtual void AsXML(QString& Text);
    QString AsXML() { QString s; AsXML(s); return s; }

protected:
    // Reads with the registered collections' Destroying flag set, so replaced items go without checks.
    void ReadPlainForm(const QByteArray& Data) override;
    // Reset.
    void AfterFailedRead() override;
    // With notifications off.
    TOMModel* CreateScratchModel() const override;

private:
    TModelClasses* FRegisteredClasses;
    TModelRelations* FRegisteredRelations;
    bool FPropsRegistered = false;
    bool FFreeNotified = false;  // xcFree has been told
};

}  // namespace brs
