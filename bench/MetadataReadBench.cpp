// Reading the metadata of many JPEG files: TTif.Load, quick and full, over a set of generated camera
// JPEGs (EXIF with GPS and a thumbnail, IPTC keywords, XMP; made by ImageMagick and exiftool), timed next
// to one "exiv2 -pa" run over the same files.
//
//   brs_bench_metadata_read [--count N] [--repeats R]
#include "metadata/ukvTif.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace brs;

namespace {

bool Run(const QString& program, const QStringList& arguments, QProcess::ProcessChannelMode mode = QProcess::MergedChannels)
{
    const QString exe = QStandardPaths::findExecutable(program);
    if (exe.isEmpty()) {
        std::fprintf(stderr, "%s is missing\n", qPrintable(program));
        return false;
    }
    QProcess p;
    p.setProcessChannelMode(mode);
    if (mode == QProcess::MergedChannels) p.setStandardOutputFile(QProcess::nullDevice());
    p.start(exe, arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit;
}

// One camera JPEG, copied Count times.
QStringList MakeFiles(const QString& dir, int count)
{
    const QString base = dir + QStringLiteral("/base.jpg");
    const QString thumb = dir + QStringLiteral("/thumb.jpg");
    if (!Run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("640x480"), QStringLiteral("plasma:"), base}) ||
        !Run(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("160x120"), QStringLiteral("xc:gray"), thumb}) ||
        !Run(QStringLiteral("exiftool"),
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
        return {};
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("%1/IMG_%2.jpg").arg(dir).arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::copy(base, name)) return {};
        files << name;
    }
    return files;
}

// Milliseconds for one pass over the files, the best of Repeats.
double TimeOurs(const QStringList& files, bool quick, int repeats, int& tags)
{
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        tags = 0;
        for (const QString& f : files) {
            TOwnedPtr<TTif> tif(NewObject<TTif>());
            tif->FileName = f;
            tif->Load(true, quick);
            tags += tif->IFDs()->Count() ? tif->IFDs()->Items(0)->Tags()->Count() + tif->ExifIFD()->Tags()->Count() : 0;
        }
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

double TimeExiv2(const QStringList& files, int repeats)
{
    double best = 1e300;
    for (int r = 0; r < repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        if (!Run(QStringLiteral("exiv2"), QStringList{QStringLiteral("-pa")} + files)) return -1;
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("count"), QStringLiteral("Files to read."), QStringLiteral("N"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("Passes; the best counts."), QStringLiteral("R"), QStringLiteral("3")});
    parser.addHelpOption();
    parser.process(app);
    const int count = parser.value(QStringLiteral("count")).toInt();
    const int repeats = std::max(1, parser.value(QStringLiteral("repeats")).toInt());

    QTemporaryDir dir;
    const QStringList files = MakeFiles(dir.path(), count);
    if (files.isEmpty()) {
        std::fprintf(stderr, "the files could not be made (ImageMagick and exiftool are needed)\n");
        return 1;
    }
    int quickTags = 0, fullTags = 0;
    TimeOurs(files, false, 1, fullTags);  // warm the file cache
    const double quick = TimeOurs(files, true, repeats, quickTags);
    const double full = TimeOurs(files, false, repeats, fullTags);
    const double exiv2 = TimeExiv2(files, repeats);
    std::printf("%d JPEG files of %lld bytes, best of %d passes\n", count, QFile(files[0]).size(), repeats);
    std::printf("%-28s %10s %12s\n", "reader", "total ms", "us per file");
    std::printf("%-28s %10.1f %12.1f\n", "TTif.Load quick", quick, 1000 * quick / count);
    std::printf("%-28s %10.1f %12.1f\n", "TTif.Load full", full, 1000 * full / count);
    if (exiv2 >= 0) std::printf("%-28s %10.1f %12.1f\n", "exiv2 -pa (one process)", exiv2, 1000 * exiv2 / count);
    else std::printf("exiv2 is missing or failed\n");
    std::printf("(tags in IFD 0 and EXIF per pass: quick %d, full %d)\n", quickTags, fullTags);
    return exiv2 >= 0 ? 0 : 1;
}
