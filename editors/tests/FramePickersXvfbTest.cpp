// The gradient dialog, the effect selector with an effect selected and the reload dialog with its file panel
// on a real X server: every text shows whole and no controls overlap; the pictures are saved (to
// BRS_SCREENSHOT_DIR when set). CTest's editors.Xvfb runs these under xvfb-run; under another platform they skip.
#include "XvfbLayout.h"
#include "editors/frames/dialogEffectSelector.h"
#include "editors/frames/dialogGradient.h"
#include "editors/steps/dialogReloading.h"

#include "model/uWallSched_Files.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// Shows the dialog, checks its layout and saves its picture under the name.
void Shoot(QWidget& Dialog, const QString& Folder, const QString& Name)
{
    Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    CheckLayout(&Dialog, Name);
    Save(&Dialog, Folder, Name);
    Dialog.close();
}

TEST(Screenshots, GradientEffectSelectorAndReloadDialogs)
{
    BRS_NEEDS_X11();
    TDataModelSetup model;
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);

    TdlgGradient gradient;
    gradient.SetFromColor(clSmartColor);
    gradient.SetToColor(clNavy);
    gradient.SetDirection(gdVertical);
    gradient.SetGradientPosition(30);
    Shoot(gradient, folder, QStringLiteral("gradient-dialog"));

    TdlgEffectSelector selector;
    selector.FillEffects();
    TOwnedPtr<TEffectObject> effect(NewObject<TEffectObject>(nullptr));
    effect->SetEffect(efGaussianBlur);
    selector.SelectEffect(effect.get());
    ASSERT_NE(selector.SelectedEffect(), nullptr);
    Shoot(selector, folder, QStringLiteral("effect-selector-dialog"));

    TdlgReloading reload;
    reload.cbFromFile->setChecked(true);
    reload.dfFileName->setText(QStringLiteral("/home/velkin/Pictures/2026/IMG_0001.CR2"));
    Shoot(reload, folder, QStringLiteral("reload-dialog"));
    EXPECT_TRUE(reload.pnlFile->isVisibleTo(&reload));
}

}  // namespace
}  // namespace brs::editors
