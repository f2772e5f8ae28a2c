// The layout of the settings editors as they are shown: every named control lies inside its parent, named
// siblings do not overlap, and captions get at least the room they ask for. With BRS_SCREENSHOT_DIR set the
// dialogs are also saved as pictures, for a look on a real X server:
//   BRS_SCREENSHOT_DIR=/tmp/shots QT_QPA_PLATFORM=xcb xvfb-run -s "-screen 0 1280x1024x24"
//       build/editors/brs_editors_tests --gtest_filter='EditorLayout.*'
#include "editors/ReszForm.h"
#include "editors/dialogCanvasSize.h"
#include "editors/dialogICSSettings.h"
#include "editors/dialogRedate.h"
#include "editors/dialogRotate.h"
#include "editors/dialogSaveSettings.h"
#include "model/uWallSched_Files.h"
#include "testing/TestPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QTabWidget>
#include <QCheckBox>
#include <QTest>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

QString ShotFolder() { return qEnvironmentVariable("BRS_SCREENSHOT_DIR"); }

// The controls the editors name themselves (Qt's own parts of a control are left out).
QList<QWidget*> NamedControls(QWidget* Dialog)
{
    QList<QWidget*> named;
    for (QWidget* w : Dialog->findChildren<QWidget*>()) {
        if (w->isVisible() && !w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            named << w;
    }
    return named;
}

// Lets the layouts settle, checks them and, when asked for, saves the dialog's picture.
void CheckLayout(QWidget* Dialog, const QString& ShotName)
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const QList<QWidget*> named = NamedControls(Dialog);
    ASSERT_FALSE(named.isEmpty());
    for (QWidget* w : named) {
        const QString name = w->objectName();
        const QRect inside = w->parentWidget()->rect();
        EXPECT_TRUE(inside.contains(w->geometry())) << qPrintable(ShotName + ": " + name + " leaves its parent");
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
            EXPECT_GE(w->width(), w->minimumSizeHint().width()) << qPrintable(ShotName + ": " + name + " is cut");
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << qPrintable(ShotName + ": " + name + " is cut");
        }
        for (QWidget* other : named) {
            if (other != w && other->parentWidget() == w->parentWidget()) {
                EXPECT_FALSE(w->geometry().intersects(other->geometry()))
                    << qPrintable(ShotName + ": " + name + " overlaps " + other->objectName());
            }
        }
    }
    if (ShotFolder().isEmpty()) return;
    QDir().mkpath(ShotFolder());
    QTest::qWait(50);
    EXPECT_TRUE(Dialog->grab().save(QDir(ShotFolder()).filePath(ShotName + ".png")));
}

TEST(EditorLayout, ResizeProportionalAndFree)
{
    for (bool proportional : {true, false}) {
        TResizeForm form;
        form.GetResizeSettings()->Proportional = proportional;
        form.GetResizeSettings()->Interpolated = true;
        form.show();
        CheckLayout(&form, proportional ? "resize-proportional" : "resize-free");
    }
}

TEST(EditorLayout, RedateBothPages)
{
    TdlgRedate dialog;
    dialog.Settings()->ExifChangeStyle = csSingle;
    dialog.Settings()->FileDateAsExif = false;
    dialog.Settings()->FileTimeAlso = false;
    dialog.show();
    CheckLayout(&dialog, "redate-exif");
    dialog.pcPages->setCurrentWidget(dialog.tsFile);
    CheckLayout(&dialog, "redate-file");
}

TEST(EditorLayout, RotateOnCustom)
{
    TdlgRotate dialog;
    dialog.show();
    dialog.SetAngle(-45.5);
    CheckLayout(&dialog, "rotate-custom");
}

TEST(EditorLayout, CanvasSize)
{
    TdlgCanvasSize dialog;
    dialog.seWidth->setValue(1024);
    dialog.seHeight->setValue(768);
    dialog.cmbColor->SetSelected(clSkyBlue);
    dialog.show();
    CheckLayout(&dialog, "canvas-size");
}

// The colour-management dialog with its lists filled from the system's profiles (icc-profiles-free).
TEST(EditorLayout, ColourManagement)
{
    TDataModelSetup model;
    TdlgICSSettings dialog;
    dialog.GetSettings()->SourceICSFile = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    dialog.GetSettings()->TargetICSFile = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    dialog.show();
    EXPECT_GE(dialog.fraICSSettings1->cmbSource->count(), 5);
    EXPECT_GE(dialog.fraICSSettings1->cmbTarget->currentIndex(), 0);
    CheckLayout(&dialog, "ics-settings");
}

TEST(EditorLayout, SaveSettingsStatesAndPages)
{
    TDataModelSetup model;
    const struct {
        const char* Shot;
        const char* FileName;
        bool FileSized;
    } states[] = {
        {"save-jpeg", "/pics/photo.jpg", false},
        {"save-tiff", "/pics/photo.tif", false},
        {"save-filesize", "/pics/photo.jpg", true},
    };
    for (const auto& state : states) {
        TdlgSaveSettings dialog;
        dialog.Settings()->SetFileName(QLatin1String(state.FileName));
        dialog.Settings()->JPGSaveQuality = 90;  // Custom: the track bar shows
        dialog.Settings()->JPGFileSized = state.FileSized;
        dialog.Settings()->UseICM = true;
        dialog.cbAllowOverwrite->setVisible(true);
        dialog.show();
        CheckLayout(&dialog, state.Shot);
    }
    TdlgSaveSettings dialog;
    dialog.Settings()->UseICM = true;
    dialog.Settings()->ICMSettings()->SourceICSFile = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    dialog.show();
    dialog.pcPages->setCurrentWidget(dialog.tsICS);
    CheckLayout(&dialog, "save-colour-management");
}

}  // namespace
}  // namespace brs::editors
