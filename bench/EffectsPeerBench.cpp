// Gaussian blur at radius 2 and 12.5 (what the blur effect passes for 2 on a 4000-pixel side) and auto
// levels on a generated 4000 x 3000 true-colour picture, timed for this library in process and for
// ImageMagick (convert -gaussian-blur, convert -auto-level) and libvips (vips gaussblur) as child processes
// on each tool's uncompressed format (.mpc, .v), with each tool's copy-only run subtracted; on all cores and
// on one. Every figure is the fastest of the repeats; the files lie in /dev/shm when it is there.
//
//   brs_bench_effects [--repeats N] [--width W] [--height H] [--ours-only] [--keep]
//
// Kernels: ours is triangular with 2n + 1 taps and standard deviation sigma (printed). ImageMagick gets
// -gaussian-blur nxsigma, the same taps; libvips gaussblur gets sigma with the min-ampl that keeps n taps
// on each side, exp (-(n + 1/2)^2 / (2 sigma^2)); the table shows the taps of the libvips mask.
#include "PeerTools.h"

#include "transforms/QelEnTransf.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>

using namespace brs;
using namespace brs::bench;

namespace {

// The fastest of Repeats runs of Transform on a fresh copy of Source, in seconds.
double TimeOurs(TImageTransform& Transform, TDibGraphic& Source, int Repeats)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Repeats; ++i) {
        TDibGraphic image;
        image.Assign(&Source);
        QElapsedTimer timer;
        timer.start();
        Transform.Apply(&image);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// The taps of the separable libvips mask for Sigma and MinAmpl; 0 when vips cannot tell.
int VipsTaps(const QString& Vips, double Sigma, double MinAmpl, const QDir& Dir)
{
    const QString mat = Dir.filePath(QStringLiteral("mask.mat"));
    const TRun run = RunProcess({Vips, QStringLiteral("gaussmat"), mat, QString::number(Sigma, 'g', 10),
                                 QString::number(MinAmpl, 'g', 10), QStringLiteral("--separable")},
                                Dir.filePath(QStringLiteral("mask.log")));
    QFile f(mat);
    if (!run.Ok || !f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine().split(' ').value(0).toInt();
}

// One operation: ours, and the peers' command lines (empty where a peer has none).
struct TOperation {
    QString Name;
    std::function<std::unique_ptr<TImageTransform>()> Ours;
    QStringList Magick, Vips;  // the arguments between input and output
    int VipsTaps = 0;
};

TOperation BlurOperation(double Radius, const QString& Vips, const QDir& Dir)
{
    const std::vector<float> w = TGaussianBlurTransform::Weights(Radius);
    const int n = int(w.size() / 2);
    double variance = 0;
    for (int i = -n; i <= n; ++i)
        variance += double(w[size_t(i + n)]) * i * i;
    const double sigma = std::sqrt(variance);
    const double minAmpl = std::exp(-(n + 0.5) * (n + 0.5) / (2 * variance));
    TOperation op;
    op.Name = QStringLiteral("blur r %1: %2 taps, sigma %3").arg(Radius).arg(2 * n + 1).arg(sigma, 0, 'f', 3);
    op.Ours = [Radius] {
        auto t = std::make_unique<TGaussianBlurTransform>();
        t->Radius = Radius;
        return t;
    };
    op.Magick = {QStringLiteral("-gaussian-blur"), QStringLiteral("%1x%2").arg(n).arg(sigma, 0, 'f', 4)};
    op.Vips = {QStringLiteral("gaussblur"), QString(), QString(), QString::number(sigma, 'f', 4),
               QStringLiteral("--min-ampl"), QString::number(minAmpl, 'f', 4)};
    op.VipsTaps = Vips.isEmpty() ? 0 : VipsTaps(Vips, sigma, minAmpl, Dir);
    return op;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Gaussian blur and auto levels next to ImageMagick and libvips"));
    parser.addHelpOption();
    AddSizeOptions(parser, 5);
    parser.addOption({QStringLiteral("ours-only"), QStringLiteral("Time this library only.")});
    parser.addOption({QStringLiteral("keep"), QStringLiteral("Keep the work folder and print its name.")});
    parser.process(app);
    const bool peers = !parser.isSet(QStringLiteral("ours-only"));
    const TBenchSize size = SizeOptions(parser);
    const int repeats = size.Repeats, w = size.Width, h = size.Height;

    // In memory where the system has a memory file system, so that writing the outputs costs every tool
    // little and the same.
    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_effects")));
    work.setAutoRemove(!parser.isSet(QStringLiteral("keep")));
    const QDir dir(work.path());
    const QString convert = peers ? QStandardPaths::findExecutable(QStringLiteral("convert")) : QString();
    const QString vips = peers ? QStandardPaths::findExecutable(QStringLiteral("vips")) : QString();

    const QString ppm = dir.filePath(QStringLiteral("photo.ppm"));
    if (!WritePhotoPpm(ppm, w, h, 0))
        qFatal("cannot write %s", qPrintable(ppm));
    auto source = ReadPhotoPpm(ppm, w, h);
    const QString mpc = dir.filePath(QStringLiteral("photo.mpc")), v = dir.filePath(QStringLiteral("photo.v"));
    const QString mpcOut = dir.filePath(QStringLiteral("out.mpc")), vOut = dir.filePath(QStringLiteral("out.v"));
    if (!convert.isEmpty() && TimePeer({convert, ppm, mpc}, dir, 1) < 0)
        qFatal("convert cannot make the input");
    if (!vips.isEmpty() && TimePeer({vips, QStringLiteral("copy"), ppm, v}, dir, 1) < 0)
        qFatal("vips cannot make the input");

    std::vector<TOperation> operations = {BlurOperation(2.0, vips, dir), BlurOperation(12.5, vips, dir)};
    operations.push_back({QStringLiteral("auto levels"), [] { return std::make_unique<TAutoLevelTransform>(); },
                          {QStringLiteral("-auto-level")}, {}, 0});

    std::printf("%d x %d true colour, fastest of %d runs; peers: command time minus the copy-only command\n", w, h, repeats);
    if (peers && convert.isEmpty())
        std::printf("ImageMagick: convert not installed\n");
    if (peers && vips.isEmpty())
        std::printf("libvips: vips not installed\n");
    std::printf("\n%-34s %7s %11s %15s %11s %8s %8s %10s\n", "operation", "threads", "Brisval ms", "ImageMagick ms",
                "libvips ms", "IM/ours", "vips/ours", "vips taps");
    for (const bool single : {false, true}) {
        const QStringList magickLimit = single ? QStringList{QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1")}
                                               : QStringList{};
        const QStringList vipsLimit = single ? QStringList{QStringLiteral("--vips-concurrency=1")} : QStringList{};
        const double magickCopy = convert.isEmpty() ? -1 : TimePeer(QStringList{convert} + magickLimit + QStringList{mpc, mpcOut}, dir, repeats);
        const double vipsCopy = vips.isEmpty() ? -1 : TimePeer(QStringList{vips, QStringLiteral("copy"), v, vOut} + vipsLimit, dir, repeats);
        for (const TOperation& op : operations) {
            auto transform = op.Ours();
            transform->MaxThreads = single ? 1 : 0;
            const double ours = TimeOurs(*transform, *source, repeats);
            double magick = -1, vipsTime = -1;
            if (magickCopy >= 0 && !op.Magick.isEmpty()) {
                const double t = TimePeer(QStringList{convert} + magickLimit + QStringList{mpc} + op.Magick + QStringList{mpcOut}, dir, repeats);
                magick = t < 0 ? -1 : std::max(0.0, t - magickCopy);
            }
            if (vipsCopy >= 0 && !op.Vips.isEmpty()) {
                QStringList command = QStringList{vips} + op.Vips + vipsLimit;
                command[2] = v, command[3] = vOut;
                const double t = TimePeer(command, dir, repeats);
                vipsTime = t < 0 ? -1 : std::max(0.0, t - vipsCopy);
            }
            auto ms = [](double s) { return s < 0 ? QStringLiteral("-") : QString::number(1000 * s, 'f', 0); };
            auto ratio = [ours](double s) { return s < 0 ? QStringLiteral("-") : QString::number(s / ours, 'f', 2); };
            std::printf("%-34s %7s %11s %15s %11s %8s %8s %10s\n", qPrintable(op.Name), single ? "1" : "all",
                        qPrintable(ms(ours)), qPrintable(ms(magick)), qPrintable(ms(vipsTime)), qPrintable(ratio(magick)),
                        qPrintable(ratio(vipsTime)), op.VipsTaps > 0 ? qPrintable(QString::number(op.VipsTaps)) : "-");
            std::fflush(stdout);
        }
    }
    if (parser.isSet(QStringLiteral("keep")))
        std::printf("\nWork folder: %s\n", qPrintable(work.path()));
    return 0;
}
