// The thumbnail painter in the collection viewer, two measures:
// 1. A full repaint of a 1280 x 1024 icon page (160-pixel thumbnails, 180-pixel icons on a 220-pixel grid,
//    every indicator without a catalogue on, the decoded thumbnails warm), next to a QListView over a
//    QStandardItemModel whose default delegate draws the same thumbnails as icons (each decoded once).
//    Target: at most 1.5 times the peer's time.
// 2. Camera JPEGs shown in the viewer with eight readers while it pages down every 100 ms: the longest gap of a
//    5 ms heartbeat timer on the GUI thread and its 99th percentile. Target: at most 50 ms.
// Usage: brs_bench_thumb_painter [--repaints N] [--count N]   (count: camera JPEGs, 500)
#include "CameraJpegs.h"

#include "shell/uPainter.h"
#include "shell/ufCollectionViewer.h"

#include "foundation/settings/omPublic.h"
#include "foundation/system/omPublic_Shell.h"
#include "OffscreenSettings.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace brs;

QByteArray Thumbnail(int Number)
{
    QImage picture(160, 120, QImage::Format_RGB32);
    QPainter painter(&picture);
    painter.fillRect(picture.rect(), QColor::fromHsv((Number * 37) % 360, 120, 220));
    painter.setBrush(QColor::fromHsv((Number * 53) % 360, 160, 120));
    painter.drawEllipse(QPoint(80, 60), 30 + Number % 20, 25);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 85);
    return bytes;
}

// Milliseconds per full repaint of the view's viewport over one run of Repaints.
double RepaintMs(QAbstractItemView* View, int Repaints)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Repaints; ++i) View->viewport()->repaint();
    return clock.nsecsElapsed() / 1e6 / Repaints;
}

void RepaintBench(int Repaints)
{
    constexpr int Images = 200;
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    collection->LastSort = csNone;
    std::vector<QByteArray> thumbs;
    for (int i = 0; i < Images; ++i) {
        TImageItem* image = collection->Items()->Add();
        image->FileName = QStringLiteral("/nonexistent/bench/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        image->SetGUID(QStringLiteral("{%1}").arg(i));
        image->ThumbStream = Thumbnail(i);
        thumbs.push_back(image->ThumbStream);
    }

    TfraCollectionViewer viewer;
    TOptions* options = viewer.Options();
    options->ThumbShowDateInd = true;
    options->ThumbFrame = true;
    viewer.ApplyOptions();
    viewer.resize(1280, 1024);
    viewer.show();
    viewer.CurrentCollection = collection.get();
    viewer.FillList(collection.get(), false);
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) viewer.ListView1->viewport()->repaint();  // warm
    const int decodedBefore = viewer.Painter()->DecodeCount();

    QStandardItemModel model;
    for (int i = 0; i < Images; ++i) {
        QPixmap pixmap;
        pixmap.loadFromData(thumbs[size_t(i)], "JPG");
        model.appendRow(new QStandardItem(QIcon(pixmap), collection->Items()->Items(i)->FileNameOnly()));
    }
    QListView peer;
    peer.setViewMode(QListView::IconMode);
    peer.setUniformItemSizes(true);
    peer.setIconSize(QSize(180, 180));
    peer.setGridSize(QSize(220, 220));
    peer.setModel(&model);
    peer.resize(1280, 1024);
    peer.show();
    QApplication::processEvents();
    for (int i = 0; i < 3; ++i) peer.viewport()->repaint();
    // Runs taken in turns, the best of each (the machine is shared).
    double ours = 1e100, theirs = 1e100;
    for (int run = 0; run < 7; ++run) {
        ours = std::min(ours, RepaintMs(viewer.ListView1, Repaints));
        theirs = std::min(theirs, RepaintMs(&peer, Repaints));
    }
    const int decoded = viewer.Painter()->DecodeCount() - decodedBefore;
    viewer.CurrentCollection = nullptr;

    std::printf("full repaint of a 1280 x 1024 icon page, ms per repaint (best of 7 runs of %d, in turns)\n", Repaints);
    std::printf("  viewer with the painter: %8.3f (decodes while repainting: %d)\n", ours, decoded);
    std::printf("  QListView, own delegate: %8.3f\n", theirs);
    std::printf("  ratio: %.2f (target: at most 1.5)\n", ours / theirs);
}

void PagingBench(int Count)
{
    QTemporaryDir dir;
    const QStringList files = bench::MakeCameraJpegs(dir.path(), Count);
    if (files.isEmpty()) {
        std::printf("paging: no camera JPEGs (ImageMagick and exiftool are needed)\n");
        return;
    }
    WriteToRegistry(QString(), QStringLiteral("ReaderThreadCount"), 8);
    TOwnedPtr<TImageCollection> collection(NewObject<TImageCollection>(nullptr));
    collection->LastSort = csNone;
    for (const QString& file : files) {
        TImageItem* image = collection->Items()->Add();
        image->FileName = file;
        image->SetGUID(NewGUID());
    }
    TfraCollectionViewer viewer;
    viewer.resize(1280, 1024);
    viewer.show();
    QApplication::processEvents();

    std::vector<double> gaps;
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        gaps.push_back(beat.nsecsElapsed() / 1e6);
        beat.restart();
    });
    QTimer pager;
    pager.setInterval(100);
    QObject::connect(&pager, &QTimer::timeout, [&] {
        QScrollBar* bar = viewer.ListView1->verticalScrollBar();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
    });
    auto allRead = [&] {
        for (int i = 0; i < collection->Images(); ++i)
            if (!collection->Items()->Items(i)->HasThumb()) return false;
        return viewer.ReaderPool()->QueuedCount() == 0;
    };
    // The heartbeat starts once the collection is set: the gaps are those of reading and paging.
    QElapsedTimer clock;
    clock.start();
    viewer.SetCollection(collection.get(), false);
    const double setMs = clock.nsecsElapsed() / 1e6;
    beat.start();
    heartbeat.start();
    pager.start();
    // Paging goes on for at least five seconds, so that the percentile has beats enough behind it.
    while ((!allRead() || clock.elapsed() < 5000) && clock.elapsed() < 120000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double readMs = clock.elapsed();
    heartbeat.stop();
    pager.stop();
    const bool done = allRead();
    viewer.Checker()->Abort();
    viewer.CurrentCollection = nullptr;
    if (gaps.empty()) return;
    std::sort(gaps.begin(), gaps.end());
    const double p99 = gaps[std::min(gaps.size() - 1, size_t(gaps.size() * 0.99))];
    std::printf("%d camera JPEGs, 8 readers, paging every 100 ms for %.1f s: %s\n", Count, readMs / 1000.0,
                done ? "all read" : "NOT all read");
    std::printf("  SetCollection %.1f ms; GUI heartbeat (5 ms, %zu beats): longest gap %.1f ms, 99th percentile %.1f ms "
                "(target: at most 50)\n",
                setMs, gaps.size(), gaps.back(), p99);
}

}  // namespace

int main(int argc, char** argv)
{
    // The reader count is a setting: the benchmark keeps its settings apart from the user's.
    bench::TOffscreenSettings offscreen;
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("repaints"), QStringLiteral("Repaints per run."), QStringLiteral("n"), QStringLiteral("50")});
    parser.addOption({QStringLiteral("count"), QStringLiteral("Camera JPEGs."), QStringLiteral("n"), QStringLiteral("500")});
    parser.process(app);
    RepaintBench(std::max(parser.value(QStringLiteral("repaints")).toInt(), 1));
    PagingBench(std::max(parser.value(QStringLiteral("count")).toInt(), 1));
    return 0;
}
