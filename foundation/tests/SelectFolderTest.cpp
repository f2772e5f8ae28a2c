// SelectFolder through a scripted file-dialog service: where the chooser opens (the caller's folder, the
// one last chosen, the pictures folder, the home folder), what it is asked with, and what is remembered.
#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "foundation/dialogs/omPublic_filedlg.h"

#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace brs {
namespace {

// A pictures folder of the test's own, named in the private configuration's user-dirs.dirs.
class SelectFolderTest : public ::testing::Test {
protected:
    // Folders the tests make live here and go with the fixture, but the configuration file and the
    // stored value lie outside it, so TearDown has to remove those itself.
    QTemporaryDir Temp;
    QString Pictures;
    QString UserDirs;
    TScriptedFileDialogs Answers;
    // Declared after Answers, so it is destroyed first and never points at scripted answers that
    // are already gone.
    TFileDialogsScope Scope{&Answers};

    void SetUp() override
    {
        Pictures = Temp.filePath("Pictures");
        ASSERT_TRUE(QDir().mkpath(Pictures));
        UserDirs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
        QDir().mkpath(QFileInfo(UserDirs).path());
        QFile f(UserDirs);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("XDG_PICTURES_DIR=\"" + Pictures.toUtf8() + "\"\n");
        // Closed before the lookup below, so the line is on disk when WindowsMyPicturesDir is
        // asked for the folder.
        f.close();
        ASSERT_EQ(WindowsMyPicturesDir(), Pictures);
        // With no remembered folder, each test begins as a first run.
        DeleteFromRegistry(QString(), "SelectFolderDir");
    }
    void TearDown() override
    {
        QFile::remove(UserDirs);
        DeleteFromRegistry(QString(), "SelectFolderDir");
    }
    QString Folder(const QString& name)
    {
        const QString path = Temp.filePath(name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
};

// The single scripted answer serves the first call, and the second call ends as cancelled.
TEST_F(SelectFolderTest, AFirstRunOpensAtThePicturesFolderAndTheNextAtTheFolderChosen)
{
    const QString holiday = Folder("Holiday");
    QString folder;
    Answers.Choose(holiday);
    EXPECT_TRUE(SelectFolder("Add folder", "Which folder?", RootDesktop, true, folder));
    ASSERT_EQ(Answers.FolderRequests.size(), 1u);
    const TFolderDialogRequest& first = Answers.FolderRequests[0];
    EXPECT_EQ(first.Folder, Pictures);
    EXPECT_EQ(first.Caption, "Add folder");
    EXPECT_EQ(first.Question, "Which folder?");
    EXPECT_EQ(first.Root, "rfDesktop");
    EXPECT_TRUE(first.AllowCreate);
    EXPECT_EQ(folder, holiday);
    EXPECT_EQ(ReadFromRegistry(QString(), "SelectFolderDir", "").ToString(), holiday);

    // Emptied so that the next opening folder can come only from the stored value, not from the
    // caller's variable.
    folder.clear();
    EXPECT_FALSE(SelectFolder("Add folder", "Which folder?", RootDesktop, false, folder));
    EXPECT_EQ(Answers.FolderRequests.at(1).Folder, holiday);
    EXPECT_EQ(folder, holiday) << "the remembered folder stays in the caller's variable when cancelled";
}

TEST_F(SelectFolderTest, ACancelledFirstRunLeavesThePicturesFolderInTheVariable)
{
    QString folder;
    Answers.Cancel();
    EXPECT_FALSE(SelectFolder("c", "q", "", false, folder));
    EXPECT_EQ(folder, Pictures);
    // Only a confirmed choice is stored. The folder offered at the start reaches the caller's
    // variable but not the settings.
    EXPECT_TRUE(ReadFromRegistry(QString(), "SelectFolderDir", Variant()).IsEmpty());
}

// The order tried is the caller's folder, the stored one, Pictures, then home, and a folder that
// does not exist is passed over. With Given missing and Stored present, the second row opens at
// Stored. The number 12 in the fifth row names no existing folder, so Pictures is used.
TEST_F(SelectFolderTest, AFolderThatIsGoneFallsBackToThePicturesThenTheHomeFolder)
{
    struct Case {
        QString Given;
        Variant Stored;  // Empty: none
        bool PicturesExist;
        QString Opens;
    };
    const QString given = Folder("Given");
    const QString stored = Folder("Stored");
    const QString gone = Temp.filePath("Gone");
    const Case cases[] = {
        {given, stored, true, given},
        {gone, stored, true, stored},
        {"", stored, true, stored},
        {"", gone, true, Pictures},
        {"", 12, true, Pictures},
        {"", gone, false, QDir::homePath()},
        {"", Variant(), false, QDir::homePath()},
    };
    for (const Case& c : cases) {
        // The rows share one stored value and one Pictures folder, so each row sets or removes
        // both before its call.
        if (c.Stored.IsEmpty())
            DeleteFromRegistry(QString(), "SelectFolderDir");
        else
            WriteToRegistry(QString(), "SelectFolderDir", c.Stored);
        if (c.PicturesExist)
            QDir().mkpath(Pictures);
        else
            QDir(Pictures).removeRecursively();
        QString folder = c.Given;
        Answers.Cancel();
        SelectFolder("c", "q", RootDesktop, false, folder);
        EXPECT_EQ(Answers.FolderRequests.back().Folder, c.Opens) << c.Given.toStdString() << " " << c.Stored.ToString().toStdString();
        // The call is cancelled, yet the variable ends up holding the folder the chooser opened
        // at, replacing a missing one that was given.
        EXPECT_EQ(folder, c.Opens);
    }
}

TEST_F(SelectFolderTest, ARootThatIsNoFolderStandsForTheWholeFileSystem)
{
    const QString root = Folder("Root");
    // Only the first pair names its type, and the braced pairs after it take the same one. An
    // empty root and a missing folder are both asked for as rfDesktop, while an existing folder is
    // passed on unchanged.
    for (const auto& [given, asked] : {std::pair<QString, QString>{root, root}, {"", "rfDesktop"},
                                       {Temp.filePath("none"), "rfDesktop"}, {"rfDesktop", "rfDesktop"}}) {
        QString folder;
        SelectFolder("c", "q", given, false, folder);
        EXPECT_EQ(Answers.FolderRequests.back().Root, asked) << given.toStdString();
    }
}

TEST_F(SelectFolderTest, WithoutAServiceTheChooserIsCancelled)
{
    // Takes the place of the fixture's scripted service. The starting folder is still worked out
    // and put in the variable, although no dialog answers.
    TFileDialogsScope none(nullptr);
    QString folder;
    EXPECT_FALSE(SelectFolder("c", "q", RootDesktop, false, folder));
    EXPECT_EQ(folder, Pictures);
}

}  // namespace
}  // namespace brs
