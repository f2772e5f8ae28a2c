// The average colour seeker: what it shows for a colour, the exits of its edits typed as a user does, the
// swatches, the colour drop-down with "More Colors..." and the pick from the screen.
#include "SyntheticScreen.h"
#include "editors/ColorSelector.h"
#include "editors/ColorSwatch.h"
#include "editors/formAverageColorSeeker.h"
#include "editors/formColorPicker.h"
#include "foundation/dialogs/omPublic_filedlg.h"
#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic.h"
#include "testing/TestPrinters.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace brs::editors {
namespace {

// A seeker shown and active, so that typing and leaving an edit work as for a user; beeps counted.
struct TShownSeeker {
    // The wait for activation matters because an edit gets and loses the focus properly only in an
    // active window. It uses EXPECT since the ASSERT macros cannot be used in a constructor. The
    // beep handler points to this object, which must therefore stay in place.
    TShownSeeker()
    {
        Seeker.reset(NewForm<TfrmACS>());
        Seeker->Beep = [this] { ++Beeps; };
        Seeker->show();
        Seeker->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(Seeker.get()));
    }
    // Types the text into the emptied edit and leaves it with Tab.
    void Type(QLineEdit* Edit, const QString& Text)
    {
        // Without the focus, the Tab below would not count as leaving this edit and its exit would
        // not run.
        Edit->setFocus();
        Edit->selectAll();
        // The old text is deleted separately, so that an empty Text really leaves the edit empty
        // instead of unchanged.
        QTest::keyClick(Edit, Qt::Key_Delete);
        QTest::keyClicks(Edit, Text);
        QTest::keyClick(Edit, Qt::Key_Tab);
    }
    std::unique_ptr<TfrmACS> Seeker;
    int Beeps = 0;
};

// The correction lifts the inverse until its largest part is 255. For 200,100,50 the inverse is
// 55,155,205; its largest part is 205, so 50 is added to each part, giving 105,205,255. The
// inverse of black is already white and gains nothing.
TEST(ColorSeeker, ShowsTheColourItsInverseTheCorrectedInverseAndThePalette)
{
    struct TCase {
        TColor Color;
        const char* Html;
        int Inverse[3];
        const char* InverseHtml;
        int Corrected[3];  // the inverse plus its grey 255 - max
        const char* CorrectedHtml;
    } const cases[] = {
        {RGB(10, 20, 30), "#0A141E", {245, 235, 225}, "#F5EBE1", {255, 245, 235}, "#FFF5EB"},
        {RGB(200, 100, 50), "#C86432", {55, 155, 205}, "#379BCD", {105, 205, 255}, "#69CDFF"},
        {RGB(0, 0, 0), "#000000", {255, 255, 255}, "#FFFFFF", {255, 255, 255}, "#FFFFFF"},
    };
    std::unique_ptr<TfrmACS> seeker(NewForm<TfrmACS>());
    // A new seeker starts with middle gray, before any colour is set.
    EXPECT_EQ(seeker->Color(), RGB(128, 128, 128));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Html);
        seeker->SetColor(c.Color);
        EXPECT_EQ(seeker->Color(), c.Color);
        EXPECT_EQ(seeker->dfR->text(), QString::number(GetRValue(c.Color)));
        EXPECT_EQ(seeker->dfG->text(), QString::number(GetGValue(c.Color)));
        EXPECT_EQ(seeker->dfB->text(), QString::number(GetBValue(c.Color)));
        EXPECT_EQ(seeker->dfHTML->text(), QLatin1String(c.Html));
        EXPECT_EQ(seeker->csAvg->SelectedColor(), c.Color);
        const QLineEdit* inverse[] = {seeker->dfRi, seeker->dfGi, seeker->dfBi};
        const QLineEdit* corrected[] = {seeker->dfRc, seeker->dfGc, seeker->dfBc};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(inverse[i]->text(), QString::number(c.Inverse[i]));
            EXPECT_EQ(corrected[i]->text(), QString::number(c.Corrected[i]));
        }
        EXPECT_EQ(seeker->dfHTMLi->text(), QLatin1String(c.InverseHtml));
        EXPECT_EQ(seeker->dfHTMLc->text(), QLatin1String(c.CorrectedHtml));
        EXPECT_EQ(seeker->shpAvgInv->Color(), RGB(c.Inverse[0], c.Inverse[1], c.Inverse[2]));
        EXPECT_EQ(seeker->shpAvgInvCorrected->Color(), RGB(c.Corrected[0], c.Corrected[1], c.Corrected[2]));
        // The expected palette comes from the same function, so this checks that the seeker shows
        // it in the right places, not how the colours are worked out.
        const TMatchingColors matching = GetMatchingColors(c.Color);
        for (int i = 0; i < 5; ++i) {
            // The five swatches start at entry 1 of the matching colours; entry 0 has no swatch
            // here.
            const TColor scheme = matching[i + 1];
            EXPECT_EQ(seeker->shpScheme[i]->Color(), scheme) << i;
            EXPECT_EQ(seeker->lblSchemeHTML[i]->text(), ColorToHTMLColor(scheme)) << i;
            EXPECT_EQ(seeker->lblSchemeRGB[i]->text(), QStringLiteral("%1,%2,%3")
                                                           .arg(GetRValue(scheme))
                                                           .arg(GetGValue(scheme))
                                                           .arg(GetBValue(scheme)))
                << i;
        }
    }
}

// The number edits and the HTML edit treat bad input differently. A bad number beeps once, and the
// edit goes back to the value it had. Bad HTML text does not beep but becomes black, as with the
// five digits of #12345 or the g in 12345g.
TEST(ColorSeeker, LeavingAnEditTakesAValidValueAndBeepsOtherwise)
{
    const TColor start = RGB(10, 20, 30);
    struct TCase {
        const char* Edit;
        const char* Typed;
        bool Beeps;
        const char* Shown;  // the edit's text afterwards
        // The colour after leaving the edit. A number may have a leading zero and is read as
        // decimal, so 077 gives 77, yet 0255 is refused although its value would fit. HTML text is
        // taken with or without the # and shown again in capitals with it.
        TColor Color;
    } const cases[] = {
        {"dfR", "300", true, "10", start},
        {"dfR", "-5", true, "10", start},
        {"dfR", "1.5", true, "10", start},
        {"dfR", "", true, "10", start},
        {"dfR", "12a", true, "10", start},
        {"dfR", "0255", true, "10", start},
        {"dfG", "256", true, "20", start},
        {"dfR", "255", false, "255", RGB(255, 20, 30)},
        {"dfG", "0", false, "0", RGB(10, 0, 30)},
        {"dfB", "077", false, "77", RGB(10, 20, 77)},
        {"dfHTML", "ff8000", false, "#FF8000", RGB(255, 128, 0)},
        {"dfHTML", "#ff8000", false, "#FF8000", RGB(255, 128, 0)},
        {"dfHTML", "#12345", false, "#000000", clBlack},
        {"dfHTML", "12345g", false, "#000000", clBlack},
    };
    TShownSeeker shown;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Edit) + " " + c.Typed);
        // The cases share one seeker, so each begins by undoing what the last one left in the
        // colour and the beep count.
        shown.Seeker->SetColor(start);
        shown.Beeps = 0;
        // The edits are found by object name, so renaming one in the form breaks this lookup.
        auto* edit = shown.Seeker->findChild<QLineEdit*>(QLatin1String(c.Edit));
        ASSERT_NE(edit, nullptr);
        shown.Type(edit, QLatin1String(c.Typed));
        EXPECT_EQ(shown.Beeps, c.Beeps ? 1 : 0);
        EXPECT_EQ(edit->text(), QLatin1String(c.Shown));
        EXPECT_EQ(shown.Seeker->Color(), c.Color);
        // The drop-down must agree with the edits after a refused value as well as after an
        // accepted one.
        EXPECT_EQ(shown.Seeker->csAvg->SelectedColor(), c.Color);
    }
}

TEST(ColorSeeker, ClickingASwatchShowsItsColour)
{
    std::unique_ptr<TfrmACS> seeker(NewForm<TfrmACS>());
    seeker->show();
    const TColor start = RGB(200, 100, 50);
    const TMatchingColors matching = GetMatchingColors(start);
    struct TCase {
        const char* Swatch;
        TColor Expected;
    } const cases[] = {
        {"shpAvgInv", RGB(55, 155, 205)},
        {"shpAvgInvCorrected", RGB(105, 205, 255)},
        {"shpScheme1", matching[1]},
        {"shpScheme5", matching[5]},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Swatch);
        // Clicking a swatch makes its colour the current one, so the starting colour is set again
        // for each case to bring back the swatches that the expected values were worked out from.
        seeker->SetColor(start);
        auto* swatch = seeker->findChild<TColorSwatch*>(QLatin1String(c.Swatch));
        ASSERT_NE(swatch, nullptr);
        // Only the left button selects; the right click comes first to show that it changes
        // nothing.
        QTest::mouseClick(swatch, Qt::RightButton);
        EXPECT_EQ(seeker->Color(), start);
        QTest::mouseClick(swatch, Qt::LeftButton);
        EXPECT_EQ(seeker->Color(), c.Expected);
    }
}

TEST(ColorSeeker, TheDropDownSelectsAutomaticAPaletteColourOrAsksForMore)
{
    TScriptedFileDialogs dialogs;
    TFileDialogsScope scope(&dialogs);
    std::unique_ptr<TfrmACS> seeker(NewForm<TfrmACS>());
    // This colour, set from code, is the one Automatic must return to after a palette colour has
    // been selected.
    seeker->SetColor(RGB(1, 2, 3));
    seeker->show();

    seeker->csAvg->PaletteAction(5)->trigger();
    EXPECT_EQ(seeker->Color(), RGB(0, 0, 128));
    EXPECT_EQ(seeker->dfB->text(), QStringLiteral("128"));
    seeker->csAvg->actAutomatic->trigger();
    EXPECT_EQ(seeker->Color(), RGB(1, 2, 3));

    // The answers are queued in the order the dialogs will open: the first request gets a colour,
    // the second is cancelled.
    dialogs.ChooseColor(RGB(40, 50, 60));
    dialogs.CancelColor();
    seeker->csAvg->actMoreColors->trigger();
    EXPECT_EQ(seeker->Color(), RGB(40, 50, 60));
    EXPECT_EQ(seeker->csAvg->SelectedColor(), RGB(40, 50, 60));
    seeker->csAvg->actMoreColors->trigger();
    // Cancelling keeps both the seeker's colour and the drop-down's selection from the first
    // answer.
    EXPECT_EQ(seeker->Color(), RGB(40, 50, 60));
    EXPECT_EQ(seeker->csAvg->SelectedColor(), RGB(40, 50, 60));
    ASSERT_EQ(dialogs.ColorRequests.size(), 2u);
    // Each request carries the colour that was current when the dialog opened: first the automatic
    // one, then the one chosen in the first dialog.
    EXPECT_EQ(dialogs.ColorRequests[0].Color, RGB(1, 2, 3));
    EXPECT_EQ(dialogs.ColorRequests[1].Color, RGB(40, 50, 60));
}

TEST(ColorSeeker, PickingFromTheScreenSaysOnceAndShowsEveryColourThePickerSets)
{
    // The answer to the notice is kept in the settings, so one left from before would suppress it.
    // Clearing it here as well as at the end matters because a failed ASSERT leaves the test
    // before its last line.
    WriteToRegistry(QStringLiteral("AskOnce"), QStringLiteral("KVcolorPick"), 0);
    TScriptedMessageDialogs messages;
    TMessageDialogsScope messageScope(&messages);
    TSyntheticScreen screen;
    TScreenSourceScope screenScope(&screen);
    std::unique_ptr<TfrmACS> seeker(NewForm<TfrmACS>());
    seeker->show();
    ASSERT_TRUE(seeker->pbColorPicker->isVisible());

    // The reply is scripted before the click that raises the notice; true ticks its box for not
    // showing it again.
    messages.Press(mbOK, true);
    seeker->pbColorPicker->click();
    ASSERT_EQ(messages.AskOnceRequests.size(), 1u);
    EXPECT_EQ(messages.AskOnceRequests[0].Key, QStringLiteral("colorPick"));
    EXPECT_EQ(messages.AskOnceRequests[0].Message,
              QStringLiteral("Press Esc once you have selected a color from screen."));
    TfrmColorPicker* picker = seeker->ColorPicker();
    EXPECT_TRUE(picker->isVisible());
    ASSERT_TRUE(picker->fraColorPicker1->Capturing());
    // One reading is made by hand so that Esc has a colour to take, which is then passed on to the
    // seeker.
    picker->fraColorPicker1->Timer1Timer();
    QTest::keyClick(QWidget::keyboardGrabber(), Qt::Key_Escape);
    EXPECT_EQ(seeker->Color(), TSyntheticScreen::At(50, 60));
    EXPECT_EQ(seeker->dfR->text(), QStringLiteral("50"));

    // A colour set while no capture is running must reach the seeker too, not only one taken by
    // stopping.
    picker->fraColorPicker1->SetColor(RGB(7, 8, 9));
    EXPECT_EQ(seeker->Color(), RGB(7, 8, 9));

    // Ticked once, the notice is not shown again.
    seeker->pbColorPicker->click();
    EXPECT_EQ(messages.AskOnceRequests.size(), 1u);
    EXPECT_TRUE(picker->fraColorPicker1->Capturing());
    // Hiding the picker ends the second capture, so that the keyboard grab does not last into
    // later tests.
    picker->hide();
    EXPECT_FALSE(picker->fraColorPicker1->Capturing());
    WriteToRegistry(QStringLiteral("AskOnce"), QStringLiteral("KVcolorPick"), 0);
}

}  // namespace
}  // namespace brs::editors
