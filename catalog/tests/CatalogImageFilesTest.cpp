// The catalogue model's image files over an open catalogue: adding a file (versions, watched folders, the
// write right), renaming and moving, deleting an image with versions, whole collections with Cancel and the
// bulk lock, folder trees read into labels, ratings and removable media.
#include "CatalogFilesSupport.h"

#include "setup/uPublic.h"

#include <QFile>

#include <atomic>
#include <thread>

namespace brs::test {
namespace {

TEST_F(CatalogFilesTest, AddingAFileFollowsItsKindItsFolderAndTheUsersRight)
{
    const QString watched = Files + QStringLiteral("/watched");
    Module->WatchFolders()->Add(watched);
    TCatalogItem* main = Added(Jpeg(QStringLiteral("main.jpg")));
    const QString versionFile = Jpeg(QStringLiteral("main-edit.jpg"));
    ASSERT_EQ(Catalog->AddVersionItem(main, NewItem(versionFile)), 1);
    const int itemsBefore = Items();

    struct Case {
        const char* Name;
        QString File;
        int Level;  // the user's right on the catalogue
        bool Answer;
        int ItemsAdded;
        bool Marker;
        int Auto;
    } cases[] = {
        {"a version file answers false and adds nothing", versionFile, 1000, false, 0, false, -1},
        {"a new file in a watched folder carries the marker alone", Jpeg(QStringLiteral("watched/a.jpg")), 1000, true,
         1, true, 1},
        {"a new file elsewhere has no links", Jpeg(QStringLiteral("plain/b.jpg")), 1000, true, 1, false, 0},
        {"a reader may not add", Jpeg(QStringLiteral("plain/c.jpg")), 100, false, 0, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        CurrentUser()->Authorization()->Catalog()->SetLevel(c.Level);
        const int before = Items();
        TCatalogItem* item = NewItem(QString());
        EXPECT_EQ(Catalog->FindOrAddImageItem(Record(c.File).get(), item, false), c.Answer);
        EXPECT_EQ(Items() - before, c.ItemsAdded);
        if (c.ItemsAdded == 0) continue;
        EXPECT_EQ(Links(item), c.Marker ? QStringList{Marker} : QStringList());
        EXPECT_EQ(Raw->Value(QStringLiteral("SELECT AutoCataloged FROM kvCatalogItem WHERE GUID = '%1'").arg(item->GUID())),
                  QString::number(c.Auto));
    }
    CurrentUser()->Authorization()->Catalog()->SetLevel(1000);
    EXPECT_EQ(Items(), itemsBefore + 2);

    // Found again: the photo date stays, the file stamp is the file's (unless the date is kept).
    TOwnedPtr<TImageItem> image = Record(cases[2].File);
    TCatalogItem* found = NewItem(QString());
    Raw->Exec(QStringLiteral("UPDATE kvCatalogItem SET FileStamp = 1, DateTimeStamp = 2 WHERE FileName LIKE '%b.jpg'"));
    ASSERT_TRUE(Catalog->FindOrAddImageItem(image.get(), found, true));
    EXPECT_DOUBLE_EQ(found->FileStamp, 1);
    ASSERT_TRUE(Catalog->FindOrAddImageItem(image.get(), found, false));
    EXPECT_DOUBLE_EQ(found->FileStamp, FileStampGMT(cases[2].File));
    EXPECT_DOUBLE_EQ(found->DateTimeStamp, 2);
}

TEST_F(CatalogFilesTest, RenamingRemovesAnEntryUnderTheNewNameAndCarriesTheImageName)
{
    const QString a = Jpeg(QStringLiteral("a.jpg"));
    const QString b = Jpeg(QStringLiteral("b.jpg"));
    TCatalogItem* itemA = Added(a);
    TCatalogItem* itemB = Added(b);
    ASSERT_EQ(Catalog->AddVersionItem(itemB, NewItem(Jpeg(QStringLiteral("b-v.jpg")))), 1);
    ASSERT_EQ(Versions(), 1);

    // Renaming to the same name removes nothing.
    EXPECT_TRUE(Catalog->RenameFileName(itemA->Key(), a));
    EXPECT_EQ(Items(), 2);
    // Onto a catalogued name: that entry goes first, with its version.
    QFile::remove(b);
    QFile::rename(a, b);
    EXPECT_TRUE(Catalog->RenameFileName(itemA->Key(), b));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, FileName, ImageName FROM kvCatalogItem")),
              QStringList{QStringLiteral("%1|%2|b.jpg").arg(itemA->GUID(), b)});
    EXPECT_EQ(Versions(), 0);
    // A change of letter case is a rename like any other; an image name of its own stays.
    Raw->Exec(QStringLiteral("UPDATE kvCatalogItem SET ImageName = 'Holiday'"));
    const QString upper = Files + QStringLiteral("/B.JPG");
    QFile::rename(b, upper);
    EXPECT_TRUE(Catalog->RenameFileName({b, mtFixed, QString(), 0}, upper));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT FileName, ImageName FROM kvCatalogItem")),
              QStringList{upper + QStringLiteral("|Holiday")});
    // A version row moves the same way; an unknown file moves nothing.
    TCatalogItem* main = Added(Jpeg(QStringLiteral("c.jpg")));
    const QString version = Jpeg(QStringLiteral("c-v.jpg"));
    ASSERT_EQ(Catalog->AddVersionItem(main, NewItem(version)), 1);
    const QString moved = Files + QStringLiteral("/c-moved.jpg");
    QFile::rename(version, moved);
    EXPECT_TRUE(Catalog->UpdateFileName({version, mtFixed, QString(), 0}, moved));
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT FileName, VersionName FROM kvImageVersion")),
              QStringList{moved + QStringLiteral("|c-moved.jpg")});
    EXPECT_FALSE(Catalog->RenameFileName({Files + QStringLiteral("/none.jpg"), mtFixed, QString(), 0}, moved));
}

TEST_F(CatalogFilesTest, DeletingAnImageWithVersionsKeepsTheItemUnderTheOlderVersion)
{
    const QString mainFile = Jpeg(QStringLiteral("main.jpg"));
    TCatalogItem* main = Added(mainFile);
    TCatalogItemProp* anna = UserLabel(QStringLiteral("Anna"), catalog_guids::Entities);
    Catalog->AddPropToItem(main, anna, false, false);
    const QString older = Jpeg(QStringLiteral("older.jpg"), 40, 30);
    const QString newer = Jpeg(QStringLiteral("newer.jpg"));
    TCatalogItem* olderVersion = NewItem(older);
    ASSERT_EQ(Catalog->AddVersionItem(main, olderVersion), 1);
    ASSERT_EQ(Catalog->AddVersionItem(main, NewItem(newer)), 1);
    Raw->Exec(QStringLiteral("UPDATE kvImageVersion SET DateCreated = CASE WHEN FileName = '%1' THEN 1 ELSE 2 END")
                  .arg(older));
    const QByteArray mainThumb = JpegBytes(8, 8);
    ASSERT_TRUE(main->SaveThumbToFile(&mainThumb));
    const QByteArray olderThumb = JpegBytes(9, 7);
    ASSERT_TRUE(olderVersion->SaveThumbToFile(&olderThumb));

    Catalog->DeleteItem(Record(mainFile).get(), true);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, FileName FROM kvCatalogItem")),
              QStringList{QStringLiteral("%1|%2").arg(main->GUID(), older)});
    QStringList labels{anna->GUID(), catalog_guids::MainVersions};
    labels.sort();
    EXPECT_EQ(Links(main), labels);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT FileName FROM kvImageVersion")), QStringList{newer});
    // The item's thumbnail is the promoted version's picture; the deleted version row's thumbnail is gone.
    EXPECT_EQ(ReadBytes(main->ThumbFileName()), olderThumb);
    EXPECT_FALSE(QFileInfo::exists(olderVersion->ThumbFileName()));

    // An image without versions goes with its thumbnail; an unknown file answers false.
    const QString single = Jpeg(QStringLiteral("single.jpg"));
    TCatalogItem* item = Added(single);
    ASSERT_TRUE(item->SaveThumbToFile(&olderThumb));
    EXPECT_TRUE(Catalog->DeleteItem(Record(single).get(), true));
    EXPECT_FALSE(QFileInfo::exists(item->ThumbFileName()));
    EXPECT_FALSE(Catalog->DeleteItem(Record(single).get(), true));
    // The file-name forms delete too (and answer false).
    Added(single);
    EXPECT_FALSE(Catalog->DeleteFileItem({single, mtFixed, QString(), 0}, true));
    EXPECT_EQ(Items(), 1);
}

TEST_F(CatalogFilesTest, CancelDuringTheSecondImageKeepsTheFirstAndFreesTheLock)
{
    TOwnedPtr<TImageCollection> holder(NewObject<TImageCollection>(nullptr));
    TImageCollection* collection = holder.get();
    collection->CollectionName = QStringLiteral("Trip");
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"})
        collection->Items()->Add()->FileName = Jpeg(QString::fromLatin1(name));
    RecordProgress([](const TRecordingProgress::TLog& Log) { return Log.Texts.size() >= 2; });

    EXPECT_FALSE(Catalog->AddCollection(collection));
    EXPECT_EQ(Progress.Caption, QStringLiteral("Processing to catalog... Trip"));
    EXPECT_EQ(Progress.Texts.first(), collection->Items()->GetItems(0)->FileName + QStringLiteral(" (33%)"));
    QStringList stored = Raw->Rows(QStringLiteral("SELECT ImageName FROM kvCatalogItem ORDER BY ImageName"));
    EXPECT_TRUE(stored.contains(QStringLiteral("one.jpg"))) << stored.join(',').toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("three.jpg")));
    std::atomic<bool> taken{false};
    std::thread other([&] {
        if (AutoThreadLock().try_lock()) {
            taken = true;
            AutoThreadLock().unlock();
        }
    });
    other.join();
    EXPECT_TRUE(taken);

    // Without Cancel every image of the collection and its sub collections is catalogued.
    RecordProgress();
    TImageCollection* sub = collection->SubFolders()->Add();
    sub->Items()->Add()->FileName = Jpeg(QStringLiteral("sub/four.jpg"));
    EXPECT_TRUE(Catalog->AddCollection(collection));
    EXPECT_EQ(Items(), 4);
    EXPECT_EQ(Progress.Texts.last(), sub->Items()->GetItems(0)->FileName + QStringLiteral(" (100%)"));
}

TEST_F(CatalogFilesTest, RequestMediumAsksForAnAbsentMediumUntilCancel)
{
    AddMedium(QStringLiteral("/media/card"), "HOLIDAY", 1234, false);
    TOwnedPtr<TImageItem> fixed = Record(Jpeg(QStringLiteral("fixed.jpg")));
    EXPECT_TRUE(Catalog->RequestMedium(fixed.get()));
    EXPECT_TRUE(Catalog->RequestMedium(nullptr));
    EXPECT_TRUE(Dialogs.Requests.empty());

    TOwnedPtr<TImageItem> absent = RecordFor(QStringLiteral("/media/card/DCIM/img.jpg"));
    absent->SetMediumType(mtSwapable);
    absent->SetMediumName(QStringLiteral("HOLIDAY"));
    absent->SetMediumSerial(1234);
    Dialogs.Press(mbOK);
    Dialogs.Press(mbOK);
    Dialogs.Press(mbCancel);
    EXPECT_FALSE(Catalog->RequestMedium(absent.get()));
    ASSERT_EQ(Dialogs.Requests.size(), 3u);
    EXPECT_EQ(Dialogs.Requests[0].Message,
              QStringLiteral("/media/card/DCIM/img.jpg\r\n\r\nPlease insert/attach disk or medium named:\r\n\r\n"
                             "HOLIDAY 1234 (HOLIDAY 1234)\r\n\r\nand click OK to continue."));
    EXPECT_EQ(Dialogs.Requests[0].DlgType, mtWarning);
    EXPECT_EQ(Dialogs.Requests[0].Buttons, (TMsgDlgButtons{mbOK, mbCancel}));
    // A stored alternate name is shown instead.
    TOwnedPtr<TCatalogMedium> medium(NewObject<TCatalogMedium>(nullptr));
    medium->MediumType = mtSwapable;
    medium->MediumName = QStringLiteral("HOLIDAY");
    medium->MediumSerial = 1234;
    medium->AlternateName = QStringLiteral("Blue card");
    Catalog->UpdateMedium(medium.get());
    Dialogs.Press(mbCancel);
    Catalog->RequestMedium(absent.get());
    EXPECT_TRUE(Dialogs.Requests.back().Message.contains(QStringLiteral("\r\n\r\nBlue card (HOLIDAY 1234)\r\n\r\n")));
}

TEST_F(CatalogFilesTest, AFolderTreeBecomesLabelsOncePerFolderEvenWithALinkLoop)
{
    if (SupportedExtentions.isEmpty()) SupportedExtentions = {QStringLiteral(".JPG")};
    const QString root = Files + QStringLiteral("/Trips");
    Jpeg(QStringLiteral("Trips/a.jpg"));
    Jpeg(QStringLiteral("Trips/Paris/b.jpg"));
    Jpeg(QStringLiteral("Trips/Paris/Rome/c.jpg"));
    Jpeg(QStringLiteral("Trips/Paris/Rome/d.jpg"));
    // Trips/Rome comes after Paris, whose sub folder made a label Rome below Trips: it is skipped. A link
    // back to the root is read once.
    Jpeg(QStringLiteral("Trips/Rome/e.jpg"));
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/Paris/Rome/back")));
    RecordProgress();

    TCatalogItemProp* trips = NewProp(TOMService::NewGUID());
    Catalog->StorePropToDatabase(trips, catalog_guids::Places, false);
    bool cancelled = false;
    Catalog->ReadFolderIntoProp(root, trips, cancelled, true, false);
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT PropName, PropValue FROM kvProp WHERE PropName IN ('Trips', 'Paris', "
                                       "'Rome', 'back') ORDER BY PropName")),
              (QStringList{"Paris|A", "Rome|A", "Trips|A"}));
    const auto labelsOf = [&](const char* Name) {
        return Raw->Rows(QStringLiteral("SELECT p.PropName FROM kvCatalogItemDefinition d JOIN kvCatalogItem i ON "
                                        "i.GUID = d.CatalogItemGUID JOIN kvProp p ON p.GUID = d.GUID WHERE "
                                        "i.ImageName = '%1' ORDER BY p.PropName")
                             .arg(QLatin1String(Name)));
    };
    // Automatic labels alone keep the marker.
    EXPECT_EQ(labelsOf("a.jpg"), (QStringList{"Trips", "Uncataloged"}));
    EXPECT_EQ(labelsOf("b.jpg"), (QStringList{"Paris", "Uncataloged"}));
    EXPECT_EQ(labelsOf("d.jpg"), (QStringList{"Rome", "Uncataloged"}));
    EXPECT_EQ(Items(), 4) << "e.jpg lies in a skipped folder";
    EXPECT_EQ(Progress.Pos, Progress.Max);
    EXPECT_GE(Progress.Max, 0);

    // Cancel while the second file is added: that file is done, the third is not, and what was added stays.
    const QString second = Files + QStringLiteral("/Second");
    for (const char* name : {"Second/1.jpg", "Second/2.jpg", "Second/3.jpg"}) Jpeg(QString::fromLatin1(name));
    RecordProgress([](const TRecordingProgress::TLog& Log) {
        return Log.Texts.filter(QStringLiteral("Adding")).size() >= 2;
    });
    TCatalogItemProp* label = NewProp(TOMService::NewGUID());
    Catalog->StorePropToDatabase(label, catalog_guids::Events, false);
    Catalog->ReadFolderIntoProp(second, label, cancelled, false, false);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(Count(QStringLiteral("SELECT count(*) FROM kvCatalogItemDefinition WHERE GUID = '%1'").arg(label->GUID())), 2);
}

TEST_F(CatalogFilesTest, RatingsAndMediaNamesOfFiles)
{
    const QString file = Jpeg(QStringLiteral("rated.jpg"));
    TCatalogItem* item = Added(file);
    item->Rating = 4;
    ASSERT_TRUE(Catalog->StoreItemToDataBase(item, false));
    EXPECT_EQ(Catalog->FindRatingFor(item->Key()), 4);
    Catalog->RemoveRating(item->Key());
    EXPECT_EQ(Catalog->FindRatingFor(item->Key()), 0);
    EXPECT_EQ(Catalog->FindRatingFor({Files + QStringLiteral("/none.jpg"), mtFixed, QString(), 0}), 0);
    EXPECT_EQ(Catalog->AlternateNameForMedium(mtSwapable, QStringLiteral("CARD"), 77), QStringLiteral("CARD 77"));
    // Storing answers false instead of raising.
    TOwnedPtr<TCatalog> detached(NewObject<TCatalog>(nullptr));
    EXPECT_FALSE(detached->StoreItemToDataBase(item, false));
}

// Commands that rate or label marked files step through them with one item: a file not catalogued yet gets a
// blank row, not the rating of the file before it (equal to the new rating, it would look stored already
// and the file would never be written).
TEST_F(CatalogFilesTest, AFileAddedThroughAnItemOfAnotherFileStartsUnrated)
{
    TCatalogItem* item = Added(Jpeg(QStringLiteral("first.jpg")));
    item->Rating = 4;
    ASSERT_TRUE(Catalog->StoreItemToDataBase(item, false));
    const QString first = item->GUID();

    const QString second = Jpeg(QStringLiteral("second.jpg"));
    ASSERT_TRUE(Catalog->FindOrAddImageItem(Record(second).get(), item, false));
    EXPECT_NE(item->GUID(), first);
    EXPECT_EQ(item->FileName, second);
    EXPECT_EQ(item->Rating, 0);
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT ImageName, Rating FROM kvCatalogItem ORDER BY ImageName")),
              (QStringList{QStringLiteral("first.jpg|4"), QStringLiteral("second.jpg|0")}));
}

}  // namespace
}  // namespace brs::test
