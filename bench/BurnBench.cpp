// A design of generated files (2 GB by default) burned to a file pseudo-drive through the burning frame's
// BurnDisc (the frame answers its own question through a scripted dialog service), from the call until
// OnWriteDone, next to `xorriso -outdev stdio:<file> -joliet on -map <dir> /` writing the same files with
// Rock Ridge and Joliet (its start-up, `xorriso -version`, printed apart and taken off). Both write to the
// same file system; the image files are removed between runs. Target: at most 1.05 x xorriso's time.
// Usage: brs_bench_burn [megabytes=2048] [repeats=3] [folder]
#include "shell/ufFileBurner.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_Transfer.h"
#include "OffscreenSettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::time_point Since) { return std::chrono::duration<double, std::milli>(Clock::now() - Since).count(); }

// Files of 32 MB (the last one smaller) in folders of eight, with content that differs per file.
void MakeFiles(const QString& Root, int64_t Bytes)
{
    const int64_t fileSize = 32 * 1048576;
    QByteArray block(1048576, '\0');
    for (int64_t n = 0, written = 0; written < Bytes; ++n) {
        const QString dir = QStringLiteral("%1/set%2").arg(Root).arg(n / 8);
        QDir().mkpath(dir);
        QFile file(QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(n, 4, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly)) std::exit(2);
        const int64_t size = std::min(fileSize, Bytes - written);
        for (int64_t left = size, b = 0; left > 0; left -= block.size(), ++b) {
            for (int i = 0; i < block.size(); i += 4096) block[i] = char(n * 7 + b + i / 4096);
            file.write(block.constData(), std::min<int64_t>(left, block.size()));
        }
        written += size;
    }
}

double RunProcess(const QString& Program, const QStringList& Arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const auto start = Clock::now();
    process.start(Program, Arguments);
    if (!process.waitForStarted(10000)) {
        std::fprintf(stderr, "%s is missing\n", qPrintable(Program));
        std::exit(2);
    }
    process.waitForFinished(-1);
    const double ms = Ms(start);
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(Program), process.readAllStandardError().constData());
        std::exit(2);
    }
    return ms;
}

// One burn of the design through the frame; its time in ms.
double BurnThroughFrame(const QString& Source, const QString& Drive, int64_t MediumSize)
{
    QFile::remove(Drive);
    brs::TDiscBurner::ClearPseudoDrives();
    brs::TDiscBurner::AddPseudoDrive(Drive, MediumSize);
    brs::TScriptedMessageDialogs dialogs;
    brs::TMessageDialogsScope scope(&dialogs);
    brs::TfraFileBurner frame;
    frame.LoadDevices();
    for (const QString& set : QDir(Source).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString& file : QDir(Source + QLatin1Char('/') + set).entryList(QDir::Files, QDir::Name))
            frame.AddFile(set, Source + QLatin1Char('/') + set + QLatin1Char('/') + file, QString());
    frame.RebuildFolderTree();
    dialogs.Press(brs::mbYes);
    const auto start = Clock::now();
    frame.BurnDisc(1);
    while (frame.mcdb->Writing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double ms = Ms(start);
    if (!frame.BurnFiles()->HasBurnedFiles() || frame.BurnFiles()->HasUnburnedFiles()) {
        std::fprintf(stderr, "the frame did not burn the design\n");
        for (const auto& r : dialogs.Requests) std::fprintf(stderr, "  %s\n", qPrintable(r.Message));
        std::exit(2);
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    brs::bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    const int64_t megabytes = argc > 1 ? std::atoll(argv[1]) : 2048;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
    QTemporaryDir dir(argc > 3 ? QString::fromLocal8Bit(argv[3]) + QStringLiteral("/burnbench-XXXXXX")
                               : QDir::tempPath() + QStringLiteral("/burnbench-XXXXXX"));
    const QString xorriso = QStandardPaths::findExecutable(QStringLiteral("xorriso"));
    if (xorriso.isEmpty()) {
        std::fprintf(stderr, "xorriso is missing\n");
        return 2;
    }
    const QString source = dir.filePath(QStringLiteral("src"));
    std::printf("making %lld MB of files...\n", static_cast<long long>(megabytes));
    MakeFiles(source, megabytes * 1048576);
    const int64_t medium = (megabytes + megabytes / 10 + 16) * 1048576;
    const QString ours = dir.filePath(QStringLiteral("ours.iso"));
    const QString theirs = dir.filePath(QStringLiteral("xorriso.iso"));

    double startup = 1e12;
    for (int r = 0; r < repeats; ++r) startup = std::min(startup, RunProcess(xorriso, {QStringLiteral("-version")}));
    std::vector<double> frame, peer;
    for (int r = 0; r < repeats; ++r) {
        frame.push_back(BurnThroughFrame(source, ours, medium));
        QFile::remove(ours);
        QFile::remove(theirs);
        peer.push_back(RunProcess(xorriso, {QStringLiteral("-report_about"), QStringLiteral("FAILURE"),
                                            QStringLiteral("-outdev"), QStringLiteral("stdio:") + theirs,
                                            QStringLiteral("-joliet"), QStringLiteral("on"), QStringLiteral("-map"),
                                            source, QStringLiteral("/")}) - startup);
        QFile::remove(theirs);
    }
    std::sort(frame.begin(), frame.end());
    std::sort(peer.begin(), peer.end());
    const double f = frame[frame.size() / 2], p = peer[peer.size() / 2];
    std::printf("%lld MB, medians of %d: BurnDisc %.0f ms, xorriso %.0f ms (start-up %.0f ms taken off), ratio %.3f "
                "(target 1.05)\n",
                static_cast<long long>(megabytes), repeats, f, p, startup, f / p);
    return 0;
}
