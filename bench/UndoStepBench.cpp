// Storing and restoring one undo step of the effect processor (an LZW TIFF file in its private folder) for
// a generated 4000 x 3000 true-colour picture, next to libvips (vips tiffsave --compression lzw) and
// libtiff's tiffcp -c lzw, both from an uncompressed TIFF of the same picture. Ours is timed twice: the
// store alone (the picture already in memory, as the processor has it) and, like for like with the peers,
// reading the uncompressed TIFF and then storing. The peers' times include their start-up. Every figure
// is the fastest of the repeats; the files lie in /dev/shm when it is there.
//
//   brs_bench_undo [--repeats N] [--width W] [--height H]
#include "PeerTools.h"

#include "effects/uEffectProcessor.h"
#include "model/uWallSched_Files.h"
#include "imaging/formats/tiff/EnTifGr.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <limits>

using namespace brs;
using namespace brs::bench;

namespace {

double Fastest(int Repeats, const std::function<void()>& Work)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Repeats; ++i) {
        QElapsedTimer timer;
        timer.start();
        Work();
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void Row(const char* Name, double Seconds, double Ours)
{
    if (Seconds < 0) {
        std::printf("%-44s %10s\n", Name, "n/a");
        return;
    }
    std::printf("%-44s %10.1f %10.2f\n", Name, Seconds * 1000, Seconds / Ours);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Undo steps stored and restored next to libvips and tiffcp"));
    parser.addHelpOption();
    AddSizeOptions(parser, 5);
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);
    const TDataModelSetup model;
    const TEffectsSetup effects;

    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_undo")));
    const QDir dir(work.path());
    qputenv("TMPDIR", QFile::encodeName(dir.path()));  // the processor's folder beside the peers' files
    const QString ppm = dir.filePath(QStringLiteral("photo.ppm"));
    if (!WritePhotoPpm(ppm, size.Width, size.Height, 0)) qFatal("cannot write %s", qPrintable(ppm));
    auto picture = ReadPhotoPpm(ppm, size.Width, size.Height);
    const QString input = dir.filePath(QStringLiteral("input.tif"));
    {
        TTiffGraphic tiff;
        tiff.Assign(picture.get());
        tiff.SetCompression(tcNone);
        tiff.SaveToFile(input);
    }

    TEffectProcessor processor(nullptr, true);
    const double store = Fastest(size.Repeats, [&] {
        processor.UndoIndex = -1;
        processor.StoreUndoStep(picture.get(), QStringLiteral("bench"));
    });
    const double loadAndStore = Fastest(size.Repeats, [&] {
        TTiffGraphic loaded;
        loaded.LoadFromFile(input);
        processor.UndoIndex = -1;
        processor.StoreUndoStep(&loaded, QStringLiteral("bench"));
    });
    const QString step = processor.UndoFileName(0);
    const double restore = Fastest(size.Repeats, [&] {
        std::unique_ptr<TDibGraphic> loaded = NewDibGraphic(QStringLiteral("*.tif"));
        loaded->LoadFromFile(step);
    });

    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    const QString tiffcp = QStandardPaths::findExecutable(QStringLiteral("tiffcp"));
    const QString out = dir.filePath(QStringLiteral("peer.tif"));
    const double vipsStore = vips.isEmpty() ? -1
        : TimePeer({vips, QStringLiteral("tiffsave"), input, out, QStringLiteral("--compression"), QStringLiteral("lzw")}, dir,
                   size.Repeats);
    const double tiffcpStore =
        tiffcp.isEmpty() ? -1 : TimePeer({tiffcp, QStringLiteral("-c"), QStringLiteral("lzw"), input, out}, dir, size.Repeats);
    const double vipsRestore = vips.isEmpty() ? -1
        : TimePeer({vips, QStringLiteral("copy"), step, dir.filePath(QStringLiteral("peer.v"))}, dir, size.Repeats);

    std::printf("%d x %d true colour, fastest of %d runs; step file %.1f MB (input %.1f MB)\n", size.Width, size.Height,
                size.Repeats, QFileInfo(step).size() / 1e6, QFileInfo(input).size() / 1e6);
    if (vips.isEmpty()) std::printf("libvips: vips not installed\n");
    if (tiffcp.isEmpty()) std::printf("libtiff: tiffcp not installed\n");
    std::printf("\n%-44s %10s %10s\n", "store", "ms", "/ours");
    Row("ours: store from memory", store, store);
    Row("ours: read uncompressed TIFF, store", loadAndStore, loadAndStore);
    Row("vips tiffsave --compression lzw (process)", vipsStore, loadAndStore);
    Row("tiffcp -c lzw (process)", tiffcpStore, loadAndStore);
    std::printf("\n%-44s %10s %10s\n", "restore", "ms", "/ours");
    Row("ours: read the step", restore, restore);
    Row("vips copy step.tif to .v (process)", vipsRestore, restore);
    return 0;
}
