// Filling collections from folder trees and file lists, rebuilding thumbnails, and exporting a collection tree
// with its files and importing it back, on real temporary trees.
#include "FakeVolumes.h"
#include "ImageModelSample.h"
#include "ModelTestSupport.h"

#include "foundation/system/VolumeInfo.h"
#include "foundation/system/FileFacts.h"
#include "model/uWallSched_Moved.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace brs::test {

namespace {

// Paths in the tests are relative to one scratch folder and become absolute through P, so the
// names compared with FileName are full paths. Put answers the path it wrote, which is why Jpeg
// can be used both to create a file and to name it.
class Fill : public DataModelTest {
public:
    QString Root() const { return Scratch.path(); }
    QString P(const QString& Relative) const { return Scratch.filePath(Relative); }
    // The height is fixed at 6, so the width alone makes two samples differ. Files made with the
    // default width have equal content, which is enough where only the names are checked.
    QString Jpeg(const QString& Relative, int Width = 8) { return Put(P(Relative), sample::SampleJpeg(Width, 6)); }
    // The explorer flag is set before the caller reads anything, because the same ReadFolder call
    // names, nests and repeats records differently for the two kinds. The caller owns the result.
    TOwnedPtr<TImageCollection> NewCollection(bool Explorer)
    {
        TOwnedPtr<TImageCollection> c(NewObject<TImageCollection>(nullptr));
        c->SetFromExplorer(Explorer);
        return c;
    }
};

// Looks at the collection's own records only, not at its sub-folders. Sorting makes the result
// independent of the order the folder was read in, and a record held twice still shows as two
// equal names.
QStringList Names(TImageCollection& C)
{
    QStringList names;
    for (int i = 0; i < C.Items()->Count(); ++i) names << QFileInfo(C.Items()->Items(i)->FileName).fileName();
    names.sort();
    return names;
}

// The Up entry is stored among the sub-folders, so it is listed here too and sorts by its visible
// name, before lower-case names.
QStringList SubNames(TImageCollection& C)
{
    QStringList names;
    for (int i = 0; i < C.SubFolders()->Count(); ++i) names << C.SubFolders()->Items(i)->CollectionName;
    names.sort();
    return names;
}

// Runs Body in a child process and answers its exit status (0 when Body returned true).
int InChild(const std::function<bool()>& Body)
{
    // The child works on a copy of the parent's memory: what Body does to objects, limits or user
    // ids stays there, and a gtest failure inside it would not be counted. Only the exit status
    // and changes on disk reach the parent.
    const pid_t pid = ::fork();
    // _exit runs no destructors and no exit handlers, so the child does not tear down the fixture
    // that the parent still uses.
    if (pid == 0) ::_exit(Body() ? 0 : 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal answers 100 plus its number, for example 111 for signal 11, so it
    // cannot be taken for the 0 or 1 of Body.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Files beside the given ones whose names start with "." (the temporary copies of atomic writes).
QStringList Leftovers(const QString& Folder)
{
    // Without QDir::Hidden the listing would leave out exactly the dot files wanted here.
    return QDir(Folder).entryList(QDir::Files | QDir::Hidden | QDir::System).filter(QRegularExpression("^\\."));
}

}  // namespace

// The fill cases: each row builds its tree, reads it and checks what the collection holds.
TEST_F(Fill, FolderAndFileListReadsOnRealTrees)
{
    struct TRow {
        const char* Name;
        // The row bodies capture nothing and get the fixture as an argument. A failed ASSERT
        // leaves only the lambda it stands in, so the rows after it still run.
        std::function<void(Fill&)> Run;
    };
    // All rows share one scratch folder, so each builds its tree under a top folder of its own; a
    // new row needs an unused name.
    const TRow rows[] = {
        {"explorer: sub-folders as filled sub-collections, an Up entry, dot files and other files skipped",
         [](Fill& f) {
             f.Jpeg("t/a.jpg");
             f.Jpeg("t/b.JPG");
             f.Jpeg("t/.hidden.jpg");
             Put(f.P("t/notes.txt"), "x");
             f.Jpeg("t/sub1/c.jpg");
             f.Jpeg("t/sub1/deeper/d.jpg");
             QDir().mkpath(f.P("t/sub2"));
             f.Jpeg("t/.dotdir/e.jpg");
             auto c = f.NewCollection(true);
             // A name set beforehand does not survive the read: the folder's own name replaces it.
             c->CollectionName = QStringLiteral("kept?");
             c->ReadFolder(f.P("t"), true);
             EXPECT_EQ(c->CollectionName, QStringLiteral("t"));
             EXPECT_EQ(c->CollectionSource, f.P("t"));
             EXPECT_EQ(Names(*c), (QStringList{"a.jpg", "b.JPG"}));
             EXPECT_EQ(SubNames(*c), (QStringList{"Up (..)", "sub1", "sub2"}));
             TImageCollection* up = c->SubFolders()->FindNamed(QStringLiteral("Up (..)"));
             ASSERT_TRUE(up);
             EXPECT_TRUE(up->UpToParentEntry);
             // The Up entry's source is the folder above the one read, here the scratch folder
             // itself.
             EXPECT_EQ(up->CollectionSource, f.Root());
             TImageCollection* sub1 = c->SubFolders()->FindNamed(QStringLiteral("sub1"));
             EXPECT_TRUE(sub1->FromExplorer());
             EXPECT_EQ(Names(*sub1), (QStringList{"c.jpg", "d.jpg"}));  // the setting reads sub-folders too
             EXPECT_EQ(sub1->Items()->Items(0)->FileSize, QFileInfo(sub1->Items()->Items(0)->FileName).size());
         }},
        {"explorer: a sub-folder's search hides dot files and follows no link out of the sub-folder",
         [](Fill& f) {
             f.Jpeg("x/sub/a.jpg");
             f.Jpeg("x/sub/.b.jpg");
             f.Jpeg("x/sub/.dot/c.jpg");
             f.Jpeg("x/sub/in/d.jpg");
             f.Jpeg("beside/e.jpg");
             // This link leads out of x/sub, so e.jpg must not appear. The next one points to a
             // folder inside it, and following it as well would list d.jpg twice.
             ASSERT_TRUE(QFile::link(f.P("beside"), f.P("x/sub/out")));
             ASSERT_TRUE(QFile::link(f.P("x/sub/in"), f.P("x/sub/again")));
             auto c = f.NewCollection(true);
             c->ReadFolder(f.P("x"), true);
             TImageCollection* sub = c->SubFolders()->FindNamed(QStringLiteral("sub"));
             ASSERT_TRUE(sub);
             EXPECT_EQ(Names(*sub), (QStringList{"a.jpg", "d.jpg"}));
         }},
        {"gallery, recursive: one sub-collection per sub-folder with images, empty ones removed",
         [](Fill& f) {
             f.Jpeg("g/a.jpg");
             f.Jpeg("g/sub1/c.jpg");
             // sub2 holds nothing but another empty folder, so neither of the two may remain as a
             // sub-collection.
             QDir().mkpath(f.P("g/sub2/empty"));
             auto c = f.NewCollection(false);
             c->ReadFolder(f.P("g"), true);
             EXPECT_EQ(c->CollectionName, QStringLiteral("g"));
             EXPECT_EQ(Names(*c), QStringList{"a.jpg"});
             ASSERT_EQ(c->SubFolders()->Count(), 1);
             EXPECT_EQ(c->SubFolders()->Items(0)->CollectionName, QStringLiteral("sub1"));
             EXPECT_FALSE(c->SubFolders()->Items(0)->UpToParentEntry);
             EXPECT_EQ(c->TotalImages(), 2);
             auto flat = f.NewCollection(false);
             // With the third argument true the images of sub1 go into the collection itself: the
             // same tree that gave one image and one sub-collection above now gives two images and
             // none.
             flat->ReadFromFolder(f.P("g"), true, true, -1, -1, 1, true);
             EXPECT_EQ(Names(*flat), (QStringList{"a.jpg", "c.jpg"}));
             EXPECT_EQ(flat->SubFolders()->Count(), 0);
         }},
        {"a maximum of 10 counts the records already there; sub-folders are then not read",
         [](Fill& f) {
             for (int i = 0; i < 15; ++i) f.Jpeg(QStringLiteral("m/%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
             f.Jpeg("m/sub/x.jpg");
             auto c = f.NewCollection(false);
             // Four records exist before the read, so a maximum of 10 leaves room for 6 of the 15
             // files in the folder, and the total is 10 rather than 14.
             for (int i = 0; i < 4; ++i) c->Items()->Add()->FileName = QStringLiteral("/elsewhere/%1.jpg").arg(i);
             c->ReadFromFolder(f.P("m"), true, false, 10, -1, 1, true);
             EXPECT_EQ(c->TotalImages(), 10);
             EXPECT_EQ(c->SubFolders()->Count(), 0);
         }},
        {"a second gallery read adds no duplicates; an explorer collection does not look",
         [](Fill& f) {
             f.Jpeg("d/a.jpg");
             f.Jpeg("d/b.jpg");
             auto g = f.NewCollection(false);
             g->ReadFolder(f.P("d"), false);
             g->ReadFolder(f.P("d"), false);
             EXPECT_EQ(g->Images(), 2);
             auto e = f.NewCollection(true);
             e->ReadFolder(f.P("d"), false);
             e->ReadFolder(f.P("d"), false);
             // Two files read twice without a look for existing records make four.
             EXPECT_EQ(e->Images(), 4);
         }},
        {"a link loop is read once",
         [](Fill& f) {
             f.Jpeg("l/a.jpg");
             f.Jpeg("l/sub/b.jpg");
             // The link points back to the folder above it, so following it without a check would
             // go round through l/sub/loop/sub/loop. The total of 2 is a.jpg and b.jpg, once each.
             ASSERT_TRUE(QFile::link(f.P("l"), f.P("l/sub/loop")));
             auto c = f.NewCollection(false);
             c->ReadFolder(f.P("l"), true);
             EXPECT_EQ(c->TotalImages(), 2);
         }},
        {"case variants and non-Latin names are all read",
         [](Fill& f) {
             // The first three names differ in case only and are separate files where the file
             // system tells case apart, which this row relies on. The expected list is in code
             // order: capitals before small letters, then Cyrillic, then the Chinese characters.
             for (const char* n : {"IMG.JPG", "img.jpg", "Img.Jpg", "Фото.jpg", "写真.png"})
                 f.Jpeg(QStringLiteral("n/") + QString::fromUtf8(n));
             auto c = f.NewCollection(false);
             c->ReadFolder(f.P("n"), false);
             EXPECT_EQ(Names(*c), (QStringList{"IMG.JPG", "Img.Jpg", "img.jpg", QString::fromUtf8("Фото.jpg"),
                                               QString::fromUtf8("写真.png")}));
         }},
        {"a file list skips unsupported entries, keeps a missing file without facts and copies a carried record",
         [](Fill& f) {
             const QString a = f.Jpeg("fl/a.jpg");
             TOwnedPtr<TImageItem> carried(NewObject<TImageItem>(nullptr));
             carried->Remark = QStringLiteral("carried");
             carried->FileName = QStringLiteral("/other.jpg");
             TStringList list;
             // The list entry gives the path and the attached record gives the other data: the new
             // record takes over the remark, but has the name from the list and a GUID of its own,
             // so the two records stay distinct.
             list.AddObject(a, carried.get());
             list.Add(f.P("fl/notes.txt"));
             list.Add(f.P("fl/missing.jpg"));
             auto c = f.NewCollection(false);
             c->ReadFromFileList(&list);
             // Of three entries the text file is dropped for its type, while the missing image
             // keeps a record whose size is 0.
             ASSERT_EQ(c->Images(), 2);
             EXPECT_EQ(c->Items()->Items(0)->Remark, QStringLiteral("carried"));
             EXPECT_EQ(c->Items()->Items(0)->FileName, a);
             EXPECT_NE(c->Items()->Items(0)->GUID(), carried->GUID());
             EXPECT_EQ(c->Items()->Items(1)->FileSize, 0u);
         }},
        {"a cancel check stops the read between entries",
         [](Fill& f) {
             for (int i = 0; i < 5; ++i) f.Jpeg(QStringLiteral("c/%1.jpg").arg(i));
             int asked = 0;
             auto c = f.NewCollection(false);
             // The check answers true from its fourth call on. Only fewer than 5 images is
             // demanded, so the test does not depend on how often the reader asks per entry.
             c->ReadFromFolder(f.P("c"), true, false, -1, -1, 1, true, [&] { return ++asked > 3; });
             EXPECT_LT(c->Images(), 5);
         }},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        row.Run(*this);
    }
}

TEST_F(Fill, TheRootGetsNoUpEntryAndAGalleryNamesItAfterTheVolume)
{
    // This reads the real root of the machine, whose contents are unknown, so only the name, the
    // source and the Up entry are checked.
    auto e = NewCollection(true);
    e->ReadFromFolder(QStringLiteral("/"), false, false, -1, 1, 1, true);
    EXPECT_FALSE(e->SubFolders()->FindNamed(QStringLiteral("Up (..)")));
    EXPECT_EQ(e->CollectionSource, QStringLiteral("/"));
    EXPECT_TRUE(e->CollectionName.isEmpty());

    auto g = NewCollection(false);
    g->ReadFromFolder(QStringLiteral("/"), false, false, -1, 1, 1, true);
    TVolumeInformation info;
    // The label differs between machines, so the expected name is worked out here: the trimmed
    // label, or "/" when the query fails or the label is blank.
    const QString label = GetVolumeInformation(QStringLiteral("/"), info) ? info.VolumeName.trimmed() : QString();
    EXPECT_EQ(g->CollectionName, label.isEmpty() ? QStringLiteral("/") : label);
}

// Permissions do not stop root: the reads run in a child that gives them up.
TEST_F(Fill, AnUnreadableSubFolderIsSkippedAndAnUnreadableFolderRaises)
{
    // The folders on the way get mode 0755 because the child may read as another user and must be
    // able to pass through them; only "closed" gets mode 0.
    Jpeg("u/a.jpg");
    Jpeg("u/closed/b.jpg");
    Jpeg("u/open/c.jpg");
    ::chmod(QFile::encodeName(Root()).constData(), 0755);
    ::chmod(QFile::encodeName(P("u")).constData(), 0755);
    ::chmod(QFile::encodeName(P("u/open")).constData(), 0755);
    ::chmod(QFile::encodeName(P("u/closed")).constData(), 0);
    const QString u = P("u");
    const QString closed = P("u/closed");
    const int status = InChild([&] {
        // The group has to go first: once the user id is no longer 0, the process may not change
        // its group any more.
        if (::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return false;
        TOwnedPtr<TImageCollection> c(NewObject<TImageCollection>(nullptr));
        c->ReadFolder(u, true);
        // The two images are u/a.jpg and u/open/c.jpg. The closed folder must leave no
        // sub-collection behind, so "open" is the only one.
        if (c->TotalImages() != 2 || c->SubFolders()->Count() != 1) return false;
        try {
            TOwnedPtr<TImageCollection> d(NewObject<TImageCollection>(nullptr));
            // The same folder that is skipped as a sub-folder is an error when it is the one asked
            // for, and the message has to name it.
            d->ReadFolder(closed, true);
            return false;
        } catch (const Exception& e) {
            return e.Message().contains(closed);
        }
    });
    ::chmod(QFile::encodeName(P("u/closed")).constData(), 0755);
    EXPECT_EQ(status, 0);
}

TEST_F(Fill, RefreshThumbsFreesRecordsOfDeletedFilesButKeepsThoseOfAnAbsentMedium)
{
    auto c = NewCollection(false);
    for (const char* n : {"r/a.jpg", "r/b.jpg", "r/c.jpg"}) Jpeg(QString::fromLatin1(n), 40);
    c->ReadFolder(P("r"), false);
    // The records are now a, b, c, and x.jpg is added after them. The order of the calls and the
    // indexes checked below rest on this.
    c->SortItems();
    TImageItem* gone = c->Items()->Add();
    gone->FileName = QStringLiteral("/media/stick/x.jpg");
    gone->SetMediumType(mtSwapable);
    gone->SetMediumName(QStringLiteral("STICK"));
    // Files on this medium count as absent rather than deleted, so x.jpg must keep its record
    // although no such file exists.
    ImageItemHooks().MediumLoaded = [](TImageItem& Item) { return Item.MediumName() != QLatin1String("STICK"); };
    ASSERT_TRUE(QFile::remove(P("r/b.jpg")));
    QStringList told;
    c->RefreshThumbs(false, [&](void* Data, TImageItem* Item) {
        EXPECT_EQ(Data, this);
        told << QFileInfo(Item->FileName).fileName();
    }, this);
    // The callback hears of c before a, so the records are visited from the last to the first. The
    // freed b.jpg and the absent x.jpg are not reported.
    EXPECT_EQ(told, (QStringList{"c.jpg", "a.jpg"}));
    ASSERT_EQ(c->Images(), 3);
    EXPECT_EQ(Names(*c), (QStringList{"a.jpg", "c.jpg", "x.jpg"}));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(c->Items()->Items(i)->HasThumb());
}

// ---- Export and import -----------------------------------------------------------------------------------

TEST_F(Fill, ExportCopiesTheTreeIntoCollFoldersAndImportUpdatesInPlace)
{
    auto c = NewCollection(false);
    // Each file has a width of its own, so comparing contents also finds a copy that ended up
    // under the wrong name.
    Jpeg("src/a.jpg", 8);
    Jpeg("src/b.jpg", 9);
    Jpeg("src/s0/c.jpg", 10);
    Jpeg("src/s1/d.jpg", 11);
    c->ReadFolder(P("src"), true);
    c->SortItems();
    ASSERT_EQ(c->SubFolders()->Count(), 2);

    // The target folder must exist already: an export to a missing one neither creates it nor adds
    // records to the result.
    TOwnedPtr<TImageCollection> none(NewObject<TImageCollection>(nullptr));
    c->ExportToFolder(P("nowhere"), none.get());
    EXPECT_FALSE(QFileInfo::exists(P("nowhere")));
    EXPECT_EQ(none->Images(), 0);

    Put(P("out/a.jpg"), "old content");
    TOwnedPtr<TImageCollection> exported(NewObject<TImageCollection>(nullptr));
    c->ExportToFolder(P("out"), exported.get());
    EXPECT_EQ(Content(P("out/a.jpg")), Content(P("src/a.jpg")));
    EXPECT_EQ(Content(P("out/b.jpg")), Content(P("src/b.jpg")));
    // The folder is named after the sub-collection's index, not after its source folder. The names
    // are taken from the collection, so the test need not know which of s0 and s1 comes first.
    const QString s0 = c->SubFolders()->Items(0)->Items()->Items(0)->FileName;
    const QString s1 = c->SubFolders()->Items(1)->Items()->Items(0)->FileName;
    EXPECT_EQ(Content(P("out/Coll0/") + QFileInfo(s0).fileName()), Content(s0));
    EXPECT_EQ(Content(P("out/Coll1/") + QFileInfo(s1).fileName()), Content(s1));
    EXPECT_EQ(exported->GUID(), c->GUID());
    ASSERT_EQ(exported->Images(), 2);
    // The exported records keep the GUIDs of their originals, while their file names point to the
    // copies. The import below uses this pair to find the original each copy belongs to.
    EXPECT_EQ(exported->Items()->Items(0)->GUID(), c->Items()->Items(0)->GUID());
    EXPECT_EQ(exported->Items()->Items(0)->FileName, P("out/a.jpg"));
    EXPECT_EQ(exported->TotalImages(), 4);
    EXPECT_TRUE(Leftovers(P("out")).isEmpty());

    // Back in place: the exported copies changed, one original is read-only.
    Put(P("out/a.jpg"), "edited a");
    Put(P("out/b.jpg"), "edited b");
    ::chmod(QFile::encodeName(P("src/b.jpg")).constData(), 0444);
    const QByteArray b = Content(P("src/b.jpg"));
    // The records match by GUID, so the import adds none: the counts stay 2 and 4 and the names
    // still point into src. The writable original takes the new bytes, and its size becomes 8, the
    // length of "edited a"; the read-only one keeps its content.
    c->ImportFromFolder(P("out"), exported.get(), QString());
    EXPECT_EQ(c->Images(), 2);
    EXPECT_EQ(c->TotalImages(), 4);
    EXPECT_EQ(c->Items()->Items(0)->FileName, P("src/a.jpg"));
    EXPECT_EQ(Content(P("src/a.jpg")), QByteArray("edited a"));
    EXPECT_EQ(c->Items()->Items(0)->FileSize, 8u);
    EXPECT_EQ(Content(P("src/b.jpg")), b);
    ::chmod(QFile::encodeName(P("src/b.jpg")).constData(), 0644);
}

// An export writes only below the chosen folder and spares a read-only file there; an import copies no linked
// file over an original and reads no linked sub-folder, even from a package carrying the user's GUIDs.
TEST_F(Fill, ExportAndImportFollowNoLinksAndSpareReadOnlyFiles)
{
    auto c = NewCollection(false);
    Jpeg("src/a.jpg", 8);
    Jpeg("src/s0/c.jpg", 10);
    c->ReadFolder(P("src"), true);
    ASSERT_EQ(c->Images(), 1);
    ASSERT_EQ(c->SubFolders()->Count(), 1);
    const QByteArray a = Content(P("src/a.jpg")), sub = Content(P("src/s0/c.jpg"));

    // Export: "Coll0" links to a folder outside, "a.jpg" is there read-only.
    Put(P("elsewhere/c.jpg"), "outside");
    Put(P("out/a.jpg"), "kept");
    ::chmod(QFile::encodeName(P("out/a.jpg")).constData(), 0444);
    ASSERT_TRUE(QFile::link(P("elsewhere"), P("out/Coll0")));
    Jpeg("src/b.jpg", 9);
    Put(P("elsewhere/b.jpg"), "outside b");
    ASSERT_TRUE(QFile::link(P("elsewhere/b.jpg"), P("out/b.jpg")));  // a link where a copy would go
    // Reading the folder again adds only b.jpg, since a gallery skips files it already holds;
    // a.jpg keeps its record and GUID.
    c->ReadFolder(P("src"), false);
    ASSERT_EQ(c->Images(), 2);
    TOwnedPtr<TImageCollection> exported(NewObject<TImageCollection>(nullptr));
    c->ExportToFolder(P("out"), exported.get());
    EXPECT_EQ(Content(P("out/a.jpg")), QByteArray("kept"));
    EXPECT_EQ(Content(P("elsewhere/c.jpg")), QByteArray("outside"));
    EXPECT_EQ(Content(P("elsewhere/b.jpg")), QByteArray("outside b"));
    // Hidden files are listed too, so a temporary copy left behind the link would show as well.
    EXPECT_EQ(QDir(P("elsewhere")).entryList(QDir::Files | QDir::Hidden), (QStringList{"b.jpg", "c.jpg"}));
    EXPECT_EQ(exported->Images(), 0);      // the records whose files stayed are not exported
    EXPECT_EQ(exported->TotalImages(), 0);
    ::chmod(QFile::encodeName(P("out/a.jpg")).constData(), 0644);

    // Import: a package of the user's GUIDs whose "a.jpg" links to another file and whose "Coll0" links out.
    Put(P("secret/a.jpg"), "another file");
    Put(P("secret/c.jpg"), "another file");
    ASSERT_TRUE(QDir().mkpath(P("pkg")));
    ASSERT_TRUE(QFile::link(P("secret/a.jpg"), P("pkg/a.jpg")));
    ASSERT_TRUE(QFile::link(P("secret"), P("pkg/Coll0")));
    auto package = NewCollection(false);
    package->SetGUID(c->GUID());
    TImageItem* offered = package->Items()->Add();
    // The GUIDs and names fit the user's records, so the links are the only reason left for the
    // import to leave the originals alone.
    offered->SetGUID(c->Items()->Items(0)->GUID());
    offered->FileName = QStringLiteral("a.jpg");
    TImageCollection* packageSub = package->SubFolders()->Add();
    packageSub->SetGUID(c->SubFolders()->Items(0)->GUID());
    TImageItem* offeredSub = packageSub->Items()->Add();
    offeredSub->SetGUID(c->SubFolders()->Items(0)->Items()->Items(0)->GUID());
    offeredSub->FileName = QStringLiteral("c.jpg");
    c->ImportFromFolder(P("pkg"), package.get(), QString());
    EXPECT_EQ(Content(P("src/a.jpg")), a);
    EXPECT_EQ(Content(P("src/s0/c.jpg")), sub);
    EXPECT_EQ(c->Items()->Items(0)->FileName, P("src/a.jpg"));
}

TEST_F(Fill, StoredNamesOfAnyFormOfferTheirLastPartAndTwoOfOneNameGetTwoFiles)
{
    // Export: two records named a.jpg from two folders, and names that cannot name a file.
    auto c = NewCollection(false);
    const QString one = Jpeg("x1/a.jpg", 8);
    const QString two = Jpeg("x2/a.jpg", 12);
    c->Items()->Add()->FileName = one;
    c->Items()->Add()->FileName = two;
    // Together with the two images this makes five records, of which only two can be exported.
    for (const char* bad : {"..", ".", ""}) c->Items()->Add()->FileName = QString::fromLatin1(bad);
    QDir().mkpath(P("ex"));
    TOwnedPtr<TImageCollection> exported(NewObject<TImageCollection>(nullptr));
    c->ExportToFolder(P("ex"), exported.get());
    ASSERT_EQ(exported->Images(), 2);
    EXPECT_EQ(Content(P("ex/a.jpg")), Content(one));
    // The record that comes first keeps the plain name and the next one of that name gets a
    // number. The widths 8 and 12 make the contents differ, so a swap would be seen.
    EXPECT_EQ(Content(P("ex/a(1).jpg")), Content(two));
    EXPECT_EQ(QDir(P("ex")).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Import: Windows and relative names offer their last part; "..", "." and "" are skipped.
    Put(P("in/x.jpg"), "x");
    Put(P("in/b.jpg"), "b");
    auto source = NewCollection(false);
    // The backslash counts as a separator here too. Both usable names are looked up by their last
    // part directly in the import folder, as x.jpg and b.jpg.
    for (const char* n : {"..\\x.jpg", "a/../../b.jpg", "..", ".", ""}) source->Items()->Add()->FileName = QString::fromLatin1(n);
    auto into = NewCollection(false);
    into->ImportFromFolder(P("in"), source.get(), QString());
    EXPECT_EQ(Names(*into), (QStringList{"b.jpg", "x.jpg"}));
    EXPECT_EQ(into->Items()->Items(0)->FileName, P("in/x.jpg"));
    // Joined to the folder unchanged, in/a/../../b.jpg would mean b.jpg in the scratch folder.
    EXPECT_FALSE(QFileInfo::exists(P("b.jpg")));
}

TEST_F(Fill, AnImportCopyFailingForSizeLeavesTheTargetAsItWasWithoutATemporaryFile)
{
    const QString target = Put(P("own/a.jpg"), "the original bytes");
    // At 256 KiB the offered file is four times the limit set in the child, so the copy starts but
    // cannot be completed.
    Put(P("offered/a.jpg"), QByteArray(256 * 1024, 'x'));
    auto source = NewCollection(false);
    TImageItem* r = source->Items()->Add();
    r->FileName = QStringLiteral("/anywhere/a.jpg");
    auto own = NewCollection(false);
    TImageItem* mine = own->Items()->Add();
    // The shared GUID makes the import replace the content of the user's own file instead of
    // adding a record.
    mine->SetGUID(r->GUID());
    mine->FileName = target;
    const QString offered = P("offered");
    const int status = InChild([&] {
        // Writing past the limit raises SIGXFSZ, which would end the child. With the signal
        // ignored the write fails with an error instead, and the import has to deal with it.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        own->ImportFromFolder(offered, source.get(), QString());
        return true;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Content(target), QByteArray("the original bytes"));
    EXPECT_TRUE(Leftovers(P("own")).isEmpty()) << Leftovers(P("own")).join(' ').toStdString();
}

}  // namespace brs::test

// ---- Files that went -------------------------------------------------------------------------------------

namespace brs::test {

// Records of a collection after files were renamed, moved and deleted behind its back: each row says what the
// record of one file is afterwards (its new name, or "" when the record went).
TEST_F(Fill, FollowMovedFilesRenamesTheRecordsItCanTellAndFreesTheGoneOnes)
{
    auto c = NewCollection(false);
    // Sizes differ by width (a block of 16 pixels more each): no two files have the same facts unless a row
    // makes them so.
    const char* const names[] = {"r/kept.jpg", "r/renamed.jpg", "r/deleted.jpg", "r/twin1.jpg", "r/twin2.jpg",
                                 "r/moved.jpg", "r/watched.jpg", "r/listed.jpg", "r/stick.jpg"};
    // The width is 16 times the place in the list, counted from 1: 16 for kept.jpg, 48 for
    // deleted.jpg, 144 for stick.jpg.
    const auto widthOf = [&names](const char* Name) {
        return 16 * int(std::find_if(std::begin(names), std::end(names), [Name](const char* n) { return std::strcmp(n, Name) == 0; }) -
                        std::begin(names) + 1);
    };
    for (const char* n : names) Jpeg(QString::fromLatin1(n), widthOf(n));
    QDir().mkpath(P("elsewhere"));
    // The twins: the same bytes and the same time.
    Put(P("r/twin2.jpg"), sample::SampleJpeg(widthOf("r/twin1.jpg"), 6));
    const QDateTime when = QDateTime::currentDateTime().addDays(-3);
    for (const char* n : {"r/twin1.jpg", "r/twin2.jpg"}) {
        QFile f(P(QString::fromLatin1(n)));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // The records take size and time from the files now, so the twins had to get their common time
    // before this read.
    c->ReadFolder(P("r"), false);
    ASSERT_EQ(c->Images(), 9);
    const auto record = [&](const char* Name) {
        return c->FindFile(P(QString::fromLatin1(Name)));
    };
    TImageItem* stick = record("r/stick.jpg");
    stick->SetMediumType(mtSwapable);
    stick->SetMediumName(QStringLiteral("STICK"));
    ImageItemHooks().MediumLoaded = [](TImageItem& Item) { return Item.MediumName() != QLatin1String("STICK"); };
    // The watched record's own facts are stale (read before the file last changed): what the caller saw
    // counts, and so does the new name it was told.
    TImageItem* watched = record("r/watched.jpg");
    watched->FileSize = 1;
    // The trail is taken while the file is still in its old place. The new name is only announced
    // here; the file gets there with the moves below.
    TFileTrail seen = TrailOf(watched->FileName);
    seen.NewName = P("elsewhere/seen.jpg");
    const QHash<const TImageItem*, TFileTrail> known{{watched, seen}};
    // The pointers are collected under the old names before anything moves. A record that went is
    // afterwards only compared by address and must not be dereferenced.
    std::map<std::string, TImageItem*> records;
    for (const char* n : names) records[n] = record(n);

    const auto move = [&](const char* From, const QString& To) { ASSERT_TRUE(QFile::rename(P(QString::fromLatin1(From)), To)); };
    move("r/renamed.jpg", P("r/new name.jpg"));
    // A listed file is never taken, even with the facts of a gone one: the deleted file's bytes and time.
    const QDateTime deletedAt = QFileInfo(P("r/deleted.jpg")).lastModified();
    Put(P("r/listed.jpg"), sample::SampleJpeg(widthOf("r/deleted.jpg"), 6));
    {
        QFile f(P("r/listed.jpg"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(deletedAt, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::remove(P("r/deleted.jpg")));
    // Each new twin file fits both twin records equally well, so no choice can be made: both
    // records stay with their old names, unlike moved.jpg, for which no candidate is found and
    // whose record goes.
    move("r/twin1.jpg", P("r/twin-a.jpg"));
    move("r/twin2.jpg", P("r/twin-b.jpg"));
    move("r/moved.jpg", P("elsewhere/moved.jpg"));   // out of its folder, and nobody said where
    move("r/watched.jpg", P("elsewhere/seen.jpg"));
    move("r/stick.jpg", P("r/stick2.jpg"));           // its medium is absent: the record is not touched
    const int changed = FollowMovedFiles(*c, known);
    const struct {
        const char* Was;
        QString Now;   // empty: the record went
    } rows[] = {
        {"r/kept.jpg", P("r/kept.jpg")},
        {"r/renamed.jpg", P("r/new name.jpg")},
        {"r/deleted.jpg", {}},
        {"r/twin1.jpg", P("r/twin1.jpg")},
        {"r/twin2.jpg", P("r/twin2.jpg")},
        {"r/moved.jpg", {}},
        {"r/watched.jpg", P("elsewhere/seen.jpg")},
        {"r/listed.jpg", P("r/listed.jpg")},
        {"r/stick.jpg", P("r/stick.jpg")},
    };
    QSet<TImageItem*> left;
    for (int i = 0; i < c->Items()->Count(); ++i) left.insert(c->Items()->Items(i));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.Was);
        TImageItem* item = records[row.Was];
        if (row.Now.isEmpty()) {
            EXPECT_FALSE(left.contains(item));
            continue;
        }
        // This must stop the test on failure, because the next line reads the record, which would
        // be freed by then.
        ASSERT_TRUE(left.contains(item));
        EXPECT_EQ(QString(item->FileName), row.Now);
    }
    // Nine records less deleted.jpg and moved.jpg.
    EXPECT_EQ(c->Images(), 7);
    // The count takes in both kinds of change: two records renamed (renamed.jpg and watched.jpg)
    // and two freed (deleted.jpg and moved.jpg). The twins and the stick's record do not count.
    EXPECT_EQ(changed, 4);
    // Nothing more to follow: a second pass changes nothing.
    EXPECT_EQ(FollowMovedFiles(*c), 0);
}

}  // namespace brs::test
