// The collection viewer's rating of many marked JPEGs with the catalogue on: SetRating (4 stars) over 500
// catalogued copies of a generated camera JPEG shown in a gallery collection, each rated in its catalogue row
// and its XMP, next to one `exiv2 -M"set Xmp.xmp.Rating 4"` run over fresh copies plus the sqlite3 shell
// running one rating update per file on a copy of the same catalogue. Target: at most 1.2 times the peers'.
//
//   brs_bench_viewer_rating [--count N] [--width W] [--height H]
#include "CameraJpegs.h"
#include "CatalogBenchSupport.h"
#include "OffscreenSettings.h"

#include "shell/ufCollectionViewer.h"

#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/system/omPublic_Shell.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Users.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace brs;

int main(int argc, char** argv)
{
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    bench::TLargeJpegBenchOptions options = bench::LargeJpegBenchOptions(app);
    if (!app.arguments().contains(QStringLiteral("--count"))) options.Count = 500;
    if (!app.arguments().contains(QStringLiteral("--width"))) options.Width = 1600;
    if (!app.arguments().contains(QStringLiteral("--height"))) options.Height = 1200;
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    InitializeDataModel();
    InitializeDataModule();
    InitializeCatalog();
    CreateCurrentUser();
    CurrentUser()->Authorization()->AllowAll();
    QTemporaryDir dir;
    InitializeXMPUnit(dir.path() + QStringLiteral("/xmp"), QString());
    CatalogDir = dir.path() + QStringLiteral("/catalog");
    QDir().mkpath(CatalogDir);
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);

    const QString base = bench::LargeCameraJpeg(dir.path(), options);
    if (base.isEmpty()) return 1;
    const QStringList ours = bench::CopiesOf(base, dir.path() + QStringLiteral("/ours"), options.Count);
    const QStringList peers = bench::CopiesOf(base, dir.path() + QStringLiteral("/peers"), options.Count);
    if (ours.size() != options.Count || peers.size() != options.Count) return 1;

    // The catalogue holds every file before the run (the rating itself is timed).
    double oursMs = -1, oursCpuMs = -1;
    const QString catalogue = DefaultCatalogFileName();
    const QString peerCatalogue = dir.path() + QStringLiteral("/peer.db");
    {
        TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
        if (!module->Connected()) bench::CatalogBenchFail(QStringLiteral("the catalogue did not open"));
        TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
        TOwnedPtr<TImageCollection> gallery(NewObject<TImageCollection>(nullptr));
        gallery->CollectionName = QStringLiteral("bench");
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        for (const QString& file : ours + peers) {
            TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
            image->FileName = file;
            image->UpdateFileInfo(true);
            catalog->FindOrAddImageItem(image.get(), item.get(), true);
        }
        for (const QString& file : ours) {
            TImageItem* image = gallery->Items()->Add();
            image->FileName = file;
            image->SetGUID(NewGUID());
            image->UpdateFileInfo(true);
        }
        bench::CopyCatalogFile(catalogue, peerCatalogue);
        TfraCollectionViewer viewer;
        viewer.resize(1200, 800);
        viewer.SetCatalog(catalog.get());
        viewer.SetCollection(gallery.get(), false);
        viewer.ReaderPool()->WaitUntilIdle();
        viewer.ReaderPool()->ClearQueues();
        for (int i = 0; i < gallery->Items()->Count(); ++i) gallery->Items()->Items(i)->SetMarked(true);
        viewer.SyncSelection();
        QElapsedTimer clock;
        const double cpu = bench::ProcessorMs(RUSAGE_SELF);
        clock.start();
        viewer.SetRating(4);
        oursMs = clock.nsecsElapsed() / 1e6;
        oursCpuMs = bench::ProcessorMs(RUSAGE_SELF) - cpu;
        viewer.Checker()->Abort();
        viewer.ReaderPool()->WaitUntilIdle();
        viewer.SetCollection(nullptr, false);
        viewer.SetCatalog(nullptr);
    }

    // The peers: one exiv2 run over the copies, and one update per file through the shell.
    QStringList exiv2{QStringLiteral("-M"), QStringLiteral("set Xmp.xmp.Rating 4")};
    exiv2 << peers;
    QElapsedTimer clock;
    const double childCpu = bench::ProcessorMs(RUSAGE_CHILDREN);
    clock.start();
    const bool exiv2Ok = bench::RunTool(QStringLiteral("exiv2"), exiv2);
    const double exiv2Ms = exiv2Ok ? clock.nsecsElapsed() / 1e6 : -1;
    const double exiv2CpuMs = exiv2Ok ? bench::ProcessorMs(RUSAGE_CHILDREN) - childCpu : -1;
    const QString script = dir.path() + QStringLiteral("/ratings.sql");
    {
        QFile out(script);
        if (!out.open(QIODevice::WriteOnly)) return 1;
        out.write("PRAGMA journal_mode = WAL;\nPRAGMA synchronous = NORMAL;\n");
        for (const QString& file : peers)
            out.write(QStringLiteral("UPDATE kvCatalogItem SET Rating = 4 WHERE FileName = '%1';\n")
                          .arg(QString(file).replace(QLatin1Char('\''), QStringLiteral("''")))
                          .toUtf8());
    }
    const double shellMs = 1000 * bench::Shell(QStringLiteral("sqlite3"), peerCatalogue, script, dir.path() + QStringLiteral("/shell.log"));
    const double peerMs = exiv2Ms >= 0 ? exiv2Ms + shellMs : -1;

    std::printf("%d JPEG files of %lld bytes (%d x %d), rated 4 stars in the catalogue and their XMP\n", options.Count,
                QFile(base).size(), options.Width, options.Height);
    std::printf("%-44s %10s %12s\n", "rating", "total ms", "ms per file");
    bench::PrintWriterRow("ours: SetRating", oursMs, options.Count);
    bench::PrintWriterRow("exiv2 -M\"set Xmp.xmp.Rating 4\", one run", exiv2Ms, options.Count);
    bench::PrintWriterRow("sqlite3 shell, one update per file", shellMs, options.Count);
    // Processor time apart from waiting for the disk (each replaced file is flushed to it before the rename).
    bench::PrintWriterRow("ours: processor time (user + system)", oursCpuMs, options.Count);
    bench::PrintWriterRow("exiv2: processor time (user + system)", exiv2CpuMs, options.Count);
    if (oursMs > 0 && peerMs > 0)
        std::printf("ratio %.2f (target: at most 1.2) %s\n", oursMs / peerMs, oursMs <= 1.2 * peerMs ? "met" : "NOT met");
    FinalizeXMPUnit();
    return oursMs > 0 && peerMs > 0 ? 0 : 1;
}
