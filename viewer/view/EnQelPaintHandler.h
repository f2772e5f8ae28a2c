// The selection processing tools over the rubber band: TPaintMouseHandler hands the selected pixels to a
// TPaintHandler and pastes the result back, holds the band to an aspect ratio while dragging and shows the
// selection's size in picture pixels as a tool tip; TRedEyeMouseHandler greys red eyes inside the band's
// ellipse or, on a click, in the colour region grown from the clicked pixel; TStraightenMouseHandler keeps
// where the drag started and ended so that the viewer can turn it into a rotation angle; TZoomMouseHandler
// follows the mouse with a magnifier window (formZoomWindow) and changes its factor with a vertical drag.
#pragma once

#include "transforms/MagicWand.h"
#include "viewer/view/EnRubber.h"
#include "viewer/view/uPaintHandler.h"

#include <QPointer>
#include <functional>
#include <memory>

namespace brs {

class TfrmZoomWindow;

class TPaintMouseHandler : public TRubberbandMouseHandler {
public:
    explicit TPaintMouseHandler(TImageScrollBox* ScrollBox);
    ~TPaintMouseHandler() override;

    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    // The view's cursor while the tool is active.
    virtual TCursor GetCursor() const { return crSelectArea; }
    // Copies the band's pixels, hands them to the paint handler and pastes what it made back.
    virtual void ProcessSelection();
    // A band at least 2 picture pixels wide or high (and at least 1 both ways).
    virtual bool HasValidSelection() const;

    // Puts the band on R (Graphic pixels) as a drag of the tool does; Keep holds its ratio from then on.
    void SetSelectionRect(const QRect& R, bool Keep);
    // R := the band in Graphic pixels; Bitmap := a 24-bit copy of that part of Graphic.
    void CopySelection(TDibGraphic& Bitmap, QRect& R) const;
    // Greys the pixels of a 24-bit bitmap: those set in Mask (never the outermost rows and columns), or
    // without a mask those whose centre lies in the ellipse inscribed in the bitmap.
    static void CorrectRedEye(TDibGraphic& Bitmap, const TWandMask* Mask);
    // The band's area corrected without a mask and pasted back; the band is removed.
    void CorrectSelection();

    TPaintHandler* PaintHandler() const { return FPaintHandler; }
    void SetPaintHandler(TPaintHandler* Value) { FPaintHandler = Value; }
    bool AutoExecute = true;
    bool KeepRatio = false;
    int RatioWidth = 4, RatioHeight = 3;
    // The last band accepted while dragging, in Graphic pixels.
    QRect LastSelection() const { return FLastSelection; }

protected:
    // The view's cursor := GetCursor (a tool with a cursor of its own calls it from its constructor).
    void ShowToolCursor();
    // The view's scroll positions kept around a redraw.
    void RedrawKeepingPositions();

private:
    void ShowSizeHint(const QRect& R);
    QRect WithRatio(const QRect& R, TShiftState Shift) const;

    QPointer<TPaintHandler> FPaintHandler;
    std::unique_ptr<TDibGraphic> FBitmap = std::make_unique<TDibGraphic>();
    QRect FLastSelection;
    QCursor FSavedCursor;
    QString FSavedHint;
    bool FSettingRect = false, FInMouseMove = false;
};

class TRedEyeMouseHandler : public TPaintMouseHandler {
public:
    using TPaintMouseHandler::TPaintMouseHandler;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    // The magic wand's tolerance in percent.
    int Tolerance = 30;

private:
    // The region grown from the clicked pixel (X, Y displayed-picture pixels) greyed; false for a point
    // outside the picture.
    bool CorrectClickedRegion(int X, int Y);
};

class TStraightenMouseHandler : public TPaintMouseHandler {
public:
    explicit TStraightenMouseHandler(TImageScrollBox* ScrollBox) : TPaintMouseHandler(ScrollBox) { ShowToolCursor(); }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    TCursor GetCursor() const override { return crStraightenArea; }
    // Where the drag started and ended (as received).
    QPoint StartPoint, EndPoint;
};

// The magnifier tool: each move shows the area under the mouse in its zoom window, which shares the view's
// Graphic without owning it; a drag upward raises the window's factor by 0.1 a move, downward lowers it.
// Closing the window asks the viewer (through Viewer, called as a queued call) to replace the tool.
class TZoomMouseHandler : public TPaintMouseHandler {
public:
    explicit TZoomMouseHandler(TImageScrollBox* ScrollBox);
    ~TZoomMouseHandler() override;

    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    TCursor GetCursor() const override { return crDefault; }
    // The window over the view's picture from its top-left corner, shown when hidden.
    virtual void ShowZoomWindow();

    TfrmZoomWindow* ZoomWindow() const { return FZoomWindow.get(); }
    // What to tell when the user closes the zoom window (none: nothing).
    std::function<void()> Viewer;

private:
    void ZoomWindowClosed();
    void KeepOverViewer();
    // The view's picture as the window asks for it (the view replaces the object when it loads a file).
    std::function<const TDibGraphic*()> ViewPicture() const;

    std::unique_ptr<TfrmZoomWindow> FZoomWindow;
    bool FDragging = false;
    QPoint FLastPoint;
};

}  // namespace brs
