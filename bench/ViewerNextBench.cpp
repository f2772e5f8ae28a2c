// The image viewer's Next Image over twenty 24-megapixel camera JPEGs, a second apart (the time a user looks at
// each): from the firing of the frame's refresh timer to the painted picture, with read-ahead on and off; next to
// QImageReader decoding the same file scaled into the same box (its JPEG reader's own reduced decode) and a QLabel
// painting it. Target with read-ahead: at most 0.5 x the peer's time per image.
//
//   brs_bench_viewer_next [--count N] [--width W] [--height H] [--pause MS]
#include "CameraJpegs.h"

#include "BenchSummary.h"
#include "OffscreenSettings.h"

#include "effects/uEffectProcessor.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/objects/OM.h"
#include "foundation/settings/omPublic.h"
#include "imaging/core/EnPixelMemory.h"
#include "model/uWallSched_Files.h"
#include "viewer/frame/ufImageViewer.h"
#include "viewer/view/EnImgScr.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImageReader>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace brs;

namespace {

// Both sides fill this same box: the frame's window, the peer's label and the peer's scaled
// decode. A 6000 x 4000 picture fitted into it with its proportions kept becomes 1280 x 853, so
// the width is the limit.
constexpr QSize CBox(1280, 1024);

struct TNextBenchOptions {
    int Count, Width, Height, PauseMs;
};

TNextBenchOptions Options(const QCoreApplication& App)
{
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("count"), QStringLiteral("Pictures."), QStringLiteral("N"), QStringLiteral("20")});
    parser.addOption({QStringLiteral("width"), QStringLiteral("Picture width."), QStringLiteral("W"), QStringLiteral("6000")});
    parser.addOption({QStringLiteral("height"), QStringLiteral("Picture height."), QStringLiteral("H"), QStringLiteral("4000")});
    parser.addOption({QStringLiteral("pause"), QStringLiteral("Time between two pictures."), QStringLiteral("MS"),
                      QStringLiteral("1000")});
    parser.addHelpOption();
    // Ends the program itself on --help or on an option it does not know, so the lines below see
    // only a command line that parsed.
    parser.process(App);
    // The first picture is shown but not timed, so two are the least that give a figure. Text that
    // is no number reads as 0: the count then becomes 2 and the pause 0, while width and height
    // are passed on as they were read.
    return {std::max(2, parser.value(QStringLiteral("count")).toInt()), parser.value(QStringLiteral("width")).toInt(),
            parser.value(QStringLiteral("height")).toInt(), std::max(0, parser.value(QStringLiteral("pause")).toInt())};
}

// Notes the refresh timer's firing (before the frame handles it) and the paints of the view's widgets.
class TWatch : public QObject {
public:
    TWatch(QObject* Timer, QWidget* View) : FTimer(Timer), FView(View) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Installed on the application, the filter sees an event before its receiver does, so the
        // clock also covers the frame's own handling of the timer. Only the first firing after a
        // reset starts it; a later one must not shorten the measured time.
        if (Watched == FTimer && Event->type() == QEvent::Timer && !Fired) {
            Fired = true;
            Clock.start();
        } else if (Event->type() == QEvent::Paint && Fired) {
            auto* widget = qobject_cast<QWidget*>(Watched);
            // Paints count only after the firing, and only in the view or a widget inside it. The
            // flag is set just before the widget paints, but the waiting loop tests it after
            // processEvents has returned, when that paint is done.
            if (widget && (widget == FView || FView->isAncestorOf(widget))) Painted = true;
        }
        // Returning true would swallow the event, and neither the timer nor the paint would reach
        // its object.
        return false;
    }
    // The caller clears both before each step; Clock holds a usable start only while Fired is set.
    bool Fired = false, Painted = false;
    QElapsedTimer Clock;

private:
    QObject* FTimer;
    QWidget* FView;
};

// Milliseconds per image from the timer's firing to the painted picture, over Images[1..] after Images[0].
std::vector<double> TimeNextImage(const std::vector<TImageItem*>& Images, bool ReadAhead, int PauseMs)
{
    QWidget window;
    window.resize(CBox);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TfraImageViewer(&window);
    layout->addWidget(frame);
    frame->GetOptions()->UseReadAhead = ReadAhead;
    window.show();
    QTest::qWaitForWindowExposed(&window);
    // Shown before the watch exists, so this picture is the untimed starting point.
    frame->ShowImage(Images[0], false, false, true, false);
    TWatch watch(frame->timRefresh, frame->isbFull);
    qApp->installEventFilter(&watch);
    std::vector<double> times;
    for (size_t i = 1; i < Images.size(); ++i) {
        // Waits with the event loop running, so timers and paints go on during the pause.
        QTest::qWait(PauseMs);
        // Cleared after the pause, not before it: a firing during the wait would otherwise leave
        // an old clock start in place for this picture.
        watch.Fired = watch.Painted = false;
        frame->NextImage();
        QElapsedTimer limit;
        limit.start();
        // Done when the timer has fired, the view has painted and the frame names the expected
        // picture. The limit of 30 seconds counts from the NextImage call, the reported time only
        // from the firing, so the delay between the two is left out.
        while (!(watch.Fired && watch.Painted && frame->CurrentImage() == Images[i]) && limit.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Painted is never set without Fired, so testing it covers both. One failure drops the
        // times already taken, since callers read an empty list as a failed run.
        if (frame->CurrentImage() != Images[i] || !watch.Painted) {
            std::fprintf(stderr, "image %zu was not shown\n", i);
            times.clear();
            break;
        }
        times.push_back(watch.Clock.nsecsElapsed() / 1e6);
        // Comes after the time is taken, so unloading does not count towards it.
        Images[i - 1]->Unload();  // as the frame leaves a picture it moved past
    }
    qApp->removeEventFilter(&watch);
    return times;
}

// The peer: QImageReader scaling the JPEG into the box while it decodes, a QLabel painting it.
std::vector<double> TimePeer(const QStringList& Files, int PauseMs)
{
    QLabel label;
    label.resize(CBox);
    label.setAlignment(Qt::AlignCenter);
    label.show();
    QTest::qWaitForWindowExposed(&label);
    std::vector<double> times;
    // Starts at 1 like TimeNextImage, so both sides time the same files.
    for (int i = 1; i < Files.size(); ++i) {
        QTest::qWait(PauseMs);
        QElapsedTimer clock;
        clock.start();
        QImageReader reader(Files[i]);
        // The size is asked for before decoding, and within the timed span.
        reader.setScaledSize(reader.size().scaled(CBox, Qt::KeepAspectRatio));
        const QImage picture = reader.read();
        if (picture.isNull()) return {};
        label.setPixmap(QPixmap::fromImage(picture));
        // Paints at once, where update() would only queue it and the clock would miss the
        // painting.
        label.repaint();
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    return times;
}

double Mean(const std::vector<double>& Times)
{
    double sum = 0;
    for (double t : Times) sum += t;
    // No times give -1, which no real mean can be, and avoid a division by zero.
    return Times.empty() ? -1 : sum / double(Times.size());
}

void PrintRow(const char* Name, const std::vector<double>& Times)
{
    // Also keeps the least and most below from reading through the end iterator of an empty list.
    if (Times.empty()) {
        std::printf("%-48s failed\n", Name);
        return;
    }
    std::printf("%-48s %10.1f %10.1f %10.1f\n", Name, Mean(Times), *std::min_element(Times.begin(), Times.end()),
                *std::max_element(Times.begin(), Times.end()));
}

}  // namespace

int main(int argc, char** argv)
{
    KeepFreedHeapForPictures();  // as the program does at start
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    const TNextBenchOptions options = Options(app);
    TScriptedMessageDialogs dialogs;
    TMessageDialogsScope scope(&dialogs);
    InitializeDataModel();
    CreateCurrentUser();
    CurrentUser()->Authorization()->AllowAll();
    const TEffectsSetup effects;

    QTemporaryDir dir;
    const QString base = bench::MakeLargeCameraJpeg(dir.path(), options.Width, options.Height);
    if (base.isEmpty()) {
        std::fprintf(stderr, "the files could not be made (ImageMagick and exiftool are needed)\n");
        return 1;
    }
    const QStringList files = bench::CopiesOf(base, dir.path() + QStringLiteral("/pictures"), options.Count);
    if (files.size() != options.Count) return 1;

    // Each call builds new items, so the second run does not start with pictures the first one
    // loaded. The plain pointers in images stay good because the collection lives until
    // TimeNextImage has returned and its window and frame are gone.
    const auto ours = [&](bool ReadAhead) {
        TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
        std::vector<TImageItem*> images;
        for (const QString& file : files) {
            TImageItem* image = collection->Items()->Add();
            image->FileName = file;
            image->SetGUID(TOMService::NewGUID());
            images.push_back(image);
        }
        return TimeNextImage(images, ReadAhead, options.PauseMs);
    };
    const std::vector<double> peer = TimePeer(files, options.PauseMs);
    const std::vector<double> withReadAhead = ours(true);
    const std::vector<double> without = ours(false);

    std::printf("%d JPEG files of %lld bytes (%d x %d), shown %d ms apart in a %d x %d box\n", options.Count,
                QFile(base).size(), options.Width, options.Height, options.PauseMs, CBox.width(), CBox.height());
    std::printf("%-48s %10s %10s %10s\n", "next image to painted picture", "mean ms", "least", "most");
    PrintRow("ours: Next Image, read-ahead on", withReadAhead);
    PrintRow("ours: Next Image, read-ahead off", without);
    PrintRow("QImageReader scaled decode into a QLabel", peer);
    // Means of 40 ms and 100 ms give 0.40, which meets the target. With an empty list the value
    // means nothing, so it is used only inside the check below.
    const double ratio = Mean(withReadAhead) / Mean(peer);
    if (!withReadAhead.empty() && !peer.empty()) {
        std::printf("ratio with read-ahead %.2f (target: at most 0.5) %s; without %.2f\n", ratio,
                    ratio <= 0.5 ? "met" : "NOT met", Mean(without) / Mean(peer));
        bench::PrintSummary("viewer next image (read-ahead)", "QImageReader scaled + QLabel", Mean(withReadAhead),
                            Mean(peer), "ms");
    }
    for (const TMessageDialogRequest& r : dialogs.Requests) std::printf("  said: %s\n", qPrintable(r.Message));
    // The exit code tells whether all three runs gave times; a missed target still returns 0.
    return withReadAhead.empty() || without.empty() || peer.empty() ? 1 : 0;
}
