// The colour picker on a real X server: the X11 screen source reads what a window shows, and the picker
// window while capturing and the seeker are laid out so that every text shows whole and no controls overlap;
// their pictures are saved (to BRS_SCREENSHOT_DIR when set). CTest's editors.Xvfb runs these under xvfb-run:
//   xvfb-run -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb build/editors/brs_editors_tests
//       --gtest_filter='X11Screen.*:Screenshots.*'
// Under another platform they skip.
#include "SyntheticScreen.h"
#include "XvfbLayout.h"
#include "editors/ColorSwatch.h"
#include "editors/formAverageColorSeeker.h"
#include "editors/formColorPicker.h"
#include "testing/TestPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace brs::editors {
namespace {

// A borderless window of one colour at a place of the screen.
std::unique_ptr<QWidget> Patch(const QRect& Place, const QColor& Color)
{
    auto patch = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    QPalette palette = patch->palette();
    palette.setColor(QPalette::Window, Color);
    patch->setPalette(palette);
    patch->setAutoFillBackground(true);
    patch->setGeometry(Place);
    patch->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(patch.get()));
    return patch;
}

TEST(X11Screen, TheSourceReadsWhatTheScreenShowsAndEscStops)
{
    BRS_NEEDS_X11();
    ASSERT_TRUE(TX11ScreenSource().Unavailable().isEmpty());
    const TColor green = RGB(40, 170, 90);
    const auto patch = Patch(QRect(100, 100, 120, 120), QColor(40, 170, 90));
    const auto corner = Patch(QRect(0, 0, 60, 60), Qt::white);
    std::unique_ptr<TfrmColorPicker> window(NewForm<TfrmColorPicker>());
    window->move(600, 300);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TfraColorPicker& frame = *window->fraColorPicker1;
    frame.seMatrixSize->setValue(21);
    frame.cbShowMarker->setChecked(false);

    QCursor::setPos(160, 160);
    ASSERT_TRUE(QTest::qWaitFor([] { return QCursor::pos() == QPoint(160, 160); }, 3000));
    window->StartCapture();
    const auto allOf = [&](TColor Color) {
        const QImage& capture = frame.CaptureBitmap();
        if (capture.size() != QSize(21, 21)) return false;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x)
                if (PixelColor(capture, x, y) != Color) return false;
        return true;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return allOf(green); }, 5000));

    // Near the corner the square reaches beyond the screen's edge, which reads black.
    QCursor::setPos(3, 3);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage& capture = frame.CaptureBitmap();
            return capture.size() == QSize(21, 21) && PixelColor(capture, 0, 0) == clBlack &&
                   PixelColor(capture, 6, 6) == clBlack && PixelColor(capture, 7, 7) == clWhite &&
                   PixelColor(capture, 20, 20) == clWhite;
        },
        5000));

    QCursor::setPos(160, 160);
    EXPECT_TRUE(QTest::qWaitFor([&] { return allOf(green); }, 5000));
    ASSERT_EQ(QWidget::keyboardGrabber(), &frame);
    QTest::keyClick(QWidget::keyboardGrabber(), Qt::Key_Escape);
    EXPECT_FALSE(frame.Capturing());
    EXPECT_EQ(frame.Color(), green);
}

TEST(Screenshots, PickerWhileCapturingAndSeeker)
{
    BRS_NEEDS_X11();
    QTemporaryDir temporary;
    const QString folder = ShotFolder(temporary);
    const auto patch = Patch(QRect(100, 100, 120, 120), QColor(200, 60, 30));
    QCursor::setPos(150, 150);
    {
        std::unique_ptr<TfrmColorPicker> window(NewForm<TfrmColorPicker>());
        window->move(400, 100);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->StartCapture();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->fraColorPicker1->shpColor->Color() == RGB(200, 60, 30); }, 5000));
        CheckLayout(window.get(), "picker");
        Save(window.get(), folder, "color-picker-capturing");
        window->fraColorPicker1->actStopExecute();
    }
    {
        std::unique_ptr<TfrmACS> seeker(NewForm<TfrmACS>());
        seeker->SetColor(RGB(200, 60, 30));
        seeker->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(seeker.get()));
        CheckLayout(seeker.get(), "seeker");
        Save(seeker.get(), folder, "average-color-seeker");
    }
}

}  // namespace
}  // namespace brs::editors
