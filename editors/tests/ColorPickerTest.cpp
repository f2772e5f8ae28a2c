// The screen colour picker against a synthetic screen: what one tick reads and shows, starting and stopping
// by key and window, ticks that are slow or raise, the preview and the custom colour through the seeker.
#include "SyntheticScreen.h"
#include "editors/ColorSwatch.h"
#include "editors/formAverageColorSeeker.h"
#include "editors/formColorPicker.h"
#include "foundation/base/SysUtils.h"
#include "foundation/gui/tests/ModalAnswer.h"
#include "testing/TestPrinters.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace brs::editors {
namespace {

// Tallies of the three picker events. The handlers that Count installs hold a pointer to this
// object, so it must stay at its place while the frame or window can still raise them. Assigning a
// handler replaces the one set before, and events raised before Count is called are not tallied.
struct TEvents {
    int Starts = 0, Stops = 0, Changes = 0;
    void Count(TfraColorPicker& Frame)
    {
        Frame.OnStart = [this](QObject*) { ++Starts; };
        Frame.OnStop = [this](QObject*) { ++Stops; };
        Frame.OnColorChange = [this](QObject*) { ++Changes; };
    }
    // A frame in its window: its stop reaches the window, which passes it on.
    void Count(TfrmColorPicker& Window)
    {
        Window.fraColorPicker1->OnStart = [this](QObject*) { ++Starts; };
        Window.OnStop = [this](QObject*) { ++Stops; };
        Window.SetOnColorChange([this](QObject*) { ++Changes; });
    }
};

// One reading and what it must show. The synthetic screen writes a pixel's position into its
// colour: red is x, green is y and blue is 77, so a wrong pixel gives a wrong colour. Pointer
// 50,60 therefore reads as 32 3C 4D in hex.
struct TReadCase {
    const char* Name;
    int Matrix;
    QPoint Pointer;
    QPoint TopLeft;  // the screen pixel of the square's top-left corner
    const char* Html;
};

TEST(ColorPicker, OneTickReadsTheSquareAroundThePointerAndShowsItsCentre)
{
    // TopLeft is the pointer less (Matrix - 1) / 2, rounded down. For sizes 3 and 4 that is 1,
    // giving 49,59 from 50,60; for 21 it is 10, and for 10 it is 4, giving 235,195 from 239,199.
    const TReadCase cases[] = {
        {"matrix 3 is centred", 3, {50, 60}, {49, 59}, "#323C4D"},
        {"matrix 4 reaches two right and below", 4, {50, 60}, {49, 59}, "#323C4D"},
        {"matrix 21", 21, {120, 30}, {110, 20}, "#781E4D"},
        {"matrix 10 at the edge", 10, {239, 199}, {235, 195}, "#EFC74D"},
    };
    TSyntheticScreen screen;
    TScreenSourceScope scope(&screen);
    for (const TReadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TfraColorPicker frame;
        screen.Pointer = c.Pointer;
        frame.seMatrixSize->setValue(c.Matrix);
        frame.actStartExecute();
        // The tick is called directly, so the check does not depend on when the timer fires.
        frame.Timer1Timer();
        const QImage& capture = frame.CaptureBitmap();
        ASSERT_EQ(capture.size(), QSize(c.Matrix, c.Matrix));
        for (int y = 0; y < c.Matrix; ++y)
            for (int x = 0; x < c.Matrix; ++x) {
                const QPoint p = c.TopLeft + QPoint(x, y);
                // The synthetic screen is 240 by 200 pixels, and what lies beyond it must read
                // black. In the edge case the square starts at 235,195, so columns and rows 0 to 4
                // are on the screen and 5 to 9 are outside.
                const TColor expected = p.x() < 240 && p.y() < 200 ? TSyntheticScreen::At(p.x(), p.y()) : clBlack;
                ASSERT_EQ(PixelColor(capture, x, y), expected) << x << "," << y;
            }
        // For an even size the centre is the upper left of the four middle pixels: size 4 gives 1
        // and size 10 gives 4. It must be the pixel under the pointer, which the next check
        // confirms.
        const int centre = (c.Matrix - 1) / 2;
        EXPECT_EQ(c.TopLeft + QPoint(centre, centre), c.Pointer);
        EXPECT_EQ(frame.shpColor->Color(), TSyntheticScreen::At(c.Pointer.x(), c.Pointer.y()));
        EXPECT_EQ(frame.lblRED->text(), QStringLiteral("R: %1").arg(c.Pointer.x()));
        EXPECT_EQ(frame.lblGREEN->text(), QStringLiteral("G: %1").arg(c.Pointer.y()));
        EXPECT_EQ(frame.lblBLUE->text(), QStringLiteral("B: 77"));
        EXPECT_EQ(frame.lblHTML->text(), QLatin1String(c.Html));
        EXPECT_EQ(frame.StatusPanels[0]->text(), QStringLiteral("X %1").arg(c.Pointer.x()));
        EXPECT_EQ(frame.StatusPanels[1]->text(), QStringLiteral("Y %1").arg(c.Pointer.y()));

        // The marker lies on the shown copy only, within the 3 x 3 pixels around the centre.
        ASSERT_TRUE(frame.cbShowMarker->isChecked());
        const QImage shown = frame.Image1->Picture();
        ASSERT_EQ(shown.size(), capture.size());
        // The system colour is resolved to a plain colour first, as it is compared with pixels
        // read from an image.
        const TColor gray = ColorFromSysColor(clGrayText);
        bool outlined = false;
        for (int y = 0; y < c.Matrix; ++y)
            for (int x = 0; x < c.Matrix; ++x) {
                const bool inMarker = std::abs(x - centre) <= 1 && std::abs(y - centre) <= 1;
                if (!inMarker) {
                    ASSERT_EQ(PixelColor(shown, x, y), PixelColor(capture, x, y)) << x << "," << y;
                }
                // One gray pixel near the centre is enough, so the test does not fix the marker's
                // exact shape.
                if (inMarker && PixelColor(shown, x, y) == gray) outlined = true;
            }
        EXPECT_TRUE(outlined);
        // No tick follows the click: switching the marker off must by itself bring back the
        // unmarked capture.
        frame.cbShowMarker->click();
        EXPECT_EQ(frame.Image1->Picture(), capture);
        // A tick only shows the colour; stopping takes it.
        EXPECT_EQ(frame.Color(), clNone);
        frame.actStopExecute();
        EXPECT_EQ(frame.Color(), TSyntheticScreen::At(c.Pointer.x(), c.Pointer.y()));
    }
}

// Each key must end the capture completely: timer, caption, status texts and keyboard grab all go
// back, and one stop is reported. Whether the window stays open depends on CloseOnStop alone, not
// on which key was pressed.
TEST(ColorPicker, StartAndStopByKeyTakeTheCentreColour)
{
    struct TCase {
        const char* Name;
        Qt::Key Key;
        bool CloseOnStop;
    } const cases[] = {
        {"Esc", Qt::Key_Escape, false},
        {"Enter closing the window", Qt::Key_Return, true},
        {"keypad Enter", Qt::Key_Enter, false},
    };
    TSyntheticScreen screen;
    TScreenSourceScope scope(&screen);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TfrmColorPicker> window(NewForm<TfrmColorPicker>());
        TfraColorPicker& frame = *window->fraColorPicker1;
        TEvents events;
        // The handlers are set before StartCapture, or the start would not be counted.
        events.Count(*window);
        window->CloseOnStop(c.CloseOnStop);
        window->show();
        window->StartCapture();
        EXPECT_TRUE(frame.Capturing());
        EXPECT_EQ(frame.pbCapture->text(), QStringLiteral("Stop (Es&c)"));
        EXPECT_EQ(events.Starts, 1);
        EXPECT_TRUE(frame.Timer1->isActive());
        EXPECT_EQ(frame.seMatrixSize->maximum(), 240);  // the screen's larger side
        ASSERT_EQ(QWidget::keyboardGrabber(), &frame);
        // The tick must come before the key, because stopping takes the colour of the last
        // reading. The pointer is left at the synthetic screen's own starting place, 50,60.
        frame.Timer1Timer();
        // The key goes to whichever widget holds the grab, as a real key press would, and not to
        // the one with the focus.
        QTest::keyClick(QWidget::keyboardGrabber(), c.Key);
        EXPECT_FALSE(frame.Capturing());
        EXPECT_FALSE(frame.Timer1->isActive());
        EXPECT_EQ(frame.pbCapture->text(), QStringLiteral("&Capture"));
        EXPECT_TRUE(frame.StatusPanels[0]->text().isEmpty());
        EXPECT_TRUE(frame.StatusPanels[1]->text().isEmpty());
        EXPECT_EQ(frame.Color(), TSyntheticScreen::At(50, 60));
        EXPECT_EQ(events.Stops, 1);
        EXPECT_EQ(events.Starts, 1);
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        EXPECT_EQ(window->isVisible(), !c.CloseOnStop);
    }
}

// Leaving the grab behind would keep the keyboard from every other widget of the program. Closing
// a window in Qt also hides it, so the single stop expected here shows that the two events
// together do not report it twice.
TEST(ColorPicker, HidingOrClosingTheWindowStopsCapturing)
{
    TSyntheticScreen screen;
    TScreenSourceScope scope(&screen);
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "close" : "hide");
        std::unique_ptr<TfrmColorPicker> window(NewForm<TfrmColorPicker>());
        TEvents events;
        events.Count(*window);
        window->show();
        window->StartCapture();
        ASSERT_TRUE(window->fraColorPicker1->Capturing());
        if (closing)
            window->close();
        else
            window->hide();
        EXPECT_FALSE(window->fraColorPicker1->Capturing());
        EXPECT_FALSE(window->fraColorPicker1->Timer1->isActive());
        EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
        EXPECT_EQ(events.Stops, 1);
    }
}

TEST(ColorPicker, SlowOrRaisingReadsNeverOverlapAndTheTimerRunsOn)
{
    struct TCase {
        const char* Name;
        // Runs inside each screen read. The slow one waits with qWait, which keeps handling
        // events, so a timer still running would start a second read within the first.
        std::function<void()> Read;
    } const cases[] = {
        {"slow", [] { QTest::qWait(250); }},
        {"raising", [] { throw Exception(QStringLiteral("the screen went away")); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSyntheticScreen screen;
        screen.DuringRead = c.Read;
        TScreenSourceScope scope(&screen);
        TfraColorPicker frame;
        frame.actStartExecute();
        // A third read can only come if the timer goes on after the earlier ones, also after those
        // that raised.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.Reads >= 3; }, 5000));
        EXPECT_EQ(screen.MostAtOnce, 1);
        EXPECT_TRUE(frame.Capturing());
        // The timer may be stopped at the moment the wait above ends, so its restart is waited for
        // rather than checked at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return frame.Timer1->isActive(); }, 1000));
        frame.actStopExecute();
        EXPECT_FALSE(frame.Timer1->isActive());
    }
}

TEST(ColorPicker, PreviewClickTogglesFollowingAndMovingTakesTheColourUnderThePointer)
{
    TSyntheticScreen screen;
    TScreenSourceScope scope(&screen);
    TfraColorPicker frame;
    frame.resize(400, 300);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    frame.seMatrixSize->setValue(3);
    // With a 3 x 3 capture the marker's area is the whole picture, so it is switched off to leave
    // the plain screen colours in the preview.
    frame.cbShowMarker->click();
    frame.actStartExecute();
    frame.Timer1Timer();
    // The preview is used with the capture stopped, so that no later tick replaces the picture. It
    // holds the screen pixels 49,59 to 51,61.
    frame.actStopExecute();
    QApplication::processEvents();
    TEvents events;
    // Counting starts only now, so that the changes tallied below come from the mouse and not from
    // the stop above.
    events.Count(frame);

    const QRect drawn = frame.Image1->PictureRect();
    ASSERT_GE(drawn.width(), 30);
    // The middle of each magnified pixel.
    const auto cell = [&](int X, int Y) {
        // Dividing by 6 counts in half pixels of the 3 x 3 picture. With a width of 30 the middles
        // lie at 5, 15 and 25.
        return drawn.topLeft() + QPoint((2 * X + 1) * drawn.width() / 6, (2 * Y + 1) * drawn.height() / 6);
    };
    EXPECT_TRUE(frame.FollowMouse());
    QTest::mouseMove(frame.Image1, cell(0, 2));
    // Column 0 and row 2 of a capture that starts at 49,59 is the screen pixel 49,61.
    EXPECT_EQ(frame.Color(), TSyntheticScreen::At(49, 61));
    QTest::mouseMove(frame.Image1, cell(2, 0));
    EXPECT_EQ(frame.Color(), TSyntheticScreen::At(51, 59));
    EXPECT_EQ(events.Changes, 2);

    QTest::mouseClick(frame.Image1, Qt::LeftButton, {}, cell(2, 0));
    EXPECT_FALSE(frame.FollowMouse());
    // With following off, the move over the centre pixel 50,60 must leave the colour taken before
    // the click.
    QTest::mouseMove(frame.Image1, cell(1, 1));
    EXPECT_EQ(frame.Color(), TSyntheticScreen::At(51, 59));
    QTest::mouseClick(frame.Image1, Qt::LeftButton, {}, cell(1, 1));
    EXPECT_TRUE(frame.FollowMouse());
    QTest::mouseMove(frame.Image1, cell(1, 2));
    EXPECT_EQ(frame.Color(), TSyntheticScreen::At(50, 61));
}

TEST(ColorPicker, SwatchClickOpensTheSeekerWithoutItsPickButton)
{
    struct TCase {
        const char* Name;
        bool Ok;
        bool Capturing;
    } const cases[] = {
        {"OK while capturing", true, true},
        {"OK while idle", true, false},
        {"Cancel while capturing", false, true},
        {"Cancel while idle", false, false},
    };
    TSyntheticScreen screen;
    TScreenSourceScope scope(&screen);
    // Blue 30 cannot come from the synthetic screen, whose pixels have blue 77, so the colour
    // proves that it was chosen in the seeker.
    const TColor chosen = RGB(10, 20, 30);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TfrmColorPicker> window(NewForm<TfrmColorPicker>());
        TfraColorPicker& frame = *window->fraColorPicker1;
        window->show();
        if (c.Capturing) window->StartCapture();
        TEvents events;
        events.Count(*window);
        // Both flags start at the value that fails the checks, so a seeker that never appears
        // cannot pass unnoticed.
        bool pickOffered = true;
        bool seekerShown = false;
        // The answer has to be in place before the click, because the click does not return until
        // the modal seeker is closed.
        ModalAnswer answer([&](QWidget* modal) {
            auto* seeker = qobject_cast<TfrmACS*>(modal);
            if (!seeker) return;
            seekerShown = true;
            pickOffered = seeker->pbColorPicker->isVisible();
            seeker->SetColor(chosen);
            (c.Ok ? seeker->OKBtn : seeker->CancelBtn)->click();
        });
        QTest::mouseClick(frame.shpColor, Qt::LeftButton);
        ASSERT_TRUE(seekerShown);
        EXPECT_FALSE(pickOffered);
        // OK ends in the same state whether or not a capture was running: one stop is reported
        // even when idle, and the whole capture is filled with the chosen colour.
        if (c.Ok) {
            EXPECT_FALSE(frame.Capturing());
            EXPECT_EQ(frame.Color(), chosen);
            EXPECT_EQ(events.Stops, 1);
            const QImage& capture = frame.CaptureBitmap();
            for (int y = 0; y < capture.height(); ++y)
                for (int x = 0; x < capture.width(); ++x) ASSERT_EQ(PixelColor(capture, x, y), chosen);
        } else {
            // Cancel must leave things as they were before the click, including a running timer
            // and the keyboard grab.
            EXPECT_EQ(frame.Capturing(), c.Capturing);
            EXPECT_EQ(frame.Timer1->isActive(), c.Capturing);
            EXPECT_EQ(QWidget::keyboardGrabber(), c.Capturing ? &frame : nullptr);
            EXPECT_EQ(events.Stops, 0);
            EXPECT_NE(frame.Color(), chosen);
        }
        // Ends the capture that Cancel left running while the counters still exist: events is
        // declared after the window and so is destroyed before it.
        window->fraColorPicker1->actStopExecute();
    }
}

TEST(ColorPicker, WithoutAReadableScreenTheCaptureButtonSaysWhy)
{
    TNoScreenSource none(QStringLiteral("no screen pixels here"));
    TScreenSourceScope scope(&none);
    TfraColorPicker frame;
    TEvents events;
    events.Count(frame);
    // The button is already disabled on a new frame, so the source has to be installed before the
    // frame is created.
    EXPECT_FALSE(frame.pbCapture->isEnabled());
    EXPECT_EQ(frame.pbCapture->toolTip(), QStringLiteral("no screen pixels here"));
    // Called past the disabled button, the action must refuse by itself and report no start.
    frame.actStartExecute();
    EXPECT_FALSE(frame.Capturing());
    EXPECT_EQ(events.Starts, 0);
}

}  // namespace
}  // namespace brs::editors
