// Opening a catalogue of N items (100 000) with labels (200 labels under the categories, two links per item):
// a data module connected through the whole opening sequence (file checks, the schema's upgrade check, the
// write-ahead log), a TCatalog made on it with its category refresh, and TotalImages; next to the sqlite3 shell
// opening the same file and counting kvCatalogItem, its process start included, and to the like-for-like peer:
// the sqlite3 C API in this process opening the file with our connection settings and counting. Prints the
// median wall times and the ratios (goal: at most 1 against the shell, and ours under a second).
// Usage: brs_bench_catalog_open [items] [repeats]   (BRS_BENCH_KEEP=1 keeps the files)
#include "CatalogBenchSupport.h"

#include <QElapsedTimer>

using namespace brs;
using namespace brs::bench;

namespace {

void Exec(sqlite3* Db, const char* Sql)
{
    char* error = nullptr;
    if (sqlite3_exec(Db, Sql, nullptr, nullptr, &error) != SQLITE_OK)
        CatalogBenchFail(QString::fromUtf8(error ? error : "?"));
}

// Items, labels and links written straight into the file in one transaction (the opening is measured).
void FillCatalogue(const QString& FileName, int Count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(FileName.toUtf8().constData(), &db) != SQLITE_OK) CatalogBenchFail(QStringLiteral("cannot open ") + FileName);
    Exec(db, "BEGIN");
    const QByteArray items =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
                       "INSERT INTO kvCatalogItem (GUID, FileName, MediumType, MediumName, MediumSerial, DateTimeStamp, "
                       "FileSize, FileStamp, Rating, ImageName) SELECT printf('{BENCH-ITEM-%08d}', i), "
                       "printf('/bench/absent/folder%d/IMG_%06d.JPG', i / 1000, i), '0', '', 0, 38000 + i / 40.0, 1000, "
                       "38000 + i / 40.0, i % 6, printf('Picture %d', i) FROM n")
            .arg(Count)
            .toUtf8();
    Exec(db, items.constData());
    Exec(db, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < 200) "
             "INSERT INTO kvProp (GUID, ParentGUID, PropName, PropValue, Quick, UserGUID) SELECT "
             "printf('{BENCH-LABEL-%04d}', i), CASE WHEN i < 20 THEN '{6B36224B-1405-47A0-8430-573229C8CCB9}' ELSE "
             "printf('{BENCH-LABEL-%04d}', i % 20) END, printf('Label %d', i), '', 0, (SELECT GUID FROM kvUser LIMIT 1) "
             "FROM n");
    Exec(db, "INSERT INTO kvCatalogItemDefinition (GUID, CatalogItemGUID) SELECT printf('{BENCH-LABEL-%04d}', "
             "20 + CAST(substr(GUID, 13, 8) AS INTEGER) % 180), GUID FROM kvCatalogItem UNION ALL SELECT "
             "printf('{BENCH-LABEL-%04d}', CAST(substr(GUID, 13, 8) AS INTEGER) % 20), GUID FROM kvCatalogItem");
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

// A data module connecting to the file, the catalogue model with its category refresh, the total; seconds and the total.
double OpenOnce(const QString& FileName, int& Total)
{
    QElapsedTimer timer;
    timer.start();
    // The program's own opening: a data module made while the file is the default catalogue opens it once.
    TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
    if (!module->Connected() || module->CatalogFileName() != FileName) CatalogBenchFail(QStringLiteral("cannot open ") + FileName);
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
    Total = catalog->TotalImages();
    const double seconds = timer.nsecsElapsed() / 1e9;
    catalog.reset();
    module.reset();
    return seconds;
}

// The peer in this process: a connection of the C API opened as ours are, the items counted, closed; seconds.
double OpenWithApi(const QString& FileName, int& Total)
{
    QElapsedTimer timer;
    timer.start();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(FileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        CatalogBenchFail(QStringLiteral("the C API cannot open ") + FileName);
    Exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
    sqlite3_stmt* count = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM kvCatalogItem", -1, &count, nullptr) != SQLITE_OK ||
        sqlite3_step(count) != SQLITE_ROW)
        CatalogBenchFail(QString::fromUtf8(sqlite3_errmsg(db)));
    Total = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_close_v2(db);
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/brs-bench-catalog-open-XXXXXX"));
    PrepareCatalogBenchScratch(scratch);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const QString sqlite = StartCatalogBench(scratch);
    InitializeCatalog();

    const QString file = DefaultCatalogFileName();
    OpenCatalogFile(file).reset();  // makes the schema and the administrator
    FillCatalogue(file, count);
    PrintLoadAverage("at start");

    int total = 0;
    OpenOnce(file, total);  // the first opening writes the category rows and warms the file cache
    std::vector<double> ours;
    for (int r = 0; r < repeats; ++r) ours.push_back(OpenOnce(file, total));
    if (total != count) CatalogBenchFail(QStringLiteral("TotalImages answered %1 for %2 items").arg(total).arg(count));

    const QString script = scratch.filePath(QStringLiteral("count.sql"));
    {
        QFile out(script);
        if (!out.open(QIODevice::WriteOnly)) CatalogBenchFail(QStringLiteral("cannot write ") + script);
        out.write("SELECT count(*) FROM kvCatalogItem;\n");
    }
    const QString log = scratch.filePath(QStringLiteral("sqlite3.log"));
    std::vector<double> shell;
    for (int r = 0; r < repeats; ++r) shell.push_back(Shell(sqlite, file, script, log));

    std::vector<double> api;
    for (int r = 0; r < repeats; ++r) {
        int counted = 0;
        api.push_back(OpenWithApi(file, counted));
        if (counted != count) CatalogBenchFail(QStringLiteral("the C API counted %1 for %2 items").arg(counted).arg(count));
    }

    const double o = Median(ours), s = Median(shell), a = Median(api);
    std::printf("catalogue: %d items, 200 labels, two links per item; %d repeats\n", count, repeats);
    std::printf("%-62s %10s %10s %8s %10s %8s\n", "", "ours s", "C API s", "ratio", "sqlite3 s", "ratio");
    std::printf("%-62s %10.4f %10.4f %8.2f %10.4f %8.2f\n", "connect, upgrade check, TCatalog, TotalImages", o, a, o / a, s, o / s);
    PrintSummary("catalogue opening: connect, upgrade check, TCatalog, TotalImages",
                 "sqlite3 C API in process: open, the same connection settings, count(*)", o, a, "s");
    std::printf("(C API: open, the connection settings and the count in this process, as ours; sqlite3: a whole shell "
                "process, its start-up included, while ours has none)\n");
    PrintLoadAverage("at end");
    if (!scratch.autoRemove()) std::printf("kept: %s\n", qPrintable(scratch.path()));
    FinalizeCatalog();
    FinalizeDataModule();
    return 0;
}
