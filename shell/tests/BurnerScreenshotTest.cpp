// Screenshots of the burning dialog on a real X server: a design with its figures, and the progress page
// while a disc is written. Skipped unless BRS_SCREENSHOT_DIR is set (the shell.Xvfb test sets it).
#include "BurnerTestSupport.h"

#include "shell/dialogBurner.h"
#include "shell/ufFileBurner.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "testing/Screenshots.h"

#include <QTabWidget>
#include <QTreeWidget>

namespace brs::test {
namespace {

class BurnerScreenshots : public BurnerFixture {};

TEST_F(BurnerScreenshots, DesignAndProgressPages)
{
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    WriteToRegistry(QStringLiteral("Burner"), QStringLiteral("LastDevice"), QString());
    const QString drive = Path("drive.iso");
    TDiscBurner::AddPseudoDrive(drive, 700 * 1048576LL);
    TdlgBurner dialog;
    dialog.SetVolumeName(QStringLiteral("QCD_12"));
    dialog.AddFile(QStringLiteral("Holiday"), MakeFile("src/beach.jpg", 2500000, 1), QString());
    dialog.AddFile(QStringLiteral("Holiday"), MakeFile("src/dunes.jpg", 1800000, 2), QString());
    dialog.AddFile(QStringLiteral("Holiday\\Day 2"), MakeFile("src/harbour.jpg", 3100000, 3), QString());
    dialog.AddFile(QStringLiteral("Family"), MakeFile("src/birthday.jpg", 400000000, 4), QString());
    dialog.show();
    QTreeWidget* tree = dialog.fraFileBurner1->tvFolders;
    tree->expandAll();
    tree->setCurrentItem(dialog.fraFileBurner1->FindFolderNode(QStringLiteral("Holiday")));
    SaveScreen("burner-design.png");

    dialogs.Press(mbYes);
    dialog.fraFileBurner1->BurnDisc(1);
    SaveScreen("burner-progress.png");
    ASSERT_TRUE(RunUntil([&] { return !dialog.fraFileBurner1->mcdb->Writing(); }));
    dialogs.Press(mbYes);
    dialog.done(mrAbort);
}

}  // namespace
}  // namespace brs::test
