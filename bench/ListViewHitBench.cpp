// 50 mouse moves over empty space of a collection list view holding 100 000 items (icon view, hot spots
// set), each a real mouse-move event through the view (hit test, hot-spot search, cursor), plus
// VisibleCount; prints the time per move and per count.
// Usage: brs_bench_listview_hit [items=100000] [moves=50]
#include "foundation/gui/uPublic_listview.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QMouseEvent>
#include <QPixmap>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

// An owner-data list of pictures: each row made when asked.
class TPictures : public QAbstractListModel {
public:
    explicit TPictures(int count) : FCount(count), FThumb(64, 64) { FThumb.fill(Qt::darkCyan); }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole) return QStringLiteral("IMG_%1.JPG").arg(index.row(), 6, 10, QLatin1Char('0'));
        if (role == Qt::DecorationRole) return FThumb;
        return {};
    }

private:
    int FCount;
    QPixmap FThumb;
};

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int moves = argc > 2 ? std::atoi(argv[2]) : 50;

    TPictures model(items);
    brs::TCollectionListView view;
    brs::TLVHotSpot sound{QStringLiteral("sound"), 2, 2, 18, 18};
    view.HotSpots = {&sound};
    view.setModel(&model);
    view.setIconSize(QSize(64, 64));
    view.setSpacing(10);
    view.resize(1200, 800);
    view.show();
    QApplication::processEvents();

    // Empty space: between the first two items of the top line, where no item's rectangle reaches.
    const QRect first = view.visualRect(model.index(0)), second = view.visualRect(model.index(1));
    const int gapX = (first.right() + second.left()) / 2;
    double total = 0, slowest = 0;
    for (int i = 0; i < moves; ++i) {
        const QPoint p(gapX, first.top() + (i % std::max(1, first.height())));
        QMouseEvent move(QEvent::MouseMove, p, view.viewport()->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        const auto start = Clock::now();
        QApplication::sendEvent(view.viewport(), &move);
        const double ms = Milliseconds(start);
        total += ms;
        slowest = std::max(slowest, ms);
        if (view.GetItemAtPoint(p).isValid()) {
            std::printf("the point %d,%d is not empty space\n", p.x(), p.y());
            return 1;
        }
    }
    const auto start = Clock::now();
    const int visible = view.VisibleCount();
    const double countMs = Milliseconds(start);
    std::printf("%d items, %d mouse moves over empty space: %.3f ms per move (slowest %.3f ms); VisibleCount %d in %.3f ms\n",
                items, moves, total / moves, slowest, visible, countMs);
    return total / moves < 1.0 ? 0 : 1;
}
