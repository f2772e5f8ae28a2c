// The control resizer: where its grab boxes go, body and box drags with their limits, the target that
// follows, and the drags it refuses.
#include "viewer/view/EnCtlRsz.h"

#include "ImageViewTestSupport.h"

#include <QLabel>

using namespace brs;
using namespace brs::testing;

namespace {

// BoxPlaces is static and works on plain rectangles, so no window is needed. With a as half the
// box size rounded down, the near boxes start at x - a, the far ones at x + width - s + a and the
// middles at x + (width - s) / 2. In the first case that is 10 - 2 = 8, 10 + 100 - 5 + 2 = 107 and
// 10 + 47 = 57; heights work alike.
TEST(ControlResizer, PlacesItsBoxesOnTheCornersAndEdgeMiddles)
{
    struct Case {
        QRect bounds;
        int boxSize;
        // top-left, bottom-left, bottom-right, top-right, top, left, bottom, right middles
        std::array<QPoint, 8> corners;
    };
    const Case cases[] = {
        // a = 2, s = 5
        {{10, 20, 100, 50}, 5, {{{8, 18}, {8, 67}, {107, 67}, {107, 18}, {57, 18}, {8, 42}, {57, 67}, {107, 42}}}},
        // a = 3, s = 6: the middles round the half of width - s down
        {{0, 0, 25, 25}, 6, {{{-3, -3}, {-3, 22}, {22, 22}, {22, -3}, {9, -3}, {-3, 9}, {9, 22}, {22, 9}}}},
        {{-4, 7, 9, 8}, 1, {{{-4, 7}, {-4, 14}, {4, 14}, {4, 7}, {0, 7}, {-4, 10}, {0, 14}, {4, 10}}}},
    };
    for (const Case& c : cases) {
        // The result's order is the one listed for corners; a failure prints the index i, which is
        // to be looked up there.
        const std::array<QRect, 8> boxes = TControlResizer::BoxPlaces(c.bounds, c.boxSize);
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(boxes[i], QRect(c.corners[i], QSize(c.boxSize, c.boxSize))) << i;
    }
}

// A shown window with a label at 100, 80 of 60 x 30, and a resizer already attached to it. The
// tests' numbers start from the resulting bounds, 95, 75 and 70 x 40: the label plus 5 pixels on
// each side.
class Resizer : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        label = new QLabel(QStringLiteral("Caption"), &window);
        label->setGeometry(100, 80, 60, 30);
        // Created without a parent; SetTargetControl puts it into the window that holds the label.
        resizer = new TControlResizer();
        window.show();
        resizer->SetTargetControl(label);
        // Builds a handler that appends the old and new bounds to the given list. The list is
        // captured by reference, which holds because both lists are members of the fixture.
        const auto record = [this](std::vector<std::pair<QRect, QRect>>& list) {
            return TControlResizerEvent::FromFunction(
                [&list, this](TPersistent* sender, QRect& old, QRect& now) {
                    EXPECT_EQ(sender, static_cast<TPersistent*>(resizer));
                    list.push_back({old, now});
                },
                this, reinterpret_cast<uintptr_t>(&list));
        };
        resizer->OnMoved = record(moved);
        resizer->OnResized = record(resized);
    }
    // Deleted before the window member is destroyed, so the window no longer has it as a child to
    // delete. A test that ends without a target leaves it parentless, and then this is what frees
    // it.
    void TearDown() override { delete resizer; }

    QWidget window;
    QLabel* label = nullptr;
    TControlResizer* resizer = nullptr;
    std::vector<std::pair<QRect, QRect>> moved, resized;
};

TEST_F(Resizer, FitsAroundItsTargetAndMovesIt)
{
    EXPECT_EQ(resizer->parentWidget(), &window);
    EXPECT_EQ(resizer->geometry(), QRect(95, 75, 70, 40));
    ASSERT_NE(resizer->GrabBox(TControlResizer::gbTopLeft), nullptr);
    // Box positions are in the window's coordinates: 95 - 2 and 75 - 2, not offsets within the
    // resizer.
    EXPECT_EQ(resizer->GrabBox(TControlResizer::gbTopLeft)->geometry(), QRect(93, 73, 5, 5));
    EXPECT_TRUE(resizer->GrabBox(TControlResizer::gbRightMiddle)->isVisible());

    // While dragging only the outline moves.
    SendMouse(resizer, QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::LeftButton);
    // The press was at 10, 10, so this moves by 30, 20 and takes 95, 75 to 125, 95. A move event
    // names no button of its own; the held one is in the last argument.
    SendMouse(resizer, QEvent::MouseMove, {40, 30}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(resizer->PendingBounds(), QRect(125, 95, 70, 40));
    EXPECT_EQ(resizer->geometry(), QRect(95, 75, 70, 40));
    EXPECT_FALSE(resizer->BoxesShown());
    SendMouse(resizer, QEvent::MouseButtonRelease, {40, 30}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(resizer->geometry(), QRect(125, 95, 70, 40));
    // The release moves the label along, keeping it 5 pixels inside the resizer: 125 + 5 and 95 +
    // 5.
    EXPECT_EQ(label->geometry(), QRect(130, 100, 60, 30));
    // One report for the whole drag, sent with the bounds before the press and after the release.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0], std::make_pair(QRect(95, 75, 70, 40), QRect(125, 95, 70, 40)));
    EXPECT_TRUE(resizer->BoxesShown());
    EXPECT_EQ(resizer->GrabBox(TControlResizer::gbTopLeft)->geometry(), QRect(123, 93, 5, 5));
}

// A corner box moves two edges and a middle box one, while the opposite edges stay. The top-left
// box dragged by -10, -5 gives left 85 and top 70, and the size grows to 80 x 45. For the middle
// boxes the offset across their direction is there to be ignored.
TEST_F(Resizer, EachBoxResizesItsEdgesAndTheTargetFollows)
{
    struct Case {
        TControlResizer::TGrabBox box;
        QPoint by;
        QRect bounds;
    };
    // From 95, 75, 70 x 40.
    const Case cases[] = {
        {TControlResizer::gbTopLeft, {-10, -5}, {85, 70, 80, 45}},
        {TControlResizer::gbBottomLeft, {10, 5}, {105, 75, 60, 45}},
        {TControlResizer::gbBottomRight, {10, 5}, {95, 75, 80, 45}},
        {TControlResizer::gbTopRight, {10, 5}, {95, 80, 80, 35}},
        {TControlResizer::gbTopMiddle, {10, 5}, {95, 80, 70, 35}},
        {TControlResizer::gbLeftMiddle, {10, 5}, {105, 75, 60, 40}},
        {TControlResizer::gbBottomMiddle, {10, 5}, {95, 75, 70, 45}},
        {TControlResizer::gbRightMiddle, {-10, 5}, {95, 75, 60, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        resizer->SetBounds(QRect(95, 75, 70, 40));
        // Cleared after SetBounds, so that the single entry expected below can come from the drag
        // alone.
        resized.clear();
        QWidget* box = resizer->GrabBox(c.box);
        // Two moves, halfway and then the full offset: the bounds must follow from the distance to
        // the press point, since adding up both moves would overshoot.
        Drag(box, {2, 2}, {{2 + c.by.x() / 2, 2 + c.by.y() / 2}, QPoint(2, 2) + c.by});
        EXPECT_EQ(resizer->geometry(), c.bounds);
        EXPECT_EQ(label->geometry(), c.bounds.adjusted(5, 5, -5, -5));
        ASSERT_EQ(resized.size(), 1u);
        EXPECT_EQ(resized[0].first, QRect(95, 75, 70, 40));
        EXPECT_EQ(resized[0].second, c.bounds);
    }
}

TEST_F(Resizer, ADragWithoutMovementOrWithTheRightButtonChangesNothing)
{
    // An empty list of moves makes this a press followed directly by a release.
    Drag(resizer, {10, 10}, {});
    Drag(resizer, {10, 10}, {{50, 50}}, Qt::RightButton);
    Drag(resizer->GrabBox(TControlResizer::gbBottomRight), {2, 2}, {{40, 40}}, Qt::RightButton);
    EXPECT_EQ(resizer->geometry(), QRect(95, 75, 70, 40));
    EXPECT_TRUE(moved.empty());
    EXPECT_TRUE(resized.empty());
    // From here the left button is used, so the two flags are what must stop the drags.
    resizer->Movable = resizer->Resizable = false;
    Drag(resizer, {10, 10}, {{50, 50}});
    Drag(resizer->GrabBox(TControlResizer::gbBottomRight), {2, 2}, {{40, 40}});
    EXPECT_EQ(resizer->geometry(), QRect(95, 75, 70, 40));
}

TEST_F(Resizer, TheLeftBoxStopsOneWidthBeyondThePressAndKeepsTheMinimumWidth)
{
    QWidget* left = resizer->GrabBox(TControlResizer::gbLeftMiddle);
    SendMouse(left, QEvent::MouseButtonPress, {2, 2}, Qt::LeftButton, Qt::LeftButton);
    // The mouse is limited to x <= 70 on the box: dx 68 at most, width 2, raised to MinWidth.
    SendMouse(left, QEvent::MouseMove, {500, 2}, Qt::NoButton, Qt::LeftButton);
    // The left edge goes to 95 + 68 = 163 and stays there when the width is raised from 2 to 8, so
    // the right end passes its old place at 165 and lands at 171.
    EXPECT_EQ(resizer->PendingBounds(), QRect(163, 75, 8, 40));
    SendMouse(left, QEvent::MouseButtonRelease, {500, 2}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(resizer->geometry(), QRect(163, 75, 8, 40));
    // The target would have no width: it stays.
    EXPECT_EQ(label->geometry(), QRect(100, 80, 60, 30));
}

TEST_F(Resizer, ATargetChangeDuringAChangeIsIgnored)
{
    QLabel other(QStringLiteral("Other"), &window);
    other.setGeometry(10, 10, 40, 20);
    QLabel third(QStringLiteral("Third"), &window);
    third.setGeometry(200, 200, 40, 20);
    // Something reacting to the resizer's own move asks for another target meanwhile.
    struct TAskAgain : QObject {
        TControlResizer* resizer;
        QWidget* third;
        // Runs while SetTargetControl is still moving the resizer to the new target, which makes
        // its own call a nested one. Returning false lets the move event go on to the resizer.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Move)
                resizer->SetTargetControl(third);
            return false;
        }
    } ask;
    ask.resizer = resizer, ask.third = &third;
    resizer->installEventFilter(&ask);
    resizer->SetTargetControl(&other);
    // Taken off before the target is cleared below, so that no later move can ask for the third
    // label again.
    resizer->removeEventFilter(&ask);
    EXPECT_EQ(resizer->TargetControl(), &other);
    // The bounds belong to the other label: 10 - 5 for the position, 40 + 10 and 20 + 10 for the
    // size.
    EXPECT_EQ(resizer->geometry(), QRect(5, 5, 50, 30));
    // Both local labels are destroyed when this test's body ends, before TearDown, so the resizer
    // lets go of its target first.
    resizer->SetTargetControl(nullptr);
    EXPECT_EQ(resizer->parentWidget(), nullptr);
    EXPECT_EQ(resizer->TargetControl(), nullptr);
}

}  // namespace

namespace {

// There is no expectation to check: the test passes if the deletion runs through without a crash.
// The window is on the heap so that it can be destroyed at a chosen moment, with the resizer still
// attached.
TEST(ControlResizer, GoesWithTheWindowThatHoldsIt)
{
    auto* window = new QWidget;
    auto* label = new QLabel(QStringLiteral("Caption"), window);
    label->setGeometry(20, 20, 50, 20);
    auto* resizer = new TControlResizer();
    window->show();
    resizer->SetTargetControl(label);
    delete window;  // deletes the resizer and its boxes once each
}

}  // namespace
