// sRGB -> AdobeRGB profile conversion of a generated 4000 x 3000 true-colour picture, timed for this library
// in process and for ImageMagick (convert -profile ... -profile ..., lcms2 underneath) as a child process on
// its uncompressed format (.mpc) with its copy-only run subtracted; on all cores and on one. Both use the
// same two profiles, made here with lcms2. Every figure is the fastest of the repeats.
//
//   brs_bench_ics [--repeats N] [--width W] [--height H]
#include "PeerTools.h"

#include "transforms/QelEnTransf.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <lcms2.h>

#include <algorithm>
#include <cstdio>
#include <limits>

using namespace brs;
using namespace brs::bench;

namespace {

// Takes over the profile handle: it is closed here once saved, so a caller can pass the result of
// a cmsCreate call directly and must not use or close it afterwards.
void SaveProfile(cmsHPROFILE Profile, const char* Description, const QString& Path)
{
    cmsMLU* mlu = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(mlu, "en", "US", Description);
    cmsWriteTag(Profile, cmsSigProfileDescriptionTag, mlu);
    // cmsWriteTag stores its own copy of the text, so this one can be freed before the profile is
    // saved.
    cmsMLUfree(mlu);
    if (!cmsSaveProfileToFile(Profile, QFile::encodeName(Path).constData()))
        qFatal("cannot write %s", qPrintable(Path));
    cmsCloseProfile(Profile);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("sRGB to AdobeRGB next to ImageMagick -profile"));
    parser.addHelpOption();
    AddSizeOptions(parser, 5);
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);
    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_ics")));
    const QDir dir(work.path());
    const QString srgb = dir.filePath(QStringLiteral("srgb.icc")), adobe = dir.filePath(QStringLiteral("adobe.icc"));
    SaveProfile(cmsCreate_sRGBProfile(), "Bench sRGB", srgb);
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1}, {0.21, 0.71, 1}, {0.15, 0.06, 1}};
    // The exponent is 563 / 256 = 2.19921875. One curve serves all three channels, so it is freed
    // once, and only after the profile has been written.
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    SaveProfile(cmsCreateRGBProfile(&white, &primaries, curves), "Bench AdobeRGB", adobe);
    cmsFreeToneCurve(gamma);

    const QString ppm = dir.filePath(QStringLiteral("photo.ppm"));
    if (!WritePhotoPpm(ppm, size.Width, size.Height, 0))
        qFatal("cannot write %s", qPrintable(ppm));
    auto source = ReadPhotoPpm(ppm, size.Width, size.Height);
    // ImageMagick is optional: with an empty path its steps are skipped, its columns show a dash
    // and the run still ends with 0.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    const QString mpc = dir.filePath(QStringLiteral("photo.mpc")), mpcOut = dir.filePath(QStringLiteral("out.mpc"));
    // Converted once and untimed, so that the timed commands start from the .mpc and none of them
    // has to parse the PPM.
    if (!convert.isEmpty() && TimePeer({convert, ppm, mpc}, dir, 1) < 0)
        qFatal("convert cannot make the input");

    std::printf("%d x %d true colour, fastest of %d runs; ImageMagick: command time minus the copy-only command\n",
                size.Width, size.Height, size.Repeats);
    std::printf("\n%7s %11s %15s %8s\n", "threads", "Brisval ms", "ImageMagick ms", "IM/ours");
    for (const bool single : {false, true}) {
        TICSTransform t;
        // The first pass leaves MaxThreads at 0, printed as "all"; the second sets it to 1.
        t.SourceICSFile = srgb, t.TargetICSFile = adobe, t.MaxThreads = single ? 1 : 0;
        double ours = std::numeric_limits<double>::max();
        for (int i = 0; i < size.Repeats; ++i) {
            // Apply changes the picture in place, so each repeat needs a fresh copy; otherwise the
            // second would convert pixels already converted. The copy is made before the timer
            // starts.
            TDibGraphic image;
            image.Assign(source.get());
            QElapsedTimer timer;
            timer.start();
            t.Apply(&image);
            ours = std::min(ours, timer.nsecsElapsed() / 1e9);
            if (!t.LastError.isEmpty())
                qFatal("%s", qPrintable(t.LastError));
        }
        // A negative value means no figure, either because convert is absent or because one of its
        // runs failed.
        double magick = -1;
        if (!convert.isEmpty()) {
            // Given to both the copy-only and the full command, so that the subtraction compares
            // runs under the same thread limit.
            const QStringList limit = single ? QStringList{QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1")}
                                             : QStringList{};
            const double copy = TimePeer(QStringList{convert} + limit + QStringList{mpc, mpcOut}, dir, size.Repeats);
            const double run = TimePeer(QStringList{convert} + limit +
                                            QStringList{mpc, QStringLiteral("-profile"), srgb, QStringLiteral("-profile"), adobe, mpcOut},
                                        dir, size.Repeats);
            // For example, a full run of 0.90 s and a copy of 0.35 s leave 0.55 s. Noise can make
            // the copy the slower one, hence the floor of 0.
            magick = copy < 0 || run < 0 ? -1 : std::max(0.0, run - copy);
        }
        // Times are in seconds until here: ours 0.05 and magick 0.40 print as 50, 400 and 8.00,
        // and a ratio above 1 means the in-process conversion was faster.
        std::printf("%7s %11.0f %15s %8s\n", single ? "1" : "all", 1000 * ours,
                    magick < 0 ? "-" : qPrintable(QString::number(1000 * magick, 'f', 0)),
                    magick < 0 ? "-" : qPrintable(QString::number(magick / ours, 'f', 2)));
        std::fflush(stdout);
    }
    return 0;
}
