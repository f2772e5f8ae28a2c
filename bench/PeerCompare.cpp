// Load-resize-sharpen-save over a set of generated 12-megapixel JPEGs (resize to 25 % with the Lanczos3
// filter, then sharpen), timed for this library and, on the same files, for ImageMagick (convert) and
// libvips (vips resize, vips sharpen). Each tool runs as its own process per file; the table shows the
// total wall time and the largest resident memory of those processes.
//
//   brs_peer_compare [--count N] [--width W] [--height H] [--keep]
//
// The inputs are generated as PPM here and compressed by ImageMagick (or by this library when ImageMagick
// is missing). Our own pipeline loads and saves through the format registry, so it needs the JPEG format
// class to be registered.
#include "EnDiGrph.h"
#include "EnTransf.h"
#include "PeerTools.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace brs;
using namespace brs::bench;

namespace {

// ---- Our pipeline (run in a child process of this program) ----------------------------------------

int RunOurs(const QString& in, const QString& out)
{
    try {
        auto source = NewDibGraphic(in);
        source->LoadFromFile(in);
        TResizeTransform resize;
        resize.TargetWidth = std::max(2, Round(source->Width() * 0.25));
        resize.TargetHeight = std::max(2, Round(source->Height() * 0.25));
        resize.Resample = true;
        resize.FilterIndex = 4;  // Lanczos3
        TDibGraphic small;
        resize.ApplyOnDest(source.get(), &small);
        source.reset();
        auto result = NewDibGraphic(out);
        TSharpenTransform sharpen;
        sharpen.ApplyOnDest(&small, result.get());
        result->SaveToFile(out);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

QStringList MakeInputs(const QDir& Dir, int Count, int w, int h, const QString& Convert)
{
    QStringList files;
    for (int i = 0; i < Count; ++i) {
        const QString ppm = Dir.filePath(QStringLiteral("photo%1.ppm").arg(i));
        const QString jpg = Dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
        if (!WritePhotoPpm(ppm, w, h, i))
            qFatal("cannot write %s", qPrintable(ppm));
        if (!Convert.isEmpty()) {
            const TRun run = RunProcess({Convert, ppm, QStringLiteral("-quality"), QStringLiteral("90"), jpg},
                                        Dir.filePath(QStringLiteral("make.log")));
            if (!run.Ok)
                qFatal("convert failed: %s", qPrintable(run.Error));
        } else {
            try {
                auto image = NewDibGraphic(ppm);
                image->LoadFromFile(ppm);
                auto out = NewDibGraphic(jpg);
                out->Assign(image.get());
                out->SaveToFile(jpg);
            } catch (const std::exception& e) {
                qFatal("cannot make the JPEG inputs without ImageMagick: %s", e.what());
            }
        }
        QFile::remove(ppm);
        files << jpg;
    }
    return files;
}

// ---- Tools ----------------------------------------------------------------------------------------

struct TTool {
    QString Name;
    QString Missing;  // why it cannot run; empty when it can
    // The commands for one input and output file (run one after the other).
    std::function<QList<QStringList>(const QString& In, const QString& Out, const QString& Work)> Commands;
};

struct TResult {
    bool Ok = true;
    double Seconds = 0;
    long MaxRssKb = 0;
    QString Error;
};

TResult RunTool(const TTool& Tool, const QStringList& Inputs, const QDir& Dir)
{
    TResult result;
    const QString outDir = Dir.filePath(Tool.Name);
    QDir().mkpath(outDir);
    for (const QString& in : Inputs) {
        const QString out = QDir(outDir).filePath(QFileInfo(in).fileName());
        for (const QStringList& command : Tool.Commands(in, out, outDir)) {
            const TRun run = RunProcess(command, QDir(outDir).filePath(QStringLiteral("run.log")));
            result.Seconds += run.Seconds;
            result.MaxRssKb = std::max(result.MaxRssKb, run.MaxRssKb);
            if (!run.Ok) {
                result.Ok = false;
                result.Error = run.Error.section(QLatin1Char('\n'), 0, 0);
                return result;
            }
        }
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--run-ours"))
        return RunOurs(args[2], args[3]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Load-resize-sharpen-save next to ImageMagick and libvips"));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("count"), QStringLiteral("Number of images (4)."), QStringLiteral("n"), QStringLiteral("4")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Image width (4000)."), QStringLiteral("px"), QStringLiteral("4000")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("Image height (3000)."), QStringLiteral("px"), QStringLiteral("3000")});
    parser.addOption({QStringLiteral("keep"), QStringLiteral("Keep the work folder and print its name.")});
    parser.process(app);
    const int count = std::clamp(parser.value(QStringLiteral("count")).toInt(), 1, 100);
    const int w = std::clamp(parser.value(QStringLiteral("width")).toInt(), 8, 20000);
    const int h = std::clamp(parser.value(QStringLiteral("height")).toInt(), 8, 20000);

    QTemporaryDir work;
    work.setAutoRemove(!parser.isSet(QStringLiteral("keep")));
    const QDir dir(work.path());
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
    const QString self = QCoreApplication::applicationFilePath();

    std::printf("Generating %d JPEG images of %d x %d pixels ...\n", count, w, h);
    std::fflush(stdout);
    const QStringList inputs = MakeInputs(dir, count, w, h, convert);

    const QString sharpenSigma = QStringLiteral("0x1");
    const std::vector<TTool> tools = {
        {QStringLiteral("Brisval"), {},
         [&](const QString& in, const QString& out, const QString&) {
             return QList<QStringList>{{self, QStringLiteral("--run-ours"), in, out}};
         }},
        {QStringLiteral("ImageMagick"), convert.isEmpty() ? QStringLiteral("convert not installed") : QString(),
         [&](const QString& in, const QString& out, const QString&) {
             return QList<QStringList>{{convert, in, QStringLiteral("-filter"), QStringLiteral("Lanczos"),
                                        QStringLiteral("-resize"), QStringLiteral("25%"), QStringLiteral("-sharpen"),
                                        sharpenSigma, out}};
         }},
        {QStringLiteral("libvips"), vips.isEmpty() ? QStringLiteral("vips not installed") : QString(),
         [&](const QString& in, const QString& out, const QString& outDir) {
             const QString middle = QDir(outDir).filePath(QStringLiteral("resized.v"));
             return QList<QStringList>{{vips, QStringLiteral("resize"), in, middle, QStringLiteral("0.25"),
                                        QStringLiteral("--kernel"), QStringLiteral("lanczos3")},
                                       {vips, QStringLiteral("sharpen"), middle, out}};
         }},
    };

    std::printf("Load, resize to 25 %% (Lanczos3), sharpen, save; %d files, one process per file and tool\n\n", count);
    std::printf("%-12s %10s %14s %10s %12s\n", "tool", "total s", "per image ms", "peak MB", "time vs ours");
    double ours = 0;
    for (const TTool& tool : tools) {
        if (!tool.Missing.isEmpty()) {
            std::printf("%-12s %s\n", qPrintable(tool.Name), qPrintable(tool.Missing));
            continue;
        }
        const TResult r = RunTool(tool, inputs, dir);
        if (!r.Ok) {
            std::printf("%-12s failed: %s\n", qPrintable(tool.Name), qPrintable(r.Error));
            continue;
        }
        if (tool.Name == QLatin1String("Brisval"))
            ours = r.Seconds;
        const QString ratio = ours > 0 ? QString::number(r.Seconds / ours, 'f', 2) + QLatin1Char('x') : QStringLiteral("-");
        std::printf("%-12s %10.2f %14.0f %10.1f %12s\n", qPrintable(tool.Name), r.Seconds, 1000 * r.Seconds / count,
                    r.MaxRssKb / 1024.0, qPrintable(ratio));
        std::fflush(stdout);
    }
    if (parser.isSet(QStringLiteral("keep")))
        std::printf("\nWork folder: %s\n", qPrintable(work.path()));
    return 0;
}
