// The catalogue data module: one connection to the catalogue with its time-outs, its watched folders, and
// the queries the rest of the program asks of it. No catalogue is opened here: connecting applies the
// time-outs of the settings and answers true without creating any file, and every query raises
// ECatalogError("No catalogue is open.") while the module stays usable. Also the unit's process-wide locks
// and remembered names, and its start and end.
#pragma once

#include "uCatalog_Types.h"

#include "foundation/objects/Classes.h"

#include <QString>
#include <mutex>

namespace brs {

class TCatalogItem;
class TCatalogItemProps;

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
    // and "ConnectionTimeOut" (read at every connect), and true. No file is opened or created.
    virtual bool ConnectDatabase(const QString& FileName);
    // Closes the connection when open; RememberedConnectionString is emptied in every case.
    virtual void CloseDatabase();
    // Whether a catalogue is open: never, here.
    virtual bool Connected() const { return false; }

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
