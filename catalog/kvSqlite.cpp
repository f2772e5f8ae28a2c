#include "kvSqlite.h"

#include "kvStatements.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QThread>
#include <condition_variable>
#include <set>
#include <thread>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace brs {

namespace {

struct THookSlot {
    std::mutex Lock;
    TPrepareHook Hook;
};

THookSlot& HookSlot()
{
    static THookSlot slot;
    return slot;
}

void RunHook(const QString& Text, bool Direct)
{
    TPrepareHook hook;
    {
        const std::lock_guard guard(HookSlot().Lock);
        hook = HookSlot().Hook;
    }
    if (hook) hook(Text, Direct);
}

// The files of the open connections of this process, each with its number of connections, and the files a
// connection rewrites whole (MarkRewriting) with that connection and the wait it gives the others.
struct TOpenFiles {
    std::mutex Lock;
    std::map<QString, int> Count;
    struct TRewrite {
        const Database* Writer;
        std::function<void()> Wait;
    };
    std::map<QString, TRewrite> Rewriting;
};

TOpenFiles& OpenFiles()
{
    static TOpenFiles files;
    return files;
}

// The registry's key of a file: its canonical path when it exists.
QString RegistryName(const QString& FileName)
{
    const QFileInfo info(FileName);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// SQLite counts every allocation of every connection under one process-wide mutex unless told not to; nothing
// here reads those figures, and with the catalogue tree's counter threads scanning at once the GUI thread's own
// small queries waited on that mutex for tens of milliseconds. Switched off once, before SQLite starts (a
// library that started it earlier keeps the counting; the call then only fails).
void SwitchOffMemoryStatistics()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

bool OnMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// On the main thread of a program with windows, whose events stop while the thread waits for the disk.
bool OnWindowThread() { return qobject_cast<const QGuiApplication*>(QCoreApplication::instance()) && OnMainThread(); }

// A commit that leaves the write-ahead log this many pages long has it copied into the file (a checkpoint),
// as SQLite's own automatic checkpoint does.
constexpr int CheckpointPages = 1000;

// The checkpoints commits of the window's thread ask for, run on a thread of their own, each through a
// short-lived connection of its own (outside the registry of open connections). A checkpoint flushes the log
// and the file to the disk; inside a commit of the main thread it held the window for up to several hundred
// milliseconds on a busy disk.
class TCheckpointer {
public:
    static TCheckpointer& Instance()
    {
        static TCheckpointer one;
        return one;
    }
    ~TCheckpointer()
    {
        {
            const std::lock_guard guard(FLock);
            FStopping = true;
        }
        FChanged.notify_all();
        if (FThread.joinable()) FThread.join();
    }
    void Ask(const QByteArray& FileName)
    {
        const std::lock_guard guard(FLock);
        if (FStopping) return;
        FAsked.insert(FileName);
        if (!FThread.joinable()) FThread = std::thread([this] { Loop(); });
        FChanged.notify_all();
    }
    // Returns once no checkpoint of the file is asked for or running, so that the connection closing next
    // may be the file's last and fold the log into the file as it closes.
    void Settle(const QByteArray& FileName)
    {
        std::unique_lock hold(FLock);
        FAsked.erase(FileName);
        FChanged.wait(hold, [&] { return FRunning != FileName; });
    }

private:
    void Loop()
    {
        std::unique_lock hold(FLock);
        for (;;) {
            FChanged.wait(hold, [&] { return FStopping || !FAsked.empty(); });
            if (FStopping) return;
            FRunning = *FAsked.begin();
            FAsked.erase(FAsked.begin());
            const QByteArray file = FRunning;
            hold.unlock();
            Checkpoint(file);
            hold.lock();
            FRunning.clear();
            FChanged.notify_all();
        }
    }
    static void Checkpoint(const QByteArray& FileName)
    {
        sqlite3* handle = nullptr;
        if (sqlite3_open_v2(FileName.constData(), &handle,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE, nullptr) == SQLITE_OK) {
            // Closing never checkpoints by itself; a passive checkpoint copies what no reader still needs and
            // waits for nobody: what it leaves, a later commit asks for again.
            sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            // The connection learns that the file keeps a write-ahead log from its header, read by its first
            // statement: before that a checkpoint finds no log and copies nothing.
            int result = sqlite3_exec(handle, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            if (result == SQLITE_OK)
                result = sqlite3_wal_checkpoint_v2(handle, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            if (result != SQLITE_OK && result != SQLITE_BUSY)
                qCWarning(lcCatalog).noquote() << "The catalogue's log could not be copied into"
                                               << QString::fromUtf8(FileName) << QString::fromUtf8(sqlite3_errmsg(handle));
        }
        sqlite3_close_v2(handle);
    }

    std::mutex FLock;
    std::condition_variable FChanged;
    std::set<QByteArray> FAsked;  // under FLock
    QByteArray FRunning;          // the file being checkpointed; under FLock
    bool FStopping = false;       // under FLock
    std::thread FThread;
};

// The write-ahead log's hook after every commit of a connection (in place of SQLite's automatic checkpoint):
// Pages is the log's length.
int AfterCommit(void* FileName, sqlite3* Handle, const char* Db, int Pages)
{
    if (Pages < CheckpointPages) return SQLITE_OK;
    if (OnWindowThread()) TCheckpointer::Instance().Ask(*static_cast<const QByteArray*>(FileName));
    else sqlite3_wal_checkpoint_v2(Handle, Db, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    return SQLITE_OK;
}

}  // namespace

TPrepareHook SetPrepareHook(TPrepareHook Hook)
{
    const std::lock_guard guard(HookSlot().Lock);
    return std::exchange(HookSlot().Hook, std::move(Hook));
}

// ---- Statement ---------------------------------------------------------------------------------------------

Statement::Statement(Database& Db, const QString& Text, bool Direct) : FDb(Db)
{
    RunHook(Text, Direct);
    FText = Text.toUtf8();
    const QByteArray& utf8 = FText;
    const char* tail = nullptr;
    FDb.Check(sqlite3_prepare_v3(FDb.Handle(), utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT,
                                 &FStmt, &tail));
    if (!FStmt) throw EDatabaseError(QStringLiteral("The statement is empty"));
    if (tail && *tail) {
        // What follows the first statement may be blanks, semicolons and comments, nothing that prepares as a
        // statement of its own (nor fails to prepare). Preparing runs nothing.
        sqlite3_stmt* next = nullptr;
        const int result = sqlite3_prepare_v2(FDb.Handle(), tail, -1, &next, nullptr);
        sqlite3_finalize(next);
        if (result != SQLITE_OK || next) {
            sqlite3_finalize(FStmt);
            throw EDatabaseError(QStringLiteral("A statement text holds more than one statement"));
        }
    }
    // The connection's settings (PRAGMA) are left to SQLite's own wait: they are no rows of the catalogue.
    FWrites = !sqlite3_stmt_readonly(FStmt) && !FText.trimmed().toUpper().startsWith("PRAGMA");
    FDb.FStatements.insert(this);
}

Statement::~Statement()
{
    FDb.FStatements.erase(this);
    sqlite3_finalize(FStmt);
}

void Statement::Check(int Result) const { FDb.Check(Result); }

int Statement::Parameter(const char* Name) const
{
    const QByteArray full = QByteArray(":") + Name;
    const int index = sqlite3_bind_parameter_index(FStmt, full.constData());
    if (index == 0) throw EDatabaseError(QStringLiteral("The statement has no parameter %1").arg(QLatin1String(Name)));
    return index;
}

Statement& Statement::Bind(const char* Name, const QString& Value)
{
    if (Value.isNull()) {
        // A null QString is still an empty text here; BindOptional binds NULL for it.
        Check(sqlite3_bind_text(FStmt, Parameter(Name), "", 0, SQLITE_STATIC));
        return *this;
    }
    const QByteArray utf8 = Value.toUtf8();
    Check(sqlite3_bind_text64(FStmt, Parameter(Name), utf8.constData(), sqlite3_uint64(utf8.size()),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
    return *this;
}

Statement& Statement::Bind(const char* Name, qint64 Value)
{
    Check(sqlite3_bind_int64(FStmt, Parameter(Name), Value));
    return *this;
}

Statement& Statement::Bind(const char* Name, double Value)
{
    Check(sqlite3_bind_double(FStmt, Parameter(Name), Value));
    return *this;
}

Statement& Statement::BindNull(const char* Name)
{
    Check(sqlite3_bind_null(FStmt, Parameter(Name)));
    return *this;
}

Statement& Statement::BindOptional(const char* Name, const QString& Value)
{
    return Value.isNull() ? BindNull(Name) : Bind(Name, Value);
}

bool Statement::Step()
{
    if (FDone) return false;
    // A write outside any transaction takes the write lock by itself: on the main thread it waits for a
    // rewrite of the file as a transaction's beginning does.
    if (FDb.FDepth == 0 && FWrites && !sqlite3_stmt_busy(FStmt)) FDb.WaitWhileRewritten();
    int result = sqlite3_step(FStmt);
    if (result != SQLITE_ROW && result != SQLITE_DONE &&
        sqlite3_extended_errcode(FDb.Handle()) == SQLITE_READONLY_DBMOVED) {
        // The file was replaced under the connection (a compaction elsewhere): the connection follows it to
        // the new file and the statement runs once more there. What it would have written is not dropped:
        // where the connection cannot follow, the error says so.
        sqlite3_reset(FStmt);
        try {
            FDb.FollowMovedFile(*this);
        } catch (...) {
            FDone = true;
            throw;
        }
        result = sqlite3_step(FStmt);
    }
    if ((result == SQLITE_ROW || result == SQLITE_DONE) && FDb.FDepth > 0 && !sqlite3_stmt_readonly(FStmt))
        FDb.FWritten = true;
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) {
        FDone = true;
        return false;
    }
    // The statement is reset so that its locks go; the error then reaches the caller.
    sqlite3_reset(FStmt);
    FDone = true;
    FDb.Check(result);
    return false;
}

void Statement::Execute()
{
    while (Step()) {
    }
}

void Statement::Reset()
{
    sqlite3_reset(FStmt);
    sqlite3_clear_bindings(FStmt);
    FDone = false;
    FFoundColumns.clear();
    FNextFound = 0;
}

int Statement::ColumnCount() const { return sqlite3_column_count(FStmt); }

QString Statement::ColumnName(int Index) const { return QString::fromUtf8(sqlite3_column_name(FStmt, Index)); }

int Statement::FindColumn(const char* Name) const
{
    // A name asked for before is checked against what was found for it (its column's name, or for a name the
    // row lacks, the name itself, kept), so a reused address cannot mislead.
    const size_t known = FFoundColumns.size();
    for (size_t k = 0, at = FNextFound < known ? FNextFound : 0; k < known; ++k, at = at + 1 < known ? at + 1 : 0) {
        const auto& [name, index, missing] = FFoundColumns[at];
        if (name == Name &&
            (index >= 0 ? sqlite3_stricmp(sqlite3_column_name(FStmt, index), Name) == 0 : missing == Name)) {
            FNextFound = at + 1;
            return index;
        }
    }
    int found = -1;
    const int count = ColumnCount();
    for (int i = 0; i < count && found < 0; ++i)
        if (sqlite3_stricmp(sqlite3_column_name(FStmt, i), Name) == 0) found = i;
    if (FFoundColumns.size() >= 64) FFoundColumns.clear();  // names made on the fly: keep the list short
    FFoundColumns.push_back({Name, found, found < 0 ? QByteArray(Name) : QByteArray()});
    FNextFound = FFoundColumns.size();
    return found;
}

int Statement::Column(const char* Name) const
{
    const int index = FindColumn(Name);
    if (index < 0) throw EDatabaseError(QStringLiteral("The row has no column %1").arg(QLatin1String(Name)));
    return index;
}

bool Statement::HasColumn(const char* Name) const { return FindColumn(Name) >= 0; }

bool Statement::IsNull(int Index) const { return sqlite3_column_type(FStmt, Index) == SQLITE_NULL; }

int Statement::ValueType(int Index) const { return sqlite3_column_type(FStmt, Index); }

QByteArray Statement::Bytes(int Index) const
{
    // The type is asked first: asking for the bytes of a number turns it into text.
    if (sqlite3_column_type(FStmt, Index) == SQLITE_BLOB) {
        const void* blob = sqlite3_column_blob(FStmt, Index);
        return blob ? QByteArray(static_cast<const char*>(blob), sqlite3_column_bytes(FStmt, Index)) : QByteArray();
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, Index));
    return text ? QByteArray(text, sqlite3_column_bytes(FStmt, Index)) : QByteArray();
}

QString Statement::Text(int Index) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, Index));
    if (!text) return QString();
    return QString::fromUtf8(text, sqlite3_column_bytes(FStmt, Index));
}

qint64 Statement::Int(int Index) const { return sqlite3_column_int64(FStmt, Index); }

double Statement::Double(int Index) const { return sqlite3_column_double(FStmt, Index); }

bool Statement::IsNull(const char* Name) const { return IsNull(Column(Name)); }
QString Statement::Text(const char* Name) const { return Text(Column(Name)); }
qint64 Statement::Int(const char* Name) const { return Int(Column(Name)); }
double Statement::Double(const char* Name) const { return Double(Column(Name)); }

// ---- Database ----------------------------------------------------------------------------------------------

Database::Database() = default;

Database::~Database() { Close(); }

void Database::Check(int Result, const char* What) const
{
    if (Result == SQLITE_OK || Result == SQLITE_ROW || Result == SQLITE_DONE) return;
    QString message = FHandle ? QString::fromUtf8(sqlite3_errmsg(FHandle)) : QString::fromUtf8(sqlite3_errstr(Result));
    if (What) message = QString::fromUtf8(What) + QStringLiteral(": ") + message;
    const int code = FHandle ? sqlite3_extended_errcode(FHandle) : Result;
    // SQLite's own words for it ("attempt to write a readonly database") would send the user looking at the
    // file's permissions.
    if (code == SQLITE_READONLY_DBMOVED) message = MovedMessage();
    throw EDatabaseError(message, code);
}

void Database::Open(const QString& FileName, int BusyTimeoutMs, bool Create, bool ReadOnly, bool LogLater)
{
    Close();
    SwitchOffMemoryStatistics();
    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
    flags |= ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (Create && !ReadOnly) flags |= SQLITE_OPEN_CREATE;
    const QByteArray name = FileName.toUtf8();
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(name.constData(), &handle, flags, nullptr);
    if (result != SQLITE_OK) {
        const QString message = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(result));
        sqlite3_close_v2(handle);
        throw EDatabaseError(message + QStringLiteral(" (") + FileName + QStringLiteral(")"), result);
    }
    FHandle = handle;
    FFileName = FileName;
    FBusyTimeoutMs = BusyTimeoutMs;
    FReadOnly = ReadOnly;
    FRegisteredName = RegistryName(FileName);
    {
        const std::lock_guard guard(OpenFiles().Lock);
        ++OpenFiles().Count[FRegisteredName];
    }
    sqlite3_extended_result_codes(FHandle, 1);
    try {
        Check(sqlite3_busy_timeout(FHandle, BusyTimeoutMs));
        if (!ReadOnly) {
            Execute("Connection.ForeignKeys");
            if (!LogLater) StartWriteAheadLog();
        }
    } catch (...) {
        Close();
        throw;
    }
}

void Database::SetBusyTimeout(int Ms)
{
    if (!FHandle) throw EDatabaseError(NoCatalogueMessage());
    Check(sqlite3_busy_timeout(FHandle, Ms), "busy time-out");
    FBusyTimeoutMs = Ms;
}

void Database::StartWriteAheadLog()
{
    Statement& journal = Named("Connection.JournalWal");
    const QString mode = journal.Step() ? journal.Text(0) : QString();
    journal.Reset();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw EDatabaseError(QStringLiteral("The write-ahead log could not be switched on (%1)").arg(mode));
    Execute("Connection.SynchronousNormal");
    FWalName = FFileName.toUtf8();
    sqlite3_wal_hook(FHandle, &AfterCommit, &FWalName);
    FWriteAheadLog = true;
}

void Database::HoldBackWrites(bool On)
{
    if (!FHandle) throw EDatabaseError(NoCatalogueMessage());
    int now = -1;
    Check(sqlite3_db_config(FHandle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, On ? 1 : 0, &now), "no checkpoint on close");
    if (now != (On ? 1 : 0)) throw EDatabaseError(QStringLiteral("The connection cannot keep its log from the file"));
    Check(sqlite3_exec(FHandle, On ? "PRAGMA query_only = 1" : "PRAGMA query_only = 0", nullptr, nullptr, nullptr),
          "query only");
    FHeldBack = On;
}

void Database::Close()
{
    FPrepared.clear();
    if (FHandle) {
        if (FWriteAheadLog && OnWindowThread()) TCheckpointer::Instance().Settle(FWalName);
        sqlite3_close_v2(FHandle);
        const std::lock_guard guard(OpenFiles().Lock);
        auto found = OpenFiles().Count.find(FRegisteredName);
        if (found != OpenFiles().Count.end() && --found->second <= 0) OpenFiles().Count.erase(found);
        const auto rewriting = OpenFiles().Rewriting.find(FRegisteredName);
        if (rewriting != OpenFiles().Rewriting.end() && rewriting->second.Writer == this)
            OpenFiles().Rewriting.erase(rewriting);
    }
    FHandle = nullptr;
    FDepth = 0;
    FWriteAheadLog = false;
    FHeldBack = false;
    FWritten = false;
}

int Database::OpenConnections(const QString& FileName)
{
    const std::lock_guard guard(OpenFiles().Lock);
    const auto found = OpenFiles().Count.find(RegistryName(FileName));
    return found == OpenFiles().Count.end() ? 0 : found->second;
}

void Database::MarkRewriting(std::function<void()> MainThreadWait)
{
    if (!FHandle) throw EDatabaseError(NoCatalogueMessage());
    const std::lock_guard guard(OpenFiles().Lock);
    OpenFiles().Rewriting[FRegisteredName] = {this, std::move(MainThreadWait)};
}

void Database::EndRewriting()
{
    const std::lock_guard guard(OpenFiles().Lock);
    const auto found = OpenFiles().Rewriting.find(FRegisteredName);
    if (found != OpenFiles().Rewriting.end() && found->second.Writer == this) OpenFiles().Rewriting.erase(found);
}

QString Database::RewritingMessage()
{
    return QStringLiteral("The catalogue is being restored; the change was not saved and can be made again once the "
                          "restore has finished");
}

void Database::WaitWhileRewritten() const
{
    if (!FHandle || !OnMainThread()) return;
    for (;;) {
        std::function<void()> wait;
        {
            const std::lock_guard guard(OpenFiles().Lock);
            const auto found = OpenFiles().Rewriting.find(FRegisteredName);
            if (found == OpenFiles().Rewriting.end() || found->second.Writer == this) return;
            wait = found->second.Wait;
        }
        if (!wait) throw EDatabaseError(RewritingMessage(), SQLITE_BUSY);
        wait();
    }
}

Statement& Database::Named(const char* Name)
{
    if (!FHandle) throw EDatabaseError(NoCatalogueMessage());
    const QString key = QString::fromLatin1(Name);
    auto found = FPrepared.find(key);
    if (found == FPrepared.end()) {
        const char* text = StatementText(Name);
        if (!text) throw EDatabaseError(QStringLiteral("No statement is named %1").arg(key));
        found = FPrepared.emplace(key, std::make_unique<Statement>(*this, QString::fromUtf8(text), false)).first;
    }
    found->second->Reset();
    return *found->second;
}

std::unique_ptr<Statement> Database::Direct(const QString& Text)
{
    if (!FHandle) throw EDatabaseError(NoCatalogueMessage());
    return std::make_unique<Statement>(*this, Text, true);
}

namespace {

// Settings whose argument only names what to read (a table, an index, a row limit): queries with an argument.
const char* const ReadingPragmas[] = {"table_info",        "table_xinfo",     "table_list",   "index_list",
                                      "index_info",        "index_xinfo",     "foreign_key_list",
                                      "foreign_key_check", "integrity_check", "quick_check"};

// What a direct statement may not do: begin, end or mark a transaction, set a connection or file setting
// (a PRAGMA with a value), or attach and detach other files. What was refused is kept for the message.
struct TDirectRefusal {
    int Action = 0;
    QString Pragma;
};

int RefuseConnectionChanges(void* Data, int Action, const char* First, const char* Second, const char*, const char*)
{
    auto* refusal = static_cast<TDirectRefusal*>(Data);
    bool refused = Action == SQLITE_TRANSACTION || Action == SQLITE_SAVEPOINT || Action == SQLITE_ATTACH ||
                   Action == SQLITE_DETACH;
    if (Action == SQLITE_PRAGMA && Second) {
        refused = std::none_of(std::begin(ReadingPragmas), std::end(ReadingPragmas),
                               [&](const char* Name) { return sqlite3_stricmp(Name, First) == 0; });
    }
    if (refused && refusal->Action == 0) {
        refusal->Action = Action;
        refusal->Pragma = QString::fromUtf8(First ? First : "");
    }
    return refused ? SQLITE_DENY : SQLITE_OK;
}

}  // namespace

std::unique_ptr<Statement> Database::ScriptStatement(const QString& Text)
{
    if (!FHandle) throw EDatabaseError(NoCatalogueMessage());
    TDirectRefusal refusal;
    Check(sqlite3_set_authorizer(FHandle, RefuseConnectionChanges, &refusal));
    std::unique_ptr<Statement> statement;
    try {
        statement = Direct(Text);
    } catch (const EDatabaseError& e) {
        sqlite3_set_authorizer(FHandle, nullptr, nullptr);
        if ((e.Code() & 0xff) != SQLITE_AUTH) throw;
        if (refusal.Action == SQLITE_PRAGMA)
            throw EDatabaseError(QStringLiteral("A direct statement may not change the setting %1 of the catalogue's "
                                                "connection or file").arg(refusal.Pragma.toLower()),
                                 e.Code());
        if (refusal.Action == SQLITE_ATTACH || refusal.Action == SQLITE_DETACH)
            throw EDatabaseError(QStringLiteral("A direct statement may not attach or detach other database files"),
                                 e.Code());
        throw EDatabaseError(QStringLiteral("A direct statement may not begin, end or mark a transaction"), e.Code());
    }
    sqlite3_set_authorizer(FHandle, nullptr, nullptr);
    return statement;
}

bool Database::HasMoved() const
{
    int moved = 0;
    return FHandle && sqlite3_file_control(FHandle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved != 0;
}

QString Database::MovedMessage()
{
    return QStringLiteral("Another program replaced the catalogue file (compacting it, perhaps) while it was open; "
                          "the change was not saved and can be made again once that program has finished");
}

void Database::FollowMovedFile(Statement& Failing)
{
    const auto refuse = [](const QString& Why) {
        qCWarning(lcCatalog).noquote() << "The connection cannot follow the replaced catalogue file:" << Why;
        throw EDatabaseError(MovedMessage(), SQLITE_READONLY_DBMOVED);
    };
    if (!FHandle || FReadOnly || FHeldBack) refuse(QStringLiteral("the connection may not write"));
    // Changes already made in the transaction went to the old file and would be lost with it.
    if (FWritten) refuse(QStringLiteral("the open transaction has written to the old file"));
    for (Statement* statement : FStatements)
        if (statement != &Failing && sqlite3_stmt_busy(statement->FStmt))
            refuse(QStringLiteral("a statement is half-way through its rows"));

    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_READWRITE;
    const QByteArray name = FFileName.toUtf8();
    sqlite3* handle = nullptr;
    std::vector<sqlite3_stmt*> fresh;
    const auto abandon = [&](const QString& Why) {
        for (sqlite3_stmt* statement : fresh) sqlite3_finalize(statement);
        sqlite3_close_v2(handle);
        refuse(Why);
    };
    if (sqlite3_open_v2(name.constData(), &handle, flags, nullptr) != SQLITE_OK)
        abandon(handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("the file cannot be opened"));
    sqlite3_extended_result_codes(handle, 1);
    const auto run = [&](const char* Text) {
        if (sqlite3_exec(handle, Text, nullptr, nullptr, nullptr) != SQLITE_OK)
            abandon(QString::fromUtf8(sqlite3_errmsg(handle)));
    };
    if (sqlite3_busy_timeout(handle, FBusyTimeoutMs) != SQLITE_OK) abandon(QStringLiteral("no busy time-out"));
    run(StatementText("Connection.ForeignKeys"));
    if (FWriteAheadLog) {
        sqlite3_stmt* journal = nullptr;
        const bool wal = sqlite3_prepare_v2(handle, StatementText("Connection.JournalWal"), -1, &journal, nullptr) ==
                             SQLITE_OK &&
                         sqlite3_step(journal) == SQLITE_ROW &&
                         sqlite3_stricmp(reinterpret_cast<const char*>(sqlite3_column_text(journal, 0)), "wal") == 0;
        sqlite3_finalize(journal);
        if (!wal) abandon(QStringLiteral("the write-ahead log cannot be switched on"));
        run(StatementText("Connection.SynchronousNormal"));
        sqlite3_wal_hook(handle, &AfterCommit, &FWalName);
    }
    // The transactions open again as they were, so that their commits and rollbacks find them.
    for (int depth = 0; depth < FDepth; ++depth)
        run(StatementText(depth == 0 ? "Transaction.Begin" : "Transaction.Savepoint"));
    // Held now (or at the statement's own write), the new file can be replaced once more: followed once only.
    int moved = 0;
    if (sqlite3_file_control(handle, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || moved != 0)
        abandon(QStringLiteral("the file was replaced again"));
    std::vector<Statement*> statements(FStatements.begin(), FStatements.end());
    for (Statement* statement : statements) {
        sqlite3_stmt* prepared = nullptr;
        if (sqlite3_prepare_v3(handle, statement->FText.constData(), int(statement->FText.size()),
                               SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK ||
            !prepared) {
            sqlite3_finalize(prepared);
            abandon(QString::fromUtf8(sqlite3_errmsg(handle)));
        }
        fresh.push_back(prepared);
    }
    // Nothing can fail from here on: the old connection (and its transaction on the old file, which has
    // written nothing) goes.
    for (size_t i = 0; i < statements.size(); ++i) {
        // Values bound to a statement not yet stepped stay with it as well.
        sqlite3_transfer_bindings(statements[i]->FStmt, fresh[i]);
        sqlite3_finalize(statements[i]->FStmt);
        statements[i]->FStmt = fresh[i];
        statements[i]->FFoundColumns.clear();
        statements[i]->FNextFound = 0;
    }
    sqlite3_close_v2(FHandle);
    FHandle = handle;
    qCInfo(lcCatalog).noquote() << "The catalogue file" << FFileName
                                << "was replaced (compacted elsewhere) under an open connection; the connection "
                                   "follows the new file";
}

int Database::Changes() const { return FHandle ? sqlite3_changes(FHandle) : 0; }

// ---- Transaction -------------------------------------------------------------------------------------------

Transaction::Transaction(Database& Db) : FDb(Db)
{
    if (FDb.FDepth == 0) FDb.WaitWhileRewritten();
    FDb.Execute(FDb.FDepth == 0 ? "Transaction.Begin" : "Transaction.Savepoint");
    ++FDb.FDepth;
}

Transaction::~Transaction()
{
    if (!FOpen || !FDb.IsOpen()) return;
    --FDb.FDepth;
    try {
        if (FDb.FDepth == 0) {
            FDb.FWritten = false;
            FDb.Execute("Transaction.Rollback");
        } else {
            FDb.Execute("Transaction.RollbackTo");
            FDb.Execute("Transaction.Release");
        }
    } catch (const Exception& e) {
        qCWarning(lcCatalog).noquote() << "A transaction could not be rolled back:" << e.Message();
    }
}

void Transaction::Commit()
{
    if (!FOpen) return;
    // Changes made on a file that has since been replaced would be committed into a file nobody opens any
    // more: refused, and rolled back when the transaction goes.
    if (FDb.FDepth == 1 && FDb.FWritten && FDb.HasMoved())
        throw EDatabaseError(Database::MovedMessage(), SQLITE_READONLY_DBMOVED);
    FDb.Execute(FDb.FDepth == 1 ? "Transaction.Commit" : "Transaction.Release");
    FOpen = false;
    if (--FDb.FDepth == 0) FDb.FWritten = false;
}

}  // namespace brs
