/*
 * Holds the SQL of the catalogue, written for SQLite, as one constant table of name and text
 * pairs, and answers look-ups in it. The macros at the top build the repeated pieces from adjacent
 * string literals; the compiler joins them into the entries, and the macros are undefined once the
 * table is complete. No statement runs here: values stay named parameters such as :AGUID, which
 * whoever executes the text must bind. One look-up goes from a name to its text, one tells whether
 * a given text is in the table, and one lists the names that build a new catalogue. That last list
 * keeps the table's order, so a table's entry must stand before those of its indexes and rows.
 */
#include "kvStatements.h"

#include <cstring>
#include <unordered_set>

namespace brs {

namespace {

// Column pieces of the schema. Text compares without regard to (ASCII) case, except the stored paths.
#define NC " COLLATE NOCASE"
// The collation belongs to the column, so comparisons, joins and indexes on it take it over: the
// keys 'AB-1' and 'ab-1' are one GUID. It folds the 26 ASCII letters and no others, so 'É' and 'é'
// stay different. Functions do not see it. That is why Prop.Descendants and Prop.Ancestors wrap
// both sides of their instr() test in upper(); without that, a label whose GUID is written in two
// letter cases would not be recognised on its own path. SQLite does not enforce the length 50.
#define T50 " TEXT(50)" NC
// The length is a declaration that SQLite does not enforce, while the TEXT affinity does act: a
// number bound to such a column is stored as text. Unique indexes inherit the collation, so
// idxMediumNameType treats 'Disk1' and 'DISK1' of one type and serial as the same medium. Path
// columns such as FileName and CollectionSource are written out as plain TEXT(255) instead, which
// makes 'x/A.jpg' and 'x/a.jpg' two different files. Dump.Columns reads the declared type back, so
// a change to this text also reaches the code that reads that result.
#define T255 " TEXT(255)" NC
#define NOW " DEFAULT (julianday('now','localtime') - 2415018.5)"
// NOT NULL has to be spelled out, because SQLite accepts NULL in a primary key that is not an
// INTEGER one. As the key is text, the row also keeps a separate hidden rowid, and the many ORDER
// BY rowid clauses in the table rely on that to return rows in the order they were added. The
// piece starts with the column name and has no comma at either end, so it goes directly behind the
// opening bracket of a CREATE TABLE. Keys that differ in ASCII letter case alone collide.
#define GUID_PK "GUID TEXT(50)" NC " NOT NULL PRIMARY KEY"
// These actions work on a connection that has run Connection.ForeignKeys, which SQLite ignores
// inside an open transaction, so it must come before any BEGIN. One delete can travel far:
// removing a kvUser row removes its items, and with them their versions, comments and collection
// memberships, and from the memberships the scores. kvCatalogItemDefinition declares no foreign
// key, so links of labels to items are not reached by a cascade. Statements such as
// Link.DeleteOfItem, Folder.DeleteItemLinks and Prop.DeleteSubtreeLinks have to remove them
// separately.
#define CASCADE " ON UPDATE CASCADE ON DELETE CASCADE"
// The column argument may be a list, and the parent argument carries its own column list:
// kvImageScore passes "ContestGUID, ImageGUID" with "kvImageCollectionItem (GUID, ItemGUID)".
// SQLite requires the parent columns to be a primary key or to have a unique index, so that pair
// depends on kvImageCollectionItem_idxGuidItemGuid; without the index, writes to the scores would
// fail with a foreign key mismatch. A NULL in a child column is not checked. Constraints must
// follow the last column, and the caller writes the comma in front, since the piece begins with a
// space.
#define FK(name, column, parent) " CONSTRAINT " name " FOREIGN KEY (" column ") REFERENCES " parent CASCADE
#define UDFS "UDF1" T255 ", UDF2" T255 ", UDF3" T255 ", UDF4" T255 ", UDF5" T255
// Identifies the file of a version row by the same four columns as the unique index
// kvImageVersion_FileName, so it finds at most one row. The name compares exactly, the medium's
// type and name without regard to ASCII case. Unlike the test for item rows below, the serial must
// match here for a fixed disk too. The column is declared REAL, yet an integer serial still
// compares equal: 77 is stored as 77.0, and doubles hold integers exactly up to 2 to the power 53.
// A NULL in a column or parameter matches nothing.
#define MEDIUM_KEY "FileName = :AFileName AND MediumType = :AMediumType AND MediumName = :AMediumName AND MediumSerial = :AMediumSerial"
// An item row records the identity of the fixed disk that holds its file in MediumSerial; a fixed disk's
// file is found by its name whatever identity its row holds (the serial of a fixed disk is 0 in memory).
#define ITEM_MEDIUM "MediumType = :AMediumType AND MediumName = :AMediumName AND (MediumType = '0' OR MediumSerial = :AMediumSerial)"
// Suppose a row holds type '0' and serial 77: it is found whether the caller binds 0, 77 or 12.
// With type '1' the bound serial must be 77. Since the unique index on item rows includes the
// serial, two rows of one fixed-disk file may differ in it alone; this test then matches both, and
// Item.SetAutoCataloged changes both. Item.SetMediumSerial uses OR IGNORE for the same reason:
// when another row already holds the new combination, the row keeps its old serial and the
// statement does not fail.
#define ITEM_MEDIUM_KEY "FileName = :AFileName AND " ITEM_MEDIUM
// Stops before any WHERE, so that an entry can add its own condition and order or stand alone, as
// dsFilesAll does. The star returns the columns in schema order, so a column added to the table
// turns up in these results without further change. The table has no alias on purpose: the
// conditions with a subquery refer to the outer row as kvCatalogItem.GUID, which an alias would
// hide. Where an entry adds no ORDER BY, SQLite promises no order, and callers must not depend on
// one.
#define ITEM_COLUMNS "SELECT * FROM kvCatalogItem"
// Plays the same part for version rows, and dsFileVersionsAll uses it without a condition. Among
// the entries built on it, dsFileVersions sets an order: oldest first, with rows that lack a
// creation date in front, because SQLite sorts NULL lowest. Its second key, rowid, keeps versions
// created at the same moment in a fixed order. To get from a version file to its main item,
// dsFileMainVersion joins the two tables instead and returns the item's columns.
#define VERSION_ROWS "SELECT * FROM kvImageVersion"
// A user label: any value but "A" (letter case ignored through the column), a missing value included.
#define USER_LABEL(p) "IFNULL(" p ".PropValue, '') <> 'A'"
// The label :APropGUID (when it has a row) and, while :ADescendants is 1, every label below it. UNION drops a
// label met twice, so a damaged tree whose parents run in a circle still ends.
// A GUID without a label row (a category's) stands for itself, so that its labels are its descendants.
#define LABEL_TREE_IF                                                                                          \
    "WITH RECURSIVE tree(GUID) AS (SELECT COALESCE((SELECT GUID FROM kvProp WHERE GUID = :APropGUID),"          \
    " :APropGUID) UNION SELECT p.GUID FROM kvProp p JOIN tree t ON p.ParentGUID = t.GUID WHERE :ADescendants = 1) "
#define LABEL_TREE                                                                                             \
    "WITH RECURSIVE tree(GUID) AS (SELECT GUID FROM kvProp WHERE GUID = :APropGUID UNION SELECT p.GUID FROM"    \
    " kvProp p JOIN tree t ON p.ParentGUID = t.GUID) "
// Goes behind a column name, in a statement that begins with one of the two tree clauses above;
// elsewhere SQLite reports that there is no table called tree. The column on the left decides the
// collation, so a GUID bound in other letter case still matches the stored one. An empty tree
// makes the test false for each row, which turns a DELETE into a statement without effect. A bound
// NULL matches no row either.
#define IN_TREE " IN (SELECT GUID FROM tree)"
// kvTempList is an ordinary table of the catalogue, so a list outlives the statement, the
// transaction and the connection until TempList.Remove deletes it. Lists share the table and are
// kept apart by :AListGUID, which therefore must be a fresh value for each list in use.
// TempList.Store fills one from a JSON array; a GUID that appears twice is stored once, through OR
// IGNORE and the unique index on both columns. An unknown list counts as empty, so
// Bulk.DeleteLinks then deletes nothing.
#define IN_LIST " IN (SELECT GUID FROM kvTempList WHERE ClassGUID = :AListGUID)"
// A table of the dump: its rows in rowid order, the emptying of it, and its row count.
#define DUMP_TABLE(t)                                                                                           \
    {"Dump." #t, "SELECT * FROM " #t " ORDER BY rowid"}, {"Restore.Delete." #t, "DELETE FROM " #t},           \
        {"Restore.Count." #t, "SELECT count(*) FROM " #t}
// A file name below the folder whose prefix (ending in "/") is :APrefix, up to :APrefixEnd (the prefix with its
// last "/" turned into the next character, "0").
#define BELOW_FOLDER "FileName >= :APrefix AND FileName < :APrefixEnd"
// Marked file names (first character char(1)) of that range, between the two steps of a folder rename.
#define MARKED_BELOW_FOLDER "FileName >= char(1) || :APrefix AND FileName < char(1) || :APrefixEnd"
// A text column compared with a value by the kind that the data module's comparison table gives: 0 =, 1 <>,
// 2 LIKE, 3 NOT LIKE (patterns escaped with "\"), 4 >, 5 <, 6 >=, 7 <=. The column's collation decides how
// letter case counts.
#define COMPARE(column, kind, value)                                                                            \
    "CASE " kind " WHEN 0 THEN " column " = " value " WHEN 1 THEN " column " <> " value " WHEN 2 THEN " column    \
    " LIKE " value " ESCAPE '\\' WHEN 3 THEN " column " NOT LIKE " value " ESCAPE '\\' WHEN 4 THEN " column       \
    " > " value " WHEN 5 THEN " column " < " value " WHEN 6 THEN " column " >= " value " WHEN 7 THEN " column     \
    " <= " value " END"
// A photo date from the bound first day to the last (day numbers, each the start of its day) while :ADates is 1.
#define IN_PERIOD(p)                                                                                            \
    "(:ADates = 0 OR (" p "DateTimeStamp IS NOT NULL AND " p "DateTimeStamp BETWEEN :AFromDay AND :AToDay))"
// The SET list of Item.Update. A type '0' with serial 0 means that the caller has no identity to
// store, so the row keeps its own: a stored 77 stays 77, while binding 12 writes 12, and type '1'
// with 0 writes 0. The expressions read the row as it was before the update. The other columns
// named here are overwritten without a condition, and SQLite treats an unbound parameter as NULL,
// so the caller must bind the complete item. Owner, AutoCataloged, kvCreated and the thumbnail
// file columns are not touched.
#define ITEM_VALUES                                                                                             \
    "FileName = :AFileName, DateTimeStamp = :ADateTimeStamp, FileSize = :AFileSize, FileStamp = :AFileStamp,"    \
    " Rating = :ARating, MediumType = :AMediumType, MediumName = :AMediumName,"                               \
    " MediumSerial = CASE WHEN :AMediumType = '0' AND :AMediumSerial = 0 THEN MediumSerial ELSE :AMediumSerial END," \
    " ImageName = :AImageName, ImageDescription = :AImageDescription, UDF1 = :AUDF1, UDF2 = :AUDF2,"          \
    " UDF3 = :AUDF3, UDF4 = :AUDF4, UDF5 = :AUDF5, LastUpdate = :ALastUpdate"

// Shared by Enum.ItemsWithoutUserLabel and Count.ItemsWithoutUserLabel, so that the count agrees
// with the rows listed. An item whose sole link goes to a label with value 'A' qualifies; one more
// link to a label with another value, or with none, takes it out. The join with kvProp makes a
// link whose label row is gone count for nothing. The subquery names the outer table in full, so
// the condition fits a query that reads kvCatalogItem without an alias. A NULL user, unlike an
// empty one, selects no rows.
#define WITHOUT_USER_LABEL                                                                                      \
    "(:AUserGUID = '' OR UserGUID = :AUserGUID) AND NOT EXISTS (SELECT 1 FROM kvCatalogItemDefinition d"       \
    " JOIN kvProp p ON p.GUID = d.GUID WHERE d.CatalogItemGUID = kvCatalogItem.GUID AND " USER_LABEL("p") ")"

// Names should be unique, because a look-up by name stops at the first match and a second entry
// would stay out of reach. Texts may repeat: dsFilesName and dsAutoFilesName hold the same one.
// The Schema entries run from top to bottom, so new tables go before the indexes, and the version
// row needs kvVersionInfo. A parameter written several times in one statement is a single binding
// in SQLite. The vector is filled during static initialisation; code that runs before that, in
// another source file's initialisers, would find it empty.
const std::vector<TNamedStatement> Table = {
    // ---- The connection ----
    {"Connection.ForeignKeys", "PRAGMA foreign_keys = ON"},
    {"Connection.JournalWal", "PRAGMA journal_mode = WAL"},
    {"Connection.SynchronousNormal", "PRAGMA synchronous = NORMAL"},
    {"Connection.TableCount", "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite!_%' ESCAPE '!'"},
    {"Transaction.Begin", "BEGIN IMMEDIATE"},
    {"Transaction.BeginRead", "BEGIN DEFERRED"},
    {"Transaction.Commit", "COMMIT"},
    {"Transaction.Rollback", "ROLLBACK"},
    {"Transaction.Savepoint", "SAVEPOINT brs_nested"},
    {"Transaction.Release", "RELEASE brs_nested"},
    {"Transaction.RollbackTo", "ROLLBACK TO brs_nested"},

    // ---- The schema of a new catalogue (version 2662) ----
    {"Schema.kvUser",
     "CREATE TABLE kvUser (" GUID_PK ", kvUserName" T50 ", kvPassword" T50 ", FullUserName" T255
     ", DefaultShare" T255 ", CatalogOwner INTEGER DEFAULT 0, UserOwner INTEGER DEFAULT 0, ImageOwner INTEGER DEFAULT 0"
     ", EMailAddress TEXT(100)" NC ", LastInlog DATETIME DEFAULT 0, " UDFS ", FirstInlog DATETIME DEFAULT 0"
     ", PrevInlog DATETIME DEFAULT 0, LastIP" T50 ", kvCreated DATETIME" NOW ", WebAddress" T255
     ", kvQuota INTEGER DEFAULT 0, kvQuotaExpires DATETIME" NOW ", kvDiskQuota INTEGER DEFAULT 0"
     ", kvDiskQuotaExpires DATETIME" NOW ", kvDiskUsage INTEGER DEFAULT 0, kvUserType TEXT(10)" NC " DEFAULT 'B'"
     ", FailedLoginCount INTEGER DEFAULT 0, LoginLockExpires DATETIME DEFAULT NULL, LastFailedLogin DATETIME DEFAULT NULL"
     ", TimezoneOffset INTEGER DEFAULT 1, kvProtected INTEGER DEFAULT 0)"},
    {"Schema.kvCatalogItem",
     "CREATE TABLE kvCatalogItem (" GUID_PK ", FileName TEXT(255), MediumType TEXT(2)" NC ", MediumName" T255
     ", MediumSerial INTEGER DEFAULT 0, DateTimeStamp DATETIME, FileSize INTEGER, FileStamp DATETIME, Rating INTEGER"
     ", ImageName" T255 ", ImageDescription TEXT" NC ", " UDFS ", UserGUID" T50 ", AutoCataloged INTEGER DEFAULT 0"
     ", ThumbFile" T255 ", SmallFile" T255 ", MediumFile" T255 ", LastUpdate DATETIME, kvCreated DATETIME" NOW
     ", kvCounter INTEGER DEFAULT 0, kvMarked INTEGER DEFAULT 0,"
     FK("CatalogItem_User", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvProp",
     "CREATE TABLE kvProp (" GUID_PK ", ParentGUID" T50 ", PropName" T255 ", PropValue" T50
     ", Quick INTEGER DEFAULT 0, UserGUID" T50 ", kvCreated DATETIME" NOW ","
     FK("kvProp_User", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvPropCategory",
     "CREATE TABLE kvPropCategory (" GUID_PK ", CategoryName" T255 ", IsPrivate INTEGER DEFAULT 0)"},
    {"Schema.kvCatalogItemDefinition",
     "CREATE TABLE kvCatalogItemDefinition (GUID" T50 " NOT NULL, CatalogItemGUID" T50 " NOT NULL)"},
    {"Schema.kvVersionInfo", "CREATE TABLE kvVersionInfo (VersionNr INTEGER)"},
    {"Schema.kvCollectionInfo",
     "CREATE TABLE kvCollectionInfo (GUID" T50 ", CollectionSource TEXT(255), CollectionName" T255
     ", CollectionDescription TEXT" NC ", CollectionHotItemGUID" T50 ", LastSort TEXT(2)" NC ", ViewStyle TEXT(2)" NC
     ", LastSortOrder TEXT(2)" NC ")"},
    {"Schema.kvMediumInfo",
     "CREATE TABLE kvMediumInfo (MediumType TEXT(2)" NC ", MediumName" T255 ", MediumSerial INTEGER, AlternateName" T255 ")"},
    {"Schema.kvTempList", "CREATE TABLE kvTempList (ClassGUID" T50 ", GUID" T50 ")"},
    {"Schema.kvImageBox",
     "CREATE TABLE kvImageBox (" GUID_PK ", ShareName" T255 ", kvProtected INTEGER, kvPassword" T50 ", BoxName" T255 ")"},
    {"Schema.kvImageBoxUsage",
     "CREATE TABLE kvImageBoxUsage (BoxGUID" T50 " NOT NULL, UserGUID" T50 " NOT NULL, PRIMARY KEY (BoxGUID, UserGUID),"
     FK("BoxUsage_Box", "BoxGUID", "kvImageBox (GUID)") "," FK("BoxUsage_User", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvImageVersion",
     "CREATE TABLE kvImageVersion (" GUID_PK ", MainImageGUID" T50 ", DateCreated DATETIME, VersionName" T255
     ", FileName TEXT(255), MediumType TEXT(2)" NC ", MediumName TEXT(128)" NC ", MediumSerial REAL"
     ", FileSize INTEGER DEFAULT 0, FileStamp DATETIME, kvPlaceHolder TEXT(200)" NC ","
     FK("CatalogItem_Version", "MainImageGUID", "kvCatalogItem (GUID)") ")"},
    {"Schema.kvImageIPTC",
     "CREATE TABLE kvImageIPTC (" GUID_PK ", ImageGUID" T50 ", IPTC_TagName" T50 " DEFAULT '', IPTC_TagValue TEXT" NC
     " DEFAULT '', IPTC_MaxSize INTEGER DEFAULT 0, IPTC_Description" T255 " DEFAULT '',"
     FK("CatalogItem_IPTC", "ImageGUID", "kvCatalogItem (GUID)") ")"},
    {"Schema.kvUserProp",
     "CREATE TABLE kvUserProp (GUID TEXT(50)" NC " NOT NULL, UserGUID TEXT(50)" NC " NOT NULL, ExpirationDate DATETIME,"
     FK("kvUserProp_User", "UserGUID", "kvUser (GUID)") "," FK("kvUserProp_Prop", "GUID", "kvProp (GUID)") ")"},
    {"Schema.kvSyncImageIPTC",
     "CREATE TABLE kvSyncImageIPTC (" GUID_PK ", ImageGUID" T50 ", IPTC_TagName" T50 " DEFAULT '', IPTC_TagValue TEXT" NC
     " DEFAULT '', RequestMoment DATETIME)"},
    {"Schema.kvImageModel",
     "CREATE TABLE kvImageModel (" GUID_PK ", ModelName" T50 " DEFAULT '', LastUsedTemplate" T255 ", LastUsedFTPDir" T255
     ", LastUsedTargetDir" T255 ", UserGUID" T50 ", kvCreated DATETIME" NOW ","
     FK("ImageModel_User", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvImageGallery",
     "CREATE TABLE kvImageGallery (" GUID_PK ", ModelGUID" T50 ", GalleryName" T50 " DEFAULT '', LastUsedTemplate" T255
     ", LastUsedFTPDir" T255 ", LastUsedTargetDir" T255 ", LastOpenState INTEGER DEFAULT 1, ModelOrder INTEGER DEFAULT 0"
     ", kvCreated DATETIME" NOW "," FK("ImageGallery_Model", "ModelGUID", "kvImageModel (GUID)") ")"},
    {"Schema.kvImageCollection",
     "CREATE TABLE kvImageCollection (" GUID_PK ", ParentGUID" T50 ", CollectionName" T255 " DEFAULT ''"
     ", CollectionDescription TEXT" NC ", CollectionSource TEXT(255), Locked INTEGER DEFAULT 0, Remark" T255 ", " UDFS
     ", LastUsedTemplate" T255 ", LastUsedFTPDir" T255 ", LastUsedTargetDir" T255 ", GalleryGUID" T50
     ", GalleryOrder INTEGER DEFAULT 0, ParentOrder INTEGER DEFAULT 0, kvCreated DATETIME" NOW ", kvOpen DATETIME" NOW
     ", kvClose DATETIME" NOW ", kvEnd DATETIME" NOW ","
     FK("ImageCollection_Gallery", "GalleryGUID", "kvImageGallery (GUID)") ")"},
    {"Schema.kvImageCollectionItem",
     "CREATE TABLE kvImageCollectionItem (GUID" T50 ", ItemGUID" T50 ", CollectionOrder INTEGER DEFAULT 0"
     ", HotItem INTEGER DEFAULT 0," FK("kvCollectionItem_Coll", "GUID", "kvImageCollection (GUID)") ","
     FK("kvCollectionItem_Item", "ItemGUID", "kvCatalogItem (GUID)") ")"},
    {"Schema.kvImageComment",
     "CREATE TABLE kvImageComment (" GUID_PK ", ImageGUID" T50 ", kvMoment DATETIME" NOW ", UserGUID" T50
     ", CommentLine TEXT" NC ", kvRating INTEGER DEFAULT 0," FK("kvComment_Image", "ImageGUID", "kvCatalogItem (GUID)")
     "," FK("kvComment_User", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvUserFavorite",
     "CREATE TABLE kvUserFavorite (" GUID_PK ", ImageGUID" T50 ", kvMoment DATETIME" NOW ", UserGUID" T50 ","
     FK("kvImageFavo", "ImageGUID", "kvCatalogItem (GUID)") "," FK("kvUserFavo", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvImageScore",
     "CREATE TABLE kvImageScore (" GUID_PK ", ContestGUID" T50 ", ImageGUID" T50 ", kvMoment DATETIME" NOW
     ", UserGUID" T50 ", kvScore INTEGER DEFAULT 0,"
     FK("kvScore_Image", "ContestGUID, ImageGUID", "kvImageCollectionItem (GUID, ItemGUID)") ","
     FK("kvScore_User", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvUserUser",
     "CREATE TABLE kvUserUser (" GUID_PK ", UserGUID" T50 ", UserGUID2" T50 ", kvMoment DATETIME" NOW ","
     FK("kvUser_User", "UserGUID", "kvUser (GUID)") "," FK("kvUser_User2", "UserGUID2", "kvUser (GUID)") ")"},
    {"Schema.kvUserUsage",
     "CREATE TABLE kvUserUsage (" GUID_PK ", UserGUID" T50 ", kvPeriod TEXT(10)" NC " DEFAULT '', kvUsage INTEGER DEFAULT 0"
     ", kvDiskUsage INTEGER DEFAULT 0," FK("kvUser_Usage_User", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvImageCard",
     "CREATE TABLE kvImageCard (" GUID_PK ", ImageGUID" T50 ", UserGUID" T50 ", kvPassword" T50 ", ReceiverName" T255
     ", ReceiverEMail" T255 ", IsRead INTEGER DEFAULT 0, kvCreated DATETIME" NOW ", kvMessage TEXT" NC
     ", AskConfirm INTEGER DEFAULT 1," FK("kvImageCard_Image", "ImageGUID", "kvCatalogItem (GUID)") ","
     FK("kvImageCard_User", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvImageSubscription",
     "CREATE TABLE kvImageSubscription (" GUID_PK ", ImageGUID" T50 ", UserGUID" T50 ", kvCreated DATETIME" NOW ","
     FK("kvImageSubscr_Image", "ImageGUID", "kvCatalogItem (GUID)") ","
     FK("kvImageSubscr_User", "UserGUID", "kvUser (GUID)") ")"},
    {"Schema.kvImageXMP",
     "CREATE TABLE kvImageXMP (" GUID_PK ", ImageGUID" T50 ", XMP_Property" T50 " DEFAULT '', XMP_Value TEXT" NC
     " DEFAULT ''," FK("CatalogItem_XMP", "ImageGUID", "kvCatalogItem (GUID)") ")"},
    // Indexes of the base tables.
    {"Schema.kvCatalogItem_idxFileName",
     "CREATE UNIQUE INDEX kvCatalogItem_idxFileName ON kvCatalogItem (FileName, MediumType, MediumName, MediumSerial)"},
    {"Schema.kvCatalogItem_UserGUID", "CREATE INDEX kvCatalogItem_UserGUID ON kvCatalogItem (UserGUID)"},
    {"Schema.kvCatalogItem_idxMedium",
     "CREATE INDEX kvCatalogItem_idxMedium ON kvCatalogItem (MediumType, MediumName, MediumSerial)"},
    {"Schema.kvCatalogItem_AutoCatalog", "CREATE INDEX kvCatalogItem_AutoCatalog ON kvCatalogItem (AutoCataloged)"},
    {"Schema.idxItemCreated", "CREATE INDEX idxItemCreated ON kvCatalogItem (kvCreated)"},
    {"Schema.idxItemCreated2", "CREATE INDEX idxItemCreated2 ON kvCatalogItem (UserGUID, kvCreated)"},
    {"Schema.idxItemCounter", "CREATE INDEX idxItemCounter ON kvCatalogItem (kvCounter)"},
    {"Schema.idxCatItemUserGUID", "CREATE INDEX idxCatItemUserGUID ON kvCatalogItem (UserGUID)"},
    {"Schema.idxCatItemGUIDUserGUID", "CREATE INDEX idxCatItemGUIDUserGUID ON kvCatalogItem (GUID, UserGUID)"},
    {"Schema.idxCatItemCreated", "CREATE INDEX idxCatItemCreated ON kvCatalogItem (kvCreated)"},
    {"Schema.idxCatItemMarked", "CREATE INDEX idxCatItemMarked ON kvCatalogItem (kvMarked)"},
    {"Schema.kvCatalogItem_idxRating", "CREATE INDEX kvCatalogItem_idxRating ON kvCatalogItem (Rating)"},
    {"Schema.kvProp_GUID_VALUE", "CREATE INDEX kvProp_GUID_VALUE ON kvProp (GUID, PropValue)"},
    {"Schema.idxPropUserGUID", "CREATE INDEX idxPropUserGUID ON kvProp (UserGUID)"},
    {"Schema.idxPropValue", "CREATE INDEX idxPropValue ON kvProp (PropValue)"},
    {"Schema.idxPropName", "CREATE INDEX idxPropName ON kvProp (PropName)"},
    {"Schema.idxPropGUIDUserGUID", "CREATE INDEX idxPropGUIDUserGUID ON kvProp (GUID, UserGUID)"},
    {"Schema.idxPropCreate", "CREATE INDEX idxPropCreate ON kvProp (kvCreated)"},
    {"Schema.kvProp_idxParentGUID", "CREATE INDEX kvProp_idxParentGUID ON kvProp (ParentGUID)"},
    {"Schema.kvCatalogItemDefinition_idxGuidItemGuid",
     "CREATE UNIQUE INDEX kvCatalogItemDefinition_idxGuidItemGuid ON kvCatalogItemDefinition (GUID, CatalogItemGUID)"},
    {"Schema.kvCatalogItemDefinition_idxItemGuid",
     "CREATE INDEX kvCatalogItemDefinition_idxItemGuid ON kvCatalogItemDefinition (CatalogItemGUID)"},
    // Indexes of the other tables.
    {"Schema.idxGUID", "CREATE UNIQUE INDEX idxGUID ON kvCollectionInfo (GUID)"},
    {"Schema.idxSource", "CREATE UNIQUE INDEX idxSource ON kvCollectionInfo (CollectionSource)"},
    {"Schema.idxMediumNameType", "CREATE UNIQUE INDEX idxMediumNameType ON kvMediumInfo (MediumType, MediumName, MediumSerial)"},
    {"Schema.kvTempList_CLASSGUID_GUID", "CREATE UNIQUE INDEX kvTempList_CLASSGUID_GUID ON kvTempList (ClassGUID, GUID)"},
    {"Schema.kvTempList_CLASSGUID", "CREATE INDEX kvTempList_CLASSGUID ON kvTempList (ClassGUID)"},
    {"Schema.kvTempList_GUID", "CREATE INDEX kvTempList_GUID ON kvTempList (GUID)"},
    {"Schema.idxUserCreated", "CREATE INDEX idxUserCreated ON kvUser (kvCreated)"},
    {"Schema.idxUserUserType", "CREATE INDEX idxUserUserType ON kvUser (kvUserType)"},
    {"Schema.kvImageBoxUsage_BoxGUID", "CREATE INDEX kvImageBoxUsage_BoxGUID ON kvImageBoxUsage (BoxGUID)"},
    {"Schema.kvImageBoxUsage_UserGUID", "CREATE INDEX kvImageBoxUsage_UserGUID ON kvImageBoxUsage (UserGUID)"},
    {"Schema.kvImageVersion_FileName",
     "CREATE UNIQUE INDEX kvImageVersion_FileName ON kvImageVersion (FileName, MediumType, MediumName, MediumSerial)"},
    {"Schema.kvImageVersion_MainImageGUID", "CREATE INDEX kvImageVersion_MainImageGUID ON kvImageVersion (MainImageGUID)"},
    {"Schema.kvImageIPTC_idxImageGuid", "CREATE INDEX kvImageIPTC_idxImageGuid ON kvImageIPTC (ImageGUID)"},
    {"Schema.kvImageIPTC_idxIptcImageGUID_Tag",
     "CREATE UNIQUE INDEX kvImageIPTC_idxIptcImageGUID_Tag ON kvImageIPTC (ImageGUID, IPTC_TagName)"},
    {"Schema.kvUserProp_idxGuid", "CREATE INDEX kvUserProp_idxGuid ON kvUserProp (GUID)"},
    {"Schema.kvUserProp_idxUserGuid", "CREATE INDEX kvUserProp_idxUserGuid ON kvUserProp (UserGUID)"},
    {"Schema.kvUserProp_idxGuidUserGuid", "CREATE UNIQUE INDEX kvUserProp_idxGuidUserGuid ON kvUserProp (GUID, UserGUID)"},
    {"Schema.kvSyncImageIPTC_idxImageGuid", "CREATE INDEX kvSyncImageIPTC_idxImageGuid ON kvSyncImageIPTC (ImageGUID)"},
    {"Schema.idxImageModelUser", "CREATE INDEX idxImageModelUser ON kvImageModel (GUID, UserGUID)"},
    {"Schema.idxModelCreated", "CREATE INDEX idxModelCreated ON kvImageModel (kvCreated)"},
    {"Schema.idxImageGalleryModelOrder", "CREATE INDEX idxImageGalleryModelOrder ON kvImageGallery (ModelGUID, ModelOrder)"},
    {"Schema.idxGalleryCreated", "CREATE INDEX idxGalleryCreated ON kvImageGallery (kvCreated)"},
    {"Schema.idxImageCollectionParent", "CREATE INDEX idxImageCollectionParent ON kvImageCollection (ParentGUID)"},
    {"Schema.idxImageCollectionGallOrder",
     "CREATE INDEX idxImageCollectionGallOrder ON kvImageCollection (GalleryGUID, GalleryOrder)"},
    {"Schema.idxImageCollectionParentOrder",
     "CREATE INDEX idxImageCollectionParentOrder ON kvImageCollection (ParentGUID, ParentOrder)"},
    {"Schema.idxCollectionCreated", "CREATE INDEX idxCollectionCreated ON kvImageCollection (kvCreated)"},
    {"Schema.idxImageColClose", "CREATE INDEX idxImageColClose ON kvImageCollection (kvClose)"},
    {"Schema.idxImageColEnd", "CREATE INDEX idxImageColEnd ON kvImageCollection (kvEnd)"},
    {"Schema.idxImageColOpen", "CREATE INDEX idxImageColOpen ON kvImageCollection (kvOpen)"},
    {"Schema.idxImageCollectionGUIDProt", "CREATE INDEX idxImageCollectionGUIDProt ON kvImageCollection (GUID, UDF1)"},
    {"Schema.idxImageCollectionProt", "CREATE INDEX idxImageCollectionProt ON kvImageCollection (UDF1, kvCreated)"},
    {"Schema.kvImageCollectionItem_idxGuidItemGuid",
     "CREATE UNIQUE INDEX kvImageCollectionItem_idxGuidItemGuid ON kvImageCollectionItem (GUID, ItemGUID)"},
    {"Schema.idxImageCollItemCollOrder",
     "CREATE INDEX idxImageCollItemCollOrder ON kvImageCollectionItem (GUID, CollectionOrder)"},
    {"Schema.idxColItemGUID", "CREATE INDEX idxColItemGUID ON kvImageCollectionItem (GUID)"},
    {"Schema.idxColItemItemGUID", "CREATE INDEX idxColItemItemGUID ON kvImageCollectionItem (ItemGUID)"},
    {"Schema.idxCommentUser", "CREATE INDEX idxCommentUser ON kvImageComment (UserGUID)"},
    {"Schema.idxCommentMoment", "CREATE INDEX idxCommentMoment ON kvImageComment (kvMoment)"},
    {"Schema.idxCommentUserMoment", "CREATE INDEX idxCommentUserMoment ON kvImageComment (UserGUID, kvMoment)"},
    {"Schema.idxCommentImageMoment", "CREATE INDEX idxCommentImageMoment ON kvImageComment (ImageGUID, kvMoment)"},
    {"Schema.idxCommentUserImage", "CREATE INDEX idxCommentUserImage ON kvImageComment (UserGUID, ImageGUID)"},
    {"Schema.idxUserImageFavorite", "CREATE UNIQUE INDEX idxUserImageFavorite ON kvUserFavorite (UserGUID, ImageGUID)"},
    {"Schema.idxUserFavoImageGUID", "CREATE INDEX idxUserFavoImageGUID ON kvUserFavorite (ImageGUID)"},
    {"Schema.idxScoreContest", "CREATE INDEX idxScoreContest ON kvImageScore (ContestGUID, ImageGUID)"},
    {"Schema.idxScoreUser", "CREATE INDEX idxScoreUser ON kvImageScore (UserGUID)"},
    {"Schema.idxScoreMoment", "CREATE INDEX idxScoreMoment ON kvImageScore (kvMoment)"},
    {"Schema.idxScoreUserMoment", "CREATE INDEX idxScoreUserMoment ON kvImageScore (UserGUID, kvMoment)"},
    {"Schema.idxScoreImageMoment", "CREATE INDEX idxScoreImageMoment ON kvImageScore (ImageGUID, kvMoment)"},
    {"Schema.idxScoreUserImage", "CREATE INDEX idxScoreUserImage ON kvImageScore (UserGUID, ContestGUID, ImageGUID)"},
    {"Schema.idxUserUserUser", "CREATE INDEX idxUserUserUser ON kvUserUser (UserGUID)"},
    {"Schema.idxUserUserUsers", "CREATE INDEX idxUserUserUsers ON kvUserUser (UserGUID, UserGUID2)"},
    {"Schema.idxUserUserUsers2", "CREATE INDEX idxUserUserUsers2 ON kvUserUser (UserGUID2, UserGUID)"},
    {"Schema.idxUserUsageUser", "CREATE INDEX idxUserUsageUser ON kvUserUsage (UserGUID)"},
    {"Schema.idxUserUsageUserPeriod", "CREATE INDEX idxUserUsageUserPeriod ON kvUserUsage (UserGUID, kvPeriod)"},
    {"Schema.idxUserUsagePeriod", "CREATE INDEX idxUserUsagePeriod ON kvUserUsage (kvPeriod)"},
    {"Schema.idxImageCardUser", "CREATE INDEX idxImageCardUser ON kvImageCard (UserGUID)"},
    {"Schema.idxImageCardImage", "CREATE INDEX idxImageCardImage ON kvImageCard (ImageGUID)"},
    {"Schema.idxImageCardReadCreated", "CREATE INDEX idxImageCardReadCreated ON kvImageCard (IsRead, kvCreated)"},
    {"Schema.idxImageCardCreated", "CREATE INDEX idxImageCardCreated ON kvImageCard (kvCreated)"},
    {"Schema.idxImageSubscription", "CREATE INDEX idxImageSubscription ON kvImageSubscription (UserGUID)"},
    {"Schema.idxImageSubscriptionImage", "CREATE INDEX idxImageSubscriptionImage ON kvImageSubscription (ImageGUID)"},
    {"Schema.kvImageXMP_idxImageGuid", "CREATE INDEX kvImageXMP_idxImageGuid ON kvImageXMP (ImageGUID)"},
    {"Schema.kvImageXMP_idxXmpImageGUID_Tag",
     "CREATE UNIQUE INDEX kvImageXMP_idxXmpImageGUID_Tag ON kvImageXMP (ImageGUID, XMP_Property)"},
    {"Schema.VersionRow", "INSERT INTO kvVersionInfo (VersionNr) VALUES (2662)"},

    // ---- The text dump and its restore (the 24 tables of the dump, in its order) ----
    // The catalogue's own columns of a table, in the order "SELECT *" gives them.
    {"Dump.Columns", "SELECT name, type FROM pragma_table_info(:ATable) ORDER BY cid"},
    DUMP_TABLE(kvUser), DUMP_TABLE(kvPropCategory), DUMP_TABLE(kvImageModel), DUMP_TABLE(kvImageGallery),
    DUMP_TABLE(kvImageCollection), DUMP_TABLE(kvCatalogItem), DUMP_TABLE(kvProp), DUMP_TABLE(kvCatalogItemDefinition),
    DUMP_TABLE(kvImageBox), DUMP_TABLE(kvImageBoxUsage), DUMP_TABLE(kvImageCard), DUMP_TABLE(kvImageCollectionItem),
    DUMP_TABLE(kvImageComment), DUMP_TABLE(kvImageIPTC), DUMP_TABLE(kvImageScore), DUMP_TABLE(kvImageSubscription),
    DUMP_TABLE(kvImageVersion), DUMP_TABLE(kvImageXMP), DUMP_TABLE(kvMediumInfo), DUMP_TABLE(kvUserFavorite),
    DUMP_TABLE(kvUserProp), DUMP_TABLE(kvUserUsage), DUMP_TABLE(kvUserUser), DUMP_TABLE(kvCollectionInfo),
    // Rows whose parent row is missing are found once every row is in, and then left out.
    {"Restore.DeferForeignKeys", "PRAGMA defer_foreign_keys = ON"},
    {"Restore.ImmediateForeignKeys", "PRAGMA defer_foreign_keys = OFF"},
    {"Restore.ForeignKeyCheck", "PRAGMA foreign_key_check"},
    // Whether a label lies deeper than :AMaxDepth below the labels whose parent is no label (a category).
    {"Restore.LabelTooDeep",
     "WITH RECURSIVE tree(GUID, Depth) AS (SELECT GUID, 1 FROM kvProp WHERE ParentGUID IS NULL OR ParentGUID NOT IN"
     " (SELECT GUID FROM kvProp) UNION ALL SELECT p.GUID, t.Depth + 1 FROM kvProp p JOIN tree t ON p.ParentGUID ="
     " t.GUID WHERE t.Depth <= :AMaxDepth) SELECT count(*) AS NrCount FROM tree WHERE Depth > :AMaxDepth"},

    // The first label (in the order written) that no walk from a category or a top label reaches.
    {"Restore.LabelInCircle",
     "WITH RECURSIVE tree(GUID, Depth) AS (SELECT GUID, 1 FROM kvProp WHERE ParentGUID IS NULL OR ParentGUID NOT IN"
     " (SELECT GUID FROM kvProp) UNION ALL SELECT p.GUID, t.Depth + 1 FROM kvProp p JOIN tree t ON p.ParentGUID ="
     " t.GUID WHERE t.Depth <= :AMaxDepth) SELECT GUID FROM kvProp WHERE GUID NOT IN (SELECT GUID FROM tree)"
     " ORDER BY rowid LIMIT 1"},

    // ---- Compaction: the file taken for this connection alone, copied whole into a new file and checked ----
    {"Compact.LockExclusive", "PRAGMA locking_mode = EXCLUSIVE"},
    {"Compact.Begin", "BEGIN EXCLUSIVE"},
    {"Compact.Checkpoint", "PRAGMA wal_checkpoint(TRUNCATE)"},
    {"Compact.VacuumInto", "VACUUM INTO :ATarget"},
    {"Compact.IntegrityCheck", "PRAGMA integrity_check"},
    {"Compact.JournalDelete", "PRAGMA journal_mode = DELETE"},

    // ---- The query datasets ----
    {"dsFilesName", ITEM_COLUMNS " WHERE " ITEM_MEDIUM_KEY},
    {"dsAutoFilesName", ITEM_COLUMNS " WHERE " ITEM_MEDIUM_KEY},
    {"dsFilesGUID", ITEM_COLUMNS " WHERE GUID = :AGUID"},
    {"dsFilesFileName", ITEM_COLUMNS " WHERE FileName = :AFileName"},
    {"dsFilesAll", ITEM_COLUMNS},
    {"dsFilesMedium", ITEM_COLUMNS " WHERE " ITEM_MEDIUM},
    {"dsFilesMedia",
     "SELECT DISTINCT MediumName, MediumSerial, MediumType FROM kvCatalogItem WHERE MediumType <> '0' ORDER BY MediumName"},
    // The rows below a folder: a range on the file-name index, so that file names compare exactly.
    {"dsFilesFolder", ITEM_COLUMNS " WHERE " BELOW_FOLDER " ORDER BY FileName"},
    {"dsFilesNameAutoState", ITEM_COLUMNS " WHERE AutoCataloged = :AState"},
    {"dsFilesNoProp",
     ITEM_COLUMNS " WHERE UserGUID = :AUserGUID AND NOT EXISTS (SELECT 1 FROM kvCatalogItemDefinition d"
     " JOIN kvProp p ON p.GUID = d.GUID WHERE d.CatalogItemGUID = kvCatalogItem.GUID AND " USER_LABEL("p") ")"},
    {"dsItemDefRating", ITEM_COLUMNS " WHERE Rating = :ARating"},
    {"dsItemDefProp",
     "SELECT i.* FROM kvCatalogItem i JOIN kvCatalogItemDefinition d ON d.CatalogItemGUID = i.GUID WHERE d.GUID = :APropGUID"},
    // Links to labels without a row (left by older dumps) are not read.
    {"dsItemDefItem",
     "SELECT d.* FROM kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID WHERE d.CatalogItemGUID = :AItemGUID"
     " ORDER BY d.rowid"},
    {"dsItemDefItemProp",
     "SELECT * FROM kvCatalogItemDefinition WHERE GUID = :APropGUID AND CatalogItemGUID = :AItemGUID"},
    {"dsItemDefProps",
     "SELECT p.* FROM kvProp p JOIN kvCatalogItemDefinition d ON d.GUID = p.GUID"
     " WHERE d.CatalogItemGUID = :AItemGUID AND IFNULL(p.PropValue, '') <> :ANoPropValue ORDER BY d.rowid"},
    {"dsFileIsPropped",
     "SELECT count(*) AS NrCount FROM kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID"
     " WHERE d.CatalogItemGUID = :AItemGUID AND " USER_LABEL("p")},
    {"dsFileIsProppedUnconditional",
     "SELECT count(*) AS NrCount FROM kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID"
     " WHERE d.CatalogItemGUID = :AItemGUID"},
    {"dsPropIsPropped",
     "SELECT count(*) AS NrCount FROM kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID"
     " WHERE d.GUID = :APropGUID AND " USER_LABEL("p")},
    {"dsProp", "SELECT * FROM kvProp WHERE ParentGUID = :AParentGUID AND GUID = :AGUID"},
    {"dsPropGUID", "SELECT * FROM kvProp WHERE GUID = :AGUID"},
    // By the name's index: the parent's would walk every label of the parent for each look-up (thousands of
    // keywords under one category); "+" keeps the parent's collation and only bars its index.
    {"dsPropName", "SELECT * FROM kvProp WHERE +ParentGUID = :AParentGUID AND PropName = :AName"},
    {"dsPropParentGUID", "SELECT * FROM kvProp WHERE ParentGUID = :AParentGUID ORDER BY PropName"},
    {"dsPropAll", "SELECT * FROM kvProp"},
    {"dsQuickProps", "SELECT * FROM kvProp WHERE Quick = :AQuick"},
    {"dsProps", "SELECT * FROM kvPropCategory WHERE GUID = :AGUID"},
    {"dsPropsAll", "SELECT * FROM kvPropCategory"},
    {"dsVersionNr", "SELECT VersionNr FROM kvVersionInfo"},
    {"dsUser", "SELECT * FROM kvUser WHERE GUID = :AGUID"},
    {"dsAllUsers", "SELECT * FROM kvUser ORDER BY rowid"},
    {"dsUserProps",
     "SELECT p.*, u.ExpirationDate FROM kvUserProp u JOIN kvProp p ON p.GUID = u.GUID WHERE u.UserGUID = :AGUID"
     " ORDER BY u.rowid"},
    {"dsAllUserProps", "SELECT * FROM kvUserProp"},
    {"dsUserProp", "SELECT * FROM kvUserProp WHERE GUID = :AGUID AND UserGUID = :AUserGUID"},
    {"dsFileVersions", VERSION_ROWS " WHERE MainImageGUID = :AMainImageGUID ORDER BY DateCreated, rowid"},
    {"dsFileVersion", VERSION_ROWS " WHERE " MEDIUM_KEY},
    {"dsFileVersionInMain", VERSION_ROWS " WHERE MainImageGUID = :AMainGUID AND " MEDIUM_KEY},
    {"dsFileVersionFileName", VERSION_ROWS " WHERE FileName = :AFileName"},
    {"dsFileVersionGUID", VERSION_ROWS " WHERE GUID = :AGuid"},
    {"dsFileVersionsAll", VERSION_ROWS},
    {"dsFileMainVersion",
     "SELECT i.* FROM kvCatalogItem i JOIN kvImageVersion v ON v.MainImageGUID = i.GUID"
     " WHERE v.FileName = :AFileName AND v.MediumType = :AMediumType AND v.MediumName = :AMediumName"
     " AND v.MediumSerial = :AMediumSerial"},
    {"dsIPTCForItem", "SELECT * FROM kvImageIPTC WHERE ImageGUID = :AGUID"},
    {"dsIPTCTagForItem", "SELECT * FROM kvImageIPTC WHERE ImageGUID = :AGUID AND IPTC_TagName = :ATagName"},
    {"dsXMPForItem", "SELECT * FROM kvImageXMP WHERE ImageGUID = :AGUID"},
    {"dsXMPTagForItem", "SELECT * FROM kvImageXMP WHERE ImageGUID = :AGUID AND XMP_Property = :AProperty"},
    {"dsSyncIPTC", "SELECT * FROM kvSyncImageIPTC ORDER BY RequestMoment"},
    {"dsTempListClass", "SELECT ClassGUID, GUID FROM kvTempList WHERE ClassGUID = :AGUID"},
    {"dsCollectionSource", "SELECT * FROM kvCollectionInfo WHERE CollectionSource = :ASource"},
    {"dsMediumInfo",
     "SELECT * FROM kvMediumInfo WHERE MediumType = :AMediumType AND MediumName = :AMediumName"
     " AND MediumSerial = :AMediumSerial"},
    {"dsAllMedia", "SELECT * FROM kvMediumInfo ORDER BY AlternateName"},
    {"dsImageModel", "SELECT * FROM kvImageModel WHERE GUID = :AGUID AND UserGUID = :AUserGUID"},
    {"dsAllImageModels", "SELECT * FROM kvImageModel WHERE UserGUID = :AUserGUID ORDER BY ModelName, kvCreated"},
    {"dsImageGallery", "SELECT * FROM kvImageGallery WHERE GUID = :AGUID"},
    {"dsModelGalleries", "SELECT * FROM kvImageGallery WHERE ModelGUID = :AGUID ORDER BY ModelOrder"},
    {"dsImageCollection", "SELECT * FROM kvImageCollection WHERE GUID = :AGUID"},
    {"dsSubCollections", "SELECT * FROM kvImageCollection WHERE ParentGUID = :AGUID ORDER BY ParentGUID, ParentOrder"},
    {"dsGalleryCollections",
     "SELECT * FROM kvImageCollection WHERE GalleryGUID = :AGUID AND (ParentGUID IS NULL OR ParentGUID = '')"
     " ORDER BY GalleryGUID, GalleryOrder"},
    {"dsImageCollectionItem", "SELECT * FROM kvImageCollectionItem WHERE GUID = :ACollGUID AND ItemGUID = :AItemGUID"},
    {"dsCollectionItems",
     "SELECT i.*, c.HotItem FROM kvImageCollectionItem c JOIN kvCatalogItem i ON i.GUID = c.ItemGUID"
     " WHERE c.GUID = :ACollGUID ORDER BY c.CollectionOrder"},
    {"dsCollectionHotItem",
     "SELECT i.*, c.HotItem FROM kvImageCollectionItem c JOIN kvCatalogItem i ON i.GUID = c.ItemGUID"
     " WHERE c.GUID = :ACollGUID ORDER BY c.HotItem DESC, i.kvCreated, i.rowid LIMIT 1"},
    {"dsCollectionItemImage",
     "SELECT i.*, c.HotItem FROM kvImageCollectionItem c JOIN kvCatalogItem i ON i.GUID = c.ItemGUID"
     " WHERE c.GUID = :ACollGUID AND c.ItemGUID = :AItemGUID LIMIT 1"},
    {"dsCollectionHotItems",
     "SELECT i.*, c.HotItem FROM kvImageCollectionItem c JOIN kvCatalogItem i ON i.GUID = c.ItemGUID"
     " WHERE c.GUID = :ACollGUID AND c.HotItem = 1"},
    {"dsItemCollections",
     "SELECT l.* FROM kvImageCollection l JOIN kvImageCollectionItem c ON c.GUID = l.GUID WHERE c.ItemGUID = :AItemGUID"},

    // ---- The data module's writing statements ----
    {"Version.Update", "UPDATE kvVersionInfo SET VersionNr = :AVersion"},
    {"User.InsertAdministrator",
     "INSERT INTO kvUser (GUID, kvUserName, kvPassword, FullUserName, DefaultShare, CatalogOwner)"
     " VALUES (:AGUID, 'Admin', NULL, 'Tamsor Administrator', '', 1000)"},
    {"User.UpdatePassword", "UPDATE kvUser SET kvPassword = :APassword WHERE GUID = :AGUID"},
    {"UserProp.Insert", "INSERT INTO kvUserProp (GUID, UserGUID, ExpirationDate) VALUES (:AGUID, :AUserGUID, :AExpirationDate)"},
    {"UserProp.UpdateExpiration",
     "UPDATE kvUserProp SET ExpirationDate = :AExpirationDate WHERE GUID = :AGUID AND UserGUID = :AUserGUID"},
    {"PropCategory.Insert", "INSERT INTO kvPropCategory (GUID, CategoryName, IsPrivate) VALUES (:AGUID, :AName, :AIsPrivate)"},
    {"UserProp.Delete", "DELETE FROM kvUserProp WHERE GUID = :AGUID AND UserGUID = :AUserGUID"},
    {"PropCategory.Update", "UPDATE kvPropCategory SET CategoryName = :AName, IsPrivate = :AIsPrivate WHERE GUID = :AGUID"},
    {"PropCategory.Named", "SELECT * FROM kvPropCategory WHERE CategoryName = :AName ORDER BY rowid LIMIT 1"},

    // ---- Item rows ----
    {"Item.Insert",
     "INSERT INTO kvCatalogItem (GUID, UserGUID, AutoCataloged, FileName, DateTimeStamp, FileSize, FileStamp, Rating,"
     " MediumType, MediumName, MediumSerial, ImageName, ImageDescription, UDF1, UDF2, UDF3, UDF4, UDF5, LastUpdate)"
     " VALUES (:AGUID, :AUserGUID, :AAuto, :AFileName, :ADateTimeStamp, :AFileSize, :AFileStamp, :ARating,"
     " :AMediumType, :AMediumName, :AMediumSerial, :AImageName, :AImageDescription, :AUDF1, :AUDF2, :AUDF3, :AUDF4,"
     " :AUDF5, :ALastUpdate)"},
    {"Item.Update", "UPDATE kvCatalogItem SET " ITEM_VALUES " WHERE GUID = :AGUID"},
    {"Item.SetMediumSerial", "UPDATE OR IGNORE kvCatalogItem SET MediumSerial = :AMediumSerial WHERE GUID = :AGUID"},
    {"Item.UpdateFileFacts", "UPDATE kvCatalogItem SET DateTimeStamp = :ADateTimeStamp, FileSize = :AFileSize,"
                             " FileStamp = :AFileStamp, LastUpdate = :ALastUpdate WHERE GUID = :AGUID"},
    {"Item.Delete", "DELETE FROM kvCatalogItem WHERE GUID = :AGUID"},
    {"Item.Total", "SELECT count(*) AS NrTotal FROM kvCatalogItem"},
    {"Item.Exists", "SELECT count(1) AS NrCount FROM kvCatalogItem WHERE GUID = :AGUID"},
    {"Item.SetAutoCataloged", "UPDATE kvCatalogItem SET AutoCataloged = :AState WHERE " ITEM_MEDIUM_KEY},
    {"Catalog.DeleteLinks", "DELETE FROM kvCatalogItemDefinition"},
    {"Catalog.DeleteItems", "DELETE FROM kvCatalogItem"},
    {"Catalog.DeleteProps", "DELETE FROM kvProp"},
    {"Catalog.DeleteModels", "DELETE FROM kvImageModel"},

    // ---- Version rows ----
    {"ImageVersion.Insert",
     "INSERT INTO kvImageVersion (GUID, MainImageGUID, DateCreated, VersionName, FileName, MediumType, MediumName,"
     " MediumSerial, FileSize, FileStamp, kvPlaceHolder) VALUES (:AGUID, :AMainImageGUID, :ADateCreated, :AVersionName,"
     " :AFileName, :AMediumType, :AMediumName, :AMediumSerial, :AFileSize, :AFileStamp, :APlaceHolder)"},
    // A NULL main item keeps the row's own.
    {"ImageVersion.Update",
     "UPDATE kvImageVersion SET MainImageGUID = IFNULL(:AMainImageGUID, MainImageGUID), DateCreated = :ADateCreated,"
     " VersionName = :AVersionName, FileName = :AFileName, MediumType = :AMediumType, MediumName = :AMediumName,"
     " MediumSerial = :AMediumSerial, FileSize = :AFileSize, FileStamp = :AFileStamp, kvPlaceHolder = :APlaceHolder"
     " WHERE GUID = :AGUID"},
    {"ImageVersion.SetPlaceHolder", "UPDATE kvImageVersion SET kvPlaceHolder = :APlaceHolder WHERE GUID = :AGUID"},
    {"ImageVersion.DeleteOfFile", "DELETE FROM kvImageVersion WHERE " MEDIUM_KEY},
    {"ImageVersion.DeleteOfMain", "DELETE FROM kvImageVersion WHERE MainImageGUID = :AMainImageGUID"},
    // An absorbed item's memberships go to the main item; one the main item has already stays behind and goes
    // with the absorbed item's row.
    {"CollectionItem.Repoint",
     "UPDATE OR IGNORE kvImageCollectionItem SET ItemGUID = :AMainGUID WHERE ItemGUID = :AItemGUID"},

    // ---- Labels ----
    {"Prop.Insert",
     "INSERT INTO kvProp (GUID, ParentGUID, PropName, PropValue, Quick, UserGUID)"
     " VALUES (:AGUID, :AParentGUID, :AName, :AValue, :AQuick, :AUserGUID)"},
    {"Prop.Update",
     "UPDATE kvProp SET ParentGUID = :AParentGUID, PropName = :AName, PropValue = :AValue, Quick = :AQuick WHERE GUID = :AGUID"},
    {"Prop.CountSubs", "SELECT count(1) AS NrSubs FROM kvProp WHERE ParentGUID = :AGUID"},
    {"Prop.AllAuto", "SELECT * FROM kvProp WHERE PropValue = 'A'"},
    // The labels below :AGUID depth first, each before its children, children by name; a label met again on
    // its own path (a damaged tree) is not followed.
    {"Prop.Descendants",
     "WITH RECURSIVE tree(GUID, Depth, Name, Path) AS (SELECT GUID, 1, PropName, '|' || upper(:AGUID) || '|' ||"
     " upper(GUID) || '|' FROM kvProp WHERE ParentGUID = :AGUID AND GUID <> :AGUID UNION ALL SELECT p.GUID,"
     " t.Depth + 1, p.PropName, t.Path || upper(p.GUID) || '|' FROM kvProp p JOIN tree t ON p.ParentGUID = t.GUID"
     " WHERE instr(t.Path, '|' || upper(p.GUID) || '|') = 0 AND t.Depth <= :AMaxDepth ORDER BY 2 DESC,"
     " 3 COLLATE NOCASE, 1) SELECT GUID, Depth FROM tree"},
    // The parents of :AGUID from the nearest upwards, the category GUID of the top label last.
    {"Prop.Ancestors",
     "WITH RECURSIVE up(GUID, Depth, Path) AS (SELECT ParentGUID, 1, '|' || upper(GUID) || '|' FROM kvProp"
     " WHERE GUID = :AGUID UNION ALL SELECT p.ParentGUID, u.Depth + 1, u.Path || upper(p.GUID) || '|' FROM kvProp p"
     " JOIN up u ON p.GUID = u.GUID WHERE instr(u.Path, '|' || upper(p.GUID) || '|') = 0 AND u.Depth <= :AMaxDepth)"
     " SELECT GUID, Depth FROM up WHERE IFNULL(GUID, '') <> '' ORDER BY Depth"},
    // A label with everything below it: the items it leaves (into a temporary list), its links, its rows.
    {"Prop.ListSubtreeItems",
     LABEL_TREE "INSERT OR IGNORE INTO kvTempList (ClassGUID, GUID) SELECT DISTINCT :AListGUID, d.CatalogItemGUID"
     " FROM kvCatalogItemDefinition d WHERE d.GUID" IN_TREE},
    {"Prop.DeleteSubtreeLinks", LABEL_TREE "DELETE FROM kvCatalogItemDefinition WHERE GUID" IN_TREE},
    {"Prop.DeleteSubtree", LABEL_TREE "DELETE FROM kvProp WHERE GUID" IN_TREE},

    // ---- Links of labels to items (a link is written only between an item row and a label row) ----
    {"Link.Insert",
     "INSERT OR IGNORE INTO kvCatalogItemDefinition (GUID, CatalogItemGUID) SELECT p.GUID, i.GUID FROM kvProp p,"
     " kvCatalogItem i WHERE p.GUID = :APropGUID AND i.GUID = :AItemGUID"},
    {"Link.Delete", "DELETE FROM kvCatalogItemDefinition WHERE GUID = :APropGUID AND CatalogItemGUID = :AItemGUID"},
    {"Link.Count",
     "SELECT count(1) AS NrCount FROM kvCatalogItemDefinition WHERE GUID = :APropGUID AND CatalogItemGUID = :AItemGUID"},
    {"Link.DeleteOfItem", "DELETE FROM kvCatalogItemDefinition WHERE CatalogItemGUID = :AItemGUID"},
    {"Link.DeleteUserOfItem",
     "DELETE FROM kvCatalogItemDefinition WHERE CatalogItemGUID = :AItemGUID AND GUID IN (SELECT p.GUID FROM kvProp p"
     " WHERE " USER_LABEL("p") ")"},

    // ---- Temporary item lists and the bulk links over them ----
    {"TempList.Store",
     "INSERT OR IGNORE INTO kvTempList (ClassGUID, GUID) SELECT :AListGUID, value FROM json_each(:AGUIDs) ORDER BY key"},
    {"TempList.Remove", "DELETE FROM kvTempList WHERE ClassGUID = :AListGUID"},
    {"Bulk.DeleteLinks", "DELETE FROM kvCatalogItemDefinition WHERE GUID = :APropGUID AND CatalogItemGUID" IN_LIST},
    {"Bulk.AddLinks",
     "INSERT OR IGNORE INTO kvCatalogItemDefinition (GUID, CatalogItemGUID) SELECT p.GUID, i.GUID FROM kvTempList t"
     " JOIN kvCatalogItem i ON i.GUID = t.GUID JOIN kvProp p ON p.GUID = :APropGUID WHERE t.ClassGUID = :AListGUID"},
    // The marker for every listed item left without a user label and without the marker.
    {"Bulk.LinkMarker",
     "INSERT OR IGNORE INTO kvCatalogItemDefinition (GUID, CatalogItemGUID) SELECT m.GUID, i.GUID FROM kvTempList t"
     " JOIN kvCatalogItem i ON i.GUID = t.GUID JOIN kvProp m ON m.GUID = :AMarkerGUID WHERE t.ClassGUID = :AListGUID"
     " AND NOT EXISTS (SELECT 1 FROM kvCatalogItemDefinition d JOIN kvProp p ON p.GUID = d.GUID"
     " WHERE d.CatalogItemGUID = i.GUID AND (" USER_LABEL("p") " OR p.GUID = m.GUID))"},

    // ---- Items of a label (with its descendants while :ADescendants is 1) ----
    {"Enum.PhotosForProp",
     LABEL_TREE_IF "SELECT i.* FROM kvCatalogItem i WHERE i.GUID IN (SELECT d.CatalogItemGUID FROM"
     " kvCatalogItemDefinition d WHERE d.GUID" IN_TREE ") AND (:AUserGUID = '' OR i.UserGUID = :AUserGUID)"
     " ORDER BY i.rowid"},
    {"Count.PhotosForProp",
     LABEL_TREE_IF "SELECT count(1) AS NrCount FROM (SELECT DISTINCT d.CatalogItemGUID FROM kvCatalogItemDefinition d"
     " JOIN kvCatalogItem i ON i.GUID = d.CatalogItemGUID WHERE d.GUID" IN_TREE
     " AND (:AUserGUID = '' OR i.UserGUID = :AUserGUID))"},
    // The items of a user (every user while :AUserGUID is empty) without a link to a user label.
    {"Enum.ItemsWithoutUserLabel", ITEM_COLUMNS " WHERE " WITHOUT_USER_LABEL " ORDER BY rowid"},
    {"Count.ItemsWithoutUserLabel", "SELECT count(1) AS NrCount FROM kvCatalogItem WHERE " WITHOUT_USER_LABEL},
    {"Count.PhotosForPropInList",
     "SELECT count(1) AS NrCount FROM kvCatalogItem i, kvCatalogItemDefinition d, kvTempList t"
     " WHERE i.GUID = d.CatalogItemGUID AND (:AUserGUID = '' OR i.UserGUID = :AUserGUID) AND d.GUID = :APropGUID"
     " AND t.ClassGUID = :AListGUID AND t.GUID = d.CatalogItemGUID"},

    // ---- Counts and searches ----
    {"Count.Rating", "SELECT count(1) AS NrCount FROM kvCatalogItem WHERE Rating = :ARating"},
    // Labels by a comparison of their names, in table order, at most :ALimit (-1: no limit).
    {"Label.FindByName",
     "SELECT * FROM kvProp WHERE " COMPARE("PropName", ":AKind", ":AValue") " ORDER BY rowid LIMIT :ALimit"},
    // The same among the label :APropGUID (with every label below it while :ADescendants is 1), :AParentGUID
    // left out.
    {"Label.FindByNameBelow",
     LABEL_TREE_IF "SELECT * FROM kvProp WHERE GUID" IN_TREE " AND GUID <> :AParentGUID AND "
     COMPARE("PropName", ":AKind", ":AValue") " ORDER BY rowid LIMIT :ALimit"},
    // Items whose description or name (while :ADescriptions, :ANames is 1) matches one of the like patterns of
    // the JSON array :APatterns, whose file name matches one of them too while :AFiles is 1, within the period.
    {"Search.Description",
     "WITH w(Pattern) AS MATERIALIZED (SELECT value FROM json_each(:APatterns)) SELECT i.* FROM kvCatalogItem i"
     " WHERE (:AFiles = 0 OR EXISTS (SELECT 1 FROM w WHERE i.FileName LIKE w.Pattern ESCAPE '\\')) AND "
     IN_PERIOD("i.") " AND ((:ADescriptions = 0 AND :ANames = 0)"
     " OR (:ADescriptions = 1 AND EXISTS (SELECT 1 FROM w WHERE i.ImageDescription LIKE w.Pattern ESCAPE '\\'))"
     " OR (:ANames = 1 AND EXISTS (SELECT 1 FROM w WHERE i.ImageName LIKE w.Pattern ESCAPE '\\'))) ORDER BY i.rowid"},
    // Items whose stored XMP values meet the conditions of the JSON array :AConditions, each [group, comparison
    // kind, property, value or pattern]: the conditions of one group must all hold, and one group is enough
    // ("and" binds before "or"); within the period.
    {"Search.XMP",
     "WITH c(Grp, Kind, Prop, Val) AS MATERIALIZED (SELECT json_extract(value, '$[0]'), json_extract(value, '$[1]'),"
     " json_extract(value, '$[2]'), json_extract(value, '$[3]') FROM json_each(:AConditions))"
     " SELECT i.* FROM kvCatalogItem i WHERE " IN_PERIOD("i.") " AND EXISTS (SELECT 1 FROM c g WHERE NOT EXISTS"
     " (SELECT 1 FROM c WHERE c.Grp = g.Grp AND NOT EXISTS (SELECT 1 FROM kvImageXMP x WHERE x.ImageGUID = i.GUID"
     " AND x.XMP_Property = c.Prop AND " COMPARE("x.XMP_Value", "c.Kind", "c.Val") "))) ORDER BY i.rowid"},

    // ---- Media ----
    {"Medium.SetAlternateName",
     "UPDATE kvMediumInfo SET AlternateName = :AAlternateName WHERE MediumType = :AMediumType"
     " AND MediumName = :AMediumName AND MediumSerial = :AMediumSerial"},
    {"Medium.Insert",
     "INSERT INTO kvMediumInfo (MediumType, MediumName, MediumSerial, AlternateName)"
     " VALUES (:AMediumType, :AMediumName, :AMediumSerial, :AAlternateName)"},

    // ---- Folders. A rename marks the rows of the old folder first and then moves them, so that they never meet
    // each other on the way; a new name that another row holds fails the unique index ----
    {"Folder.MarkItems", "UPDATE kvCatalogItem SET FileName = char(1) || FileName WHERE " BELOW_FOLDER},
    {"Folder.MoveItems",
     "UPDATE kvCatalogItem SET FileName = :ANewPrefix || substr(FileName, length(:APrefix) + 2) WHERE "
     MARKED_BELOW_FOLDER},
    {"Folder.MarkVersions", "UPDATE kvImageVersion SET FileName = char(1) || FileName WHERE " BELOW_FOLDER},
    {"Folder.MoveVersions",
     "UPDATE kvImageVersion SET FileName = :ANewPrefix || substr(FileName, length(:APrefix) + 2) WHERE "
     MARKED_BELOW_FOLDER},
    {"Folder.DeleteItemLinks",
     "DELETE FROM kvCatalogItemDefinition WHERE CatalogItemGUID IN (SELECT GUID FROM kvCatalogItem WHERE "
     BELOW_FOLDER ")"},
    {"Folder.DeleteItems", "DELETE FROM kvCatalogItem WHERE " BELOW_FOLDER},
    {"Folder.DeleteVersions", "DELETE FROM kvImageVersion WHERE " BELOW_FOLDER},

    // ---- Stored image models, galleries and collections ----
    {"ImageModel.AnyUser", "SELECT GUID FROM kvImageModel WHERE GUID = :AGUID"},
    {"ImageModel.Insert",
     "INSERT INTO kvImageModel (GUID, UserGUID, ModelName, LastUsedTemplate, LastUsedFTPDir, LastUsedTargetDir)"
     " VALUES (:AGUID, :AUserGUID, :AName, :ATemplate, :AFTPDir, :ATargetDir)"},
    {"ImageModel.Update",
     "UPDATE kvImageModel SET ModelName = :AName, LastUsedTemplate = :ATemplate, LastUsedFTPDir = :AFTPDir,"
     " LastUsedTargetDir = :ATargetDir WHERE GUID = :AGUID AND UserGUID = :AUserGUID"},
    {"ImageModel.Delete", "DELETE FROM kvImageModel WHERE GUID = :AGUID AND UserGUID = :AUserGUID"},
    {"ImageGallery.Insert", "INSERT INTO kvImageGallery (GUID, ModelGUID) VALUES (:AGUID, :AModelGUID)"},
    {"ImageGallery.Update",
     "UPDATE kvImageGallery SET ModelGUID = :AModelGUID, GalleryName = :AName, ModelOrder = :AOrder,"
     " LastUsedTemplate = :ATemplate, LastUsedFTPDir = :AFTPDir, LastUsedTargetDir = :ATargetDir,"
     " LastOpenState = :AOpenState WHERE GUID = :AGUID"},
    {"ImageGallery.Delete", "DELETE FROM kvImageGallery WHERE GUID = :AGUID"},
    {"ImageCollection.Insert", "INSERT INTO kvImageCollection (GUID) VALUES (:AGUID)"},
    {"ImageCollection.Update",
     "UPDATE kvImageCollection SET GalleryGUID = :AGalleryGUID, ParentGUID = :AParentGUID, GalleryOrder = :AGalleryOrder,"
     " ParentOrder = :AParentOrder, CollectionName = :AName, CollectionDescription = :ADescription,"
     " CollectionSource = :ASource, Locked = :ALocked, Remark = :ARemark, UDF1 = :AUDF1, UDF2 = :AUDF2, UDF3 = :AUDF3,"
     " UDF4 = :AUDF4, UDF5 = :AUDF5, LastUsedTemplate = :ATemplate, LastUsedFTPDir = :AFTPDir,"
     " LastUsedTargetDir = :ATargetDir WHERE GUID = :AGUID"},
    {"ImageCollection.Delete", "DELETE FROM kvImageCollection WHERE GUID = :AGUID"},
    // A negative order keeps the membership's place; a new membership with one goes to the end.
    {"CollectionItem.Update",
     "UPDATE kvImageCollectionItem SET CollectionOrder = CASE WHEN :AOrder < 0 THEN CollectionOrder ELSE :AOrder END,"
     " HotItem = :AHot WHERE GUID = :ACollGUID AND ItemGUID = :AItemGUID"},
    {"CollectionItem.Insert",
     "INSERT INTO kvImageCollectionItem (GUID, ItemGUID, CollectionOrder, HotItem) SELECT :ACollGUID, :AItemGUID,"
     " CASE WHEN :AOrder < 0 THEN (SELECT IFNULL(MAX(CollectionOrder) + 1, 0) FROM kvImageCollectionItem"
     " WHERE GUID = :ACollGUID) ELSE :AOrder END, :AHot"},
    {"CollectionItem.ClearHot", "UPDATE kvImageCollectionItem SET HotItem = 0 WHERE GUID = :ACollGUID AND HotItem = 1"},
    {"CollectionItem.Delete", "DELETE FROM kvImageCollectionItem WHERE GUID = :ACollGUID AND ItemGUID = :AItemGUID"},
    {"CollectionInfo.Update",
     "UPDATE kvCollectionInfo SET CollectionName = :AName, CollectionDescription = :ADescription, LastSort = :ALastSort,"
     " LastSortOrder = :ALastSortOrder, ViewStyle = :AViewStyle WHERE CollectionSource = :ASource"},
    {"CollectionInfo.Insert",
     "INSERT INTO kvCollectionInfo (GUID, CollectionSource, CollectionName, CollectionDescription, LastSort,"
     " LastSortOrder, ViewStyle) VALUES (:AGUID, :ASource, :AName, :ADescription, :ALastSort, :ALastSortOrder,"
     " :AViewStyle)"},

    // ---- Stored IPTC and XMP values ----
    {"IPTC.Update",
     "UPDATE kvImageIPTC SET IPTC_TagName = :ATagName, IPTC_TagValue = :AValue, IPTC_MaxSize = :AMaxSize,"
     " IPTC_Description = :ADescription WHERE ImageGUID = :AImageGUID AND IPTC_TagName = :ATagName"},
    {"IPTC.Insert",
     "INSERT INTO kvImageIPTC (GUID, ImageGUID, IPTC_TagName, IPTC_TagValue, IPTC_MaxSize, IPTC_Description)"
     " VALUES (:AGUID, :AImageGUID, :ATagName, :AValue, :AMaxSize, :ADescription)"},
    {"SyncIPTC.Delete", "DELETE FROM kvSyncImageIPTC WHERE GUID = :AGUID"},
    {"XMP.Update",
     "UPDATE kvImageXMP SET XMP_Value = :AValue WHERE ImageGUID = :AImageGUID AND XMP_Property = :AProperty"},
    {"XMP.Insert",
     "INSERT INTO kvImageXMP (GUID, ImageGUID, XMP_Property, XMP_Value) VALUES (:AGUID, :AImageGUID, :AProperty,"
     " :AValue)"},
};

#undef NC
#undef T50
#undef T255
#undef NOW
#undef GUID_PK
#undef CASCADE
#undef FK
#undef UDFS
#undef MEDIUM_KEY
#undef WITHOUT_USER_LABEL
#undef ITEM_MEDIUM
#undef ITEM_MEDIUM_KEY
#undef ITEM_COLUMNS
#undef VERSION_ROWS
#undef USER_LABEL
#undef LABEL_TREE_IF
#undef LABEL_TREE
#undef IN_TREE
#undef IN_LIST
#undef ITEM_VALUES
#undef BELOW_FOLDER
#undef MARKED_BELOW_FOLDER
#undef COMPARE
#undef IN_PERIOD
#undef DUMP_TABLE

}  // namespace

// Hands out the table itself by reference, without a copy, so the entries come in the order
// written and include the schema, dump and query statements alike. The vector is constant and does
// not change after start-up, which lets several threads read it without a lock. A caller that
// walks it to do something with each text must allow for repeated texts and for statements that
// need a certain state: the VACUUM of Compact.VacuumInto, for one, is refused by SQLite inside a
// transaction.
const std::vector<TNamedStatement>& NamedStatements() { return Table; }

// Finds a statement by its exact name, letter case included: "dsProp" is found and "dsprop" is
// not. Names made by DUMP_TABLE work alike, since the macro turns its argument into text:
// DUMP_TABLE(kvUser) yields "Dump.kvUser", "Restore.Delete.kvUser" and "Restore.Count.kvUser", so
// a caller can put the name together from a prefix and a table name. Name must not be null, as
// strcmp has no defined result for it. The returned text belongs to the table and must not be
// freed or changed.
const char* StatementText(const char* Name)
{
    // Walks the entries from the start, so the cost grows with the position in the table and an
    // unknown name costs a full pass. Most comparisons end within a few characters, though names
    // with a common prefix such as "Schema." are compared beyond it. A caller that needs one
    // statement many times does better to keep the pointer, which stays the same from call to
    // call.
    for (const TNamedStatement& entry : Table)
        if (std::strcmp(entry.Name, Name) == 0) return entry.Text;
    // Null means that no entry has this name, a result that no real statement can give. The caller
    // has to test for it before making a std::string from the pointer, because building one from
    // null is undefined. A mistyped name shows up here at run time, not when compiling.
    return nullptr;
}

// Tells whether a text is exactly one of the table's statements. The comparison covers the whole
// text: "SELECT * FROM kvProp" is in the table, but the same words in small letters or with a
// space at the end are not. Parameters must still be in place as names, so a text in which :AGUID
// has been replaced by a value is rejected. The name of an entry, such as "dsPropAll", is not a
// text and gives false as well.
bool IsNamedStatementText(const QString& Text)
{
    // Built on the first call and kept for the rest of the run. The language guarantees that one
    // thread fills a local static while others wait, so a first call from several threads at once
    // needs no lock here. The set is a snapshot: should the first call come before the table above
    // has been initialised, it would stay empty and each later answer would be false. After the
    // first call, a check costs one hash look-up on average and no walk through the table.
    static const std::unordered_set<std::string> texts = [] {
        // The set owns std::string copies because the standard hash of a const char* works on the
        // address, not on the characters. With plain pointers, a text that arrives in other memory
        // would not be found, even if its characters were the same.
        std::unordered_set<std::string> all;
        // Equal texts merge here, so the set holds fewer elements than the table has entries.
        // Catalog.DeleteItems and Restore.Delete.kvCatalogItem, for example, both read "DELETE
        // FROM kvCatalogItem" and leave one element. A check by text can therefore not tell which
        // name was meant. New entries in the table are covered without a change here.
        for (const TNamedStatement& entry : Table) all.insert(entry.Text);
        // The local set is moved or built directly in the static variable, so the strings are not
        // copied a second time. From then on it is const, and later calls do nothing but read it.
        return all;
    }();
    // toStdString gives UTF-8, and the statements consist of ASCII characters, for which both
    // encodings have the same bytes; a text taken from the table and put into a QString is thus
    // found again. The length counts too, so a statement with something added behind an embedded
    // zero character does not pass. An empty text gives false, as no entry is empty. The count is
    // 0 or 1, because a set keeps an element once.
    return texts.count(Text.toStdString()) != 0;
}

// Lists what has to run, in this order, to turn an empty database into a catalogue: the tables,
// then their indexes, and last the row with the version number. The caller gets the SQL for each
// name from StatementText. The CREATE statements have no IF NOT EXISTS, so on a database that
// already has these tables the first one fails; Connection.TableCount gives the number of tables
// present to decide beforehand. SQLite can roll back schema changes, so one transaction around the
// whole list leaves no half-built catalogue after an error.
std::vector<const char*> SchemaStatementNames()
{
    // Holds the name pointers of the table, not copies of the characters, so the caller may keep
    // or discard the vector freely but must not free its elements.
    std::vector<const char*> names;
    // The 7 is the length of "Schema." with its dot, and must change together with that prefix.
    // strncmp stops at the first difference or at the end of a name, so a name shorter than seven
    // characters, such as "dsUser", is not read past its end. "Schema.kvUser" passes;
    // "Dump.Columns" fails at its first letter. An entry placed anywhere in the table under this
    // prefix becomes part of creating a catalogue, so the prefix must not be given to other kinds
    // of statement.
    for (const TNamedStatement& entry : Table)
        if (std::strncmp(entry.Name, "Schema.", 7) == 0) names.push_back(entry.Name);
    // The names are not sorted, and the caller should not sort them: by alphabet,
    // "Schema.VersionRow" would come before "Schema.kvVersionInfo", and the insert would find no
    // table to write to.
    return names;
}

}  // namespace brs
