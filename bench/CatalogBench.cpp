// The catalogue's item rows and label links: N items (100 000) with two label links each, stored through
// StoreItemToDataBase and AddPropToItem in one batch scope, then EnumPhotos of a top label with its
// descendants over a three-level tree of 1000 labels; each next to the sqlite3 C API in this process (the
// same statements prepared once on a connection of its own, warm, every column read) and to the sqlite3 shell
// running them from a script (our statement trace, values written in) on a copy of the same catalogue file.
// Then the full item list (EnumAllItems, read in full) and the combined label search (EnumPhotosSearch: two
// top labels with their descendants, less a child label of a third) the same way, the heap an item of the
// full list holds, and the whole catalogue read into a catalogue collection (the heap it holds per record).
// Prints wall times, the shell's start-up apart, the ratios (goal: at most 1.2) and the cost per item.
// Usage: brs_bench_catalog [items] [repeats]   (BRS_BENCH_KEEP=1 keeps the files and scripts)
#include "CatalogBenchSupport.h"

#include "catalog/kvDataModule.h"
#include "catalog/kvSqlite.h"
#include "catalog/uCatalog.h"
#include "foundation/settings/omPublic.h"
#include "setup/uPublic.h"
#include "model/uWallSched_Collections.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>

using namespace brs;
using namespace brs::bench;

namespace {

constexpr int TopLabels = 10;
constexpr int ChildrenPerTop = 9;
constexpr int GrandchildrenPerChild = 10;

QString TopGUID(int t) { return QStringLiteral("{BENCH-T%1}").arg(t); }
QString ChildGUID(int t, int c) { return QStringLiteral("{BENCH-T%1-C%2}").arg(t).arg(c); }
QString GrandGUID(int t, int c, int g) { return QStringLiteral("{BENCH-T%1-C%2-G%3}").arg(t).arg(c).arg(g); }

// The label tree: 10 top labels, each with 9 children of 10 children each (1000 labels).
void MakeLabels(TKVDM& Module)
{
    TCatalogBatch batch(Module);
    TOwnedPtr<TCatalogItemProp> prop(NewObject<TCatalogItemProp>(nullptr));
    const auto store = [&](const QString& GUID, const QString& Parent, const QString& Name) {
        prop->SetGUID(GUID);
        prop->PropName = Name;
        Module.StorePropToDatabase(Parent, prop.get());
    };
    for (int t = 0; t < TopLabels; ++t) {
        store(TopGUID(t), catalog_guids::Keywords, QStringLiteral("Top %1").arg(t));
        for (int c = 0; c < ChildrenPerTop; ++c) {
            store(ChildGUID(t, c), TopGUID(t), QStringLiteral("Child %1").arg(c));
            for (int g = 0; g < GrandchildrenPerChild; ++g)
                store(GrandGUID(t, c, g), ChildGUID(t, c), QStringLiteral("Grandchild %1").arg(g));
        }
    }
    batch.Commit();
}

// N items, each linked to a grandchild and to a child label of different top labels; seconds.
double StoreItems(TKVDM& Module, int Count)
{
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    TOwnedPtr<TCatalogItemProp> grand(NewObject<TCatalogItemProp>(nullptr));
    TOwnedPtr<TCatalogItemProp> child(NewObject<TCatalogItemProp>(nullptr));
    QElapsedTimer timer;
    timer.start();
    TCatalogBatch batch(Module);
    for (int i = 0; i < Count; ++i) {
        item->SetGUID(QStringLiteral("{BENCH-ITEM-%1}").arg(i, 8, 10, QLatin1Char('0')));
        item->FileName = QStringLiteral("/bench/absent/folder%1/IMG_%2.JPG").arg(i / 1000).arg(i, 6, 10, QLatin1Char('0'));
        item->UserGUID.clear();
        item->Rating = i % 6;
        item->DateTimeStamp = 40000.0 + i / 100.0;
        item->ImageName = QStringLiteral("Picture %1").arg(i);
        Module.StoreItemToDataBase(item.get(), 0);
        const int t = i % TopLabels;
        grand->SetGUID(GrandGUID(t, (i / TopLabels) % ChildrenPerTop, (i / 90) % GrandchildrenPerChild));
        child->SetGUID(ChildGUID((t + 1) % TopLabels, (i / 7) % ChildrenPerTop));
        Module.AddPropToItem(item.get(), grand.get());
        Module.AddPropToItem(item.get(), child.get());
    }
    batch.Commit();
    return timer.nsecsElapsed() / 1e9;
}

// EnumPhotos of the first top label with its descendants, read in full; seconds and the number of items.
double EnumerateTop(TKVDM& Module, int& Found)
{
    TOwnedPtr<TCatalogItemProp> top(NewObject<TCatalogItemProp>(nullptr));
    top->SetGUID(TopGUID(0));
    TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>(QStringLiteral("Items")));
    QElapsedTimer timer;
    timer.start();
    Module.EnumPhotos(top.get(), items.get(), true, false, QString(), false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    Found = items->Count();
    return seconds;
}

// The heap in use, in bytes.
size_t HeapInUse() { return mallinfo2().uordblks; }

// Every item read in full; seconds, the number of items and the heap each holds in the list.
double EnumerateAll(TKVDM& Module, int& Found, double& BytesPerItem)
{
    const size_t before = HeapInUse();
    TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>(QStringLiteral("Items")));
    QElapsedTimer timer;
    timer.start();
    Module.EnumAllItems(items.get(), false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    Found = items->Count();
    BytesPerItem = double(HeapInUse() - before) / std::max(1, Found);
    return seconds;
}

// The combined search: the items of the first two top labels and their descendants (either), less those of a
// child label of the third; seconds and the number of items.
double SearchCombined(TCatalog& Catalog, int& Found)
{
    TOwnedPtr<TCatalogItemProps> include(NewObject<TCatalogItemProps>(QString()));
    TOwnedPtr<TCatalogItemProps> exclude(NewObject<TCatalogItemProps>(QString()));
    include->Add()->SetGUID(TopGUID(0));
    include->Add()->SetGUID(TopGUID(1));
    exclude->Add()->SetGUID(ChildGUID(2, 0));
    TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>(QStringLiteral("Items")));
    QElapsedTimer timer;
    timer.start();
    Catalog.EnumPhotosSearch(include.get(), exclude.get(), nullptr, QString(), QString(), QString(), items.get(), true,
                             true, false, true, false, nullptr, false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    Found = items->Count();
    return seconds;
}

// The whole catalogue read into a catalogue collection (the root node, expanded and flat, as the catalogue tree
// fills it); seconds, the number of records and the heap the collection holds once the read is over.
double CollectionOfAll(TCatalog& Catalog, int& Records, double& HeapBytes)
{
    const size_t before = HeapInUse();
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    QElapsedTimer timer;
    timer.start();
    Catalog.ReadCatalogIntoCollection(nullptr, nullptr, nullptr, collection.get(), true, true, false);
    const double seconds = timer.nsecsElapsed() / 1e9;
    Records = collection->Items()->Count();
    HeapBytes = double(HeapInUse() - before);
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/brs-bench-catalog-XXXXXX"));
    PrepareCatalogBenchScratch(scratch);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString sqlite = StartCatalogBench(scratch);

    const QString base = scratch.filePath(QStringLiteral("base.qvocat"));
    {
        TOwnedPtr<TKVDM> module = OpenCatalogFile(base);
        MakeLabels(*module);
    }
    PrintLoadAverage("at start");

    // Ours, timed without a trace.
    const QString ours = scratch.filePath(QStringLiteral("ours.qvocat"));
    CopyCatalogFile(base, ours);
    double storeOurs = 0;
    std::vector<double> enumOurs, allOurs, searchOurs;
    int found = 0, allFound = 0, searchFound = 0;
    double bytesPerItem = 0;
    int collectionRecords = 0;
    double collectionSeconds = 0, collectionHeap = 0;
    {
        TOwnedPtr<TKVDM> module = OpenCatalogFile(ours);
        storeOurs = StoreItems(*module, count);
        if (module->TotalImages() != count) CatalogBenchFail(QStringLiteral("the items are not all there"));
        TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
        for (int r = 0; r < repeats; ++r) {
            enumOurs.push_back(EnumerateTop(*module, found));
            allOurs.push_back(EnumerateAll(*module, allFound, bytesPerItem));
            searchOurs.push_back(SearchCombined(*catalog, searchFound));
        }
        collectionSeconds = CollectionOfAll(*catalog, collectionRecords, collectionHeap);
    }

    // The same work again on another copy, traced into the shell's scripts.
    const QString traced = scratch.filePath(QStringLiteral("traced.qvocat"));
    const QString storeScript = scratch.filePath(QStringLiteral("store.sql"));
    const QString enumScript = scratch.filePath(QStringLiteral("enum.sql"));
    const QString allScript = scratch.filePath(QStringLiteral("all.sql"));
    const QString searchScript = scratch.filePath(QStringLiteral("search.sql"));
    CopyCatalogFile(base, traced);
    {
        TOwnedPtr<TKVDM> module = OpenCatalogFile(traced);
        {
            TStatementTrace trace(module->Db(), storeScript);
            StoreItems(*module, count);
        }
        int tracedFound = 0;
        double unused = 0;
        {
            TStatementTrace trace(module->Db(), enumScript);
            EnumerateTop(*module, tracedFound);
        }
        {
            TStatementTrace trace(module->Db(), allScript);
            EnumerateAll(*module, tracedFound, unused);
        }
        TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
        TStatementTrace trace(module->Db(), searchScript);
        SearchCombined(*catalog, tracedFound);
    }

    // The shell: its start-up from a script of one statement, the store on a fresh copy, the query on ours.
    const QString log = scratch.filePath(QStringLiteral("sqlite3.log"));
    const QString shellDb = scratch.filePath(QStringLiteral("shell.qvocat"));
    const double startUp = ShellStartUp(sqlite, base, scratch.path(), log, repeats);
    CopyCatalogFile(base, shellDb);
    const double storeShell = Shell(sqlite, shellDb, storeScript, log) - startUp;
    std::vector<double> enumShell, allShell, searchShell;
    for (int r = 0; r < repeats; ++r) {
        enumShell.push_back(Shell(sqlite, ours, enumScript, log) - startUp);
        allShell.push_back(Shell(sqlite, ours, allScript, log) - startUp);
        searchShell.push_back(Shell(sqlite, ours, searchScript, log) - startUp);
    }
    // The C API in this process: the store script run as it is on a fresh copy (every statement compiled, as
    // the shell does), the queries prepared once and warmed by a first run.
    const QString apiDb = scratch.filePath(QStringLiteral("api.qvocat"));
    CopyCatalogFile(base, apiDb);
    const double storeApi = RunScriptInProcess(apiDb, storeScript);
    std::vector<double> enumApi, allApi, searchApi;
    {
        TPreparedScript enumPrepared(ours, enumScript), allPrepared(ours, allScript), searchPrepared(ours, searchScript);
        int rows = 0;
        enumPrepared.Run(rows), allPrepared.Run(rows), searchPrepared.Run(rows);
        for (int r = 0; r < repeats; ++r) {
            enumApi.push_back(enumPrepared.Run(rows));
            allApi.push_back(allPrepared.Run(rows));
            searchApi.push_back(searchPrepared.Run(rows));
        }
    }

    std::printf("catalogue: %d items, two label links each, 1000 labels in three levels; %d repeats of the query\n",
                count, repeats);
    std::printf("script sizes: store %.1f MB, query %.1f kB; sqlite3 start-up %.3f s (taken off its times)\n",
                QFileInfo(storeScript).size() / 1e6, QFileInfo(enumScript).size() / 1e3, startUp);
    std::printf("%-44s %10s %10s %8s %10s %8s\n", "", "ours s", "C API s", "ratio", "sqlite3 s", "ratio");
    const auto row = [](const QString& What, double Ours, double Api, double Shell,
                        const char* Peer = "sqlite3 C API in process, the same statements prepared once, warm, every column read") {
        std::printf("%-44s %10.4f %10.4f %8.2f %10.4f %8.2f\n", qPrintable(What), Ours, Api, Ours / Api, Shell, Ours / Shell);
        PrintSummary(qPrintable(QStringLiteral("catalogue ") + What), Peer, Ours, Api, "s");
    };
    row(QStringLiteral("store items and links in one batch"), storeOurs, storeApi, storeShell,
        "sqlite3 C API in process, the traced statements with their values compiled one by one (ours are prepared)");
    row(QStringLiteral("EnumPhotos, top label + descendants (%1)").arg(found), Median(enumOurs), Median(enumApi), Median(enumShell));
    row(QStringLiteral("EnumAllItems, in full (%1)").arg(allFound), Median(allOurs), Median(allApi), Median(allShell));
    row(QStringLiteral("EnumPhotosSearch, two labels less one (%1)").arg(searchFound), Median(searchOurs), Median(searchApi),
        Median(searchShell));
    std::printf("(C API: a connection of its own in this process, queries prepared once and warm, every column read; "
                "its store compiles every statement of the trace, ours reuses prepared ones)\n");
    std::printf("heap held per item of the full list: %.0f bytes\n", bytesPerItem);
    std::printf("the whole catalogue as a catalogue collection: %d records in %.3f s, %.1f MB of heap held, %.0f bytes "
                "per record (goal: under 150 MB for 100 000 items)\n",
                collectionRecords, collectionSeconds, collectionHeap / 1048576.0, collectionHeap / std::max(1, collectionRecords));
    PrintSummary("catalogue collection of every item, heap held", "goal: 150 MB for 100 000 items (no peer)",
                 collectionHeap / 1048576.0, 150.0 * count / 100000, "MB");
    std::printf("per item: ours %.1f us (StoreItemToDataBase and two AddPropToItem), sqlite3 %.1f us\n",
                storeOurs / count * 1e6, storeShell / count * 1e6);
    PrintLoadAverage("at end");
    if (!scratch.autoRemove()) std::printf("kept: %s\n", qPrintable(scratch.path()));
    FinalizeDataModule();
    return 0;
}
