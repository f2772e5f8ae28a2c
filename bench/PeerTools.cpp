// What the side-by-side benchmarks share; see PeerTools.h.
#include "PeerTools.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace brs::bench {

QString ScratchDirTemplate(const QString& Name)
{
    const bool shm = QFileInfo(QStringLiteral("/dev/shm")).isWritable();
    return (shm ? QStringLiteral("/dev/shm/") : QDir::tempPath() + QLatin1Char('/')) + Name + QStringLiteral("-XXXXXX");
}

TRun RunProcess(const QStringList& Argv, const QString& LogFile, const QStringList& Env)
{
    std::vector<QByteArray> env;
    for (const QString& e : Env)
        env.push_back(e.toLocal8Bit());
    std::vector<QByteArray> args;
    for (const QString& a : Argv)
        args.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray log = LogFile.toLocal8Bit();

    TRun run;
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = fork();
    if (pid < 0) {
        run.Error = QStringLiteral("fork failed");
        return run;
    }
    if (pid == 0) {
        const int fd = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        for (QByteArray& e : env)
            putenv(e.data());
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.Seconds = timer.nsecsElapsed() / 1e9;
    run.MaxRssKb = usage.ru_maxrss;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.Ok) {
        QFile f(LogFile);
        run.Error = f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
        if (run.Error.isEmpty())
            run.Error = QStringLiteral("exit status %1").arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return run;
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
            const int grain = int(seed >> 28) - 8;
            const double fx = double(x) / w, fy = double(y) / h;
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
    for (int lines = 0; lines < 3;)
        lines += f.read(1) == "\n";
    auto image = std::make_unique<TDibGraphic>();
    image->NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < h; ++y) {
        if (f.read(reinterpret_cast<char*>(image->ScanLine(y)), 3 * qint64(w)) != 3 * qint64(w))
            qFatal("%s is too short", qPrintable(FileName));
        SwapRedBlue(image->ScanLine(y), 3 * size_t(w));
    }
    return image;
}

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
    return {std::clamp(Parser.value(QStringLiteral("repeats")).toInt(), 1, 50),
            std::clamp(Parser.value(QStringLiteral("width")).toInt(), 8, 20000),
            std::clamp(Parser.value(QStringLiteral("height")).toInt(), 8, 20000)};
}

double MedianOf(std::vector<double> Times)
{
    if (Times.empty()) return 0;
    std::sort(Times.begin(), Times.end());
    return Times[Times.size() / 2];
}

}  // namespace brs::bench
