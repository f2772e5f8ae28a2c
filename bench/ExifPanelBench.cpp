// The classify manager's Exif window following the current image through camera JPEGs (EXIF with GPS and a
// thumbnail, IPTC and XMP): each image made current, the window's refresh step run at once (RefreshExif: both
// lists and the thumbnail) and its lists painted, next to one `exiv2 -pa` run printing every tag of the same
// files. Target: at most 1.2 x exiv2's time. As in a series from one camera, the files differ in some values:
// each has its own capture time, and every other one other exposure settings.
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
#include <ctime>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>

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

// Each file its own capture time (the date's text patched in place, same length), and every other file other
// exposure settings (one exiftool run).
bool VarySeries(const QStringList& Files)
{
    const QByteArray date("2024:05:06 07:08:09");
    for (int i = 0; i < Files.size(); ++i) {
        QFile file(Files[i]);
        if (!file.open(QIODevice::ReadWrite)) return false;
        QByteArray bytes = file.readAll();
        const QByteArray own = QStringLiteral("2024:05:06 %1:%2:%3")
                                   .arg(7 + i / 3600, 2, 10, QLatin1Char('0'))
                                   .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                                   .toLatin1();
        if (bytes.indexOf(date) < 0) return false;
        bytes.replace(date, own);
        if (!file.seek(0) || file.write(bytes) != bytes.size()) return false;
    }
    QStringList every2nd;
    for (int i = 1; i < Files.size(); i += 2) every2nd << Files[i];
    if (every2nd.isEmpty()) return true;
    return bench::RunTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                                  QStringLiteral("-ExposureTime=0.008"),
                                                                  QStringLiteral("-FNumber=4"), QStringLiteral("-ISO=400")} +
                                                          every2nd);
}

}  // namespace

int main(int argc, char** argv)
{
    // Ours runs in this process, the peer in child processes, which inherit this one's processor: both sides
    // run on the processor this one started on (the processors of a virtual machine need not be equally fast).
    const int processor = sched_getcpu();
    if (processor >= 0) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        if (sched_setaffinity(0, sizeof one, &one) != 0) std::fprintf(stderr, "not held to one processor\n");
    }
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
    if (!VarySeries(files)) {
        std::fprintf(stderr, "the files' values could not be varied\n");
        return 1;
    }
    // A series is looked through some time after its folder was filled: the folder's time is set a minute back.
    const timespec aMinuteAgo[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    if (::utimensat(AT_FDCWD, QFile::encodeName(dir.path()).constData(), aMinuteAgo, 0) != 0) {
        std::fprintf(stderr, "the folder's time could not be set\n");
        return 1;
    }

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
    std::printf("%d camera JPEGs of %lld bytes, best of %d passes in turns, both sides on processor %d\n", count,
                QFile(files[0]).size(), repeats, processor);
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
