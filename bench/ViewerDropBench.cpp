// Camera JPEGs dropped as a copy onto a folder collection shown in the collection viewer: from the drop until
// the last image is listed (their thumbnails still on the way), next to one `cp` of the same files into an
// empty folder (its start-up, a copy of one empty file, printed apart); and the longest gap of a 5 ms
// heartbeat timer on the GUI thread during the drop. Targets: at most twice cp's time, a gap of at most 50 ms.
// Usage: brs_bench_viewer_drop [--count N] [--repeats R]   (count: camera JPEGs, 500; repeats: 3, medians)
#include "CameraJpegs.h"

#include "shell/ufCollectionViewer.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "model/uWallSched_Files.h"
#include "foundation/system/omPublic_Shell.h"
#include "OffscreenSettings.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace brs;

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values.empty() ? 0 : Values[Values.size() / 2];
}

// Milliseconds of one `cp` process copying the files into the folder; negative when cp failed.
double CopyMs(const QStringList& Files, const QString& Folder)
{
    QElapsedTimer clock;
    clock.start();
    if (!bench::RunTool(QStringLiteral("cp"), QStringList{QStringLiteral("-t"), Folder} + Files)) return -1;
    return clock.nsecsElapsed() / 1e6;
}

struct TDropResult {
    double Ms = 0;
    double LongestGap = 0;
    int Listed = 0;
};

TDropResult DropOnce(const QStringList& Files, const QString& Folder)
{
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    collection->SetFromExplorer(true);
    collection->CollectionSource = Folder;
    TfraCollectionViewer viewer;
    viewer.resize(1280, 1024);
    viewer.show();
    viewer.SetCollection(collection.get(), false);
    QApplication::processEvents();

    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : Files) urls << QUrl::fromLocalFile(file);
    data.setUrls(urls);
    const QPoint empty(1270, 900);
    QDragEnterEvent enter(empty, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer.ListView1->viewport(), &enter);
    QDropEvent drop(QPointF(empty), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);

    std::vector<double> gaps;
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        gaps.push_back(beat.nsecsElapsed() / 1e6);
        beat.restart();
    });
    heartbeat.start();
    beat.start();
    QElapsedTimer clock;
    clock.start();
    QCoreApplication::sendEvent(viewer.ListView1->viewport(), &drop);
    TDropResult result;
    result.Ms = clock.nsecsElapsed() / 1e6;
    // The gap the drop itself ends with counts too.
    gaps.push_back(beat.nsecsElapsed() / 1e6);
    heartbeat.stop();
    result.Listed = collection->Images();
    result.LongestGap = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    viewer.Checker()->Abort();
    viewer.ReaderPool()->WaitUntilIdle();
    viewer.CurrentCollection = nullptr;
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("count"), QStringLiteral("Camera JPEGs."), QStringLiteral("n"), QStringLiteral("500")});
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("Rounds."), QStringLiteral("n"), QStringLiteral("3")});
    parser.process(app);
    const int count = std::max(parser.value(QStringLiteral("count")).toInt(), 1);
    const int repeats = std::max(parser.value(QStringLiteral("repeats")).toInt(), 1);
    // Any question (none is expected: the folder starts empty) answers without a window.
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    // As the main window does at start: the user works with every right.
    InitializeDataModel();
    CreateCurrentUser();
    CurrentUser()->Authorization()->AllowAll();

    QTemporaryDir dir;
    QDir().mkpath(dir.path() + QStringLiteral("/source"));
    const QStringList files = bench::MakeCameraJpegs(dir.path() + QStringLiteral("/source"), count);
    if (files.isEmpty()) {
        std::printf("no camera JPEGs (ImageMagick and exiftool are needed)\n");
        return 1;
    }
    std::vector<double> ours, cp, gaps;
    double startUp = 0;
    int listed = 0;
    for (int round = 0; round < repeats; ++round) {
        const QString cpTarget = dir.path() + QStringLiteral("/cp%1").arg(round);
        const QString dropTarget = dir.path() + QStringLiteral("/drop%1").arg(round);
        QDir().mkpath(cpTarget);
        QDir().mkpath(dropTarget);
        auto runCp = [&] { cp.push_back(CopyMs(files, cpTarget)); };
        auto runOurs = [&] {
            const TDropResult r = DropOnce(files, dropTarget);
            ours.push_back(r.Ms);
            gaps.push_back(r.LongestGap);
            listed = r.Listed;
        };
        bench::InTurns(round, runCp, runOurs);
        const QString empty = dir.path() + QStringLiteral("/empty");
        QFile(empty).open(QIODevice::WriteOnly);
        QElapsedTimer clock;
        clock.start();
        bench::RunTool(QStringLiteral("cp"), {empty, empty + QStringLiteral("2")});
        startUp = std::max(startUp, clock.nsecsElapsed() / 1e6);
        QDir(cpTarget).removeRecursively();
        QDir(dropTarget).removeRecursively();
    }
    const double o = Median(ours), c = Median(cp), g = *std::max_element(gaps.begin(), gaps.end());
    std::printf("%d camera JPEGs dropped as a copy onto a folder collection, %d rounds (medians):\n", count, repeats);
    std::printf("  ours %.1f ms (%d listed), cp %.1f ms (its start-up about %.1f ms), ratio %.2f (target: at most 2) %s\n",
                o, listed, c, startUp, c > 0 ? o / c : 0.0, c > 0 && o <= 2 * c ? "met" : "NOT met");
    std::printf("  longest GUI-thread gap %.1f ms (target: at most 50) %s\n", g, g <= 50 ? "met" : "NOT met");
    for (const TMessageDialogRequest& r : dialogs.Requests) std::printf("  asked: %s\n", qPrintable(r.Message));
    return listed == count ? 0 : 1;
}
