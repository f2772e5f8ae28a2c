// XMP in image files: LoadFromImage over 1000 camera JPEGs whose packets exiftool made, next to one
// "exiv2 -px" run over the same files; and SaveToImage with SyncMeta setting dc:title in 200 copies of a
// 12-megapixel camera JPEG, next to one exiv2 -M"set Xmp.dc.title x" run over fresh copies.
//
//   brs_bench_xmp_image [--count N] [--repeats R] [--writes W (0: reading only)] [--width W] [--height H]
#include "CameraJpegs.h"
#include "metadata/uXMP.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace brs;

namespace {

// The best of Repeats passes reading every file's packet; Loaded counts the files that had one.
double TimeReads(const QStringList& Files, int Repeats, int& Loaded)
{
    double best = 1e300;
    for (int r = 0; r < Repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        Loaded = 0;
        for (const QString& f : Files) {
            TXMP x(true);
            if (x.LoadFromImage(f, false)) ++Loaded;
        }
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// One pass setting dc:title in each file with its IPTC and TIFF tags synchronised; negative on a refusal.
double TimeWrites(const QStringList& Files)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString& f : Files) {
        TXMP x(true);
        x.LoadFromImage(f, false);
        x.QuickSetProperty(QStringLiteral("http://purl.org/dc/elements/1.1/"), QStringLiteral("dc:title"), QStringLiteral("x"));
        if (!x.SaveToImage(f, true)) return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("count"), QStringLiteral("Files to read."), QStringLiteral("N"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("Reading rounds, ours and exiv2's in turn (the best counts)."),
                      QStringLiteral("R"),
                      QStringLiteral("3")});
    parser.addOption({QStringLiteral("writes"), QStringLiteral("Files to write (0: reading only)."), QStringLiteral("W"),
                      QStringLiteral("200")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Width of the written pictures."), QStringLiteral("W"),
                      QStringLiteral("4000")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("Height of the written pictures."), QStringLiteral("H"),
                      QStringLiteral("3000")});
    parser.addHelpOption();
    parser.process(app);
    const int count = std::max(1, parser.value(QStringLiteral("count")).toInt());
    const int repeats = std::max(1, parser.value(QStringLiteral("repeats")).toInt());
    const int writes = std::max(1, parser.value(QStringLiteral("writes")).toInt());

    QTemporaryDir data, installed, dir;
    InitializeXMPUnit(data.path(), installed.path());
    const QString readDir = dir.path() + QStringLiteral("/read");
    QDir().mkpath(readDir);
    const QStringList jpegs = bench::MakeCameraJpegs(readDir, count);
    if (jpegs.isEmpty()) return 1;
    int loaded = 0;
    TimeReads(jpegs, 1, loaded);  // warm the file cache
    // Ours and exiv2 take turns, so that a load on the machine falls on both alike; each round's ratio is
    // printed, the best of each side is the result.
    // The processor time of each side is printed too: on a busy machine it varies less than the wall time.
    double reads = 1e300, exiv2Reads = 1e300;
    std::printf("%-6s %13s %13s %7s %13s %13s %7s\n", "round", "ours us/file", "exiv2 us/file", "ratio", "ours cpu us",
                "exiv2 cpu us", "ratio");
    for (int r = 0; r < repeats; ++r) {
        const double ownBefore = bench::ProcessorMs(RUSAGE_SELF);
        const double ours = TimeReads(jpegs, 1, loaded);
        const double ownCpu = bench::ProcessorMs(RUSAGE_SELF) - ownBefore;
        const double childBefore = bench::ProcessorMs(RUSAGE_CHILDREN);
        const double theirs = bench::BestToolMs(QStringLiteral("exiv2"), QStringList{QStringLiteral("-px")} + jpegs, 1);
        const double childCpu = bench::ProcessorMs(RUSAGE_CHILDREN) - childBefore;
        if (theirs < 0) {
            exiv2Reads = -1;
            break;
        }
        std::printf("%-6d %13.1f %13.1f %7.2f %13.1f %13.1f %7.2f\n", r + 1, 1000 * ours / count, 1000 * theirs / count,
                    ours / theirs, 1000 * ownCpu / count, 1000 * childCpu / count, ownCpu / childCpu);
        reads = std::min(reads, ours);
        exiv2Reads = std::min(exiv2Reads, theirs);
    }
    if (parser.value(QStringLiteral("writes")).toInt() <= 0) {
        std::printf("%d camera JPEGs read (%d with a packet), best of %d rounds: ours %.1f us, exiv2 %.1f us per file\n",
                    count, loaded, repeats, 1000 * reads / count, 1000 * exiv2Reads / count);
        FinalizeXMPUnit();
        return exiv2Reads >= 0 ? 0 : 1;
    }

    const QString base = bench::MakeLargeCameraJpeg(dir.path(), parser.value(QStringLiteral("width")).toInt(),
                                                    parser.value(QStringLiteral("height")).toInt());
    if (base.isEmpty()) return 1;
    QStringList files = bench::CopiesOf(base, dir.path() + QStringLiteral("/ours"), writes);
    const double ours = TimeWrites(files);
    QDir(dir.path() + QStringLiteral("/ours")).removeRecursively();
    files = bench::CopiesOf(base, dir.path() + QStringLiteral("/exiv2"), writes);
    const double exiv2Writes =
        bench::BestToolMs(QStringLiteral("exiv2"), QStringList{QStringLiteral("-M"), QStringLiteral("set Xmp.dc.title x")} + files, 1);

    std::printf("%d camera JPEGs read (%d with a packet), best of %d rounds\n", count, loaded, repeats);
    std::printf("%-40s %10s %12s\n", "reader", "total ms", "us per file");
    std::printf("%-40s %10.1f %12.1f\n", "TXMP.LoadFromImage", reads, 1000 * reads / count);
    if (exiv2Reads >= 0) std::printf("%-40s %10.1f %12.1f\n", "exiv2 -px (one process)", exiv2Reads, 1000 * exiv2Reads / count);
    else std::printf("exiv2 is missing or failed\n");
    std::printf("\n%d JPEG files of %lld bytes, dc:title set in each\n", writes, QFile(base).size());
    std::printf("%-40s %10s %12s\n", "writer", "total ms", "ms per file");
    if (ours >= 0) std::printf("%-40s %10.1f %12.2f\n", "TXMP.SaveToImage with SyncMeta", ours, ours / writes);
    else std::printf("SaveToImage refused a file\n");
    if (exiv2Writes >= 0) std::printf("%-40s %10.1f %12.2f\n", "exiv2 -M (one process)", exiv2Writes, exiv2Writes / writes);
    else std::printf("exiv2 is missing or failed\n");
    FinalizeXMPUnit();
    return ours >= 0 && exiv2Reads >= 0 && exiv2Writes >= 0 ? 0 : 1;
}
