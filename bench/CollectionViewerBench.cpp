// SetCollection of a collection of 100 000 images whose thumbnails are present, to the first painted screen
// of the viewer (icon view), and the heap it adds; next to a QListView over a QStandardItemModel holding the
// same images as items (caption and thumbnail icon each; the icon decoded once and shared, which favours the
// peer). Target: ten times faster and less memory.
// Usage: brs_bench_collection_viewer [images=100000] [repeats=3]
#include "shell/ufCollectionViewer.h"

#include "foundation/objects/TypInfo.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QStandardItemModel>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace {

// Both windows have this size; each pays its backing store, 4 bytes per pixel of it.
constexpr int WindowWidth = 1200;
constexpr int WindowHeight = 800;

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// Heap in use: the arena's blocks and the large blocks mapped apart.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Counts the paints of a widget.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

// Runs the GUI thread until the view painted once.
void UntilPainted(QAbstractItemView* View)
{
    TPaintCounter counter;
    View->viewport()->installEventFilter(&counter);
    View->viewport()->update();
    while (counter.Paints == 0) QApplication::processEvents();
    View->viewport()->removeEventFilter(&counter);
}

QByteArray ThumbnailBytes()
{
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(QColor(0x6F, 0xA8, 0xDC));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG", 85);
    return bytes;
}

struct TResult {
    double Ms = 0;
    double MiB = 0;
    double WalkMs = 0;   // the viewer: until the checker's walk ended
    double WalkMiB = 0;  // and the heap it added then
};

TResult Viewer(brs::TImageCollection* Collection)
{
    const size_t heap = HeapInUse();
    const auto start = Clock::now();
    brs::TfraCollectionViewer viewer;
    viewer.resize(WindowWidth, WindowHeight);
    viewer.show();
    viewer.SetCollection(Collection, false);
    UntilPainted(viewer.ActiveView());
    TResult r{Milliseconds(start), (double(HeapInUse()) - double(heap)) / (1024.0 * 1024.0)};
    while (viewer.Checker()->Walking()) QApplication::processEvents(QEventLoop::AllEvents, 5);
    r.WalkMs = Milliseconds(start);
    r.WalkMiB = (double(HeapInUse()) - double(heap)) / (1024.0 * 1024.0);
    return r;
}

TResult Peer(brs::TImageCollection* Collection, const QByteArray& Thumb)
{
    const size_t heap = HeapInUse();
    const auto start = Clock::now();
    QPixmap pixmap;
    pixmap.loadFromData(Thumb, "JPG");
    const QIcon icon(pixmap);
    QStandardItemModel model;
    QListView view;
    view.setViewMode(QListView::IconMode);
    view.setUniformItemSizes(true);
    view.setIconSize(QSize(180, 180));
    view.setGridSize(QSize(220, 220));
    for (int i = 0; i < Collection->Images(); ++i) {
        brs::TImageItem* image = Collection->Items()->Items(i);
        auto* item = new QStandardItem(icon, image->GetImageName());
        item->setData(QVariant::fromValue(reinterpret_cast<quintptr>(image)), Qt::UserRole + 1);
        model.appendRow(item);
    }
    view.setModel(&model);
    view.resize(WindowWidth, WindowHeight);
    view.show();
    UntilPainted(&view);
    return {Milliseconds(start), (double(HeapInUse()) - double(heap)) / (1024.0 * 1024.0)};
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int images = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int repeats = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 3;

    const QByteArray thumb = ThumbnailBytes();
    brs::TOwnedPtr<brs::TImageCollection> collection(brs::NewObject<brs::TImageCollection>(nullptr));
    collection->LastSort = brs::csNone;
    for (int i = 0; i < images; ++i) {
        brs::TImageItem* image = collection->Items()->Add();
        image->FileName = QStringLiteral("/nonexistent/bench/IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0'));
        image->SetGUID(QStringLiteral("{%1}").arg(i));
        image->FileSize = 1000;
        image->ThumbStream = thumb;  // shared bytes: the thumbnails are present
    }

    {
        // Parts of the work: the checker's whole copy of the collection (the viewer copies it in slices from
        // its event loop after the first paint, a few slices ahead of the walk), and filling the list.
        const size_t heap = HeapInUse();
        auto start = Clock::now();
        const brs::TCheckSnapshot snapshot = brs::CheckSnapshot(collection.get());
        std::printf("for comparison: the checker's whole copy %.1f ms, %.2f MiB (not taken by the viewer)\n",
                    Milliseconds(start), (double(HeapInUse()) - double(heap)) / (1024.0 * 1024.0));
        brs::TfraCollectionViewer viewer;
        start = Clock::now();
        viewer.CurrentCollection = collection.get();
        viewer.FillList(collection.get(), false);
        std::printf("filling the list alone %.1f ms\n", Milliseconds(start));
        viewer.CurrentCollection = nullptr;
    }
    std::vector<double> ours, ourMem, walk, walkMem, peer, peerMem;
    for (int r = 0; r < repeats; ++r) {
        const TResult v = Viewer(collection.get());
        ours.push_back(v.Ms);
        ourMem.push_back(v.MiB);
        walk.push_back(v.WalkMs);
        walkMem.push_back(v.WalkMiB);
        const TResult p = Peer(collection.get(), thumb);
        peer.push_back(p.Ms);
        peerMem.push_back(p.MiB);
    }
    const double t = Median(ours), tp = Median(peer), m = Median(ourMem), mp = Median(peerMem);
    std::printf("%d images, median of %d\n", images, repeats);
    std::printf("viewer:               %9.1f ms to the first paint, %8.2f MiB heap added\n", t, m);
    std::printf("  checker's walk ended %9.1f ms,                    %8.2f MiB heap added\n", Median(walk),
                Median(walkMem));
    std::printf("QStandardItemModel:   %9.1f ms to the first paint, %8.2f MiB heap added\n", tp, mp);
    std::printf("ratio (ours / peer):  time %.3f, memory %.3f (target: at most 0.1 each)\n", t / tp, m / mp);
    // The memory each adds beyond its window's backing store, which the peer pays as well.
    const double backing = double(WindowWidth) * WindowHeight * 4.0 / (1024.0 * 1024.0);
    std::printf("beyond the backing store (%.2f MiB each): viewer %.2f MiB, peer %.2f MiB, memory ratio %.3f\n",
                backing, m - backing, mp - backing, (m - backing) / (mp - backing));
    return 0;
}
