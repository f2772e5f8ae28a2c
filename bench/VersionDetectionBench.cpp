// The version detection wizard's Start over a search folder of 5,000 camera JPEGs with both rules on (file
// names and the EXIF digitized date), for 100 images listed in the wizard, next to one
// `exiv2 -g Exif.Photo.DateTimeDigitized` run over the same 5,000 files. Target: at most 1.2 times the peer's.
//
// The folder's file i is "IMG_<i>.jpg" digitized at 10:00:00 plus i / 5 seconds; the wizard's image j is
// "IMG_<j>.jpg" in a folder of its own, digitized at 10:00:00 plus 10 j seconds. So each image finds one file
// by its name and five by its date, and the wizard lists 600 candidates in all.
//
//   brs_bench_version_detection [--count N] [--images M] [--repeats R]
#include "CameraJpegs.h"
#include "OffscreenSettings.h"
#include "PeerTools.h"

#include "shell/versions/ufVersionDetection.h"

#include "catalog/uCatalog.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/system/omPublic_Shell.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Users.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>

using namespace brs;

namespace {

const QByteArray BaseDate = "2001:02:03 04:05:06";

// "2024:05:06 10:mm:ss" for the seconds after ten o'clock.
QByteArray DigitizedAt(int Seconds)
{
    return QStringLiteral("2024:05:06 10:%1:%2")
        .arg(Seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(Seconds % 60, 2, 10, QLatin1Char('0'))
        .toLatin1();
}

// A 320 x 240 camera JPEG whose only digitized date is BaseDate (its original date differs), and the offset
// of that date's text in the file; -1 when a tool failed or the text is not found exactly once.
qsizetype MakeBase(const QString& File, QByteArray& Bytes)
{
    if (!bench::RunTool(QStringLiteral("convert"), {QStringLiteral("-size"), QStringLiteral("320x240"), QStringLiteral("plasma:"), File}) ||
        !bench::RunTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-Make=Canon"),
                         QStringLiteral("-Model=Canon EOS 10D"), QStringLiteral("-DateTimeOriginal=2024:05:06 07:08:09"),
                         QStringLiteral("-EXIF:CreateDate=") + QString::fromLatin1(BaseDate), QStringLiteral("-ISO=200"),
                         QStringLiteral("-IPTC:Keywords=harbour"), QStringLiteral("-XMP-dc:Title=Evening"), File}))
        return -1;
    QFile in(File);
    if (!in.open(QIODevice::ReadOnly)) return -1;
    Bytes = in.readAll();
    const qsizetype at = Bytes.indexOf(BaseDate);
    return at >= 0 && Bytes.indexOf(BaseDate, at + 1) < 0 ? at : -1;
}

// The base's bytes with the digitized date of the given seconds, written to File.
bool WriteCopy(const QString& File, QByteArray Bytes, qsizetype At, int Seconds)
{
    Bytes.replace(At, BaseDate.size(), DigitizedAt(Seconds));
    QFile out(File);
    return out.open(QIODevice::WriteOnly) && out.write(Bytes) == Bytes.size();
}

}  // namespace

int main(int argc, char** argv)
{
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("count"), QStringLiteral("Files in the search folder."), QStringLiteral("N"), QStringLiteral("5000")});
    parser.addOption({QStringLiteral("images"), QStringLiteral("Images listed in the wizard."), QStringLiteral("M"), QStringLiteral("100")});
    parser.addOption({QStringLiteral("repeats"), QStringLiteral("Runs of each; the best counts."), QStringLiteral("R"), QStringLiteral("3")});
    parser.addHelpOption();
    parser.process(app);
    const int count = std::max(1, parser.value(QStringLiteral("count")).toInt());
    const int images = std::clamp(parser.value(QStringLiteral("images")).toInt(), 1, count / 50 + 1);
    const int repeats = std::max(1, parser.value(QStringLiteral("repeats")).toInt());

    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    InitializeDataModel();
    CreateCurrentUser();
    QTemporaryDir dir(bench::ScratchDirTemplate(QStringLiteral("brs_bench_version_detection")));
    InitializeXMPUnit(dir.path() + QStringLiteral("/xmp"), QString());

    QByteArray bytes;
    const qsizetype at = MakeBase(dir.path() + QStringLiteral("/base.jpg"), bytes);
    if (at < 0) {
        std::fprintf(stderr, "the base picture could not be made (ImageMagick and exiftool are needed)\n");
        return 1;
    }
    const QString folder = dir.path() + QStringLiteral("/search");
    const QString originals = dir.path() + QStringLiteral("/originals");
    QDir().mkpath(folder);
    QDir().mkpath(originals);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        files << QStringLiteral("%1/IMG_%2.jpg").arg(folder).arg(i, 4, 10, QLatin1Char('0'));
        if (!WriteCopy(files.last(), bytes, at, i / 5)) return 1;
    }

    TfraVersionDetection frame;
    frame.resize(900, 600);
    for (int j = 0; j < images; ++j) {
        const QString file = QStringLiteral("%1/IMG_%2.jpg").arg(originals).arg(j, 4, 10, QLatin1Char('0'));
        if (!WriteCopy(file, bytes, at, 10 * j)) return 1;
        TImageItem* image = frame.Images()->Items()->Add();
        image->FileName = file;
        image->SetGUID(NewGUID());
        image->UpdateFileInfo(true);
    }
    frame.SetSearchFolder(folder);
    frame.SetMatchFileNames(true);
    frame.SetMatchExif(true);

    QStringList exiv2{QStringLiteral("-g"), QStringLiteral("Exif.Photo.DateTimeDigitized")};
    exiv2 << files;
    bench::PrintLoadAverage("before");
    double oursMs = 1e300, peerMs = 1e300;
    int found = 0;
    bool peerOk = true;
    for (int round = 0; round < repeats; ++round)
        bench::InTurns(
            round,
            [&] {
                QElapsedTimer clock;
                clock.start();
                peerOk = peerOk && bench::RunTool(QStringLiteral("exiv2"), exiv2);
                peerMs = std::min(peerMs, clock.nsecsElapsed() / 1e6);
            },
            [&] {
                QElapsedTimer clock;
                clock.start();
                frame.actStartExecute();
                oursMs = std::min(oursMs, clock.nsecsElapsed() / 1e6);
                found = 0;
                for (int j = 0; j < images; ++j)
                    if (TImageCollection* group = frame.GroupOf(frame.Images()->Items()->Items(j))) found += group->Images();
            });
    bench::PrintLoadAverage("after");
    if (!peerOk) peerMs = -1;

    std::printf("%d JPEG files of %lld bytes in the search folder, %d images in the wizard, both rules; best of %d\n",
                count, qsizetype(bytes.size()) + 0LL, images, repeats);
    std::printf("candidates listed: %d (expected %d)\n", found, images * 6);
    std::printf("%-52s %10s %12s\n", "version detection", "total ms", "ms per file");
    bench::PrintWriterRow("ours: Start (scan, EXIF dates, both rules, list)", oursMs, count);
    bench::PrintWriterRow("exiv2 -g Exif.Photo.DateTimeDigitized, one run", peerMs, count);
    if (oursMs > 0 && peerMs > 0)
        std::printf("ratio %.2f (target: at most 1.2) %s\n", oursMs / peerMs, oursMs <= 1.2 * peerMs ? "met" : "NOT met");
    FinalizeXMPUnit();
    return oursMs > 0 && peerMs > 0 && found == images * 6 ? 0 : 1;
}
