// The thin layer over SQLite that the catalogue's data module talks through: one connection (used by one
// thread at a time), prepared statements with values bound by parameter name and typed columns read by name,
// and transactions that nest through savepoints. Every statement text comes from the table of named
// statements (kvStatements.h); SQLite's errors become EDatabaseError with SQLite's message.
//
// The thin SQLite layer: Database (one connection: foreign keys, WAL, synchronous NORMAL, busy time-out; a
// process-wide count of the open connections per file), Statement (one statement per text, what follows it only
// blanks, semicolons and comments; values bound by parameter name, typed columns by name, storage classes and
// bytes), Transaction (nested through savepoints), EDatabaseError, and the preparation hook the tests audit
// statements with.
#pragma once

#ifndef BRS_INSIDE_CATALOG
#error "a header private to the catalogue library: include catalog/kvDataModule.h instead"
#endif

#include "catalog/uCatalog_Types.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace brs {

// The database's own error (the provider's error): SQLite's message, and its extended result code.
class EDatabaseError : public ECatalogError {
public:
    EDatabaseError(const QString& Message, int Code = 0) : ECatalogError(Message), FCode(Code) {}
    int Code() const { return FCode; }

private:
    int FCode;
};

// Called with the text of every statement prepared on any connection, and whether it is a text the table
// of named statements does not hold (only the audited direct statement may pass one). Tests install one
// that fails on any unknown text; none is installed in the program.
using TPrepareHook = std::function<void(const QString& Text, bool Direct)>;
TPrepareHook SetPrepareHook(TPrepareHook Hook);

class Database;

// One prepared statement. Values are bound by the parameter's name without its colon ("AGUID"); binding a
// name the text does not hold raises EDatabaseError. Columns are read by name (or index) after Step()
// answered true.
class Statement {
public:
    Statement(Database& Db, const QString& Text, bool Direct);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(const char* Name, const QString& Value);
    Statement& Bind(const char* Name, const char* Value) { return Bind(Name, QString::fromUtf8(Value)); }
    Statement& Bind(const char* Name, qint64 Value);
    Statement& Bind(const char* Name, int Value) { return Bind(Name, qint64(Value)); }
    Statement& Bind(const char* Name, double Value);
    Statement& BindNull(const char* Name);
    // A text, or NULL when the text is null (QString()).
    Statement& BindOptional(const char* Name, const QString& Value);

    // Runs one step: true while a row is ready. A done statement stays done until Reset.
    bool Step();
    // Steps through to the end (statements that return no rows).
    void Execute();
    // Back to the start with the bindings cleared.
    void Reset();

    int ColumnCount() const;
    QString ColumnName(int Index) const;
    // The column's index by name (letter case ignored); EDatabaseError for a name the row does not have.
    int Column(const char* Name) const;
    // Whether the rows carry a column of that name (letter case ignored).
    bool HasColumn(const char* Name) const;
    bool IsNull(const char* Name) const;
    QString Text(const char* Name) const;
    qint64 Int(const char* Name) const;
    double Double(const char* Name) const;
    bool IsNull(int Index) const;
    // The value's storage class as SQLite gives it (SQLITE_INTEGER ... SQLITE_NULL), and its bytes as stored.
    int ValueType(int Index) const;
    QByteArray Bytes(int Index) const;
    QString Text(int Index) const;
    qint64 Int(int Index) const;
    double Double(int Index) const;

private:
    friend class Database;
    void Check(int Result) const;
    int FindColumn(const char* Name) const;
    int Parameter(const char* Name) const;
    Database& FDb;
    QByteArray FText;  // the statement's text, prepared again on the new file when the connection follows it
    sqlite3_stmt* FStmt = nullptr;
    bool FDone = false;
    bool FWrites = false;  // the statement changes rows of the file
    // Columns looked for by name since the last Reset, by the address of the name asked for: a row read column
    // by column by name does not compare every column's name for every value. Index -1 with the name kept for a
    // column the rows do not have.
    struct TFoundColumn {
        const char* Name;
        int Index;
        QByteArray Missing;
    };
    mutable std::vector<TFoundColumn> FFoundColumns;
    // Where the look-up of the next name starts: rows ask for their columns in the same order row after row.
    mutable size_t FNextFound = 0;
};

// Resets a statement when it goes out of scope, so that a statement left on a row never keeps its read
// lock (or its bindings) past the operation that stepped it.
class StatementScope {
public:
    explicit StatementScope(Statement& Query) : FQuery(Query) {}
    ~StatementScope() { FQuery.Reset(); }
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;
    Statement* operator->() const { return &FQuery; }
    Statement& operator*() const { return FQuery; }

private:
    Statement& FQuery;
};

// One connection. Open() applies what every connection carries: foreign keys on, the write-ahead log,
// synchronous NORMAL (every commit survives a crash of the process) and the busy time-out. A commit that leaves
// the log long has it copied into the file (a checkpoint, flushed to the disk): on the window's thread of a
// program with windows on a thread of the process's own afterwards, on any other thread inside the commit.
class Database {
public:
    Database();
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file; Create lets SQLite make a missing file, ReadOnly opens it for reading only (no
    // settings are applied then: nothing is written). LogLater leaves the switch to the write-ahead log to
    // StartWriteAheadLog, so that a file can be read and checked before anything is written to it.
    // EDatabaseError on failure (the connection stays closed).
    void Open(const QString& FileName, int BusyTimeoutMs, bool Create = false, bool ReadOnly = false,
              bool LogLater = false);
    // How long a statement waits for a lock another connection holds.
    void SetBusyTimeout(int Ms);
    int BusyTimeoutMs() const { return FBusyTimeoutMs; }
    // The write-ahead log and synchronous NORMAL.
    void StartWriteAheadLog();
    // While on, a read-write connection writes nothing to the file: its statements may only read
    // (query_only) and closing it leaves a write-ahead log as it is instead of copying it into the file.
    void HoldBackWrites(bool On);
    void Close();
    bool IsOpen() const { return FHandle != nullptr; }
    // Whether the open file has been renamed over or deleted since it was opened (a compaction elsewhere put
    // a new file in its place): every write to it would be refused.
    bool HasMoved() const;
    // The text of the error raised for a write SQLite refused because the file was replaced under the
    // connection and the connection could not follow it to the new file.
    static QString MovedMessage();
    const QString& FileName() const { return FFileName; }

    // The named statement, prepared once per connection and reset before it is handed out.
    Statement& Named(const char* Name);
    // A statement of a text outside the table, prepared for one use: the audited direct statement, and the
    // restore's writes, whose texts hold only the catalogue's own table and column names (quoted).
    std::unique_ptr<Statement> Direct(const QString& Text);
    // A direct statement of a script's own: transaction control (BEGIN, COMMIT, ROLLBACK, SAVEPOINT,
    // RELEASE) is refused while it is prepared, so that it can never leave the connection inside a
    // transaction nor end one of the module's.
    std::unique_ptr<Statement> ScriptStatement(const QString& Text);
    // Runs a named statement that takes no values.
    void Execute(const char* Name) { Named(Name).Execute(); }

    int Changes() const;
    sqlite3* Handle() const { return FHandle; }
    // Raises EDatabaseError with the connection's message when Result is an error.
    void Check(int Result, const char* What = nullptr) const;

    // How deep the transactions of this connection are nested (0: none).
    int TransactionDepth() const { return FDepth; }

    // How many connections of this process are open on the file (the process-wide registry that compaction
    // asks before it takes the file away).
    static int OpenConnections(const QString& FileName);

    // From now on this connection rewrites the whole file (a restore) and holds its write lock throughout,
    // until EndRewriting or the connection closes. A write another connection of this process makes on the file
    // on the program's main thread (a write transaction begun, or a write outside any transaction) then does
    // not sit in SQLite's busy wait, with the window standing still: it calls MainThreadWait over and over
    // (which handles the window's events and the rewrite's Cancel) until the rewrite has ended, then goes on,
    // after it. Without a MainThreadWait (a rewrite that no wait of the main thread watches: run from another
    // thread) such a write is refused at once with RewritingMessage().
    void MarkRewriting(std::function<void()> MainThreadWait);
    void EndRewriting();
    static QString RewritingMessage();

private:
    friend class Transaction;
    friend class Statement;
    // A write found the open file replaced (SQLITE_READONLY_DBMOVED). While the connection's transaction has
    // written nothing yet and no other statement of it is half-way through its rows, a connection to the file
    // now at the name takes the place of the old one: the same settings, the transactions open again to the
    // same depth, every statement prepared again (Failing with its values). EDatabaseError with
    // MovedMessage() when it cannot; the old connection is then kept as it was.
    void FollowMovedFile(Statement& Failing);
    // On the program's main thread, returns once no other connection of this process rewrites the file (or
    // raises EDatabaseError with RewritingMessage() where no wait of the main thread watches the rewrite).
    void WaitWhileRewritten() const;
    sqlite3* FHandle = nullptr;
    int FBusyTimeoutMs = 0;
    bool FReadOnly = false;
    bool FWriteAheadLog = false;  // the write-ahead log was switched on by this connection
    QByteArray FWalName;          // the file's name for the checkpoints the log's hook asks for
    bool FHeldBack = false;       // HoldBackWrites is on
    bool FWritten = false;        // a statement has changed the file in the open transaction
    std::set<Statement*> FStatements;  // every statement prepared on this connection that still exists
    QString FFileName;
    QString FRegisteredName;  // the file's key in the registry while open
    std::map<QString, std::unique_ptr<Statement>> FPrepared;
    int FDepth = 0;
};

// A transaction: the outermost one begins immediately (taking the write lock, waiting for it up to the busy
// time-out), inner ones are savepoints. Whatever is not committed when the object goes is rolled back.
class Transaction {
public:
    explicit Transaction(Database& Db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& FDb;
    bool FOpen = true;
};

}  // namespace brs
