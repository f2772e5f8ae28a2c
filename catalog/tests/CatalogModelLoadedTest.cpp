// The catalogue model and its data module: a model read from its stream (the clipboard's text form) takes the
// categories from the catalogue as a loaded model does, and with the setting "OpenCatalog" on the module a
// model is given is connected.
#include "CatalogRowsSupport.h"

namespace brs::test {
namespace {

using CatalogModelLoadedTest = CatalogRowsTest;

TEST_F(CatalogModelLoadedTest, AModelReadFromItsStreamRefreshesTheCategories)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, Module.get()));
    QString text;
    catalog->AsString(text);
    Raw->Exec(QStringLiteral("UPDATE kvPropCategory SET CategoryName = 'People', IsPrivate = 1 WHERE GUID = '%1'")
                  .arg(catalog_guids::Entities));
    Raw->Exec(QStringLiteral("DELETE FROM kvPropCategory WHERE GUID = '%1'").arg(catalog_guids::Styles));
    catalog->FromString(text);
    EXPECT_EQ(catalog->Entities()->Name(), QStringLiteral("People"));
    EXPECT_TRUE(catalog->Entities()->IsPrivate);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID = '%1'").arg(catalog_guids::Styles)), 1);
}

TEST_F(CatalogModelLoadedTest, WithTheCatalogueSettingOnTheModelsModuleIsConnected)
{
    // The program's module connects while it is made; the model reads through it at once.
    TOwnedPtr<TKVDM> module = CatalogDbTest::Module();
    ASSERT_TRUE(module->Connected());
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, module.get()));
    EXPECT_EQ(catalog->DataModule(), module.get());
    EXPECT_EQ(catalog->TotalImages(), 0);
    StoredItem(QStringLiteral("a.jpg"));
    EXPECT_EQ(catalog->TotalImages(), 1);
    // A module made while the setting is off opens nothing, and the model's questions say so.
    WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 0);
    TOwnedPtr<TKVDM> closed = CatalogDbTest::Module();
    EXPECT_FALSE(closed->Connected());
    catalog->SetDataModule(closed.get());
    EXPECT_THROW(catalog->TotalImages(), ECatalogError);
}

}  // namespace
}  // namespace brs::test
