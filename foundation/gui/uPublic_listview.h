// TCollectionListView: the list of the thumbnail browser, a QListView (usually in icon view) over a model
// the host supplies. It adds hot spots, small clickable marks inside each item's icon (a speaker, a preview
// mark) drawn by the host, with enter, leave, click and tip events; events that tell when scrolling starts
// and ends, so that the host can pause drawing thumbnails; a guard against painting within a paint; the
// text of an item whose caption the user starts to edit, from the host; and files dropped on the list.
//
// The host's own mouse-move, mouse-down and tip handlers (OnMouseMove, OnMouseDown, OnInfoTip) run after
// the view's own handling. A press on a hot spot is kept from the list (the item is neither selected nor
// dragged) and its click is delivered by a queued call.
#pragma once

#include "foundation/objects/PublicTypes.h"
#include "foundation/objects/TypInfo.h"

#include <QListView>
#include <QList>
#include <utility>

class QScrollBar;

namespace brs {

// A mark inside each item's icon: a name (the host's) and a rectangle relative to the icon's top-left
// corner, with exclusive edges: a point hits it when Left < x < Right and Top < y < Bottom.
struct TLVHotSpot {
    QString Name;
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};
// The hot spots of a list; they belong to the host that made them, and the same ones apply to every item.
using TLVHotSpots = QList<TLVHotSpot*>;

// The view styles (TViewStyle, PublicTypes.h): icons (where hot spots live), small icons, a list, and the
// report (details) view.

class TCollectionListView;
using TLVNotifyEvent = TEvent<void(QObject* Sender)>;
using TMyHotSpotEvent = TEvent<void(QObject* Sender, TLVHotSpot* AHotSpot, const QModelIndex& AItem, int X, int Y)>;
using TMyInfoTipEvent = TEvent<void(QObject* Sender, TLVHotSpot* AHotSpot, const QModelIndex& Item, QString& InfoTip)>;
using TMyGetTextEvent = TEvent<void(QObject* Sender, QString& AText)>;
using TFileReceived = TEvent<void(const QString& AFileName, bool& DoCancel)>;
// The host's own handlers, run after the view's.
using TLVMouseMoveEvent = TEvent<void(QObject* Sender, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TLVMouseEvent = TEvent<void(QObject* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y)>;
using TLVInfoTipEvent = TEvent<void(QObject* Sender, const QModelIndex& Item, QString& InfoTip)>;

class TCollectionListView : public QListView {
    Q_OBJECT
    Q_PROPERTY(Qt::CursorShape HotSpotCursor READ HotSpotCursor WRITE SetHotSpotCursor)

public:
    explicit TCollectionListView(QWidget* Parent = nullptr);
    ~TCollectionListView() override;

    TLVHotSpots HotSpots;

    Qt::CursorShape HotSpotCursor() const { return FHotSpotCursor; }
    void SetHotSpotCursor(Qt::CursorShape Value) { FHotSpotCursor = Value; }
    TViewStyle ViewStyle() const { return FViewStyle; }
    // vsIcon shows the icon mode, the others the list mode.
    void SetViewStyle(TViewStyle Value);
    // True from a scroll's start until it ends.
    bool IsScrolling() const { return FIsScrolling; }
    // True while the list is being painted.
    bool Drawing() const { return FDrawing; }
    // The number of items that lie wholly in the visible area. With static movement (the view's own) this
    // and GetItemAtPoint look at the rows on screen only, so their cost does not grow with the list.
    int VisibleCount() const;

    // The hot spot under the point (viewport coordinates) in the item GetItemAtPoint finds there, the first
    // in list order; none outside the icon view.
    TLVHotSpot* FindHotSpot(const QPoint& Point) const;
    bool IsInHotSpot(const QPoint& Point) const { return FindHotSpot(Point) != nullptr; }
    // The item at the point as the view finds it; else the first item whose rectangle holds the point
    // strictly inside (between an item's icon and caption); none otherwise.
    QModelIndex GetItemAtPoint(const QPoint& Point) const;
    // The rectangle of the item's icon: where the delegate draws its decoration.
    virtual QRect IconRect(const QModelIndex& Item) const;
    // The distances of the icons' grid, and the items arranged again.
    void IconSpacing(int Horizontal, int Vertical);

    // Raise OnRefreshContent (with the view as sender) and OnPrepareDelete (with the given sender).
    virtual void RefreshContent();
    virtual void PrepareDelete(QObject* Sender);
    // Starts editing the item's caption (the editor's text comes from OnGetEditText when assigned).
    void edit(const QModelIndex& Index) { QListView::edit(Index); }
    // Ends a drag in progress without a drop, once the events pending now have been handled.
    void CancelDrag();
    // The tip of the item at the point: the model's tip, or over a hot spot what OnHotSpotInfoTip makes of
    // it (when assigned), elsewhere what the host's OnInfoTip makes of it; empty outside the items.
    QString InfoTipAt(const QPoint& Point);

    TMyHotSpotEvent OnHotSpotClick;
    TMyHotSpotEvent OnHotSpotEnter;
    TMyHotSpotEvent OnHotSpotLeave;
    TMyInfoTipEvent OnHotSpotInfoTip;
    TLVNotifyEvent OnScrollBegin;
    TLVNotifyEvent OnScrollEnd;
    TLVNotifyEvent OnRefreshContent;
    TLVNotifyEvent OnPrepareDelete;
    TLVNotifyEvent OnMustRead;  // for hosts; the view raises it never
    TMyGetTextEvent OnGetEditText;
    // Raised for each local file dropped on the list, in order, until the handler sets DoCancel.
    TFileReceived OnFileReceived;
    TLVMouseMoveEvent OnMouseMove;
    TLVMouseEvent OnMouseDown;
    TLVInfoTipEvent OnInfoTip;

protected:
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;
    bool viewportEvent(QEvent* Event) override;
    bool edit(const QModelIndex& Index, EditTrigger Trigger, QEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ScrollBegin();
    void ScrollEnd();
    void ScrollAction(int Action);
    void HotSpotClicked(int X, int Y);
    // The rows near a place (uPublic_listview.cpp says how the layout allows it).
    bool RowsInLayoutOrder() const;
    bool LinesRunAcross() const;
    QModelIndex RowIndex(int Row) const;
    std::pair<int, int> Span(int Row) const;
    // The first row whose near edge lies beyond Limit (rows before it have theirs at or before it).
    int FirstRowBeyond(int Limit) const;
    // The rows, first and past the last, of the line that the last row at or before Coordinate lies in,
    // hidden rows among them included.
    std::pair<int, int> LineAround(int Coordinate) const;

    Qt::CursorShape FHotSpotCursor = Qt::PointingHandCursor;
    TViewStyle FViewStyle = vsIcon;
    bool FIsScrolling = false;
    bool FDrawing = false;
    bool FInHotSpot = false;
    TLVHotSpot* FEnteredHotSpot = nullptr;
    bool FHotSpotPressed = false;    // a press on a hot spot is held: the list sees none of it
    bool FScrollBarPressed = false;  // the mouse holds the vertical scroll bar
};

}  // namespace brs
