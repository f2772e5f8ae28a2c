// Noise Removal (strength 3) on a generated noisy 4000 x 3000 photo-like picture, timed in process next to
// ImageMagick (convert -enhance, convert -despeckle) and libvips (median 3, "vips rank in out 3 3 4") as
// child processes on each tool's uncompressed format (.mpc, .v), with each tool's copy-only run subtracted;
// on all cores and on one. Then the peak memory of each composite tone effect on the same picture, each
// in a fresh process of this program: the most picture memory in use at once (EnPixelMemory), in full-size
// pictures, the effect's own picture (and the dynamic range's second) included, next to the four the
// effects may hold at once; and the process's peak resident size less what it held before reading the
// picture, which also counts the image library's kept spare blocks and the transforms' own buffers. Every time is the fastest of the
// repeats; the files lie in /dev/shm when it is there.
//
//   brs_bench_denoise [--repeats N] [--width W] [--height H] [--ours-only]
#include "PeerTools.h"

#include "effects/QelEnTransf_denoise.h"
#include "effects/uEffectProcessor.h"
#include "imaging/core/EnParallel.h"
#include "imaging/core/EnPixelMemory.h"
#include "model/uWallSched_Files.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <limits>

using namespace brs;
using namespace brs::bench;

namespace {

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when it cannot be read.
long StatusKb(const char* Field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(Field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(prefix)) return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

double TimeDenoise(const TDibGraphic& Source, int Repeats)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Repeats; ++i) {
        TDibGraphic image;
        image.Assign(const_cast<TDibGraphic*>(&Source));
        TDeNoiseTransform denoise;
        denoise.SetStrength(3);
        QElapsedTimer timer;
        timer.start();
        denoise.Apply(&image);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

struct TComposite {
    const char* Name;
    std::function<void(TEffectProcessor&, TImageItem*, TImageItem*)> Run;  // the record, a second picture
    bool TwoPictures = false;
};

const std::vector<TComposite>& Composites()
{
    static const std::vector<TComposite> composites = {
        {"auto colour correction", [](auto& p, auto* i, auto*) { p.EffectAutoColorCorrection(i, 128, NoColor, 0); }},
        {"auto fix", [](auto& p, auto* i, auto*) { p.EffectAutoFix(i); }},
        {"enrich shadow", [](auto& p, auto* i, auto*) { p.EffectEnrichShadow(i, 60); }},
        {"high key", [](auto& p, auto* i, auto*) { p.EffectHighKey(i, 60); }},
        {"glamour", [](auto& p, auto* i, auto*) { p.EffectGlamour(i, 25); }},
        {"film grain", [](auto& p, auto* i, auto*) { p.EffectFilmGrain(i, 40); }},
        {"polarize", [](auto& p, auto* i, auto*) { p.EffectPolarize(i, 50); }},
        {"polarize advanced", [](auto& p, auto* i, auto*) { p.EffectPolarizeAdv(i, 50); }},
        {"dynamic sharpen", [](auto& p, auto* i, auto*) { p.EffectDynamicSharpen(i, 80); }},
        {"dynamic range (A is the target)",
         [](auto& p, auto* i, auto* b) { p.EffectDynamicRange(i, i, b, 120, 2, false); }, true},
        {"noise removal 3", [](auto& p, auto* i, auto*) { p.EffectDenoise(i, 3); }},
    };
    return composites;
}

// The worker of one composite: prints "composite-memory <kB before the picture> <peak kB> <ms> <pixel
// memory peak in pictures>".
int RunComposite(size_t Index, const QString& Ppm, int Width, int Height)
{
    if (Index >= Composites().size()) return 1;
    const TComposite& composite = Composites()[Index];
    const TDataModelSetup model;
    const TEffectsSetup effects;
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr)), second(NewObject<TImageItem>(nullptr));
    const long before = StatusKb("VmRSS");
    {
        auto picture = ReadPhotoPpm(Ppm, Width, Height);
        if (composite.TwoPictures) second->Graphic()->Assign(picture.get());
        item->Graphic()->TakeImage(*picture);
    }
    const double pictureBytes = double(PixelMemoryInUse()) / (composite.TwoPictures ? 2 : 1);
    TEffectProcessor processor(nullptr, false);
    ResetPixelMemoryPeak();
    QElapsedTimer timer;
    timer.start();
    composite.Run(processor, item.get(), second.get());
    const double ms = timer.nsecsElapsed() / 1e6;
    std::printf("composite-memory %ld %ld %.0f %.2f\n", before, StatusKb("VmHWM"), ms, PixelMemoryPeak() / pictureBytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Noise Removal next to ImageMagick and libvips, and the "
                                                    "composite effects' peak memory"));
    parser.addHelpOption();
    AddSizeOptions(parser, 3);
    parser.addOption({QStringLiteral("ours-only"), QStringLiteral("Time this library only.")});
    parser.addOption({QStringLiteral("composite"), QStringLiteral("Worker: run one composite effect."), QStringLiteral("index")});
    parser.addOption({QStringLiteral("ppm"), QStringLiteral("Worker: the picture."), QStringLiteral("file")});
    parser.process(app);
    const bool peers = !parser.isSet(QStringLiteral("ours-only"));
    const TBenchSize size = SizeOptions(parser);
    const int repeats = size.Repeats, w = size.Width, h = size.Height;
    if (parser.isSet(QStringLiteral("composite")))
        return RunComposite(parser.value(QStringLiteral("composite")).toUInt(), parser.value(QStringLiteral("ppm")), w, h);
    const TDataModelSetup model;
    const TEffectsSetup effects;

    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_denoise")));
    const QDir dir(work.path());
    const QString convert = peers ? QStandardPaths::findExecutable(QStringLiteral("convert")) : QString();
    const QString vips = peers ? QStandardPaths::findExecutable(QStringLiteral("vips")) : QString();
    const QString ppm = dir.filePath(QStringLiteral("photo.ppm"));
    if (!WritePhotoPpm(ppm, w, h, 0)) qFatal("cannot write %s", qPrintable(ppm));
    auto source = ReadPhotoPpm(ppm, w, h);
    const QString mpc = dir.filePath(QStringLiteral("photo.mpc")), v = dir.filePath(QStringLiteral("photo.v"));
    const QString mpcOut = dir.filePath(QStringLiteral("out.mpc")), vOut = dir.filePath(QStringLiteral("out.v"));
    if (!convert.isEmpty() && TimePeer({convert, ppm, mpc}, dir, 1) < 0) qFatal("convert cannot make the input");
    if (!vips.isEmpty() && TimePeer({vips, QStringLiteral("copy"), ppm, v}, dir, 1) < 0) qFatal("vips cannot make the input");

    std::printf("%d x %d true colour with grain, fastest of %d runs; peers: command time minus the copy-only command\n",
                w, h, repeats);
    if (peers && convert.isEmpty()) std::printf("ImageMagick: convert not installed\n");
    if (peers && vips.isEmpty()) std::printf("libvips: vips not installed\n");
    std::printf("\n%7s %14s %14s %16s %14s %12s %12s\n", "threads", "Brisval ms", "IM enhance ms", "IM despeckle ms",
                "vips median ms", "enhance/ours", "median/ours");
    const int allThreads = ImagingThreadLimit();
    for (const bool single : {false, true}) {
        SetImagingThreadLimit(single ? 1 : allThreads);
        const double ours = TimeDenoise(*source, repeats);
        const QStringList magickLimit =
            single ? QStringList{QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1")} : QStringList{};
        const QStringList vipsLimit = single ? QStringList{QStringLiteral("--vips-concurrency=1")} : QStringList{};
        auto peerTime = [&](const QStringList& Command, double Copy) {
            if (Copy < 0) return -1.0;
            const double t = TimePeer(Command, dir, repeats);
            return t < 0 ? -1.0 : std::max(0.0, t - Copy);
        };
        const double magickCopy =
            convert.isEmpty() ? -1 : TimePeer(QStringList{convert} + magickLimit + QStringList{mpc, mpcOut}, dir, repeats);
        const double vipsCopy =
            vips.isEmpty() ? -1 : TimePeer(QStringList{vips, QStringLiteral("copy"), v, vOut} + vipsLimit, dir, repeats);
        const double enhance =
            peerTime(QStringList{convert} + magickLimit + QStringList{mpc, QStringLiteral("-enhance"), mpcOut}, magickCopy);
        const double despeckle =
            peerTime(QStringList{convert} + magickLimit + QStringList{mpc, QStringLiteral("-despeckle"), mpcOut}, magickCopy);
        // vips_median (n) is rank with an n x n window and index n x n / 2; the command line has rank only.
        const double median = peerTime(QStringList{vips, QStringLiteral("rank"), v, vOut, QStringLiteral("3"),
                                                   QStringLiteral("3"), QStringLiteral("4")} + vipsLimit,
                                       vipsCopy);
        auto ms = [](double s) { return s < 0 ? QStringLiteral("-") : QString::number(1000 * s, 'f', 0); };
        auto ratio = [ours](double s) { return s < 0 ? QStringLiteral("-") : QString::number(s / ours, 'f', 2); };
        std::printf("%7s %14s %14s %16s %14s %12s %12s\n", single ? "1" : "all", qPrintable(ms(ours)),
                    qPrintable(ms(enhance)), qPrintable(ms(despeckle)), qPrintable(ms(median)),
                    qPrintable(ratio(enhance)), qPrintable(ratio(median)));
        std::fflush(stdout);
    }
    SetImagingThreadLimit(allThreads);

    std::printf("\n%-32s %10s %16s %22s\n", "composite", "ms", "pictures held", "process peak in pictures");
    const QString self = QCoreApplication::applicationFilePath();
    const double pictureKb = double(source->ScanLineSize()) * h / 1024;
    for (size_t i = 0; i < Composites().size(); ++i) {
        const TRun run = RunProcess({self, QStringLiteral("--composite"), QString::number(i), QStringLiteral("--ppm"), ppm,
                                     QStringLiteral("--width"), QString::number(w), QStringLiteral("--height"),
                                     QString::number(h)},
                                    dir.filePath(QStringLiteral("composite.log")));
        const QStringList fields = run.Output.section(QStringLiteral("composite-memory "), 1).split(QLatin1Char(' '));
        if (!run.Ok || fields.size() < 4) {
            std::printf("%-32s failed: %s\n", Composites()[i].Name, qPrintable(run.Error));
            continue;
        }
        const double held = (fields[1].toDouble() - fields[0].toDouble()) / pictureKb;
        std::printf("%-32s %10.0f %16.2f %22.2f\n", Composites()[i].Name, fields[2].toDouble(), fields[3].toDouble(),
                    held);
        std::fflush(stdout);
    }
    return 0;
}
