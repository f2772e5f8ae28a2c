// The selection processing tools over the rubber band: TPaintMouseHandler hands the selected pixels to a
// TPaintHandler and pastes the result back, holds the band to an aspect ratio while dragging and shows the
// selection's size in picture pixels as a tool tip; TRedEyeMouseHandler greys red eyes inside the band's
// ellipse or, on a click, in the colour region grown from the clicked pixel; TStraightenMouseHandler keeps
// where the drag started and ended so that the viewer can turn it into a rotation angle.
#pragma once

#include "transforms/MagicWand.h"
#include "viewer/view/EnRubber.h"
#include "viewer/view/uPaintHandler.h"

#include <QPointer>
#include <memory>

namespace brs {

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

}  // namespace brs
