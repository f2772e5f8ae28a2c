// A two-layer frame design around a generated 4000 x 3000 true-colour picture, timed for the data model in
// process and for ImageMagick as a child process on its uncompressed format (.mpc) with its copy-only run
// subtracted. Ours: a solid rectangle of 5 percent with an outer drop shadow, then a gradient layer of 3
// percent with a solid accent of 2 percent inside its opening (TFrameDesign::Frame, additive). ImageMagick:
// a 5 percent border, a shadow of the bordered picture merged under it (-shadow, -layers merge), then two
// more borders of the second layer's and the accent's sizes. Every figure is the fastest of the repeats;
// the files lie in /dev/shm when it is there.
//
//   brs_bench_frames [--repeats N] [--width W] [--height H]
//
// ImageMagick's shadow is a Gaussian blur of the picture's alpha where ours is a feathered rounded
// rectangle, and its borders carry no gradient, so the pictures differ: this compares speed only.
#include "PeerTools.h"

#include "model/uWallSched_Frames.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <limits>

using namespace brs;
using namespace brs::bench;

namespace {

void FillDesign(TFrameDesign& Design)
{
    Design.FramingStyle = frAdditive;
    TFramer* outer = Design.AddFramer();
    outer->FrameSize = 5;
    outer->FrameColor = TColor(0x606060);
    outer->DropShadow = true;
    outer->ShadowSize = 1;
    outer->ShadowColor = TColor(0x303030);
    outer->ShadowBackColor = TColor(0xFFFFFF);
    TFramer* gradient = Design.AddFramer();
    gradient->FrameSize = 3;
    gradient->FrameFillStyle = ffsGradient;
    gradient->FrameColor = TColor(0x203040);
    gradient->GradientColor = TColor(0xC0D0E0);
    gradient->UseAccentFramer = true;
    gradient->AccentFramer()->FrameSize = 2;
    gradient->AccentFramer()->FrameColor = TColor(0xF0F0F0);
}

double TimeOurs(const TDibGraphic& Picture, int Repeats, QSize& Size)
{
    TOwnedPtr<TFrameDesign> design(NewObject<TFrameDesign>(nullptr));
    FillDesign(*design);
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Repeats; ++i) {
        TDibGraphic framed;
        QElapsedTimer timer;
        timer.start();
        design->Frame(const_cast<TDibGraphic*>(&Picture), &framed, nullptr, nullptr);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
        Size = QSize(framed.Width(), framed.Height());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A two-layer frame design next to ImageMagick's border and shadow"));
    parser.addHelpOption();
    AddSizeOptions(parser, 5);
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);

    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_frames")));
    const QDir dir(work.path());
    const QString ppm = dir.filePath(QStringLiteral("photo.ppm")), mpc = dir.filePath(QStringLiteral("photo.mpc"));
    const QString out = dir.filePath(QStringLiteral("out.mpc"));
    if (!WritePhotoPpm(ppm, size.Width, size.Height, 11)) qFatal("cannot write the input");
    const std::unique_ptr<TDibGraphic> picture = ReadPhotoPpm(ppm, size.Width, size.Height);

    PrintLoadAverage("before");
    QSize framed;
    const double ours = TimeOurs(*picture, size.Repeats, framed);
    std::printf("%d x %d, fastest of %d\n", size.Width, size.Height, size.Repeats);
    std::printf("brisval     %8.1f ms (framed to %d x %d)\n", ours * 1000, framed.width(), framed.height());

    const QString convert = ImageMagickTool(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        std::printf("ImageMagick: convert not installed\n");
        return 1;
    }
    if (TimePeer({convert, ppm, mpc}, dir, 1) < 0) qFatal("convert cannot make the input");
    const int shorter = std::min(size.Width, size.Height);
    const QString outer = QString::number(shorter * 5 / 100), second = QString::number(shorter * 3 / 100),
                  accent = QString::number(shorter * 2 / 100), shadow = QString::number(shorter / 100);
    const double copy = TimePeer({convert, mpc, out}, dir, size.Repeats);
    const QStringList command = {convert, mpc,
                                 QStringLiteral("-bordercolor"), QStringLiteral("gray"),
                                 QStringLiteral("-border"), outer,
                                 QStringLiteral("("), QStringLiteral("+clone"),
                                 QStringLiteral("-background"), QStringLiteral("black"),
                                 QStringLiteral("-shadow"), QStringLiteral("80x%1+%1+%1").arg(shadow),
                                 QStringLiteral(")"), QStringLiteral("+swap"),
                                 QStringLiteral("-background"), QStringLiteral("white"),
                                 QStringLiteral("-layers"), QStringLiteral("merge"), QStringLiteral("+repage"),
                                 QStringLiteral("-bordercolor"), QStringLiteral("navy"),
                                 QStringLiteral("-border"), second,
                                 QStringLiteral("-bordercolor"), QStringLiteral("white"),
                                 QStringLiteral("-border"), accent, out};
    const double full = TimePeer(command, dir, size.Repeats);
    if (copy < 0 || full < 0) qFatal("convert failed");
    const double magick = std::max(1e-6, full - copy);
    std::printf("imagemagick %8.1f ms (%.1f ms with its copy-only run of %.1f ms)\n", magick * 1000, full * 1000,
                copy * 1000);
    std::printf("ratio imagemagick / brisval: %.2f (target: at least 2; not the same work: its shadow is a Gaussian blur, "
                "ours a feathered rounded rectangle)\n",
                magick / ours);
    PrintLoadAverage("after");
    return 0;
}
