// The restore of a catalogue dump of N items (100 000) with a user, 200 labels and two links per item: the dump
// built as lines in memory (as the dump writer gives it), then RestoreFromStrings into an open catalogue. Prints the
// restore's wall time and the process's peak resident memory before and after it (goal: the restore adds less
// than 100 MB to the peak held by the dump's lines), and the items restored.
// Usage: brs_bench_catalog_restore [items]   (BRS_BENCH_KEEP=1 keeps the files)
#include "CatalogBenchSupport.h"

#include "foundation/objects/Classes.h"

#include <QElapsedTimer>
#include <sys/resource.h>

using namespace brs;
using namespace brs::bench;

namespace {

const QString Admin = QStringLiteral("{A3B7F2D5-1E94-4C6A-B7D3-95E0C8A41F27}");

// The peak resident memory of the process so far, in MB.
double PeakMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// A dump of the writer's form: the format lines, then blocks of the user, the labels, the items and the links.
void BuildDump(TStringList& Lines, int Items)
{
    Lines.Add(QStringLiteral("yyyy/mm/dd"));
    Lines.Add(QStringLiteral("hh:nn:ss"));
    Lines.Add(QStringLiteral("."));
    Lines.Add(QStringLiteral("[kvUser,1]"));
    Lines.Add(QStringLiteral("GUID,kvUserName,FullUserName,CatalogOwner"));
    Lines.Add(Admin + QStringLiteral(",Admin,\"Tamsor Administrator\",1000"));
    constexpr int labels = 200;
    Lines.Add(QStringLiteral("[kvProp,%1]").arg(labels));
    Lines.Add(QStringLiteral("GUID,ParentGUID,PropName,UserGUID,kvCreated"));
    for (int l = 0; l < labels; ++l)
        Lines.Add(QStringLiteral("{L%1},{EF40C002-483E-4816-8A5D-8FDEBE0A4914},\"Label %1\",%2,\"2004-01-15 10:20:30\"")
                      .arg(l)
                      .arg(Admin));
    Lines.Add(QStringLiteral("[kvCatalogItem,%1]").arg(Items));
    Lines.Add(QStringLiteral("GUID,FileName,MediumType,FileSize,FileStamp,Rating,ImageName,ImageDescription,UserGUID,"
                             "kvCreated"));
    for (int i = 0; i < Items; ++i)
        Lines.Add(QStringLiteral("{I%1},/photos/2004/%2/IMG_%1.JPG,0,%3,\"2004-01-15 10:20:30\",%4,\"Image %1\","
                                 "\"A harbour at sunset with boats and a bridge\",%5,\"2004-01-15 10:20:30\"")
                      .arg(i)
                      .arg(i % 365)
                      .arg(2000000 + i)
                      .arg(i % 6)
                      .arg(Admin));
    Lines.Add(QStringLiteral("[kvCatalogItemDefinition,%1]").arg(2 * Items));
    Lines.Add(QStringLiteral("GUID,CatalogItemGUID"));
    for (int i = 0; i < Items; ++i) {
        Lines.Add(QStringLiteral("{L%1},{I%2}").arg(i % labels).arg(i));
        Lines.Add(QStringLiteral("{L%1},{I%2}").arg((i * 7 + 3) % labels).arg(i));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    PrepareCatalogBenchScratch(scratch);
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    StartCatalogBench(scratch);
    TOwnedPtr<TKVDM> module = OpenCatalogFile(DefaultCatalogFileName());

    TStringList lines;
    BuildDump(lines, items);
    const double beforeMB = PeakMB();
    QElapsedTimer timer;
    timer.start();
    try {
        module->RestoreFromStrings(&lines);
    } catch (const Exception& e) {
        CatalogBenchFail(e.Message());
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double afterMB = PeakMB();
    std::printf("restore of %d items (%lld dump lines): %.3f s\n", items, qlonglong(lines.Count()), seconds);
    std::printf("peak resident memory: %.1f MB with the dump's lines, %.1f MB after the restore (+%.1f MB; goal: "
                "under 100 MB)\n",
                beforeMB, afterMB, afterMB - beforeMB);
    std::printf("items restored: %d\n", module->TotalImages());
    return 0;
}
