// The image-properties command over many large JPEG files: CommandProperties with a detail of three XMP
// properties (dc:title, dc:description, photoshop:Headline), each file's packet read, merged and written back
// with its IPTC and TIFF tags synchronised, over copies of a generated 12-megapixel camera JPEG, next to one
// exiv2 -M run setting the same three properties on fresh copies.
//
//   brs_bench_command_properties [--count N] [--width W] [--height H]
#include "CameraJpegs.h"
#include "effects/uEffectProcessor.h"
#include "model/uWallSched.h"

#include "metadata/uXMP.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace brs;

namespace {

// The detail's packet: the three properties both sides set.
const QStringList DetailLines = {
    QStringLiteral("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"),
    QStringLiteral("<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"),
    QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                   "xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">"),
    QStringLiteral("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>"),
    QStringLiteral("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Boats at dawn</rdf:li></rdf:Alt></dc:description>"),
    QStringLiteral("<photoshop:Headline>Morning</photoshop:Headline>"),
    QStringLiteral("</rdf:Description>"),
    QStringLiteral("</rdf:RDF>"),
    QStringLiteral("</x:xmpmeta>"),
};

double TimeOurs(const QStringList& Files)
{
    TOwnedPtr<TImageDetail> detail(NewObject<TImageDetail>(nullptr));
    detail->XMP()->SetList(DetailLines);
    TEffectProcessor processor(nullptr, false);
    QElapsedTimer timer;
    timer.start();
    for (const QString& f : Files) {
        TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
        item->FileName = f;
        try {
            processor.CommandProperties(item.get(), detail.get(), true, false, nullptr);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(f), qPrintable(e.Message()));
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e6;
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
    const double ours = bench::TimeOnCopies(base, dir.path() + QStringLiteral("/ours"), count, TimeOurs);
    const QStringList exiv2Arguments{"-M", "set Xmp.dc.title lang=x-default Harbour",
                                     "-M", "set Xmp.dc.description lang=x-default Boats at dawn",
                                     "-M", "set Xmp.photoshop.Headline Morning"};
    const double exiv2 = bench::TimeOnCopies(base, dir.path() + QStringLiteral("/exiv2"), count, [&](const QStringList& Files) {
        return bench::BestToolMs(QStringLiteral("exiv2"), exiv2Arguments + Files, 1);
    });
    FinalizeXMPUnit();
    FinalizeDataModel();

    std::printf("%d JPEG files of %lld bytes, three XMP properties set in each\n", count, QFile(base).size());
    std::printf("%-52s %10s %12s\n", "writer", "total ms", "ms per file");
    const auto row = [count](const char* Name, double Ms) { bench::PrintWriterRow(Name, Ms, count); };
    row("TEffectProcessor.CommandProperties", ours);
    row("exiv2 -M (one process)", exiv2);
    if (ours >= 0 && exiv2 > 0) std::printf("ours / exiv2 %.2f\n", ours / exiv2);
    return ours >= 0 && exiv2 >= 0 ? 0 : 1;
}
