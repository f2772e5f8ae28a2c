// The classify manager's Exif window following the current image through camera JPEGs (EXIF with GPS and a
// thumbnail, IPTC and XMP): each image made current, the window's refresh step run at once (RefreshExif: both
// lists and the thumbnail) and its lists painted, next to one `exiv2 -pa` run printing every tag of the same
// files. Target: at most 1.2 x exiv2's time.
//
//   brs_bench_exif_panel [--count N] [--repeats R]
#include "BenchSummary.h"
#include "CameraJpegs.h"
#include "OffscreenSettings.h"
#include "PeerTools.h"

#include "shell/classify/dialogExif.h"
#include "shell/classify/ufClassifyManager.h"
#include "shell/classify/ufExif.h"

#include "model/uWallSched_Collections.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Users.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

using namespace brs;

namespace {

// One pass: every image made current in turn and its tags shown. Milliseconds, or negative when an image's
// lists stayed empty (the pass does not count then). Rows counts the rows of both lists over the pass.
double TimeOurs(TfraClassifyManager& Manager, int& Rows)
{
    TImageItems* images = Manager.Collection()->Items();
    TfraExif* panel = Manager.dlgExif->fraExif1;
    Rows = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < images->Count(); ++i) {
        Manager.SetCurrentImage(images->Items(i));
        Manager.dlgExif->timRefreshTimer();  // the 200 ms timer's step, without the wait
        QApplication::processEvents();       // the lists painted
        const int rows = panel->lvExif->topLevelItemCount();
        if (rows == 0 || panel->lvSummary->topLevelItemCount() == 0) return -1;
        Rows += rows + panel->lvSummary->topLevelItemCount();
    }
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("count"), QStringLiteral("Camera JPEGs."), QStringLiteral("N"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("Passes; the best counts."), QStringLiteral("R"), QStringLiteral("5")});
    parser.addHelpOption();
    parser.process(app);
    const int count = std::max(1, parser.value(QStringLiteral("count")).toInt());
    const int repeats = std::max(1, parser.value(QStringLiteral("repeats")).toInt());
    InitializeDataModel();
    CreateCurrentUser();
    CurrentUser()->Authorization()->AllowAll();

    QTemporaryDir dir;
    const QStringList files = bench::MakeCameraJpegs(dir.path(), count);
    if (files.isEmpty()) return 1;

    // The manager as a user has it with its Exif window open; its film strip is left without the collection, so
    // that no thumbnail reader runs beside the timing.
    TfraClassifyManager manager;
    for (const QString& file : files) manager.Collection()->AddImage(file, false);
    manager.resize(1200, 800);
    manager.show();
    manager.actExifExecute();
    if (!manager.dlgExif->DockClient()->isVisible()) {
        std::fprintf(stderr, "the Exif window did not open\n");
        return 1;
    }
    bench::PrintLoadAverage("before");
    int rows = 0;
    TimeOurs(manager, rows);  // the file cache warmed
    manager.SetCurrentImage(nullptr);
    double ours = 1e300, peer = 1e300;
    for (int round = 0; round < repeats; ++round) {
        bench::InTurns(
            round,
            [&] {
                const double ms = bench::BestToolMs(QStringLiteral("exiv2"), QStringList{QStringLiteral("-pa")} + files, 1);
                if (ms >= 0) peer = std::min(peer, ms);
            },
            [&] {
                const double ms = TimeOurs(manager, rows);
                manager.SetCurrentImage(nullptr);
                if (ms >= 0) ours = std::min(ours, ms);
            });
    }
    bench::PrintLoadAverage("after");
    const bool oursOk = ours < 1e300, peerOk = peer < 1e300;
    std::printf("%d camera JPEGs of %lld bytes, best of %d passes in turns\n", count, QFile(files[0]).size(), repeats);
    std::printf("%-44s %10s %12s\n", "reader", "total ms", "ms per file");
    bench::PrintWriterRow("ours: the Exif window following the image", oursOk ? ours : -1, count);
    bench::PrintWriterRow("exiv2 -pa (one run)", peerOk ? peer : -1, count);
    std::printf("(rows listed per pass in both lists: %d)\n", rows);
    if (!oursOk || !peerOk) return 1;
    std::printf("ratio %.3f (target: at most 1.2) %s\n", ours / peer, ours <= 1.2 * peer ? "met" : "NOT met");
    const QByteArray row = QStringLiteral("Exif window following %1 camera JPEGs").arg(count).toUtf8();
    bench::PrintSummary(row.constData(), "exiv2 -pa, one run", ours, peer, "ms");
    return 0;
}
