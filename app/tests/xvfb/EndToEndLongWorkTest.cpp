// Long work through the real window: an operation over many files keeps the window alive. Each case starts
// the work as a user does (tool button, key), and while it runs a probe (a 10 ms timer) records the longest
// gap of the event loop, the progress window is expected within half a second naming the work, input meant
// for another window (a click through the window system, keys typed into a field) must be dropped and never
// replayed once the work is over, and Cancel, confirmed, must end the work within a quarter of a second with
// what was done kept consistent.
#include "LongWorkDriver.h"

#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "editors/dialogMemoEdit.h"
#include "foundation/gui/dialogAskOnce.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_ImageItem.h"
#include "scripting/ScriptRunWatch.h"
#include "setup/uPublic.h"
#include "shell/labels/dialogCatalogTree.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/uReader.h"
#include "viewer/annotations/EnAnEdit.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/tests/AnnotatedTiff.h"
#include "viewer/window/formImageViewerFull.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <string>
#include <iostream>
#include <sys/stat.h>

namespace brs::test::e2e {
namespace {

class EndToEndLongWork : public TProgramSuite {
protected:
    void SetUp() override
    {
        TProgramSuite::SetUp();
        if (HasFatalFailure()) return;
        FSavedCatalogDir = CatalogDir;
        CatalogDir = Scratch.filePath(QStringLiteral("catalog"));
        QDir().mkpath(CatalogDir);
    }
    void TearDown() override
    {
        if (Window()->actUseCatalog->isChecked()) Window()->actUseCatalog->trigger();
        CatalogDir = FSavedCatalogDir;
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        if (Frame()->actNewBatch->isEnabled()) Click(Frame()->ToolBar1->widgetForAction(Frame()->actNewBatch));
        QTest::qWait(300);
        Frame()->dfOutputFolder->clear();
    }

    static TfrmBrisval* Window() { return Program->Window.get(); }
    static TfraBatchProcessor* Frame() { return Window()->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }

    static void SwitchCatalogueOn()
    {
        ASSERT_FALSE(Window()->actUseCatalog->isChecked());
        Click(Frame()->ToolBar1->widgetForAction(Window()->actUseCatalog));
        ASSERT_TRUE(Window()->actUseCatalog->isChecked());
        ASSERT_NE(Window()->Catalog(), nullptr);
    }
    static QString CatalogueSql(const QString& Sql)
    {
        return Peer(QStringLiteral("sqlite3"), {QStringLiteral("-readonly"), DefaultCatalogFileName(), Sql});
    }

    // Add Folder on Folder (sub-folders left out, "Store meta information to catalog" ticked, "Create
    // thumbnails" as Thumbs says); Watch starts as the dialog's OK is clicked. Returns once the command has
    // ended.
    static void AddFolder(const QString& Folder, TWhileWorking* Watch, bool Thumbs = false)
    {
        TModalAnswers answers;
        ExpectImportFolder(answers, Folder, {.StoreMeta = true, .NoThumbs = !Thumbs, .Thumbs = Thumbs,
                                             .Started = [Watch] {
                                                 if (Watch) Watch->Start();
                                             }});
        if (Watch && Watch->CancelIt) Watch->AnswerCancelQuestion(answers);
        ASSERT_TRUE(WaitFor([] { return Frame()->actAddFolder->isEnabled(); })) << "Add Folder stays disabled";
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    }

    // What every case asks of the work it watched.
    static void ExpectKeptAlive(const TWhileWorking& Watch, const TLoopGapProbe& Probe, const QString& Work,
                                const QString& FieldBefore)
    {
        EXPECT_GE(Watch.ProgressAfterMs, 0) << "no progress window showed";
        EXPECT_LE(Watch.ProgressAfterMs, 500 * SlowBuildFactor) << "the progress showed late";
        EXPECT_FALSE(Watch.ProgressText.isEmpty()) << "the progress names no work";
    EXPECT_FALSE(Watch.Texts.filter(Work).isEmpty())
        << "the progress says \"" << Watch.Texts.join(" | ").toStdString() << "\", never " << Work.toStdString();
        EXPECT_TRUE(Watch.StrayInputSent);
        // Input the window system still holds for the program arrives now, if it was kept.
        QTest::qWait(500);
        EXPECT_EQ(Frame()->dfOutputFolder->text(), FieldBefore) << "input meant for the main window reached it";
        std::cout << "longest gap of the event loop: " << Probe.LongestMs() << " ms" << std::endl;
        EXPECT_LE(Probe.LongestMs(), 250 * SlowBuildFactor) << "the window froze";
    }
    // Cancel, confirmed, ends the work (its progress window goes, or the command returns) within a quarter of a
    // second. Called as soon as the command has returned.
    static void ExpectCancelHonoured(TWhileWorking& Watch)
    {
        Watch.CommandReturned();
        ASSERT_TRUE(Watch.Cancelled()) << "the work ended before Cancel";
        ASSERT_GE(Watch.GoneAtMs, 0) << "the progress window never went";
        std::cout << "from Cancel to the work's end: " << Watch.CancelTookMs() << " ms" << std::endl;
        EXPECT_LE(Watch.CancelTookMs(), 250 * SlowBuildFactor) << "the work went on after Cancel";
    }

    QTemporaryDir Scratch;
    QString FSavedCatalogDir;
};


class EndToEndLongAddFolder : public EndToEndLongWork {
protected:
    void TearDown() override
    {
        // A case that ticks "Create thumbnails" leaves it cleared for the next (the dialog keeps the choice).
        WriteToRegistry(QStringLiteral("ImportFolder"), QStringLiteral("CreateThumbs"), false);
        EndToEndLongWork::TearDown();
    }

    // The readers paused between two requests: their queues hold reads of Collection's images only, each
    // reader's in the collection's order (its first passes from where it is, then the full passes it queued
    // again for those it has read), and every image of the collection is queued or has its thumbnail.
    static void ExpectQueuedInOrder(TImageCollection* Collection)
    {
        TReaderList* pool = Viewer()->ReaderPool();
        ASSERT_NE(pool, nullptr);
        pool->SuspendReaders();
        const auto resume = qScopeGuard([pool] { pool->ResumeReaders(); });
        QTest::qWait(300);  // a reader pauses once its request in work is done; its deliveries arrive
        QHash<QString, int> order;
        TImageItems* images = Collection->Items();
        for (int i = 0; i < images->Count(); ++i) order.insert(images->Items(i)->GUID(), i);
        QSet<QString> queued;
        for (int r = 0; r < pool->Count(); ++r) {
            SCOPED_TRACE("reader " + std::to_string(r));
            const QStringList guids = pool->Reader(r)->QueuedGUIDs();
            int wraps = 0;
            for (int q = 0; q < guids.size(); ++q) {
                ASSERT_TRUE(order.contains(guids[q])) << "a read queued for no image of the collection, at " << q;
                queued.insert(guids[q]);
                if (q > 0 && order.value(guids[q]) <= order.value(guids[q - 1])) ++wraps;
            }
            EXPECT_LE(wraps, 1) << "the reads are not queued in the collection's order";
        }
        int missing = 0;
        for (int i = 0; i < images->Count(); ++i)
            if (!queued.contains(images->Items(i)->GUID()) && !images->Items(i)->HasThumb()) ++missing;
        EXPECT_EQ(missing, 0) << "images neither queued nor given a thumbnail, of " << images->Count();
    }
};
class EndToEndLongCatalogTree : public EndToEndLongWork {};
class EndToEndLongAnnotations : public EndToEndLongWork {};

// Scripts over the marked photos (F9): the catalogue's compaction and restore a script asks for, and a script
// that runs a while by itself.
class EndToEndLongScript : public EndToEndLongWork {
protected:
    void SetUp() override
    {
        EndToEndLongWork::SetUp();
        if (HasFatalFailure()) return;
        // A script's own catalogue opens with this setting on, while the main window's stays off (so that
        // no other connection of the program holds the file the compaction takes).
        FSavedOpenCatalog = ReadFromRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 0).ToInt();
        WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), 1);
        const QString folder = Scratch.filePath(QStringLiteral("Scripted"));
        MakePhotos(folder, 2);
        ASSERT_FALSE(HasFailure());
        AddFolderAndOpenIt(Frame(), folder);
        ASSERT_FALSE(HasFailure());
        QAbstractItemView* view = Viewer()->ActiveView();
        ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 2; }, 10000));
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        ASSERT_TRUE(WaitFor([] { return Viewer()->MarkedCount() == 2; }, 5000)) << Viewer()->MarkedCount() << " marked";
    }
    void TearDown() override
    {
        WriteToRegistry(QStringLiteral("DBSettings"), QStringLiteral("OpenCatalog"), FSavedOpenCatalog);
        DeleteFromRegistry(QStringLiteral("Scripting"), QStringLiteral("CollectionScript"));
        EndToEndLongWork::TearDown();
    }

    // F9 over the marked photos with Source typed into the script editor (Watch starts as its OK is clicked);
    // the script's messages Says are expected in order, then "Script finished.".
    static void RunScript(const QString& Source, TWhileWorking* Watch, const QStringList& Says)
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Script selected items..."),
                       [](QWidget* W) { return qobject_cast<editors::TdlgMemoEdit*>(W); },
                       [&](QWidget* W) {
                           auto* editor = static_cast<editors::TdlgMemoEdit*>(W);
                           TypeInto(editor->mmMemo, Source);
                           if (Watch) Watch->Start();
                           Click(editor->OKBtn);
                       });
        if (Watch && Watch->CancelIt) Watch->AnswerCancelQuestion(answers);
        for (const QString& say : Says) answers.ExpectMessage(say, mbOK);
        answers.ExpectMessage(QStringLiteral("Script finished."), mbOK);
        QAbstractItemView* view = Viewer()->ActiveView();
        Window()->activateWindow();
        view->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(view, Qt::Key_F9);
        ASSERT_TRUE(answers.WaitAllAnswered(180000)) << answers.Pending().join(", ").toStdString() << "; unexpected: "
                                                     << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    }
    // A catalogue file made by a script's first catalogue, then given Sql by the sqlite3 shell.
    void MakeCatalogue(const QString& Sql)
    {
        RunScript(QStringLiteral("var C: TCatalog; begin C := TCatalog.Create(nil); C.Free; end."), nullptr, {});
        ASSERT_FALSE(HasFailure());
        ASSERT_TRUE(QFileInfo::exists(DefaultCatalogFileName()));
        Peer(QStringLiteral("sqlite3"), {DefaultCatalogFileName(), Sql});
    }
    static std::pair<qint64, qint64> FileIdentity(const QString& FileName)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(FileName).constData(), &info) != 0) return {-1, -1};
        return {qint64(info.st_dev), qint64(info.st_ino)};
    }

    // The gap probe of a script's long call, started as the call's progress window shows: the script's own
    // work before the call (its catalogue opened, its lines read) is left out.
    class TProbeFromProgress {
    public:
        explicit TProbeFromProgress(const TWhileWorking& Watch)
        {
            QObject::connect(&FStarter, &QTimer::timeout, [this, &Watch] {
                if (Watch.ProgressAfterMs < 0) return;
                FProbe = std::make_unique<TLoopGapProbe>();
                FStarter.stop();
            });
            FStarter.start(5);
        }
        const TLoopGapProbe* Probe() const { return FProbe.get(); }

    private:
        QTimer FStarter;
        std::unique_ptr<TLoopGapProbe> FProbe;
    };

    int FSavedOpenCatalog = 0;
};

// Add Folder of 5,000 photos with their metadata stored in the catalogue (enough for the storing to last past
// Cancel), cancelled part way: the photos the catalogue took are those of the new collection, no more and no
// fewer.
TEST_F(EndToEndLongAddFolder, ThousandsOfPhotosKeepTheWindowAliveAndCancelKeepsWhatWasStored)
{
    constexpr int Photos = 5000;
    const QString folder = Scratch.filePath(QStringLiteral("Thousands"));
    MakePhotos(folder, Photos);
    ASSERT_FALSE(HasFailure());
    SwitchCatalogueOn();
    ASSERT_FALSE(HasFailure());
    const QString before = Frame()->dfOutputFolder->text();
    TWhileWorking watch(Frame()->dfOutputFolder, 600);
    TLoopGapProbe probe;
    AddFolder(folder, &watch, true);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(watch.Cancelled()) << "the work ended before Cancel";
    ExpectCancelHonoured(watch);
    ExpectKeptAlive(watch, probe, QStringLiteral("Adding file"), before);

    TImageCollection* top = Frame()->Batch()->Collection();
    ASSERT_EQ(top->SubFolders()->Count(), 1);
    const int kept = top->SubFolders()->Items(0)->Items()->Count();
    EXPECT_GT(kept, 0) << "nothing was stored before Cancel";
    EXPECT_LT(kept, Photos) << "Cancel was not honoured";
    EXPECT_EQ(CatalogueSql(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), QString::number(kept));
    EXPECT_EQ(CatalogueSql(QStringLiteral("SELECT count(*) FROM kvImageCollectionItem")), QString::number(kept));
    // "Create thumbnails": the photos kept, and only those, are queued for their thumbnails.
    ExpectQueuedInOrder(top->SubFolders()->Items(0));
}

// Add Folder of 30,000 photos (no catalogue: the folder is read in a moment) with "Create thumbnails" ticked:
// every new image is queued for its thumbnail with the window alive meanwhile, and keys and a click meant for
// the main window while they are queued never reach it.
TEST_F(EndToEndLongAddFolder, ThirtyThousandPhotosQueuedForThumbnailsKeepTheWindowAlive)
{
    constexpr int Photos = 30000;
    const QString folder = Scratch.filePath(QStringLiteral("ManyThumbs"));
    MakePhotos(folder, Photos);
    ASSERT_FALSE(HasFailure());
    ASSERT_FALSE(Window()->actUseCatalog->isChecked());
    const QString before = Frame()->dfOutputFolder->text();
    QLineEdit* field = Frame()->dfOutputFolder;
    QProgressBar* bar = Viewer()->pbProgress;
    // While the frame's bar counts the images queued: a click on the field and keys typed into it.
    bool strayed = false;
    QTimer stray;
    QObject::connect(&stray, &QTimer::timeout, [&] {
        if (strayed || bar->maximum() < Photos || bar->value() <= 0) return;
        strayed = true;
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::keyClicks(field, QStringLiteral("stray"));
    });
    TWhileWorking watch(field, 0);
    watch.CancelIt = false;
    TLoopGapProbe probe;
    {
        TModalAnswers answers;
        ExpectImportFolder(answers, folder, {.Thumbs = true, .Started = [&] {
                                                 watch.Start();
                                                 stray.start(5);
                                             }});
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered()) << answers.Pending().join(", ").toStdString();
    }
    watch.CommandReturned();
    stray.stop();
    EXPECT_GE(watch.ProgressAfterMs, 0) << "no progress window showed";
    EXPECT_LE(watch.ProgressAfterMs, 500 * SlowBuildFactor) << "the progress showed late";
    std::cout << "longest gap of the event loop: " << probe.LongestMs() << " ms" << std::endl;
    EXPECT_LE(probe.LongestMs(), 250 * SlowBuildFactor) << "the window froze";
    EXPECT_TRUE(strayed) << "the queueing was never seen under way";
    QTest::qWait(300);
    EXPECT_EQ(field->text(), before) << "input meant for the main window reached it";

    TImageCollection* top = Frame()->Batch()->Collection();
    ASSERT_EQ(top->SubFolders()->Count(), 1);
    TImageCollection* sub = top->SubFolders()->Items(0);
    ASSERT_EQ(sub->Items()->Count(), Photos);
    ExpectQueuedInOrder(sub);
}

// "Update Selected Thumbs" (F8) in a collection of 3,000 photos just added, one of them marked: the walk over
// the others keeps the window alive, and the marked photo gets its thumbnail made again.
TEST_F(EndToEndLongAddFolder, UpdateSelectedThumbsWithOneOfThousandsMarkedKeepsTheWindowAlive)
{
    constexpr int Photos = 3000;
    const QString folder = Scratch.filePath(QStringLiteral("Renewed"));
    MakePhotos(folder, Photos);
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(Frame(), folder);  // without the catalogue: quick
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= Photos; }, 30000));
    TReaderList* pool = Viewer()->ReaderPool();
    ASSERT_TRUE(WaitFor([&] { return pool->QueuedCount() == 0 && !pool->DeliveriesPending(); }, 120000))
        << pool->QueuedCount() << " thumbnails still queued";
    TImageItems* images = Viewer()->CurrentCollection->Items();
    ASSERT_EQ(images->Count(), Photos);
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_End);
    ASSERT_TRUE(WaitFor([] { return Viewer()->MarkedCount() == 1; }, 5000)) << Viewer()->MarkedCount() << " marked";
    TImageItem* marked = nullptr;
    for (int i = 0; i < images->Count() && !marked; ++i)
        if (images->Items(i)->Marked()) marked = images->Items(i);
    ASSERT_NE(marked, nullptr);
    // Its thumbnail taken away, so that the new one shows.
    marked->ThumbStream.clear();

    TLoopGapProbe probe;
    TModalAnswers answers;
    ExpectThumbsUpdated(answers);
    ActivateWindow(Window(), view);
    QTest::keyClick(view, Qt::Key_F8);
    ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    std::cout << "longest gap of the event loop: " << probe.LongestMs() << " ms" << std::endl;
    EXPECT_LE(probe.LongestMs(), 250 * SlowBuildFactor) << "the window froze";
    EXPECT_TRUE(marked->HasThumb()) << "the marked photo got no thumbnail";
}

// "Update Selected Thumbs" (F8) with every one of 1,500 photos marked, their thumbnails taken away first: the
// progress shows naming the photo in work, input meant for the main window is dropped, Cancel ends the command
// within a quarter of a second, and the photos done by then keep their new thumbnails, in the list's order,
// while the rest are left as they were.
TEST_F(EndToEndLongAddFolder, UpdateSelectedThumbsWithAllMarkedKeepsTheWindowAliveAndCancelKeepsThoseDone)
{
    constexpr int Photos = 1500;
    const QString folder = Scratch.filePath(QStringLiteral("AllRenewed"));
    MakePhotos(folder, Photos);
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(Frame(), folder);  // without the catalogue: quick
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= Photos; }, 30000));
    TReaderList* pool = Viewer()->ReaderPool();
    ASSERT_TRUE(WaitFor([&] { return pool->QueuedCount() == 0 && !pool->DeliveriesPending(); }, 120000))
        << pool->QueuedCount() << " thumbnails still queued";
    TImageItems* images = Viewer()->CurrentCollection->Items();
    ASSERT_EQ(images->Count(), Photos);
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([] { return Viewer()->MarkedCount() == Photos; }, 10000)) << Viewer()->MarkedCount() << " marked";
    for (int i = 0; i < images->Count(); ++i) images->Items(i)->ThumbStream.clear();

    const QString before = Frame()->dfOutputFolder->text();
    TWhileWorking watch(Frame()->dfOutputFolder, 600);
    TLoopGapProbe probe;
    TModalAnswers answers;
    watch.AnswerCancelQuestion(answers);
    answers.ExpectMessage(QStringLiteral("Canceled"), mbOK);
    ExpectThumbsUpdated(answers);
    ActivateWindow(Window(), view);
    watch.Start();
    QTest::keyClick(view, Qt::Key_F8);
    ExpectCancelHonoured(watch);
    EXPECT_TRUE(answers.Pending().isEmpty()) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    int done = 0;
    while (done < images->Count() && images->Items(done)->HasThumb()) ++done;
    int laterDone = 0;
    for (int i = done; i < images->Count(); ++i) laterDone += images->Items(i)->HasThumb() ? 1 : 0;
    EXPECT_GT(done, 0) << "no thumbnail was made before Cancel";
    EXPECT_LT(done, Photos) << "Cancel was not honoured";
    EXPECT_EQ(laterDone, 0) << "thumbnails made past the first photo not done";
    ExpectKeptAlive(watch, probe, QStringLiteral("PHOTO_"), before);
}

// The time from Yes on the question Esc asks to the end of the command, for the import: within a quarter of
// a second (the command's own end is seen by the click that started it returning).
TEST_F(EndToEndLongAddFolder, EscEndsTheImportWithinAQuarterOfASecond)
{
    const QString folder = Scratch.filePath(QStringLiteral("Quick"));
    MakePhotos(folder, 5000);
    ASSERT_FALSE(HasFailure());
    SwitchCatalogueOn();
    ASSERT_FALSE(HasFailure());
    TWhileWorking watch(Frame()->dfOutputFolder, 400);
    watch.CancelWithEsc = true;
    QElapsedTimer clock;
    TModalAnswers answers;
    ExpectImportFolder(answers, folder, {.NoThumbs = true, .Started = [&] {
                                             watch.Start();
                                             clock.start();
                                         }});
    watch.AnswerCancelQuestion(answers);
    Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
    const qint64 end = clock.elapsed();
    ASSERT_TRUE(watch.Cancelled()) << "the work ended before Cancel";
    EXPECT_LE(end - watch.ConfirmedAtMs, 250 * SlowBuildFactor) << "the import went on after Cancel";
}

// F6 with 2,000 marked photos the catalogue does not know yet: each is added to it as the tree's selection
// fills, with the progress and its Cancel; the tree window shows with the photos taken by then.
TEST_F(EndToEndLongCatalogTree, TwoThousandMarkedPhotosKeepTheWindowAliveAndCancelShowsTheTreeWithThoseTaken)
{
    const QString folder = Scratch.filePath(QStringLiteral("Marked"));
    MakePhotos(folder, 2000);
    ASSERT_FALSE(HasFailure());
    AddFolderAndOpenIt(Frame(), folder);  // without the catalogue: quick
    ASSERT_FALSE(HasFailure());
    SwitchCatalogueOn();
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 2000; }, 30000));
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([] { return Viewer()->MarkedCount() == 2000; }, 10000)) << Viewer()->MarkedCount() << " marked";

    const QString before = Frame()->dfOutputFolder->text();
    TWhileWorking watch(Frame()->dfOutputFolder, 600);
    TLoopGapProbe probe;
    TModalAnswers answers;
    watch.AnswerCancelQuestion(answers);
    watch.Start();
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_F6);
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    ASSERT_TRUE(watch.Cancelled()) << "the work ended before Cancel";
    ExpectCancelHonoured(watch);
    ExpectKeptAlive(watch, probe, QStringLiteral("catalogue entry"), before);
    TdlgCatalogTree* tree = Window()->CatalogTree();
    ASSERT_NE(tree, nullptr) << "F6 opened no tree";
    EXPECT_TRUE(WaitFor([&] { return tree->isVisible(); }, 5000));
    const int taken = tree->fraCatalogTree1->SelectedItems()->Count();
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, 2000) << "Cancel was not honoured";
    // The photos taken are in the catalogue (its thumbnail readers may have added others meanwhile).
    EXPECT_GE(CatalogueSql(QStringLiteral("SELECT count(*) FROM kvCatalogItem")).toInt(), taken);
}

// A TIFF whose annotation tag holds 2,000 marks, most of them as large as the picture, opens in the viewer window and zooms in without a gap of
// the event loop; one whose tag asks for more marks than are shown opens with a line saying so.
TEST_F(EndToEndLongAnnotations, TwoThousandMarksDrawAsOneLayerAndAnOversizedTagOpensWithALine)
{
    // A filled lime square of 10 x 10 at the top left, then outlines of large rectangles over most of the
    // 1,000 x 800 picture (each inset by its number modulo 300), lime, every other one highlighting (ANDed with
    // the white picture: lime too).
    const auto marks = [](int Count, int Asked) {
        QByteArray text = "(" + QByteArray::number(Asked) + ")(2)(0)(0)(10)(10)(1)(65280)(0)(1)(4)";
        for (int i = 1; i < Count; ++i) {
            const int inset = i % 300;
            text += "(2)(" + QByteArray::number(inset) + ")(" + QByteArray::number(inset) + ")(" +
                    QByteArray::number(1000 - inset) + ")(" + QByteArray::number(800 - inset) + ")(1)(65280)(" + QByteArray::number(i % 2) + ")(0)(4)";
        }
        return text;
    };
    const QString folder = Scratch.filePath(QStringLiteral("Annotated"));
    QDir().mkpath(folder);
    ASSERT_TRUE(brs::testing::WriteFile(folder + QStringLiteral("/a-marked.tif"),
                                        brs::testing::AnnotatedTiff(1000, 800, 255, marks(2000, 2000))));
    ASSERT_TRUE(brs::testing::WriteFile(folder + QStringLiteral("/b-capped.tif"),
                                        brs::testing::AnnotatedTiff(1000, 800, 255, marks(CMaxMarks, CMaxMarks + 5))));
    AddFolderAndOpenIt(Frame(), folder);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 2; }, 10000));

    for (const bool capped : {false, true}) {
        SCOPED_TRACE(capped ? "capped" : "2,000 marks");
        int row = -1;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            if (auto* image = dynamic_cast<TImageItem*>(Viewer()->ObjectAtIndex(r));
                image && image->FileName.endsWith(capped ? QStringLiteral("b-capped.tif") : QStringLiteral("a-marked.tif")))
                row = r;
        ASSERT_GE(row, 0);
        const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(300);
        std::unique_ptr<TLoopGapProbe> probe;
        TModalAnswers answers;
        answers.Expect(QStringLiteral("the viewer window"), [](QWidget* W) { return qobject_cast<TfrmImageViewerFull*>(W); },
                       [&](QWidget* W) {
                           auto* window = static_cast<TfrmImageViewerFull*>(W);
                           TfraImageViewer* frame = window->fraImageViewer1;
                           ASSERT_TRUE(WaitFor([&] {
                               return !frame->timRefresh->isActive() && frame->CurrentImage() &&
                                      !frame->isbFull->Graphic()->IsEmpty() &&
                                      frame->isbFull->DisplayAnnotationsEditor()->MarkCount() > 0;
                           }, 60000)) << "no picture with marks shown";
                           TImageScrollBox* box = frame->isbFull;
                           EXPECT_EQ(box->DisplayAnnotationsEditor()->MarkCount(), capped ? CMaxMarks : 2000);
                           EXPECT_EQ(frame->lblAnnotationsCapped->isVisible(), capped);
                           if (capped)
                               EXPECT_TRUE(frame->lblAnnotationsCapped->text().contains(QString::number(CMaxMarks + 5)))
                                   << frame->lblAnnotationsCapped->text().toStdString();
                           // The marks are painted, as one layer: a filled lime square at the grid's first place.
                           QTest::qWait(200);
                           const double zoom = box->ZoomPercent() / 100;
                           const QPoint mark(int(5 * zoom), int(5 * zoom));
                           const QImage shot = box->ImageControl()->grab(QRect(mark, QSize(1, 1))).toImage();
                           EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(0, 255, 0));
                           // Zoom in (the plus key) repaints all marks at the new size.
                           QElapsedTimer zooming;
                           zooming.start();
                           const double was = box->ZoomPercent();
                           EXPECT_TRUE(WaitFor([&] { return box->hasFocus(); }, 5000)) << "the picture has not the focus";
                           Peer(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("plus")});
                           EXPECT_TRUE(WaitFor([&] { return box->ZoomPercent() > was; }, 10000)) << "no zoom";
                           QTest::qWait(100);
                           std::cout << (capped ? "capped: " : "2,000 marks: ") << "longest gap while opening "
                                     << probe->LongestMs() << " ms, zoom in " << zooming.elapsed() << " ms" << std::endl;
                           if (!capped) EXPECT_LE(probe->LongestMs(), 250 * SlowBuildFactor) << "the window froze";
                           QElapsedTimer closing;
                           closing.start();
                           window->close();
                           EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }, 10000)) << "closing never finished";
                           EXPECT_LE(closing.elapsed(), 2000 * SlowBuildFactor);
                       });
        probe = std::make_unique<TLoopGapProbe>();
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(answers.WaitAllAnswered(120000)) << answers.Pending().join(", ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(WaitFor([] { return QApplication::activeModalWidget() == nullptr; }, 5000));
    }
}

// A script compacts a catalogue of 200 MB: the compaction runs off the GUI thread with the progress window and
// its Cancel, input meant for the main window is dropped, and Cancel ends it with the file not replaced, no
// copy left and every row kept; the script hears of the Cancel.
TEST_F(EndToEndLongScript, ACompactionAScriptAsksForKeepsTheWindowAliveAndCancelKeepsTheFile)
{
    MakeCatalogue(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                                 "INSERT INTO kvPropCategory SELECT '{C' || i || '}', hex(randomblob(1000)), 0 FROM n;"));
    ASSERT_FALSE(HasFailure());
    const QString file = DefaultCatalogFileName();
    const std::pair<qint64, qint64> identity = FileIdentity(file);
    const QString categories = CatalogueSql(QStringLiteral("SELECT count(*) FROM kvPropCategory"));
    const QString before = Frame()->dfOutputFolder->text();
    TWhileWorking watch(Frame()->dfOutputFolder, 300);
    TProbeFromProgress probe(watch);
    RunScript(QStringLiteral("var C: TCatalog; begin C := TCatalog.Create(nil); try try C.CompactAndRepairDatabase; "
                             "Say('compacted'); except on E: Exception do Say(E.Message); end; finally C.Free; end; end."),
              &watch, {QStringLiteral("The compaction of the catalog was cancelled.")});
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(watch.Cancelled()) << "the work ended before Cancel";
    ExpectCancelHonoured(watch);
    ASSERT_NE(probe.Probe(), nullptr);
    ExpectKeptAlive(watch, *probe.Probe(), QStringLiteral("Compacting catalog"), before);
    EXPECT_EQ(FileIdentity(file), identity) << "the catalogue file was replaced";
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath() + QStringLiteral("/temp.qvocat")));
    EXPECT_EQ(CatalogueSql(QStringLiteral("SELECT count(*) FROM kvPropCategory")), categories);
    EXPECT_EQ(CatalogueSql(QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

// A script restores a dump of 100,000 label categories: the restore runs off the GUI thread with the progress
// window and its Cancel, and Cancel rolls all of it back (the catalogue keeps the categories it had).
TEST_F(EndToEndLongScript, ARestoreAScriptAsksForKeepsTheWindowAliveAndCancelRollsItBack)
{
    MakeCatalogue(QStringLiteral("INSERT INTO kvPropCategory VALUES ('{KEEP}', 'kept', 0);"));
    ASSERT_FALSE(HasFailure());
    const QString dump = Scratch.filePath(QStringLiteral("dump.txt"));
    {
        QFile out(dump);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("yyyy/mm/dd\nhh:nn:ss\n.\n[kvPropCategory,100000]\nGUID,CategoryName,IsPrivate\n");
        for (int i = 1; i <= 100000; ++i) out.write(QStringLiteral("{C%1},\"Category %1\",0\n").arg(i).toUtf8());
    }
    const QString categories = CatalogueSql(QStringLiteral("SELECT group_concat(GUID) FROM kvPropCategory ORDER BY GUID"));
    ASSERT_TRUE(categories.contains(QStringLiteral("{KEEP}")));
    const QString before = Frame()->dfOutputFolder->text();
    TWhileWorking watch(Frame()->dfOutputFolder, 300);
    TProbeFromProgress probe(watch);
    RunScript(QStringLiteral("var C: TCatalog; L: TStringList; begin C := TCatalog.Create(nil); L := TStringList.Create; "
                             "try L.LoadFromFile('%1'); try C.ImportFromCSV(L); Say('restored'); except on E: Exception do "
                             "Say(E.Message); end; finally L.Free; C.Free; end; end.").arg(dump),
              &watch, {QStringLiteral("The restore of the catalog was cancelled; the catalog is as it was.")});
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(watch.Cancelled()) << "the work ended before Cancel";
    ExpectCancelHonoured(watch);
    ASSERT_NE(probe.Probe(), nullptr);
    ExpectKeptAlive(watch, *probe.Probe(), QStringLiteral("Restoring catalog"), before);
    EXPECT_EQ(CatalogueSql(QStringLiteral("SELECT group_concat(GUID) FROM kvPropCategory ORDER BY GUID")), categories);
}

// A script that runs a while by itself (less than the time after which "Script running..." shows): a click
// and keys meant for the main window meanwhile never reach it, during the run or after it. (Input held back
// until the end of an F9 run would meet the message that ends it and go to that; the run watch's own test
// shows the held input itself.)
TEST_F(EndToEndLongScript, InputDuringAScriptRunNeverReachesTheWindowsBehindIt)
{
    const QString before = Frame()->dfOutputFolder->text();
    QLineEdit* field = Frame()->dfOutputFolder;
    bool sent = false;
    QElapsedTimer clock;
    QTimer stray;
    QObject::connect(&stray, &QTimer::timeout, [&] {
        if (sent || !clock.isValid() || clock.elapsed() < 250) return;
        sent = true;
        const QPoint at = field->mapToGlobal(field->rect().center());
        QProcess::startDetached(QStringLiteral("xdotool"),
                                {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                 QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("type"), QStringLiteral("stray")});
    });
    stray.start(10);
    TLoopGapProbe probe;
    TModalAnswers answers;
    answers.Expect(QStringLiteral("Script selected items..."), [](QWidget* W) { return qobject_cast<editors::TdlgMemoEdit*>(W); },
                   [&](QWidget* W) {
                       auto* editor = static_cast<editors::TdlgMemoEdit*>(W);
                       TypeInto(editor->mmMemo, QStringLiteral("Sleep(800);"));
                       clock.start();
                       Click(editor->OKBtn);
                   });
    answers.ExpectMessage(QStringLiteral("Script finished."), mbOK);
    QAbstractItemView* view = Viewer()->ActiveView();
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_F9);
    ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
    EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
    EXPECT_TRUE(sent) << "the run ended before the input was sent";
    // Input the window system or the program still holds arrives now, if it was kept.
    QTest::qWait(800);
    EXPECT_EQ(field->text(), before) << "input meant for the main window reached it after the run";
    std::cout << "longest gap of the event loop: " << probe.LongestMs() << " ms" << std::endl;
    EXPECT_LE(probe.LongestMs(), 250 * SlowBuildFactor) << "the window froze";
}

// Once an F9 run and the messages it ends with are closed, the main window is the active window again, as
// the window manager sees it too, and it takes the next key: F9 typed on the keyboard (to whatever window has
// the focus) opens the script editor again. Each kind of run ends its own way: a plain message, the "Script
// running..." window of a run that takes a while, a script error, a script's own message before the end.
TEST_F(EndToEndLongScript, AfterARunTheMainWindowIsActiveAndTakesTheNextKey)
{
    struct TCase {
        const char* Name;
        const char* Source;
        QStringList Says;
        bool Window;
        bool Error;
    };
    const TCase cases[] = {
        {"an empty run", "begin end.", {}, false, false},
        {"a run with a message of its own", "begin Say('counted'); end.", {QStringLiteral("counted")}, false, false},
        {"a run long enough for its window", "var t: TDateTime; begin t := Now; while Now - t < 2 / 86400 do ; end.", {}, true, false},
        {"a run that fails", "begin raise Exception.Create('stopped here'); end.", {}, false, true},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.Name);
        {
            // The run's answers end here: their watch would close the editor the next F9 opens.
            TModalAnswers answers;
            answers.Expect(QStringLiteral("Script selected items..."),
                           [](QWidget* W) { return qobject_cast<editors::TdlgMemoEdit*>(W); },
                           [&](QWidget* W) {
                               auto* editor = static_cast<editors::TdlgMemoEdit*>(W);
                               TypeInto(editor->mmMemo, QString::fromLatin1(t.Source));
                               Click(editor->OKBtn);
                           });
            // The window of a long run is left to go by itself.
            if (t.Window)
                answers.Expect(QStringLiteral("Script running..."),
                               [](QWidget* W) { return W->objectName() == QLatin1String(script::TScriptRunWatch::WindowName); },
                               [](QWidget*) {});
            for (const QString& say : t.Says) answers.ExpectMessage(say, mbOK);
            answers.ExpectMessage(t.Error ? QStringLiteral("stopped here") : QStringLiteral("Script finished."), mbOK);
            ActivateWindow(Window(), Viewer()->ActiveView());
            PressKeys(QStringLiteral("F9"));
            ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
            EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        }

        // No click on the window: it is the active one by itself, for Qt and for the window manager.
        EXPECT_TRUE(WaitFor([] { return QApplication::activeWindow() == Window(); }, 5000))
            << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
        EXPECT_EQ(ActiveXWindow(), Window()->winId()) << "the window manager made another window active";
        TModalAnswers again;
        again.Expect(QStringLiteral("Script selected items... again"),
                     [](QWidget* W) { return qobject_cast<editors::TdlgMemoEdit*>(W); },
                     [](QWidget* W) { Click(static_cast<editors::TdlgMemoEdit*>(W)->CancelBtn); });
        PressKeys(QStringLiteral("F9"));
        EXPECT_TRUE(again.WaitAllAnswered(10000)) << "F9 typed after the run did not reach the main window";
        EXPECT_TRUE(again.Unexpected().isEmpty()) << again.Unexpected().join(" | ").toStdString();
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace brs::test::e2e
