// Reading the metadata of many JPEG files: TTif.Load, quick and full, over a set of generated camera
// JPEGs (EXIF with GPS and a thumbnail, IPTC keywords, XMP; made by ImageMagick and exiftool), timed next
// to one "exiv2 -pa" run over the same files.
//
//   brs_bench_metadata_read [--count N] [--repeats R]
#include "CameraJpegs.h"
#include "metadata/ukvTif.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace brs;

namespace {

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

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto [count, repeats] = bench::CameraBenchOptions(app);

    QTemporaryDir dir;
    const QStringList files = bench::MakeCameraJpegs(dir.path(), count);
    if (files.isEmpty()) return 1;
    int quickTags = 0, fullTags = 0;
    TimeOurs(files, false, 1, fullTags);  // warm the file cache
    const double quick = TimeOurs(files, true, repeats, quickTags);
    const double full = TimeOurs(files, false, repeats, fullTags);
    const double exiv2 = bench::BestToolMs(QStringLiteral("exiv2"), QStringList{QStringLiteral("-pa")} + files, repeats);
    std::printf("%d JPEG files of %lld bytes, best of %d passes\n", count, QFile(files[0]).size(), repeats);
    std::printf("%-28s %10s %12s\n", "reader", "total ms", "us per file");
    std::printf("%-28s %10.1f %12.1f\n", "TTif.Load quick", quick, 1000 * quick / count);
    std::printf("%-28s %10.1f %12.1f\n", "TTif.Load full", full, 1000 * full / count);
    if (exiv2 >= 0) std::printf("%-28s %10.1f %12.1f\n", "exiv2 -pa (one process)", exiv2, 1000 * exiv2 / count);
    else std::printf("exiv2 is missing or failed\n");
    std::printf("(tags in IFD 0 and EXIF per pass: quick %d, full %d)\n", quickTags, fullTags);
    return exiv2 >= 0 ? 0 : 1;
}
