// The batch design frame: Run Batch's enabling, the viewer height and its clamps, the output-folder controls,
// batch files saved and opened, the unsaved-changes question of New, Open and closing, and the dialog host.
#include "BatchTestSupport.h"

#include "catalog/testing/uCatalogStandIn.h"
#include "shell/dialogBatchProcessor.h"
#include "testing/NoPermissionOverride.h"

#include <QSplitter>

namespace brs::test {

namespace {

class BatchFrame : public BatchFrameTest {
protected:
    // A changed batch: two steps, two images (one in a sub-collection) and an output folder.
    void Design(bool SaveImages)
    {
        MakeFrame();
        Batch()->Effects()->Add()->SetEffect(efSharpen);
        TEffectObject* resize = Batch()->Effects()->Add();
        resize->SetEffect(efResize);
        resize->ResizeSettings()->Width = 321;
        AddPicture(Batch()->Collection(), QStringLiteral("top.jpg"));
        TImageCollection* sub = Batch()->Collection()->SubFolders()->Add();
        sub->CollectionName = QStringLiteral("trip");
        AddPicture(sub, QStringLiteral("trip.jpg"));
        Frame->Initialize();
        Frame->dfOutputFolder->setText(Scratch.filePath(QStringLiteral("results")));
        Frame->cbSaveImages->setChecked(SaveImages);
        Batch()->SetModified(true);
    }
    QString BatchFile(const QString& Name) const { return Scratch.filePath(Name); }
};

}  // namespace

TEST_F(BatchFrame, RunBatchNeedsImagesAndEffects)
{
    const struct {
        const char* Case;
        bool TopImage, SubImage, Effect, Enabled;
    } cases[] = {
        {"nothing", false, false, false, false},
        {"images only", true, false, false, false},
        {"effects only", false, false, true, false},
        {"images in a sub-collection only", false, true, true, true},
        {"both", true, false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        MakeFrame();
        if (c.TopImage) AddPicture(Batch()->Collection(), QStringLiteral("a.jpg"));
        if (c.SubImage) AddPicture(Batch()->Collection()->SubFolders()->Add(), QStringLiteral("b.jpg"));
        if (c.Effect) Batch()->Effects()->Add()->SetEffect(efNegative);
        Frame->UpdateActions();
        EXPECT_EQ(Frame->actApply->isEnabled(), c.Enabled);
    }
}

TEST_F(BatchFrame, ViewerHeightIsClamped)
{
    // At least 25, then at most the client height less the top panels and 10.
    const struct {
        int Wanted, Client, Panels, Result;
    } limits[] = {
        {5, 600, 70, 25}, {300, 600, 70, 300}, {900, 600, 70, 520}, {25, 600, 70, 25}, {521, 600, 70, 520},
        {40, 80, 60, 10},  // too small for both: the upper limit wins
    };
    for (const auto& l : limits)
        EXPECT_EQ(ClampCollectionHeight(l.Wanted, l.Client, l.Panels), l.Result) << l.Wanted << " in " << l.Client;

    // Stored values, read at each resize under the owner's name.
    MakeFrame();
    Frame->show();
    QApplication::processEvents();
    const QString key = QStringLiteral("CollHeightfrmTest");
    EXPECT_EQ(Frame->CollHeightKey(), key);
    const int top = Frame->Panel3->height() + Frame->CoolBar1->height();
    const int most = Frame->contentsRect().height() - top - 10;
    const struct {
        const char* Case;
        Variant Stored;
        int Result;  // -1: the height before
    } stored[] = {
        {"small", 3, 25},
        {"fits", 200, 200},
        {"too high", 5000, most},
        {"no number", QStringLiteral("tall"), -1},
    };
    for (const auto& s : stored) {
        SCOPED_TRACE(s.Case);
        WriteToRegistry(QStringLiteral("Batch"), key, s.Stored);
        const int before = Frame->CollectionHeight();
        Frame->FrameResize();
        QApplication::processEvents();
        if (s.Result == most)  // as high as the effect list below it lets the splitter go
            EXPECT_TRUE(Frame->CollectionHeight() > 200 && Frame->CollectionHeight() <= most) << Frame->CollectionHeight();
        else
            EXPECT_EQ(Frame->CollectionHeight(), s.Result < 0 ? before : s.Result);
    }
    // Written when the frame goes.
    WriteToRegistry(QStringLiteral("Batch"), key, 180);
    Frame->FrameResize();
    const int shown = Frame->CollectionHeight();
    Frame.reset();
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Batch"), key, 0).ToInt(), shown);
}

TEST_F(BatchFrame, OutputFolderControls)
{
    MakeFrame();
    const QString missing = Scratch.filePath(QStringLiteral("nowhere"));
    // Typing sets the batch's folder at once; leaving with a missing folder says so and keeps the text.
    Frame->dfOutputFolder->setText(missing);
    EXPECT_EQ(Batch()->OutputFolder, missing);
    Frame->dfOutputFolderExit();
    EXPECT_EQ(Messages(), QStringList{"Output folder \"" + missing + "\" does not exist. Please select an existing folder."});
    EXPECT_EQ(Frame->dfOutputFolder->text(), missing);
    EXPECT_EQ(Batch()->OutputFolder, missing);
    // An existing folder, or only blanks: nothing said.
    for (const QString& text : {Scratch.path(), QStringLiteral("   ")}) {
        Dialogs->Requests.clear();
        Frame->dfOutputFolder->setText(text);
        Frame->dfOutputFolderExit();
        EXPECT_TRUE(Messages().isEmpty()) << text.toStdString();
    }
    // The chooser starts at the batch's folder; cancelled, the text stays.
    Files.Cancel();
    Frame->pbSelectDir->click();
    ASSERT_EQ(Files.FolderRequests.size(), 1u);
    EXPECT_EQ(Files.FolderRequests[0].Caption, "Select Folder");
    EXPECT_EQ(Files.FolderRequests[0].Question, "Select the folder where the output files should be stored...");
    EXPECT_TRUE(Files.FolderRequests[0].AllowCreate);
    EXPECT_EQ(Frame->dfOutputFolder->text(), "   ");
    // The delete button empties the field and the batch's folder; nothing on disk is touched.
    Frame->dfOutputFolder->setText(Scratch.path());
    Frame->pbDeleteOutputFolder->click();
    EXPECT_TRUE(Frame->dfOutputFolder->text().isEmpty());
    EXPECT_TRUE(Batch()->OutputFolder.isEmpty());
    EXPECT_TRUE(QFileInfo(Scratch.path()).isDir());
    // The two boxes.
    Frame->cbSaveImages->setChecked(true);
    EXPECT_TRUE(Batch()->SaveImages);
    Frame->cbStoreAsVersion->setChecked(true);
    EXPECT_TRUE(Batch()->StoreResultsAsVersion);
}

TEST_F(BatchFrame, BatchFilesSaveAndOpenEqual)
{
    for (bool saveImages : {true, false}) {
        SCOPED_TRACE(saveImages ? "with images" : "without images");
        Dialogs->Requests.clear();
        Design(saveImages);
        const QString file = BatchFile(saveImages ? "with.vskbatch" : "without.vskbatch");
        const QString output = Batch()->OutputFolder;
        Files.Choose(file);
        ASSERT_TRUE(Frame->actSaveBatchAsExecute());
        EXPECT_EQ(Messages(), QStringList{"Batch file is saved as " + file});
        EXPECT_EQ(Files.Requests.back().Title, "Save Batch File");
        EXPECT_EQ(Files.Requests.back().DefaultExt, "vskbatch");
        EXPECT_EQ(Files.Requests.back().Filter, "Batch Files (*.vskbatch)|*.vskbatch|All files (*.*)|*.*");
        EXPECT_FALSE(Batch()->Modified());

        // Opened again over the saved batch (nothing to ask): a file without images brings the batch's own back.
        Batch()->Effects()->Clear();
        Batch()->OutputFolder.clear();
        Batch()->SaveImages = !saveImages;
        Batch()->SetModified(false);
        Files.Choose(file);
        ASSERT_TRUE(Frame->actOpenBatchExecute());
        EXPECT_EQ(Files.Requests.back().Title, "Open Batch File");
        EXPECT_EQ(Steps(), (QList<TEffect>{efSharpen, efResize}));
        EXPECT_EQ(Batch()->Effects()->Items(1)->ResizeSettings()->Width, 321);
        EXPECT_EQ(Batch()->OutputFolder, output);
        EXPECT_EQ(Frame->dfOutputFolder->text(), output);
        EXPECT_EQ(Batch()->SaveImages, saveImages);
        EXPECT_EQ(Frame->cbSaveImages->isChecked(), saveImages);
        EXPECT_EQ(Batch()->Collection()->TotalImages(), 2);

        // In a frame of its own, the file shows whether it carries the images.
        TfraBatchProcessor other;
        other.Initialize();
        Files.Choose(file);
        ASSERT_TRUE(other.actOpenBatchExecute());
        EXPECT_EQ(other.Batch()->Collection()->TotalImages(), saveImages ? 2 : 0);
        EXPECT_EQ(other.Batch()->Effects()->Count(), 2);
        Frame.reset();
    }
}

TEST_F(BatchFrame, SaveBatchRemembersTheFolderOnlyAfterASave)
{
    Design(false);
    WriteToRegistry(QStringLiteral("Batch"), QStringLiteral("LastPath"), QStringLiteral("/before"));
    // No file name: the save dialog; cancelled, nothing written or said.
    Files.Cancel();
    EXPECT_FALSE(Frame->actSaveBatchExecute());
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Batch"), QStringLiteral("LastPath"), QString()).ToString(), "/before");
    const QString folder = Scratch.filePath(QStringLiteral("designs"));
    QDir().mkpath(folder);
    Files.Choose(folder + QStringLiteral("/mine"));
    ASSERT_TRUE(Frame->actSaveBatchExecute());
    EXPECT_EQ(Frame->ModelEngine1()->FileName(), folder + QStringLiteral("/mine.vskbatch"));
    EXPECT_EQ(ReadFromRegistry(QStringLiteral("Batch"), QStringLiteral("LastPath"), QString()).ToString(), folder);
    // The open dialog starts there.
    Files.Cancel();
    Frame->actOpenBatchExecute();
    EXPECT_EQ(Files.Requests.back().InitialDir, folder);
}

TEST_F(BatchFrame, BatchFileDialogsStartInTheHomeFolderThenInTheLastOneUsed)
{
    Design(false);
    DeleteFromRegistry(QStringLiteral("Batch"), QStringLiteral("LastPath"));
    const QString home = QDir::homePath();
    // Nothing saved or opened yet: each dialog starts in the home folder.
    Files.Cancel();
    EXPECT_FALSE(Frame->actSaveBatchAsExecute());
    Files.Cancel();
    EXPECT_FALSE(Frame->actSaveBatchExecute());
    Files.Cancel();
    EXPECT_FALSE(Frame->actOpenBatchExecute());
    ASSERT_EQ(Files.Requests.size(), 3u);
    for (const auto& request : Files.Requests) EXPECT_EQ(request.InitialDir, home) << request.Title.toStdString();

    // Saved with Save Batch As into one folder: the next dialogs start there; opened from another: there.
    const QString saved = Scratch.filePath(QStringLiteral("saved")), opened = Scratch.filePath(QStringLiteral("opened"));
    QDir().mkpath(saved);
    QDir().mkpath(opened);
    Files.Choose(saved + QStringLiteral("/one"));
    ASSERT_TRUE(Frame->actSaveBatchAsExecute());
    ASSERT_TRUE(QFile::copy(saved + QStringLiteral("/one.vskbatch"), opened + QStringLiteral("/two.vskbatch")));
    Files.Choose(opened + QStringLiteral("/two.vskbatch"));
    ASSERT_TRUE(Frame->actOpenBatchExecute());
    EXPECT_EQ(Files.Requests[4].InitialDir, saved) << "the open dialog after Save Batch As";
    Files.Cancel();
    EXPECT_FALSE(Frame->actSaveBatchAsExecute());
    EXPECT_EQ(Files.Requests[5].InitialDir, opened) << "the save dialog after Open Batch";

    // A remembered folder that has gone: the home folder again.
    WriteToRegistry(QStringLiteral("Batch"), QStringLiteral("LastPath"), Scratch.filePath(QStringLiteral("gone")));
    Files.Cancel();
    Frame->actOpenBatchExecute();
    EXPECT_EQ(Files.Requests.back().InitialDir, home);
}

TEST_F(BatchFrame, ADamagedBatchFileGivesTheLoadErrorAndTheFrameGoesOn)
{
    MakeFrame();
    const QString file = WriteBytes(BatchFile("broken.vskbatch"), QByteArray("TPF0\x01\x02 not a batch at all"));
    Files.Choose(file);
    EXPECT_FALSE(Frame->actOpenBatchExecute());
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].contains(QStringLiteral("broken.vskbatch"))) << Messages()[0].toStdString();
    EXPECT_EQ(ReadBytes(file), QByteArray("TPF0\x01\x02 not a batch at all"));
    // The frame still works.
    SelectEffect(efNegative);
    EXPECT_EQ(Steps(), QList<TEffect>{efNegative});
}

TEST_F(BatchFrame, UnsavedChangesAreNeverLostWithoutAnAnswer)
{
    const QString question = QStringLiteral("There are still unsaved changes in the current batch. Save them now?");
    const QString readOnly = Scratch.filePath(QStringLiteral("locked"));
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    enum TSetup { NoChanges, Changed, ChangedWithFile };
    const struct {
        const char* Case;
        TSetup Setup;
        std::function<void(BatchFrame*)> Answer;
        bool Closes;
        bool Kept;       // the batch still holds its steps
        int Questions;   // times the question was asked
    } cases[] = {
        {"no changes", NoChanges, [](BatchFrame*) {}, true, false, 0},
        {"no", Changed, [](BatchFrame* t) { t->Dialogs->Press(mbNo); }, true, false, 1},
        {"yes with a file name", ChangedWithFile, [](BatchFrame* t) { t->Dialogs->Press(mbYes); t->Dialogs->PressEnter(); }, true, false, 1},
        {"yes, save dialog cancelled", Changed, [](BatchFrame* t) { t->Dialogs->Press(mbYes); t->Files.Cancel(); }, false, true, 1},
        {"cancel", Changed, [](BatchFrame* t) { t->Dialogs->Press(mbCancel); }, false, true, 1},
        {"yes into a read-only folder", Changed,
         [readOnly](BatchFrame* t) {
             t->Dialogs->Press(mbYes);
             t->Files.Choose(readOnly + QStringLiteral("/x.vskbatch"));
             t->Dialogs->PressEnter();  // the save error
         },
         false, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        Dialogs->Requests.clear();
        Design(false);
        const QString named = BatchFile("named.vskbatch");
        if (c.Setup == ChangedWithFile) {
            Files.Choose(named);
            ASSERT_TRUE(Frame->actSaveBatchAsExecute());
            Dialogs->Requests.clear();
            Batch()->Effects()->Add()->SetEffect(efEmboss);
            Batch()->SetModified(true);
        }
        if (c.Setup == NoChanges) Batch()->SetModified(false);
        c.Answer(this);
        bool closes = false;
        {
            const TNoPermissionOverride asAnyUser;
            closes = Frame->CloseQuery();
        }
        EXPECT_EQ(closes, c.Closes);
        EXPECT_EQ(int(Messages().count(question)), c.Questions) << Messages().join(QStringLiteral(" | ")).toStdString();
        if (c.Setup == NoChanges) EXPECT_EQ(Steps().size(), 2);  // nothing asked, nothing reset
        else EXPECT_EQ(!Steps().isEmpty(), c.Kept);
        if (c.Kept) EXPECT_TRUE(Batch()->Modified());
        if (c.Setup == ChangedWithFile) {
            TfraBatchProcessor check;
            Files.Choose(named);
            ASSERT_TRUE(check.actOpenBatchExecute());
            EXPECT_EQ(check.Batch()->Effects()->Count(), 3);  // saved with the step added
        }
        Frame.reset();
    }
    EXPECT_FALSE(QFileInfo::exists(readOnly + QStringLiteral("/x.vskbatch")));
}

TEST_F(BatchFrame, OpenAsksAfterTheFileWasChosen)
{
    Design(false);
    Files.Choose(BatchFile("saved.vskbatch"));
    ASSERT_TRUE(Frame->actSaveBatchAsExecute());
    Batch()->Effects()->Add()->SetEffect(efEmboss);
    Batch()->SetModified(true);
    Dialogs->Requests.clear();
    // Cancelled at the dialog: nothing asked, nothing lost.
    Files.Cancel();
    EXPECT_FALSE(Frame->actOpenBatchExecute());
    EXPECT_TRUE(Messages().isEmpty());
    EXPECT_EQ(Steps().size(), 3);
    // Chosen: the question, Cancel keeps the batch; No opens the file.
    Files.Choose(BatchFile("saved.vskbatch"));
    Dialogs->Press(mbCancel);
    EXPECT_FALSE(Frame->actOpenBatchExecute());
    EXPECT_EQ(Messages(), QStringList{"There are still unsaved changes in the current batch. Save them now?"});
    EXPECT_EQ(Steps().size(), 3);
    Files.Choose(BatchFile("saved.vskbatch"));
    Dialogs->Press(mbNo);
    EXPECT_TRUE(Frame->actOpenBatchExecute());
    EXPECT_EQ(Steps(), (QList<TEffect>{efSharpen, efResize}));
    // New asks too.
    Batch()->SetModified(true);
    Dialogs->Requests.clear();
    Dialogs->Press(mbCancel);
    EXPECT_FALSE(Frame->actNewBatchExecute());
    EXPECT_EQ(Steps().size(), 2);
    Dialogs->Press(mbNo);
    EXPECT_TRUE(Frame->actNewBatchExecute());
    EXPECT_TRUE(Steps().isEmpty());
    EXPECT_EQ(Frame->fraCollectionViewer1->CurrentCollection, Batch()->Collection());
}

TEST_F(BatchFrame, TheDialogOffersVersionsOnlyWithACatalogue)
{
    for (bool withCatalogue : {false, true}) {
        SCOPED_TRACE(withCatalogue ? "catalogue" : "none");
        TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>(nullptr));
        auto* dialog = NewForm<TdlgBatchProcessor>(nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Batch Processor Script Builder");
        EXPECT_EQ(dialog->fraBatchProcessor1->CollHeightKey(), "CollHeightdlgBatchProcessor");
        if (withCatalogue) dialog->SetCatalog(catalog.get());
        dialog->Initialize();
        EXPECT_EQ(!dialog->fraBatchProcessor1->cbStoreAsVersion->isHidden(), withCatalogue);
        EXPECT_EQ(dialog->GetCollection(), dialog->fraBatchProcessor1->Batch()->Collection());
        // Closing with an unsaved batch asks; Cancel keeps the dialog open.
        dialog->fraBatchProcessor1->Batch()->Effects()->Add()->SetEffect(efNegative);
        dialog->fraBatchProcessor1->Batch()->SetModified(true);
        dialog->show();
        Dialogs->Press(mbCancel);
        dialog->btnClose->click();
        EXPECT_TRUE(dialog->isVisible());
        Dialogs->Press(mbNo);
        dialog->btnClose->click();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), int(QDialog::Accepted));
        delete dialog;
    }
}

}  // namespace brs::test

namespace brs::test {

// With a viewer window installed, Open and a double click in the batch's viewer hand that window the focused
// image (the viewer's request carries the image first).
TEST_F(BatchFrame, OpenAndDoubleClickHandTheInstalledViewerWindowTheFocusedImage)
{
    QList<TImageItem*> opened;
    TOwnedPtr<standin::TStandInCatalog> catalog(NewObject<standin::TStandInCatalog>(nullptr));
    TOwnedPtr<TImageModel> model(NewObject<TImageModel>(nullptr));
    SetOpenImageWindow([&](QWidget* Owner, TImageItem* Image, TCatalog* Catalog, TImageModel* Model) {
        EXPECT_EQ(Owner, Frame.get());
        EXPECT_EQ(Catalog, catalog.get());
        EXPECT_EQ(Model, model.get());
        opened << Image;
    });
    struct TUninstall {
        ~TUninstall() { SetOpenImageWindow({}); }
    } uninstall;
    MakeFrame();
    Frame->SetCatalog(catalog.get());
    Frame->SetModel(model.get());
    AddPicture(Batch()->Collection(), QStringLiteral("a.jpg"));
    TImageItem* second = AddPicture(Batch()->Collection(), QStringLiteral("b.jpg"));
    Frame->Initialize();
    TfraCollectionViewer* viewer = Frame->fraCollectionViewer1;
    ASSERT_EQ(viewer->CurrentCollection, Batch()->Collection());
    viewer->ListView1->selectionModel()->setCurrentIndex(viewer->ListModel->index(1, 0), QItemSelectionModel::NoUpdate);
    viewer->actOpenImageExecute();
    viewer->ListView1DblClick();
    EXPECT_EQ(opened, (QList<TImageItem*>{second, second}));
    Frame.reset();   // before the catalogue and the model it was given
}

}  // namespace brs::test

namespace brs::test {

// Without a viewer window a double click on an image runs Open With, but one on a sub-collection (a folder
// added with Add Folder) still opens it.
TEST_F(BatchFrame, ADoubleClickOpensASubCollectionAlsoWithoutAViewerWindow)
{
    MakeFrame();
    TImageCollection* folder = Batch()->Collection()->SubFolders()->Add();
    folder->CollectionName = QStringLiteral("camera");
    AddPicture(folder, QStringLiteral("a.jpg"));
    Frame->Initialize();
    TfraCollectionViewer* viewer = Frame->fraCollectionViewer1;
    ASSERT_EQ(viewer->CurrentCollection, Batch()->Collection());
    ASSERT_EQ(viewer->ObjectAtIndex(0), folder);
    viewer->ListView1->selectionModel()->setCurrentIndex(viewer->ListModel->index(0, 0), QItemSelectionModel::NoUpdate);
    viewer->UpdateActions();
    viewer->ListView1DblClick();
    EXPECT_EQ(viewer->CurrentCollection, folder);
}

}  // namespace brs::test
