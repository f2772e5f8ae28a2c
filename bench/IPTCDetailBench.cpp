// Applying an image detail to many large JPEG files: per file TIPTCTags.ReadFromFile, UpdateIPTCValuesFromTags
// with the detail's tags (ObjectName, three Keywords, Copyright, ByLine) and WriteToFile (the datasets, the
// creation date, the program and the XMP packet, through a temporary file and a rename), over copies of a
// generated 12-megapixel camera JPEG, next to one exiv2 -M run and one exiftool run setting the same
// datasets on fresh copies.
//
//   brs_bench_iptc_detail [--count N] [--width W] [--height H]
#include "CameraJpegs.h"
#include "model/uWallSched.h"

#include "metadata/uXMP.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace brs;

namespace {

const QStringList Keywords = {QStringLiteral("Smith, John"), QStringLiteral("sea"), QStringLiteral("harbour")};

void FillDetail(TIPTCTags& Tags)
{
    Tags.AddIPTCValue(QStringLiteral("ObjectName"), QStringLiteral("Harbour"));
    Tags.AddIPTCValue(QStringLiteral("Keywords"), IPTCListText(Keywords));
    Tags.AddIPTCValue(QStringLiteral("Copyright"), QStringLiteral("(c) Ann Example"));
    Tags.AddIPTCValue(QStringLiteral("ByLine"), QStringLiteral("Ann Example"));
}

double TimeOurs(const QStringList& files)
{
    TIPTCTags detail;
    FillDetail(detail);
    QElapsedTimer timer;
    timer.start();
    for (const QString& f : files) {
        TIPTCTags tags;
        tags.ReadFromFile(f, false);
        tags.UpdateIPTCValuesFromTags(&detail, true);
        if (!tags.WriteToFile(f)) return -1;
    }
    return timer.nsecsElapsed() / 1e6;
}

double TimeTool(const QString& Program, const QStringList& Arguments)
{
    QElapsedTimer timer;
    timer.start();
    if (!bench::RunTool(Program, Arguments)) return -1;
    return timer.nsecsElapsed() / 1e6;
}

QStringList Exiv2Arguments()
{
    QStringList a{"-M", "set Iptc.Application2.ObjectName Harbour"};
    // The first keyword replaces those of the file, the others are added.
    a << "-M" << "del Iptc.Application2.Keywords";
    for (const QString& k : Keywords) a << "-M" << "add Iptc.Application2.Keywords String " + k;
    a << "-M" << "set Iptc.Application2.Copyright (c) Ann Example" << "-M" << "set Iptc.Application2.Byline Ann Example";
    return a;
}

QStringList ExiftoolArguments()
{
    QStringList a{"-q", "-overwrite_original", "-IPTC:ObjectName=Harbour", "-IPTC:Keywords="};
    for (const QString& k : Keywords) a << "-IPTC:Keywords+=" + k;
    a << "-IPTC:CopyrightNotice=(c) Ann Example" << "-IPTC:By-line=Ann Example";
    return a;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bench::TLargeJpegBenchOptions options = bench::LargeJpegBenchOptions(app);
    const int count = options.Count;

    QTemporaryDir dir;
    QTemporaryDir xmpData, xmpInstalled;
    InitializeDataModel();
    InitializeXMPUnit(xmpData.path(), xmpInstalled.path());
    const QString base = bench::LargeCameraJpeg(dir.path(), options);
    if (base.isEmpty()) return 1;
    // Each writer changes fresh copies; one set at a time is on disk.
    const auto timeOn = [&](const char* Folder, const std::function<double(const QStringList&)>& Run) {
        return bench::TimeOnCopies(base, dir.path() + QLatin1Char('/') + QLatin1String(Folder), count, Run);
    };
    const double ours = timeOn("ours", TimeOurs);
    const double exiv2 = timeOn("exiv2", [](const QStringList& files) { return TimeTool("exiv2", Exiv2Arguments() + files); });
    const double exiftool =
        timeOn("exiftool", [](const QStringList& files) { return TimeTool("exiftool", ExiftoolArguments() + files); });
    FinalizeXMPUnit();
    FinalizeDataModel();

    std::printf("%d JPEG files of %lld bytes, a detail of six IPTC values applied to each\n", count, QFile(base).size());
    std::printf("%-52s %10s %12s\n", "writer", "total ms", "ms per file");
    const auto row = [count](const char* Name, double Ms) { bench::PrintWriterRow(Name, Ms, count); };
    row("ReadFromFile + UpdateIPTCValuesFromTags + WriteToFile", ours);
    row("exiv2 -M (one process)", exiv2);
    row("exiftool (one process)", exiftool);
    if (ours >= 0 && exiv2 > 0 && exiftool > 0)
        std::printf("ours / exiv2 %.2f, ours / exiftool %.2f\n", ours / exiv2, ours / exiftool);
    return ours >= 0 && exiv2 >= 0 && exiftool >= 0 ? 0 : 1;
}
