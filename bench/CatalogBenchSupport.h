// What the catalogue benchmarks share: a trace that writes every statement a connection runs, with its values
// written in, as a script for the sqlite3 shell; a module opened on a catalogue file; the shell run over a
// script; the median of repeated times.
#pragma once

#include "BenchSummary.h"
#include "PeerTools.h"

#include "catalog/kvDataModule.h"
#include "catalog/kvSqlite.h"
#include "catalog/uCatalog.h"
#include "foundation/settings/omPublic.h"
#include "setup/uPublic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace brs::bench {

[[noreturn]] inline void CatalogBenchFail(const QString& Message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(Message));
    std::exit(1);
}

// Stops the benchmark with the connection's message unless the result is a success.
inline void CheckSqlite(sqlite3* Db, int Result)
{
    if (Result != SQLITE_OK && Result != SQLITE_DONE && Result != SQLITE_ROW)
        CatalogBenchFail(QString::fromUtf8(sqlite3_errmsg(Db)));
}

inline void BindText(sqlite3_stmt* Stmt, int Index, const QString& Text)
{
    const QByteArray utf8 = Text.toUtf8();
    sqlite3_bind_text(Stmt, Index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Writes every statement the connection runs, with its values written in, to a script.
class TStatementTrace {
public:
    TStatementTrace(Database& Db, const QString& FileName) : FDb(Db), FFile(FileName)
    {
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) CatalogBenchFail(QStringLiteral("cannot write ") + FileName);
        // What every connection of ours is opened with, and no output for the rows of the queries.
        FFile.write("PRAGMA foreign_keys = ON;\nPRAGMA journal_mode = WAL;\nPRAGMA synchronous = NORMAL;\n"
                    ".output /dev/null\n");
        sqlite3_trace_v2(FDb.Handle(), SQLITE_TRACE_STMT, &TStatementTrace::Callback, this);
    }
    ~TStatementTrace()
    {
        sqlite3_trace_v2(FDb.Handle(), 0, nullptr, nullptr);
        FFile.close();
    }
    TStatementTrace(const TStatementTrace&) = delete;
    TStatementTrace& operator=(const TStatementTrace&) = delete;

private:
    static int Callback(unsigned Type, void* Context, void* Stmt, void* Text)
    {
        auto* self = static_cast<TStatementTrace*>(Context);
        // A statement run inside a trigger reports its text as a comment: not ours.
        if (Type != SQLITE_TRACE_STMT || (static_cast<const char*>(Text)[0] == '-')) return 0;
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(Stmt));
        if (!sql) CatalogBenchFail(QStringLiteral("a statement could not be expanded"));
        self->FFile.write(sql);
        self->FFile.write(";\n");
        sqlite3_free(sql);
        return 0;
    }
    Database& FDb;
    QFile FFile;
};

inline void CopyCatalogFile(const QString& From, const QString& To)
{
    QFile::remove(To);
    if (!QFile::copy(From, To)) CatalogBenchFail(QStringLiteral("cannot copy %1 to %2").arg(From, To));
}

// A module connected to the file (the full opening sequence: the file is checked, upgraded when it needs to
// be, and switched to the write-ahead log).
inline TOwnedPtr<TKVDM> OpenCatalogFile(const QString& FileName)
{
    TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
    module->CloseDatabase();
    if (!module->ConnectDatabase(FileName)) CatalogBenchFail(QStringLiteral("cannot open ") + FileName);
    return module;
}

inline double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// The shell over a script on a database file; wall seconds.
inline double Shell(const QString& Sqlite, const QString& DbFile, const QString& Script, const QString& Log)
{
    const TRun run = RunProcess({Sqlite, QStringLiteral("-bail"), DbFile, QStringLiteral(".read ") + Script}, Log);
    if (!run.Ok) CatalogBenchFail(QStringLiteral("sqlite3 failed on %1: %2 (see %3)").arg(Script, run.Error, Log));
    return run.Seconds;
}

// The SQL of a traced script: its shell commands left out, and its connection settings unless KeepSettings.
inline QByteArray ScriptSql(const QString& Script, bool KeepSettings)
{
    QFile file(Script);
    if (!file.open(QIODevice::ReadOnly)) CatalogBenchFail(QStringLiteral("cannot read ") + Script);
    QByteArray sql;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.startsWith('.') && (KeepSettings || !line.startsWith("PRAGMA "))) sql += line + '\n';
    return sql;
}

// The peer warm in process: the statements of a traced script prepared once on a connection of its own
// through the sqlite3 C API (opened as ours are), then stepped through with every column of every row read.
// The trace's leading connection settings are applied once and not counted.
class TPreparedScript {
public:
    TPreparedScript(const QString& DbFile, const QString& Script)
    {
        if (sqlite3_open_v2(DbFile.toUtf8().constData(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            CatalogBenchFail(QStringLiteral("the C API cannot open ") + DbFile);
        Exec("PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
        const QByteArray sql = ScriptSql(Script, false);
        const char* tail = sql.constData();
        const char* end = tail + sql.size();
        while (tail < end) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v3(FDb, tail, int(end - tail), SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK)
                CatalogBenchFail(QStringLiteral("the C API cannot prepare %1: %2").arg(Script, QString::fromUtf8(sqlite3_errmsg(FDb))));
            if (stmt) FStatements.push_back(stmt);
        }
    }
    ~TPreparedScript()
    {
        for (sqlite3_stmt* stmt : FStatements) sqlite3_finalize(stmt);
        sqlite3_close_v2(FDb);
    }
    TPreparedScript(const TPreparedScript&) = delete;
    TPreparedScript& operator=(const TPreparedScript&) = delete;

    // Every statement stepped to its end; wall seconds and the number of result rows.
    double Run(int& Rows)
    {
        QElapsedTimer timer;
        timer.start();
        Rows = 0;
        for (sqlite3_stmt* stmt : FStatements) {
            int rc;
            while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
                ++Rows;
                for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) ReadColumn(stmt, c);
            }
            if (rc != SQLITE_DONE) CatalogBenchFail(QStringLiteral("the C API failed: ") + QString::fromUtf8(sqlite3_errmsg(FDb)));
            sqlite3_reset(stmt);
        }
        return timer.nsecsElapsed() / 1e9;
    }

private:
    // A column's value as its own type (library calls the compiler cannot leave out).
    static void ReadColumn(sqlite3_stmt* Stmt, int Column)
    {
        switch (sqlite3_column_type(Stmt, Column)) {
        case SQLITE_INTEGER: sqlite3_column_int64(Stmt, Column); break;
        case SQLITE_FLOAT: sqlite3_column_double(Stmt, Column); break;
        case SQLITE_NULL: break;
        default: sqlite3_column_text(Stmt, Column); sqlite3_column_bytes(Stmt, Column); break;
        }
    }
    void Exec(const char* Sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(FDb, Sql, nullptr, nullptr, &error) != SQLITE_OK)
            CatalogBenchFail(QString::fromUtf8(error ? error : "?"));
    }
    sqlite3* FDb = nullptr;
    std::vector<sqlite3_stmt*> FStatements;
};

// A traced script run as it is through sqlite3_exec on a connection of its own in this process (every
// statement compiled as it comes, as the shell does); wall seconds without the opening.
inline double RunScriptInProcess(const QString& DbFile, const QString& Script)
{
    const QByteArray sql = ScriptSql(Script, true);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(DbFile.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        CatalogBenchFail(QStringLiteral("the C API cannot open ") + DbFile);
    QElapsedTimer timer;
    timer.start();
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close_v2(db);
    if (rc != SQLITE_OK) CatalogBenchFail(QStringLiteral("the C API failed on %1: %2").arg(Script, message));
    return seconds;
}

// The shell's start-up: the median wall time of a script of one statement on the file.
inline double ShellStartUp(const QString& Sqlite, const QString& DbFile, const QString& Scratch, const QString& Log,
                           int Repeats)
{
    const QString nothing = Scratch + QStringLiteral("/nothing.sql");
    {
        QFile file(nothing);
        if (!file.open(QIODevice::WriteOnly)) CatalogBenchFail(QStringLiteral("cannot write ") + nothing);
        file.write("SELECT 1;\n");
    }
    std::vector<double> startUps;
    for (int r = 0; r < Repeats; ++r) startUps.push_back(Shell(Sqlite, DbFile, nothing, Log));
    return Median(startUps);
}

// The peers of traced scripts, each script's times in their order: the sqlite3 shell over the script (its
// start-up, measured first, taken off) and the statements prepared once in process (TPreparedScript, one warm-up
// run first).
struct TPeerTimes {
    double StartUp = 0;
    std::vector<std::vector<double>> Shell;
    std::vector<std::vector<double>> Api;
};
inline TPeerTimes TimePeers(const QString& Sqlite, const QString& DbFile, const QStringList& Scripts,
                            const QString& Scratch, int Repeats)
{
    TPeerTimes times;
    const QString log = Scratch + QStringLiteral("/sqlite3.log");
    times.StartUp = ShellStartUp(Sqlite, DbFile, Scratch, log, Repeats);
    times.Shell.resize(Scripts.size());
    times.Api.resize(Scripts.size());
    for (int r = 0; r < Repeats; ++r)
        for (int s = 0; s < Scripts.size(); ++s) times.Shell[s].push_back(Shell(Sqlite, DbFile, Scripts[s], log) - times.StartUp);
    std::vector<std::unique_ptr<TPreparedScript>> prepared;
    for (const QString& script : Scripts) prepared.push_back(std::make_unique<TPreparedScript>(DbFile, script));
    int rows = 0;
    for (auto& script : prepared) script->Run(rows);
    for (int r = 0; r < Repeats; ++r)
        for (size_t s = 0; s < prepared.size(); ++s) times.Api[s].push_back(prepared[s]->Run(rows));
    return times;
}

// The table's head and one row of it (with its summary line): ours, the C API and the shell, and the ratios.
inline void PrintPeerHead()
{
    std::printf("%-62s %10s %10s %8s %10s %8s\n", "", "ours s", "C API s", "ratio", "sqlite3 s", "ratio");
}
inline void PrintPeerRow(const QString& Prefix, const QString& What, double Ours, double Api, double ShellTime)
{
    std::printf("%-62s %10.4f %10.4f %8.2f %10.4f %8.2f\n", qPrintable(What), Ours, Api, Ours / Api, ShellTime,
                Ours / ShellTime);
    PrintSummary(qPrintable(Prefix + What),
                 "sqlite3 C API in process, the same statements prepared once, warm, every column read", Ours, Api, "s");
}

// Readies a benchmark's scratch folder before the application object exists: BRS_BENCH_KEEP=1 keeps the
// catalogue files and the shell's scripts for a look afterwards, and the settings of the run live in the folder,
// never in the user's.
inline void PrepareCatalogBenchScratch(QTemporaryDir& Scratch)
{
    if (!Scratch.isValid()) CatalogBenchFail(QStringLiteral("no scratch folder"));
    Scratch.setAutoRemove(!qEnvironmentVariableIsSet("BRS_BENCH_KEEP"));
    qputenv("XDG_CONFIG_HOME", Scratch.filePath(QStringLiteral("config")).toUtf8());
}

// The catalogue switched on in the scratch folder (no template) and the data module's unit started; the sqlite3
// shell's path.
inline QString StartCatalogBench(const QTemporaryDir& Scratch)
{
    const QString sqlite = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite.isEmpty()) CatalogBenchFail(QStringLiteral("the sqlite3 shell is not installed (Debian package sqlite3)"));
    SetCompany(QStringLiteral("Velkin"));
    SetApplicationCode(QStringLiteral("BRS"));
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
    CatalogDir = Scratch.filePath(QStringLiteral("catalog"));
    SetCatalogTemplateFileName(Scratch.filePath(QStringLiteral("no-template")));
    InitializeDataModule();
    return sqlite;
}

}  // namespace brs::bench
