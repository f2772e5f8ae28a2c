// Long work through the real window at full size, under an X server (xvfb-run, QT_QPA_PLATFORM=xcb): the
// program as main() starts it, driven as a user drives it, each operation's total time and the event loop's
// longest gap (a 10 ms timer) printed.
//   Add Folder of N small camera JPEGs with "Store meta information to catalog" on, next to one
//     `exiftool -fast` run reading the same files' metadata;
//   F6 with those N photos marked (the catalogue knows them: the import stored them);
//   a TIFF whose annotation tag holds M marks opened in the viewer window, zoomed in once and closed;
//   Add Folder of N photos as above with "Create thumbnails" ticked, to the last thumbnail made.
//
//   xvfb-run -a -s "-screen 0 1366x768x24" bash app/tests/xvfb/with-window-manager.sh env QT_QPA_PLATFORM=xcb
//       build/bench/brs_bench_long_work [--photos N] [--marks M] [--folder DIR] [--gaps MS]
// (under the window manager, as the end-to-end cases run: the zoom key goes to the focused picture).
// --folder DIR takes the photos from DIR, made there first when it holds none, so that runs in turn (and a
// profile of one) read the same files without making them again; --gaps MS prints every gap of the event
// loop over MS during Add Folder, with the time it ended.
#include "LongWorkDriver.h"

#include "bench/BenchSummary.h"
#include "bench/CameraJpegs.h"
#include "catalog/uCatalog.h"
#include "editors/ReszForm.h"
#include "editors/dialogSaveSettings.h"
#include "editors/ufResize.h"
#include "foundation/gui/dialogAskOnce.h"
#include "model/uWallSched_EffectObjects.h"
#include "setup/uPublic.h"
#include "shell/labels/dialogCatalogTree.h"
#include "shell/labels/ufCatalogTree.h"
#include "shell/uReader.h"
#include "viewer/annotations/EnAnEdit.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/tests/AnnotatedTiff.h"
#include "viewer/window/formImageViewerFull.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDirIterator>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace brs::test::e2e {
namespace {

int Option(const char* Name, int Default)
{
    const QStringList args = QCoreApplication::arguments();
    const int at = int(args.indexOf(QString::fromLatin1(Name)));
    return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : Default;
}

QString TextOption(const char* Name)
{
    const QStringList args = QCoreApplication::arguments();
    const int at = int(args.indexOf(QString::fromLatin1(Name)));
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : QString();
}

// Every gap of the event loop over a threshold, with the time (ms since the log began) it ended.
class TGapLog {
public:
    explicit TGapLog(int OverMs) : FOver(OverMs)
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            if (FOver > 0 && now - FLast > FOver) FGaps.push_back({now, now - FLast});
            FLast = now;
        });
        FClock.start();
        FTimer.start(10);
    }
    void Print() const
    {
        for (const auto& [at, gap] : FGaps) std::printf("  gap %lld ms ending at %lld ms\n", qint64(gap), qint64(at));
    }

private:
    int FOver;
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
    std::vector<std::pair<qint64, qint64>> FGaps;
};

class LongWorkBench : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        Program = new TRunningProgram;
        Scratch = new QTemporaryDir;
    }
    static void TearDownTestSuite()
    {
        delete Program;
        delete Scratch;
    }
    static TfrmBrisval* Window() { return Program->Window.get(); }
    static TfraBatchProcessor* Frame() { return Window()->fraBatchProcessor1; }
    static TfraCollectionViewer* Viewer() { return Frame()->fraCollectionViewer1; }

    static TRunningProgram* Program;
    static QTemporaryDir* Scratch;
};

TRunningProgram* LongWorkBench::Program = nullptr;
QTemporaryDir* LongWorkBench::Scratch = nullptr;

TEST_F(LongWorkBench, AddFolderThenF6ThenAnnotations)
{
    const int photos = Option("--photos", 10000), marks = Option("--marks", 20000);
    // The annotated TIFF in its own folder, opened in the viewer window.
    const QString annotated = Scratch->filePath(QStringLiteral("Annotated"));
    QDir().mkpath(annotated);
    // On a 1000 x 800 picture: outlines over most of it (each inset by its number modulo 300), and every
    // tenth mark a filled 40 x 40 square; every other one highlighting.
    QByteArray text = "(" + QByteArray::number(marks) + ")";
    for (int i = 0; i < marks; ++i) {
        const int inset = i % 300;
        const bool filled = i % 10 == 0;
        const int l = filled ? (i * 37) % 960 : inset, t = filled ? (i * 23) % 760 : inset;
        const int r = filled ? l + 40 : 1000 - inset, b = filled ? t + 40 : 800 - inset;
        text += "(2)(" + QByteArray::number(l) + ")(" + QByteArray::number(t) + ")(" + QByteArray::number(r) + ")(" +
                QByteArray::number(b) + ")(1)(65280)(" + QByteArray::number(i % 2) + ")(" + QByteArray::number(filled) +
                ")(4)";
    }
    ASSERT_TRUE(brs::testing::WriteFile(annotated + QStringLiteral("/marks.tif"),
                                        brs::testing::AnnotatedTiff(1000, 800, 200, text)));
    std::printf("annotation tag: %d marks, %lld bytes\n", marks, qint64(text.size()));
    AddFolderAndOpenIt(Frame(), annotated);
    ASSERT_FALSE(HasFailure());
    QAbstractItemView* view = Viewer()->ActiveView();
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= 1; }, 10000));
    int row = -1;
    for (int r = 0; r < view->model()->rowCount() && row < 0; ++r)
        if (dynamic_cast<TImageItem*>(Viewer()->ObjectAtIndex(r))) row = r;
    ASSERT_GE(row, 0);
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(300);
    {
    TLoopGapProbe probe;
    QElapsedTimer clock;
    clock.start();
    TModalAnswers answers;
    answers.Expect(QStringLiteral("the viewer window"), [](QWidget* W) { return qobject_cast<TfrmImageViewerFull*>(W); },
                   [&](QWidget* W) {
                       auto* window = static_cast<TfrmImageViewerFull*>(W);
                       TfraImageViewer* frame = window->fraImageViewer1;
                       ASSERT_TRUE(WaitFor([&] {
                           return !frame->timRefresh->isActive() && frame->CurrentImage() &&
                                  frame->isbFull->DisplayAnnotationsEditor()->MarkCount() > 0;
                       }, 120000)) << "no picture with marks shown";
                       TImageScrollBox* box = frame->isbFull;
                       // Painted: the layer of marks drawn whole (it is drawn in slices of the event loop).
                       const auto painted = [&] { return box->DisplayAnnotationsEditor()->LayerPainted(); };
                       EXPECT_TRUE(WaitFor(painted, 600000)) << "the marks were never drawn whole";
                       QTest::qWait(50);
                       const qint64 openMs = clock.elapsed(), openGap = probe.LongestMs();
                       const double was = box->ZoomPercent();
                       QElapsedTimer zoom;
                       zoom.start();
                       EXPECT_TRUE(WaitFor([&] { return box->hasFocus(); }, 5000)) << "the picture has not the focus";
                       Peer(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("plus")});
                       EXPECT_TRUE(WaitFor([&] { return box->ZoomPercent() > was; }, 600000));
                       EXPECT_TRUE(WaitFor(painted, 600000)) << "the marks were never drawn whole";
                       const qint64 zoomMs = zoom.elapsed();
                       QElapsedTimer closing;
                       closing.start();
                       window->close();
                       EXPECT_TRUE(WaitFor([&] { return !window->isVisible(); }, 600000));
                       const qint64 closeMs = closing.elapsed();
                       const int shown = marks;  // the editor is empty once the window has gone
                       std::printf("TIFF with %d marks: opened and painted in %lld ms (longest gap %lld ms), zoom in "
                                   "%lld ms, closed in %lld ms; longest gap over all %lld ms\n",
                                   shown, qint64(openMs), qint64(openGap),
                                   qint64(zoomMs), qint64(closeMs), qint64(probe.LongestMs()));
                   });
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(answers.WaitAllAnswered(900000)) << answers.Pending().join(", ").toStdString();
    }
    // A new batch for the photos (the changed one is not saved).
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actNewBatch));
        QTest::qWait(500);
    }
    ASSERT_EQ(Frame()->Batch()->Collection()->SubFolders()->Count(), 0);

    QString folder = TextOption("--folder");
    if (folder.isEmpty()) folder = Scratch->filePath(QStringLiteral("Photos"));
    if (!QFileInfo::exists(folder + QStringLiteral("/PHOTO_00001.JPG"))) MakePhotos(folder, photos);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(QDir(folder).entryList({QStringLiteral("*.JPG")}, QDir::Files).size(), photos)
        << "the folder holds another number of photos";
    CatalogDir = Scratch->filePath(QStringLiteral("catalog"));
    QDir().mkpath(CatalogDir);
    Click(Frame()->ToolBar1->widgetForAction(Window()->actUseCatalog));
    ASSERT_NE(Window()->Catalog(), nullptr);

    // exiftool -fast over the same files first (its reads warm the page cache for both).
    QElapsedTimer peer;
    peer.start();
    {
        QProcess exiftool;
        exiftool.setStandardOutputFile(QProcess::nullDevice());
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-fast"), QStringLiteral("-q"), QStringLiteral("-j"),
                                                    QStringLiteral("-ext"), QStringLiteral("JPG"), folder});
        ASSERT_TRUE(exiftool.waitForFinished(600000)) << "exiftool";
        ASSERT_EQ(exiftool.exitCode(), 0) << "exiftool is missing or failed";
    }
    const qint64 peerMs = peer.elapsed();

    // Add Folder with the metadata stored, to its end.
    qint64 importMs = 0, importGap = 0;
    {
        TWhileWorking watch(Frame()->dfOutputFolder, 0);
        watch.CancelIt = false;
        TLoopGapProbe probe;
        std::optional<TGapLog> gaps;
        QElapsedTimer clock;
        TModalAnswers answers;
        ExpectImportFolder(answers, folder, {.StoreMeta = true, .NoThumbs = true, .Started = [&] {
                                                 gaps.emplace(Option("--gaps", 0));
                                                 watch.Start();
                                                 clock.start();
                                             }});
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
        importMs = clock.elapsed();
        importGap = probe.LongestMs();
        EXPECT_GE(watch.ProgressAfterMs, 0);
        std::printf("Add Folder of %d photos (catalogue, metadata stored): %lld ms, longest gap %lld ms, progress "
                    "after %lld ms; exiftool -fast %lld ms (ratio %.2f)\n",
                    photos, qint64(importMs), qint64(importGap), qint64(watch.ProgressAfterMs), qint64(peerMs),
                    double(importMs) / std::max<qint64>(1, peerMs));
        if (gaps) gaps->Print();
        bench::PrintSummary("Add Folder, metadata stored", "exiftool -fast", double(importMs), double(peerMs), "ms");
    }
    TImageCollection* top = Frame()->Batch()->Collection();
    ASSERT_EQ(top->SubFolders()->Count(), 1);
    ASSERT_EQ(top->SubFolders()->Items(0)->Items()->Count(), photos);

    // The new collection opened, every photo marked, F6.
    view = Viewer()->ActiveView();
    const QPoint tile = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile);
    QTest::qWait(300);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, tile);
    ASSERT_TRUE(WaitFor([&] { return Viewer()->CurrentCollection == top->SubFolders()->Items(0); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= photos; }, 60000));
    view->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    ASSERT_TRUE(WaitFor([&] { return Viewer()->MarkedCount() == photos; }, 30000));
    {
        TLoopGapProbe probe;
        QElapsedTimer clock;
        clock.start();
        QTest::keyClick(view, Qt::Key_F6);
        ASSERT_NE(Window()->CatalogTree(), nullptr);
        ASSERT_TRUE(WaitFor([&] { return Window()->CatalogTree()->isVisible(); }, 60000));
        const qint64 ms = clock.elapsed();
        std::printf("F6 with %d marked: %lld ms to the tree window, longest gap %lld ms, %d selected\n", photos,
                    qint64(ms), qint64(probe.LongestMs()),
                    Window()->CatalogTree()->fraCatalogTree1->SelectedItems()->Count());
    }

}

// Add Folder of N small camera JPEGs with the catalogue on and "Create thumbnails" ticked: the command's time
// and longest gap, then the time until the readers have made every thumbnail and the longest gap while they
// deliver. The photos lie in a folder of their own (DIR-thumbs with --folder DIR), so that the catalogue of an
// earlier case in the same run does not know them yet.
TEST_F(LongWorkBench, AddFolderWithThumbnails)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int photos = Option("--photos", 10000);
    QString folder = TextOption("--folder");
    folder = folder.isEmpty() ? Scratch->filePath(QStringLiteral("PhotosThumbs")) : folder + QStringLiteral("-thumbs");
    if (!QFileInfo::exists(folder + QStringLiteral("/PHOTO_00001.JPG"))) MakePhotos(folder, photos);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(QDir(folder).entryList({QStringLiteral("*.JPG")}, QDir::Files).size(), photos)
        << "the folder holds another number of photos";
    {
        TModalAnswers answers;
        answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actNewBatch));
        QTest::qWait(500);
    }
    ASSERT_EQ(Frame()->Batch()->Collection()->SubFolders()->Count(), 0);
    if (!Window()->actUseCatalog->isChecked()) {
        CatalogDir = Scratch->filePath(QStringLiteral("catalog"));
        QDir().mkpath(CatalogDir);
        Click(Frame()->ToolBar1->widgetForAction(Window()->actUseCatalog));
    }
    ASSERT_NE(Window()->Catalog(), nullptr);
    TReaderList* pool = Viewer()->ReaderPool();
    ASSERT_NE(pool, nullptr);
    ASSERT_TRUE(WaitFor([&] { return pool->QueuedCount() == 0 && !pool->DeliveriesPending(); }, 60000));

    TWhileWorking watch(Frame()->dfOutputFolder, 0);
    watch.CancelIt = false;
    std::optional<TLoopGapProbe> probe;
    std::optional<TGapLog> gaps;
    QElapsedTimer clock;
    {
        TModalAnswers answers;
        ExpectImportFolder(answers, folder, {.StoreMeta = true, .Thumbs = true, .Started = [&] {
                                                 probe.emplace();
                                                 gaps.emplace(Option("--gaps", 0));
                                                 watch.Start();
                                                 clock.start();
                                             }});
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered(10000)) << answers.Pending().join(", ").toStdString();
    }
    ASSERT_TRUE(probe.has_value());
    const qint64 importMs = clock.elapsed(), importGap = probe->LongestMs();
    const int queued = pool->QueuedCount();
    // The readers' deliveries on their own.
    probe.emplace();
    const bool made = WaitFor([&] { return pool->QueuedCount() == 0 && !pool->DeliveriesPending(); }, 1800000);
    const qint64 thumbsMs = clock.elapsed(), thumbsGap = probe->LongestMs();
    EXPECT_TRUE(made) << pool->QueuedCount() << " still queued";
    EXPECT_GE(watch.ProgressAfterMs, 0);
    TImageCollection* top = Frame()->Batch()->Collection();
    ASSERT_EQ(top->SubFolders()->Count(), 1);
    TImageCollection* sub = top->SubFolders()->Items(0);
    ASSERT_EQ(sub->Items()->Count(), photos);
    std::printf("Add Folder of %d photos (catalogue, metadata stored, thumbnails created): the command %lld ms, "
                "longest gap %lld ms, progress after %lld ms, %d reads queued at its end; every thumbnail made "
                "after %lld ms, longest gap while the readers delivered %lld ms (%d readers)\n",
                photos, qint64(importMs), qint64(importGap), qint64(watch.ProgressAfterMs), queued, qint64(thumbsMs),
                qint64(thumbsGap), pool->Count());
    if (gaps) gaps->Print();
    gaps.reset();

    // The collection viewer's own thumbnail commands over the new collection, opened: "Update Thumbs" (Ctrl+T)
    // to its last thumbnail, then "Update Selected Thumbs" (F8) with one image marked, and with all marked,
    // cancelled after two seconds.
    QAbstractItemView* view = Viewer()->ActiveView();
    const QPoint tile = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile);
    QTest::qWait(300);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, tile);
    ASSERT_TRUE(WaitFor([&] { return Viewer()->CurrentCollection == sub; }, 10000));
    ASSERT_TRUE(WaitFor([&] { return view->model()->rowCount() >= photos; }, 60000));
    ASSERT_TRUE(WaitFor([&] { return pool->QueuedCount() == 0 && !pool->DeliveriesPending(); }, 1800000));
    {
        view->setFocus(Qt::OtherFocusReason);
        TLoopGapProbe all;
        clock.start();
        QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
        const qint64 commandMs = clock.elapsed(), commandGap = all.LongestMs();
        TLoopGapProbe reading;
        const bool done = WaitFor([&] { return pool->QueuedCount() == 0 && !pool->DeliveriesPending(); }, 1800000);
        EXPECT_TRUE(done);
        std::printf("Update Thumbs (Ctrl+T) over %d shown images: the command %lld ms, longest gap %lld ms; every "
                    "thumbnail made after %lld ms, longest gap while the readers delivered %lld ms\n",
                    photos, qint64(commandMs), qint64(commandGap), qint64(clock.elapsed()), qint64(reading.LongestMs()));
    }
    for (const bool everyImage : {false, true}) {
        view->setFocus(Qt::OtherFocusReason);
        if (everyImage) {
            QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        } else {
            QTest::keyClick(view, Qt::Key_End);
        }
        const int marked = everyImage ? photos : 1;
        ASSERT_TRUE(WaitFor([&] { return Viewer()->MarkedCount() == marked; }, 30000)) << Viewer()->MarkedCount();
        TWhileWorking work(Frame()->dfOutputFolder, 2000);
        work.CancelIt = everyImage;
        TModalAnswers answers;
        if (everyImage) {
            work.AnswerCancelQuestion(answers);
            answers.ExpectMessage(QStringLiteral("Canceled"), mbOK);
        }
        ExpectThumbsUpdated(answers);
        TLoopGapProbe probe;
        gaps.emplace(Option("--gaps", 0));
        work.Start();
        clock.start();
        ActivateWindow(Window(), view);
        QTest::keyClick(view, Qt::Key_F8);  // returns with the command, its questions and messages answered
        const qint64 returnedMs = clock.elapsed();
        work.CommandReturned();
        if (!answers.Pending().isEmpty()) std::printf("  not shown: %s\n", qPrintable(answers.Pending().join(", ")));
        std::printf("Update Selected Thumbs with %d of %d marked: %lld ms, longest gap %lld ms, progress after %lld ms%s\n",
                    marked, photos, qint64(clock.elapsed()), qint64(probe.LongestMs()), qint64(work.ProgressAfterMs),
                    everyImage ? qPrintable(QStringLiteral(", cancelled after 2 s: from Yes to the end %1 ms")
                                                .arg(work.CancelTookMs()))
                               : "");
        if (Option("--gaps", 0) > 0) {
            std::printf("  progress shown at %lld ms, Yes at %lld ms, the progress gone at %lld ms, the command "
                        "returned at %lld ms\n",
                        qint64(work.ProgressAfterMs), qint64(work.ConfirmedAtMs), qint64(work.GoneAtMs),
                        qint64(returnedMs));
            gaps->Print();
        }
        gaps.reset();
    }
}

}  // namespace
}  // namespace brs::test::e2e

namespace brs::test::e2e {
namespace {

// The event loop's longest gap with the time it ended (ms since the probe began).
class TLongestGap {
public:
    TLongestGap()
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] {
            const qint64 now = FClock.elapsed();
            if (now - FLast > Longest) {
                Longest = now - FLast;
                EndedAt = now;
            }
            FLast = now;
        });
        FClock.start();
        FTimer.start(10);
    }
    qint64 Longest = 0, EndedAt = 0;

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLast = 0;
};

// The number of the camera JPEG a progress text names ("IMG_0007.jpg (4%)": 7); -1 for none.
int CameraJpegNamed(const QString& Text)
{
    if (!Text.startsWith(QStringLiteral("IMG_"))) return -1;
    bool ok = false;
    const int number = Text.mid(4, 4).toInt(&ok);
    return ok ? number : -1;
}

// The results below Folder (the run writes a sub-collection's into a folder of its own) by name, each with
// its picture's size as its file's header gives it.
std::map<QString, QSize> ResultSizes(const QString& Folder)
{
    std::map<QString, QSize> sizes;
    for (QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QFileInfo file(it.next());
        sizes[file.fileName()] = QImageReader(file.filePath()).size();
    }
    return sizes;
}

}  // namespace

// A batch of N camera photos (12 megapixels by default, 4000 x 3000 with EXIF, GPS, a thumbnail, IPTC and
// XMP, as the batch benchmarks use) run through the window as a user runs it: the folder added with Add
// Folder and opened, a design of "Resize" (to W pixels, kept in proportion) and "Convert File" (JPG, the EXIF
// kept) built from the available effects, an output folder typed in, Run Batch from the tool bar, its
// question answered Yes. Printed: the run's time to its end message, the event loop's longest gap and when
// it ended, the time to the progress; then the same design run into a second folder and cancelled once half
// the first run's time has gone, the time from Yes on Cancel's question to the run stopped. Stray input (a
// click and keys at the output folder field) is sent while both run. Options: --batch-photos N (200),
// --batch-width W (1000, a quarter of the photos' width), --photo-width and --photo-height (4000, 3000),
// --batch-upright 1 (the photos stored upright, not turned); the photos go to DIR-batch (DIR-batch-upright)
// with --folder DIR (made there once).
TEST_F(LongWorkBench, BatchOfCameraPhotos)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int photos = Option("--batch-photos", 200), width = Option("--batch-width", 1000);
    const int photoWidth = Option("--photo-width", 4000), photoHeight = Option("--photo-height", 3000);
    // The maker's photos are stored turned (EXIF orientation 6); with --batch-upright 1 they are stored upright.
    const bool upright = Option("--batch-upright", 0) != 0;
    const QString suffix = upright ? QStringLiteral("-batch-upright") : QStringLiteral("-batch");
    QString folder = TextOption("--folder");
    folder = folder.isEmpty() ? Scratch->filePath(QStringLiteral("Batch") + suffix) : folder + suffix;
    const QString made = Scratch->filePath(QStringLiteral("CameraJpeg"));
    const auto cameraJpegs = [&] {
        return QDir(folder).entryList({QStringLiteral("IMG_*.jpg")}, QDir::Files, QDir::Name);
    };
    if (cameraJpegs().isEmpty()) {
        ASSERT_TRUE(QDir().mkpath(made));
        const QString base = bench::MakeLargeCameraJpeg(made, photoWidth, photoHeight);
        ASSERT_FALSE(base.isEmpty()) << "the camera JPEG could not be made (ImageMagick and exiftool are needed)";
        if (upright)
            Peer(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                              QStringLiteral("-Orientation#=1"), base});
        ASSERT_FALSE(HasFailure());
        ASSERT_EQ(bench::CopiesOf(base, folder, photos).size(), photos);
    }
    ASSERT_EQ(cameraJpegs().size(), photos) << "the folder holds another number of photos";
    const QSize photoSize = QImageReader(folder + QLatin1Char('/') + cameraJpegs().first()).size();

    // A new batch (a changed one is not saved), the photos added and opened, their thumbnails made.
    {
        TModalAnswers answers;
        if (Frame()->Batch()->Modified())
            answers.ExpectMessage(QStringLiteral("There are still unsaved changes in the current batch"), mbNo);
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actNewBatch));
        ASSERT_TRUE(answers.WaitAllAnswered(10000)) << answers.Pending().join(", ").toStdString();
    }
    ASSERT_TRUE(WaitFor([&] { return Frame()->Batch()->Collection()->TotalImages() == 0; }, 5000));
    {
        TModalAnswers answers;
        TImportChoice choice;
        choice.NoThumbs = true;
        ExpectImportFolder(answers, folder, choice);
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actAddFolder));
        ASSERT_TRUE(answers.WaitAllAnswered(60000)) << answers.Pending().join(", ").toStdString();
    }
    TImageCollection* top = Frame()->Batch()->Collection();
    ASSERT_EQ(top->SubFolders()->Count(), 1);
    ASSERT_EQ(top->TotalImages(), photos);
    QAbstractItemView* view = Viewer()->ActiveView();
    const QPoint tile = view->visualRect(view->model()->index(0, 0)).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tile);
    QTest::qWait(300);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, tile);
    ASSERT_TRUE(WaitFor([&] { return Viewer()->CurrentCollection == top->SubFolders()->Items(0); }, 10000));
    if (TReaderList* pool = Viewer()->ReaderPool()) {
        ASSERT_TRUE(WaitFor([&] { return pool->QueuedCount() == 0 && !pool->DeliveriesPending(); }, 600000));
    }

    // The design from the available effects, each step's editor answered.
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Resize"), [](QWidget* W) { return qobject_cast<editors::TResizeForm*>(W) != nullptr; },
                       [width](QWidget* W) {
                           auto* dialog = static_cast<editors::TResizeForm*>(W);
                           if (!dialog->fraResize->cbProportional->isChecked()) ClickBox(dialog->fraResize->cbProportional);
                           TypeInto(dialog->fraResize->dfWidth, QString::number(width));
                           Click(dialog->OKBtn);
                       });
        AddStepByDoubleClick(Frame(), QStringLiteral("Resize"));
        ASSERT_TRUE(answers.WaitAllAnswered(10000)) << "Resize not answered";
    }
    {
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Convert File"),
                       [](QWidget* W) { return qobject_cast<editors::TdlgSaveSettings*>(W) != nullptr; },
                       [](QWidget* W) {
                           auto* dialog = static_cast<editors::TdlgSaveSettings*>(W);
                           const int jpg = dialog->cmbOutputFormat->findText(QStringLiteral("JPG"), Qt::MatchContains);
                           ASSERT_GE(jpg, 0);
                           dialog->cmbOutputFormat->setFocus(Qt::OtherFocusReason);
                           QTest::keyClick(dialog->cmbOutputFormat, Qt::Key_Home);
                           for (int i = 0; i < jpg; ++i) QTest::keyClick(dialog->cmbOutputFormat, Qt::Key_Down);
                           if (!dialog->cbKeepExif->isChecked()) ClickBox(dialog->cbKeepExif);
                           Click(dialog->OKBtn);
                       });
        AddStepByDoubleClick(Frame(), QStringLiteral("Convert File"));
        ASSERT_TRUE(answers.WaitAllAnswered(10000)) << "Convert File not answered";
    }
    ASSERT_EQ(Frame()->Batch()->Effects()->Count(), 2);
    ASSERT_EQ(Frame()->Batch()->Effects()->Items(0)->Effect(), efResize);
    ASSERT_EQ(Frame()->Batch()->Effects()->Items(1)->Effect(), efConvertFile);

    // Run Batch into Output with the probes going; Cancel after CancelAfterMs of progress (0: run to the end).
    struct TRunSeen {
        qint64 TotalMs = -1, ProgressAfterMs = -1, CancelTookMs = -1, LongestGap = 0, GapEndedAt = 0;
        QString LastText, Said;
        std::map<QString, QSize> Results;
        QString FieldAfter;
    };
    const auto runInto = [&](const QString& Output, int CancelAfterMs) {
        TRunSeen seen;
        EXPECT_TRUE(QDir().mkpath(Output));
        TypeInto(Frame()->dfOutputFolder, Output);
        QTest::keyClick(Frame()->dfOutputFolder, Qt::Key_Tab);
        EXPECT_TRUE(WaitFor([] { return Frame()->actApply->isEnabled(); }, 5000)) << "Run Batch stays disabled";
        TWhileWorking watch(Frame()->dfOutputFolder, CancelAfterMs);
        watch.CancelIt = CancelAfterMs > 0;
        std::optional<TLongestGap> probe;
        std::optional<TGapLog> gaps;
        QElapsedTimer clock;
        TModalAnswers answers;
        answers.Expect(QStringLiteral("Run Batch's question"),
                       [photos](QWidget* W) {
                           return TModalAnswers::MessageText(W).contains(
                               QStringLiteral("Are you sure to run this batch for all %1 images?").arg(photos));
                       },
                       [&](QWidget* W) {
                           probe.emplace();
                           gaps.emplace(Option("--gaps", 0));
                           watch.Start();
                           clock.start();
                           Click(MessageButton(W, mbYes));
                       });
        if (watch.CancelIt) watch.AnswerCancelQuestion(answers);
        answers.Expect(QStringLiteral("the run's end"),
                       [](QWidget* W) { return TModalAnswers::MessageText(W).startsWith(QStringLiteral("Batch process")); },
                       [&](QWidget* W) {
                           seen.TotalMs = clock.elapsed();
                           seen.LongestGap = probe->Longest;
                           seen.GapEndedAt = probe->EndedAt;
                           seen.Said = TModalAnswers::MessageText(W);
                           seen.LastText = Frame()->ProgressDialog()->ProgressText();
                           seen.Results = ResultSizes(Output);
                           Click(MessageButton(W, mbOK));
                       });
        Click(Frame()->ToolBar1->widgetForAction(Frame()->actApply));
        EXPECT_TRUE(answers.WaitAllAnswered(1800000))
            << answers.Pending().join(", ").toStdString() << "; unexpected: " << answers.Unexpected().join(" | ").toStdString();
        EXPECT_TRUE(answers.Unexpected().isEmpty()) << answers.Unexpected().join(" | ").toStdString();
        watch.CommandReturned();
        seen.ProgressAfterMs = watch.ProgressAfterMs;
        seen.CancelTookMs = watch.CancelTookMs();
        EXPECT_TRUE(watch.StrayInputSent);
        QTest::qWait(300);
        seen.FieldAfter = Frame()->dfOutputFolder->text();
        if (gaps) gaps->Print();
        return seen;
    };
    const auto expectResults = [&](const std::map<QString, QSize>& Results) {
        for (const auto& [name, size] : Results) {
            EXPECT_EQ(std::max(size.width(), size.height()), width) << name.toStdString() << " is not resized";
            EXPECT_NEAR(double(std::min(size.width(), size.height())) / width,
                        double(std::min(photoSize.width(), photoSize.height())) /
                            std::max(photoSize.width(), photoSize.height()),
                        0.01)
                << name.toStdString() << " is not in proportion";
        }
    };

    const QString output = Scratch->filePath(QStringLiteral("BatchOut"));
    const TRunSeen whole = runInto(output, 0);
    EXPECT_EQ(whole.Said, QStringLiteral("Batch process finished ."));
    EXPECT_EQ(int(whole.Results.size()), photos) << "results when the run said it had ended";
    expectResults(whole.Results);
    EXPECT_EQ(whole.FieldAfter, output) << "the stray keys reached the output folder field";
    std::printf("Batch of %d photos of %d x %d (resize to %d, convert to JPG keeping the EXIF): %lld ms to the end "
                "message, longest gap %lld ms ending at %lld ms, progress after %lld ms, %d results; %d of them on "
                "step threads (at most %d at once), %d saved aside\n",
                photos, photoSize.width(), photoSize.height(), width, qint64(whole.TotalMs), qint64(whole.LongestGap),
                qint64(whole.GapEndedAt), qint64(whole.ProgressAfterMs), int(whole.Results.size()),
                Frame()->Batch()->SteppedAside(), Frame()->Batch()->MostStepsAside(), Frame()->Batch()->SavedAside());

    const QString second = Scratch->filePath(QStringLiteral("BatchOutCancelled"));
    const TRunSeen cancelled = runInto(second, int(std::max<qint64>(1000, whole.TotalMs / 2)));
    EXPECT_EQ(cancelled.Said, QStringLiteral("Batch process canceled."));
    // Every image started was finished and none after it: the results are the first ones up to the one
    // the progress named last.
    const int last = CameraJpegNamed(cancelled.LastText);
    ASSERT_GE(last, 0) << cancelled.LastText.toStdString();
    EXPECT_LT(last + 1, photos) << "the run ended before Cancel took";
    QStringList expected, written;
    for (int i = 0; i <= last; ++i) expected << QStringLiteral("img_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
    for (const auto& [name, size] : cancelled.Results) written << name.toLower();
    EXPECT_EQ(written.join(' ').toStdString(), expected.join(' ').toStdString());
    expectResults(cancelled.Results);
    EXPECT_EQ(cancelled.FieldAfter, second) << "the stray keys reached the output folder field";
    std::printf("The same batch cancelled after %lld ms of progress: from Yes on Cancel's question to the run "
                "stopped %lld ms, %d of %d results, longest gap %lld ms ending at %lld ms, progress after %lld ms\n",
                qint64(std::max<qint64>(1000, whole.TotalMs / 2)), qint64(cancelled.CancelTookMs), int(written.size()),
                photos, qint64(cancelled.LongestGap), qint64(cancelled.GapEndedAt), qint64(cancelled.ProgressAfterMs));
    ClearOutputFolder(Frame());
}

}  // namespace brs::test::e2e
