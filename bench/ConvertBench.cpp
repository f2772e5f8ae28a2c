// Converting camera JPEGs: a batch of generated 12-megapixel JPEGs with EXIF (Make, Model, dates,
// exposure), each converted to a new JPEG keeping the EXIF at quality 90. Every tool works through the
// whole batch in one process: ours an image record per file (TImageItem::ConvertTo, which loads, reads the
// source's metadata whole and writes picture and metadata in one atomic, flushed write), ImageMagick its
// batch program ("mogrify -path OUT -quality 90 IN..."), libvips through its C API (jpegload, jpegsave
// Q=90), all three keeping the EXIF. Each process is started by the small launcher, so its peak memory is
// its own. Start-up is reported apart: ours and libvips print their time without it, ImageMagick's is a run
// over one 16 x 16 JPEG. One warm-up round, then rounds in turns; medians. Every output is checked to be
// a JPEG of the input's size; ours to carry the EXIF model.
//
//   brs_bench_convert [--count N] [--repeats R] [--width W] [--height H]
// Worker (run by the program itself): brs_bench_convert --convert-batch OUTDIR IN...
#include "PeerTools.h"

#include "imaging/formats/jpeg/EnJpgGr.h"
#include "metadata/ukvTif.h"
#include "model/uWallSched.h"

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


int ConvertBatch(const QStringList& args)
{
    const TDataModelSetup model;
    const QDir out(args[0]);
    QElapsedTimer timer;
    timer.start();
    for (const QString& in : args.mid(1)) {
        TImageItem item(nullptr);
        item.FileName = in;
        if (!item.ConvertTo(out.filePath(QFileInfo(in).fileName()), true, QString(), 90, 0, true, false, tcLZW)) {
            std::fprintf(stderr, "ConvertTo failed for %s\n", qPrintable(in));
            return 1;
        }
    }
    PrintWorkSeconds(timer.nsecsElapsed() / 1e9);
    return 0;
}

struct TRow {
    const char* Name;
    std::vector<double> Wall, Work;
    long PeakKb = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--convert-batch"))
        return ConvertBatch(args.mid(2));
    QCommandLineParser parser;
    parser.addHelpOption();
    AddSizeOptions(parser, 3);
    parser.addOption({QStringLiteral("count"), QStringLiteral("Pictures per batch (12)."), QStringLiteral("n"), QStringLiteral("12")});
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);
    const int count = std::clamp(parser.value(QStringLiteral("count")).toInt(), 1, 100);

    const QString mogrify = ImageMagickTool(QStringLiteral("mogrify"));
    const QString exiftool = QStandardPaths::findExecutable(QStringLiteral("exiftool"));
    if (mogrify.isEmpty() || exiftool.isEmpty()) {
        std::fprintf(stderr, "mogrify (ImageMagick) and exiftool are needed\n");
        return 1;
    }
    QTemporaryDir work(ScratchDirTemplate(QStringLiteral("brs_bench_convert")));
    const QDir dir(work.path());
    for (const char* sub : {"in", "ours", "magick", "vips", "tiny", "tinyout"})
        dir.mkpath(QString::fromLatin1(sub));
    const QStringList inputs = NumberedFiles(QDir(dir.filePath(QStringLiteral("in"))), QStringLiteral("camera"),
                                             QStringLiteral("jpg"), count);
    const QString tiny = dir.filePath(QStringLiteral("tiny/tiny.jpg"));
    if (!MakeCameraJpegs(dir, inputs, tiny, size.Width, size.Height, exiftool))
        return 1;
    const QString self = QCoreApplication::applicationFilePath();
    const QString log = dir.filePath(QStringLiteral("run.log"));
    const QStringList ours = QStringList{self, QStringLiteral("--convert-batch"), dir.filePath(QStringLiteral("ours"))} + inputs;
    const QStringList magick = QStringList{mogrify, QStringLiteral("-path"), dir.filePath(QStringLiteral("magick")),
                                           QStringLiteral("-quality"), QStringLiteral("90")} + inputs;
    const QStringList magickTiny{mogrify, QStringLiteral("-path"), dir.filePath(QStringLiteral("tinyout")),
                                 QStringLiteral("-quality"), QStringLiteral("90"), tiny};
    const QStringList libvips = QStringList{VipsWorker(), QStringLiteral("convert"), QStringLiteral("90"),
                                            dir.filePath(QStringLiteral("vips"))} + inputs;
    std::printf("ImageMagick: %s\nlibvips: %s (libvips %s)\n", qPrintable(mogrify), qPrintable(VipsWorker()),
                "through its C API");
    std::printf("%d camera JPEGs of %d x %d with EXIF, converted to JPEG quality 90 keeping the EXIF, a batch per "
                "process; %d rounds in turns after a warm-up, medians\n",
                count, size.Width, size.Height, size.Repeats);
    PrintLoadAverage("before");
    std::vector<TRow> rows{{"Brisval (TImageItem::ConvertTo)"}, {"ImageMagick (mogrify)"}, {"libvips (C API)"}};
    for (int r = 0; r <= size.Repeats; ++r) {  // the first round warms up and is not counted
        const TRun a = RunProcess(ours, log);
        const TRun b = RunProcess(magick, log);
        const TRun b0 = RunProcess(magickTiny, log);
        const TRun c = RunProcess(libvips, log);
        for (const TRun* run : {&a, &b, &b0, &c})
            if (!run->Ok) {
                std::fprintf(stderr, "a run failed: %s\n", qPrintable(run->Error));
                return 1;
            }
        if (r == 0) {
            for (const char* sub : {"ours", "magick", "vips"})
                for (const QString& in : inputs) {
                    const QString out = dir.filePath(QString::fromLatin1(sub) + QLatin1Char('/') + QFileInfo(in).fileName());
                    if (!IsJpegOfSize(out, size.Width, size.Height)) {
                        std::fprintf(stderr, "%s is not a JPEG of the input's size\n", qPrintable(out));
                        return 1;
                    }
                }
            const TOwnedPtr<TTif> tif(NewObject<TTif>());
            tif->FileName = dir.filePath(QStringLiteral("ours/") + QFileInfo(inputs[0]).fileName());
            tif->Load(true);
            if (tif->CameraModel().trimmed() != QLatin1String("Bench Camera 12")) {
                std::fprintf(stderr, "our file lost the EXIF model (\"%s\")\n", qPrintable(tif->CameraModel()));
                return 1;
            }
            continue;
        }
        const TRun* runs[3] = {&a, &b, &c};
        const double work[3] = {a.WorkSeconds, b.Seconds - b0.Seconds, c.WorkSeconds};
        for (int i = 0; i < 3; ++i) {
            rows[i].Wall.push_back(runs[i]->Seconds);
            rows[i].Work.push_back(work[i]);
            rows[i].PeakKb = std::max(rows[i].PeakKb, runs[i]->MaxRssKb);
        }
    }
    PrintLoadAverage("after");
    std::printf("%-34s %9s %10s %9s %8s %16s\n", "tool", "wall s", "start-up s", "work s", "peak MB", "ours faster by");
    const double reference = MedianOf(rows[0].Work);
    for (const TRow& row : rows) {
        const double w = MedianOf(row.Work), wall = MedianOf(row.Wall);
        std::printf("%-34s %9.3f %10.3f %9.3f %8.1f %15.2fx\n", row.Name, wall, wall - w, w, row.PeakKb / 1024.0,
                    w / reference);
    }
    std::printf("(ImageMagick's start-up is its run over one 16 x 16 JPEG; \"ours faster by\" compares the work without "
                "start-up, above 1 we are faster)\n");
    return 0;
}
