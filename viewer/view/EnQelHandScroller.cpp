// The pan tool.
#include "viewer/view/EnQelHandScroller.h"

namespace brs {

THandScrollMouseHandler::THandScrollMouseHandler(TImageScrollBox* ScrollBox) : TMouseHandler(ScrollBox)
{
    ScrollBox->viewport()->setCursor(CursorOf(crDefault));
}

void THandScrollMouseHandler::MouseDown(TMouseButton Button, TShiftState, int X, int Y)
{
    if (Button != mbLeft)
        return;
    FPressed = true;
    FSavedCursor = ScreenCursor();
    SetScreenCursor(crHandClosed);
    FStartX = X, FStartY = Y;
}

void THandScrollMouseHandler::MouseMove(TShiftState, int X, int Y)
{
    if (!FPressed)
        return;
    // A position that would go below 0 stays as it was.
    if (const int p = FScrollBox->HorzPosition() + FStartX - X; p >= 0)
        FScrollBox->SetHorzPosition(p);
    if (const int p = FScrollBox->VertPosition() + FStartY - Y; p >= 0)
        FScrollBox->SetVertPosition(p);
}

void THandScrollMouseHandler::MouseUp(TMouseButton Button, TShiftState, int, int)
{
    if (Button != mbLeft)
        return;
    FPressed = false;
    SetScreenCursor(FSavedCursor);
}

}  // namespace brs
