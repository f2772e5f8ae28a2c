// The stand-in catalogue answers the shell's catalogue questions from its table as the catalogue would.
#include "CatalogTestSupport.h"

#include "catalog/testing/uCatalogStandIn.h"

namespace brs::test {
namespace {

class StandInTest : public CatalogTest {
protected:
    void SetUp() override
    {
        CatalogTest::SetUp();
        Catalog.reset(NewObject<standin::TStandInCatalog>(nullptr));
        // The module is made on the catalogue and the catalogue is then told of the module, so the
        // two refer to each other. The catalogue has to exist first.
        Module.reset(NewObject<standin::TStandInDataModule>(Catalog.get(), nullptr));
        Catalog->SetDataModule(Module.get());
        // The last argument makes the item count as labelled: IsItemPropped is true for Main and
        // false for Disc, which is added without it.
        Main = Catalog->AddItem({"/p/main.jpg", mtFixed, "", 0}, QString(), true);
        Album = Catalog->AddItem({"/p/album.jpg", mtFixed, "", 0}, Main->GUID());
        Album->PlaceHolders = {phtAlbumDisplay};
        Print = Catalog->AddItem({"/p/print.jpg", mtFixed, "", 0}, Main->GUID());
        Print->PlaceHolders = {phtPrint};
        Disc = Catalog->AddItem({"/media/d/x.jpg", mtSwapable, "Disc", 9});
    }
    void TearDown() override
    {
        // The link is cut before the module is freed, so the catalogue holds no pointer to a dead
        // module. The module goes next, before the catalogue it was made on.
        Catalog->SetDataModule(nullptr);
        Module.reset();
        Catalog.reset();
        CatalogTest::TearDown();
    }
    TOwnedPtr<TImageItem> Image(const TMediumKey& Key)
    {
        // Carries over the four parts that identify a file: name, medium type, medium name and
        // serial. No GUID is set, so the catalogue must recognise the image by these.
        TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
        image->FileName = Key.FileName;
        image->SetMediumType(Key.MediumType);
        image->SetMediumName(Key.MediumName);
        image->SetMediumSerial(Key.MediumSerial);
        return image;
    }
    TOwnedPtr<standin::TStandInCatalog> Catalog;
    TOwnedPtr<standin::TStandInDataModule> Module;
    // Plain pointers to the catalogue's own entries, not copies: a rename through the catalogue
    // shows in Main->FileName. They are not freed here and are no longer valid once the catalogue
    // is gone.
    TCatalogItem* Main = nullptr;
    TCatalogItem* Album = nullptr;
    TCatalogItem* Print = nullptr;
    TCatalogItem* Disc = nullptr;
};

TEST_F(StandInTest, FindItemCombinedFindsItemsVersionsAndTheirMainItems)
{
    // Medium names match without regard to case, file names with regard to it, and the serial must
    // be equal. No version holds web display, so the album version stands in. As in the real
    // catalogue, "V" marks a version reached by its own file, not one picked by type.
    const struct {
        const char* Name;
        TMediumKey Key;
        bool MainForVersion;
        TCatalogVersionPlaceHolderType PlaceHolder;
        bool Found;
        const char* File;   // of the item delivered
        const char* Named;  // its object name
    } cases[] = {
        {"an item", {"/p/main.jpg", mtFixed, "", 0}, false, phtNone, true, "/p/main.jpg", ""},
        {"a version", {"/p/print.jpg", mtFixed, "", 0}, false, phtNone, true, "/p/print.jpg", "V"},
        {"a version's main", {"/p/print.jpg", mtFixed, "", 0}, true, phtNone, true, "/p/main.jpg", ""},
        {"the print version", {"/p/main.jpg", mtFixed, "", 0}, false, phtPrint, true, "/p/print.jpg", ""},
        {"album stands in for web", {"/p/main.jpg", mtFixed, "", 0}, false, phtWebDisplay, true, "/p/album.jpg", ""},
        {"medium name without case", {"/media/d/x.jpg", mtSwapable, "DISC", 9}, false, phtNone, true, "/media/d/x.jpg", ""},
        {"file name with case", {"/p/MAIN.jpg", mtFixed, "", 0}, false, phtNone, false, "", ""},
        {"another serial", {"/media/d/x.jpg", mtSwapable, "Disc", 8}, false, phtNone, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
        EXPECT_EQ(Catalog->FindItemCombined(c.Key, item.get(), c.MainForVersion, c.PlaceHolder), c.Found);
        EXPECT_EQ(item->FileName, QString::fromLatin1(c.File));
        EXPECT_EQ(item->Name(), QString::fromLatin1(c.Named));
        TOwnedPtr<TCatalogItem> viaModule(NewObject<TCatalogItem>(nullptr));
        // The module must give the same answer as the catalogue, so the question is repeated with
        // a fresh item that holds nothing from the first call.
        EXPECT_EQ(Module->FindItemCombined(c.Key, viaModule.get(), c.MainForVersion, c.PlaceHolder), c.Found);
        EXPECT_EQ(viaModule->FileName, item->FileName);
    }
}

TEST_F(StandInTest, TheVersionAndLabelQuestions)
{
    auto main = Image(Main->Key());
    auto print = Image(Print->Key());
    auto unknown = Image({"/p/none.jpg", mtFixed, "", 0});
    EXPECT_TRUE(Catalog->ImageHasVersions(main.get()));
    EXPECT_FALSE(Catalog->ImageHasVersions(print.get()));
    EXPECT_FALSE(Catalog->ImageHasVersions(nullptr));
    EXPECT_TRUE(Catalog->ImageIsVersion(print.get()));
    EXPECT_FALSE(Catalog->ImageIsVersion(main.get()));
    // An image that the catalogue does not know gives false, just like a main item.
    EXPECT_FALSE(Catalog->ImageIsVersion(unknown.get()));
    EXPECT_TRUE(Module->ItemHasVersions(Main));
    EXPECT_FALSE(Module->ItemHasVersions(Disc));
    EXPECT_TRUE(Module->ItemIsVersion(Album));
    EXPECT_TRUE(Catalog->IsItemPropped(Main));
    EXPECT_FALSE(Module->IsItemPropped(Disc));
    TOwnedPtr<TCatalogItem> result(NewObject<TCatalogItem>(nullptr));
    // Neither version holds slide display, so the album version is delivered.
    EXPECT_TRUE(Catalog->FindVersionTypeInMainImage(main.get(), phtSlideDisplay, result.get()));
    EXPECT_EQ(result->GUID(), Album->GUID());
    // The print image holds the wanted type itself but is a version and not a main item, so the
    // search has no versions to look through.
    EXPECT_FALSE(Catalog->FindVersionTypeInMainImage(print.get(), phtPrint, result.get()));
    EXPECT_FALSE(Catalog->FindVersionTypeInMainImage(nullptr, phtPrint, result.get()));
}

TEST_F(StandInTest, LookUpsByGUIDFileNameAndFileAlone)
{
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    EXPECT_TRUE(Catalog->FindItemByGUID(Disc->GUID(), item.get()));
    EXPECT_EQ(item->Key().MediumName, QStringLiteral("Disc"));
    EXPECT_FALSE(Catalog->FindItemByGUID(QStringLiteral("{none}"), item.get()));
    EXPECT_TRUE(Catalog->FindFileName(Main->Key(), item.get(), true));
    EXPECT_FALSE(Catalog->FindFileName(Print->Key(), item.get(), false));  // a version is no catalogue item
    EXPECT_FALSE(Catalog->FindFileQuick(QStringLiteral("/p/print.jpg"), item.get(), false));
    EXPECT_TRUE(Catalog->FindFileQuick(QStringLiteral("/p/print.jpg"), item.get(), true));
    EXPECT_EQ(item->GUID(), Print->GUID());
    // The entry is found by its old key. From here on Main->Key() contains the new name, so a
    // later lookup under the old name would miss.
    EXPECT_TRUE(Catalog->UpdateFileName(Main->Key(), QStringLiteral("/p/renamed.jpg")));
    EXPECT_EQ(Main->FileName, QStringLiteral("/p/renamed.jpg"));
    EXPECT_FALSE(Catalog->UpdateFileName({"/p/gone.jpg", mtFixed, "", 0}, QStringLiteral("/p/x.jpg")));
}

TEST_F(StandInTest, StoringCollectionsMediaFoldersAndItems)
{
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    collection->CollectionSource = QStringLiteral("/p");
    // Nothing has been stored for this source yet, so there are no details to read.
    EXPECT_FALSE(Catalog->EnumCollectionDetails(collection.get()));
    collection->LastSort = csPhotoDate;
    collection->LastSortOrder = stDescending;
    Catalog->StoreCollection({}, {}, collection.get(), true, false);
    // Cleared so that the photo-date order found afterwards can only have come from the catalogue.
    collection->LastSort = csNone;
    EXPECT_TRUE(Catalog->EnumCollectionDetails(collection.get()));
    EXPECT_EQ(collection->LastSort, csPhotoDate);

    auto fixed = Image(Main->Key());
    auto disc = Image(Disc->Key());
    EXPECT_TRUE(Catalog->RequestMedium(fixed.get()));
    // From here on the swapable medium counts as absent, so the request for the disc image is
    // refused.
    Catalog->MediaPresent = false;
    EXPECT_FALSE(Catalog->RequestMedium(disc.get()));

    TOwnedPtr<TCatalogItemProp> label(NewObject<TCatalogItemProp>(nullptr));
    // Starts as true, so the false expected below proves that the call set it.
    bool cancelled = true;
    Catalog->ReadFolderIntoProp(QStringLiteral("/photos/summer"), label.get(), cancelled, true, false);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(label->PropName, QStringLiteral("summer"));
    EXPECT_TRUE(label->IsAutoProp());
    EXPECT_EQ(Catalog->FoldersRead, QStringList{QStringLiteral("/photos/summer > summer")});
    // Labels stored are noted with their parents, sub labels below their own; never under themselves.
    TCatalogItemProp* sub = label->SubProps()->Add();
    sub->SetGUID(QStringLiteral("{SUB}"));
    label->SetGUID(QStringLiteral("{LABEL}"));
    Catalog->StorePropToDatabase(label.get(), QStringLiteral("{PARENT}"), true);
    // The parent given is the label's own GUID in lower case. It is recognised as the same label,
    // so the earlier parent {LABEL} stays and the label does not end up below itself.
    Catalog->StorePropToDatabase(sub, QStringLiteral("{sub}"), false);
    EXPECT_EQ(Catalog->StoredLabels, (QHash<QString, QString>{{"{LABEL}", "{PARENT}"}, {"{SUB}", "{LABEL}"}}));

    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    item->FileName = QStringLiteral("/p/new.jpg");
    Module->StoreItemToDataBase(item.get(), 1);
    item->Rating = 4;
    // The second store finds the entry by its GUID and updates it. The table then counts 5: the
    // four entries of the fixture and this one.
    Module->StoreItemToDataBase(item.get(), 0);
    ASSERT_NE(Catalog->LookupGUID(item->GUID()), nullptr);
    EXPECT_EQ(Catalog->LookupGUID(item->GUID())->Rating, 4);
    EXPECT_EQ(Catalog->Table()->Count(), 5);

    Module->WatchFolders()->Add(QStringLiteral("/Watched"));
    // The folder matches without regard to case but must end at a path separator: "/watchedother"
    // begins with the same letters and is still not inside "/Watched". A blank name is not
    // catalogued.
    EXPECT_TRUE(Module->MustCatalog(QStringLiteral("/watched/a.jpg")));
    EXPECT_FALSE(Module->MustCatalog(QStringLiteral("/watchedother/a.jpg")));
    EXPECT_FALSE(Module->MustCatalog(QStringLiteral("  ")));
    // Calls keeps an entry for each call, so the two stores count as 2 although they concern one
    // item.
    EXPECT_EQ(Catalog->Calls.count(QStringLiteral("StoreItemToDataBase")), 2);
}

}  // namespace
}  // namespace brs::test
