// Load, resize to 25 % with the Lanczos3 filter, sharpen with a 3 x 3 kernel, save as JPEG, over
// camera-like 4:2:0 JPEGs of 12 and 24 megapixels: this library next to ImageMagick and libvips doing the
// same work.
//
//   brs_peer_compare [--runs N] [--sizes 12,24] [--threads 1,8] [--keep]
//
// Fair by construction:
//  - every tool reads the same file and writes quality 85 with 4:2:0 chroma subsampling;
//  - the peers sharpen with our 3 x 3 kernel (vips conv, ImageMagick -morphology Convolve), and also with
//    their own sharpen beside it; libvips resizes by its default (reducing gap) and exactly (--gap 0);
//  - each tool runs as its own processes (libvips as two: resize into its own uncompressed format, then
//    convolve and save), their wall time summed;
//  - one warm-up run per variant, whose output is checked before any time is printed: it must decode, have
//    the size of ours and reach a PSNR against ours (and against libvips' exact resize) of at least 30 dB
//    with our kernel, 20 dB with a tool's own sharpen;
//  - then N runs (5) taken in turns, variant after variant, so that a busy machine slows all alike; the
//    median, fastest and slowest are printed with the thread count each tool was given (ours
//    SetImagingThreadLimit, ImageMagick -limit thread, libvips VIPS_CONCURRENCY).
#include "imaging/core/EnDiGrph.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/core/EnParallel.h"
#include "imaging/transforms/EnTransf.h"
#include "PeerTools.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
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

int RunOurs(const QString& in, const QString& out, int threads)
{
    try {
        SetImagingThreadLimit(threads);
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
        result.SaveToFile(out);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

// A camera-like JPEG: the photo-like picture saved at quality 92 with 4:2:0 subsampling (the codec's default).
QString MakeInput(const QDir& dir, int megapixels)
{
    const int w = megapixels >= 24 ? 6000 : 4000, h = megapixels >= 24 ? 4000 : 3000;
    const QString ppm = dir.filePath(QStringLiteral("photo%1.ppm").arg(megapixels));
    const QString jpg = dir.filePath(QStringLiteral("photo%1mp.jpg").arg(megapixels));
    if (!WritePhotoPpm(ppm, w, h, megapixels))
        qFatal("cannot write %s", qPrintable(ppm));
    auto picture = ReadPhotoPpm(ppm, w, h);
    TJpegGraphic jpeg;
    jpeg.Assign(picture.get());
    jpeg.SetSaveQuality(92);
    jpeg.SaveToFile(jpg);
    QFile::remove(ppm);
    return jpg;
}

// ---- Variants ---------------------------------------------------------------------------------------

struct TVariant {
    QString Name;
    bool OurKernel;  // sharpens with our 3 x 3 kernel (else with the tool's own sharpen)
    // The commands for one input, output and work folder, with the environment they run in.
    std::function<QList<QStringList>(const QString& In, const QString& Out, const QString& Work)> Commands;
    QStringList Env;
};

struct TTimes {
    std::vector<double> Seconds;
    long MaxRssKb = 0;
    QString Error;   // a failed run or a failed output check: no time is printed
    double PsnrOurs = 0, PsnrVips = 0;
};

// Peak signal-to-noise ratio of two pictures of one size over their colours; 0 when the sizes differ, 99
// when they are equal.
double Psnr(const TDibGraphic& a, const TDibGraphic& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.IsEmpty())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TRgb p = a.GetRGB(x, y), q = b.GetRGB(x, y);
            const double d[3] = {double(p.Red) - q.Red, double(p.Green) - q.Green, double(p.Blue) - q.Blue};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    const double mse = sum / (3.0 * a.Width() * a.Height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::unique_ptr<TDibGraphic> Decode(const QString& file)
{
    auto g = std::make_unique<TJpegGraphic>();
    try {
        g->LoadFromFile(file);
    } catch (const std::exception&) {
        g->Clear();
    }
    return g;
}

TRun RunVariant(const TVariant& v, const QString& in, const QString& out, const QString& work)
{
    TRun total;
    total.Ok = true;
    for (const QStringList& command : v.Commands(in, out, work)) {
        const TRun run = RunProcess(command, QDir(work).filePath(QStringLiteral("run.log")), v.Env);
        total.Seconds += run.Seconds;
        total.MaxRssKb = std::max(total.MaxRssKb, run.MaxRssKb);
        if (!run.Ok) {
            total.Ok = false;
            total.Error = run.Error.section(QLatin1Char('\n'), 0, 0);
            break;
        }
    }
    return total;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

QString FindTool(const QStringList& names)
{
    for (const QString& n : names) {
        const QString path = QStandardPaths::findExecutable(n);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

std::vector<TVariant> Variants(int threads, const QString& self, const QString& convert, const QString& vips,
                               const QString& mask)
{
    const QString t = QString::number(threads);
    std::vector<TVariant> list;
    list.push_back({QStringLiteral("Brisval"), true,
                    [=](const QString& in, const QString& out, const QString&) {
                        return QList<QStringList>{{self, QStringLiteral("--run-ours"), in, out, t}};
                    },
                    {}});
    if (!convert.isEmpty()) {
        QStringList kernel;
        for (int k : CKernel)
            kernel << QString::number(double(k) / CKernelDivisor, 'g', 6);
        const QStringList convolve{QStringLiteral("-morphology"), QStringLiteral("Convolve"),
                                   QStringLiteral("3x3: ") + kernel.join(QLatin1Char(','))};
        const QStringList native{QStringLiteral("-sharpen"), QStringLiteral("0x1")};
        for (const bool ours : {true, false})
            list.push_back({ours ? QStringLiteral("ImageMagick, our kernel") : QStringLiteral("ImageMagick, -sharpen 0x1"),
                            ours,
                            [=](const QString& in, const QString& out, const QString&) {
                                return QList<QStringList>{
                                    QStringList{convert, QStringLiteral("-limit"), QStringLiteral("thread"), t, in,
                                                QStringLiteral("-filter"), QStringLiteral("Lanczos"),
                                                QStringLiteral("-resize"), QStringLiteral("25%")} +
                                    (ours ? convolve : native) +
                                    QStringList{QStringLiteral("-quality"), QString::number(CQuality),
                                                QStringLiteral("-sampling-factor"), QStringLiteral("2x2"), out}};
                            },
                            {}});
    }
    if (!vips.isEmpty()) {
        struct TVipsForm {
            const char* Name;
            bool Exact, OurKernel;
        };
        for (const TVipsForm f : {TVipsForm{"libvips --gap 0, our kernel", true, true},
                                  TVipsForm{"libvips default, our kernel", false, true},
                                  TVipsForm{"libvips --gap 0, vips sharpen", true, false}})
            list.push_back({QString::fromLatin1(f.Name), f.OurKernel,
                            [=](const QString& in, const QString& out, const QString& work) {
                                const QString middle = QDir(work).filePath(QStringLiteral("resized.v"));
                                const QString saved =
                                    out + QStringLiteral("[Q=%1,subsample-mode=on,strip]").arg(CQuality);
                                QStringList resize{vips, QStringLiteral("resize"), in, middle, QStringLiteral("0.25"),
                                                   QStringLiteral("--kernel"), QStringLiteral("lanczos3")};
                                if (f.Exact)
                                    resize << QStringLiteral("--gap") << QStringLiteral("0");
                                const QStringList sharpen =
                                    f.OurKernel ? QStringList{vips, QStringLiteral("conv"), middle, saved, mask,
                                                              QStringLiteral("--precision"), QStringLiteral("integer")}
                                                : QStringList{vips, QStringLiteral("sharpen"), middle, saved};
                                return QList<QStringList>{resize, sharpen};
                            },
                            {QStringLiteral("VIPS_CONCURRENCY=") + t}});
    }
    return list;
}

// Warm-up and output check of every variant, then the timed runs in turns; prints one table.
void Compare(const QString& input, int megapixels, int threads, int runs, const QDir& dir,
             const std::vector<TVariant>& variants)
{
    std::vector<TTimes> times(variants.size());
    std::vector<QString> outputs(variants.size());
    for (size_t i = 0; i < variants.size(); ++i) {
        const QString work = dir.filePath(QStringLiteral("v%1").arg(i));
        QDir().mkpath(work);
        outputs[i] = QDir(work).filePath(QStringLiteral("out.jpg"));
        const TRun run = RunVariant(variants[i], input, outputs[i], work);
        if (!run.Ok)
            times[i].Error = QStringLiteral("failed: ") + run.Error;
    }
    const auto ours = Decode(outputs[0]);
    std::unique_ptr<TDibGraphic> exactVips;
    for (size_t i = 0; i < variants.size(); ++i)
        if (variants[i].Name.startsWith(QLatin1String("libvips --gap 0, our")) && times[i].Error.isEmpty())
            exactVips = Decode(outputs[i]);
    for (size_t i = 0; i < variants.size(); ++i) {
        if (!times[i].Error.isEmpty())
            continue;
        const auto result = Decode(outputs[i]);
        times[i].PsnrOurs = Psnr(*result, *ours);
        times[i].PsnrVips = exactVips ? Psnr(*result, *exactVips) : 0;
        const double least = variants[i].OurKernel ? 30 : 20;
        if (result->IsEmpty() || result->Width() != ours->Width() || result->Height() != ours->Height())
            times[i].Error = QStringLiteral("output unreadable or of another size");
        else if (times[i].PsnrOurs < least || (exactVips && times[i].PsnrVips < least))
            times[i].Error = QStringLiteral("output differs (PSNR %1 / %2 dB)")
                                 .arg(times[i].PsnrOurs, 0, 'f', 1)
                                 .arg(times[i].PsnrVips, 0, 'f', 1);
    }
    for (int r = 0; r < runs; ++r)
        for (size_t i = 0; i < variants.size(); ++i) {
            if (!times[i].Error.isEmpty())
                continue;
            const TRun run = RunVariant(variants[i], input, outputs[i], QFileInfo(outputs[i]).path());
            if (!run.Ok) {
                times[i].Error = QStringLiteral("failed: ") + run.Error;
                continue;
            }
            times[i].Seconds.push_back(run.Seconds);
            times[i].MaxRssKb = std::max(times[i].MaxRssKb, run.MaxRssKb);
        }

    std::printf("\n%d MP input, %d thread%s per tool, median of %d runs taken in turns\n", megapixels, threads,
                threads == 1 ? "" : "s", runs);
    std::printf("%-32s %9s %9s %9s %8s %10s %10s %9s\n", "variant", "median s", "fastest", "slowest", "peak MB",
                "PSNR ours", "PSNR vips0", "vs ours");
    const double reference = Median(times[0].Seconds);
    for (size_t i = 0; i < variants.size(); ++i) {
        const TTimes& t = times[i];
        if (!t.Error.isEmpty()) {
            std::printf("%-32s %s\n", qPrintable(variants[i].Name), qPrintable(t.Error));
            continue;
        }
        const double median = Median(t.Seconds);
        std::printf("%-32s %9.3f %9.3f %9.3f %8.1f %10.1f %10.1f %8.2fx\n", qPrintable(variants[i].Name), median,
                    *std::min_element(t.Seconds.begin(), t.Seconds.end()),
                    *std::max_element(t.Seconds.begin(), t.Seconds.end()), t.MaxRssKb / 1024.0, t.PsnrOurs,
                    t.PsnrVips, reference > 0 ? median / reference : 0);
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
    if (args.size() == 5 && args[1] == QLatin1String("--run-ours"))
        return RunOurs(args[2], args[3], std::max(1, args[4].toInt()));

    const int cores = std::min(QThread::idealThreadCount(), DefaultImagingThreads());
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Load-resize-sharpen-save next to ImageMagick and libvips"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("runs"), QStringLiteral("Timed runs per variant (5)."), QStringLiteral("n"), QStringLiteral("5")});
    parser.addOption({QStringLiteral("sizes"), QStringLiteral("Input sizes in megapixels, 12 and/or 24 (12,24)."),
                      QStringLiteral("list"), QStringLiteral("12,24")});
    parser.addOption({QStringLiteral("threads"), QStringLiteral("Thread counts given to every tool (1,%1).").arg(cores),
                      QStringLiteral("list"), QStringLiteral("1,%1").arg(cores)});
    parser.addOption({QStringLiteral("keep"), QStringLiteral("Keep the work folder and print its name.")});
    parser.process(app);
    const int runs = std::clamp(parser.value(QStringLiteral("runs")).toInt(), 1, 50);

    QTemporaryDir work;
    work.setAutoRemove(!parser.isSet(QStringLiteral("keep")));
    const QDir dir(work.path());
    // ImageMagick's own program, not a wrapper script in front of it, where it can be found.
    const QString convert = FindTool({QStringLiteral("convert-im6.q16"), QStringLiteral("magick"), QStringLiteral("convert")});
    const QString vips = FindTool({QStringLiteral("vips")});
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
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray loadAverage = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
    std::printf("Load, resize to 25 %% (Lanczos3), 3 x 3 sharpen, save q%d 4:2:0; %d cores, load average %s\n",
                CQuality, QThread::idealThreadCount(), loadAverage.constData());
    std::printf("ImageMagick: %s\nlibvips: %s\n", convert.isEmpty() ? "not installed" : qPrintable(convert),
                vips.isEmpty() ? "not installed" : qPrintable(vips));
    for (const int megapixels : IntList(parser.value(QStringLiteral("sizes")))) {
        const QString input = MakeInput(dir, megapixels);
        for (const int threads : IntList(parser.value(QStringLiteral("threads"))))
            Compare(input, megapixels, std::max(1, threads), runs, dir,
                    Variants(std::max(1, threads), self, convert, vips, mask));
    }
    if (parser.isSet(QStringLiteral("keep")))
        std::printf("\nWork folder: %s\n", qPrintable(work.path()));
    return 0;
}
