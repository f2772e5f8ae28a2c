// The viewer's keys and mouse over the selection, caption edits that rename files and folders, drags out of
// the list and drops onto it.
#include "CollectionViewerSupport.h"

#include "shell/formAlphaImagePreview.h"

#include "catalog/testing/uCatalogStandIn.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QUrl>

namespace brs::test {
namespace {

// Gives an empty array when the file cannot be opened, so a missing file and an empty one look
// alike. Where existence matters, the tests check it apart, with QFileInfo::exists or a directory
// listing.
QByteArray ReadAll(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Common base of the fixtures here: ViewerCaptionTest and ViewerDropTest add folder collections to
// it. The helpers act on the inherited Viewer, Dialogs and Scratch, so a test has to call one of
// the Show functions before it sends keys or drops.
class ViewerInputTest : public CollectionViewerTest {
protected:
    void TearDown() override
    {
        CollectionViewerTest::TearDown();  // the viewer's readers end before the hooks they call are reset
        ResetImageItemHooks();
    }

    // The gallery shown: "Up (..)", album1, album2, then g01 ... g12 (rows 3 to 14).
    TImageCollection* ShowGallery()
    {
        // Tests call this in loops. Each call builds a new gallery and a new viewer, so marks,
        // order and focus of the case before are gone.
        Viewer.reset();
        TImageCollection* gallery = MakeGallery();
        // Set before the viewer gets the collection. The expected names and indexes in the tests
        // count on g01 to g12 standing in that order.
        gallery->LastSort = csNone;
        MakeViewer();
        Viewer->show();
        Viewer->SetCollection(gallery, false);
        return gallery;
    }
    // Reads the order from the collection, not from the list's rows, so index 0 is the first image
    // whatever sub-collections are shown above it.
    QStringList Order(TImageCollection* Collection) const
    {
        QStringList names;
        for (int i = 0; i < Collection->Images(); ++i) names << Collection->Items()->Items(i)->FileNameOnly();
        return names;
    }
    // Gives image indexes, not list rows. In the gallery the row is the index plus 3, because "Up
    // (..)" and the two albums come first: index 5 is row 8.
    QList<int> MarkedIndexes(TImageCollection* Collection) const
    {
        QList<int> marked;
        for (int i = 0; i < Collection->Images(); ++i)
            if (Collection->Items()->Items(i)->Marked()) marked << i;
        return marked;
    }
    // Takes an int since the case tables store keys that way. The cast is needed because an int
    // does not turn into a Qt::Key by itself.
    void Key(int K, Qt::KeyboardModifiers Mods)
    {
        QTest::keyClick(Viewer->ListView1, static_cast<Qt::Key>(K), Mods);
    }
    // A new scripted dialog service with nothing asked yet.
    void FreshDialogs()
    {
        // The scope holds a plain pointer to the service, so it has to end before the service is
        // replaced. The new scope comes last, once there is a new object to point to. Afterwards
        // the recorded requests start from zero again, which lets a loop expect exactly one
        // question or message per case.
        DialogsScope.reset();
        Dialogs = std::make_unique<TScriptedMessageDialogs>();
        DialogsScope = std::make_unique<TMessageDialogsScope>(Dialogs.get());
    }
    // NoUpdate moves the current index and leaves the selection as it is. Focus and marks can
    // therefore be set independently, as the tests on keys need.
    void Focus(int Row)
    {
        Viewer->ListView1->selectionModel()->setCurrentIndex(Viewer->ListModel->index(Row, 0),
                                                             QItemSelectionModel::NoUpdate);
    }
};

// ---- Selection and keys ----------------------------------------------------------------------------------------

TEST_F(ViewerInputTest, ShiftRangesMarkImagesOnly)
{
    TImageCollection* gallery = ShowGallery();
    // Shift+End from the third image marks the third image to the last.
    Viewer->SelectImage(gallery->Items()->Items(2));
    // Index 2 is row 5 and the last row, 14, is index 11, so the range covers ten images.
    Key(Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(MarkedIndexes(gallery), QList<int>({2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_FALSE(gallery->SubFolders()->Items(0)->Marked());
    // Shift+Home: from the first marked image up to the first row, which is no image: the range stays.
    Key(Qt::Key_Home, Qt::ShiftModifier);
    // Still the ten images from before: had the range been rebuilt up to the first row, indexes 0
    // and 1 would be marked as well or the count would have shrunk.
    EXPECT_EQ(MarkedIndexes(gallery).size(), 10);

    // A Shift-click with no image marked only moves the focus.
    Viewer->actDeSelectAllExecute();
    // Row 8 is the image with index 5. The rectangle is used for both clicks below, so the list
    // must not scroll or change its layout in between.
    const QRect cell = Viewer->ListView1->visualRect(Viewer->ListModel->index(8, 0));
    QTest::mouseClick(Viewer->ListView1->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell.center());
    EXPECT_TRUE(MarkedIndexes(gallery).isEmpty());
    EXPECT_EQ(Viewer->ListView1->selectionModel()->currentIndex().row(), 8);
    // With an image marked, a Shift-click marks from it to the clicked image.
    Viewer->SelectImage(gallery->Items()->Items(1));
    QTest::mouseClick(Viewer->ListView1->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell.center());
    // From the marked image, index 1, to the clicked one, index 5, both ends included.
    EXPECT_EQ(MarkedIndexes(gallery), QList<int>({1, 2, 3, 4, 5}));
}

TEST_F(ViewerInputTest, CtrlKeysMoveTheSingleMarkedImage)
{
    // The image with index 4 is g05. Moved to the front it pushes g01 to g04 back and g12 stays
    // last; moved to the end it leaves g01 first. First and last name together are enough to tell
    // the three outcomes apart.
    const struct {
        const char* Case;
        QList<int> Marked;
        int Key;
        QString ExpectedFirst;
        QString ExpectedLast;
    } cases[] = {
        // Ctrl+Home lands on "Up (..)", a sub-collection: the image goes to the first image's place.
        {"home", {4}, Qt::Key_Home, "g05.jpg", "g12.jpg"},
        {"end", {4}, Qt::Key_End, "g01.jpg", "g05.jpg"},
        // Two marked images: nothing moves.
        {"two marked", {4, 5}, Qt::Key_End, "g01.jpg", "g12.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TImageCollection* gallery = ShowGallery();
        Viewer->actDeSelectAllExecute();
        for (int i : c.Marked) gallery->Items()->Items(i)->SetMarked(true);
        // SetMarked changes the items behind the list's back. SyncSelection brings the list's
        // selection in line before the key arrives.
        Viewer->SyncSelection();
        // Puts the focus on the row of the first marked image: index 4 is row 7.
        Focus(3 + c.Marked.first());
        Key(c.Key, Qt::ControlModifier);
        EXPECT_EQ(Order(gallery).first(), c.ExpectedFirst);
        EXPECT_EQ(Order(gallery).last(), c.ExpectedLast);
        // The mark goes with the image: a move neither drops it nor adds one.
        EXPECT_EQ(MarkedIndexes(gallery).size(), c.Marked.size());
        // After a single image was sent a move, the focus has to be on that same image at its new
        // place, so that the next key acts on it again.
        if (c.Marked.size() == 1)
            EXPECT_EQ(Viewer->FocusedImage(), Viewer->SingleMarkedImage());
    }
}

TEST_F(ViewerInputTest, CtrlKeysRefusedOnLockedCollectionAndWithoutWriteRight)
{
    TImageCollection* gallery = ShowGallery();
    const QStringList before = Order(gallery);
    Viewer->SelectImage(gallery->Items()->Items(5));
    gallery->SetLocked(true);
    Key(Qt::Key_Up, Qt::ControlModifier);
    // The lock is reported with a message, while the missing right further down gives a beep. The
    // test tells the two refusals apart by that.
    EXPECT_EQ(Messages(), QStringList({"This collection is currently locked."}));
    EXPECT_EQ(Order(gallery), before);

    gallery->SetLocked(false);
    // At this level the user may not write images. The collection is unlocked first, so the
    // refusal that follows can come from the right alone.
    CurrentUser()->Authorization()->Image()->SetLevel(100);
    int beeps = 0;
    // The hook counts beeps, which makes an audible refusal something the test can check.
    Viewer->BeepHook = [&] { ++beeps; };
    Viewer->SelectImage(gallery->Items()->Items(5));
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Order(gallery), before);
    // The one message is the one about the lock from before; the refusal for want of the right
    // added none.
    EXPECT_EQ(Messages().size(), 1);
}

TEST_F(ViewerInputTest, F3PreviewsTheFocusedImage)
{
    TImageCollection* gallery = ShowGallery();
    // Row 9 is the image with index 6, g07. Focus leaves the marks alone, so what is previewed
    // follows the focus.
    Focus(3 + 6);
    Key(Qt::Key_F3, Qt::NoModifier);
    // Runs until the preview names the file instead of checking right after the key, so the test
    // does not depend on the preview being ready at once.
    EXPECT_TRUE(RunUntil([&] { return Viewer->Preview()->CurrentFile() == gallery->Items()->Items(6)->FileName; }));
    // On a sub-collection F3 shows nothing new.
    Viewer->Preview()->ClearCurrentFile();
    // Row 1 is album1. The current file was cleared first, since g07's name left over from above
    // would hide whether F3 had set anything.
    Focus(1);
    Key(Qt::Key_F3, Qt::NoModifier);
    // Gives pending events a chance to run, so that a preview started by mistake could show up
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(Viewer->Preview()->CurrentFile().isEmpty());
}

// ---- Captions on a folder collection ------------------------------------------------------------------------

class ViewerCaptionTest : public ViewerInputTest {
protected:
    // A folder collection over Scratch/photos with IMG_1.JPG, IMG_2.JPG and the sub-folder "trip".
    TImageCollection* ShowPhotos()
    {
        // The old viewer goes before Folder is replaced. Otherwise, when a loop calls this again,
        // it would still point to a collection that has been destroyed.
        Viewer.reset();
        Photos = Scratch.path() + QStringLiteral("/photos");
        QDir().mkpath(Photos + QStringLiteral("/trip"));
        Folder.reset(NewObject<TImageCollection>(nullptr));
        // This flag and a path in CollectionSource make up a folder collection in these tests. The
        // sub-folder and the images are added by hand to match the disk, so the records are known
        // exactly.
        Folder->SetFromExplorer(true);
        Folder->CollectionSource = Photos;
        TImageCollection* trip = Folder->SubFolders()->Add();
        trip->SetFromExplorer(true);
        trip->CollectionName = QStringLiteral("trip");
        trip->CollectionSource = Photos + QStringLiteral("/trip");
        for (const char* name : {"IMG_1.JPG", "IMG_2.JPG"}) {
            TImageItem* image = Folder->Items()->Add();
            image->SetGUID(NewGUID());
            image->FileName = WriteBytes(Photos + QLatin1Char('/') + QLatin1String(name), JpegBytes(40, 30));
        }
        MakeViewer();
        Viewer->SetCollection(Folder.get(), false);
        return Folder.get();
    }
    // Full path of the folder on disk, set by ShowPhotos. Expected names are built from it, and
    // the loops delete the folder after each case so that the next one starts with the two
    // original pictures.
    QString Photos;
};

TEST_F(ViewerCaptionTest, RenamingTheCaptionRenamesTheFileWhenAsked)
{
    // A typed name without an extension keeps the file's own, so "Holiday" gives "Holiday.JPG"; a
    // typed ".jpg" is taken as written. With No the file stays IMG_1.JPG, but the caption still
    // becomes "Holiday".
    const struct {
        QString Typed;
        TMsgDlgBtn Answer;
        QString FileName;  // the image's file afterwards
    } cases[] = {
        {"Holiday", mbYes, "Holiday.JPG"},
        {"Holiday.jpg", mbYes, "Holiday.jpg"},
        {"Holiday", mbNo, "IMG_1.JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed.toStdString() + (c.Answer == mbYes ? " yes" : " no"));
        TImageCollection* folder = ShowPhotos();
        TImageItem* image = folder->Items()->Items(0);
        // The dimensions are compared rather than the bytes, because a rename may rewrite the
        // metadata inside the file. They are read now, while the file still has its old name.
        const QSize size = JpegSize(ReadAll(image->FileName));
        // The answer has to be queued before the edit, because the question is put and answered
        // inside ListView1Edited.
        Dialogs->Press(c.Answer);
        Viewer->ListView1Edited(image, c.Typed);
        // Has to stop the case when it fails, as the next line reads the first request.
        ASSERT_EQ(Dialogs->AskOnceRequests.size(), 1u);
        EXPECT_EQ(Dialogs->AskOnceRequests[0].Key, "renPhysical");
        // Holds for No as well: the answer decides about the file, not about the caption.
        EXPECT_EQ(image->GetImageName(), c.Typed);
        EXPECT_EQ(image->FileName, Photos + QLatin1Char('/') + c.FileName);
        // The renamed file is the picture (its XMP data written afresh).
        EXPECT_EQ(JpegSize(ReadAll(Photos + QLatin1Char('/') + c.FileName)), size);
        EXPECT_EQ(QFileInfo::exists(Photos + QStringLiteral("/IMG_1.JPG")), c.Answer == mbNo);
        FreshDialogs();
        QDir(Photos).removeRecursively();
    }
}

TEST_F(ViewerCaptionTest, RefusedNamesChangeNothingOnDisk)
{
    // Four reasons to refuse: a path separator, the parent folder, an empty name, and "IMG_2",
    // which with the kept extension would land on the existing IMG_2.JPG.
    for (const QString typed : {QStringLiteral("a/b"), QStringLiteral(".."), QString(), QStringLiteral("IMG_2")}) {
        SCOPED_TRACE(typed.toStdString());
        TImageCollection* folder = ShowPhotos();
        TImageItem* image = folder->Items()->Items(0);
        const QByteArray one = ReadAll(Photos + QStringLiteral("/IMG_1.JPG"));
        // ShowPhotos writes the same picture into both files. Giving IMG_2.JPG another content
        // makes it visible if one file were written over the other.
        WriteBytes(Photos + QStringLiteral("/IMG_2.JPG"), SolidJpeg(20, 20, Qt::red));
        const QByteArray two = ReadAll(Photos + QStringLiteral("/IMG_2.JPG"));
        // The user agrees to the rename, so what stops it is the name and not the answer.
        Dialogs->Press(mbYes);
        Viewer->ListView1Edited(image, typed);
        ASSERT_EQ(Messages().size(), 1);
        // Every text contains the empty string, so for the empty name the check looks for a fixed
        // phrase of the message instead.
        EXPECT_TRUE(Messages()[0].contains(typed.isEmpty() ? QStringLiteral("can not be used") : typed))
            << Messages()[0].toStdString();
        EXPECT_EQ(image->FileName, Photos + QStringLiteral("/IMG_1.JPG"));
        // The caption keeps the text (an empty caption shows the file's name).
        EXPECT_EQ(image->GetImageName(), typed.isEmpty() ? QStringLiteral("IMG_1.JPG") : typed);
        EXPECT_EQ(ReadAll(Photos + QStringLiteral("/IMG_1.JPG")), one);
        EXPECT_EQ(ReadAll(Photos + QStringLiteral("/IMG_2.JPG")), two);
        // Two files as before: the refused rename left no third one behind, neither a copy nor a
        // half-renamed file.
        EXPECT_EQ(QDir(Photos).entryList(QDir::Files).size(), 2);
        FreshDialogs();
        QDir(Photos).removeRecursively();
    }
}

TEST_F(ViewerCaptionTest, ANameWhoseSideFileBelongsToAnotherImageIsRefusedAndAMoveTakesTheNextFreeName)
{
    TImageCollection* folder = ShowPhotos();
    TImageItem* image = folder->Items()->Items(0);
    const QByteArray picture = ReadAll(image->FileName);
    // Holiday.JPG itself is free, but the image brings its own IMG_1.xmp, which would have to
    // become Holiday.xmp, and that name belongs to the raw file. A typed name is refused in this
    // case; it is not given a number.
    WriteBytes(Photos + QStringLiteral("/IMG_1.xmp"), "own");
    WriteBytes(Photos + QStringLiteral("/Holiday.NEF"), "raw");
    WriteBytes(Photos + QStringLiteral("/Holiday.xmp"), "the raw's");
    Dialogs->Press(mbYes);
    Viewer->ListView1Edited(image, QStringLiteral("Holiday"));
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_EQ(Messages()[0], "A file or folder named \"Holiday.xmp\" exists already.");
    EXPECT_EQ(image->FileName, Photos + QStringLiteral("/IMG_1.JPG"));
    EXPECT_EQ(ReadAll(Photos + QStringLiteral("/Holiday.xmp")), "the raw's");
    EXPECT_EQ(ReadAll(Photos + QStringLiteral("/IMG_1.xmp")), "own");

    // Into the sub-folder holding another image's side file of the same base name.
    const QString trip = Photos + QStringLiteral("/trip");
    WriteBytes(trip + QStringLiteral("/IMG_1.NEF"), "raw");
    WriteBytes(trip + QStringLiteral("/IMG_1.xmp"), "the trip's");
    // IMG_1.JPG is free in the sub-folder but IMG_1.xmp is not. A move does not refuse here:
    // picture and side file both take "(1)", so they keep a common base name and the trip's own
    // pair stays untouched.
    Viewer->MoveItem(image, folder->SubFolders()->Items(0), true);
    EXPECT_EQ(image->FileName, trip + QStringLiteral("/IMG_1(1).JPG"));
    EXPECT_EQ(QDir(trip).entryList(QDir::Files, QDir::Name),
              QStringList({"IMG_1(1).JPG", "IMG_1(1).xmp", "IMG_1.NEF", "IMG_1.xmp"}));
    EXPECT_EQ(ReadAll(trip + QStringLiteral("/IMG_1.xmp")), "the trip's");
    EXPECT_EQ(ReadAll(trip + QStringLiteral("/IMG_1(1).xmp")), "own");
    // Unlike the caption rename, the move is held to the same bytes as before.
    EXPECT_EQ(ReadAll(trip + QStringLiteral("/IMG_1(1).JPG")), picture);
}

TEST_F(ViewerCaptionTest, RenamingASubFolder)
{
    TImageCollection* folder = ShowPhotos();
    TImageCollection* trip = folder->SubFolders()->Items(0);
    int changed = 0;
    // The comparison adds 1 for an event about this sub-folder and 0 for one about another
    // collection, so the count below is that of trip alone.
    Viewer->OnCollectionChanged =
        TCollectionEvent::FromFunction([&](TPersistent*, TImageCollection* C) { changed += C == trip; }, this);
    Dialogs->Press(mbYes);
    Viewer->ListView1Edited(trip, QStringLiteral("Holiday 2026"));
    // Folders have a question key of their own, separate from "renPhysical" for files.
    EXPECT_EQ(Dialogs->AskOnceRequests.at(0).Key, "renPhysicalFolder");
    EXPECT_EQ(trip->CollectionName, "Holiday 2026");
    // Name and path have to change together: a record still pointing to /trip would lead to a
    // folder that no longer exists.
    EXPECT_EQ(trip->CollectionSource, Photos + QStringLiteral("/Holiday 2026"));
    EXPECT_TRUE(QFileInfo(Photos + QStringLiteral("/Holiday 2026")).isDir());
    EXPECT_FALSE(QFileInfo::exists(Photos + QStringLiteral("/trip")));
    EXPECT_EQ(changed, 1);
    // An edit starts only where the collection is unlocked and the user may write images.
    EXPECT_TRUE(Viewer->ListView1Editing(1));
    // The same row was editable one line earlier, so the refusal comes from the lock.
    folder->SetLocked(true);
    EXPECT_FALSE(Viewer->ListView1Editing(1));
}

// ---- Dragging out -------------------------------------------------------------------------------------------

TEST_F(ViewerInputTest, DragCarriesMarkedFilesAndFolders)
{
    TImageCollection* gallery = ShowGallery();
    TImageCollection* album = gallery->SubFolders()->Items(0);
    // The first album is no folder on disk, so it can give the drag nothing but the files of its
    // images; this gives it one. The second album is turned into a folder collection below and is
    // carried as its path.
    AddPicture(album, QStringLiteral("a1.jpg"));
    TImageCollection* onDisk = gallery->SubFolders()->Items(1);
    onDisk->SetFromExplorer(true);
    onDisk->CollectionSource = Scratch.path() + QStringLiteral("/disk");
    Viewer->actDeSelectAllExecute();
    gallery->Items()->Items(1)->SetMarked(true);
    gallery->Items()->Items(3)->SetMarked(true);
    album->SetMarked(true);
    onDisk->SetMarked(true);
    // Images come first, in the order of the collection, then what the marked sub-collections
    // contribute: the file inside album1 and the folder path of the second one.
    EXPECT_EQ(Viewer->DragFileList(),
              QStringList({gallery->Items()->Items(1)->FileName, gallery->Items()->Items(3)->FileName,
                           album->Items()->Items(0)->FileName, onDisk->CollectionSource}));
    // One image without a catalogue: its medium is present, the drop goes ahead; absent, it does not.
    EXPECT_TRUE(Viewer->DropFileSource1Drop({gallery->Items()->Items(1)->FileName}));
    // Makes the medium of each image count as absent. TearDown resets the hooks, so this does not
    // reach the next test.
    ImageItemHooks().MediumLoaded = [](TImageItem&) { return false; };
    EXPECT_FALSE(Viewer->DropFileSource1Drop({gallery->Items()->Items(1)->FileName}));
    // With two files the drop goes ahead although the medium is still reported absent: the refusal
    // above applies to a single dragged image.
    EXPECT_TRUE(Viewer->DropFileSource1Drop({gallery->Items()->Items(1)->FileName, album->Items()->Items(0)->FileName}));
}

// ---- Drops ----------------------------------------------------------------------------------------------------

class ViewerDropTest : public ViewerInputTest {
protected:
    // Files outside every collection, to be dropped.
    QStringList Outside(const QStringList& Names)
    {
        const QString folder = Scratch.path() + QStringLiteral("/outside");
        QDir().mkpath(folder);
        QStringList files;
        int n = 0;
        for (const QString& name : Names)
            files << WriteBytes(folder + QLatin1Char('/') + name, SolidJpeg(32, 24, QColor::fromHsv(n++ * 40, 200, 200)));
        return files;
    }
    // A folder collection over an empty folder.
    TImageCollection* ShowEmptyFolder()
    {
        Viewer.reset();
        // Empty until this function has run, so a test that works on a gallery alone has no target
        // folder.
        Target = Scratch.path() + QStringLiteral("/target");
        QDir().mkpath(Target);
        Folder.reset(NewObject<TImageCollection>(nullptr));
        Folder->SetFromExplorer(true);
        Folder->CollectionSource = Target;
        MakeViewer();
        Viewer->show();
        Viewer->SetCollection(Folder.get(), false);
        return Folder.get();
    }
    // Plays a drag as the list would see it: an enter event, then the drop, both sent straight to
    // the viewport. All three actions are offered and the wanted one is set on the drop. The
    // default point lies over the empty area at the lower right, clear of the rows. The mime data
    // can live on the stack because sendEvent returns after the event was handled.
    void Drop(const QList<QUrl>& Urls, Qt::DropAction Action, const QPoint& Point = QPoint(790, 590))
    {
        QMimeData data;
        data.setUrls(Urls);
        QDragEnterEvent enter(Point, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(Viewer->ListView1->viewport(), &enter);
        QDropEvent event(QPointF(Point), Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        event.setDropAction(Action);
        QCoreApplication::sendEvent(Viewer->ListView1->viewport(), &event);
    }
    void DropFiles(const QStringList& Files, Qt::DropAction Action, const QPoint& Point = QPoint(790, 590))
    {
        QList<QUrl> urls;
        for (const QString& f : Files) urls << QUrl::fromLocalFile(f);
        Drop(urls, Action, Point);
    }
    // In viewport coordinates, as Drop expects. Work it out anew after scrolling, resizing or a
    // change of the rows, since it describes the layout of the moment.
    QPoint RowCentre(int Row) const { return Viewer->ListView1->visualRect(Viewer->ListModel->index(Row, 0)).center(); }
    QString Target;
};

TEST_F(ViewerDropTest, CopyMoveAndLinkOntoFolderAndGallery)
{
    // A folder collection takes files in: a copy adds a file, a move also removes the source, a
    // link does nothing. A gallery just refers to files where they are, so the source stays and
    // one image is listed whatever the action.
    const struct {
        bool FolderCollection;
        Qt::DropAction Action;
        bool SourceStays;
        bool CopyInTarget;
        int Listed;
    } cases[] = {
        {true, Qt::CopyAction, true, true, 1},
        {true, Qt::MoveAction, false, true, 0},  // a moved file is listed at the next Refresh
        {true, Qt::LinkAction, true, false, 0},
        {false, Qt::CopyAction, true, false, 1},
        {false, Qt::MoveAction, true, false, 1},
        {false, Qt::LinkAction, true, false, 1},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(n);
        // Every case has a file name of its own, drop0.jpg to drop5.jpg, whose number matches the
        // trace.
        const QStringList files = Outside({QStringLiteral("drop%1.jpg").arg(n++)});
        // Read before the drop, because a move takes the source away.
        const QByteArray bytes = ReadAll(files[0]);
        TImageCollection* shown = c.FolderCollection ? ShowEmptyFolder() : ShowGallery();
        const int before = shown->Images();
        DropFiles(files, c.Action);
        EXPECT_EQ(QFileInfo::exists(files[0]), c.SourceStays);
        const QString copy = Target + QLatin1Char('/') + QFileInfo(files[0]).fileName();
        if (c.FolderCollection) {
            EXPECT_EQ(QFileInfo::exists(copy), c.CopyInTarget);
            if (c.CopyInTarget) EXPECT_EQ(ReadAll(copy), bytes);
        }
        EXPECT_EQ(shown->Images() - before, c.Listed);
        if (c.Listed) {
            // New images go to the end of the collection, so the last one is the one just dropped.
            TImageItem* added = shown->Items()->Items(shown->Images() - 1);
            EXPECT_EQ(added->FileName, c.FolderCollection ? copy : files[0]);
            EXPECT_TRUE(AllThumbnailsRead(shown));
        }
        EXPECT_TRUE(Messages().isEmpty());
        Folder.reset();
        GalleryParent.reset();
        Viewer.reset();
        // An empty path would make QDir stand for the current directory, and removeRecursively
        // would then delete that.
        if (!Target.isEmpty()) QDir(Target).removeRecursively();
    }
}

TEST_F(ViewerDropTest, PartEdgeCases)
{
    // A folder dropped onto a folder collection adds nothing; onto a gallery it becomes a sub-collection.
    const QStringList inFolder = Outside({QStringLiteral("x1.jpg"), QStringLiteral("x2.jpg")});
    // The path of the folder that holds the files, so the drop carries a single folder and not two
    // pictures.
    const QString dropped = QFileInfo(inFolder[0]).path();
    TImageCollection* folder = ShowEmptyFolder();
    DropFiles({dropped}, Qt::CopyAction);
    EXPECT_EQ(folder->Images(), 0);
    EXPECT_EQ(folder->SubFolders()->Count(), 0);
    EXPECT_TRUE(QDir(Target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

    TImageCollection* gallery = ShowGallery();
    DropFiles({dropped}, Qt::CopyAction);
    // The new sub-collection is named after the dropped folder and keeps referring to it; nothing
    // is copied.
    TImageCollection* sub = gallery->SubFolders()->FindNamed(QStringLiteral("outside"));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->CollectionSource, dropped);
    EXPECT_EQ(sub->Images(), 2);

    // An unsupported file is refused with a message; the next file is still added.
    const QString text = WriteBytes(Scratch.path() + QStringLiteral("/outside/notes.txt"), "text");
    const QStringList more = Outside({QStringLiteral("y1.jpg")});
    const int before = gallery->Images();
    // The refused file comes first, so the count below shows that the refusal did not end the
    // drop.
    DropFiles({text, more[0]}, Qt::CopyAction);
    // Compares the whole list, so it also shows that the two folder drops above gave no message.
    EXPECT_EQ(Messages(), QStringList({text + QStringLiteral(" is not a supported image file and can not be accepted.")}));
    EXPECT_EQ(gallery->Images(), before + 1);
}

TEST_F(ViewerDropTest, SameNamedFileAsksAndOwnFolderIsLeftAlone)
{
    TImageCollection* folder = ShowEmptyFolder();
    const QStringList files = Outside({QStringLiteral("same.jpg")});
    DropFiles(files, Qt::CopyAction);
    ASSERT_EQ(folder->Images(), 1);
    const QString copy = Target + QStringLiteral("/same.jpg");
    // Another file of that name: the user is asked; No keeps both as they are.
    WriteBytes(files[0], SolidJpeg(50, 50, Qt::blue));
    const QByteArray outside = ReadAll(files[0]), inside = ReadAll(copy);
    ASSERT_NE(outside, inside);
    Dialogs->Press(mbNo);
    DropFiles(files, Qt::CopyAction);
    // Also covers the first drop: its name was free, so the single request so far belongs to the
    // second one.
    EXPECT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_EQ(ReadAll(files[0]), outside);
    EXPECT_EQ(ReadAll(copy), inside);
    EXPECT_EQ(folder->Images(), 1);
    // Yes replaces it, and the listed image is read again rather than added twice.
    Dialogs->Press(mbYes);
    DropFiles(files, Qt::CopyAction);
    EXPECT_EQ(ReadAll(copy), outside);
    EXPECT_EQ(folder->Images(), 1);
    // The file dropped onto the folder it lies in: no question, nothing changes.
    const size_t asked = Dialogs->Requests.size();
    // A move is the hardest case here: source and target are one file, so removing the source
    // after copying would lose the picture.
    DropFiles({copy}, Qt::MoveAction);
    EXPECT_EQ(Dialogs->Requests.size(), asked);
    EXPECT_EQ(ReadAll(copy), outside);
    EXPECT_EQ(folder->Images(), 1);
}

// One drop of copies onto a folder collection: a free name is copied with its side file and its time and no
// question; a name an earlier file of the same drop took asks; a name whose side file lies there already goes
// the asking way too, which leaves that side file alone. The records get their dimensions from the readers.
TEST_F(ViewerDropTest, ADropCopiesFreeNamesWithSideFilesAndAsksForTakenOnes)
{
    TImageCollection* folder = ShowEmptyFolder();
    const QString first = Outside({QStringLiteral("a.jpg")})[0];
    const QString side = WriteBytes(Scratch.path() + QStringLiteral("/outside/a.xmp"), "<xmp/>");
    const QDateTime taken(QDate(2021, 7, 8), QTime(9, 10, 11));
    {
        QFile f(first);
        // QFile can set a time just on an open file. The date lies well in the past, so a copy
        // stamped with the current time would not match it.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly) && f.setFileTime(taken, QFileDevice::FileModificationTime));
    }
    const QString other = Scratch.path() + QStringLiteral("/other");
    QDir().mkpath(other);
    // Same name as the first file but from another folder, so the clash arises within the drop and
    // not with what lay in the target before.
    const QString second = WriteBytes(other + QStringLiteral("/a.jpg"), SolidJpeg(20, 10, Qt::red));
    const QString third = WriteBytes(other + QStringLiteral("/b.jpg"), SolidJpeg(20, 10, Qt::blue));
    WriteBytes(Target + QStringLiteral("/b.xmp"), "stale");
    // No leaves out the second file. Of three dropped files two arrive, the first as a.jpg and the
    // third as b(1).jpg.
    Dialogs->Press(mbNo);
    DropFiles({first, second, third}, Qt::CopyAction);
    ASSERT_EQ(Dialogs->Requests.size(), 1u);
    EXPECT_TRUE(Dialogs->Requests[0].Message.contains(QStringLiteral("a.jpg"))) << Dialogs->Requests[0].Message.toStdString();
    // b.xmp belongs to no dropped file: b.jpg takes the next name that is free with its side files.
    EXPECT_EQ(QDir(Target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
              QStringList({"a.jpg", "a.xmp", "b(1).jpg", "b.xmp"}));
    EXPECT_EQ(ReadAll(Target + QStringLiteral("/a.jpg")), ReadAll(first));
    EXPECT_EQ(QFileInfo(Target + QStringLiteral("/a.jpg")).lastModified(), taken);
    EXPECT_EQ(ReadAll(Target + QStringLiteral("/a.xmp")), ReadAll(side));
    EXPECT_EQ(ReadAll(Target + QStringLiteral("/b(1).jpg")), ReadAll(third));
    EXPECT_EQ(ReadAll(Target + QStringLiteral("/b.xmp")), "stale");
    ASSERT_EQ(folder->Images(), 2);
    EXPECT_TRUE(AllThumbnailsRead(folder));
    // Collected into a list because the check does not depend on the order of the records. 32x24
    // is a.jpg from Outside and 20x10 is b(1).jpg.
    const QStringList sizes = {folder->Items()->Items(0)->ImageSize, folder->Items()->Items(1)->ImageSize};
    EXPECT_TRUE(sizes.contains(QStringLiteral("32x24"))) << sizes.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(sizes.contains(QStringLiteral("20x10"))) << sizes.join(QLatin1Char(' ')).toStdString();
}

TEST_F(ViewerDropTest, AnImageAndItsSideFilesTakeOneFreeNameBesideAnotherImagesSideFiles)
{
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::MoveAction}) {
        SCOPED_TRACE(action == Qt::CopyAction ? "copy" : "move");
        ShowEmptyFolder();
        // A RAW file with its side file in the folder; a JPEG of the same base name with its own outside.
        WriteBytes(Target + QStringLiteral("/photo.nef"), "raw");
        WriteBytes(Target + QStringLiteral("/photo.xmp"), "the raw's");
        // The name photo.jpg is free in the target; what is taken is photo.xmp, which this
        // picture's side file would need.
        const QString jpeg = Outside({QStringLiteral("photo.jpg")})[0];
        const QByteArray jpegBytes = ReadAll(jpeg);
        WriteBytes(Scratch.path() + QStringLiteral("/outside/photo.xmp"), "the jpeg's");
        DropFiles({jpeg}, action);
        // A new name solves the clash without asking, for a copy and for a move. The messages are
        // printed on failure to show what was asked.
        EXPECT_TRUE(Dialogs->Requests.empty()) << Messages().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(QDir(Target).entryList(QDir::Files, QDir::Name),
                  QStringList({"photo(1).jpg", "photo(1).xmp", "photo.nef", "photo.xmp"}));
        EXPECT_EQ(ReadAll(Target + QStringLiteral("/photo.xmp")), "the raw's");
        EXPECT_EQ(ReadAll(Target + QStringLiteral("/photo(1).xmp")), "the jpeg's");
        EXPECT_EQ(ReadAll(Target + QStringLiteral("/photo(1).jpg")), jpegBytes);
        EXPECT_EQ(QFileInfo::exists(jpeg), action == Qt::CopyAction);
        Viewer.reset();
        QDir(Target).removeRecursively();
        // The copy case leaves its sources behind, so the outside folder goes too and the move
        // case starts from the same state.
        QDir(Scratch.path() + QStringLiteral("/outside")).removeRecursively();
        FreshDialogs();
    }
}

TEST_F(ViewerDropTest, MarkedImagesMoveOntoUpEntryAndSubCollection)
{
    TImageCollection* gallery = ShowGallery();
    TImageCollection* parent = GalleryParent.get();
    TImageCollection* album = gallery->SubFolders()->Items(0);
    Viewer->actDeSelectAllExecute();
    // The pointers are kept because indexes shift once images leave the gallery.
    QList<TImageItem*> moved;
    for (int i : {1, 4, 7}) {
        moved << gallery->Items()->Items(i);
        moved.last()->SetMarked(true);
    }
    Viewer->SyncSelection();
    // The drop names just the first file, yet all three marked images move: for a drag within the
    // viewer the marks decide, which is why SyncSelection has to come first.
    DropFiles({moved[0]->FileName}, Qt::MoveAction, RowCentre(0));  // onto "Up (..)"
    EXPECT_EQ(gallery->Images(), 9);
    ASSERT_EQ(parent->Images(), 3);
    // The very same items now belong to the parent's list; they were moved over, not made anew.
    for (TImageItem* image : moved) EXPECT_EQ(image->Collection(), parent->Items());

    gallery->Items()->Items(0)->SetMarked(true);
    gallery->Items()->Items(2)->SetMarked(true);
    Viewer->SyncSelection();
    // Again one file is named and both marked images go, which takes the gallery from 9 to 7.
    DropFiles({gallery->Items()->Items(0)->FileName}, Qt::MoveAction, RowCentre(1));  // onto album1
    EXPECT_EQ(album->Images(), 2);
    EXPECT_EQ(gallery->Images(), 7);
    EXPECT_TRUE(QFileInfo::exists(album->Items()->Items(0)->FileName));
}

TEST_F(ViewerDropTest, RefusalsAndForeignUrls)
{
    const QStringList files = Outside({QStringLiteral("r.jpg")});
    TImageCollection* gallery = ShowGallery();
    const int images = gallery->Images();
    // Each case sets up one reason to refuse. The catalogue right needs the collection to come
    // from the catalogue as well, so that case changes two things.
    const struct {
        const char* Case;
        std::function<void()> Arrange;
        QString Message;
    } cases[] = {
        {"locked", [&] { gallery->SetLocked(true); }, "This collection is currently locked."},
        {"catalogue right",
         [&] {
             gallery->SetFromCatalog(true);
             CurrentUser()->Authorization()->Catalog()->SetLevel(100);
         },
         "You have no permissions to write to the catalog."},
        {"image right", [&] { CurrentUser()->Authorization()->Image()->SetLevel(100); },
         "You have no permissions to write images."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        c.Arrange();
        DropFiles(files, Qt::CopyAction);
        // value() gives an empty string for an index outside the list, so a missing message fails
        // the comparison instead of stopping the program.
        EXPECT_EQ(Messages().value(Messages().size() - 1), c.Message);
        EXPECT_EQ(gallery->Images(), images);
        // Undoes every arrangement, whichever case ran, so that a refusal in the next case has a
        // single cause.
        gallery->SetLocked(false);
        gallery->SetFromCatalog(false);
        CurrentUser()->Authorization()->AllowAll();
    }
    const int messages = Messages().size();
    // A URL that is no local file is passed over in silence: no image and no message.
    Drop({QUrl(QStringLiteral("http://example.invalid/picture.jpg"))}, Qt::CopyAction);
    EXPECT_EQ(gallery->Images(), images);
    EXPECT_EQ(Messages().size(), messages);
}

TEST_F(ViewerDropTest, ScrollStripsForeignListsAndPopupMenus)
{
    TImageCollection* gallery = ShowGallery();
    // Over the lower strip each drag move scrolls one line down and the drop is refused.
    Viewer->resize(300, 200);
    QCoreApplication::processEvents();
    QScrollBar* bar = Viewer->ListView1->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(gallery->Items()->Items(0)->FileName)});
    QDragEnterEvent enter(QPoint(5, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewer->pnlScrollDown, &enter);
    EXPECT_TRUE(enter.isAccepted());
    const int before = bar->value();
    QDragMoveEvent move(QPoint(5, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewer->pnlScrollDown, &move);
    // The move event does its work by scrolling and is still not accepted, so the strip cannot be
    // dropped on.
    EXPECT_FALSE(move.isAccepted());
    EXPECT_EQ(bar->value(), before + bar->singleStep());
    QDragEnterEvent enterUp(QPoint(5, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewer->pnlScrollUp, &enterUp);
    QDragMoveEvent up(QPoint(5, 1), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(Viewer->pnlScrollUp, &up);
    // One step up cancels the one step down, so the bar is back where it started.
    EXPECT_EQ(bar->value(), before) << bar->singleStep();

    // The popup menu follows what lies under the point.
    Viewer->resize(800, 600);
    QCoreApplication::processEvents();
    Viewer->ListView1->scrollToTop();
    EXPECT_EQ(Viewer->PopupMenuAt(RowCentre(1)), Viewer->pmSubCollection);
    EXPECT_EQ(Viewer->PopupMenuAt(RowCentre(4)), Viewer->pmThumbImage);
    EXPECT_EQ(Viewer->PopupMenuAt(QPoint(790, 590)), Viewer->pmCollection);

    // Another viewer's marked images are added by name over the empty area, once it accepts foreign lists;
    // a marked sub-collection beeps.
    TfraCollectionViewer source;
    TOwnedPtr<TImageCollection> other(NewObject<TImageCollection>(nullptr));
    TImageCollection* sub = other->SubFolders()->Add();
    sub->SetGUID(NewGUID());
    for (const QString& f : Outside({QStringLiteral("o1.jpg"), QStringLiteral("o2.jpg"), QStringLiteral("o3.jpg")})) {
        TImageItem* image = other->Items()->Add();
        image->SetGUID(NewGUID());
        image->FileName = f;
    }
    source.SetCollection(other.get(), false);
    other->Items()->Items(0)->SetMarked(true);
    other->Items()->Items(2)->SetMarked(true);
    sub->SetMarked(true);
    // Four answers in turn: no while foreign lists are not accepted, yes over the empty area once
    // they are, no over an image row, and no for the viewer's own list.
    EXPECT_FALSE(Viewer->AcceptsListDrag(source.ListView1, QPoint(790, 590)));
    Viewer->AcceptForeignDragDrop = true;
    EXPECT_TRUE(Viewer->AcceptsListDrag(source.ListView1, QPoint(790, 590)));
    EXPECT_FALSE(Viewer->AcceptsListDrag(source.ListView1, RowCentre(4)));
    EXPECT_FALSE(Viewer->AcceptsListDrag(Viewer->ListView1, QPoint(790, 590)));
    int beeps = 0;
    Viewer->BeepHook = [&] { ++beeps; };
    const int images = gallery->Images();
    Viewer->ListView1DragDrop(&source);
    EXPECT_EQ(gallery->Images(), images + 2);
    // The images marked were 0 and 2. They arrive at the end in that order, referring to the same
    // files.
    EXPECT_EQ(gallery->Items()->Items(images)->FileName, other->Items()->Items(0)->FileName);
    EXPECT_EQ(gallery->Items()->Items(images + 1)->FileName, other->Items()->Items(2)->FileName);
    EXPECT_EQ(beeps, 1);
    // Locals are destroyed in reverse order, so the collection goes before this viewer. Clearing
    // the pointer keeps the viewer from ending with a collection that no longer exists.
    source.CurrentCollection = nullptr;
}

}  // namespace
}  // namespace brs::test
