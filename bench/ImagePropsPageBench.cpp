// The image properties dialog paged through 200 camera JPEGs with full XMP packets (Dublin Core, IPTC Core,
// Photoshop, rights, rating, keywords) by Page Down: the median time from the key to the page filled and
// painted, the frame's 300 ms refresh wait included, and the dialog's own work in it (the key's handling plus
// the refresh from the timer's firing to the painted page). Next to `exiv2 -px` of the same file (one process
// per file) plus a QFormLayout with as many line edits as the dialog's pages hold, filled with its values and
// painted. Target: within 2 x the peer's time.
//
//   brs_bench_image_props_page [--count N] [--width W] [--height H]
#include "BenchSummary.h"
#include "BenchTiming.h"
#include "CameraJpegs.h"
#include "OffscreenSettings.h"

#include "editors/metadata/dialogImageProps.h"
#include "editors/metadata/ufImageMetaInfo.h"
#include "editors/metadata/ufImageProps.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "metadata/uXMP_schema.h"
#include "model/uWallSched_Collections.h"
#include "model/uWallSched_ImageItem.h"
#include "model/uWallSched_Users.h"
#include "setup/uPublic.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <vector>

using namespace brs;

namespace {

// Notes when the refresh timer fires, before the frame handles it.
class TFireWatch : public QObject {
public:
    QElapsedTimer* Clock = nullptr;
    qint64 FiredNs = -1;
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Timer) FiredNs = Clock->nsecsElapsed();
        return QObject::eventFilter(Watched, Event);
    }
};

// The editors on the meta-info frame's pages ("XMP Advanced" left out: it is a tree).
int EditorCount(editors::TfraImageMetaInfo* Frame)
{
    int count = 0;
    for (int page = 0; page < Frame->PageControl1->count(); ++page) {
        QWidget* w = Frame->PageControl1->widget(page);
        if (w == Frame->tsAdvanced) continue;
        count += w->findChildren<QLineEdit*>().size() + w->findChildren<QPlainTextEdit*>().size() +
                 w->findChildren<QComboBox*>().size() + w->findChildren<QCheckBox*>().size() +
                 w->findChildren<QAbstractSpinBox*>().size();
    }
    return count;
}

// The values of `exiv2 -px`'s lines ("key type count value").
QStringList Exiv2Values(const QByteArray& Output)
{
    QStringList values;
    for (const QByteArray& line : Output.split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 4) values << QString::fromUtf8(parts.mid(3).join(' '));
    }
    return values;
}

}  // namespace

int main(int argc, char** argv)
{
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    const bench::TLargeJpegBenchOptions options = bench::LargeJpegBenchOptions(app);
    if (QStandardPaths::findExecutable(QStringLiteral("exiv2")).isEmpty()) {
        std::fprintf(stderr, "exiv2 is needed as the peer and is missing\n");
        return 1;
    }
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    QTemporaryDir dir;
    InitializeXMPUnit(dir.path() + QStringLiteral("/xmp"), QString());
    MetaSchemaEditFile = dir.path() + QStringLiteral("/default.kvxmpes");  // none: the default groups
    MetaSchemaModelFile = dir.path() + QStringLiteral("/default.kvxmpdef");
    DetailProfileFile = dir.path() + QStringLiteral("/details.kvprofiles");
    CreateCurrentUser();
    CurrentUser()->Authorization()->AllowAll();

    const QString base = bench::LargeCameraJpeg(dir.path(), options);
    if (base.isEmpty()) return 1;
    // A full packet: what a photo agency's delivery carries.
    const QStringList packet{
        "-q", "-overwrite_original", "-XMP-dc:Title=Harbour at dusk",
        "-XMP-dc:Description=The old quay of the harbour under the evening sky, fishing boats moored",
        "-XMP-dc:Creator=Anna Keller", "-XMP-dc:Rights=(c) 2024 Anna Keller, all rights reserved",
        "-XMP-dc:Subject=harbour", "-XMP-dc:Subject=evening", "-XMP-dc:Subject=boats", "-XMP-dc:Subject=quay",
        "-XMP-dc:Subject=Basel", "-XMP-xmp:Rating=3", "-XMP-xmp:CreateDate=2024:05:18 19:42:10",
        "-XMP-xmp:Label=Select", "-XMP-photoshop:City=Basel", "-XMP-photoshop:State=Basel-Stadt",
        "-XMP-photoshop:Country=Switzerland", "-XMP-photoshop:Headline=Evening at the harbour",
        "-XMP-photoshop:Credit=Keller Photo", "-XMP-photoshop:Source=Keller archive",
        "-XMP-photoshop:Instructions=No sales to third parties", "-XMP-photoshop:AuthorsPosition=Photographer",
        "-XMP-photoshop:CaptionWriter=A. Keller", "-XMP-photoshop:DateCreated=2024:05:18",
        "-XMP-photoshop:TransmissionReference=KP-2024-0518", "-XMP-iptcCore:Location=Rhine quay",
        "-XMP-iptcCore:CountryCode=CH", "-XMP-iptcCore:IntellectualGenre=Feature",
        "-XMP-iptcCore:Scene=011900", "-XMP-iptcCore:SubjectCode=01000000", "-XMP-iptcCore:CreatorCity=Basel",
        "-XMP-iptcCore:CreatorCountry=Switzerland", "-XMP-iptcCore:CreatorWorkEmail=anna@example.org",
        "-XMP-iptcCore:CreatorWorkURL=https://example.org", "-XMP-xmpRights:Marked=True",
        "-XMP-xmpRights:UsageTerms=Editorial use only", "-XMP-xmpRights:WebStatement=https://example.org/rights",
        base};
    if (!bench::RunTool(QStringLiteral("exiftool"), packet)) {
        std::fprintf(stderr, "exiftool did not write the packet\n");
        return 1;
    }
    const QStringList files = bench::CopiesOf(base, dir.path() + QStringLiteral("/pictures"), options.Count);
    if (files.size() != options.Count) return 1;

    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    for (const QString& file : files) {
        TImageItem* item = collection->Items()->Add();
        item->FileName = file;
        item->UpdateFileInfo(true);
    }

    // Ours: Page Down from the first picture to the last.
    std::vector<double> keyToFilled, work;
    int editors = 0;
    {
        editors::TdlgImageProps dialog;
        dialog.SetImageItem(collection->Items()->Items(0));
        dialog.resize(760, 640);
        dialog.show();
        QTest::qWaitForWindowExposed(&dialog);
        editors::TfraImageProps* frame = dialog.fraImageProps;
        QElapsedTimer clock;
        clock.start();
        TFireWatch watch;
        watch.Clock = &clock;
        frame->timRefresh->installEventFilter(&watch);
        const auto waitFilled = [&] {
            while (frame->timRefresh->isActive()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            dialog.repaint();
        };
        waitFilled();
        editors = EditorCount(frame->MetaInfo());
        for (int i = 1; i < options.Count; ++i) {
            watch.FiredNs = -1;
            const qint64 key = clock.nsecsElapsed();
            QTest::keyClick(&dialog, Qt::Key_PageDown);
            const qint64 handled = clock.nsecsElapsed();
            waitFilled();
            const qint64 filled = clock.nsecsElapsed();
            if (dialog.ImageItem() != collection->Items()->Items(i) || watch.FiredNs < 0) {
                std::fprintf(stderr, "Page Down did not reach picture %d\n", i);
                return 1;
            }
            keyToFilled.push_back((filled - key) / 1e6);
            work.push_back((handled - key + filled - watch.FiredNs) / 1e6);
        }
        dialog.hide();
    }

    // The peer: exiv2 -px of each file, then a form of as many line edits filled with its values and painted.
    std::vector<double> peer;
    {
        const QString exiv2 = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
        QWidget window;
        window.resize(760, 640);
        auto* layout = new QVBoxLayout(&window);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        QWidget* form = nullptr;
        for (int i = 1; i < options.Count; ++i) {
            peer.push_back(bench::Ms([&] {
                QProcess process;
                process.start(exiv2, {QStringLiteral("-px"), files[i]});
                process.waitForFinished(-1);
                const QStringList values = Exiv2Values(process.readAllStandardOutput());
                delete form;
                form = new QWidget;
                auto* rows = new QFormLayout(form);
                for (int e = 0; e < editors; ++e) {
                    auto* edit = new QLineEdit(values.isEmpty() ? QString() : values[e % values.size()]);
                    rows->addRow(QStringLiteral("Field %1").arg(e), edit);
                }
                layout->addWidget(form);
                form->show();
                window.repaint();
            }));
        }
    }

    const double ours = bench::Median(keyToFilled), ourWork = bench::Median(work), theirs = bench::Median(peer);
    std::printf("%d JPEG files of %lld bytes (%d x %d) with full XMP packets, %d editors on the dialog's pages\n",
                options.Count, QFile(base).size(), options.Width, options.Height, editors);
    std::printf("%-62s %10s\n", "Page Down to the page filled and painted (median)", "ms");
    std::printf("%-62s %10.2f\n", "ours: key to page filled (300 ms refresh wait included)", ours);
    std::printf("%-62s %10.2f\n", "ours: the dialog's work (key handling + refresh to paint)", ourWork);
    std::printf("%-62s %10.2f\n", "exiv2 -px + QFormLayout filled and painted", theirs);
    std::printf("ratio key to filled %.2f, work %.2f (target: at most 2) %s\n", ours / theirs, ourWork / theirs,
                ours <= 2 * theirs ? "met" : ourWork <= 2 * theirs ? "met by the work, not with the refresh wait" : "NOT met");
    bench::PrintSummary("Page Down: key to page filled", "exiv2 -px + QFormLayout", ours, theirs, "ms");
    bench::PrintSummary("Page Down: the dialog's work (refresh wait left out)", "exiv2 -px + QFormLayout", ourWork, theirs, "ms");
    collection.reset();
    FinalizeXMPUnit();
    return 0;
}
