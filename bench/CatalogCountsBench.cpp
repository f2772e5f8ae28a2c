// The catalogue tree's counts over N items (100 000) with 200 labels three deep under five categories, ratings
// spread over 0 to 5 and a tenth of the items carrying only the Uncataloged marker: a browse-mode refresh with
// ShowCount, every category, label and the Ratings node expanded, until every label, rating and Uncataloged node
// shows its number. RefreshTree is called directly (not through the 300 ms coalescing of ScheduleRefresh) and
// each expansion is its own step of the event loop, as a user's clicks would be. Timed twice per repeat: the first
// refresh of a new frame (its counter threads open their connections) and a second refresh of the same frame.
// Next to the sqlite3 shell running the same count statements (our statement trace of every count, values written
// in) from one script in one process, its start-up taken off, and to the sqlite3 C API in this process with them
// prepared once. Also the longest the GUI thread went without returning to its event loop (a 1 ms heartbeat).
// Prints medians and the ratios (goals: within 1.2 x of the shell; the longest gap at most 50 ms).
// Usage: brs_bench_catalog_counts [items] [repeats]   (BRS_BENCH_KEEP=1 keeps the files and scripts;
// BRS_BENCH_TRACE=1 prints each expansion that took longer than all before it)
#include "CatalogBenchSupport.h"

#include "shell/labels/uParamTreeView.h"
#include "shell/labels/ufCatalogTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidgetItem>

using namespace brs;
using namespace brs::bench;

namespace {

constexpr int Labels = 200;
const QString RedStar = QStringLiteral("<font color=\"clRed\">*</font>");

void Exec(sqlite3* Db, const QByteArray& Sql)
{
    char* error = nullptr;
    if (sqlite3_exec(Db, Sql.constData(), nullptr, nullptr, &error) != SQLITE_OK)
        CatalogBenchFail(QString::fromUtf8(error ? error : "?"));
}

// Items, labels and links written straight into the file in one transaction (the counts are measured). Labels
// 0-9 sit under five categories (two each), 10-49 under those, 50-199 under 10-49. Item i carries label
// 50 + i % 150, every fourth also label 10 + i % 40; every tenth carries only the Uncataloged marker. Ratings
// are i % 6; every item is the administrator's, the user the counts run as.
void FillCatalogue(const QString& FileName, int Count)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(FileName.toUtf8().constData(), &db) != SQLITE_OK) CatalogBenchFail(QStringLiteral("cannot open ") + FileName);
    Exec(db, "BEGIN");
    Exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
                            "INSERT INTO kvCatalogItem (GUID, FileName, MediumType, MediumName, MediumSerial, DateTimeStamp, "
                            "FileSize, FileStamp, Rating, ImageName, UserGUID) SELECT printf('{BENCH-ITEM-%08d}', i), "
                            "printf('/bench/absent/folder%d/IMG_%06d.JPG', i / 1000, i), '0', '', 0, 38000 + i / 40.0, 1000, "
                            "38000 + i / 40.0, i % 6, printf('Picture %d', i), (SELECT GUID FROM kvUser LIMIT 1) FROM n")
                 .arg(Count)
                 .toUtf8());
    const QString categories[] = {catalog_guids::Events, catalog_guids::Keywords, catalog_guids::Places,
                                  catalog_guids::Objects, catalog_guids::Entities};
    QString parents = QStringLiteral("CASE");
    for (int c = 0; c < 5; ++c) parents += QStringLiteral(" WHEN i / 2 = %1 THEN '%2'").arg(c).arg(categories[c]);
    parents += QStringLiteral(" END");
    Exec(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < %1) "
                            "INSERT INTO kvProp (GUID, ParentGUID, PropName, PropValue, Quick, UserGUID) SELECT "
                            "printf('{BENCH-LABEL-%04d}', i), CASE WHEN i < 10 THEN %2 WHEN i < 50 THEN "
                            "printf('{BENCH-LABEL-%04d}', i % 10) ELSE printf('{BENCH-LABEL-%04d}', 10 + i % 40) END, "
                            "printf('Label %d', i), '', 0, (SELECT GUID FROM kvUser LIMIT 1) FROM n")
                 .arg(Labels)
                 .arg(parents)
                 .toUtf8());
    Exec(db, QStringLiteral("INSERT INTO kvCatalogItemDefinition (GUID, CatalogItemGUID) "
                            "SELECT printf('{BENCH-LABEL-%04d}', 50 + k % 150), GUID FROM "
                            "(SELECT GUID, CAST(substr(GUID, 13, 8) AS INTEGER) AS k FROM kvCatalogItem) WHERE k % 10 <> 9 "
                            "UNION ALL SELECT printf('{BENCH-LABEL-%04d}', 10 + k % 40), GUID FROM "
                            "(SELECT GUID, CAST(substr(GUID, 13, 8) AS INTEGER) AS k FROM kvCatalogItem) WHERE k % 4 = 0 "
                            "AND k % 10 <> 9 UNION ALL SELECT '%1', GUID FROM (SELECT GUID, CAST(substr(GUID, 13, 8) AS "
                            "INTEGER) AS k FROM kvCatalogItem) WHERE k % 10 = 9")
                 .arg(catalog_guids::UnPropped)
                 .toUtf8());
    Exec(db, "COMMIT");
    sqlite3_close(db);
}

bool IsCounted(TPersistent* Data)
{
    return dynamic_cast<TCatalogItemProp*>(Data) || dynamic_cast<TRatingObject*>(Data);
}

// One timed refresh of the frame: wall seconds until every count shows, and the longest heartbeat gap.
struct TRefresh {
    double Seconds = 0;
    double LongestGap = 0;
    double Refresh = 0;        // RefreshTree itself
    double LongestOpening = 0;  // the longest single expansion
    int Counted = 0;  // nodes with a number
};

TRefresh RefreshWithCounts(TfraCatalogTree& Frame)
{
    TParamTreeView* tree = Frame.tvCatalog;
    TRefresh result;
    QElapsedTimer clock;
    QEventLoop loop;
    qint64 lastBeat = -1;
    qint64 longest = 0;
    bool refreshed = false;
    bool done = false;
    // A node still to open: collapsed with children. Each opening is a step of its own.
    const auto nextToOpen = [&]() -> QTreeWidgetItem* {
        for (QTreeWidgetItem* n = tree->FirstNode(); n; n = TParamTreeView::NextNode(n))
            if (!n->isExpanded() && (n->childCount() > 0 || TParamTreeView::HasChildren(n))) return n;
        return nullptr;
    };
    const auto allCounted = [&] {
        int counted = 0;
        for (QTreeWidgetItem* n = tree->FirstNode(); n; n = TParamTreeView::NextNode(n)) {
            if (!IsCounted(TfraCatalogTree::NodeData(n))) continue;
            if (TParamTreeView::NodeText(n).contains(RedStar)) return false;
            ++counted;
        }
        result.Counted = counted;
        return true;
    };
    QTimer heartbeat;
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastBeat >= 0) longest = std::max(longest, now - lastBeat);
        lastBeat = now;
        if (!refreshed || done) return;
        if (QTreeWidgetItem* node = nextToOpen()) {
            // The opening runs as the next step, apart from this beat.
            QMetaObject::invokeMethod(&loop, [&result, node] {
                QElapsedTimer step;
                step.start();
                node->setExpanded(true);
                const double took = step.nsecsElapsed() / 1e9;
                if (took > result.LongestOpening && qEnvironmentVariableIsSet("BRS_BENCH_TRACE"))
                    std::fprintf(stderr, "%.1f ms: %s (%d children)\n", took * 1000, qPrintable(node->text(0)), node->childCount());
                result.LongestOpening = std::max(result.LongestOpening, took);
            }, Qt::QueuedConnection);
            return;
        }
        if (Frame.Counters()->Pending() == 0 && allCounted()) {
            done = true;
            result.Seconds = clock.nsecsElapsed() / 1e9;
            loop.quit();
        }
    });
    clock.start();
    heartbeat.start();
    QMetaObject::invokeMethod(&loop, [&] {
        QElapsedTimer step;
        step.start();
        Frame.RefreshTree(true);
        result.Refresh = step.nsecsElapsed() / 1e9;
        refreshed = true;
    }, Qt::QueuedConnection);
    QTimer::singleShot(120000, &loop, [&] { CatalogBenchFail(QStringLiteral("the counts did not all arrive in two minutes")); });
    loop.exec();
    heartbeat.stop();
    // The last step before the end counts too.
    longest = std::max(longest, clock.nsecsElapsed() - lastBeat);
    result.LongestGap = longest / 1e9;
    return result;
}

// The counts the tree asked for, as the counter threads run them, traced into a script.
void TraceCounts(TfraCatalogTree& Frame, const QString& Script)
{
    std::vector<TCountRequest> requests;
    for (QTreeWidgetItem* n = Frame.tvCatalog->FirstNode(); n; n = TParamTreeView::NextNode(n)) {
        TPersistent* data = TfraCatalogTree::NodeData(n);
        TCountRequest request;
        if (auto* label = dynamic_cast<TCatalogItemProp*>(data)) {
            request.Kind = TCountRequest::ckLabel;
            request.GUID = label->GUID();
        } else if (auto* rating = dynamic_cast<TRatingObject*>(data)) {
            request.Kind = TCountRequest::ckRating;
            request.RatingValue = rating->Value;
        } else {
            continue;
        }
        requests.push_back(request);
    }
    TOwnedPtr<TKVDM> module = OpenCatalogFile(DefaultCatalogFileName());
    TStatementTrace trace(module->Db(), Script);
    for (const TCountRequest& request : requests)
        if (TCounterThread::Count(*module, request) < 0) CatalogBenchFail(QStringLiteral("a count failed"));
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/brs-bench-catalog-counts-XXXXXX"));
    PrepareCatalogBenchScratch(scratch);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString sqlite = StartCatalogBench(scratch);
    InitializeCatalog();

    const QString file = DefaultCatalogFileName();
    {
        // The schema and the administrator, then the category rows and the automatic roots of a first opening.
        TOwnedPtr<TKVDM> module = OpenCatalogFile(file);
        TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
        // The Uncataloged marker's label, as the first cataloguing of an image without labels makes it.
        TOwnedPtr<TCatalogItemProp> marker(NewObject<TCatalogItemProp>());
        if (!module->EnumAutoRoot(catalog_guids::UnPropped, marker.get())) CatalogBenchFail(QStringLiteral("no Uncataloged label"));
    }
    FillCatalogue(file, count);
    PrintLoadAverage("at start");

    std::vector<double> first, again, gapsFirst, gapsAgain, refreshes, openings;
    int counted = 0;
    const QString script = scratch.filePath(QStringLiteral("counts.sql"));
    for (int r = 0; r <= repeats; ++r) {
        auto frame = std::make_unique<TfraCatalogTree>();
        if (!frame->HasCatalog()) CatalogBenchFail(QStringLiteral("the tree found no catalogue"));
        frame->resize(400, 800);
        frame->ShowCount = true;
        frame->timWalker->stop();
        const TRefresh a = RefreshWithCounts(*frame);
        const TRefresh b = RefreshWithCounts(*frame);
        counted = b.Counted;
        if (frame->UncatalogedProp()->PhotoCount != count / 10)
            CatalogBenchFail(QStringLiteral("Uncataloged counted %1 of %2").arg(frame->UncatalogedProp()->PhotoCount).arg(count / 10));
        if (r == 0) {
            TraceCounts(*frame, script);  // the first round warms the file cache and is not counted
            continue;
        }
        first.push_back(a.Seconds);
        again.push_back(b.Seconds);
        gapsFirst.push_back(a.LongestGap);
        gapsAgain.push_back(b.LongestGap);
        refreshes.push_back(std::max(a.Refresh, b.Refresh));
        openings.push_back(std::max(a.LongestOpening, b.LongestOpening));
    }

    const TPeerTimes peers = TimePeers(sqlite, file, {script}, scratch.path(), repeats);
    std::printf("catalogue: %d items, %d labels three deep, ratings 0-5, a tenth uncatalogued; %d nodes counted; "
                "%d counter threads at most; %d repeats; sqlite3 start-up %.3f s (taken off)\n",
                count, Labels, counted, TCounterPool::ThreadLimit(), repeats, peers.StartUp);
    PrintPeerHead();
    const QString prefix = QStringLiteral("catalogue tree ");
    PrintPeerRow(prefix, QStringLiteral("refresh with every count, a new frame"), Median(first), Median(peers.Api[0]),
                 Median(peers.Shell[0]));
    PrintPeerRow(prefix, QStringLiteral("refresh with every count, again"), Median(again), Median(peers.Api[0]),
                 Median(peers.Shell[0]));
    for (const auto& [what, gaps] : {std::pair{"a new frame", &gapsFirst}, std::pair{"again", &gapsAgain}})
        std::printf("longest GUI-thread gap, %s (1 ms heartbeat): median %.1f ms, worst %.1f ms (goal: 50 ms)\n", what,
                    Median(*gaps) * 1000, *std::max_element(gaps->begin(), gaps->end()) * 1000);
    std::printf("of which: RefreshTree %.1f ms, the longest single expansion %.1f ms (medians)\n", Median(refreshes) * 1000,
                Median(openings) * 1000);
    PrintLoadAverage("at end");
    if (!scratch.autoRemove()) std::printf("kept: %s\n", qPrintable(scratch.path()));
    FinalizeCatalog();
    FinalizeDataModule();
    return 0;
}
