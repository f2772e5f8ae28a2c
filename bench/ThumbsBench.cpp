// Thumbnails of camera-size JPEGs: the browser's reader path (TImageItem::__ReaderDefineImage, size 160,
// oriented) over twenty generated 24-megapixel JPEGs without EXIF thumbnails, so each is decoded (at the
// codec's reduced DCT scale) and shrunk; each thumbnail is also written to a file. Next to libvips:
// "vips thumbnail in.jpg out.jpg 160" once per file and vipsthumbnail -s 160 over all files.
// The like-for-like rows are whole processes on both sides, start-up included: ours as a worker process of
// this program with one reader thread and with one per processor (as nproc counts them), next to one
// single-threaded vipsthumbnail process (VIPS_CONCURRENCY=1) and to a sweep of counts of them started together
// over shares of the files (timed to the last), whose best is the peer's row.
// Ours also runs in this process (no start-up) for reference. Rounds are taken in turns after a warm-up
// round; medians of wall time. Every thumbnail is checked to be a JPEG whose longer side is 160, and ours
// are compared with vipsthumbnail's (PSNR) where both have the same size.
//
//   brs_bench_thumbs [--repeats R] [--width W] [--height H] [--count N]
// Worker (run by the program itself): brs_bench_thumbs --thumbs READERS OUTDIR IN...
#include "PeerTools.h"

#include "imaging/core/EnParallel.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uWallSched.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <tuple>
#include <vector>

using namespace brs;
using namespace brs::bench;

namespace {

constexpr int ThumbSize = 160;

bool IsThumbnail(const QString& FileName)
{
    TJpegGraphic jpeg;
    try {
        jpeg.LoadFromFile(FileName);
    } catch (const Exception&) {
        return false;
    }
    return std::max(jpeg.Width(), jpeg.Height()) == ThumbSize;
}

// The reader path for one file; its thumbnail written beside the others.
bool ReaderThumbnail(const QString& Input, const QString& Output)
{
    TImageItem item(nullptr);
    if (!item.ReaderDefineImage(Input, true, ThumbSize, 0, 0, true, false)) return false;
    QFile out(Output);
    return out.open(QIODevice::WriteOnly) && out.write(item.ThumbStream) == item.ThumbStream.size();
}

// The thumbnail file of Input in Folder: its base name with ".jpg".
QString ThumbnailIn(const QString& Folder, const QString& Input)
{
    return QDir(Folder).filePath(QFileInfo(Input).completeBaseName() + QStringLiteral(".jpg"));
}

// Thumbnails of Inputs into Folder by Readers threads that take the next file in turn; false when one failed.
bool ReadThumbnails(const QStringList& Inputs, const QString& Folder, int Readers)
{
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < Readers; ++t)
        readers.emplace_back([&] {
            for (int i = next++; i < Inputs.size(); i = next++)
                if (!ReaderThumbnail(Inputs[i], ThumbnailIn(Folder, Inputs[i]))) failed = true;
        });
    for (std::thread& t : readers) t.join();
    return !failed;
}

// The worker process: the thumbnails of the inputs by that many reader threads.
int ThumbsWorker(int Readers, const QString& Folder, const QStringList& Inputs)
{
    const TDataModelSetup model;
    QElapsedTimer timer;
    timer.start();
    if (!ReadThumbnails(Inputs, Folder, Readers)) {
        std::fprintf(stderr, "a reader thread made no thumbnail\n");
        return 1;
    }
    PrintWorkSeconds(timer.nsecsElapsed() / 1e9);
    return 0;
}

// The lowest PSNR of our thumbnails against vipsthumbnail's over the files of one size; the count compared.
double LowestPsnr(const QStringList& Inputs, const QString& Ours, const QString& Peer, int& Compared)
{
    double lowest = 99;
    Compared = 0;
    for (const QString& in : Inputs) {
        const auto a = DecodeJpeg(ThumbnailIn(Ours, in)), b = DecodeJpeg(ThumbnailIn(Peer, in));
        if (a->IsEmpty() || a->Width() != b->Width() || a->Height() != b->Height()) continue;
        lowest = std::min(lowest, Psnr(*a, *b));
        ++Compared;
    }
    return lowest;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--thumbs"))
        return ThumbsWorker(std::max(1, args[2].toInt()), args[3], args.mid(4));
    QCommandLineParser parser;
    parser.addHelpOption();
    AddSizeOptions(parser, 5);
    parser.addOption({QStringLiteral("count"), QStringLiteral("Number of JPEG files (20)."), QStringLiteral("N"),
                      QStringLiteral("20")});
    parser.process(app);
    TBenchSize size = SizeOptions(parser);
    if (!parser.isSet(QStringLiteral("width")) && !parser.isSet(QStringLiteral("height"))) {
        size.Width = 6000;
        size.Height = 4000;
    }
    const int count = std::clamp(parser.value(QStringLiteral("count")).toInt(), 1, 200);
    // A reader per processor this process may run on; vipsthumbnail over a sweep of process counts around that.
    const int Readers = std::max(1, DefaultImagingThreads());
    std::vector<int> sweep;
    for (const int n : {Readers / 2, (3 * Readers) / 4, Readers, (4 * Readers) / 3})
        if (n >= 2 && std::min(n, count) == n && std::find(sweep.begin(), sweep.end(), n) == sweep.end()) sweep.push_back(n);
    if (sweep.empty()) sweep.push_back(std::clamp(Readers, 1, count));
    const TDataModelSetup model;

    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    const QString vipsthumbnail = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty() || vipsthumbnail.isEmpty()) {
        std::fprintf(stderr, "vips and vipsthumbnail (libvips-tools) are needed\n");
        return 1;
    }
    QTemporaryDir dir(ScratchDirTemplate(QStringLiteral("brs_bench_thumbs")));
    QDir folder(dir.path());
    QStringList subs{QStringLiteral("ours"), QStringLiteral("threads"), QStringLiteral("ours1"), QStringLiteral("oursall"),
                     QStringLiteral("vips"), QStringLiteral("vipsthumbnail"), QStringLiteral("vt1")};
    for (const int n : sweep) subs << QStringLiteral("vt%1").arg(n);
    auto sub = [&](const QString& Name) { return folder.filePath(Name); };
    for (const QString& name : subs) folder.mkpath(sub(name));
    // Four different pictures, copied to make the files.
    QStringList inputs;
    for (int i = 0; i < count; ++i) {
        const QString name = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (i < 4) {
            const QString ppm = dir.filePath(QStringLiteral("photo.ppm"));
            if (!WritePhotoPpm(ppm, size.Width, size.Height, 21 + i)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(ppm));
                return 1;
            }
            TJpegGraphic jpeg;
            jpeg.Assign(ReadPhotoPpm(ppm, size.Width, size.Height).get());
            jpeg.SetSaveQuality(92);
            jpeg.SaveToFile(name);
            QFile::remove(ppm);
        } else {
            QFile::copy(inputs[i % 4], name);
        }
        inputs << name;
    }
    std::printf("libvips: %s\n%d JPEGs of %d x %d without EXIF thumbnails, thumbnails of %d; %d rounds in turns, "
                "median wall time per round\n",
                qPrintable(vips), count, size.Width, size.Height, ThumbSize, size.Repeats);
    PrintLoadAverage("before");

    const QString self = QCoreApplication::applicationFilePath();
    auto vipsthumbnailOver = [&](const QStringList& Files, const QString& Out) {
        return QStringList{vipsthumbnail, QStringLiteral("-s"), QString::number(ThumbSize), QStringLiteral("-o"),
                           sub(Out) + QStringLiteral("/%s.jpg")} + Files;
    };
    std::vector<QList<QStringList>> vtSweep;
    for (const int n : sweep) {
        vtSweep.emplace_back();
        for (const QStringList& share : SplitShares(inputs, n)) vtSweep.back() << vipsthumbnailOver(share, QStringLiteral("vt%1").arg(n));
    }
    const QStringList oneThread{QStringLiteral("VIPS_CONCURRENCY=1")};
    const QString log = dir.filePath(QStringLiteral("peer.log"));
    auto run = [&](const TRun& Run, const char* What) {
        if (!Run.Ok) {
            std::fprintf(stderr, "%s failed: %s\n", What, qPrintable(Run.Error));
            std::exit(1);
        }
        return Run.Seconds;
    };
    enum { InOne, InAll, Whole1, WholeAll, PerFile, VtAll, Vt1, Sweep0 };
    const int RowCount = Sweep0 + int(sweep.size());
    std::vector<QString> names{QStringLiteral("ours in this process, one reader thread"),
                               QStringLiteral("ours in this process, %1 reader threads").arg(Readers),
                               QStringLiteral("ours, a process with one reader thread"),
                               QStringLiteral("ours, a process with %1 reader threads").arg(Readers),
                               QStringLiteral("vips thumbnail in.jpg out.jpg 160, once per file"),
                               QStringLiteral("vipsthumbnail -s 160, one process (its threads)"),
                               QStringLiteral("vipsthumbnail, one process, VIPS_CONCURRENCY=1")};
    for (const int n : sweep) names.push_back(QStringLiteral("vipsthumbnail, %1 processes x 1 thread over shares").arg(n));
    std::vector<std::vector<double>> rows(RowCount);
    for (int round = 0; round <= size.Repeats; ++round) {  // round 0 warms up and is not counted
        std::vector<double> times(RowCount);
        for (const auto& [row, readers, out] : {std::tuple{int(InOne), 1, "ours"}, std::tuple{int(InAll), Readers, "threads"}}) {
            QElapsedTimer timer;
            timer.start();
            if (!ReadThumbnails(inputs, sub(QLatin1String(out)), readers)) {
                std::fprintf(stderr, "a reader thread made no thumbnail\n");
                return 1;
            }
            times[row] = timer.nsecsElapsed() / 1e9;
        }
        times[Whole1] = run(RunProcess(QStringList{self, QStringLiteral("--thumbs"), QStringLiteral("1"), sub(QStringLiteral("ours1"))} + inputs, log),
                            "our worker");
        times[WholeAll] = run(RunProcess(QStringList{self, QStringLiteral("--thumbs"), QString::number(Readers), sub(QStringLiteral("oursall"))} + inputs, log),
                              "our worker");
        times[PerFile] = 0;
        for (const QString& in : inputs)
            times[PerFile] += run(RunProcess({vips, QStringLiteral("thumbnail"), in, ThumbnailIn(sub(QStringLiteral("vips")), in),
                                              QString::number(ThumbSize)}, log),
                                  "vips thumbnail");
        times[VtAll] = run(RunProcess(vipsthumbnailOver(inputs, QStringLiteral("vipsthumbnail")), log), "vipsthumbnail");
        times[Vt1] = run(RunProcess(vipsthumbnailOver(inputs, QStringLiteral("vt1")), log, oneThread), "vipsthumbnail");
        for (size_t k = 0; k < sweep.size(); ++k) times[Sweep0 + k] = run(RunTogether(vtSweep[k], log, oneThread), "vipsthumbnail");
        if (round == 0) {
            for (const QString& in : inputs)
                for (const QString& name : subs)
                    if (!IsThumbnail(ThumbnailIn(sub(name), in))) {
                        std::fprintf(stderr, "%s is not a thumbnail of %d\n", qPrintable(ThumbnailIn(sub(name), in)), ThumbSize);
                        return 1;
                    }
            continue;
        }
        for (int r = 0; r < RowCount; ++r) rows[r].push_back(times[r]);
    }
    PrintLoadAverage("after");
    for (int r = 0; r < RowCount; ++r) std::printf("%-52s %8.3f s\n", qPrintable(names[r]), MedianOf(rows[r]));
    int best = Sweep0;
    QStringList swept;
    for (int r = Sweep0; r < RowCount; ++r) {
        swept << QStringLiteral("%1: %2 s").arg(sweep[r - Sweep0]).arg(MedianOf(rows[r]), 0, 'f', 3);
        if (MedianOf(rows[r]) < MedianOf(rows[best])) best = r;
    }
    const auto ratio = [&](int Ours, int Peer) { return MedianOf(rows[Ours]) / MedianOf(rows[Peer]); };
    std::printf("whole processes, one thread:  ours / vipsthumbnail  %.2f\n"
                "whole processes, all cores:   ours / the best of %d vipsthumbnails %.2f (sweep %s)\n"
                "in process, one reader / vipsthumbnail (its threads): %.2f\n",
                ratio(Whole1, Vt1), sweep[best - Sweep0], ratio(WholeAll, best), qPrintable(swept.join(QStringLiteral(", "))),
                ratio(InOne, VtAll));
    const QString machine = QStringLiteral(" (%1 cores, load %2)").arg(Readers).arg(LoadAverageNow(), 0, 'f', 1);
    PrintSummary("thumbnails, a process with one reader", qPrintable(QStringLiteral("vipsthumbnail, one process, VIPS_CONCURRENCY=1") + machine),
                 MedianOf(rows[Whole1]), MedianOf(rows[Vt1]), "s");
    PrintSummary(qPrintable(QStringLiteral("thumbnails, a process with %1 readers").arg(Readers)),
                 qPrintable(QStringLiteral("vipsthumbnail, best of processes x VIPS_CONCURRENCY=1 over shares: %1 (sweep %2)")
                                .arg(sweep[best - Sweep0])
                                .arg(swept.join(QStringLiteral(", "))) +
                            machine),
                 MedianOf(rows[WholeAll]), MedianOf(rows[best]), "s");
    int compared = 0;
    const double psnr = LowestPsnr(inputs, sub(QStringLiteral("ours1")), sub(QStringLiteral("vt1")), compared);
    std::printf("pictures: lowest PSNR of ours against vipsthumbnail's %.1f dB over the %d of %d files of the same size\n",
                psnr, compared, count);
    return 0;
}
