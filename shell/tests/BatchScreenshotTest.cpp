// Screenshots of the main window, empty and with a batch, and of the batch dialog, on a real X server (CTest's
// shell.Xvfb); skipped unless BRS_SCREENSHOT_DIR is set.
#include "BatchTestSupport.h"

#include "shell/dialogBatchProcessor.h"
#include "shell/uBrisval.h"
#include "testing/Screenshots.h"

namespace brs::test {

namespace {

class BatchScreenshots : public BatchFrameTest {
protected:
    // The batch of the end-to-end run: seven pictures in a sub-collection, a resize and a save, an output folder.
    void FillBatch(TfraBatchProcessor* Frame)
    {
        TImageCollection* camera = Frame->Batch()->Collection()->SubFolders()->Add();
        camera->CollectionName = QStringLiteral("camera");
        camera->SetGUID(NewGUID());
        for (int i = 1; i <= 7; ++i) AddPicture(Frame->Batch()->Collection(), QStringLiteral("img%1.jpg").arg(i), 160, 120);
        Frame->Batch()->Effects()->Add()->SetEffect(efResize);
        Frame->Batch()->Effects()->Add()->SetEffect(efSave);
        Frame->Batch()->OutputFolder = Scratch.filePath(QStringLiteral("out"));
        Frame->Initialize();
        Frame->fraBatchEffectSelector1->SelectRow(Frame->fraBatchEffectSelector1->lvSelected, 1);
        RunUntil([&] {
            for (int i = 0; i < Frame->Batch()->Collection()->Images(); ++i)
                if (!Frame->Batch()->Collection()->Items()->Items(i)->HasThumb()) return false;
            return true;
        });
    }
};

}  // namespace

TEST_F(BatchScreenshots, MainWindowEmptyAndWithABatchAndTheBatchDialog)
{
    if (ShotFolder().isEmpty()) GTEST_SKIP() << "BRS_SCREENSHOT_DIR is not set";
    QDir().mkpath(ShotFolder());
    {
        TfrmBrisval window;
        window.setWindowState(Qt::WindowNoState);  // no window manager maximises under Xvfb
        window.setGeometry(0, 0, 1200, 860);
        window.show();
        SaveScreen("main-window-empty.png");
        FillBatch(window.fraBatchProcessor1);
        SaveScreen("main-window-batch.png");
        window.fraBatchProcessor1->Batch()->SetModified(false);
    }
    {
        std::unique_ptr<TdlgBatchProcessor> dialog(NewForm<TdlgBatchProcessor>(nullptr));
        dialog->show();
        FillBatch(dialog->fraBatchProcessor1);
        SaveScreen("batch-dialog.png");
        dialog->fraBatchProcessor1->Batch()->SetModified(false);
    }
}

}  // namespace brs::test
