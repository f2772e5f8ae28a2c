// Versions of an open catalogue: the place-holder types that at most one version of a main item carries and
// the album-display stand-in, absorbing a file that was catalogued on its own (and a fault that leaves every
// row as it was), rewriting a version row, the lookups of a file that may be a version, and the item rows'
// version steps (store, delete, the items of a label).
#include "CatalogRowsSupport.h"

namespace brs::test {
namespace {

// The tests change rows through Module and check them mostly with plain SQL through Raw, so a
// wrong write cannot hide behind a matching wrong read. The helpers build version items, list the
// version rows of a main item and take a picture of the tables for before-and-after comparison.
class CatalogVersionsTest : public CatalogRowsTest {
protected:
    // A version item of a fresh file (not stored), made at the given moment.
    TCatalogItem* VersionItem(const QString& Name, TCatalogVersionPlaceHolderTypes Types, TDateTime Made)
    {
        // Name serves twice: PutFile makes the file from it, and it becomes the version name,
        // which is what Versions() and the lookups report. That is why names such as "web+print"
        // need not look like file names.
        TCatalogItem* version = NewItem(PutFile(Name));
        version->PlaceHolders = Types;
        // The moment ends up in the DateCreated column, by which Versions() sorts. Versions of one
        // main item therefore need different moments if a test compares their order.
        version->DateTimeStamp = Made;
        version->ImageName = Name;
        return version;
    }
    // Stores it as a version of the main item; the item read back.
    TCatalogItem* AddVersion(TCatalogItem* Main, TCatalogItem* Version)
    {
        // AddVersionItem fills this empty item with the stored version, including the GUID of its
        // row, which can differ from the GUID of the item passed in. EXPECT is used because ASSERT
        // cannot stand in a function that returns a value; after a failed add the test goes on
        // with whatever the item holds.
        TCatalogItem* result = NewItem(QString());
        EXPECT_TRUE(Module->AddVersionItem(Main, Version, result));
        return result;
    }
    // Each version row of a main item as "version name|place holders", oldest first.
    QStringList Versions(const TCatalogItem* Main)
    {
        // The rows are read past the module, so the place holders appear as the stored text, for
        // example "phtNone,phtPrint", and not as a set already interpreted.
        return Raw->Rows(QStringLiteral("SELECT VersionName, kvPlaceHolder FROM kvImageVersion WHERE MainImageGUID = "
                                        "'%1' ORDER BY DateCreated")
                             .arg(Main->GUID()));
    }
    // Every row of the tables a version operation touches, table by table.
    QStringList Snapshot()
    {
        // Each table name goes in front of its rows, so equal rows of different tables cannot be
        // confused. Sorting by the first two columns keeps the list independent of the order in
        // which rows were written; without it an unchanged table could compare as different.
        QStringList rows;
        for (const char* table : {"kvCatalogItem", "kvImageVersion", "kvCatalogItemDefinition", "kvImageCollectionItem",
                                  "kvProp"})
            rows << QString::fromLatin1(table) << Raw->Rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(QLatin1String(table)));
        return rows;
    }
    // Writes the collection and its members directly by SQL. The GUID in kvImageCollectionItem is
    // that of the collection, not of the row, so it repeats for each member.
    void AddCollection(const QString& GUID, const QStringList& Members)
    {
        Raw->Exec(QStringLiteral("INSERT INTO kvImageCollection (GUID, CollectionName) VALUES ('%1', 'c')").arg(GUID));
        for (const QString& member : Members)
            Raw->Exec(QStringLiteral("INSERT INTO kvImageCollectionItem (GUID, ItemGUID) VALUES ('%1', '%2')").arg(GUID, member));
    }
};

TEST_F(CatalogVersionsTest, EachPlaceHolderTypeHasOneHolderAndAlbumDisplayStandsInForTheOthers)
{
    TCatalogItem* main = StoredItem(QStringLiteral("main.jpg"));
    AddVersion(main, VersionItem(QStringLiteral("web+print"), {phtWebDisplay, phtPrint}, 100));
    AddVersion(main, VersionItem(QStringLiteral("email"), {phtEmail}, 200));
    AddVersion(main, VersionItem(QStringLiteral("album"), {phtAlbumDisplay}, 300));
    TCatalogItem* bare = StoredItem(QStringLiteral("bare.jpg"));
    AddVersion(bare, VersionItem(QStringLiteral("bare web"), {phtWebDisplay}, 400));

    // Slide display is held by no version of main, so its album version answers. The bare item has
    // no album version to stand in, so asking it for print finds nothing, although it does have a
    // web version.
    const struct {
        TCatalogItem* Main;
        TCatalogVersionPlaceHolderType Type;
        const char* Found;  // the version name, or null for none
    } lookups[] = {
        {main, phtPrint, "web+print"}, {main, phtEmail, "email"},     {main, phtSlideDisplay, "album"},
        {main, phtAlbumDisplay, "album"}, {bare, phtAlbumDisplay, nullptr}, {bare, phtPrint, nullptr},
        {bare, phtWebDisplay, "bare web"},
    };
    for (const auto& c : lookups) {
        // The preset file name shows whether the lookup wrote to the item. After a miss the file
        // name is still "untouched" and the image name is empty.
        TCatalogItem* result = NewItem(QStringLiteral("untouched"));
        EXPECT_EQ(Module->FindVersionTypeInMain(c.Main, c.Type, result), c.Found != nullptr) << c.Found;
        EXPECT_EQ(result->ImageName, c.Found ? QString::fromLatin1(c.Found) : QString()) << int(c.Type);
        if (!c.Found) EXPECT_EQ(result->FileName, QStringLiteral("untouched"));
    }

    // The newest holder wins; every other version keeps its other types and gets phtNone.
    AddVersion(main, VersionItem(QStringLiteral("new web"), {phtWebDisplay}, 500));
    // The first version held web and print; the new one takes web, so print and phtNone remain.
    // Versions that lose nothing are marked too: "album" was the last one added before and holds
    // phtNone now. The new version itself is stored without phtNone.
    EXPECT_EQ(Versions(main), (QStringList{QStringLiteral("web+print|phtNone,phtPrint"),
                                           QStringLiteral("email|phtNone,phtEmail"),
                                           QStringLiteral("album|phtNone,phtAlbumDisplay"),
                                           QStringLiteral("new web|phtWebDisplay")}));
    // The lookup must agree with the rows: web now leads to the new version and no longer to the
    // first one.
    TCatalogItem* web = NewItem(QString());
    ASSERT_TRUE(Module->FindVersionTypeInMain(main, phtWebDisplay, web));
    EXPECT_EQ(web->ImageName, QStringLiteral("new web"));
    // A version added with phtNone alone takes nothing away.
    AddVersion(main, VersionItem(QStringLiteral("plain"), {phtNone}, 600));
    EXPECT_EQ(Versions(main).last(), QStringLiteral("plain|phtNone"));
    EXPECT_EQ(Versions(main).first(), QStringLiteral("web+print|phtNone,phtPrint"));
    // The web version of the other main item still holds its type, although "new web" claimed the
    // same one above. A type is exclusive within one main item, not across the catalogue.
    EXPECT_EQ(Versions(bare), QStringList{QStringLiteral("bare web|phtWebDisplay")});
}

TEST_F(CatalogVersionsTest, AStoredPlaceHolderSetReadsNullAsNoneAndPassesOverUnknownNames)
{
    TCatalogItem* main = StoredItem(QStringLiteral("main.jpg"));
    // A NULL column reads as the set holding phtNone. An unknown name is dropped while the known
    // names beside it are kept, so "phtPrint,phtBogus" gives print alone. Brackets around the list
    // and blanks after the commas are accepted.
    const struct {
        const char* Stored;  // null: NULL
        TCatalogVersionPlaceHolderTypes Read;
    } cases[] = {
        {nullptr, {phtNone}},
        {"phtPrint,phtBogus", {phtPrint}},
        {"[phtEmail, phtSlideDisplay]", {phtEmail, phtSlideDisplay}},
        {"", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The counter goes into both the GUID and the file name, so the second case is row {V2}
        // with /v2.jpg. All the rows hang on the same main item, and the lookup by file can still
        // hit just the row of its own case.
        const QString guid = QStringLiteral("{V%1}").arg(++n);
        // The row is inserted by SQL because a set of place-holder types could not produce an
        // unknown name or a NULL. The medium columns must match the key used for the lookup below,
        // or FindVersion would miss the row.
        Raw->Exec(QStringLiteral("INSERT INTO kvImageVersion (GUID, MainImageGUID, FileName, MediumType, MediumName, "
                                 "MediumSerial, kvPlaceHolder) VALUES ('%1', '%2', '/v%3.jpg', '0', '', 0, %4)")
                      .arg(guid, main->GUID())
                      .arg(n)
                      .arg(c.Stored ? QStringLiteral("'%1'").arg(QLatin1String(c.Stored)) : QStringLiteral("NULL")));
        TCatalogItem* read = NewItem(QString());
        ASSERT_TRUE(Module->FindVersion({QStringLiteral("/v%1.jpg").arg(n), mtFixed, QString(), 0}, read));
        EXPECT_EQ(read->GUID(), guid);
        EXPECT_EQ(read->PlaceHolders, c.Read) << (c.Stored ? c.Stored : "NULL");
    }
}

// Both items start with versions of their own, and the absorbed one also has an ordinary label, an
// automatic label and two collection memberships. Each of these hangs on the GUID of a row that is
// about to go, so each must be carried over to the main item.
TEST_F(CatalogVersionsTest, AbsorbingACataloguedFileMovesItsVersionsLabelsAndMembershipsAndDeletesItsRow)
{
    TCatalogItem* main = StoredItem(QStringLiteral("main.jpg"));
    AddVersion(main, VersionItem(QStringLiteral("old print"), {phtPrint}, 50));
    TCatalogItem* absorbed = StoredItem(QStringLiteral("edited.jpg"));
    AddVersion(absorbed, VersionItem(QStringLiteral("its album"), {phtAlbumDisplay}, 100));
    AddVersion(absorbed, VersionItem(QStringLiteral("its web"), {phtWebDisplay, phtEmail}, 200));
    TCatalogItemProp* beach = Label(QStringLiteral("{BEACH}"), catalog_guids::Places, QStringLiteral("Beach"));
    TCatalogItemProp* year = Label(QStringLiteral("{Y2004}"), catalog_guids::AutoCatalog, QStringLiteral("2004"), QStringLiteral("A"));
    Module->AddPropToItem(absorbed, beach);
    Module->AddPropToItem(absorbed, year);
    AddCollection(QStringLiteral("{COLL1}"), {absorbed->GUID()});
    // The second collection holds both items. Simply replacing the absorbed GUID would list the
    // main item there twice; the check below expects one row for each collection.
    AddCollection(QStringLiteral("{COLL2}"), {main->GUID(), absorbed->GUID()});

    // This is a new item with merely the file name of the absorbed one, not the stored item
    // itself. AddVersionItem therefore has to recognise the catalogued file by its key and not by
    // the GUID of the item passed in.
    TCatalogItem* version = NewItem(absorbed->FileName);
    version->PlaceHolders = {phtPrint};
    version->ImageName = QStringLiteral("edited");
    version->DateTimeStamp = 300;
    TCatalogItem* result = AddVersion(main, version);

    // Its versions arrive with phtNone only, the file becomes a version holding print, the old holder of print
    // keeps phtNone.
    EXPECT_EQ(Versions(main), (QStringList{QStringLiteral("old print|phtNone"), QStringLiteral("its album|phtNone"),
                                           QStringLiteral("its web|phtNone"), QStringLiteral("edited|phtPrint")}));
    EXPECT_FALSE(Module->ItemGUIDExists(absorbed->GUID()));
    // Four rows in the whole table: the old print version, the two that came along and the
    // absorbed file itself. A higher number would mean that versions were copied and not moved, or
    // that rows were left under the deleted item.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageVersion")), 4);
    EXPECT_EQ(Links(main), (QStringList{QStringLiteral("{BEACH}"), QStringLiteral("{Y2004}")}));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, ItemGUID FROM kvImageCollectionItem ORDER BY GUID")),
              (QStringList{QStringLiteral("{COLL1}|") + main->GUID(), QStringLiteral("{COLL2}|") + main->GUID()}));
    EXPECT_EQ(OrphanLinks(), 0);
    EXPECT_EQ(result->FileName, absorbed->FileName);
    EXPECT_EQ(result->PlaceHolders, TCatalogVersionPlaceHolderTypes{phtPrint});
    // The GUID handed back belongs to a version row, so a caller can go on working with the result
    // after the item row of the file has gone.
    EXPECT_TRUE(Module->VersionGUIDExists(result->GUID()));

    // A file cannot become a version of its own item.
    const QStringList before = Snapshot();
    // The new item names the file of main itself. Absorbing it would delete the very row that the
    // versions hang on, so the call throws before anything changes, as the snapshot shows.
    EXPECT_THROW(Module->AddVersionItem(main, NewItem(main->FileName), NewItem(QString())), ECatalogError);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(CatalogVersionsTest, AFaultInTheLastStatementOfAnAbsorptionLeavesEveryRowAsItWas)
{
    // Each entry is the head of a trigger that stops one statement of the absorption. The second
    // has a condition on the version name, so it strikes the row of the absorbed file and lets
    // other inserts into the table pass.
    const struct {
        const char* Name;
        const char* Trigger;
    } faults[] = {
        {"deleting the absorbed row", "BEFORE DELETE ON kvCatalogItem"},
        {"writing the version row", "BEFORE INSERT ON kvImageVersion WHEN NEW.VersionName = 'edited'"},
    };
    int n = 0;
    for (const auto& fault : faults) {
        // Both rounds run in one catalogue. The prefix and the number in the GUIDs keep the rows
        // of the second round apart from those the first round left behind.
        const QString prefix = QStringLiteral("s%1-").arg(++n);
        TCatalogItem* main = StoredItem(prefix + QStringLiteral("main.jpg"));
        AddVersion(main, VersionItem(prefix + QStringLiteral("print"), {phtPrint}, 50));
        TCatalogItem* absorbed = StoredItem(prefix + QStringLiteral("edited.jpg"));
        AddVersion(absorbed, VersionItem(prefix + QStringLiteral("its album"), {phtAlbumDisplay}, 100));
        Module->AddPropToItem(absorbed, Label(QStringLiteral("{L%1}").arg(n), catalog_guids::Places, QStringLiteral("Beach")));
        AddCollection(QStringLiteral("{COLL%1}").arg(n), {absorbed->GUID()});
        // Taken after the preparation and before the trigger exists, so that any difference found
        // later can come from the failed call alone.
        const QStringList before = Snapshot();

        // In SQLite, RAISE(ABORT) undoes the statement that failed but keeps the earlier changes
        // of an open transaction. Equal snapshots therefore need AddVersionItem to roll back the
        // whole absorption by itself.
        Raw->Exec(QStringLiteral("CREATE TRIGGER fault %1 BEGIN SELECT RAISE(ABORT, 'injected fault'); END")
                      .arg(QLatin1String(fault.Trigger)));
        TCatalogItem* version = NewItem(absorbed->FileName);
        version->PlaceHolders = {phtPrint};
        version->ImageName = QStringLiteral("edited");
        EXPECT_THROW(Module->AddVersionItem(main, version, NewItem(QString())), ECatalogError) << fault.Name;
        // The next round creates a trigger of the same name, which would fail if this one still
        // existed.
        Raw->Exec(QStringLiteral("DROP TRIGGER fault"));
        EXPECT_EQ(Snapshot(), before) << fault.Name;
    }
}

TEST_F(CatalogVersionsTest, AVersionFileAddedAgainRewritesItsRowUnderTheNewMainItemAndReadsWithoutSizeAndStamp)
{
    TCatalogItem* first = StoredItem(QStringLiteral("first.jpg"));
    TCatalogItem* second = StoredItem(QStringLiteral("second.jpg"));
    TCatalogItem* version = VersionItem(QStringLiteral("v.jpg"), {phtEmail}, 38000.5);
    version->FileSize = 1234;
    version->FileStamp = 38001.25;
    TCatalogItem* stored = AddVersion(first, version);
    const QString guid = stored->GUID();
    EXPECT_NE(guid, version->GUID());  // a new row takes a new GUID

    // The item passed in keeps its own GUID, which differs from that of the row. The second add
    // must therefore find the row by the file, keep the row's GUID and replace its main item and
    // name.
    version->ImageName = QStringLiteral("moved");
    TCatalogItem* moved = AddVersion(second, version);
    EXPECT_EQ(moved->GUID(), guid);
    // The query has no condition, so the single expected row also proves that no second row was
    // made for the same file. Size and stamp are stored here with their real values.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, MainImageGUID, VersionName, FileSize, FileStamp, DateCreated FROM "
                                       "kvImageVersion")),
              QStringList{QStringLiteral("%1|%2|moved|1234|38001.25|38000.5").arg(guid, second->GUID())});
    EXPECT_FALSE(Module->ItemHasVersions(first));
    EXPECT_TRUE(Module->ItemHasVersions(second));

    // Whichever way a version is read, it carries no size and no stamp.
    TCatalogItems* all = NewItems();
    Module->EnumAllVersions(all);
    TCatalogItems* ofSecond = NewItems();
    EXPECT_TRUE(Module->EnumVersionsForItem(second, ofSecond));
    // An item without versions and a null item both give false; neither raises an error.
    EXPECT_FALSE(Module->EnumVersionsForItem(first, NewItems()));
    EXPECT_FALSE(Module->EnumVersionsForItem(nullptr, NewItems()));
    TCatalogItem* found = NewItem(QString());
    ASSERT_TRUE(Module->FindVersion(version->Key(), found));
    // The four items come from four ways of reading: the result of the add, the list of all
    // versions, the list for one main item and the lookup by file key.
    for (TCatalogItem* read : {moved, all->Items(0), ofSecond->Items(0), found}) {
        // The row holds 1234 and 38001.25, so the zeros come from the reading and not from the
        // storing. The moment 38000.5 does come back, from DateCreated.
        EXPECT_EQ(read->FileSize, 0u);
        EXPECT_EQ(read->FileStamp, 0.0);
        EXPECT_EQ(read->DateTimeStamp, 38000.5);
        EXPECT_EQ(read->ImageName, QStringLiteral("moved"));
        EXPECT_EQ(read->FileName, version->FileName);
    }
    // Main item without a row: refused, nothing written.
    EXPECT_THROW(Module->AddVersionItem(NewItem(QStringLiteral("/nowhere.jpg")), VersionItem(QStringLiteral("w.jpg"), {phtNone}, 1),
                                        NewItem(QString())),
                 ECatalogError);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageVersion")), 1);
}

TEST_F(CatalogVersionsTest, AFileIsFoundAsItemAsVersionOrAsTheMainItemOfItsVersion)
{
    TCatalogItem* main = StoredItem(QStringLiteral("main.jpg"));
    const QString mainGUID = main->GUID();
    TCatalogItem* album = AddVersion(main, VersionItem(QStringLiteral("album.jpg"), {phtAlbumDisplay}, 100));
    const TMediumKey versionFile = album->Key();
    const TMediumKey unknown{Files + QStringLiteral("/none.jpg"), mtFixed, QString(), 0};
    // With SearchMain a version file first leads to its main item, and the type then picks a
    // version of that item. The album version holds no print, yet it is delivered in the third
    // case because it stands in. The object name "V" marks a version found directly by its own
    // file, not one reached through a type.
    const struct {
        const char* Name;
        TMediumKey Key;
        bool SearchMain;
        TCatalogVersionPlaceHolderType Type;
        bool Found;
        QString GUID;
        QString ObjectName;
    } cases[] = {
        {"version file", versionFile, false, phtNone, true, album->GUID(), QStringLiteral("V")},
        {"version file, main searched", versionFile, true, phtNone, true, mainGUID, QString()},
        {"version file, main's print version", versionFile, true, phtPrint, true, album->GUID(), QString()},
        {"main file", main->Key(), false, phtNone, true, mainGUID, QString()},
        {"main file, its web version", main->Key(), false, phtWebDisplay, true, album->GUID(), QString()},
        {"unknown file", unknown, false, phtNone, false, QString(), QStringLiteral("before")},
        {"unknown file, main searched", unknown, true, phtNone, false, QString(), QStringLiteral("before")},
    };
    for (const auto& c : cases) {
        TCatalogItem* item = NewItem(QString());
        item->SetName(QStringLiteral("before"));
        if (c.Found) item->SetName(QStringLiteral("V"));  // a name left from an earlier lookup
        EXPECT_EQ(Module->FindItemCombined(c.Key, item, c.SearchMain, c.Type), c.Found) << c.Name;
        if (!c.Found) continue;
        EXPECT_EQ(item->GUID(), c.GUID) << c.Name;
        EXPECT_EQ(item->Name(), c.ObjectName) << c.Name;
    }

    EXPECT_TRUE(Module->ItemIsVersion(album));
    EXPECT_FALSE(Module->ItemIsVersion(main));
    EXPECT_FALSE(Module->ItemIsVersion(nullptr));
    EXPECT_TRUE(Module->ItemHasVersions(main));
    EXPECT_FALSE(Module->ItemHasVersions(album));
    EXPECT_FALSE(Module->ItemHasVersions(nullptr));
    TCatalogItem* found = NewItem(QString());
    EXPECT_TRUE(Module->FindVersionInMain(main, versionFile, found));
    // The item passed as main must be the one the version hangs on. The album version is no main
    // item, so it does not find even its own file.
    EXPECT_FALSE(Module->FindVersionInMain(album, versionFile, found));
    EXPECT_TRUE(Module->FindMainVersion(versionFile, found));
    EXPECT_EQ(found->GUID(), mainGUID);
    // The file of a main item is not a version, so it has no main item to deliver.
    EXPECT_FALSE(Module->FindMainVersion(main->Key(), found));
    // By file name alone: the item first, a version only when asked for.
    EXPECT_TRUE(Module->FindFileQuick(main->FileName, found, false));
    EXPECT_EQ(found->GUID(), mainGUID);
    EXPECT_FALSE(Module->FindFileQuick(versionFile.FileName, found, false));
    EXPECT_TRUE(Module->FindFileQuick(versionFile.FileName, found, true));
    EXPECT_EQ(found->GUID(), album->GUID());
    EXPECT_FALSE(Module->VersionGUIDExists(mainGUID));
    // A module made for asynchronous connecting looks versions up under the version lock, which its own
    // thread may already hold.
    Module->SetAsyncConnect(true);
    {
        // The test thread takes the lock before it calls FindVersion. If the lock could not be
        // entered again by the same thread, the test could hang here and not fail with a message.
        const std::lock_guard held(VersionLookupLock());
        EXPECT_TRUE(Module->FindVersion(versionFile, found));
    }
    EXPECT_EQ(found->GUID(), album->GUID());
}

TEST_F(CatalogVersionsTest, TheItemRowsStoreDeleteAndListThroughTheVersions)
{
    TCatalogItem* main = StoredItem(QStringLiteral("main.jpg"));
    TCatalogItem* album = AddVersion(main, VersionItem(QStringLiteral("album.jpg"), {phtAlbumDisplay}, 100));

    // An item with a version's GUID rewrites the version row (the main item stays) and makes no item row.
    album->ImageName = QStringLiteral("renamed");
    album->PlaceHolders = {phtAlbumDisplay, phtPrint};
    // The item carries the GUID of a version row, and this decides which table is written. An item
    // row in addition would give the file two entries, which the count of images below rules out.
    Module->StoreItemToDataBase(album, 0);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, MainImageGUID, VersionName, kvPlaceHolder FROM kvImageVersion")),
              QStringList{QStringLiteral("%1|%2|renamed|phtAlbumDisplay,phtPrint").arg(album->GUID(), main->GUID())});
    EXPECT_EQ(Module->TotalImages(), 1);
    // The GUID of a main item has no version row, so there is nothing to rewrite and the answer is
    // false.
    EXPECT_FALSE(Module->UpdateVersionFromItem(main));

    // The items of a label, each replaced by its album-display version when asked.
    TCatalogItemProp* beach = Label(QStringLiteral("{BEACH}"), catalog_guids::Places, QStringLiteral("Beach"));
    Module->AddPropToItem(main, beach);
    for (const bool version : {false, true}) {
        TCatalogItems* items = NewItems();
        // The last argument asks for the album version in place of the main item. The count stays
        // 1 in both rounds, so the version replaces the item and is not listed beside it.
        Module->EnumPhotos(beach, items, false, false, QString(), version);
        ASSERT_EQ(items->Count(), 1);
        EXPECT_EQ(items->Items(0)->GUID(), version ? album->GUID() : main->GUID());
    }

    // Deleting with versions: the file's own version rows and those of its item.
    TCatalogItem* other = StoredItem(QStringLiteral("other.jpg"));
    AddVersion(other, VersionItem(QStringLiteral("kept.jpg"), {phtNone}, 100));
    // The version of main goes along with its item row, while the version of the other item stays.
    EXPECT_TRUE(Module->DeleteItemRow(main->Key(), true));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT VersionName FROM kvImageVersion")), QStringList{QStringLiteral("kept.jpg")});
    // The image has no GUID of a version, just a file name, so DeleteVersion must find the row by
    // the file.
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = Files + QStringLiteral("/kept.jpg");
    EXPECT_TRUE(Module->DeleteVersion(image.get()));
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvImageVersion")), 0);
}

TEST_F(CatalogVersionsTest, TheMainVersionsLabelIsMadeOnceUnderTheAutomaticRoot)
{
    TCatalogItem* first = StoredItem(QStringLiteral("first.jpg"));
    TCatalogItem* second = StoredItem(QStringLiteral("second.jpg"));
    Module->AddMainVersionLabel(first);
    Module->AddMainVersionLabel(second);
    // Repeated on purpose: neither a second item nor a second call for the same item may add
    // another label row or another link.
    Module->AddMainVersionLabel(second);
    // The marker label is itself a row of kvProp and is left out here, so that one row remains to
    // compare.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, ParentGUID, PropName, PropValue FROM kvProp WHERE GUID <> '%1'").arg(Marker)),
              QStringList{catalog_guids::MainVersions + QLatin1Char('|') + catalog_guids::AutoCatalog +
                          QStringLiteral("|Main Versions|A")});
    // An automatic label keeps the marker.
    EXPECT_EQ(Links(second), (QStringList{catalog_guids::MainVersions, Marker}));
}

}  // namespace
}  // namespace brs::test
