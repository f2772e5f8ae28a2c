// Run Batch end to end through the batch design frame: a folder of generated camera pictures and a text file
// posing as a JPEG added with "Add Folder", a resize and a save picked in the selector with their editors
// answered, the output folder from the folder chooser, the questions, the progress texts, the written files
// checked with ImageMagick and exiftool, the error log saved; a run cancelled while image 3 runs; an output
// folder that cannot be made; a run without output folder.
#include "BatchTestSupport.h"

#include "shell/dialogDeleteImage.h"
#include "shell/dialogImportFolder.h"

#include "foundation/gui/InputGate.h"
#include "foundation/gui/dialogProgress.h"

#include <QDirIterator>
#include <QLabel>
#include <QTest>
#include <QToolBar>

namespace brs::test {

namespace {

class BatchRunFrame : public BatchFrameTest {
protected:
    void SetUp() override
    {
        BatchFrameTest::SetUp();
        Source = Scratch.filePath(QStringLiteral("camera"));
        QDir().mkpath(Source);
        // Seven files sorted by name: the second is text posing as a JPEG.
        for (int i = 1; i <= 7; ++i) {
            const QString file = Source + QStringLiteral("/img%1.jpg").arg(i);
            if (i == 2)
                WriteBytes(file, QByteArray("this is a text file, not a picture\n"));
            else
                MakeTaggedJpeg(file, 64, 48, {"-Make=Velkin", "-Model=Cam 7", "-DateTimeOriginal=2021:05:06 07:08:09"});
        }
    }

    // A frame whose Add Folder dialog is answered with the camera folder, without its sub-folders.
    void MakeFrameForTheFolder()
    {
        MakeFrame();
        Frame->fraCollectionViewer1->ExecImportFolder = [this](TdlgImportFolder* Dialog) {
            Dialog->SetFolder(Source);
            Dialog->cbSubFoldersAlso->setChecked(false);
            Dialog->cbCreateThumbs->setChecked(false);
            return int(QDialog::Accepted);
        };
    }

    // Frame, folder added through "Add Folder", resize to half size and a JPEG save, output folder chosen.
    void DesignBatch(const QString& Output)
    {
        MakeFrameForTheFolder();
        Frame->UpdateActions();
        Frame->fraCollectionViewer1->UpdateActions();
        Frame->UpdateActions();
        ASSERT_TRUE(Frame->actAddFolder->isEnabled());
        Frame->actAddFolder->trigger();
        ASSERT_EQ(Batch()->Collection()->TotalImages(), 7);
        // The import names the text posing as a JPEG once; the run's messages are counted from here.
        ASSERT_EQ(Dialogs->Requests.size(), 1U);
        EXPECT_EQ(Dialogs->Requests.back().Message,
                  "These files could not be read: they are damaged, or not pictures of the kind their names say. They "
                  "show a red cross.\n\n" + Source + "/img2.jpg");
        Dialogs->Requests.clear();
        // The user opens the new sub-collection: the viewer shows it sorted by file name.
        ASSERT_EQ(Batch()->Collection()->SubFolders()->Count(), 1);
        TImageCollection* camera = Batch()->Collection()->SubFolders()->Items(0);
        Frame->OpenCollection(camera);
        ASSERT_EQ(Frame->fraCollectionViewer1->CurrentCollection, camera);
        // ... and sorts it by file name, ascending.
        for (int i = 0; i < 2 && QFileInfo(camera->Items()->Items(0)->FileName).fileName() != "img1.jpg"; ++i)
            Frame->fraCollectionViewer1->SortImagesBy(csFileName);
        ASSERT_EQ(QFileInfo(camera->Items()->Items(1)->FileName).fileName(), "img2.jpg");

        Editors.Resize = [](TResizeSettings& s) {
            s.Proportional = true;
            s.Width = 32;
            s.Height = 24;
        };
        Editors.Save = [](TSaveSettings& s) {
            s.SetFileName(QString());
            s.OutputFormat = QStringLiteral(".JPG");
            s.JPGKeepExif = true;
            s.AllowOverwrite = true;
        };
        SelectEffect(efResize);
        SelectEffect(efSave);
        ASSERT_EQ(Steps(), (QList<TEffect>{efResize, efSave}));
        EXPECT_EQ(Editors.Asked, (QStringList{"resize", "rename", "save"}));

        QDir().mkpath(Output);
        Files.Choose(Output);
        Frame->pbSelectDir->click();
        ASSERT_EQ(Frame->dfOutputFolder->text(), Output);
        Frame->UpdateActions();
        ASSERT_TRUE(Frame->actApply->isEnabled());
    }

    // Every file below the folder, by file name.
    static QMap<QString, QString> Written(const QString& Folder)
    {
        QMap<QString, QString> files;
        QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            files.insert(QFileInfo(file).fileName(), file);
        }
        return files;
    }

    // Records the progress dialog's text at each image's start and the effect panel at each step's start.
    void Record(std::function<void(int Image)> AfterImage = {})
    {
        if (!FHost) {
            FHost = std::make_unique<TRecordingFrameHost>(*Frame);
            EXPECT_EQ(Batch()->SetHost(FHost.get()), Frame.get());
        }
        FHost->AfterImage = [this, AfterImage](TImageItem&) {
            ProgressTexts << Frame->ProgressDialog()->ProgressText();
            FileTexts << Frame->pnlFile->text();
            if (AfterImage) AfterImage(int(ProgressTexts.size()));
        };
        FHost->AfterStep = [this](TEffectObject&) {
            EffectTexts << Frame->pnlEffect->text();
            if (AfterStep) AfterStep();
        };
    }
    // Whether the frame answered Cancel in the last run recorded.
    bool CancelAnswered() const { return FHost && FHost->Canceled; }

    void TearDown() override
    {
        if (Frame && FHost) Batch()->SetHost(Frame.get());
        BatchFrameTest::TearDown();
    }

    QString Source;
    QStringList ProgressTexts, FileTexts, EffectTexts;
    std::function<void()> AfterStep;

private:
    // Stands between the run and the frame, its host: every call goes on to the frame, then is recorded.
    class TRecordingFrameHost final : public IBatchHost {
    public:
        explicit TRecordingFrameHost(IBatchHost& Frame) : F(Frame) {}
        std::function<void(TImageItem&)> AfterImage;
        std::function<void(TEffectObject&)> AfterStep;
        bool Canceled = false;
        void RunStarted() override
        {
            Canceled = false;
            F.RunStarted();
        }
        void Progress(int Position, int Count, const QString& Text) override { F.Progress(Position, Count, Text); }
        void ImageStarted(TImageItem& Source) override
        {
            F.ImageStarted(Source);
            if (AfterImage) AfterImage(Source);
        }
        void StepStarted(TEffectObject& Step) override
        {
            F.StepStarted(Step);
            if (AfterStep) AfterStep(Step);
        }
        bool CancelRequested() override
        {
            const bool cancel = F.CancelRequested();
            Canceled = Canceled || cancel;
            return cancel;
        }
        bool AgreeToScript(const TCarriedScript& Script) override { return F.AgreeToScript(Script); }
        void Inform(const QString& Message) override { F.Inform(Message); }
        void RunEnded() override { F.RunEnded(); }

    private:
        IBatchHost& F;
    };
    std::unique_ptr<TRecordingFrameHost> FHost;
};

}  // namespace

TEST_F(BatchRunFrame, AFolderRunsToHalfSizeWithItsExifAndTheBrokenFileInTheSavedLog)
{
    const QString output = Scratch.filePath(QStringLiteral("out"));
    DesignBatch(output);
    Record();
    const QString log = Scratch.filePath(QStringLiteral("errors.txt"));
    Dialogs->Press(mbYes);    // run for all 7 images
    Dialogs->PressEnter();    // finished with errors, and the error lines
    Dialogs->Press(mbYes);    // save the log
    Dialogs->PressEnter();    // the log is saved
    Files.Choose(log);
    Frame->actApply->trigger();

    ASSERT_EQ(Messages().size(), 4) << Messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(Messages()[0], "Are you sure to run this batch for all 7 images?");
    // The end of the run names the failed image with its error line: file name with its folder, ": ", the
    // message, " (", the help context, ")".
    const QStringList said = Messages()[1].split(QLatin1Char('\n'));
    ASSERT_EQ(said.size(), 3) << Messages()[1].toStdString();
    EXPECT_EQ(said[0], "Batch process finished with errors.");
    EXPECT_EQ(said[1], "");
    EXPECT_TRUE(said[2].startsWith(Source + QStringLiteral("/img2.jpg: "))) << said[2].toStdString();
    EXPECT_TRUE(said[2].endsWith(QStringLiteral(" (0)"))) << said[2].toStdString();
    EXPECT_EQ(Messages()[2], "There were errors reported. Would you like to save the error log to file?");
    EXPECT_EQ(Messages()[3], "The error log is saved to " + log + ".");
    // The first log's dialog starts in the home folder, not in the photos' or the program's folder.
    ASSERT_FALSE(Files.Requests.empty());
    EXPECT_EQ(Files.Requests.back().InitialDir, QDir::homePath());

    // Percentages rounded: the third of seven is 43.
    ASSERT_EQ(ProgressTexts.size(), 7);
    EXPECT_EQ(ProgressTexts[2], "img3.jpg (43%)");
    EXPECT_EQ(FileTexts[2], "img3.jpg (43%)");
    EXPECT_EQ(ProgressTexts[6], "img7.jpg (100%)");
    EXPECT_TRUE(EffectTexts.contains(EffectNames[efResize]));
    EXPECT_TRUE(EffectTexts.contains(EffectNames[efSave]));
    // The status strip is emptied after the run, the progress dialog hidden.
    EXPECT_TRUE(Frame->pnlFile->text().isEmpty());
    EXPECT_TRUE(Frame->pnlEffect->text().isEmpty());
    EXPECT_EQ(Frame->pbProgress->value(), 0);
    EXPECT_FALSE(Frame->ProgressDialog()->isVisible());

    const QMap<QString, QString> written = Written(output);
    EXPECT_EQ(written.keys(), (QStringList{"img1.jpg", "img3.jpg", "img4.jpg", "img5.jpg", "img6.jpg", "img7.jpg"}));
    for (const QString& file : written) {
        EXPECT_EQ(RunTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %w %h"), file}),
                  "JPEG 32 24")
            << file.toStdString();
        EXPECT_EQ(TagOf(file, QStringLiteral("Model")), "Cam 7") << file.toStdString();
        EXPECT_EQ(TagOf(file, QStringLiteral("DateTimeOriginal")), "2021:05:06 07:08:09") << file.toStdString();
    }
    // The sources are untouched.
    EXPECT_EQ(JpegSize(ReadBytes(Source + QStringLiteral("/img1.jpg"))), QSize(64, 48));

    // The saved log: UTF-8, one error a line, naming the broken file only.
    const QStringList lines = QString::fromUtf8(ReadBytes(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString() << "\n" << EffectTexts.join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("img2.jpg"))) << lines[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(log + QStringLiteral(".tmp")));

    // A second run, the user's Cancel pressed while image 3 runs: image 3 is finished, no other image starts;
    // the log is offered and shown.
    const QString second = Scratch.filePath(QStringLiteral("out2"));
    QDir().mkpath(second);
    Frame->dfOutputFolder->setText(second);
    ProgressTexts.clear();
    FileTexts.clear();
    EffectTexts.clear();
    Record([this](int Image) {
        if (Image == 3) Frame->ProgressDialog()->SetCancel(true);  // the user's Cancel while image 3 runs
    });
    Dialogs->Requests.clear();
    Dialogs->Press(mbYes);  // run
    Dialogs->PressEnter();  // canceled, and the error lines
    Dialogs->Press(mbYes);  // save the log: the dialog is cancelled
    Files.Cancel();
    Frame->actApply->trigger();
    ASSERT_EQ(Messages().size(), 3) << Messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(Messages()[1].startsWith("Batch process canceled.\n\n" + Source + "/img2.jpg: ")) << Messages()[1].toStdString();
    EXPECT_EQ(Messages()[2], "There were errors reported. Would you like to save the error log to file?");
    // The next log's dialog starts in the folder the last log went to.
    EXPECT_EQ(Files.Requests.back().InitialDir, Scratch.path());
    EXPECT_TRUE(CancelAnswered());
    // Image 3 was the last reported (43%); nothing after it.
    EXPECT_EQ(FileTexts.size(), 3);
    EXPECT_EQ(FileTexts.value(2), "img3.jpg (43%)");
    EXPECT_EQ(Written(second).keys(), (QStringList{"img1.jpg", "img3.jpg"}));
    EXPECT_EQ(EffectTexts.size(), 4);  // the two steps of images 1 and 3 (the broken one fails at its load)
}

// While image 3 runs the user deletes it in the viewer, presses Run Batch and New Batch, turns the wheel and
// closes the window: the run's progress dialog takes the input, nothing else does; the run ends with its own
// results and the batch is whole.
TEST_F(BatchRunFrame, InputDuringARunIsRefusedAndTheRunEndsWithItsOwnResults)
{
    const QString output = Scratch.filePath(QStringLiteral("out"));
    DesignBatch(output);
    Frame->show();
    Frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame.get()));
    TfraCollectionViewer* viewer = Frame->fraCollectionViewer1;
    int deleteAsked = 0;
    viewer->ExecDeleteImage = [&](TdlgDeleteImage*) {
        ++deleteAsked;
        return int(QDialog::Accepted);
    };
    bool closeRefused = false, progressDialogOpen = false;
    Record([&](int Image) {
        if (Image != 3) return;
        TImageCollection* shown = viewer->CurrentCollection;
        TImageItem* inWork = shown->FindFile(Source + QStringLiteral("/img3.jpg"));
        ASSERT_NE(inWork, nullptr);
        inWork->SetMarked(true);
        viewer->SyncSelection();
        viewer->ActiveView()->setFocus();
        QTest::keyClick(viewer->ActiveView(), Qt::Key_Delete);
        QTest::mouseClick(Frame->ToolBar1->widgetForAction(Frame->actApply), Qt::LeftButton);
        QTest::mouseClick(Frame->ToolBar1->widgetForAction(Frame->actNewBatch), Qt::LeftButton);
        QTest::keyClick(Frame.get(), Qt::Key_N, Qt::ControlModifier);
        QCoreApplication::processEvents();
        closeRefused = !Frame->CloseQuery();
        // The progress dialog's own Cancel still asks (answered No).
        QTest::mouseClick(Frame->ProgressDialog()->pbCancel, Qt::LeftButton);
        progressDialogOpen = Messages().contains(QStringLiteral("Are you sure you want to cancel?"));
    });
    Dialogs->Press(mbYes);    // run for all 7 images
    Dialogs->Press(mbNo);     // do not cancel
    Dialogs->PressEnter();    // finished with errors, and the error lines
    Dialogs->Press(mbNo);     // the log is not saved
    Frame->actApply->trigger();

    EXPECT_EQ(deleteAsked, 0);
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(progressDialogOpen);
    EXPECT_EQ(Messages(), (QStringList{"Are you sure to run this batch for all 7 images?", "Are you sure you want to cancel?",
                                       Messages().value(2),
                                       "There were errors reported. Would you like to save the error log to file?"}));
    EXPECT_TRUE(Messages().value(2).startsWith("Batch process finished with errors.\n\n")) << Messages().value(2).toStdString();
    EXPECT_EQ(Batch()->Collection()->TotalImages(), 7);
    EXPECT_FALSE(CancelAnswered());
    const QMap<QString, QString> written = Written(output);
    EXPECT_EQ(written.keys(), (QStringList{"img1.jpg", "img3.jpg", "img4.jpg", "img5.jpg", "img6.jpg", "img7.jpg"}));
    for (const QString& file : written) EXPECT_EQ(JpegSize(ReadBytes(file)), QSize(32, 24)) << file.toStdString();
    // After the run the windows take input again.
    EXPECT_FALSE(Frame->Running());
    EXPECT_FALSE(TInputGate::Active());
}

// Esc pressed in the main window while image 3 runs is the progress dialog's Esc: the run asks whether to
// cancel; Yes finishes image 3 and starts no other.
TEST_F(BatchRunFrame, EscInAnotherWindowAsksAndCancelsAfterTheImageInWork)
{
    const QString output = Scratch.filePath(QStringLiteral("out"));
    DesignBatch(output);
    Frame->show();
    Frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Frame.get()));
    Record([this](int Image) {
        if (Image == 3) QTest::keyClick(Frame->fraCollectionViewer1->ActiveView(), Qt::Key_Escape);
    });
    Dialogs->Press(mbYes);  // run for all 7 images
    Dialogs->Press(mbYes);  // cancel
    Dialogs->PressEnter();  // canceled, and the error lines
    Dialogs->Press(mbNo);   // do not save the log
    Frame->actApply->trigger();
    ASSERT_EQ(Messages().size(), 4) << Messages().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(Messages()[1], "Are you sure you want to cancel?");
    EXPECT_TRUE(Messages()[2].startsWith("Batch process canceled.\n\n")) << Messages()[2].toStdString();
    EXPECT_TRUE(Messages()[2].contains(QStringLiteral("img2.jpg"))) << Messages()[2].toStdString();
    EXPECT_TRUE(CancelAnswered());
    EXPECT_EQ(FileTexts.size(), 3);
    EXPECT_EQ(Written(output).keys(), (QStringList{"img1.jpg", "img3.jpg"}));
}

// The run puts each image's work copy into the collection while it works on it: the list still shows the
// images it showed before the run, each once, at every step.
TEST_F(BatchRunFrame, TheListShowsEachImageOnceWhileARunWorksOnIt)
{
    DesignBatch(Scratch.filePath(QStringLiteral("out")));
    TfraCollectionViewer* viewer = Frame->fraCollectionViewer1;
    const auto listed = [viewer] {
        QStringList names;
        for (int i = 0; i < viewer->ListModel->rowCount(QModelIndex()); ++i)
            if (auto* image = dynamic_cast<TImageItem*>(viewer->ObjectAtIndex(i))) names << QFileInfo(image->FileName).fileName();
        return names;
    };
    const QStringList before = listed();
    ASSERT_EQ(before.size(), 7);
    Record();
    QList<QStringList> during;
    AfterStep = [&during, &listed] { during << listed(); };
    Dialogs->Press(mbYes);    // run for all 7 images
    Dialogs->PressEnter();    // finished with errors, and the error lines
    Dialogs->Press(mbNo);     // the log is not saved
    TImageCollection* shown = viewer->CurrentCollection;
    Frame->actApply->trigger();
    ASSERT_FALSE(during.isEmpty());
    for (const QStringList& rows : during) EXPECT_EQ(rows.join(QLatin1Char(',')), before.join(QLatin1Char(',')));
    // After the run the viewer still shows the collection the user looked at, with the same rows: a double
    // click afterwards opens the photo under the pointer.
    EXPECT_EQ(viewer->CurrentCollection, shown);
    EXPECT_EQ(listed().join(QLatin1Char(',')), before.join(QLatin1Char(',')));
}

// The frame's commands follow each change as it is made, with no event processed in between: Add Folder and
// Select enable Run Batch, removing the last step disables it; while the run goes on Run Batch, New, Open, Add
// Images and Add Folder are off, and on again once it ended.
TEST_F(BatchRunFrame, TheCommandsFollowTheDesignAndTheRunAsTheyChange)
{
    MakeFrameForTheFolder();
    EXPECT_FALSE(Frame->actApply->isEnabled());
    ASSERT_TRUE(Frame->actAddFolder->isEnabled());
    Frame->actAddFolder->trigger();
    ASSERT_EQ(Batch()->Collection()->TotalImages(), 7);
    EXPECT_FALSE(Frame->actApply->isEnabled());  // no step yet
    SelectEffect(efNegative);
    ASSERT_EQ(Steps(), QList<TEffect>{efNegative});
    EXPECT_TRUE(Frame->actApply->isEnabled());
    Selector()->SelectRow(Selector()->lvSelected, 0);
    Dialogs->Press(mbYes);  // remove the step
    Selector()->actDeleteEffect->trigger();
    ASSERT_TRUE(Steps().isEmpty());
    EXPECT_FALSE(Frame->actApply->isEnabled());
    SelectEffect(efNegative);
    EXPECT_TRUE(Frame->actApply->isEnabled());

    Frame->dfOutputFolder->setText(Scratch.filePath(QStringLiteral("out")));
    QList<bool> during;
    Record([&](int) {
        for (QAction* a : {Frame->actApply, Frame->actNewBatch, Frame->actOpenBatch, Frame->actAddImages, Frame->actAddFolder})
            during << a->isEnabled();
    });
    Dialogs->Requests.clear();
    Dialogs->Press(mbYes);    // run for all 7 images
    Dialogs->PressEnter();    // finished with errors
    Dialogs->Press(mbNo);     // show the log
    Dialogs->PressEnter();    // the log
    Frame->actApply->trigger();
    ASSERT_EQ(during.size(), 7 * 5);
    EXPECT_FALSE(during.contains(true));
    for (QAction* a : {Frame->actApply, Frame->actNewBatch, Frame->actOpenBatch, Frame->actAddImages, Frame->actAddFolder})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(BatchRunFrame, AnOutputFolderBlockedByAFileShowsOnlyTheBatchsMessage)
{
    const QString output = Scratch.filePath(QStringLiteral("out"));
    DesignBatch(output);
    const QString blocked = Scratch.filePath(QStringLiteral("blocker/out"));
    WriteBytes(Scratch.filePath(QStringLiteral("blocker")), QByteArray("a file"));
    Frame->dfOutputFolder->setText(blocked);
    Dialogs->Press(mbYes);
    Dialogs->PressEnter();
    Frame->actApply->trigger();
    EXPECT_EQ(Messages(), (QStringList{"Are you sure to run this batch for all 7 images?",
                                       "Can not create output folder " + blocked}));
    EXPECT_EQ(Batch()->OutputFolder, blocked);
    EXPECT_FALSE(Frame->ProgressDialog()->isVisible());
}

TEST_F(BatchRunFrame, WithoutOutputFolderTheSecondQuestionDecides)
{
    const QString output = Scratch.filePath(QStringLiteral("out"));
    DesignBatch(output);
    Frame->pbDeleteOutputFolder->click();
    EXPECT_TRUE(Batch()->OutputFolder.isEmpty());
    Frame->cbStoreAsVersion->setChecked(false);
    const QByteArray before = ReadBytes(Source + QStringLiteral("/img1.jpg"));
    // No to the first question: nothing taken, nothing asked after it.
    Dialogs->Press(mbNo);
    Frame->actApply->trigger();
    EXPECT_EQ(Messages().size(), 1);
    // Yes, then No to the in-place question: nothing runs.
    Dialogs->Requests.clear();
    Dialogs->Press(mbYes);
    Dialogs->Press(mbNo);
    Frame->actApply->trigger();
    EXPECT_EQ(Messages(), (QStringList{"Are you sure to run this batch for all 7 images?",
                                       "There is no output folder specified. This means that the effects will be "
                                       "applied to the originals. Are you sure to continue?"}));
    EXPECT_EQ(ReadBytes(Source + QStringLiteral("/img1.jpg")), before);
    EXPECT_TRUE(Written(output).isEmpty());
}

TEST_F(BatchFrameTest, ALongErrorLogShowsInTheScrollingPartOfTheBox)
{
    MakeFrame();
    const QString folder = Scratch.filePath(QStringLiteral("texts"));
    QDir().mkpath(folder);
    for (int i = 1; i <= 21; ++i)
        AddRecord(Batch()->Collection(), WriteBytes(folder + QStringLiteral("/t%1.jpg").arg(i, 2, 10, QLatin1Char('0')), "text"));
    Batch()->Effects()->Add()->SetEffect(efNegative);
    Frame->dfOutputFolder->setText(Scratch.filePath(QStringLiteral("out")));
    Frame->UpdateActions();
    Dialogs->Press(mbYes);  // run
    Dialogs->PressEnter();  // finished with errors, and the error lines
    Dialogs->Press(mbNo);   // the log is not saved
    Frame->actApply->trigger();
    ASSERT_EQ(Dialogs->Requests.size(), 3u);
    const TMessageDialogRequest& shown = Dialogs->Requests[1];
    const QStringList all = shown.DetailedText.split(QLatin1Char('\n'));
    ASSERT_EQ(all.size(), 21);
    EXPECT_TRUE(all[20].contains(QStringLiteral("t21.jpg")));
    const QStringList head = shown.Message.split(QLatin1Char('\n'));
    ASSERT_EQ(head.size(), 23);  // the outcome, a blank line, the first 20 lines and "..."
    EXPECT_EQ(head[0], "Batch process finished with errors.");
    EXPECT_EQ(head.last(), "...");
    EXPECT_EQ(head.mid(2, 20), all.mid(0, 20));
}

}  // namespace brs::test
