// The platform classes the object model stands on: the filer interface for properties a class streams
// itself, string lists, the owned collection with its items, and components with owner and name.
#pragma once

#include "TypInfo.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <vector>

namespace brs {

// What a class's DefineProperties sees: the component-stream reader or writer. A class defines
// "Strings" (a list of texts) and binary properties; hasData says whether the writer writes it.
class TFiler {
public:
    virtual ~TFiler() = default;
    virtual void DefineStringsProperty(const QString& name, std::function<void(const QStringList&)> read,
                                       std::function<QStringList()> write, bool hasData) = 0;
    virtual void DefineBinaryProperty(const QString& name, std::function<void(const QByteArray&)> read,
                                      std::function<QByteArray()> write, bool hasData) = 0;
};

// A list of texts. Text joins the lines with CR LF; CommaText quotes as Delphi does.
class TStrings : public TPersistent {
    BRS_CLASS(TStrings, TPersistent)
public:
    TStrings() = default;
    int Count() const { return static_cast<int>(FList.size()); }
    const QString& operator[](int i) const { return FList.at(i); }
    QString Get(int i) const;                     // EListError out of range
    void Put(int i, const QString& s);            // EListError out of range
    virtual int Add(const QString& s);
    void Insert(int i, const QString& s);
    void Delete(int i);
    void Clear();
    int IndexOf(const QString& s) const;          // case-insensitive, as Delphi's default
    const QStringList& List() const { return FList; }
    void SetList(const QStringList& l) { FList = l; FObjects.clear(); }
    QString Text() const;                         // lines each ended by CR LF
    void SetText(const QString& text);            // splits at CR LF, LF or CR
    QString CommaText() const;
    void SetCommaText(const QString& text);
    QString Values(const QString& name) const;    // "name=value" lines
    void SetValues(const QString& name, const QString& value);
    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;
    // The object a line carries (a plain reference, not owned); none unless one was given. Lines keep their
    // objects when lines before them come or go; replacing the whole text drops them.
    TPersistent* Objects(int i) const;                // EListError out of range
    void PutObject(int i, TPersistent* Object);       // EListError out of range
    int AddObject(const QString& s, TPersistent* Object);

protected:
    QStringList FList;

private:
    QList<TPersistent*> FObjects;  // empty, or one per line
};

class TStringList : public TStrings {
    BRS_CLASS(TStringList, TStrings)
public:
    TStringList() = default;
};

// Delphi's comma text: entries separated by ","; an entry with a character <= 32, a quote or a comma is
// enclosed in double quotes with inner quotes doubled. The split is the exact inverse.
QString ToCommaText(const QStringList& list, QChar delimiter = QLatin1Char(','), QChar quote = QLatin1Char('"'));
QStringList FromCommaText(const QString& text, QChar delimiter = QLatin1Char(','), QChar quote = QLatin1Char('"'));

class TCollection;

// An item of an owned collection: creating it with a collection appends it there, destroying it removes
// it, and SetCollection moves it. Every item class has a constructor taking the collection (or null).
class TCollectionItem : public TPersistent {
    BRS_CLASS(TCollectionItem, TPersistent)
public:
    explicit TCollectionItem(TCollection* Collection);
    ~TCollectionItem() override;
    TCollection* Collection() const { return FCollection; }
    virtual void SetCollection(TCollection* value);
    int Index() const;
    virtual void SetIndex(int value);
    int ID() const { return FID; }

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
    int FID = 0;
};

// An ordered list of items of one item class, owning them.
class TCollection : public TPersistent {
    BRS_CLASS(TCollection, TPersistent)
public:
    explicit TCollection(TClass ItemClass, TPersistent* Owner = nullptr);
    ~TCollection() override;
    TClass ItemClass() const { return FItemClass; }
    TPersistent* Owner() const { return FOwner; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TCollectionItem* GetItem(int index) const;    // EListError out of range
    void SetItem(int index, TCollectionItem* value) { GetItem(index)->Assign(value); }
    // Creates an item of the item class at the end (with its AfterConstruction).
    virtual TCollectionItem* AddItem();
    // Puts at the end an item of the item class made outside any collection (by new, on any thread, without its
    // AfterConstruction), as AddItem would have made it: joined, then its AfterConstruction. The collection owns
    // the item from the call on: it is deleted when it is not of the item class (EConvertError) or its
    // AfterConstruction raises. An item of another collection stays there (EConvertError).
    TCollectionItem* AddMadeItem(TCollectionItem* Item);
    TCollectionItem* Insert(int index);
    void Delete(int index);                       // frees the item
    virtual void Clear();                         // frees every item, last first
    void Exchange(int a, int b);
    int IndexOf(const TCollectionItem* item) const;
    void Assign(TPersistent* Source) override;    // clears, then adds a copy of each source item
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate() { if (--FUpdateCount == 0) Changed(); }
    int UpdateCount() const { return FUpdateCount; }
    const std::vector<TCollectionItem*>& ItemList() const { return FItems; }

protected:
    enum TCollectionNotification { cnAdded, cnExtracting, cnDeleting };
    // Called when an item joins (after it is in the list) or leaves (before it is removed).
    virtual void Notify(TCollectionItem* Item, TCollectionNotification Action) {}
    virtual void Changed() {}
    // Detaches every item from the list without freeing them (for a subclass's own Clear).
    std::vector<TCollectionItem*> TakeItems();

private:
    friend class TCollectionItem;
    void InsertItem(TCollectionItem* item);
    void RemoveItem(TCollectionItem* item);
    TClass FItemClass;
    TPersistent* FOwner;
    std::vector<TCollectionItem*> FItems;
    int FNextID = 0;
    int FUpdateCount = 0;
};

// A component: a name and an owner that frees it.
class TComponent : public TPersistent {
    BRS_CLASS(TComponent, TPersistent)
public:
    explicit TComponent(TComponent* Owner = nullptr);
    ~TComponent() override;
    TComponent* Owner() const { return FOwner; }
    const QString& Name() const { return FName; }
    virtual void SetName(const QString& value) { FName = value; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    TComponent* Component(int i) const { return FComponents.at(i); }
    void InsertComponent(TComponent* c);
    void RemoveComponent(TComponent* c);

private:
    TComponent* FOwner = nullptr;
    QString FName;
    std::vector<TComponent*> FComponents;
};

}  // namespace brs
