// The control helpers (state colours, the control under a point, caret positions, the menu as tool buttons,
// file-type icons) and the anchored placement of designed controls.
#include "foundation/gui/AnchorLayout.h"
#include "foundation/gui/omPublic_controls.h"

#include "testing/TestPrinters.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace brs {
namespace {

// Calls the helpers on small widget trees built in the test and compares the result with values
// worked out by hand. Background reads a widget's own Base colour for one palette group, which
// lets the SetState test see a colour change without painting. The first tests need no visible
// window. The menu and layout tests show their form, because visibility and the placing of
// controls on a resize are part of what they check.
QColor Background(const QWidget* w, QPalette::ColorGroup group = QPalette::Active)
{
    return w->palette().color(group, QPalette::Base);
}

TEST(SetState, DisabledControlsShowTheButtonFaceAndEnabledOnesTheWindowColour)
{
    const QPalette standard = QApplication::palette();
    // If both colours were equal, the checks below would pass even when Disable left the palette
    // alone.
    ASSERT_NE(standard.color(QPalette::Base), standard.color(QPalette::Button)) << "the style must tell them apart";
    QWidget panel;
    auto* edit = new QLineEdit(&panel);
    auto* own = new QLineEdit(&panel);
    // Disabled by its own call before the panel is touched. Qt remembers this apart from a state
    // inherited from the parent, so enabling the panel later must not enable it.
    own->setEnabled(false);

    Disable(edit);
    EXPECT_FALSE(edit->isEnabled());
    // The Disabled group is read here because a disabled widget paints with it; the enabled check
    // below reads the Active group.
    EXPECT_EQ(Background(edit, QPalette::Disabled), standard.color(QPalette::Button));
    Enable(edit);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_EQ(Background(edit), standard.color(QPalette::Base));

    SetState(&panel, false);
    EXPECT_FALSE(edit->isEnabled());
    SetState(&panel, true);
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_FALSE(own->isEnabled()) << "a child's own setting is not changed";
}

TEST(FindControlAtPos, FindsTheControlOfTheClassThroughTheControlsUnderThePoint)
{
    QWidget form;
    form.resize(300, 200);
    auto* panel = new QWidget(&form);
    panel->setGeometry(50, 40, 200, 120);
    auto* label = new QLabel("version 2", panel);
    label->setGeometry(10, 10, 80, 20);
    auto* edit = new QLineEdit(panel);
    edit->setGeometry(10, 60, 100, 20);
    edit->setEnabled(false);
    // The points are in form coordinates while the geometries are relative to the parent. The
    // label covers x 50+10 to 139 and y 40+10 to 69, so (65, 55) is (5, 5) inside it. The edit
    // starts at (60, 100), so (70, 105) is inside it too.
    const QPoint overLabel(65, 55), overEdit(70, 105), overPanelOnly(200, 150), outside(10, 10);

    EXPECT_EQ(FindControlAtPos<QLabel>(&form, overLabel), label);
    EXPECT_EQ(FindControlAtPos<QLineEdit>(&form, overEdit), edit) << "disabled controls count";
    EXPECT_EQ(FindControlAtPos<QLabel>(&form, overPanelOnly), nullptr);
    EXPECT_EQ(FindControlAtPos<QLabel>(&form, outside), nullptr);
    // The form and the label are QWidgets as well. Getting the panel shows that the search leaves
    // out the form it starts from and stops at the outermost match.
    EXPECT_EQ(FindControlAtPos<QWidget>(&form, overLabel), panel) << "the first of the class on the way down";
    // The form is never shown, so isVisible() is false for the label before this call too. What
    // changes here is the explicit hidden flag, and the search must go by that.
    label->hide();
    EXPECT_EQ(FindControlAtPos<QLabel>(&form, overLabel), nullptr) << "hidden controls are under no point";
}

TEST(GetMemoCaretPos, ColumnAndLineOfTheSelectionStart)
{
    QPlainTextEdit memo("ab\ncdef\ng");
    QTextCursor cursor = memo.textCursor();
    cursor.setPosition(5);  // before "f"
    memo.setTextCursor(cursor);
    EXPECT_EQ(GetMemoCaretPos(&memo), QPoint(2, 1));
    cursor.setPosition(8);
    cursor.setPosition(4, QTextCursor::KeepAnchor);  // selected backwards from "g" to "e"
    memo.setTextCursor(cursor);
    EXPECT_EQ(GetMemoCaretPos(&memo), QPoint(1, 1));

    QLineEdit line("hello");
    line.setCursorPosition(3);
    EXPECT_EQ(GetMemoCaretPos(&line), QPoint(3, 0));
    line.setSelection(4, -3);
    EXPECT_EQ(GetMemoCaretPos(&line), QPoint(1, 0));
}

TEST(SetMainMenuInToolbar, EveryTopLevelMenuBecomesAFlatButtonInTheMenusOrder)
{
    QMainWindow form;
    QMenuBar* menu = form.menuBar();
    QMenu* file = menu->addMenu("&File");
    file->addAction("&Open");
    QMenu* edit = menu->addMenu("&Edit");
    menu->addMenu("&Help");
    auto* bar = new QToolBar(&form);
    form.addToolBar(bar);
    form.show();

    SetMainMenuInToolbar(&form, menu, bar);
    QList<QToolButton*> buttons;
    QStringList captions;
    int total = 0;
    // QToolBar keeps its own extension button among its direct children, so buttons are counted
    // only when their default action carries a menu.
    for (QToolButton* b : bar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
        if (b->defaultAction() && b->defaultAction()->menu()) {
            buttons << b;
            captions << b->defaultAction()->text();
            total += b->sizeHint().width();
            EXPECT_TRUE(b->autoRaise());
            EXPECT_EQ(b->popupMode(), QToolButton::InstantPopup);
            EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonTextOnly);
        }
    EXPECT_EQ(captions, QStringList({"&File", "&Edit", "&Help"}));
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->defaultAction()->menu(), file);
    EXPECT_EQ(buttons[1]->defaultAction()->menu(), edit);
    EXPECT_EQ(bar->minimumWidth(), total) << "the tool bar is as wide as its buttons";
    EXPECT_GE(bar->width(), total);
    EXPECT_FALSE(menu->isVisible()) << "the form's menu is removed";
}

TEST(GetFileIcon, TheBitmapTakesTheIconSizeForAFileThatNeedNotExist)
{
    for (const bool small : {true, false}) {
        // The starting size matches neither 16 nor 32, so the size check can pass only if
        // GetFileIcon resizes the image it is given.
        QImage bitmap(100, 50, QImage::Format_RGB32);
        GetFileIcon(bitmap, "/no/such/folder/picture.jpg", small);
        const int size = small ? 16 : 32;
        EXPECT_EQ(bitmap.size(), QSize(size, size));
        bool drawn = false;
        for (int y = 0; y < size && !drawn; ++y)
            for (int x = 0; x < size && !drawn; ++x)
                drawn = qAlpha(bitmap.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << "small " << small;
    }
}

TEST(AnchoredRect, ControlsStretchMoveOrKeepTheirCentreByTheirAnchors)
{
    const QSize designed(400, 200), grown(500, 260);
    const QRect control(40, 20, 100, 30);
    struct Case {
        TAnchors Anchors;
        QRect Expected;
    };
    // The client area grows by 100 across and 60 down. With right and bottom anchors the control
    // moves by that much, to 40+100 and 20+60; with opposite sides anchored it stretches instead,
    // to 100+100 wide and 30+60 high.
    const Case cases[] = {
        {{akLeft, akTop}, {40, 20, 100, 30}},
        {{akLeft, akTop, akRight}, {40, 20, 200, 30}},
        {{akRight, akBottom}, {140, 80, 100, 30}},
        {{akLeft, akTop, akRight, akBottom}, {40, 20, 200, 90}},
        {{akTop}, {62, 20, 100, 30}},  // centre 90 of 400 -> 112.5 of 500; left 62.5 rounds to even
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnchoredRect(control, c.Anchors, designed, grown), c.Expected) << c.Anchors.Bits();
}

TEST(TAnchorLayout, PlacesItsControlsWhenTheClientAreaChanges)
{
    QWidget form;
    auto* layout = new TAnchorLayout(&form, QSize(300, 100));
    auto* edit = new QLineEdit(&form);
    auto* label = new QLabel("x", &form);
    // Rectangles are given for the designed 300 x 100 area. At 400 x 150 the edit becomes 280+100
    // wide, and the label moves down to 70+50.
    layout->AddControl(edit, {10, 10, 280, 25}, {akLeft, akTop, akRight});
    layout->AddControl(label, {10, 70, 50, 20}, {akLeft, akBottom});
    int placed = 0;
    layout->OnPlaced = [&](const QRect&) { ++placed; };
    form.resize(300, 100);
    form.show();
    form.resize(400, 150);
    // Delivers pending layout and resize events before the geometries are read.
    QApplication::processEvents();
    EXPECT_EQ(edit->geometry(), QRect(10, 10, 380, 25)) << "the designed height is kept, not the edit's own";
    EXPECT_EQ(label->geometry(), QRect(10, 120, 50, 20));
    EXPECT_GT(placed, 0);
}

}  // namespace
}  // namespace brs
