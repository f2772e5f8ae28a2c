// The catalogue's searches over N items (100 000), each with a description and a name of words from a small
// vocabulary, a photo date and two stored XMP values: EnumPhotosSearchDesc with three words in descriptions and
// names within a period of a year, and EnumPhotosSearchXMP with two conditions joined by "and"; each read in
// full, next to the sqlite3 C API in this process (the same statements prepared once, warm, every column read)
// and to the sqlite3 shell running them from a script (our statement trace, values written in) on the same
// catalogue file. Prints wall times, the shell's start-up apart, the ratios (goal: at
// most 1.2) and the number of items found.
// Usage: brs_bench_catalog_search [items] [repeats]   (BRS_BENCH_KEEP=1 keeps the files and scripts)
#include "CatalogBenchSupport.h"

#include "catalog/uCatalog.h"
#include "foundation/base/SysUtils.h"
#include "foundation/planning/uPeriods.h"
#include "foundation/settings/omPublic.h"
#include "setup/uPublic.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace brs;
using namespace brs::bench;

namespace {

const char* const Vocabulary[] = {"harbour", "sunset",  "mountain", "river",  "forest", "beach",  "city",   "snow",
                                  "bridge",  "market",  "garden",   "castle", "lake",   "desert", "island", "valley",
                                  "station", "church",  "festival", "portrait"};
const char* const Creators[] = {"Ann", "Bert", "Carla", "Dirk", "Eva", "Frank", "Greta", "Hans"};
constexpr int VocabularySize = int(std::size(Vocabulary));
constexpr TDateTime FirstDay = 38000;  // 15 January 2004; 40 photos a day

// The i-th of a run of words picked from the vocabulary by a small generator.
QString Words(uint32_t Seed, int Count)
{
    QStringList words;
    for (int k = 0; k < Count; ++k) {
        Seed = Seed * 1103515245u + 12345u;
        words << QLatin1String(Vocabulary[(Seed >> 16) % VocabularySize]);
    }
    return words.join(QLatin1Char(' '));
}

// The items and their XMP rows, written straight into the file in one transaction (the searches are measured,
// not the storing).
void FillCatalogue(const QString& FileName, int Count)
{
    sqlite3* db = nullptr;
    CheckSqlite(db, sqlite3_open(FileName.toUtf8().constData(), &db));
    CheckSqlite(db, sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr));
    sqlite3_stmt* item = nullptr;
    sqlite3_stmt* xmp = nullptr;
    CheckSqlite(db, sqlite3_prepare_v2(db,
                                 "INSERT INTO kvCatalogItem (GUID, FileName, MediumType, MediumName, MediumSerial, "
                                 "DateTimeStamp, FileSize, FileStamp, Rating, ImageName, ImageDescription) VALUES "
                                 "(?, ?, '0', '', 0, ?, 1000, ?, ?, ?, ?)",
                                 -1, &item, nullptr));
    CheckSqlite(db, sqlite3_prepare_v2(db, "INSERT INTO kvImageXMP (GUID, ImageGUID, XMP_Property, XMP_Value) VALUES (?, ?, ?, ?)",
                                 -1, &xmp, nullptr));
    for (int i = 0; i < Count; ++i) {
        const QString guid = QStringLiteral("{BENCH-ITEM-%1}").arg(i, 8, 10, QLatin1Char('0'));
        BindText(item, 1, guid);
        BindText(item, 2, QStringLiteral("/bench/absent/folder%1/IMG_%2.JPG").arg(i / 1000).arg(i, 6, 10, QLatin1Char('0')));
        sqlite3_bind_double(item, 3, FirstDay + i / 40.0);
        sqlite3_bind_double(item, 4, FirstDay + i / 40.0);
        sqlite3_bind_int(item, 5, i % 6);
        BindText(item, 6, QStringLiteral("Picture %1 %2").arg(i).arg(Words(uint32_t(i) * 7u + 1u, 1)));
        BindText(item, 7, Words(uint32_t(i), 4) + QStringLiteral("\r\n"));
        CheckSqlite(db, sqlite3_step(item));
        sqlite3_reset(item);
        const QString values[2][2] = {{QStringLiteral("dc:title"), QStringLiteral("Title ") + Words(uint32_t(i) * 13u + 5u, 2)},
                                      {QStringLiteral("dc:creator"), QLatin1String(Creators[i % int(std::size(Creators))])}};
        for (const auto& [property, value] : values) {
            BindText(xmp, 1, QStringLiteral("{BENCH-XMP-%1-%2}").arg(i).arg(property));
            BindText(xmp, 2, guid);
            BindText(xmp, 3, property);
            BindText(xmp, 4, value);
            CheckSqlite(db, sqlite3_step(xmp));
            sqlite3_reset(xmp);
        }
    }
    sqlite3_finalize(item);
    sqlite3_finalize(xmp);
    CheckSqlite(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
    sqlite3_close(db);
}

// The two searches, each read in full into a fresh list; seconds and the number of items found.
struct TSearches {
    double Desc = 0, XMP = 0;
    int DescFound = 0, XMPFound = 0;
};

TSearches RunSearches(TKVDM& Module, TPeriod* Period)
{
    TSearches result;
    TStringList words;
    for (const char* word : {"harbour", "sunset", "castle"}) words.Add(QLatin1String(word));
    const TXMPSearchConditions conditions{{2, QStringLiteral("dc:title"), QStringLiteral("river"), XMPLinkAnd},
                                          {0, QStringLiteral("dc:creator"), QStringLiteral("carla"), 0}};
    {
        TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>(QStringLiteral("Items")));
        QElapsedTimer timer;
        timer.start();
        Module.EnumPhotosSearchDesc(&words, items.get(), true, true, true, Period, false, false, -1);
        result.Desc = timer.nsecsElapsed() / 1e9;
        result.DescFound = items->Count();
    }
    {
        TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>(QStringLiteral("Items")));
        QElapsedTimer timer;
        timer.start();
        Module.EnumPhotosSearchXMP(conditions, items.get(), false, nullptr, false);
        result.XMP = timer.nsecsElapsed() / 1e9;
        result.XMPFound = items->Count();
    }
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/brs-bench-catalog-search-XXXXXX"));
    PrepareCatalogBenchScratch(scratch);
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QString sqlite = StartCatalogBench(scratch);

    const QString file = scratch.filePath(QStringLiteral("search.qvocat"));
    OpenCatalogFile(file).reset();  // makes the schema
    FillCatalogue(file, count);
    TOwnedPtr<TPeriod> period(NewObject<TPeriod>(nullptr));
    period->SetRange(FirstDay + 200, FirstDay + 565);
    PrintLoadAverage("at start");

    const QString descScript = scratch.filePath(QStringLiteral("desc.sql"));
    const QString xmpScript = scratch.filePath(QStringLiteral("xmp.sql"));
    std::vector<double> descOurs, xmpOurs;
    TSearches found;
    {
        TOwnedPtr<TKVDM> module = OpenCatalogFile(file);
        RunSearches(*module, period.get());  // warms the file cache and the prepared statements
        for (int r = 0; r < repeats; ++r) {
            found = RunSearches(*module, period.get());
            descOurs.push_back(found.Desc);
            xmpOurs.push_back(found.XMP);
        }
        // The same searches traced into the shell's scripts.
        TStringList words;
        for (const char* word : {"harbour", "sunset", "castle"}) words.Add(QLatin1String(word));
        {
            TStatementTrace trace(module->Db(), descScript);
            TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>(QStringLiteral("Items")));
            module->EnumPhotosSearchDesc(&words, items.get(), true, true, true, period.get(), false, false, -1);
        }
        TStatementTrace trace(module->Db(), xmpScript);
        TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>(QStringLiteral("Items")));
        module->EnumPhotosSearchXMP({{2, QStringLiteral("dc:title"), QStringLiteral("river"), XMPLinkAnd},
                                     {0, QStringLiteral("dc:creator"), QStringLiteral("carla"), 0}},
                                    items.get(), false, nullptr, false);
    }

    const TPeerTimes peers = TimePeers(sqlite, file, {descScript, xmpScript}, scratch.path(), repeats);
    std::printf("catalogue: %d items with two stored XMP values each; %d repeats; sqlite3 start-up %.3f s (taken off)\n",
                count, repeats, peers.StartUp);
    PrintPeerHead();
    const QString prefix = QStringLiteral("catalogue ");
    PrintPeerRow(prefix, QStringLiteral("EnumPhotosSearchDesc, 3 words, a year (%1 items)").arg(found.DescFound),
                 Median(descOurs), Median(peers.Api[0]), Median(peers.Shell[0]));
    PrintPeerRow(prefix, QStringLiteral("EnumPhotosSearchXMP, contains and equals (%1 items)").arg(found.XMPFound),
                 Median(xmpOurs), Median(peers.Api[1]), Median(peers.Shell[1]));
    PrintLoadAverage("at end");
    if (!scratch.autoRemove()) std::printf("kept: %s\n", qPrintable(scratch.path()));
    FinalizeDataModule();
    return 0;
}
