/*
 * Checks catalogue items, labels and lists of both against image records and real files in the
 * fixture's scratch folder. PopFromImage copies a record into an item and PushToImage copies the
 * item back into a record; with their flag set, the thumbnail travels too, by way of a .thm file
 * whose path comes from the item's GUID. The same pair works on whole lists through
 * PopFromCollection and PushToCollection, which match by GUID. Later tests cover the item's
 * questions about its image file, the choice of the XMP side file, and the metadata copied into
 * offline thumbnails; those last ones depend on the MediumLoaded hook and the
 * CatalogStoreMetaForOffline switch, which must be set before the save.
 */
#include "CatalogTestSupport.h"

#include "model/uWallSched_Settings.h"
#include "testing/NoPermissionOverride.h"

#include <QFile>

namespace brs::test {
namespace {

using CatalogItemsTest = CatalogTest;

// The expected paths below spell out the first three characters, "{7B", as a folder name, so a
// change here must be followed in those literals.
const QString SomeGUID = QStringLiteral("{7BE0A1B2-C3D4-4E5F-8091-A2B3C4D5E6F7}");

// The GUID text is handed on as given, so a test can also build an item from a text that is no
// GUID. The returned pointer owns the item.
TOwnedPtr<TCatalogItem> ItemWithGUID(const QString& GUID)
{
    TOwnedPtr<TCatalogItem> item(NewObject<TCatalogItem>(nullptr));
    item->SetGUID(GUID);
    return item;
}

TEST_F(CatalogItemsTest, ThumbnailFilesLieBelowTheCatalogueFolderByTheFirstCharactersOfTheGUID)
{
    auto item = ItemWithGUID(SomeGUID);
    // The path is the kind's folder, then a folder of the GUID's first three characters, then the
    // whole GUID with ".thm". The braces count as characters, hence "{7B" and not "7BE".
    EXPECT_EQ(item->ThumbFileName(), CatalogDir + "/Thumbs/{7B/" + SomeGUID + ".thm");
    EXPECT_EQ(item->SmallFileName(), CatalogDir + "/Small/{7B/" + SomeGUID + ".thm");
    // The image record's offline copy is the same file.
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->SetGUID(SomeGUID);
    EXPECT_EQ(image->OfflineThumbFileName(), item->ThumbFileName());
    // Asking for the names above must not have created a file.
    EXPECT_FALSE(item->HasThumb());
    EXPECT_FALSE(item->HasSmall());
}

// For a text that is not exactly a GUID both file names come out empty, and everything that would
// write, read or delete through them has to refuse. Two bait files with known content show whether
// a call reached the disk after all.
TEST_F(CatalogItemsTest, AGUIDThatIsNoGUIDNeverWritesOrDeletesAFile)
{
    // Joined straight below Thumbs, "../../x" would lead to this file, since the catalogue folder
    // lies directly in the scratch folder.
    const QString outside = Put(Scratch.path() + QStringLiteral("/x.thm"), "keep");
    // This is the file the text "keep" would name if it were joined below Thumbs without a check.
    Put(CatalogDir + QStringLiteral("/Thumbs/keep.thm"), "keep");
    // The third text is a valid GUID with one character after it, which a test of the beginning
    // alone would accept; the fourth has a slash inside its last group.
    for (const QString& guid : {QStringLiteral("../../x"), QStringLiteral("{../..}"),
                                QStringLiteral("{7BE0A1B2-C3D4-4E5F-8091-A2B3C4D5E6F7}x"),
                                QStringLiteral("{7BE0A1B2-C3D4-4E5F-8091-A2B3C4D5E6/}"), QStringLiteral("keep")}) {
        SCOPED_TRACE(guid.toStdString());
        auto item = ItemWithGUID(guid);
        EXPECT_TRUE(item->ThumbFileName().isEmpty());
        EXPECT_TRUE(item->SmallFileName().isEmpty());
        // The item needs bytes here, because a save without any returns false for that reason
        // alone and would prove nothing about the name.
        item->ThumbStream = "abcd";
        EXPECT_FALSE(item->SaveThumbToFile());
        EXPECT_FALSE(item->SaveSmallToFile("abcd"));
        EXPECT_FALSE(item->DeleteThumb());
        EXPECT_FALSE(item->LoadThumb());
        EXPECT_FALSE(item->HasThumb());
        TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
        // With bytes in the record and the flag set, the pop has something to write, so only the
        // unusable name holds it back.
        image->ThumbStream = "new";
        item->PopFromImage(image.get(), true);
        // A push fills only an empty stream, so the record is cleared first; otherwise it would
        // stay unchanged whatever the push found.
        image->ThumbStream.clear();
        item->PushToImage(image.get(), true);
        EXPECT_TRUE(image->ThumbStream.isEmpty());
    }
    // The listing covers the whole scratch folder with relative paths, so a stray file or folder
    // entry outside the catalogue would show up as well.
    EXPECT_EQ(FilesBelow(Scratch.path()), (QStringList{"catalog/Thumbs/keep.thm", "x.thm"}));
    EXPECT_EQ(Content(outside), QByteArray("keep"));
}

// SaveThumbToFile returns true only when it wrote. No bytes and unchanged bytes both give false,
// so the result can't be read as "a thumbnail exists"; HasThumb answers that.
TEST_F(CatalogItemsTest, AThumbnailIsWrittenOnlyWhenItsBytesDiffer)
{
    auto item = ItemWithGUID(SomeGUID);
    EXPECT_FALSE(item->SaveThumbToFile());  // no bytes
    item->ThumbStream = "abcd";
    EXPECT_TRUE(item->SaveThumbToFile());
    EXPECT_EQ(Content(item->ThumbFileName()), QByteArray("abcd"));
    EXPECT_FALSE(item->SaveThumbToFile());  // current
    const QByteArray other("wxyz");
    // "wxyz" is as long as "abcd", so comparing sizes would miss the change; the contents must be
    // compared. The bytes passed in take the place of the item's own stream.
    EXPECT_TRUE(item->SaveThumbToFile(&other));  // the same size, other bytes
    EXPECT_EQ(Content(item->ThumbFileName()), other);
    EXPECT_TRUE(item->HasThumb());
    EXPECT_TRUE(item->SaveSmallToFile("small"));
    EXPECT_EQ(Content(item->SmallFileName()), QByteArray("small"));
    EXPECT_TRUE(item->DeleteThumb());
    // The second call finds no file left and says so with false instead of raising.
    EXPECT_FALSE(item->DeleteThumb());
    EXPECT_FALSE(item->HasThumb());
    // DeleteThumb removes the file below Thumbs only; the small picture of the same GUID stays.
    EXPECT_EQ(FilesBelow(CatalogDir), (QStringList{"Small/{7B/" + SomeGUID + ".thm"}));
}

TEST_F(CatalogItemsTest, AFolderThatCannotBeWrittenRaisesAndKeepsTheOldBytes)
{
    auto item = ItemWithGUID(SomeGUID);
    item->ThumbStream = "old!";
    ASSERT_TRUE(item->SaveThumbToFile());
    const QString folder = QFileInfo(item->ThumbFileName()).absolutePath();
    // The write permission is taken from the folder, not from the file: no new file can be made or
    // renamed in it, while the old thumbnail could itself still be opened for writing.
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    {
        // A process with root's privileges passes over permission bits, and the save would then
        // succeed. The object lives for this block only, so the save that must fail has to stay
        // inside it.
        const TNoPermissionOverride asUser;
        const QByteArray next("new bytes");
        EXPECT_THROW(item->SaveThumbToFile(&next), Exception);
    }
    // Entries can't be removed from a folder without write permission, so it is given back before
    // the scratch folder is cleared.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(Content(item->ThumbFileName()), QByteArray("old!"));
    // The failed save must leave no partial or temporary file beside the old thumbnail.
    EXPECT_EQ(FilesBelow(folder), QStringList{SomeGUID + ".thm"});
}

// Three states of the file in turn: none, a JPEG, and bytes that are no picture. Only the second
// loads.
TEST_F(CatalogItemsTest, LoadThumbReencodesTheFileAndIgnoresWhatDoesNotDecode)
{
    auto item = ItemWithGUID(SomeGUID);
    EXPECT_FALSE(item->LoadThumb());
    Put(item->ThumbFileName(), JpegBytes(40, 30));
    EXPECT_TRUE(item->LoadThumb());
    // The size is compared and not the bytes, because the picture is encoded again on loading.
    EXPECT_EQ(JpegSize(item->ThumbStream), QSize(40, 30));
    Put(item->ThumbFileName(), "no picture");
    EXPECT_FALSE(item->LoadThumb());
    // The stream still held the 40x30 picture from the load before, so a failed load empties it
    // and does not keep the old thumbnail.
    EXPECT_TRUE(item->ThumbStream.isEmpty());
}

// The item's UDF2 carries the record's size text, which moves the record's later fields up by one:
// "u2" lands in UDF3 and "u4" in UDF5. The record's own UDF5 finds no place, so a push must not
// touch it. A change to the mapping has to be made in both directions.
TEST_F(CatalogItemsTest, PopAndPushCarryTheMappedFieldsAndLeaveUDF5)
{
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = QStringLiteral("/media/disc/a.jpg");
    image->SetMediumType(mtSwapable);
    image->SetMediumName(QStringLiteral("DISC"));
    image->SetMediumSerial(77);
    image->SetPhotoDate(45000.5);
    image->FileSize = 1234;
    image->FileStamp = 45001.25;
    image->SetImageName(QStringLiteral("Title"));
    image->ImageDescription()->SetList({QStringLiteral("one"), QStringLiteral("two")});
    image->UDF1 = "u1", image->UDF2 = "u2", image->UDF3 = "u3", image->UDF4 = "u4", image->UDF5 = "u5";
    image->ImageSize = QStringLiteral("640x480");
    image->UserGUID = SomeGUID;
    image->SetHotItem(true);
    auto item = ItemWithGUID(SomeGUID);
    item->PopFromImage(image.get(), false);
    EXPECT_EQ(item->UDF2, QStringLiteral("640x480"));
    EXPECT_EQ(item->UDF3, QStringLiteral("u2"));
    EXPECT_EQ(item->UDF5, QStringLiteral("u4"));
    // The item keeps the flag as a number, where 1 is set and -1 is unknown; the record has only
    // true and false.
    EXPECT_EQ(item->HotItem, 1);
    EXPECT_EQ(item->Key().MediumName, QStringLiteral("DISC"));

    TOwnedPtr<TImageItem> back(NewObject<TImageItem>(nullptr));
    // A value set beforehand tells a field that is left alone from one that is cleared.
    back->UDF5 = QStringLiteral("own");
    item->PushToImage(back.get(), false);
    EXPECT_EQ(back->GUID(), SomeGUID);
    EXPECT_EQ(QStringList({back->UDF1, back->UDF2, back->UDF3, back->UDF4, back->UDF5}),
              QStringList({"u1", "u2", "u3", "u4", "own"}));
    EXPECT_EQ(back->ImageSize, QStringLiteral("640x480"));
    EXPECT_EQ(back->GetImageName(), QStringLiteral("Title"));
    EXPECT_EQ(back->ImageDescription()->List(), image->ImageDescription()->List());
    // 45000.5 and 45001.25 have exact binary forms, so plain equality is enough after the two
    // copies.
    EXPECT_EQ(back->CleanExifPhotoDate(), 45000.5);
    EXPECT_EQ(back->FileStamp, 45001.25);
    EXPECT_EQ(back->FileSize, 1234u);
    EXPECT_TRUE(back->IsSameFileAs(image.get()));
    EXPECT_TRUE(item->IsSameItemAs(image.get()));
    // Only the spelling of the medium changes, "DISC" to "disc", and the item still matches; one
    // letter of the file name in the other case is enough to break the match below.
    image->SetMediumName(QStringLiteral("disc"));
    EXPECT_TRUE(item->IsSameItemAs(image.get()));
    image->FileName = QStringLiteral("/media/disc/A.jpg");
    EXPECT_FALSE(item->IsSameItemAs(image.get()));
    EXPECT_FALSE(item->IsSameItemAs(static_cast<TImageItem*>(nullptr)));
    EXPECT_TRUE(back->HotItem());
    // An empty size text leaves the record's; an unknown hot flag leaves the record's.
    item->UDF2.clear();
    item->HotItem = -1;
    // The flag was true from the first push, so it is set to false here to show that -1 doesn't
    // bring it back.
    back->SetHotItem(false);
    item->PushToImage(back.get(), false);
    EXPECT_EQ(back->ImageSize, QStringLiteral("640x480"));
    EXPECT_FALSE(back->HotItem());
    // Nothing happens for no record.
    item->PopFromImage(nullptr, true);
    // Neither call has a result to compare; the test passes when they return.
    item->PushToImage(nullptr, true);
}

TEST_F(CatalogItemsTest, PopTakesTheRecordsThumbnailIntoTheFileAndPushBringsItBack)
{
    // The hook answers for every record that its medium is loaded, so the test doesn't depend on a
    // real disc.
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return true; };
    TOwnedPtr<TImageItem> image(NewObject<TImageItem>(nullptr));
    image->FileName = Scratch.path() + QStringLiteral("/a.jpg");
    image->FileStamp = 10;
    image->SetPhotoDate(1);
    image->ThumbStream = "thumb";
    auto item = ItemWithGUID(SomeGUID);
    // The item's own bytes must not win over the record's: the pop writes "thumb" and leaves this
    // stream empty.
    item->ThumbStream = "stale";
    item->PopFromImage(image.get(), true);
    EXPECT_EQ(Content(item->ThumbFileName()), QByteArray("thumb"));
    EXPECT_TRUE(item->ThumbStream.isEmpty());
    // The same stamp and bytes: the file stays as it is; other bytes of the same size are taken.
    const QDateTime written = QFileInfo(item->ThumbFileName()).lastModified();
    item->PopFromImage(image.get(), true);
    EXPECT_EQ(QFileInfo(item->ThumbFileName()).lastModified(), written);
    // Five bytes as before and the same stamp, so only a comparison of the contents notices the
    // difference.
    image->ThumbStream = "THUMB";
    item->PopFromImage(image.get(), true);
    EXPECT_EQ(Content(item->ThumbFileName()), QByteArray("THUMB"));
    // Without the flag the file is left alone.
    image->ThumbStream = "other";
    item->PopFromImage(image.get(), false);
    EXPECT_EQ(Content(item->ThumbFileName()), QByteArray("THUMB"));

    TOwnedPtr<TImageItem> back(NewObject<TImageItem>(nullptr));
    // "THUMB" is no picture and still arrives, so a push hands over the file's bytes as they are,
    // unlike LoadThumb, which decodes them.
    item->PushToImage(back.get(), true);
    EXPECT_EQ(back->ThumbStream, QByteArray("THUMB"));
    back->ThumbStream = "kept";
    // A record that already has a thumbnail keeps it, even with the flag set.
    item->PushToImage(back.get(), true);
    EXPECT_EQ(back->ThumbStream, QByteArray("kept"));
}

// A list's DefaultType becomes the type of the labels added to it, and each label passes its own
// type on to the list below it. That is how a label two levels down still belongs to Places.
TEST_F(CatalogItemsTest, LabelsTakeTheTypeOfTheirCategory)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    TCatalogItemProp* place = catalog->Places()->Add();
    EXPECT_EQ(place->CatalogType(), citPlaces);
    EXPECT_EQ(place->SubProps()->DefaultType, citPlaces);
    TCatalogItemProp* sub = place->SubProps()->Add();
    EXPECT_EQ(sub->CatalogType(), citPlaces);
    TOwnedPtr<TCatalogItemProp> loose(NewObject<TCatalogItemProp>(nullptr));
    EXPECT_EQ(loose->CatalogType(), citOther);
    // A label outside a catalogue is citOther itself, yet its list starts with citKeyWord; the two
    // agree only after SetCatalogType.
    EXPECT_EQ(loose->SubProps()->DefaultType, citKeyWord);
    EXPECT_EQ(loose->PhotoCount, -1);
    loose->SetCatalogType(citEvent);
    EXPECT_EQ(loose->SubProps()->DefaultType, citEvent);
    const struct {
        const char* Value;
        bool Auto;
    } autos[] = {{"A", true}, {"a", true}, {"", false}, {"P", false}, {"AA", false}};
    // The whole value must be a single "A" in either case. "AA" fails, so testing the first letter
    // would not do.
    for (const auto& c : autos) {
        loose->PropValue = QString::fromLatin1(c.Value);
        EXPECT_EQ(loose->IsAutoProp(), c.Auto) << c.Value;
    }
}

TEST_F(CatalogItemsTest, LabelLookUpsNamesAndLists)
{
    TOwnedPtr<TCatalog> catalog(NewObject<TCatalog>(nullptr));
    TCatalogItemProps* keywords = catalog->Keywords();
    TCatalogItemProp* sea = keywords->Add();
    sea->PropName = QStringLiteral("Sea");
    TCatalogItemProp* beach = keywords->Add();
    beach->PropName = QStringLiteral("beach");
    // This label sits two levels below the top list, so finding it takes more than a look at the
    // direct children.
    TCatalogItemProp* deep = sea->SubProps()->Add()->SubProps()->Add();
    EXPECT_EQ(keywords->FindPropByGUID(beach->GUID(), false), beach);
    EXPECT_EQ(keywords->FindPropByGUID(deep->GUID(), false), nullptr);
    EXPECT_EQ(keywords->FindPropByGUID(deep->GUID(), true), deep);
    EXPECT_EQ(keywords->FindPropByGUID(QStringLiteral("{none}"), true), nullptr);
    // The names come in the order of adding, and only the list's own level is named.
    EXPECT_EQ(keywords->PropList(), QStringLiteral("Sea,beach"));
    TCatalogItemProp* fresh = keywords->Add();
    fresh->PropName = QStringLiteral("SEA");
    // "SEA" collides with "Sea" because case is ignored, but the proposed name keeps the label's
    // own spelling.
    EXPECT_EQ(keywords->UniquePropName(fresh), QStringLiteral("SEA(1)"));
    keywords->Add()->PropName = QStringLiteral("sea(1)");
    // "sea(1)" now occupies the first number, so the count moves on to 2. The earlier call only
    // proposed a name: the label is still called "SEA", or the number would have been added to
    // "SEA(1)".
    EXPECT_EQ(keywords->UniquePropName(fresh), QStringLiteral("SEA(2)"));
    // A label doesn't collide with itself, so a name nobody else uses comes back unchanged.
    EXPECT_EQ(keywords->UniquePropName(beach), QStringLiteral("beach"));
}

TEST_F(CatalogItemsTest, ItemListsFindCountAndCopy)
{
    TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>(QStringLiteral("Items"), nullptr));
    // The rows differ so that each search has one clear answer: rating 3 occurs twice, each role
    // once, and only the second row lies on a named medium.
    const struct {
        const char* File;
        TMediumType Type;
        const char* Medium;
        int Serial;
        int Rating;
        TCatalogVersionPlaceHolderTypes Roles;
    } rows[] = {
        {"/p/a.jpg", mtFixed, "", 0, 3, {phtNone}},
        {"/m/b.jpg", mtSwapable, "Disc", 5, 3, {phtAlbumDisplay, phtWebDisplay}},
        {"/p/c.jpg", mtFixed, "", 0, 1, {phtPrint}},
    };
    for (const auto& r : rows) {
        TCatalogItem* item = items->Add();
        item->FileName = QString::fromLatin1(r.File);
        item->MediumType = r.Type;
        item->MediumName = QString::fromLatin1(r.Medium);
        item->MediumSerial = r.Serial;
        item->Rating = r.Rating;
        item->PlaceHolders = r.Roles;
    }
    // An item may hold several roles, and the search looks for the one asked among them: the
    // second row is found by phtWebDisplay though phtAlbumDisplay comes first.
    EXPECT_EQ(items->FindPlaceHolder(phtWebDisplay), items->Items(1));
    EXPECT_EQ(items->FindPlaceHolder(phtPrint), items->Items(2));
    EXPECT_EQ(items->FindPlaceHolder(phtEmail), nullptr);
    // The rating must be equal, not at least as high: 3 counts two rows and 5 none.
    EXPECT_EQ(items->CountRating(3), 2);
    EXPECT_EQ(items->CountRating(5), 0);
    // Medium names ignore case; file names compare exactly.
    EXPECT_EQ(items->FindFileName({"/m/b.jpg", mtSwapable, "DISC", 5}), items->Items(1));
    // Starting from the row that matches, each of these three calls changes one part: the case of
    // the file name, the serial, then the medium type. Any one of them is enough to find nothing.
    EXPECT_EQ(items->FindFileName({"/m/B.jpg", mtSwapable, "Disc", 5}), nullptr);
    EXPECT_EQ(items->FindFileName({"/m/b.jpg", mtSwapable, "Disc", 6}), nullptr);
    EXPECT_EQ(items->FindFileName({"/m/b.jpg", mtFixed, "Disc", 5}), nullptr);

    TOwnedPtr<TCatalogItems> target(NewObject<TCatalogItems>(QStringLiteral("Target"), nullptr));
    items->EnumPhotosRating(3, target.get(), false, true);
    // As new: a fresh item with the identity (CleanAssign) and the file name of the source, nothing else.
    ASSERT_EQ(target->Count(), 2);
    EXPECT_EQ(target->Items(0)->GUID(), items->Items(0)->GUID());
    EXPECT_EQ(target->Items(1)->FileName, QStringLiteral("/m/b.jpg"));
    EXPECT_EQ(target->Items(1)->Rating, 0);
    EXPECT_EQ(target->Items(1)->MediumName, QString());
    // Without the last flag the item is copied with its fields. The copy is added after the two
    // already in the target, which is not emptied first.
    items->EnumPhotosRating(1, target.get(), false, false);
    ASSERT_EQ(target->Count(), 3);
    EXPECT_EQ(target->Items(2)->GUID(), items->Items(2)->GUID());
    EXPECT_EQ(target->Items(2)->Rating, 1);
    EXPECT_TRUE(target->Items(2)->PlaceHolders.Contains(phtPrint));
    // No target list is allowed and simply gives no copies.
    items->EnumPhotosRating(1, nullptr, false, false);
    TStringList names;
    items->PopulateFileNames(&names);
    EXPECT_EQ(names.List(), (QStringList{"/p/a.jpg", "/m/b.jpg", "/p/c.jpg"}));
}

// Both directions match by GUID and add what they don't find, so neither removes anything. A new
// item's GUID is not written back to the record it came from, which is why the push later adds a
// record for a file the collection already has.
TEST_F(CatalogItemsTest, CollectionsPopAndPushByGUID)
{
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    TImageItem* first = collection->Items()->Add();
    first->FileName = QStringLiteral("/p/a.jpg");
    first->SetPhotoDate(2);
    TImageItem* second = collection->Items()->Add();
    second->FileName = QStringLiteral("/p/b.jpg");
    second->SetPhotoDate(2);
    TOwnedPtr<TCatalogItems> items(NewObject<TCatalogItems>(QStringLiteral("Items"), nullptr));
    TCatalogItem* known = items->Add();
    // This item has no file name yet; the shared GUID alone ties it to the second record, and the
    // pop has to fill it in place at index 0.
    known->SetGUID(second->GUID());
    // A record's GUID finds its item; a record without one gets a new item (with a GUID of its own).
    items->PopFromCollection(collection.get());
    ASSERT_EQ(items->Count(), 2);
    EXPECT_EQ(items->Items(0)->FileName, QStringLiteral("/p/b.jpg"));
    EXPECT_EQ(items->Items(1)->FileName, QStringLiteral("/p/a.jpg"));
    EXPECT_NE(items->Items(1)->GUID(), first->GUID());
    items->Items(0)->ImageName = QStringLiteral("Second");
    items->PushToCollection(collection.get());
    // The item of "/p/a.jpg" has a GUID no record carries, so two records become three and the new
    // one names the same file as the first.
    ASSERT_EQ(collection->Items()->Count(), 3);
    EXPECT_EQ(second->GetImageName(), QStringLiteral("Second"));
    EXPECT_EQ(collection->Items()->Items(2)->GUID(), items->Items(1)->GUID());
    EXPECT_EQ(collection->Items()->Items(2)->FileName, QStringLiteral("/p/a.jpg"));
    items->PopFromCollection(nullptr);
    items->PushToCollection(nullptr);
}

TEST_F(CatalogItemsTest, ATemporaryRecordAnswersForTheItemsFile)
{
    const QString file = Put(Scratch.path() + QStringLiteral("/pic.JPG"), JpegBytes(16, 16));
    auto item = ItemWithGUID(SomeGUID);
    item->FileName = file;
    EXPECT_TRUE(item->IsJpeg());
    EXPECT_TRUE(item->MediumLoaded());
    EXPECT_EQ(item->ExifFileName(), file);
    // Without a side file the image itself is the place of the XMP data; once "pic.XMP" exists it
    // takes over.
    EXPECT_EQ(item->XMPFileName(), file);
    const QString xmp = Put(Scratch.path() + QStringLiteral("/pic.XMP"), "<x/>");
    EXPECT_EQ(item->XMPFileName(), xmp);
    // The thumbnail made through a temporary record lands in the thumbnail file.
    TOwnedPtr<TResizeSettings> settings(NewObject<TResizeSettings>());
    EXPECT_TRUE(item->CreateThumb(settings.get()));
    EXPECT_TRUE(item->HasThumb());
    EXPECT_FALSE(JpegSize(ReadBytes(item->ThumbFileName())).isEmpty());
    item->UpdateFileInfo();
    EXPECT_EQ(item->FileSize, uint32_t(QFileInfo(file).size()));
    EXPECT_FALSE(item->IsFileChanged());
    // The added text alters the file's size, so the change is noticed even if both writes fall on
    // the same time stamp.
    Put(file, JpegBytes(16, 16) + "more");
    EXPECT_TRUE(item->IsFileChanged());
    for (const char* name : {"x.jpeg", "x.jpe", "x.JPg"}) {
        item->FileName = QString::fromLatin1(name);
        EXPECT_TRUE(item->IsJpeg()) << name;
    }
    // The extension decides, not the content: ".thm" is no JPEG name although thumbnails are
    // stored under it, and "jpg" without a dot has no extension at all.
    for (const char* name : {"x.thm", "x.png", "jpg"}) {
        item->FileName = QString::fromLatin1(name);
        EXPECT_FALSE(item->IsJpeg()) << name;
    }
}

// The item's XMP file is its side file of the extension ".XMP" in any spelling, the first by name when there
// are several; folders, other stems and the image itself are passed over, a link counts as the file it names.
TEST_F(CatalogItemsTest, TheXMPFileIsTheSideFileOfAnySpellingFirstByName)
{
    // Where two spellings lie side by side, names compare by character code: "X" comes before "x",
    // so "photo.Xmp" wins over "photo.xmp".
    const struct {
        const char* Label;
        QStringList Files;      // made beside "photo.jpg" (a trailing "/" makes a folder, "->" a dangling link)
        const char* Expected;   // the XMP file's name, or the image's own
    } cases[] = {
        {"none", {}, "photo.jpg"},
        {"lower case", {"photo.xmp"}, "photo.xmp"},
        {"mixed case", {"photo.xMp"}, "photo.xMp"},
        {"two spellings: upper case sorts first", {"photo.xmp", "photo.Xmp"}, "photo.Xmp"},
        {"other stems only", {"photo2.xmp", "photo.jpg.xmp", "Photo.xmp"}, "photo.jpg"},
        {"a folder of that name", {"photo.XMP/"}, "photo.jpg"},
        {"a link that names no file", {"photo.xmp->"}, "photo.xmp"},
    };
    for (const auto& c : cases) {
        // A folder of its own for each case keeps the side files of one case out of the next.
        QTemporaryDir folder;
        const QString image = Put(folder.filePath(QStringLiteral("photo.jpg")), JpegBytes(8, 8));
        // The name is taken by value because the marker of a link is cut off it below.
        for (QString name : c.Files) {
            if (name.endsWith(QLatin1Char('/'))) {
                QDir(folder.path()).mkdir(name.chopped(1));
            } else if (name.endsWith(QStringLiteral("->"))) {
                name.chop(2);
                // The target "gone" is never made, so the link dangles; the expected answer is
                // then the link's own name.
                QFile::link(folder.filePath(QStringLiteral("gone")), folder.filePath(name));
            } else {
                Put(folder.filePath(name), "<x/>");
            }
        }
        auto item = ItemWithGUID(SomeGUID);
        item->FileName = image;
        EXPECT_EQ(item->XMPFileName(), folder.filePath(QLatin1String(c.Expected))) << c.Label;
    }
}

TEST_F(CatalogItemsTest, AnOfflineThumbnailCarriesTheImagesMetadataWithoutAThumbnailOfItsOwn)
{
    const QString image = MakeTaggedJpeg(Scratch.path() + QStringLiteral("/camera.jpg"), 320, 240,
                                         {"-Make=Canon", "-Model=Canon EOS 5D", "-DateTimeOriginal=2021:06:05 10:11:12",
                                          "-ThumbnailImage<=" + WriteBytes(Scratch.path() + "/t.jpg", JpegBytes(16, 12))});
    // The image must really hold an embedded thumbnail, or its absence from the saved file below
    // would prove nothing.
    ASSERT_FALSE(TagOf(image, QStringLiteral("ThumbnailLength")).isEmpty());
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return true; };
    CatalogStoreMetaForOffline = true;
    auto item = ItemWithGUID(SomeGUID);
    item->FileName = image;
    // Metadata goes into the thumbnail only for a swapable medium with the switch on; the rows at
    // the end of the test turn off one of the two at a time.
    item->MediumType = mtSwapable;
    item->MediumName = QStringLiteral("DISC");
    item->ThumbStream = JpegBytes(64, 48);
    ASSERT_TRUE(item->SaveThumbToFile());
    const QString thm = item->ThumbFileName();
    EXPECT_EQ(TagOf(thm, QStringLiteral("Make")), QStringLiteral("Canon"));
    EXPECT_EQ(TagOf(thm, QStringLiteral("Model")), QStringLiteral("Canon EOS 5D"));
    EXPECT_EQ(TagOf(thm, QStringLiteral("DateTimeOriginal")), QStringLiteral("2021:06:05 10:11:12"));
    EXPECT_TRUE(TagOf(thm, QStringLiteral("ThumbnailLength")).isEmpty());
    EXPECT_TRUE(TagOf(thm, QStringLiteral("ThumbnailImage")).isEmpty());
    // The picture is still the 64x48 thumbnail; only metadata came from the 320x240 image.
    EXPECT_EQ(JpegSize(ReadBytes(thm)), QSize(64, 48));
    const QString jpeginfo = QStandardPaths::findExecutable(QStringLiteral("jpeginfo"));
    // A missing tool fails the test and does not skip it, so the check of the file's structure
    // can't drop out unnoticed.
    ASSERT_FALSE(jpeginfo.isEmpty()) << "jpeginfo is not installed";
    QProcess check;
    check.start(jpeginfo, {QStringLiteral("-c"), thm});
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();

    // On a fixed disc, or with the switch off, the thumbnail is the bytes alone.
    const struct {
        bool Switch;
        TMediumType Type;
        int Width;
    } plain[] = {{false, mtSwapable, 32}, {true, mtFixed, 24}};
    for (const auto& c : plain) {
        CatalogStoreMetaForOffline = c.Switch;
        item->MediumType = c.Type;
        // The widths 32 and 24 give bytes that differ from the file before, so each save has
        // something to write and returns true.
        const QByteArray bytes = JpegBytes(c.Width, 24);
        ASSERT_TRUE(item->SaveThumbToFile(&bytes));
        EXPECT_EQ(ReadBytes(thm), bytes);
    }
}

}  // namespace
}  // namespace brs::test
