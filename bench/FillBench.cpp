// Reads a generated folder of JPEG-named files into a gallery collection (first read, then a second read of
// the same folder in which every file is a duplicate) and into an explorer collection, with a warm cache,
// next to `ls -l`, `find -maxdepth 1 -printf '%s %T@\n'` and `gio list -a standard::size,time::modified`
// over the same folder (each peer a process: its time on an empty folder, the start-up, is printed apart and
// taken off). Prints medians of the repeats, the ratios, and the heap each record of the gallery takes.
// Usage: brs_bench_fill [files=10000] [repeats=5]   (run it with 10000 and 20000)
#include "model/uWallSched.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Small files, as many as asked, named like camera files; a few bytes each so sizes differ.
void MakeFolder(const QString& Dir, int Files)
{
    for (int i = 0; i < Files; ++i) {
        QFile f(QStringLiteral("%1/IMG_%2.jpg").arg(Dir).arg(i, 6, 10, QLatin1Char('0')));
        if (f.open(QIODevice::WriteOnly)) f.write(QByteArray(i % 64, 'x'));
    }
}

double RunPeer(const QString& Program, const QStringList& Arguments)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    p.start(Program, Arguments);
    p.waitForFinished(-1);
    const double ms = Ms(start);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable(Program));
        std::exit(2);
    }
    return ms;
}

struct TPeer {
    const char* Name;
    QString Program;
    std::function<QStringList(const QString&)> Arguments;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    brs::InitializeDataModel();

    QTemporaryDir dir;
    QTemporaryDir empty;
    MakeFolder(dir.path(), files);

    const TPeer peers[] = {
        {"ls -l", QStringLiteral("ls"), [](const QString& d) { return QStringList{"-l", d}; }},
        {"find -printf", QStringLiteral("find"),
         [](const QString& d) { return QStringList{d, "-maxdepth", "1", "-printf", "%s %T@\n"}; }},
        {"gio list", QStringLiteral("gio"),
         [](const QString& d) { return QStringList{"list", "-a", "standard::size,time::modified", d}; }},
    };

    std::vector<double> first, second, explorer;
    std::vector<std::vector<double>> peerTimes(std::size(peers)), peerStart(std::size(peers));
    double perRecord = 0;
    RunPeer(QStringLiteral("ls"), {QStringLiteral("-l"), dir.path()});  // warm the cache
    for (int r = 0; r < repeats; ++r) {
        {
            const size_t heap = HeapInUse();
            brs::TOwnedPtr<brs::TImageCollection> gallery(brs::NewObject<brs::TImageCollection>(nullptr));
            auto start = Clock::now();
            gallery->ReadFolder(dir.path(), false);
            first.push_back(Ms(start));
            perRecord = double(HeapInUse() - heap) / std::max(1, gallery->Images());
            start = Clock::now();
            gallery->ReadFolder(dir.path(), false);
            second.push_back(Ms(start));
            if (gallery->Images() != files) {
                std::fprintf(stderr, "read %d of %d files\n", gallery->Images(), files);
                return 1;
            }
        }
        {
            brs::TOwnedPtr<brs::TImageCollection> ex(brs::NewObject<brs::TImageCollection>(nullptr));
            ex->SetFromExplorer(true);
            const auto start = Clock::now();
            ex->ReadFolder(dir.path(), false);
            explorer.push_back(Ms(start));
        }
        for (size_t p = 0; p < std::size(peers); ++p) {
            peerTimes[p].push_back(RunPeer(peers[p].Program, peers[p].Arguments(dir.path())));
            peerStart[p].push_back(RunPeer(peers[p].Program, peers[p].Arguments(empty.path())));
        }
    }

    const double ours = Median(first);
    std::printf("%d files, medians of %d, warm cache\n", files, repeats);
    std::printf("  gallery read        %8.2f ms   (%.0f bytes of heap per record)\n", ours, perRecord);
    std::printf("  second gallery read %8.2f ms   (all duplicates; ratio to the first %.2f)\n", Median(second),
                Median(second) / ours);
    std::printf("  explorer read       %8.2f ms\n", Median(explorer));
    for (size_t p = 0; p < std::size(peers); ++p) {
        const double whole = Median(peerTimes[p]);
        const double start = Median(peerStart[p]);
        const double work = std::max(0.01, whole - start);
        std::printf("  %-19s %8.2f ms   (start-up %.2f ms, work %.2f ms; gallery/work %.2f, explorer/work %.2f)\n",
                    peers[p].Name, whole, start, work, ours / work, Median(explorer) / work);
    }
    brs::FinalizeDataModel();
    return 0;
}
