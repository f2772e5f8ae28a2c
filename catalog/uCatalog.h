// The catalogue model and its records: catalogue items (one catalogued image file, with its thumbnail file
// under the catalogue folder), labels in eight categories, removable media and star ratings, their
// collections with their property tables, and TCatalog, the model that holds them and reaches the catalogue
// through a data module that its owner attaches. Also the unit's globals (the installation's identity, the
// pseudo file names, the rating objects and the place-holder captions) and its start and end.
//
// TCatalog, the catalogue model: its published properties, the eight categories with their fixed GUIDs, loading,
// the category refresh (through a data module given at construction, or attached later), the database operations
// (CatalogDatabaseFileName connects and upgrades, CatalogAlterDatabase, DBVersion, DBExecuteSQL, TotalImages), the
// flags and locks, the shell's questions as virtual members; the unit's globals (ComputerGUID from "ReferenceID",
// the pseudo file names, CatalogStoreMetaForOffline, CatalogRatings, PlaceHolderTypeCaptions) with its start and
// end.
#pragma once

#include "kvDataModule.h"
#include "uCatalog_Types.h"

#include "foundation/dialogs/ProgressSink.h"
#include "foundation/objects/XOM.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_Users.h"

#include <QByteArray>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace brs {

class TCatalog;
class TCatalogItemProps;
class TIPTCTags;
class TImageGallery;
class TImageModel;
class TImageModelItems;
class TResizeSettings;
class TXMP;

// The fixed identities of the catalogue: the categories, the automatic roots and the collection root.
namespace catalog_guids {
inline const QString Entities = QStringLiteral("{750A8DF3-1242-4B5D-90F4-4C1E4FCBF110}");
inline const QString Events = QStringLiteral("{B4ED6E99-EBF4-461D-A34F-BA145A088ED8}");
inline const QString Keywords = QStringLiteral("{6B36224B-1405-47A0-8430-573229C8CCB9}");
inline const QString Objects = QStringLiteral("{2AD216A8-9A52-482B-87A1-547F0D6C6F6B}");
inline const QString Styles = QStringLiteral("{01941BB4-5EAB-4A42-8F73-97563B5689EE}");
inline const QString Others = QStringLiteral("{D37056E1-AAD7-4D77-A884-B86095D224E3}");
inline const QString Places = QStringLiteral("{EF40C002-483E-4816-8A5D-8FDEBE0A4914}");
inline const QString AutoCatalog = QStringLiteral("{7BEC8497-1FFB-426D-BED4-82364F177666}");
inline const QString UnPropped = QStringLiteral("{E117E627-BA82-4700-9907-18BF4639A346}");
inline const QString TimeLine = QStringLiteral("{94CCF92D-D196-4D64-91CD-7B7335D92427}");
inline const QString Exif = QStringLiteral("{A973A80C-84F9-4184-B83F-FE8B14ECC74D}");
inline const QString MainVersions = QStringLiteral("{4715FD4F-4500-40CC-A91D-ECCF1F0B76AC}");
inline const QString Iptc = QStringLiteral("{EDA85459-A12F-4552-B240-1E113AB83032}");
inline const QString Extensions = QStringLiteral("{F18B3DD2-A64B-487E-A4D7-DD99D0D5B1F8}");
inline const QString CollectionRoot = QStringLiteral("{C8D4D773-5E4C-4ED2-AAC0-A0A0D9284F23}");
}  // namespace catalog_guids

// ---- Records -----------------------------------------------------------------------------------------------

class TBaseCatalogItem : public TXOMObject {
    BRS_CLASS(TBaseCatalogItem, TXOMObject)
public:
    explicit TBaseCatalogItem(TCollection* Collection) : TXOMObject(Collection) {}
};

class TBaseCatalogItems : public TXOMClass {
    BRS_CLASS(TBaseCatalogItems, TXOMClass)
public:
    TBaseCatalogItems(TClass ItemClass, const QString& Name, TPersistent* Owner = nullptr)
        : TXOMClass(ItemClass, Name, {}, Owner)
    {
    }
};

// One catalogued image file. Its thumbnail travels as the binary property "ThumbStream" ("MiniThumbStream"
// is written empty and ignored when read) and lives in a ".thm" file under the catalogue folder.
class TCatalogItem : public TBaseCatalogItem {
    BRS_CLASS(TCatalogItem, TBaseCatalogItem)
public:
    explicit TCatalogItem(TCollection* Collection = nullptr);
    ~TCatalogItem() override;

    // ---- Published, in their order ----
    QString FileName;
    TDateTime DateTimeStamp = 0;
    uint32_t FileSize = 0;
    TDateTime FileStamp = 0;  // last-write time in UTC
    int32_t Rating = 0;       // 0 (none) to 5
    TMediumType MediumType = mtFixed;
    QString MediumName;
    int32_t MediumSerial = 0;
    QString ImageName;
    // Made on first use: most items of a long list never have their description or labels asked for.
    TStringList* ImageDescription() const;
    void SetImageDescription(TStringList* Value) { ImageDescription()->Assign(Value); }
    bool HasImageDescription() const { return FImageDescription.load(std::memory_order_acquire) != nullptr; }
    QString UDF1, UDF2, UDF3, UDF4, UDF5;  // UDF2 holds the image size text
    QString ThumbFile, SmallFile, MediumFile;
    TCatalogVersionPlaceHolderTypes PlaceHolders{phtNone};
    QString UserGUID;
    TCatalogItemProps* Definition() const;
    void SetDefinition(TCatalogItemProps* Value);
    TPersistent* Data = nullptr;  // a free reference for the interface; never streamed

    // ---- Public ----
    int HotItem = -1;         // -1 unknown, 0 no, 1 yes
    QByteArray ThumbStream;   // the thumbnail's JPEG bytes
    TMediumKey Key() const { return {FileName, MediumType, MediumName, MediumSerial}; }

    void DefineProperties(TFiler& Filer) override;

    // The thumbnail and small-preview files: CatalogDir/Thumbs (Small)/<first CatalogThumbStorageLevel
    // characters of the GUID>/<GUID>.thm; empty while the GUID is not in GUID form.
    QString ThumbFileName() const;
    QString SmallFileName() const;
    bool HasThumb() const;
    bool HasSmall() const;
    // Deletes the thumbnail file; true when one was deleted.
    bool DeleteThumb();
    // Fills the thumbnail bytes from the thumbnail file, re-encoded as JPEG; the loader's answer (false for
    // a missing file or one that does not load; the bytes are then empty).
    bool LoadThumb();
    // Stream (or the item's own bytes when none) into the thumbnail file; false when empty or current.
    bool SaveThumbToFile(const QByteArray* Stream = nullptr);
    // Bytes into FileName (SmallFileName when empty): false for no bytes, no usable name, a file that
    // already holds exactly these bytes, or a folder that cannot be made. Written through a temporary file
    // and a rename, so a failed write keeps the old file; write errors raise. With CatalogStoreMetaForOffline
    // and the item on a present swappable medium, the image's own metadata is copied into the written file.
    bool SaveSmallToFile(const QByteArray& Stream, const QString& FileName = QString());
    // Makes the thumbnail through a temporary image record and saves it to the thumbnail file.
    bool CreateThumb(TResizeSettings* Settings);
    bool MediumLoaded() const;
    QString ExifFileName() const;
    // The file that holds the XMP data: the image's ".xmp" side file (any letter case) when there is one, else
    // the image.
    QString XMPFileName() const;
    bool CanUpdateExif() const;
    // Reads the file's facts through a temporary record, then PopFromImage of it with the thumbnail.
    void UpdateFileInfo();
    // False while the medium is absent; else whether the file's stamp, or on equal stamps its size, changed.
    bool IsFileChanged() const;
    bool IsJpeg() const;

    // The mapping to and from an image record; the record's UDF5 has no counterpart and Rating is not mapped.
    void PopFromImage(TImageItem* Image, bool WithThumb);
    void PushToImage(TImageItem* Image, bool WithThumb) const;
    // Same medium type, medium name (exact), serial, and file name without regard to case.
    bool IsSameItemAs(const TCatalogItem* Other) const;
    bool IsSameItemAs(const TImageItem* Other) const;

private:
    // A temporary image record with the item's file and medium.
    TOwnedPtr<TImageItem> TemporaryImage() const;
    mutable std::atomic<TStringList*> FImageDescription{nullptr};
    mutable std::atomic<TCatalogItemProps*> FDefinition{nullptr};
};

class TCatalogItems : public TBaseCatalogItems {
    BRS_CLASS(TCatalogItems, TBaseCatalogItems)
public:
    explicit TCatalogItems(const QString& Name = QStringLiteral("Items"), TPersistent* Owner = nullptr);
    TCatalogItem* GetItems(int Index) const override { return static_cast<TCatalogItem*>(GetItem(Index)); }
    TCatalogItem* Items(int Index) const { return GetItems(Index); }
    TCatalogItem* Add() override { return static_cast<TCatalogItem*>(TXOMClass::Add()); }

    int CountRating(int Value) const;
    // Copies the items of that rating into Target: AsNew adds fresh items given the source's values
    // (CleanAssign) and file name; else CopyTo. Nothing without a target.
    void EnumPhotosRating(int Value, TCatalogItems* Target, bool Unused, bool AsNew);
    // Appends a copy of the item: AsNew a fresh item given its values (CleanAssign) and file name, else CopyTo.
    static void CopyItemTo(TCatalogItem* Item, TCatalogItems* Target, bool AsNew);
    // The first item of that file on that medium; none.
    TCatalogItem* FindFileName(const TMediumKey& Key) const;
    TCatalogItem* FindPlaceHolder(TCatalogVersionPlaceHolderType Type) const;
    // Each record in order into the item with its GUID (a new one when none), with the thumbnail.
    void PopFromCollection(TImageCollection* Collection);
    void PopulateFileNames(TStrings* List) const;
    // Each item in order into the collection's record with its GUID (a new one when none), with the thumbnail.
    void PushToCollection(TImageCollection* Collection) const;
};

// A label.
class TCatalogItemProp : public TBaseCatalogItem {
    BRS_CLASS(TCatalogItemProp, TBaseCatalogItem)
public:
    explicit TCatalogItemProp(TCollection* Collection = nullptr);
    ~TCatalogItemProp() override;

    TCatalogItemType CatalogType() const { return FCatalogType; }
    // Also the DefaultType of SubProps.
    void SetCatalogType(TCatalogItemType Value);
    QString PropName;
    QString PropValue;  // "A" automatic, "P" left out of label texts, empty ordinary
    TPersistent* Data = nullptr;  // a free reference for the interface; never streamed
    TCatalogItemProps* SubProps() const { return FSubProps; }
    void SetSubProps(TCatalogItemProps* Value);
    bool Quick = false;

    int PhotoCount = -1;
    // When the label's row was made (read from the catalogue; never streamed).
    TDateTime Created = 0;
    bool IsAutoProp() const { return PropValue.compare(QLatin1String("A"), Qt::CaseInsensitive) == 0; }
    void DefineProps() override;

private:
    TCatalogItemType FCatalogType = citOther;
    TCatalogItemProps* FSubProps;
};

// A category, or the child labels of a label.
class TCatalogItemProps : public TBaseCatalogItems {
    BRS_CLASS(TCatalogItemProps, TBaseCatalogItems)
public:
    TCatalogItemProps(TClass ItemClass, const QString& Caption, TCatalogItemType Type, TPersistent* Owner = nullptr);
    explicit TCatalogItemProps(const QString& Caption = QString(), TPersistent* Owner = nullptr);
    TCatalogItemProp* GetItems(int Index) const override;
    TCatalogItemProp* Items(int Index) const;
    TCatalogItemProp* Add() override;

    bool IsPrivate = false;  // published
    TCatalogItemType DefaultType = citOther;
    bool Changed = false;
    bool Visible = true;

    // Every added label takes DefaultType.
    void ItemAdded(TPersistent* Sender, TOMObject* Item) override;
    // The label with the GUID among the own labels; with Recursive, else the first found depth first.
    TCatalogItemProp* FindPropByGUID(const QString& GUID, bool Recursive) const;
    // The labels' names joined by ",".
    QString PropList() const;
    // The label's name, made unique in the collection (other labels compared without regard to case) by
    // "(n)" with n = 1, 2, 3 ...
    QString UniquePropName(const TCatalogItemProp* Prop) const;
};

class TCatalogMedium : public TBaseCatalogItem {
    BRS_CLASS(TCatalogMedium, TBaseCatalogItem)
public:
    explicit TCatalogMedium(TCollection* Collection = nullptr) : TBaseCatalogItem(Collection) {}
    TMediumType MediumType = mtFixed;
    QString MediumName;
    int32_t MediumSerial = 0;
    QString AlternateName;
};

class TCatalogMediums : public TBaseCatalogItems {
    BRS_CLASS(TCatalogMediums, TBaseCatalogItems)
public:
    explicit TCatalogMediums(const QString& Name = QStringLiteral("Media"), TPersistent* Owner = nullptr);
    TCatalogMedium* GetItems(int Index) const override { return static_cast<TCatalogMedium*>(GetItem(Index)); }
    TCatalogMedium* Items(int Index) const { return GetItems(Index); }
    TCatalogMedium* Add() override { return static_cast<TCatalogMedium*>(TXOMClass::Add()); }
};

class TRatingObject : public TXOMObject {
    BRS_CLASS(TRatingObject, TXOMObject)
public:
    explicit TRatingObject(TCollection* Collection = nullptr) : TXOMObject(Collection) {}
    // Value and caption; GUID the value in braces; PhotoCount -1.
    TRatingObject(int Value, const QString& Caption);
    int32_t Value = 0;
    QString Caption;
    int32_t PhotoCount = -1;
};

// ---- The model ---------------------------------------------------------------------------------------------

class TCatalog : public TXOMModel {
    BRS_CLASS(TCatalog, TXOMModel)
public:
    explicit TCatalog(TComponent* Owner = nullptr);
    // A model that reads through the data module from the start: its categories are refreshed through it
    // while it is made.
    TCatalog(TComponent* Owner, TKVDM* DataModule);
    ~TCatalog() override;

    // ---- Published, in their order ----
    TCatalogItems* CatalogItems() const { return FCatalogItems; }
    void SetCatalogItems(TCatalogItems* Value) { FCatalogItems->Assign(Value); }
    TCatalogItemProps* Entities() const { return FEntities; }
    TCatalogItemProps* Objects() const { return FObjects; }
    TCatalogItemProps* Places() const { return FPlaces; }
    TCatalogItemProps* Events() const { return FEvents; }
    TCatalogItemProps* Styles() const { return FStyles; }
    TCatalogItemProps* Keywords() const { return FKeywords; }
    TCatalogItemProps* Others() const { return FOthers; }
    TCatalogItemProps* AutoCat() const { return FAutoCat; }
    // The setters assign into the model's own collections.
    void SetEntities(TCatalogItemProps* Value) { FEntities->Assign(Value); }
    void SetObjects(TCatalogItemProps* Value) { FObjects->Assign(Value); }
    void SetPlaces(TCatalogItemProps* Value) { FPlaces->Assign(Value); }
    void SetEvents(TCatalogItemProps* Value) { FEvents->Assign(Value); }
    void SetStyles(TCatalogItemProps* Value) { FStyles->Assign(Value); }
    void SetKeywords(TCatalogItemProps* Value) { FKeywords->Assign(Value); }
    void SetOthers(TCatalogItemProps* Value) { FOthers->Assign(Value); }
    void SetAutoCat(TCatalogItemProps* Value) { FAutoCat->Assign(Value); }
    bool Initialized = false;
    bool AutoTimeLine = true;
    bool AutoExif = false;
    TStringList* AutoExifList() const { return FAutoExifList; }
    void SetAutoExifList(TStringList* Value) { FAutoExifList->Assign(Value); }
    bool AutoIPTC = false;
    TStringList* AutoIPTCList() const { return FAutoIPTCList; }
    void SetAutoIPTCList(TStringList* Value) { FAutoIPTCList->Assign(Value); }
    bool AutoLabel = false;
    TStringList* AutoLabelList() const { return FAutoLabelList; }
    void SetAutoLabelList(TStringList* Value) { FAutoLabelList->Assign(Value); }
    bool AutoExt = false;
    TStringList* AutoExtList() const { return FAutoExtList; }
    void SetAutoExtList(TStringList* Value) { FAutoExtList->Assign(Value); }
    bool AutoStoreXMP = true;
    bool ThumbSpotReading = false;
    // The data module's watched folders; none without a data module.
    TStringList* WatchFolders() const;
    // The data module's async flag (false without one); written through it (nothing without one).
    bool DBASyncConnect() const;
    void SetDBASyncConnect(bool Value);

    // ---- Public ----
    QString ModelFileName;
    bool Loading = false;
    TkvUser* CatUser() const;
    const QString& AutoCatalogGUID() const { return catalog_guids::AutoCatalog; }
    const QString& UnProppedGUID() const { return catalog_guids::UnPropped; }
    // The data module every database operation goes through: none until the owner attaches one; never
    // freed by the model.
    TKVDM* DataModule() const { return FDataModule; }
    void SetDataModule(TKVDM* Value) { FDataModule = Value; }
    // A data module of this catalogue for one worker thread, made on that thread and owned by the caller
    // (a module is never shared between threads): the plain module here.
    virtual TKVDM* NewThreadDataModule() const;
    // The eight categories in the refresh order: Entities, Events, Keywords, Objects, Styles, Others,
    // Places, AutoCat.
    std::array<TCatalogItemProps*, 8> Categories() const;

    // ---- Model, database and flags ----
    // The model file (plain or compressed), ModelFileName, first-use and "ReinitCatalog" initialisation,
    // then the categories refreshed.
    void Load(const QString& FileName, bool Compressed) override;
    void Load(const QString& FileName) { Load(FileName, false); }
    // Reading a model's stream (a model file, the clipboard's text form) ends with the categories refreshed,
    // as the stream system's loaded step.
    void ReadPlainForm(const QByteArray& Data) override;
    // Sets CatalogStoreMetaForOffline false.
    virtual void DoInitialize();
    bool MustAutoCatalog() const;
    void LockAutoThread();
    void UnLockAutoThread();
    QString CatalogFileName() const;
    // Each needs a data module (the no-catalogue error without one), CloseCatalogDatabase excepted.
    void CloseCatalogDatabase();
    // Closes, connects to the file and, when that succeeds, brings its schema up to date.
    void CatalogDatabaseFileName(const QString& FileName);
    void CatalogAlterDatabase();
    // The recorded schema version (0 when it cannot be read, EmptyVersionTable without a row).
    int DBVersion();
    // One statement of the caller's own (scripts).
    void DBExecuteSQL(const QString& SQL);
    // The number of catalogue-item rows.
    int TotalImages();
    // The fixed GUIDs; with a data module, each category's row read (or added) as well.
    void RefreshCategories();

    // ---- What the shell asks; each raises the no-catalogue error while no catalogue is open ----
    virtual bool FindItemByGUID(const QString& GUID, TCatalogItem* Item);
    virtual bool FindItemCombined(const TMediumKey& Key, TCatalogItem* Item, bool MainForVersion,
                                  TCatalogVersionPlaceHolderType PlaceHolder);
    virtual bool FindFileName(const TMediumKey& Key, TCatalogItem* Item, bool WithLinks);
    virtual bool FindFileQuick(const QString& FileName, TCatalogItem* Item, bool AlsoVersions);
    virtual bool ImageIsVersion(TImageItem* Image);
    virtual bool ImageHasVersions(TImageItem* Image);
    virtual bool IsItemPropped(TCatalogItem* Item);
    virtual bool EnumCollectionDetails(TImageCollection* Collection);
    virtual void StoreCollection(const QString& GalleryGUID, const QString& ParentGUID, TImageCollection* Collection,
                                 bool Recursive, bool WithXMP);
    virtual void ReadFolderIntoProp(const QString& Folder, TCatalogItemProp* Prop, bool& Cancelled, bool Automatic,
                                    bool WriteMetadata);
    virtual bool UpdateFileName(const TMediumKey& OldKey, const QString& NewFileName);
    virtual bool RequestMedium(TImageItem* Image);
    virtual bool FindVersionTypeInMainImage(TImageItem* Image, TCatalogVersionPlaceHolderType Type,
                                            TCatalogItem* Result);

    // ---- Image files in the catalogue (uCatalog_Files.cpp); each needs a data module unless a nil argument
    // answers first. Files compare exactly, media names without regard to case ----
    // The file's catalogue item into Item; WithLinks also reads its label GUIDs into Definition.
    bool FindImage(TImageItem* Image, TCatalogItem* Item, bool WithLinks);
    bool MustCatalog(const QString& FileName);
    // False (Item then holds the version row) for a version file, and for a new file while the user may
    // not write to the catalogue. A new file gets a new GUID and is stored; in a watched folder it carries
    // the marker alone and is flagged for automatic cataloguing. Unless KeepDate, the returned item's
    // FileStamp is the file's last-write time in UTC (its DateTimeStamp keeps the photo date).
    bool FindOrAddImageItem(TImageItem* Image, TCatalogItem* Item, bool KeepDate);
    // Inserts or updates the item's row (and with WithLinks its links); false on any error (logged).
    bool StoreItemToDataBase(TCatalogItem* Item, bool WithLinks);
    // Refreshes the item (or version row) of the record's file from the record, with its thumbnail.
    void UpdateItemFromImageItem(TImageItem* Image, bool AddWhenMissing);
    // Adds every image of the collection and its sub collections under AutoThreadLock, committing in chunks
    // and at Cancel (what was added stays); an image that fails is logged and passed over. False when
    // cancelled.
    bool AddCollection(TImageCollection* Collection);
    // Stores B's catalogue item as a version of A's; false unless A has an item and B has none.
    bool CopyImageLabels(TImageItem* A, TImageItem* B);
    // Moves the item or version row of the old file to the new name; true when either was moved. A
    // catalogue entry already under another new name goes first, with its versions.
    virtual bool RenameFileName(const TMediumKey& OldKey, const QString& NewFileName);
    void UpdateFileFolder(const QString& OldFolder, const QString& NewFolder, int& Count);
    // Deletes the item of the record's file; when it has versions the oldest becomes the main image first,
    // so the item and its labels live on under that file. Rows in one transaction, thumbnails after it.
    bool DeleteItem(TImageItem* Image, bool WithVersionRow);
    bool DeleteFileName(const QString& FileName, bool WithVersionRow);
    bool DeleteFileItem(const TMediumKey& Key, bool WithVersionRow);
    bool DeleteFolder(const QString& Folder);
    bool RemoveImagesInCollection(TImageCollection* Collection);
    int FindRatingFor(const TMediumKey& Key);
    void RemoveRating(const TMediumKey& Key);
    // The stored alternate name, or the medium name, a blank and the serial.
    QString AlternateNameForMedium(TMediumType MediumType, const QString& MediumName, int32_t MediumSerial);
    void UpdateMedium(TCatalogMedium* Medium);

    // ---- Image versions (uCatalog_Versions.cpp) ----
    bool AddVersion(TCatalogItem* Main, TImageItem* Image, TCatalogVersionPlaceHolderTypes Roles,
                    TCatalogItem* Result);
    // 1 when stored (the main item then linked to "Main Versions"), else 0.
    int AddVersionItem(TCatalogItem* Main, TCatalogItem* Version);
    bool AddVersionForImage(TImageItem* Main, TImageItem* Version, TCatalogVersionPlaceHolderTypes Roles);
    // False in every case; nothing unless both files exist.
    bool AddVersionFile(const QString& MainFileName, const QString& VersionFileName,
                        TCatalogVersionPlaceHolderTypes Roles);
    // Asks for the record's version name through the message service; false when cancelled.
    bool AskVersionNameForImage(TImageItem* Image);
    bool FindVersion(const TMediumKey& Key, TCatalogItem* Item);
    bool FindVersionImage(TImageItem* Image, TCatalogItem* Item);
    bool FindMainVersion(const TMediumKey& Key, TCatalogItem* Item);
    bool FindVersionInMain(TCatalogItem* Main, const TMediumKey& Key, TCatalogItem* Result);
    bool FindVersionTypeInMain(TCatalogItem* Main, TCatalogVersionPlaceHolderType Type, TCatalogItem* Result);
    bool ItemHasVersions(TCatalogItem* Item);
    bool ItemIsVersion(TCatalogItem* Item);
    bool EnumVersionsForItem(TCatalogItem* Main, TCatalogItems* Items);
    bool EnumVersionsForImage(TImageItem* Image, TCatalogItems* Items);
    void EnumAllVersions(TCatalogItems* Items);
    bool DeleteVersion(TImageItem* Image);
    // Makes the version the main image: the files (and thumbnails) of the item and the version row change
    // places; the item keeps its GUID and labels. Rows in one transaction, thumbnails after it.
    bool UpdateMainVersion(TCatalogItem* Main, TCatalogItem* Version);
    void UpdateVersionFromItem(TCatalogItem* Version);
    bool UpdateVersionFromImage(TImageItem* OldImage, TImageItem* NewImage);

    // ---- Labels and rating in image files (uCatalog_Metadata.cpp) ----
    // The label's path from its category (names read fresh from the catalogue): "Persons<sep>Family<sep>Anna",
    // or with LabelLast "Anna (Persons<sep>Family)".
    QString PathNameForProp(TCatalogItemProp* Prop, const QString& Separator, bool LabelLast);
    // The item's label texts: NameMode the names joined by "," (no automatic labels, none below a private
    // category); else the label path text, the rating and ":" before the labels' quoted paths.
    QString ItemPropsAsString(TCatalogItem* Item, bool NameMode, bool IncludeAutomatic);
    // At least three characters, a digit, then ":".
    static bool IsValidPathString(const QString& Text);
    // Applies a label path text to the file's item: the rating, then every path's labels found or made and
    // the last of each linked. True when a label was linked. A text beyond the caps makes nothing.
    bool ReConstructFromPathString(const QString& FileName, const QString& Text);
    bool WriteItemToXMP(TCatalogItem* Item, bool WithLabels);
    bool WriteXMPTagsToImage(TImageItem* Image);
    bool WriteItemToIPTC(TCatalogItem* Item);
    bool WriteIPTCTagsToImage(TImageItem* Image);
    bool ReadXMPForItem(TCatalogItem* Item);
    bool ReadIPTCForItem(TCatalogItem* Item);
    bool ReConstructFromXMP(const QString& FileName);
    bool ReConstructFromIPTC(const QString& FileName);
    void ReConstructFromKeywords(TCatalogItem* Item, const QString& ParentGUID, const QString& Keywords);
    void ReConstructFromIPTCKeywords(const QString& FileName, const QString& ParentGUID);
    void ReConstructFromXMPKeywords(const QString& FileName, const QString& ParentGUID);
    // The writing rows need the write right on the catalogue (else nothing, false).
    bool WriteXMPTagsForItem(TCatalogItem* Item, TXMP* XMP);
    bool WriteXMPForItem(TCatalogItem* Item);
    bool WriteIPTCTagsForItem(TCatalogItem* Item, TIPTCTags* Tags);
    bool EnumIPTCTagsForItem(TCatalogItem* Item, TIPTCTags* Tags);
    void SyncIPTC();
    void AutoStoreExifForItem(TCatalogItem* Item, const QStringList& FieldList);
    void AutoStoreTimeLineForItem(TCatalogItem* Item);
    void AutoStoreIPTCForItem(TCatalogItem* Item, const QStringList& FieldList);
    void AutoStoreExtensionsForItem(TCatalogItem* Item, const QStringList& Extensions);

    // ---- The label tree and label links (uCatalog_Labels.cpp); each needs a data module unless a nil
    // argument answers first ----
    // A new label added to the collection and named by BuildNewPropNameForProp (not stored); none for none.
    TCatalogItemProp* AddPropToProps(TCatalogItemProps* Props, const QString& ParentGUID);
    // The translated "(new)"; with a parent, followed by "(1)", "(2)" ... until no child of the parent in the
    // catalogue has the name; then made unique within the label's own collection.
    void BuildNewPropNameForProp(TCatalogItemProp* Prop, const QString& ParentGUID);
    // Whether another label of that name (letter case ignored) is a child of the parent.
    bool IsExistingPropName(const QString& ParentGUID, const QString& Name, const TCatalogItemProp* Prop);
    // TKVDM::FindPropsByName with the comparison code; true when a label was read.
    bool FindPropsByName(const QString& Name, TCatalogItemProps* Props, const QString& ParentGUID, int Operator,
                         bool Descendants, int Maximum);
    // Stores the label under the parent (never under itself) and, with SubProps, its sub labels below it,
    // depth first.
    virtual void StorePropToDatabase(TCatalogItemProp* Prop, const QString& ParentGUID, bool WithSubProps);
    void StorePropsToDatabase(TCatalogItemProps* Category);
    // Reads the category's row, making it when missing.
    void ReadPropsFromDatabase(TCatalogItemProps* Category);
    // Reads the category's row without making it; false when there is none.
    bool EnumProps(TCatalogItemProps* Category);
    bool EnumCategoryNamed(const QString& Name, TCatalogItemProps* Category);
    // Deletes the label's row (with everything below it and the links; items left bare get the marker), marks
    // its collection changed, and frees the label.
    void DeleteProp(TCatalogItemProp* Prop);
    // Deletes the "Time Line" label when it exists.
    void DeleteTimeLine();
    // The label of that GUID in the model's categories, sub labels included; none.
    TCatalogItemProp* FindPropByGUID(const QString& GUID) const;
    bool EnumProp(const QString& GUID, TCatalogItemProp* Prop);
    bool EnumPropName(const QString& ParentGUID, const QString& Name, TCatalogItemProp* Prop);
    bool EnumUnproppedLabel(TCatalogItemProp* Prop);
    // The children by name (a label the collection holds is read again); Recursive fills every SubProps below.
    void EnumPropsForParent(const QString& ParentGUID, TCatalogItemProps* Props, bool Recursive);
    void EnumQuickProps(TCatalogItemProps* Props);
    bool PropsHasSubs(TCatalogItemProps* Category);
    // The number of the label's children.
    int PropHasSubs(TCatalogItemProp* Prop);
    QString PropParentGUID(TCatalogItemProp* Prop);
    // Appends the ancestors' GUIDs, nearest first, ending with the first GUID that has no label row (the
    // category's for a label inside a category).
    void EnumParentGUIDsForProp(TCatalogItemProp* Prop, TStrings* GUIDs);
    QString TopParentGUIDForProp(TCatalogItemProp* Prop);
    // True for the label's own GUID, its parent's, or (Recursive) any ancestor's.
    bool PropIsChildOf(TCatalogItemProp* Prop, const QString& GUID, bool Recursive);
    // Whether Parent is among the ancestors of Prop.
    bool PropIsParentOf(TCatalogItemProp* Parent, TCatalogItemProp* Prop);
    // Links the label (with its whole subtree, with its ancestors, each with the same flags); 1, or 0 for a
    // missing argument and for the marker, which takes the item's user labels away (automatic ones stay).
    int AddPropToItem(TCatalogItem* Item, TCatalogItemProp* Prop, bool WithChildren, bool WithAncestors);
    // Unlinks the label, with its whole subtree, and with each ancestor under the same flags (so both flags
    // unlink the parent's whole subtree); an item left bare gets the marker. False for a missing argument.
    bool RemovePropFromItem(TCatalogItem* Item, TCatalogItemProp* Prop, bool WithChildren, bool WithAncestors);
    // Unlinks the label from the file's item (a version's main item); removing the marker from an item that
    // is left with no user label deletes the item from the catalogue with its versions.
    void RemoveProp(const TMediumKey& Key, TCatalogItemProp* Prop);
    bool ItemHasProp(TCatalogItem* Item, TCatalogItemProp* Prop, bool ThroughLinkRow = true);
    // Found takes the label's GUID when the link exists.
    bool FindPropForItem(TCatalogItem* Item, TCatalogItemProp* Prop, TCatalogItemProp* Found, bool Unused = false);
    // Whether the item is linked to a top label held in memory by a category of that type.
    bool ItemHasType(TCatalogItem* Item, TCatalogItemType Type);
    void EnumPropsForItem(TCatalogItem* Item, TCatalogItemProps* Props, bool GUIDsOnly, bool IncludeAutomatic);
    // The item's Definition becomes the GUIDs of all its labels, automatic ones included.
    void EnumDefinitionForItem(TCatalogItem* Item);
    // Links every label of the source (automatic ones included) to the target; true when the source had any.
    bool CopyItemLabels(TCatalogItem* Source, TCatalogItem* Target);
    void StoreItemsToTempList(TCatalogItems* Items);
    void RemoveItemsFromTempList(TCatalogItems* Items);
    // Over the list's stored temporary list.
    void AddPropToItems(TCatalogItems* Items, TCatalogItemProp* Prop);
    void DeletePropFromItems(TCatalogItems* Items, TCatalogItemProp* Prop);

    // ---- Enumeration and search (uCatalog_Search.cpp); the lists are the caller's and are added to (or
    // narrowed); each needs a data module unless a nil argument answers first ----
    // The label's items for every user (SubProps: its descendants' too; Version: album-display versions).
    void EnumPhotos(TCatalogItemProp* Prop, TCatalogItems* Items, bool SubProps, bool Light, bool Version);
    // With a GUID the items of that label; else the labels' items, their union with MatchAny and their
    // intersection without it (an empty result when a label comes up takes that label's items). The search's
    // pseudo items are left out of the labels' result.
    void EnumPhotosProps(TCatalogItemProps* Props, const QString& PropGUID, TCatalogItems* Items, bool SubProps,
                         bool MatchAny, bool Light, bool Version);
    void EnumPhotosRating(int Rating, TCatalogItems* Items, bool Unused1 = false, bool Unused2 = false);
    // The items of the rating numbers, always joined; without MatchAny they narrow a list that was not empty
    // to those ratings. A text that is no integer raises EConvertError, the list keeping what was added.
    void EnumPhotosRatings(const QStringList& Ratings, TCatalogItems* Items, bool Unused1, bool MatchAny,
                           bool Unused2 = false);
    // The combined search: included labels (narrowed by the included ratings), then without the items of the
    // excluded and of the having labels and ratings, and (UsePeriod with a period) without the items whose
    // photo date (the file's last-write time when it has none) lies outside the period. A period of one whole
    // day is widened to the whole day, in the caller's object.
    void EnumPhotosSearch(TCatalogItemProps* Include, TCatalogItemProps* Exclude, TCatalogItemProps* Having,
                          const QString& IncludeRatings, const QString& ExcludeRatings, const QString& HavingRatings,
                          TCatalogItems* Items, bool IncludeSubProps, bool ExcludeSubProps, bool HavingSubProps,
                          bool MatchAny, bool UsePeriod, TPeriod* Period, bool Version = true);
    // The word search of the data module, after the period is widened; the number of matching rows.
    int EnumPhotosSearchDesc(const TStrings* Words, TCatalogItems* Items, bool Descriptions, bool Names,
                             bool UsePeriod, TPeriod* Period, bool FileNames, const QString& Unused, bool Light,
                             int Maximum);
    void EnumPhotosSearchXMP(const TXMPSearchConditions& Search, TCatalogItems* Items, bool UsePeriod,
                             TPeriod* Period, bool Light);
    void EnumPhotosWithoutProp(TCatalogItems* Items, bool Light);
    // The items of every category in turn, album-display versions.
    void EnumPhotosAll(TCatalogItems* Items, bool SubProps, bool MatchAny, bool Light);
    void EnumAllItems(TCatalogItems* Items, bool Light);
    void EnumPhotosForFolder(const QString& Folder, TCatalogItems* Items);
    bool EnumMediumItems(TCatalogMedium* Medium, TCatalogItems* Items);
    bool EnumAllMedia(TCatalogMediums* Media);
    // The source's items that carry the label, in order and without the pseudo items, copied into the
    // target: AsNew adds fresh items given the source's values and file name, else CopyTo.
    void EnumPhotosForItems(TCatalogItems* Source, TCatalogItemProp* Prop, TCatalogItems* Target, bool Unused,
                            bool AsNew);
    // The items of the label and its descendants, each once, for every user; also kept in PhotoCount.
    int CountPhotosForProp(TCatalogItemProp* Prop);
    int CountPhotos(TCatalogItemProp* Prop) { return CountPhotosForProp(Prop); }
    // The items of the list's stored temporary list that carry the label itself; 0 for no list.
    int CountPhotosForItems(TCatalogItems* Items, TCatalogItemProp* Prop);
    // The model's own items of that rating (no catalogue needed).
    int CountRating(int Rating) const { return FCatalogItems ? FCatalogItems->CountRating(Rating) : 0; }
    // A period of one moment at the start of a day becomes that whole day: ToMoment moves a day on.
    static void WidenPeriod(TPeriod* Period);
    // Fills the collection from the catalogue node: the first of the category, the label and the rating given,
    // else the catalogue's root. Expand reads the node's photos (with Flat: a category's or label's whole
    // subtree; the root: every category's), Expand without Flat adds one sub collection per child label (per
    // category for the root), each filled flat when FillSubs is set.
    void ReadCatalogIntoCollection(TCatalogItemProps* Category, TCatalogItemProp* Prop, TRatingObject* Rating,
                                   TImageCollection* Collection, bool Expand, bool Flat, bool FillSubs);
    // The node a catalogue collection was filled from (kept in its Data): a category, a label, a rating or the
    // catalogue itself. LabelOfCollection answers the label, and none for every other node and for a collection
    // that is not a catalogue collection.
    static void SetCollectionNode(TImageCollection* Collection, TPersistent* Node);
    static TCatalogItemProp* LabelOfCollection(const TImageCollection* Collection);

    // ---- Stored models, galleries, collections and label shares (uCatalog_Models.cpp). Each hands its
    // arguments to the data module's operation of the same name; a nil first object does nothing and answers
    // false (where there is an answer) before the data module is asked ----
    // The model with its galleries, collections and images.
    void StoreModelToDatabase(TImageModel* Model);
    bool ReadModelFromDatabase(TImageModel* Model, bool WithGalleries, bool LoadItems, bool Recursive, int Depth,
                               TCatalogVersionPlaceHolderType PlaceHolder);
    void UpdateModelToDatabase(TImageModel* Model);
    void DeleteModelFromDatabase(TImageModel* Model);
    // Adds the current user's stored models to the list; with either flag each model added is then read
    // (galleries: WithGalleries; items: WithContent; recursive, all levels, no place-holder type).
    void EnumModels(TImageModelItems* Models, bool WithGalleries, bool WithContent);
    void StoreGallery(const QString& ModelGUID, TImageGallery* Gallery, bool Recursive);
    void UpdateGalleryDetails(const QString& ModelGUID, TImageGallery* Gallery);
    void DeleteGallery(TImageGallery* Gallery);
    // Recursive, all levels.
    void ReadGalleryFromDatabase(TImageGallery* Gallery, bool LoadItems, TCatalogVersionPlaceHolderType PlaceHolder);
    bool ReadCollectionFromDatabase(TImageCollection* Collection, bool LoadItems,
                                    TCatalogVersionPlaceHolderType PlaceHolder);
    void DeleteCollection(TImageCollection* Collection);
    bool EnumCollectionContent(TImageCollection* Collection, bool LoadItems, bool Recursive, int Depth,
                               TCatalogVersionPlaceHolderType PlaceHolder, bool Marks, int Limit);
    // False also for a nil record.
    bool EnumCollectionItem(const QString& CollectionGUID, const QString& ItemGUID, TImageItem* Image);
    // Nothing unless both are given.
    void AddItemToCollection(TImageItem* Image, TImageCollection* Collection, bool WithXMP);
    // The collection's images from From on added as one transaction until Enough answers true after one of
    // them; the number added (0 without a collection).
    int AddItemsToCollection(TImageCollection* Collection, int From, bool WithXMP, const std::function<bool()>& Enough);
    void RemoveItemFromCollection(TImageItem* Image, TImageCollection* Collection);
    bool EnumHotItemForCollection(TImageCollection* Collection, TImageItem* Image);
    void UpdateCollectionDetails(TImageCollection* Collection);
    bool EnumCollectionsForItem(TCatalogItem* Item, TImageCollections* Collections);
    // Makes the record the stored collection's cover: its file's catalogue item is pushed into it (with the
    // thumbnail) and, when that item is a member of the collection, every other hot mark of the collection
    // is cleared and the record's membership marked hot, in one transaction. False (nothing stored changed)
    // for a record without an item or outside the collection.
    bool StoreHotItemForCollection(TImageCollection* Collection, TImageItem* Image);
    // The membership of the record's item (by its GUID, else the main item of a version file) takes the
    // record's hot flag and its index in its own collection (a record outside a list keeps the stored place).
    void UpdateCollectionItem(TImageItem* Image, TImageCollection* Collection);
    // The stored path of the collection: model, gallery, parent collections and the collection's own name,
    // joined by the separator (the parts that are not stored left out); empty for none.
    QString PathNameForCollection(TImageCollection* Collection, const QString& Separator);
    void EnumPropsForUser(TkvUser* User, TCatalogItemProps* Props, bool GUIDsOnly);
    // The data module's answer (false when the label has no row).
    bool AddPropToUser(TkvUser* User, TCatalogItemProp* Prop, TDateTime ExpirationDate);
    bool RemovePropFromUser(TkvUser* User, TCatalogItemProp* Prop);

    // ---- Maintenance (each but the two thumbnail migrations needs a data module); progress goes to the
    // sink when one is given ----
    // The data module's clean-up (its two counts), the thumbnail files named by a GUID that no item and no
    // version has (in Thumbs, Small and every folder below the catalogue folder, never outside it), the
    // automatic mark taken from labels outside the automatic root, then compaction. Stops at the first error.
    // Confirm, when given, is asked before items are removed (by volume); its no stops the clean-up with
    // nothing changed and false answered.
    bool CleanUp(int& DeletedItems, int& DeletedProps, TProgressSink* Progress = nullptr,
                 const TCleanUpConfirm& Confirm = {});
    // Deletes the catalogue's items, labels and image models, then CleanUp (its errors logged).
    void EmptyCatalog(TProgressSink* Progress = nullptr);
    // Moves each Thumbs/{...}.jpg into Thumbs/<first CatalogThumbStorageLevel characters>/ (never over a file).
    void ReorganizeCatalog(TProgressSink* Progress = nullptr);
    // Gives each {...}.jpg below Thumbs the extension ".thm" (never over a file).
    void RenameThumbs(TProgressSink* Progress = nullptr);
    // Replaces the catalogue's content by this model's labels and items, in one transaction: "Time Line" and
    // "Exif" of AutoCat take their fixed GUIDs; an item's links to labels the model lacks are dropped; an
    // error of one label or of one item's links is logged and passed over.
    void ConvertFromFlatFile(TProgressSink* Progress = nullptr);
    // Both keep the window going with the catalogue progress past a moment; its Cancel leaves the catalogue
    // as it was and raises EAbort.
    void CompactAndRepairDatabase();
    void ExportToCSV(TStrings* Lines);
    void ImportFromCSV(TStrings* Lines);

protected:
    // The data module, or the no-catalogue error.
    TKVDM& RequireDataModule() const;
    void DefineProps() override;

private:
    TCatalogItemProps* MakeCategory(const char* Caption, TCatalogItemType Type);
    // Whether the current user may write to the catalogue.
    bool MayWriteCatalogue() const;
    // A new image record (the caller's) of the file on its medium.
    static TImageItem* TemporaryImageOf(const TMediumKey& Key);
    // ReadFolderIntoProp's steps for one folder; Visited holds the folders read (device and inode), FileDone
    // runs after each file.
    void ReadFolderInto(const QString& Folder, TCatalogItemProp* Prop, bool& Cancelled, bool Automatic,
                        bool WriteMetadata, TProgressSink& Progress, QSet<QPair<quint64, quint64>>& Visited,
                        const std::function<void()>& FileDone);
    // The item (or version) takes the new file name and its facts; an ImageName that was the old file's name
    // follows it.
    void MoveItemTo(TCatalogItem* Item, const QString& OldFileName, const QString& NewFileName);
    // Deletes the catalogue entry of the file (its item row with its versions, or its version row); the
    // thumbnails to go are collected for DeleteCollectedThumbs, run after the commit.
    void RemoveEntryWithVersions(const TMediumKey& Key);
    void DeleteCollectedThumbs();
    // The thumbnail pictures of a main item and a version, read before their rows change places.
    struct TThumbSwap {
        QByteArray MainBytes;
        QByteArray VersionBytes;
    };
    // UpdateMainVersion's row steps (inside the caller's transaction).
    void SwapMainVersionRows(TCatalogItem* Main, TCatalogItem* Version, TThumbSwap& Swap);
    // After the commit: the main item's thumbnail file shows the former version, the version's the former main.
    void WriteSwappedThumbs(TCatalogItem* Main, TCatalogItem* Version, const TThumbSwap& Swap);
    // The path elements of a label: its category's name, then the labels' names from the top to the label.
    QStringList PathElementsForProp(TCatalogItemProp* Prop);
    // The registered category whose name equals the text; none.
    TCatalogItemProps* CategoryNamed(const QString& Name) const;
    // The label of that name under the parent, made (with a new GUID) when there is none; the caller's.
    TOwnedPtr<TCatalogItemProp> FindOrMakeLabel(const QString& ParentGUID, const QString& Name,
                                                const QString& Value);
    // ItemPropsAsString's texts one by one: the label names, or the quoted path items.
    QStringList ItemLabelTexts(TCatalogItem* Item, bool NameMode, bool IncludeAutomatic);
    // Each name not blank found or made under the parent (Keywords when empty) and linked to the item.
    void ReConstructFromKeywordList(TCatalogItem* Item, const QString& ParentGUID, const QStringList& Names);
    // The record's catalogue item (a version file's own row), or the item added for it.
    bool FindOrAddItemOf(TImageItem* Image, TCatalogItem* Item);
    QStringList FThumbsToDelete;
    TCatalogItems* FCatalogItems = nullptr;
    TCatalogItemProps* FEntities = nullptr;
    TCatalogItemProps* FObjects = nullptr;
    TCatalogItemProps* FPlaces = nullptr;
    TCatalogItemProps* FEvents = nullptr;
    TCatalogItemProps* FStyles = nullptr;
    TCatalogItemProps* FKeywords = nullptr;
    TCatalogItemProps* FOthers = nullptr;
    TCatalogItemProps* FAutoCat = nullptr;
    TStringList* FAutoExifList = nullptr;
    TStringList* FAutoIPTCList = nullptr;
    TStringList* FAutoLabelList = nullptr;
    TStringList* FAutoExtList = nullptr;
    TKVDM* FDataModule = nullptr;
};

// ---- The unit's globals ------------------------------------------------------------------------------------

// The installation's identity: the setting "ReferenceID" (a new GUID, written back, when it is missing or
// not a GUID), and the pseudo file names made from it.
extern QString ComputerGUID;
extern QString SearchInclFileName;
extern QString SearchExclFileName;
extern QString SearchHavingFileName;
extern QString ImportCamFileName;
// Thumbnails of items on swappable media also carry the image's own metadata; false at start.
extern bool CatalogStoreMetaForOffline;
// The six rating objects, index = rating value; none outside the unit's life.
extern std::array<TRatingObject*, 6> CatalogRatings;
// The place-holder captions, indexed by the type's ordinal.
extern QStringList PlaceHolderTypeCaptions;

// The progress sink a long catalogue operation shows (AddCollection, ReadFolderIntoProp): the program
// installs the shared progress dialog; without one a sink that shows nothing and is never cancelled.
using TCatalogProgressFactory = std::function<std::unique_ptr<TProgressSink>()>;
TCatalogProgressFactory SetCatalogProgressFactory(TCatalogProgressFactory Factory);
std::unique_ptr<TProgressSink> NewCatalogProgress();

// The rating a value text from a file gives: the stars of StarsOfRatingText (rounded to the nearest integer,
// halves to even, kept within 0..5); any other text leaves Rating as it was.
int RatingFromText(const QString& Text, int Rating);

// The caps of a label path text read from a file.
inline constexpr int MaxPathTextItems = 1000;
inline constexpr int MaxPathTextElements = 64;
inline constexpr int MaxPathTextNameLength = 255;

// Brings the catalogue row of the record's file in line with the file after its metadata was written in place:
// its size, stamp and photo date as the file has them now (read afresh, through a data module of its own, so
// any thread may call it). Nothing without a catalogue, a row or the medium; failures are logged. The
// program installs it as the image records' metadata-written hook.
void UpdateCatalogFileFacts(TImageItem& Image);

// The unit's start and end under the foundation's start-up lock (the data module's unit first); nothing
// starts while the application terminates.
void InitializeCatalog();
void FinalizeCatalog();
struct TCatalogSetup {
    TCatalogSetup()
    {
        InitializeDataModule();
        InitializeCatalog();
    }
    ~TCatalogSetup()
    {
        FinalizeCatalog();
        FinalizeDataModule();
    }
    TCatalogSetup(const TCatalogSetup&) = delete;
    TCatalogSetup& operator=(const TCatalogSetup&) = delete;
};

}  // namespace brs
