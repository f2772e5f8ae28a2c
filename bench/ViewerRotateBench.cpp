// The collection viewer's lossless rotation of many large JPEG files: RotateSelected (90 degrees, lossless
// requested) over 200 marked copies of a generated 12-megapixel camera JPEG shown in a gallery collection,
// next to one `jpegtran -rotate 90 -copy all` process per file over fresh copies of the same file (its
// start-up on a small file printed apart). Target: at most 0.8 times jpegtran's time.
//
//   brs_bench_viewer_rotate [--count N] [--width W] [--height H]
#include "CameraJpegs.h"

#include "shell/ufCollectionViewer.h"

#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/system/omPublic_Shell.h"
#include "imaging/core/EnPixelMemory.h"
#include "model/uWallSched_Files.h"
#include "OffscreenSettings.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

using namespace brs;

namespace {

double TimeOurs(const QStringList& Files)
{
    TOwnedPtr<TImageCollection> gallery(NewObject<TImageCollection>(nullptr));
    gallery->CollectionName = QStringLiteral("bench");
    for (const QString& file : Files) {
        TImageItem* image = gallery->Items()->Add();
        image->FileName = file;
        image->SetGUID(NewGUID());
    }
    TfraCollectionViewer viewer;
    viewer.resize(1200, 800);
    viewer.SetCollection(gallery.get(), false);
    // The readers are idle (the thumbnails of the shown rows made), so that only the rotation is timed.
    viewer.ReaderPool()->WaitUntilIdle();
    viewer.ReaderPool()->ClearQueues();
    for (int i = 0; i < gallery->Items()->Count(); ++i) gallery->Items()->Items(i)->SetMarked(true);
    viewer.SyncSelection();
    QElapsedTimer clock;
    clock.start();
    viewer.RotateSelected(gallery.get(), true, 90);
    const double ms = clock.nsecsElapsed() / 1e6;
    viewer.Checker()->Abort();
    viewer.ReaderPool()->WaitUntilIdle();
    viewer.CurrentCollection = nullptr;
    return ms;
}

double TimeJpegtran(const QStringList& Files)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString& file : Files)
        if (!bench::RunTool(QStringLiteral("jpegtran"), {QStringLiteral("-rotate"), QStringLiteral("90"),
                                                         QStringLiteral("-copy"), QStringLiteral("all"),
                                                         QStringLiteral("-outfile"), file + QStringLiteral(".turned"), file}))
            return -1;
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    KeepFreedHeapForPictures();  // as the program does at start
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    const bench::TLargeJpegBenchOptions options = bench::LargeJpegBenchOptions(app);
    // The rotate question answers Yes without a window.
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    InitializeDataModel();
    CreateCurrentUser();
    CurrentUser()->Authorization()->AllowAll();
    const TEffectsSetup effects;

    QTemporaryDir dir;
    const QString base = bench::LargeCameraJpeg(dir.path(), options);
    if (base.isEmpty()) return 1;
    const double jpegtran = bench::TimeOnCopies(base, dir.path() + QStringLiteral("/jpegtran"), options.Count, TimeJpegtran);
    const double ours = bench::TimeOnCopies(base, dir.path() + QStringLiteral("/ours"), options.Count, [&](const QStringList& Files) {
        dialogs.Press(mbYes);
        return TimeOurs(Files);
    });
    // jpegtran's start-up: one process on a small picture.
    const QString small = dir.path() + QStringLiteral("/small.jpg");
    bench::RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x16"), QStringLiteral("xc:gray"), small});
    const double startUp = bench::BestToolMs(QStringLiteral("jpegtran"), {QStringLiteral("-rotate"), QStringLiteral("90"),
                                                                          QStringLiteral("-outfile"), small + QStringLiteral(".t"), small}, 5);

    std::printf("%d JPEG files of %lld bytes (%d x %d), turned by 90 degrees losslessly\n", options.Count,
                QFile(base).size(), options.Width, options.Height);
    std::printf("%-44s %10s %12s\n", "rotation", "total ms", "ms per file");
    bench::PrintWriterRow("ours: RotateSelected", ours, options.Count);
    bench::PrintWriterRow("jpegtran -rotate 90 -copy all, per file", jpegtran, options.Count);
    std::printf("jpegtran start-up (16 x 16 picture): %.1f ms per process\n", startUp);
    if (ours > 0 && jpegtran > 0)
        std::printf("ratio %.2f (target: at most 0.8) %s\n", ours / jpegtran, ours <= 0.8 * jpegtran ? "met" : "NOT met");
    for (const TMessageDialogRequest& r : dialogs.Requests) std::printf("  said: %s\n", qPrintable(r.Message));
    return ours > 0 && jpegtran > 0 ? 0 : 1;
}
