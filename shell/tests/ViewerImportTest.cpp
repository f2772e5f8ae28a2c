// Files and folders brought into the viewer's collections: the find-or-add step, "Add Images from Disk",
// "Add Folder as new Sub Collection" with its dialog, new folders, the thumbnails renewed on the readers, and
// the delete-image dialog.
#include "CollectionViewerSupport.h"

#include "shell/dialogDeleteImage.h"
#include "shell/dialogImportFolder.h"

#include "catalog/testing/uCatalogStandIn.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/gui/dialogProgress.h"

#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QElapsedTimer>
#include <QPushButton>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTreeView>

namespace brs::test {
namespace {

// A picture dialog that answers with a list of files (or cancels without one) and records its titles.
class TFilesChosen : public IFileDialogs {
public:
    // An empty Files stands for the user's Cancel: the answer is false and the request's FileName
    // and Files stay untouched. The title is recorded before that test, so Titles counts cancelled
    // dialogs too.
    bool Execute(TFileDialogRequest& Request) override
    {
        Titles << Request.Title;
        if (Files.isEmpty()) return false;
        Request.FileName = Files.first();
        Request.Files = Files;
        return true;
    }
    QStringList Files;
    QStringList Titles;
};

// Each test builds a gallery and a viewer with the inherited helpers and then calls the viewer's
// own import methods. Catalog stays null unless the test makes one, and the record of reads stays
// empty until RecordReads has been called.
class ViewerImportTest : public CollectionViewerTest {
protected:
    void SetUp() override
    {
        CollectionViewerTest::SetUp();
        // The settings store outlives a test: the import dialog starts from its defaults.
        for (const char* key : {"SubsAlso", "CreateThumbs", "StoreMeta"})
            DeleteFromRegistry(QStringLiteral("ImportFolder"), QLatin1String(key));
    }
    // The viewer goes first because it holds the plain catalogue pointer it was given with
    // SetCatalog; the base class cleans up only after both are gone.
    void TearDown() override
    {
        Viewer.reset();
        Catalog.reset();
        CollectionViewerTest::TearDown();
    }
    // Writes a 40 x 30 dark green JPEG below the scratch folder and returns what WriteBytes gives,
    // which the tests use as the full path. Name may contain folders, as in "in/a.jpg".
    QString NewJpeg(const QString& Name)
    {
        // Makes the folder part of the path first, for example "import/deep" for
        // "import/deep/c.jpg", so that the write finds it in place.
        QDir().mkpath(QFileInfo(Scratch.path() + QLatin1Char('/') + Name).path());
        return WriteBytes(Scratch.path() + QLatin1Char('/') + Name, SolidJpeg(40, 30, Qt::darkGreen));
    }
    // The requests the readers take up, as "file pass details".
    void RecordReads()
    {
        // The hook belongs to the viewer's reader pool, so RecordReads has to follow MakeViewer.
        // It captures the fixture, which outlives the viewer because TearDown destroys the viewer
        // first.
        Viewer->ReaderPool()->BeforeRead = [this](int, const TReaderItem& Item) {
            // The hook may run on a reader's thread while the test calls Reads, so both take the
            // same lock.
            const std::lock_guard guard(FReadsLock);
            // The folder is dropped from the name: "a.jpg 1 1" is a.jpg in pass 1 with details,
            // and "g02.jpg 0 0" is g02.jpg in pass 0 without them.
            FReads << QStringLiteral("%1 %2 %3").arg(QFileInfo(Item.FileName).fileName()).arg(Item.Pass).arg(Item.Details);
        };
    }
    // Returns a sorted copy, so a test can compare whole lists whatever order the readers took the
    // files in. The record is not cleared between calls: requests add up over the whole test.
    QStringList Reads()
    {
        const std::lock_guard guard(FReadsLock);
        QStringList reads = FReads;
        reads.sort();
        return reads;
    }
    // Handed to the viewer as a plain pointer, so it must live until the viewer is gone.
    TOwnedPtr<standin::TStandInCatalog> Catalog;

private:
    std::mutex FReadsLock;
    QStringList FReads;
};

// ---- FindOrAddImage -----------------------------------------------------------------------------------------

TEST_F(ViewerImportTest, FindOrAddImageFiresForNewAndExpiredImagesOnly)
{
    TImageCollection* gallery = MakeGallery(3, 0);
    MakeViewer();
    int fired = 0;
    bool veto = false;
    // The handler counts its calls and can refuse the image: CanClose false makes FindOrAddImage
    // return null and leaves the collection's count as it was.
    Viewer->OnNewImageAdded = TCloseQueryEvent::FromFunction(
        [&](TPersistent*, bool& CanClose) {
            ++fired;
            CanClose = !veto;
        },
        this);
    auto find = [&](const QString& File) { return Viewer->FindOrAddImage(gallery, File, mtFixed, QString(), 0); };
    // Taken before the first step, so that the pointer comparisons below prove that the very same
    // item comes back and not a second one for the same file.
    TImageItem* existing = gallery->Items()->Items(1);
    const QString fresh = NewJpeg(QStringLiteral("fresh.jpg"));
    const QString vetoed = NewJpeg(QStringLiteral("vetoed.jpg"));
    const QString text = WriteBytes(Scratch.path() + QStringLiteral("/notes.txt"), "no picture");
    // Fired and Images are running totals, not values per step, so the rows depend on their order:
    // fired goes 0, 1, 2, 3 and then stays at 3, while images go from 3 to 4 with the one accepted
    // new file.
    const struct {
        const char* Case;
        std::function<TImageItem*()> Run;
        std::function<bool(TImageItem*)> Result;
        int Fired;
        int Images;
    } steps[] = {
        {"existing", [&] { return find(existing->FileName); }, [&](TImageItem* r) { return r == existing; }, 0, 3},
        {"expired",
         [&] {
             // An expired image fires the event again as a new one does, but it keeps its item:
             // the count of images stays 3.
             existing->Expired = true;
             return find(existing->FileName);
         },
         [&](TImageItem* r) { return r == existing; }, 1, 3},
        {"new", [&] { return find(fresh); }, [&](TImageItem* r) { return r && r->FileName == fresh && !r->GUID().isEmpty(); }, 2, 4},
        {"vetoed",
         [&] {
             // The veto stays on for the rows after this one. They still expect 3 calls, which
             // shows that an unsupported file and a missing collection are turned away before the
             // event.
             veto = true;
             return find(vetoed);
         },
         [](TImageItem* r) { return r == nullptr; }, 3, 4},
        {"unsupported", [&] { return find(text); }, [](TImageItem* r) { return r == nullptr; }, 3, 4},
        {"no collection", [&] { return Viewer->FindOrAddImage(nullptr, fresh, mtFixed, QString(), 0); },
         [](TImageItem* r) { return r == nullptr; }, 3, 4},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Case);
        EXPECT_TRUE(s.Result(s.Run()));
        EXPECT_EQ(fired, s.Fired);
        EXPECT_EQ(gallery->Images(), s.Images);
    }
}

// The catalogue holds main.jpg and a version of it that is marked for display in albums. Asking a
// gallery for main.jpg must then yield an item with the version's file name and GUID.
TEST_F(ViewerImportTest, FindOrAddImageInAGalleryTakesThePlaceHolderVersion)
{
    Catalog.reset(NewObject<standin::TStandInCatalog>(nullptr));
    const QString main = NewJpeg(QStringLiteral("main.jpg"));
    const QString version = NewJpeg(QStringLiteral("versions/main-album.jpg"));
    // The GUID of this record is passed on to the next AddItem, which ties the version to its main
    // image.
    TCatalogItem* row = Catalog->AddItem(TMediumKey{main, mtFixed, QString(), 0});
    TCatalogItem* album = Catalog->AddItem(TMediumKey{version, mtFixed, QString(), 0}, row->GUID());
    // This mark is what the lookup goes by; with it the gallery receives versions/main-album.jpg
    // although main.jpg was asked for.
    album->PlaceHolders = TCatalogVersionPlaceHolderTypes{phtAlbumDisplay};
    MakeViewer();
    Viewer->SetCatalog(Catalog.get());

    // The gallery starts empty, so the item returned below can only be one that this call added.
    TImageCollection* gallery = MakeGallery(0, 0);
    TImageItem* image = Viewer->FindOrAddImage(gallery, main, mtFixed, QString(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(Catalog->Calls.contains(QStringLiteral("FindVersionTypeInMainImage")));
    EXPECT_EQ(image->FileName, version);
    EXPECT_EQ(image->GUID(), album->GUID());

    // A folder collection is no gallery: the catalogue is not asked.
    Catalog->Calls.clear();
    TImageCollection* folder = MakeFolder();
    image = Viewer->FindOrAddImage(folder, main, mtFixed, QString(), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->FileName, main);
    EXPECT_FALSE(Catalog->Calls.contains(QStringLiteral("FindVersionTypeInMainImage")));
}

// ---- Add Images from Disk -----------------------------------------------------------------------------------

TEST_F(ViewerImportTest, AddImagesFromDiskGoesIntoTheMarkedSubCollection)
{
    TImageCollection* gallery = MakeGallery(2, 2);
    // Indexes count from 0 and the names from 1: item 1 is "album2", the name expected in the
    // dialog's title.
    TImageCollection* album = gallery->SubFolders()->Items(1);
    MakeViewer();
    Viewer->SetCollection(gallery, false);
    // The gallery's own two thumbnails are read before the recording starts; otherwise their
    // requests could turn up among those of the imported files.
    ASSERT_TRUE(AllThumbnailsRead(gallery));
    RecordReads();
    TFilesChosen chooser;
    // Puts the chooser in the place of the file dialogs for as long as the scope lives. It is
    // declared after the chooser and therefore destroyed before it.
    TFileDialogsScope scope(&chooser);
    // The text file stands between the two pictures, so the test also shows that the import goes
    // on after a file it leaves out. The pictures are therefore Files[0] and Files[2] below.
    chooser.Files = {NewJpeg(QStringLiteral("in/a.jpg")), WriteBytes(Scratch.path() + QStringLiteral("/in/b.txt"), "x"),
                     NewJpeg(QStringLiteral("in/c.jpg"))};
    // While adding, the readers hold what was queued.
    QList<int> queuedWhileAdding;
    Viewer->OnNewImageAdded = TCloseQueryEvent::FromFunction(
        [&](TPersistent*, bool&) {
            // The pause gives a reader that was not held the time to take up the queued request,
            // which would lower the count read on the next line.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            queuedWhileAdding << Viewer->ReaderPool()->QueuedCount();
        },
        this);
    // The gallery is the collection shown, but the marked sub-collection is the target: the
    // gallery's own count stays at 2 below.
    Viewer->SelectSubCollection(album);
    Viewer->actAddImagesFromDiskExecute();
    EXPECT_EQ(chooser.Titles, QStringList({"Select Images for album2..."}));
    ASSERT_EQ(album->Images(), 2);
    EXPECT_EQ(album->Items()->Items(0)->FileName, chooser.Files[0]);
    EXPECT_EQ(album->Items()->Items(1)->FileName, chooser.Files[2]);
    EXPECT_EQ(gallery->Images(), 2);
    // The event comes before the image's own request is queued: nothing waits at the first
    // picture, and only a.jpg waits at the second. The text file raises no event, so there are two
    // entries and not three.
    EXPECT_EQ(queuedWhileAdding, QList<int>({0, 1}));
    // The held requests are worked off only after the import, so the record is complete once the
    // pool has settled.
    EXPECT_TRUE(Settle(*Viewer->ReaderPool()));
    EXPECT_EQ(Reads(), QStringList({"a.jpg 1 1", "c.jpg 1 1"}));
    EXPECT_TRUE(album->Items()->Items(0)->HasThumb());
    // The file of no picture format is named once, after the import.
    EXPECT_EQ(Messages(), QStringList({"These files were left out: the program does not read their format.\n\n" +
                                       chooser.Files[1]}));

    // Cancelled: nothing is added, nothing said.
    chooser.Files.clear();
    Viewer->actAddImagesFromDiskExecute();
    EXPECT_EQ(album->Images(), 2);
    // Messages keeps everything said in the test, so a size of 1 is still the message about the
    // text file.
    EXPECT_EQ(Messages().size(), 1);
}

// The second of three files raises an exception while it is added. The user answers No to the
// question whether to continue, so the third file must not be added, while the first one stays and
// gets its thumbnail.
TEST_F(ViewerImportTest, AddImagesFromDiskAsksAfterAnErrorAndNoStops)
{
    TImageCollection* gallery = MakeGallery(0, 0);
    MakeViewer();
    Viewer->SetCollection(gallery, false);
    RecordReads();
    TFilesChosen chooser;
    TFileDialogsScope scope(&chooser);
    chooser.Files = {NewJpeg(QStringLiteral("e/1.jpg")), NewJpeg(QStringLiteral("e/2.jpg")), NewJpeg(QStringLiteral("e/3.jpg"))};
    Viewer->OnNewImageAdded = TCloseQueryEvent::FromFunction(
        [&](TPersistent* Image, bool&) {
            // Only the second file fails. The exception's text becomes the middle line of the
            // question that is shown.
            if (static_cast<TImageItem*>(Image)->FileName == chooser.Files[1]) throw Exception(QStringLiteral("broken"));
        },
        this);
    // The answer is laid ready beforehand because the question comes up inside AddImagesFromDisk,
    // which returns only after it is answered.
    Dialogs->Press(mbNo);
    Viewer->AddImagesFromDisk(gallery);
    EXPECT_EQ(Messages(), QStringList({QStringLiteral("An error occured for image %1\nbroken\nContinue?").arg(chooser.Files[1])}));
    QStringList files;
    // The names are collected and only the first and third are checked; whether the failed second
    // image stays in the gallery is left open here.
    for (int i = 0; i < gallery->Images(); ++i) files << QFileInfo(gallery->Items()->Items(i)->FileName).fileName();
    EXPECT_FALSE(files.contains("3.jpg"));
    EXPECT_TRUE(files.contains("1.jpg"));
    // The readers were resumed: the first image is read.
    EXPECT_TRUE(RunUntil([&] { return Reads().contains("1.jpg 1 1"); }));

    // A locked collection is refused before the dialog.
    gallery->SetLocked(true);
    Viewer->AddImagesFromDisk(gallery);
    EXPECT_EQ(Messages().last(), "This collection is currently locked.");
    EXPECT_EQ(chooser.Titles.size(), 1);
}

// Many files: no progress in the first half second, then the progress with its Cancel; once the user's Cancel
// is taken, no further file is added. The test waits on the import's own steps, never on a time that a
// loaded machine may overrun: the only time it reads is a lower bound.
TEST_F(ViewerImportTest, AddImagesFromDiskShowsItsProgressPastHalfASecondAndCancelStopsIt)
{
    TImageCollection* gallery = MakeGallery(0, 0);
    MakeViewer();
    Viewer->SetCollection(gallery, false);
    TFilesChosen chooser;
    TFileDialogsScope scope(&chooser);
    // The numbers are padded to two digits, so the files run from many/00.jpg to many/59.jpg.
    for (int i = 0; i < 60; ++i) chooser.Files << NewJpeg(QStringLiteral("many/%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
    // Searches the top-level windows anew at each call and returns null when no progress dialog is
    // visible. A dialog that exists but is still hidden counts as not shown.
    const auto progress = []() -> TdlgProgress* {
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<TdlgProgress*>(window); dialog && dialog->isVisible()) return dialog;
        return nullptr;
    };
    QElapsedTimer started;
    int addedAtCancel = -1;  // the images when the Cancel was taken
    int shownAtImage = -1;
    int calls = 0;
    // Runs inside the import, once for each file that is being added, and drives the whole
    // scenario: it delays the first image, notices the dialog, and then has Cancel pressed.
    Viewer->OnNewImageAdded = TCloseQueryEvent::FromFunction(
        [&](TPersistent*, bool&) {
            const int added = ++calls;  // this image is the added-th
            TdlgProgress* dialog = progress();
            // Without a dialog the handler returns early, which is expected only until the dialog
            // has been seen once. The 550 ms spent on the first image pass the half second, so the
            // dialog is due by the second image.
            if (!dialog) {
                EXPECT_EQ(shownAtImage, -1) << "the progress went before the import ended";
                // The first image takes more than half a second of its own.
                if (added == 1) std::this_thread::sleep_for(std::chrono::milliseconds(550));
                return;
            }
            // The clock was started before the import, so it can only show more time than the
            // import has measured itself. A slow machine makes the value larger and cannot break
            // this check.
            EXPECT_GE(started.elapsed(), 500) << "the progress showed before half a second";
            // Done only at the first sight of the dialog; otherwise every further image would
            // connect the button and click it again.
            if (shownAtImage < 0) {
                shownAtImage = added;
                // The user presses Cancel and confirms it; the dialog takes the click with its next events.
                Dialogs->Press(mbYes);
                // The dialog pointer is captured by value because the local variable ends with
                // this call of the handler, while the click is handled later. The other captures
                // are locals of the test, which last until the import has returned.
                QObject::connect(dialog->pbCancel, &QPushButton::clicked, Viewer.get(), [&, dialog] {
                    // Cancel() asks for confirmation and gets the Yes laid ready above. The number
                    // of images is taken at that moment, to be compared with the number at the
                    // end.
                    if (dialog->Cancel()) addedAtCancel = gallery->Images();
                });
                // Queued, so that the click is handled when the import next looks at its events
                // and not in the middle of adding this image.
                QMetaObject::invokeMethod(dialog->pbCancel, &QPushButton::click, Qt::QueuedConnection);
            }
            // Each image takes a while, so that the import looks at its events between them.
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        },
        this);
    started.start();
    Viewer->AddImagesFromDisk(gallery);
    // The first image used up the half second, so the second is the first one to find the dialog.
    EXPECT_EQ(shownAtImage, 2);
    // The start value -1 fails here if the Cancel was not confirmed, and the checks below would
    // then compare against a meaningless number.
    ASSERT_GE(addedAtCancel, shownAtImage) << "the Cancel was never taken";
    // Equal counts mean that no file was added between the confirmed Cancel and the end of the
    // import.
    EXPECT_EQ(gallery->Images(), addedAtCancel);
    EXPECT_LT(gallery->Images(), chooser.Files.size());
    EXPECT_EQ(Messages(), QStringList({QStringLiteral("Are you sure you want to cancel?")}));
    EXPECT_EQ(progress(), nullptr);
}

// ---- Add Folder as new Sub Collection -----------------------------------------------------------------------

TEST_F(ViewerImportTest, AddFolderAsNewSubCollection)
{
    // NewJpeg returns the file's path, and its folder is the one to import. That folder holds two
    // pictures of its own and one in "deep", so the expected totals are 3 with sub folders and 2
    // without.
    const QString source = QFileInfo(NewJpeg(QStringLiteral("import/a.jpg"))).path();
    NewJpeg(QStringLiteral("import/b.jpg"));
    NewJpeg(QStringLiteral("import/deep/c.jpg"));
    for (const bool subFolders : {true, false}) {
        SCOPED_TRACE(subFolders);
        TImageCollection* gallery = MakeGallery(1, 0);
        MakeViewer();
        // Makes the viewer accept the gallery as a target. Without it the command does nothing, as
        // AddFolderAsSubCollectionRefusals shows.
        Viewer->CollectionOfBatchProcessor = [](TImageCollection*) { return true; };
        Viewer->SetCollection(gallery, false);
        bool storeMetaHidden = false;
        // Called in place of showing the dialog: it sets the boxes as a user would and returns the
        // code with which the dialog closes.
        Viewer->ExecImportFolder = [&](TdlgImportFolder* Dialog) {
            // The viewer has no catalogue in this test, so the box for storing metadata must be
            // both hidden and unchecked.
            storeMetaHidden = Dialog->cbStoreMeta->isHidden() && !Dialog->cbStoreMeta->isChecked();
            Dialog->SetFolder(source);
            Dialog->cbSubFoldersAlso->setChecked(subFolders);
            Dialog->cbCreateThumbs->setChecked(true);
            return int(QDialog::Accepted);
        };
        Viewer->actAddFolderAsSubCollectionExecute();
        EXPECT_TRUE(storeMetaHidden);
        ASSERT_EQ(gallery->SubFolders()->Count(), 1);
        TImageCollection* sub = gallery->SubFolders()->Items(0);
        EXPECT_EQ(sub->CollectionName, "import");
        EXPECT_EQ(sub->Images(), 2);
        EXPECT_EQ(sub->SubFolders()->Count(), subFolders ? 1 : 0);
        EXPECT_EQ(sub->TotalImages(), subFolders ? 3 : 2);
        EXPECT_TRUE(AllThumbnailsRead(sub));  // "Create thumbnails afterwards"
        // Without a catalogue the box was stored false, and the next dialog starts unchecked.
        EXPECT_FALSE(ReadFromRegistry(QStringLiteral("ImportFolder"), QStringLiteral("StoreMeta"), true).ToBool());
        // A new dialog reads the stored settings, so its sub folders box has to match the choice
        // made in this round: checked in the first, unchecked in the second.
        TdlgImportFolder next;
        EXPECT_FALSE(next.cbStoreMeta->isChecked());
        EXPECT_EQ(next.cbSubFoldersAlso->isChecked(), subFolders);
    }
}

TEST_F(ViewerImportTest, AddFolderNamesTheFilesItLeavesOutOnce)
{
    const QString source = QFileInfo(NewJpeg(QStringLiteral("trip/a.jpg"))).path();
    WriteBytes(source + QStringLiteral("/a.xmp"), "<x:xmpmeta/>");  // a side file of a.jpg: not named
    const QString heic = WriteBytes(source + QStringLiteral("/IMG_0001.HEIC"), "not a picture the program reads");
    const QString text = WriteBytes(source + QStringLiteral("/notes.txt"), "notes");
    WriteBytes(source + QStringLiteral("/.hidden.heic"), "hidden");  // hidden files are not looked at
    NewJpeg(QStringLiteral("trip/deep/c.jpg"));
    const QString deep = WriteBytes(source + QStringLiteral("/deep/clip.mov"), "movie");
    // Named is compared in its order: the files of the chosen folder come first, then those of its
    // sub folder. With sub folders off, clip.mov is not looked at and so not named.
    const struct {
        bool SubFolders;
        QStringList Named;
    } cases[] = {
        {false, {heic, text}},
        {true, {heic, text, deep}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.SubFolders);
        TImageCollection* gallery = MakeGallery(1, 0);
        MakeViewer();
        Viewer->CollectionOfBatchProcessor = [](TImageCollection*) { return true; };
        Viewer->SetCollection(gallery, false);
        Viewer->ExecImportFolder = [&](TdlgImportFolder* Dialog) {
            Dialog->SetFolder(source);
            Dialog->cbSubFoldersAlso->setChecked(c.SubFolders);
            return int(QDialog::Accepted);
        };
        // Messages adds up over the rounds, so each one counts from here and expects exactly one
        // more.
        const int before = int(Messages().size());
        Viewer->actAddFolderAsSubCollectionExecute();
        ASSERT_EQ(gallery->SubFolders()->Count(), 1);
        // Only the pictures count: a.jpg alone, or a.jpg and deep/c.jpg when sub folders are
        // included.
        EXPECT_EQ(gallery->SubFolders()->Items(0)->TotalImages(), c.SubFolders ? 2 : 1);
        ASSERT_EQ(Messages().size(), before + 1) << Messages().join(" | ").toStdString();
        EXPECT_EQ(Messages().last(), "These files were left out: the program does not read their format.\n\n" +
                                         c.Named.join(QLatin1Char('\n')));
    }
    // A folder of pictures and their side files only: nothing is said.
    QFile::remove(heic);
    // With both files gone, only a.jpg, its side file and the hidden file remain in the folder.
    // The clip in "deep" plays no part because the sub folders box is unchecked below.
    QFile::remove(text);
    TImageCollection* gallery = MakeGallery(1, 0);
    MakeViewer();
    Viewer->CollectionOfBatchProcessor = [](TImageCollection*) { return true; };
    Viewer->SetCollection(gallery, false);
    Viewer->ExecImportFolder = [&](TdlgImportFolder* Dialog) {
        Dialog->SetFolder(source);
        Dialog->cbSubFoldersAlso->setChecked(false);
        return int(QDialog::Accepted);
    };
    const int before = int(Messages().size());
    Viewer->actAddFolderAsSubCollectionExecute();
    EXPECT_EQ(Messages().size(), before);
}

// Files with a picture's name that cannot be read (text named .jpg, zeros named .png, an empty TIFF, a PNG cut
// inside its image data, a JPEG whose good first bytes go on in garbage) are added with the red cross as their
// thumbnail, and named once per import, at its end: through Add Images from Disk, a drop of the files, a drop
// of their folder and Add Folder. A JPEG cut inside its scan still loads (its lower part grey): not named.
TEST_F(ViewerImportTest, ImportsNameTheDamagedFilesTheyAddedOnceTheyAreRead)
{
    const QString folder = Scratch.path() + QStringLiteral("/damaged");
    // This call also creates the "damaged" folder, so it has to come before the files that are
    // written straight into it.
    const QString good = NewJpeg(QStringLiteral("damaged/good.jpg"));
    const QString text = WriteBytes(folder + QStringLiteral("/text.jpg"), "a text file, not a picture");
    const QString zeros = WriteBytes(folder + QStringLiteral("/zeros.png"), QByteArray(64, '\0'));
    const QString empty = WriteBytes(folder + QStringLiteral("/empty.tif"), QByteArray());
    QByteArray png;
    {
        // The strongly varying colours compress badly, which keeps the image data long enough to
        // be cut in the middle.
        QImage noise(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * y * 7) & 255, (x ^ y) * 5 & 255));
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(noise.save(&buffer, "PNG"));
    }
    // indexOf gives -1 when nothing is found, and the cut below would then fall at a place that
    // has nothing to do with the image data.
    ASSERT_GT(png.indexOf("IDAT"), 0);
    // The cut is counted from the first letter of "IDAT": 4 letters of the chunk's type and up to
    // 196 bytes of data remain. Everything before the image data is left whole.
    const QString cut = WriteBytes(folder + QStringLiteral("/cut.png"), png.left(png.indexOf("IDAT") + 200));
    // The first 20 bytes come from a real JPEG, so the file begins like one. The 3000 bytes after
    // them follow a fixed formula, starting 13, 151, 38, and are the same in every run. As
    // remainders of 251 they stay below 255, so no JPEG marker can occur among them.
    QByteArray garbage = SolidJpeg(40, 30, Qt::darkGreen).left(20);
    for (int i = 0; i < 3000; ++i) garbage.append(char((i * 7919 + 13) % 251));
    const QString garbled = WriteBytes(folder + QStringLiteral("/garbled.jpg"), garbage);
    const QByteArray whole = SolidJpeg(40, 30, Qt::darkGreen);
    // Cut a few bytes into the scan's data, after the scan's header.
    const qsizetype scan = whole.indexOf("\xff\xda");
    ASSERT_GT(scan, 0);
    // The two bytes after the marker hold the length of the scan's header, high byte first, and
    // that length includes the two bytes themselves. With a length of 12 the cut below would fall
    // at scan + 2 + 12 + 4, which leaves 4 bytes of picture data.
    const int scanHeader = (uchar(whole[scan + 2]) << 8) | uchar(whole[scan + 3]);
    const QString cutJpeg = WriteBytes(folder + QStringLiteral("/short.jpg"), whole.left(scan + 2 + scanHeader + 4));
    // Five of the seven files belong here; good.jpg and short.jpg do not. The list is sorted
    // because the names in the message are sorted too before the comparison, so their order there
    // does not matter.
    QStringList damaged{empty, text, zeros, cut, garbled};
    damaged.sort();
    const QStringList files{good, text, zeros, empty, cut, garbled, cutJpeg};
    const QString said = QStringLiteral("These files could not be read: they are damaged, or not pictures of the kind their "
                                        "names say. They show a red cross.");
    enum TRoad { AddImages, DropFiles, DropFolder, AddFolder };
    const struct {
        const char* Name;
        TRoad Road;
    } roads[] = {{"Add Images from Disk", AddImages}, {"files dropped", DropFiles}, {"folder dropped", DropFolder}, {"Add Folder", AddFolder}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Name);
        TImageCollection* gallery = MakeGallery(1, 0);
        MakeViewer();
        Viewer->CollectionOfBatchProcessor = [](TImageCollection*) { return true; };
        Viewer->SetCollection(gallery, false);
        // The gallery's own image is finished with before the messages are counted, so whatever
        // follows comes from the import.
        ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
        const int before = int(Messages().size());
        TFilesChosen chooser;
        TFileDialogsScope scope(&chooser);
        switch (road.Road) {
        case AddImages:
            chooser.Files = files;
            Viewer->actAddImagesFromDiskExecute();
            break;
        case DropFiles: Viewer->ImportDroppedFiles(-1, files, Qt::CopyAction); break;
        case DropFolder:
            // A dropped folder becomes a sub-collection, whereas dropped files go straight into
            // the gallery. The check below therefore uses TotalImages, which covers both.
            Viewer->ImportDroppedFiles(-1, {folder}, Qt::CopyAction);
            ASSERT_EQ(gallery->SubFolders()->Count(), 1);
            break;
        case AddFolder:
            Viewer->ExecImportFolder = [&](TdlgImportFolder* Dialog) {
                Dialog->SetFolder(folder);
                Dialog->cbSubFoldersAlso->setChecked(false);
                // Damage shows when a file is read, so this road has to ask for the thumbnails as
                // well.
                Dialog->cbCreateThumbs->setChecked(true);
                return int(QDialog::Accepted);
            };
            Viewer->actAddFolderAsSubCollectionExecute();
            break;
        }
        // One image was there before and seven files were brought in, so the total is 8 on every
        // road.
        EXPECT_EQ(gallery->TotalImages(), 1 + files.size()) << "the damaged files are added too";
        // There is no wait between the import and this check: the message has to be there by the
        // time the import returns.
        ASSERT_EQ(Messages().size(), before + 1) << Messages().join(" | ").toStdString();
        QStringList lines = Messages().last().split(QLatin1Char('\n'));
        // At least the sentence, an empty line and one file name are needed, since two lines are
        // taken off the front below.
        ASSERT_GE(lines.size(), 3);
        EXPECT_EQ(lines.takeFirst(), said);
        EXPECT_EQ(lines.takeFirst(), QString());
        lines.sort();
        EXPECT_EQ(lines, damaged) << lines.join(" | ").toStdString();
        // Their thumbnails read again: nothing more is said.
        ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
        Viewer->UpdateThumbs(Viewer->CurrentCollection, false, true, true, false);
        ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
        // Runs the event loop for 20 ms, so that a message still waiting there would appear before
        // the count is checked.
        QTest::qWait(20);
        EXPECT_EQ(Messages().size(), before + 1);
    }
    // An import of readable files says nothing.
    TImageCollection* gallery = MakeGallery(1, 0);
    MakeViewer();
    Viewer->SetCollection(gallery, false);
    ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
    const int before = int(Messages().size());
    Viewer->ImportDroppedFiles(-1, {good}, Qt::CopyAction);
    ASSERT_TRUE(Settle(*Viewer->ReaderPool()));
    QTest::qWait(20);
    EXPECT_EQ(Messages().size(), before);
}

// The counter shown tells how often the dialog came up. This separates refusals made before the
// dialog (wrong collection, locked) from those made after it (cancelled, no folder chosen).
TEST_F(ViewerImportTest, AddFolderAsSubCollectionRefusals)
{
    TImageCollection* gallery = MakeGallery(1, 0);
    MakeViewer();
    Viewer->SetCollection(gallery, false);
    int shown = 0;
    Viewer->ExecImportFolder = [&](TdlgImportFolder* Dialog) {
        ++shown;
        // Differs from the box's default, so finding it stored as true later proves that a
        // cancelled dialog saves its boxes as well.
        Dialog->cbCreateThumbs->setChecked(true);
        return int(QDialog::Rejected);
    };
    // Not in the model's galleries (and no batch processor's): nothing.
    Viewer->actAddFolderAsSubCollectionExecute();
    EXPECT_EQ(shown, 0);
    Viewer->CollectionOfBatchProcessor = [](TImageCollection*) { return true; };
    gallery->SetLocked(true);
    Viewer->actAddFolderAsSubCollectionExecute();
    EXPECT_EQ(Messages(), QStringList({"This collection is currently locked."}));
    EXPECT_EQ(shown, 0);
    // Cancelled: no sub-collection, the boxes stored all the same.
    gallery->SetLocked(false);
    Viewer->actAddFolderAsSubCollectionExecute();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(gallery->SubFolders()->Count(), 0);
    EXPECT_TRUE(ReadFromRegistry(QStringLiteral("ImportFolder"), QStringLiteral("CreateThumbs"), false).ToBool());
    // Confirmed without a folder chosen: no nameless, empty sub-collection.
    Viewer->ExecImportFolder = [&](TdlgImportFolder* Dialog) {
        ++shown;
        // Accepts only while the dialog has no folder, which is the state under test; SetFolder is
        // deliberately not called here.
        return Dialog->GetFolder().isEmpty() ? int(QDialog::Accepted) : int(QDialog::Rejected);
    };
    Viewer->actAddFolderAsSubCollectionExecute();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(gallery->SubFolders()->Count(), 0);
}

// ---- A folder into a catalogue collection ---------------------------------------------------------------------

TEST_F(ViewerImportTest, AFolderIntoACatalogueCollectionAsksForSubFoldersAndMayBecomeALabel)
{
    // The folder has two pictures of its own and one in "beach", which gives the 2 and 3 images
    // expected for No and for Yes on a category.
    const QString source = QFileInfo(NewJpeg(QStringLiteral("summer/a.jpg"))).path();
    NewJpeg(QStringLiteral("summer/b.jpg"));
    NewJpeg(QStringLiteral("summer/beach/c.jpg"));
    const QString question = "Include all sub folders when adding folder " + source + " to the catalog?";
    Catalog.reset(NewObject<standin::TStandInCatalog>(nullptr));
    TOwnedPtr<TCatalogItemProp> trips(NewObject<TCatalogItemProp>(nullptr));
    // The GUID is needed because the catalogue's record of stored labels names the parent label by
    // it.
    trips->SetGUID(NewGUID());
    trips->PropName = QStringLiteral("Trips");
    TOwnedPtr<TCatalogItemProps> places(NewObject<TCatalogItemProps>(QStringLiteral("Places")));
    // The node the collection was filled from decides what Yes means: on a label the folder
    // becomes a new label below it and no images are added directly, while on a category the files
    // are added one by one.
    const struct {
        const char* Case;
        TPersistent* Node;  // what the collection was filled from
        TMsgDlgBtn Answer;
        bool CancelReading;
        const char* Error;  // what reading the folder into the label raises
        int Images;         // records added to the collection
        bool Cancel;
        QStringList FoldersRead;
    } cases[] = {
        {"Cancel", trips.get(), mbCancel, false, "", 0, true, {}},
        {"No: the folder's own files", trips.get(), mbNo, false, "", 2, false, {}},
        {"Yes on a category: every file below", places.get(), mbYes, false, "", 3, false, {}},
        {"Yes on a label: a new label under it", trips.get(), mbYes, false, "", 0, false, {source + " > summer"}},
        {"Yes on a label, cancelled while reading", trips.get(), mbYes, true, "", 0, true, {source + " > summer"}},
        {"Yes on a label, the catalogue fails", trips.get(), mbYes, false, "database is locked", 0, true, {}},
    };
    // Declared outside the loop, so that a collection lives on until the next round has destroyed
    // the viewer that shows it.
    TOwnedPtr<TImageCollection> collection;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Viewer.reset();  // before the collection it shows
        collection.reset(NewObject<TImageCollection>(nullptr));
        collection->SetGUID(NewGUID());
        collection->SetFromCatalog(true);
        TCatalog::SetCollectionNode(collection.get(), c.Node);
        MakeViewer();
        Viewer->SetCatalog(Catalog.get());
        Viewer->SetCollection(collection.get(), false);
        // The records are emptied only after the viewer has been set up, so that just the calls
        // made by AddFolder are judged.
        Catalog->Calls.clear();
        Catalog->StoredLabels.clear();
        Catalog->FoldersRead.clear();
        Catalog->CancelReading = c.CancelReading;
        Catalog->ReadingError = QLatin1String(c.Error);
        // The rows share the label "Trips", and successful rows leave their new label in it, so
        // the count is taken afresh each time.
        const int labels = trips->SubProps()->Count();
        Dialogs->Requests.clear();
        Dialogs->Press(c.Answer);
        // Starts as false and must come back true when the question is cancelled, when the reading
        // is broken off, and when the catalogue fails.
        bool cancel = false;
        Viewer->AddFolder(collection.get(), source, 2, cancel, true);
        ASSERT_FALSE(Dialogs->Requests.empty());
        EXPECT_EQ(Dialogs->Requests.front().Message, question);
        EXPECT_EQ(cancel, c.Cancel);
        EXPECT_EQ(collection->Images(), c.Images);
        EXPECT_EQ(Catalog->FoldersRead, c.FoldersRead);
        // A failure of the catalogue is said after the question, and ends the import as cancelled.
        EXPECT_EQ(Messages().mid(1), *c.Error ? QStringList{QLatin1String(c.Error)} : QStringList());
        if (*c.Error) {
            // The label was already stored when the reading failed, which is why one entry is
            // expected although no folder was read.
            EXPECT_EQ(Catalog->StoredLabels.size(), 1);
            continue;
        }
        // No folder read means that no label was wanted in this row, so neither the tree below
        // "Trips" nor the store may have changed.
        if (c.FoldersRead.isEmpty()) {
            EXPECT_EQ(trips->SubProps()->Count(), labels);
            EXPECT_TRUE(Catalog->StoredLabels.isEmpty());
            continue;
        }
        // The new label was stored under the collection's label before the folder was read into it.
        ASSERT_EQ(trips->SubProps()->Count(), labels + 1);
        // The new label is appended, so the old count is its index.
        TCatalogItemProp* label = trips->SubProps()->Items(labels);
        EXPECT_EQ(label->PropName, QStringLiteral("summer"));
        EXPECT_FALSE(label->GUID().isEmpty());
        EXPECT_EQ(Catalog->StoredLabels, (QHash<QString, QString>{{label->GUID(), trips->GUID()}}));
        // Other calls to the catalogue are left out, so that only the order of these two is
        // compared.
        QStringList calls;
        for (const QString& call : Catalog->Calls)
            if (call == "StorePropToDatabase" || call == "ReadFolderIntoProp") calls << call;
        EXPECT_EQ(calls, QStringList({"StorePropToDatabase", "ReadFolderIntoProp"}));
    }
    // The collection and the labels are locals and end with this test, before TearDown runs, so
    // the viewer has to go now.
    Viewer.reset();
}

// ---- CreateFolder -------------------------------------------------------------------------------------------

TEST_F(ViewerImportTest, CreateFolderAsksForAUsableName)
{
    const QString parent = Scratch.path() + QStringLiteral("/parent");
    // Creates the parent folder and, in it, the one whose name the "taken" case tries again.
    QDir().mkpath(parent + QStringLiteral("/taken"));
    MakeViewer();
    // Each Answer is run just before its own call, so one answer waits at a time. Message is only
    // a part of the expected text, and an empty one means that nothing may be said.
    const struct {
        const char* Case;
        std::function<void()> Answer;
        bool Result;
        QString Message;
    } cases[] = {
        {"cancelled", [&] { Dialogs->PressEscape(); }, false, QString()},
        {"empty", [&] { Dialogs->Type(QString()); }, false, "No name specified."},
        {"slash", [&] { Dialogs->Type(QStringLiteral("a/b")); }, false, "can not be used"},
        {"dots", [&] { Dialogs->Type(QStringLiteral("..")); }, false, "can not be used"},
        {"taken", [&] { Dialogs->Type(QStringLiteral("taken")); }, false, "exists already"},
        {"new", [&] { Dialogs->Type(QStringLiteral("Summer")); }, true, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        const int before = Messages().size();
        c.Answer();
        QString name;
        EXPECT_EQ(Viewer->CreateFolder(parent, name), c.Result);
        EXPECT_EQ(Dialogs->Prompts.last(), "Please enter a name for the folder");
        if (c.Message.isEmpty())
            EXPECT_EQ(Messages().size(), before);
        else
            EXPECT_TRUE(Messages().value(before).contains(c.Message)) << Messages().value(before).toStdString();
        // On success the name comes back as the full path of the new folder, no longer as the bare
        // name that was typed.
        if (c.Result) EXPECT_EQ(name, parent + QStringLiteral("/Summer"));
    }
    // Apart from the folder made in advance only "Summer" exists, so the refused names left
    // nothing on the disk.
    EXPECT_EQ(QDir(parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"Summer", "taken"}));
    // A name given is not asked for.
    QString given = QStringLiteral("Winter");
    const int asked = Dialogs->Prompts.size();
    EXPECT_TRUE(Viewer->CreateFolder(parent, given));
    EXPECT_EQ(Dialogs->Prompts.size(), asked);
    EXPECT_TRUE(QFileInfo(parent + QStringLiteral("/Winter")).isDir());
}

// ---- Thumbnails renewed ---------------------------------------------------------------------------------------

TEST_F(ViewerImportTest, UpdateThumbsKeepingThumbnailsQueuesOnlyThoseWithout)
{
    // Items 1 and 3 get a thumbnail in advance. Since the file names count from 1, the two without
    // one are item 0, g01.jpg, and item 2, g03.jpg.
    TImageCollection* gallery = MakeGallery(4, 0);
    gallery->Items()->Items(1)->ThumbStream = JpegBytes(20, 20);
    gallery->Items()->Items(3)->ThumbStream = JpegBytes(20, 20);
    MakeViewer();
    RecordReads();
    Viewer->UpdateThumbs(gallery, true, false, true, false);
    EXPECT_TRUE(Settle(*Viewer->ReaderPool()));
    EXPECT_EQ(Reads(), QStringList({"g01.jpg 1 1", "g03.jpg 1 1"}));
    // Not keeping them: every thumbnail is cleared and read again (a full pass, no details).
    Viewer->UpdateThumbs(gallery, false, false, false, true);
    EXPECT_TRUE(Settle(*Viewer->ReaderPool()));
    // The record is not cleared in between: two requests from the first call and four from the
    // second make 6.
    EXPECT_EQ(Reads().size(), 6);
    // This image had its thumbnail from the start and was skipped by the first call, so its
    // request can only come from the second.
    EXPECT_TRUE(Reads().contains("g02.jpg 0 0"));
    EXPECT_EQ(Viewer->pbProgress->value(), 0);
}

// ---- The delete-image dialog ----------------------------------------------------------------------------------

TEST_F(ViewerImportTest, DeleteImageDialogAnswers)
{
    TdlgDeleteImage dialog;
    EXPECT_EQ(dialog.windowTitle(), "Delete images...");
    EXPECT_EQ(dialog.Label1->text(), "Are you sure to delete the selected images?");
    // The box says the opposite of the getter: checked means leave the files on the disk, so
    // GetDeleteFromDisk is false.
    EXPECT_FALSE(dialog.GetDeleteFromDisk());  // the box starts checked: the files stay
    dialog.SetPrompt(QStringLiteral("Delete 3 images?"));
    EXPECT_EQ(dialog.Label1->text(), "Delete 3 images?");
    // Folder collections: the box disabled and unchecked, the files always go.
    dialog.SetDeleteFromDisk(true);
    // The choice is set before the box is disabled; afterwards the getter must still report that
    // the files are deleted.
    dialog.SetDiskChoiceEnabled(false);
    EXPECT_FALSE(dialog.cbLeaveOnDisk->isEnabled());
    EXPECT_FALSE(dialog.cbLeaveOnDisk->isChecked());
    EXPECT_TRUE(dialog.GetDeleteFromDisk());
}

// Relies on SetUp having removed the stored settings; otherwise the first dialog would show what
// an earlier test left behind.
TEST_F(ViewerImportTest, ImportFolderDialogDefaultsAndFolder)
{
    const QString folder = QFileInfo(NewJpeg(QStringLiteral("pick/x.jpg"))).path();
    {
        TdlgImportFolder dialog;
        EXPECT_EQ(dialog.windowTitle(), "Import Folder...");
        EXPECT_TRUE(dialog.GetSubFoldersAlso());
        EXPECT_FALSE(dialog.GetCreateThumbs());
        EXPECT_TRUE(dialog.GetStoreMeta());
        dialog.SetFolder(folder);
        EXPECT_EQ(dialog.GetFolder(), folder);
        dialog.SetFolder(QString());  // leaves the tree as it is
        EXPECT_EQ(dialog.GetFolder(), folder);
        dialog.cbSubFoldersAlso->setChecked(false);
        // Cancelling stores the boxes too, so the next dialog opens with the sub folders box
        // unchecked.
        dialog.reject();
    }
    TdlgImportFolder again;
    EXPECT_FALSE(again.GetSubFoldersAlso());
}

}  // namespace
}  // namespace brs::test
