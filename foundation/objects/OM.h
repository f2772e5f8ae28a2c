// The plain object model: TOMObject, an item with a GUID, related GUIDs, a name and a change state, and
// TOMClass, the owned collection of such items with related classes, change merging and committing. Also the
// object service, the Trashbin (the collection that stands for discarding), the hooks by which a
// collection reaches the model that owns it, and TOMModel, the document component saved as one file.
#pragma once

#include "Classes.h"
#include "PublicTypes.h"
#include "foundation/base/SysUtils.h"

#include <QIODevice>
#include <memory>

namespace brs {

class TOMObject;
class TOMClass;
class TOMProp;
class TXOMObject;
class TXOMClass;

// What a collection asks of the model that owns it. The model classes implement it; a collection finds it by
// casting its owner, so a collection owned by anything else has no model.
class IOMModelHooks {
public:
    // Sets the model's modified flag (an item was added to, changed in or removed from one of its collections,
    // or a collection was cleared).
    virtual void SetModified(bool Value) = 0;
    // The registry of the model's collections: a new entry for the collection (the entry object, or none),
    // and its removal when the collection is freed. A plain model keeps no registry.
    virtual TXOMObject* RegisterClass(TXOMClass* AClass) { return nullptr; }
    virtual void UnregisterClass(TXOMClass* AClass) {}
    // The model's master switch of notifications; no collection of the model notifies while it is false.
    virtual bool GetUseNotification() const { return true; }

protected:
    ~IOMModelHooks() = default;
};

// A reference to an item that answers none once the item is freed (it does not keep the item alive).
class TOMObjectRef {
public:
    TOMObjectRef() = default;
    TOMObjectRef(TOMObject* obj) { *this = obj; }  // NOLINT: a reference converts from an item
    TOMObjectRef& operator=(TOMObject* obj);
    TOMObject* Get() const;

private:
    std::weak_ptr<TOMObject*> FRef;
};

// A persistent item: identity (GUID and the GUIDs of up to three related items), name, change state and time
// stamps. Creating it with a collection appends it there; the collection owns it.
class TOMObject : public TCollectionItem {
    BRS_CLASS(TOMObject, TCollectionItem)
public:
    explicit TOMObject(TCollection* Collection);
    ~TOMObject() override;
    // Tells the owning collection that the item was added (ItemAdded).
    void AfterConstruction() override;

    const QString& GUID() const { return FGUID; }
    // Keeps the current GUID as PreviousGUID, then stores the new one; an empty one is replaced by a fresh
    // GUID, so an item never lives without one. Loading goes through here too.
    void SetGUID(const QString& Value);
    const QString& PreviousGUID() const { return FPreviousGUID; }

    QString Name() const;
    virtual void GetName(QString& Value) const;
    virtual void ChangeName(const QString& Value);
    virtual void SetName(const QString& Value);

    const QString& SourceGUID() const { return FSourceGUID; }
    const QString& TargetGUID() const { return FTargetGUID; }
    const QString& Target2GUID() const { return FTarget2GUID; }
    // A new value is stored and the matching cached reference forgotten.
    virtual void SetSourceGUID(const QString& Value);
    virtual void SetTargetGUID(const QString& Value);
    virtual void SetTarget2GUID(const QString& Value);
    // Sets the three cached references and their GUIDs (empty for none).
    virtual void SetReferences(TOMObject* Source, TOMObject* Target, TOMObject* Target2);

    TObjectState State() const { return FState; }
    void SetState(TObjectState Value) { FState = Value; }
    TDateTime CreatedAt() const { return FCreatedAt; }
    void SetCreatedAt(TDateTime Value) { FCreatedAt = Value; }
    TDateTime ModifiedAt() const { return FModifiedAt; }
    void SetModifiedAt(TDateTime Value) { FModifiedAt = Value; }

    // Expires with the item, so events made from an item's methods are never called once it is gone.
    std::weak_ptr<const void> LifetimeToken() const { return FAlive; }

    // The item this one stands for: itself after creation, the source's Original after an assignment;
    // none once that item is freed.
    TOMObject* Original() const { return FOriginal.Get(); }
    void SetOriginal(TOMObject* Value) { FOriginal = Value; }

    // The collection as a TOMClass, or none.
    virtual TOMClass* OwnerClass() const;

    // Copies GUID (directly), the related GUIDs, State, Original, Name and the cached references of another
    // item; anything else is ignored.
    void Assign(TPersistent* Source) override;
    virtual void MarkDeleted();
    // Records a change: omCreated becomes omUpdated, ModifiedAt := 0, then the collection's ItemChanged.
    virtual void Changed(TPersistent* Sender, TOMProp* Prop);
    // Dest none (or the Trashbin) frees the item; any other Dest becomes its collection.
    virtual void MoveTo(TOMClass* Dest);
    // A new item in Dest (its plain add) assigned from this one.
    virtual TOMObject* CopyTo(TOMClass* Dest);
    // A new item in Dest carrying only GUID, related GUIDs and Original.
    virtual TOMObject* CloneTo(TOMClass* Dest);

protected:
    QString ReadName() const { return Name(); }
    TOMObject* CachedSource() const { return FSourceRef.Get(); }
    TOMObject* CachedTarget() const { return FTargetRef.Get(); }
    TOMObject* CachedTarget2() const { return FTarget2Ref.Get(); }
    void CacheReferences(TOMObject* Source, TOMObject* Target, TOMObject* Target2);

private:
    friend class TOMObjectRef;
    std::shared_ptr<TOMObject*> FAlive;  // expires with the item, for weak references
    QString FPreviousGUID;
    QString FGUID;
    QString FName;
    QString FSourceGUID;
    QString FTargetGUID;
    QString FTarget2GUID;
    TOMObjectRef FSourceRef;
    TOMObjectRef FTargetRef;
    TOMObjectRef FTarget2Ref;
    TOMObjectRef FOriginal;
    TObjectState FState = omCreated;
    TDateTime FCreatedAt = 0;
    TDateTime FModifiedAt = 0;
};

// A collection of items of one item class (a TOMObject descendant), owning them, with a GUID, a name, the
// classes its items' related GUIDs refer to, and change merging and committing.
class TOMClass : public TCollection {
    BRS_CLASS(TOMClass, TCollection)
public:
    TOMClass(TClass ItemClass, const QString& Name, uint8_t Tag = 0, TPersistent* Owner = nullptr);

    const QString& GUID() const { return FGUID; }
    void SetGUID(const QString& Value) { FGUID = Value; }
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    uint8_t Tag() const { return FTag; }

    TOMObject* GetItem(int Index) const { return static_cast<TOMObject*>(TCollection::GetItem(Index)); }
    // The item at Index is assigned from Value.
    void SetItem(int Index, TPersistent* Value) { GetItem(Index)->Assign(Value); }

    virtual TOMClass* SetRelationClasses(TOMClass* Source, TOMClass* Target, TOMClass* Target2);
    TOMClass* SourceClass() const { return FSourceClass; }
    TOMClass* TargetClass() const { return FTargetClass; }
    TOMClass* Target2Class() const { return FTarget2Class; }

    // Item hooks: each sets the owner model's modified flag.
    virtual void ItemAdded(TPersistent* Sender, TOMObject* Item);
    virtual void ItemChanged(TPersistent* Sender, TOMObject* Item, TOMProp* Prop);
    virtual void ItemDeleted(TPersistent* Sender, TOMObject* Item);

    // The first item whose GUID equals the text exactly, or none.
    virtual TOMObject* FindByGUID(const QString& GUID) const;
    // The owner when it is a model, or none.
    virtual IOMModelHooks* OwnerModel() const;
    // The plain add: a new item of the item class, state omInserted. No maximum check, no mark.
    TOMObject* Add();
    // The plain add of an item made outside any collection (see TCollection::AddMadeItem): state omInserted.
    TOMObject* AddMade(TOMObject* Item);
    // Takes the changes of another collection (see the table in the .cpp); local pending changes win.
    virtual void MergeChanges(TOMClass* Changes);
    // Copies inserted and updated items to Target and makes them omCreated; moves deleted items there.
    // Without a target (or with the Trashbin) nothing is copied and deleted items are freed.
    virtual void CommitChanges(TOMClass* Target);
    // Copies Name and the three related classes of another TOMClass; items and GUID are not copied.
    void Assign(TPersistent* Source) override;

private:
    QString FGUID;
    QString FName;
    TOMClass* FSourceClass = nullptr;
    TOMClass* FTargetClass = nullptr;
    TOMClass* FTarget2Class = nullptr;
    uint8_t FTag = 0;
};

// The stateless object service: copies and moves items between collections, answers the link queries of
// the integrity rules, makes GUIDs. Its four trace points (unit, class, method and a comment; the last marks
// an error) are hooks for debugging and do nothing.
class TOMService {
public:
    virtual ~TOMService() = default;
    virtual void TraceEnter(const QString& Unit, const QString& ClassName, const QString& Method,
                            const QString& Comment) {}
    virtual void TraceExit(const QString& Unit, const QString& ClassName, const QString& Method,
                           const QString& Comment) {}
    virtual void TraceComment(const QString& Unit, const QString& ClassName, const QString& Method,
                              const QString& Comment) {}
    virtual void TraceError(const QString& Unit, const QString& ClassName, const QString& Method,
                            const QString& Comment) {}

    // A new GUID in registry form: "{" 8-4-4-4-12 upper-case hexadecimal digits "}".
    static QString NewGUID();
    static void CreateGUID(QString& Value) { Value = NewGUID(); }
    // Copies the items of Source from First (from the start when none) to Dest (plain add, Assign).
    void CopyObjects(TOMClass* Source, TOMClass* Dest, TOMObject* First = nullptr);
    // Moves every item of Source to Dest; to the Trashbin or none frees them.
    void MoveObjects(TOMClass* Source, TOMClass* Dest);
    // Copies to Dest every item of Source whose GUID Dest does not hold.
    void CopyMissing(TOMClass* Source, TOMClass* Dest);

    // ---- Link queries over the link items of a relation collection; a link's ends resolve in the
    // relation's related classes, and links whose needed end resolves to nothing are skipped ----
    // Adds to Dest a copy of the Target of every link from Item; Recursive follows the links from each target
    // found, copying every item once however the links cycle.
    void GetTargets(TXOMClass* Relation, TXOMObject* Item, bool Recursive, TOMClass* Dest);
    // The same in the other direction: copies of the Source of every link to Item.
    void GetSources(TXOMClass* Relation, TXOMObject* Item, bool Recursive, TOMClass* Dest);
    // Gives Dest the relation's related classes and copies into it every link whose ends are the given
    // items (none matches any end); each copy's Original is its link.
    void FilterLinks(TXOMClass* Relation, TXOMObject* Source, TXOMObject* Target, TOMClass* Dest,
                     TXOMObject* Target2 = nullptr);
};

// ---- The object model's global objects ----
// They are made together on first use, in this order: the object service, the three debug collections and
// the Trashbin; the property engine with its registries; the notification thread. At exit they go in the
// reverse order. After that the accessors below answer none (the service itself stays usable).
void StartObjectModel();
TOMService& OMService();
// The collection that stands for discarding: moving an item there frees it; an explicit copy stays there
// until the end.
TOMClass* Trashbin();
// Debug collections ("Triggers", "Debug stack", "Debug Info"): never filled; nothing reads them.
TOMClass* Triggers();
TOMClass* DebugStack();
TOMClass* DebugInfo();

// The largest plain form a model reads, from a file or out of a compressed stream. A model file of
// hundreds of megabytes is damaged or hostile, never a document.
inline constexpr qsizetype MaxModelStreamSize = qsizetype(256) << 20;

// A document: a component whose published properties (collections of items, settings objects, plain
// values) are its content, written as one component stream. Reading only sets properties of the model and
// of the objects it owns; a stream that does not fit raises and leaves the model as it was.
class TOMModel : public TComponent, public IOMModelHooks {
    BRS_CLASS(TOMModel, TComponent)
public:
    explicit TOMModel(TComponent* AOwner = nullptr);

    int Tag = 0;
    QString Description;
    TOMDataType OMDataType = dtSystem;
    // The document changed since it was loaded, saved or reset; set by the model's collections.
    bool Modified() const { return FModified; }
    void SetModified(bool Value) override { FModified = Value; }

    // Reads the file when it exists (a missing file is ignored), then Modified := false. EFOpenError when it
    // cannot be opened; reader errors as LoadFromStream.
    virtual void LoadFromFile(const QString& FileName);
    // Writes the plain form through a temporary file renamed over FileName, then Modified := false.
    // EFCreateError with the system's reason when the file cannot be written; the old file stays then.
    virtual void SaveToFile(const QString& FileName);
    // Writes the plain form at the stream's current position (EWriteError when the device refuses it).
    virtual void SaveToStream(QIODevice& Stream);
    // The plain form in the textual form-file format.
    virtual void AsString(QString& Text);
    QString AsString() { QString s; AsString(s); return s; }
    // A new stream holding the plain form, positioned at its start.
    virtual std::unique_ptr<TModelStream> AsStream();
    // Converts the textual form (EParserError on a syntax error) and loads it as LoadFromStream.
    virtual void FromString(const QString& Text);
    // Reads the whole stream from its start as the plain form. Raises EReadError for a stream that is larger
    // than MaxStreamSize or does not fit the model; the model is then left as it was.
    virtual void LoadFromStream(QIODevice& Stream);

    // The cap on the plain form this model reads (MaxModelStreamSize unless lowered).
    qsizetype MaxStreamSize = MaxModelStreamSize;

protected:
    // Reads a complete plain form into the model. The form is first read into a scratch model of the same
    // class, so a form that does not fit fails before the model changes; a read that still fails runs
    // AfterFailedRead before the error is raised again.
    virtual void ReadPlainForm(const QByteArray& Data);
    // A new, empty model of this exact class, or none when the class cannot make one.
    virtual TOMModel* CreateScratchModel() const;
    // Puts the model into a clean state after a read failed midway. Nothing here.
    virtual void AfterFailedRead() {}
    // The bytes of Stream from its start; EReadError past MaxStreamSize.
    QByteArray ReadWholeStream(QIODevice& Stream) const;

private:
    bool FModified = false;
};

}  // namespace brs
