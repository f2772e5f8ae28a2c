// TRubberbandMouseHandler: the image view's selection tool. The user drags a band over the displayed picture,
// reshapes it by its grab handles or moves it; the band is drawn in the view's overlay with a dotted outline
// whose two colours swap every 400 ms (marching ants) and follows zoom changes. The view's OnRubberbandChange
// hears every change the mouse makes. The selection tools of EnQelPaintHandler derive from it.
//
// Rectangles: a QRect stands for (Left, Top, Right, Bottom) with Right = left() + width() and
// Bottom = top() + height() (RectLTRB makes one); the band's corners are displayed-picture pixels.
#pragma once

#include "viewer/view/EnImgScr.h"

#include <QTimer>
#include <optional>

namespace brs {

BRS_ENUM(TGrabHandle, ghTopLeft, ghTop, ghTopRight, ghRight, ghBottomRight, ghBottom, ghBottomLeft, ghLeft, ghMove)
BRS_ENUM(TBandMovement, bmFree, bmVertical, bmHorizontal, bmMove)

// The tool's error: "A region is not selected".
class ERubberbandError : public Exception { using Exception::Exception; };

// The rectangle (Left, Top, Right, Bottom) as a QRect (see the unit comment).
inline QRect RectLTRB(int L, int T, int R, int B) { return QRect(L, T, R - L, B - T); }
// Its right and bottom edges.
inline int RightOf(const QRect& R) { return R.left() + R.width(); }
inline int BottomOf(const QRect& R) { return R.top() + R.height(); }

// The band's movement while handle H is dragged (H modulo 128); EVavuvuroError
// "Invalid GrabHandle, GrabHandleToBandMovement" for a code that is no handle.
TBandMovement GrabHandleToBandMovement(int H);
// The cursor over handle H (H modulo 128); EVavuvuroError "Invalid GrabHandle, GrabHandleToCursor" likewise.
TCursor GrabHandleToCursor(int H);

class TRubberbandMouseHandler : public TMouseHandler {
public:
    static constexpr int AntsInterval = 400;  // milliseconds between two colour swaps

    explicit TRubberbandMouseHandler(TImageScrollBox* ScrollBox);
    ~TRubberbandMouseHandler() override;

    void BeforeRedraw() override;
    void AfterRedraw() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void PaintOverlay(QPainter& Painter) override;
    bool HasOverlay() const override { return FSelected; }

    // The band in displayed-picture pixels, ordered; ERubberbandError when there is none.
    QRect GetSelection() const;
    // The band in Graphic pixels (each edge scaled and rounded half to even); raises as GetSelection.
    QRect GetImageSelection() const;
    // Replaces the band (displayed-picture pixels) and draws it; nothing is notified.
    void SetSelection(const QRect& R);
    // Removes the band and notifies an empty rectangle; nothing without a band.
    void ClearSelection();
    // Puts the band's area of Graphic on the clipboard (integer mapping: it may differ by a pixel from
    // GetImageSelection); ERubberbandError when there is no band; nothing for an area under one pixel.
    void CopySelectionToClipboard();
    // Graphic's width (height) over the displayed width (height).
    double ImageScaleX() const;
    double ImageScaleY() const;
    // The handle at a client point (within 3 pixels of an edge or corner, or inside): none when no handle.
    std::optional<TGrabHandle> HitTest(int X, int Y) const;

    bool Selected() const { return FSelected; }
    bool MarchingAnts() const { return FTimer.isActive(); }
    void SetMarchingAnts(bool Value);
    bool ShowHandles() const { return FShowHandles; }
    void SetShowHandles(bool Value);
    int HandleSize() const { return FHandleSize; }
    TColor HandleColor() const { return FHandleColor; }
    void SetHandleColor(TColor Value) { FHandleColor = Value; }
    // The outline's two colours: the dots and the gaps between them.
    TColor PenColor() const { return FPenColor; }
    TColor BrushColor() const { return FBrushColor; }
    // The band's corners as they are now (not ordered while dragging).
    QRect Corners() const { return QRect(QPoint(FX1, FY1), QPoint(FX2, FY2)); }
    // One tick of the colour timer.
    void AntsTimerTick();

protected:
    void DrawBand();
    void EraseBand();
    void Notify(int L, int T, int R, int B);
    void OrderCorners();

    int FX1 = 0, FY1 = 0, FX2 = 0, FY2 = 0;
    bool FSelected = false;
    TGrabHandle FHandle = ghBottomRight;
    TBandMovement FMovement = bmFree;

private:
    // A corner's point in the client area.
    QPoint ClientOf(int X, int Y) const;
    int FLastX = 0, FLastY = 0;
    QSize FRememberedSize;
    bool FShowHandles = false;
    int FHandleSize = 6;
    TColor FPenColor = clWhite, FBrushColor = clNavy, FHandleColor = clNavy;
    QTimer FTimer;
};

}  // namespace brs
