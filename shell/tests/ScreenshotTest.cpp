// Screenshots of the shell's windows on a real X server, for a look at their layout (one command):
//   BRS_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -s "-screen 0 1280x1024x24"
//       build/shell/tests/brs_shell_tests --gtest_filter='Screenshots.*'
// Skipped unless BRS_SCREENSHOT_DIR is set.
#include "WebUpdateTestSupport.h"

#include "shell/dialogWebUpdate.h"
#include "shell/formSplash.h"

#include "foundation/gui/FileDialogs.h"
#include "foundation/gui/kvPicturePreview.h"
#include "model/kvOpenPictureDialog.h"
#include "testing/Screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTest>

namespace brs::test {
namespace {

// Brings three windows into a presentable state, one after another, and saves a picture of the
// screen for each: the about box, the web update dialog and the open dialog with its picture
// preview. There are almost no assertions, as the result is three PNG files for a person to look
// at. The stored addresses and the version come first, because the about box shows them. Each
// window has a block of its own, so it is destroyed before the next one opens and cannot get into
// the next shot.
class Screenshots : public WebUpdateFixture {};

TEST_F(Screenshots, AboutBoxWebUpdateAndOpenPicture)
{
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    WriteToRegistry(QStringLiteral("WebUpdate"), QStringLiteral("Allow"), QStringLiteral("y"));
    WriteToRegistry(QString(), QStringLiteral("HomePage"), QStringLiteral("https://brisval.example.org/"));
    WriteToRegistry(QString(), QStringLiteral("SupportForum"), QStringLiteral("https://forum.example.org/"));
    VersionCode = QStringLiteral("2.3.0");
    {
        TfrmSplash splash;
        // A delay of 0 selects the about mode, where no timer runs that could hide the window
        // before the shot.
        splash.ShowSplash(0);
        SaveScreen("about-box.png");
    }
    {
        std::unique_ptr<TdlgWebUpdate> dialog(NewForm<TdlgWebUpdate>());
        dialog->show();  // showing fills the controls from the frame; the edits below come after
        // click() emits clicked as a user's press does, which setChecked() would not.
        dialog->cbUseProxy->click();
        dialog->dfProxyHost->setText(QStringLiteral("proxy.example.org"));
        dialog->seProxyPort->setValue(3128);
        dialog->dfProxyPassword->setText(QStringLiteral("secret"));
        dialog->pbCheckNow->click();  // no update address: the status line says so
        SaveScreen("web-update.png");
    }
    {
        QTemporaryDir dir;
        QImage picture(640, 480, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor(0x6F, 0xA8, 0xDC));
        painter.setBrush(QColor(0xF5, 0xB8, 0x00));
        painter.drawEllipse(QPoint(460, 140), 70, 70);
        painter.setBrush(QColor(0x2E, 0x6B, 0x30));
        painter.drawPolygon(QPolygon({QPoint(0, 480), QPoint(220, 220), QPoint(400, 480)}));
        // Painting ends before the image is saved, so that no painter is still active on it.
        painter.end();
        ASSERT_TRUE(picture.save(dir.filePath("hills.png")));
        QFileDialog dialog(nullptr, QStringLiteral("Open"), dir.path());
        dialog.setNameFilters(QtNameFilters(TkvOpenPictureDialog().Filter));
        AddPicturePreview(&dialog, PicturePreview);
        dialog.show();
        dialog.selectFile(dir.filePath("hills.png"));
        auto* pane = dialog.findChild<TPicturePreviewPanel*>();
        ASSERT_NE(pane, nullptr);
        // The pane is told of the selection directly, so the preview does not hang on the dialog
        // reporting selectFile() in time.
        pane->SelectionChanged(dir.filePath("hills.png"));
        // At most 200 rounds of 10 ms, about 2 s. qWait keeps the event loop running meanwhile,
        // and when the time is up the shot is taken with whatever the pane shows.
        for (int i = 0; i < 200 && pane->Reading(); ++i) QTest::qWait(10);
        SaveScreen("open-picture.png");
    }
    DeleteFromRegistry(QString(), QStringLiteral("HomePage"));
    DeleteFromRegistry(QString(), QStringLiteral("SupportForum"));
}

}  // namespace
}  // namespace brs::test
