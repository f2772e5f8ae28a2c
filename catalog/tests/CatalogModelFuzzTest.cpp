// Catalogue models in damaged files: the fuzz target's checks over its seeds and over random damage of a
// filled model (the libFuzzer target digs deeper).
#include "CatalogModelSample.h"
#include "CatalogTestSupport.h"
#include "testing/ModelReadCheck.h"

#include <QDir>
#include <QFile>
#include <random>

namespace brs::test {
namespace {

using CatalogModelFuzzTest = CatalogTest;

TEST_F(CatalogModelFuzzTest, TheSeedsReadCleanly)
{
    const QDir corpus(QDir::cleanPath(QStringLiteral(BRS_TEST_DATA_DIR "/../../fuzz/corpus")));
    // BRS_CATALOG_SEED_DIR=<folder> writes the seeds there (to renew the corpus).
    const QByteArray renew = qgetenv("BRS_CATALOG_SEED_DIR");
    const auto seeds = sample::CatalogSeeds();
    if (!renew.isEmpty())
        for (const auto& [name, bytes] : seeds) Put(QString::fromLocal8Bit(renew) + QLatin1Char('/') + name, bytes);
    for (const auto& [name, bytes] : seeds) {
        SCOPED_TRACE(name.toStdString());
        QFile stored(corpus.filePath(name));
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        // The stored seeds, and fresh ones (whose GUIDs differ).
        sample::ExerciseCatalogModelInput(stored.readAll());
        sample::ExerciseCatalogModelInput(bytes);
    }
}

TEST_F(CatalogModelFuzzTest, NestedSubLabelsReadUpToTheStreamsNestingLimit)
{
    const auto seeds = sample::CatalogSeeds();
    for (const auto& [name, bytes] : seeds) {
        if (!name.startsWith(QLatin1String("nested"))) continue;
        TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
        TModelStream stream;
        stream.write(bytes);
        if (name == QLatin1String("nested-60.bin")) {
            catalog->FromStream(stream, false);
            int depth = 0;
            for (TCatalogItemProps* level = catalog->Entities(); level->Count() > 0; level = level->Items(0)->SubProps())
                ++depth;
            EXPECT_EQ(depth, 60);
        } else {
            EXPECT_THROW(catalog->FromStream(stream, false), EReadError);
            EXPECT_EQ(catalog->Entities()->Count(), 0);
        }
    }
}

TEST_F(CatalogModelFuzzTest, DamagedCatalogueModelsNeverHalfLoad)
{
    const auto seeds = sample::CatalogSeeds();
    const QByteArray plain = seeds[0].second;
    const QByteArray packed = seeds[1].second;
    std::mt19937 rng(82);
    for (int i = 0; i < 300; ++i) sample::ExerciseCatalogModelInput(sample::DamagedCopy(i % 2 ? packed : plain, rng));
    // No thumbnail file was written while the damaged models were read and asked.
    EXPECT_FALSE(QFileInfo::exists(CatalogDir));
}

}  // namespace
}  // namespace brs::test
