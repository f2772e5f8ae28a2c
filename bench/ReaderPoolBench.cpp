// The thumbnail reader pool over generated camera JPEGs (12 megapixels, EXIF with a 160 x 120 thumbnail,
// orientations 1, 3, 6 and 8 in turn), thumbnail size 160, with 1 reader and one per processor: the time from the first
// QueueItem to the last delivery on the GUI thread with hot reading, next to "vipsthumbnail -s 160" over the
// same files (processes through "xargs -P" with VIPS_CONCURRENCY=1 over a sweep of counts around N, the best
// taken, and one process with VIPS_CONCURRENCY=N; output on tmpfs). Also two-pass reading (the times to all quick and to all full
// thumbnails), the longest gap of a 5 ms GUI heartbeat while the deliveries repaint a list view, and the
// checker walking a folder tree next to "find DIR -type f -printf '%T@ %s\n'" over the same tree.
//
//   brs_bench_reader_pool [--count N] [--width W] [--height H] [--walk N] [--walk-only]
#include "CameraJpegs.h"
#include "PeerTools.h"

#include "foundation/system/omPublic_File.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/core/EnParallel.h"
#include "model/uWallSched.h"
#include "shell/uChecker.h"
#include "shell/uReader.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPixmap>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

using namespace brs;
using namespace brs::bench;

namespace {

constexpr int ThumbSize = 160;

// Four bases, one per orientation, each with a 160 x 120 EXIF thumbnail; Count copies of them in turn.
QStringList MakeFiles(const QDir& Dir, int Count, int Width, int Height)
{
    const QString convert = ImageMagickTool(QStringLiteral("convert"));
    if (convert.isEmpty()) return {};
    const QString thumb = Dir.filePath(QStringLiteral("thumb.jpg"));
    if (!RunTool(convert, {QStringLiteral("-size"), QStringLiteral("160x120"), QStringLiteral("gradient:"), thumb}))
        return {};
    QStringList bases;
    for (const int orientation : {1, 3, 6, 8}) {
        const QString ppm = Dir.filePath(QStringLiteral("base%1.ppm").arg(orientation));
        const QString jpg = Dir.filePath(QStringLiteral("base%1.jpg").arg(orientation));
        if (!WritePhotoPpm(ppm, Width, Height, orientation) ||
            !RunTool(convert, {ppm, QStringLiteral("-quality"), QStringLiteral("90"), jpg}) ||
            !RunTool(QStringLiteral("exiftool"),
                     {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Canon"),
                      QStringLiteral("-Model=Canon EOS 10D"), QStringLiteral("-Orientation#=%1").arg(orientation),
                      QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"), QStringLiteral("-ThumbnailImage<=") + thumb,
                      jpg}))
            return {};
        QFile::remove(ppm);
        bases << jpg;
    }
    Dir.mkpath(QStringLiteral("in"));
    QStringList files;
    for (int i = 0; i < Count; ++i) {
        const QString name = Dir.filePath(QStringLiteral("in/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')));
        if (!QFile::copy(bases[i % 4], name)) return {};
        files << name;
    }
    return files;
}

struct TPoolRun {
    double AllMs = 0;    // to the last delivery (hot: one per file; two-pass: the full ones)
    double QuickMs = 0;  // two-pass: to the last quick delivery
    double LongestGapMs = 0;
    int Delivered = 0;
    int GapAfter = 0;            // deliveries made when the longest gap ended
    double LongestCallbackMs = 0;  // the longest single delivery callback (the list's icon and repaint request)
};

// One pool run on the GUI thread; with a list, every delivery sets its item's icon and the list repaints.
TPoolRun RunPool(const std::vector<TOwnedPtr<TImageItem>>& Images, int Readers, bool Hot, QListWidget* List)
{
    TPoolRun run;
    const int count = static_cast<int>(Images.size());
    int quick = 0;
    int full = 0;
    QElapsedTimer clock;
    QHash<QString, int> rows;
    for (int i = 0; i < count; ++i) rows.insert(Images[static_cast<size_t>(i)]->GUID(), i);
    TReaderList pool(tpNormal, Readers, Hot, [&](TImageItem* Image, TCatalogItem*, uint8_t Pass) {
        if (Pass != 0) {
            if (++quick == count) run.QuickMs = clock.nsecsElapsed() / 1e6;
        } else {
            ++full;
        }
        ++run.Delivered;
        QElapsedTimer callback;
        callback.start();
        const auto timed = qScopeGuard([&] { run.LongestCallbackMs = std::max(run.LongestCallbackMs, callback.nsecsElapsed() / 1e6); });
        if (List) {
            QPixmap icon;
            icon.loadFromData(Image->ThumbStream, "JPG");
            QListWidgetItem* item = List->item(rows.value(Image->Remark));
            item->setIcon(icon);
            // The changed item is painted again with the view's next paint.
            List->viewport()->update(List->visualItemRect(item));
        }
    }, ThumbSize, false, false);
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (const double gap = beat.nsecsElapsed() / 1e6; gap > run.LongestGapMs) {
            run.LongestGapMs = gap;
            run.GapAfter = run.Delivered;
        }
        beat.restart();
    });
    clock.start();
    for (const auto& image : Images) pool.QueueItem(image.get(), Hot ? 0 : 1, false);
    pool.ResumeReaders();
    beat.start();
    heartbeat.start(5);
    while ((Hot ? run.Delivered : full) < count) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    run.AllMs = clock.nsecsElapsed() / 1e6;
    heartbeat.stop();
    return run;
}

double VipsMs(const QStringList& Argv, const QDir& Dir, const QStringList& Env)
{
    const TRun run = RunProcess(Argv, Dir.filePath(QStringLiteral("vips.log")), Env);
    if (!run.Ok) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(Argv.first()), qPrintable(run.Error));
        return -1;
    }
    return run.Seconds * 1000;
}

// A folder tree of Count one-byte files (1000 per folder) with its folder collection, every record current
// so that the walk only looks at the files' stamps.
TOwnedPtr<TImageCollection> MakeTree(const QDir& Dir, int Count)
{
    TOwnedPtr<TImageCollection> root(NewObject<TImageCollection>(nullptr));
    root->SetFromExplorer(true);
    const QByteArray thumb("thumbnail");
    TImageCollection* folder = nullptr;
    for (int i = 0; i < Count; ++i) {
        if (i % 1000 == 0) {
            folder = root->SubFolders()->Add();
            folder->SetFromExplorer(true);
            Dir.mkpath(QStringLiteral("tree/%1").arg(i / 1000));
        }
        const QString name = Dir.filePath(QStringLiteral("tree/%1/%2.jpg").arg(i / 1000).arg(i));
        QFile f(name);
        if (!f.open(QIODevice::WriteOnly)) return nullptr;
        f.write("x");
        f.close();
        TImageItem* image = folder->Items()->Add();
        image->FileName = name;
        image->FileSize = 1;
        image->FileStamp = FileStampGMT(name);
        image->ThumbStream = thumb;
    }
    return root;
}

// The checker's walk of a tree of Count images, current so that nothing is reported: once over a whole copy
// taken first (the copy timed apart), once copied in slices from the event loop as the viewer restarts it;
// next to find over the same tree.
int WalkTree(const QDir& Folder, int Count)
{
    std::printf("making a tree of %d files ...\n", Count);
    TOwnedPtr<TImageCollection> tree = MakeTree(Folder, Count);
    if (!tree) return 1;
    const auto runFind = [&] {
        return VipsMs({QStringLiteral("find"), Folder.filePath(QStringLiteral("tree")), QStringLiteral("-type"),
                       QStringLiteral("f"), QStringLiteral("-printf"), QStringLiteral("%T@ %s\\n")},
                      Folder, {});
    };
    // find first: its reading of the folders warms the cache for both walks as it would for the peer
    const double findMs = runFind();
    QElapsedTimer clock;
    clock.start();
    TCheckSnapshot snapshot = CheckSnapshot(tree.get());
    const double snapshotMs = clock.nsecsElapsed() / 1e6;
    std::atomic<int> reported{0};
    double wholeMs = 0;
    {
        TChecker checker;
        checker.OnReport = [&](const TCheckedImage&, uint8_t) { ++reported; };
        clock.restart();
        checker.Restart(std::move(snapshot), 1);
        checker.WaitUntilDone();
        wholeMs = clock.nsecsElapsed() / 1e6;
    }
    double slicedMs = 0;
    {
        TChecker checker;
        std::atomic<bool> ended{false};
        checker.OnReport = [&](const TCheckedImage&, uint8_t) { ++reported; };
        checker.OnEnd = [&](TChecker*) { ended = true; };
        clock.restart();
        checker.RestartInSlices(tree.get(), 1);
        while (!ended) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        slicedMs = clock.nsecsElapsed() / 1e6;
    }
    const double find = std::min(findMs, runFind());
    std::printf("checker over %d images (%d reported): walk of a whole copy %.0f ms (the copy on the GUI thread "
                "%.0f ms before it), walk copied in slices %.0f ms; find %.0f ms (best of two); ratios walk / find "
                "%.3f (whole copy) and %.3f (slices)\n",
                Count, reported.load(), wholeMs, snapshotMs, slicedMs, find, wholeMs / find, slicedMs / find);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    AddSizeOptions(parser, 1);
    parser.addOption({QStringLiteral("count"), QStringLiteral("Number of JPEG files (500)."), QStringLiteral("N"),
                      QStringLiteral("500")});
    parser.addOption({QStringLiteral("walk"), QStringLiteral("Images of the checker's walk (100000)."),
                      QStringLiteral("N"), QStringLiteral("100000")});
    parser.addOption({QStringLiteral("walk-only"), QStringLiteral("Only the checker's walk next to find.")});
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);
    const int count = std::clamp(parser.value(QStringLiteral("count")).toInt(), 4, 5000);
    const int walk = std::clamp(parser.value(QStringLiteral("walk")).toInt(), 1000, 1000000);
    const TDataModelSetup model;
    if (parser.isSet(QStringLiteral("walk-only"))) {
        QTemporaryDir dir(ScratchDirTemplate(QStringLiteral("brs_bench_reader_pool")));
        PrintLoadAverage("before");
        const int result = WalkTree(QDir(dir.path()), walk);
        PrintLoadAverage("after");
        return result;
    }

    const QString vipsthumbnail = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vipsthumbnail.isEmpty()) {
        std::fprintf(stderr, "vipsthumbnail (libvips-tools) is needed\n");
        return 1;
    }
    QTemporaryDir dir(ScratchDirTemplate(QStringLiteral("brs_bench_reader_pool")));
    const QDir folder(dir.path());
    std::printf("making %d camera JPEGs of %dx%d ...\n", count, size.Width, size.Height);
    const QStringList files = MakeFiles(folder, count, size.Width, size.Height);
    if (files.isEmpty()) {
        std::fprintf(stderr, "the files could not be made (ImageMagick and exiftool are needed)\n");
        return 1;
    }
    std::vector<TOwnedPtr<TImageItem>> images;
    for (const QString& file : files) {
        TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
        image->FileName = file;
        image->SetGUID(NewGUID());
        images.push_back(std::move(image));
    }
    const QString list = folder.filePath(QStringLiteral("files.txt"));
    {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(files.join(QLatin1Char('\n')).toLocal8Bit() + '\n');
    }
    folder.mkpath(QStringLiteral("out"));
    const QString out = folder.filePath(QStringLiteral("out/%s.jpg"));
    PrintLoadAverage("before");

    // One reader, and one per processor this process may run on; vipsthumbnail's processes over a sweep of
    // counts around the latter, the best as its figure.
    const int cores = std::max(1, DefaultImagingThreads());
    std::printf("%d processors; load average %.1f\n", cores, LoadAverageNow());
    for (const int n : std::vector<int>(cores > 1 ? std::vector<int>{1, cores} : std::vector<int>{1})) {
        RunPool(images, n, true, nullptr);  // warm-up: the files in the page cache
        const TPoolRun hot = RunPool(images, n, true, nullptr);
        std::vector<int> sweep{n};
        if (n > 1)
            for (const int p : {n / 2, (3 * n) / 4, (4 * n) / 3})
                if (p >= 2 && std::find(sweep.begin(), sweep.end(), p) == sweep.end()) sweep.push_back(p);
        double xargs = -1;
        int best = n;
        QStringList swept;
        for (const int p : sweep) {
            const double ms = VipsMs({QStringLiteral("xargs"), QStringLiteral("-a"), list, QStringLiteral("-P"),
                                      QString::number(p), QStringLiteral("-n"), QStringLiteral("16"), vipsthumbnail,
                                      QStringLiteral("-s"), QString::number(ThumbSize), QStringLiteral("-o"), out},
                                     folder, {QStringLiteral("VIPS_CONCURRENCY=1")});
            swept << QStringLiteral("%1: %2 ms").arg(p).arg(ms, 0, 'f', 0);
            if (ms >= 0 && (xargs < 0 || ms < xargs)) xargs = ms, best = p;
        }
        const double single = VipsMs(QStringList{vipsthumbnail, QStringLiteral("-s"), QString::number(ThumbSize),
                                                 QStringLiteral("-o"), out} + files,
                                     folder, {QStringLiteral("VIPS_CONCURRENCY=%1").arg(n)});
        const double faster = std::min(xargs < 0 ? 1e300 : xargs, single < 0 ? 1e300 : single);
        std::printf("N=%d hot reading: %.0f ms for %d deliveries; vipsthumbnail xargs -P, best of the sweep %s: %d, %.0f ms; one "
                    "process VIPS_CONCURRENCY=%d: %.0f ms; ratio ours / faster vips %.3f (not the same work: ours takes "
                    "the EXIF thumbnail, vipsthumbnail decodes the picture)\n",
                    n, hot.AllMs, hot.Delivered, qPrintable(swept.join(QStringLiteral(", "))), best, xargs, n, single,
                    hot.AllMs / faster);
        const TPoolRun twoPass = RunPool(images, n, false, nullptr);
        std::printf("N=%d two-pass: all quick %.0f ms, all full %.0f ms, longest GUI gap %.1f ms without a view\n", n,
                    twoPass.QuickMs, twoPass.AllMs, twoPass.LongestGapMs);
    }

    {
        QListWidget view;
        view.setViewMode(QListView::IconMode);
        view.setIconSize(QSize(ThumbSize, ThumbSize));
        view.resize(1200, 800);
        for (const auto& image : images) view.addItem(image->FileNameOnly());
        view.show();
        // The first paint (fonts, styles) is not the deliveries' cost: one round of them first.
        RunPool(images, cores, false, &view);
        const TPoolRun painted = RunPool(images, cores, false, &view);
        std::printf("N=%d two-pass with a list view repainting each delivered item: %.0f ms, longest GUI gap %.1f ms "
                    "(target 50 ms), ended after %d of %d deliveries; the longest delivery callback %.1f ms\n",
                    cores, painted.AllMs, painted.LongestGapMs, painted.GapAfter, painted.Delivered,
                    painted.LongestCallbackMs);
        // The same with every item of one size: the view then lays out no item again when an icon arrives.
        view.setUniformItemSizes(true);
        RunPool(images, cores, false, &view);
        const TPoolRun uniform = RunPool(images, cores, false, &view);
        std::printf("N=%d the same, items of one size: %.0f ms, longest GUI gap %.1f ms, ended after %d of %d "
                    "deliveries; the longest delivery callback %.1f ms\n",
                    cores, uniform.AllMs, uniform.LongestGapMs, uniform.GapAfter, uniform.Delivered,
                    uniform.LongestCallbackMs);
    }

    if (WalkTree(folder, walk) != 0) return 1;
    PrintLoadAverage("after");
    return 0;
}
