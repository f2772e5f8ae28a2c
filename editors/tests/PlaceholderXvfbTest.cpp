// The rename dialog with its example, the placeholder menu open on its Exif submenu and the memo dialog, on a
// real X server: laid out so that every text shows whole and no controls overlap; the pictures are saved (to
// BRS_SCREENSHOT_DIR when set). CTest's editors.Xvfb runs these under xvfb-run; under another platform they
// skip.
#include "XvfbLayout.h"
#include "editors/dialogMemoEdit.h"
#include "editors/dialogRenameImage.h"
#include "editors/uCaptionPopup.h"

#include <QFontDatabase>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

QAction* ActionCaptioned(const QMenu* Menu, const QString& Caption)
{
    for (QAction* a : Menu->actions())
        if (a->text() == Caption) return a;
    return nullptr;
}

TEST(Screenshots, RenameDialogWithItsExample)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    for (int i = 0; i < 12; ++i) collection->Items()->Add()->FileName = QStringLiteral("/photos/IMG_%1.jpg").arg(4711 + i);
    TdlgRenameImage dialog;
    dialog.AddImage(collection->Items()->Items(2));
    dialog.AddImage(collection->Items()->Items(3));
    dialog.Settings()->Mask = QStringLiteral("Holiday %FileNumber (%ImageNumber).%FileExtension");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.timRefresh->isActive(); }, 5000));
    EXPECT_EQ(dialog.dfExample->text(), "Holiday 4713 (03).jpg");
    CheckLayout(&dialog, QStringLiteral("rename-dialog"));
    Save(&dialog, folder, QStringLiteral("rename-dialog"));
}

TEST(Screenshots, PlaceholderMenuOpenOnExif)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    QWidget host;
    host.resize(600, 500);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    TCaptionValuesPopup popup(&host);
    popup.popup(host.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
    QAction* exif = ActionCaptioned(&popup, QStringLiteral("&Exif (If available)"));
    ASSERT_NE(exif, nullptr);
    // The keyboard's way there: down to the item, right into its submenu.
    popup.setActiveAction(exif);
    QTest::keyClick(&popup, Qt::Key_Right);
    EXPECT_TRUE(QTest::qWaitFor([&] { return exif->menu()->isVisible(); }, 3000));
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    // Both menus lie on the screen, the submenu beside its parent.
    const QRect screen = popup.screen()->geometry();
    EXPECT_TRUE(screen.contains(popup.geometry()));
    EXPECT_TRUE(screen.contains(exif->menu()->geometry()));
    EXPECT_FALSE(popup.geometry().intersects(exif->menu()->geometry().adjusted(4, 0, 0, 0)));
    EXPECT_TRUE(popup.screen()->grabWindow(0).save(QDir(folder).filePath(QStringLiteral("placeholder-menu-exif.png"))));
    popup.close();
}

TEST(Screenshots, MemoDialog)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    TdlgMemoEdit dialog;
    dialog.setWindowTitle(QStringLiteral("Script source... (Example: result := 'test';)"));
    dialog.SetLines({QStringLiteral("var s: string;"), QStringLiteral("s := ImageItem.ImageName;"),
                     QStringLiteral("result := UpperCase(s);")});
    dialog.mmMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));  // as the script item shows it
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    CheckLayout(&dialog, QStringLiteral("memo-dialog"));
    Save(&dialog, folder, QStringLiteral("memo-dialog"));
}

}  // namespace
}  // namespace brs::editors
