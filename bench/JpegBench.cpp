// The JPEG format class next to libjpeg-turbo's own programs on the same work: a batch of generated
// 12-megapixel photo-like pictures.
//  - Encoding: each picture's binary PPM file to a JPEG file at quality 90 with the codec's defaults (4:2:0,
//    baseline, standard Huffman tables): ours reads the PPM with the anymap format class and saves with
//    TJpegGraphic::SaveToFile (a temporary file in the target folder, flushed to disk, renamed); cjpeg
//    writes its file plainly. A third row gives cjpeg's files the same flush (sync --data per file).
//  - Decoding: the JPEG files cjpeg wrote (the same bytes for every tool) to pixels in memory: ours
//    TJpegGraphic::LoadFromFile, djpeg to /dev/null, libvips through its C API.
// Ours and libvips work through the whole batch in one process each; cjpeg and djpeg are one process per
// picture, as they are made to run. Every process is started by the small launcher (its peak memory is
// its own). Start-up is reported apart: ours and libvips print their time without it, cjpeg's and djpeg's
// is a loop of the same count over a 16 x 16 picture. Rounds are taken in turns; medians.
// Before timing, ours and cjpeg's files of every picture must be the same bytes but for the JFIF density.
//
//   brs_bench_jpeg [--count N] [--repeats R] [--width W] [--height H] [--dir FOLDER]
// Workers (run by the program itself):
//   brs_bench_jpeg --encode-batch QUALITY OUTDIR IN.ppm...      brs_bench_jpeg --decode-batch IN.jpg...
#include "PeerTools.h"

#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/ppm/EnPpmGr.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace brs;
using namespace brs::bench;

namespace {

constexpr int CQuality = 90;

int EncodeBatch(const QStringList& args)
{
    const int quality = args[0].toInt();
    const QDir out(args[1]);
    QElapsedTimer timer;
    timer.start();
    qint64 reading = 0, saving = 0;
    try {
        for (const QString& in : args.mid(2)) {
            const qint64 start = timer.nsecsElapsed();
            TPpmGraphic ppm;
            ppm.LoadFromFile(in);
            TJpegGraphic jpeg;
            jpeg.TakeImage(ppm);
            jpeg.SetSaveQuality(quality);
            const qint64 read = timer.nsecsElapsed();
            jpeg.SaveToFile(out.filePath(QFileInfo(in).completeBaseName() + QStringLiteral(".jpg")));
            reading += read - start;
            saving += timer.nsecsElapsed() - read;
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    std::printf("phases %.6f %.6f\n", reading / 1e9, saving / 1e9);
    PrintWorkSeconds(timer.nsecsElapsed() / 1e9);
    return 0;
}

int DecodeBatch(const QStringList& args)
{
    QElapsedTimer timer;
    timer.start();
    try {
        for (const QString& in : args) {
            TJpegGraphic jpeg;
            jpeg.LoadFromFile(in);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.Message()));
        return 1;
    }
    PrintWorkSeconds(timer.nsecsElapsed() / 1e9);
    return 0;
}

QByteArray ReadAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The same JPEG but for the JFIF density (unit and both densities, bytes 13 to 17 of the file).
bool SameButDensity(QByteArray a, QByteArray b)
{
    if (a.size() != b.size() || a.size() < 20 || !a.startsWith("\xFF\xD8\xFF\xE0") || a.mid(6, 5) != QByteArray("JFIF\0", 5))
        return false;
    for (int i = 13; i <= 17; ++i)
        a[i] = b[i] = 0;
    return a == b;
}

// One tool's figures over the rounds.
struct TRow {
    const char* Name;
    std::vector<double> Wall, Work, Cpu;
    long PeakKb = 0;

    void Add(const TRun& run, double workWithoutStartUp)
    {
        Wall.push_back(run.Seconds);
        Cpu.push_back(run.CpuSeconds);
        Work.push_back(workWithoutStartUp);
        PeakKb = std::max(PeakKb, run.MaxRssKb);
    }
};

void PrintRows(const char* title, const std::vector<TRow>& rows)
{
    std::printf("\n%s\n%-36s %8s %10s %8s %8s %8s %15s\n", title, "tool", "wall s", "start-up s", "work s", "cpu s",
                "peak MB", "ours faster by");
    const double ours = MedianOf(rows[0].Work);
    for (const TRow& r : rows) {
        const double work = MedianOf(r.Work);
        std::printf("%-36s %8.3f %10.3f %8.3f %8.3f %8.1f %14.2fx\n", r.Name, MedianOf(r.Wall), MedianOf(r.Wall) - work,
                    work, MedianOf(r.Cpu), r.PeakKb / 1024.0, ours > 0 ? work / ours : 0);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("--encode-batch"))
        return EncodeBatch(args.mid(2));
    if (args.size() >= 3 && args[1] == QLatin1String("--decode-batch"))
        return DecodeBatch(args.mid(2));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("JPEG encoding and decoding next to cjpeg, djpeg and libvips"));
    parser.addHelpOption();
    AddSizeOptions(parser, 3);
    parser.addOption({QStringLiteral("count"), QStringLiteral("Pictures per batch (12)."), QStringLiteral("n"), QStringLiteral("12")});
    parser.addOption({QStringLiteral("dir"), QStringLiteral("Folder for the files (the system's temporary folder: on disk, so "
                                                            "that the flush to disk is paid)."),
                      QStringLiteral("folder"), QDir::tempPath()});
    parser.process(app);
    const TBenchSize size = SizeOptions(parser);
    const int count = std::clamp(parser.value(QStringLiteral("count")).toInt(), 1, 100);
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    const QString sync = QStandardPaths::findExecutable(QStringLiteral("sync"));
    if (cjpeg.isEmpty() || djpeg.isEmpty() || sync.isEmpty()) {
        std::fprintf(stderr, "cjpeg and djpeg (libjpeg-turbo-progs) and sync (coreutils) are needed\n");
        return 1;
    }
    QTemporaryDir work(parser.value(QStringLiteral("dir")) + QStringLiteral("/brs_bench_jpeg-XXXXXX"));
    const QDir dir(work.path());
    for (const char* sub : {"ours", "cjpeg", "synced", "tiny"})
        dir.mkpath(QString::fromLatin1(sub));
    const QString self = QCoreApplication::applicationFilePath();
    const QString log = dir.filePath(QStringLiteral("run.log"));
    const QStringList ppms = NumberedFiles(dir, QStringLiteral("photo"), QStringLiteral("ppm"), count);
    for (int i = 0; i < count; ++i)
        if (!WritePhotoPpm(ppms[i], size.Width, size.Height, i + 1))
            qFatal("cannot write %s", qPrintable(ppms[i]));
    const QString tinyPpm = dir.filePath(QStringLiteral("tiny/tiny.ppm"));
    const QString tinyJpg = dir.filePath(QStringLiteral("tiny/tiny.jpg"));
    WritePhotoPpm(tinyPpm, 16, 16, 1);
    auto outputsIn = [&](const QString& sub) {
        QStringList files;
        for (const QString& p : ppms)
            files << dir.filePath(sub + QLatin1Char('/') + QFileInfo(p).completeBaseName() + QStringLiteral(".jpg"));
        return files;
    };
    const QStringList ourJpgs = outputsIn(QStringLiteral("ours")), cjpegJpgs = outputsIn(QStringLiteral("cjpeg")),
                      syncedJpgs = outputsIn(QStringLiteral("synced"));
    const QString q = QString::number(CQuality);
    auto cjpegLoop = [&](const QStringList& outs, bool flush) {
        QList<QStringList> commands;
        for (int i = 0; i < count; ++i) {
            commands << QStringList{cjpeg, QStringLiteral("-quality"), q, QStringLiteral("-outfile"), outs[i], ppms[i]};
            if (flush)
                commands << QStringList{sync, QStringLiteral("--data"), outs[i]};
        }
        return commands;
    };
    auto djpegLoop = [&](const QStringList& ins) {
        QList<QStringList> commands;
        for (const QString& in : ins)
            commands << QStringList{djpeg, QStringLiteral("-outfile"), QStringLiteral("/dev/null"), in};
        return commands;
    };
    const QStringList encodeOurs = QStringList{self, QStringLiteral("--encode-batch"), q, dir.filePath(QStringLiteral("ours"))} + ppms;
    const QStringList decodeOurs = QStringList{self, QStringLiteral("--decode-batch")} + cjpegJpgs;
    const QStringList decodeVips = QStringList{VipsWorker(), QStringLiteral("decode")} + cjpegJpgs;

    // Warm-up round and the check that both encoders did the same work.
    auto check = [](const TRun& run, const char* what) {
        if (!run.Ok)
            qFatal("%s failed: %s", what, qPrintable(run.Error));
        return run;
    };
    check(RunProcess(encodeOurs, log), "our encoding");
    check(RunBatch(cjpegLoop(cjpegJpgs, false), log), "cjpeg");
    for (int i = 0; i < count; ++i)
        if (!SameButDensity(ReadAll(ourJpgs[i]), ReadAll(cjpegJpgs[i])))
            qFatal("%s and %s differ in more than the JFIF density", qPrintable(ourJpgs[i]), qPrintable(cjpegJpgs[i]));
    check(RunProcess(decodeOurs, log), "our decoding");
    check(RunProcess(decodeVips, log), "libvips decoding");
    check(RunProcess({cjpeg, QStringLiteral("-outfile"), tinyJpg, tinyPpm}, log), "cjpeg on the tiny picture");

    std::printf("%d pictures of %d x %d, quality %d (4:2:0, baseline), files in %s\n", count, size.Width, size.Height,
                CQuality, qPrintable(dir.path()));
    std::printf("our files and cjpeg's: the same bytes but for the JFIF density\n");
    PrintLoadAverage("before");
    std::vector<TRow> encode{{"Brisval, one process (flushed write)"}, {"cjpeg, a process per picture"},
                             {"cjpeg, then sync --data per file"}};
    std::vector<TRow> decode{{"Brisval, one process"}, {"djpeg, a process per picture"}, {"libvips C API, one process"}};
    std::vector<double> readPhase, savePhase;  // ours: reading the PPM files, encoding with the flushed writes
    QList<QStringList> tinyCjpeg, tinyDjpeg, tinySync;
    for (int i = 0; i < count; ++i) {
        tinyCjpeg << QStringList{cjpeg, QStringLiteral("-quality"), q, QStringLiteral("-outfile"), tinyJpg, tinyPpm};
        tinyDjpeg << QStringList{djpeg, QStringLiteral("-outfile"), QStringLiteral("/dev/null"), tinyJpg};
        tinySync << QStringList{sync, QStringLiteral("--data"), tinyJpg};
    }
    for (int r = 0; r < size.Repeats; ++r) {
        // Start-up of the process-per-picture tools, in the same round as their work.
        const TRun c0 = check(RunBatch(tinyCjpeg, log), "cjpeg");
        const TRun d0 = check(RunBatch(tinyDjpeg, log), "djpeg");
        const TRun s0 = check(RunBatch(tinySync, log), "sync");
        const TRun e = check(RunProcess(encodeOurs, log), "our encoding");
        encode[0].Add(e, e.WorkSeconds);
        for (const QString& line : e.Output.split(QLatin1Char('\n')))
            if (line.startsWith(QLatin1String("phases "))) {
                readPhase.push_back(line.section(QLatin1Char(' '), 1, 1).toDouble());
                savePhase.push_back(line.section(QLatin1Char(' '), 2, 2).toDouble());
            }
        const TRun c = check(RunBatch(cjpegLoop(cjpegJpgs, false), log), "cjpeg");
        encode[1].Add(c, c.Seconds - c0.Seconds);
        const TRun cs = check(RunBatch(cjpegLoop(syncedJpgs, true), log), "cjpeg and sync");
        encode[2].Add(cs, cs.Seconds - c0.Seconds - s0.Seconds);
        const TRun d = check(RunProcess(decodeOurs, log), "our decoding");
        decode[0].Add(d, d.WorkSeconds);
        const TRun dj = check(RunBatch(djpegLoop(cjpegJpgs), log), "djpeg");
        decode[1].Add(dj, dj.Seconds - d0.Seconds);
        const TRun v = check(RunProcess(decodeVips, log), "libvips decoding");
        decode[2].Add(v, v.WorkSeconds);
    }
    PrintLoadAverage("after");
    char title[200];
    std::snprintf(title, sizeof title, "Encoding %d PPM files to JPEG files, median of %d rounds in turns", count, size.Repeats);
    PrintRows(title, encode);
    std::printf("ours: %.3f s reading the PPM files, %.3f s encoding and writing (median)\n", MedianOf(readPhase),
                MedianOf(savePhase));
    std::snprintf(title, sizeof title, "Decoding %d JPEG files to memory, median of %d rounds in turns", count, size.Repeats);
    PrintRows(title, decode);
    PrintSummary("JPEG encode, PPM files to flushed JPEG files on disk", "cjpeg per picture, then sync --data per file, start-up off",
                 MedianOf(encode[0].Work), MedianOf(encode[2].Work), "s");
    PrintSummary("JPEG encode, PPM files to JPEG files on disk (ours flushed)", "cjpeg per picture, its files not flushed, start-up off",
                 MedianOf(encode[0].Work), MedianOf(encode[1].Work), "s");
    PrintSummary("JPEG decode to memory", "libvips C API, one process, start-up off", MedianOf(decode[0].Work),
                 MedianOf(decode[2].Work), "s");
    PrintSummary("JPEG decode to memory", "djpeg per picture, start-up off", MedianOf(decode[0].Work),
                 MedianOf(decode[1].Work), "s");
    std::printf("\n\"ours faster by\" is the tool's work over ours (start-up left out); above 1 we are faster. \"cpu s\" is "
                "the processor time of the whole processes, start-up included.\n");
    return 0;
}
