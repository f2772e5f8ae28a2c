// What the side-by-side benchmarks share; see PeerTools.h.
#include "PeerTools.h"

#include "imaging/formats/jpeg/EnJpgGr.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace brs::bench {

// Runs benchmark commands as child processes, makes the pictures they work on and turns the
// results into figures. A run goes from StartProcess, which spawns the launcher, to WaitProcess,
// which fills a TRun from the launcher's result file and the log; RunProcess does one after the
// other, while RunTogether starts all its commands before it waits for the first. WritePhotoPpm
// and ReadPhotoPpm are a pair that must be given the same size, and MakeCameraJpegs uses both. The
// text PrintWorkSeconds prints is what WaitProcess looks for in a log, so the two must change
// together.
QString ScratchDirTemplate(const QString& Name)
{
    const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    return (shm ? QStringLiteral("/dev/shm/") : QDir::tempPath() + QLatin1Char('/')) + Name + QStringLiteral("-XXXXXX");
}

namespace {

// A launcher started and not yet waited for.
struct TStarted {
    pid_t Pid = 0;
    QString Result, Log;
    TRun Run;  // Error set when it did not start
};

TStarted StartProcess(const QStringList& Argv, const QString& LogFile, const QStringList& Env)
{
    // The launcher is a small program of its own, started without copying this process (posix_spawn), so
    // the peak memory it reports for the command is the command's alone.
    TStarted started;
    started.Result = LogFile + QStringLiteral(".result");
    started.Log = LogFile;
    QStringList launch{QStringLiteral(BRS_BENCH_LAUNCHER), started.Result};
    // Env travels as launcher arguments, not through environ: launcher, result file, NAME=value
    // entries, "--", then the command. The "--" marks where the command begins.
    launch << Env << QStringLiteral("--") << Argv;
    std::vector<QByteArray> args;
    for (const QString& a : launch)
        args.push_back(a.toLocal8Bit());
    // These pointers lead into the byte arrays of args, so args is filled first and must stay
    // untouched until posix_spawn has returned.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray log = LogFile.toLocal8Bit();
    // RunBatch and TimePeer use one log name for several runs; without this a launcher that died
    // early would leave the previous run's figures to be read as its own.
    QFile::remove(started.Result);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the open above: standard error becomes a copy of the new descriptor 1, so both
    // streams share one file position and do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int spawned = posix_spawn(&started.Pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so strerror takes its result and not errno.
    if (spawned != 0)
        started.Run.Error = QStringLiteral("cannot start %1: %2").arg(launch[0], QString::fromLocal8Bit(std::strerror(spawned)));
    return started;
}

TRun WaitProcess(TStarted& Started)
{
    // Without a started child there is no valid Pid, and waitpid with 0 would wait for some other
    // child of the process group.
    if (!Started.Run.Error.isEmpty())
        return Started.Run;
    TRun& run = Started.Run;
    int status = 0;
    while (waitpid(Started.Pid, &status, 0) < 0 && errno == EINTR) {
    }
    QFile r(Started.Result);
    // Stays -1, and so counts as a failure, when the launcher itself fails or its result file is
    // missing or does not have four fields.
    int code = -1;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && r.open(QIODevice::ReadOnly)) {
        // The fields are exit code, wall seconds, peak memory in KB and processor seconds: "0 1.25
        // 20480 1.10" gives Ok, 1.25 s, 20480 KB and 1.10 s.
        const QList<QByteArray> fields = r.readAll().simplified().split(' ');
        if (fields.size() == 4) {
            code = fields[0].toInt();
            run.Seconds = fields[1].toDouble();
            run.MaxRssKb = fields[2].toLong();
            run.CpuSeconds = fields[3].toDouble();
        }
    }
    QFile f(Started.Log);
    const QString output = f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
    // The prefix with its space is 13 characters, hence mid(13). If several lines match, the last
    // one counts; if none does, WorkSeconds keeps its -1.
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("work-seconds ")))
            run.WorkSeconds = line.mid(13).toDouble();
    run.Output = output;
    run.Ok = code == 0;
    if (!run.Ok) {
        run.Error = output;
        if (run.Error.isEmpty())
            run.Error = QStringLiteral("exit status %1").arg(code);
    }
    return run;
}

}  // namespace

TRun RunProcess(const QStringList& Argv, const QString& LogFile, const QStringList& Env)
{
    TStarted started = StartProcess(Argv, LogFile, Env);
    return WaitProcess(started);
}

// Each command gets its own index in the log name, which also keeps the result files apart. All
// children are waited for even after a failure, and Error is that of the first failed command in
// list order, not in time.
TRun RunTogether(const QList<QStringList>& Commands, const QString& LogFile, const QStringList& Env)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<TStarted> started;
    for (int i = 0; i < Commands.size(); ++i)
        started.push_back(StartProcess(Commands[i], LogFile + QLatin1Char('.') + QString::number(i), Env));
    TRun total;
    total.Ok = true;
    for (TStarted& one : started) {
        const TRun run = WaitProcess(one);
        total.CpuSeconds += run.CpuSeconds;
        // The single peaks need not fall at the same moment, so the sum is an upper bound of what
        // the processes held together.
        total.MaxRssKb += run.MaxRssKb;
        total.WorkSeconds = std::max(total.WorkSeconds, run.WorkSeconds);
        total.Output += run.Output + QLatin1Char('\n');
        if (!run.Ok && total.Ok) {
            total.Ok = false;
            total.Error = run.Error;
        }
    }
    // Measured here and not taken from the launchers, so it includes starting them and reading
    // their results.
    total.Seconds = timer.nsecsElapsed() / 1e9;
    return total;
}

// All commands write to the same LogFile, so only the last one's output remains there. Output and
// WorkSeconds of the total keep their defaults; a failed command's time is still in the sums.
TRun RunBatch(const QList<QStringList>& Commands, const QString& LogFile, const QStringList& Env)
{
    TRun total;
    total.Ok = true;
    for (const QStringList& command : Commands) {
        const TRun run = RunProcess(command, LogFile, Env);
        total.Seconds += run.Seconds;
        total.CpuSeconds += run.CpuSeconds;
        total.MaxRssKb = std::max(total.MaxRssKb, run.MaxRssKb);
        if (!run.Ok) {
            total.Ok = false;
            total.Error = run.Error;
            break;
        }
    }
    return total;
}

QList<QStringList> SplitShares(const QStringList& Files, int Count)
{
    // At least one share and no more shares than files: 3 files with Count 8 give 3 shares, and no
    // files give a single empty one. Ten files in 4 shares are dealt as 0 4 8, 1 5 9, 2 6 and 3 7.
    QList<QStringList> shares(std::clamp(Count, 1, int(std::max<qsizetype>(1, Files.size()))));
    for (int i = 0; i < Files.size(); ++i)
        shares[i % shares.size()] << Files[i];
    return shares;
}

QString VipsWorker()
{
    return QStringLiteral(BRS_BENCH_VIPS);
}

QString ImageMagickTool(const QString& Which)
{
    for (const QString& name : {Which + QStringLiteral("-im6.q16"), Which}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}

QStringList NumberedFiles(const QDir& Dir, const QString& Stem, const QString& Suffix, int Count)
{
    QStringList files;
    // Two digits are a minimum width: index 7 becomes 07, index 100 stays 100.
    for (int i = 1; i <= Count; ++i)
        files << Dir.filePath(QStringLiteral("%1%2.%3").arg(Stem).arg(i, 2, 10, QLatin1Char('0')).arg(Suffix));
    return files;
}

void PrintLoadAverage(const char* When)
{
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray text = load.open(QIODevice::ReadOnly) ? load.readAll().trimmed() : QByteArray("?");
    std::printf("load average %s: %s\n", When, text.constData());
    std::fflush(stdout);
}

double LoadAverageNow()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    if (!load.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    // An empty read yields an empty first field, which fails to convert and so ends as -1 too.
    const double value = load.readAll().split(' ').value(0).toDouble(&ok);
    return ok ? value : -1;
}

void PrintWorkSeconds(double Seconds)
{
    std::printf("work-seconds %.6f\n", Seconds);
    std::fflush(stdout);
}

bool WritePhotoPpm(const QString& FileName, int w, int h, int Seed)
{
    QFile f(FileName);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("P6\n%1 %2\n255\n").arg(w).arg(h).toLatin1());
    QByteArray row(w * 3, '\0');
    uint32_t seed = 2654435761u * uint32_t(Seed + 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so grain runs from -8 to 7. The high bits are used
            // because the low bits of such a generator repeat after short periods.
            const int grain = int(seed >> 28) - 8;
            const double fx = double(x) / w, fy = double(y) / h;
            // A checkerboard of tiles 250 pixels high and 300 + 40 * Seed wide, 740 for seed 11.
            // It moves green by 30 up or down, a step of 60 at each tile border.
            const bool edge = ((x / (300 + 40 * Seed)) + (y / 250)) % 2 == 0;
            row[3 * x] = char(std::clamp(int(40 + 200 * fx * fy) + grain, 0, 255));
            row[3 * x + 1] = char(std::clamp(int(60 + 150 * fy) + (edge ? 30 : -30) + grain, 0, 255));
            row[3 * x + 2] = char(std::clamp(int(120 + 100 * std::sin(fx * (7 + Seed) + fy * 3)) + grain, 0, 255));
        }
        f.write(row);
    }
    return f.error() == QFile::NoError;
}

std::unique_ptr<TDibGraphic> ReadPhotoPpm(const QString& FileName, int w, int h)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(FileName));
    // Skips the three header lines without reading the size from them, so a w that differs from
    // the file's would shift every row after the first.
    for (int lines = 0; lines < 3;)
        lines += f.read(1) == "\n";
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < h; ++y) {
        if (f.read(reinterpret_cast<char*>(image->ScanLine(y)), 3 * qint64(w)) != 3 * qint64(w))
            qFatal("%s is too short", qPrintable(FileName));
        // A PPM pixel has red first; the scan line wants the first and third byte of each pixel
        // exchanged.
        SwapRedBlue(image->ScanLine(y), 3 * size_t(w));
    }
    return image;
}

// The minimum is the run least disturbed by other load. One failed run makes the whole result -1;
// Repeats must be at least 1, or the starting value comes back.
double TimePeer(const QStringList& Command, const QDir& Dir, int Repeats)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < Repeats; ++i) {
        const TRun run = RunProcess(Command, Dir.filePath(QStringLiteral("peer.log")));
        if (!run.Ok) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(Command.join(QLatin1Char(' '))), qPrintable(run.Error));
            return -1;
        }
        best = std::min(best, run.Seconds);
    }
    return best;
}

void AddSizeOptions(QCommandLineParser& Parser, int DefaultRepeats)
{
    const QString repeats = QString::number(DefaultRepeats);
    Parser.addOption({QStringLiteral("repeats"), QStringLiteral("Runs per figure (%1).").arg(repeats), QStringLiteral("n"), repeats});
    Parser.addOption({QStringLiteral("width"), QStringLiteral("Image width (4000)."), QStringLiteral("px"), QStringLiteral("4000")});
    Parser.addOption({QStringLiteral("height"), QStringLiteral("Image height (3000)."), QStringLiteral("px"), QStringLiteral("3000")});
}

TBenchSize SizeOptions(const QCommandLineParser& Parser)
{
    // Text that is not a number converts to 0 and is raised to the lower bound, so a width of
    // "abc" becomes 8.
    return {std::clamp(Parser.value(QStringLiteral("repeats")).toInt(), 1, 50),
            std::clamp(Parser.value(QStringLiteral("width")).toInt(), 8, 20000),
            std::clamp(Parser.value(QStringLiteral("height")).toInt(), 8, 20000)};
}

// Takes a copy, so sorting leaves the caller's order alone. For 3, 1, 4, 2 the element at index 2
// of the sorted times is 3.
double MedianOf(std::vector<double> Times)
{
    if (Times.empty()) return 0;
    std::sort(Times.begin(), Times.end());
    return Times[Times.size() / 2];
}

double Psnr(const TDibGraphic& a, const TDibGraphic& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.IsEmpty())
        return 0;
    double sum = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) {
            const TRgb p = a.GetRGB(x, y), q = b.GetRGB(x, y);
            const double d[3] = {double(p.Red) - q.Red, double(p.Green) - q.Green, double(p.Blue) - q.Blue};
            sum += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        }
    // The mean is over all three colour values of each pixel. If every value is off by 1 it is 1,
    // which gives about 48.1 dB; 0 is handled apart because it cannot be divided by.
    const double mse = sum / (3.0 * a.Width() * a.Height());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::unique_ptr<TDibGraphic> DecodeJpeg(const QString& FileName)
{
    auto g = std::make_unique<TJpegGraphic>();
    try {
        g->LoadFromFile(FileName);
    } catch (const std::exception&) {
        // Drops whatever a failed load left behind, so that Psnr sees an empty picture and returns
        // 0.
        g->Clear();
    }
    return g;
}

bool MakeCameraJpegs(const QDir& Scratch, const QStringList& Files, const QString& Tiny, int w, int h,
                     const QString& Exiftool, bool Progressive)
{
    const QString ppm = Scratch.filePath(QStringLiteral("photo.ppm"));
    // Every picture passes through the same scratch PPM, which the next call overwrites, so the
    // calls cannot run in parallel. A PPM that cannot be written ends the program.
    auto makeJpeg = [&](const QString& out, int width, int height, int seed, bool progressive) {
        if (!WritePhotoPpm(ppm, width, height, seed))
            qFatal("cannot write %s", qPrintable(ppm));
        TJpegGraphic jpeg;
        jpeg.Assign(ReadPhotoPpm(ppm, width, height).get());
        jpeg.SetSaveQuality(92);
        jpeg.SetSaveProgressive(progressive);
        jpeg.SaveToFile(out);
    };
    for (int i = 0; i < Files.size(); ++i)
        makeJpeg(Files[i], w, h, 11 + i, Progressive);
    makeJpeg(Tiny, 16, 16, 1, false);
    QFile::remove(ppm);
    // One exiftool run tags all files. The arguments reach it without a shell, so values with
    // spaces need no quotes, and -overwrite_original keeps it from leaving backup copies beside
    // the files.
    const TRun tagged = RunProcess(QStringList{Exiftool, QStringLiteral("-overwrite_original"), QStringLiteral("-EXIF:Make=Velkin"),
                                               QStringLiteral("-EXIF:Model=Bench Camera 12"),
                                               QStringLiteral("-EXIF:DateTimeOriginal=2026:12:14 10:00:00"),
                                               QStringLiteral("-EXIF:ExposureTime=1/125"), QStringLiteral("-EXIF:FNumber=5.6"),
                                               QStringLiteral("-EXIF:ISO=200")} + Files + QStringList{Tiny},
                                   Scratch.filePath(QStringLiteral("exiftool.log")));
    if (!tagged.Ok)
        std::fprintf(stderr, "exiftool failed: %s\n", qPrintable(tagged.Error));
    return tagged.Ok;
}

}  // namespace brs::bench
