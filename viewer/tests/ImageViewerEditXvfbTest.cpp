// Pictures of the viewer's editing parts on a real X server (the entry viewer.Xvfb): the frame with its
// editing bar, the dynamic range dialog with its previews and both pages of the RAW settings dialog with the
// editors' colour-management frame. Saved to BRS_SCREENSHOT_DIR when it is set.
#include "viewer/dialogs/dialogDynamicRange.h"
#include "viewer/dialogs/dialogRAWSettings.h"
#include "viewer/tests/ImageViewerEditTest.h"
#include "viewer/tests/ScreenshotSupport.h"

#include "editors/EffectEditors.h"

#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>
#include <QToolBar>

namespace brs::test {
namespace {

// The window once drawn, saved; what the screen shows at Probe (window coordinates).
QColor SaveShot(QWidget* Window, const QString& Folder, const QString& Name, QPoint Probe)
{
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QTest::qWait(10);
    }
    const QImage shot = Window->screen()->grabWindow(Window->winId()).toImage();
    EXPECT_TRUE(shot.save(QDir(Folder).filePath(Name + ".png")));
    return shot.pixelColor(Probe);
}

// The editing tests' frame and files, made and removed by hand: the suite Screenshots holds plain tests.
class TEditScene : public ImageViewerEditFixture {
public:
    TEditScene()
    {
        WriteToRegistry(QStringLiteral("ImageViewer"), QStringLiteral("IV_ViewBars"), 1);
        SetUp();
        Folder = ScreenshotFolder(Shots);
    }
    ~TEditScene() override
    {
        TearDown();
        WriteToRegistry(QStringLiteral("ImageViewer"), QStringLiteral("IV_ViewBars"), 0);
    }
    void TestBody() override {}
    using ImageViewerEditFixture::Dir;
    using ImageViewerEditFixture::Frame;
    using ImageViewerEditFixture::Image;
    using ImageViewerEditFixture::Picture;
    using ImageViewerEditFixture::Window;
    QTemporaryDir Shots;
    QString Folder;
};

}  // namespace

TEST(Screenshots, ImageViewerFrameWithItsEditingBar)
{
    BRS_NEEDS_X_SERVER();
    TEditScene scene;
    auto& Frame = scene.Frame;
    auto& Window = scene.Window;
    const QString& Folder = scene.Folder;
    Frame->UpdateActions();
    ASSERT_TRUE(Frame->pnlEffectTools->isVisible());
    QToolBar* second = Frame->EffectToolBars[1];
    const QPoint probe = Frame->isbFull->mapTo(Window.get(), Frame->isbFull->rect().center());
    const QColor seen = SaveShot(Window.get(), Folder, "image-viewer-editing-bar", probe);
    EXPECT_TRUE(second->isVisible());
    EXPECT_NE(seen, QColor(Qt::white)) << "the picture is shown beside the bar";
}

TEST(Screenshots, DynamicRangeDialogWithItsPreviews)
{
    BRS_NEEDS_X_SERVER();
    TEditScene scene;
    const QString& Folder = scene.Folder;
    TdlgDynamicRange dialog;
    dialog.DarkVersion()->Assign(scene.Image);
    dialog.DarkVersion()->Graphic()->Assign(scene.Picture());
    dialog.UseSingleVersion();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QPoint probe = dialog.imgPreview->mapTo(&dialog, dialog.imgPreview->rect().center());
    const QColor seen = SaveShot(&dialog, Folder, "dynamic-range-dialog", probe);
    EXPECT_FALSE(dialog.imgPreview->pixmap().isNull());
    EXPECT_NE(seen, QColor(Qt::white)) << "the merged preview shows";
}

TEST(Screenshots, RawSettingsDialogBothPages)
{
    BRS_NEEDS_X_SERVER();
    TEditScene scene;
    const QString& Folder = scene.Folder;
    editors::TDialogEffectEditors real;
    TEffectEditorsScope scope(&real);
    TOwnedPtr<TImageItem> raw(NewObject<TImageItem>(nullptr));
    raw->FileName = scene.Dir.filePath(QStringLiteral("IMG_0001.DNG"));
    TdlgRAWSettings dialog;
    dialog.SetImage(raw.get());
    ASSERT_NE(dialog.fraICSSettings(), nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    SaveShot(&dialog, Folder, "raw-settings-color", QPoint(5, 5));
    EXPECT_TRUE(dialog.fraICSSettings()->Widget()->isVisible());
    dialog.pcSettings->setCurrentWidget(dialog.tsConversion);
    SaveShot(&dialog, Folder, "raw-settings-conversion", QPoint(5, 5));
    EXPECT_TRUE(dialog.tbBrightness->isVisible());
    EXPECT_FALSE(dialog.tbGamma->isVisible());
}

}  // namespace brs::test
