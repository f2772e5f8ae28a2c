// TBurnFiles::AddFolder over a generated tree of files (each checked for a duplicate through the list's
// index), next to `find <dir> -type f` and `xorriso -as mkisofs -print-size <dir>` on the same tree (each a
// process; its start-up on an empty folder is printed apart and taken off), and the list filled with a walk
// of the whole list per file as the duplicate check (the reference, on the first files only: it is quadratic).
// The same for a tree twice as large, for the growth. Each tree is written out and walked once before it is
// measured. Medians of the repeats.
// Usage: brs_bench_burnlist [files=50000] [repeats=5] [reference-files=10000]
//        brs_bench_burnlist --only-ours <folder> [repeats=5]   (AddFolder alone over an existing tree, to profile,
//                                                              and the folder search alone)
#include "model/uWallSched_Transfer.h"

#include "foundation/system/FolderSearch.h"
#include "foundation/system/omPublic_File.h"
#include "imaging/core/EnPixelMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using brs::TBurnFile;
using brs::TBurnFiles;

double Ms(Clock::time_point Since) { return std::chrono::duration<double, std::milli>(Clock::now() - Since).count(); }

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n == 0 ? 0 : n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

// 100 files of a few bytes per folder, folders ten to a parent.
void MakeTree(const QString& Root, int Files)
{
    for (int i = 0; i < Files; ++i) {
        const int folder = i / 100;
        const QString dir = QStringLiteral("%1/d%2/d%3").arg(Root).arg(folder / 10).arg(folder % 10);
        if (i % 100 == 0) QDir().mkpath(dir);
        QFile f(QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i, 6, 10, QLatin1Char('0')));
        if (f.open(QIODevice::WriteOnly)) f.write("jpeg");
    }
}

// The median wall time of a process over the repeats, and its output's line count.
double RunMedian(const QString& Program, const QStringList& Arguments, int Repeats, qsizetype* Lines = nullptr)
{
    std::vector<double> times;
    for (int r = 0; r < Repeats; ++r) {
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        const auto start = Clock::now();
        p.start(Program, Arguments);
        if (!p.waitForStarted(10000)) {
            std::fprintf(stderr, "%s is missing\n", qPrintable(Program));
            std::exit(2);
        }
        p.waitForFinished(-1);
        times.push_back(Ms(start));
        const QByteArray out = p.readAllStandardOutput();
        if (Lines) *Lines = out.count('\n');
    }
    return Median(times);
}

// The process's processor time (user and system) in ms.
double CpuMs()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The median wall time of AddFolder over the repeats (and, when asked, its median processor time and the
// first run's wall time: the heap's pages are new to the process only then).
double AddFolderMedian(const QString& Root, int Repeats, int& Count, double* Cpu = nullptr, double* First = nullptr)
{
    std::vector<double> times, cpu;
    for (int r = 0; r < Repeats; ++r) {
        brs::TOwnedPtr<TBurnFiles> list(brs::NewObject<TBurnFiles>());
        const double cpuStart = CpuMs();
        const auto start = Clock::now();
        list->AddFolder(Root, QStringLiteral("Disc"), QStringLiteral("*"), true, nullptr);
        times.push_back(Ms(start));
        cpu.push_back(CpuMs() - cpuStart);
        Count = list->Count();
    }
    if (Cpu) *Cpu = Median(cpu);
    if (First) *First = times.empty() ? 0 : times.front();
    return Median(times);
}

// The median wall time of the folder search alone (the names in order, no sizes, no entries): the floor of
// AddFolder, whose entries are made while the search runs.
double SearchMedian(const QString& Root, int Repeats)
{
    std::vector<double> times;
    for (int r = 0; r < Repeats; ++r) {
        brs::TStringList found;
        const auto start = Clock::now();
        brs::SearchFolderFiles(Root, QStringLiteral("*"), found, true, [](const brs::TFoundFile&, bool&) {}, false);
        times.push_back(Ms(start));
    }
    return Median(times);
}

// The median wall time of AddFolder into a list that holds the same files already (each one turned away as a
// duplicate) over the repeats, after the look-up that keys the first run's entries (its median in Keying).
double AddAgainMs(const QString& Root, int Repeats, double* Keying)
{
    std::vector<double> times, keying;
    for (int r = 0; r < Repeats; ++r) {
        brs::TOwnedPtr<TBurnFiles> list(brs::NewObject<TBurnFiles>());
        list->AddFolder(Root, QStringLiteral("Disc"), QStringLiteral("*"), true, nullptr);
        auto start = Clock::now();
        list->IsDuplicate(list->Items(0));
        keying.push_back(Ms(start));
        start = Clock::now();
        list->AddFolder(Root, QStringLiteral("Disc"), QStringLiteral("*"), true, nullptr);
        times.push_back(Ms(start));
    }
    *Keying = Median(keying);
    return Median(times);
}

// The same work with the duplicate check as a walk of the whole list, over the first Files files.
double LinearReference(const QString& Root, int Files)
{
    brs::TStringList found;
    const auto start = Clock::now();
    brs::SearchFolderEx(Root, QStringLiteral("*"), found, 0, true, Files, nullptr, nullptr, QString());
    brs::TOwnedPtr<TBurnFiles> list(brs::NewObject<TBurnFiles>());
    const QString source = QDir::cleanPath(Root) + QLatin1Char('/');
    for (int i = 0; i < found.Count(); ++i) {
        const QString file = found.Get(i);
        QString folder = file.left(file.lastIndexOf(QLatin1Char('/'))).mid(source.size());
        folder.replace(QLatin1Char('/'), QLatin1Char('\\'));
        TBurnFile* entry = list->Add();
        entry->SetFileName(file);
        entry->SetTargetFolder(QStringLiteral("Disc\\") + folder);
        entry->FileSize = brs::SizeOfFile(file);
        bool duplicate = false;
        for (int k = 0; k < list->Count() && !duplicate; ++k) {
            const TBurnFile* other = list->Items(k);
            duplicate = other != entry && other->FileName() == file &&
                        other->TargetFolder().compare(entry->TargetFolder(), Qt::CaseInsensitive) == 0;
        }
        if (duplicate) brs::Free(entry);
    }
    return Ms(start);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    brs::KeepFreedHeapForPictures();  // as the program does at start
    if (argc > 2 && QByteArray(argv[1]) == "--only-ours") {
        int added = 0;
        double cpu = 0, first = 0;
        const double ours =
            AddFolderMedian(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 5, added, &cpu, &first);
        const double search = SearchMedian(QString::fromLocal8Bit(argv[2]), argc > 3 ? std::atoi(argv[3]) : 5);
        std::printf("AddFolder %.1f ms, processor time %.1f ms, first run %.1f ms (%d entries); the search alone "
                    "%.1f ms\n",
                    ours, cpu, first, added, search);
        return 0;
    }
    const int files = argc > 1 ? std::atoi(argv[1]) : 50000;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    const int referenceFiles = argc > 3 ? std::atoi(argv[3]) : 10000;

    QTemporaryDir empty;
    const double findStart = RunMedian(QStringLiteral("find"), {empty.path(), "-type", "f"}, repeats);
    const double xorrisoStart =
        RunMedian(QStringLiteral("xorriso"), {"-as", "mkisofs", "-quiet", "-print-size", empty.path()}, repeats);
    std::printf("start-up on an empty folder: find %.1f ms, xorriso %.1f ms (taken off below)\n", findStart,
                xorrisoStart);

    double first = 0;
    int status = 0;
    for (const int n : {files, 2 * files}) {
        QTemporaryDir dir;
        MakeTree(dir.path(), n);
        // The new tree written out and walked once, so that no tool meets it half settled.
        ::sync();
        RunMedian(QStringLiteral("find"), {dir.path(), "-type", "f"}, 1);
        int added = 0;
        double firstRun = 0;
        const double ours = AddFolderMedian(dir.path(), repeats, added, nullptr, &firstRun);
        qsizetype listed = 0;
        const double find =
            RunMedian(QStringLiteral("find"), {dir.path(), "-type", "f"}, repeats, &listed) - findStart;
        const double xorriso =
            RunMedian(QStringLiteral("xorriso"), {"-as", "mkisofs", "-quiet", "-print-size", dir.path()}, repeats) -
            xorrisoStart;
        std::printf("%d files: AddFolder %.1f ms (first run %.1f ms, %d entries), find %.1f ms (%lld files), xorriso "
                    "-print-size %.1f ms; ratio to find %.2f (first run %.2f), to xorriso %.2f\n",
                    n, ours, firstRun, added, find, static_cast<long long>(listed), xorriso, ours / find,
                    firstRun / find, ours / xorriso);
        if (added != n || listed != n) status = 1;
        double keying = 0;
        const double again = AddAgainMs(dir.path(), repeats, &keying);
        std::printf("the first look-up after AddFolder (keying its entries) %.1f ms; the same folder added again "
                    "(every file a duplicate) %.1f ms\n",
                    keying, again);
        if (n == files) first = ours;
        else std::printf("growth: %d files take %.2f x the time of %d\n", n, ours / first, files);
        if (n == files && referenceFiles > 0) {
            const int m = std::min(referenceFiles, n);
            const double linear = LinearReference(dir.path(), m);
            int indexed = 0;
            QTemporaryDir part;
            MakeTree(part.path(), m);
            const double index = AddFolderMedian(part.path(), 1, indexed);
            std::printf("reference, %d files: a walk of the list per file %.1f ms, the index %.1f ms (%.1f x)\n", m,
                        linear, index, linear / index);
        }
    }
    return status;
}
