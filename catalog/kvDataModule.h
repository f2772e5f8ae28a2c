// The catalogue data module: one SQLite connection to the catalogue with its time-outs, its watched folders,
// and the queries the rest of the program asks of it. The catalogue is attached only when the setting
// "DBSettings"/"OpenCatalog" is 1: the first module then opens (or makes) CatalogDir/tamsor.qvocat, brings
// its schema up to date and fills CurrentUser; later modules connect to the same file. With the setting off
// connecting applies the time-outs and creates no file, and every query raises ECatalogError("No catalogue is
// open.") while the module stays usable. Also the unit's process-wide locks and remembered names, the schema
// version and upgrade, the users and label shares, the versions, the automatic labels, and the unit's start
// and end.
//
// TKVDM, the data module: creation and connect with the "DBSettings" time-outs and the opening sequence, close,
// the watched folders, the shell's queries as virtual members, the catalogue's beep hook (SetCatalogBeep, the
// desktop's beep installed by the program), TCatalogBatch (one transaction over many operations, committed in
// chunks); the unit's locks (ConnectLock, VersionLookupLock, the re-entrant AutoThreadLock), remembered names, the
// template's name, the terminating switch, its start and end.
#pragma once

#include "uCatalog_Types.h"

#include "foundation/objects/Classes.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace brs {

class TCatalogItem;
class TCatalogItems;
class TCatalogItemProp;
class TCatalogItemProps;
class TCatalogMedium;
class TCatalogMediums;
class TIPTCTags;
class TPeriod;
class TkvUser;
class TImageItem;
class TProgressSink;
class TImageCollection;
class TImageCollections;
class TImageGallery;
class TImageModel;
class TImageModelItems;
class Database;
class Statement;
class Transaction;

// ---- The unit's process-wide state ----
// Held for the whole of a connect, so that one data module of the process connects at a time.
std::recursive_mutex& ConnectLock();
// Held by a module made for asynchronous connecting while it looks a version up by file name.
std::recursive_mutex& VersionLookupLock();
// Serialises bulk cataloguing; re-entrant, as bulk cataloguing enters it again through what it calls.
std::recursive_mutex& AutoThreadLock();
// The catalogue file and connection text the opening sequence remembers (empty while none is open). Each
// read and write holds a small lock of its own, so modules of several threads may close at once.
QString RememberedCatalogFile();
void SetRememberedCatalogFile(const QString& Value);
QString RememberedConnectionString();
void SetRememberedConnectionString(const QString& Value);

// Whether the application is shutting down: the Qt application object is going, or the program's end said
// so. A data module made then does not connect.
bool ApplicationTerminating();
void SetApplicationTerminating(bool Value);

// The time-outs of a connection before any connect (seconds), and the value that replaces a setting that is
// missing, no number or negative.
inline constexpr int DesignCommandTimeout = 30;
inline constexpr int DesignConnectionTimeout = 15;
inline constexpr int DefaultTimeout = 30;

// The catalogue file of the catalogue folder: CatalogDir + "/tamsor.qvocat".
QString DefaultCatalogFileName();
// Whether the setting "DBSettings"/"OpenCatalog" attaches the catalogue (1; default 0).
bool CatalogSettingOn();
// The template a missing catalogue file is copied from: "Tamsor.qvocat.empty" in the installed "Catalog"
// folder, or the file set here (empty: the installed one again).
QString CatalogTemplateFileName();
void SetCatalogTemplateFileName(const QString& FileName);

// The marker label that every item without a user label carries ("Uncataloged", automatic, under the
// automatic-catalogue category).
inline const QString UnproppedLabelGUID = QStringLiteral("{E117E627-BA82-4700-9907-18BF4639A346}");
inline const QString AutoCatalogCategoryGUID = QStringLiteral("{7BEC8497-1FFB-426D-BED4-82364F177666}");

// How the IPTC classifier reads one field of the file it classifies: the image record of the item's file and
// the field's name in, the value as text out (empty when the file does not carry it). The default reads the
// dataset from the record's metadata file (its ExifFileName); an empty reader puts the default back.
using TIPTCValueReader = std::function<QString(TImageItem& Image, const QString& FieldName)>;
TIPTCValueReader SetIPTCValueReader(TIPTCValueReader Reader);
// The reader in place (the default when none was set).
TIPTCValueReader IPTCValueReader();

// How the catalogue sounds the system beep (a collection's details written where no gallery could take its
// own row). The program installs the desktop's beep; without one the beep is only logged. An empty hook puts
// that back.
using TCatalogBeep = std::function<void()>;
TCatalogBeep SetCatalogBeep(TCatalogBeep Beep);
void CatalogBeep();

// The deepest stored collection tree a walk follows; stored parents that run in a circle, or a tree deeper
// than this, stop a walk with ECatalogError before anything is changed.
inline constexpr int MaxStoredCollectionDepth = 256;

// The deepest label tree a walk follows (ancestors, descendants, the label tree read whole) and a restore
// takes; a deeper one stops the walk with ECatalogError (RaiseLabelTooDeep) before anything is changed.
inline constexpr int MaxLabelDepth = 256;

// The longest label name the catalogue stores (its column holds 255 characters); a longer one is refused.
inline constexpr int MaxLabelNameLength = 255;
[[noreturn]] void RaiseLabelTooDeep(const QString& GUID);

// What TKVDM::CleanUp deleted; Declined when the question before removing items was answered no (then
// nothing was changed).
struct TCleanUpCounts {
    int Items = 0;
    int Props = 0;
    bool Declined = false;
};

// The items a clean-up is about to remove, by the volume that held them: its name (a removable medium's
// label, else the folder it is mounted on) and how many.
struct TCleanUpVolume {
    QString Volume;
    int Items = 0;
};
// Asked before items are removed; false keeps everything.
using TCleanUpConfirm = std::function<bool(const std::vector<TCleanUpVolume>& Volumes)>;

// The 24 tables that the text dump writes and its restore empties, in the dump's order: every relation runs
// from a table to one after it, so rows are written in this order and deleted in the reverse one.
const QStringList& DumpTableNames();
// What a dump writes for NULL.
inline const QString NullMarker = QStringLiteral("<!**NULL**>");
// The longest line a dump may hold (characters); the writer refuses a longer row, the reader a longer line.
inline constexpr qsizetype MaxDumpLineLength = 8 * 1024 * 1024;

// The label-name and XMP-value comparisons by code (0 equals, 1 not equals, 2 contains, 3 does not contain,
// 4 starts with, 5 does not start with, 6 ends with, 7 does not end with, 8 greater than, 9 smaller than,
// 10 greater than or equal, 11 smaller than or equal); texts compare without regard to letter case and every
// character of a value is literal.
inline constexpr int LabelNameComparisonCount = 12;

// One condition of a search over the stored XMP values: the comparison code, the property's qualified name,
// the value, and the link to the next condition (1 "and", 2 "or"; the last condition's link is not read).
struct TXMPSearchCondition {
    int Operator = 0;
    QString PropertyName;
    QString Value;
    int Link = 0;
};
using TXMPSearchConditions = std::vector<TXMPSearchCondition>;
inline constexpr int XMPLinkAnd = 1;
inline constexpr int XMPLinkOr = 2;

// The schema version a new catalogue gets, and what DBVersion answers for a version table without a row.
inline constexpr int CatalogSchemaVersion = 2662;
inline constexpr int EmptyVersionTable = 999999;

class TKVDM : public TComponent {
    BRS_CLASS(TKVDM, TComponent)
public:
    // Stores the async flag and runs the creation handler: nothing more while the application terminates;
    // else the connect option and ConnectDatabase with DefaultCatalogFileName() (which closes first).
    // Then the watched-folder list is made (empty).
    explicit TKVDM(TComponent* Owner = nullptr, bool AsyncConnect = false);
    // CloseDatabase, then the watched-folder list goes.
    ~TKVDM() override;

    bool AsyncConnect() const { return FAsyncConnect; }
    // Stores the flag; the connection connects asynchronously while it is set.
    void SetAsyncConnect(bool Value);
    // Under ConnectLock: CloseDatabase, the two time-outs from the settings "DBSettings" / "CommandTimeOut"
    // (the busy time-out of the connection) and "ConnectionTimeOut" (kept, no effect), read at every connect.
    // With the catalogue setting off: true, no file opened or created. On: the opening sequence. A module
    // after the first (RememberedConnectionString set) opens the remembered file without upgrading. The
    // first copies the template to a missing file (never over one, nor over one another process made
    // meanwhile) or makes the file, lets SQLite read an existing file as a catalogue of this program before
    // writing to it, upgrades it (AlterDatabase) and, when no other connection of the process holds the
    // file, fills CurrentUser (the first user row, or the built-in administrator; every right) before it
    // switches the connection to the write-ahead log, so that a failure on the way rolls back and
    // leaves the file's bytes as they were. A failure shows
    // "Unable to connect to the database." with the database's message once per file (outside ConnectLock)
    // and answers false; the file stays as it was and the program goes on without a catalogue.
    virtual bool ConnectDatabase(const QString& FileName);
    // Closes the connection when open; RememberedConnectionString is emptied in every case.
    virtual void CloseDatabase();
    // Whether the module holds an open connection to a catalogue.
    virtual bool Connected() const;
    // The connection (for the catalogue's own units and tests); closed while no catalogue is open.
    Database& Db() const { return *FDb; }

    // ---- Schema ----
    // The recorded version: VersionNr of the first row of kvVersionInfo; EmptyVersionTable without a row;
    // 0 when the table cannot be read (none, or no catalogue open).
    int DBVersion();
    // Brings the schema up to date: a file without tables gets the whole schema at CatalogSchemaVersion in
    // one transaction; a file with tables but no version table, or below CatalogSchemaVersion, is refused
    // (EDatabaseError) untouched. Then EnsureAdminUser.
    void AlterDatabase();
    // Inserts the administrator row (no password, CatalogOwner 1000) when no user has its GUID.
    void EnsureAdminUser();

    // ---- Users and label shares ----
    // Fills the user from the row (GUID, names, levels); a stored clear-text password is replaced by its
    // hash, an MD5 digest is dropped (both written back to the row); the administrator gets every right.
    void ReadUserFromRow(TkvUser* User, Statement& Row);
    // Adds every label shared with the user that the collection does not hold yet: its GUID only, or the
    // whole label row.
    void EnumPropsForUser(TkvUser* User, TCatalogItemProps* Props, bool GUIDsOnly);
    // Makes or updates the share of the label with the user; an expiration date other than -1 is stored,
    // -1 keeps what the share had (none for a new share). False when the label has no row.
    bool AddPropToUser(TkvUser* User, TCatalogItemProp* Prop, TDateTime ExpirationDate);
    void RemovePropFromUser(TkvUser* User, TCatalogItemProp* Prop);
    // Fills the label from a label row: GUID, name, value, Quick (= 1), the creation moment (now when NULL).
    void ReadPropFromRow(TCatalogItemProp* Prop, Statement& Row);

    // ---- Item rows ----
    // Every operation below runs in one transaction of its own (a savepoint inside a TCatalogBatch). File
    // names compare exactly; the stored form is the full path, whatever its length.
    static QString StoredFileName(const QString& FileName);
    static QString ReadFileName(const QString& FileName);
    // The item of a file: the first row of the key, read in full; false when there is none.
    bool FindFileName(const TMediumKey& Key, TCatalogItem* Item);
    // Deletes the row of a file with its label links (and, with Versions, first the version rows through
    // DeleteVersionsOfFile, whose errors are logged and passed over); false when the file has no row. The
    // versions of the item go with its row in any case.
    bool DeleteItemRow(const TMediumKey& Key, bool Versions);
    // Fills the item from an item row; Light reads the key, date, medium, rating and owner only.
    void ReadItemFromRow(TCatalogItem* Item, Statement& Row, bool Light);
    // The item's Definition becomes its linked labels, GUIDs only.
    void ReadItemDefinition(TCatalogItem* Item);
    // The item's links become those of its Definition; the marker follows the marker rule.
    void StoreItemDefinition(TCatalogItem* Item);
    // Adds a new item, read in full, for each row of that rating (no duplicate check, every user).
    void EnumPhotosRating(int Rating, TCatalogItems* Items);
    // Adds a new item for each row (no duplicate check, every user).
    void EnumAllItems(TCatalogItems* Items, bool Light);
    int TotalImages();
    // Deletes every item, label and link and the stored image models, then StoreEmptyImageModel.
    void EmptyCatalog();
    // Deletes the rows (and links) of files that are gone from a present medium (the volume that holds the
    // file's path now is the one the row recorded: a removable one of the recorded label and serial, a fixed
    // disk of the recorded identity; rows from before identities were recorded need their folder there, not
    // empty and mounted where the system's table mounts it), keeping the items of media that are not
    // (offline), records the identity of the fixed disk of each file that is there, puts the marker right on
    // the others, and deletes the labels without children and items (the marker excepted). Confirm, when
    // given, is asked first with the items to be removed by volume; its no changes nothing.
    TCleanUpCounts CleanUp(const TCleanUpConfirm& Confirm = {});

    // ---- Labels, categories and links ----
    // Inserts or updates the label's row under the parent; nothing when the parent is the label itself.
    // Errors are logged, not raised.
    // Answers whether it was stored; Failure, when given, gets the reason it was not.
    bool StorePropToDatabase(const QString& ParentGUID, TCatalogItemProp* Prop, QString* Failure = nullptr);
    // Deletes the label with every label below it and their links, in one transaction; the items that are
    // left without a user label get the marker.
    void DeleteProp(TCatalogItemProp* Prop);
    bool EnumProp(const QString& GUID, TCatalogItemProp* Prop);
    // The label of that name (letter case ignored) under the parent.
    bool EnumPropName(const QString& ParentGUID, const QString& Name, TCatalogItemProp* Prop);
    // Adds the child labels by name, or reads them again when the collection holds them.
    void EnumPropsForParent(const QString& ParentGUID, TCatalogItemProps* Props, bool GUIDsOnly);
    void EnumQuickProps(TCatalogItemProps* Props);
    // The number of labels whose parent is the GUID.
    int PropsHasSubs(const QString& GUID);
    bool PropHasSubs(const QString& GUID) { return PropsHasSubs(GUID) > 0; }
    // Whether ParentGUID is the label's parent (Anywhere: any ancestor, the category included); an empty
    // parent is no parent.
    bool PropIsChildOf(TCatalogItemProp* Prop, const QString& ParentGUID, bool Anywhere);
    // The label's parent GUID; empty when it has no row.
    QString PropParentGUID(TCatalogItemProp* Prop);
    bool ReadParentProp(TCatalogItemProp* Prop, TCatalogItemProp* Parent);
    // GUID lists in single quotes joined by ", ": the GUID and (Descendants) every label below it, depth
    // first with children by name; the ancestors from the nearest upwards (All), or only the parent.
    QString QuotedPropGUIDs(const QString& GUID, bool Descendants);
    // The ancestors from the nearest upwards, ending with the first GUID without a label row (a category's);
    // every label below the GUID, deepest first. Both stop where parents run in a circle.
    QStringList AncestorGUIDs(const QString& GUID);
    QStringList DescendantGUIDs(const QString& GUID);
    QString QuotedAncestorGUIDs(const QString& GUID, bool All);
    void StorePropsToDatabase(TCatalogItemProps* Category);
    // Reads the category's name and private flag; a category without a row is made with Create, else
    // false and left as it is.
    bool ReadPropsFromDatabase(TCatalogItemProps* Category, bool Create);
    // Links the label to the item once (a link needs both rows); a user label takes the marker away.
    void AddPropToItem(TCatalogItem* Item, TCatalogItemProp* Prop);
    // Unlinks them; an item left without a user label gets the marker.
    void RemovePropFromItem(TCatalogItem* Item, TCatalogItemProp* Prop);
    bool ItemHasProp(TCatalogItem* Item, TCatalogItemProp* Prop);
    // Found takes the GUID of the item's link to the label.
    bool FindPropForItem(TCatalogItem* Item, TCatalogItemProp* Prop, TCatalogItemProp* Found);
    // Adds the item's labels the collection does not hold (automatic ones with IncludeAutomatic).
    void EnumPropsForItem(TCatalogItem* Item, TCatalogItemProps* Props, bool GUIDsOnly, bool IncludeAutomatic);

    // ---- The marker, label presence and bulk links ----
    // Loads the marker into the label, making its row when it is missing; false only without a label.
    bool EnumUnproppedLabel(TCatalogItemProp* Prop);
    // Unlinks the item's user labels and links the marker.
    void ResetToUnpropped(TCatalogItem* Item);
    void RemovePropGUIDFromItem(TCatalogItem* Item, const QString& GUID);
    // Whether the item has any link to a label with a row, automatic ones and the marker included.
    bool IsItemLinked(TCatalogItem* Item);
    // The current user's items that carry the marker (each replaced by its album-display version).
    void EnumPhotosWithoutProp(TCatalogItems* Items, bool Light);
    // The number of the current user's items that carry the marker; 0 without the marker's row.
    int CountUnproppedPhotos();
    // The list's items under the list's GUID (one made when it has none), each once.
    void StoreItemsToTempList(TCatalogItems* Items);
    void RemoveItemsFromTempList(TCatalogItems* Items);
    // Over a list stored with StoreItemsToTempList: one statement per step, no loop per item.
    void DeletePropFromItems(TCatalogItemProp* Prop, TCatalogItems* Items);
    void AddPropToItems(TCatalogItemProp* Prop, TCatalogItems* Items);
    bool ItemGUIDExists(const QString& GUID);
    // The first category of that name (letter case ignored): GUID, name and private flag.
    bool EnumCategoryNamed(const QString& Name, TCatalogItemProps* Category);
    void EnumAllProps(TCatalogItemProps* Props, bool AutomaticOnly);

    // ---- Text dump and restore, compaction ----
    // Appends the dump (not clearing the list first): the writer's fixed formats ("yyyy/mm/dd" with "-",
    // "hh:nn:ss", "."), then a block per table of DumpTableNames: "[name,count]", the field names, one line
    // per row in rowid order, each value escaped (its UTF-8 bytes) or NullMarker, joined as comma text. A text
    // equal to NullMarker is written with its "<" escaped. Read in one transaction, so the counts agree.
    void DumpToStrings(TStrings* Lines);
    // Appends the block of one table of DumpTableNames.
    void DumpTable(const QString& TableName, TStrings* Lines);
    // Replaces the content of the dump's tables by a dump: the whole dump is read and checked first
    // (formats, headers, counts against the lines left, values against the names and parsed by their
    // column's type), then the tables are emptied and every row written in one transaction. Blocks of other
    // tables are skipped, unknown fields skipped, missing columns take their defaults, tables without a
    // block stay empty; the built-in administrator is made when the dump has none. A dump whose rows would
    // lose their parent row is refused with the count of such rows per table. The rows stay in the lines
    // and are read one at a time, so that a large dump is not held twice. A text is read as
    // UTF-8 when every text of the dump is valid UTF-8, else as Windows-1252. A stored kvPassword keeps only
    // the salted hash (clear text is hashed, an MD5 digest dropped). Any error raises ECatalogError and
    // leaves the catalogue as it was. On a catalogue file outside a batch the restore runs on a connection
    // of its own off the calling thread: on the program's main thread the window goes on meanwhile with
    // Progress (or, past a moment, the catalogue progress) and its Cancel, which rolls the whole restore
    // back (the answer is then false); until the restore commits, every connection reads the catalogue as
    // it was.
    bool RestoreFromStrings(TStrings* Lines, TProgressSink* Progress = nullptr);
    // Compacts and repairs the catalogue file through a checked copy that replaces it atomically; refused
    // while another module of this process or another process holds the file. Errors raise ECatalogError
    // "Compact and repair failed: " + CR LF CR LF + the reason; the file then stays as it was. The module's
    // connection is open again afterwards. The copy is made off the calling thread; on the program's main
    // thread the window goes on meanwhile with Progress (or, past a moment, the catalogue progress) and its
    // Cancel, which stops the compaction with the file as it was: then the answer is false.
    bool CompactAndRepair(TProgressSink* Progress = nullptr);

    // ---- Items of a label ----
    // Adds (or reads again) the items linked to the label or, with Descendants, to any label below it; of
    // one owner when UserGUID is not empty; Version replaces each by its album-display version.
    void EnumPhotos(TCatalogItemProp* Prop, TCatalogItems* Items, bool Descendants, bool Light,
                    const QString& UserGUID, bool Version);
    // The number of items linked to the label (or its subtree), each once; with a stored temporary list,
    // only the list's items linked to the label itself.
    int CountPhotosForProp(TCatalogItemProp* Prop, bool Descendants, const QString& UserGUID,
                           TCatalogItems* TempList);

    // ---- Counts and searches (kvDataModule_Search.cpp) ----
    // The number of items of that rating.
    int CountRating(int Rating);
    // Adds (or reads again) the labels whose name compares with Name by the code: without a parent among all
    // labels (at most Maximum rows when it is above 0); with one, child by child in name order among each
    // child (and, with Descendants, the labels below it), the parent never a candidate. Reading stops once
    // the collection holds Maximum labels (when above 0). True when a row was read. ECatalogError for a
    // code outside 0 to 11.
    bool FindPropsByName(const QString& ParentGUID, const QString& Name, TCatalogItemProps* Props, bool Descendants,
                         int Code, int Maximum);
    // Adds the items whose description (Descriptions) or name (Names) holds one of the words, whose file name
    // also holds one of them (FileNames), with a photo date within the period (Dates, when one is given: its
    // first and last day, as day numbers at the start of the day; a period of one moment at the start of a
    // day covers that day). Words are literal text compared without regard to case; blank words are passed
    // over. Items the list holds are left as they are; adding stops once the list holds Maximum items (-1 or
    // less: no maximum). Answers the number of matching rows.
    int EnumPhotosSearchDesc(const TStrings* Words, TCatalogItems* Items, bool Descriptions, bool Names, bool Dates,
                             TPeriod* Period, bool FileNames, bool Light, int Maximum);
    // Adds the items whose stored XMP values meet the conditions ("and" binding before "or"; each condition
    // holds when the item has a row of the property whose value compares as the code says), with a photo date
    // within the period (UsePeriod, as EnumPhotosSearchDesc reads it); each once, none the list holds.
    // Nothing without conditions. ECatalogError, with nothing read, for a code outside 0 to 11 or a
    // condition before the last without a link.
    void EnumPhotosSearchXMP(const TXMPSearchConditions& Search, TCatalogItems* Items, bool UsePeriod,
                             TPeriod* Period, bool Light);
    // The text with every single quote doubled (for callers that build texts of their own; every statement of
    // the module binds its values).
    static QString QuoteSQLText(const QString& Text);

    // ---- Media, folders and direct statements (kvDataModule_Media.cpp) ----
    // Appends one medium (type, name, serial, alternate name) per distinct removable medium of the items, by
    // name; true when there was any, false also without a list.
    bool EnumAllMedia(TCatalogMediums* Media);
    // The medium's alternate name; empty when it has no row.
    QString AlternateNameForMedium(TMediumType MediumType, const QString& MediumName, int32_t MediumSerial);
    // Sets the medium's alternate name, making its row when it has none; false.
    bool UpdateMedium(TCatalogMedium* Medium);
    // Appends every item of the medium, read in full; false.
    bool EnumMediumItems(TCatalogMedium* Medium, TCatalogItems* Items);
    // Appends every item whose file lies in the folder or below it (key columns only).
    void EnumPhotosForFolder(const QString& Folder, TCatalogItems* Items);
    // Renames the folder at the start of the file names of the items and versions below it, in one
    // transaction; Count receives the number of item rows. Nothing (Count 0) when either name has one
    // character or none, or both name the same folder (letter case counts). A new name that another row holds
    // raises ECatalogError and changes nothing.
    void UpdateFileFolder(const QString& OldFolder, const QString& NewFolder, int& Count);
    // Deletes the items below the folder with their links (their versions, stored values and memberships go
    // with them) and the versions below it, in one transaction; nothing for a name of one character or none.
    void DeleteFolder(const QString& Folder);
    // Fills the item from the row of that GUID, in full; false when there is none.
    bool FindItemByGUID(const QString& GUID, TCatalogItem* Item);
    // Runs one statement of the caller's own (scripts), in SQLite's dialect, with foreign keys on; a text of
    // more than one statement, or one that begins, ends or marks a transaction, is refused before anything
    // runs (EDatabaseError).
    void DBExecuteSQL(const QString& SQL);

    // ---- Stored IPTC and XMP values (kvDataModule_Stored.cpp) ----
    // Adds each stored IPTC row of the item to the list; true when it has any, false also without an argument.
    bool EnumIPTCTagsForItem(TCatalogItem* Item, TIPTCTags* Tags);
    // Stores one row per field of the list (name, value, maximum length, caption; "SubRef", "QVOWav" and
    // "QVOThumb" in any case passed over), in one transaction; rows of other fields stay. False without an
    // argument.
    bool WriteIPTCTagsForItem(TCatalogItem* Item, TIPTCTags* Tags);
    // Applies the queued IPTC requests oldest first, each to its item's file, and deletes each one applied or
    // whose item is gone ("ImageCaption" also sets the item's description). A request whose medium is absent
    // stays queued. A file that cannot be written stops the run with ECatalogError, that request and the
    // later ones kept.
    void SyncIPTC();
    // Stores one row per property of the XMP document (an object of another class: false) and of each of
    // their children, grouping nodes passed over but not their children, in one transaction; rows of other
    // properties stay. False without an item.
    bool WriteXMPTagsForItem(TCatalogItem* Item, TPersistent* Document);

    // ---- Versions (kvDataModule_Versions.cpp) ----
    // A version row becomes a catalogue item: GUID, file name, DateCreated as DateTimeStamp, the medium,
    // VersionName as ImageName and the place-holder set (NULL reads as phtNone, names it does not know are
    // passed over); FileSize and FileStamp are 0. Rows are written with the place-holder set as its member
    // names joined by "," ("phtAlbumDisplay,phtWebDisplay").
    void ReadVersionFromRow(TCatalogItem* Item, Statement& Row);
    // Adds one item per version of the main item, oldest first; false also when an argument is missing.
    bool EnumVersionsForItem(TCatalogItem* Main, TCatalogItems* Items);
    // Adds one item per version row of the catalogue.
    void EnumAllVersions(TCatalogItems* Items);
    // The version row of a file; a module made for asynchronous connecting holds VersionLookupLock meanwhile.
    bool FindVersion(const TMediumKey& Key, TCatalogItem* Item);
    // The catalogue item whose version the file is.
    bool FindMainVersion(const TMediumKey& Key, TCatalogItem* Item);
    // The version row of a file under that main item; false also when an item is missing.
    bool FindVersionInMain(TCatalogItem* Main, const TMediumKey& Key, TCatalogItem* Version);
    // The oldest version of the main item that carries the type; for web, slide-show, e-mail and print
    // display the album-display version stands in when none does. Only reads; false (the result left as it
    // was) when there is none or an item is missing. Main and Result may be one item.
    bool FindVersionTypeInMain(TCatalogItem* Main, TCatalogVersionPlaceHolderType Type, TCatalogItem* Result);
    // The first catalogue item with exactly that stored file name (any medium), else with AlsoVersions the
    // first version row of it.
    bool FindFileQuick(const QString& FileName, TCatalogItem* Item, bool AlsoVersions);
    // Stores the version item as a version of the main item and reads the row written into Result, in one
    // transaction. A file that is a catalogue item of its own is absorbed first: its versions move to the
    // main item with phtNone only, its labels (when it carries a user label) are linked to the main item,
    // its collection memberships point at the main item (one the main item has already goes with the
    // absorbed row) and its row is deleted. The version's place-holder types are taken from the main
    // item's other versions (each keeps phtNone). A file with a version row has that row rewritten, else a
    // row with a new GUID is made. Raises (and changes nothing) for a main item without a row and for a file
    // that is the main item's own.
    bool AddVersionItem(TCatalogItem* Main, TCatalogItem* Version, TCatalogItem* Result);
    // Links the "Main Versions" root label (made when missing) to the item.
    void AddMainVersionLabel(TCatalogItem* Main);
    // Rewrites the version row of the item's GUID from the item (the key and the main item stay); false
    // when the GUID is no version's.
    virtual bool UpdateVersionFromItem(TCatalogItem* Item);
    // Deletes the version rows of the image's file; true.
    bool DeleteVersion(TImageItem* Image);
    // Deletes the version rows of the catalogue item of the image's file; false in every case.
    bool DeleteVersionRowsOfItem(TImageItem* Image);
    bool VersionGUIDExists(const QString& GUID);
    // Deletes the version rows of a file and those of its item's versions (DeleteItemRow's versions step).
    virtual void DeleteVersionsOfFile(const TMediumKey& Key);
    // Replaces the item's data by those of its version of that place-holder type; false when it has none.
    virtual bool ReplaceByVersion(TCatalogItem* Item, TCatalogVersionPlaceHolderType Type);

    // ---- Automatic labels (kvDataModule_AutoLabels.cpp) ----
    // The built-in root label of that GUID (Exif, Time Line, Iptc, Extensions, Main Versions, the marker),
    // made under the automatic-catalogue category when it is missing ("Exif" and "Iptc" untranslated, the
    // others translated when made). False for a GUID that is no built-in root.
    bool EnumAutoRoot(const QString& GUID, TCatalogItemProp* Root);
    // The label of that name under the parent (letter case ignored, blanks kept), made as an automatic label
    // with a new GUID when there is none.
    void EnumAutoProp(const QString& ParentGUID, const QString& Name, TCatalogItemProp* Prop);
    // The classifiers. Each reads the item's file while its medium is present, else its thumbnail file, and
    // writes its roots, labels and links in one transaction; a file whose metadata cannot be read gives no
    // labels (logged), a name that fails is passed over (logged), a value blank after trimming makes no
    // label. A root is made with the first label below it.
    // Exif > the tag's description (or name) > the formatted value; the value is linked.
    void AutoStoreExifForItem(TCatalogItem* Item, const QStringList& TagNames);
    // Time Line > "yyyy" > "mm (mmm)" > "yyyy:mm:dd" of the photo date (absent medium: of the thumbnail,
    // else the stored file stamp); the day is linked; nothing without a date.
    void AutoStoreTimeLineForItem(TCatalogItem* Item);
    // When the file has IPTC data: the item's labels below Iptc are unlinked, then Iptc > the field's
    // description > the value, the value linked.
    void AutoStoreIPTCForItem(TCatalogItem* Item, const QStringList& FieldNames);
    // Extensions > the file's extension in upper case with its dot, when the list holds it (any case).
    void AutoStoreExtensionsForItem(TCatalogItem* Item, const QStringList& Extensions);
    // Links the label to the item (the marker: the item is reset to unlabelled); with SubProps every label
    // below it too, with Ancestors its parent labels (and with both their whole subtrees). False only
    // without a label.
    bool LinkPropToItem(TCatalogItem* Item, TCatalogItemProp* Prop, bool SubProps, bool Ancestors);
    // LinkPropToItem of each label in turn (no sub labels, no ancestors), in one transaction, with the
    // marker put right once at the end rather than after every link: the same links and marker as one call
    // per label, without reading the item's links again for each (a file with thousands of keywords).
    void LinkPropsToItem(TCatalogItem* Item, const QStringList& GUIDs);
    // AutoCataloged of the item's row (by file and medium) becomes 1 for a state other than 0, else 0.
    void SetAutoCataloged(TCatalogItem* Item, int State);

    // ---- Stored image models, galleries and collections (kvDataModule_Models.cpp) ----
    // Every row of a model hangs below a model row of the current user: a model is looked up by its GUID and
    // the current user together, so another user's model is neither read, written nor deleted (storing over
    // one raises ECatalogError). Orders are the objects' indexes in their lists: a gallery's ModelOrder; a
    // top-level collection's GalleryOrder (ParentOrder -1), a sub-collection's ParentOrder (GalleryOrder -1);
    // an image's CollectionOrder. A recursive store, a delete and UpdateCollectionDetails each run in one
    // transaction; thumbnails are written after it commits. Walks over stored parents stop with
    // ECatalogError when parents run in a circle (see MaxStoredCollectionDepth), before anything changes.
    //
    // Inserts or updates the model's row (name, last-used texts) and, with Recursive, its galleries with
    // their collections and images.
    void StoreModelToDatabase(TImageModel* Model, bool Recursive);
    // Updates the existing model row; nothing when there is none.
    void UpdateModelToDatabase(TImageModel* Model);
    // Inserts the gallery row under the model when it is missing, then UpdateGalleryDetails; with Recursive
    // its top-level collections with theirs (no XMP). The model must be the current user's.
    void StoreGallery(const QString& ModelGUID, TImageGallery* Gallery, bool Recursive);
    // Updates the existing gallery row: model, name, ModelOrder, last-used texts, LastOpenState.
    void UpdateGalleryDetails(const QString& ModelGUID, TImageGallery* Gallery);
    // Inserts or updates the collection's row under the gallery (none: NULL) and the parent (none: the parent
    // the row names is kept); with Recursive also its sub-collections ("Up (..)" entries left out) and its
    // images (AddItemToCollection with WithXMP).
    void StoreCollection(const QString& GalleryGUID, const QString& ParentGUID, TImageCollection* Collection,
                         bool Recursive, bool WithXMP);
    // Makes sure the image has a catalogue item (its file's item, or the main item of a version file; else a
    // new item stored from the record, automatic in a watched folder, with its XMP rows when WithXMP) and a
    // membership in the stored collection with the record's index and hot flag; the record takes the item's
    // GUID. One transaction: a file whose XMP cannot be read raises ECatalogError and stores nothing of the
    // image. A collection without a row raises ECatalogError.
    void AddItemToCollection(TImageItem* Image, TImageCollection* Collection, bool WithXMP);
    // AddItemToCollection for the collection's images from From on, in one transaction, until Enough answers
    // true after an image (or the images end): a long import commits its images a slice at a time, and a
    // failure stores nothing of its slice. The number of images stored.
    int AddItemsToCollection(TImageCollection* Collection, int From, bool WithXMP, const std::function<bool()>& Enough);
    // Sets the order (a negative one keeps the stored place) and hot flag of the item's membership in the
    // collection; nothing when there is none.
    void UpdateCollectionItem(TCatalogItem* Item, TImageCollection* Collection, bool Hot, int Order);
    void ClearCollectionHotItems(const QString& CollectionGUID);
    // Deletes the membership of the image's item (by the record's GUID, else the main item of a version file).
    void RemoveItemFromCollection(TImageItem* Image, TImageCollection* Collection);
    // Deletes the collection with its sub-collections at every depth (their memberships go with them; the
    // items stay).
    void DeleteCollection(const QString& CollectionGUID);
    // Deletes the gallery's collections with theirs, then the gallery row.
    void DeleteGallery(const QString& GalleryGUID);
    // Deletes the current user's model with its galleries and collections; nothing for another user's model.
    void DeleteModelFromDatabase(TImageModel* Model);
    // Writes the collection's display details under its details key and, for a collection that is not a
    // folder view, its own row under its gallery (in memory, else the stored one) and parent; without a
    // gallery the catalogue beeps.
    void UpdateCollectionDetails(TImageCollection* Collection);
    // Appends one entry per model of the current user (by name, then creation) with the model's GUID, name
    // and last-used texts.
    void EnumModels(TImageModelItems* Models);
    // Fills the model from the current user's row of its GUID; WithGalleries replaces its galleries by the
    // stored ones, each read with ReadGalleryFromDatabase. False (the model as it was) without a row.
    bool ReadModelFromDatabase(TImageModel* Model, bool WithGalleries, bool LoadItems, bool Recursive, int Depth,
                               TCatalogVersionPlaceHolderType PlaceHolder);
    // Replaces the gallery's collections by its stored top-level collections (each from the gallery, its cover
    // read as its first image), then reads each one's content (LoadItems: its images and sub-collections
    // emptied first).
    void ReadGalleryFromDatabase(TImageGallery* Gallery, bool LoadItems, bool Recursive, int Depth,
                                 TCatalogVersionPlaceHolderType PlaceHolder);
    bool ReadCollectionFromDatabase(TImageCollection* Collection, bool LoadItems, bool Recursive, int Depth,
                                    TCatalogVersionPlaceHolderType PlaceHolder);
    // Appends the stored sub-collections and (LoadItems) the images to the collection's lists: images in
    // their order, Limit 1 the cover only, a larger limit that many (-1 none); a place-holder type other than
    // phtNone shows an item's version of that type; Marks fills rating, version and catalogued marks. With
    // Recursive the sub-collections down to Depth levels (-1 all) read the same way, no limit, no marks. True
    // (and ContentRead set) when the images were read without a limit.
    bool EnumCollectionContent(TImageCollection* Collection, bool LoadItems, bool Recursive, int Depth,
                               TCatalogVersionPlaceHolderType PlaceHolder, bool Marks, int Limit);
    // Reads the collection's cover (the member marked hot, else the item created first; its album-display
    // version when it has one) into the image, or into a new image of the collection, marked hot. False
    // (nothing added) for a collection without members.
    bool EnumHotItemForCollection(TImageCollection* Collection, TImageItem* Image);
    // Reads the item of that membership into the image; false when there is no such membership.
    bool EnumCollectionItem(const QString& CollectionGUID, const QString& ItemGUID, TImageItem* Image);
    // Appends every stored collection that holds the item; true when there is any.
    bool EnumCollectionsForItem(TCatalogItem* Item, TImageCollections* Collections);
    // Reads the collection's own row (not for a folder view; true when found) and its display details
    // (without a row: by image name, ascending, as icons). A folder view's creation moment becomes its
    // folder's last write.
    bool EnumCollectionDetails(TImageCollection* Collection);
    // The stored parent of the collection, given that GUID and read with EnumCollectionDetails; false when
    // the row names none.
    bool FindParentCollection(TImageCollection* Collection, TImageCollection* Parent);
    // The gallery of the collection's stored top collection, filled from its row; false when none.
    bool FindGalleryOfCollection(TImageCollection* Collection, TImageGallery* Gallery);
    // The current user's model of the stored gallery, filled from its row; false when none.
    bool FindModelOfGallery(TImageGallery* Gallery, TImageModel* Model);
    // The key of a collection's display details: a folder view's folder in the stored form of file names
    // (compared exactly), any other collection's GUID.
    static QString CollectionDetailsKey(const TImageCollection* Collection);
    // Stores a new, empty image model (its main gallery only) for the current user; EmptyCatalog's last step.
    virtual void StoreEmptyImageModel();

    int CommandTimeout() const { return FCommandTimeout; }
    int ConnectionTimeout() const { return FConnectionTimeout; }
    // How many connects this module ran (creation included).
    int ConnectCount() const { return FConnectCount; }
    // The file compaction works on; only the opening sequence sets it, so it stays empty.
    const QString& CatalogFileName() const { return FCatalogFileName; }
    // The watched folders, owned; the owner fills them.
    TStringList* WatchFolders() const { return FWatchFolders; }

    // ---- Queries the shell asks; each raises the no-catalogue error while no catalogue is open ----
    // The item of a file, whether a catalogue item or a version (named "V"; a catalogue item or main item
    // found gets an empty name); with SearchMain a version file gives its main item; a place-holder type
    // other than phtNone replaces a catalogue item or main item by its version of that type when it has one.
    virtual bool FindItemCombined(const TMediumKey& Key, TCatalogItem* Item, bool SearchMain,
                                  TCatalogVersionPlaceHolderType PlaceHolder);
    // Inserts or updates the item's row (Auto: 1 while cataloguing automatically).
    virtual void StoreItemToDataBase(TCatalogItem* Item, int Auto);
    // Writes only the file's facts of the item's row (its time stamp, size and photo date) and leaves the rest
    // as the row holds it, so that a writer holding an older copy of the row (a reader thread noticing a changed
    // file) does not put back a rating or a name stored meanwhile. An item without a row of its own (a version)
    // is stored whole.
    virtual void StoreItemFileFacts(TCatalogItem* Item);
    // Whether a version row names the item as its main item (false without an item); whether the item's
    // file has a version row.
    virtual bool ItemHasVersions(TCatalogItem* Item);
    virtual bool ItemIsVersion(TCatalogItem* Item);
    // Whether the item has a link to a label that is not automatic.
    virtual bool IsItemPropped(TCatalogItem* Item);
    // Whether the file is a watched folder or lies below one (whole folder names, compared exactly); a blank
    // name is in none.
    virtual bool MustCatalog(const QString& FileName);
    // Reads a category's row into it (name and private flag), adding the row when it is missing.
    virtual void ReadPropsFromDatabase(TCatalogItemProps* Category);

private:
    friend class TCatalogBatch;
    class TOperation;
    // Opens the catalogue file again when the open one was replaced (another program compacted it).
    void FollowReplacedFile();
    // The GUIDs a label walk (Prop.Ancestors, Prop.Descendants) gives for the label; RaiseLabelTooDeep when it
    // goes deeper than MaxLabelDepth.
    QStringList LabelWalk(Statement& Walk, const QString& GUID);
    // The no-catalogue error while no catalogue is open.
    void RequireCatalogue() const;
    // After each operation's commit: a batch commits every FBatchChunk operations.
    void OperationDone();
    // The marker rule for one item: the marker goes when it has a user label, else it comes.
    void KeepMarkerRule(TCatalogItem* Item);
    // Links the marker to the listed items left without a user label.
    void LinkMarkerToBareItems(const QString& ListGUID);
    int CountLinkedItems(const QString& PropGUID, bool Descendants, const QString& UserGUID);
    // Each label row into the collection: a label it holds is read again (ReadAgain) or left as it is; a new
    // one gets its GUID only or the whole row.
    void ReadPropRows(Statement& Rows, TCatalogItemProps* Props, bool GUIDsOnly, bool ReadAgain);
    QStringList ColumnTexts(Statement& Rows, const char* Column);
    // AddVersionItem with the GUIDs of the items being absorbed on the way (a damaged catalogue whose
    // version rows name the files of items cannot make it absorb an item twice).
    void AddVersionRow(TCatalogItem* Main, TCatalogItem* Version, TCatalogItem* Result, QStringList& Absorbing);
    void AbsorbItem(TCatalogItem* Main, TCatalogItem* Absorbed, QStringList& Absorbing);
    void TakePlaceHoldersAway(TCatalogItem* Main, TCatalogItem* Version);
    // An automatic label row (value "A") of the current user.
    void InsertAutoProp(const QString& GUID, const QString& ParentGUID, const QString& Name);
    // Finds or makes the labels of a path below the root and links the last one to the item, in a
    // transaction of its own; a failure is logged and undoes only this path.
    void LinkAutoPath(TCatalogItem* Item, const QString& RootGUID, const QStringList& Path);
    // The root, then each path below it; nothing (not even the root) without paths.
    void LinkAutoPaths(TCatalogItem* Item, const QString& RootGUID, const std::vector<QStringList>& Paths);
    // LinkPropToItem of one label, and of the labels below it with SubProps; Done holds the labels linked.
    void LinkPropTree(TCatalogItem* Item, const QString& GUID, bool SubProps, QSet<QString>& Done);
    // The stored-model unit's steps inside the caller's transaction; the thumbnails to write once it has
    // committed are collected.
    struct TPendingThumb {
        QString GUID;
        TMediumKey Key;
        QByteArray Bytes;
    };
    using TPendingThumbs = std::vector<TPendingThumb>;
    void StoreModelRows(TImageModel* Model, bool Recursive, TPendingThumbs& Thumbs);
    void StoreGalleryRows(const QString& ModelGUID, TImageGallery* Gallery, bool Recursive, TPendingThumbs& Thumbs);
    void StoreCollectionRows(const QString& GalleryGUID, const QString& ParentGUID, TImageCollection* Collection,
                             bool Recursive, bool WithXMP, TPendingThumbs& Thumbs);
    void AddItemRows(TImageItem* Image, TImageCollection* Collection, bool WithXMP, TPendingThumbs& Thumbs);
    static void WritePendingThumbs(const TPendingThumbs& Thumbs);
    // ECatalogError unless the model is stored for the current user.
    void RequireOwnModel(const QString& ModelGUID);
    // The collection's row and every stored collection below it, the deepest first (each level in its
    // ParentOrder); raises when parents run in a circle.
    QStringList CollectionSubtree(const QString& CollectionGUID);
    void CollectSubtree(const QString& CollectionGUID, QSet<QString>& Visited, int Level, QStringList& Subtree);
    void DeleteCollectionRows(const QString& CollectionGUID);
    // The top of the stored parents above the collection's row (the row itself when it names none); empty
    // without a row; raises when parents run in a circle.
    QString TopCollectionGUID(const QString& CollectionGUID);
    bool ReadContent(TImageCollection* Collection, bool LoadItems, bool Recursive, int Depth,
                     TCatalogVersionPlaceHolderType PlaceHolder, bool Marks, int Limit, QSet<QString>& Visited,
                     int Level);
    void ReadCollectionImages(TImageCollection* Collection, int Limit, bool Marks,
                              TCatalogVersionPlaceHolderType PlaceHolder);
    std::unique_ptr<Transaction> FBatch;
    int FBatchChunk = 0;
    int FBatchDone = 0;
    // The opening sequence under ConnectLock; false with the database's message on failure.
    bool OpenCatalog(const QString& FileName, QString& Failure);
    void FillCurrentUser();
    std::unique_ptr<Database> FDb;
    bool FAsyncConnect = false;
    int FCommandTimeout = DesignCommandTimeout;
    int FConnectionTimeout = DesignConnectionTimeout;
    int FConnectCount = 0;
    QString FCatalogFileName;
    TStringList* FWatchFolders = nullptr;
};

// One transaction over many operations of a data module (bulk cataloguing), committed every ChunkSize
// operations and by Commit; what is not committed when the scope goes is rolled back. Each operation inside
// stays atomic on its own (a savepoint). Scopes of one module do not nest.
class TCatalogBatch {
public:
    explicit TCatalogBatch(TKVDM& Module, int ChunkSize = 5000);
    ~TCatalogBatch();
    TCatalogBatch(const TCatalogBatch&) = delete;
    TCatalogBatch& operator=(const TCatalogBatch&) = delete;
    void Commit();

private:
    TKVDM& FModule;
};

// The unit's start and end, under the foundation's start-up lock: the start makes CurrentUser when none
// exists yet (the locks live for the whole process).
void InitializeDataModule();
void FinalizeDataModule();

}  // namespace brs
