// The control resizer: its body drag, its grab boxes and their drags, the outline, and the target.
#include "viewer/view/EnCtlRsz.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <algorithm>
#include <climits>

namespace brs {

namespace {
// A plain colour (red in the low byte); the system colours, which the boxes never get, as black.
QColor BoxFill(TColor Color)
{
    // For example 0xFF8000 gives red 0, green 128 and blue 255.
    return Color < 0 ? QColor(Qt::black) : QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}
}  // namespace

// One grab box: a filled square in the resizer's parent that hands its mouse to the resizer. While a drag
// runs it paints nothing but keeps the mouse (a hidden widget would lose it).
class TResizerGrabBox : public QWidget {
public:
    // Made without a parent; PlaceBoxes puts it into the resizer's parent before it is shown.
    TResizerGrabBox(TControlResizer* Owner, TControlResizer::TGrabBox Box) : FOwner(Owner), FBox(Box) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (FOwner->FBoxesShown)
            QPainter(this).fillRect(rect(), BoxFill(FOwner->FBoxColor));
    }
    // Positions are relative to the box. The box stays where it is until the drag ends, so the
    // distance from the press is the whole drag.
    void mousePressEvent(QMouseEvent* Event) override { FOwner->BoxPress(FBox, Event); }
    void mouseMoveEvent(QMouseEvent* Event) override { FOwner->BoxMove(FBox, Event); }
    void mouseReleaseEvent(QMouseEvent* Event) override { FOwner->BoxRelease(FBox, Event); }

private:
    TControlResizer* FOwner;
    TControlResizer::TGrabBox FBox;
};

// Over the whole parent during a drag: LineSize nested dotted rectangles of the pending bounds.
class TResizerOutline : public QWidget {
public:
    explicit TResizerOutline(TControlResizer* Owner) : QWidget(Owner->parentWidget()), FOwner(Owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        // Covers the parent from its origin, so FPending, which is in the parent's coordinates,
        // can be drawn unchanged.
        setGeometry(parentWidget()->rect());
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // XOR with white inverts the colours beneath, which keeps the line visible on both light
        // and dark ground.
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        const QRect r = FOwner->FPending;
        for (int i = 0; i < FOwner->LineSize; ++i)
            painter.drawRect(QRect(QPoint(r.left() + i, r.top() + i), QPoint(r.right() - i, r.bottom() - i)));
    }

private:
    TControlResizer* FOwner;
};

namespace {
// Indexed by TGrabBox in the order top left, bottom left, bottom right, top right, top, left,
// bottom, right. CBoxEdges and BoxPlaces use the same order, so a change has to be made in all of
// them.
constexpr Qt::CursorShape CBoxCursors[8] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
                                            Qt::SizeBDiagCursor, Qt::SizeVerCursor,   Qt::SizeHorCursor,
                                            Qt::SizeVerCursor,   Qt::SizeHorCursor};
// Whether a drag of the box moves the left or top edge (else the right or bottom one, or neither).
struct TEdges {
    int Left, Top, Right, Bottom;  // each 0 or 1: the edge follows dx (left, right) or dy (top, bottom)
};
// The second entry, bottom left, reads: the left edge follows dx and the bottom edge dy.
constexpr TEdges CBoxEdges[8] = {
    {1, 1, 0, 0}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0},
};
// Stands for no limit in FLimits. Its negative still fits an int.
constexpr int CFar = INT_MAX;  // 2147483647
}  // namespace

TControlResizer::TControlResizer(QWidget* Parent) : QWidget(Parent)
{
    // The resizer lies over its target, which must stay visible through it.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeAllCursor);
    resize(25, 25);
}

TControlResizer::~TControlResizer()
{
    // The boxes and the outline are children of the resizer's parent, not of the resizer, so they
    // would not go with it by themselves.
    for (TResizerGrabBox* box : FBoxes)
        delete box;
    delete FOutline;
}

QWidget* TControlResizer::GrabBox(TGrabBox Box) const { return FBoxes[Box]; }

// ---- Placing and showing the boxes -------------------------------------------------------------------

std::array<QRect, 8> TControlResizer::BoxPlaces(const QRect& Bounds, int BoxSize)
{
    // Uses width and height because QRect::right() is left + width - 1. Bounds at (100, 50) of 200
    // x 100 with BoxSize 6 put the top left box at (97, 47), the bottom right one at (297, 147)
    // and the top one at x = 197, so the corner boxes lie half outside.
    const int l = Bounds.left(), t = Bounds.top(), w = Bounds.width(), h = Bounds.height();
    const int a = BoxSize / 2, s = BoxSize;
    const QSize size(s, s);
    return {QRect(QPoint(l - a, t - a), size),
            QRect(QPoint(l - a, t + h + a - s), size),
            QRect(QPoint(l + w + a - s, t + h + a - s), size),
            QRect(QPoint(l + w + a - s, t - a), size),
            QRect(QPoint(l + (w - s) / 2, t - a), size),
            QRect(QPoint(l - a, t + (h - s) / 2), size),
            QRect(QPoint(l + (w - s) / 2, t + h + a - s), size),
            QRect(QPoint(l + w + a - s, t + (h - s) / 2), size)};
}

void TControlResizer::PlaceBoxes()
{
    // The boxes are created together in ShowBoxes, so the first one tells whether there are any
    // yet.
    if (!FBoxes[0])
        return;
    const std::array<QRect, 8> places = BoxPlaces(geometry(), FBoxSize);
    for (int i = 0; i < 8; ++i) {
        // Only on a real change, because setParent hides the widget.
        if (FBoxes[i]->parentWidget() != parentWidget())
            FBoxes[i]->setParent(parentWidget());
        FBoxes[i]->setGeometry(places[i]);
    }
}

void TControlResizer::ShowBoxes()
{
    // Made at the first showing and kept from then on.
    if (!FBoxes[0])
        for (int i = 0; i < 8; ++i) {
            FBoxes[i] = new TResizerGrabBox(this, TGrabBox(i));
            FBoxes[i]->setCursor(CBoxCursors[i]);
            FBoxes[i]->hide();
        }
    // Comes before show(): a new box has no parent yet and would open as a window of its own.
    PlaceBoxes();
    FBoxesShown = true;
    for (TResizerGrabBox* box : FBoxes) {
        box->show();
        box->raise();
        // After a drag the box is already visible but painted empty, so show() alone would not
        // bring its colour back.
        box->update();
    }
}

void TControlResizer::HideBoxes()
{
    // The widgets stay in place and only repaint without their fill; hideEvent is where they are
    // really hidden.
    FBoxesShown = false;
    for (TResizerGrabBox* box : FBoxes)
        if (box)
            box->update();
}

void TControlResizer::SetBoxSize(int Value)
{
    FBoxSize = Value;
    PlaceBoxes();
}

void TControlResizer::SetBoxColor(TColor Value)
{
    FBoxColor = Value;
    for (TResizerGrabBox* box : FBoxes)
        if (box)
            box->update();
}

void TControlResizer::SetBounds(const QRect& Bounds)
{
    setGeometry(Bounds);
    // Qt holds back the move and resize events of a hidden widget until it is shown, so the boxes
    // are placed directly.
    PlaceBoxes();
}

void TControlResizer::moveEvent(QMoveEvent*) { PlaceBoxes(); }
void TControlResizer::resizeEvent(QResizeEvent*) { PlaceBoxes(); }
void TControlResizer::showEvent(QShowEvent*) { ShowBoxes(); }

void TControlResizer::hideEvent(QHideEvent*)
{
    HideBoxes();
    // The boxes are siblings of the resizer and do not disappear along with it.
    for (TResizerGrabBox* box : FBoxes)
        if (box)
            box->hide();
}

bool TControlResizer::event(QEvent* Event)
{
    // The boxes follow the resizer to its parent.
    if (Event->type() == QEvent::ParentChange)
        PlaceBoxes();
    return QWidget::event(Event);
}

// ---- Target ------------------------------------------------------------------------------------------

void TControlResizer::SetTargetControl(QWidget* C)
{
    if (C == FTarget || FBusy)
        return;
    // The calls below raise events and may reach handlers. While the flag is set, the mouse
    // handlers, ApplyToTarget and a nested change of target do nothing.
    FBusy = true;
    const auto done = qScopeGuard([this] { FBusy = false; });
    HideBoxes();
    if (C) {
        // As a sibling of the target the resizer shares its coordinates, so geometry() can be used
        // for both.
        setParent(C->parentWidget());
        FTarget = C;
        // Leaves a margin of one box size around the target: (100, 50) of 80 x 40 with box size 6
        // becomes (94, 44) of 92 x 52. ApplyToTarget takes the same margin off again.
        SetBounds(C->geometry().adjusted(-FBoxSize, -FBoxSize, FBoxSize, FBoxSize));
        // Needed after setParent, which hides the widget.
        show();
        raise();
        ShowBoxes();
    } else {
        for (TResizerGrabBox* box : FBoxes)
            if (box)
                box->hide();
        // This also hides the resizer. With no parent left, nothing in Qt's object tree deletes it
        // any more.
        setParent(nullptr);
        FTarget = nullptr;
    }
}

void TControlResizer::ApplyToTarget()
{
    if (FBusy || isHidden() || !FTarget)
        return;
    const int w = width() - 2 * FBoxSize, h = height() - 2 * FBoxSize;
    // A resizer no larger than its two margins leaves the target as it was.
    if (w > 0 && h > 0)
        FTarget->setGeometry(x() + FBoxSize, y() + FBoxSize, w, h);
}

void TControlResizer::Resized(QRect& OldBounds, QRect& NewBounds)
{
    // Called when the new bounds are already set, so a handler that writes to the rectangles
    // changes nothing. The same holds for Moved.
    if (OnResized)
        OnResized(this, OldBounds, NewBounds);
}

void TControlResizer::Moved(QRect& OldBounds, QRect& NewBounds)
{
    if (OnMoved)
        OnMoved(this, OldBounds, NewBounds);
}

// ---- Outline -----------------------------------------------------------------------------------------

void TControlResizer::StartOutline()
{
    // Without a parent there is no outline, but the drag still runs and reports.
    if (!FOutline && parentWidget())
        FOutline = new TResizerOutline(this);
    DrawOutline();
}

void TControlResizer::DrawOutline()
{
    if (FOutline)
        FOutline->update();
    // Copies, so a handler cannot alter the running drag through them.
    QRect old = geometry(), pending = FPending;
    // The press handlers set FMoving or FResizing before StartOutline, so the first event comes at
    // the press with the bounds still unchanged.
    const TControlResizerEvent& event = FMoving ? OnMoving : OnResizing;
    if ((FMoving || FResizing) && event)
        event(this, old, pending);
}

void TControlResizer::EndOutline()
{
    delete FOutline;
    FOutline = nullptr;
}

// ---- Body drag ---------------------------------------------------------------------------------------

void TControlResizer::mousePressEvent(QMouseEvent* Event)
{
    if (FBusy || Event->button() != Qt::LeftButton || !Movable || FMoving)
        return;
    FPress = Event->position().toPoint();
    FMoving = true;
    HideBoxes();
    // Set before StartOutline, which paints and reports these bounds.
    FPending = geometry();
    StartOutline();
}

void TControlResizer::mouseMoveEvent(QMouseEvent* Event)
{
    if (!FMoving || FBusy)
        return;
    // Only FPending moves during the drag, so d is the whole distance and not a step: a press at
    // (5, 5) and a mouse at (15, 2) shift the bounds by (10, -3).
    const QPoint d = Event->position().toPoint() - FPress;
    FPending = QRect(geometry().topLeft() + d, size());
    DrawOutline();
}

void TControlResizer::mouseReleaseEvent(QMouseEvent* Event)
{
    if (FBusy || Event->button() != Qt::LeftButton || !FMoving)
        return;
    EndOutline();
    FMoving = false;
    // A click without movement touches neither the target nor OnMoved.
    if (FPending.topLeft() != geometry().topLeft()) {
        QRect old = geometry();
        SetBounds(FPending);
        ApplyToTarget();
        // Read back, so that the handler gets the bounds the widget really took.
        QRect bounds = geometry();
        Moved(old, bounds);
    }
    ShowBoxes();
}

// ---- Box drags ---------------------------------------------------------------------------------------

void TControlResizer::BoxPress(TGrabBox Box, QMouseEvent* Event)
{
    if (FBusy || Event->button() != Qt::LeftButton || !Resizable)
        return;
    HideBoxes();
    FPress = Event->position().toPoint();
    const int w = width(), h = height();
    // X from, X to, Y from, Y to of the mouse on the box: no edge crosses the opposite one.
    static constexpr int CNoLimit = -CFar;
    const TEdges e = CBoxEdges[Box];
    // With a width of 92 a left box lets the mouse run up to x = 92 and a right box down to x =
    // -92, each without limit the other way. An axis the box does not drag is pinned to 0, and its
    // factors in CBoxEdges ignore it.
    FLimits = {e.Left ? CNoLimit : e.Right ? -w : 0, e.Left ? w : e.Right ? CFar : 0,
               e.Top ? CNoLimit : e.Bottom ? -h : 0, e.Top ? h : e.Bottom ? CFar : 0};
    FPending = geometry();
    FResizing = true;
    StartOutline();
}

QRect TControlResizer::DraggedBounds(TGrabBox Box, const QRect& Bounds, int Dx, int Dy)
{
    // The opposite edge stays put because a moved left or top edge also takes its distance off the
    // size. The bottom left box of (94, 44) 92 x 52 dragged by (10, 5) gives (104, 44) 82 x 57,
    // with 104 + 82 = 94 + 92.
    const TEdges e = CBoxEdges[Box];
    return QRect(Bounds.left() + e.Left * Dx, Bounds.top() + e.Top * Dy,
                 Bounds.width() - e.Left * Dx + e.Right * Dx, Bounds.height() - e.Top * Dy + e.Bottom * Dy);
}

QRect TControlResizer::ResizedBounds(TGrabBox Box, QPoint Mouse) const
{
    // The mouse position is clamped, not the distance, as FLimits is given in box coordinates.
    const int x = std::clamp(Mouse.x(), FLimits.XFrom, FLimits.XTo);
    const int y = std::clamp(Mouse.y(), FLimits.YFrom, FLimits.YTo);
    QRect r = DraggedBounds(Box, geometry(), x - FPress.x(), y - FPress.y());
    // The minimum comes after the clamp, which by itself would allow a size near zero.
    r.setWidth(std::max(r.width(), MinWidth));
    r.setHeight(std::max(r.height(), MinHeight));
    return r;
}

void TControlResizer::BoxMove(TGrabBox Box, QMouseEvent* Event)
{
    if (!FResizing || FBusy)
        return;
    FPending = ResizedBounds(Box, Event->position().toPoint());
    DrawOutline();
}

void TControlResizer::BoxRelease(TGrabBox Box, QMouseEvent* Event)
{
    if (FBusy || Event->button() != Qt::LeftButton || !FResizing)
        return;
    EndOutline();
    FResizing = false;
    // Worked out from the release position, since the last move event may lie behind it.
    QRect bounds = ResizedBounds(Box, Event->position().toPoint());
    // Taken before SetBounds, which overwrites it. Unlike the body drag, a box drag is reported
    // even when the size has not changed.
    QRect old = geometry();
    SetBounds(bounds);
    ShowBoxes();
    ApplyToTarget();
    Resized(old, bounds);
}

}  // namespace brs
