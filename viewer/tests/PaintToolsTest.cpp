// The selection processing tools: the paint tool's ratio, size hint and processing through a paint handler,
// the straighten tool's points, and the red-eye tool on a generated face.
#include "ImageViewTestSupport.h"
#include "RedEyeFace.h"

#include "viewer/view/EnQelPaintHandler.h"

#include <QScopeGuard>
#include <vector>

using namespace brs;
using namespace brs::testing;

namespace {

// Shared ground for the tests of the selection tools: it installs a new tool over a picture, sends
// whole drags to it and can count redraws.
class PaintTools : public ImageViewTest {
protected:
    // Picture at Zoom percent with a new tool of type T installed.
    template <class T> T* ShowWith(const TDibGraphic& Picture, float Zoom)
    {
        // The tool before goes first, as with the view's mhNone, and gives the view back its cursor and hint.
        box->SetMouseHandler(nullptr);
        box->SetMouseHandlerMode(mhNone);
        Show(Picture);
        // The zoom is set on the picture just shown and before the tool exists, so the tool meets
        // the view in its final state.
        box->SetZoomPercent(Zoom);
        auto* tool = new T(box);
        box->SetMouseHandler(tool);
        return tool;
    }
    // Sends a press, one move and a release with the same keys held throughout. Points are in the
    // image control's zoomed pixels: at 50 %, (90, 85) is picture pixel (180, 170).
    void Drag(QPoint From, QPoint To, Qt::KeyboardModifiers Keys = Qt::NoModifier)
    {
        SendMouse(box->ImageControl(), QEvent::MouseButtonPress, From, Qt::LeftButton, Qt::LeftButton, Keys);
        SendMouse(box->ImageControl(), QEvent::MouseMove, To, Qt::NoButton, Qt::LeftButton, Keys);
        SendMouse(box->ImageControl(), QEvent::MouseButtonRelease, To, Qt::LeftButton, Qt::NoButton, Keys);
    }
    // A click is a drag of no length, so the tool also receives a move to the place of the press.
    void Click(QPoint At) { Drag(At, At); }
    int Redraws() const { return redraws; }
    // Call it after the set-up steps of a test, so that redraws caused by showing, zooming or
    // scrolling are not counted.
    void CountRedraws()
    {
        box->OnRedraw = TRedrawEvent::FromFunction([this](TDibGraphic*) { ++redraws; }, this);
    }
    int redraws = 0;
};

bool SamePixels(const TDibGraphic& A, const TDibGraphic& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x)
            if (!(A.GetRGB(x, y) == B.GetRGB(x, y))) return false;
    return true;
}

}  // namespace

// ---- Paint tool -------------------------------------------------------------------------------------------------

TEST_F(PaintTools, KeepRatioFollowsTheKeysAndTheBandsOrientation)
{
    const auto picture = MakePicture(800, 600);
    // The drag's longer side is kept and the other follows from the ratio. For 300 x 100, Shift
    // gives 300 * 2 / 3 = 200 rows, Alt 300 * 3 / 4 = 225 and the tool's own 5:1 gives 60. The
    // tall drag keeps its 300 rows and gets 200 columns.
    const struct {
        const char* Name;
        Qt::KeyboardModifiers Keys;
        QPoint DragTo;  // from (10, 10), at 100 %
        QSize Band;
    } cases[] = {
        {"Shift, wide: 3:2", Qt::ShiftModifier, {310, 110}, {300, 200}},
        {"Shift, tall: 2:3", Qt::ShiftModifier, {110, 310}, {200, 300}},
        {"Ctrl: square", Qt::ControlModifier, {310, 110}, {300, 300}},
        {"Alt: 4:3", Qt::AltModifier, {310, 110}, {300, 225}},
        {"none: the tool's 5:1", Qt::NoModifier, {310, 110}, {300, 60}},
        {"two keys: the tool's 5:1", Qt::ShiftModifier | Qt::ControlModifier, {310, 110}, {300, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* tool = ShowWith<TPaintMouseHandler>(*picture, 100);
        tool->KeepRatio = true;
        // 5:1 differs from each ratio that a key selects, so the result shows whether the key or
        // the tool's own setting was used.
        tool->RatioWidth = 5, tool->RatioHeight = 1;
        Drag({10, 10}, c.DragTo, c.Keys);
        ASSERT_TRUE(tool->Selected());
        EXPECT_EQ(tool->GetImageSelection(), QRect(QPoint(10, 10), c.Band));
    }
}

TEST_F(PaintTools, ABandWhoseRatioPassesTheLastRowKeepsTheLastAcceptedBand)
{
    auto* tool = ShowWith<TPaintMouseHandler>(*MakePicture(800, 600), 100);
    tool->KeepRatio = true;
    // Scrolls towards the lower rows. The image control's coordinates do not shift with this: y
    // 500 is still picture row 500 at 100 %.
    box->SetVertPosition(300);
    QWidget* image = box->ImageControl();
    SendMouse(image, QEvent::MouseButtonPress, {10, 500}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    // The drag spans 90 x 20, and 3:2 turns that into 90 x 60, from row 500 to 560.
    SendMouse(image, QEvent::MouseMove, {100, 520}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(tool->GetImageSelection(), RectLTRB(10, 500, 100, 560));  // 90 x 60 ends above row 600
    // 300 columns need 200 rows, and 500 + 200 = 700 passes the picture's 600. The move is refused
    // as a whole: the band is neither cut at the edge nor given another ratio.
    SendMouse(image, QEvent::MouseMove, {310, 560}, Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    SendMouse(image, QEvent::MouseButtonRelease, {310, 560}, Qt::LeftButton, Qt::NoButton, Qt::ShiftModifier);
    EXPECT_EQ(tool->GetImageSelection(), RectLTRB(10, 500, 100, 560));  // 300 x 200 would pass it
}

// The rectangle is in picture pixels, so the 50 % zoom must not alter what GetImageSelection
// returns.
TEST_F(PaintTools, SetSelectionRectPlacesTheBandAndKeepsItsRatio)
{
    auto* tool = ShowWith<TPaintMouseHandler>(*MakePicture(800, 600), 50);
    tool->SetSelectionRect(RectLTRB(100, 60, 400, 260), true);
    EXPECT_EQ(tool->GetImageSelection(), RectLTRB(100, 60, 400, 260));
    EXPECT_TRUE(tool->KeepRatio);
    // The ratio is taken from the rectangle's size as it is, 300 to 200, and is not reduced to
    // 3:2.
    EXPECT_EQ(QSize(tool->RatioWidth, tool->RatioHeight), QSize(300, 200));
    // Placed again over the band's own corner: a new band, not a drag of that corner.
    tool->SetSelectionRect(RectLTRB(100, 60, 200, 100), false);
    EXPECT_EQ(tool->GetImageSelection(), RectLTRB(100, 60, 200, 100));
    EXPECT_FALSE(tool->KeepRatio);
}

TEST_F(PaintTools, TheSizeHintShowsPicturePixelsAtAnyZoom)
{
    // Both cases end at 640 x 480 picture pixels: 320 / 0.5 and 240 / 0.5 in the first, 1280 / 2
    // and 960 / 2 in the second.
    for (auto [side, zoom, to] : {std::tuple{1600, 50.0f, QPoint(320, 240)}, std::tuple{800, 200.0f, QPoint(1280, 960)}}) {
        SCOPED_TRACE(zoom);
        auto* tool = ShowWith<TPaintMouseHandler>(*MakePicture(side, side * 3 / 4), zoom);
        SendMouse(box->ImageControl(), QEvent::MouseButtonPress, {0, 0}, Qt::LeftButton, Qt::LeftButton);
        SendMouse(box->ImageControl(), QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(box->toolTip(), QStringLiteral("640 x 480"));
        // Moving back to the starting point leaves an empty band while the button is still down,
        // and the hint has to go at once, not only on release.
        SendMouse(box->ImageControl(), QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::LeftButton);
        EXPECT_EQ(box->toolTip(), QString()) << "no valid band: no hint";
        SendMouse(box->ImageControl(), QEvent::MouseButtonRelease, {0, 0}, Qt::LeftButton, Qt::NoButton);
        (void)tool;
    }
    // The tool gives the view its hint back when it goes, and the picture the default cursor of a new band.
    box->SetMouseHandler(nullptr);
    // Set while no tool is installed, so this is the text that the next tool finds and has to put
    // back.
    box->setToolTip(QStringLiteral("the view's own"));
    box->SetMouseHandler(new TPaintMouseHandler(box));
    // The pictures are compared because shape() is BitmapCursor for any cursor made from a pixmap
    // and could not tell two of them apart.
    EXPECT_EQ(box->ImageControl()->cursor().pixmap().toImage(), CursorOf(crSelectArea).pixmap().toImage());
    box->SetMouseHandler(nullptr);
    EXPECT_EQ(box->toolTip(), QStringLiteral("the view's own"));
    EXPECT_EQ(box->ImageControl()->cursor().shape(), Qt::ArrowCursor);
}

// One side must reach two pixels and neither may be empty: 1 x 1 fails, 2 x 1 and 1 x 2 pass, and
// 30 x 0 fails despite its width.
TEST_F(PaintTools, ValidSelectionNeedsTwoPicturePixelsOneWay)
{
    auto* tool = ShowWith<TPaintMouseHandler>(*MakePicture(400, 300), 100);
    const struct {
        QRect Band;
        bool Valid;
    } cases[] = {{RectLTRB(10, 10, 11, 11), false}, {RectLTRB(10, 10, 12, 11), true},
                 {RectLTRB(10, 10, 11, 12), true},  {RectLTRB(10, 10, 40, 30), true},
                 // No picture row to copy: not processed (a copy of no rows cannot be made).
                 {RectLTRB(10, 10, 40, 10), false}};
    EXPECT_FALSE(tool->HasValidSelection()) << "no band";
    for (const auto& c : cases) {
        // Sets the band directly, without a drag, so that only the validity check is exercised and
        // nothing is processed.
        tool->SetSelection(c.Band);
        EXPECT_EQ(tool->HasValidSelection(), c.Valid) << c.Band.width() << " x " << c.Band.height();
    }
}

// What the paint handler's events see and do, and what the tool makes of it.
struct THandlerLog {
    // The events in the order in which they fired.
    std::vector<std::string> Calls;
    // Taken while an event runs, because the handler's own rectangle is null again once processing
    // ends.
    QRect SeenRect;
    bool SawFields = false;
};

TEST_F(PaintTools, TheHandlersEventsDecideWhatIsPastedBack)
{
    const auto picture = MakePicture(400, 300);
    // TRgb lists blue first, then green, then red, so this is pure blue.
    const TRgb blue{255, 0, 0};
    // With Handle set, OnSelectionMade does the work itself: before and execute are skipped, yet
    // the result is pasted and after still fires. With Apply off, execute runs, but nothing is
    // pasted and after does not fire.
    const struct {
        const char* Name;
        bool Handle, Apply;
        std::vector<std::string> Calls;
        bool Changed;
    } cases[] = {
        {"Handled skips Execute", true, true, {"made", "after"}, true},
        {"Execute applies", false, true, {"made", "before", "execute", "after"}, true},
        {"ApplyChanges off leaves the picture", false, false, {"made", "before", "execute"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* tool = ShowWith<TPaintMouseHandler>(*picture, 100);
        TPaintHandler handler;
        tool->SetPaintHandler(&handler);
        THandlerLog log;
        // Used by whichever event does the work. It checks the handler's fields while they are
        // filled (the bitmap is 60 - 20 = 40 wide) and then paints the selection's bitmap, not the
        // picture.
        const auto paint = [&](TPaintHandler* h) {
            log.SawFields = h->Graphic == box->Graphic() && h->SelectionBitmap && h->SelectionBitmap->Width() == 40;
            log.SeenRect = h->SelectionRect;
            h->SelectionBitmap->Fill(blue);
        };
        handler.OnSelectionMade = TPaintHandlerNotifyEvent::FromFunction([&](TMouseHandler* s, bool& handled) {
            EXPECT_EQ(s, tool);
            log.Calls.push_back("made");
            if (c.Handle) {
                paint(&handler);
                handled = true;
            }
        }, this);
        handler.OnBeforeProcessing = TPaintHandlerEvent::FromFunction([&](TPaintHandler*) { log.Calls.push_back("before"); }, this);
        handler.OnExecute = TEditImageNotifyEvent::FromFunction([&](TPaintHandler* h, bool& apply) {
            log.Calls.push_back("execute");
            // Paints whether or not the change is applied, so only the apply flag decides if blue
            // reaches the picture.
            paint(h);
            apply = c.Apply;
        }, this);
        handler.OnAfterProcessing = TPaintToolEvent::FromFunction([&](TMouseHandler*) { log.Calls.push_back("after"); }, this);
        box->SetHorzPosition(0);
        Drag({20, 30}, {60, 50});
        EXPECT_EQ(log.Calls, c.Calls);
        EXPECT_TRUE(log.SawFields);
        EXPECT_EQ(log.SeenRect, RectLTRB(20, 30, 60, 50));
        // The fields are valid only during processing, whichever way it ends, so code outside the
        // events must not rely on them.
        EXPECT_EQ(handler.Graphic, nullptr);
        EXPECT_EQ(handler.SelectionBitmap, nullptr);
        EXPECT_TRUE(handler.SelectionRect.isNull());
        EXPECT_FALSE(tool->Selected()) << "the band goes";
        // (40, 40) lies inside the band and (19, 40) one column left of it: the first changes only
        // when the result is pasted, the second in no case.
        EXPECT_EQ(box->Graphic()->GetRGB(40, 40) == blue, c.Changed);
        EXPECT_EQ(box->Graphic()->GetRGB(19, 40), picture->GetRGB(19, 40));
        EXPECT_EQ(box->DisplayedGraphic()->GetRGB(40, 40) == blue, c.Changed) << "redrawn";
    }
}

TEST_F(PaintTools, AnExceptionInOnExecuteClearsTheFieldsAndKeepsTheBandUndrawn)
{
    auto* tool = ShowWith<TPaintMouseHandler>(*MakePicture(400, 300), 100);
    TPaintHandler handler;
    tool->SetPaintHandler(&handler);
    handler.OnExecute = TEditImageNotifyEvent::FromFunction([](TPaintHandler*, bool&) { throw EVavuvuroError("no"); }, this);
    // The band is set in code and ProcessSelection called directly, so the exception reaches the
    // test without passing through Qt's event delivery, which does not support exceptions thrown
    // from handlers.
    tool->SetSelection(RectLTRB(20, 30, 60, 50));
    // Counting starts after the band is set, so a count of 0 speaks for the failed processing
    // alone.
    CountRedraws();
    EXPECT_THROW(tool->ProcessSelection(), EVavuvuroError);
    EXPECT_EQ(handler.Graphic, nullptr);
    EXPECT_EQ(handler.SelectionBitmap, nullptr);
    // On failure the band stays, unlike after a completed run, where it goes.
    EXPECT_TRUE(tool->Selected());
    EXPECT_EQ(Redraws(), 0);
}

// No event is set on the handler, yet the drag still runs through processing and ends in exactly
// one redraw, which must not send the view back to its origin.
TEST_F(PaintTools, ProcessingKeepsTheScrollPositions)
{
    auto* tool = ShowWith<TPaintMouseHandler>(*MakePicture(800, 600), 100);
    TPaintHandler handler;
    tool->SetPaintHandler(&handler);
    box->SetHorzPosition(120);
    box->SetVertPosition(70);
    CountRedraws();
    Drag({200, 150}, {260, 200});
    EXPECT_EQ(Redraws(), 1);
    EXPECT_EQ(box->HorzPosition(), 120);
    EXPECT_EQ(box->VertPosition(), 70);
}

TEST_F(PaintTools, StraightenKeepsWhereTheDragStartedAndEnded)
{
    auto* tool = ShowWith<TStraightenMouseHandler>(*MakePicture(400, 300), 100);
    EXPECT_EQ(tool->StartPoint, QPoint(0, 0));
    // Runs to the right and upwards. The band is normalised to rows 110 to 130 and loses that
    // direction, so the two points are what still tells how the line sloped.
    Drag({20, 130}, {300, 110});
    EXPECT_EQ(tool->StartPoint, QPoint(20, 130));
    EXPECT_EQ(tool->EndPoint, QPoint(300, 110));
    EXPECT_EQ(tool->GetImageSelection(), RectLTRB(20, 110, 300, 130));
    EXPECT_EQ(tool->GetCursor(), crStraightenArea);
    EXPECT_EQ(box->ImageControl()->cursor().pixmap().toImage(), CursorOf(crStraightenArea).pixmap().toImage());
}

// ---- Red eye --------------------------------------------------------------------------------------------------------

class RedEyeTool : public PaintTools {
protected:
    // Makes a new face for each test, which serves both as the picture to show and as the
    // reference for Changed.
    void SetUp() override
    {
        PaintTools::SetUp();
        face = TRedEyeFace::Make();
    }
    // The pixels that differ from the face.
    std::vector<QPoint> Changed() const
    {
        // Collects row by row, left to right. Tests that compare this list directly depend on the
        // other list having the same order.
        std::vector<QPoint> changed;
        const TDibGraphic* g = box->Graphic();
        for (int y = 0; y < face->Height(); ++y)
            for (int x = 0; x < face->Width(); ++x)
                if (!(g->GetRGB(x, y) == face->GetRGB(x, y))) changed.push_back({x, y});
        return changed;
    }
    // What Changed compares with. It must match the shown picture in size and original content, so
    // a test that shows another picture has to replace it.
    std::unique_ptr<TDibGraphic> face;
};

// At 50 % the drag from (90, 85) to (140, 115) covers picture pixels 180 to 280 across and 170 to
// 230 down, which is the band used for the checks.
TEST_F(RedEyeTool, ABandAroundAnEyeGreysItsPupilInsideTheBandsEllipseOnly)
{
    ShowWith<TRedEyeMouseHandler>(*face, 50);
    const QRect band = RectLTRB(180, 170, 280, 230);  // picture pixels around the left eye
    Drag({90, 85}, {140, 115});
    const TDibGraphic* g = box->Graphic();
    const std::vector<QPoint> pupil = TRedEyeFace::PupilPixels(*face, TRedEyeFace::LeftEye);
    // Makes sure that the eye really has a pupil of some size; with an empty list the loop would
    // check nothing and the average would divide by zero.
    ASSERT_GT(pupil.size(), 400u);
    double before = 0, after = 0;
    for (QPoint p : pupil) {
        const TRgb c = g->GetRGB(p.x(), p.y());
        EXPECT_LE(c.Red, std::max(c.Green, c.Blue)) << p.x() << "," << p.y();
        before += face->GetRGB(p.x(), p.y()).Red, after += c.Red;
    }
    // Red must fall by at least 150 on average over the pupil, so a faint tint change does not
    // pass.
    EXPECT_GE((before - after) / double(pupil.size()), 150.0);
    const double rx = band.width() / 2.0, ry = band.height() / 2.0;
    for (QPoint p : Changed()) {
        ASSERT_TRUE(band.contains(p)) << p.x() << "," << p.y();
        // Measures from the pixel's centre, hence the 0.5. With rx 50 and ry 30, corner (180, 170)
        // gives -0.99 and -0.98, a sum of about 1.95 and so outside; (180, 200) gives about 0.98
        // and is inside.
        const double dx = (p.x() - band.left() + 0.5 - rx) / rx, dy = (p.y() - band.top() + 0.5 - ry) / ry;
        EXPECT_LE(dx * dx + dy * dy, 1.0) << "outside the ellipse: " << p.x() << "," << p.y();
        const TRgb c = g->GetRGB(p.x(), p.y());
        EXPECT_TRUE(c.Red == c.Green && c.Green == c.Blue) << "grey";
    }
    // The band's corners lie outside its ellipse, the right eye outside the band.
    for (QPoint p : {band.topLeft(), band.bottomRight(), QPoint(band.right(), band.top())})
        EXPECT_EQ(g->GetRGB(p.x(), p.y()), face->GetRGB(p.x(), p.y()));
    // The right eye must keep as many pupil pixels as before, which shows that the correction did
    // not spread beyond the band.
    EXPECT_EQ(TRedEyeFace::PupilPixels(*g, TRedEyeFace::RightEye).size(),
              TRedEyeFace::PupilPixels(*face, TRedEyeFace::RightEye).size());
    EXPECT_FALSE(dynamic_cast<TRedEyeMouseHandler*>(box->MouseHandler())->Selected());
}

// The face is shown afresh for each zoom, so each click starts from a red pupil and must change
// the same picture pixels.
TEST_F(RedEyeTool, AClickGreysThePupilsRegionAlikeAtEveryZoom)
{
    const std::vector<QPoint> pupil = TRedEyeFace::PupilPixels(*face, TRedEyeFace::RightEye);
    for (float zoom : {50.0f, 100.0f, 200.0f}) {
        SCOPED_TRACE(zoom);
        ShowWith<TRedEyeMouseHandler>(*face, zoom);
        const double f = zoom / 100.0;
        // Scales the eye's picture position to the image control's pixels, since that is what
        // mouse events carry.
        Click(QPoint(int(TRedEyeFace::RightEye.x() * f), int(TRedEyeFace::RightEye.y() * f)));
        EXPECT_EQ(Changed(), pupil) << "the pupil and nothing else";
        for (QPoint p : pupil) EXPECT_EQ(box->Graphic()->GetRGB(p.x(), p.y()), (TRgb{30, 30, 30}));
    }
}

TEST_F(RedEyeTool, ABandOfOnePicturePixelActsAsAClick)
{
    ShowWith<TRedEyeMouseHandler>(*face, 200);
    // The eye in the control's pixels at 200 %. The two further pixels of the drag are one picture
    // pixel, so the band is 1 x 1, too small for a valid selection, and the tool falls back to the
    // click.
    const QPoint eye = TRedEyeFace::LeftEye * 2;
    Drag(eye, eye + QPoint(2, 2));  // picture pixels 230, 200 to 231, 201
    EXPECT_EQ(Changed(), TRedEyeFace::PupilPixels(*face, TRedEyeFace::LeftEye));
}

TEST_F(RedEyeTool, AClickOutsideThePictureDoesNothing)
{
    ShowWith<TRedEyeMouseHandler>(*face, 50);
    CountRedraws();
    // Sent to the viewport because the image control does not cover this point.
    SendMouse(box->viewport(), QEvent::MouseButtonPress, {380, 280}, Qt::LeftButton, Qt::LeftButton);
    SendMouse(box->viewport(), QEvent::MouseButtonRelease, {380, 280}, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(Changed().empty());
    EXPECT_EQ(Redraws(), 0);
}

// The stripe fills columns 0 to 9 over all 40 rows, so the region meets the left, top and bottom
// borders. Column 0 and rows 0 and 39 must stay red, while column 9 changes because it is not at
// the picture's edge.
TEST_F(RedEyeTool, ARegionTouchingTheBorderKeepsTheOutermostRowsAndColumns)
{
    // A red stripe down the left edge of a grey picture.
    TDibGraphic stripe;
    stripe.NewImage(60, 40, ifTrueColor, nullptr, 0, 0);
    stripe.Fill(TRgb{128, 128, 128});
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 10; ++x) stripe.SetRGB(x, y, TRedEyeFace::Pupil);
    // Changed compares with face, so the stripe has to take its place before the click alters the
    // shown picture.
    face = std::make_unique<TDibGraphic>();
    face->Assign(&stripe);
    ShowWith<TRedEyeMouseHandler>(stripe, 100);
    Click({5, 20});
    std::vector<QPoint> inner;
    for (int y = 1; y <= 38; ++y)
        for (int x = 1; x < 10; ++x) inner.push_back({x, y});
    std::vector<QPoint> changed = Changed();
    // Sorts by row and then column, the order in which inner was filled, because vectors are
    // compared position by position.
    std::sort(changed.begin(), changed.end(), [](QPoint a, QPoint b) { return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x()); });
    EXPECT_EQ(changed, inner);
}

TEST(RedEyeCorrection, GreysToTheSmallerOfGreenAndBlueByMaskOrInscribedEllipse)
{
    TDibGraphic bitmap;
    bitmap.NewImage(5, 5, ifTrueColor, nullptr, 0, 0);
    bitmap.Fill(TRgb{40, 90, 200});
    // All set and larger than the 5 x 5 bitmap, so the mask itself excludes no pixel; the edges
    // that stay unchanged below are held back by the correction.
    TWandMask mask(10, std::vector<bool>(10, true));
    TPaintMouseHandler::CorrectRedEye(bitmap, &mask);
    EXPECT_EQ(bitmap.GetRGB(2, 2), (TRgb{40, 40, 40}));
    for (QPoint edge : {QPoint(0, 2), QPoint(4, 2), QPoint(2, 0), QPoint(2, 4)})
        EXPECT_EQ(bitmap.GetRGB(edge.x(), edge.y()), (TRgb{40, 90, 200}));
    // Now green is the smallest channel instead of blue, and the result must again be 40.
    bitmap.Fill(TRgb{90, 40, 200});
    // Without a mask the inscribed ellipse decides, and edge pixels can change too. With a radius
    // of 2.5, pixel (0, 2) lies at (0.5 - 2.5) / 2.5 = -0.8 and 0, inside; (0, 0) gives 0.64 +
    // 0.64 = 1.28, outside.
    TPaintMouseHandler::CorrectRedEye(bitmap, nullptr);
    EXPECT_EQ(bitmap.GetRGB(0, 2), (TRgb{40, 40, 40})) << "the ellipse touches the middle of each side";
    EXPECT_EQ(bitmap.GetRGB(0, 0), (TRgb{90, 40, 200})) << "corners lie outside it";
    EXPECT_EQ(bitmap.GetRGB(4, 4), (TRgb{90, 40, 200}));
}
