// The reader's catalogue branch against the stand-in catalogue: rows refreshed or kept, stored thumbnails
// reused or remade, new rows when buffering, and the details a version row does not give.
#include "ShellTestSupport.h"

#include "catalog/testing/uCatalogStandIn.h"

namespace brs::test {
namespace {

class ReaderCatalogTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        Catalog.reset(NewObject<standin::TStandInCatalog>(nullptr));
    }
    void TearDown() override
    {
        Catalog.reset();
        ShellTest::TearDown();
    }
    // Reads the image with one reader of a pool reading the catalogue; hot reading, one delivery.
    void ReadOne(TImageItem* Image, bool Details, int ThumbSize = 160, bool Buffer = false,
                 const QStringList& Folders = {})
    {
        // The pool lives only for this call and is gone before the caller looks at the results, so
        // the catalogue, passed as a plain pointer, outlives it.
        TReaderList pool(tpNormal, 1, true, Recorder(), ThumbSize, true, Buffer, Catalog.get());
        if (!Folders.isEmpty()) pool.SetCatalogFolders(Folders);
        pool.QueueItem(Image, 0, Details);
        pool.ResumeReaders();
        // A failed assertion here leaves only this helper, not the test, so callers still check
        // Delivered before they index it.
        ASSERT_TRUE(Settle(pool));
    }
    // A catalogue row for the image's file with the file's present stamp, size and photo date.
    TCatalogItem* CurrentRow(TImageItem* Image, const QString& MainGUID = QString())
    {
        TCatalogItem* row = Catalog->AddItem(TMediumKey::Of(Image), MainGUID);
        // The facts are read into a separate record, so the caller's image is not filled in before
        // the reader gets to it.
        TOwnedPtr<TImageItem> facts = RecordFor(Image->FileName);
        facts->UpdateFileInfo(false);
        row->FileStamp = facts->FileStamp;
        row->FileSize = facts->FileSize;
        row->DateTimeStamp = facts->GetPhotoDate();
        row->ImageName = QStringLiteral("From the catalogue");
        return row;
    }
    TOwnedPtr<standin::TStandInCatalog> Catalog;
};

TEST_F(ReaderCatalogTest, RowIsRefreshedUnlessStampSizeAndDateMatch)
{
    const struct {
        const char* Name;
        bool ZeroDate;
        bool Refreshed;
    } cases[] = {{"current", false, false}, {"date-0", true, true}};
    for (const auto& c : cases) {
        Catalog->Calls.clear();
        Delivered.clear();
        TImageItem* image = NewImage(QStringLiteral("%1.jpg").arg(QLatin1String(c.Name)));
        TCatalogItem* row = CurrentRow(image);
        const TDateTime photoDate = row->DateTimeStamp;
        // With a photo date of 0 the two cases would be the same and the second would prove
        // nothing.
        ASSERT_NE(photoDate, 0) << c.Name;
        if (c.ZeroDate) row->DateTimeStamp = 0;

        ReadOne(image, false);
        EXPECT_EQ(Catalog->Calls.contains(QStringLiteral("StoreItemFileFacts")), c.Refreshed) << c.Name;
        // In the date-0 case the row went from the photo date to 0, so finding the date again
        // shows that the reader wrote it back.
        EXPECT_EQ(Catalog->LookupGUID(row->GUID())->DateTimeStamp, photoDate) << c.Name;
        ASSERT_EQ(Delivered.size(), 1u) << c.Name;
        EXPECT_EQ(Delivered[0].GUID, image->GUID()) << c.Name;
    }
}

TEST_F(ReaderCatalogTest, StoredThumbnailIsReusedOnlyAtTheRequestedSize)
{
    // The picture is 320 x 240 and the requested size 160, so a fitting thumbnail is 160 x 120.
    // One of 150 x 112 decodes well but is still replaced.
    const struct {
        const char* Name;
        QByteArray Stored;
        bool Reused;
    } cases[] = {
        {"160", JpegBytes(160, 120), true},
        {"150", JpegBytes(150, 112), false},
        {"undecodable", QByteArray("\xFF\xD8\xFF\xE0 not a picture"), false},
    };
    for (const auto& c : cases) {
        Delivered.clear();
        TImageItem* image = NewImage(QStringLiteral("stored-%1.jpg").arg(QLatin1String(c.Name)), 320, 240);
        TCatalogItem* row = CurrentRow(image);
        const QString thumbFile = row->ThumbFileName();
        ASSERT_FALSE(thumbFile.isEmpty());
        Put(thumbFile, c.Stored);

        ReadOne(image, true);
        ASSERT_EQ(Delivered.size(), 1u) << c.Name;
        // Reused and remade thumbnails have the same size, so only the bytes of the stored file,
        // compared below, tell them apart.
        EXPECT_EQ(Delivered[0].Thumb, QSize(160, 120)) << c.Name;
        if (c.Reused) {
            EXPECT_EQ(ReadBytes(thumbFile), c.Stored) << c.Name;
        } else {
            // Remade from the picture and stored with the row.
            EXPECT_NE(ReadBytes(thumbFile), c.Stored) << c.Name;
            EXPECT_EQ(JpegSize(ReadBytes(thumbFile)), QSize(160, 120)) << c.Name;
        }
    }
}

TEST_F(ReaderCatalogTest, UncataloguedImageGetsARowOnlyWhenBuffering)
{
    const struct {
        const char* Name;
        bool Buffer;
        bool Watched;
        int Rows;
        int Auto;
    } cases[] = {
        {"off", false, false, 0, -1},
        {"on", true, false, 1, 0},
        {"on, watched", true, true, 1, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A new catalogue for each case keeps the row count and LastStoredAuto free of what the
        // case before stored.
        Catalog.reset(NewObject<standin::TStandInCatalog>(nullptr));
        Delivered.clear();
        TImageItem* image = NewImage(QStringLiteral("buffer-%1.jpg").arg(++n));
        // The list is never empty, since ReadOne would then skip SetCatalogFolders; the unwatched
        // cases name another folder instead.
        const QStringList folders = {c.Watched ? Scratch.path() : Scratch.path() + QLatin1String("/elsewhere")};

        ReadOne(image, false, 120, c.Buffer, folders);
        ASSERT_EQ(Delivered.size(), 1u) << c.Name;
        EXPECT_TRUE(Delivered[0].Thumb.isValid()) << c.Name;
        // Stops the test on a wrong count, because Items(0) below needs the row to exist.
        ASSERT_EQ(Catalog->Table()->Count(), c.Rows) << c.Name;
        EXPECT_EQ(Catalog->LastStoredAuto, c.Auto) << c.Name;
        if (c.Rows == 1) {
            const TCatalogItem* row = Catalog->Table()->Items(0);
            EXPECT_EQ(row->FileName, image->FileName) << c.Name;
            EXPECT_FALSE(row->GUID().isEmpty()) << c.Name;
            // The new row gets an identity of its own and does not take over the one the image has
            // in the shell.
            EXPECT_NE(row->GUID(), image->GUID()) << c.Name;
            EXPECT_EQ(row->Rating, 0) << c.Name;
        }
    }
}

TEST_F(ReaderCatalogTest, VersionRowGivesNoRating)
{
    // Both rows hold a rating of 4. Only the main row's is passed on; for the version -1 arrives.
    const struct {
        const char* Name;
        bool Version;
        int Rating;
    } cases[] = {{"main", false, 4}, {"version", true, -1}};
    for (const auto& c : cases) {
        Delivered.clear();
        TImageItem* image = NewImage(QStringLiteral("%1.jpg").arg(QLatin1String(c.Name)));
        QString mainGUID;
        // The main row must exist first, as its GUID is what turns the next row into a version.
        if (c.Version) {
            TImageItem* main = NewImage(QStringLiteral("main-of-%1.jpg").arg(QLatin1String(c.Name)));
            mainGUID = CurrentRow(main)->GUID();
        }
        CurrentRow(image, mainGUID)->Rating = 4;

        ReadOne(image, true);
        ASSERT_EQ(Delivered.size(), 1u) << c.Name;
        EXPECT_EQ(Delivered[0].Rating, c.Rating) << c.Name;
        EXPECT_EQ(Delivered[0].GUID, image->GUID()) << c.Name;
    }
}

TEST_F(ReaderCatalogTest, AVersionRowIsNeverRewrittenWithItsFilesFactsAndItsTileIsMade)
{
    TImageItem* main = NewImage(QStringLiteral("main.jpg"));
    const QString mainGUID = CurrentRow(main)->GUID();
    TImageItem* image = NewImage(QStringLiteral("version.jpg"), 320, 240);
    TCatalogItem* row = CurrentRow(image, mainGUID);
    // As the catalogue reads a version row: the version's making as its date, no size and no stamp.
    row->DateTimeStamp = 40000.5;
    // Neither value matches the file, so a row without a main GUID would count as out of date
    // here.
    row->FileSize = 0;
    row->FileStamp = 0;
    for (const bool details : {false, true}) {
        SCOPED_TRACE(details);
        Catalog->Calls.clear();
        Delivered.clear();
        ReadOne(image, details);
        EXPECT_FALSE(Catalog->Calls.contains(QStringLiteral("StoreItemFileFacts")));
        EXPECT_EQ(Catalog->LookupGUID(row->GUID())->DateTimeStamp, 40000.5);
        ASSERT_EQ(Delivered.size(), 1u);
        EXPECT_EQ(Delivered[0].Thumb, QSize(160, 120));
    }
}

}  // namespace
}  // namespace brs::test
