// What the catalogue benchmarks share: a trace that writes every statement a connection runs, with its values
// written in, as a script for the sqlite3 shell; a module opened on a catalogue file; the shell run over a
// script; the median of repeated times.
#pragma once

#include "PeerTools.h"

#include "catalog/kvDataModule.h"
#include "catalog/kvSqlite.h"
#include "catalog/uCatalog.h"
#include "foundation/settings/omPublic.h"
#include "foundation/setup/uPublic.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace brs::bench {

[[noreturn]] inline void CatalogBenchFail(const QString& Message)
{
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(Message));
    std::exit(1);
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
