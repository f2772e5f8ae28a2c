// The catalogue data module: one SQLite connection to the catalogue with its time-outs, its watched folders,
// and the queries the rest of the program asks of it. The catalogue is attached only when the setting
// "DBSettings"/"OpenCatalog" is 1: the first module then opens (or makes) CatalogDir/tamsor.qvocat, brings
// its schema up to date and fills CurrentUser; later modules connect to the same file. With the setting off
// connecting applies the time-outs and creates no file, and every query raises ECatalogError("No catalogue is
// open.") while the module stays usable. Also the unit's process-wide locks and remembered names, the schema
// version and upgrade, the users and label shares, and the unit's start and end.
#pragma once

#include "uCatalog_Types.h"

#include "foundation/objects/Classes.h"

#include <QString>
#include <memory>
#include <mutex>

namespace brs {

class TCatalogItem;
class TCatalogItemProp;
class TCatalogItemProps;
class TkvUser;
class Database;
class Statement;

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
    // first copies the template to a missing file (never over one) or makes the file, checks that an
    // existing file is a whole SQLite file and a catalogue of this program before writing to it, upgrades it
    // (AlterDatabase) and fills CurrentUser (the first user row, or the built-in administrator; every right)
    // before it switches the connection to the write-ahead log, so that a failure on the way rolls back and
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

    int CommandTimeout() const { return FCommandTimeout; }
    int ConnectionTimeout() const { return FConnectionTimeout; }
    // How many connects this module ran (creation included).
    int ConnectCount() const { return FConnectCount; }
    // The file compaction works on; only the opening sequence sets it, so it stays empty.
    const QString& CatalogFileName() const { return FCatalogFileName; }
    // The watched folders, owned; the owner fills them.
    TStringList* WatchFolders() const { return FWatchFolders; }

    // ---- Queries the shell asks; each raises the no-catalogue error while no catalogue is open ----
    // The item of a file, whether a catalogue item or a version (named "V"); with SearchMain a version file
    // gives its main item; a place-holder type other than phtNone gives the main item's version of that type.
    virtual bool FindItemCombined(const TMediumKey& Key, TCatalogItem* Item, bool SearchMain,
                                  TCatalogVersionPlaceHolderType PlaceHolder);
    // Inserts or updates the item's row (Auto: 1 while cataloguing automatically).
    virtual void StoreItemToDataBase(TCatalogItem* Item, int Auto);
    virtual bool ItemHasVersions(TCatalogItem* Item);
    virtual bool ItemIsVersion(TCatalogItem* Item);
    // Whether the item has a link to a label that is not automatic.
    virtual bool IsItemPropped(TCatalogItem* Item);
    // Whether the file lies in one of the watched folders.
    virtual bool MustCatalog(const QString& FileName);
    // Reads a category's row into it (name and private flag), adding the row when it is missing.
    virtual void ReadPropsFromDatabase(TCatalogItemProps* Category);

private:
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

// The unit's start and end, under the foundation's start-up lock: the start makes CurrentUser when none
// exists yet (the locks live for the whole process).
void InitializeDataModule();
void FinalizeDataModule();

}  // namespace brs
