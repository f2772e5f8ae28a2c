#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/system/uFileOperation.h"
#include "ScratchFolder.h"
#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

// A scratch folder and a dialog service that answers from a queue (and records what it was asked).
class FileOperations : public ::testing::Test, protected TScratchFolder {
protected:
    TScriptedMessageDialogs Dialogs;
    TMessageDialogsScope Scope{&Dialogs};
};

TEST_F(FileOperations, RenameComparesNamesExactly)
{
    Make("a.jpg", "a");
    Make("other.jpg", "other");
    EXPECT_TRUE(kvRenameFile(Path("a.jpg"), Path("a.jpg")));
    EXPECT_TRUE(kvRenameFile(Path("a.jpg"), Path("A.JPG")));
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
        QFile::remove(Path("target.jpg"));
        Dialogs.Requests.clear();
        const QString source = Make("source.jpg", "new");
        if (c.targetPresent) Make("target.jpg", "old");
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
    EXPECT_FALSE(kvMoveFile(photo, photo, true));
    EXPECT_FALSE(kvCopyFile(photo, photo, true));
    EXPECT_FALSE(kvMoveFile(Path("missing.jpg"), Path("x.jpg"), true));
    EXPECT_FALSE(kvCopyFile(Path("missing.jpg"), Path("x.jpg"), true));
    QDir().mkdir(Path("folder"));
    Make("folder/photo.jpg/inner.txt");  // a folder where the file would go
    EXPECT_FALSE(kvCopyFile(photo, Path("folder"), true));
    EXPECT_EQ(Read("photo.jpg"), "photo");
    EXPECT_FALSE(kvCopyFile(photo, QString(), true));
}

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
    ASSERT_TRUE(f.open(QIODevice::ReadOnly) && f.setFileTime(taken, QFileDevice::FileModificationTime));
    ASSERT_TRUE(kvCopyFile(source, Path("copy.jpg"), true));
    EXPECT_EQ(QFileInfo(Path("copy.jpg")).lastModified(), taken);
}

TEST_F(FileOperations, MissingTargetFoldersAreAskedForUnlessSilent)
{
    const QString source = Make("source.jpg");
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
    ASSERT_TRUE(QFile::link("a.jpg", Path("album/link.jpg")));
    ASSERT_TRUE(kvCopyFolder(Path("album"), Path("copy")));
    EXPECT_EQ(Entries("copy"), (QStringList{"a.jpg", "link.jpg", "sub"}));
    EXPECT_EQ(Read("copy/sub/b.jpg"), "b");
    EXPECT_EQ(QFileInfo(Path("copy/link.jpg")).symLinkTarget(), Path("copy/a.jpg"));  // the link, not a copy

    QDir().mkdir(Path("archive"));
    ASSERT_TRUE(kvMoveFolder(Path("copy"), Path("archive")));  // into the existing folder
    EXPECT_FALSE(QFileInfo::exists(Path("copy")));
    EXPECT_EQ(Read("archive/copy/sub/b.jpg"), "b");

    EXPECT_TRUE(kvDeleteFolder(Path("archive"), false));
    EXPECT_FALSE(QFileInfo::exists(Path("archive")));
    EXPECT_EQ(Read("album/sub/b.jpg"), "b");
    EXPECT_TRUE(Dialogs.Requests.empty());
}

TEST_F(FileOperations, WildcardsWithFilesOnlySkipFolders)
{
    Make("in/a.jpg");
    Make("in/b.jpg");
    Make("in/c.png");
    Make("in/d.jpg/inside.txt");
    EXPECT_TRUE(ShellFileOperation(Path("in/*.jpg"), Path("out"), FO_COPY, FOF_SILENTSET | FOF_FILESONLY));
    EXPECT_EQ(Entries("out"), (QStringList{"a.jpg", "b.jpg"}));
    EXPECT_TRUE(ShellFileOperation(Path("in/*.jpg"), {}, FO_DELETE, FOF_NOCONFIRMATION));
    EXPECT_EQ(Entries("in"), QStringList{"c.png"});
    EXPECT_FALSE(ShellFileOperation(Path("in/*.gif"), Path("out"), FO_COPY, FOF_SILENTSET));
}

TEST_F(FileOperations, DeleteAsksWhenToldTo)
{
    const QString photo = Make("photo.jpg");
    Dialogs.Press(mbNo);
    EXPECT_FALSE(kvDeleteFile(photo, true, false));
    EXPECT_TRUE(QFile::exists(photo));
    Dialogs.Press(mbYes);
    EXPECT_TRUE(kvDeleteFile(photo, true, false));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_EQ(Dialogs.Requests.size(), 2u);
    EXPECT_FALSE(kvDeleteFile(photo, false, false));
}

// HOME and XDG_DATA_HOME inside the scratch folder for the life of the scope, so the trash is there.
class THomeScope {
public:
    explicit THomeScope(const QString& home) : FHome(qgetenv("HOME")), FData(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
    }
    ~THomeScope()
    {
        qputenv("HOME", FHome);
        qputenv("XDG_DATA_HOME", FData);
    }

private:
    QByteArray FHome, FData;
};

TEST_F(FileOperations, DeletedFilesGoToTheTrashWithoutAQuestion)
{
    THomeScope home(Root());
    const QString photo = Make("photos/IMG_0001.jpg", "photo");
    Make("photos/album/a.jpg");
    ASSERT_TRUE(kvDeleteFile(photo, false, true));
    ASSERT_TRUE(kvDeleteFolder(Path("photos/album"), true));
    EXPECT_FALSE(QFile::exists(photo));
    EXPECT_TRUE(Dialogs.Requests.empty());

    QProcess list;
    list.start("trash-list", {});
    ASSERT_TRUE(list.waitForFinished(30000)) << "trash-list (trash-cli) is needed";
    ASSERT_EQ(list.exitStatus(), QProcess::NormalExit);
    const QString listed = QString::fromLocal8Bit(list.readAllStandardOutput());
    EXPECT_TRUE(listed.contains(QFileInfo(photo).absoluteFilePath())) << listed.toStdString();
    EXPECT_TRUE(listed.contains(QFileInfo(Path("photos/album")).absoluteFilePath())) << listed.toStdString();
}

}  // namespace
}  // namespace brs
