// Multiply, Screen and Overlay of two generated 4000 x 3000 true-colour pictures, timed for this library
// in process and for ImageMagick (convert -compose <mode> -composite) and libvips (vips composite2) as
// child processes on each tool's uncompressed format (.mpc, .v), with each tool's copy-only run
// subtracted. Every figure is the fastest of the repeats; the files lie in /dev/shm when it is there.
//
//   brs_bench_blend [--repeats N] [--width W] [--height H]
//
// The peers' formulas differ from ours in rounding (and libvips composites in linear light by default
// unless told otherwise), so this compares speed only.
#include "PeerTools.h"

#include "transforms/BlendModes.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <limits>

using namespace brs;
using namespace brs::bench;

namespace {

// One blend mode under the label printed in the table, our enum value and the spelling each peer's
// command line takes. Magick and Vips are passed on unchanged, so they must be words those tools
// accept.
struct TMode {
    const char* Name;
    TBlendMode Ours;
    const char* Magick;
    const char* Vips;
};

constexpr TMode Modes[] = {
    {"multiply", bmMultiply, "Multiply", "multiply"},
    {"screen", bmScreen, "Screen", "screen"},
    {"overlay", bmOverlay, "Overlay", "overlay"},
};

// Returns the fastest run in seconds, the unit the peer times are also handled in, so the two can
// be divided later.
double TimeOurs(TBlendMode Mode, TDibGraphic& Base, TDibGraphic& Top, int Repeats)
{
    // Starts at the largest double so that the first run always replaces it.
    double best = std::numeric_limits<double>::max();
    TBlender blender;
    for (int i = 0; i < Repeats; ++i) {
        // A new output for each run keeps a run from reusing the picture of the one before. It is
        // built before the timer starts and destroyed after the time is read, so neither is
        // counted.
        TDibGraphic out;
        QElapsedTimer timer;
        timer.start();
        blender.Blend(uint8_t(Mode), &Base, &Top, out, 256, 7, NoColor, NoColor);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Blend modes next to ImageMagick and libvips"));
    parser.addHelpOption();
    AddSizeOptions(parser, 3);
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);
    const int repeats = size.Repeats, w = size.Width, h = size.Height;

    // Owns the scratch folder and deletes it with its files when main returns, so it must outlive
    // every command that reads or writes there.
    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_blend")));
    const QDir dir(work.path());
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));

    QString ppm[2], mpc[2], v[2];
    std::unique_ptr<TDibGraphic> pictures[2];
    // Both pictures pass through a PPM file, which is then read for our blender and converted for
    // each installed peer, so all three work on the same input. These conversions run once and
    // their times are dropped; only a negative result, meaning failure, matters.
    for (int i = 0; i < 2; ++i) {
        ppm[i] = dir.filePath(QStringLiteral("photo%1.ppm").arg(i));
        mpc[i] = dir.filePath(QStringLiteral("photo%1.mpc").arg(i));
        v[i] = dir.filePath(QStringLiteral("photo%1.v").arg(i));
        if (!WritePhotoPpm(ppm[i], w, h, i))
            qFatal("cannot write %s", qPrintable(ppm[i]));
        pictures[i] = ReadPhotoPpm(ppm[i], w, h);
        if (!convert.isEmpty() && TimePeer({convert, ppm[i], mpc[i]}, dir, 1) < 0)
            qFatal("convert cannot make the input");
        if (!vips.isEmpty() && TimePeer({vips, QStringLiteral("copy"), ppm[i], v[i]}, dir, 1) < 0)
            qFatal("vips cannot make the input");
    }
    const QString mpcOut = dir.filePath(QStringLiteral("out.mpc")), vOut = dir.filePath(QStringLiteral("out.v"));
    // A value of -1 means there is no baseline, because the tool is absent or its copy failed. The
    // mode loop then skips that peer.
    const double magickCopy = convert.isEmpty() ? -1 : TimePeer({convert, mpc[0], mpcOut}, dir, repeats);
    const double vipsCopy = vips.isEmpty() ? -1 : TimePeer({vips, QStringLiteral("copy"), v[0], vOut}, dir, repeats);

    std::printf("%d x %d true colour, fastest of %d runs; peers: command time minus the copy-only command\n", w, h,
                repeats);
    if (convert.isEmpty())
        std::printf("ImageMagick: convert not installed\n");
    if (vips.isEmpty())
        std::printf("libvips: vips not installed\n");
    std::printf("\n%-10s %11s %15s %11s %8s %9s\n", "mode", "Brisval ms", "ImageMagick ms", "libvips ms", "IM/ours",
                "vips/ours");
    for (const TMode& mode : Modes) {
        const double ours = TimeOurs(mode.Ours, *pictures[0], *pictures[1], repeats);
        double magick = -1, vipsTime = -1;
        if (magickCopy >= 0) {
            // Picture 0 is the base and picture 1 the top, as in TimeOurs. The order matters for
            // Overlay, which gives another result when its inputs are swapped.
            const double t = TimePeer({convert, mpc[0], mpc[1], QStringLiteral("-compose"),
                                       QString::fromLatin1(mode.Magick), QStringLiteral("-composite"), mpcOut},
                                      dir, repeats);
            // With a copy time of 0.300 s, a run of 0.480 s leaves 0.180 s. A run of 0.290 s would
            // go below zero through timing noise and read as a failure, so it is held at 0.
            magick = t < 0 ? -1 : std::max(0.0, t - magickCopy);
        }
        if (vipsCopy >= 0) {
            // vips takes the mode as the last argument, after the output file.
            const double t = TimePeer({vips, QStringLiteral("composite2"), v[0], v[1], vOut,
                                       QString::fromLatin1(mode.Vips)},
                                      dir, repeats);
            vipsTime = t < 0 ? -1 : std::max(0.0, t - vipsCopy);
        }
        // Seconds become whole milliseconds, so 0.180 prints as 180; a negative time prints as a
        // dash.
        auto ms = [](double s) { return s < 0 ? QStringLiteral("-") : QString::number(1000 * s, 'f', 0); };
        // Above 1 means the peer was slower: 0.180 s against our 0.090 s prints 2.00.
        auto ratio = [ours](double s) { return s < 0 ? QStringLiteral("-") : QString::number(s / ours, 'f', 2); };
        std::printf("%-10s %11s %15s %11s %8s %9s\n", mode.Name, qPrintable(ms(ours)), qPrintable(ms(magick)),
                    qPrintable(ms(vipsTime)), qPrintable(ratio(magick)), qPrintable(ratio(vipsTime)));
        // Shows each row as soon as its mode is done, even when the output goes to a pipe or file.
        std::fflush(stdout);
    }
    return 0;
}
