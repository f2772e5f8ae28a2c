// Renaming camera JPEGs by a macro mask: "%yyyy%mm%dd_%hh%nn%ss_%exif:Model_%FileNumber" expanded by the
// record's ParseMask (one metadata document per file) and the file renamed, next to one
// `exiv2 -r "%Y%m%d_%H%M%S_:basename:" mv` run and one exiftool "-FileName<..." run over copies of the same
// files. The peers' times include their start-up; each run works on fresh copies.
//
//   brs_bench_macro_rename [--count N] [--repeats R]
#include "CameraJpegs.h"

#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Macros.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <stdio.h>

using namespace brs;

namespace {

const QString Mask = QStringLiteral("%yyyy%mm%dd_%hh%nn%ss_%exif:Model_%FileNumber");

// Fresh copies of the files in a new folder below Root.
QStringList FreshCopies(const QStringList& Files, const QString& Root, int Run)
{
    const QString dir = QDir(Root).filePath(QStringLiteral("run%1").arg(Run));
    QDir().mkpath(dir);
    return bench::CopiesOf(Files.first(), dir, static_cast<int>(Files.size()));
}

// Kept out of line so that a profiler can count this loop alone (valgrind --toggle-collect='*OurRun*').
__attribute__((noinline)) double OurRun(const QStringList& Files)
{
    QElapsedTimer timer;
    timer.start();
    int renamed = 0;
    for (const QString& file : Files) {
        TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
        item->FileName = file;
        const QString name = item->ParseMask(Mask, nullptr, 1, 0, nullptr, nullptr, true);
        // One system call that never replaces an existing file.
        const QByteArray from = QFile::encodeName(file);
        const QByteArray to = QFile::encodeName(QDir(QFileInfo(file).path()).filePath(name + QLatin1String(".jpg")));
        renamed += renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0;
    }
    const double ms = timer.nsecsElapsed() / 1e6;
    if (renamed != Files.size()) std::printf("only %d of %lld files renamed\n", renamed, static_cast<long long>(Files.size()));
    return ms;
}

double ToolRun(const QString& Tool, const QStringList& Arguments)
{
    const QString program = QStandardPaths::findExecutable(Tool);
    if (program.isEmpty()) return -1;
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, Arguments);
    if (!process.waitForFinished(600000) || process.exitStatus() != QProcess::NormalExit) return -1;
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto [count, repeats] = bench::CameraBenchOptions(app);
    InstallModelMacros();
    QTemporaryDir dir;
    QDir().mkpath(QDir(dir.path()).filePath(QStringLiteral("base")));
    const QStringList files = bench::MakeCameraJpegs(QDir(dir.path()).filePath(QStringLiteral("base")), count);
    if (files.isEmpty()) return 1;
    // Wall time and processor time (user and system) of each, the best of the runs: the processor time moves
    // far less with the machine's load.
    double ours = 1e300, exiv2 = 1e300, exiftool = 1e300;
    double oursCpu = 1e300, exiv2Cpu = 1e300, exiftoolCpu = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const QStringList forUs = FreshCopies(files, dir.path(), 3 * r);
        double cpu = bench::ProcessorMs(RUSAGE_SELF);
        ours = std::min(ours, OurRun(forUs));
        oursCpu = std::min(oursCpu, bench::ProcessorMs(RUSAGE_SELF) - cpu);
        const QStringList forExiv2 = FreshCopies(files, dir.path(), 3 * r + 1);
        cpu = bench::ProcessorMs(RUSAGE_CHILDREN);
        const double e = ToolRun(QStringLiteral("exiv2"),
                                 QStringList{QStringLiteral("-r"), QStringLiteral("%Y%m%d_%H%M%S_:basename:"), QStringLiteral("mv")} + forExiv2);
        exiv2Cpu = std::min(exiv2Cpu, bench::ProcessorMs(RUSAGE_CHILDREN) - cpu);
        const QStringList forExiftool = FreshCopies(files, dir.path(), 3 * r + 2);
        cpu = bench::ProcessorMs(RUSAGE_CHILDREN);
        const double x = ToolRun(QStringLiteral("exiftool"),
                                 {QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("%Y%m%d_%H%M%S"),
                                  QStringLiteral("-FileName<${DateTimeOriginal}_${Model}_%f.%e"),
                                  QFileInfo(forExiftool.first()).path()});
        exiftoolCpu = std::min(exiftoolCpu, bench::ProcessorMs(RUSAGE_CHILDREN) - cpu);
        if (e < 0 || x < 0) {
            std::printf("exiv2 or exiftool is missing or failed\n");
            return 1;
        }
        exiv2 = std::min(exiv2, e);
        exiftool = std::min(exiftool, x);
    }
    std::printf("%d camera JPEGs renamed by \"%s\", best of %d runs\n", count, qPrintable(Mask), repeats);
    std::printf("%-44s %10s %12s %12s\n", "", "total ms", "us per file", "processor ms");
    std::printf("%-44s %10.1f %12.1f %12.1f\n", "ParseMask + rename", ours, 1000 * ours / count, oursCpu);
    std::printf("%-44s %10.1f %12.1f %12.1f\n", "exiv2 -r ... mv (one process)", exiv2, 1000 * exiv2 / count, exiv2Cpu);
    std::printf("%-44s %10.1f %12.1f %12.1f\n", "exiftool -FileName<... (one process)", exiftool,
                1000 * exiftool / count, exiftoolCpu);
    std::printf("ratio exiv2 / ours: %.2f wall, %.2f processor; exiftool / ours: %.2f wall, %.2f processor\n",
                exiv2 / ours, exiv2Cpu / oursCpu, exiftool / ours, exiftoolCpu / oursCpu);
    return 0;
}
