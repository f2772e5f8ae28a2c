// The collection viewer's IPTC export: five tags (ObjectName, City, Headline, Caption, Credit) of 1000 marked
// camera JPEGs written as one comma text file through the command (tag choice, file and question answered
// without windows), next to one `exiftool -csv` run printing the same five tags of the same files to a file
// (its start-up on one small file printed apart). Target: at least 5 times faster than exiftool.
//
//   brs_bench_viewer_iptc_export [--count N] [--repeats R]
#include "CameraJpegs.h"
#include "ViewerBench.h"

#include "shell/ufCollectionViewer.h"

#include "foundation/dialogs/omPublic_filedlg.h"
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

const QStringList OurTags = {"ObjectName", "City", "ImageHeadline", "ImageCaption", "ImageCredit"};
const QStringList ExiftoolTags = {"-IPTC:ObjectName", "-IPTC:City", "-IPTC:Headline", "-IPTC:Caption-Abstract",
                                  "-IPTC:Credit"};

double TimeOurs(TfraCollectionViewer& Viewer, const QString& Output, TScriptedMessageDialogs& Dialogs,
                TScriptedFileDialogs& Files)
{
    Files.Choose(Output);
    Dialogs.Press(mbYes);
    QElapsedTimer clock;
    clock.start();
    Viewer.actExportIPTCExecute();
    const double ms = clock.nsecsElapsed() / 1e6;
    // The header and one line per marked file, or the run does not count.
    QFile written(Output);
    if (!written.open(QIODevice::ReadOnly) || written.readAll().count("\r\n") != Viewer.CurrentCollection->Images() + 1) return -1;
    return ms;
}

double TimeExiftool(const QStringList& Files, const QString& Output)
{
    QProcess process;
    process.setStandardOutputFile(Output);
    QElapsedTimer clock;
    clock.start();
    process.start(QStringLiteral("exiftool"), QStringList{"-csv", "-charset", "iptc=UTF8"} + ExiftoolTags + Files);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) return -1;
    return clock.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    const bench::TCameraBenchOptions options = bench::CameraBenchOptions(app);
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    TScriptedFileDialogs fileDialogs;
    TFileDialogsScope fileScope(&fileDialogs);
    InitializeDataModel();
    CreateCurrentUser();
    CurrentUser()->Authorization()->AllowAll();
    SetAskIPTCExportTags([](const QStringList&, QStringList& Chosen) {
        Chosen = OurTags;
        return true;
    });

    QTemporaryDir dir;
    const QStringList made = bench::MakeCameraJpegs(dir.path(), 1);
    if (made.isEmpty()) return 1;
    const QString base = made.first();
    if (!bench::RunTool(QStringLiteral("exiftool"),
                        {"-q", "-overwrite_original", "-charset", "iptc=UTF8", "-IPTC:CodedCharacterSet=UTF8",
                         "-IPTC:ObjectName=Harbour at dawn", "-IPTC:City=Saint-Malo", "-IPTC:Headline=Boats, \"old\" and new",
                         "-IPTC:Caption-Abstract=Two lines\nof caption", "-IPTC:Credit=Ann Example", base})) {
        std::fprintf(stderr, "exiftool could not write the IPTC values\n");
        return 1;
    }
    const QStringList files = bench::CopiesOf(base, dir.path() + QStringLiteral("/photos"), options.Count);
    if (files.isEmpty()) {
        std::fprintf(stderr, "the copies could not be made\n");
        return 1;
    }

    bench::TMarkedGalleryViewer shown(files);
    TfraCollectionViewer& viewer = shown.Viewer;

    // exiftool's start-up: one run on one file.
    const double startUp = bench::BestToolMs(QStringLiteral("exiftool"), QStringList{"-csv"} + ExiftoolTags + QStringList{base}, 3);
    double ours = 1e300, peer = 1e300;
    for (int round = 0; round < options.Repeats; ++round) {
        bench::InTurns(
            round,
            [&] { peer = std::min(peer, TimeExiftool(files, dir.path() + QStringLiteral("/exiftool.csv"))); },
            [&] { ours = std::min(ours, TimeOurs(viewer, dir.path() + QStringLiteral("/ours.txt"), dialogs, fileDialogs)); });
    }

    std::printf("%d camera JPEGs, five IPTC tags each, best of %d\n", options.Count, options.Repeats);
    std::printf("%-44s %10s %12s\n", "export", "total ms", "ms per file");
    bench::PrintWriterRow("ours: Export IPTC Info", ours, options.Count);
    bench::PrintWriterRow("exiftool -csv (one run)", peer, options.Count);
    std::printf("exiftool start-up (one file): %.1f ms\n", startUp);
    if (ours > 0 && peer > 0)
        std::printf("ratio %.3f (target: at most 0.2) %s\n", ours / peer, ours * 5 <= peer ? "met" : "NOT met");
    return ours > 0 && peer > 0 ? 0 : 1;
}
