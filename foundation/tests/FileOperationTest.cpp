/*
 * Runs the copy, move, rename and delete functions on real files in a scratch folder and compares
 * what is on disk afterwards with what was expected. Questions go to a scripted dialog service: a
 * test queues a button with Press before the call and counts the recorded requests after it. The
 * larger tests compare whole trees through Snapshot and ExpectTree, so a change to an entry nobody
 * named fails too. Trash tests first point HOME and XDG_DATA_HOME into the scratch folder.
 * Failures are brought about with a second file system, a file size limit in a child process or a
 * private mount namespace.
 */
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/system/uFileOperation.h"
#include "ScratchFolder.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

namespace brs {
namespace {

// A scratch folder and a dialog service that answers from a queue (and records what it was asked).
class FileOperations : public ::testing::Test, protected TScratchFolder {
protected:
    TScriptedMessageDialogs Dialogs;
    // Declared after Dialogs, whose address it is given: members are destroyed in reverse order,
    // so the scope ends while the service still exists.
    TMessageDialogsScope Scope{&Dialogs};
};

// Renaming to the same name succeeds, a change of letter case alone is a real rename, and a taken
// name or a missing source gives false. None of these cases may ask a question.
TEST_F(FileOperations, RenameComparesNamesExactly)
{
    Make("a.jpg", "a");
    Make("other.jpg", "other");
    EXPECT_TRUE(kvRenameFile(Path("a.jpg"), Path("a.jpg")));
    EXPECT_TRUE(kvRenameFile(Path("a.jpg"), Path("A.JPG")));
    // Listing the folder, rather than asking whether A.JPG exists, shows that the old spelling is
    // gone as well.
    EXPECT_EQ(Entries(), (QStringList{"A.JPG", "other.jpg"}));
    EXPECT_FALSE(kvRenameFile(Path("A.JPG"), Path("other.jpg")));  // taken: nothing is replaced
    EXPECT_EQ(Read("other.jpg"), "other");
    EXPECT_FALSE(kvRenameFile(Path("missing.jpg"), Path("b.jpg")));
    QDir().mkdir(Path("album"));
    EXPECT_TRUE(kvRenameFolder(Path("album"), Path("Album 2024")));
    EXPECT_TRUE(QFileInfo(Path("Album 2024")).isDir());
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_F(FileOperations, MoveAndCopyOntoPresentAndAbsentTargets)
{
    struct Case {
        const char* name;
        bool move, silent, targetPresent;
        std::optional<TMsgDlgBtn> answer;  // pressed when a question comes
        bool result;
        const char* targetAfter;
        bool sourceKept;
        int questions;
    };
    // In the row "move onto present, no" target.jpg holds "old" and the single question is
    // answered with mbNo: the call gives false, the target still reads "old" and source.jpg stays.
    // The silent rows replace the target without a question.
    const Case cases[] = {
        {"move to absent", true, false, false, {}, true, "new", false, 0},
        {"move onto present, silent", true, true, true, {}, true, "new", false, 0},
        {"move onto present, yes", true, false, true, mbYes, true, "new", false, 1},
        {"move onto present, no", true, false, true, mbNo, false, "old", true, 1},
        {"copy to absent", false, false, false, {}, true, "new", true, 0},
        {"copy onto present, silent", false, true, true, {}, true, "new", true, 0},
        {"copy onto present, yes", false, false, true, mbYes, true, "new", true, 1},
        {"copy onto present, no", false, false, true, mbNo, false, "old", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder and one list of requests. Without these two steps a row for an
        // absent target would find the file of the row before, and the count of questions would
        // include earlier ones.
        QFile::remove(Path("target.jpg"));
        Dialogs.Requests.clear();
        const QString source = Make("source.jpg", "new");
        if (c.targetPresent) Make("target.jpg", "old");
        // The answer has to be queued before the call, because the dialog service hands it out
        // while the operation is running.
        if (c.answer) Dialogs.Press(*c.answer);
        const bool done = c.move ? kvMoveFile(source, Path("target.jpg"), c.silent) : kvCopyFile(source, Path("target.jpg"), c.silent);
        EXPECT_EQ(done, c.result);
        EXPECT_EQ(Read("target.jpg"), c.targetAfter);
        EXPECT_EQ(QFile::exists(source), c.sourceKept);
        EXPECT_EQ(int(Dialogs.Requests.size()), c.questions);
    }
}

TEST_F(FileOperations, RefusesWhatCannotBeDone)
{
    const QString photo = Make("photo.jpg", "photo");
    // Source and target are the same file here. Both calls have to refuse before they write or
    // delete, or the photo would be lost; its content is read again below.
    EXPECT_FALSE(kvMoveFile(photo, photo, true));
    EXPECT_FALSE(kvCopyFile(photo, photo, true));
    EXPECT_FALSE(kvMoveFile(Path("missing.jpg"), Path("x.jpg"), true));
    EXPECT_FALSE(kvCopyFile(Path("missing.jpg"), Path("x.jpg"), true));
    QDir().mkdir(Path("folder"));
    Make("folder/photo.jpg/inner.txt");  // a folder where the file would go
    // The target is an existing folder, so the file would land at folder/photo.jpg, a name that a
    // folder already holds.
    EXPECT_FALSE(kvCopyFile(photo, Path("folder"), true));
    EXPECT_EQ(Read("photo.jpg"), "photo");
    EXPECT_FALSE(kvCopyFile(photo, QString(), true));
}

// The name is 251 letters and ".jpg", 255 bytes in all, the usual limit for one name on Linux file
// systems. The copy has to fail with the old content in place, which rules out writing straight
// into the target when no temporary file can be made.
TEST_F(FileOperations, AFailedCopyLeavesTheTargetWhole)
{
    // No temporary file fits beside a target whose name is as long as names may be.
    const QString longName = QString(255 - 4, QLatin1Char('n')) + QStringLiteral(".jpg");
    Make(longName, "the original");
    const QString source = Make("source.jpg", "new");
    EXPECT_FALSE(kvCopyFile(source, Path(longName), true));
    EXPECT_EQ(Read(longName), "the original");
    EXPECT_EQ(Entries(), (QStringList{longName, "source.jpg"}));
}

TEST_F(FileOperations, CopyKeepsTheLastWriteTime)
{
    const QString source = Make("source.jpg");
    const QDateTime taken(QDate(2020, 5, 17), QTime(10, 20, 30));
    QFile f(source);
    // QFile sets times only on an open file, and opening it for reading is enough. The date lies
    // years back, so a copy stamped with the current time would not pass.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly) && f.setFileTime(taken, QFileDevice::FileModificationTime));
    ASSERT_TRUE(kvCopyFile(source, Path("copy.jpg"), true));
    EXPECT_EQ(QFileInfo(Path("copy.jpg")).lastModified(), taken);
}

TEST_F(FileOperations, MissingTargetFoldersAreAskedForUnlessSilent)
{
    const QString source = Make("source.jpg");
    // After a No not even the first missing level may be left behind, which is why the check looks
    // at "new" and not at "new/deep". The silent call then makes both levels without asking.
    Dialogs.Press(mbNo);
    EXPECT_FALSE(kvCopyFile(source, Path("new/deep/copy.jpg"), false));
    EXPECT_FALSE(QFileInfo::exists(Path("new")));
    EXPECT_TRUE(kvCopyFile(source, Path("new/deep/copy.jpg"), true));
    EXPECT_EQ(Read("new/deep/copy.jpg"), "data");
    EXPECT_TRUE(kvCopyFile(source, Path("new"), true));  // an existing folder takes the file in
    EXPECT_EQ(Read("new/source.jpg"), "data");
}

TEST_F(FileOperations, FoldersCopyMoveAndDeleteWithTheirContent)
{
    Make("album/a.jpg", "a");
    Make("album/sub/b.jpg", "b");
    // The link holds the bare name a.jpg, which is resolved from the folder the link is in. Copied
    // as it stands into "copy", it points to copy/a.jpg and not back into the album.
    ASSERT_TRUE(QFile::link("a.jpg", Path("album/link.jpg")));
    ASSERT_TRUE(kvCopyFolder(Path("album"), Path("copy")));
    EXPECT_EQ(Entries("copy"), (QStringList{"a.jpg", "link.jpg", "sub"}));
    EXPECT_EQ(Read("copy/sub/b.jpg"), "b");
    EXPECT_EQ(QFileInfo(Path("copy/link.jpg")).symLinkTarget(), Path("copy/a.jpg"));  // the link, not a copy

    // The target folder must exist for this case: the moved folder then keeps its name and lands
    // at archive/copy. With an absent target, "archive" would become the new name of the folder
    // itself.
    QDir().mkdir(Path("archive"));
    ASSERT_TRUE(kvMoveFolder(Path("copy"), Path("archive")));  // into the existing folder
    EXPECT_FALSE(QFileInfo::exists(Path("copy")));
    EXPECT_EQ(Read("archive/copy/sub/b.jpg"), "b");

    EXPECT_TRUE(kvDeleteFolder(Path("archive"), false));
    EXPECT_FALSE(QFileInfo::exists(Path("archive")));
    // The first album was only copied from, so deleting the archive must not have reached it.
    EXPECT_EQ(Read("album/sub/b.jpg"), "b");
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_F(FileOperations, WildcardsWithFilesOnlySkipFolders)
{
    Make("in/a.jpg");
    Make("in/b.jpg");
    Make("in/c.png");
    // A folder whose name fits *.jpg. The copy has FOF_FILESONLY and passes it by; the delete
    // below lacks that flag, so the folder goes with its content and only c.png is left.
    Make("in/d.jpg/inside.txt");
    EXPECT_TRUE(ShellFileOperation(Path("in/*.jpg"), Path("out"), FO_COPY, FOF_SILENTSET | FOF_FILESONLY));
    EXPECT_EQ(Entries("out"), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(ShellFileOperation(Path("in/*.jpg"), {}, FO_DELETE, FOF_NOCONFIRMATION));
    EXPECT_EQ(Entries("in"), QStringList{"c.png"});
    // A pattern that matches nothing counts as a failure, not as an empty success.
    EXPECT_FALSE(ShellFileOperation(Path("in/*.gif"), Path("out"), FO_COPY, FOF_SILENTSET));
}

TEST_F(FileOperations, DeleteAsksWhenToldTo)
{
    const QString photo = Make("photo.jpg");
    Dialogs.Press(mbNo);
    // The second argument makes the function ask, the third sends the item to the trash. After a
    // No the result is false and the file stays, just as if the delete had failed.
    EXPECT_FALSE(kvDeleteFile(photo, true, false));
    EXPECT_TRUE(QFile::exists(photo));
    Dialogs.Press(mbYes);
    EXPECT_TRUE(kvDeleteFile(photo, true, false));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_EQ(Dialogs.Requests.size(), 2u);
    // The photo is already gone, and deleting a missing file gives false also when no question is
    // wanted.
    EXPECT_FALSE(kvDeleteFile(photo, false, false));
}

// HOME and XDG_DATA_HOME inside the scratch folder for the life of the scope, so the trash is there.
class THomeScope {
public:
    // The initialisers save both variables before the body replaces them. A trash test has to
    // create this object before its first delete, or the files would land in the trash of the user
    // who runs the tests.
    explicit THomeScope(const QString& home) : FHome(qgetenv("HOME")), FData(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    }
    // A failed ASSERT returns from the test early; restoring the variables in the destructor
    // covers that way out too.
    ~THomeScope()
    {
        qputenv("HOME", FHome);
        qputenv("XDG_DATA_HOME", FData);
    }

private:
    QByteArray FHome, FData;
};

// What a folder tree holds: each entry by its path relative to the root, as "file:<bytes>", "link:<target>"
// "folder" or "special" (a pipe). Links are not followed.
using TTree = std::map<QString, QString>;

// Walks the tree below root and maps each relative path to a text for its kind and content. The
// root itself is not an entry, so an empty folder gives an empty map. Two snapshots can be
// compared directly, or one can be edited into the expected result.
TTree Snapshot(const QString& root)
{
    namespace fs = std::filesystem;
    TTree tree;
    const fs::path base(QFile::encodeName(root).toStdString());
    // By default this iterator lists a link to a folder but does not enter it, so album/abs-in
    // appears as one entry and the files behind it are not counted twice.
    for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().lexically_relative(base).string()));
        // The question about links has to come first: is_directory and is_regular_file follow a
        // link and would report its target, so a copied link and a copied file would look the
        // same.
        if (it->is_symlink())
            tree[name] = "link:" + QFile::decodeName(QByteArray::fromStdString(fs::read_symlink(it->path()).string()));
        else if (it->is_directory())
            tree[name] = "folder";
        else if (!it->is_regular_file())
            tree[name] = "special";
        else {
            QFile f(QFile::decodeName(QByteArray::fromStdString(it->path().string())));
            // A file that cannot be opened gets a text of its own, so that it is not mistaken for
            // an empty file, which gives "file:" with nothing after it.
            tree[name] = f.open(QIODevice::ReadOnly) ? "file:" + QString::fromUtf8(f.readAll()) : QStringLiteral("unreadable");
        }
    }
    return tree;
}

// Compares in both directions: the first loop finds entries that are missing or differ, the second
// finds extra ones. EXPECT lets one call report all differences by name instead of stopping at the
// first.
void ExpectTree(const TTree& actual, const TTree& expected)
{
    for (const auto& [name, what] : expected)
        EXPECT_EQ(actual.count(name) ? actual.at(name) : QStringLiteral("<missing>"), what) << name.toStdString();
    for (const auto& [name, what] : actual)
        EXPECT_TRUE(expected.count(name)) << "unexpected " << name.toStdString() << " " << what.toStdString();
}

// Files whose names hold pattern characters, blanks, quotes and non-Latin letters; links relative and
// absolute, inside a folder and out of it.
class FileOperationTable : public FileOperations {
protected:
    // Runs before the test and again by hand for each row of the table, so it counts on an empty
    // root: QFile::link fails when the link name already exists.
    void SetUp() override
    {
        // Read as a pattern, a?.jpg also fits a*.jpg, ab.jpg and a1.jpg. An operation that wrongly
        // expanded the name would take these neighbours along, and the snapshot would show it.
        Make("w/a?.jpg", "question");
        Make("w/a*.jpg", "star");
        Make("w/ab.jpg", "ab");
        Make("w/a1.jpg", "a1");
        Make("w/x y \"z\" 'q'.jpg", "quotes");
        Make(QString::fromUtf8("w/Фото 写真.jpg"), "non-latin");
        // QFile::link takes the target first and the link name second. rel.jpg holds just the text
        // a1.jpg, while abs.jpg holds the full path of ab.jpg.
        ASSERT_TRUE(QFile::link("a1.jpg", Path("w/rel.jpg")));
        ASSERT_TRUE(QFile::link(Path("w/ab.jpg"), Path("w/abs.jpg")));
        Make("album/one.jpg", "one");
        Make("album/sub/two.jpg", "two");
        // Three kinds of link for the folder rows: in.jpg stays valid wherever the folder goes,
        // out.jpg leads out of the album and has to arrive as a plain file, and abs-in names a
        // place inside by its full path, so its text must change to the new folder, for example to
        // copy/sub.
        ASSERT_TRUE(QFile::link("one.jpg", Path("album/in.jpg")));
        ASSERT_TRUE(QFile::link("../w/ab.jpg", Path("album/out.jpg")));
        ASSERT_TRUE(QFile::link(Path("album/sub"), Path("album/abs-in")));
    }
};

TEST_F(FileOperationTable, EachRowChangesExactlyWhatItNames)
{
    // A default QString is null, and the loop below tells it from a description by isNull. An
    // entry in changes with this value is removed from the expected tree.
    const QString gone;  // the entry must be missing afterwards
    struct Row {
        const char* name;
        // Kept as a function because the operation must not run while the table is being built,
        // but after the loop has made a fresh tree for its row.
        std::function<bool()> run;
        bool result;
        TTree changes;
    };
    const QString nonLatin = QString::fromUtf8("w/Фото 写真.jpg");
    // In the row "copy a relative link" w/rel.jpg points to a1.jpg, and copying a single link
    // copies the content behind it. The expected tree therefore gains the folder c and the plain
    // file c/rel.jpg with the text a1, while w stays as it was.
    const std::vector<Row> rows = {
        {"delete a name holding ?", [&] { return kvDeleteFile(Path("w/a?.jpg"), false, false); }, true, {{"w/a?.jpg", gone}}},
        {"delete a name holding *", [&] { return kvDeleteFile(Path("w/a*.jpg"), false, false); }, true, {{"w/a*.jpg", gone}}},
        {"a pattern that exists as named is one item",
         [&] { return ShellFileOperation(Path("w/a?.jpg"), {}, FO_DELETE, FOF_NOCONFIRMATION); }, true, {{"w/a?.jpg", gone}}},
        {"a missing name holding ? is not a pattern", [&] { return kvDeleteFile(Path("w/a?.png"), false, false); }, false, {}},
        {"copy a name with blanks and quotes",
         [&] { return kvCopyFile(Path("w/x y \"z\" 'q'.jpg"), Path("c/it's \"1\".jpg"), true); }, true,
         {{"c", "folder"}, {"c/it's \"1\".jpg", "file:quotes"}}},
        {"move a non-Latin name", [&] { return kvMoveFile(Path(nonLatin), Path(QString::fromUtf8("w/写真.jpg")), true); }, true,
         {{nonLatin, gone}, {QString::fromUtf8("w/写真.jpg"), "file:non-latin"}}},
        {"copy a relative link", [&] { return kvCopyFile(Path("w/rel.jpg"), Path("c/rel.jpg"), true); }, true,
         {{"c", "folder"}, {"c/rel.jpg", "file:a1"}}},
        {"copy an absolute link", [&] { return kvCopyFile(Path("w/abs.jpg"), Path("c/abs.jpg"), true); }, true,
         {{"c", "folder"}, {"c/abs.jpg", "file:ab"}}},
        {"move a relative link", [&] { return kvMoveFile(Path("w/rel.jpg"), Path("c/moved.jpg"), true); }, true,
         {{"w/rel.jpg", gone}, {"c", "folder"}, {"c/moved.jpg", "file:a1"}}},
        {"copy a link into a folder", [&] { return kvCopyFile(Path("w/rel.jpg"), Path("album"), true); }, true,
         {{"album/rel.jpg", "file:a1"}}},
        {"copy a folder: links into it stay, links out of it are copied",
         [&] { return kvCopyFolder(Path("album"), Path("copy")); }, true,
         {{"copy", "folder"}, {"copy/one.jpg", "file:one"}, {"copy/sub", "folder"}, {"copy/sub/two.jpg", "file:two"},
          {"copy/in.jpg", "link:one.jpg"}, {"copy/out.jpg", "file:ab"}, {"copy/abs-in", "link:" + Path("copy/sub")}}},
        {"move a folder: links keep what they point to", [&] { return kvMoveFolder(Path("album"), Path("moved")); }, true,
         {{"album", gone}, {"album/one.jpg", gone}, {"album/sub", gone}, {"album/sub/two.jpg", gone}, {"album/in.jpg", gone},
          {"album/out.jpg", gone}, {"album/abs-in", gone}, {"moved", "folder"}, {"moved/one.jpg", "file:one"},
          {"moved/sub", "folder"}, {"moved/sub/two.jpg", "file:two"}, {"moved/in.jpg", "link:one.jpg"},
          {"moved/out.jpg", "file:ab"}, {"moved/abs-in", "link:" + Path("moved/sub")}}},
        {"copy a folder into its own sub-folder", [&] { return kvCopyFolder(Path("album"), Path("album/sub")); }, false, {}},
        {"copy a folder to a new folder below itself", [&] { return kvCopyFile(Path("album"), Path("album/sub/new/deep"), true); },
         false, {}},
        {"move a folder into its own sub-folder", [&] { return kvMoveFolder(Path("album"), Path("album/sub")); }, false, {}},
        {"copy a folder through a link below itself", [&] { return kvCopyFolder(Path("album"), Path("album/abs-in/x")); }, false, {}},
        {"delete \".\"",
         [&] {
             // "." means the album only while the album is the working folder. The old folder is
             // restored before returning, since the working folder belongs to the whole process
             // and later rows share it.
             const QString before = QDir::currentPath();
             QDir::setCurrent(Path("album"));
             const bool done = kvDeleteFolder(QStringLiteral("."), false);
             QDir::setCurrent(before);
             return done;
         },
         false, {}},
        {"delete \"..\"", [&] { return kvDeleteFolder(Path("album/sub/.."), false); }, false, {}},
        {"delete \"/\" to the trash", [&] { return kvDeleteFolder(QStringLiteral("/"), true); }, false, {}},
        {"delete the home folder",
         [&] {
             // The album poses as the home folder for this one call, so the refusal can be tried
             // without naming the real one. The saved value is put back before the result is
             // returned.
             const QByteArray home = qgetenv("HOME");
             qputenv("HOME", QFile::encodeName(Path("album")));
             const bool done = kvDeleteFolder(Path("album"), false);
             qputenv("HOME", home);
             return done;
         },
         false, {}},
        {"delete a link to a folder removes the link only", [&] { return kvDeleteFolder(Path("album/abs-in/"), false); }, true,
         {{"album/abs-in", gone}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows move and delete the same entries, so each one starts from a fresh tree. The root
        // has to be emptied and made again before SetUp fills it.
        TearDown();
        QDir(Root()).removeRecursively();
        QDir().mkpath(Root());
        SetUp();
        // The expected tree is the starting tree with the row's changes applied: a null text
        // erases an entry, another text adds or replaces it. A row without changes thus demands
        // that the tree is exactly as before, which is how the refusals are checked.
        TTree expected = Snapshot(Root());
        for (const auto& [name, what] : row.changes) {
            if (what.isNull()) expected.erase(name);
            else expected[name] = what;
        }
        EXPECT_EQ(row.run(), row.result);
        ExpectTree(Snapshot(Root()), expected);
    }
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST(FileOperationRefusals, RootHomeAndMountPointsAreNeverDeleted)
{
    EXPECT_TRUE(IsDeletionRefused(QStringLiteral("/")));
    // Other spellings of a refused folder have to be recognised too: a doubled slash is still the
    // root, and the two relative forms below end in a dot name.
    EXPECT_TRUE(IsDeletionRefused(QStringLiteral("//")));
    EXPECT_TRUE(IsDeletionRefused(QStringLiteral(".")));
    EXPECT_TRUE(IsDeletionRefused(QStringLiteral("some/..")));
    EXPECT_TRUE(IsDeletionRefused(QDir::homePath()));
    EXPECT_TRUE(IsDeletionRefused(QStringLiteral("/proc")));  // a mount point
    EXPECT_TRUE(IsDeletionRefused(QStringLiteral("/dev/shm")));
    QTemporaryDir scratch;
    // The counterpart: an ordinary folder is not refused, and neither is a path where nothing
    // exists. The function answers whether deletion is forbidden, not whether there is something
    // to delete.
    EXPECT_FALSE(IsDeletionRefused(scratch.path()));
    EXPECT_FALSE(IsDeletionRefused(scratch.path() + QStringLiteral("/missing")));
}

// A folder on another file system than the scratch folder: /dev/shm or the build tree. The test fails,
// not skips, without one.
QString SecondFileSystemFolder(const QString& scratch)
{
    // st_dev tells which file system holds a folder. Two folders with different values cannot be
    // joined by a plain rename, so a move between them has to copy and then delete.
    struct stat own {};
    if (::stat(QFile::encodeName(scratch).constData(), &own) != 0) return {};
    for (const QString& candidate : {QStringLiteral("/dev/shm"), QDir::currentPath()}) {
        struct stat other {};
        // The first candidate that can be examined and has another device number wins. If none
        // does, the empty result makes the callers' ASSERT fail with a message.
        if (::stat(QFile::encodeName(candidate).constData(), &other) == 0 && other.st_dev != own.st_dev) return candidate;
    }
    return {};
}

TEST_F(FileOperations, AMoveToAnotherFileSystemCopiesEverythingBeforeTheSourceGoes)
{
    const QString other = SecondFileSystemFolder(Root());
    ASSERT_FALSE(other.isEmpty()) << "no second file system beside " << Root().toStdString();
    // The X letters are replaced by a unique ending, and the folder is removed with its content
    // when the object goes, also after a failed ASSERT.
    QTemporaryDir there(other + QStringLiteral("/brs-move-XXXXXX"));
    ASSERT_TRUE(there.isValid());
    const auto at = [&](const QString& name) { return there.filePath(name); };

    Make("w/ab.jpg", "ab");
    Make("w/kept.jpg", "kept");
    Make("album/one.jpg", "one");
    Make("album/sub/two.jpg", "two");
    ASSERT_TRUE(QFile::link("one.jpg", Path("album/in.jpg")));
    // This link leads out of the album, so its relative path would lead nowhere on the other file
    // system. The move has to deliver the content "kept" as a plain file and leave w/kept.jpg
    // itself alone.
    ASSERT_TRUE(QFile::link("../w/kept.jpg", Path("album/out.jpg")));

    ASSERT_TRUE(kvMoveFile(Path("w/ab.jpg"), at("ab.jpg"), true));
    EXPECT_FALSE(QFileInfo::exists(Path("w/ab.jpg")));
    ExpectTree(Snapshot(there.path()), {{"ab.jpg", "file:ab"}});

    ASSERT_TRUE(kvMoveFolder(Path("album"), at("album")));
    EXPECT_FALSE(QFileInfo::exists(Path("album")));
    ExpectTree(Snapshot(there.path()), {{"ab.jpg", "file:ab"}, {"album", "folder"}, {"album/one.jpg", "file:one"},
                                        {"album/sub", "folder"}, {"album/sub/two.jpg", "file:two"},
                                        {"album/in.jpg", "link:one.jpg"}, {"album/out.jpg", "file:kept"}});
    EXPECT_EQ(Read("w/kept.jpg"), "kept");

    // A copy that fails half-way (a pipe is no file to copy) leaves the whole source where it was.
    ASSERT_TRUE(kvMoveFolder(at("album"), Path("back")));
    Make("pipes/a.jpg", "a");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipes/z.pipe")).constData(), 0600), 0);
    const TTree before = Snapshot(Path("pipes"));
    EXPECT_FALSE(kvMoveFolder(Path("pipes"), at("pipes")));
    // The earlier snapshot has two entries, a.jpg and z.pipe. An equal count together with the
    // content of a.jpg shows that neither was removed.
    EXPECT_EQ(Snapshot(Path("pipes")).size(), before.size());
    EXPECT_EQ(Read("pipes/a.jpg"), "a");
    EXPECT_FALSE(QFileInfo::exists(at("pipes"))) << "the half copy goes again";
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_F(FileOperations, DeletedFilesGoToTheTrashWithoutAQuestion)
{
    THomeScope home(Root());
    const QString photo = Make("photos/IMG_0001.jpg", "photo");
    Make("photos/album/a.jpg");
    ASSERT_TRUE(kvDeleteFile(photo, false, true));
    ASSERT_TRUE(kvDeleteFolder(Path("photos/album"), true));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_TRUE(Dialogs.Requests.empty());

    // A separate program lists the trash, which shows that the items are filed where other
    // programs look for them. The child process inherits HOME and XDG_DATA_HOME from this one and
    // so reads the trash in the scratch folder.
    QProcess list;
    list.start("trash-list", {});
    ASSERT_TRUE(list.waitForFinished(30000)) << "trash-list (trash-cli) is needed";
    ASSERT_EQ(list.exitStatus(), QProcess::NormalExit);
    const QString listed = QString::fromLocal8Bit(list.readAllStandardOutput());
    // The list has to name the path the item had before it was deleted, since that is what a
    // restore needs.
    EXPECT_TRUE(listed.contains(QFileInfo(photo).absoluteFilePath())) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QFileInfo(Path("photos/album")).absoluteFilePath())) << listed.toStdString();
}

TEST_F(FileOperations, AnItemNoTrashCanTakeStaysWhereItIs)
{
    // The data folder lies below a regular file: no home trash can be made, whoever runs the test.
    THomeScope home(Root());
    const QString blocker = Make("blocker", "x");
    // Replaces the value THomeScope has just set. No extra step is needed to undo it, because the
    // scope saved the original value earlier and restores that one.
    qputenv("XDG_DATA_HOME", (blocker + "/share").toLocal8Bit());
    const QString photo = Make("photos/IMG_0002.jpg", "photo");
    Make("photos/album/a.jpg", "a");
    // Nothing is filed below the working folder either.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir().mkpath(Path("work")));
    // A data folder given by a wrong or relative path could end up below the working folder. An
    // empty working folder of its own makes such leftovers visible in the last check.
    ASSERT_TRUE(QDir::setCurrent(Path("work")));
    // Both results are kept until the usual working folder is back, and only then examined. A
    // delete that cannot use the trash must give false and must not remove the item for good
    // instead.
    const bool fileDeleted = kvDeleteFile(photo, false, true);
    const bool folderDeleted = kvDeleteFolder(Path("photos/album"), true);
    QDir::setCurrent(working);
    EXPECT_FALSE(fileDeleted);
    EXPECT_FALSE(folderDeleted);
    EXPECT_EQ(Read("photos/IMG_0002.jpg"), "photo");
    EXPECT_EQ(Read("photos/album/a.jpg"), "a");
    EXPECT_TRUE(QDir(Path("work")).isEmpty());
}

TEST_F(FileOperations, TheTrashKeepsNamesThatLookPercentEncoded)
{
    THomeScope home(Root());
    // The percent sign itself has to be encoded: a%20b.jpg is written as a%2520b.jpg, or it would
    // come back as "a b.jpg". The second name has a percent sign without digits after it, the
    // third non-Latin letters and a # sign.
    const QStringList names = {QStringLiteral("a%20b.jpg"), QStringLiteral("100% sure.jpg"),
                               QString::fromUtf8("\u0424\u043E\u0442\u043E #1.jpg")};
    for (const QString& name : names) ASSERT_TRUE(kvDeleteFile(Make("photos/" + name, "x"), false, true)) << name.toStdString();

    // Each info file holds the original path percent-encoded; decoded, it is the name as it was.
    QStringList originals;
    const QDir info(Path(".local/share/Trash/info"));
    for (const QString& entry : info.entryList({QStringLiteral("*.trashinfo")}, QDir::Files, QDir::Name)) {
        QFile f(info.filePath(entry));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (!line.startsWith("Path=")) continue;
            const QByteArray value = line.mid(5);
            // Decoding and encoding again must give the same bytes, with the slash left as it is.
            // This finds a blank or # written as it stands. A raw a%20b.jpg would pass here, but
            // it decodes to another name and fails the comparison with expected.
            EXPECT_EQ(value, QUrl::toPercentEncoding(QUrl::fromPercentEncoding(value), "/")) << value.toStdString();
            originals << QUrl::fromPercentEncoding(value);
        }
    }
    // The info files come in the order of their own names, so both lists are sorted before they
    // are compared.
    originals.sort();
    QStringList expected;
    for (const QString& name : names) expected << QFileInfo(Path("photos/" + name)).absoluteFilePath();
    expected.sort();
    EXPECT_EQ(originals, expected);

    QProcess list;
    list.start("trash-list", {});
    ASSERT_TRUE(list.waitForFinished(30000)) << "trash-list (trash-cli) is needed";
    const QString listed = QString::fromUtf8(list.readAllStandardOutput());
    for (const QString& name : expected) EXPECT_TRUE(listed.contains(name)) << listed.toStdString();
}

}  // namespace
}  // namespace brs

namespace brs {
namespace {

// ---- Copies and moves that never replace ------------------------------------------------------------------

TEST_F(FileOperations, NoReplaceCopiesAndMovesKeepWhatIsThere)
{
    struct Case {
        const char* name;
        bool move;
        const char* source;       // made with "new" unless "folder" or "missing"
        bool targetPresent;       // made with "old"
        bool result;
        int error;                // errno on failure
        const char* targetAfter;  // content
        bool sourceKept;
    };
    // Read gives "<missing>" for a file that is not there. In the rows with a missing source
    // sourceKept is false because the source did not exist to begin with, while a refused folder
    // stays where it is.
    const Case cases[] = {
        {"copy to a free name", false, "s.jpg", false, true, 0, "new", true},
        {"copy onto a file", false, "s.jpg", true, false, EEXIST, "old", true},
        {"move to a free name", true, "s.jpg", false, true, 0, "new", false},
        {"move onto a file", true, "s.jpg", true, false, EEXIST, "old", true},
        {"copy of a missing file", false, "missing", false, false, ENOENT, "<missing>", false},
        {"move of a missing file", true, "missing", false, false, ENOENT, "<missing>", false},
        {"copy of a folder", false, "folder", false, false, EISDIR, "<missing>", true},
        {"move of a folder", true, "folder", false, false, EISDIR, "<missing>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(Path("w")).removeRecursively();
        QString source = Path(QStringLiteral("w/") + QLatin1String(c.source));
        if (QLatin1String(c.source) == QLatin1String("folder"))
            QDir().mkpath(source);
        else if (QLatin1String(c.source) != QLatin1String("missing"))
            Make(QStringLiteral("w/s.jpg"), "new");
        if (c.targetPresent) Make("w/t.jpg", "old");
        // In the rows with a missing source nothing has made the folder w yet. It has to exist, so
        // that ENOENT can only stem from the source and the listing below has a folder to read.
        QDir().mkpath(Path("w"));
        // errno is cleared before the call and copied right after it, since the checks that follow
        // make system calls of their own. It is compared only on failure, as a successful call
        // leaves no defined value there.
        errno = 0;
        const bool done = c.move ? MoveFileNoReplace(source, Path("w/t.jpg")) : CopyFileNoReplace(source, Path("w/t.jpg"));
        const int error = errno;
        EXPECT_EQ(done, c.result);
        if (!done) EXPECT_EQ(error, c.error);
        EXPECT_EQ(Read("w/t.jpg"), c.targetAfter);
        EXPECT_EQ(QFileInfo::exists(source), c.sourceKept);
        // Nothing else is left in the folder: no temporary file.
        for (const QString& entry : Entries("w"))
            EXPECT_TRUE(entry == QLatin1String("t.jpg") || entry == QLatin1String(c.source)) << entry.toStdString();
    }
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_F(FileOperations, ANoReplaceCopyKeepsPermissionsAndTimesAndFollowsALink)
{
    const QString source = Make("source.jpg", "picture");
    // With the common umask of 022 a new file would get 0644, so finding 0640 on the copy shows
    // that the permissions were carried over.
    ASSERT_EQ(::chmod(QFile::encodeName(source).constData(), 0640), 0);
    const QDateTime taken(QDate(2019, 3, 4), QTime(5, 6, 7));
    {
        // The block closes the file before it is copied.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly) && f.setFileTime(taken, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(QFile::link(source, Path("link.jpg")));
    // The second pass copies through the link and must give the same result as the first: a plain
    // file with the content, time and permissions of source.jpg.
    for (const char* from : {"source.jpg", "link.jpg"}) {
        SCOPED_TRACE(from);
        const QString copy = Path(QStringLiteral("copy-") + QLatin1String(from));
        ASSERT_TRUE(CopyFileNoReplace(Path(QLatin1String(from)), copy));
        const QFileInfo info(copy);
        EXPECT_FALSE(info.isSymLink());
        EXPECT_EQ(Read(copy), "picture");
        EXPECT_EQ(info.lastModified(), taken);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &st), 0);
        // The mask drops the bits for the file type and keeps the permission bits with the set-id
        // and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    // A moved link leaves its target where it is, copied to the new name.
    ASSERT_TRUE(MoveFileNoReplace(Path("link.jpg"), Path("moved.jpg")));
    // isSymLink looks at the link itself. exists would follow it and could not tell a removed link
    // from one whose target is gone.
    EXPECT_FALSE(QFileInfo(Path("link.jpg")).isSymLink());
    EXPECT_EQ(Read("moved.jpg"), "picture");
    EXPECT_EQ(Read("source.jpg"), "picture");
}

// A copy or move whose target may not grow past 64 KiB (run in a child; a file size limit, the signal ignored,
// makes the write fail half-way): nothing of the target is left, the source is whole.
TEST_F(FileOperations, ANoReplaceCopyOrMoveThatFailsHalfWayLeavesNothing)
{
    QTemporaryDir shm(QStringLiteral("/dev/shm/brs-noreplace-XXXXXX"));
    ASSERT_TRUE(shm.isValid()) << "a tmpfs folder is needed in /dev/shm";
    // 512 KiB against a limit of 64 KiB: the write fails after part of the target is on disk, so
    // there is something to clean up.
    const QByteArray bytes(512 * 1024, 'x');
    const QString source = Make("big.jpg", bytes);
    for (const QString& folder : {Root(), shm.path()}) {
        for (const bool move : {false, true}) {
            SCOPED_TRACE((folder + (move ? QStringLiteral(" move") : QStringLiteral(" copy"))).toStdString());
            const QString target = folder + QStringLiteral("/copy.jpg");
            const int exitCode = test::RunWithFileSizeLimit(64 * 1024, [&] {
                const bool done = move ? MoveFileNoReplace(source, target) : CopyFileNoReplace(source, target);
                // The exit code carries the outcome out of the child: 0 means it failed with EFBIG
                // as intended, 1 that the operation succeeded, 2 that it failed for some other
                // reason.
                return done ? 1 : errno == EFBIG ? 0 : 2;
            });
            // A move within one file system renames and cannot fail this way.
            if (move && folder == Root()) {
                EXPECT_EQ(exitCode, 1);
                // Gives big.jpg its name back, because the two runs in the other folder still need
                // it as their source.
                ASSERT_TRUE(MoveFileNoReplace(target, source));
                continue;
            }
            EXPECT_EQ(exitCode, 0);
            EXPECT_EQ(Read(source), bytes);
            // Hidden entries are listed as well, so a temporary file whose name starts with a dot
            // would be found. In the scratch folder only the source may remain, in the other one
            // nothing.
            EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      folder == Root() ? QStringList({"big.jpg"}) : QStringList());
        }
    }
}

}  // namespace
}  // namespace brs

namespace brs {
namespace {

// Puts a folder device function in for the scope of a test and the default back after it.
class TFolderDeviceScope {
public:
    explicit TFolderDeviceScope(TFolderDevice device) { SetFolderDevice(std::move(device)); }
    ~TFolderDeviceScope() { SetFolderDevice({}); }
    // A copy would have a destructor of its own and would put the default back while the first
    // scope is still in use.
    TFolderDeviceScope(const TFolderDeviceScope&) = delete;
    TFolderDeviceScope& operator=(const TFolderDeviceScope&) = delete;
};

// The folder "volume" answers another device, as a volume mounted there does.
TFolderDevice MountedAt(const QString& volume)
{
    // The name is captured by value because the returned function outlives this call and the
    // caller's temporary string.
    return [volume](const QString& folder) -> std::optional<uint64_t> {
        if (QFileInfo(folder).canonicalFilePath() == QFileInfo(volume).canonicalFilePath()) return 0xD15C;
        struct stat st {};
        // lstat reports on a link itself and not on its target, so a link that leads to another
        // file system does not pass for a mounted volume. A path that cannot be examined gives no
        // device at all.
        if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) return std::nullopt;
        return uint64_t(st.st_dev);
    };
}

TEST_F(FileOperations, AFolderHoldingAnotherFileSystemIsNeitherDeletedNorMovedAway)
{
    THomeScope home(Root());
    Make("album/a.jpg", "a");
    Make("album/sub/volume/b.jpg", "b");
    Make("album/sub/c.jpg", "c");
    const TTree before = Snapshot(Path("album"));
    TFolderDeviceScope mounted(MountedAt(Path("album/sub/volume")));
    // The volume lies two levels below the album, so looking at the named folder or its direct
    // children is not enough: the search has to cover the tree before the first entry is deleted.
    // The last row begins one level nearer to it.
    const struct {
        const char* Name;
        std::function<bool()> Operation;
    } refused[] = {
        {"delete folder", [&] { return kvDeleteFolder(Path("album"), false); }},
        {"delete folder to the trash", [&] { return kvDeleteFolder(Path("album"), true); }},
        {"delete file", [&] { return kvDeleteFile(Path("album"), false, false); }},
        {"delete by pattern", [&] { return ShellFileOperation(Path("alb*"), {}, FO_DELETE, FOF_NOCONFIRMATION); }},
        {"delete the folder above", [&] { return kvDeleteFolder(Path("album/sub"), false); }},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(c.Operation());
        // A full comparison also catches a delete that removed some files before it came upon the
        // volume.
        EXPECT_EQ(Snapshot(Path("album")), before);
    }
    EXPECT_TRUE(Dialogs.Requests.empty()) << "refused before any question";
    // A folder beside the volume, and the volume's own files, can go.
    EXPECT_TRUE(kvDeleteFile(Path("album/a.jpg"), false, false));
    EXPECT_TRUE(kvDeleteFile(Path("album/sub/volume/b.jpg"), false, false));

    // A move to another file system copies and deletes: refused too, nothing copied.
    const QString other = SecondFileSystemFolder(Root());
    ASSERT_FALSE(other.isEmpty()) << "no second file system beside " << Root().toStdString();
    QTemporaryDir there(other + QStringLiteral("/brs-mount-XXXXXX"));
    ASSERT_TRUE(there.isValid());
    // The file was deleted just above and is made again, so the volume has content the refused
    // move could have copied or lost.
    Make("album/sub/volume/b.jpg", "b");
    // Taken anew because a.jpg has left the album by now, so the earlier snapshot no longer
    // describes it.
    const TTree kept = Snapshot(Path("album"));
    EXPECT_FALSE(kvMoveFolder(Path("album"), there.filePath("album")));
    EXPECT_EQ(Snapshot(Path("album")), kept);
    EXPECT_FALSE(QFileInfo::exists(there.filePath("album")));
    // Within the file system a move is a rename, which the volume follows.
    EXPECT_TRUE(kvMoveFolder(Path("album"), Path("renamed")));
    EXPECT_EQ(Read("renamed/sub/c.jpg"), "c");
}

TEST_F(FileOperations, AFolderHoldingARealMountIsNotDeleted)
{
    Make("album/a.jpg", "a");
    QDir().mkpath(Path("album/volume"));
    const QByteArray volume = QFile::encodeName(Path("album/volume"));
    const QString album = Path("album");
    // In a child: its own user and mount namespaces, a memory file system mounted inside the folder.
    int pipeEnds[2];
    // The pipe carries the reason for a failure from the child to the parent, which puts it into
    // the message of its own check.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    // Both ids are read before the child enters its user namespace, where they would show as the
    // overflow id until the maps are written.
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(30);  // a child that hangs ends as a failure
        ::close(pipeEnds[0]);
        // Reports the reason and ends the child. Code 77 means the system does not allow the setup
        // and the test is skipped, 2 that the setup broke, 1 that something was deleted. _exit
        // runs no destructors, so the child cannot remove the scratch folder the parent still
        // uses.
        const auto fail = [&](const char* why, int code) {
            [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], why, std::strlen(why));
            ::_exit(code);
        };
        // The user namespace gives an ordinary user the right to mount, and the mount namespace
        // keeps that mount out of sight of the parent and the rest of the system.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) fail("the kernel refuses a user namespace", 77);
        const auto put = [](const char* file, const QByteArray& text) {
            QFile f(QString::fromLatin1(file));
            return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
        };
        // For an unprivileged process the kernel accepts a gid map only after setgroups has been
        // denied, so this write has to come before the maps.
        put("/proc/self/setgroups", "deny");
        // Each map has one line that maps a single id to itself, for user 1000 "1000 1000 1". The
        // child thus stays the owner of the files the parent made and could delete them if nothing
        // stopped it.
        if (!put("/proc/self/uid_map", QByteArray::number(uid) + " " + QByteArray::number(uid) + " 1") ||
            !put("/proc/self/gid_map", QByteArray::number(gid) + " " + QByteArray::number(gid) + " 1"))
            fail("the kernel refuses the namespace's id maps", 77);
        // The mount ends with the namespace when the child exits, so the parent finds a plain
        // empty folder again and can clean up.
        if (::mount("none", volume.constData(), "tmpfs", 0, nullptr) != 0) fail("the kernel refuses to mount tmpfs", 77);
        QFile onVolume(QFile::decodeName(volume) + QStringLiteral("/b.jpg"));
        if (!onVolume.open(QIODevice::WriteOnly) || onVolume.write("b") != 1) fail("no file on the volume", 2);
        onVolume.close();
        // No device function is put in here, so the default one has to notice the mount by itself.
        if (kvDeleteFolder(album, false)) fail("the folder holding the volume was deleted", 1);
        if (!onVolume.exists()) fail("the volume's file was deleted", 1);
        if (!QFile::exists(album + QStringLiteral("/a.jpg"))) fail("the folder's file was deleted", 1);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    ASSERT_GT(child, 0);
    QByteArray why;
    char buffer[256];
    // read gives 0 once all write ends are closed. The parent has closed its own, and the child's
    // goes when it exits, so the loop ends with the child. Reading before waitpid also keeps the
    // child from blocking on a full pipe.
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) why.append(buffer, n);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child ended by the alarm was killed by a signal and has no exit code, so it fails here and
    // is not taken for a skip.
    ASSERT_TRUE(WIFEXITED(status)) << why.toStdString();
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << why.toStdString();
    EXPECT_EQ(WEXITSTATUS(status), 0) << why.toStdString();
    EXPECT_EQ(Read("album/a.jpg"), "a");
}

TEST_F(FileOperations, ATargetNamedAsAFolderThatIsNotThereYetTakesTheItem)
{
    const QString source = Make("source.jpg", "data");
    // The slash at the end makes "new" a folder that takes the file under its own name. Without it
    // the copy itself would be called "new".
    EXPECT_TRUE(kvCopyFile(source, Path("new/"), true));
    EXPECT_EQ(Read("new/source.jpg"), "data");
    EXPECT_TRUE(kvMoveFile(source, Path("moved/deeper/"), true));
    EXPECT_EQ(Read("moved/deeper/source.jpg"), "data");
    EXPECT_FALSE(QFileInfo::exists(source));
    // One Yes is queued and one request is expected: a missing target folder named this way costs
    // a single question.
    Dialogs.Press(mbYes);
    EXPECT_TRUE(kvCopyFile(Path("moved/deeper/source.jpg"), Path("asked/"), false));
    EXPECT_EQ(Read("asked/source.jpg"), "data");
    EXPECT_EQ(Dialogs.Requests.size(), 1u);
}

}  // namespace
}  // namespace brs
