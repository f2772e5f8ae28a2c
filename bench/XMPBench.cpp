// Loading and building XMP side files: 1000 packets made by exiftool (about 40 properties each) loaded with
// TXMP, with and without the schema model, and built again, timed next to one "exiv2 -px" run over the same
// files; the time the built-in schema takes to build is printed too. Then a packet one item over the
// reading cap (a Bag of 50,001 empty items, as the committed fuzz seed holds) read the same way, with the
// model, next to "exiv2 -px" on that file. Last, packets of 4,000 and 40,000 properties (attributes of
// Descriptions in a namespace of their own, as hostile packets hold them) imported into an empty packet:
// ImportFromXMP of the packet loaded with the model, and ImportFromFile into a packet with the model (the
// file read without it, so each property is looked up in the model), with the machine's load beside them.
//
//   brs_bench_xmp [--count N] [--repeats R] [--import-only]
#include "BenchSummary.h"
#include "CameraJpegs.h"
#include "metadata/uXMP.h"

#include <QCommandLineParser>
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

// A side file of Count simple properties "b:p0" ... as attributes, 2,000 to a Description (the reader takes
// at most 4,000 attributes on an element), one text element and a language alternative.
QString MakeManyProperties(const QString& Dir, int Count)
{
    QByteArray text = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                      "<rdf:Description rdf:about=\"\" xmlns:b=\"urn:bench/\"";
    for (int i = 0; i < Count; ++i) {
        if (i > 0 && i % 2'000 == 0) text += "/>\n<rdf:Description rdf:about=\"\" xmlns:b=\"urn:bench/\"";
        text += " b:p" + QByteArray::number(i) + "=\"v" + QByteArray::number(i) + '"';
    }
    text += "/>\n<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">\n<photoshop:Credit>Agency</photoshop:Credit>\n"
            "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">(c) Ann</rdf:li></rdf:Alt></dc:rights>\n"
            "</rdf:Description>\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>\n";
    const QString name = Dir + QStringLiteral("/many-%1.xmp").arg(Count);
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return {};
    return name;
}

int DesignProperties(TXMP& X)
{
    int count = 0;
    for (int g = 0; g < X.XMPDesign()->Params()->Count(); ++g) count += X.XMPDesign()->Params()->Items(g)->SubParams()->Count();
    return count;
}

QString LoadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("unknown");
    return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// The import rows: milliseconds of ImportFromXMP (the packet loaded beforehand) and of ImportFromFile, the
// best of Repeats each; Params counts the imported design's properties.
void TimeImport(const QString& File, int Repeats, double& FromXMP, double& FromFile, int& Params)
{
    FromXMP = FromFile = 1e300;
    TXMP source(true);
    source.LoadFromFile(File);
    for (int r = 0; r < Repeats; ++r) {
        {
            TXMP into(true);
            QElapsedTimer timer;
            timer.start();
            into.ImportFromXMP(&source, false);
            FromXMP = std::min(FromXMP, timer.nsecsElapsed() / 1e6);
            Params = DesignProperties(into);
        }
        TXMP into(true);
        QElapsedTimer timer;
        timer.start();
        into.ImportFromFile(File, false);
        FromFile = std::min(FromFile, timer.nsecsElapsed() / 1e6);
    }
}

int ImportRows(const QString& Dir, int Repeats)
{
    std::printf("importing packets of many properties into an empty packet, best of %d; load average %s\n", Repeats,
                qPrintable(LoadAverage()));
    std::printf("%-12s %10s %10s %18s %18s\n", "properties", "bytes", "imported", "ImportFromXMP ms", "ImportFromFile ms");
    for (const int count : {4'000, 40'000}) {
        const QString file = MakeManyProperties(Dir, count);
        if (file.isEmpty()) return 1;
        double fromXMP = 0, fromFile = 0;
        int params = 0;
        TimeImport(file, Repeats, fromXMP, fromFile, params);
        std::printf("%-12d %10lld %10d %18.1f %18.1f\n", count, QFile(file).size(), params, fromXMP, fromFile);
    }
    std::printf("load average after: %s\n", qPrintable(LoadAverage()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("count"), QStringLiteral("Files."), QStringLiteral("N"), QStringLiteral("1000")});
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("Passes; the best counts."), QStringLiteral("R"), QStringLiteral("3")});
    parser.addOption({QStringLiteral("import-only"), QStringLiteral("Only the import of packets of many properties.")});
    parser.addHelpOption();
    parser.process(app);
    const int count = std::max(1, parser.value(QStringLiteral("count")).toInt());
    const int repeats = std::max(1, parser.value(QStringLiteral("repeats")).toInt());
    QTemporaryDir data, installed, dir;
    QElapsedTimer schema;
    schema.start();
    InitializeXMPUnit(data.path(), installed.path());
    const double schemaMs = schema.nsecsElapsed() / 1e6;
    if (parser.isSet(QStringLiteral("import-only"))) {
        const int result = ImportRows(dir.path(), repeats);
        FinalizeXMPUnit();
        return result;
    }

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
    const int imported = ImportRows(dir.path(), repeats);
    FinalizeXMPUnit();
    return exiv2 >= 0 && bagExiv2 >= 0 && imported == 0 ? 0 : 1;
}
