// The rubber-band selection tool and the view's operations on its band.
#include "viewer/view/EnRubber.h"

#include "imaging/core/Clipbrd.h"

#include <QPainter>
#include <QPen>
#include <cmath>
#include <cstdlib>

namespace brs {

namespace {

const QString CNotSelected = QStringLiteral("A region is not selected");

// What a grab handle does: the band's movement and the cursor over it, by handle code.
struct THandleRole {
    TBandMovement Movement;
    TCursor Cursor;
};
// Indexed by the handle code itself, so the rows must stay in the order of TGrabHandle's
// enumerators.
constexpr THandleRole CHandleRoles[] = {
    /* ghTopLeft */ {bmFree, crSizeNWSE},      /* ghTop */ {bmVertical, crSizeNS},
    /* ghTopRight */ {bmFree, crSizeNESW},     /* ghRight */ {bmHorizontal, crSizeWE},
    /* ghBottomRight */ {bmFree, crSizeNWSE},  /* ghBottom */ {bmVertical, crSizeNS},
    /* ghBottomLeft */ {bmFree, crSizeNESW},   /* ghLeft */ {bmHorizontal, crSizeWE},
    /* ghMove */ {bmMove, crHandOpened},
};

const THandleRole& RoleOf(int H, const char* Routine)
{
    // Codes repeat every 128: 130 gives 2, which is ghTopRight. The remainder of a negative code
    // is zero or negative, hence the lower bound in the test.
    const int code = H % 128;
    if (code < 0 || code >= int(std::size(CHandleRoles)))
        throw EVavuvuroError(QStringLiteral("Invalid GrabHandle, %1").arg(QLatin1String(Routine)));
    return CHandleRoles[code];
}

// Takes the red part from the lowest byte, then green, then blue: 0x00800000 becomes red 0, green
// 0, blue 128. The top byte is dropped.
QColor QColorOf(TColor Color)
{
    const uint32_t c = uint32_t(Color);
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

bool Near(int A, int B) { return std::abs(A - B) <= 3; }

TRubberbandMouseHandler* RubberbandOf(TMouseHandler* Handler)
{
    // The cast also yields null for a null Handler, so having no tool at all raises the same error
    // as having a different one.
    auto* band = dynamic_cast<TRubberbandMouseHandler*>(Handler);
    if (!band)
        throw EVavuvuroError(QStringLiteral("Rubberband mouse handler not active"));
    return band;
}

}  // namespace

TBandMovement GrabHandleToBandMovement(int H) { return RoleOf(H, "GrabHandleToBandMovement").Movement; }
TCursor GrabHandleToCursor(int H) { return RoleOf(H, "GrabHandleToCursor").Cursor; }

// ---- Life ------------------------------------------------------------------------------------------------

TRubberbandMouseHandler::TRubberbandMouseHandler(TImageScrollBox* ScrollBox) : TMouseHandler(ScrollBox)
{
    ScrollBox->ImageControl()->setCursor(CursorOf(crDefault));
    FTimer.setInterval(AntsInterval);
    FTimer.callOnTimeout([this] { AntsTimerTick(); });
}

// A band still showing is erased through FScrollBox, so the view must outlive its tool.
TRubberbandMouseHandler::~TRubberbandMouseHandler()
{
    FTimer.stop();
    if (FSelected)
        EraseBand();
}

void TRubberbandMouseHandler::SetMarchingAnts(bool Value)
{
    // Starting a QTimer that already runs restarts its interval, so the colours swap only once a
    // full interval has passed since the last call.
    if (Value)
        FTimer.start();
    else
        FTimer.stop();
}

void TRubberbandMouseHandler::SetShowHandles(bool Value)
{
    FShowHandles = Value;
    FScrollBox->UpdateOverlay();
}

// ---- Drawing -----------------------------------------------------------------------------------------------

QPoint TRubberbandMouseHandler::ClientOf(int X, int Y) const
{
    return {X - FScrollBox->HorzPosition(), Y - FScrollBox->VertPosition()};
}

void TRubberbandMouseHandler::DrawBand()
{
    // Both corners must lie on the displayed picture. Otherwise FSelected keeps its value, which
    // after EraseBand means that there is no band any more.
    const QRect image = FScrollBox->ImageRect();
    if (!image.contains(FX1, FY1) || !image.contains(FX2, FY2))
        return;
    FSelected = true;
    FScrollBox->UpdateOverlay();
}

void TRubberbandMouseHandler::EraseBand()
{
    // The overlay repaints what lies under the band from the displayed picture.
    FSelected = false;
    FScrollBox->UpdateOverlay();
}

void TRubberbandMouseHandler::PaintOverlay(QPainter& Painter)
{
    if (!FSelected)
        return;
    const QPoint a = ClientOf(FX1, FY1), b = ClientOf(FX2, FY2);
    // The first corner is repeated at the end to close the outline for drawPolyline.
    const QPoint outline[] = {a, {b.x(), a.y()}, b, {a.x(), b.y()}, a};
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.setRenderHint(QPainter::Antialiasing, false);
    // The gaps between the dots in the brush colour, the dots in the pen colour.
    Painter.setPen(QPen(QColorOf(FBrushColor), 1));
    Painter.drawPolyline(outline, 5);
    QPen dots(QColorOf(FPenColor), 1);
    // Dash lengths count in pen widths, so a pen of width 1 draws one pixel and skips one; the
    // solid line drawn before shows through the gaps.
    dots.setDashPattern({1.0, 1.0});
    Painter.setPen(dots);
    Painter.drawPolyline(outline, 5);
    if (!FShowHandles)
        return;
    // The picture's rectangle in client coordinates; handles are clipped to it so that they don't
    // spill over the picture's edge.
    const QRect visible = FScrollBox->ImageRect().translated(-FScrollBox->HorzPosition(), -FScrollBox->VertPosition());
    // With a size of 6, half is 3, and a corner at 100 gets the pixels 97 to 102, since the right
    // edge is exclusive.
    const int half = FHandleSize / 2;
    for (const QPoint& corner : {outline[0], outline[1], outline[2], outline[3]})
        Painter.fillRect(RectLTRB(corner.x() - half, corner.y() - half, corner.x() + half, corner.y() + half) & visible,
                         QColorOf(FHandleColor));
}

void TRubberbandMouseHandler::AntsTimerTick()
{
    if (!FSelected)
        return;
    std::swap(FPenColor, FBrushColor);
    DrawBand();
}

void TRubberbandMouseHandler::Notify(int L, int T, int R, int B)
{
    // The corners are put in order here because a drag may have pulled one past the other; the
    // listener gets Left <= Right and Top <= Bottom. Four zeros tell it that the band is gone.
    if (FScrollBox->OnRubberbandChange)
        FScrollBox->OnRubberbandChange(RectLTRB(std::min(L, R), std::min(T, B), std::max(L, R), std::max(T, B)));
}

void TRubberbandMouseHandler::OrderCorners()
{
    if (FX1 > FX2)
        std::swap(FX1, FX2);
    if (FY1 > FY2)
        std::swap(FY1, FY2);
}

// ---- Mouse ---------------------------------------------------------------------------------------------------

std::optional<TGrabHandle> TRubberbandMouseHandler::HitTest(int X, int Y) const
{
    const int cx = X + FScrollBox->HorzPosition(), cy = Y + FScrollBox->VertPosition();
    const bool inX = FX1 <= cx && cx <= FX2, inY = FY1 <= cy && cy <= FY2;
    // The first hit wins, so corners come before edges and edges before the inside: with a band
    // from (10, 10) to (100, 80), the point (98, 79) is near two edges as well but gives
    // ghBottomRight. The range tests expect ordered corners, which MouseUp provides.
    const std::pair<bool, TGrabHandle> tests[] = {
        {Near(cx, FX2) && Near(cy, FY2), ghBottomRight}, {Near(cx, FX1) && Near(cy, FY1), ghTopLeft},
        {Near(cx, FX2) && Near(cy, FY1), ghTopRight},    {Near(cx, FX1) && Near(cy, FY2), ghBottomLeft},
        {Near(cy, FY1) && inX, ghTop},                   {Near(cy, FY2) && inX, ghBottom},
        {Near(cx, FX1) && inY, ghLeft},                  {Near(cx, FX2) && inY, ghRight},
        {FX1 + 4 <= cx && cx < FX2 - 4 && FY1 - 4 <= cy && cy < FY2 + 4, ghMove},
    };
    for (auto [hit, handle] : tests)
        if (hit)
            return handle;
    return std::nullopt;
}

void TRubberbandMouseHandler::MouseDown(TMouseButton, TShiftState, int X, int Y)
{
    if (FScrollBox->Centered())
        return;
    const QPoint image = FScrollBox->ImageControl()->pos();
    // The mouse position is relative to the image control; adding the control's position gives the
    // client point that HitTest expects.
    const std::optional<TGrabHandle> handle = FSelected ? HitTest(X + image.x(), Y + image.y()) : std::nullopt;
    // The read-only annotations become part of the displayed copy, so what the band later restores keeps them.
    if (FScrollBox->ShowAnnotations())
        FScrollBox->DrawAnnotationsOnDisplay();
    FButtonDown = true;
    FLastX = X, FLastY = Y;
    if (handle) {
        FHandle = *handle;
        FMovement = GrabHandleToBandMovement(FHandle);
        // The dragged corner or edge becomes X2 and / or Y2.
        if (FHandle == ghTopLeft || FHandle == ghBottomLeft || FHandle == ghLeft)
            std::swap(FX1, FX2);
        if (FHandle == ghTopLeft || FHandle == ghTop || FHandle == ghTopRight)
            std::swap(FY1, FY2);
        return;
    }
    // A press away from the handles and the inside drops the old band and starts a new one.
    if (FSelected) {
        EraseBand();
        Notify(0, 0, 0, 0);
    }
    SetMarchingAnts(FSelected);
    FMovement = bmFree;
    // A new band is treated as a free drag of its bottom right corner, so MouseMove needs no case
    // of its own for it. It stays unselected until the first move draws it.
    FHandle = ghBottomRight;
    FX1 = FX2 = X;
    FY1 = FY2 = Y;
}

void TRubberbandMouseHandler::MouseMove(TShiftState Shift, int X, int Y)
{
    SetMarchingAnts(FSelected);
    const QPoint image = FScrollBox->ImageControl()->pos();
    int x = X + image.x(), y = Y + image.y();
    // Without a pressed button the move only picks the cursor for the handle under the mouse.
    if (!FButtonDown && FSelected) {
        const std::optional<TGrabHandle> handle = HitTest(x, y);
        FScrollBox->ImageControl()->setCursor(CursorOf(handle ? GrabHandleToCursor(*handle) : crDefault));
        return;
    }
    // The scroll offset is added just for the axes the handle changes. An edge's other coordinate
    // is replaced by FX2 or FY2 below, and bmMove works from X and Y instead.
    const bool corner = FHandle == ghTopLeft || FHandle == ghTopRight || FHandle == ghBottomRight || FHandle == ghBottomLeft;
    if (corner || FHandle == ghLeft || FHandle == ghRight)
        x += FScrollBox->HorzPosition();
    if (corner || FHandle == ghTop || FHandle == ghBottom)
        y += FScrollBox->VertPosition();
    const QSize shown = FScrollBox->DisplayedSize();
    // Dragging beyond the picture holds the corner at its border: with 200 pixels shown, x = 250
    // becomes 199.
    x = BoundInteger(x, 0, shown.width() - 1);
    y = BoundInteger(y, 0, shown.height() - 1);
    if (!FButtonDown || !Shift.Contains(ssLeft))
        return;
    if (FMovement == bmVertical)
        x = FX2;
    else if (FMovement == bmHorizontal)
        y = FY2;
    // Clears FSelected before the corners change; DrawBand sets it again if the new corners are on
    // the picture.
    EraseBand();
    if (FMovement == bmMove) {
        // The step is limited so that the band stops at the left and top: with FX1 = 5 and a move
        // of -12, dx is -5. FX1 and FY1 are the smaller corners here, as MouseDown swaps none for
        // ghMove.
        int dx = std::max(X - FLastX, -FX1), dy = std::max(Y - FLastY, -FY1);
        FLastX = X, FLastY = Y;
        // Against the right and bottom edges the band stops at the last pixel, so that it keeps its size.
        const int right = shown.width() - 1, bottom = shown.height() - 1;
        if (FX2 + dx > right)
            dx = right - FX2;
        if (FY2 + dy > bottom)
            dy = bottom - FY2;
        if (FX1 + dx >= 0 && FY1 + dy >= 0 && FX2 + dx <= right && FY2 + dy <= bottom) {
            FX1 = BoundInteger(FX1 + dx, 0, shown.width() - 1), FX2 = BoundInteger(FX2 + dx, 0, shown.width() - 1);
            FY1 = BoundInteger(FY1 + dy, 0, shown.height() - 1), FY2 = BoundInteger(FY2 + dy, 0, shown.height() - 1);
        }
    } else {
        // The dragged corner may cross the fixed one; ordering waits for the release, so that FX2
        // and FY2 remain the moving side.
        FX2 = x, FY2 = y;
    }
    DrawBand();
    Notify(FX1, FY1, FX2, FY2);
}

void TRubberbandMouseHandler::MouseUp(TMouseButton, TShiftState, int, int)
{
    if (!FButtonDown)
        return;
    if (FSelected) {
        // HitTest and the swaps in MouseDown rely on this order at the next press.
        OrderCorners();
        if (FX1 == FX2 || FY1 == FY2)
            EraseBand();
    }
    FButtonDown = false;
}

// ---- Redraws ---------------------------------------------------------------------------------------------------

void TRubberbandMouseHandler::BeforeRedraw()
{
    if (!FSelected)
        return;
    EraseBand();
    // A centered picture loses its band for good: FSelected stays false and AfterRedraw has
    // nothing to restore.
    if (FScrollBox->Centered())
        return;
    FRememberedSize = FScrollBox->DisplayedSize();
    // Set directly rather than through DrawBand, to tell AfterRedraw that a band is waiting to be
    // scaled.
    FSelected = true;
}

void TRubberbandMouseHandler::AfterRedraw()
{
    // An empty remembered size would mean a division by zero below.
    if (!FSelected || FRememberedSize.isEmpty())
        return;
    const QSize shown = FScrollBox->DisplayedSize();
    const double sx = double(shown.width()) / FRememberedSize.width();
    const double sy = double(shown.height()) / FRememberedSize.height();
    // A band from 50 to 100 on a picture that grows from 200 to 300 pixels is scaled by 1.5 to 75
    // and 150; fractions are cut off.
    FX1 = int(SafeTrunc(FX1 * sx)), FX2 = int(SafeTrunc(FX2 * sx));
    FY1 = int(SafeTrunc(FY1 * sy)), FY2 = int(SafeTrunc(FY2 * sy));
    // A redraw inside another (a zoom redraws around the tool) scales once.
    FRememberedSize = shown;
    DrawBand();
    Notify(FX1, FY1, FX2, FY2);
}

// ---- The selection ----------------------------------------------------------------------------------------------

QRect TRubberbandMouseHandler::GetSelection() const
{
    if (!FSelected)
        throw ERubberbandError(CNotSelected);
    return RectLTRB(std::min(FX1, FX2), std::min(FY1, FY2), std::max(FX1, FX2), std::max(FY1, FY2));
}

QRect TRubberbandMouseHandler::GetImageSelection() const
{
    const QRect r = GetSelection();
    const double sx = ImageScaleX(), sy = ImageScaleY();
    // For a Graphic 1000 wide shown at 400 the scale is 2.5: left 10 becomes 25, and right 101
    // becomes 252.5, rounded to the even 252.
    return RectLTRB(Round(r.left() * sx), Round(r.top() * sy), Round(RightOf(r) * sx), Round(BottomOf(r) * sy));
}

void TRubberbandMouseHandler::SetSelection(const QRect& R)
{
    // Erasing first means that a rectangle DrawBand refuses leaves no band, instead of a selected
    // one with bad corners.
    if (FSelected)
        EraseBand();
    FX1 = std::min(R.left(), RightOf(R)), FX2 = std::max(R.left(), RightOf(R));
    FY1 = std::min(R.top(), BottomOf(R)), FY2 = std::max(R.top(), BottomOf(R));
    DrawBand();
}

void TRubberbandMouseHandler::ClearSelection()
{
    if (!FSelected)
        return;
    EraseBand();
    Notify(0, 0, 0, 0);
}

double TRubberbandMouseHandler::ImageScaleX() const
{
    return double(FScrollBox->Graphic()->Width()) / FScrollBox->DisplayedSize().width();
}

double TRubberbandMouseHandler::ImageScaleY() const
{
    return double(FScrollBox->Graphic()->Height()) / FScrollBox->DisplayedSize().height();
}

void TRubberbandMouseHandler::CopySelectionToClipboard()
{
    if (!FSelected)
        throw ERubberbandError(CNotSelected);
    TDibGraphic* graphic = FScrollBox->Graphic();
    // 64 bits, because the products below can exceed an int: 50000 * 50000 is 2.5 billion.
    const int64_t W = graphic->Width(), H = graphic->Height();
    const int64_t w = FScrollBox->DisplayedSize().width(), h = FScrollBox->DisplayedSize().height();
    // Multiplying before dividing keeps the precision: with W = 1000 and w = 400, FX1 = 3 gives 7
    // and FX2 = 101 gives 252.
    int64_t left = W * FX1 / w, right = W * FX2 / w, top = H * FY1 / h, bottom = H * FY2 / h;
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    // Happens when zoomed in: 100 pixels shown at 800 map both 9 and 14 to pixel 1.
    if (right - left < 1 || bottom - top < 1)
        return;
    TCropTransform crop;
    crop.CropLeft = int(left), crop.CropTop = int(top);
    // The right and bottom crops are margins to cut off, not coordinates: W = 1000 and right = 252
    // remove 748 columns.
    crop.CropRight = int(W - right), crop.CropBottom = int(H - bottom);
    TDibGraphic part;
    crop.ApplyOnDest(graphic, &part);
    Clipboard()->Assign(&part);
}

// ---- The view's operations on the band ---------------------------------------------------------------------------

void TImageScrollBox::ZoomToSelection()
{
    TRubberbandMouseHandler* band = RubberbandOf(FMouseHandler);
    // Read before the band is cleared, since GetSelection raises without one.
    const QRect r = band->GetSelection();
    band->ClearSelection();
    const double zoom = FZoomPercent;
    // The smaller ratio makes the whole band fit: a 200 by 100 band at 50% in an 800 by 600 view
    // allows about 199% across and 297% down, so 199% is taken. The added 1 also keeps the divisor
    // above zero.
    SetZoomPercent(float(std::min(double(height()) / (r.height() + 1) * zoom, double(width()) / (r.width() + 1) * zoom)));
    // Scrolls by the zoom now in FZoomPercent, not the one asked for: from 50% to 199%, a left
    // edge at 300 moves to 1194.
    SetHorzPosition(int(SafeTrunc(FZoomPercent / zoom * r.left())));
    SetVertPosition(int(SafeTrunc(FZoomPercent / zoom * r.top())));
}

void TImageScrollBox::PasteIntoSelection(TDibGraphic* Source)
{
    // Drawing goes into Graphic itself, hence the band in Graphic pixels; it raises without a
    // band.
    const QRect r = RubberbandOf(FMouseHandler)->GetImageSelection();
    Source->Draw(*FGraphic->Canvas(), r);
}

void TImageScrollBox::ClearRubberbandSelection()
{
    // Unlike the two operations above, this does nothing when another tool is active.
    if (auto* band = dynamic_cast<TRubberbandMouseHandler*>(FMouseHandler))
        band->ClearSelection();
}

}  // namespace brs
