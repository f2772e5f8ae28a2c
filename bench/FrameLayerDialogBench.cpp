// Opening the frame layer dialog "Frame..." on a Textures folder of large camera JPEGs, the folder listed and
// every picture thumbnailed (32 x 32) to the dialog's first paint, next to "vipsthumbnail --size 32" over the
// same files in one process. Best of --repeats runs:
// brs_bench_frame_layer_dialog [--count N] [--width W] [--height H] [--repeats R]
#include "BenchSummary.h"
#include "CameraJpegs.h"

#include "editors/frames/dialogFramer.h"
#include "effects/uEffectProcessor.h"
#include "model/uWallSched_Files.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace brs;

namespace {

// The dialog made, its folder read and shown until its first paint: milliseconds.
double OpenDialogMs(const QString& Folder, int Expected)
{
    // The clock starts before the constructor, so building the dialog counts along with reading
    // the folder.
    QElapsedTimer timer;
    timer.start();
    editors::TdlgFramer dialog;
    dialog.SetTexturesFolder(Folder);
    dialog.show();
    // QWidget::grab renders the dialog into a pixmap before it returns, so the paint falls inside
    // the timed span without an event loop running.
    dialog.grab();
    const double ms = timer.nsecsElapsed() / 1e6;
    // One entry of the combo box is not counted as a picture: 100 files must give 101 entries. The
    // check comes after the time is taken and so adds nothing to it.
    const int listed = dialog.fraFraming1->cmbFrameTextures->count() - 1;
    if (listed != Expected) {
        std::fprintf(stderr, "listed %d of %d textures\n", listed, Expected);
        return -1;
    }
    return ms;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that. A value already in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const std::pair<const char*, const char*> numbers[] = {{"count", "100"}, {"width", "4000"}, {"height", "3000"},
                                                           {"repeats", "3"}};
    for (const auto& [name, value] : numbers)
        parser.addOption({QLatin1String(name), QLatin1String(name), QStringLiteral("N"), QLatin1String(value)});
    parser.addHelpOption();
    parser.process(app);
    // toInt gives 0 for text that is not a number, so "abc", 0 and -5 all become 1. This keeps the
    // loop below running at least once.
    auto number = [&](const char* Name) { return std::max(1, parser.value(QLatin1String(Name)).toInt()); };
    const bench::TLargeJpegBenchOptions options{number("count"), number("width"), number("height")};
    const int repeats = number("repeats");
    const QString vipsthumbnail = QStandardPaths::findExecutable(QStringLiteral("vipsthumbnail"));
    if (vipsthumbnail.isEmpty()) {
        std::fprintf(stderr, "vipsthumbnail (libvips-tools) is needed\n");
        return 1;
    }
    // Both setup objects are declared after app and outlive every dialog; they are destroyed in
    // reverse order, effects first, while app still exists.
    const TDataModelSetup model;
    const TEffectsSetup effects;
    QTemporaryDir dir;
    const QString base = bench::LargeCameraJpeg(dir.path(), options);
    if (base.isEmpty()) return 1;
    const QString textures = dir.filePath(QStringLiteral("Textures"));
    const QString thumbs = dir.filePath(QStringLiteral("thumbs"));
    QDir().mkpath(textures);
    QDir().mkpath(thumbs);
    const QStringList files = bench::CopiesOf(base, textures, options.Count);
    if (files.size() != options.Count) return 1;

    double ours = 1e300;
    for (int r = 0; r < repeats; ++r) {
        const double ms = OpenDialogMs(textures, options.Count);
        if (ms < 0) return 1;
        ours = std::min(ours, ms);
    }
    // vipsthumbnail replaces %s with each input's base name. The output goes to a sibling of the
    // Textures folder, so thumbnails never add to the files the dialog lists.
    QStringList arguments{QStringLiteral("--size"), QStringLiteral("32"), QStringLiteral("-o"),
                          thumbs + QStringLiteral("/%s.jpg")};
    arguments << files;
    const double peer = bench::BestToolMs(vipsthumbnail, arguments, repeats);
    std::printf("%d JPEGs of %d x %d, best of %d\n", options.Count, options.Width, options.Height, repeats);
    bench::PrintWriterRow("Frame... opened on the Textures folder", ours, options.Count);
    bench::PrintWriterRow("vipsthumbnail --size 32", peer, options.Count);
    bench::PrintSummary("frame layer dialog on a textures folder", "vipsthumbnail --size 32", ours, peer, "ms");
    // Only a failed peer run, reported as a negative time, changes the exit code here; a slow
    // ratio does not.
    return peer < 0 ? 1 : 0;
}
