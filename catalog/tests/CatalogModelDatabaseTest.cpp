// The catalogue model over an open catalogue: the category rows a new catalogue receives from the first
// model, names and private flags read back from the catalogue, and the database operations the model passes
// on (schema version, switching the catalogue file, direct statements, the item total).
#include "CatalogRowsSupport.h"

namespace brs::test {
namespace {

using CatalogModelDatabaseTest = CatalogRowsTest;

TEST_F(CatalogModelDatabaseTest, AModelMadeOnANewCatalogueWritesTheEightCategoryRows)
{
    ASSERT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), 0);
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, Module.get()));
    // GUIDs written out by hand: a category that takes a wrong GUID must show here.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, CategoryName, IsPrivate FROM kvPropCategory ORDER BY rowid")),
              (QStringList{
                  QStringLiteral("{750A8DF3-1242-4B5D-90F4-4C1E4FCBF110}|Persons|0"),
                  QStringLiteral("{B4ED6E99-EBF4-461D-A34F-BA145A088ED8}|Events|0"),
                  QStringLiteral("{6B36224B-1405-47A0-8430-573229C8CCB9}|Keywords|0"),
                  QStringLiteral("{2AD216A8-9A52-482B-87A1-547F0D6C6F6B}|Objects|0"),
                  QStringLiteral("{01941BB4-5EAB-4A42-8F73-97563B5689EE}|Styles|0"),
                  QStringLiteral("{D37056E1-AAD7-4D77-A884-B86095D224E3}|Others|0"),
                  QStringLiteral("{EF40C002-483E-4816-8A5D-8FDEBE0A4914}|Places|0"),
                  QStringLiteral("{7BEC8497-1FFB-426D-BED4-82364F177666}|Auto Catalog|0"),
              }));
    // A second model adds nothing.
    TOwnedPtr<TCatalog> second(NewObject<TCatalog>(nullptr, Module.get()));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), 8);
}

TEST_F(CatalogModelDatabaseTest, TheCatalogueNamesAndPrivateFlagsWinAtEveryRefresh)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, Module.get()));
    Raw->Exec(QStringLiteral("UPDATE kvPropCategory SET CategoryName = 'People', IsPrivate = 1 WHERE GUID = '%1'")
                  .arg(catalog_guids::Entities));
    Raw->Exec(QStringLiteral("DELETE FROM kvPropCategory WHERE GUID = '%1'").arg(catalog_guids::Styles));
    catalog->Styles()->SetName(QStringLiteral("Looks"));
    catalog->RefreshCategories();
    EXPECT_EQ(catalog->Entities()->Name(), QStringLiteral("People"));
    EXPECT_TRUE(catalog->Entities()->IsPrivate);
    EXPECT_EQ(catalog->Entities()->GUID(), catalog_guids::Entities);
    // A missing row is made from the category as it stands.
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT CategoryName FROM kvPropCategory WHERE GUID = '%1'").arg(catalog_guids::Styles)),
              QStringLiteral("Looks"));
    // A model made later, and a load, read the stored name too.
    TOwnedPtr<TCatalog> later(NewObject<TCatalog>(nullptr, Module.get()));
    EXPECT_EQ(later->Entities()->Name(), QStringLiteral("People"));
    later->Entities()->SetName(QStringLiteral("Someone"));
    later->Load(Scratch.path() + QStringLiteral("/no-such-model.xml"));
    EXPECT_EQ(later->Entities()->Name(), QStringLiteral("People"));
    // The category operations of the model.
    TCatalogItemProps* found = NewProps();
    EXPECT_TRUE(later->EnumCategoryNamed(QStringLiteral("people"), found));
    EXPECT_EQ(found->GUID(), catalog_guids::Entities);
    TCatalogItemProps* unknown = NewProps();
    unknown->SetGUID(QStringLiteral("{no-category}"));
    EXPECT_FALSE(later->EnumProps(unknown));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), 8);
    later->Places()->SetName(QStringLiteral("Where"));
    later->StorePropsToDatabase(later->Places());
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT CategoryName FROM kvPropCategory WHERE GUID = '%1'").arg(catalog_guids::Places)),
              QStringLiteral("Where"));
}

TEST_F(CatalogModelDatabaseTest, TheDatabaseOperationsPassThroughTheDataModule)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr, Module.get()));
    EXPECT_EQ(catalog->DBVersion(), 2662);
    EXPECT_EQ(catalog->TotalImages(), 0);
    StoredItem(QStringLiteral("a.jpg"));
    StoredItem(QStringLiteral("b.jpg"));
    EXPECT_EQ(catalog->TotalImages(), 2);
    catalog->DBExecuteSQL(QStringLiteral("UPDATE kvCatalogItem SET Rating = 4"));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE Rating = 4")), 2);
    EXPECT_ANY_THROW(catalog->DBExecuteSQL(QStringLiteral("DELETE FROM kvCatalogItem; DELETE FROM kvProp")));
    EXPECT_EQ(catalog->TotalImages(), 2) << "a text of two statements runs neither";
    EXPECT_NO_THROW(catalog->CatalogAlterDatabase());
    EXPECT_EQ(catalog->DBVersion(), 2662);

    // Another file: connected and given the schema; closing leaves no catalogue to ask.
    const QString other = Scratch.path() + QStringLiteral("/other/second.qvocat");
    QDir().mkpath(QFileInfo(other).absolutePath());
    catalog->CatalogDatabaseFileName(other);
    ASSERT_TRUE(Module->Connected());
    EXPECT_EQ(catalog->DBVersion(), 2662);
    EXPECT_EQ(catalog->TotalImages(), 0);
    catalog->CloseCatalogDatabase();
    EXPECT_FALSE(Module->Connected());
    EXPECT_THROW(catalog->TotalImages(), ECatalogError);
}

}  // namespace
}  // namespace brs::test
