// The catalogue model's image versions over an open catalogue: adding (never the main item's own file), the
// "Main Versions" label, the place-holder stand-in, promoting a version with its thumbnail, the version name
// asked for, and version files that are missing.
#include "CatalogFilesSupport.h"

namespace brs::test {
namespace {

// Both ways in are tried with the main item's own file: AddVersion takes an image record and
// answers false, AddVersionItem takes a catalogue item and answers 0. The row count then shows
// that neither wrote a version before refusing.
TEST_F(CatalogFilesTest, AVersionOfTheMainItemsOwnFileIsRefused)
{
    const QString file = Jpeg(QStringLiteral("main.jpg"));
    TCatalogItem* main = Added(file);
    EXPECT_FALSE(Catalog->AddVersion(main, Record(file).get(), {phtNone}, nullptr));
    EXPECT_EQ(Catalog->AddVersionItem(main, NewItem(file)), 0);
    EXPECT_EQ(Versions(), 0);
    // Another file is added, with the record's thumbnail, and the result item receives it.
    TOwnedPtr<TImageItem> record = Record(Jpeg(QStringLiteral("edit.jpg")));
    // The bytes are set by hand as a 6 by 6 picture, while the file itself is 24 by 16, so the
    // comparison below can only match if the thumbnail came from the record.
    record->ThumbStream = JpegBytes(6, 6);
    TCatalogItem* result = NewItem(QString());
    EXPECT_TRUE(Catalog->AddVersion(main, record.get(), {phtPrint}, result));
    EXPECT_EQ(result->FileName, record->FileName);
    EXPECT_EQ(ReadBytes(result->ThumbFileName()), record->ThumbStream);
    // The relation has a direction: main.jpg has versions and edit.jpg is one, but main.jpg does
    // not count as a version.
    EXPECT_TRUE(Catalog->ImageHasVersions(Record(file).get()));
    EXPECT_TRUE(Catalog->ImageIsVersion(record.get()));
    EXPECT_FALSE(Catalog->ImageIsVersion(Record(file).get()));
}

TEST_F(CatalogFilesTest, TheFirstVersionLinksMainVersionsAndDeletingTheLastUnlinksIt)
{
    TCatalogItem* main = Added(Jpeg(QStringLiteral("main.jpg")));
    const QString first = Jpeg(QStringLiteral("v1.jpg"));
    const QString second = Jpeg(QStringLiteral("v2.jpg"));
    // A lambda, so that the links are asked for again at each check rather than once before the
    // versions change.
    const auto linked = [&] { return Links(main).contains(catalog_guids::MainVersions); };
    EXPECT_FALSE(linked());
    ASSERT_TRUE(Catalog->AddVersion(main, Record(first).get(), {phtNone}, nullptr));
    EXPECT_TRUE(linked());
    ASSERT_TRUE(Catalog->AddVersion(main, Record(second).get(), {phtNone}, nullptr));
    // The label depends on whether any version remains, not on which one goes: removing v1 leaves
    // v2 and the link, removing v2 as well drops it.
    EXPECT_TRUE(Catalog->DeleteVersion(Record(first).get()));
    EXPECT_TRUE(linked()) << "one version is left";
    EXPECT_TRUE(Catalog->DeleteVersion(Record(second).get()));
    EXPECT_FALSE(linked());
    EXPECT_EQ(Versions(), 0);
}

TEST_F(CatalogFilesTest, PrintFallsBackToTheAlbumDisplayVersionButNotTheOtherWay)
{
    // Role is what the version is stored with, Asked is what is looked up afterwards. In the first
    // case an album-display version answers a request for print; the second swaps the two and must
    // find nothing.
    const struct {
        const char* Name;
        TCatalogVersionPlaceHolderType Role;
        TCatalogVersionPlaceHolderType Asked;
        bool Found;
    } cases[] = {
        {"print finds the album-display version", phtAlbumDisplay, phtPrint, true},
        {"album display does not find the print version", phtPrint, phtAlbumDisplay, false},
        {"the role itself is found", phtEmail, phtEmail, true},
    };
    // The catalogue is not emptied between cases, so the counter gives each its own pair of files:
    // m0 and v0, then m1 and v1, then m2 and v2.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString mainFile = Jpeg(QStringLiteral("m%1.jpg").arg(n));
        TCatalogItem* main = Added(mainFile);
        ASSERT_TRUE(Catalog->AddVersion(main, Record(Jpeg(QStringLiteral("v%1.jpg").arg(n++))).get(), {c.Role}, nullptr));
        TCatalogItem* found = NewItem(QString());
        EXPECT_EQ(Catalog->FindVersionTypeInMainImage(Record(mainFile).get(), c.Asked, found), c.Found);
    }
}

TEST_F(CatalogFilesTest, PromotingAVersionSwapsTheFilesAndThumbnails)
{
    const QString mainFile = Jpeg(QStringLiteral("main.jpg"));
    const QString versionFile = Jpeg(QStringLiteral("version.jpg"), 40, 20);
    TCatalogItem* main = Added(mainFile);
    TCatalogItemProp* paris = UserLabel(QStringLiteral("Paris"), catalog_guids::Places);
    Catalog->AddPropToItem(main, paris, false, false);
    TCatalogItem* version = NewItem(QString());
    ASSERT_TRUE(Catalog->AddVersion(main, Record(versionFile).get(), {phtAlbumDisplay}, version));
    // The two pictures differ in size, so their bytes differ and an exchange of the thumbnail
    // files can be told from no change.
    const QByteArray mainPicture = JpegBytes(5, 5);
    const QByteArray versionPicture = JpegBytes(7, 3);
    ASSERT_TRUE(main->SaveThumbToFile(&mainPicture));
    ASSERT_TRUE(version->SaveThumbToFile(&versionPicture));

    EXPECT_TRUE(Catalog->UpdateMainVersion(main, version));
    EXPECT_EQ(ReadBytes(main->ThumbFileName()), versionPicture);
    EXPECT_EQ(ReadBytes(version->ThumbFileName()), mainPicture);
    // Each row keeps its GUID and only the file names trade places. The label Paris, linked before
    // the promotion, therefore still belongs to the main item.
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, FileName FROM kvCatalogItem")),
              QStringList{QStringLiteral("%1|%2").arg(main->GUID(), versionFile)});
    EXPECT_EQ(Raw->Rows(QStringLiteral("SELECT GUID, FileName FROM kvImageVersion")),
              QStringList{QStringLiteral("%1|%2").arg(version->GUID(), mainFile)});
    EXPECT_TRUE(Links(main).contains(paris->GUID()));
    EXPECT_FALSE(Catalog->UpdateMainVersion(main, main));
    EXPECT_FALSE(Catalog->UpdateMainVersion(nullptr, version));
}

TEST_F(CatalogFilesTest, TheVersionNameIsAskedThroughTheInputDialog)
{
    TOwnedPtr<TImageItem> image = Record(Jpeg(QStringLiteral("pic.jpg")));
    image->SetImageName(QStringLiteral("Sunset"));
    const struct {
        const char* Name;
        QString Typed;
        bool Answer;
        QString Stored;
    } cases[] = {
        {"a blank answer keeps the image name", QStringLiteral("   "), true, QStringLiteral("Sunset")},
        {"300 characters become 255", QString(300, QLatin1Char('x')), true, QString(255, QLatin1Char('x'))},
        {"an answer is taken", QStringLiteral("Print copy"), true, QStringLiteral("Print copy")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // One record serves all cases, so its name is reset to keep an answer stored by one case
        // out of the next.
        image->SetImageName(QStringLiteral("Sunset"));
        // The answer has to be queued before the call, because the dialog is asked inside it.
        Dialogs.Type(c.Typed);
        EXPECT_EQ(Catalog->AskVersionNameForImage(image.get()), c.Answer);
        EXPECT_EQ(image->GetImageName(), c.Stored);
    }
    // The prompt names the file, pic.jpg, and not the image name Sunset.
    EXPECT_EQ(Dialogs.Prompts.last(), QStringLiteral("Please enter a version name for image pic.jpg"));
    Dialogs.PressEscape();
    // Escape answers false, unlike a blank answer, and leaves the name as the last case stored it.
    EXPECT_FALSE(Catalog->AskVersionNameForImage(image.get()));
    EXPECT_EQ(image->GetImageName(), QStringLiteral("Print copy"));
}

TEST_F(CatalogFilesTest, AVersionFileThatIsMissingAddsNothing)
{
    const QString mainFile = Jpeg(QStringLiteral("main.jpg"));
    EXPECT_FALSE(Catalog->AddVersionFile(mainFile, Files + QStringLiteral("/missing.jpg"), {phtNone}));
    // The main file exists, yet it is not catalogued either: a missing version file leaves no
    // half-done work behind.
    EXPECT_EQ(Items(), 0);
    EXPECT_EQ(Versions(), 0);
    // Both present: the main file is catalogued first, then the version registered (the answer stays false).
    EXPECT_FALSE(Catalog->AddVersionFile(mainFile, Jpeg(QStringLiteral("copy.jpg")), {phtNone}));
    // Since the answer is false in both situations, only the counts tell them apart: 0 and 0
    // before, 1 and 1 now.
    EXPECT_EQ(Items(), 1);
    EXPECT_EQ(Versions(), 1);
}

}  // namespace
}  // namespace brs::test
