// The effect processor's catalogue table installed over the model: each of its seven calls reaches a real
// catalogue.
#include "CatalogFilesSupport.h"

#include "catalog/effectcalls/uCatalogEffectCalls.h"
#include "effects/uEffectProcessor.h"
#include "effects/uEffectProcessor_batch.h"
#include "model/uWallSched_IPTC.h"
#include "model/uWallSched_Settings.h"

#include <QFile>

namespace brs::test {
namespace {

class CatalogEffectCallsTest : public CatalogFilesTest {
protected:
    void SetUp() override
    {
        CatalogFilesTest::SetUp();
        InstallCatalogEffectCalls();
    }
    void TearDown() override
    {
        ResetEffectCatalogCalls();
        CatalogFilesTest::TearDown();
    }
};

TEST_F(CatalogEffectCallsTest, EveryCallOfTheTableReachesTheCatalogue)
{
    TEffectCatalogCalls& calls = EffectCatalogCalls();
    const QString source = Jpeg(QStringLiteral("source.jpg"));
    TOwnedPtr<TImageItem> image = Record(source);

    // FindOrAddImageItem makes the item when none is passed, and keeps it: the caller does not free it.
    TCatalogItem* made = nullptr;
    ASSERT_TRUE(calls.FindOrAddImageItem(Catalog.get(), image.get(), made, false));
    ASSERT_TRUE(made);
    EXPECT_EQ(Items(), 1);
    EXPECT_FALSE(calls.FindOrAddImageItem(nullptr, image.get(), made, false));

    // PopFromImage and StoreItemToDataBase.
    image->SetImageName(QStringLiteral("Renamed"));
    calls.PopFromImage(made, image.get(), false);
    calls.StoreItemToDataBase(Catalog.get(), made, false);
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT ImageName FROM kvCatalogItem")), QStringLiteral("Renamed"));

    // WriteXMPTagsForItem stores the packet's properties as rows.
    TXMP xmp(true);
    xmp.QuickSetProperty(QStringLiteral("http://ns.adobe.com/xap/1.0/"), QStringLiteral("xap:Rating"), 4);
    calls.WriteXMPTagsForItem(Catalog.get(), made, &xmp);
    EXPECT_GE(Count(QStringLiteral("SELECT count(*) FROM kvImageXMP WHERE ImageGUID = '%1'").arg(made->GUID())), 1);

    // The two version calls, then RenameFileName on a version row.
    const QString result = Jpeg(QStringLiteral("result.jpg"));
    calls.AddVersionFile(Catalog.get(), source, result, true);
    EXPECT_EQ(Versions(), 1);
    const QString second = Jpeg(QStringLiteral("second.jpg"));
    calls.AddVersionForImage(Catalog.get(), image.get(), Record(second).get(), true);
    EXPECT_EQ(Versions(), 2);
    const QString moved = Files + QStringLiteral("/moved.jpg");
    QFile::rename(result, moved);
    calls.RenameFileName(Catalog.get(), result, mtFixed, moved, 0, QString());
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT FileName FROM kvImageVersion ORDER BY FileName")),
              (QStringList{moved, second}));
    EXPECT_EQ(Items(), 1);
}

// The file commands with a real catalogue: a rename follows the catalogued file, and the image properties
// reach the item and its stored XMP values.
TEST_F(CatalogEffectCallsTest, TheFileCommandsKeepARealCatalogueInStep)
{
    const QString source = Jpeg(QStringLiteral("IMG_1.jpg"));
    Added(source);  // the fixture owns the item
    ASSERT_EQ(Items(), 1);
    TEffectProcessor processor(nullptr, false);
    processor.Catalog = Catalog.get();

    // Renamed by a mask: the file and the catalogue's row move together.
    TOwnedPtr<TImageItem> image = Record(source);
    TOwnedPtr<TRenameSettings> mask(NewObject<TRenameSettings>(nullptr));
    mask->Mask = QStringLiteral("harbour");
    processor.CommandRename(image.get(), mask.get());
    const QString renamed = Files + QStringLiteral("/harbour.jpg");
    EXPECT_EQ(image->FileName, renamed);
    EXPECT_TRUE(QFileInfo::exists(renamed));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT FileName FROM kvCatalogItem")), QStringList{renamed});

    // The image properties: the record's fields and the detail's packet reach the catalogue item's row and
    // its stored XMP values; the catalogue still holds one item.
    TOwnedPtr<TImageDetail> detail(NewObject<TImageDetail>(nullptr));
    detail->XMP()->SetList({
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">",
        "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">",
        "<rdf:Description rdf:about=\"\" xmlns:photoshop=\"http://ns.adobe.com/photoshop/1.0/\">",
        "<photoshop:Headline>Morning</photoshop:Headline>",
        "</rdf:Description>",
        "</rdf:RDF>",
        "</x:xmpmeta>",
    });
    detail->ImageItem()->SetImageName(QStringLiteral("Harbour at dawn"));
    processor.CommandProperties(image.get(), detail.get(), true, false, nullptr);
    EXPECT_EQ(Items(), 1);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT ImageName FROM kvCatalogItem")), QStringList{"Harbour at dawn"});
    const QString guid = Raw->Rows(QStringLiteral("SELECT GUID FROM kvCatalogItem")).value(0);
    EXPECT_GE(Count(QStringLiteral("SELECT count(*) FROM kvImageXMP WHERE ImageGUID = '%1'").arg(guid)), 1);
}

// A batch run that keeps its results as versions: each result written to the output folder becomes a version
// of its catalogued source; a run in place adds none.
TEST_F(CatalogEffectCallsTest, BatchResultsBecomeVersionsOfTheCataloguedSources)
{
    const TEffectsSetup effects;
    InstallCatalogEffectCalls();
    const QString a = Jpeg(QStringLiteral("a.jpg"));
    const QString b = Jpeg(QStringLiteral("b.jpg"));
    Added(a);
    Added(b);
    ASSERT_EQ(Items(), 2);
    const QString out = Files + QStringLiteral("/out");
    for (const QString& output : {out, QString()}) {
        SCOPED_TRACE(output.isEmpty() ? "in place" : "into a folder");
        TOwnedPtr<TBatchEffectProcessor> batch(NewObject<TBatchEffectProcessor>());
        batch->Effects()->Add()->SetEffect(efNegative);
        batch->OutputFolder = output;
        batch->StoreResultsAsVersion = true;
        batch->SetCatalog(Catalog.get());
        for (const QString& file : {a, b}) batch->Collection()->Items()->Add()->FileName = file;
        batch->Apply(nullptr, true);
        EXPECT_EQ(batch->ErrorLog()->Count(), 0) << batch->ErrorLog()->Text().toStdString();
        // Each result hangs under its own source's item.
        EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT i.FileName || ' ' || v.FileName FROM kvImageVersion v "
                                           "JOIN kvCatalogItem i ON i.GUID = v.MainImageGUID ORDER BY v.FileName")),
                  (QStringList{a + QLatin1Char(' ') + out + QStringLiteral("/a.jpg"),
                               b + QLatin1Char(' ') + out + QStringLiteral("/b.jpg")}));
        EXPECT_EQ(Items(), 2);
    }
}

}  // namespace
}  // namespace brs::test
