// The RAW reader on a generated 24-megapixel DNG (6000 x 4000 16-bit CFA with a 1600 x 1066 JPEG preview),
// each side in a process of its own so its peak memory is its own:
//  - a full AHD development through TRawGraphic (converter, PPM hand-over, corrections of the default
//    settings) next to dcraw_emu with the same options (AHD, automatic balance, gamma 0.7, toe slope 4.5);
//  - the preview path of the thumbnails (LoadPreviewFromFile) next to simple_dcraw -e plus djpeg, and next to
//    dcraw_emu -h (a half-size development).
// Times are the fastest of the repeats; the ratios are ours over the peer's.
//
//   brs_bench_raw [--repeats N] [--dir FOLDER]       the comparison (the input kept in FOLDER when given)
//   brs_bench_raw --worker develop|preview FILE      one load of ours (used by the comparison)
#include "PeerTools.h"

#include "effects/tests/DngPages.h"

#include "effects/EnRawGr.h"
#include "effects/uEffectProcessor.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "model/uWallSched_Files.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <limits>
#include <vector>

using namespace brs;
using namespace brs::bench;

namespace {

constexpr int SensorWidth = 6000, SensorHeight = 4000;
constexpr int PreviewWidth = 1600, PreviewHeight = 1066;

// A photo-like sensor: smooth gradients with hard-edged blocks, sampled through an RGGB mosaic.
bool WriteSensorDng(const QString& FileName, const QByteArray& PreviewJpeg)
{
    TIFF* tif = TIFFOpen(QFile::encodeName(FileName).constData(), "w");
    if (!tif) return false;
    uint32_t noise = 12345;
    const auto sample = [&noise](uint32_t x, uint32_t y) {
        noise = noise * 1664525u + 1013904223u;
        const int channel = int((y % 2) * 2 + (x % 2));
        const bool block = ((x / 500) + (y / 400)) % 3 == 0;
        int v = channel == 0 ? int(x * 40000 / SensorWidth) : channel == 3 ? int(y * 40000 / SensorHeight) : 20000;
        if (block) v = 60000 - v / 2;
        return uint16_t(std::min(v + int(noise >> 24) * 8, 65535));
    };
    const bool ok = test::WriteCfaPage(tif, SensorWidth, SensorHeight, sample, "Bench Sensor") &&
                    test::WriteJpegPreviewPage(tif, PreviewWidth, PreviewHeight, PreviewJpeg);
    TIFFClose(tif);
    return ok;
}

QByteArray PreviewJpegOf(const QString& PpmFile)
{
    auto picture = ReadPhotoPpm(PpmFile, PreviewWidth, PreviewHeight);
    TJpegGraphic jpeg;
    jpeg.Assign(picture.get());
    jpeg.SetSaveQuality(90);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    jpeg.SaveToStream(buffer);
    return buffer.data();
}

// One load of ours in this process; prints its work time.
int Worker(const QString& Mode, const QString& FileName)
{
    InitializeRawReader(QStringLiteral(BRS_RAW_PROGRAM_FOLDER));
    if (!RawSupported()) {
        std::fprintf(stderr, "no RAW converter below %s\n", BRS_RAW_PROGRAM_FOLDER);
        return 1;
    }
    const TDataModelSetup model;
    const TEffectsSetup effects;
    TRawGraphic graphic;
    QElapsedTimer timer;
    timer.start();
    try {
        if (Mode == QLatin1String("preview")) {
            graphic.SetQuickRead(true);
            graphic.SetFastLoad(true);
            if (!graphic.LoadPreviewFromFile(FileName)) return 2;
        } else {
            graphic.LoadFromFile(FileName);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 3;
    }
    PrintWorkSeconds(timer.nsecsElapsed() / 1e9);
    std::printf("size %dx%d\n", graphic.Width(), graphic.Height());
    return graphic.IsEmpty() ? 4 : 0;
}

struct TBest {
    double Seconds = std::numeric_limits<double>::max();
    double WorkSeconds = std::numeric_limits<double>::max();  // ours: the load without the process's start-up
    long MaxRssKb = 0;
    bool Ok = true;
};

TBest Best(const QList<QStringList>& Commands, const QDir& Dir, int Repeats)
{
    TBest best;
    for (int i = 0; i < Repeats; ++i) {
        const QString log = Dir.filePath(QStringLiteral("run.log"));
        // Our converter's PPM lies where the peers write theirs.
        const QStringList env{QStringLiteral("TMPDIR=") + Dir.path()};
        const TRun run = Commands.size() == 1 ? RunProcess(Commands.first(), log, env) : RunBatch(Commands, log, env);
        if (!run.Ok) {
            std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(Commands.first().join(' ')), qPrintable(run.Error));
            best.Ok = false;
            return best;
        }
        best.Seconds = std::min(best.Seconds, run.Seconds);
        if (run.WorkSeconds >= 0) best.WorkSeconds = std::min(best.WorkSeconds, run.WorkSeconds);
        best.MaxRssKb = std::max(best.MaxRssKb, run.MaxRssKb);
    }
    return best;
}

// Ours with and without the start-up of our process (the data model's and the effects unit's start, which
// the program pays once), next to the peer's whole run.
void Report(const char* Ours, const TBest& A, const char* Peer, const TBest& B)
{
    const bool work = A.WorkSeconds < std::numeric_limits<double>::max();
    std::printf("%-30s %8.3f s (load %.3f s) %8ld kB\n%-30s %8.3f s %8ld kB\n"
                "  time ratio %.3f (load alone %.3f), memory ratio %.3f\n",
                Ours, A.Seconds, work ? A.WorkSeconds : -1.0, A.MaxRssKb, Peer, B.Seconds, B.MaxRssKb,
                A.Seconds / B.Seconds, work ? A.WorkSeconds / B.Seconds : -1.0, double(A.MaxRssKb) / B.MaxRssKb);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("Runs of each side"), QStringLiteral("n"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("The folder of the input, kept (default: a scratch folder)"),
                      QStringLiteral("folder")});
    parser.addOption({QStringLiteral("worker"), QStringLiteral("One load of ours: develop or preview"), QStringLiteral("mode")});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The RAW file of a worker"));
    parser.process(app);
    if (parser.isSet(QStringLiteral("worker")))
        return Worker(parser.value(QStringLiteral("worker")), parser.positionalArguments().value(0));
    const int repeats = std::clamp(parser.value(QStringLiteral("repeats")).toInt(), 1, 50);

    const QString dcrawEmu = QStandardPaths::findExecutable(QStringLiteral("dcraw_emu"));
    const QString simpleDcraw = QStandardPaths::findExecutable(QStringLiteral("simple_dcraw"));
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (dcrawEmu.isEmpty() || simpleDcraw.isEmpty() || djpeg.isEmpty()) {
        std::fprintf(stderr, "dcraw_emu, simple_dcraw (libraw-bin) and djpeg (libjpeg-turbo-progs) are needed\n");
        return 1;
    }
    QTemporaryDir scratch(ScratchDirTemplate(QStringLiteral("brs-bench-raw")));
    const QDir dir(parser.isSet(QStringLiteral("dir")) ? parser.value(QStringLiteral("dir")) : scratch.path());
    const QString previewPpm = dir.filePath(QStringLiteral("preview.ppm"));
    const QString dng = dir.filePath(QStringLiteral("sensor.dng"));
    if (!WritePhotoPpm(previewPpm, PreviewWidth, PreviewHeight, 3) || !WriteSensorDng(dng, PreviewJpegOf(previewPpm))) {
        std::fprintf(stderr, "the DNG could not be written\n");
        return 1;
    }
    std::printf("input: %s, %lld bytes, %d x %d\n", qPrintable(dng), QFileInfo(dng).size(), SensorWidth, SensorHeight);
    PrintLoadAverage("before");
    const QString self = QCoreApplication::applicationFilePath();
    const QString out = dir.filePath(QStringLiteral("peer.ppm"));

    const TBest ours = Best({{self, QStringLiteral("--worker"), QStringLiteral("develop"), dng}}, dir, repeats);
    const TBest peer = Best({{dcrawEmu, QStringLiteral("-q"), QStringLiteral("3"), QStringLiteral("-a"), QStringLiteral("-g"),
                              QString::number(1.0 / double(0.7f), 'g', 17), QStringLiteral("4.5"), QStringLiteral("-Z"), out, dng}},
                            dir, repeats);
    if (!ours.Ok || !peer.Ok) return 1;
    Report("TRawGraphic, full AHD", ours, "dcraw_emu -q 3 -a", peer);

    const TBest preview = Best({{self, QStringLiteral("--worker"), QStringLiteral("preview"), dng}}, dir, repeats);
    const QString thumb = dng + QLatin1String(".thumb.jpg");
    const TBest extract = Best({{simpleDcraw, QStringLiteral("-e"), dng},
                                {djpeg, QStringLiteral("-outfile"), dir.filePath(QStringLiteral("thumb.ppm")), thumb}},
                               dir, repeats);
    const TBest half = Best({{dcrawEmu, QStringLiteral("-h"), QStringLiteral("-Z"), out, dng}}, dir, repeats);
    if (!preview.Ok || !extract.Ok || !half.Ok) return 1;
    Report("TRawGraphic, preview path", preview, "simple_dcraw -e + djpeg", extract);
    Report("TRawGraphic, preview path", preview, "dcraw_emu -h", half);
    PrintLoadAverage("after");
    return 0;
}
