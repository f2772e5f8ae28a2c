// The frame library dialog "Frames" on both pages with its example, the frame layer dialog "Frame..." with its
// shadow panel shown, and the large preview, on a real X server: every text shows whole and no controls
// overlap; the pictures are saved (to BRS_SCREENSHOT_DIR when set). CTest's editors.Xvfb runs these under
// xvfb-run; under another platform they skip.
#include "ModalAnswer.h"
#include "XvfbLayout.h"
#include "editors/frames/dialogFrameModel.h"
#include "editors/frames/dialogFramer.h"
#include "editors/frames/ufFrameDesigner.h"

#include "effects/uEffectProcessor.h"
#include "model/uWallSched_Files.h"

#include <QCheckBox>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

void Shoot(QWidget& Dialog, const QString& Folder, const QString& Name)
{
    if (!Dialog.isVisible()) Dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Dialog));
    QTest::qWait(50);
    CheckLayout(&Dialog, Name);
    Save(&Dialog, Folder, Name);
}

TEST(Screenshots, FramesFrameLayerAndLargePreview)
{
    BRS_NEEDS_X11();
    TDataModelSetup model;
    TEffectsSetup effects;
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);

    TOwnedPtr<TFrameDesignModel> library(NewObject<TFrameDesignModel>(nullptr));
    library->Categories()->Clear();
    library->Categories()->Add(QStringLiteral("Classic"));
    TFrameDesign* design = library->FrameDesigns()->Add();
    design->FrameName = QStringLiteral("Gold and shadow");
    design->Category = QStringLiteral("Classic");
    TFramer* outer = design->AddFramer();
    outer->FrameSize = 6;
    outer->FrameColor = TColor(0x37AFD4);
    TFramer* inner = design->AddFramer();
    inner->FrameSize = 2;
    inner->DropShadow = true;

    TdlgFrameModel frames;
    frames.SetFrameModel(library.get());
    frames.RefreshDesigns();
    ASSERT_TRUE(frames.SelectDesign(design->GUID()));
    Shoot(frames, folder, QStringLiteral("frames-quick"));
    frames.fraFrameModel1->pcFrames->setCurrentWidget(frames.fraFrameModel1->tsTree);
    ASSERT_TRUE(frames.SelectDesign(design->GUID()));
    Shoot(frames, folder, QStringLiteral("frames-tree"));

    WhenModal([&](QWidget* w) {
        Shoot(*w, folder, QStringLiteral("frames-large-preview"));
        w->close();
    });
    frames.fraFrameModel1->ShowLargeExample();
    frames.close();

    TdlgFramer framer;
    framer.GetFramer()->Assign(inner);
    Shoot(framer, folder, QStringLiteral("frame-layer-dialog"));
    EXPECT_TRUE(framer.fraFraming1->pnlShadow->isVisible());
    framer.close();
}

}  // namespace
}  // namespace brs::editors
