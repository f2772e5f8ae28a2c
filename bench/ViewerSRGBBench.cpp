// The collection viewer's conversion to sRGB: 50 marked 12-megapixel JPEGs with the Adobe RGB profile embedded,
// converted through the command (loaded, converted with the embedded profile as source, saved at quality 90
// with the sRGB profile embedded), next to one `mogrify -quality 90 -profile sRGB.icc` run over fresh copies of
// the same files (its start-up on a small file printed apart). Target: at least 1.5 times faster than mogrify.
//
//   brs_bench_viewer_srgb [--count N] [--width W] [--height H]
#include "CameraJpegs.h"
#include "ViewerBench.h"

#include "shell/ufCollectionViewer.h"

#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/system/omPublic_Shell.h"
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

const QString AdobeProfile = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
const QString SRGBProfile = QStringLiteral("/usr/share/color/icc/sRGB.icc");

double TimeOurs(const QStringList& Files)
{
    bench::TMarkedGalleryViewer shown(Files);
    shown.Viewer.Options()->JPGSaveQuality = 90;
    QElapsedTimer clock;
    clock.start();
    shown.Viewer.actConvertTosRGBExecute();
    return clock.nsecsElapsed() / 1e6;
}

double TimeMogrify(const QStringList& Files)
{
    QElapsedTimer clock;
    clock.start();
    if (!bench::RunTool(QStringLiteral("mogrify"), QStringList{"-quality", "90", "-profile", SRGBProfile} + Files)) return -1;
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    bench::TLargeJpegBenchOptions options = bench::LargeJpegBenchOptions(app);
    if (!app.arguments().contains(QStringLiteral("--count"))) options.Count = 50;
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    InitializeDataModel();
    CreateCurrentUser();
    CurrentUser()->Authorization()->AllowAll();
    const TEffectsSetup effects;
    sRGBICMFile = SRGBProfile;
    if (!QFileInfo::exists(AdobeProfile) || !QFileInfo::exists(SRGBProfile)) {
        std::fprintf(stderr, "icc-profiles-free is not installed\n");
        return 1;
    }

    QTemporaryDir dir;
    const QString base = bench::LargeCameraJpeg(dir.path(), options);
    if (base.isEmpty() || !bench::RunTool(QStringLiteral("exiftool"), {"-q", "-overwrite_original", "-ICC_Profile<=" + AdobeProfile, base}))
        return 1;
    const double mogrify = bench::TimeOnCopies(base, dir.path() + QStringLiteral("/mogrify"), options.Count, TimeMogrify);
    const double ours = bench::TimeOnCopies(base, dir.path() + QStringLiteral("/ours"), options.Count, [&](const QStringList& Files) {
        dialogs.Press(mbYes);
        return TimeOurs(Files);
    });
    const QString small = dir.path() + QStringLiteral("/small.jpg");
    bench::RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("16x16"), QStringLiteral("xc:gray"), small});
    const double startUp = bench::BestToolMs(QStringLiteral("mogrify"), {"-quality", "90", "-profile", SRGBProfile, small}, 5);

    std::printf("%d JPEG files of %lld bytes (%d x %d) with the Adobe RGB profile, converted to sRGB\n", options.Count,
                QFile(base).size(), options.Width, options.Height);
    std::printf("%-44s %10s %12s\n", "conversion", "total ms", "ms per file");
    bench::PrintWriterRow("ours: Convert to sRGB", ours, options.Count);
    bench::PrintWriterRow("mogrify -profile (one run)", mogrify, options.Count);
    std::printf("mogrify start-up (16 x 16 picture): %.1f ms\n", startUp);
    if (ours > 0 && mogrify > 0)
        std::printf("ratio %.2f (target: at most 0.67) %s\n", ours / mogrify, ours * 1.5 <= mogrify ? "met" : "NOT met");
    for (const TMessageDialogRequest& r : dialogs.Requests) std::printf("  said: %s\n", qPrintable(r.Message));
    return ours > 0 && mogrify > 0 ? 0 : 1;
}
