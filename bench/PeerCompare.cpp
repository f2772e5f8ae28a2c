// Load, resize to 25 % with the Lanczos3 filter, sharpen with a 3 x 3 kernel, save as JPEG, over
// camera-like 4:2:0 JPEGs of 12 and 24 megapixels: this library next to ImageMagick and libvips doing the
// same work.
//
//   brs_peer_compare [--runs N] [--count N] [--sizes 12,24] [--threads 1,8] [--keep]
// Worker (run by the program itself): brs_peer_compare --run-ours THREADS OUTDIR IN...
//
// Fair by construction:
//  - every tool reads the same files and writes quality 85 with 4:2:0 chroma subsampling;
//  - the peers sharpen with our 3 x 3 kernel (vips_conv, ImageMagick -morphology Convolve), and also with
//    their own sharpen beside it; libvips resizes by its default (reducing gap) and exactly (gap 0);
//  - every tool works through the whole batch (12 pictures) in one process: ours, ImageMagick's batch
//    program mogrify, libvips through its C API (bench/VipsWorker.cpp), each started by the small launcher
//    so that its peak memory is its own; start-up is reported apart (ours and libvips print their time
//    without it, ImageMagick's is the same command over one 16 x 16 JPEG);
//  - one warm-up run per variant, whose outputs are checked before any time is printed: the first and
//    last must decode, have the size of ours and reach a PSNR against ours (and against libvips' exact
//    resize) of at least 30 dB with our kernel, 20 dB with a tool's own sharpen;
//  - then N runs (3) taken in turns, variant after variant, so that a busy machine slows all alike; the
//    median, fastest and slowest work times are printed with the thread count each tool was given (ours
//    SetImagingThreadLimit, ImageMagick -limit thread, libvips vips_concurrency_set).
#include "imaging/core/EnDiGrph.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/core/EnParallel.h"
#include "imaging/transforms/EnTransf.h"
#include "PeerTools.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

using namespace brs;
using namespace brs::bench;

namespace {

constexpr int CQuality = 85;
// Our sharpen's kernel at its default strength (centre 37, divisor 25), which the peers are given.
constexpr int CKernel[9] = {-1, -2, -1, -2, 37, -2, -1, -2, -1};
constexpr int CKernelDivisor = 25;

// ---- Our pipeline (run in a child process of this program) ----------------------------------------

int RunOurs(int threads, const QDir& out, const QStringList& inputs)
{
    QElapsedTimer timer;
    timer.start();
    try {
        SetImagingThreadLimit(threads);
        for (const QString& in : inputs) {
            TJpegGraphic source;
            source.LoadFromFile(in);
            TResizeTransform resize;
            resize.TargetWidth = std::max(2, Round(source.Width() * 0.25));
            resize.TargetHeight = std::max(2, Round(source.Height() * 0.25));
            resize.Resample = true;
            resize.FilterIndex = 4;  // Lanczos3
            TDibGraphic small;
            resize.ApplyOnDest(&source, &small);
            source.Clear();
            TJpegGraphic result;
            TSharpenTransform sharpen;
            sharpen.ApplyOnDest(&small, &result);
            result.SetSaveQuality(CQuality);
            result.SaveToFile(out.filePath(QFileInfo(in).fileName()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    PrintWorkSeconds(timer.nsecsElapsed() / 1e9);
    return 0;
}

// A camera-like JPEG: a photo-like picture saved at quality 92 with 4:2:0 subsampling (the codec's default).
void MakeJpeg(const QDir& dir, const QString& jpg, int w, int h, int seed)
{
    const QString ppm = dir.filePath(QStringLiteral("photo.ppm"));
    if (!WritePhotoPpm(ppm, w, h, seed))
        qFatal("cannot write %s", qPrintable(ppm));
    auto picture = ReadPhotoPpm(ppm, w, h);
    TJpegGraphic jpeg;
    jpeg.Assign(picture.get());
    jpeg.SetSaveQuality(92);
    jpeg.SaveToFile(jpg);
    QFile::remove(ppm);
}

// Count camera-like JPEGs of one size, a different picture each.
QStringList MakeInputs(const QDir& dir, int megapixels, int count)
{
    const int w = megapixels >= 24 ? 6000 : 4000, h = megapixels >= 24 ? 4000 : 3000;
    const QString folder = dir.filePath(QStringLiteral("in%1").arg(megapixels));
    QDir().mkpath(folder);
    QStringList files = NumberedFiles(QDir(folder), QStringLiteral("photo"), QStringLiteral("jpg"), count);
    for (int i = 0; i < count; ++i)
        MakeJpeg(dir, files[i], w, h, megapixels + i);
    return files;
}

// ---- Variants ---------------------------------------------------------------------------------------

struct TVariant {
    QString Name;
    bool OurKernel;  // sharpens with our 3 x 3 kernel (else with the tool's own sharpen)
    bool PrintsWork; // the process prints its time without start-up (else a run over a tiny picture gives it)
    // The command for the inputs and the output folder.
    std::function<QStringList(const QStringList& In, const QString& OutDir)> Command;
};

struct TTimes {
    std::vector<double> Work, StartUp;
    long MaxRssKb = 0;
    QString Error;   // a failed run or a failed output check: no time is printed
    double PsnrOurs = 0, PsnrVips = 0;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::vector<TVariant> Variants(int threads, const QString& self, const QString& mogrify, const QString& mask)
{
    const QString t = QString::number(threads);
    std::vector<TVariant> list;
    list.push_back({QStringLiteral("Brisval"), true, true, [=](const QStringList& in, const QString& out) {
                        return QStringList{self, QStringLiteral("--run-ours"), t, out} + in;
                    }});
    if (!mogrify.isEmpty()) {
        QStringList kernel;
        for (int k : CKernel)
            kernel << QString::number(double(k) / CKernelDivisor, 'g', 6);
        const QStringList convolve{QStringLiteral("-morphology"), QStringLiteral("Convolve"),
                                   QStringLiteral("3x3: ") + kernel.join(QLatin1Char(','))};
        const QStringList native{QStringLiteral("-sharpen"), QStringLiteral("0x1")};
        for (const bool ours : {true, false})
            list.push_back({ours ? QStringLiteral("ImageMagick, our kernel") : QStringLiteral("ImageMagick, -sharpen 0x1"),
                            ours, false, [=](const QStringList& in, const QString& out) {
                                return QStringList{mogrify, QStringLiteral("-path"), out, QStringLiteral("-limit"),
                                                   QStringLiteral("thread"), t, QStringLiteral("-filter"),
                                                   QStringLiteral("Lanczos"), QStringLiteral("-resize"), QStringLiteral("25%")} +
                                       (ours ? convolve : native) +
                                       QStringList{QStringLiteral("-quality"), QString::number(CQuality),
                                                   QStringLiteral("-sampling-factor"), QStringLiteral("2x2")} +
                                       in;
                            }});
    }
    struct TVipsForm {
        const char* Name;
        bool Exact, OurKernel;
    };
    for (const TVipsForm f : {TVipsForm{"libvips gap 0, our kernel", true, true},
                              TVipsForm{"libvips default, our kernel", false, true},
                              TVipsForm{"libvips gap 0, vips sharpen", true, false}})
        list.push_back({QString::fromLatin1(f.Name), f.OurKernel, true, [=](const QStringList& in, const QString& out) {
                            return QStringList{VipsWorker(), QStringLiteral("pipeline"), t,
                                               f.Exact ? QStringLiteral("1") : QStringLiteral("0"),
                                               f.OurKernel ? mask : QStringLiteral("native"), QString::number(CQuality), out} +
                                   in;
                        }});
    return list;
}

// Warm-up and output check of every variant, then the timed runs in turns; prints one table.
void Compare(const QStringList& inputs, const QString& tiny, int megapixels, int threads, int runs, const QDir& dir,
             const std::vector<TVariant>& variants)
{
    std::vector<TTimes> times(variants.size());
    std::vector<QString> outDirs(variants.size());
    const QString log = dir.filePath(QStringLiteral("run.log"));
    for (size_t i = 0; i < variants.size(); ++i) {
        outDirs[i] = dir.filePath(QStringLiteral("v%1").arg(i));
        QDir().mkpath(outDirs[i]);
        const TRun run = RunProcess(variants[i].Command(inputs, outDirs[i]), log);
        if (!run.Ok)
            times[i].Error = QStringLiteral("failed: ") + run.Error.section(QLatin1Char('\n'), 0, 0);
    }
    for (const QString& checked : {inputs.first(), inputs.last()}) {
        const QString name = QFileInfo(checked).fileName();
        const auto ours = DecodeJpeg(QDir(outDirs[0]).filePath(name));
        std::unique_ptr<TDibGraphic> exactVips;
        for (size_t i = 0; i < variants.size(); ++i)
            if (variants[i].Name.startsWith(QLatin1String("libvips gap 0, our")) && times[i].Error.isEmpty())
                exactVips = DecodeJpeg(QDir(outDirs[i]).filePath(name));
        for (size_t i = 0; i < variants.size(); ++i) {
            if (!times[i].Error.isEmpty())
                continue;
            const auto result = DecodeJpeg(QDir(outDirs[i]).filePath(name));
            const double psnrOurs = Psnr(*result, *ours), psnrVips = exactVips ? Psnr(*result, *exactVips) : 0;
            if (checked == inputs.first()) {
                times[i].PsnrOurs = psnrOurs;
                times[i].PsnrVips = psnrVips;
            }
            const double least = variants[i].OurKernel ? 30 : 20;
            if (result->IsEmpty() || result->Width() != ours->Width() || result->Height() != ours->Height())
                times[i].Error = QStringLiteral("output unreadable or of another size");
            else if (psnrOurs < least || (exactVips && psnrVips < least))
                times[i].Error =
                    QStringLiteral("output differs (PSNR %1 / %2 dB)").arg(psnrOurs, 0, 'f', 1).arg(psnrVips, 0, 'f', 1);
        }
    }
    const QString tinyOut = dir.filePath(QStringLiteral("tinyout"));
    QDir().mkpath(tinyOut);
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i < variants.size(); ++i) {
            if (!times[i].Error.isEmpty())
                continue;
            const TRun run = RunProcess(variants[i].Command(inputs, outDirs[i]), log);
            TRun startUp;
            if (!variants[i].PrintsWork)
                startUp = RunProcess(variants[i].Command({tiny}, tinyOut), log);
            if (!run.Ok || (!variants[i].PrintsWork && !startUp.Ok)) {
                times[i].Error = QStringLiteral("failed: ") + (run.Ok ? startUp : run).Error.section(QLatin1Char('\n'), 0, 0);
                continue;
            }
            const double work = variants[i].PrintsWork ? run.WorkSeconds : run.Seconds - startUp.Seconds;
            times[i].Work.push_back(work);
            times[i].StartUp.push_back(run.Seconds - work);
            times[i].MaxRssKb = std::max(times[i].MaxRssKb, run.MaxRssKb);
        }

    std::printf("\n%d pictures of %d MP, a batch per process, %d thread%s per tool, median of %d runs taken in turns\n",
                int(inputs.size()), megapixels, threads, threads == 1 ? "" : "s", runs);
    PrintLoadAverage("after");
    std::printf("%-30s %8s %8s %8s %10s %8s %10s %10s %8s\n", "variant", "work s", "fastest", "slowest", "start-up s",
                "peak MB", "PSNR ours", "PSNR vips0", "vs ours");
    const double reference = Median(times[0].Work);
    for (size_t i = 0; i < variants.size(); ++i) {
        const TTimes& t = times[i];
        if (!t.Error.isEmpty()) {
            std::printf("%-30s %s\n", qPrintable(variants[i].Name), qPrintable(t.Error));
            continue;
        }
        const double median = Median(t.Work);
        std::printf("%-30s %8.3f %8.3f %8.3f %10.3f %8.1f %10.1f %10.1f %7.2fx\n", qPrintable(variants[i].Name), median,
                    *std::min_element(t.Work.begin(), t.Work.end()), *std::max_element(t.Work.begin(), t.Work.end()),
                    Median(t.StartUp), t.MaxRssKb / 1024.0, t.PsnrOurs, t.PsnrVips, reference > 0 ? median / reference : 0);
    }
    std::fflush(stdout);
}

QList<int> IntList(const QString& text)
{
    QList<int> values;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        values << part.trimmed().toInt();
    return values;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == QLatin1String("--run-ours"))
        return RunOurs(std::max(1, args[2].toInt()), QDir(args[3]), args.mid(4));

    const int cores = std::min(QThread::idealThreadCount(), DefaultImagingThreads());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Load-resize-sharpen-save next to ImageMagick and libvips"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Timed runs per variant (3)."), QStringLiteral("n"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("Pictures per batch (12)."), QStringLiteral("n"), QStringLiteral("12")});
    parser.addOption({QStringLiteral("sizes"), QStringLiteral("Input sizes in megapixels, 12 and/or 24 (12,24)."),
                      QStringLiteral("list"), QStringLiteral("12,24")});
    parser.addOption({QStringLiteral("threads"), QStringLiteral("Thread counts given to every tool (1,%1).").arg(cores),
                      QStringLiteral("list"), QStringLiteral("1,%1").arg(cores)});
    parser.addOption({QStringLiteral("keep"), QStringLiteral("Keep the work folder and print its name.")});
    parser.process(app);
    const int runs = std::clamp(parser.value(QStringLiteral("runs")).toInt(), 1, 50);
    const int count = std::clamp(parser.value(QStringLiteral("count")).toInt(), 1, 100);

    QTemporaryDir work;
    work.setAutoRemove(!parser.isSet(QStringLiteral("keep")));
    const QDir dir(work.path());
    const QString mogrify = ImageMagickTool(QStringLiteral("mogrify"));
    const QString self = QCoreApplication::applicationFilePath();
    const QString mask = dir.filePath(QStringLiteral("sharpen.mat"));
    {
        QFile f(mask);
        if (!f.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(mask));
        QByteArray text = QByteArray("3 3 ") + QByteArray::number(CKernelDivisor) + " 0\n";
        for (int i = 0; i < 9; ++i)
            text += QByteArray::number(CKernel[i]) + (i % 3 == 2 ? "\n" : " ");
        f.write(text);
    }
    const QString tiny = dir.filePath(QStringLiteral("tiny.jpg"));
    MakeJpeg(dir, tiny, 16, 16, 1);
    std::printf("Load, resize to 25 %% (Lanczos3), 3 x 3 sharpen, save q%d 4:2:0; %d cores\n", CQuality,
                QThread::idealThreadCount());
    PrintLoadAverage("at the start");
    std::printf("ImageMagick: %s\nlibvips: %s (its C API)\n", mogrify.isEmpty() ? "not installed" : qPrintable(mogrify),
                qPrintable(VipsWorker()));
    for (const int megapixels : IntList(parser.value(QStringLiteral("sizes")))) {
        const QStringList inputs = MakeInputs(dir, megapixels, count);
        for (const int threads : IntList(parser.value(QStringLiteral("threads"))))
            Compare(inputs, tiny, megapixels, std::max(1, threads), runs, dir,
                    Variants(std::max(1, threads), self, mogrify, mask));
    }
    if (parser.isSet(QStringLiteral("keep")))
        std::printf("\nWork folder: %s\n", qPrintable(work.path()));
    return 0;
}
