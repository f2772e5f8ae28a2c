// Generated camera JPEGs for the metadata benchmarks (see CameraJpegs.h).
#include "CameraJpegs.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <sys/resource.h>

namespace brs::bench {

// Looks the program up on the path first, so a missing tool is reported by name. A tool that is
// found but cannot be started makes waitForFinished return false.
bool RunTool(const QString& program, const QStringList& arguments, QProcess::ProcessChannelMode mode)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) {
        std::fprintf(stderr, "%s is missing\n", qPrintable(program));
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(mode);
    // In merged mode the error output follows the standard output, so this one redirection
    // silences both. In the other modes the output stays with the process object and goes when it
    // does.
    if (mode == QProcess::MergedChannels) p.setStandardOutputFile(QProcess::nullDevice());
    p.start(exe, arguments);
    // The wait has no time limit. Only the way the process ended is looked at, so a tool that
    // exits normally with a nonzero code still gives true.
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit;
}

// One camera JPEG of the size with EXIF, GPS, a thumbnail, IPTC and XMP.
QString MakeLargeCameraJpeg(const QString& dir, int width, int height)
{
    const QString base = dir + QStringLiteral("/base.jpg");
    const QString thumb = dir + QStringLiteral("/thumb.jpg");
    // The order matters: exiftool writes its tags into base.jpg in place and reads thumb.jpg for
    // the thumbnail, so both pictures must exist before it runs. The || chain stops at the first
    // tool that fails. The # after Orientation makes exiftool take 6 as the stored number rather
    // than as a description.
    if (!RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("%1x%2").arg(width).arg(height),
                                         QStringLiteral("plasma:"), QStringLiteral("-quality"), QStringLiteral("90"), base}) ||
        !RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("160x120"), QStringLiteral("xc:gray"), thumb}) ||
        !RunTool(QStringLiteral("exiftool"),
             {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Canon"),
              QStringLiteral("-Model=Canon EOS 10D"), QStringLiteral("-Orientation#=6"),
              QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"), QStringLiteral("-ExposureTime=0.004"),
              QStringLiteral("-FNumber=2.8"), QStringLiteral("-ISO=200"), QStringLiteral("-GPSLatitude=48.5"),
              QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=9.25"), QStringLiteral("-GPSLongitudeRef=E"),
              QStringLiteral("-ThumbnailImage<=") + thumb, QStringLiteral("-IPTC:Keywords=harbour"),
              QStringLiteral("-IPTC:Headline=Evening"), QStringLiteral("-XMP-dc:Title=Evening"), base}))
        return {};
    return base;
}

// Builds one tagged picture and multiplies it by file copy, so the tools run three times whatever
// the count. base.jpg and thumb.jpg stay in the same folder beside the copies but are not in the
// returned list.
QStringList MakeCameraJpegs(const QString& dir, int count)
{
    const QString base = dir + QStringLiteral("/base.jpg");
    const QString thumb = dir + QStringLiteral("/thumb.jpg");
    if (!RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"), QStringLiteral("plasma:"), base}) ||
        !RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("160x120"), QStringLiteral("xc:gray"), thumb}) ||
        !RunTool(QStringLiteral("exiftool"),
             {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Canon"),
              QStringLiteral("-Model=Canon EOS 10D"), QStringLiteral("-Orientation#=6"),
              QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"), QStringLiteral("-ExposureTime=0.004"),
              QStringLiteral("-FNumber=2.8"), QStringLiteral("-ISO=200"), QStringLiteral("-FocalLength=50"),
              QStringLiteral("-GPSLatitude=48.5"), QStringLiteral("-GPSLatitudeRef=N"),
              QStringLiteral("-GPSLongitude=9.25"), QStringLiteral("-GPSLongitudeRef=E"),
              QStringLiteral("-UserComment=Benchmark"), QStringLiteral("-InteropIndex=R98"),
              QStringLiteral("-ThumbnailImage<=") + thumb, QStringLiteral("-IPTC:Keywords=harbour"),
              QStringLiteral("-IPTC:Keywords=boats"), QStringLiteral("-IPTC:Headline=Evening"),
              QStringLiteral("-XMP-dc:Title=Evening"), base}))
    {
        std::fprintf(stderr, "the files could not be made (ImageMagick and exiftool are needed)\n");
        return {};
    }
    return CopiesOf(base, dir, count);
}

QStringList CopiesOf(const QString& Base, const QString& Dir, int Count)
{
    QDir().mkpath(Dir);
    QStringList files;
    for (int i = 0; i < Count; ++i) {
        // Four digits are a minimum, not a limit: 7 gives IMG_0007.jpg and 12345 gives
        // IMG_12345.jpg.
        const QString name = QStringLiteral("%1/IMG_%2.jpg").arg(Dir).arg(i, 4, 10, QLatin1Char('0'));
        // QFile::copy does not overwrite, so a name already present in Dir ends the call with an
        // empty list. Copies made before that stay on disk.
        if (!QFile::copy(Base, name)) return {};
        files << name;
    }
    return files;
}

TCameraBenchOptions CameraBenchOptions(const QCoreApplication& App)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("count"), QStringLiteral("Files."), QStringLiteral("N"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("Passes; the best counts."), QStringLiteral("R"), QStringLiteral("3")});
    parser.addHelpOption();
    // Ends the program itself on --help or an unknown option, so the values below are read only
    // from a valid command line.
    parser.process(App);
    // toInt gives 0 for text that is no number, so both "abc" and "-5" become 1 here.
    return {std::max(1, parser.value(QStringLiteral("count")).toInt()),
            std::max(1, parser.value(QStringLiteral("repeats")).toInt())};
}

TLargeJpegBenchOptions LargeJpegBenchOptions(const QCoreApplication& App)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("count"), QStringLiteral("Files to change."), QStringLiteral("N"), QStringLiteral("200")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Picture width."), QStringLiteral("W"), QStringLiteral("4000")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("Picture height."), QStringLiteral("H"), QStringLiteral("3000")});
    parser.addHelpOption();
    parser.process(App);
    // The count is kept at 1 or more, which also keeps a time per file, as in PrintWriterRow, from
    // dividing by zero.
    return {std::max(1, parser.value(QStringLiteral("count")).toInt()), parser.value(QStringLiteral("width")).toInt(),
            parser.value(QStringLiteral("height")).toInt()};
}

QString LargeCameraJpeg(const QString& Dir, const TLargeJpegBenchOptions& Options)
{
    const QString base = MakeLargeCameraJpeg(Dir, Options.Width, Options.Height);
    if (base.isEmpty()) std::fprintf(stderr, "the files could not be made (ImageMagick and exiftool are needed)\n");
    return base;
}

void PrintWriterRow(const char* Name, double Ms, int Count)
{
    // Zero is still a measured time; only negative values mean failure. For example, 500 ms over
    // 200 files prints 500.0 and 2.50.
    if (Ms >= 0) std::printf("%-52s %10.1f %12.2f\n", Name, Ms, Ms / Count);
    else std::printf("%-52s missing or failed\n", Name);
}

// Time does its own measuring, so making and removing the copies is not in the result unless Time
// counts it.
double TimeOnCopies(const QString& Base, const QString& Folder, int Count,
                    const std::function<double(const QStringList&)>& Time)
{
    const QStringList files = CopiesOf(Base, Folder, Count);
    const double ms = files.isEmpty() ? -1 : Time(files);
    // Removes the whole folder with whatever else is in it, also after a failed copy, to clear a
    // partial set. Folder must therefore not be the one that holds Base, or the next call would
    // have nothing to copy.
    QDir(Folder).removeRecursively();
    return ms;
}

double BestToolMs(const QString& Program, const QStringList& Arguments, int Repeats)
{
    double best = 1e300;
    for (int r = 0; r < Repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        // One failed run discards the times already taken. Each time includes the path look-up and
        // the start of the process.
        if (!RunTool(Program, Arguments)) return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// The figures add up from the start of the process, so the cost of one piece of work is the
// difference between two calls. With several threads busy it can exceed the wall time.
double ProcessorMs(int Who)
{
    rusage usage {};
    getrusage(Who, &usage);
    // Seconds and microseconds both become milliseconds: 1 s and 250000 us give 1250.
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void InTurns(int Round, const std::function<void()>& Peer, const std::function<void()>& Ours)
{
    // Changing who goes first keeps a warm cache or a drifting machine load from favouring the
    // same side each time. An even number of consecutive rounds gives both sides the first place
    // equally often.
    if (Round % 2 == 0) {
        Peer();
        Ours();
    } else {
        Ours();
        Peer();
    }
}

}  // namespace brs::bench
