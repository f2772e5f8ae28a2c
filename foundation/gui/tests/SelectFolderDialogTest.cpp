// The folder chooser offscreen over a scratch folder: its design, the root and the folder it selects, the
// create-folder label with a path holding "&", making a sub-folder, the Enter rule of the sub-folder line,
// and SelectFolder through the file-dialog service with windows.
#include "foundation/gui/FileDialogs.h"
#include "ModalAnswer.h"
#include "foundation/gui/dialogSelectFolder.h"
#include "foundation/settings/omPublic.h"

#include "testing/TestPrinters.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

namespace brs {
namespace {

// Each test gets a scratch tree with Albums, two folders below it, and Scans. The dialog is a
// field and so is made before SetUp fills that tree; tests therefore set root and folder
// themselves. Fields are destroyed in reverse, so the dialog goes first and the scratch folder
// last.
class SelectFolderDialog : public ::testing::Test {
protected:
    QTemporaryDir Temp;
    QString Root;
    TScriptedMessageDialogs Said;
    TMessageDialogsScope SayScope{&Said};
    std::unique_ptr<TdlgSelectFolder> Dialog{NewForm<TdlgSelectFolder>()};

    void SetUp() override
    {
        // Paths are compared as strings. A temporary folder reached through a symbolic link would
        // have a second spelling, so the canonical one is used from the start.
        Root = QDir::cleanPath(QFileInfo(Temp.path()).canonicalFilePath());
        // mkpath also makes the parent Albums. The "&" in B&W is there for the label test, since
        // Qt can take that character for an accelerator mark.
        for (const char* name : {"Albums/2023 Summer", "Albums/B&W", "Scans"})
            ASSERT_TRUE(QDir(Root).mkpath(name));
        // SelectFolder remembers its folder under this key. It is removed before and after each
        // test, so neither an earlier run nor another test decides where a dialog starts.
        DeleteFromRegistry(QString(), "SelectFolderDir");
    }
    void TearDown() override { DeleteFromRegistry(QString(), "SelectFolderDir"); }
    QString Path(const QString& name) const { return Root + "/" + name; }
    // The texts of the tree's top level.
    QStringList TopLevel() const
    {
        QStringList names;
        QAbstractItemModel* model = Dialog->tvFolders->model();
        // Counts from the index the view starts at, not from the model's own top, so the names are
        // those the user sees at the first level.
        const QModelIndex top = Dialog->tvFolders->rootIndex();
        for (int row = 0; row < model->rowCount(top); ++row)
            names << model->index(row, 0, top).data().toString();
        return names;
    }
};

TEST_F(SelectFolderDialog, HasTheSizeCaptionAndControlsOfItsDesign)
{
    Dialog->show();
    EXPECT_EQ(Dialog->windowTitle(), "Select Folder");
    EXPECT_EQ(Dialog->size(), QSize(335, 431));
    EXPECT_EQ(Dialog->frameGeometry().topLeft(), CentreOnMonitor(Dialog->frameGeometry().size(), QRect(0, 0, 1280, 1024)));
    EXPECT_TRUE(Dialog->lblQuestion->wordWrap());
    EXPECT_EQ(Dialog->pbOK->text(), "OK");
    EXPECT_EQ(Dialog->CancelBtn->text(), "Cancel");
    EXPECT_TRUE(Dialog->pbOK->isDefault());
    EXPECT_FALSE(Dialog->AllowCreate());
    EXPECT_FALSE(Dialog->pnlCreateFolder->isVisible());
    EXPECT_TRUE(Dialog->tvFolders->isHeaderHidden());
    // This word stands for no particular root; the tree then starts at the top of the file system.
    EXPECT_EQ(Dialog->Root(), "rfDesktop");
    EXPECT_EQ(TopLevel(), QStringList{"/"}) << "the whole file system";

    Dialog->SetAllowCreate(true);
    Dialog->SetQuestion("Where shall the pictures go?");
    EXPECT_TRUE(Dialog->pnlCreateFolder->isVisible());
    EXPECT_EQ(Dialog->Question(), "Where shall the pictures go?");
    // Only the order from top to bottom is checked, not the exact positions.
    EXPECT_LT(Dialog->lblQuestion->y(), Dialog->tvFolders->y());
    EXPECT_LT(Dialog->tvFolders->y(), Dialog->pnlCreateFolder->y());
    EXPECT_LT(Dialog->pnlCreateFolder->y(), Dialog->pbOK->y());
}

TEST_F(SelectFolderDialog, ShowsItsRootAloneAndSelectsFoldersBelowIt)
{
    Dialog->SetFolder(Path("Albums/B&W"));  // before the root, as SelectFolder sets them
    // The folder was set first and is still selected once the root is in place, so SetRoot must
    // keep a selection that lies below the new root.
    Dialog->SetRoot(Path("Albums"));
    EXPECT_EQ(Dialog->Root(), Path("Albums"));
    EXPECT_EQ(TopLevel(), QStringList{"Albums"});
    EXPECT_EQ(Dialog->Folder(), Path("Albums/B&W"));

    // A folder that cannot be selected is ignored: after both of the next calls the selection is
    // still Albums/B&W.
    Dialog->SetFolder(Path("Scans"));
    EXPECT_EQ(Dialog->Folder(), Path("Albums/B&W")) << "outside the root";
    Dialog->SetFolder(Path("Albums/none"));
    EXPECT_EQ(Dialog->Folder(), Path("Albums/B&W")) << "a folder that does not exist";

    Dialog->SetRoot(Path("Scans"));
    EXPECT_EQ(Dialog->Folder(), Path("Scans")) << "the root itself, with the wanted folder outside it";
    // A root that does not exist falls back to the whole file system. Scans lies within that, so
    // it stays selected.
    Dialog->SetRoot(Path("none"));
    EXPECT_EQ(Dialog->Root(), "rfDesktop");
    EXPECT_EQ(Dialog->Folder(), Path("Scans")) << "the folder last wanted";
}

TEST_F(SelectFolderDialog, TheCreateLabelNamesTheSelectedFolderShortenedWithItsAmpersandVisible)
{
    Dialog->SetAllowCreate(true);
    Dialog->show();
    // Gives the line some content, so that the check after the change of folder has something to
    // find cleared.
    Dialog->dfSub->setText("typed");
    Dialog->SetFolder(Path("Albums/B&W"));
    EXPECT_TRUE(Dialog->dfSub->text().isEmpty()) << "emptied when the selection changes";
    // The label keeps the last 35 characters of the path, the end that tells folders apart, behind
    // three dots.
    const QString shown = "..." + Path("Albums/B&W").right(35);
    QString doubled = shown;
    doubled.replace("&", "&&");
    EXPECT_EQ(Dialog->lblSub->text(), "Create a sub folder in " + doubled);

    // Drawn as a label without accelerators draws the path itself.
    auto* plain = new QLabel("Create a sub folder in " + shown, Dialog->pnlCreateFolder);
    plain->setTextFormat(Qt::PlainText);
    // Both labels get the same size, as the comparison below is pixel by pixel.
    Dialog->lblSub->resize(800, Dialog->lblSub->height());  // the whole text, unclipped
    plain->setGeometry(Dialog->lblSub->geometry());
    // The helper lies exactly over the real label, so it stays hidden; grab() draws a hidden
    // widget as well.
    plain->hide();
    const QImage drawn = Dialog->lblSub->grab().toImage();
    EXPECT_EQ(drawn, plain->grab().toImage());
    // The counter-check: the plain label draws both ampersands, which shows that the comparison
    // would notice a wrongly drawn one.
    plain->setText("Create a sub folder in " + doubled);
    EXPECT_NE(drawn, plain->grab().toImage()) << "the doubled ampersand would show twice";

    // A new root moves the selection to Scans, and the label follows although SetFolder was not
    // called.
    Dialog->SetRoot(Path("Scans"));
    EXPECT_EQ(Dialog->lblSub->text(), "Create a sub folder in " + Path("Scans").right(35).prepend("..."));
}

TEST_F(SelectFolderDialog, CreatesASubFolderAndSelectsItOrSaysThatItCannot)
{
    Dialog->SetRoot(Root);
    Dialog->SetFolder(Path("Albums"));
    // The blanks around the name are cut off before the folder is made, while the one inside it
    // stays.
    Dialog->dfSub->setText("  2024 Winter ");
    Dialog->pbCreateSub->click();
    EXPECT_TRUE(QFileInfo(Path("Albums/2024 Winter")).isDir());
    EXPECT_EQ(Dialog->Folder(), Path("Albums/2024 Winter"));
    EXPECT_TRUE(Said.Requests.empty());

    struct Case {
        QString Name;
        QString Shown;  // in the message
    };
    // Two ways to fail: Scans already exists in the root, and a/b holds a separator and so is no
    // single folder name.
    for (const Case& c : {Case{"Scans", "Scans"}, Case{"a/b", "a/b"}}) {
        Dialog->SetFolder(Root);
        Dialog->dfSub->setText(c.Name);
        Dialog->pbCreateSub->click();
        ASSERT_FALSE(Said.Requests.empty());
        // Requests still holds the message of the first round during the second, so the newest one
        // is compared, and the two names give different texts.
        EXPECT_EQ(Said.Requests.back().Message, "Folder " + Path(c.Shown) + " can not be created.");
        EXPECT_EQ(Dialog->Folder(), Root);
    }
    // The refused a/b must not leave its first part behind as a folder.
    EXPECT_FALSE(QFileInfo::exists(Path("a")));
    const size_t said = Said.Requests.size();
    Dialog->dfSub->setText("   ");
    Dialog->pbCreateSub->click();
    EXPECT_EQ(Said.Requests.size(), said) << "an empty name does nothing";
}

TEST_F(SelectFolderDialog, OkIsNotTheDefaultWhileTheSubFolderLineHasTheFocus)
{
    Dialog->SetAllowCreate(true);
    Dialog->show();
    // Offscreen there is no user to activate the window, and a widget gets the keyboard focus only
    // within the active one.
    QApplication::setActiveWindow(Dialog.get());
    Dialog->dfSub->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(Dialog->pbOK->isDefault());
    // Leaving the line makes OK the default again, so Enter in the tree confirms the dialog.
    Dialog->tvFolders->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(Dialog->pbOK->isDefault());
}

TEST_F(SelectFolderDialog, ThePathFieldShowsTheTreesFolderAndATypedPathChoosesOne)
{
    Dialog->SetRoot(Root);
    Dialog->show();
    EXPECT_LT(Dialog->lblQuestion->y(), Dialog->dfFolder->y());
    EXPECT_LT(Dialog->dfFolder->y(), Dialog->tvFolders->y());
    Dialog->SetFolder(Path("Albums/B&W"));
    EXPECT_EQ(Dialog->dfFolder->text(), Path("Albums/B&W")) << "the tree's folder in the field";
    // Set while the field has the focus (the dialog opens with it there): the field follows too.
    QApplication::setActiveWindow(Dialog.get());
    Dialog->dfFolder->setFocus();
    Dialog->SetFolder(Path("Scans"));
    EXPECT_EQ(Dialog->dfFolder->text(), Path("Scans"));
    EXPECT_EQ(Dialog->Folder(), Path("Scans"));

    struct Case {
        const char* Case;
        QString Typed;
        QString Folder;  // empty: none is chosen
    };
    const Case cases[] = {
        {"a folder below the root", Path("Scans"), Path("Scans")},
        {"with a trailing separator and blanks", "  " + Path("Albums/2023 Summer") + "/ ", Path("Albums/2023 Summer")},
        {"a folder that does not exist", Path("Albums/none"), QString()},
        {"a file", Path("Albums/photo.jpg"), QString()},
        {"a folder outside the root", QDir::rootPath(), QString()},
    };
    // The file has to exist before the loop types its path; otherwise that case would repeat the
    // one of the missing folder.
    QFile file(Path("Albums/photo.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Case);
        // Repeated in each round, because an accepted dialog was closed and shown again.
        QApplication::setActiveWindow(Dialog.get());
        Dialog->dfFolder->setFocus();
        // The typed keys replace the selected text; without this they would be added to the path
        // of the case before.
        Dialog->dfFolder->selectAll();
        // Keys arrive one at a time, so the field passes through unfinished paths. Only the state
        // after the last key is checked.
        QTest::keyClicks(Dialog->dfFolder, c.Typed);
        EXPECT_EQ(Dialog->Folder(), c.Folder);
        if (!c.Folder.isEmpty()) {
            // Typing works in the other direction too: the tree moves to the folder named in the
            // field.
            const QModelIndex current = Dialog->tvFolders->currentIndex();
            EXPECT_EQ(current.data().toString(), QFileInfo(c.Folder).fileName()) << "the typed folder selected in the tree";
        }
        const size_t said = Said.Requests.size();
        // Clears the Accepted of an earlier round, so that a result of 0 below really means that
        // OK did not close the dialog.
        Dialog->setResult(0);
        Dialog->pbOK->click();
        if (c.Folder.isEmpty()) {
            ASSERT_EQ(Said.Requests.size(), said + 1) << "OK says that the field names no folder";
            EXPECT_EQ(Said.Requests.back().Message, "\"" + c.Typed + "\" is no folder.");
            EXPECT_EQ(Dialog->result(), 0) << "and the dialog stays";
        } else {
            EXPECT_EQ(Said.Requests.size(), said);
            EXPECT_EQ(Dialog->result(), int(QDialog::Accepted));
            // Accepting hides the dialog, and the next case needs it visible to type into.
            Dialog->show();
        }
    }
}

// Runs SelectFolder with real windows. It opens a dialog of its own, so the one inherited from the
// base fixture takes no part; the scratch tree and the scripted messages do.
class SelectFolderWithWindows : public SelectFolderDialog {
protected:
    TWidgetFileDialogs Windows;
    TFileDialogsScope Scope{&Windows};

    // Types the name into the sub-folder line and presses Enter there.
    static std::function<void(QWidget*)> EnterSubFolder(const QString& name)
    {
        // The name is captured by value, since the handler runs after this function has returned.
        return [name](QWidget* w) {
            auto* dialog = qobject_cast<TdlgSelectFolder*>(w);
            // A failed ASSERT leaves only this handler, not the test, and keeps the lines below
            // from using a null pointer.
            ASSERT_NE(dialog, nullptr);
            dialog->dfSub->setFocus();
            dialog->dfSub->setText(name);
            QTest::keyClick(dialog->dfSub, Qt::Key_Return);
        };
    }
};

TEST_F(SelectFolderWithWindows, EnterInTheSubFolderLineCreatesItAndConfirmsTheDialog)
{
    QString folder = Path("Albums");
    {
        // Has to exist before the call, because SelectFolder does not return until its dialog is
        // closed.
        ModalAnswer answer(EnterSubFolder("Party"));
        EXPECT_TRUE(SelectFolder("Add", "Which folder?", Root, true, folder));
    }
    EXPECT_EQ(folder, Path("Albums/Party"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Confirming also stores the chosen folder, which is where a later call can start.
    EXPECT_EQ(ReadFromRegistry(QString(), "SelectFolderDir", "").ToString(), folder);

    folder = Path("Scans");
    {
        ModalAnswer answer(EnterSubFolder("a/b"));
        // Enter closes the dialog with success even when the folder cannot be made. The caller
        // gets true with the folder it passed in, here Scans, and the message is the only sign of
        // the failure.
        EXPECT_TRUE(SelectFolder("Add", "Which folder?", Root, true, folder));
    }
    EXPECT_EQ(folder, Path("Scans")) << "closed with the old selection when creating failed";
    EXPECT_EQ(Said.Requests.size(), 1u);
}

TEST_F(SelectFolderWithWindows, CancelKeepsTheRememberedFolderAndStoresNothing)
{
    WriteToRegistry(QString(), "SelectFolderDir", Path("Scans"));
    // No folder is passed in, so the remembered one is used.
    QString folder;
    ModalAnswer answer([](QWidget* w) {
        auto* dialog = qobject_cast<TdlgSelectFolder*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->Folder(), QFileInfo(dialog->Folder()).canonicalFilePath());
        EXPECT_EQ(dialog->windowTitle(), "Add");
        EXPECT_EQ(dialog->Question(), "Which folder?");
        EXPECT_FALSE(dialog->AllowCreate());
        dialog->CancelBtn->click();
    });
    EXPECT_FALSE(SelectFolder("Add", "Which folder?", RootDesktop, false, folder));
    EXPECT_TRUE(answer.Done());
    // The folder is filled in even after Cancel, so a caller has to go by the returned false and
    // not by an empty string.
    EXPECT_EQ(folder, Path("Scans"));
    EXPECT_EQ(ReadFromRegistry(QString(), "SelectFolderDir", "").ToString(), Path("Scans"));
}

}  // namespace
}  // namespace brs
