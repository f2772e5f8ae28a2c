// Converting a camera JPEG: an image record loads a generated 12-megapixel JPEG with EXIF (Make, Model,
// dates, exposure) and converts it to a new JPEG keeping the EXIF at quality 90 (TImageItem::ConvertTo,
// which loads, reads the source's metadata whole and writes picture and metadata in one atomic write), next
// to ImageMagick ("convert in.jpg -quality 90 out.jpg") and libvips ("vips copy in.jpg out.jpg[Q=90]"), both
// of which keep the EXIF too. Ours runs in this process, the peers as child processes (their start-up, a few
// milliseconds, counts). Runs are taken in turns after one warm-up round; medians of wall time. Every output
// is checked to be a JPEG of the input's size; ours to carry the EXIF model.
//
//   brs_bench_convert [--repeats R] [--width W] [--height H]
#include "PeerTools.h"

#include "imaging/formats/jpeg/EnJpgGr.h"
#include "metadata/ukvTif.h"
#include "model/uWallSched.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace brs;
using namespace brs::bench;

namespace {

// Whether the file decodes as a JPEG of Width x Height.
bool IsJpegOfSize(const QString& FileName, int Width, int Height)
{
    TJpegGraphic jpeg;
    try {
        jpeg.LoadFromFile(FileName);
    } catch (const Exception&) {
        return false;
    }
    return jpeg.Width() == Width && jpeg.Height() == Height;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    AddSizeOptions(parser, 5);
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);
    const TDataModelSetup model;

    // ImageMagick's own program (Debian's name), not a wrapper that may stand first in the path.
    QString convert = QStandardPaths::findExecutable(QStringLiteral("convert-im6.q16"));
    if (convert.isEmpty()) convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (convert.isEmpty() || vips.isEmpty() || exiftool.isEmpty()) {
        std::fprintf(stderr, "convert (ImageMagick), vips (libvips-tools) and exiftool are needed\n");
        return 1;
    }
    QTemporaryDir dir(ScratchDirTemplate(QStringLiteral("brs_bench_convert")));
    const QString ppm = dir.filePath(QStringLiteral("photo.ppm"));
    const QString input = dir.filePath(QStringLiteral("camera.jpg"));
    if (!WritePhotoPpm(ppm, size.Width, size.Height, 11)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ppm));
        return 1;
    }
    {
        TJpegGraphic jpeg;
        jpeg.Assign(ReadPhotoPpm(ppm, size.Width, size.Height).get());
        jpeg.SetSaveQuality(92);
        jpeg.SaveToFile(input);
    }
    const TRun tagged = RunProcess({exiftool, QStringLiteral("-overwrite_original"), QStringLiteral("-EXIF:Make=Velkin"),
                                    QStringLiteral("-EXIF:Model=Bench Camera 12"),
                                    QStringLiteral("-EXIF:DateTimeOriginal=2026:12:14 10:00:00"),
                                    QStringLiteral("-EXIF:ExposureTime=1/125"), QStringLiteral("-EXIF:FNumber=5.6"),
                                    QStringLiteral("-EXIF:ISO=200"), input},
                                   dir.filePath(QStringLiteral("exiftool.log")));
    if (!tagged.Ok) {
        std::fprintf(stderr, "exiftool failed: %s\n", qPrintable(tagged.Error));
        return 1;
    }
    std::printf("ImageMagick: %s\nlibvips: %s\n", qPrintable(convert), qPrintable(vips));
    std::printf("%d x %d camera JPEG with EXIF, converted to JPEG quality 90 keeping the EXIF; %d runs each in turns, "
                "median wall time\n",
                size.Width, size.Height, size.Repeats);

    const QString ours = dir.filePath(QStringLiteral("ours.jpg"));
    const QString magick = dir.filePath(QStringLiteral("magick.jpg"));
    const QString libvips = dir.filePath(QStringLiteral("vips.jpg"));
    const QString log = dir.filePath(QStringLiteral("peer.log"));
    std::vector<double> ourTimes, magickTimes, vipsTimes;
    for (int i = 0; i <= size.Repeats; ++i) {  // the first round warms up and is not counted
        QElapsedTimer timer;
        timer.start();
        {
            TImageItem item(nullptr);
            item.FileName = input;
            if (!item.ConvertTo(ours, true, QString(), 90, 0, true, false, tcLZW)) {
                std::fprintf(stderr, "ConvertTo failed\n");
                return 1;
            }
        }
        const double ourSeconds = timer.nsecsElapsed() / 1e9;
        const TRun im = RunProcess({convert, input, QStringLiteral("-quality"), QStringLiteral("90"), magick}, log);
        const TRun vp = RunProcess({vips, QStringLiteral("copy"), input, libvips + QStringLiteral("[Q=90]")}, log);
        if (!im.Ok || !vp.Ok) {
            std::fprintf(stderr, "a peer failed: %s %s\n", qPrintable(im.Error), qPrintable(vp.Error));
            return 1;
        }
        if (i == 0) {
            for (const QString& out : {ours, magick, libvips})
                if (!IsJpegOfSize(out, size.Width, size.Height)) {
                    std::fprintf(stderr, "%s is not a JPEG of the input's size\n", qPrintable(out));
                    return 1;
                }
            const TOwnedPtr<TTif> tif(NewObject<TTif>());
            tif->FileName = ours;
            tif->Load(true);
            if (tif->CameraModel().trimmed() != QLatin1String("Bench Camera 12")) {
                std::fprintf(stderr, "our file lost the EXIF model (\"%s\")\n", qPrintable(tif->CameraModel()));
                return 1;
            }
            continue;
        }
        ourTimes.push_back(ourSeconds);
        magickTimes.push_back(im.Seconds);
        vipsTimes.push_back(vp.Seconds);
    }
    const double a = MedianOf(ourTimes), b = MedianOf(magickTimes), c = MedianOf(vipsTimes);
    std::printf("%-44s %8.3f s\n%-44s %8.3f s\n%-44s %8.3f s\n", "TImageItem::ConvertTo (keep EXIF, q90)", a,
                "convert in.jpg -quality 90 out.jpg", b, "vips copy in.jpg out.jpg[Q=90]", c);
    std::printf("ratio ours / ImageMagick: %.2f (target below 1)\nratio ours / libvips:     %.2f (target at most 1.25)\n",
                a / b, a / c);
    return 0;
}
