// A transparent control over another one (its target) that moves it when its body is dragged and resizes it
// by eight grab boxes on its corners and edge middles. During a drag only a dotted outline moves; the
// bounds change on release, and the resizer reports the old and new bounds.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <array>

namespace brs {

using TControlResizerEvent = TEvent<void(TPersistent* Sender, QRect& OldBounds, QRect& NewBounds)>;

class TResizerGrabBox;
class TResizerOutline;

class TControlResizer : public QWidget, public TPersistent {
public:
    // The grab boxes, in the order of the limits table.
    enum TGrabBox { gbTopLeft, gbBottomLeft, gbBottomRight, gbTopRight, gbTopMiddle, gbLeftMiddle,
                    gbBottomMiddle, gbRightMiddle };

    explicit TControlResizer(QWidget* Parent = nullptr);
    ~TControlResizer() override;

    int MinWidth = 8, MinHeight = 8;
    int LineSize = 2;  // nested outline rectangles drawn while dragging
    bool Movable = true, Resizable = true;
    TControlResizerEvent OnMoving, OnMoved, OnResizing, OnResized;

    int BoxSize() const { return FBoxSize; }
    void SetBoxSize(int Value);
    TColor BoxColor() const { return FBoxColor; }
    void SetBoxColor(TColor Value);
    QWidget* TargetControl() const { return FTarget; }
    // Fits the resizer around C (BoxSize on every side), in C's parent, in front; nil detaches it.
    void SetTargetControl(QWidget* C);
    // Sets the bounds and places the grab boxes.
    void SetBounds(const QRect& Bounds);

    // The grab box widgets (made on first show; nil before) and whether they show.
    QWidget* GrabBox(TGrabBox Box) const;
    bool BoxesShown() const { return FBoxesShown; }
    // The outline's bounds while a drag runs.
    QRect PendingBounds() const { return FPending; }
    bool Moving() const { return FMoving; }
    bool Resizing() const { return FResizing; }

    // Where each box goes for a resizer with these bounds and box size.
    static std::array<QRect, 8> BoxPlaces(const QRect& Bounds, int BoxSize);
    // The bounds a drag of Box by (Dx, Dy) gives from Bounds (before the minimum size).
    static QRect DraggedBounds(TGrabBox Box, const QRect& Bounds, int Dx, int Dy);

protected:
    virtual void Resized(QRect& OldBounds, QRect& NewBounds);
    virtual void Moved(QRect& OldBounds, QRect& NewBounds);

    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    friend class TResizerGrabBox;
    friend class TResizerOutline;
    void BoxPress(TGrabBox Box, QMouseEvent* Event);
    void BoxMove(TGrabBox Box, QMouseEvent* Event);
    void BoxRelease(TGrabBox Box, QMouseEvent* Event);
    QRect ResizedBounds(TGrabBox Box, QPoint Mouse) const;
    void ShowBoxes();
    void HideBoxes();
    void PlaceBoxes();
    void StartOutline();
    void DrawOutline();
    void EndOutline();
    void ApplyToTarget();

    int FBoxSize = 5;
    TColor FBoxColor = clBlack;
    QPointer<QWidget> FTarget;
    // Siblings of the resizer: its parent may delete them first.
    std::array<QPointer<TResizerGrabBox>, 8> FBoxes{};
    bool FBoxesShown = false;
    bool FMoving = false, FResizing = false, FBusy = false;
    QRect FPending;
    QPoint FPress;
    struct TLimits {
        int XFrom, XTo, YFrom, YTo;
    } FLimits{};  // of the mouse on the pressed box
    QPointer<TResizerOutline> FOutline;
};

}  // namespace brs
