#include "kvDataModule.h"

#include "kvCompact.h"
#include "kvSchema.h"
#include "kvSqlite.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "setup/uPublic.h"
#include "model/uWallSched_Users.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <algorithm>
#include <QTemporaryFile>
#include <QThread>
#include <sqlite3.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCatalog, "brs.catalog", QtInfoMsg)

namespace brs {

// ---- Shared types ------------------------------------------------------------------------------------------

TMediumKey TMediumKey::Of(const TImageItem* Image)
{
    if (!Image) return {};
    return {Image->FileName, Image->MediumType(), Image->MediumName(), Image->MediumSerial()};
}

bool TMediumKey::Matches(const TMediumKey& Other) const
{
    return MediumType == Other.MediumType && MediumSerial == Other.MediumSerial &&
           MediumName.compare(Other.MediumName, Qt::CaseInsensitive) == 0 && FileName == Other.FileName;
}

QString NoCatalogueMessage() { return TranslateText(QStringLiteral("No catalogue is open.")); }

void RaiseNoCatalogue() { throw ECatalogError(NoCatalogueMessage()); }

// ---- The unit's state --------------------------------------------------------------------------------------

namespace {

struct TRemembered {
    std::mutex Lock;
    QString CatalogFile;
    QString ConnectionString;
    QString TemplateFile;
};

TRemembered& Remembered()
{
    static TRemembered remembered;
    return remembered;
}

std::atomic<bool> Terminating{false};
// The file whose opening failed and was shown since the last opening that succeeded: the modules of the
// reader threads all fail alike, and the user hears of it once per file.
QString& FailedCatalogFile()
{
    static QString file;
    return file;
}

void ForgetOpeningFailure()
{
    const std::lock_guard guard(Remembered().Lock);
    FailedCatalogFile().clear();
}

void ShowOpeningFailure(const QString& FileName, const QString& Message)
{
    {
        const std::lock_guard guard(Remembered().Lock);
        if (FailedCatalogFile() == FileName) return;
        FailedCatalogFile() = FileName;
    }
    MessageDlg(TranslateText(QStringLiteral("Unable to connect to the database.")) + QStringLiteral("\n\n") +
                   TranslateText(QStringLiteral("The database reports:")) + QStringLiteral("\n") + Message,
               mtInformation, {mbOK});
}

// The catalogue folder: made (only for its owner) when missing.
void PrepareCatalogFolder(const QString& FileName)
{
    const QString folder = QFileInfo(FileName).absolutePath();
    if (QFileInfo(folder).isDir()) return;
    if (!QDir().mkpath(folder))
        throw EDatabaseError(QStringLiteral("The catalogue folder %1 could not be made").arg(folder));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Brings the missing catalogue file into being without ever taking the place of one that another process
// made meanwhile: the template is copied beside it and linked into place (a link never replaces a file),
// else an empty file is made exclusively. Answers whether this process made the file; false when it was
// there first.
bool CreateCatalogFileExclusively(const QString& FileName, const QString& TemplateFile)
{
    const QByteArray target = QFile::encodeName(FileName);
    if (TemplateFile.isEmpty() || !QFileInfo(TemplateFile).isFile()) {
        const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        if (errno == EEXIST) return false;
        throw EDatabaseError(QStringLiteral("The catalogue file %1 could not be made: %2")
                                 .arg(FileName, QString::fromLocal8Bit(std::strerror(errno))));
    }
    QFile source(TemplateFile);
    QTemporaryFile copy(FileName + QStringLiteral(".XXXXXX"));
    if (!source.open(QIODevice::ReadOnly) || !copy.open() || copy.write(source.readAll()) != source.size() ||
        !copy.flush())
        throw EDatabaseError(QStringLiteral("The catalogue template could not be copied to %1").arg(FileName));
    if (::link(QFile::encodeName(copy.fileName()).constData(), target.constData()) == 0) return true;
    if (errno == EEXIST) return false;
    throw EDatabaseError(QStringLiteral("The catalogue template could not be copied to %1: %2")
                             .arg(FileName, QString::fromLocal8Bit(std::strerror(errno))));
}

void RemoveCatalogFiles(const QString& FileName)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(FileName + QLatin1String(suffix));
}

// A time-out setting in seconds: DefaultTimeout when missing, no number or negative.
int ReadTimeout(const char* Name)
{
    const std::optional<int> stored = ReadStoredNumber(QStringLiteral("DBSettings"), QString::fromLatin1(Name));
    if (!stored || *stored < 0) return DefaultTimeout;
    return *stored;
}

}  // namespace

std::recursive_mutex& ConnectLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& VersionLookupLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::recursive_mutex& AutoThreadLock()
{
    static std::recursive_mutex lock;
    return lock;
}

QString RememberedCatalogFile()
{
    const std::lock_guard guard(Remembered().Lock);
    return Remembered().CatalogFile;
}

void SetRememberedCatalogFile(const QString& Value)
{
    const std::lock_guard guard(Remembered().Lock);
    Remembered().CatalogFile = Value;
}

QString RememberedConnectionString()
{
    const std::lock_guard guard(Remembered().Lock);
    return Remembered().ConnectionString;
}

void SetRememberedConnectionString(const QString& Value)
{
    const std::lock_guard guard(Remembered().Lock);
    Remembered().ConnectionString = Value;
}

bool ApplicationTerminating() { return Terminating.load() || QCoreApplication::closingDown(); }

void SetApplicationTerminating(bool Value) { Terminating.store(Value); }

QString DefaultCatalogFileName()
{
    QString folder = CatalogDir;
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + QLatin1String("tamsor.qvocat");
}

bool CatalogSettingOn()
{
    return ReadStoredNumber(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog")).value_or(0) == 1;
}

QString CatalogTemplateFileName()
{
    {
        const std::lock_guard guard(Remembered().Lock);
        if (!Remembered().TemplateFile.isEmpty()) return Remembered().TemplateFile;
    }
    const QString installed = InstalledDataDir();
    return installed.isEmpty() ? QString() : installed + QLatin1String("/Catalog/Tamsor.qvocat.empty");
}

void SetCatalogTemplateFileName(const QString& FileName)
{
    const std::lock_guard guard(Remembered().Lock);
    Remembered().TemplateFile = FileName;
}

// ---- The data module ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TKVDM)

TKVDM::TKVDM(TComponent* Owner, bool AsyncConnect)
    : TComponent(Owner), FDb(std::make_unique<Database>()), FAsyncConnect(AsyncConnect)
{
    if (!ApplicationTerminating()) {
        SetAsyncConnect(FAsyncConnect);
        ConnectDatabase(DefaultCatalogFileName());
    }
    FWatchFolders = NewObject<TStringList>();
}

TKVDM::~TKVDM()
{
    FBatch.reset();
    CloseDatabase();
    Free(FWatchFolders);
}

void TKVDM::SetAsyncConnect(bool Value) { FAsyncConnect = Value; }

bool TKVDM::ConnectDatabase(const QString& FileName)
{
    std::unique_lock guard(ConnectLock());
    // The module's own connection closes; the remembered file stays, so that the modules after the first
    // connect to it without upgrading again.
    FDb->Close();
    FCommandTimeout = ReadTimeout("CommandTimeOut");
    FConnectionTimeout = ReadTimeout("ConnectionTimeOut");
    ++FConnectCount;
    if (!CatalogSettingOn()) {
        qCDebug(lcCatalog).noquote() << "No catalogue is opened for" << FileName;
        return true;
    }
    QString failure;
    if (OpenCatalog(FileName, failure)) return true;
    // The message waits for the GUI thread; the lock goes first, so that a module made there meanwhile
    // cannot wait for it in turn.
    guard.unlock();
    ShowOpeningFailure(FileName, failure);
    return false;
}

namespace {

// A compaction elsewhere put a new file in the place of the one the connection had open.
struct TCatalogMoved {};

void RequireNotMoved(const Database& Db)
{
    if (Db.HasMoved()) throw TCatalogMoved();
}

bool IsBusy(const Exception& Error)
{
    const auto* database = dynamic_cast<const EDatabaseError*>(&Error);
    return database && ((database->Code() & 0xFF) == SQLITE_BUSY || (database->Code() & 0xFF) == SQLITE_LOCKED);
}

bool IsMoved(const Exception& Error)
{
    const auto* database = dynamic_cast<const EDatabaseError*>(&Error);
    return database && database->Code() == SQLITE_READONLY_DBMOVED;
}

QString CompactCopyOf(const QString& FileName)
{
    return QFileInfo(FileName).absolutePath() + QLatin1Char('/') + CompactCopyName;
}

// The copy a compaction killed half-way left beside the file. Called while the connection holds the file
// open for reading in a transaction: a compaction that is running holds the file alone from before its copy
// exists until the copy has been renamed over the file, so a copy seen now belongs to none.
void RemoveStaleCompactCopy(const QString& FileName)
{
    const QString copy = CompactCopyOf(FileName);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
        const QString name = copy + QLatin1String(suffix);
        if (!QFileInfo::exists(name)) continue;
        if (QFile::remove(name))
            qCInfo(lcCatalog).noquote() << "The copy" << name << "left by a compaction that did not finish was removed";
        else
            qCWarning(lcCatalog).noquote() << "The copy" << name << "left by a compaction cannot be removed";
    }
}

}  // namespace

bool TKVDM::OpenCatalog(const QString& FileName, QString& Failure)
{
    const int busyMs = FCommandTimeout * 1000;
    // A compaction elsewhere renames its copy over the file while this one opens: then the opening starts
    // again on the new file, for the connection time-out at most.
    const QDeadlineTimer deadline(std::max(1, FConnectionTimeout) * 1000);
    for (;;) {
        bool made = false;  // whether this opening brought the file into being
        try {
            const QString remembered = RememberedConnectionString();
            if (!remembered.isEmpty()) {
                // A module after the first: the file the first one opened and upgraded.
                FDb->Open(remembered, busyMs);
                RequireNotMoved(*FDb);
                FCatalogFileName = remembered;
                return true;
            }
            PrepareCatalogFolder(FileName);
            // The user is filled by the opening that makes the process's first connection to the file only:
            // the modules of the reader threads open it while the GUI thread reads the user.
            const bool firstConnection = Database::OpenConnections(FileName) == 0;
            SetRememberedCatalogFile(FileName);
            made = !QFileInfo::exists(FileName) && CreateCatalogFileExclusively(FileName, CatalogTemplateFileName());
            // Nothing is written to a file before it has read back as a catalogue of this program (or as a
            // database without tables, which becomes one). SQLite itself refuses a file that is damaged or cut
            // short at the first read, with the write-ahead log that completes it taken into account.
            // The check reads through the connection that then upgrades, its writes held back until the file
            // has passed (the schema is read once). A rollback journal left beside the file would be played
            // back by the first read of a connection that may write: such a file is checked by a connection of
            // its own that only reads.
            const bool checkApart = QFileInfo::exists(FileName + QLatin1String("-journal"));
            FDb->Open(FileName, busyMs, false, checkApart, !checkApart);
            if (!checkApart) FDb->HoldBackWrites(true);
            FDb->Execute("Transaction.BeginRead");
            CheckCatalogVersion(*FDb, DBVersion());
            RequireNotMoved(*FDb);
            RemoveStaleCompactCopy(FileName);
            FDb->Execute("Transaction.Commit");
            // The write-ahead log starts only once the upgrade and the user are through: until then a failure
            // rolls back through the rollback journal and leaves the file's bytes as they were.
            if (checkApart) {
                FDb->Close();
                FDb->Open(FileName, busyMs, false, false, true);
            } else {
                FDb->HoldBackWrites(false);
            }
            AlterDatabase();
            if (firstConnection) FillCurrentUser();
            FDb->StartWriteAheadLog();
            RequireNotMoved(*FDb);
            SetRememberedConnectionString(FileName);
            FCatalogFileName = FileName;
            ForgetOpeningFailure();
            return true;
        } catch (const TCatalogMoved&) {
            FDb->Close();
            if (deadline.hasExpired()) {
                Failure = QStringLiteral("Another program replaced the catalogue again and again while it was being opened "
                                          "(compacting it, perhaps); it can be opened once that program has finished");
                break;
            }
        } catch (const Exception& e) {
            const bool moved = IsMoved(e) || FDb->HasMoved();
            // Another program holding the file (a compaction above all) may refuse a lock at once rather than
            // let this opening wait: the opening starts again until the time-out.
            const bool busy = IsBusy(e);
            FDb->Close();
            if (made) RemoveCatalogFiles(FileName);
            if ((moved || busy) && !made && !deadline.hasExpired()) {
                QThread::msleep(20);
                continue;
            }
            Failure = e.Message();
            if (busy)
                Failure = QFileInfo::exists(CompactCopyOf(FileName))
                              ? QStringLiteral("Another program is compacting the catalogue; it can be opened once the "
                                               "compaction has finished (%1)")
                                    .arg(e.Message())
                              : QStringLiteral("Another program holds the catalogue (compacting it, perhaps); it can be "
                                               "opened once that program lets go of it (%1)")
                                    .arg(e.Message());
            break;
        }
        QThread::msleep(10);
    }
    qCWarning(lcCatalog).noquote() << "The catalogue" << FileName << "could not be opened:" << Failure;
    return false;
}

void TKVDM::FollowReplacedFile()
{
    if (!FDb->HasMoved() || FCatalogFileName.isEmpty() || FDb->TransactionDepth() != 0) return;
    qCInfo(lcCatalog).noquote() << "The catalogue" << FCatalogFileName << "was replaced (compacted elsewhere); it is opened again";
    FDb->Open(FCatalogFileName, FCommandTimeout * 1000);
}

void TKVDM::FillCurrentUser()
{
    CreateCurrentUser();
    TkvUser* user = CurrentUser();
    Statement& rows = FDb->Named("dsAllUsers");
    if (rows.Step()) {
        ReadUserFromRow(user, rows);
    } else {
        user->SetGUID(AdministratorGUID);
        user->UserName = QStringLiteral("Admin");
        user->FullUserName = QStringLiteral("Administrator");
    }
    rows.Reset();
    user->Authorization()->AllowAll();
}

void TKVDM::CloseDatabase()
{
    // An open batch goes with the connection (rolled back); its scope then finds nothing to commit.
    FBatch.reset();
    FDb->Close();
    SetRememberedConnectionString(QString());
}

bool TKVDM::Connected() const { return FDb->IsOpen(); }

void TKVDM::RequireCatalogue() const
{
    if (!Connected()) RaiseNoCatalogue();
}

// ---- Batches -----------------------------------------------------------------------------------------------

void TKVDM::OperationDone()
{
    if (!FBatch || FDb->TransactionDepth() != 1 || ++FBatchDone < FBatchChunk) return;
    FBatch->Commit();
    FBatch.reset();
    FBatchDone = 0;
    FBatch = std::make_unique<Transaction>(*FDb);
}

TCatalogBatch::TCatalogBatch(TKVDM& Module, int ChunkSize) : FModule(Module)
{
    FModule.RequireCatalogue();
    if (FModule.FBatch) throw ECatalogError(QStringLiteral("A catalogue batch is already open on this module"));
    if (FModule.FDb->TransactionDepth() != 0)
        throw ECatalogError(QStringLiteral("A catalogue batch cannot start inside a transaction"));
    FModule.FBatchChunk = std::max(1, ChunkSize);
    FModule.FBatchDone = 0;
    FModule.FBatch = std::make_unique<Transaction>(*FModule.FDb);
    if (FModule.FDb->HasMoved()) {
        FModule.FBatch.reset();
        FModule.FollowReplacedFile();
        FModule.FBatch = std::make_unique<Transaction>(*FModule.FDb);
    }
}

TCatalogBatch::~TCatalogBatch() { FModule.FBatch.reset(); }

void TCatalogBatch::Commit()
{
    if (!FModule.FBatch) return;
    FModule.FBatch->Commit();
    FModule.FBatch.reset();
}

// ---- The unit's start and end ------------------------------------------------------------------------------

void InitializeDataModule()
{
    const std::lock_guard startLock(InitCritical());
    ConnectLock();
    VersionLookupLock();
    AutoThreadLock();
    CreateCurrentUser();
}

void FinalizeDataModule()
{
    const std::lock_guard startLock(InitCritical());
    SetRememberedCatalogFile(QString());
    SetRememberedConnectionString(QString());
    ForgetOpeningFailure();
}

}  // namespace brs
