// Fitting a JPEG to a byte budget: JPGSaveMaxSize (the highest quality from 100 down to 20 whose file fits)
// over a generated 12-megapixel photo-like picture, with a budget that needs a quality of about 60, timed
// next to ImageMagick's "convert -define jpeg:extent=<budget>" on the same picture. Both sides start from
// the same binary PPM file and end with the JPEG file written; ours runs in this process, ImageMagick as a
// child process (its start-up, a few milliseconds, is included). Each run's file is checked to fit.
//
//   brs_bench_jpeg_budget [--repeats R] [--width W] [--height H]
#include "PeerTools.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "metadata/ukvTif.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace brs;
using namespace brs::bench;

namespace {

// The size of the picture as a JPEG of the given quality: the budget that quality about meets.
qint64 SizeAtQuality(TDibGraphic& graphic, int quality)
{
    TJpegGraphic jpeg;
    jpeg.Assign(&graphic);
    jpeg.SetSaveQuality(quality);
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    jpeg.SaveToStream(out);
    return bytes.size();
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

    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        std::fprintf(stderr, "convert (ImageMagick) is missing\n");
        return 1;
    }
    QTemporaryDir dir;
    const QString ppm = dir.filePath(QStringLiteral("photo.ppm"));
    if (!WritePhotoPpm(ppm, size.Width, size.Height, 7)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(ppm));
        return 1;
    }
    const qint64 budget = SizeAtQuality(*ReadPhotoPpm(ppm, size.Width, size.Height), 60);
    std::printf("%d x %d picture, budget %lld bytes (its size at quality 60), %d runs each, median wall time\n",
                size.Width, size.Height, static_cast<long long>(budget), size.Repeats);

    const QString ours = dir.filePath(QStringLiteral("ours.jpg"));
    const QString theirs = dir.filePath(QStringLiteral("theirs.jpg"));
    const QString log = dir.filePath(QStringLiteral("convert.log"));
    std::vector<double> ourTimes, theirTimes;
    for (int i = 0; i <= size.Repeats; ++i) {  // the first round warms up and is not counted
        QElapsedTimer timer;
        timer.start();
        auto graphic = ReadPhotoPpm(ppm, size.Width, size.Height);
        if (!JPGSaveMaxSize(graphic.get(), ours, static_cast<uint32_t>(budget), nullptr)) {
            std::fprintf(stderr, "JPGSaveMaxSize found no quality within the budget\n");
            return 1;
        }
        const double ourSeconds = timer.nsecsElapsed() / 1e9;
        const TRun run = RunProcess({convert, ppm, QStringLiteral("-define"),
                                     QStringLiteral("jpeg:extent=%1").arg(budget), theirs},
                                    log);
        if (!run.Ok) {
            std::fprintf(stderr, "convert failed: %s\n", qPrintable(run.Error));
            return 1;
        }
        const qint64 ourSize = QFileInfo(ours).size(), theirSize = QFileInfo(theirs).size();
        if (ourSize > budget || theirSize > budget) {
            std::fprintf(stderr, "a file exceeds the budget: ours %lld, ImageMagick %lld\n",
                         static_cast<long long>(ourSize), static_cast<long long>(theirSize));
            return 1;
        }
        if (i == 0) {
            std::printf("file sizes: ours %lld bytes, ImageMagick %lld bytes\n", static_cast<long long>(ourSize),
                        static_cast<long long>(theirSize));
            continue;
        }
        ourTimes.push_back(ourSeconds);
        theirTimes.push_back(run.Seconds);
    }
    const double a = MedianOf(ourTimes), b = MedianOf(theirTimes);
    std::printf("%-28s %8.3f s\n%-28s %8.3f s\nratio (ours / ImageMagick): %.2f\n", "JPGSaveMaxSize", a,
                "convert -define jpeg:extent", b, a / b);
    return 0;
}
