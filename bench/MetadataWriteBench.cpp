// Changing one tag in many large JPEG files: TTif.Load, one tag set, UpdateTags (a whole new file through
// a temporary file and a rename) over generated 12-megapixel camera JPEGs, timed next to one
// exiv2 -M"set Exif.Image.Artist x" run over copies of the same files.
//
//   brs_bench_metadata_write [--count N] [--width W] [--height H]
#include "CameraJpegs.h"
#include "metadata/ukvTif.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace brs;

namespace {

double TimeOurs(const QStringList& files)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString& f : files) {
        TOwnedPtr<TTif> tif(NewObject<TTif>());
        tif->FileName = f;
        tif->Load(false, false);
        TTifIFD* ifd0 = tif->IFDs()->Items(0);
        TTifTag* artist = ifd0->FindTag(315);
        if (!artist) {
            artist = ifd0->Tags()->Add();
            artist->TagNumber = 315;
            artist->DataFormat = tdfAsciiString;
        }
        artist->SetValue(QStringLiteral("x"));
        if (!tif->UpdateTags()) return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

double TimeExiv2(const QStringList& files)
{
    QElapsedTimer timer;
    timer.start();
    if (!bench::RunTool(QStringLiteral("exiv2"), QStringList{QStringLiteral("-M"), QStringLiteral("set Exif.Image.Artist x")} + files))
        return -1;
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::TLargeJpegBenchOptions options = bench::LargeJpegBenchOptions(app);
    const int count = options.Count;

    QTemporaryDir dir;
    const QString base = bench::LargeCameraJpeg(dir.path(), options);
    if (base.isEmpty()) return 1;
    // Each tool changes fresh copies; one set at a time is on disk.
    const double ours = bench::TimeOnCopies(base, dir.path() + QStringLiteral("/ours"), count, TimeOurs);
    const double exiv2 = bench::TimeOnCopies(base, dir.path() + QStringLiteral("/exiv2"), count, TimeExiv2);

    std::printf("%d JPEG files of %lld bytes, one tag changed in each\n", count, QFile(base).size());
    std::printf("%-40s %10s %12s\n", "writer", "total ms", "ms per file");
    if (ours >= 0) std::printf("%-40s %10.1f %12.2f\n", "TTif.Load + UpdateTags", ours, ours / count);
    else std::printf("UpdateTags refused a file\n");
    if (exiv2 >= 0) std::printf("%-40s %10.1f %12.2f\n", "exiv2 -M (one process)", exiv2, exiv2 / count);
    else std::printf("exiv2 is missing or failed\n");
    return ours >= 0 && exiv2 >= 0 ? 0 : 1;
}
