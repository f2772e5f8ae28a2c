// Long work through the real window: an operation over many files keeps the window alive. Each case starts
// the work as a user does (tool button, key), and while it runs a probe (a 10 ms timer) records the longest
// gap of the event loop, the progress window is expected within half a second naming the work, input meant
// for another window (a click through the window system, keys typed into a field) must be dropped and never
// replayed once the work is over, and Cancel, confirmed, must end the work within a quarter of a second with
// what was done kept consistent.
#include "LongWorkDriver.h"

#include "catalog/kvDataModule.h"
#include "catalog/uCatalog.h"
#include "foundation/settings/omPublic.h"
#include "model/uWallSched_ImageItem.h"
#include "setup/uPublic.h"
#include "shell/labels/dialogCatalogTree.h"
#include "shell/labels/ufCatalogTree.h"
#include "viewer/annotations/EnAnEdit.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/tests/AnnotatedTiff.h"
#include "viewer/window/formImageViewerFull.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <iostream>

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

    // Add Folder on Folder (sub-folders left out, "Store meta information to catalog" ticked); Watch starts
    // as the dialog's OK is clicked. Returns once the command has ended.
    static void AddFolder(const QString& Folder, TWhileWorking* Watch)
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Import Folder..."), [](QWidget* W) { return qobject_cast<TdlgImportFolder*>(W); },
                       [&](QWidget* W) {
                           auto* dialog = static_cast<TdlgImportFolder*>(W);
                           TypeInto(dialog->dfFolder, Folder);
                           if (dialog->cbSubFoldersAlso->isChecked()) ClickBox(dialog->cbSubFoldersAlso);
                           if (dialog->cbStoreMeta->isVisible() && !dialog->cbStoreMeta->isChecked())
                               ClickBox(dialog->cbStoreMeta);
                           if (Watch) Watch->Start();
                           Click(dialog->Button1);
                       });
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

    QTemporaryDir Scratch;
    QString FSavedCatalogDir;
};


class EndToEndLongAddFolder : public EndToEndLongWork {};
class EndToEndLongCatalogTree : public EndToEndLongWork {};
class EndToEndLongAnnotations : public EndToEndLongWork {};

// Add Folder of 1,000 photos with their metadata stored in the catalogue, cancelled part way: the photos the
// catalogue took are those of the new collection, no more and no fewer.
TEST_F(EndToEndLongAddFolder, AThousandPhotosKeepTheWindowAliveAndCancelKeepsWhatWasStored)
{
    const QString folder = Scratch.filePath(QStringLiteral("Thousand"));
    MakePhotos(folder, 1000);
    ASSERT_FALSE(HasFailure());
    SwitchCatalogueOn();
    ASSERT_FALSE(HasFailure());
    const QString before = Frame()->dfOutputFolder->text();
    TWhileWorking watch(Frame()->dfOutputFolder, 600);
    TLoopGapProbe probe;
    AddFolder(folder, &watch);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(watch.Cancelled()) << "the work ended before Cancel";
    ExpectKeptAlive(watch, probe, QStringLiteral("Adding file"), before);

    TImageCollection* top = Frame()->Batch()->Collection();
    ASSERT_EQ(top->SubFolders()->Count(), 1);
    const int kept = top->SubFolders()->Items(0)->Items()->Count();
    EXPECT_GT(kept, 0) << "nothing was stored before Cancel";
    EXPECT_LT(kept, 1000) << "Cancel was not honoured";
    EXPECT_EQ(CatalogueSql(QStringLiteral("SELECT count(*) FROM kvCatalogItem")), QString::number(kept));
    EXPECT_EQ(CatalogueSql(QStringLiteral("SELECT count(*) FROM kvImageCollectionItem")), QString::number(kept));
}

// The time from Yes on the question Esc asks to the end of the command, for the import: within a quarter of
// a second (the command's own end is seen by the click that started it returning).
TEST_F(EndToEndLongAddFolder, EscEndsTheImportWithinAQuarterOfASecond)
{
    const QString folder = Scratch.filePath(QStringLiteral("Quick"));
    MakePhotos(folder, 1000);
    ASSERT_FALSE(HasFailure());
    SwitchCatalogueOn();
    ASSERT_FALSE(HasFailure());
    TWhileWorking watch(Frame()->dfOutputFolder, 400);
    watch.CancelWithEsc = true;
    QElapsedTimer clock;
    TModalAnswers answers;
    answers.Expect(QStringLiteral("Import Folder..."), [](QWidget* W) { return qobject_cast<TdlgImportFolder*>(W); },
                   [&](QWidget* W) {
                       auto* dialog = static_cast<TdlgImportFolder*>(W);
                       TypeInto(dialog->dfFolder, folder);
                       if (dialog->cbSubFoldersAlso->isChecked()) ClickBox(dialog->cbSubFoldersAlso);
                       watch.Start();
                       clock.start();
                       Click(dialog->Button1);
                   });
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
    // 1,000 x 800 picture (each inset by its number modulo 300), lime, not highlighting.
    const auto marks = [](int Count, int Asked) {
        QByteArray text = "(" + QByteArray::number(Asked) + ")(2)(0)(0)(10)(10)(1)(65280)(0)(1)(4)";
        for (int i = 1; i < Count; ++i) {
            const int inset = i % 300;
            text += "(2)(" + QByteArray::number(inset) + ")(" + QByteArray::number(inset) + ")(" +
                    QByteArray::number(1000 - inset) + ")(" + QByteArray::number(800 - inset) + ")(1)(65280)(0)(0)(4)";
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

}  // namespace
}  // namespace brs::test::e2e
