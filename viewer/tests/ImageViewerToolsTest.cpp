// The viewer frame's mouse tools and clipboard: straighten horizon measured on tilted horizons and its angle
// rule, red eye on a generated face through the red-eye dialog, crop and crop to a ratio, copy and paste,
// the radio tools, the magnifier's toggle and the sound-comment commands the frame hosts.
#include "viewer/tests/ImageViewerEditTest.h"

#include "imaging/gui/ClipbrdQt.h"
#include "viewer/dialogs/dialogEffectRedEye.h"
#include "viewer/tests/ImageViewTestSupport.h"
#include "viewer/tests/RedEyeDialogDriver.h"
#include "viewer/tests/RedEyeFace.h"
#include "viewer/uAudioComments.h"
#include "viewer/view/EnQelHandScroller.h"
#include "viewer/view/EnQelPaintHandler.h"
#include "viewer/view/formZoomWindow.h"

#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <cmath>

namespace brs::test {
namespace {

using testing::Drag;
using testing::SendMouse;
using testing::TRedEyeFace;

// A picture file written from a drawn image (PNG: no loss).
QString WritePicture(const QString& Path, const QImage& Picture)
{
    // The check is non-fatal, so the path is returned even when saving failed; the failure then
    // stands in the log beside whatever the caller trips over next.
    EXPECT_TRUE(Picture.save(Path, "PNG")) << Path.toStdString();
    return Path;
}

// Lets the tests speak in pixels of the picture: points are scaled to the displayed size and sent
// to the image control as mouse events, so expectations don't depend on the zoom the frame chose.
// Band() and WaitForPan() tell which tool is active from the type of the current mouse handler.
class ImageViewerToolsTest : public ImageViewerEditFixture {
protected:
    // Shows another picture in the frame's image record.
    void ShowPicture(const QImage& Picture, const QString& Name = QStringLiteral("picture.png"))
    {
        // The record must name the new file before Reload runs. With the default name, a later
        // call overwrites the picture of the earlier one.
        Image->FileName = WritePicture(Dir.filePath(Name), Picture);
        Reload();
    }
    // Displayed-picture coordinates of an image pixel.
    QPoint Displayed(QPointF Pixel) const
    {
        // One factor, taken from the widths, serves both axes, so the picture has to be shown
        // undistorted. A 1200 pixel wide picture displayed 600 wide gives 0.5, and pixel (200,
        // 400) becomes (100, 200). The cast to double avoids an integer division.
        const double f = double(Frame->isbFull->DisplayedSize().width()) / Frame->isbFull->Graphic()->Width();
        return QPoint(int(std::lround(Pixel.x() * f)), int(std::lround(Pixel.y() * f)));
    }
    QWidget* Control() const { return Frame->isbFull->ImageControl(); }
    // The midpoint is passed along with the end, so the drag has a stop on the way instead of one
    // jump.
    void DragPixels(QPointF From, QPointF To) { Drag(Control(), Displayed(From), {Displayed((From + To) / 2), Displayed(To)}); }
    // Null while a tool without a rubber band is active, so check it before use where the tool
    // isn't certain.
    TRubberbandMouseHandler* Band() const { return dynamic_cast<TRubberbandMouseHandler*>(Frame->isbFull->MouseHandler()); }
    bool WaitForPan()
    {
        // Polls while events are processed, because the change of handler need not have happened
        // when the mouse call returns. Gives false after three seconds.
        return QTest::qWaitFor([&] { return dynamic_cast<THandScrollMouseHandler*>(Frame->isbFull->MouseHandler()) != nullptr; },
                               3000);
    }
};

// ---- Straighten -------------------------------------------------------------------------------------------------

TEST(StraightenAngle, TheAngleTableFromEitherEnd)
{
    // Y grows downwards, so a start at y 100 and an end at y 0 is a rising line. Flat lines give
    // their own angle; from 45 degrees on, the result is measured against the vertical: 70 - 90 =
    // -20, and 45 - 90 = -45.
    struct TCase {
        QSize Band;
        QPoint Start, End;
        double Angle;
    } cases[] = {
        {{173, 100}, {0, 100}, {173, 0}, 30.0},   // rising to the right
        {{173, 100}, {173, 0}, {0, 100}, 30.0},   // the same line drawn from its other end
        {{173, 100}, {0, 0}, {173, 100}, -30.0},  // falling to the right
        {{173, 100}, {173, 100}, {0, 0}, -30.0},
        {{364, 1000}, {0, 1000}, {364, 0}, -20.0},  // steep: 70 degrees rising gives -20
        {{364, 1000}, {364, 0}, {0, 1000}, -20.0},
        {{100, 100}, {0, 100}, {100, 0}, -45.0},  // not flat: the steep rule
    };
    for (const TCase& c : cases) {
        const std::optional<double> angle = StraightenAngle(c.Band, c.Start, c.End);
        ASSERT_TRUE(angle.has_value());
        // The bands have whole pixels, so the angles aren't exact: atan(100 / 173) is about 30.03
        // degrees.
        EXPECT_NEAR(*angle, c.Angle, 0.2) << c.Start.x() << "," << c.Start.y() << " to " << c.End.x() << "," << c.End.y();
    }
    // A band without width or without height yields no angle at all, which callers must tell apart
    // from an angle of 0.
    EXPECT_FALSE(StraightenAngle({0, 50}, {0, 0}, {0, 50}).has_value());
    EXPECT_FALSE(StraightenAngle({50, 0}, {0, 0}, {50, 0}).has_value());
}

// A 1200 x 800 landscape: bright sky above a horizon through the centre tilted by Degrees (positive rises to
// the right), dark ground below.
QImage Horizon(double Degrees)
{
    QImage picture(1200, 800, QImage::Format_RGB32);
    const double slope = std::tan(Degrees * M_PI / 180);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1200; ++x) {
            // The minus turns a positive tilt into a rise to the right, as y grows downwards. At 7
            // degrees the slope is about 0.123, which puts the horizon near y 474 in column 0 and
            // near 326 in the last one.
            const double horizon = 400 - (x - 600) * slope;
            picture.setPixel(x, y, y < horizon ? qRgb(200, 220, 250) : qRgb(40, 70, 30));
        }
    return picture;
}

// The horizon's angle in the picture, fitted over the middle columns (degrees, positive rises to the right).
double MeasuredHorizon(const TDibGraphic& G)
{
    const int w = G.Width(), h = G.Height();
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    // Fits a line through the middle 40 percent of the columns and ignores the top and bottom
    // fifths, so that whatever a rotation leaves along the edges stays out of the measurement.
    for (int x = w * 3 / 10; x < w * 7 / 10; ++x) {
        for (int y = h / 5; y < h * 4 / 5; ++y) {
            const TRgb c = G.GetRGB(x, y);
            // The channels of the sky add up to 670 and those of the ground to 140, so 300
            // separates them even where a rotation has blended the two a little.
            if (int(c.Red) + c.Green + c.Blue < 300) {
                sx += x, sy += y, sxx += double(x) * x, sxy += double(x) * y, ++n;
                // The first dark pixel from the top is this column's horizon; going on would add
                // ground pixels to the fit.
                break;
            }
        }
    }
    // At least half of the scanned columns must have shown a horizon: more than 240 of 480 at a
    // width of 1200. With none, the slope below would be 0 / 0 and the caller's comparison would
    // fail as well.
    EXPECT_GT(n, w / 5);
    // Least-squares slope of y over x from the sums gathered above.
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    // Negated for the downward y axis, so the sign agrees with the Degrees given to Horizon().
    return -std::atan(slope) * 180 / M_PI;
}

// Draws the line exactly along a known horizon, for a rising and a falling tilt, two lengths and
// both directions, and then measures the picture itself instead of trusting the angle that was
// asked.
TEST_F(ImageViewerToolsTest, StraightenLevelsTheHorizonFromEitherEndAndLength)
{
    for (double tilt : {7.0, -12.0})
        for (double part : {0.5, 1.0})
            for (bool fromLeft : {true, false}) {
                SCOPED_TRACE(QStringLiteral("tilt %1, %2 of the width, from the %3").arg(tilt).arg(part)
                                 .arg(fromLeft ? "left" : "right").toStdString());
                ShowPicture(Horizon(tilt));
                Run("actStraightenHorizon");
                // Along the horizon, inside the picture.
                const double half = 599 * part, slope = std::tan(tilt * M_PI / 180);
                // For a tilt of 7 and half the width, half is 299.5 and the ends are about (300.5,
                // 436.8) and (899.5, 363.2). Using 599 rather than 600 keeps the right end of the
                // longest line in column 1199, the last one.
                const QPointF left(600 - half, 400 + half * slope), right(600 + half, 400 - half * slope);
                // The list of requests grows over the passes, so the check below compares with the
                // count before this drag.
                const int asked = int(Editors.RotateAsked.size());
                if (fromLeft)
                    DragPixels(left, right);
                else
                    DragPixels(right, left);
                ASSERT_EQ(Editors.RotateAsked.size(), asked + 1) << "the rotate dialog was asked";
                // Expected to be 1 in each pass, so the reload in ShowPicture has to drop the step
                // of the pass before.
                EXPECT_EQ(Steps(), 1);
                EXPECT_NEAR(MeasuredHorizon(*Picture()), 0.0, 0.5);
                EXPECT_TRUE(WaitForPan()) << "back to the pan tool";
            }
    EXPECT_EQ(Dialogs.AskOnceRequests.front().Key, QStringLiteral("shInit"));
}

// Two ways to leave the tool without a step: a level line, for which no dialog is asked, and a
// dialog that is asked but cancelled.
TEST_F(ImageViewerToolsTest, AFlatStraightenLineAsksNothingAndEndsTheTool)
{
    ShowPicture(Horizon(0));
    Run("actStraightenHorizon");
    // Both ends share y 400, so the band has no height and StraightenAngle has no value to offer.
    DragPixels({200, 400}, {1000, 400});
    EXPECT_TRUE(Editors.RotateAsked.isEmpty());
    EXPECT_EQ(Steps(), 0);
    EXPECT_TRUE(WaitForPan());
    // Cancelled: nothing changes either.
    ShowPicture(Horizon(7));
    Editors.Cancel = true;
    Run("actStraightenHorizon");
    DragPixels({200, 400 + 400 * std::tan(7 * M_PI / 180)}, {1000, 400 - 400 * std::tan(7 * M_PI / 180)});
    // Counts over the whole test: this one request comes from the cancelled drag, none from the
    // flat line.
    EXPECT_EQ(Editors.RotateAsked.size(), 1);
    EXPECT_EQ(Steps(), 0);
    EXPECT_TRUE(WaitForPan());
}

// ---- Red eye ----------------------------------------------------------------------------------------------------

class ImageViewerRedEyeTest : public ImageViewerToolsTest {
protected:
    // Swaps the red-eye dialog factory for the test and shows the generated face. Face stays
    // untouched as the reference against which the edited picture is compared.
    void SetUp() override
    {
        ImageViewerToolsTest::SetUp();
        // The setter hands back the factory it replaces, which TearDown needs to put things back.
        FPrevious = SetRedEyeDialogFactory({});
        InstallRedEyeDialog();
        Face = TRedEyeFace::Make();
        ShowPicture(Face->ToQImage(), QStringLiteral("face.png"));
        // The comparisons in the tests mean something only if the picture survived the trip
        // through the file unchanged. A failure here keeps the test body from running.
        ASSERT_TRUE(SamePixels(*Picture(), *Face));
    }
    void TearDown() override
    {
        SetRedEyeDialogFactory(std::move(FPrevious));
        ImageViewerToolsTest::TearDown();
    }
    // Frames the right eye with the red-eye tool and runs Act on the dialog that opens.
    void FrameRightEye(std::function<void(TdlgEffectRedEye*)> Act)
    {
        // The watch has to exist before the drag, since it is the drag that opens the dialog Act
        // works on.
        const testing::TRedEyeDialogWatch watch(std::move(Act), false);
        Run("actRedEye");
        const QPoint eye = TRedEyeFace::RightEye;
        // A frame of about 100 x 70 pixels centred on the eye, which is why the tests find the
        // pupil in the middle of the dialog's picture.
        DragPixels(eye - QPoint(50, 35), eye + QPoint(50, 35));
        EXPECT_TRUE(watch.Acted()) << "the red-eye dialog was shown";
    }
    static void ClickPicture(TdlgEffectRedEye* Dialog, QPoint Pixel) { testing::ClickRedEyePicture(Dialog, Pixel); }
    std::unique_ptr<TDibGraphic> Face;

private:
    TRedEyeDialogFactory FPrevious;
};

TEST_F(ImageViewerRedEyeTest, TheClickedPupilIsGreyedAsOneStepAndNothingElseChanges)
{
    QRect band;
    FrameRightEye([&](TdlgEffectRedEye* d) {
        band = QRect();
        // The dialog shows the framed part: its centre is the pupil.
        ClickPicture(d, QPoint(d->GetGraphic()->Width() / 2, d->GetGraphic()->Height() / 2));
        QTest::mouseClick(d->Button1, Qt::LeftButton);
    });
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(Frame->EffectProcessor()->UndoHint(), EffectHint(efRedEye));
    // The pupil's pixels are looked up in the untouched face, because the red that marks them is
    // gone from the edited picture.
    const std::vector<QPoint> pupil = TRedEyeFace::PupilPixels(*Face, TRedEyeFace::RightEye);
    ASSERT_FALSE(pupil.empty());
    for (QPoint p : pupil) {
        const TRgb c = Picture()->GetRGB(p.x(), p.y());
        // Grey means three equal channels; how dark the grey is isn't checked.
        ASSERT_TRUE(c.Red == c.Green && c.Green == c.Blue) << "grey at " << p.x() << "," << p.y();
    }
    // Outside the framed eye every pixel is the face's.
    const QRect framed(TRedEyeFace::RightEye - QPoint(60, 45), TRedEyeFace::RightEye + QPoint(60, 45));
    int changedOutside = 0;
    for (int y = 0; y < Face->Height(); ++y)
        for (int x = 0; x < Face->Width(); ++x)
            if (!framed.contains(x, y) && !(Picture()->GetRGB(x, y) == Face->GetRGB(x, y))) ++changedOutside;
    EXPECT_EQ(changedOutside, 0);
    // The other eye was not framed and must still have its red pupil.
    EXPECT_EQ(Picture()->GetRGB(TRedEyeFace::LeftEye.x(), TRedEyeFace::LeftEye.y()), TRedEyeFace::Pupil);
    EXPECT_EQ(Dialogs.AskOnceRequests.front().Key, QStringLiteral("reInit"));
}

// The pupil is clicked before Button2, so there is a correction in the dialog to throw away. Both
// the record's picture and the displayed one are compared, so no preview may linger on screen.
TEST_F(ImageViewerRedEyeTest, CancelChangesNothing)
{
    FrameRightEye([&](TdlgEffectRedEye* d) {
        ClickPicture(d, QPoint(d->GetGraphic()->Width() / 2, d->GetGraphic()->Height() / 2));
        QTest::mouseClick(d->Button2, Qt::LeftButton);
    });
    EXPECT_EQ(Steps(), 0);
    EXPECT_TRUE(SamePixels(*Picture(), *Face));
    EXPECT_TRUE(SamePixels(*Frame->isbFull->Graphic(), *Face));
}

// ---- Crop -------------------------------------------------------------------------------------------------------

TEST_F(ImageViewerToolsTest, ADoubleClickCropsToTheBand)
{
    TDibGraphic original;
    // Taken before the crop, as the corners below are compared with the old pixels.
    original.Assign(Picture());
    Run("actSelectionTool");
    DragPixels({40, 30}, {200, 130});
    ASSERT_TRUE(Band() && Band()->Selected());
    // Read before the double click, which clears the band.
    const QRect r = Band()->GetImageSelection();
    ASSERT_GT(r.width(), 100);
    // The point (100, 80) lies inside the dragged band of (40, 30) to (200, 130).
    SendMouse(Control(), QEvent::MouseButtonDblClick, Displayed({100, 80}), Qt::LeftButton, Qt::LeftButton);
    SendMouse(Control(), QEvent::MouseButtonRelease, Displayed({100, 80}), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Steps(), 1);
    ASSERT_EQ(QSize(Picture()->Width(), Picture()->Height()), r.size());
    EXPECT_EQ(Picture()->GetRGB(0, 0), original.GetRGB(r.left(), r.top()));
    // QRect's right() is left() + width() - 1, so this is the last pixel of the band and matches
    // the last pixel of the cropped picture. Together with the first corner it rules out a shift
    // by one.
    EXPECT_EQ(Picture()->GetRGB(r.width() - 1, r.height() - 1), original.GetRGB(r.right(), r.bottom()));
    EXPECT_FALSE(Band()->Selected());
}

TEST_F(ImageViewerToolsTest, CropToARatioInFullModeProposesACentredBandTurnedForPortraits)
{
    // Mode 1 proposes a finished band; mode 0, used in the next test, leaves the dragging to the
    // user.
    Frame->SetCropToRatioMode(1);
    struct TCase {
        // The same 2:3 command serves both shapes. In 300 x 150 the largest band is about 225 x
        // 150, in 150 x 300 about 150 x 225.
        QSize Picture;
        double Ratio;  // width / height of the band
    } cases[] = {{{300, 150}, 3.0 / 2}, {{150, 300}, 2.0 / 3}};
    for (const TCase& c : cases) {
        QImage picture(c.Picture, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ShowPicture(picture, QStringLiteral("ratio%1.png").arg(c.Picture.width()));
        Run("actCropToRatio2_3");
        ASSERT_TRUE(Band() && Band()->Selected());
        const QRect r = Band()->GetImageSelection();
        EXPECT_NEAR(double(r.width()) / r.height(), c.Ratio, 0.03) << r.width() << "x" << r.height();
        // Pixel indices start at 0, so the centre of 300 columns is 149.5; the tolerance takes up
        // the rounding of the band.
        EXPECT_NEAR(r.center().x(), (c.Picture.width() - 1) / 2.0, 2.0);
        EXPECT_NEAR(r.center().y(), (c.Picture.height() - 1) / 2.0, 2.0);
        // The largest band of a given ratio fills the picture in at least one direction, here to
        // within two pixels.
        EXPECT_TRUE(r.width() >= c.Picture.width() - 2 || r.height() >= c.Picture.height() - 2) << "the largest band";
    }
    ASSERT_FALSE(Dialogs.AskOnceRequests.empty());
    EXPECT_EQ(Dialogs.AskOnceRequests.front().Key, QStringLiteral("ivCrop"));
}

TEST_F(ImageViewerToolsTest, SelectiveModeKeepsTheRatioWhileDraggingAndTheModeSurvivesANewFrame)
{
    Frame->SetCropToRatioMode(0);
    Run("actCropToRatio2_3");
    EXPECT_FALSE(Band()->Selected()) << "the user drags the band";
    // The drag itself is 180 x 40, a ratio of 4.5, so the 1.5 below can come only from the tool's
    // constraint.
    DragPixels({20, 20}, {200, 60});
    ASSERT_TRUE(Band()->Selected());
    const QRect r = Band()->GetImageSelection();
    // Looser than in full mode, because a small band rounds more coarsely: 61 x 40 is already
    // 1.525.
    EXPECT_NEAR(double(r.width()) / r.height(), 1.5, 0.08) << r.width() << "x" << r.height();
    EXPECT_EQ(Dialogs.AskOnceRequests.back().Key, QStringLiteral("ivCrop2"));

    // The modes' menu sets the mode; a new frame starts with it.
    Frame->pmCropToRegionSwitch->popup(QPoint(10, 10));
    Frame->Action(QStringLiteral("actFullCropMode"))->trigger();
    EXPECT_EQ(Frame->CropToRatioMode(), 1);
    // Both menus belong to the frame and are closed before it is deleted.
    Frame->pmCroppingOptions->hide();
    Frame->pmCropToRegionSwitch->hide();
    delete Frame;
    Frame = new TfraImageViewer(Window.get());
    EXPECT_EQ(Frame->CropToRatioMode(), 1);
    // The second round shows that 0 is kept as well as 1, and leaves the mode at 0 when the test
    // ends.
    Frame->SetCropToRatioMode(0);
    delete Frame;
    Frame = new TfraImageViewer(Window.get());
    EXPECT_EQ(Frame->CropToRatioMode(), 0);
    EXPECT_EQ(Frame->tbCropToRatio->menu(), Frame->pmCroppingOptions);
    EXPECT_EQ(Frame->pmCroppingOptions->actions().size(), 6);
}

// ---- Clipboard --------------------------------------------------------------------------------------------------

class ImageViewerClipboardTest : public ImageViewerToolsTest {
protected:
    void SetUp() override
    {
        // Chosen before the base SetUp, so the Qt clipboard is in place by the time the fixture is
        // built.
        UseQtClipboard();
        ImageViewerToolsTest::SetUp();
    }
    static QImage ClipboardImage() { return QApplication::clipboard()->image(); }
    void PutImage(const QImage& Picture)
    {
        QApplication::clipboard()->setImage(Picture);
        // Lets pending clipboard notifications arrive before a command looks at the contents.
        QApplication::processEvents();
    }
};

TEST_F(ImageViewerClipboardTest, CopyTheWholePictureOrTheBand)
{
    Run("actCopyToClipboard");
    QImage copied = ClipboardImage();
    ASSERT_EQ(copied.size(), QSize(240, 160));
    // The mask drops the alpha byte, which may differ between image formats while the colour is
    // the same.
    EXPECT_EQ(copied.pixel(30, 30) & 0xFFFFFF, Picture()->ToQImage().pixel(30, 30) & 0xFFFFFF);

    Run("actSelectionTool");
    DragPixels({40, 30}, {200, 130});
    const QRect r = Band()->GetImageSelection();
    Run("actCopyToClipboard");
    copied = ClipboardImage();
    EXPECT_NEAR(copied.width(), r.width(), 1);
    EXPECT_NEAR(copied.height(), r.height(), 1);
}

TEST_F(ImageViewerClipboardTest, PasteIntoTheBandKeepsTheSizeAndPasteWithoutOneReplacesThePicture)
{
    QImage paste(50, 40, QImage::Format_RGB32);
    paste.fill(QColor(10, 250, 10));
    PutImage(paste);
    Run("actSelectionTool");
    DragPixels({40, 30}, {200, 130});
    const QRect r = Band()->GetImageSelection();
    Run("actPasteFromClipboard");
    EXPECT_EQ(QSize(Picture()->Width(), Picture()->Height()), QSize(240, 160));
    // Sampled at the centre, since the 50 x 40 image and the roughly 160 x 100 band differ in
    // shape and the edges are not what this test is about.
    EXPECT_EQ(Picture()->GetRGB(r.center().x(), r.center().y()), (TRgb{10, 250, 10}));
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(Frame->EffectProcessor()->UndoHint(), QStringLiteral("Paste"));

    // Without a band the picture is replaced and keeps the image's resolution; 0 becomes 96.
    Reload();
    // Leaving the selection tool takes the band away, and with it the paste into a region.
    Frame->MousePanTool();
    // Different values per axis show that the horizontal and vertical resolutions are treated
    // separately.
    Picture()->SetXDotsPerInch(300);
    Picture()->SetYDotsPerInch(0);
    Run("actPasteFromClipboard");
    EXPECT_EQ(QSize(Picture()->Width(), Picture()->Height()), QSize(50, 40));
    EXPECT_EQ(Picture()->XDotsPerInch(), 300);
    EXPECT_EQ(Picture()->YDotsPerInch(), 96);
    EXPECT_EQ(Frame->isbFull->Graphic()->Width(), 50);
    Run("actUndo");
    EXPECT_EQ(Picture()->Width(), 240);
}

TEST_F(ImageViewerClipboardTest, AFailingPasteShowsItsMessageAndKeepsItsStep)
{
    auto* data = new QMimeData;
    // Qt takes this format as the sign that an image is present, so the paste command can be
    // enabled although the bytes can't be turned into a picture.
    data->setData(QStringLiteral("application/x-qt-image"), QByteArray("no picture at all"));
    // The clipboard takes ownership of the data, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(data);
    QApplication::processEvents();
    Frame->UpdateActions();
    if (!Act("actPasteFromClipboard")->isEnabled()) GTEST_SKIP() << "the platform's clipboard refused the data";
    TDibGraphic original;
    original.Assign(Picture());
    Run("actPasteFromClipboard");
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Message, QStringLiteral("An error occured during paste operation."));
    // The step is there although the pixels are unchanged.
    EXPECT_EQ(Steps(), 1);
    EXPECT_TRUE(SamePixels(*Picture(), original));
}

// ---- Tools ------------------------------------------------------------------------------------------------------

TEST_F(ImageViewerToolsTest, TheRadioToolsCheckExclusively)
{
    const char* const radio[] = {"actMousePanTool", "actSelectionTool", "actRedEye"};
    for (const char* tool : radio) {
        Run(tool);
        // After each command exactly the matching action may be checked, so the previous tool must
        // have been unchecked too.
        for (const char* each : radio) EXPECT_EQ(Act(each)->isChecked(), qstrcmp(each, tool) == 0) << tool << " " << each;
    }
    // Relies on the red-eye tool being last in the list and therefore still active.
    EXPECT_NE(dynamic_cast<TPaintMouseHandler*>(Frame->isbFull->MouseHandler()), nullptr);
    Run("actStraightenHorizon");
    EXPECT_NE(dynamic_cast<TStraightenMouseHandler*>(Frame->isbFull->MouseHandler()), nullptr);
    // Straighten is outside the group, yet starting it must uncheck the three.
    for (const char* each : radio) EXPECT_FALSE(Act(each)->isChecked()) << each;
}

TEST_F(ImageViewerToolsTest, TheZoomWindowTogglesTheMagnifierAndItsCloseReturnsToPan)
{
    Run("actViewZoomWindow");
    TZoomMouseHandler* tool = Frame->ZoomTool();
    ASSERT_NE(tool, nullptr);
    // The window may appear a little after the command returns, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool->ZoomWindow()->isVisible(); }, 2000));
    Run("actViewZoomWindow");
    // The wait comes first, so the tool is asked for after the handler has changed.
    EXPECT_TRUE(WaitForPan());
    EXPECT_EQ(Frame->ZoomTool(), nullptr);

    Run("actViewZoomWindow");
    // Fetched again, because the earlier pointer belonged to the tool that has ended.
    tool = Frame->ZoomTool();
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool->ZoomWindow()->isVisible(); }, 2000));
    tool->ZoomWindow()->close();
    EXPECT_TRUE(WaitForPan());
}

TEST_F(ImageViewerToolsTest, TheSoundCommentCommandsFollowTheSideFile)
{
    Frame->UpdateActions();
    EXPECT_FALSE(Act("actPlayAudio")->isEnabled());
    EXPECT_FALSE(Act("actRemoveAudio")->isEnabled());
    EXPECT_TRUE(Act("actRecordAudio")->isEnabled());
    EXPECT_EQ(Act("actRecordAudio")->property("category").toString(), QStringLiteral("8. Audio Comments"));

    const QString wave = Dir.filePath(QStringLiteral("IMG_0001.WAV"));
    {
        QFile out(wave);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Four bytes are no playable sound, but the commands are enabled by the presence of the
        // file. The enclosing block closes it before the actions are updated.
        out.write("RIFF");
    }
    Frame->UpdateActions();
    EXPECT_TRUE(Act("actPlayAudio")->isEnabled());
    EXPECT_TRUE(Act("actRemoveAudio")->isEnabled());
    // The answer is set up in advance, as the question is asked while the command runs.
    Dialogs.Press(mbYes);
    Run("actRemoveAudio");
    EXPECT_FALSE(QFile::exists(wave));
    // No UpdateActions call in between: the command must be disabled again once Run returns.
    EXPECT_FALSE(Act("actPlayAudio")->isEnabled());
    ASSERT_EQ(Dialogs.Requests.size(), 1u);
    EXPECT_EQ(Dialogs.Requests[0].Message,
              QStringLiteral("Are you sure you want to remove the attached sound comments for this image?"));
}

// Every editing command is on the editing bar, in the crop button's menus or in the image menu.
TEST_F(ImageViewerToolsTest, EveryEditingCommandIsReachable)
{
    QSet<QAction*> reachable;
    // A std::function, because the lambda has to call itself for submenus. Entries that open a
    // submenu count as reachable too.
    std::function<void(QMenu*)> walk = [&](QMenu* Menu) {
        for (QAction* a : Menu->actions()) {
            reachable << a;
            if (a->menu()) walk(a->menu());
        }
    };
    // Fatal on a mismatch, since the second bar is accessed by index below.
    ASSERT_EQ(Frame->EffectToolBars.size(), 5);
    for (QToolBar* bar : Frame->EffectToolBars)
        for (QAction* a : bar->actions()) reachable << a;
    walk(Frame->pmCroppingOptions);
    walk(Frame->pmCropToRegionSwitch);
    walk(Frame->pmImage);
    for (QAction* a : Frame->ImageEffectActions()) EXPECT_TRUE(reachable.contains(a)) << a->objectName().toStdString();
    bool button = false;
    // The button sits on the bar as a widget, so it is found through widgetForAction; its menus
    // are walked separately above.
    for (QAction* a : Frame->EffectToolBars[1]->actions()) button |= Frame->EffectToolBars[1]->widgetForAction(a) == Frame->tbCropToRatio;
    EXPECT_TRUE(button) << "the crop-to-ratio button on the second bar";
}

}  // namespace
}  // namespace brs::test
