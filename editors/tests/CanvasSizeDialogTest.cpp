// The canvas size dialog, its colour list and the wind-direction frame: the size limits, colours and
// directions through the controls and back, and the picker's one-button-down rule and change event.
#include "editors/dialogCanvasSize.h"
#include "testing/TestPrinters.h"

#include "foundation/helpers/omPublic_Color.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace brs::editors {
namespace {

// Adds 1 for each checked button from wdCenter to wdNW. Direction() returns a single value and
// cannot show that two buttons are down at once; this count can.
int ButtonsDown(const TfraWindDirection& Frame)
{
    int down = 0;
    for (int d = wdCenter; d <= wdNW; ++d) down += Frame.Button(static_cast<TWindDirection>(d))->isChecked();
    return down;
}

// The lower limit is tried in two ways: typed text, which is corrected once Return ends the
// editing, and setValue, whose result is checked straight after the call.
TEST(CanvasSizeDialog, SizesBelowTwoEndAsTwo)
{
    TdlgCanvasSize dialog;
    dialog.show();
    for (TRangeSpinEdit* spin : {dialog.seWidth, dialog.seHeight}) {
        spin->setValue(640);
        // With the old text selected, the typed "1" replaces 640; otherwise it would be inserted
        // next to those digits and the value would not fall below 2.
        spin->selectAll();
        QTest::keyClicks(spin, "1");
        QTest::keyClick(spin, Qt::Key_Return);  // editing ends
        EXPECT_EQ(spin->value(), 2) << qPrintable(spin->objectName());
        spin->setValue(0);
        EXPECT_EQ(spin->value(), 2);
        // One more than the upper limit, so the value has to come back as 999999.
        spin->setValue(1000000);
        EXPECT_EQ(spin->value(), 999999);
    }
}

TEST(CanvasSizeDialog, CallerSetsAndReadsTheControls)
{
    struct TCase {
        int Width, Height;
        TColor Color;
        TWindDirection Direction;
    };
    // The first row takes both size limits and the last direction; the others cover a listed
    // colour, a system colour and a colour the list does not hold.
    const TCase cases[] = {
        {2, 999999, clRed, wdNW},
        {800, 600, clMoneyGreen, wdCenter},
        {1024, 768, clBtnFace, wdS},                       // a system colour keeps its system value
        {33, 44, static_cast<TColor>(0x123456), wdSE},     // outside the list: the custom entry
    };
    for (const TCase& c : cases) {
        TdlgCanvasSize dialog;
        // The controls are set before show(), as a caller does it, so showing the dialog and
        // pressing OK must not reset them.
        dialog.seWidth->setValue(c.Width);
        dialog.seHeight->setValue(c.Height);
        dialog.cmbColor->SetSelected(c.Color);
        dialog.fraWindDirection1->SetDirection(c.Direction);
        dialog.show();
        QTest::mouseClick(dialog.OKBtn, Qt::LeftButton);
        EXPECT_EQ(dialog.result(), mrOk);
        EXPECT_EQ(dialog.seWidth->value(), c.Width);
        EXPECT_EQ(dialog.seHeight->value(), c.Height);
        EXPECT_EQ(dialog.cmbColor->Selected(), c.Color) << std::hex << int(c.Color);
        EXPECT_EQ(dialog.fraWindDirection1->Direction(), c.Direction);
    }
}

TEST(ColorList, OffersNamedStandardExtendedAndSystemColours)
{
    TColorList list;
    const std::pair<TColor, const char*> named[] = {
        {clBlack, "Black"}, {clWhite, "White"}, {clFuchsia, "Fuchsia"}, {clSkyBlue, "Sky Blue"},
        {clCream, "Cream"}, {clBtnFace, "Button Face"}, {clWindowText, "Window Text"}, {clMenuBar, "Menu Bar"},
    };
    for (const auto& [color, name] : named) {
        const int index = list.IndexOfColor(color);
        // The index must lie beyond the custom entry: a colour the list did not know by name would
        // otherwise pass as "Custom...". ASSERT stops before itemText is asked for a wrong row.
        ASSERT_GT(index, TColorList::CustomIndex) << name;
        EXPECT_EQ(list.itemText(index), name);
    }
    EXPECT_EQ(list.itemText(TColorList::CustomIndex), "Custom...");
    // A system colour is drawn as the desktop resolves it.
    const QColor face = QApplication::palette().color(QPalette::Active, QPalette::Button);
    // Pixel (8, 6) is the middle of the 16 x 12 swatch, well away from an outline at its edge.
    const QImage swatch = list.itemIcon(list.IndexOfColor(clBtnFace)).pixmap(16, 12).toImage();
    EXPECT_EQ(swatch.pixelColor(8, 6).rgb(), face.rgb());
    EXPECT_EQ(ColorFromSysColor(clBtnFace), RGB(face.red(), face.green(), face.blue()));
}

TEST(ColorList, CustomEntryAsksAndKeepsTheAnswer)
{
    TColorList list;
    list.SetSelected(clNavy);
    std::vector<TColor> asked;
    std::optional<TColor> answer = static_cast<TColor>(0x00A0B0C0);
    // The handler takes the place of a colour dialog: it records the colour it is given and
    // returns the answer, where an empty optional means cancelled.
    list.OnColorRequest = [&](TColor Current) {
        asked.push_back(Current);
        return answer;
    };
    list.setCurrentIndex(TColorList::CustomIndex);
    // QComboBox sends activated only for a user's choice, not for setCurrentIndex, so the test
    // sends the signal itself.
    emit list.activated(TColorList::CustomIndex);
    ASSERT_EQ(asked.size(), 1u);
    // The current row is already the custom entry here, yet the handler must receive navy, the
    // colour selected before it.
    EXPECT_EQ(asked[0], clNavy);
    EXPECT_EQ(list.Selected(), static_cast<TColor>(0x00A0B0C0));
    // Cancelled: the colour selected before stays.
    list.SetSelected(clTeal);
    answer.reset();
    list.setCurrentIndex(TColorList::CustomIndex);
    emit list.activated(TColorList::CustomIndex);
    EXPECT_EQ(list.Selected(), clTeal);
    // The second question was really asked, so teal stayed because of the cancel and not because
    // the handler was skipped.
    EXPECT_EQ(asked.size(), 2u);
}

TEST(WindDirection, EachButtonReadsAsItsOrdinal)
{
    TfraWindDirection frame;
    frame.show();
    // Fixes the number behind each button: centre 0, the four main directions 1 to 4, then the
    // diagonals 5 to 8. A new order in the enum would break this table.
    const std::pair<QToolButton* TfraWindDirection::*, int> buttons[] = {
        {&TfraWindDirection::sbC, 0}, {&TfraWindDirection::sbN, 1},  {&TfraWindDirection::sbE, 2},
        {&TfraWindDirection::sbS, 3}, {&TfraWindDirection::sbW, 4},  {&TfraWindDirection::sbNE, 5},
        {&TfraWindDirection::sbSE, 6}, {&TfraWindDirection::sbSW, 7}, {&TfraWindDirection::sbNW, 8},
    };
    int changes = 0;
    frame.OnChange = [&](QObject* Sender) {
        EXPECT_EQ(Sender, &frame);
        ++changes;
    };
    for (const auto& [field, ordinal] : buttons) {
        QTest::mouseClick(frame.*field, Qt::LeftButton);
        EXPECT_EQ(int(frame.Direction()), ordinal) << qPrintable((frame.*field)->objectName());
        EXPECT_EQ(ButtonsDown(frame), 1);
    }
    // Nine clicks, each on a button that was not down, give nine reports.
    EXPECT_EQ(changes, 9);
    // A click on the button already down keeps it down and still reports.
    QTest::mouseClick(frame.sbNW, Qt::LeftButton);
    EXPECT_TRUE(frame.sbNW->isChecked());
    EXPECT_EQ(changes, 10);
}

// SetDirection presses a button without calling OnChange; clicks do call it. The counter is
// attached before the first write and must still be 0 at the end.
TEST(WindDirection, WritesPressWithoutReporting)
{
    TfraWindDirection frame;
    EXPECT_EQ(frame.Direction(), wdSE);
    EXPECT_FALSE(frame.OnChange);
    int changes = 0;
    frame.OnChange = [&](QObject*) { ++changes; };
    frame.SetDirection(wdCenter);
    EXPECT_TRUE(frame.sbC->isChecked());
    EXPECT_EQ(frame.Direction(), wdCenter);
    EXPECT_EQ(ButtonsDown(frame), 1);
    // 9 is the first value after wdNW (8). Both values are ignored: the centre button set before
    // stays down, and no second one joins it.
    for (int outside : {9, 255}) {
        frame.SetDirection(static_cast<TWindDirection>(outside));
        EXPECT_EQ(frame.Direction(), wdCenter);
        EXPECT_EQ(ButtonsDown(frame), 1);
    }
    for (int d = wdCenter; d <= wdNW; ++d) {
        frame.SetDirection(static_cast<TWindDirection>(d));
        EXPECT_EQ(int(frame.Direction()), d);
        EXPECT_EQ(ButtonsDown(frame), 1);
    }
    EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace brs::editors
