// Thumbnails of camera-size JPEGs: the browser's reader path (TImageItem::__ReaderDefineImage, size 160,
// oriented) over twenty generated 24-megapixel JPEGs without EXIF thumbnails, so each is decoded (at the
// codec's reduced DCT scale) and shrunk; each thumbnail is also written to a file. Next to libvips:
// "vips thumbnail in.jpg out.jpg 160" once per file and one "vipsthumbnail -s 160" over all twenty. Ours
// runs in this process on one thread, and once more with eight reader threads sharing the files; the peers
// as child processes (their start-up counts); the resampler of ours uses the shared transform pool in both. Rounds are taken in turns after a warm-up round; medians of
// wall time. Every thumbnail is checked to be a JPEG whose longer side is 160.
//
//   brs_bench_thumbs [--repeats R] [--width W] [--height H] [--count N]
#include "PeerTools.h"

#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uWallSched.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

using namespace brs;
using namespace brs::bench;

namespace {

constexpr int ThumbSize = 160;

bool IsThumbnail(const QString& FileName)
{
    TJpegGraphic jpeg;
    try {
        jpeg.LoadFromFile(FileName);
    } catch (const Exception&) {
        return false;
    }
    return std::max(jpeg.Width(), jpeg.Height()) == ThumbSize;
}

// The reader path for one file; its thumbnail written beside the others.
bool ReaderThumbnail(const QString& Input, const QString& Output)
{
    TImageItem item(nullptr);
    if (!item.ReaderDefineImage(Input, true, ThumbSize, 0, 0, true, false)) return false;
    QFile out(Output);
    return out.open(QIODevice::WriteOnly) && out.write(item.ThumbStream) == item.ThumbStream.size();
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    AddSizeOptions(parser, 5);
    parser.addOption({QStringLiteral("count"), QStringLiteral("Number of JPEG files (20)."), QStringLiteral("N"),
                      QStringLiteral("20")});
    parser.process(app);
    TBenchSize size = SizeOptions(parser);
    if (!parser.isSet(QStringLiteral("width")) && !parser.isSet(QStringLiteral("height"))) {
        size.Width = 6000;
        size.Height = 4000;
    }
    const int count = std::clamp(parser.value(QStringLiteral("count")).toInt(), 1, 200);
    const TDataModelSetup model;

    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    const QString vipsthumbnail = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vips.isEmpty() || vipsthumbnail.isEmpty()) {
        std::fprintf(stderr, "vips and vipsthumbnail (libvips-tools) are needed\n");
        return 1;
    }
    QTemporaryDir dir(ScratchDirTemplate(QStringLiteral("brs_bench_thumbs")));
    QDir folder(dir.path());
    for (const char* sub : {"ours", "threads", "vips", "vipsthumbnail"}) folder.mkpath(QLatin1String(sub));
    // Four different pictures, copied to make the files.
    QStringList inputs;
    for (int i = 0; i < count; ++i) {
        const QString name = dir.filePath(QStringLiteral("photo%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (i < 4) {
            const QString ppm = dir.filePath(QStringLiteral("photo.ppm"));
            if (!WritePhotoPpm(ppm, size.Width, size.Height, 21 + i)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(ppm));
                return 1;
            }
            TJpegGraphic jpeg;
            jpeg.Assign(ReadPhotoPpm(ppm, size.Width, size.Height).get());
            jpeg.SetSaveQuality(92);
            jpeg.SaveToFile(name);
            QFile::remove(ppm);
        } else {
            QFile::copy(inputs[i % 4], name);
        }
        inputs << name;
    }
    std::printf("libvips: %s\n%d JPEGs of %d x %d without EXIF thumbnails, thumbnails of %d; %d rounds in turns, "
                "median wall time per round\n",
                qPrintable(vips), count, size.Width, size.Height, ThumbSize, size.Repeats);

    auto output = [&](const char* Sub, int i) {
        return dir.filePath(QStringLiteral("%1/photo%2.jpg").arg(QLatin1String(Sub)).arg(i, 2, 10, QLatin1Char('0')));
    };
    const QString log = dir.filePath(QStringLiteral("peer.log"));
    std::vector<double> ours, threads, perFile, together;
    for (int round = 0; round <= size.Repeats; ++round) {  // round 0 warms up and is not counted
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < count; ++i)
            if (!ReaderThumbnail(inputs[i], output("ours", i))) {
                std::fprintf(stderr, "no thumbnail for %s\n", qPrintable(inputs[i]));
                return 1;
            }
        const double ourSeconds = timer.nsecsElapsed() / 1e9;

        timer.restart();
        std::atomic<int> next{0};
        std::atomic<bool> failed{false};
        std::vector<std::thread> readers;
        for (int t = 0; t < 8; ++t)
            readers.emplace_back([&] {
                for (int i = next++; i < count; i = next++)
                    if (!ReaderThumbnail(inputs[i], output("threads", i))) failed = true;
            });
        for (std::thread& t : readers) t.join();
        const double threadSeconds = timer.nsecsElapsed() / 1e9;
        if (failed) {
            std::fprintf(stderr, "a reader thread made no thumbnail\n");
            return 1;
        }

        double vipsSeconds = 0;
        for (int i = 0; i < count; ++i) {
            const TRun r = RunProcess({vips, QStringLiteral("thumbnail"), inputs[i], output("vips", i),
                                       QString::number(ThumbSize)},
                                      log);
            if (!r.Ok) {
                std::fprintf(stderr, "vips thumbnail failed: %s\n", qPrintable(r.Error));
                return 1;
            }
            vipsSeconds += r.Seconds;
        }
        const TRun all = RunProcess(QStringList{vipsthumbnail, QStringLiteral("-s"), QString::number(ThumbSize),
                                                QStringLiteral("-o"), dir.filePath(QStringLiteral("vipsthumbnail/%s.jpg"))} +
                                        inputs,
                                    log);
        if (!all.Ok) {
            std::fprintf(stderr, "vipsthumbnail failed: %s\n", qPrintable(all.Error));
            return 1;
        }
        if (round == 0) {
            for (int i = 0; i < count; ++i)
                for (const char* sub : {"ours", "threads", "vips", "vipsthumbnail"})
                    if (!IsThumbnail(output(sub, i))) {
                        std::fprintf(stderr, "%s is not a thumbnail of %d\n", qPrintable(output(sub, i)), ThumbSize);
                        return 1;
                    }
            continue;
        }
        ours.push_back(ourSeconds);
        threads.push_back(threadSeconds);
        perFile.push_back(vipsSeconds);
        together.push_back(all.Seconds);
    }
    const double a = MedianOf(ours), b = MedianOf(threads), c = MedianOf(perFile), d = MedianOf(together);
    std::printf("%-52s %8.3f s\n%-52s %8.3f s\n%-52s %8.3f s\n%-52s %8.3f s\n",
                "__ReaderDefineImage, one reader thread", a, "__ReaderDefineImage, eight reader threads", b,
                "vips thumbnail in.jpg out.jpg 160, once per file", c, "vipsthumbnail -s 160 over all files", d);
    std::printf("ratio ours (one reader) / vipsthumbnail:     %.2f (target at most 1)\n"
                "ratio ours (eight readers) / vipsthumbnail:  %.2f\n"
                "ratio ours (one reader) / vips per file:     %.2f\n",
                a / d, b / d, a / c);
    return 0;
}
