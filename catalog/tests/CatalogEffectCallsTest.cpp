// The effect processor's catalogue table installed over the model: each of its seven calls reaches a real
// catalogue.
#include "CatalogFilesSupport.h"

#include "catalog/effectcalls/uCatalogEffectCalls.h"
#include "effects/uEffectProcessor.h"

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

}  // namespace
}  // namespace brs::test
