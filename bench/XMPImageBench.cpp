// XMP in image files: LoadFromImage over 1000 camera JPEGs whose packets exiftool made, next to one
// "exiv2 -px" run over the same files; and SaveToImage with SyncMeta setting dc:title in 200 copies of a
// 12-megapixel camera JPEG, next to one exiv2 -M"set Xmp.dc.title x" run over fresh copies. With
// --packet-memory instead: the peak memory of reading the XMP of a TIFF whose packet is as large as the
// readers take (MaxXMPSideFileSize), one long value or a bag of many items, each in a process of its own.
//
//   brs_bench_xmp_image [--count N] [--repeats R] [--writes W (0: reading only)] [--width W] [--height H]
//   brs_bench_xmp_image --packet-memory
#include "CameraJpegs.h"
#include "metadata/uXMP.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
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

// A TIFF of one grey pixel whose tag 700 holds a packet of Body's description, padded to Size bytes.
QByteArray TiffWithPacket(const QByteArray& Body, qsizetype Size)
{
    QByteArray packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                        "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\n" +
                        Body + "\n</rdf:Description></rdf:RDF></x:xmpmeta>\n";
    const QByteArray trailer = "<?xpacket end=\"w\"?>";
    packet += QByteArray(std::max<qsizetype>(0, Size - packet.size() - trailer.size()), ' ') + trailer;
    struct TEntry { quint16 Tag, Type; quint32 Count, Value; };
    const quint32 packetAt = 8 + 2 + 9 * 12 + 4, pixelAt = packetAt + quint32(packet.size());
    const TEntry entries[] = {{256, 4, 1, 1}, {257, 4, 1, 1}, {258, 3, 1, 8}, {259, 3, 1, 1}, {262, 3, 1, 1},
                              {273, 4, 1, pixelAt}, {277, 3, 1, 1}, {279, 4, 1, 1}, {700, 1, quint32(packet.size()), packetAt}};
    QByteArray file("II\x2A\0\x08\0\0\0", 8);
    const auto put = [&file](auto Value) {
        char bytes[sizeof Value];
        qToLittleEndian(Value, bytes);
        file.append(bytes, sizeof Value);
    };
    put(quint16(std::size(entries)));
    for (const TEntry& e : entries) {
        put(e.Tag);
        put(e.Type);
        put(e.Count);
        put(e.Type == 3 && e.Count == 1 ? quint32(e.Value & 0xFFFF) : e.Value);
    }
    put(quint32(0));
    return file + packet + QByteArray(1, '\x80');
}

// In a child process: the XMP of File read with the schema model; prints the peak resident size.
int ReadPacketOnly(const QString& File)
{
    QTemporaryDir data, installed;
    InitializeXMPUnit(data.path(), installed.path());
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    TXMP x(true);
    x.Silent = true;
    x.LoadFromImage(File, true);
    const double ms = timer.nsecsElapsed() / 1e6;
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    std::printf("%.0f %.1f %.1f %d\n", ms, before.ru_maxrss / 1024.0, after.ru_maxrss / 1024.0, x.Incomplete() ? 1 : 0);
    FinalizeXMPUnit();
    return 0;
}

// Each kind of packet written to a TIFF and read in a child process; false when a peak is over the limit.
bool MeasurePacketMemory(const QString& Program)
{
    constexpr double LimitMB = 250;
    const qsizetype size = MaxXMPSideFileSize;
    QByteArray bag = "<photoshop:DocumentAncestors><rdf:Bag>\n";
    for (int i = 0; bag.size() < size - 64 * 1024; ++i) bag += "<rdf:li>xmp.did:" + QByteArray::number(i) + "</rdf:li>\n";
    bag += "</rdf:Bag></photoshop:DocumentAncestors>";
    const std::pair<const char*, QByteArray> kinds[] = {
        {"one long value", "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + QByteArray(size - 4096, 'd') +
                               "</rdf:li></rdf:Alt></dc:description>"},
        {"a bag of many items", bag},
    };
    QTemporaryDir dir;
    bool within = true;
    std::printf("%-22s %12s %10s %16s %14s %10s\n", "packet", "bytes", "read ms", "peak before MB", "peak after MB", "whole");
    for (const auto& [name, body] : kinds) {
        const QString file = dir.filePath(QStringLiteral("packet.tif"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        const QByteArray tiff = TiffWithPacket(body, size);
        out.write(tiff);
        out.close();
        QProcess child;
        child.start(Program, {QStringLiteral("--packet-memory-child"), file});
        child.waitForFinished(-1);
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || f.size() != 4) return false;
        std::printf("%-22s %12lld %10s %16s %14s %10s\n", name, qlonglong(tiff.size()), f[0].constData(), f[1].constData(),
                    f[2].constData(), f[3] == "1" ? "no" : "yes");
        within = within && f[2].toDouble() <= LimitMB;
    }
    std::printf("limit %.0f MB: %s\n", LimitMB, within ? "met" : "NOT met");
    return within;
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
    parser.addOption({QStringLiteral("packet-memory"), QStringLiteral("Measure the peak memory of reading a largest packet.")});
    parser.addOption({QStringLiteral("packet-memory-child"), QStringLiteral("(internal) Read the packet of a file."),
                      QStringLiteral("file")});
    parser.addHelpOption();
    parser.process(app);
    if (parser.isSet(QStringLiteral("packet-memory-child"))) return ReadPacketOnly(parser.value(QStringLiteral("packet-memory-child")));
    if (parser.isSet(QStringLiteral("packet-memory"))) return MeasurePacketMemory(QCoreApplication::applicationFilePath()) ? 0 : 1;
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
