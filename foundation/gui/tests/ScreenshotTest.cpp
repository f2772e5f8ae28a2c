// Screenshots of the first windows on a real X server, for a look at their layout:
//   BRS_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -s "-screen 0 1280x1024x24" \
//       build/foundation/brs_foundation_gui_tests --gtest_filter='Screenshots.*'
// Skipped unless BRS_SCREENSHOT_DIR is set.
#include "foundation/gui/dialogAskOnce.h"
#include "foundation/gui/dialogProgress.h"
#include "foundation/gui/dialogSelectFolder.h"
#include "foundation/settings/omPublic.h"
#include "testing/Screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace brs {
namespace {

using test::SaveScreen;
using test::ShotFolder;

// A small form for the shot of stored window placement. Its object name must match the name given
// to SettingsSection in the test, because the position and size are written under that section.
class TRenameForm : public TCorvitForm {
public:
    TRenameForm() : TCorvitForm(nullptr, QString(), true)
    {
        setObjectName("frmRename");
        setWindowTitle("Rename pictures");
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("New name:", this));
        layout->addWidget(new QLineEdit("holiday_###", this));
        layout->addWidget(new QPushButton("OK", this));
    }
};

TEST(Screenshots, ProgressDialogAndBaseForm)
{
    // The test stops here, before it makes a window or writes a setting, when no folder is given.
    if (ShotFolder().isEmpty())
        GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());

    {
        std::unique_ptr<TdlgProgress> dialog(NewForm<TdlgProgress>());
        dialog->show();
        // The animation is stopped and put on a fixed frame, so the picture does not depend on the
        // moment it is taken.
        dialog->Animate1->SetActive(false);
        dialog->Animate1->SetFrame(8);
        dialog->SetProgressText("IMG_0042.JPG (40%)<br><font size=\"7\">/home/user/Pictures/Holiday 2023</font>");
        SaveScreen("progress-animation.png");
        // Animation and bar occupy nearly the same place in the form, so one is hidden before the
        // other is shown.
        dialog->Animate1->hide();
        dialog->pbProgress->show();
        dialog->SetMax(10);
        // 4 of 10 agrees with the 40% in the text, which was set before the first shot and remains
        // for this one.
        dialog->SetPos(4);
        SaveScreen("progress-counted.png");
    }
    {
        const QString section = TCorvitForm::SettingsSection("frmRename");
        // The placement has to be stored before NewForm makes the form, or there is nothing for it
        // to come up with.
        WriteToRegistry(section, "Left", 40);
        WriteToRegistry(section, "Top", 30);
        WriteToRegistry(section, "Width", 360);
        WriteToRegistry(section, "Height", 160);
        WriteToRegistry(section, "Monitor", 0);
        std::unique_ptr<TRenameForm> form(NewForm<TRenameForm>());
        form->show();
        SaveScreen("base-form.png");
        // Qt's pos() includes a window frame and size() does not, so this compares the outer
        // corner with the inner size.
        EXPECT_EQ(QRect(form->pos(), form->size()), QRect(40, 30, 360, 160));
    }
}

TEST(Screenshots, SelectFolderAndAskOnce)
{
    if (ShotFolder().isEmpty())
        GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    {
        // Each dialog lives in a block of its own, so it is gone before the next one is shown;
        // SaveScreen is told only a file name, not which window to take.
        std::unique_ptr<TdlgSelectFolder> dialog(NewForm<TdlgSelectFolder>());
        dialog->setWindowTitle("Add folder");
        dialog->SetQuestion("Which folder holds the pictures you want to add to the collection?");
        dialog->SetFolder(QDir::homePath());
        // Shows the panel for making a sub-folder, which is hidden by default, so the shot
        // includes it.
        dialog->SetAllowCreate(true);
        dialog->show();
        SaveScreen("select-folder.png");
    }
    {
        std::unique_ptr<TdlgAskOnce> dialog(NewForm<TdlgAskOnce>());
        dialog->SetMessage("Do you want to show the picture <b>full screen</b>?");
        dialog->SetButtons({mbYes, mbNo});
        dialog->cbAskAgain->setChecked(true);
        dialog->show();
        SaveScreen("ask-once.png");
        // The same dialog serves for both shots: it is hidden while message, buttons and check box
        // change from a question to a plain notice.
        dialog->hide();
        dialog->SetMessage("The pictures were copied to the output folder.");
        dialog->SetButtons({mbOK});
        dialog->cbAskAgain->setChecked(false);
        dialog->show();
        SaveScreen("say-once.png");
    }
}

}  // namespace
}  // namespace brs
