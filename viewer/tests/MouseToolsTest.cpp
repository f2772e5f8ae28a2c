// The mouse routing of the image view and its simple tools: drag, pan and quick select.
#include "ImageViewTestSupport.h"

#include "viewer/view/EnQelHandScroller.h"

#include <QScrollBar>
#include <string>
#include <vector>

using namespace brs;
using namespace brs::testing;

namespace {

// Writes what it hears to a shared log.
class TRecordingTool : public TMouseHandler {
public:
    // FLog is a reference to the caller's vector, so the tool's entries and those of the box's
    // events land in one sequence and their order can be compared.
    TRecordingTool(TImageScrollBox* Box, std::vector<std::string>& Log) : TMouseHandler(Box), FLog(Log) {}
    void MouseDown(TMouseButton b, TShiftState s, int x, int y) override { Say("tool down", b, s, x, y); }
    void MouseUp(TMouseButton b, TShiftState s, int x, int y) override { Say("tool up", b, s, x, y); }
    // A move carries no button, so mbLeft fills the slot and prints as 0; the box's move entry in
    // the test writes a literal 0 to match.
    void MouseMove(TShiftState s, int x, int y) override { Say("tool move", mbLeft, s, x, y); }
    void Click() override { FLog.push_back("tool click"); }
    void DblClick() override { FLog.push_back("tool double"); }

private:
    // Builds one entry as text, button, shift bits and position: releasing the left button at (12,
    // 25) with nothing held gives "tool up 0 0 12,25".
    void Say(const char* what, TMouseButton b, TShiftState s, int x, int y)
    {
        FLog.push_back(std::string(what) + " " + std::to_string(b) + " " + std::to_string(s.Bits()) + " " +
                       std::to_string(x) + "," + std::to_string(y));
    }
    std::vector<std::string>& FLog;
};

using MouseRouting = ImageViewTest;

// Tool and box events write to the same log in the same format, so one vector comparison checks
// order, button, shift state and coordinates together.
TEST_F(MouseRouting, TheToolHearsEachEventBeforeTheBoxWithTheSameCoordinates)
{
    Show(*MakePicture(200, 100));
    std::vector<std::string> log;
    // mhNone removes the mode's own tool first, which leaves the recording tool as the only one
    // that answers.
    box->SetMouseHandlerMode(mhNone);
    box->SetMouseHandler(new TRecordingTool(box, log));
    box->OnImageMouseDown = TMouseEvent::FromFunction(
        [&](TPersistent* s, TMouseButton b, TShiftState sh, int x, int y) {
            // The sender is the box itself, even when the image control inside it received the
            // event.
            EXPECT_EQ(s, static_cast<TPersistent*>(box));
            log.push_back("box down " + std::to_string(b) + " " + std::to_string(sh.Bits()) + " " +
                          std::to_string(x) + "," + std::to_string(y));
        },
        this);
    box->OnImageMouseUp = TMouseEvent::FromFunction(
        [&](TPersistent*, TMouseButton b, TShiftState sh, int x, int y) {
            log.push_back("box up " + std::to_string(b) + " " + std::to_string(sh.Bits()) + " " +
                          std::to_string(x) + "," + std::to_string(y));
        },
        this);
    box->OnImageMouseMove = TMouseMoveEvent::FromFunction(
        [&](TPersistent*, TShiftState sh, int x, int y) {
            log.push_back("box move 0 " + std::to_string(sh.Bits()) + " " + std::to_string(x) + "," +
                          std::to_string(y));
        },
        this);
    box->OnImageClick = TNotifyEvent::FromFunction([&](TPersistent*) { log.push_back("box click"); }, this);
    box->OnImageDblClick = TNotifyEvent::FromFunction([&](TPersistent*) { log.push_back("box double"); }, this);

    // The expected bits are computed from TShiftState, so the test does not depend on how the
    // flags are numbered.
    const std::string left = std::to_string(TShiftState{ssLeft}.Bits());
    const std::string shiftLeft = std::to_string(TShiftState{ssShift, ssLeft}.Bits());
    QWidget* image = box->ImageControl();
    SendMouse(image, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    SendMouse(image, QEvent::MouseMove, {12, 25}, Qt::NoButton, Qt::LeftButton);
    // By the time of the release no button is held, so its shift state is 0, and the click is
    // reported after the up.
    SendMouse(image, QEvent::MouseButtonRelease, {12, 25}, Qt::LeftButton, Qt::NoButton);
    // Outside the picture the box's client area receives it, in its own coordinates.
    SendMouse(box->viewport(), QEvent::MouseButtonPress, {300, 250}, Qt::RightButton, Qt::RightButton);
    // A double click is reported first as a double and then as a down with ssDouble added to
    // ssLeft. The right press before it has no release, so it yields no up or click.
    SendMouse(box->viewport(), QEvent::MouseButtonDblClick, {300, 250}, Qt::LeftButton, Qt::LeftButton);
    const std::vector<std::string> expected = {
        "tool down 0 " + shiftLeft + " 10,20", "box down 0 " + shiftLeft + " 10,20",
        "tool move " + std::string("0 ") + left + " 12,25", "box move 0 " + left + " 12,25",
        "tool up 0 0 12,25", "box up 0 0 12,25",
        "tool click", "box click",
        "tool down 1 " + std::to_string(TShiftState{ssRight}.Bits()) + " 300,250",
        "box down 1 " + std::to_string(TShiftState{ssRight}.Bits()) + " 300,250",
        "tool double", "box double",
        "tool down 0 " + std::to_string(TShiftState{ssLeft, ssDouble}.Bits()) + " 300,250",
        "box down 0 " + std::to_string(TShiftState{ssLeft, ssDouble}.Bits()) + " 300,250",
    };
    EXPECT_EQ(log, expected);
}

using DragTool = ImageViewTest;

// Each case presses at (100, 100) and moves to (60, 70), so a grabbed picture scrolls by 100 - 60
// = 40 and 100 - 70 = 30. The 200 x 100 picture shows no scroll bar and must stay put.
TEST_F(DragTool, ScrollsWithTheLeftOrMiddleButtonWhileAScrollBarShows)
{
    struct Case {
        const char* name;
        int w, h;
        Qt::MouseButton button;
        // Also tells whether the tool takes hold at all: (0, 0) means that the press is ignored
        // and the cursor stays as it was.
        QPoint scrolled;
    };
    const Case cases[] = {
        {"left", 800, 600, Qt::LeftButton, {40, 30}},
        {"middle", 800, 600, Qt::MiddleButton, {40, 30}},
        {"right never", 800, 600, Qt::RightButton, {0, 0}},
        {"no scroll bar", 200, 100, Qt::LeftButton, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Show(*MakePicture(c.w, c.h));
        // The later checks only make sense for the drag tool, so the case stops here if showing a
        // picture leaves another mode.
        ASSERT_EQ(box->MouseHandlerMode(), mhDrag);
        EXPECT_EQ(box->ImageControl()->cursor().shape(), Qt::BitmapCursor);
        QWidget* image = box->ImageControl();
        // Kept because the release must bring back exactly this cursor, not just some default.
        const TCursor before = ScreenCursor();
        SendMouse(image, QEvent::MouseButtonPress, {100, 100}, c.button, c.button);
        const bool grabbed = c.scrolled != QPoint(0, 0);
        EXPECT_EQ(ScreenCursor(), grabbed ? crHandClosed : before);
        SendMouse(image, QEvent::MouseMove, {60, 70}, Qt::NoButton, c.button);
        EXPECT_EQ(QPoint(box->HorzPosition(), box->VertPosition()), c.scrolled);
        // The grabbed point stays under the cursor.
        EXPECT_EQ(image->pos(), -c.scrolled);
        SendMouse(image, QEvent::MouseButtonRelease, {60, 70}, c.button, Qt::NoButton);
        EXPECT_EQ(ScreenCursor(), before);
    }
}

using PanTool = ImageViewTest;

// The drags run in sequence on one picture, and each starts from the scroll position that the one
// before it left.
TEST_F(PanTool, DragsWithTheLeftButtonOnlyAndNeverBelowZero)
{
    Show(*MakePicture(800, 600));
    box->SetMouseHandlerMode(mhQuickSelect);
    // Leaves the box without a tool, so that only the hand scroller set next can move the picture.
    box->SetMouseHandlerMode(mhNone);
    box->SetMouseHandler(new THandScrollMouseHandler(box));
    QWidget* image = box->ImageControl();
    // Towards the top-left corner: the positions stay 0.
    Drag(image, {100, 100}, {{150, 130}});
    EXPECT_EQ(QPoint(box->HorzPosition(), box->VertPosition()), QPoint(0, 0));
    Drag(image, {100, 100}, {{60, 50}});
    // From (0, 0) the drag adds 100 - 60 = 40 and 100 - 50 = 50.
    EXPECT_EQ(QPoint(box->HorzPosition(), box->VertPosition()), QPoint(40, 50));
    EXPECT_EQ(ScreenCursor(), crDefault);
    // Only x may go back: y would go below 0 and stays.
    Drag(image, {100, 100}, {{130, 170}});
    // x goes from 40 to 40 - 30 = 10. y would become 50 - 70 = -20, and that step is dropped
    // whole: y stays 50 and is not clamped to 0.
    EXPECT_EQ(QPoint(box->HorzPosition(), box->VertPosition()), QPoint(10, 50));
    // With the left button these drags would scroll by 100 both ways, so an unchanged position
    // shows that the other buttons are ignored.
    Drag(image, {100, 100}, {{0, 0}}, Qt::MiddleButton);
    Drag(image, {100, 100}, {{0, 0}}, Qt::RightButton);
    EXPECT_EQ(QPoint(box->HorzPosition(), box->VertPosition()), QPoint(10, 50));
}

// Checks both the view's cursor number and Qt's override cursor, since the closed hand must show
// wherever the pointer goes while the button is down.
TEST_F(PanTool, ShowsTheClosedHandWhilePressed)
{
    Show(*MakePicture(800, 600));
    box->SetMouseHandlerMode(mhNone);
    box->SetMouseHandler(new THandScrollMouseHandler(box));
    SendMouse(box->ImageControl(), QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(ScreenCursor(), crHandClosed);
    // overrideCursor() returns null when no override is set, so the test must stop here before the
    // next line dereferences it.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BitmapCursor);
    SendMouse(box->ImageControl(), QEvent::MouseButtonRelease, {10, 10}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(ScreenCursor(), crDefault);
    // The override has to be taken off again on release; one left behind would cover the cursors
    // of all the application's widgets.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Records what OnQuickSelect delivers, so that the tests can check after a drag how many
// selections were made and what they held.
class QuickSelectTool : public ImageViewTest {
protected:
    void SetUp() override
    {
        ImageViewTest::SetUp();
        box->OnQuickSelect = TQuickSelectEvent::FromFunction(
            [this](TPersistent* sender, TDibGraphic* graphic, const QRect& rect) {
                EXPECT_EQ(sender, static_cast<TPersistent*>(box));
                rects.push_back(rect);
                // The picture is assigned to a graphic that the fixture owns, so the tests need
                // not rely on the passed pointer once the event has returned.
                auto copy = std::make_unique<TDibGraphic>();
                copy->Assign(graphic);
                selected.push_back(std::move(copy));
            },
            this);
    }
    // Grows in step with selected: the same index in both belongs to one selection.
    std::vector<QRect> rects;
    std::vector<std::unique_ptr<TDibGraphic>> selected;
};

// At 200 % the 100 x 50 picture is displayed as 200 x 100, and the rectangle counts displayed
// pixels. A drag to (350, 250) is therefore cut to the last pixel (199, 99), which leaves 170 x
// 80.
TEST_F(QuickSelectTool, SelectsThatPartOfTheDisplayedPictureUpToItsEdge)
{
    Show(*MakePicture(100, 50));
    box->SetZoomPercent(200);
    box->SetMouseHandlerMode(mhQuickSelect);
    QWidget* image = box->ImageControl();
    Drag(image, {30, 20}, {{80, 60}, {350, 250}});
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0], QRect(QPoint(30, 20), QPoint(199, 99)));
    const TDibGraphic& part = *selected[0];
    ASSERT_EQ(QSize(part.Width(), part.Height()), QSize(170, 80));
    // Samples both corners and one inner point. The part is compared with the zoomed picture at an
    // offset of (30, 20), so (57, 13) must equal displayed pixel (87, 33).
    for (QPoint p : {QPoint(0, 0), QPoint(169, 79), QPoint(57, 13)})
        EXPECT_EQ(part.GetRGB(p.x(), p.y()), box->DisplayedGraphic()->GetRGB(p.x() + 30, p.y() + 20));
    // Dragged up and to the left: the rectangle is normalised.
    Drag(image, {50, 40}, {{10, 5}});
    ASSERT_EQ(rects.size(), 2u);
    // The larger end is exclusive: dragging between x 10 and 50 and y 5 and 40 covers 40 x 35
    // pixels, the last at (49, 39).
    EXPECT_EQ(rects[1], QRect(QPoint(10, 5), QPoint(49, 39)));
}

TEST_F(QuickSelectTool, AClickOrACentredPictureSelectsNothing)
{
    Show(*MakePicture(100, 50));
    box->SetMouseHandlerMode(mhQuickSelect);
    // The empty list means a press and a release with no move between them.
    Drag(box->ImageControl(), {30, 20}, {});
    Drag(box->ImageControl(), {30, 20}, {{30, 40}});  // no width
    box->SetCentered(true);
    // This drag has a real area, so only the centring can be what stops the selection.
    Drag(box->ImageControl(), {10, 10}, {{40, 40}});
    EXPECT_TRUE(rects.empty());
    // Even a drag that selects nothing must end the tool's pressed state, or later moves would
    // count as dragging.
    EXPECT_FALSE(box->MouseHandler()->ButtonDown());
}

// Walks through three modes: each switch replaces the tool of the mode before, and mhNone leaves a
// null handler.
TEST_F(QuickSelectTool, TheModesFreeTheToolTheyReplace)
{
    box->SetMouseHandlerMode(mhQuickSelect);
    EXPECT_EQ(box->ImageControl()->cursor().shape(), Qt::ArrowCursor);
    box->SetMouseHandlerMode(mhNone);
    EXPECT_EQ(box->MouseHandler(), nullptr);
    box->SetMouseHandlerMode(mhDrag);
    EXPECT_NE(dynamic_cast<TDragMouseHandler*>(box->MouseHandler()), nullptr);
    // The box owns a tool that it made for a mode, so it is also the one that has to free it.
    EXPECT_TRUE(box->MouseHandlerOwnership());
}

}  // namespace
