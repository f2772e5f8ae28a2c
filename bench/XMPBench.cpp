// Loading and building XMP side files: 1000 packets made by exiftool (about 40 properties each) loaded with
// TXMP, with and without the schema model, and built again, timed next to one "exiv2 -px" run over the same
// files; the time the built-in schema takes to build is printed too. Then a packet one item over the
// reading cap (a Bag of 50,001 empty items, as the committed fuzz seed holds) read the same way, with the
// model, next to "exiv2 -px" on that file.
//
//   brs_bench_xmp [--count N] [--repeats R]
#include "BenchSummary.h"
#include "CameraJpegs.h"
#include "metadata/uXMP.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace brs;

namespace {

// One exiftool packet of about 40 properties: texts, language alternatives, lists, dates, numbers and
// structures; copied Count times.
QStringList MakeSideFiles(const QString& Dir, int Count)
{
    const QString base = Dir + QStringLiteral("/base.xmp");
    QStringList args{QStringLiteral("-q"), QStringLiteral("-o"), base};
    const char* tags[] = {
        "-XMP-dc:Title=Evening at the harbour", "-XMP-dc:Description=Boats and a lighthouse",
        "-XMP-dc:Rights=(c) Example", "-XMP-dc:Creator=Ann Example", "-XMP-dc:Creator=Bob Example",
        "-XMP-dc:Subject=harbour", "-XMP-dc:Subject=boats", "-XMP-dc:Subject=evening", "-XMP-dc:Subject=sea",
        "-XMP-dc:Format=image/jpeg", "-XMP-dc:Source=camera", "-XMP-dc:Identifier=IMG_0001",
        "-XMP-photoshop:City=Bonn", "-XMP-photoshop:Country=Germany", "-XMP-photoshop:Headline=Harbour",
        "-XMP-photoshop:Credit=Example", "-XMP-photoshop:Source=Example", "-XMP-photoshop:Instructions=None",
        "-XMP-photoshop:DateCreated=2020:05:06 07:08:09", "-XMP-photoshop:AuthorsPosition=Photographer",
        "-XMP-xmp:CreateDate=2020:05:06 07:08:09+02:00", "-XMP-xmp:ModifyDate=2020:05:07 07:08:09+02:00",
        "-XMP-xmp:MetadataDate=2020:05:07 07:08:09+02:00", "-XMP-xmp:CreatorTool=Camera 1.0",
        "-XMP-xmp:Label=Blue", "-XMP-xmp:Nickname=harbour", "-XMP-xmpRights:Marked=True",
        "-XMP-xmpMM:DocumentID=uuid:1", "-XMP-xmpMM:InstanceID=uuid:2", "-XMP-xmpMM:DerivedFromDocumentID=uuid:3",
        "-XMP-xmpMM:DerivedFromInstanceID=uuid:4", "-XMP-xmpMM:HistoryAction=created",
        "-XMP-xmpMM:HistoryWhen=2020:05:06 07:08:09", "-XMP-tiff:Make=Camera", "-XMP-tiff:Model=One",
        "-XMP-tiff:Orientation=1", "-XMP-exif:ExposureTime=1/125", "-XMP-exif:FNumber=5.6",
        "-XMP-exif:ISO=200", "-XMP-exif:FlashFired=False", "-XMP-exif:FlashMode=2",
        "-XMP-exif:DateTimeOriginal=2020:05:06 07:08:09", "-XMP-exif:PixelXDimension=640",
        "-XMP-exif:PixelYDimension=480"};
    for (const char* t : tags) args += QString::fromLatin1(t);
    if (!bench::RunTool(QStringLiteral("exiftool"), args)) {
        std::fprintf(stderr, "exiftool is missing or failed\n");
        return {};
    }
    QStringList files;
    for (int i = 0; i < Count; ++i) {
        const QString name = Dir + QStringLiteral("/IMG_%1.xmp").arg(i, 4, 10, QLatin1Char('0'));
        if (!QFile::copy(base, name)) return {};
        files += name;
    }
    return files;
}

// Milliseconds for one pass (load and build every file), the best of Repeats; Params counts the design's
// top-level properties of the last pass.
double TimeOurs(const QStringList& Files, bool Model, int Repeats, int& Params)
{
    double best = 1e300;
    for (int r = 0; r < Repeats; ++r) {
        QElapsedTimer timer;
        timer.start();
        Params = 0;
        for (const QString& f : Files) {
            TXMP x(Model);
            x.LoadFromFile(f);
            x.BuildDocument();
            for (int g = 0; g < x.XMPDesign()->Params()->Count(); ++g)
                Params += x.XMPDesign()->Params()->Items(g)->SubParams()->Count();
        }
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// A side file of one Bag of Items empty items.
QString MakeLargeBag(const QString& Dir, int Items)
{
    QByteArray text = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                      "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\n"
                      "<photoshop:DocumentAncestors><rdf:Bag>";
    for (int i = 0; i < Items; ++i) text += "<rdf:li/>";
    text += "</rdf:Bag></photoshop:DocumentAncestors>\n</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n"
            "<?xpacket end=\"w\"?>\n";
    const QString name = Dir + QStringLiteral("/large-bag.xmp");
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return {};
    return name;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto [count, repeats] = bench::CameraBenchOptions(app);
    QTemporaryDir data, installed, dir;
    QElapsedTimer schema;
    schema.start();
    InitializeXMPUnit(data.path(), installed.path());
    const double schemaMs = schema.nsecsElapsed() / 1e6;

    const QStringList files = MakeSideFiles(dir.path(), count);
    if (files.isEmpty()) return 1;
    int withModel = 0, without = 0;
    TimeOurs(files, true, 1, withModel);  // warm the file cache
    const double model = TimeOurs(files, true, repeats, withModel);
    const double plain = TimeOurs(files, false, repeats, without);
    const double exiv2 = bench::BestToolMs(QStringLiteral("exiv2"), QStringList{QStringLiteral("-px")} + files, repeats);
    std::printf("%d XMP side files of %lld bytes, best of %d passes; the schema built in %.1f ms\n", count,
                QFile(files[0]).size(), repeats, schemaMs);
    std::printf("%-34s %10s %12s\n", "reader", "total ms", "us per file");
    std::printf("%-34s %10.1f %12.1f\n", "TXMP load and build, with model", model, 1000 * model / count);
    std::printf("%-34s %10.1f %12.1f\n", "TXMP load and build, no model", plain, 1000 * plain / count);
    if (exiv2 >= 0) std::printf("%-34s %10.1f %12.1f\n", "exiv2 -px (one process)", exiv2, 1000 * exiv2 / count);
    else std::printf("exiv2 is missing or failed\n");
    std::printf("(properties per pass: with model %d, without %d)\n", withModel, without);
    if (exiv2 >= 0) bench::PrintSummary("side files, with model, per pass", "exiv2 -px", model, exiv2, "ms");

    // One item over the cap: the read stops there.
    const QString bag = MakeLargeBag(dir.path(), 50'001);
    if (bag.isEmpty()) return 1;
    int bagParams = 0;
    const double bagOurs = TimeOurs({bag}, true, repeats, bagParams);
    const double bagExiv2 = bench::BestToolMs(QStringLiteral("exiv2"), {QStringLiteral("-px"), bag}, repeats);
    std::printf("a Bag of 50,001 empty items (%lld bytes), best of %d: TXMP %.1f ms", QFile(bag).size(), repeats, bagOurs);
    if (bagExiv2 >= 0) {
        std::printf(", exiv2 -px %.1f ms\n", bagExiv2);
        bench::PrintSummary("a Bag of 50,001 items", "exiv2 -px", bagOurs, bagExiv2, "ms");
    } else {
        std::printf(", exiv2 is missing or failed\n");
    }
    FinalizeXMPUnit();
    return exiv2 >= 0 && bagExiv2 >= 0 ? 0 : 1;
}
