#include "uPublic_listview.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <tuple>

namespace brs {

namespace {

// Where the standard delegate draws an item's decoration.
class TDecorationProbe : public QStyledItemDelegate {
public:
    QRect DecorationRect(QStyleOptionViewItem option, const QModelIndex& index, const QWidget* view) const
    {
        initStyleOption(&option, index);
        if (!(option.features & QStyleOptionViewItem::HasDecoration))
            return {};
        return view->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, view);
    }
};

// Whether the point lies strictly inside the rectangle (no edge pixel).
bool StrictlyInside(const QPoint& p, int left, int top, int right, int bottom)
{
    return left < p.x() && p.x() < right && top < p.y() && p.y() < bottom;
}

bool IsScrollKey(int key)
{
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

// The local files a drag carries as a uri-list.
QStringList LocalFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

}  // namespace

TCollectionListView::TCollectionListView(QWidget* Parent) : QListView(Parent)
{
    SetViewStyle(vsIcon);
    setResizeMode(QListView::Adjust);
    setMouseTracking(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    QScrollBar* bar = verticalScrollBar();
    bar->installEventFilter(this);
    connect(bar, &QScrollBar::actionTriggered, this, &TCollectionListView::ScrollAction);
    connect(bar, &QScrollBar::sliderReleased, this, &TCollectionListView::ScrollEnd);
}

TCollectionListView::~TCollectionListView() = default;

void TCollectionListView::SetViewStyle(TViewStyle Value)
{
    FViewStyle = Value;
    setViewMode(Value == vsIcon ? QListView::IconMode : QListView::ListMode);
    setMovement(QListView::Static);
}

// ---- Rows on screen ----------------------------------------------------------------------------------------
//
// With static movement the view lays its items out in row order along lines: icons left to right in lines
// that wrap downwards, a list top to bottom. Each line lies wholly before the next across the lines, so
// the rows near a place are found by binary search and the walk along one line, and the hit test and the
// count cost the rows on screen, not the list. Other movements place items freely: every row is looked at.

bool TCollectionListView::RowsInLayoutOrder() const { return movement() == QListView::Static; }

// Whether lines run across (they follow each other downwards) rather than down.
bool TCollectionListView::LinesRunAcross() const { return (flow() == QListView::LeftToRight) == isWrapping(); }

QModelIndex TCollectionListView::RowIndex(int Row) const { return model()->index(Row, modelColumn(), rootIndex()); }

// The row's extent across the lines: from its near edge to its far edge.
std::pair<int, int> TCollectionListView::Span(int Row) const
{
    const QRect r = visualRect(RowIndex(Row));
    return LinesRunAcross() ? std::pair(r.top(), r.bottom()) : std::pair(r.left(), r.right());
}

int TCollectionListView::FirstRowBeyond(int Limit) const
{
    int lo = 0, hi = model()->rowCount(rootIndex());
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        int probe = mid;
        while (probe < hi && isRowHidden(probe)) ++probe;  // a hidden row has no place
        if (probe < hi && Span(probe).first <= Limit)
            lo = probe + 1;
        else
            hi = mid;
    }
    return lo;
}

std::pair<int, int> TCollectionListView::LineAround(int Coordinate) const
{
    const int rows = model()->rowCount(rootIndex());
    const int beyond = FirstRowBeyond(Coordinate);
    int first = beyond, last = beyond;
    int bandNear = 0, bandFar = 0;
    bool inBand = false;
    for (int row = beyond - 1; row >= 0; --row) {  // back over the line the last row before lies in
        if (!isRowHidden(row)) {
            const auto [near, far] = Span(row);
            if (inBand && far < bandNear)
                break;  // wholly before the line: the line before it
            bandNear = inBand ? std::min(bandNear, near) : near;
            bandFar = inBand ? std::max(bandFar, far) : far;
            inBand = true;
        }
        first = row;
    }
    for (int row = beyond; inBand && row < rows; ++row) {  // rows after it that still share the line
        if (!isRowHidden(row)) {
            const auto [near, far] = Span(row);
            if (near > bandFar)
                break;
            bandFar = std::max(bandFar, far);
        }
        last = row + 1;
    }
    return {first, last};
}

int TCollectionListView::VisibleCount() const
{
    if (!model())
        return 0;
    const QRect area = viewport()->rect();
    int first = 0, last = model()->rowCount(rootIndex());
    if (RowsInLayoutOrder()) {
        first = LineAround(LinesRunAcross() ? area.top() : area.left()).first;
        last = std::max(first, LineAround(LinesRunAcross() ? area.bottom() : area.right()).second);
    }
    int count = 0;
    for (int row = first; row < last; ++row)
        if (!isRowHidden(row) && area.contains(visualRect(RowIndex(row))))
            ++count;
    return count;
}

QModelIndex TCollectionListView::GetItemAtPoint(const QPoint& Point) const
{
    const QModelIndex at = indexAt(Point);
    if (at.isValid() || !model())
        return at;
    int first = 0, last = model()->rowCount(rootIndex());
    if (RowsInLayoutOrder())
        std::tie(first, last) = LineAround(LinesRunAcross() ? Point.y() : Point.x());
    for (int row = first; row < last; ++row) {
        if (isRowHidden(row))
            continue;
        const QRect r = visualRect(RowIndex(row));
        if (StrictlyInside(Point, r.left(), r.top(), r.left() + r.width(), r.top() + r.height()))
            return RowIndex(row);
    }
    return {};
}

QRect TCollectionListView::IconRect(const QModelIndex& Item) const
{
    static const TDecorationProbe probe;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(Item);
    return probe.DecorationRect(option, Item, this);
}

TLVHotSpot* TCollectionListView::FindHotSpot(const QPoint& Point) const
{
    if (FViewStyle != vsIcon || HotSpots.isEmpty())
        return nullptr;
    const QModelIndex item = GetItemAtPoint(Point);
    if (!item.isValid())
        return nullptr;
    const QRect icon = IconRect(item);
    for (TLVHotSpot* spot : HotSpots)
        if (spot && StrictlyInside(Point, icon.left() + spot->Left, icon.top() + spot->Top, icon.left() + spot->Right,
                                   icon.top() + spot->Bottom))
            return spot;
    return nullptr;
}

void TCollectionListView::IconSpacing(int Horizontal, int Vertical)
{
    setGridSize(QSize(Horizontal, Vertical));
    doItemsLayout();
}

void TCollectionListView::RefreshContent()
{
    if (OnRefreshContent)
        OnRefreshContent(this);
}

void TCollectionListView::PrepareDelete(QObject* Sender)
{
    if (OnPrepareDelete)
        OnPrepareDelete(Sender);
}

void TCollectionListView::CancelDrag()
{
    QMetaObject::invokeMethod(this, [] { QDrag::cancel(); }, Qt::QueuedConnection);
}

// ---- Mouse ---------------------------------------------------------------------------------------------------

void TCollectionListView::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FHotSpotPressed)  // a held press on a hot spot drags and selects nothing
        QListView::mouseMoveEvent(Event);
    const QPoint p = Event->position().toPoint();
    viewport()->unsetCursor();
    if (TLVHotSpot* spot = FindHotSpot(p)) {
        viewport()->setCursor(FHotSpotCursor);
        if (!FInHotSpot) {
            FEnteredHotSpot = spot;
            if (OnHotSpotEnter)
                OnHotSpotEnter(this, spot, indexAt(p), p.x(), p.y());
            FInHotSpot = true;
        }
    } else if (FInHotSpot) {
        if (OnHotSpotLeave)
            OnHotSpotLeave(this, FEnteredHotSpot, indexAt(p), p.x(), p.y());
        FInHotSpot = false;
    }
    if (OnMouseMove)
        OnMouseMove(this, Event->modifiers(), p.x(), p.y());
}

void TCollectionListView::mousePressEvent(QMouseEvent* Event)
{
    const QPoint p = Event->position().toPoint();
    if (Event->button() == Qt::LeftButton && IsInHotSpot(p)) {
        FHotSpotPressed = true;
        Event->accept();
        QMetaObject::invokeMethod(this, [this, p] { HotSpotClicked(p.x(), p.y()); }, Qt::QueuedConnection);
        return;
    }
    QListView::mousePressEvent(Event);
    if (OnMouseDown)
        OnMouseDown(this, Event->button(), Event->modifiers(), p.x(), p.y());
}

void TCollectionListView::mouseReleaseEvent(QMouseEvent* Event)
{
    if (FHotSpotPressed && Event->button() == Qt::LeftButton) {
        FHotSpotPressed = false;
        Event->accept();
        return;
    }
    QListView::mouseReleaseEvent(Event);
}

// The second press of a double click on a hot spot is a hot-spot press of its own.
void TCollectionListView::mouseDoubleClickEvent(QMouseEvent* Event)
{
    if (Event->button() == Qt::LeftButton && IsInHotSpot(Event->position().toPoint())) {
        mousePressEvent(Event);
        return;
    }
    QListView::mouseDoubleClickEvent(Event);
}

void TCollectionListView::HotSpotClicked(int X, int Y)
{
    if (!OnHotSpotClick)
        return;
    const QPoint p(X, Y);
    if (TLVHotSpot* spot = FindHotSpot(p))
        OnHotSpotClick(this, spot, GetItemAtPoint(p), X, Y);
}

QString TCollectionListView::InfoTipAt(const QPoint& Point)
{
    const QModelIndex item = indexAt(Point);
    if (!item.isValid())
        return {};
    QString tip = item.data(Qt::ToolTipRole).toString();
    if (TLVHotSpot* spot = FindHotSpot(Point)) {
        if (OnHotSpotInfoTip)
            OnHotSpotInfoTip(this, spot, item, tip);
    } else if (OnInfoTip) {
        OnInfoTip(this, item, tip);
    }
    return tip;
}

// ---- Scrolling -------------------------------------------------------------------------------------------------

void TCollectionListView::ScrollBegin()
{
    FIsScrolling = true;
    if (OnScrollBegin)
        OnScrollBegin(this);
}

void TCollectionListView::ScrollEnd()
{
    if (!FIsScrolling)
        return;
    FIsScrolling = false;
    viewport()->repaint();
    if (OnScrollEnd)
        OnScrollEnd(this);
}

void TCollectionListView::ScrollAction(int Action)
{
    if (Action == QAbstractSlider::SliderNoAction)
        return;
    ScrollBegin();
    // A mouse on the bar ends the scroll when it lets go; a wheel, a key or a program ends it with the action.
    if (!FScrollBarPressed && !verticalScrollBar()->isSliderDown())
        QMetaObject::invokeMethod(this, &TCollectionListView::ScrollEnd, Qt::QueuedConnection);
}

void TCollectionListView::keyPressEvent(QKeyEvent* Event)
{
    if (IsScrollKey(Event->key())) {
        ScrollBegin();
        QMetaObject::invokeMethod(this, &TCollectionListView::ScrollEnd, Qt::QueuedConnection);
    }
    QListView::keyPressEvent(Event);
}

bool TCollectionListView::eventFilter(QObject* Watched, QEvent* Event)
{
    if (Watched == verticalScrollBar()) {
        if (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::MouseButtonDblClick)
            FScrollBarPressed = true;
        else if (Event->type() == QEvent::MouseButtonRelease) {
            FScrollBarPressed = false;
            ScrollEnd();
        }
    }
    return QListView::eventFilter(Watched, Event);
}

// ---- Painting, tips, editing, drops -------------------------------------------------------------------------

void TCollectionListView::paintEvent(QPaintEvent* Event)
{
    if (FDrawing)
        return;  // a paint within a paint is dropped
    FDrawing = true;
    QListView::paintEvent(Event);
    FDrawing = false;
}

bool TCollectionListView::viewportEvent(QEvent* Event)
{
    if (Event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(Event);
        const QString tip = InfoTipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(indexAt(help->pos())));
        return true;
    }
    return QListView::viewportEvent(Event);
}

bool TCollectionListView::edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event)
{
    // No caption editing under a modal window: a double click that opens one also starts the delayed edit
    // of a click on a selected item, which would fire while that window is open and leave the item in
    // rename mode after it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window() && !modal->isAncestorOf(this))
        return false;
    const QObjectList before = viewport()->children();
    if (!QListView::edit(Index, Trigger, Event))
        return false;
    if (!OnGetEditText)
        return true;
    for (QObject* child : viewport()->children()) {
        auto* editor = qobject_cast<QWidget*>(child);
        if (!editor || before.contains(child))
            continue;
        const QMetaProperty value = editor->metaObject()->userProperty();
        QString text = value.read(editor).toString();
        OnGetEditText(this, text);
        value.write(editor, text);
        QMetaObject::invokeMethod(editor, "selectAll");
        break;
    }
    return true;
}

void TCollectionListView::dragEnterEvent(QDragEnterEvent* Event)
{
    if (LocalFiles(Event->mimeData()).isEmpty())
        QListView::dragEnterEvent(Event);
    else
        Event->acceptProposedAction();
}

void TCollectionListView::dragMoveEvent(QDragMoveEvent* Event)
{
    if (LocalFiles(Event->mimeData()).isEmpty())
        QListView::dragMoveEvent(Event);
    else
        Event->acceptProposedAction();
}

void TCollectionListView::dropEvent(QDropEvent* Event)
{
    const QStringList files = LocalFiles(Event->mimeData());
    if (files.isEmpty()) {
        QListView::dropEvent(Event);
        return;
    }
    Event->acceptProposedAction();
    bool cancel = false;
    for (const QString& file : files) {
        if (!OnFileReceived || cancel)
            break;
        OnFileReceived(file, cancel);
    }
}

}  // namespace brs
