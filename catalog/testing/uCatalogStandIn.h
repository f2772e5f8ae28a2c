// A stand-in catalogue for tests: a catalogue model and a data module that answer the shell's questions
// from a table of catalogue items with their version and label facts, so that the catalogue branches of the
// reader pool, viewer, import and batch frame can be tested before a catalogue can be opened. Each question
// is noted in Calls.
#pragma once

#include "catalog/uCatalog.h"

#include <QHash>
#include <QStringList>
#include <mutex>

namespace brs::standin {

// What the table knows of one item beyond its fields.
struct TItemFacts {
    QString MainGUID;     // a version: the GUID of its main item
    bool Propped = false; // carries a user label
};

class TStandInCatalog : public TCatalog {
    BRS_CLASS(TStandInCatalog, TCatalog)
public:
    explicit TStandInCatalog(TComponent* Owner = nullptr);
    ~TStandInCatalog() override;

    // ---- The table ----
    // A new item of that file; with a main item it is a version of it.
    TCatalogItem* AddItem(const TMediumKey& Key, const QString& MainGUID = QString(), bool Propped = false);
    TCatalogItems* Table() const { return FTable; }
    TItemFacts Facts(const QString& GUID) const { return FFacts.value(GUID); }
    void SetFacts(const QString& GUID, const TItemFacts& Facts) { FFacts.insert(GUID, Facts); }
    // The stored sort of a collection source.
    QHash<QString, QPair<TCollectionSort, TSortType>> CollectionDetails;
    // Whether swappable media are present (RequestMedium's answer for them).
    bool MediaPresent = true;
    // Every question asked, by name, in order; the reader threads' questions too (noted by Note).
    QStringList Calls;
    void Note(const QString& Call);
    // The auto-catalogued flag of the last row stored (-1 before any).
    int LastStoredAuto = -1;
    // The labels stored: each label's GUID with the GUID of the parent it was stored under.
    QHash<QString, QString> StoredLabels;
    // The folders read into labels, as "folder > label name"; ReadFolderIntoProp answers CancelReading, or
    // raises ReadingError when it is set.
    QStringList FoldersRead;
    bool CancelReading = false;
    QString ReadingError;

    // The item of a file (versions included), or none; and the item with a GUID.
    TCatalogItem* Lookup(const TMediumKey& Key) const;
    TCatalogItem* LookupGUID(const QString& GUID) const;
    bool IsVersion(const TCatalogItem* Item) const;
    bool HasVersions(const TCatalogItem* Item) const;

    // A stand-in data module over this table.
    TKVDM* NewThreadDataModule() const override;
    bool FindItemByGUID(const QString& GUID, TCatalogItem* Item) override;
    bool FindItemCombined(const TMediumKey& Key, TCatalogItem* Item, bool MainForVersion,
                          TCatalogVersionPlaceHolderType PlaceHolder) override;
    bool FindFileName(const TMediumKey& Key, TCatalogItem* Item, bool WithLinks) override;
    bool FindFileQuick(const QString& FileName, TCatalogItem* Item, bool AlsoVersions) override;
    bool ImageIsVersion(TImageItem* Image) override;
    bool ImageHasVersions(TImageItem* Image) override;
    bool IsItemPropped(TCatalogItem* Item) override;
    bool EnumCollectionDetails(TImageCollection* Collection) override;
    void StoreCollection(const QString& GalleryGUID, const QString& ParentGUID, TImageCollection* Collection,
                         bool Recursive, bool WithXMP) override;
    void StorePropToDatabase(TCatalogItemProp* Prop, const QString& ParentGUID, bool WithSubProps) override;
    void ReadFolderIntoProp(const QString& Folder, TCatalogItemProp* Prop, bool& Cancelled, bool Automatic,
                            bool WriteMetadata) override;
    bool UpdateFileName(const TMediumKey& OldKey, const QString& NewFileName) override;
    bool RenameFileName(const TMediumKey& OldKey, const QString& NewFileName) override;
    bool RequestMedium(TImageItem* Image) override;
    bool FindVersionTypeInMainImage(TImageItem* Image, TCatalogVersionPlaceHolderType Type,
                                    TCatalogItem* Result) override;

    // The version of a main item that carries the type; an album-display version stands in for the other
    // display types.
    TCatalogItem* VersionOfType(const TCatalogItem* Main, TCatalogVersionPlaceHolderType Type) const;

private:
    // Copies a table item into the caller's item (GUID included).
    static void Deliver(const TCatalogItem* Found, TCatalogItem* Item);
    // Moves the table item of the old file to the new name; false when there is none.
    bool RenameInTable(const TMediumKey& OldKey, const QString& NewFileName);
    TCatalogItems* FTable;
    QHash<QString, TItemFacts> FFacts;
    std::mutex FCallsLock;  // the reader threads ask their questions beside the GUI thread
};

// A data module that answers from a stand-in catalogue's table (and notes its questions there too).
class TStandInDataModule : public TKVDM {
    BRS_CLASS(TStandInDataModule, TKVDM)
public:
    explicit TStandInDataModule(TStandInCatalog* Catalog, TComponent* Owner = nullptr);

    bool FindItemCombined(const TMediumKey& Key, TCatalogItem* Item, bool SearchMain,
                          TCatalogVersionPlaceHolderType PlaceHolder) override;
    // Adds the item to the table, or updates the table's item with its GUID.
    void StoreItemToDataBase(TCatalogItem* Item, int Auto) override;
    void StoreItemFileFacts(TCatalogItem* Item) override;
    bool ItemHasVersions(TCatalogItem* Item) override;
    bool ItemIsVersion(TCatalogItem* Item) override;
    bool IsItemPropped(TCatalogItem* Item) override;
    // Whether the file lies in a watched folder (whole folder names, letter case ignored).
    bool MustCatalog(const QString& FileName) override;
    // The category keeps its name and flag.
    void ReadPropsFromDatabase(TCatalogItemProps* Category) override;

private:
    TStandInCatalog* FCatalog;
};

}  // namespace brs::standin
