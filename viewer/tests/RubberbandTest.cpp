// The rubber-band selection tool: drawing, reshaping and moving the band with the mouse, its handles, its
// scaling with the zoom, what it reports, and the view's operations on it.
#include "ImageViewTestSupport.h"

#include "imaging/core/Clipbrd.h"
#include "imaging/gui/ClipbrdQt.h"
#include "viewer/view/EnRubber.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QScopeGuard>
#include <vector>

using namespace brs;
using namespace brs::testing;

namespace {

// An 800 x 600 picture at 50 % in the 400 x 300 view, with the rubber band; every change it reports is kept.
class Rubberband : public ImageViewTest {
protected:
    // The base class comes first because it provides the box. At 50 % the 800 x 600 picture is
    // displayed as 400 x 300, so a band coordinate stands for twice its value in picture pixels.
    // The change event is connected last, so that the list starts without anything the setup
    // itself might report.
    void SetUp() override
    {
        ImageViewTest::SetUp();
        picture = MakePicture(800, 600);
        Show(*picture);
        box->SetZoomPercent(50);
        box->SetMouseHandlerMode(mhRubberband);
        box->OnRubberbandChange = TRubberbandChangeEvent::FromFunction([this](const QRect& r) { changes.push_back(r); }, this);
    }
    // Looks the handler up at each call, so it stays right after a change of mode. It gives null
    // while a tool other than the rubber band is active.
    TRubberbandMouseHandler* Band() const { return dynamic_cast<TRubberbandMouseHandler*>(box->MouseHandler()); }
    void Press(QPoint P) { SendMouse(box->ImageControl(), QEvent::MouseButtonPress, P, Qt::LeftButton, Qt::LeftButton); }
    // In a move no button changes, so the first button argument is none, while the second tells
    // that the left one is still held. A release is the other way round.
    void MoveTo(QPoint P) { SendMouse(box->ImageControl(), QEvent::MouseMove, P, Qt::NoButton, Qt::LeftButton); }
    void Release(QPoint P) { SendMouse(box->ImageControl(), QEvent::MouseButtonRelease, P, Qt::LeftButton, Qt::NoButton); }

    std::unique_ptr<TDibGraphic> picture;
    std::vector<QRect> changes;
};

// One step of a mouse gesture on the displayed picture.
struct TStep {
    // Left unscoped, so that the tables can write S::Press, and placed first, as the braces in the
    // tables give the kind before the point.
    enum { Press, Move, Release } Kind;
    QPoint At;
};

}  // namespace

TEST_F(Rubberband, GesturesLeaveTheBandTheirEdgeCasesSay)
{
    using S = TStep;
    // Points and bands are in displayed pixels, 0 to 399 across and 0 to 299 down. The band of the
    // moving cases is 200 x 150: pushed far to the bottom right it stops with its corner at (399,
    // 299), so its left is 399 - 200 = 199 and its top 299 - 150 = 149. In the swapping case the
    // top edge goes from 50 to 250, past the bottom at 200, which leaves 200 to 250; dragging the
    // lower edge on to 280 gives 200 to 280.
    const struct {
        const char* Name;
        std::vector<TStep> Steps;
        bool Selected;
        QRect Band;  // when selected (LTRB)
    } cases[] = {
        {"a click leaves no band", {{S::Press, {100, 100}}, {S::Release, {100, 100}}}, false, {}},
        {"a drag up and left is ordered on release",
         {{S::Press, {300, 200}}, {S::Move, {200, 120}}, {S::Move, {100, 50}}, {S::Release, {100, 50}}},
         true, RectLTRB(100, 50, 300, 200)},
        {"a drag with no height leaves no band", {{S::Press, {100, 100}}, {S::Move, {200, 100}}, {S::Release, {200, 100}}}, false, {}},
        {"the top edge dragged below the bottom swaps roles, and that edge drags again",
         {{S::Press, {100, 50}}, {S::Move, {300, 200}}, {S::Release, {300, 200}},
          {S::Press, {200, 50}}, {S::Move, {200, 250}}, {S::Release, {200, 250}},
          {S::Press, {200, 250}}, {S::Move, {200, 280}}, {S::Release, {200, 280}}},
         true, RectLTRB(100, 200, 300, 280)},
        {"moving against the top-left edges keeps the size",
         {{S::Press, {100, 50}}, {S::Move, {300, 200}}, {S::Release, {300, 200}},
          {S::Press, {200, 120}}, {S::Move, {150, 100}}, {S::Move, {-400, -300}}, {S::Release, {-400, -300}}},
         true, RectLTRB(0, 0, 200, 150)},
        {"moving against the bottom-right edges keeps the size",
         {{S::Press, {100, 50}}, {S::Move, {300, 200}}, {S::Release, {300, 200}},
          {S::Press, {200, 120}}, {S::Move, {900, 900}}, {S::Release, {900, 900}}},
         true, RectLTRB(199, 149, 399, 299)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Leaving the mode and entering it again drops the band of the case before, so the cases
        // do not depend on their order.
        box->SetMouseHandlerMode(mhNone);
        box->SetMouseHandlerMode(mhRubberband);
        for (const TStep& step : c.Steps)
            step.Kind == S::Press ? Press(step.At) : step.Kind == S::Move ? MoveTo(step.At) : Release(step.At);
        EXPECT_EQ(Band()->Selected(), c.Selected);
        if (c.Selected) {
            EXPECT_EQ(Band()->GetSelection(), c.Band);
            // The corners have to be in order after the release even where the drag went up and
            // left or an edge crossed the opposite one.
            const QRect corners = Band()->Corners();
            EXPECT_LE(corners.left(), corners.right());
            EXPECT_LE(corners.top(), corners.bottom());
        }
    }
}

TEST_F(Rubberband, ReportsEveryChangeTheMouseMakesOrderedAndAnEmptyBandWhenRemoved)
{
    Press({10, 10});
    Release({10, 10});
    EXPECT_TRUE(changes.empty()) << "a click reports nothing";
    Press({10, 10});
    MoveTo({50, 40});
    MoveTo({5, 60});
    Release({5, 60});
    // The press at (10, 10) stays the fixed corner. Moving to (5, 60) crosses it to the left, so
    // the report is ordered as left 5, right 10, not 10 to 5. The release at the same point adds
    // no third entry.
    const std::vector<QRect> drawn = {RectLTRB(10, 10, 50, 40), RectLTRB(5, 10, 10, 60)};
    EXPECT_EQ(changes, drawn);
    Press({300, 250});  // away from the band: it goes, a new one starts
    Release({300, 250});
    // Two reports from the drawing and one for the removed band; the click that follows adds none.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes.back(), QRect(0, 0, 0, 0));
    EXPECT_FALSE(Band()->Selected());
    // SetSelection reports nothing; ClearSelection reports the empty band, once.
    changes.clear();
    Band()->SetSelection(RectLTRB(20, 20, 80, 60));
    EXPECT_TRUE(changes.empty());
    Band()->ClearSelection();
    // The second call finds no band and has to stay silent, which is why one entry is expected
    // below.
    Band()->ClearSelection();
    EXPECT_EQ(changes, std::vector<QRect>{QRect(0, 0, 0, 0)});
}

TEST_F(Rubberband, HitTestFindsEachHandleWithinThreePixelsAndNotAtFour)
{
    Band()->SetSelection(RectLTRB(100, 100, 200, 200));
    // Along the line y = 150 the left handle answers from 97 to 103, the inside from 104 to 195
    // and the right handle from 197 to 203, while 196 and 204 belong to nothing. No value stands
    // for a miss.
    const struct {
        QPoint At;
        std::optional<TGrabHandle> Handle;
    } cases[] = {
        {{203, 203}, ghBottomRight}, {{204, 204}, std::nullopt},
        {{97, 97}, ghTopLeft},       {{96, 96}, std::nullopt},
        {{203, 97}, ghTopRight},     {{204, 96}, std::nullopt},
        {{97, 203}, ghBottomLeft},   {{96, 204}, std::nullopt},
        {{150, 97}, ghTop},          {{150, 96}, ghMove},  // the inside reaches 4 pixels above
        {{150, 95}, std::nullopt},
        {{150, 203}, ghBottom},      {{150, 204}, std::nullopt},
        {{97, 150}, ghLeft},         {{96, 150}, std::nullopt},
        {{203, 150}, ghRight},       {{204, 150}, std::nullopt},
        {{104, 150}, ghMove},        {{103, 150}, ghLeft},
        {{195, 150}, ghMove},        {{196, 150}, std::nullopt},
        {{197, 150}, ghRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.At.x() << "," << c.At.y());
        EXPECT_EQ(Band()->HitTest(c.At.x(), c.At.y()), c.Handle);
    }
    // Client points: scrolled, the same handle lies further up and left.
    box->SetZoomPercent(100);
    // At 100 % the picture is larger than the 400 x 300 view, so there is room to scroll.
    box->SetHorzPosition(50);
    box->SetVertPosition(30);
    // Set again because the change of zoom scaled the earlier band. Its corner at (100, 100), less
    // the scroll of 50 and 30, is found at the client point (50, 70).
    Band()->SetSelection(RectLTRB(100, 100, 200, 200));
    EXPECT_EQ(Band()->HitTest(50, 70), ghTopLeft);
}

TEST(RubberbandHandles, MapToMovementsAndCursorsAndRaiseForAnInvalidCode)
{
    const struct {
        int Handle;
        TBandMovement Movement;
        TCursor Cursor;
    } cases[] = {
        {ghTopLeft, bmFree, crSizeNWSE},       {ghTop, bmVertical, crSizeNS},      {ghTopRight, bmFree, crSizeNESW},
        {ghRight, bmHorizontal, crSizeWE},     {ghBottomRight, bmFree, crSizeNWSE}, {ghBottom, bmVertical, crSizeNS},
        {ghBottomLeft, bmFree, crSizeNESW},    {ghLeft, bmHorizontal, crSizeWE},   {ghMove, bmMove, crHandOpened},
        {128 + ghTop, bmVertical, crSizeNS},  // taken modulo 128
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GrabHandleToBandMovement(c.Handle), c.Movement) << c.Handle;
        EXPECT_EQ(GrabHandleToCursor(c.Handle), c.Cursor) << c.Handle;
    }
    // 9 and 127 are below 128, so the modulo leaves them as they are and they match no handle.
    for (int invalid : {9, 127, -1}) {
        // The line after the call is reached only when nothing was raised. The message is compared
        // too, since it names the function that refused the code.
        try {
            GrabHandleToBandMovement(invalid);
            ADD_FAILURE() << invalid;
        } catch (const EVavuvuroError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid GrabHandle, GrabHandleToBandMovement"));
        }
        try {
            GrabHandleToCursor(invalid);
            ADD_FAILURE() << invalid;
        } catch (const EVavuvuroError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Invalid GrabHandle, GrabHandleToCursor"));
        }
    }
}

TEST_F(Rubberband, FollowsTheZoomTruncatingTheScaledCorners)
{
    box->SetZoomPercent(100);
    Band()->SetSelection(RectLTRB(11, 21, 31, 45));
    box->SetZoomPercent(200);
    EXPECT_EQ(Band()->GetSelection(), RectLTRB(22, 42, 62, 90));
    // Unlike SetSelection, a change of zoom reports the scaled band, so this entry comes from the
    // zoom.
    EXPECT_EQ(changes.back(), RectLTRB(22, 42, 62, 90));
    box->SetZoomPercent(300);  // 1.5 times: 33, 63, 93, 135
    EXPECT_EQ(Band()->GetSelection(), RectLTRB(33, 63, 93, 135));
    box->SetZoomPercent(150);  // halved: 16.5, 31.5, 46.5, 67.5 truncated
    // Rounding would give 17, 32, 47 and 68 instead, so these values tell the two apart.
    EXPECT_EQ(Band()->GetSelection(), RectLTRB(16, 31, 46, 67));
}

TEST_F(Rubberband, CentredAPressDoesNothingAndTheBandGoesAtTheNextRedraw)
{
    Band()->SetSelection(RectLTRB(20, 20, 100, 80));
    box->SetCentered(true);
    // Centring has already removed the band here, before any mouse event.
    EXPECT_FALSE(Band()->Selected());
    Press({150, 150});
    MoveTo({250, 250});
    Release({250, 250});
    // With the picture not centred, this drag would have left a band from (150, 150) to (250,
    // 250).
    EXPECT_FALSE(Band()->Selected());
    EXPECT_FALSE(Band()->ButtonDown());
}

TEST_F(Rubberband, ImageSelectionRoundsWhileTheClipboardCopyDividesAndBothRaiseWithoutABand)
{
    // The plus turns each lambda into a plain function pointer; without it the three would have
    // different types and could not share one list.
    for (auto call : {+[](TRubberbandMouseHandler* b) { b->GetSelection(); },
                      +[](TRubberbandMouseHandler* b) { b->GetImageSelection(); },
                      +[](TRubberbandMouseHandler* b) { b->CopySelectionToClipboard(); }}) {
        try {
            call(Band());
            ADD_FAILURE() << "no error without a band";
        } catch (const ERubberbandError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("A region is not selected"));
        }
    }
    TClipboard* before = SetClipboard(nullptr);
    UseQtClipboard();
    // The guard puts the former clipboard back also when an assertion below leaves the test early.
    const auto restore = qScopeGuard([before] { SetClipboard(before); });
    // At 50 % the copy is the doubled rectangle of the whole picture.
    Band()->SetSelection(RectLTRB(50, 40, 150, 140));
    EXPECT_EQ(Band()->GetImageSelection(), RectLTRB(100, 80, 300, 280));
    Band()->CopySelectionToClipboard();
    QImage copied = QGuiApplication::clipboard()->image();
    // 100 displayed pixels at 50 % are 200 picture pixels. The size is asserted before the pixels
    // are read, as the points below reach up to 199.
    ASSERT_EQ(copied.size(), QSize(200, 200));
    // The copy starts at picture pixel (100, 80), so a point p in it is compared with the picture
    // at that offset. The mask drops the alpha byte, which the picture's colour does not have.
    for (QPoint p : {QPoint(0, 0), QPoint(199, 0), QPoint(57, 123), QPoint(199, 199)})
        EXPECT_EQ(copied.pixel(p) & 0xFFFFFF, picture->GetRGB(100 + p.x(), 80 + p.y()).AsInteger()) << p.x() << "," << p.y();
    // 801 pixels shown in 400: x 201 is 402.5025 rounded to 403, but 801 x 201 div 400 = 402.
    auto wide = MakePicture(801, 600);
    Show(*wide);
    ASSERT_EQ(box->DisplayedSize(), QSize(400, 300));
    Band()->SetSelection(RectLTRB(201, 40, 301, 140));
    EXPECT_EQ(Band()->GetImageSelection().left(), 403);
    Band()->CopySelectionToClipboard();
    copied = QGuiApplication::clipboard()->image();
    // The right edge divides to 801 x 301 div 400 = 602, so the copy is 602 - 402 = 200 pixels
    // wide.
    ASSERT_EQ(copied.width(), 801 * 301 / 400 - 402);
    // The first copied column is picture column 402; had the copy used the rounded selection, it
    // would be 403.
    EXPECT_EQ(copied.pixel(0, 0) & 0xFFFFFF, wide->GetRGB(402, 80).AsInteger());
}

TEST_F(Rubberband, ZoomToSelectionFillsTheViewWithTheBand)
{
    Band()->SetSelection(RectLTRB(100, 75, 200, 150));
    box->ZoomToSelection();
    EXPECT_FALSE(Band()->Selected());
    // The band counts both its edges, so it is 101 x 76. The height allows about 197.4 % and the
    // width about 198.0 %; the smaller is taken, so that the whole band fits.
    const double zoom = std::min(300.0 / 76 * 50, 400.0 / 101 * 50);
    EXPECT_FLOAT_EQ(box->ZoomPercent(), float(zoom));
    // The band's old corner, scaled from 50 % to the new zoom and truncated, becomes the scroll
    // position: about 3.947 times 100 gives 394, and times 75 gives 296.
    EXPECT_EQ(box->HorzPosition(), int(double(box->ZoomPercent()) / 50 * 100));
    EXPECT_EQ(box->VertPosition(), int(double(box->ZoomPercent()) / 50 * 75));
    try {
        box->ZoomToSelection();
        ADD_FAILURE() << "no error without a band";
    } catch (const ERubberbandError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("A region is not selected"));
    }
    // With another tool active there is no band handler to ask, which raises a different error
    // from a missing band.
    box->SetMouseHandlerMode(mhDrag);
    TDibGraphic source;
    for (auto call : {+[](TImageScrollBox* b, TDibGraphic*) { b->ZoomToSelection(); },
                      +[](TImageScrollBox* b, TDibGraphic* s) { b->PasteIntoSelection(s); }}) {
        try {
            call(box, &source);
            ADD_FAILURE() << "no error with the drag tool";
        } catch (const EVavuvuroError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Rubberband mouse handler not active"));
        }
    }
}

TEST_F(Rubberband, PasteIntoSelectionStretchesTheSourceOverTheBandsPicturePixels)
{
    Band()->SetSelection(RectLTRB(10, 5, 60, 30));  // picture pixels 20, 10 to 120, 60
    TDibGraphic red;
    // Ten by five pixels have to cover 100 x 50 of the picture, a stretch of ten both ways. One
    // plain colour keeps the expected result free of how the stretching blends.
    red.NewImage(10, 5, ifTrueColor, nullptr, 0, 0);
    red.Fill(TRgb{0, 0, 255});
    box->PasteIntoSelection(&red);
    const TDibGraphic* g = box->Graphic();
    // The right and bottom edges are exclusive: (119, 59) is the last pixel covered.
    for (QPoint p : {QPoint(20, 10), QPoint(119, 59), QPoint(70, 35)})
        EXPECT_EQ(g->GetRGB(p.x(), p.y()), (TRgb{0, 0, 255})) << p.x() << "," << p.y();
    // One pixel beyond the left, right, bottom and top edge in turn, where the picture has to keep
    // its own colours.
    for (QPoint p : {QPoint(19, 10), QPoint(120, 59), QPoint(70, 60), QPoint(70, 9)})
        EXPECT_EQ(g->GetRGB(p.x(), p.y()), picture->GetRGB(p.x(), p.y())) << p.x() << "," << p.y();
}

TEST_F(Rubberband, ANewPictureOrClearRemovesTheBandButARedrawKeepsIt)
{
    Band()->SetSelection(RectLTRB(10, 10, 50, 50));
    box->Redraw(true);
    EXPECT_TRUE(Band()->Selected());
    changes.clear();
    QBuffer png;
    png.open(QIODevice::ReadWrite);
    ASSERT_TRUE(picture->ToQImage().save(&png, "PNG"));
    // Saving leaves the buffer's position at its end, so it goes back to the start for the load to
    // read the picture.
    png.seek(0);
    box->LoadFromStream(png, QStringLiteral("again.png"), 1);
    EXPECT_FALSE(Band()->Selected());
    // Exactly one empty band is reported for the load, however many steps it takes inside.
    EXPECT_EQ(changes, std::vector<QRect>{QRect(0, 0, 0, 0)});
    Band()->SetSelection(RectLTRB(10, 10, 50, 50));
    changes.clear();
    box->Clear();
    EXPECT_FALSE(Band()->Selected());
    EXPECT_EQ(changes, std::vector<QRect>{QRect(0, 0, 0, 0)});
}

TEST_F(Rubberband, MarchingAntsSwapTheOutlinesColoursOnEachTick)
{
    Band()->SetSelection(RectLTRB(40, 40, 200, 150));
    Band()->SetMarchingAnts(true);
    EXPECT_TRUE(Band()->MarchingAnts());
    Band()->SetMarchingAnts(false);  // the ticks below are the test's own
    // The grab below is of the whole window, so the band's top-left corner is mapped from the box
    // to the window.
    const QPoint probe = box->mapTo(window.get(), QPoint(40, 40));
    const auto seen = [&] { return window->grab().toImage().pixelColor(probe); };
    // The corner is a dot or a gap of the outline: white or navy, and the other one after a tick.
    const QColor white(Qt::white), navy(0, 0, 128);
    const QColor first = seen();
    // Asserted, because the next check takes the opposite of this colour and would mean nothing if
    // it were a third one.
    ASSERT_TRUE(first == white || first == navy) << first.name().toStdString();
    Band()->AntsTimerTick();
    EXPECT_EQ(seen(), first == white ? navy : white);
    Band()->AntsTimerTick();
    EXPECT_EQ(seen(), first);
    // The band's inside shows the picture.
    const TRgb inside = box->DisplayedGraphic()->GetRGB(100, 100);
    EXPECT_EQ(window->grab().toImage().pixel(box->mapTo(window.get(), QPoint(100, 100))) & 0xFFFFFF, inside.AsInteger());
    Band()->ClearSelection();
    // Once the band is gone, its corner has to show the displayed picture again, with nothing of
    // the outline left.
    EXPECT_EQ(window->grab().toImage().pixel(probe) & 0xFFFFFF, box->DisplayedGraphic()->GetRGB(40, 40).AsInteger());
}
