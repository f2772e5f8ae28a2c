// The viewer's sub-collection commands over a folder tree on disk and in a gallery: create (with the caption
// edit, with a folder name), rename (refused names, a taken name, a folder renamed on disk) and delete (each
// marked one asked for, a second question for content, "Up (..)" skipped, folders to the trash or kept).
#include "CollectionViewerSupport.h"
#include "TrashTestSupport.h"

#include <QDir>
#include <QProcess>

namespace brs::test {
namespace {

// Each test builds a collection, either with MakeTree or with the base fixture's MakeGallery,
// hands it to Show and then runs one of the viewer's action methods directly. The answers a
// command will ask for must be queued in Dialogs beforehand, Type for text and Press for buttons,
// and they are used up in the order of the questions. The outcome is then checked from several
// sides: the SubFolders of the collection, the directories on disk through Folders, the rows of
// the list model and the texts in Messages. Root and Tree are shared by the helpers, so MakeTree
// must run before Folders means anything.
class ViewerSubCollectionTest : public CollectionViewerTest {
protected:
    // The folder "root" with the folders A (empty), B (one picture) and C (empty) and one picture, read
    // as a folder collection ("Up (..)" first).
    TImageCollection* MakeTree()
    {
        // The tree sits one level below Scratch, so the parent entry has a real directory to point
        // to.
        Root = Scratch.path() + QStringLiteral("/root");
        // mkpath creates missing parents too, so the first pass also makes Root itself.
        for (const char* folder : {"A", "B", "C"}) QDir().mkpath(Root + QLatin1Char('/') + QLatin1String(folder));
        WriteBytes(Root + QStringLiteral("/B/inside.jpg"), JpegBytes(20, 20));
        WriteBytes(Root + QStringLiteral("/top.jpg"), JpegBytes(20, 20));
        Tree.reset(NewObject<TImageCollection>(nullptr));
        Tree->SetFromExplorer(true);
        Tree->CollectionName = QStringLiteral("root");
        Tree->CollectionSource = Root;
        Tree->ReadFolder(Root, false);
        // The entry for the parent folder, first, as the folder browser puts it.
        TImageCollection* up = Tree->SubFolders()->Add();
        up->SetGUID(NewGUID());
        up->UpToParentEntry = true;
        up->SetFromExplorer(true);
        up->CollectionName = QStringLiteral("Up (..)");
        up->CollectionSource = Scratch.path();
        // Add puts the entry behind the folders that ReadFolder found, so it has to be moved to
        // the front. The loop below counts on index 0 being taken: A goes to 1, B to 2 and C to 3.
        up->SetIndex(0);
        // The folders in name order, whatever order the file system lists them in.
        for (int i = 0; i < 3; ++i) Sub(Tree.get(), QString(QLatin1Char('A' + i)))->SetIndex(i + 1);
        return Tree.get();
    }
    // Searches the direct children only, by exact name, and gives nullptr when there is none,
    // which the delete tests use as proof that an entry is gone.
    TImageCollection* Sub(TImageCollection* Collection, const QString& Name) const
    {
        for (int i = 0; i < Collection->SubFolders()->Count(); ++i)
            if (Collection->SubFolders()->Items(i)->CollectionName == Name) return Collection->SubFolders()->Items(i);
        return nullptr;
    }
    // Moves only the current row. NoUpdate leaves the selection alone, so focusing an entry does
    // not select it as well. The object must already be in the list, so call Show first.
    void Focus(TPersistent* Object)
    {
        Viewer->ListView1->selectionModel()->setCurrentIndex(Viewer->ListModel->index(Viewer->ListItemOf(Object), 0),
                                                             QItemSelectionModel::NoUpdate);
    }
    // Reads the disk anew on each call and lists directories only, so top.jpg never shows up. The
    // names are sorted to allow comparison with a fixed list.
    QStringList Folders() const
    {
        QStringList names = QDir(Root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
    // The viewer goes first because it refers to the collection it shows; only then may Tree and
    // the base fixture's data go.
    void TearDown() override
    {
        Viewer.reset();
        Tree.reset();
        CollectionViewerTest::TearDown();
    }

    QString Root;
    // Owns the collection that MakeTree returns as a plain pointer. That pointer and those found
    // through Sub end with the next MakeTree or with TearDown.
    TOwnedPtr<TImageCollection> Tree;
};

// ---- Create -----------------------------------------------------------------------------------------------------

TEST_F(ViewerSubCollectionTest, CreateInAGalleryAddsSubFolderSelectsItAndStartsItsCaptionEdit)
{
    TImageCollection* gallery = MakeGallery(3, 2);
    Show(gallery);
    Viewer->show();
    int announced = 0;
    Viewer->OnNewSubCollection = TNotifyEvent2::FromFunction([&](TPersistent*, TPersistent*) { ++announced; }, this);
    Viewer->actCreateSubCollectionExecute();
    ASSERT_EQ(gallery->SubFolders()->Count(), 3);
    // No text was queued: in a gallery the new entry gets this default name without a prompt, and
    // the caption edit checked below is where the user changes it.
    TImageCollection* created = Sub(gallery, QStringLiteral("sub folder"));
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(announced, 1);
    EXPECT_TRUE(created->Marked());
    // The mark belongs to the new sub-collection alone; no picture of the gallery may be marked
    // with it.
    EXPECT_EQ(gallery->Items()->CountMarked(), 0);
    EXPECT_EQ(Viewer->FocusedCollection(), created);
    EXPECT_TRUE(Viewer->ListView1->Editing());
}

TEST_F(ViewerSubCollectionTest, CreateInAFolderMakesTheFolderOrNothingWithoutAName)
{
    TImageCollection* tree = MakeTree();
    Show(tree);
    const int subs = tree->SubFolders()->Count();
    // An empty answer must leave both sides untouched, the entries of the collection and the
    // folders on disk.
    Dialogs->Type(QString());
    Viewer->actCreateSubCollectionExecute();
    EXPECT_EQ(Messages(), QStringList({"No name specified."}));
    EXPECT_EQ(tree->SubFolders()->Count(), subs);
    EXPECT_EQ(Folders(), QStringList({"A", "B", "C"}));

    Dialogs->Type(QStringLiteral("Bay"));
    Viewer->actCreateSubCollectionExecute();
    EXPECT_EQ(Folders(), QStringList({"A", "B", "Bay", "C"}));
    TImageCollection* created = Sub(tree, QStringLiteral("Bay"));
    ASSERT_NE(created, nullptr);
    // cleanPath removes a trailing or doubled separator, so the check does not depend on how the
    // source path was put together.
    EXPECT_EQ(QDir::cleanPath(created->CollectionSource), Root + QStringLiteral("/Bay"));
    EXPECT_TRUE(created->FromExplorer());
    EXPECT_FALSE(created->FromGallery());
    EXPECT_TRUE(created->Marked());
    // The list must have gained its row as well. SubFolders holds five entries by now: Up, A, B,
    // Bay and C.
    EXPECT_EQ(Viewer->ListModel->Count(), Viewer->UpOffset() + tree->SubFolders()->Count() + tree->Images());
}

// ---- Rename -----------------------------------------------------------------------------------------------------

TEST_F(ViewerSubCollectionTest, RenameRefusesNamesThatAreNoFolderNameAndATakenOne)
{
    // A null Message means that the rename must end without any message.
    const struct {
        const char* Name;
        const char* Message;
    } cases[] = {
        {"", "No name specified. The collection name remains unchanged."},
        {"../x", "../x is not a valid file name."},
        {"a/b", "a/b is not a valid file name."},
        {"..", ".. is not a valid file name."},
        {"B", nullptr},  // taken: the folder is not renamed and the view reads the disk again
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.Name);
        // This removes the scratch directory itself too; mkpath in MakeTree brings it back. Each
        // name thus starts from the same folders, whatever the one before it did.
        QDir(Scratch.path()).removeRecursively();
        Dialogs->Requests.clear();
        TImageCollection* tree = MakeTree();
        Show(tree);
        Focus(Sub(tree, QStringLiteral("A")));
        Dialogs->Type(QLatin1String(t.Name));
        Viewer->actRenameSubCollectionExecute();
        EXPECT_EQ(Messages(), t.Message ? QStringList{QLatin1String(t.Message)} : QStringList());
        EXPECT_EQ(Folders(), QStringList({"A", "B", "C"}));
        // Seen from Root, "../x" would land here, outside the tree.
        EXPECT_FALSE(QFileInfo::exists(Scratch.path() + QStringLiteral("/x")));
        // Looked up again through CurrentCollection, because reading the disk again may replace
        // the entries found before the command.
        TImageCollection* a = Sub(Viewer->CurrentCollection, QStringLiteral("A"));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(QDir::cleanPath(a->CollectionSource), Root + QStringLiteral("/A"));
        ASSERT_NE(Sub(Viewer->CurrentCollection, QStringLiteral("B")), nullptr);
        // B must still hold its picture, so the empty folder A has not taken its place.
        EXPECT_EQ(Sub(Viewer->CurrentCollection, QStringLiteral("B"))->Images(), 1);
    }
}

TEST_F(ViewerSubCollectionTest, RenameAFolderSubCollectionRenamesTheFolder)
{
    TImageCollection* tree = MakeTree();
    Show(tree);
    TImageCollection* b = Sub(tree, QStringLiteral("B"));
    Focus(b);
    QStringList changes;
    // The handler stores the texts at the time of each call. The collection goes on changing
    // between calls, so keeping the pointer would show only the final state.
    Viewer->OnCollectionChanged = TCollectionEvent::FromFunction(
        [&](TPersistent*, TImageCollection* C) { changes << C->CollectionName + QLatin1Char(' ') + QDir::cleanPath(C->CollectionSource); },
        this);
    Dialogs->Type(QStringLiteral("Boats"));
    Viewer->actRenameSubCollectionExecute();
    EXPECT_EQ(Folders(), QStringList({"A", "Boats", "C"}));
    EXPECT_TRUE(QFileInfo::exists(Root + QStringLiteral("/Boats/inside.jpg")));
    // The entry is changed in place: b, fetched before the command, is still the one that carries
    // the new name.
    EXPECT_EQ(b->CollectionName, "Boats");
    EXPECT_EQ(QDir::cleanPath(b->CollectionSource), Root + QStringLiteral("/Boats"));
    // Two notifications in this order: the first comes with the new name while the source is still
    // the old folder, the second once the source has followed.
    EXPECT_EQ(changes, QStringList({"Boats " + Root + "/B", "Boats " + Root + "/Boats"}));
    EXPECT_EQ(Viewer->ItemText(Viewer->ListItemOf(b), vcLocation), b->CollectionSource);
    EXPECT_EQ(Dialogs->Prompts, QStringList({"Please enter a new name for this collection"}));
}

TEST_F(ViewerSubCollectionTest, AGallerySubCollectionTakesAnyName)
{
    TImageCollection* gallery = MakeGallery(2, 2);
    Show(gallery);
    TImageCollection* album = gallery->SubFolders()->Items(0);
    Focus(album);
    // The slash is the point here: a folder collection refuses "a/b", but a gallery name never
    // becomes a directory name.
    Dialogs->Type(QStringLiteral("Summer/Winter"));
    Viewer->actRenameSubCollectionExecute();
    EXPECT_EQ(album->CollectionName, "Summer/Winter");
    EXPECT_TRUE(Messages().isEmpty());
}

// ---- Delete -----------------------------------------------------------------------------------------------------

TEST_F(ViewerSubCollectionTest, DeleteAsksForEachMarkedOneAndTwiceForContent)
{
    QTemporaryDir home;
    // Sends the trash to a temporary directory for this test. The scope is declared after home, so
    // it ends before that directory is removed.
    TDataHomeScope data(home.path());
    TImageCollection* tree = MakeTree();
    Show(tree);
    TImageCollection* up = tree->SubFolders()->Items(0);
    ASSERT_TRUE(up->UpToParentEntry);
    Mark({up, Sub(tree, "A"), Sub(tree, "B"), Sub(tree, "C")});
    int told = 0;
    Viewer->OnDeleteCollection = TNotifyEvent::FromFunction([&](TPersistent*) { ++told; }, this);
    // Last first: C (empty) No; B (with a picture) Yes and Yes; A (empty) Yes.
    for (TMsgDlgBtn answer : {mbNo, mbYes, mbYes, mbYes}) Dialogs->Press(answer);
    // Four answers meet four questions: No ends C after one, B takes two because of inside.jpg,
    // and A needs one. The marked Up entry uses none, otherwise the answers would shift.
    Viewer->actDeleteSubCollectionExecute();
    EXPECT_EQ(Messages().join("|").toStdString(), QStringList({"This will permanently remove collection C from collection root?\r\n\r\n"
                                       "Are you sure you want to continue?",
                                       "This will permanently remove collection B from collection root?\r\n\r\n"
                                       "Are you sure you want to continue?",
                                       "The collection B is not empty. Deleting it will also remove all its "
                                       "content.\r\n\r\nAre you sure you want to continue?",
                                       "This will permanently remove collection A from collection root?\r\n\r\n"
                                       "Are you sure you want to continue?"}).join("|").toStdString());
    // Told once for each removed collection, B and A, but not for the declined C.
    EXPECT_EQ(told, 2);
    EXPECT_EQ(Folders(), QStringList({"C"}));
    EXPECT_NE(Sub(tree, "C"), nullptr);
    EXPECT_EQ(Sub(tree, "A"), nullptr);
    EXPECT_EQ(Sub(tree, "B"), nullptr);
    EXPECT_EQ(tree->SubFolders()->Items(0), up);  // "Up (..)" is never deleted
    const QString trash = TrashList();
    EXPECT_TRUE(trash.contains(Root + QStringLiteral("/A"))) << trash.toStdString();
    EXPECT_TRUE(trash.contains(Root + QStringLiteral("/B"))) << trash.toStdString();
    EXPECT_EQ(Viewer->ListModel->Count(), Viewer->UpOffset() + tree->SubFolders()->Count() + tree->Images());
}

TEST_F(ViewerSubCollectionTest, DeleteAFolderTheTrashCannotTakeKeepsItAndSaysSo)
{
    // A regular file stands where a parent directory would be needed, so the data directory below
    // it cannot be created and the move to the trash fails.
    const QString blocker = WriteBytes(Scratch.path() + QStringLiteral("/not-a-folder"), "x");
    TDataHomeScope data(blocker + QStringLiteral("/data"));
    TImageCollection* tree = MakeTree();
    Show(tree);
    Mark({Sub(tree, "A")});
    // One Yes is enough, since A is empty and the question about content does not come.
    Dialogs->Press(mbYes);
    int told = 0;
    Viewer->OnDeleteCollection = TNotifyEvent::FromFunction([&](TPersistent*) { ++told; }, this);
    Viewer->actDeleteSubCollectionExecute();
    EXPECT_EQ(told, 0);
    EXPECT_EQ(Folders(), QStringList({"A", "B", "C"}));
    EXPECT_NE(Sub(tree, "A"), nullptr);
    // The first message is the question, the second the failure report that names the folder. The
    // assertion stops the test before index 1 is read from a shorter list.
    ASSERT_EQ(Messages().size(), 2) << Messages().join("|").toStdString();
    EXPECT_TRUE(Messages()[1].contains(Root + QStringLiteral("/A")));
}

TEST_F(ViewerSubCollectionTest, DeleteWithOnlyUpMarkedAsksNothing)
{
    TImageCollection* tree = MakeTree();
    Show(tree);
    Mark({tree->SubFolders()->Items(0)});
    // Nothing was queued in Dialogs, as the command must find nothing to ask about.
    const int subs = tree->SubFolders()->Count();
    Viewer->actDeleteSubCollectionExecute();
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(tree->SubFolders()->Count(), subs);
}

TEST_F(ViewerSubCollectionTest, DeleteInAGalleryRemovesOnlyTheRecordsWithTheirContent)
{
    TImageCollection* gallery = MakeGallery(2, 2);
    TImageCollection* album = gallery->SubFolders()->Items(1);
    // Gives the album content, which brings up the second question and so calls for two Yes
    // answers.
    AddPicture(album, QStringLiteral("kept.jpg"));
    Show(gallery);
    Mark({album});
    Dialogs->Press(mbYes);
    Dialogs->Press(mbYes);
    Viewer->actDeleteSubCollectionExecute();
    EXPECT_EQ(gallery->SubFolders()->Count(), 1);
    // The picture's record goes with the album, but its file stays on disk.
    EXPECT_TRUE(QFileInfo::exists(Scratch.path() + QStringLiteral("/kept.jpg")));
    EXPECT_EQ(Messages().size(), 2);
}

}  // namespace
}  // namespace brs::test
