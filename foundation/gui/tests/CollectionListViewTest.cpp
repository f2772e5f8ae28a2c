// The collection list view offscreen over a model of 1 000 pictures: hot spots (exclusive bounds, enter and
// leave, a click that neither selects nor drags), the report view, scroll begin and end from the scroll bar
// and the keys, items found between icon and caption, the editor's text from the host, dropped files, tips
// and the paint guard.
#include "foundation/gui/uPublic_listview.h"

#include "testing/TestPrinters.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <utility>
#include <vector>
#include <QStyledItemDelegate>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace brs {
namespace {

// The pictures of a browsed folder, as an owner-data list: each row made when asked.
class TPictureList : public QAbstractListModel {
public:
    explicit TPictureList(int count) : FCount(count), FThumb(64, 64)
    {
        FThumb.fill(Qt::darkCyan);
    }
    // A flat list: a valid parent is an item, and items have no children.
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FCount; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Padded with zeros to four digits, so row 7 is "IMG_0007.JPG".
        const QString name = QString("IMG_%1.JPG").arg(index.row(), 4, 10, QChar('0'));
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return name;
        case Qt::DecorationRole: return FThumb;
        case Qt::ToolTipRole: return name + " (2 MB)";
        default: return {};
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // Editable is needed for the editor test. Drag-enabled makes the drag test meaningful:
        // without it no drag could start in any case.
        return QAbstractListModel::flags(index) | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    }
    // Accepts an edit without storing it, so the names stay predictable for the tests.
    bool setData(const QModelIndex&, const QVariant&, int) override { return true; }

private:
    int FCount;
    QPixmap FThumb;
};

// Counts the drags the list starts.
class TCountingListView : public TCollectionListView {
public:
    int Drags = 0;

protected:
    // Replaces the real drag, which would run its own event loop and wait for a drop.
    void startDrag(Qt::DropActions) override { ++Drags; }
};

struct THotSpotCall {
    QString Kind;
    QString HotSpot;
    int Row;
    // In viewport coordinates, as OnIcon returns them, so expected and recorded points compare
    // directly.
    QPoint At;
    bool operator==(const THotSpotCall&) const = default;
};
// Found by GoogleTest through the argument's namespace, so a failed comparison prints readable
// calls instead of raw bytes.
void PrintTo(const THotSpotCall& c, std::ostream* os)
{
    *os << c.Kind.toStdString() << " " << c.HotSpot.toStdString() << " row " << c.Row << " at " << c.At.x() << ","
        << c.At.y();
}

class CollectionListView : public ::testing::Test {
protected:
    // Declared before the view, so the model outlives the view that shows it.
    TPictureList Model{1000};
    TCountingListView View;
    TLVHotSpot Sound{"sound", 2, 2, 18, 18};
    // The right edge of Sound and the left edge of Preview are both x = 18, which lets the tests
    // check a point that lies on two bounds.
    TLVHotSpot Preview{"preview", 18, 2, 34, 18};  // beside Sound, sharing its right edge
    std::vector<THotSpotCall> Calls;
    int Begins = 0, Ends = 0, Downs = 0;

    void SetUp() override
    {
        View.setModel(&Model);
        View.setIconSize(QSize(64, 64));
        View.setSpacing(10);
        View.setDragEnabled(true);
        View.resize(600, 400);
        View.HotSpots = {&Sound, &Preview};
        View.OnHotSpotEnter = Record("enter");
        View.OnHotSpotLeave = Record("leave");
        View.OnHotSpotClick = Record("click");
        // Raised with the view itself as the sender, which is checked on each call.
        View.OnScrollBegin = TLVNotifyEvent::FromFunction([this](QObject* s) { EXPECT_EQ(s, &View); ++Begins; }, this, 1);
        View.OnScrollEnd = TLVNotifyEvent::FromFunction([this](QObject*) { ++Ends; }, this, 2);
        View.OnMouseDown = TLVMouseEvent::FromFunction([this](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++Downs; }, this);
        View.show();
        // Key events and focus need an active window, and the event pass lets the view finish its
        // layout before a test measures rectangles.
        QApplication::setActiveWindow(&View);
        QApplication::processEvents();
    }
    TMyHotSpotEvent Record(const QString& kind)
    {
        return TMyHotSpotEvent::FromFunction(
            [this, kind](QObject* sender, TLVHotSpot* spot, const QModelIndex& item, int x, int y) {
                EXPECT_EQ(sender, &View);
                // A missing hot spot is recorded with an empty name, so that an unexpected call
                // shows up as a failed comparison and not as a crash.
                Calls.push_back({kind, spot ? spot->Name : QString(), item.row(), QPoint(x, y)});
            },
            this, qHash(kind));
    }
    QModelIndex Item(int row) const { return Model.index(row); }
    // A point relative to the icon of the row.
    QPoint OnIcon(int row, int x, int y) const { return View.IconRect(Item(row)).topLeft() + QPoint(x, y); }
    void Move(const QPoint& p, Qt::MouseButtons held = Qt::NoButton)
    {
        // Sent straight to the viewport, so the result does not depend on the real pointer.
        // Passing a held button makes the move look like part of a drag.
        QMouseEvent move(QEvent::MouseMove, p, View.viewport()->mapToGlobal(p), Qt::NoButton, held, Qt::NoModifier);
        QApplication::sendEvent(View.viewport(), &move);
    }
};

TEST_F(CollectionListView, TheIconIsWhereTheDelegateDrawsTheThumbnail)
{
    const QRect icon = View.IconRect(Item(0));
    EXPECT_EQ(icon.size(), QSize(64, 64));
    EXPECT_TRUE(View.visualRect(Item(0)).contains(icon));
    // Leaves room for the caption, so the item's rectangle must be taller than the icon.
    EXPECT_LT(icon.bottom(), View.visualRect(Item(0)).bottom()) << "the caption lies below";
}

TEST_F(CollectionListView, AHotSpotIsHitInsideItsBoundsButNotOnTheirEdges)
{
    struct Case {
        QPoint At;  // relative to the icon of item 3
        const char* HotSpot;
    };
    // A point is inside when left < x < right and top < y < bottom. At y = 10, x = 17 would be in
    // Sound and x = 19 is in Preview, but 18 is on the edge of both and hits neither.
    for (const Case& c : {Case{{3, 3}, "sound"}, Case{{17, 17}, "sound"}, Case{{2, 10}, nullptr}, Case{{10, 2}, nullptr},
                          Case{{18, 10}, nullptr}, Case{{10, 18}, nullptr}, Case{{19, 10}, "preview"},
                          Case{{33, 17}, "preview"}, Case{{34, 10}, nullptr}, Case{{40, 40}, nullptr}}) {
        TLVHotSpot* spot = View.FindHotSpot(OnIcon(3, c.At.x(), c.At.y()));
        EXPECT_EQ(spot ? spot->Name.toStdString() : "none", c.HotSpot ? c.HotSpot : "none") << c.At.x() << "," << c.At.y();
        EXPECT_EQ(View.IsInHotSpot(OnIcon(3, c.At.x(), c.At.y())), c.HotSpot != nullptr);
    }
    View.SetViewStyle(vsReport);
    EXPECT_FALSE(View.IsInHotSpot(OnIcon(3, 5, 5))) << "hot spots live in the icon view only";
}

TEST_F(CollectionListView, EnteringAndLeavingRaiseOnceAndMovingBetweenHotSpotsRaisesNothing)
{
    int hostMoves = 0;
    View.OnMouseMove = TLVMouseMoveEvent::FromFunction(
        [&](QObject*, Qt::KeyboardModifiers, int, int) {
            ++hostMoves;
            // Checks the first move alone: by then the enter call must already be recorded. On
            // later moves the size is compared with itself.
            EXPECT_EQ(Calls.size(), hostMoves == 1 ? 1u : Calls.size()) << "the host's handler runs after the view's";
        },
        this);
    // Three points on one icon: x = 10 is in Sound, x = 25 in Preview, and (40, 40) is beyond
    // both.
    const QPoint inSound = OnIcon(1, 10, 10), inPreview = OnIcon(1, 25, 10), outside = OnIcon(1, 40, 40);
    Move(inSound);
    EXPECT_EQ(View.viewport()->cursor().shape(), Qt::PointingHandCursor);
    Move(inSound + QPoint(1, 1));
    // Crossing straight into Preview raises neither a leave nor an enter, so the hot spot
    // remembered is still Sound.
    Move(inPreview);
    Move(outside);
    // Qt clears this attribute in unsetCursor(), so the test sees that the cursor was removed and
    // not just set to an arrow.
    EXPECT_FALSE(View.viewport()->testAttribute(Qt::WA_SetCursor)) << "the default cursor again";
    // Four moves leave two calls. The leave carries the point outside, but the name and row of the
    // hot spot that was entered.
    const std::vector<THotSpotCall> expected{{"enter", "sound", 1, inSound}, {"leave", "sound", 1, outside}};
    EXPECT_EQ(Calls, expected) << "the leave names the hot spot entered";
    EXPECT_EQ(hostMoves, 4);
}

TEST_F(CollectionListView, AHotSpotClickNeitherSelectsNorDragsAndArrivesQueued)
{
    const QPoint p = OnIcon(5, 10, 10);
    QTest::mousePress(View.viewport(), Qt::LeftButton, {}, p);
    // Up to 100 pixels in each direction with the button held, far beyond Qt's default drag
    // distance, so a press that had reached the list would start a drag.
    for (int step = 1; step <= 5; ++step)
        Move(p + QPoint(20 * step, 20 * step), Qt::LeftButton);
    QTest::mouseRelease(View.viewport(), Qt::LeftButton, {}, p + QPoint(100, 100));
    EXPECT_TRUE(Calls.empty()) << "the click comes by a queued call";
    QApplication::processEvents();
    ASSERT_EQ(Calls.size(), 1u);
    // The position is that of the press, not the release 100 pixels away.
    EXPECT_EQ(Calls[0], (THotSpotCall{"click", "sound", 5, p}));
    EXPECT_TRUE(View.selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(View.Drags, 0);
    EXPECT_EQ(Downs, 0) << "the press never reached the list";

    // The counterpart on the same icon: outside both hot spots the press reaches the list, selects
    // the item and raises OnMouseDown, while the hot spot calls stay at one.
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, OnIcon(5, 40, 40));
    QApplication::processEvents();
    EXPECT_EQ(View.selectionModel()->selectedIndexes(), QModelIndexList{Item(5)}) << "elsewhere on the icon it selects";
    EXPECT_EQ(Downs, 1);
    EXPECT_EQ(Calls.size(), 1u);
}

TEST_F(CollectionListView, InTheReportViewAClickOnAHotSpotsPlaceSelectsAsUsual)
{
    View.SetViewStyle(vsReport);
    QApplication::processEvents();
    // The offset would lie inside Sound if it were measured from an icon, but the report view has
    // no active hot spots.
    const QPoint p = View.visualRect(Item(2)).topLeft() + QPoint(10, 5);
    QTest::mouseClick(View.viewport(), Qt::LeftButton, {}, p);
    QApplication::processEvents();
    EXPECT_EQ(View.selectionModel()->selectedIndexes(), QModelIndexList{Item(2)});
    EXPECT_TRUE(Calls.empty());
}

// The style's rectangle of a part of the vertical scroll bar, in the bar's coordinates.
QRect ScrollBarPart(QScrollBar* bar, QStyle::SubControl part)
{
    // Filled by hand because QScrollBar's own initStyleOption is protected. Range, page step and
    // slider position determine where the style places the thumb, so they must match the bar.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

TEST_F(CollectionListView, DraggingTheThumbBeginsOncePerMoveAndEndsOnce)
{
    QScrollBar* bar = View.verticalScrollBar();
    // Without a scroll range there is no thumb to drag, and the rest would test nothing.
    ASSERT_GT(bar->maximum(), 0);
    const QPoint thumb = ScrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, thumb);
    // Pressing the thumb is not yet a scroll; the first move is.
    EXPECT_EQ(Begins, 0);
    for (int step = 1; step <= 3; ++step) {
        // A move has no button of its own, so NoButton comes first; the held left button is what
        // makes it a drag.
        QMouseEvent move(QEvent::MouseMove, thumb + QPoint(0, 10 * step), bar->mapToGlobal(thumb + QPoint(0, 10 * step)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(bar, &move);
        QApplication::processEvents();
        // Begin is raised again for each move, but the end waits for the release, so three moves
        // give three begins and one end.
        EXPECT_EQ(Begins, step);
        EXPECT_TRUE(View.IsScrolling());
    }
    EXPECT_EQ(Ends, 0);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, thumb + QPoint(0, 30));
    QApplication::processEvents();
    EXPECT_EQ(Begins, 3);
    EXPECT_EQ(Ends, 1);
    EXPECT_FALSE(View.IsScrolling());
    EXPECT_GT(bar->value(), 0);
}

TEST_F(CollectionListView, TheArrowTheWheelAndPageDownEachBeginAndEndAScroll)
{
    QScrollBar* bar = View.verticalScrollBar();
    const QPoint arrow = ScrollBarPart(bar, QStyle::SC_ScrollBarAddLine).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, arrow);
    QApplication::processEvents();
    EXPECT_EQ(Begins, 1);
    // The scroll stays open while the button is held, even after events have been processed.
    EXPECT_EQ(Ends, 0) << "held on the arrow";
    QTest::mouseRelease(bar, Qt::LeftButton, {}, arrow);
    // Checked without processing events first, so the end must be raised during the release
    // itself.
    EXPECT_EQ(Ends, 1);

    // An angle delta of -120 is one notch of a common wheel, turned towards the user.
    QWheelEvent wheel(QPointF(50, 50), View.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(View.viewport(), &wheel);
    QApplication::processEvents();
    EXPECT_EQ(Begins, 2);
    EXPECT_EQ(Ends, 2);

    View.setFocus();
    View.setCurrentIndex(Item(0));
    // Moving the bar from code counts as no scroll: after this reset the next expected begin is
    // number 3, directly after the wheel's 2.
    bar->setValue(0);
    QApplication::processEvents();
    const int before = bar->value();
    QTest::keyClick(&View, Qt::Key_PageDown);
    EXPECT_EQ(Begins, 3);
    // The key raises the begin at once, but the end is deferred until events are processed, so the
    // view is still scrolling here.
    EXPECT_TRUE(View.IsScrolling());
    QApplication::processEvents();
    EXPECT_EQ(Ends, 3);
    EXPECT_FALSE(View.IsScrolling());
    EXPECT_GT(View.currentIndex().row(), 0);
    QTest::keyClick(&View, Qt::Key_End);
    QApplication::processEvents();
    EXPECT_EQ(Begins, 4);
    EXPECT_EQ(Ends, 4);
    EXPECT_GT(bar->value(), before);
    QTest::keyClick(&View, Qt::Key_Up);
    QApplication::processEvents();
    EXPECT_EQ(Begins, 4) << "other keys are no scroll";
}

TEST_F(CollectionListView, FindsTheItemBetweenItsIconAndCaptionAndNoneBetweenItems)
{
    const QRect icon = View.IconRect(Item(7));
    // Two pixels below the icon is the gap above the caption, which must still count as part of
    // the item.
    EXPECT_EQ(View.GetItemAtPoint(QPoint(icon.center().x(), icon.bottom() + 2)), Item(7));
    EXPECT_EQ(View.GetItemAtPoint(icon.center()), Item(7));
    const QRect first = View.visualRect(Item(0)), second = View.visualRect(Item(1));
    // Ensures that the midpoint used next lies between the two items and not on the border of one.
    ASSERT_GT(second.left() - first.right(), 2);
    EXPECT_FALSE(View.GetItemAtPoint(QPoint((first.right() + second.left()) / 2, first.center().y())).isValid());
}

// The rectangle of every row that is not hidden, as the view places it now (read once per scroll position:
// the reference below looks at all of them for each point).
std::vector<std::pair<int, QRect>> EveryRowRect(const TCollectionListView& view)
{
    // The rectangles are relative to the viewport, so the list is out of date as soon as the view
    // scrolls or its layout changes.
    std::vector<std::pair<int, QRect>> rects;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        if (!view.isRowHidden(row)) rects.emplace_back(row, view.visualRect(view.model()->index(row, 0)));
    return rects;
}

// What GetItemAtPoint and VisibleCount answer, found by looking at every row.
QModelIndex EveryRowAt(const TCollectionListView& view, const std::vector<std::pair<int, QRect>>& rects, const QPoint& p)
{
    // The view's own answer comes first; the rectangles are tried where it finds nothing, such as
    // between icon and caption.
    const QModelIndex at = view.indexAt(p);
    if (at.isValid()) return at;
    for (const auto& [row, r] : rects)
        if (r.left() < p.x() && p.x() < r.left() + r.width() && r.top() < p.y() && p.y() < r.top() + r.height())
            return view.model()->index(row, 0);
    return {};
}

int EveryRowVisible(const TCollectionListView& view)
{
    int n = 0;
    // Adds 1 for a row that is not hidden and lies wholly within the viewport; a row cut by the
    // edge counts as 0.
    for (int row = 0; row < view.model()->rowCount(); ++row)
        n += !view.isRowHidden(row) && view.viewport()->rect().contains(view.visualRect(view.model()->index(row, 0)));
    return n;
}

TEST_F(CollectionListView, HitTestAndCountLookAtTheRowsOnScreenAndAgreeWithEveryRow)
{
    // Hidden rows near the top, in a run and far down, so a search that assumes an unbroken
    // sequence of rows would disagree with the full scan.
    for (int row : {3, 4, 40, 41, 42, 500}) View.setRowHidden(row, true);
    for (TViewStyle style : {vsIcon, vsList}) {
        View.SetViewStyle(style);
        for (int scroll : {0, 777, 4000}) {
            // setValue clamps to the bar's range, so a large value is valid in either style and
            // may simply mean the end of the list.
            View.verticalScrollBar()->setValue(scroll);
            QApplication::processEvents();
            SCOPED_TRACE(testing::Message() << "style " << int(style) << " scroll " << scroll);
            EXPECT_EQ(View.VisibleCount(), EveryRowVisible(View));
            EXPECT_GT(View.VisibleCount(), 0);
            // Read anew for each scroll position, after the events that settle the layout.
            const auto rects = EveryRowRect(View);
            // A grid of 7 by 13 pixels hits icons, captions and gaps while keeping the number of
            // points low. ASSERT stops at the first difference, which avoids thousands of similar
            // failures.
            for (int y = 0; y < View.viewport()->height(); y += 7)
                for (int x = 0; x < View.viewport()->width(); x += 13)
                    ASSERT_EQ(View.GetItemAtPoint(QPoint(x, y)), EveryRowAt(View, rects, QPoint(x, y))) << x << "," << y;
        }
    }
}

TEST_F(CollectionListView, TheEditorStartsWithTheHostsText)
{
    View.OnGetEditText = TMyGetTextEvent::FromFunction([](QObject*, QString& text) { text = "Beach at noon"; }, this);
    // Opens the editor from code, which works because the model marks its items as editable. The
    // view creates it as a child of the viewport, where it is looked up next.
    View.edit(Item(4));
    auto* editor = View.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    // Without the host's handler the editor would show the model's EditRole text, "IMG_0004.JPG".
    EXPECT_EQ(editor->text(), "Beach at noon");
}

TEST_F(CollectionListView, DroppedLocalFilesAreReceivedUntilTheHostCancels)
{
    QStringList received;
    View.OnFileReceived = TFileReceived::FromFunction(
        [&](const QString& file, bool& cancel) {
            received << file;
            // Set while the second file is handled: that file is still received, but c.jpg is not
            // offered any more.
            cancel = received.size() == 2;
        },
        this);
    QMimeData mime;
    // The web address is no local file and is skipped, so it does not count towards the two files.
    mime.setUrls({QUrl("https://example.com/x.jpg"), QUrl::fromLocalFile("/pictures/a.jpg"),
                  QUrl::fromLocalFile("/pictures/b.jpg"), QUrl::fromLocalFile("/pictures/c.jpg")});
    // Both events only point to the mime data, so it is declared first and outlives them.
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View.viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(50, 50), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(View.viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(received, (QStringList{"/pictures/a.jpg", "/pictures/b.jpg"}));
}

TEST_F(CollectionListView, TipsComeFromTheHotSpotHandlerOrTheHostsHandler)
{
    View.OnHotSpotInfoTip = TMyInfoTipEvent::FromFunction(
        [](QObject*, TLVHotSpot* spot, const QModelIndex& item, QString& tip) {
            tip = QString("%1 of %2").arg(spot->Name, item.data().toString());
        },
        this);
    EXPECT_EQ(View.InfoTipAt(OnIcon(0, 10, 10)), "sound of IMG_0000.JPG");
    // Outside the hot spots the tip is the model's ToolTipRole text.
    EXPECT_EQ(View.InfoTipAt(OnIcon(0, 40, 40)), "IMG_0000.JPG (2 MB)") << "as the list made it";
    // The handler is given the tip already filled in, so it can extend it instead of building its
    // own.
    View.OnInfoTip = TLVInfoTipEvent::FromFunction([](QObject*, const QModelIndex&, QString& tip) { tip += "!"; }, this);
    EXPECT_EQ(View.InfoTipAt(OnIcon(0, 40, 40)), "IMG_0000.JPG (2 MB)!");
    View.OnHotSpotInfoTip = nullptr;
    // Without a hot spot handler the tip falls back to the model's text. The missing "!" shows
    // that OnInfoTip is not asked over a hot spot.
    EXPECT_EQ(View.InfoTipAt(OnIcon(0, 10, 10)), "IMG_0000.JPG (2 MB)");
    const QRect first = View.visualRect(Item(0)), second = View.visualRect(Item(1));
    EXPECT_EQ(View.InfoTipAt(QPoint((first.right() + second.left()) / 2, first.center().y())), "");
}

// Paints items and, on its first call, asks for a paint of the list within the paint.
class TNestingDelegate : public QStyledItemDelegate {
public:
    TCollectionListView* View = nullptr;
    int Paints = 0;
    bool DrawingSeen = true;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // paint() is const in Qt, but the counters have to change during it.
        auto* self = const_cast<TNestingDelegate*>(this);
        // Stays true only if the view reported that it was drawing at each call so far.
        self->DrawingSeen = DrawingSeen && View->Drawing();
        // Counted before the nested event is sent, so even a nested paint that was carried out
        // could not send another and recurse without end.
        if (self->Paints++ == 0) {
            QPaintEvent nested(View->viewport()->rect());
            QApplication::sendEvent(View->viewport(), &nested);
        }
        QStyledItemDelegate::paint(painter, option, index);
    }
};

TEST_F(CollectionListView, APaintWithinAPaintIsDropped)
{
    TNestingDelegate delegate;
    delegate.View = &View;
    View.setItemDelegate(&delegate);
    View.viewport()->repaint();
    const int once = delegate.Paints;
    EXPECT_GT(once, 0);
    // VisibleCount leaves out items cut by the viewport's edge, though they are painted too; the
    // 40 allows for them.
    EXPECT_LE(once, View.VisibleCount() + 40) << "the items of one pass only";
    EXPECT_TRUE(delegate.DrawingSeen);
    EXPECT_FALSE(View.Drawing());
    // The view does not own its delegate, and this one is destroyed at the end of the test while
    // the view lives on in the fixture.
    View.setItemDelegate(nullptr);
}

TEST_F(CollectionListView, CountsWhatFitsSpacesIconsAndRaisesItsOwnEvents)
{
    const int visible = View.VisibleCount();
    EXPECT_GT(visible, 0);
    // Fewer than the 1000 rows of the model, so the count depends on the window, and enlarging the
    // window must raise it.
    EXPECT_LT(visible, 1000);
    View.resize(900, 700);
    QApplication::processEvents();
    EXPECT_GT(View.VisibleCount(), visible);

    View.IconSpacing(120, 130);
    // The spacing is measured from the left edge of one item to the left edge of the next, not as
    // the gap between them.
    EXPECT_EQ(View.visualRect(Item(1)).left() - View.visualRect(Item(0)).left(), 120);

    std::vector<QObject*> senders;
    // One handler serves both events, so the list of senders also shows the order of the calls.
    const auto note = TLVNotifyEvent::FromFunction([&](QObject* s) { senders.push_back(s); }, this, 9);
    View.OnRefreshContent = note;
    View.OnPrepareDelete = note;
    View.RefreshContent();
    // This event passes on the object given to PrepareDelete, whereas RefreshContent sends the
    // view itself.
    View.PrepareDelete(&Model);
    EXPECT_EQ(senders, (std::vector<QObject*>{&View, &Model}));
    EXPECT_EQ(TCollectionListView().HotSpotCursor(), Qt::PointingHandCursor);
}

}  // namespace
}  // namespace brs
