// Item rows of an open catalogue: storing, finding, reading, deleting and listing items, the item's links, the
// clean-up on fixed and removable media, emptying, the watched-folder test, batches and modules of four
// threads at once.
#include "CatalogRowsSupport.h"

#include "catalog/kvSqlite.h"
#include "foundation/tests/FakeMounts.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace brs::test {
namespace {

// A module whose versions seam answers for one GUID and notes the files whose versions it was asked to delete.
class TVersionedModule : public TKVDM {
public:
    using TKVDM::TKVDM;
    // The GUID treated as a version. A test sets it before storing, and items with another GUID
    // take the ordinary path to an item row.
    QString VersionGUID;
    // Logs of the calls, in call order. Tests compare them whole, so a call too many shows as well
    // as a missing one.
    QStringList Updated, DeletedFiles;
    bool FailDelete = false;
    // Answering true makes the store stop at the versions and write no item row. Answering false
    // lets it go on with the row. Refused items are not noted, so Updated holds the accepted ones.
    bool UpdateVersionFromItem(TCatalogItem* Item) override
    {
        if (Item->GUID() != VersionGUID) return false;
        Updated << Item->GUID();
        return true;
    }
    // The name is noted before the throw, so a test can still see that the call was made when
    // FailDelete makes it fail.
    void DeleteVersionsOfFile(const TMediumKey& Key) override
    {
        DeletedFiles << Key.FileName;
        if (FailDelete) throw ECatalogError(QStringLiteral("no versions table"));
    }
    int EmptyModels = 0;
    // Counts the calls and leaves out the base class's work, so no model row is written and
    // kvImageModel can be expected empty after the catalogue is emptied.
    void StoreEmptyImageModel() override { ++EmptyModels; }
};

// Stores an item with nearly every kind of column filled, checks the raw row, then reads it back
// through the key. Because the medium is absent there is no file to consult, so size and dates
// must come out just as they were set.
TEST_F(CatalogRowsTest, AnItemOnAnAbsentMediumIsWrittenAsGivenAndReadBackWhole)
{
    AddMedium(QStringLiteral("/media/card"), "CARD", 1234, false);
    TCatalogItem* item = NewItem(QStringLiteral("/media/card/DCIM/a.jpg"), QStringLiteral("{11111111-0000-0000-0000-000000000001}"));
    item->MediumType = mtSwapable;
    item->MediumName = QStringLiteral("CARD");
    // A negative serial shows that the number keeps its sign on the way into the row and back.
    item->MediumSerial = -5;
    // This value and FileStamp have fractions that binary floating point holds exactly (.5 and
    // .25), so the checks below can compare with plain equality and with fixed text.
    item->DateTimeStamp = 38000.5;
    // Larger than 2147483647, the greatest signed 32-bit value, but still within the unsigned
    // range. A signed step on the way would turn it negative.
    item->FileSize = 4000000000u;
    item->FileStamp = 38001.25;
    item->Rating = 4;
    item->ImageName = QStringLiteral("Harbour");
    // Set with a bare line feed. The row gets CR LF after each line, the last one too, and the
    // read must still give two lines and not a third, empty one.
    item->ImageDescription()->SetText(QStringLiteral("first line\nsecond line"));
    item->UDF1 = QStringLiteral("u1");
    item->UDF5 = QStringLiteral("u5");
    Module->StoreItemToDataBase(item, 0);

    // The row as the catalogue holds it: the medium type as the text '1', the description with CR LF, the
    // owner the current user, AutoCataloged 0, and a last update written.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, FileName, MediumType, MediumName, MediumSerial, DateTimeStamp, "
                                       "FileSize, FileStamp, Rating, ImageName, ImageDescription, UDF1, UDF2, UDF5, "
                                       "UserGUID, AutoCataloged, LastUpdate IS NOT NULL FROM kvCatalogItem")),
              QStringList{QStringLiteral("{11111111-0000-0000-0000-000000000001}|/media/card/DCIM/a.jpg|1|CARD|-5|"
                                         "38000.5|4000000000|38001.25|4|Harbour|first line\r\nsecond line\r\n|u1||u5|"
                                         "%1|0|1")
                              .arg(CurrentUser()->GUID())});

    // An item without a file name, to be filled by the search. Every value checked on it below
    // must therefore have come from the row.
    TCatalogItem* found = NewItem(QString());
    ASSERT_TRUE(Module->FindFileName(item->Key(), found));
    EXPECT_EQ(found->GUID(), item->GUID());
    EXPECT_EQ(found->FileName, item->FileName);
    EXPECT_EQ(found->MediumType, mtSwapable);
    EXPECT_EQ(found->MediumName, QStringLiteral("CARD"));
    EXPECT_EQ(found->MediumSerial, -5);
    EXPECT_EQ(found->DateTimeStamp, 38000.5);
    EXPECT_EQ(found->FileSize, 4000000000u);
    EXPECT_EQ(found->FileStamp, 38001.25);
    EXPECT_EQ(found->Rating, 4);
    EXPECT_EQ(found->ImageName, QStringLiteral("Harbour"));
    EXPECT_EQ(found->ImageDescription()->List(), (QStringList{QStringLiteral("first line"), QStringLiteral("second line")}));
    EXPECT_EQ(found->UDF2, QString());
    EXPECT_EQ(found->UDF5, QStringLiteral("u5"));
    EXPECT_EQ(found->UserGUID, CurrentUser()->GUID());

    // The key must match whole: the file name exactly, the medium name without regard to case.
    TMediumKey key = item->Key();
    key.MediumName = QStringLiteral("card");
    EXPECT_TRUE(Module->FindFileName(key, NewItem(QString())));
    const struct {
        const char* Name;
        std::function<void(TMediumKey&)> Change;
    } misses[] = {
        {"file name in other case", [](TMediumKey& k) { k.FileName = QStringLiteral("/media/card/DCIM/A.jpg"); }},
        {"other serial", [](TMediumKey& k) { k.MediumSerial = 5; }},
        {"fixed medium", [](TMediumKey& k) { k.MediumType = mtFixed; }},
        {"other medium", [](TMediumKey& k) { k.MediumName = QStringLiteral("CARD2"); }},
    };
    // Each round starts from the item's own matching key and alters one field, so a wrong hit
    // points at exactly that part of the comparison.
    for (const auto& miss : misses) {
        TMediumKey other = item->Key();
        miss.Change(other);
        EXPECT_FALSE(Module->FindFileName(other, NewItem(QString()))) << miss.Name;
    }

    // A light read leaves the rest as it was.
    TCatalogItems* all = NewItems();
    // The second argument asks for the light read: the rating is filled in, while size and name
    // keep the values of a new item although the row holds 4000000000 and Harbour.
    Module->EnumAllItems(all, true);
    ASSERT_EQ(all->Count(), 1);
    EXPECT_EQ(all->Items(0)->Rating, 4);
    EXPECT_EQ(all->Items(0)->FileSize, 0u);
    EXPECT_TRUE(all->Items(0)->ImageName.isEmpty());
}

// Follows one row through four stores: an insert, an update found by file, a rename found by GUID,
// and an insert of a second item without an owner. Owner and auto state are fixed by the insert,
// so later stores with other values must not change them.
TEST_F(CatalogRowsTest, AStoreFindsTheRowByGUIDOrByFileAndWritesOwnerAndAutoStateOnceOnInsert)
{
    const QString file = PutFile(QStringLiteral("a.jpg"), QByteArray(1234, 'x'));
    Raw->Exec(QStringLiteral("INSERT INTO kvUser (GUID, kvUserName) VALUES ('{U1}', 'ann')"));
    TCatalogItem* first = NewItem(file);
    first->UserGUID = QStringLiteral("{U1}");
    Module->StoreItemToDataBase(first, 1);
    // A present fixed medium: the file's size is read.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT UserGUID, AutoCataloged, FileSize FROM kvCatalogItem")),
              QStringList{QStringLiteral("{U1}|1|1234")});
    // The size is put into the item as well as into the row, so the caller's object agrees with
    // the catalogue after the store.
    EXPECT_EQ(first->FileSize, 1234u);

    // Another GUID for the same file: the row is updated and lends its GUID; owner and auto state stay.
    TCatalogItem* second = NewItem(file);
    second->Rating = 3;
    // Guards the check that follows: if both items had the same GUID from the start, finding them
    // equal after the store would prove nothing about the row lending its own.
    ASSERT_NE(second->GUID(), first->GUID());
    Module->StoreItemToDataBase(second, 0);
    EXPECT_EQ(second->GUID(), first->GUID());
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, UserGUID, AutoCataloged, Rating FROM kvCatalogItem")),
              QStringList{first->GUID() + QStringLiteral("|{U1}|1|3")});

    // The same GUID with a new file name renames the row.
    const QString renamed = PutFile(QStringLiteral("b.jpg"));
    // The second item carries the first one's GUID by now. No row has the new file name, so the
    // row can be found by GUID alone, and the store must rename it instead of inserting another.
    second->FileName = renamed;
    Module->StoreItemToDataBase(second, 0);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT FileName FROM kvCatalogItem")), QStringList{renamed});
    EXPECT_EQ(Module->TotalImages(), 1);

    // An empty owner becomes the current user's; no empty text is written.
    TCatalogItem* third = NewItem(PutFile(QStringLiteral("c.jpg")));
    Module->StoreItemToDataBase(third, 0);
    EXPECT_EQ(third->UserGUID, CurrentUser()->GUID());
    // Asks for both forms of a missing owner, NULL and empty text, since an equality test with the
    // empty text does not match NULL in SQL.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE UserGUID IS NULL OR UserGUID = ''")), 0);
}

TEST_F(CatalogRowsTest, AVersionGUIDGoesToTheVersionsAndWritesNoItemRow)
{
    // The fixture's module is let go first, so that this test works on the catalogue through the
    // subclass with the versions seam.
    Module.reset();
    TOwnedPtr<TVersionedModule> module(NewObject<TVersionedModule>(nullptr, false));
    module->VersionGUID = QStringLiteral("{22222222-0000-0000-0000-000000000002}");
    TCatalogItem* version = NewItem(PutFile(QStringLiteral("v.jpg")), module->VersionGUID);
    module->StoreItemToDataBase(version, 1);
    EXPECT_EQ(module->Updated, QStringList{module->VersionGUID});
    EXPECT_EQ(module->TotalImages(), 0);
    // The definition table must be empty too: a version gets neither labels nor the marker through
    // the item store, even with the auto flag of 1 passed here.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition")), 0);

    // Deleting with versions asks the seam first; its failure does not stop the row's deletion.
    TCatalogItem* item = NewItem(PutFile(QStringLiteral("w.jpg")));
    // This item's GUID is not the version's, so the seam returns false and an ordinary row is
    // written, which the deletions below need.
    module->StoreItemToDataBase(item, 0);
    module->FailDelete = true;
    // True although the seam threw: the result tells whether the item row was deleted, not whether
    // the versions were.
    EXPECT_TRUE(module->DeleteItemRow(item->Key(), true));
    EXPECT_EQ(module->DeletedFiles, QStringList{item->FileName});
    // The row is already gone, hence false. With the second argument false the seam is not asked
    // either, so the list of deleted files stays at one entry.
    EXPECT_FALSE(module->DeleteItemRow(item->Key(), false));
    EXPECT_EQ(module->DeletedFiles.size(), 1);
    EXPECT_EQ(module->TotalImages(), 0);
}

// Two objects stand for the same row, one of them out of date. The test shows that storing file
// facts writes the stamp, the size and the date alone, so a slow reader cannot undo what was
// stored in the meantime.
TEST_F(CatalogRowsTest, FileFactsFromAnOlderCopyOfTheRowKeepTheRatingAndNameStoredSinceItWasRead)
{
    TCatalogItem* item = NewItem(PutFile(QStringLiteral("a.jpg")));
    item->ImageName = QStringLiteral("Harbour");
    Module->StoreItemToDataBase(item, 0);
    // A reader's copy of the row, taken before the rating and the new name were stored.
    TCatalogItem* older = NewItem(item->FileName);
    ASSERT_TRUE(Module->FindFileName(item->Key(), older));
    item->Rating = 4;
    item->ImageName = QStringLiteral("Quay");
    Module->StoreItemToDataBase(item, 0);

    // The older copy still carries the name Harbour. A whole store of it would put that name back
    // over Quay, and its old rating over the 4.
    older->FileStamp = 40000.5;
    older->FileSize = 4321;
    older->DateTimeStamp = 39000.25;
    Module->StoreItemFileFacts(older);
    // Rating and name come from the later store, the other three from the older copy. The size is
    // the 4321 set on the item, so the facts are taken from the object as given.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT Rating, ImageName, FileStamp, FileSize, DateTimeStamp FROM kvCatalogItem")),
              QStringList{QStringLiteral("4|Quay|40000.5|4321|39000.25")});

    // A version has no item row of its own: it is stored whole, through the versions.
    Module.reset();
    TOwnedPtr<TVersionedModule> module(NewObject<TVersionedModule>(nullptr, false));
    module->VersionGUID = QStringLiteral("{22222222-0000-0000-0000-000000000002}");
    TCatalogItem* version = NewItem(PutFile(QStringLiteral("v.jpg")), module->VersionGUID);
    module->StoreItemFileFacts(version);
    EXPECT_EQ(module->Updated, QStringList{module->VersionGUID});
    // The one row is that of a.jpg, stored before the modules were exchanged. The version added
    // none.
    EXPECT_EQ(module->TotalImages(), 1);
}

// The marker needs both conditions, so the table has each one missing in turn. The folder
// watchedOld begins with the same letters as the watched one but is a different folder, which a
// plain comparison of prefixes would get wrong.
TEST_F(CatalogRowsTest, TheMarkerIsLinkedOnlyWithTheAutoFlagInAWatchedFolder)
{
    const QString watched = Files + QStringLiteral("/watched");
    Module->WatchFolders()->Add(watched);
    const struct {
        const char* Name;
        int Auto;
        bool Marked;
    } cases[] = {
        {"watched/auto.jpg", 1, true},
        {"watched/manual.jpg", 0, false},
        {"elsewhere/auto.jpg", 1, false},
        {"watchedOld/auto.jpg", 1, false},
    };
    for (const auto& c : cases) {
        TCatalogItem* item = StoredItem(QString::fromLatin1(c.Name), c.Auto);
        // The links are read back after every store, so an unmarked item must have no links at
        // all, not merely lack the marker.
        EXPECT_EQ(Links(item), c.Marked ? QStringList{Marker} : QStringList()) << c.Name;
    }
    // The marker row was made once, as an automatic label under the automatic-catalogue category.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, ParentGUID, PropName, PropValue, Quick FROM kvProp")),
              QStringList{Marker + QLatin1Char('|') + AutoCatalogCategoryGUID + QStringLiteral("|Uncataloged|A|0")});
}

TEST_F(CatalogRowsTest, APathOfThreeHundredCharactersIsStoredWholeAndFound)
{
    // Each folder name ends in the length reached so far, which keeps the names different: the
    // first ends in 0 and is 26 characters long with its slash, the next ends in 26, the one after
    // in 53. The length is spread over many folders because file systems limit a single name,
    // commonly to 255 bytes.
    QString relative;
    while (Files.size() + relative.size() < 300) relative += QStringLiteral("folder-with-a-long-name-%1/").arg(relative.size());
    const QString path = PutFile(relative + QStringLiteral("image.jpg"));
    ASSERT_GT(path.size(), 300);
    TCatalogItem* item = NewItem(path);
    Module->StoreItemToDataBase(item, 0);
    EXPECT_EQ(Raw->Value(QStringLiteral("SELECT FileName FROM kvCatalogItem")), path);
    // The two name conversions must hand a path back unchanged. The one read back here contains a
    // tilde and a digit, which is an ordinary file name on this platform and must not be expanded.
    EXPECT_EQ(TKVDM::StoredFileName(path), path);
    EXPECT_EQ(TKVDM::ReadFileName(QStringLiteral("/a/PROGRA~1/b.jpg")), QStringLiteral("/a/PROGRA~1/b.jpg"));
    TCatalogItem* found = NewItem(QString());
    // The key of a file on a fixed disk: no medium name and serial 0, with the path alone telling
    // files apart.
    ASSERT_TRUE(Module->FindFileName({path, mtFixed, QString(), 0}, found));
    EXPECT_EQ(found->FileName, path);
    EXPECT_EQ(found->GUID(), item->GUID());
}

// Both items share one label, so a deletion that went by the label instead of the item would take
// the link of the kept item with it.
TEST_F(CatalogRowsTest, DeletingAnItemRowTakesItsLinksAlongAndNothingElse)
{
    TCatalogItem* gone = StoredItem(QStringLiteral("gone.jpg"));
    TCatalogItem* kept = StoredItem(QStringLiteral("kept.jpg"));
    TCatalogItemProp* beach = Label(QStringLiteral("{B1}"), catalog_guids::Places, QStringLiteral("Beach"));
    Module->AddPropToItem(gone, beach);
    Module->AddPropToItem(kept, beach);
    EXPECT_TRUE(Module->DeleteItemRow(gone->Key(), false));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, CatalogItemGUID FROM kvCatalogItemDefinition")),
              QStringList{QStringLiteral("{B1}|") + kept->GUID()});
    // The count for the label falls from 2 to 1, which shows that it no longer includes the
    // deleted item.
    EXPECT_EQ(Module->CountPhotosForProp(beach, false, QString(), nullptr), 1);
    EXPECT_FALSE(Module->ItemGUIDExists(gone->GUID()));
    EXPECT_TRUE(Module->ItemGUIDExists(kept->GUID()));
}

// Checks reading and storing of an item's label list. Reading gives objects with GUIDs only, so
// storing must look up in the label rows whether a label is automatic before it can decide about
// the marker.
TEST_F(CatalogRowsTest, TheDefinitionIsReadAsGUIDsAndStoredWithTheMarkerRule)
{
    TCatalogItem* item = StoredItem(QStringLiteral("a.jpg"));
    TCatalogItemProp* beach = Label(QStringLiteral("{B1}"), catalog_guids::Places, QStringLiteral("Beach"));
    TCatalogItemProp* auto1 = Label(QStringLiteral("{A1}"), catalog_guids::AutoCatalog, QStringLiteral("2005"), QStringLiteral("A"));
    Module->AddPropToItem(item, beach);
    // A link to a label without a row (from an older dump) is not read.
    Raw->Exec(QStringLiteral("INSERT INTO kvCatalogItemDefinition VALUES ('{GONE}', '%1')").arg(item->GUID()));
    Module->ReadItemDefinition(item);
    // Two links are in the table, but the one to {GONE} has no label row to join and drops out.
    ASSERT_EQ(item->Definition()->Count(), 1);
    EXPECT_EQ(item->Definition()->Items(0)->GUID(), QStringLiteral("{B1}"));
    EXPECT_TRUE(item->Definition()->Items(0)->PropName.isEmpty());

    // Definition objects carry GUIDs only: whether a label is automatic is the row's to say.
    const struct {
        const char* Name;
        QStringList Definition;
        QStringList Links;
    } cases[] = {
        {"an automatic label only keeps the marker", {QStringLiteral("{A1}")}, {QStringLiteral("{A1}"), Marker}},
        {"a user label and an automatic one", {QStringLiteral("{A1}"), QStringLiteral("{B1}")}, {QStringLiteral("{A1}"), QStringLiteral("{B1}")}},
        {"the marker before a user label goes", {Marker, QStringLiteral("{B1}")}, {QStringLiteral("{B1}")}},
        {"the marker after a user label goes", {QStringLiteral("{B1}"), Marker}, {QStringLiteral("{B1}")}},
        {"no labels at all gives the marker", {}, {Marker}},
    };
    (void)auto1;
    // The cases run on one item without clearing its links in between. Each store must therefore
    // also remove what the case before left: the first leaves {A1} and the marker, and the second
    // has to take the marker away again because {B1} is a user label.
    for (const auto& c : cases) {
        item->Definition()->Clear();
        for (const QString& guid : c.Definition) item->Definition()->Add()->SetGUID(guid);
        Module->StoreItemDefinition(item);
        // Sorted because the links are compared as an ordered list, while the table above is
        // written in the order of the definition, which itself matters for the marker cases.
        QStringList expected = c.Links;
        expected.sort();
        EXPECT_EQ(Links(item), expected) << c.Name;
    }
}

TEST_F(CatalogRowsTest, ListsByRatingAllItemsAndTheTotal)
{
    // The index of a rating is also the number in the item's name and file, so rating 5 belongs to
    // n0 and n2, and the item at index 3 has rating 3.
    const int ratings[] = {5, 0, 5, 3};
    for (int i = 0; i < 4; ++i) {
        TCatalogItem* item = NewItem(PutFile(QStringLiteral("%1.jpg").arg(i)));
        item->Rating = ratings[i];
        item->ImageName = QStringLiteral("n%1").arg(i);
        Module->StoreItemToDataBase(item, 0);
    }
    EXPECT_EQ(Module->TotalImages(), 4);
    TCatalogItems* fives = NewItems();
    Module->EnumPhotosRating(5, fives);
    // The list is appended to, not replaced: two hits from each call make the four entries
    // expected below. A caller who wants a fresh list has to clear it first.
    Module->EnumPhotosRating(5, fives);  // no duplicate check
    ASSERT_EQ(fives->Count(), 4);
    // The first two entries come from the first call and stand in the order in which the items
    // were stored.
    EXPECT_EQ(fives->Items(0)->ImageName, QStringLiteral("n0"));
    EXPECT_EQ(fives->Items(1)->ImageName, QStringLiteral("n2"));
    TCatalogItems* all = NewItems();
    Module->EnumAllItems(all, false);
    EXPECT_EQ(all->Count(), 4);
    EXPECT_EQ(all->Items(3)->Rating, 3);
}

// Columns are read by name over and over for every row; whatever remembers where a name was found must answer
// for the name asked now, not for the memory it is written in, and must start afresh with the next run.
TEST_F(CatalogRowsTest, ColumnsReadByNameFollowTheNameNotTheBufferItIsIn)
{
    const std::unique_ptr<Statement> rows =
        Module->Db().Direct(QStringLiteral("SELECT 1 AS First, 'two' AS Second, 3.5 AS third"));
    // Large enough for every name used here with its closing zero. Its address stays the same
    // throughout the test while its content changes.
    char name[16];
    const struct {
        const char* Name;
        QString Value;
    } reads[] = {{"first", QStringLiteral("1")}, {"SECOND", QStringLiteral("two")}, {"Third", QStringLiteral("3.5")},
                 {"second", QStringLiteral("two")}, {"First", QStringLiteral("1")}};
    // The second run repeats all reads after Reset and a new Step, so anything remembered from the
    // first run is put to the test as well.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(rows->Step());
        for (const auto& read : reads) {
            // A memory keyed by the pointer would give the previous name's column here: asking for
            // SECOND right after first would answer 1 instead of two. The differing case also
            // shows that names match without regard to it.
            std::snprintf(name, sizeof name, "%s", read.Name);  // one buffer for every name
            EXPECT_EQ(rows->Text(name), read.Value) << read.Name << " in run " << run;
        }
        std::snprintf(name, sizeof name, "fourth");
        EXPECT_FALSE(rows->HasColumn(name));
        // Reading a missing column throws, whereas HasColumn only answers false, so callers unsure
        // of a column have to ask first.
        EXPECT_THROW(rows->Text(name), EDatabaseError);
        std::snprintf(name, sizeof name, "third");  // the buffer of a missing name now holds one the row has
        EXPECT_EQ(rows->Text(name), QStringLiteral("3.5"));
        rows->Reset();
    }
}

// An item read again from its row takes the row's description, an empty one too, whether or not it had asked
// for its description before; one that never had one still reads as empty.
TEST_F(CatalogRowsTest, AnItemReadAgainTakesTheRowsDescriptionEvenAnEmptyOne)
{
    TCatalogItem* stored = StoredItem(QStringLiteral("a.jpg"));
    const struct {
        const char* Name;
        const char* Row;       // the description stored in the row
        const char* Before;    // the item's own before the read (nullptr: never asked for)
        QStringList Expected;
    } cases[] = {
        {"row empties a description", "", "old line", {}},
        {"row fills a description", "new line", nullptr, {QStringLiteral("new line")}},
        {"row replaces a description", "new line", "old line", {QStringLiteral("new line")}},
        {"empty stays empty", "", nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // No WHERE is needed, as the catalogue holds just the one item stored above. The row is
        // rewritten for every case, which keeps the cases independent of their order.
        ASSERT_TRUE(Raw->Exec(QStringLiteral("UPDATE kvCatalogItem SET ImageDescription = '%1'").arg(QLatin1String(c.Row))));
        TCatalogItem* item = NewItem(QString());
        // For nullptr the description is not even asked for. Calling ImageDescription would
        // already create it, and the case of an item without one would be lost.
        if (c.Before) item->ImageDescription()->SetText(QLatin1String(c.Before));
        const std::unique_ptr<Statement> row =
            Module->Db().Direct(QStringLiteral("SELECT * FROM kvCatalogItem WHERE GUID = '%1'").arg(stored->GUID()));
        ASSERT_TRUE(row->Step());
        // The last argument asks for the full read, since a light one leaves the description out.
        Module->ReadItemFromRow(item, *row, false);
        EXPECT_EQ(item->ImageDescription()->List(), c.Expected);
    }
}

// The description and the label list of an item are made on first use; threads asking for them at once all get
// the one object.
TEST_F(CatalogRowsTest, ThreadsAskingForAnItemsListsAtOnceGetTheSameObjects)
{
    // Each item creates its lists just once, so one item gives one chance for the threads to
    // collide. Twenty fresh items give twenty.
    for (int round = 0; round < 20; ++round) {
        TCatalogItem* item = NewItem(QString());
        // Holds the threads back until all of them have been started. Without it the first could
        // finish before the last exists, and the first use would not be contested.
        std::atomic<bool> go{false};
        // Sized before the threads start, so that each writes to its own element and the vector is
        // not reallocated under them.
        std::vector<std::pair<TStringList*, TCatalogItemProps*>> seen(8);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < seen.size(); ++t)
            threads.emplace_back([&, t] {
                while (!go) std::this_thread::yield();
                seen[t] = {item->ImageDescription(), item->Definition()};
            });
        go = true;
        // Joining comes before the results are read: it guarantees that the plain writes to seen
        // are complete and visible here.
        for (std::thread& t : threads) t.join();
        for (const auto& s : seen) {
            EXPECT_EQ(s.first, item->ImageDescription());
            EXPECT_EQ(s.second, item->Definition());
        }
    }
}

// Fills each kind of table with one row, empties the catalogue and checks what is left. Categories
// belong to the catalogue's structure and stay.
TEST_F(CatalogRowsTest, EmptyingDeletesItemsLabelsLinksAndModelsButKeepsCategories)
{
    Module.reset();
    TOwnedPtr<TVersionedModule> module(NewObject<TVersionedModule>(nullptr, false));
    TCatalogItem* item = NewItem(PutFile(QStringLiteral("a.jpg")));
    module->StoreItemToDataBase(item, 0);
    TCatalogItemProp* beach = NewProp(QStringLiteral("{B1}"), QStringLiteral("Beach"));
    module->StorePropToDatabase(catalog_guids::Places, beach);
    module->AddPropToItem(item, beach);
    TCatalogItemProps* places = NewProps();
    places->SetGUID(catalog_guids::Places);
    places->SetName(QStringLiteral("Places"));
    // Stores the category itself, not its labels. This is the one row that must still be there
    // after emptying.
    module->StorePropsToDatabase(places);
    // Written directly, with the current user as owner, so that there is a model row for the
    // emptying to delete.
    Raw->Exec(QStringLiteral("INSERT INTO kvImageModel (GUID, UserGUID) VALUES ('{M1}', '%1')").arg(CurrentUser()->GUID()));
    module->EmptyCatalog();
    for (const char* table : {"kvCatalogItem", "kvProp", "kvCatalogItemDefinition", "kvImageModel"})
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM %1").arg(QLatin1String(table))), 0) << table;
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory")), 1);
    // The seam is called exactly once. As the subclass writes nothing there, the model table could
    // be expected empty above.
    EXPECT_EQ(module->EmptyModels, 1);
}

// Sets up one item or label for each outcome of a clean-up and runs it once. Of seven items only
// the one whose file was removed goes, and of the labels those that neither an item nor a child
// label uses.
TEST_F(CatalogRowsTest, CleanUpSparesAnAbsentMediumTheMarkerAndLabelsWithChildren)
{
    AddMedium(QStringLiteral("/media/disc"), "DISC", 77, false);
    const QString watched = Files + QStringLiteral("/watched");
    Module->WatchFolders()->Add(watched);
    TCatalogItem* present = StoredItem(QStringLiteral("present.jpg"));
    TCatalogItem* missing = StoredItem(QStringLiteral("missing.jpg"));
    TCatalogItem* onDisc = NewItem(QStringLiteral("/media/disc/a.jpg"));
    onDisc->MediumType = mtSwapable;
    onDisc->MediumName = QStringLiteral("DISC");
    onDisc->MediumSerial = 77;
    Module->StoreItemToDataBase(onDisc, 0);
    TCatalogItem* bare = StoredItem(QStringLiteral("watched/bare.jpg"));
    TCatalogItem* autoOnly = StoredItem(QStringLiteral("watched/auto.jpg"));
    TCatalogItem* labelled = StoredItem(QStringLiteral("watched/labelled.jpg"));
    TCatalogItem* unwatched = StoredItem(QStringLiteral("bare.jpg"));
    // Removed after the store, so the row exists and its file does not, while the folder and its
    // other files are still there.
    QFile::remove(missing->FileName);

    Label(QStringLiteral("{P}"), catalog_guids::Places, QStringLiteral("Parent"));
    Label(QStringLiteral("{C}"), QStringLiteral("{P}"), QStringLiteral("Child"));
    TCatalogItemProp* used = Label(QStringLiteral("{U}"), catalog_guids::Places, QStringLiteral("Used"));
    Label(QStringLiteral("{E}"), catalog_guids::Places, QStringLiteral("Empty"));
    TCatalogItemProp* onMissing = Label(QStringLiteral("{M}"), catalog_guids::Places, QStringLiteral("OnMissing"));
    TCatalogItemProp* year = Label(QStringLiteral("{Y}"), catalog_guids::AutoCatalog, QStringLiteral("2005"), QStringLiteral("A"));
    Module->AddPropToItem(present, used);
    Module->AddPropToItem(missing, onMissing);
    // An automatic label does not count as cataloguing by the user, so this item is expected to
    // carry the marker beside {Y} afterwards.
    Module->AddPropToItem(autoOnly, year);
    Module->AddPropToItem(labelled, used);
    // A stale marker beside a user label (from an older catalogue).
    Raw->Exec(QStringLiteral("INSERT INTO kvCatalogItemDefinition VALUES ('%1', '%2')").arg(Marker, labelled->GUID()));
    Module->AddPropToItem(unwatched, used);
    Module->RemovePropFromItem(unwatched, used);  // left bare: it carries the marker
    ASSERT_EQ(Links(unwatched), QStringList{Marker});

    // Called without a question to confirm, so the deletions go ahead at once.
    const TCleanUpCounts counts = Module->CleanUp();
    EXPECT_EQ(counts.Items, 1);
    EXPECT_EQ(counts.Props, 3);  // Child, then Empty and OnMissing; Parent had its child when it was met
    EXPECT_FALSE(Module->ItemGUIDExists(missing->GUID()));
    for (TCatalogItem* item : {present, onDisc, bare, autoOnly, labelled, unwatched})
        EXPECT_TRUE(Module->ItemGUIDExists(item->GUID())) << item->FileName.toStdString();
    // {P} stays for its child, {U} and {Y} for the items that carry them. {M} was in use until the
    // row of missing.jpg went, so labels can be judged only after the items have been deleted.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID FROM kvProp ORDER BY GUID")),
              (QStringList{Marker, QStringLiteral("{P}"), QStringLiteral("{U}"), QStringLiteral("{Y}")}));
    EXPECT_EQ(Links(bare), QStringList{Marker});
    EXPECT_EQ(Links(autoOnly), (QStringList{Marker, QStringLiteral("{Y}")}));
    // The marker says that an item has no user label, so it is taken away here, where {U} is
    // present.
    EXPECT_EQ(Links(labelled), QStringList{QStringLiteral("{U}")});
    EXPECT_EQ(Links(unwatched), QStringList{Marker});
    EXPECT_EQ(Links(onDisc), QStringList());
    // Deleted items and labels must not leave links behind that point at nothing.
    EXPECT_EQ(OrphanLinks(), 0);
}

// Sets a file whose whole folder is absent against one missing from a folder that exists. Only the
// second is proof of a deleted file.
TEST_F(CatalogRowsTest, CleanUpKeepsTheItemsAndLabelsOfADiskThatIsNotMounted)
{
    // A fixed disk not mounted: its folders are not there, so its files are offline, not missing.
    const QString unmounted = Scratch.path() + QStringLiteral("/mnt/internal");
    TCatalogItem* offline = NewItem(unmounted + QStringLiteral("/photos/a.jpg"));
    Module->StoreItemToDataBase(offline, 0);
    TCatalogItem* gone = StoredItem(QStringLiteral("gone.jpg"));
    QFile::remove(gone->FileName);
    // The label hangs on the offline item alone. Were that item removed, the label would count as
    // unused and be lost as well.
    TCatalogItemProp* label = Label(QStringLiteral("{D}"), catalog_guids::Places, QStringLiteral("OnTheDisk"));
    Module->AddPropToItem(offline, label);

    const TCleanUpCounts counts = Module->CleanUp();

    EXPECT_EQ(counts.Items, 1);
    EXPECT_TRUE(Module->ItemGUIDExists(offline->GUID()));
    EXPECT_FALSE(Module->ItemGUIDExists(gone->GUID()));
    EXPECT_EQ(Links(offline), QStringList{QStringLiteral("{D}")});
}

// Clean-up with mount information of the test's own: a root disk and a disk mounted below the scratch folder.
class CatalogCleanUpMountsTest : public CatalogRowsTest {
protected:
    void SetUp() override
    {
        // The base comes first because the scratch folder it provides is needed for the disk's
        // path.
        CatalogRowsTest::SetUp();
        auto mounts = std::make_unique<TFakeMounts>();
        // Ownership passes to the global setting on the next line. This plain pointer stays for
        // the tests to change the mounts and must not be used after TearDown.
        Mounts = mounts.get();
        Previous = SetMountInformation(std::move(mounts));
        // The root is added first, so it is entry 0 of the list and a disk added by a test is
        // entry 1.
        Mounts->Add(QStringLiteral("/"), QStringLiteral("/dev/vda"), QStringLiteral("ext4")).VolumeSerialNumber = 0x51;
        Disk = Scratch.path() + QStringLiteral("/mnt/disk");
        QDir().mkpath(Disk);
    }
    void TearDown() override
    {
        // Gives the former mount information back before the base class clears up, so the tests
        // that follow do not see the invented disks.
        SetMountInformation(std::move(Previous));
        CatalogRowsTest::TearDown();
    }
    // Creates the file and only then stores the item, so the store finds it present on its volume
    // and can record that volume's identity in the row.
    TCatalogItem* StoredAt(const QString& FileName)
    {
        QFile file(FileName);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << FileName.toStdString();
        file.write("bytes");
        file.close();
        TCatalogItem* item = NewItem(FileName);
        Module->StoreItemToDataBase(item, 0);
        return item;
    }
    // The disk goes away: its files with it, its empty mount folder stays.
    void Unmount()
    {
        // The files must go too, since the fake changes only what is reported about mounts. Left
        // in place, they would still be found under the folder and the items would not look
        // missing.
        Mounts->SetMounted(Disk, false);
        for (const QString& name : QDir(Disk).entryList(QDir::Files)) QFile::remove(Disk + QLatin1Char('/') + name);
    }
    // Runs a clean-up with a scripted answer and copies out the volumes it was asked about. If the
    // clean-up has nothing to ask, Asked keeps its former content, so a test that expects no
    // question must pass an empty vector.
    TCleanUpCounts CleanUpAsked(std::vector<TCleanUpVolume>& Asked, bool Answer)
    {
        return Module->CleanUp([&](const std::vector<TCleanUpVolume>& Volumes) {
            Asked = Volumes;
            return Answer;
        });
    }
    TFakeMounts* Mounts = nullptr;
    std::unique_ptr<TMountInformation> Previous;
    QString Disk;
};

// Runs the same story for three kinds of fixed disk, two of them without a serial of their own.
// Files that went away with the disk must be kept, while a file deleted from the root disk in the
// same run must still be cleaned up.
TEST_F(CatalogCleanUpMountsTest, TheItemsOfADiskThatIsNotMountedStayWhateverItsKind)
{
    const struct {
        const char* Kind;
        const char* Device;
        const char* Type;
        TMediumType Medium;
        int32_t Serial;
    } disks[] = {
        {"ext4 image without UUID", "/dev/loop0", "ext4", mtFixed, 0},
        {"ext4 disk with UUID", "/dev/sdb1", "ext4", mtFixed, 0x2468ACE},
        {"RAM disk", "tmpfs", "tmpfs", mtFixed, 0},
    };
    for (const auto& d : disks) {
        SCOPED_TRACE(d.Kind);
        // The same paths are used for every kind of disk, so rows of the round before would be
        // found again and updated instead of inserted.
        Raw->Exec(QStringLiteral("DELETE FROM kvCatalogItem"));
        // Cuts the list back to the root entry, so that the disk added next is again entry 1.
        Mounts->Mounts.resize(1);
        Mounts->Add(Disk, QLatin1String(d.Device), QLatin1String(d.Type), d.Medium).VolumeSerialNumber = d.Serial;
        TCatalogItem* a = StoredAt(Disk + QStringLiteral("/a.jpg"));
        TCatalogItem* b = StoredAt(Disk + QStringLiteral("/b.jpg"));
        TCatalogItem* home = StoredAt(Files + QStringLiteral("/home.jpg"));
        // Its file stays where it is, so it must not appear in the root's count: one item is asked
        // about, not two.
        StoredAt(Files + QStringLiteral("/kept.jpg"));
        // The rows record the disk's identity; in memory a fixed disk's serial stays 0.
        TMountedVolume disk = Mounts->Mounts[1].Volume;
        EXPECT_EQ(Count(QStringLiteral("SELECT MediumSerial FROM kvCatalogItem WHERE GUID = '%1'").arg(a->GUID())),
                  VolumeIdentity(disk));
        EXPECT_EQ(Count(QStringLiteral("SELECT MediumSerial FROM kvCatalogItem WHERE GUID = '%1'").arg(home->GUID())), 0x51);
        TCatalogItem* found = NewItem(QString());
        // The key carries serial 0 while the column holds the disk's identity. The search must
        // therefore not compare the two for a fixed disk, and it must not pass the stored number
        // on to the item.
        ASSERT_TRUE(Module->FindFileName(a->Key(), found));
        EXPECT_EQ(found->MediumSerial, 0);
        EXPECT_EQ(found->GUID(), a->GUID());

        Unmount();
        QFile::remove(home->FileName);
        std::vector<TCleanUpVolume> asked;
        const TCleanUpCounts counts = CleanUpAsked(asked, true);
        // Three files are missing now, a and b with the disk and home from the mounted root. Only
        // home counts, and the question names the root with that one item.
        EXPECT_EQ(counts.Items, 1);
        EXPECT_TRUE(Module->ItemGUIDExists(a->GUID()));
        EXPECT_TRUE(Module->ItemGUIDExists(b->GUID()));
        EXPECT_FALSE(Module->ItemGUIDExists(home->GUID()));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].Volume, QStringLiteral("/"));
        EXPECT_EQ(asked[0].Items, 1);
    }
}

TEST_F(CatalogCleanUpMountsTest, ARemovableMediumThatIsAwayKeepsItsItemsEvenWithoutLabelAndSerial)
{
    // A RAM disk the system counts as removable: no label, no serial; away, its folder lies on the root disk
    // (whose label is empty too).
    Mounts->Add(Disk, QStringLiteral("tmpfs"), QStringLiteral("tmpfs"), mtSwapable);
    QFile file(Disk + QStringLiteral("/a.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TCatalogItem* item = NewItem(file.fileName());
    // Set by hand, since a new item starts out as one on a fixed disk. Name and serial stay empty,
    // so the path is all that ties the item to its medium.
    item->MediumType = mtSwapable;
    Module->StoreItemToDataBase(item, 0);
    Unmount();
    std::vector<TCleanUpVolume> asked;
    EXPECT_EQ(CleanUpAsked(asked, true).Items, 0);
    EXPECT_TRUE(Module->ItemGUIDExists(item->GUID()));
    // With nothing to delete, no question is put. The vector was empty before the call and has to
    // be so still.
    EXPECT_TRUE(asked.empty());
    // There again without the file: now it is gone from a present medium.
    Mounts->SetMounted(Disk, true);
    // The difference from the first clean-up is the mount state alone: the file was absent both
    // times, but its medium can vouch for that only now.
    EXPECT_EQ(CleanUpAsked(asked, true).Items, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Volume, Disk);
}

// Four of five files are deleted while both volumes stay mounted. The same clean-up is asked for
// twice, first refused and then allowed, so the second run also shows that the refusal left
// everything in place.
TEST_F(CatalogCleanUpMountsTest, TheQuestionNamesTheVolumesAndANoKeepsEverything)
{
    Mounts->Add(Disk, QStringLiteral("/dev/sdb1"), QStringLiteral("ext4")).VolumeSerialNumber = 7;
    TCatalogItem* onDisk[3];
    for (int i = 0; i < 3; ++i) onDisk[i] = StoredAt(Disk + QStringLiteral("/d%1.jpg").arg(i));
    TCatalogItem* home = StoredAt(Files + QStringLiteral("/h.jpg"));
    StoredAt(Files + QStringLiteral("/other.jpg"));
    TCatalogItemProp* empty = Label(QStringLiteral("{E}"), catalog_guids::Places, QStringLiteral("Empty"));
    for (TCatalogItem* item : onDisk) QFile::remove(item->FileName);
    QFile::remove(home->FileName);

    std::vector<TCleanUpVolume> asked;
    const TCleanUpCounts declined = CleanUpAsked(asked, false);
    EXPECT_TRUE(declined.Declined);
    EXPECT_EQ(declined.Items, 0);
    EXPECT_EQ(declined.Props, 0);
    EXPECT_EQ(Module->TotalImages(), 5);
    // A refusal covers the labels as well: {E} is used by no item and would otherwise have been
    // removed.
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvProp WHERE GUID = '%1'").arg(empty->GUID())), 1);
    ASSERT_EQ(asked.size(), 2u);
    // The order of the volumes is not part of what is tested. Sorted by path, the root comes first
    // because it is the beginning of the disk's path.
    std::sort(asked.begin(), asked.end(), [](const TCleanUpVolume& x, const TCleanUpVolume& y) { return x.Volume < y.Volume; });
    EXPECT_EQ(asked[0].Volume, QStringLiteral("/"));
    EXPECT_EQ(asked[0].Items, 1);
    EXPECT_EQ(asked[1].Volume, Disk);
    EXPECT_EQ(asked[1].Items, 3);

    const TCleanUpCounts done = CleanUpAsked(asked, true);
    EXPECT_FALSE(done.Declined);
    // Three from the disk and one from the root, which leaves other.jpg as the single row of the
    // five.
    EXPECT_EQ(done.Items, 4);
    EXPECT_EQ(Module->TotalImages(), 1);
}

// A row with serial 0 does not say which disk it was written on, so the clean-up has to judge by
// the folder. Each row of the table fails a different condition, except the last, which meets them
// all and is removed.
TEST_F(CatalogCleanUpMountsTest, RowsWithoutIdentityNeedTheirFolderThereNotEmptyAndMountedWhereConfigured)
{
    Mounts->Add(Disk, QStringLiteral("/dev/sdb1"), QStringLiteral("ext4")).VolumeSerialNumber = 7;
    // The listed folder is configured as a mount point but has no entry among the mounts, so it
    // stands for a disk that should be there and is not.
    Mounts->Configured = {QStringLiteral("/"), Scratch.path() + QStringLiteral("/mnt/listed")};
    QDir().mkpath(Scratch.path() + QStringLiteral("/mnt/listed"));
    // Opening for writing creates the file, and the temporary object closes it at the end of the
    // statement. With a file in the folder, being empty can no longer be what saves the row, so
    // the configured mount point has to.
    QFile(Scratch.path() + QStringLiteral("/mnt/listed/.hidden")).open(QIODevice::WriteOnly);  // not empty
    QDir().mkpath(Files + QStringLiteral("/full"));
    QFile(Files + QStringLiteral("/full/other.jpg")).open(QIODevice::WriteOnly);
    // Rows as older catalogues wrote them: a fixed disk's serial 0.
    const struct {
        const char* File;
        bool Removed;
    } rows[] = {
        {"/mnt/disk/a.jpg", false},         // the empty mount folder of an unlisted disk that is away
        {"/mnt/listed/a.jpg", false},       // a listed disk that is not mounted
        {"/mnt/gone/a.jpg", false},         // no folder
        {"/files/full/a.jpg", true},        // gone from a folder that holds other files
    };
    // The disk's folder was created by SetUp and holds nothing, so now it looks like any empty
    // folder on the root disk.
    Mounts->SetMounted(Disk, false);
    // The path serves as the GUID too, the single argument filling both places, so each row can be
    // looked up by its file afterwards.
    for (const auto& row : rows)
        Raw->Exec(QStringLiteral("INSERT INTO kvCatalogItem (GUID, FileName, MediumType, MediumName, MediumSerial) "
                                 "VALUES ('%1', '%1', '0', '', 0)")
                      .arg(Scratch.path() + QLatin1String(row.File)));
    EXPECT_EQ(Module->CleanUp().Items, 1);
    for (const auto& row : rows)
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem WHERE GUID = '%1'")
                            .arg(Scratch.path() + QLatin1String(row.File))),
                  row.Removed ? 0 : 1)
            << row.File;
    // A file that is there gets its disk's identity recorded.
    const QString there = Files + QStringLiteral("/full/other.jpg");
    Raw->Exec(QStringLiteral("INSERT INTO kvCatalogItem (GUID, FileName, MediumType, MediumName, MediumSerial) "
                             "VALUES ('{T}', '%1', '0', '', 0)").arg(there));
    // This run has nothing to delete here but still updates the row: the file exists on the root
    // volume, so the serial goes from 0 to 0x51. Later clean-ups can then go by the recorded disk.
    Module->CleanUp();
    EXPECT_EQ(Count(QStringLiteral("SELECT MediumSerial FROM kvCatalogItem WHERE GUID = '{T}'")), 0x51);
}

TEST_F(CatalogRowsTest, ARealRamDiskKeepsItsItemsOnceItIsUnmounted)
{
    // The system's own volume and mount information, on a RAM disk mounted for the test.
    SetVolumeProvider(nullptr);
    const QString mount = QDir::cleanPath(Scratch.path() + QStringLiteral("/ram"));
    ASSERT_TRUE(QDir().mkpath(mount));
    const QByteArray path = QFile::encodeName(mount);
    // Mounting needs privileges that a test run may lack. Being refused them skips the test, while
    // any other error counts as a failure.
    if (::mount("brs-test-ram", path.constData(), "tmpfs", 0, "size=1m") != 0) {
        if (errno == EPERM || errno == EACCES) GTEST_SKIP() << "the kernel refuses to mount here: " << std::strerror(errno);
        FAIL() << "mount: " << std::strerror(errno);
    }
    // Unmounts on every way out, for a failed assertion returns from the middle of the test. The
    // detaching form works even while something on the disk is in use.
    struct TUnmount {
        QByteArray Path;
        bool Done = false;
        ~TUnmount()
        {
            if (!Done) ::umount2(Path.constData(), MNT_DETACH);
        }
    } unmount{path};
    // Writes and closes a file on the RAM disk and stores its item. No handle may stay open, or
    // the plain unmount below would fail as busy.
    const auto put = [&](const QString& Name) {
        QFile file(mount + QLatin1Char('/') + Name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("bytes");
        file.close();
        TCatalogItem* item = NewItem(file.fileName());
        Module->StoreItemToDataBase(item, 0);
        return item;
    };
    TCatalogItem* kept = put(QStringLiteral("a.jpg"));
    TCatalogItem* gone = put(QStringLiteral("b.jpg"));
    QFile::remove(gone->FileName);
    std::vector<TCleanUpVolume> asked;
    const auto confirm = [&](const std::vector<TCleanUpVolume>& Volumes) {
        asked = Volumes;
        return true;
    };
    // While the disk is mounted, the deleted b.jpg is really gone and is the one item asked about.
    // The file of a.jpg is still there.
    EXPECT_EQ(Module->CleanUp(confirm).Items, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(QDir::cleanPath(asked[0].Volume), mount);
    EXPECT_EQ(asked[0].Items, 1);

    // Called before Done is set, so if it fails the guard still detaches the disk.
    ASSERT_EQ(::umount(path.constData()), 0) << std::strerror(errno);
    unmount.Done = true;
    // Emptied because the question is not expected this time. Otherwise the volume from the first
    // clean-up would still be in it.
    asked.clear();
    // The contents of a RAM disk are lost for good on unmounting, so a.jpg no longer exists
    // anywhere. The row must stay all the same, as the clean-up can tell only that the volume is
    // away.
    EXPECT_EQ(Module->CleanUp(confirm).Items, 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(Module->ItemGUIDExists(kept->GUID()));
}

// The mount point passed is the one the folder lies on now. If a configured mount point lies
// deeper on the way to the folder, its disk is away. For /mnt/data/inner/x on /mnt/data, the
// configured /mnt/data/inner lies between them, so the answer is true.
TEST_F(CatalogRowsTest, AFolderInTheEmptyMountFolderOfAnUnmountedDiskIsNotThere)
{
    const QStringList configured{"/", "/home", "/mnt/data", "/mnt/data/inner", "/srv"};
    const struct {
        const char* Folder;
        const char* MountPoint;
        bool Unmounted;
    } cases[] = {
        {"/home/ann/photos", "/home", false},     {"/mnt/data/photos", "/mnt/data", false},
        {"/mnt/data", "/mnt/data", false},        {"/mnt/data/photos", "/", true},
        {"/mnt/data", "/", true},                 {"/mnt/data/inner/x", "/mnt/data", true},
        {"/mnt/dataset/photos", "/", false},      {"/srv2/photos", "/", false},
        {"/var/photos", "/", false},
    };
    // The pairs with /mnt/dataset and /srv2 begin with the text of a configured path without lying
    // inside it, so the comparison must end at a folder boundary.
    for (const auto& c : cases)
        EXPECT_EQ(UnmountedMountPointAbove(QString::fromLatin1(c.Folder), QString::fromLatin1(c.MountPoint), configured),
                  c.Unmounted)
            << c.Folder << " on " << c.MountPoint;
}

TEST_F(CatalogRowsTest, WatchedFoldersAreWholeFoldersComparedExactly)
{
    Module->WatchFolders()->Add(QStringLiteral("/photos"));
    // The closing slash must make no difference: files inside are watched, and albumsX is still
    // another folder.
    Module->WatchFolders()->Add(QStringLiteral("/albums/"));
    // A blank entry must match nothing. Taken as an empty prefix it would make every file a
    // watched one.
    Module->WatchFolders()->Add(QStringLiteral("  "));
    const struct {
        const char* File;
        bool Watched;
    } cases[] = {
        {"/photos/a.jpg", true},          {"/photos/sub/b.jpg", true}, {"/photos", true},
        {"/photosOld/b.jpg", false},      {"/Photos/c.jpg", false},    {"/albums/x.jpg", true},
        {"/albumsX/x.jpg", false},        {"", false},                 {"   ", false},
        {"/elsewhere/photos/a.jpg", false},
    };
    // The folder itself counts as watched, letter case matters, and a watched name further down in
    // another path does not count.
    for (const auto& c : cases)
        EXPECT_EQ(Module->MustCatalog(QString::fromLatin1(c.File)), c.Watched) << c.File;
}

TEST_F(CatalogRowsTest, ABatchCommitsInChunksAndRollsBackWhatIsLeftWhenItGoes)
{
    // Stores the items numbered From up to but not including To. The files need not exist, as the
    // test is about rows and transactions.
    const auto store = [&](int From, int To) {
        for (int i = From; i < To; ++i) Module->StoreItemToDataBase(NewItem(Files + QStringLiteral("/n%1.jpg").arg(i)), 0);
    };
    {
        TCatalogBatch batch(*Module, 3);
        // A module takes one batch at a time. The refused one must leave the outer batch working,
        // which the stores after it show.
        EXPECT_THROW({ TCatalogBatch nested(*Module, 3); }, ECatalogError);
        // With chunks of 3, the seven stores commit after the third and the sixth. The seventh
        // waits for Commit, so the other connection counts 6 while the module's own sees 7.
        store(0, 7);
        // Another connection sees the committed chunks only.
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), 6);
        EXPECT_EQ(Module->TotalImages(), 7);
        batch.Commit();
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), 7);
    }
    {
        // Three stores stay below the chunk size of 100 and Commit is not called, so the end of
        // the block takes all three back and the total remains 7.
        TCatalogBatch batch(*Module, 100);
        store(7, 10);
    }
    EXPECT_EQ(Module->TotalImages(), 7);
    // A failing operation inside a batch takes back only its own work.
    {
        TCatalogBatch batch(*Module, 100);
        store(10, 11);
        // The item comes with the GUID {0} but finds the row of n10 by its file and takes over
        // that row's GUID, which the next item borrows.
        TCatalogItem* clash = NewItem(Files + QStringLiteral("/n10.jpg"), QStringLiteral("{0}"));
        Module->StoreItemToDataBase(clash, 0);  // same file: updates the row of n10
        TCatalogItem* other = NewItem(Files + QStringLiteral("/n1.jpg"));
        other->SetGUID(clash->GUID());  // the row of n10 renamed onto the file of n1: refused
        // Two rows would end up with the same file, so the store throws. The batch must survive
        // this with n10 intact and go on to accept n11.
        EXPECT_THROW(Module->StoreItemToDataBase(other, 0), ECatalogError);
        store(11, 12);
        batch.Commit();
    }
    // Seven from the first batch plus n10 and n11. The clash only updated a row, and the refused
    // store added none.
    EXPECT_EQ(Module->TotalImages(), 9);
}

TEST_F(CatalogRowsTest, FourModulesOnFourThreadsStoreTwoThousandItemsEachAtOnce)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 2000;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            // An exception that leaves a thread's function ends the whole program, so it is caught
            // here and reported as a failure of this test.
            try {
                // Each thread makes its own module and lets it go again, so the threads meet at
                // the catalogue file and not in a shared object.
                TOwnedPtr<TKVDM> module(NewObject<TKVDM>(nullptr, false));
                for (int i = 0; i < PerThread; ++i) {
                    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
                    item->FileName = QStringLiteral("/nowhere/t%1/%2.jpg").arg(t).arg(i);
                    // The thread's number goes into the rating, so that the rows can be grouped by
                    // thread afterwards.
                    item->Rating = t;
                    module->StoreItemToDataBase(item.get(), 0);
                }
            } catch (const Exception& e) {
                ++failures;
                ADD_FAILURE() << "thread " << t << ": " << e.Message().toStdString();
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // The plain count shows that no store was lost, and the count of distinct names that none was
    // written twice. Together the four groups hold 8000 rows.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT Rating, count(*), count(DISTINCT FileName) FROM kvCatalogItem "
                                       "GROUP BY Rating ORDER BY Rating")),
              (QStringList{QStringLiteral("0|2000|2000"), QStringLiteral("1|2000|2000"), QStringLiteral("2|2000|2000"),
                           QStringLiteral("3|2000|2000")}));
}

// Commits of the window's thread that make the write-ahead log long (past a thousand pages) have it copied
// into the catalogue file while the module's connection stays open, without a commit of that thread doing it
// (it is done on a thread of its own); another thread's commits still do it themselves.
TEST_F(CatalogRowsTest, ALongWriteAheadLogIsCopiedIntoTheFileWhileTheConnectionStaysOpen)
{
    const QString file = DefaultCatalogFileName();
    // Builds a new QFileInfo on every call, because an existing one may keep the size it read
    // before and the growth would go unseen.
    const auto fileSize = [&] { return QFileInfo(file).size(); };
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "another thread" : "the window's thread");
        // Copies the log into the file and cuts it to nothing, so each round starts with an empty
        // log and the size taken next is a true baseline.
        ASSERT_TRUE(Raw->Exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")));
        const qint64 before = fileSize();
        // About 8 MB of rows, a commit each, through a connection of the thread.
        const auto write = [&](Database& Db) {
            const QByteArray filler(7000, 'x');
            for (int i = 0; i < 1200; ++i) {
                // One transaction per row gives 1200 commits, and each is an occasion to notice
                // how long the log has become. A single large transaction would give just one.
                Transaction transaction(Db);
                Db.Direct(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{W%1-%2}', '%3', 0)")
                              .arg(otherThread)
                              .arg(i)
                              .arg(QString::fromLatin1(filler)))
                    ->Execute();
                transaction.Commit();
            }
        };
        if (otherThread) {
            std::thread writer([&] {
                Database db;
                db.Open(file, 5000);
                write(db);
                // This thread's own commits copied the log: the file holds the rows before it closes.
                EXPECT_GT(fileSize() - before, 4'000'000);
            });
            writer.join();
        } else {
            Database db;
            db.Open(file, 5000);
            write(db);
            bool copied = false;
            // The copying runs on another thread, so its end has to be waited for: at most 200
            // pauses of 50 milliseconds, about ten seconds, and less as soon as the file has
            // grown.
            for (int wait = 0; wait < 200 && !copied; ++wait) {
                copied = fileSize() - before > 4'000'000;
                if (!copied) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            EXPECT_TRUE(copied) << "the log was never copied into the file: " << fileSize() - before << " bytes more";
        }
        // The flag appears as 0 or 1 in the GUIDs, which keeps the rows of the two rounds apart.
        // Wherever the rows lie, in the file or still in the log, another connection must see all
        // of them.
        EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvPropCategory WHERE GUID LIKE '{W%1-%%'").arg(otherThread)), 1200);
    }
}

}  // namespace
}  // namespace brs::test
