// The batch run on camera JPEGs: a batch of generated 12-megapixel JPEGs with EXIF, each resized to 25 %
// (Lanczos3), sharpened with the 3 x 3 kernel of our default sharpen and saved at quality 85 keeping the EXIF.
// Ours is the whole batch design: a TBatchEffectProcessor with resize, sharpen and a convert-file step,
// run with Apply into an output folder (read ahead on when all cores are used: several readers decode and
// shrink pictures at once; --readers sets how many, 0 the batch's own choice, -1 none). Next to it libvips through
// its C API (exact Lanczos3 with gap 0, sequential access, the same integer mask, metadata kept) and
// ImageMagick's batch program (mogrify with the same kernel). On all cores libvips runs as a user would
// spread a batch: as many single-threaded processes (vips_concurrency_set(1)) as we have threads, started
// together over disjoint shares of the files, timed to the last one's end, their peak memory summed; the
// one process with that many threads inside each picture stays as a second row. Every other tool works
// through the whole batch in one process started by the small launcher, so its peak memory is its own. Start-up is reported apart:
// ours and libvips print their time without it, ImageMagick's is a run over one 16 x 16 JPEG. Before any
// time is taken every output is checked: our size, PSNR against libvips' exact resize, the EXIF model kept,
// and our files of one thread without read ahead the same bytes as those of all cores with it.
//
//   brs_bench_batch [--count N] [--repeats R] [--width W] [--height H] [--readers N] [--in-work N] [--progressive]
// Worker (run by the program itself): brs_bench_batch --batch-run THREADS READERS[:INWORK] OUTDIR IN...
// (READERS: -1 read ahead off, 0 on with the batch's own count of readers, above 0 that many; INWORK: the
// images in work at once, 0 or left out the batch's own count)
#include "PeerTools.h"

#include "effects/uEffectProcessor.h"
#include "effects/uEffectProcessor_batch.h"
#include "imaging/core/EnParallel.h"
#include "imaging/core/EnPixelMemory.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "metadata/ukvTif.h"
#include "model/uWallSched.h"
#include "model/uWallSched_EffectObjects.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace brs;
using namespace brs::bench;

namespace {

constexpr int CQuality = 85;
// Our sharpen's kernel at its default strength (centre 37, divisor 25), which the peers are given.
constexpr int CKernel[9] = {-1, -2, -1, -2, 37, -2, -1, -2, -1};
constexpr int CKernelDivisor = 25;
constexpr int CSharpenStrength = 10;

// The worker: the batch design run over the inputs into OutDir.
int BatchRun(int Threads, int Readers, int InWork, const QString& OutDir, const QStringList& Inputs)
{
    KeepFreedHeapForPictures();  // as the program does at start
    const TDataModelSetup model;
    const TEffectsSetup effects;
    SetImagingThreadLimit(Threads);
    // The first picture's size sets the resize: read from a load at the smallest scale, so that the
    // process's peak memory is the run's.
    int width = 0, height = 0;
    try {
        TJpegGraphic first;
        first.SetLoadScaleBox(1);
        first.LoadFromFile(Inputs.first());
        width = first.FileWidth();
        height = first.FileHeight();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    QElapsedTimer timer;
    timer.start();
    TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
    TEffectObject* resize = batch->Effects()->Add();
    resize->SetEffect(efResize);
    resize->ResizeSettings()->Width = std::max(2, int(std::lround(width * 0.25)));
    resize->ResizeSettings()->Height = std::max(2, int(std::lround(height * 0.25)));
    resize->ResizeSettings()->Proportional = true;
    resize->ResizeSettings()->Filter = ifLanczos3;
    resize->ResizeSettings()->EnlargeSmallImages = false;
    TEffectObject* sharpen = batch->Effects()->Add();
    sharpen->SetEffect(efSharpen);
    sharpen->EffectValue = CSharpenStrength;
    TEffectObject* save = batch->Effects()->Add();
    save->SetEffect(efConvertFile);
    save->SaveSettings()->JPGSaveQuality = CQuality;
    save->SaveSettings()->JPGKeepExif = true;
    save->SaveSettings()->OutputFormat = QStringLiteral(".JPG");
    batch->OutputFolder = OutDir;
    batch->ReadAhead = Readers >= 0;
    batch->ReadAheadReaders = std::max(0, Readers);
    batch->ImagesInWork = std::max(0, InWork);
    for (const QString& in : Inputs)
        batch->Collection()->Items()->Add()->FileName = in;
    batch->Apply(nullptr, true);
    if (batch->ErrorLog()->Count() > 0) {
        std::fprintf(stderr, "%s\n", qPrintable(batch->ErrorLog()->Text()));
        return 1;
    }
    PrintWorkSeconds(timer.nsecsElapsed() / 1e9);
    return 0;
}

// The output of In in Dir: the same base name, whatever case its extension has.
QString OutputOf(const QString& Dir, const QString& In)
{
    const QString base = QFileInfo(In).completeBaseName();
    const QStringList found = QDir(Dir).entryList({base + QStringLiteral(".*")}, QDir::Files);
    return found.isEmpty() ? QString() : QDir(Dir).filePath(found.first());
}

QString CameraModelOf(const QString& File)
{
    const TOwnedPtr<TTif> tif(NewObject<TTif>());
    tif->FileName = File;
    tif->Load(true);
    return tif->CameraModel().trimmed();
}

struct TRow {
    TRow(const QString& N, bool Prints) : Name(N), PrintsWork(Prints) {}
    QString Name;
    bool PrintsWork;
    int Group = 0;  // rows of one thread count; the first of a group is ours
    QList<QStringList> Commands;  // one process, or several started together over shares of the files
    QStringList StartUp;  // the same tool over one tiny picture, for those that print no work time
    QString OutDir;
    std::vector<double> Work, Wall;
    long PeakKb = 0;  // summed over the row's processes
    double PsnrVips = 0;
    QString Error;
    int Kernel = -1;  // libvips rows: 0 its exact Lanczos3, 1 its default one
    int Processes = 0;  // libvips rows over shares: how many processes
};

TRun RunRow(const TRow& Row, const QString& Log)
{
    return Row.Commands.size() == 1 ? RunProcess(Row.Commands.first(), Log) : RunTogether(Row.Commands, Log);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 6 && args[1] == QLatin1String("--batch-run"))
        return BatchRun(std::max(1, args[2].toInt()), args[3].section(QLatin1Char(':'), 0, 0).toInt(),
                        args[3].section(QLatin1Char(':'), 1, 1).toInt(), args[4], args.mid(5));
    QCommandLineParser parser;
    parser.addHelpOption();
    AddSizeOptions(parser, 3);
    parser.addOption({QStringLiteral("count"), QStringLiteral("Pictures per batch (50)."), QStringLiteral("n"), QStringLiteral("50")});
    parser.addOption({QStringLiteral("readers"),
                      QStringLiteral("Read ahead threads on all cores (0: the batch's own choice, -1: no read ahead)."),
                      QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("in-work"),
                      QStringLiteral("Images in work at once on all cores (0: the batch's own choice, 1: one at a time)."),
                      QStringLiteral("n"), QStringLiteral("0")});
    parser.addOption({QStringLiteral("progressive"), QStringLiteral("Camera JPEGs with progressive scans.")});
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);
    const int count = std::clamp(parser.value(QStringLiteral("count")).toInt(), 1, 500);
    const int readers = std::clamp(parser.value(QStringLiteral("readers")).toInt(), -1, 16);
    const int inWork = std::clamp(parser.value(QStringLiteral("in-work")).toInt(), 0, 16);

    const QString mogrify = ImageMagickTool(QStringLiteral("mogrify"));
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (mogrify.isEmpty() || exiftool.isEmpty()) {
        std::fprintf(stderr, "mogrify (ImageMagick) and exiftool are needed\n");
        return 1;
    }
    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_batch")));
    const QDir dir(work.path());
    for (const char* sub : {"in", "tiny", "tinyout"})
        dir.mkpath(QString::fromLatin1(sub));
    const QStringList inputs = NumberedFiles(QDir(dir.filePath(QStringLiteral("in"))), QStringLiteral("camera"),
                                             QStringLiteral("jpg"), count);
    const QString tiny = dir.filePath(QStringLiteral("tiny/tiny.jpg"));
    const bool progressive = parser.isSet(QStringLiteral("progressive"));
    if (!MakeCameraJpegs(dir, inputs, tiny, size.Width, size.Height, exiftool, progressive))
        return 1;
    // The kernel as a libvips integer matrix file (scale, offset 0) and as ImageMagick's normalised weights.
    const QString mask = dir.filePath(QStringLiteral("sharpen.mat"));
    {
        QFile f(mask);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(mask));
        QByteArray text = QByteArray("3 3 ") + QByteArray::number(CKernelDivisor) + " 0\n";
        for (int r = 0; r < 3; ++r)
            text += QByteArray::number(CKernel[r * 3]) + ' ' + QByteArray::number(CKernel[r * 3 + 1]) + ' ' +
                    QByteArray::number(CKernel[r * 3 + 2]) + '\n';
        f.write(text);
    }
    QStringList weights;
    for (int k : CKernel)
        weights << QString::number(double(k) / CKernelDivisor, 'g', 6);

    const QString self = QCoreApplication::applicationFilePath();
    // Every processor this process may run on (a taskset is followed), as nproc counts them.
    const int cores = std::max(1, DefaultImagingThreads());
    // libvips on all cores: one-thread processes over disjoint shares, a sweep of their number up to the cores;
    // the sweep's best is the peer's row.
    std::vector<int> sweep;
    for (const int n : {cores / 4, cores / 2, (3 * cores) / 4, cores})
        if (n >= 2 && std::find(sweep.begin(), sweep.end(), n) == sweep.end())
            sweep.push_back(n);
    const struct {
        const char* Mode;
        const char* Name;
    } kernels[] = {{"batch", "exact Lanczos3"}, {"batch-default", "its default Lanczos3 (reducing gap)"}};
    std::vector<TRow> rows;
    size_t allCores = 0;  // our row on all cores
    for (const int threads : {1, cores}) {
        const QString t = QString::number(threads);
        const bool ahead = threads > 1 && readers >= 0;
        const int group = int(rows.size());
        allCores = rows.size();
        auto out = [&](const QString& what) {
            const QString path = dir.filePath(QStringLiteral("%1-%2").arg(what, t));
            QDir().mkpath(path);
            return path;
        };
        TRow ours{QStringLiteral("Brisval batch, %1 thread%2%3").arg(t, threads == 1 ? "" : "s", ahead ? ", read ahead" : ""), true};
        ours.OutDir = out(QStringLiteral("ours"));
        const QString spec = (ahead ? QString::number(readers) : QStringLiteral("-1")) + QLatin1Char(':') +
                             QString::number(threads > 1 ? inWork : 1);
        ours.Commands = {QStringList{self, QStringLiteral("--batch-run"), t, spec, ours.OutDir} + inputs};
        rows.push_back(ours);
        for (int k = 0; k < int(std::size(kernels)); ++k) {
            const QString mode = QLatin1String(kernels[k].Mode), kernel = QLatin1String(kernels[k].Name);
            if (threads == 1) {
                TRow vips{QStringLiteral("libvips C API, 1 process x 1 thread, %1").arg(kernel), true};
                vips.OutDir = out(QStringLiteral("vips-") + mode);
                vips.Commands = {QStringList{VipsWorker(), mode, t, mask, QString::number(CQuality), vips.OutDir} + inputs};
                vips.Kernel = k;
                rows.push_back(vips);
                continue;
            }
            // The peer as a user runs it on many cores: single-threaded processes, each over its share.
            for (const int n : sweep) {
                TRow parallel{QStringLiteral("libvips C API, %1 processes x 1 thread, %2").arg(n).arg(kernel), true};
                parallel.OutDir = out(QStringLiteral("vipsfiles-%1-%2").arg(mode).arg(n));
                for (const QStringList& share : SplitShares(inputs, n))
                    parallel.Commands << QStringList{VipsWorker(), mode, QStringLiteral("1"), mask,
                                                     QString::number(CQuality), parallel.OutDir} + share;
                parallel.Kernel = k;
                parallel.Processes = n;
                rows.push_back(parallel);
            }
            TRow vips{QStringLiteral("libvips C API, 1 process x %1 threads, %2").arg(t, kernel), true};
            vips.OutDir = out(QStringLiteral("vips-") + mode);
            vips.Commands = {QStringList{VipsWorker(), mode, t, mask, QString::number(CQuality), vips.OutDir} + inputs};
            vips.Kernel = k;
            rows.push_back(vips);
        }
        TRow magick{QStringLiteral("ImageMagick mogrify, %1 thread%2").arg(t, threads == 1 ? "" : "s"), false};
        magick.OutDir = out(QStringLiteral("magick"));
        const QStringList magickArgs{QStringLiteral("-limit"), QStringLiteral("thread"), t, QStringLiteral("-filter"), QStringLiteral("Lanczos"),
                                     QStringLiteral("-resize"), QStringLiteral("25%"), QStringLiteral("-morphology"),
                                     QStringLiteral("Convolve"), QStringLiteral("3x3: ") + weights.join(QLatin1Char(',')),
                                     QStringLiteral("-quality"), QString::number(CQuality), QStringLiteral("-sampling-factor"),
                                     QStringLiteral("2x2")};
        magick.Commands = {QStringList{mogrify, QStringLiteral("-path"), magick.OutDir} + magickArgs + inputs};
        magick.StartUp = QStringList{mogrify, QStringLiteral("-path"), dir.filePath(QStringLiteral("tinyout"))} + magickArgs + QStringList{tiny};
        rows.push_back(magick);
        for (size_t i = group; i < rows.size(); ++i)
            rows[i].Group = group;
    }
    // The libvips row every output is compared with: the one-process row of the group.
    auto vipsReference = [&](const TRow& Row) -> const TRow& {
        for (const TRow& row : rows)
            if (row.Group == Row.Group && row.Kernel == 0 && row.Name.startsWith(QLatin1String("libvips C API, 1 process")))
                return row;
        return rows[Row.Group];
    };

    std::printf("ImageMagick: %s\nlibvips: %s (through its C API)\n", qPrintable(mogrify), qPrintable(VipsWorker()));
    std::printf("%d %scamera JPEGs of %d x %d with EXIF: resize to 25 %% (Lanczos3), 3 x 3 sharpen, save quality %d "
                "keeping the EXIF; a batch per process; %d rounds in turns after a warm-up, medians\n",
                count, progressive ? "progressive " : "", size.Width, size.Height, CQuality, size.Repeats);
    PrintLoadAverage("before");
    const QString log = dir.filePath(QStringLiteral("run.log"));
    // Warm-up and the output checks.
    for (TRow& row : rows) {
        const TRun run = RunRow(row, log);
        if (!run.Ok)
            row.Error = QStringLiteral("failed: ") + run.Error.section(QLatin1Char('\n'), 0, 0);
    }
    for (const QString& in : {inputs.first(), inputs.last()})
        for (TRow& row : rows) {
            if (!row.Error.isEmpty())
                continue;
            const auto ours = DecodeJpeg(OutputOf(rows[row.Group].OutDir, in));
            const auto reference = DecodeJpeg(OutputOf(vipsReference(row).OutDir, in));
            const QString file = OutputOf(row.OutDir, in);
            const auto result = DecodeJpeg(file);
            const double psnr = Psnr(*result, *reference);
            if (in == inputs.first())
                row.PsnrVips = psnr;
            if (result->IsEmpty() || result->Width() != ours->Width() || result->Height() != ours->Height())
                row.Error = QStringLiteral("output unreadable or of another size");
            else if (psnr < 30)
                row.Error = QStringLiteral("output differs from libvips' (PSNR %1 dB)").arg(psnr, 0, 'f', 1);
            else if (CameraModelOf(file) != QLatin1String("Bench Camera 12"))
                row.Error = QStringLiteral("the EXIF model was lost");
        }
    // Our files on one thread without read ahead and on all cores with it: the same bytes.
    if (allCores > 0 && rows[0].Error.isEmpty() && rows[allCores].Error.isEmpty())
        for (const QString& in : inputs) {
            QFile one(OutputOf(rows[0].OutDir, in)), all(OutputOf(rows[allCores].OutDir, in));
            if (!one.open(QIODevice::ReadOnly) || !all.open(QIODevice::ReadOnly) || one.readAll() != all.readAll()) {
                rows[allCores].Error = QStringLiteral("%1 differs from the file of one thread").arg(QFileInfo(in).fileName());
                break;
            }
        }
    for (int r = 0; r < size.Repeats; ++r)
        for (TRow& row : rows) {
            if (!row.Error.isEmpty())
                continue;
            for (const QString& old : QDir(row.OutDir).entryList(QDir::Files))
                QFile::remove(QDir(row.OutDir).filePath(old));
            const TRun run = RunRow(row, log);
            TRun startUp;
            if (!row.PrintsWork)
                startUp = RunProcess(row.StartUp, log);
            if (!run.Ok || (!row.PrintsWork && !startUp.Ok)) {
                row.Error = QStringLiteral("failed: ") + (run.Ok ? startUp : run).Error.section(QLatin1Char('\n'), 0, 0);
                continue;
            }
            row.Work.push_back(row.PrintsWork ? run.WorkSeconds : run.Seconds - startUp.Seconds);
            row.Wall.push_back(run.Seconds);
            row.PeakKb = std::max(row.PeakKb, run.MaxRssKb);
        }
    PrintLoadAverage("after");
    std::printf("%-40s %8s %10s %8s %8s %10s %12s\n", "tool", "work s", "start-up s", "wall s", "peak MB", "PSNR vips",
                "ours faster");
    for (const TRow& row : rows) {
        if (!row.Error.isEmpty()) {
            std::printf("%-40s %s\n", qPrintable(row.Name), qPrintable(row.Error));
            continue;
        }
        const double reference = MedianOf(rows[row.Group].Work);
        const double w = MedianOf(row.Work), wall = MedianOf(row.Wall);
        std::printf("%-40s %8.3f %10.3f %8.3f %8.1f %10.1f %11.2fx\n", qPrintable(row.Name), w, wall - w, wall,
                    row.PeakKb / 1024.0, row.PsnrVips, reference > 0 ? w / reference : 0);
    }
    // The table lines: ours against each libvips row of its thread count; on all cores against the best of the
    // process sweep for each kernel, with the memory.
    const QString machine = QStringLiteral(" (%1 cores, load %2)").arg(cores).arg(LoadAverageNow(), 0, 'f', 1);
    for (const TRow& row : rows) {
        const TRow& own = rows[row.Group];
        if (&row == &own || row.Kernel < 0 || row.Processes > 0 || !row.Error.isEmpty() || !own.Error.isEmpty())
            continue;
        PrintSummary(qPrintable(QStringLiteral("batch work: ") + own.Name), qPrintable(row.Name + machine), MedianOf(own.Work),
                     MedianOf(row.Work), "s");
    }
    const TRow& ownAll = rows[allCores];
    for (int k = 0; k < int(std::size(kernels)) && ownAll.Error.isEmpty(); ++k) {
        const TRow* best = nullptr;
        QStringList swept;
        for (const TRow& row : rows) {
            if (row.Group != ownAll.Group || row.Kernel != k || row.Processes == 0 || !row.Error.isEmpty())
                continue;
            swept << QStringLiteral("%1: %2 s").arg(row.Processes).arg(MedianOf(row.Work), 0, 'f', 3);
            if (!best || MedianOf(row.Work) < MedianOf(best->Work))
                best = &row;
        }
        if (!best)
            continue;
        const QString peer = QStringLiteral("libvips C API, best of one-thread processes over shares: %1 (sweep %2), %3%4")
                                 .arg(best->Processes)
                                 .arg(swept.join(QStringLiteral(", ")), QLatin1String(kernels[k].Name), machine);
        PrintSummary(qPrintable(QStringLiteral("batch work: ") + ownAll.Name), qPrintable(peer), MedianOf(ownAll.Work),
                     MedianOf(best->Work), "s");
        PrintSummary(qPrintable(QStringLiteral("batch wall, start-up included: ") + ownAll.Name), qPrintable(peer),
                     MedianOf(ownAll.Wall), MedianOf(best->Wall), "s");
        PrintSummary(qPrintable(QStringLiteral("batch peak memory: ") + ownAll.Name), qPrintable(peer + QStringLiteral(", summed")),
                     ownAll.PeakKb / 1024.0, best->PeakKb / 1024.0, "MB");
    }
    std::printf("(\"ours faster\": the tool's work time over ours on the same thread count, above 1 we are faster; "
                "ImageMagick's start-up is its run over one 16 x 16 JPEG; the work time of processes started together is "
                "the longest one's, their peak memory the sum of theirs)\n");
    return 0;
}
