// The label editor's two lists on a catalogue of N items (100 000): the sub-label list filled for a label with
// 5 000 sub-labels (each row asks for the number of labels below it and for its image count), and the Images
// page of a label with 50 000 photos (the images read, the rows made). Each next to the sqlite3 C API in this
// process (the same statements, traced from ours with their values written in, prepared once, warm, every
// column read) and to the sqlite3 shell running them from a script on the same file. Prints wall times, the
// shell's start-up apart, and the ratios (goal: at most 1.2).
// Usage: brs_bench_label_editor [items] [repeats]   (BRS_BENCH_KEEP=1 keeps the files and scripts)
#include "CatalogBenchSupport.h"

#include "shell/labels/ufCatalogImage.h"
#include "shell/labels/ufCatalogItems.h"

#include <QApplication>
#include <QTreeWidget>

using namespace brs;
using namespace brs::bench;

namespace {

const QString SubsLabel = QStringLiteral("{BENCH-LABEL-SUBS}");
const QString PhotosLabel = QStringLiteral("{BENCH-LABEL-PHOTOS}");
constexpr int SubLabels = 5000;
constexpr int Photos = 50000;

// Runs a statement once per value of the loop with the texts the binder gives.
void Insert(sqlite3* Db, const char* Sql, int Count, const std::function<QStringList(int)>& Values)
{
    sqlite3_stmt* stmt = nullptr;
    CheckSqlite(Db, sqlite3_prepare_v2(Db, Sql, -1, &stmt, nullptr));
    for (int i = 0; i < Count; ++i) {
        const QStringList values = Values(i);
        for (int v = 0; v < values.size(); ++v) BindText(stmt, v + 1, values[v]);
        CheckSqlite(Db, sqlite3_step(stmt));
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
}

QString ItemGUID(int I) { return QStringLiteral("{BENCH-ITEM-%1}").arg(I, 8, 10, QLatin1Char('0')); }

// The items, the two labels, the sub-labels (each with ten items) and the photos' links, written straight into
// the file in one transaction (the lists are measured, not the storing).
void FillCatalogue(const QString& FileName, int Count)
{
    sqlite3* db = nullptr;
    CheckSqlite(db, sqlite3_open(FileName.toUtf8().constData(), &db));
    CheckSqlite(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    Insert(db,
           "INSERT INTO kvCatalogItem (GUID, FileName, MediumType, MediumName, MediumSerial, DateTimeStamp, FileSize, "
           "FileStamp, Rating, ImageName) VALUES (?, ?, '0', '', 0, 38000, 1000, 38000, ?, ?)",
           Count, [](int I) {
               return QStringList{ItemGUID(I),
                                  QStringLiteral("/bench/absent/folder%1/IMG_%2.JPG").arg(I / 1000).arg(I, 6, 10, QLatin1Char('0')),
                                  QString::number(I % 6), QStringLiteral("Picture %1").arg(I)};
           });
    Insert(db, "INSERT INTO kvProp (GUID, ParentGUID, PropName) VALUES (?, ?, ?)", 2, [](int I) {
        return QStringList{I ? PhotosLabel : SubsLabel, catalog_guids::Places, I ? QStringLiteral("Photos") : QStringLiteral("Subs")};
    });
    Insert(db, "INSERT INTO kvProp (GUID, ParentGUID, PropName) VALUES (?, ?, ?)", SubLabels, [](int I) {
        return QStringList{QStringLiteral("{BENCH-SUB-%1}").arg(I), SubsLabel, QStringLiteral("Label %1").arg(I, 5, 10, QLatin1Char('0'))};
    });
    Insert(db, "INSERT INTO kvCatalogItemDefinition (GUID, CatalogItemGUID) VALUES (?, ?)", SubLabels * 10, [Count](int I) {
        return QStringList{QStringLiteral("{BENCH-SUB-%1}").arg(I / 10), ItemGUID(I % Count)};
    });
    Insert(db, "INSERT INTO kvCatalogItemDefinition (GUID, CatalogItemGUID) VALUES (?, ?)", std::min(Photos, Count),
           [Count](int I) { return QStringList{PhotosLabel, ItemGUID(Count - 1 - I)}; });
    CheckSqlite(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

// The two lists filled once; seconds each, and the rows made.
struct TLists {
    double Subs = 0, Images = 0;
    int SubRows = 0, ImageRows = 0;
};

TLists FillLists(TCatalog& Catalog, TCatalogItemProps* Subs, TCatalogItemProp* PhotosProp)
{
    TLists result;
    {
        TfraCatalogItems frame;
        frame.Catalog = &Catalog;
        frame.Props = Subs;
        frame.ParentGUID = SubsLabel;
        QElapsedTimer timer;
        timer.start();
        frame.Fill();
        result.Subs = timer.nsecsElapsed() / 1e9;
        result.SubRows = frame.lvItems->topLevelItemCount();
    }
    {
        TfraCatalogImage frame;
        TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>());
        QElapsedTimer timer;
        timer.start();
        Catalog.EnumPhotos(PhotosProp, items.get(), true, true, true);
        frame.Items = items.get();
        frame.Fill();
        result.Images = timer.nsecsElapsed() / 1e9;
        result.ImageRows = frame.lvImages->topLevelItemCount();
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/brs-bench-label-editor-XXXXXX"));
    PrepareCatalogBenchScratch(scratch);
    // The lists are widgets, made offscreen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString sqlite = StartCatalogBench(scratch);
    InitializeCatalog();

    const QString file = scratch.filePath(QStringLiteral("labels.qvocat"));
    OpenCatalogFile(file).reset();  // makes the schema
    FillCatalogue(file, count);
    PrintLoadAverage("at start");

    const QString subsScript = scratch.filePath(QStringLiteral("subs.sql"));
    const QString imagesScript = scratch.filePath(QStringLiteral("images.sql"));
    std::vector<double> subsOurs, imagesOurs;
    TLists found;
    {
        TOwnedPtr<TKVDM> module = OpenCatalogFile(file);
        TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
        TOwnedPtr<TCatalogItemProps> subs(NewObject<TCatalogItemProps>());
        catalog->EnumPropsForParent(SubsLabel, subs.get(), false);
        TOwnedPtr<TCatalogItemProp> photos(NewObject<TCatalogItemProp>(nullptr));
        photos->SetGUID(PhotosLabel);
        FillLists(*catalog, subs.get(), photos.get());  // warms the file cache and the prepared statements
        for (int r = 0; r < repeats; ++r) {
            found = FillLists(*catalog, subs.get(), photos.get());
            subsOurs.push_back(found.Subs);
            imagesOurs.push_back(found.Images);
        }
        // The same lists traced into the shell's scripts.
        {
            TStatementTrace trace(module->Db(), subsScript);
            TfraCatalogItems frame;
            frame.Catalog = catalog.get();
            frame.Props = subs.get();
            frame.Fill();
        }
        TStatementTrace trace(module->Db(), imagesScript);
        TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>());
        catalog->EnumPhotos(photos.get(), items.get(), true, true, true);
    }

    const TPeerTimes peers = TimePeers(sqlite, file, {subsScript, imagesScript}, scratch.path(), repeats);
    std::printf("catalogue: %d items; %d repeats; sqlite3 start-up %.3f s (taken off)\n", count, repeats, peers.StartUp);
    PrintPeerHead();
    const QString prefix = QStringLiteral("label editor ");
    PrintPeerRow(prefix, QStringLiteral("sub-label list Fill (%1 rows, two queries a row)").arg(found.SubRows),
                 Median(subsOurs), Median(peers.Api[0]), Median(peers.Shell[0]));
    PrintPeerRow(prefix, QStringLiteral("Images page (%1 rows)").arg(found.ImageRows), Median(imagesOurs),
                 Median(peers.Api[1]), Median(peers.Shell[1]));
    PrintLoadAverage("at end");
    if (!scratch.autoRemove()) std::printf("kept: %s\n", qPrintable(scratch.path()));
    FinalizeCatalog();
    FinalizeDataModule();
    return 0;
}
