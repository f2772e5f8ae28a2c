// Image collections: TImageItems (the records of one collection), TImageCollection (a named set of records
// with a tree of sub-collections: a browsed folder, a catalogue selection or a gallery album) and
// TImageCollections (a list of collections: a gallery's, the image model's and every collection's SubFolders).
// File names and folders compare exactly (A.JPG and a.jpg are two images); medium and collection names ignore
// case where the operations say so.
//
// Image collections: TImageItems with its index of file names, TImageCollection (records, sub-collections, source,
// sort and view settings, creation moment and the mark of a complete catalogue read; finding, sorting, searching,
// renaming, clean-ups, copies) and TImageCollections; the small gallery interface the collections ask.
#pragma once

#include "uWallSched_ImageItem.h"

#include "foundation/objects/PublicTypes.h"
#include "foundation/planning/uPeriods.h"

#include <functional>
#include <memory>

namespace brs {

BRS_ENUM(TCollectionSort, csNone, csImageName, csDate, csSize, csImageSize, csLocation, csPhotoDate, csRating,
         csCataloged, csFileName)

class TImageCollections;
class TStrings;

// What a collection asks of the gallery whose list holds it; the galleries answer it.
class IImageGallery {
public:
    // The gallery's list of collections.
    virtual TImageCollections* GalleryCollections() = 0;

protected:
    ~IImageGallery() = default;
};

// The progress callback of RefreshThumbs: the callback data and the record about to be refreshed.
using TRefreshThumbsEvent = std::function<void(void* Data, TImageItem* Item)>;
// Asked between the entries of a folder read; true stops the read (what was listed so far is kept).
using TFillCancelCheck = std::function<bool()>;

// The records of one collection. FindFile and CountFile answer through an index of the file names (whole
// path and name part) that follows the list: records added, freed, moved, and changed through the property
// engine (assignments, copies, scripts) and direct assignments to a record's FileName (TFileNameField
// calls Reindex) are seen by it.
class TImageItems : public TXOMClass {
    BRS_CLASS(TImageItems, TXOMClass)
public:
    explicit TImageItems(const QString& Name = QStringLiteral("Items"), TPersistent* Owner = nullptr);
    ~TImageItems() override;

    TImageCollection* Collection = nullptr;  // the collection that owns the list; none for a list of its own

    // Ascending by "ImageName" with the object model's quick sort.
    virtual void SortByName();
    TImageItem* GetItems(int Index) const override { return static_cast<TImageItem*>(GetItem(Index)); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    // The records whose bitmap is loaded.
    virtual int CountLoaded() const;
    void DefineProps() override;

    TImageItem* Items(int Index) const { return GetItems(Index); }
    TImageItem* Add() override { return static_cast<TImageItem*>(TXOMClass::Add()); }
    // The ImageName of every record in list order, as comma text.
    QString GetNames() const;
    // The published command "_Sort".
    TPublishedMethod GetSortCommand() { return TPublishedMethod(this, &TImageItems::SortByName); }

    // ---- Look-ups by file (through the index) ----
    // Whether a record is the file: the same medium type and serial, the medium name ignoring case, and the
    // same full path (FullPath) or the same name after the last "/".
    static bool MatchesFile(const TImageItem& Item, const QString& FileName, TMediumType MediumType,
                            const QString& MediumName, int32_t MediumSerial, bool FullPath);
    // The first record in list order that matches, or none; and the number of those that match.
    TImageItem* FindFile(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                         int32_t MediumSerial, bool FullPath);
    int CountFile(const QString& FileName, TMediumType MediumType, const QString& MediumName, int32_t MediumSerial,
                  bool FullPath);
    // The records whose FileName is exactly FileName, in list order (any medium).
    std::vector<TImageItem*> FindPath(const QString& FileName);
    // The records whose FileName lies in Folder ("/p/a" holds "/p/a/x.jpg", not "/p/ab/x.jpg"), any order.
    std::vector<TImageItem*> FindInFolder(const QString& Folder);
    // Tells the index that the record's FileName changed (its field does so on every assignment).
    void Reindex(TImageItem* Item);

    void ItemChanged(TPersistent* Sender, TOMObject* Item, TOMProp* Prop) override;
    using TXOMClass::Notify;

protected:
    void Notify(TCollectionItem* Item, TCollectionNotification Action) override;
    void Changed() override;

private:
    class TFileIndex;
    std::unique_ptr<TFileIndex> FIndex;
};

// One collection: its own records (Items), its sub-collections (SubFolders), its source folder, view and sort
// settings.
class TImageCollection : public TXOMObject {
    BRS_CLASS(TImageCollection, TXOMObject)
public:
    explicit TImageCollection(TCollection* Collection);
    ~TImageCollection() override;

    // ---- Published ----
    QString CollectionName;
    QString CollectionSource;  // a folder collection's folder, without trailing separator
    TStringList* CollectionDescription() const { return FCollectionDescription; }
    void SetCollectionDescription(TStringList* Value) { FCollectionDescription->Assign(Value); }
    int Images() const { return FItems->Count(); }
    // Own records plus those of every sub-collection ("Up (..)" entries hold none).
    int TotalImages() const;
    // Sub-collections that are not "Up (..)" entries.
    int SubCollections() const;
    TImageItems* Items() const { return FItems; }
    void SetItems(TImageItems* Value) { FItems->Assign(Value); }
    bool FromExplorer() const { return FFromExplorer; }
    void SetFromExplorer(bool Value);   // true clears FromCatalog
    bool FromCatalog() const { return FFromCatalog; }
    void SetFromCatalog(bool Value);    // true clears FromExplorer
    bool FromGallery() const { return !FFromExplorer; }
    void SetFromGallery(bool Value);    // FromExplorer := not Value; false also clears FromCatalog
    TViewStyle ViewStyle = vsIcon;
    QString LastUsedTemplate;
    QString LastUsedTargetDir;
    QString LastUsedFTPDir;
    bool IsStatic = false;  // the records are not tested for changed files
    TCollectionSort LastSort = csFileName;
    TSortType LastSortOrder = stAscending;
    QString UDF4, UDF5, UDF1, UDF2, UDF3;
    TImageCollections* SubFolders() const { return FSubFolders; }
    void SetSubFolders(TImageCollections* Value);
    bool UpToParentEntry = false;  // the "Up (..)" entry that stands for the parent folder
    QString UpToParentEntryKey() const { return UpToParentEntry ? QStringLiteral("A") : QStringLiteral("B"); }
    QString Remark;
    bool Locked() const { return FLocked; }
    void SetLocked(bool Value);  // down the whole tree
    TPublishedMethod GetSortCommand() { return TPublishedMethod(this, &TImageCollection::SortItems); }

    // ---- Public ----
    bool SearchCollection = false;  // holds search results
    void* Data = nullptr;           // a free slot for the browser and scripts
    TDateTime Created = 0;          // when the collection was made (a stored one's row; a folder's last write)
    bool ContentRead = false;       // its content was read from the catalogue completely
    // The gallery of the list that holds the collection; none outside a list. Setting another gallery moves
    // the collection into that gallery's list.
    IImageGallery* Gallery() const;
    void SetGallery(IImageGallery* Value);

    // ---- Virtual operations, in their order ----
    virtual void SortItems();
    // Walks the own records from the last to the first (then, when Recursive, the sub-collections the same
    // way): a record whose file exists gets a new thumbnail of the model's thumbnail width (the callback is
    // told first); one whose medium is present and whose file is missing is freed; one on an absent medium
    // stays. The first error of a record ends the walk and passes on.
    virtual void RefreshThumbs(bool Recursive, const TRefreshThumbsEvent& Callback, void* CallbackData);
    // Frees an own record; with DeleteFile its file is deleted first, and the record stays listed when the file
    // is not gone afterwards (the deletion raised, was refused, or the medium is absent).
    virtual void DeleteImage(TImageItem* Item, bool DeleteFile);
    virtual TImageItem* AddImage(const QString& FileName, bool MakeThumb);
    // A new own record defined from the file; returned whatever the definition answers.
    virtual TImageItem* DefineImage(const QString& FileName, bool MakeThumb, int ThumbSize, bool UseEmbedded);
    // The first own record that matches (TImageItems::MatchesFile); when none and Recursive, the first answer
    // of the sub-collections in order.
    virtual TImageItem* FindFileName(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                                     int32_t MediumSerial, bool FullPath, bool Recursive);
    virtual int CountFileName(const QString& FileName, TMediumType MediumType, const QString& MediumName,
                              int32_t MediumSerial, bool FullPath, bool Recursive);
    // The first own record with exactly this FileName, or none.
    virtual TImageItem* FindFile(const QString& FileName);
    // The object model's, then the description's lines of a source collection.
    void BaseAssign(TPersistent* Source, bool AssignClasses) override;
    void DefineProps() override;

    // ---- Other operations ----
    // The first own record with HotItem set, else the first own record; with no own record, the first answer
    // of the sub-collections.
    TImageItem* FindHotItem();
    // The own record with the GUID, else the first answer of the sub-collections.
    TImageItem* FindItem(const QString& GUID);
    // This collection when its GUID equals the argument ignoring case, else the first in its sub-tree.
    TImageCollection* FindCollection(const QString& GUID);
    void Clear();
    // Sorts Items by the key of LastSort in LastSortOrder; csNone, csRating and csCataloged leave the order.
    void ReSort();
    // Copies of every record of the tree into Target's Items (a record whose GUID is there updates that one).
    void EnumAllImages(TImageCollection* Target);
    // The same for the own records whose FileStamp lies in the period.
    void EnumImagesForPeriod(TPeriod* Period, TImageCollection* Target);
    // ---- Filling from the file system (uWallSched_Fill.cpp) ----
    // Adds a record for each supported image file of the list (not for a file the collection already holds,
    // same medium and path, unless it is an explorer collection). A record carried as a line's object is
    // copied into the new record (a search collection keeps it as Original instead). A failing entry is
    // skipped. The medium is asked once per folder, the file once.
    void ReadFromFileList(TStrings* FileList);
    // Fills the collection from Folder (see the unit's comment): an explorer collection gets a sub-collection
    // per sub-folder (each filled at once) and an "Up (..)" entry, any other collection reads its images and,
    // when Recursive, its sub-folders (into this collection when Flat, else into sub-collections). -1 means no
    // limit for MaxImages (counting the records already there) and MaxLevels. Dot files are hidden; a folder
    // reached twice through links is read once; an unreadable sub-folder is skipped (logged), an unreadable
    // Folder raises an Exception naming it. Cancelled is asked between entries.
    void ReadFromFolder(const QString& Folder, bool Recursive, bool Flat, int MaxImages, int MaxLevels, int Level,
                        bool AddParentEntry, const TFillCancelCheck& Cancelled = {});
    void ReadFolder(const QString& Folder, bool Recursive);
    // Rotates every own record by its EXIF orientation (written back with Quality); Flag is not used.
    void AutoRotateOnExif(bool Flag, int Quality);
    // Adds to Result (the file name, the record as the line's object) every record of the tree whose name
    // (SearchTitle) or description (SearchDescription) holds Text ignoring case and, with UsePeriod, whose
    // photo date lies in Period. A period of one moment at midnight is first widened to that whole day, in
    // the caller's object. False with no hit, and without a result list.
    bool SearchTitle(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period);
    bool SearchDescription(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period);
    // For an explorer collection its first "Up (..)" sub-collection; else the collection whose SubFolders
    // holds it. None at the top.
    TImageCollection* ParentCollection();
    // The last collection reached through ParentCollection (a loop in damaged data ends the walk).
    TImageCollection* TopCollection();
    bool HasImages(bool IncludeSubFolders);
    // Empties the thumbnail of every own record whose medium is present.
    void ClearThumbs();
    // Frees the "Up (..)" entries of the tree, the last first.
    void CleanUpParentEntries();
    // Frees, the last first and after cleaning them, the sub-collections without images.
    void CleanUpEmptyFolders();
    // New GUIDs for this collection and every sub-collection; the records keep theirs.
    void BuildNewGUIDs();
    // Gives the new name to every record of the tree that is the same file as OldItem (same medium, the
    // medium name with case, the same path), as it was when the call started.
    void UpdateFileName(TImageItem* OldItem, const QString& NewFileName);
    // Moves the tree's sources and records from OldFolder to NewFolder, whole folder names only; an explorer
    // collection outside OldFolder is left with its sub-tree.
    void UpdateFolderName(const QString& OldFolder, const QString& NewFolder);
    // Frees every record of the tree with exactly this FileName.
    void DeleteFileName(const QString& FileName);
    // Copies the tree's image files into Folder (sub-collection k into Folder/Collk, made as needed) and its
    // records, renamed to the copies, into Target. Nothing when Folder does not exist. A file already there
    // is replaced; a second record of the same name gets a free name; a record whose name part is empty,
    // "." or ".." is left out, and so is one whose copy failed. Every copy is written beside its target and
    // renamed over it.
    void ExportToFolder(const QString& Folder, TImageCollection* Target);
    // The reverse: Source's records (matched by GUID, else new) take their files from Folder, copied over the
    // record's own file unless that is read-only, the same file, or its medium is absent. Passed is unused.
    void ImportFromFolder(const QString& Folder, TImageCollection* Source, const QString& Passed);

private:
    struct TFolderRead;
    void ReadFolderLevel(TFolderRead& Read, const QString& Folder, bool Recursive, bool Flat, int MaxImages,
                         int MaxLevels, int Level, bool AddParentEntry);
    void ReadFileList(TStrings* FileList, const TFillCancelCheck& Cancelled);
    struct TFileFacts {
        QString FileName;
        TMediumType MediumType;
        QString MediumName;
        int32_t MediumSerial;
    };
    void UpdateFileNameOf(const TFileFacts& Old, const QString& NewFileName);
    bool Search(const QString& Text, TStrings* Result, bool UsePeriod, TPeriod* Period,
                const std::function<QString(TImageItem&)>& Field);

    TImageItems* FItems;
    TStringList* FCollectionDescription;
    TImageCollections* FSubFolders;
    bool FFromExplorer = false;
    bool FFromCatalog = false;
    bool FLocked = false;
};

// A list of collections: a gallery's, the image model's, and the SubFolders of a collection.
class TImageCollections : public TXOMClass {
    BRS_CLASS(TImageCollections, TXOMClass)
public:
    explicit TImageCollections(const QString& Name = QStringLiteral("Collections"), TPersistent* Owner = nullptr);

    QString GalleryName = QString(QChar(0));
    IImageGallery* Gallery = nullptr;                // the gallery the list belongs to
    TImageCollection* ParentCollection = nullptr;    // the collection whose SubFolders this is

    // ---- Virtual operations, in their order ----
    TImageCollection* GetItems(int Index) const override { return static_cast<TImageCollection*>(GetItem(Index)); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    // Collections with own records.
    virtual int CountFilled() const;
    // Collections that are not "Up (..)" entries.
    virtual int CountRelevant() const;
    // The first collection whose source is the folder (a trailing "/" on either side ignored); none for an
    // empty folder or source.
    virtual TImageCollection* FindSource(const QString& Folder) const;
    // The first collection with that CollectionName, ignoring case.
    virtual TImageCollection* FindNamed(const QString& Name) const;

    TImageCollection* Items(int Index) const { return GetItems(Index); }
    TImageCollection* Add() override { return static_cast<TImageCollection*>(TXOMClass::Add()); }
    // None for an empty GUID; else the first found in the collections' trees, in order.
    TImageCollection* FindCollection(const QString& GUID) const;
    void BuildNewGUIDs();
    void EnumImagesForPeriod(TPeriod* Period, TImageCollection* Target);
    // The collection's name as a file name (its CollectionName, or DefaultName when that is empty, made
    // valid), followed by n when it is the n-th collection of that name (ignoring case) in the list, n > 1.
    // Empty for a collection not in the list.
    QString UniqueCollectionName(TImageCollection* Collection, const QString& DefaultName) const;
};

// The collection whose list holds the record, or none; and whether that collection is static.
TImageCollection* CollectionOfRecord(const TImageItem& Item);
bool IsStaticCollection(const TImageCollection* Collection);

}  // namespace brs
