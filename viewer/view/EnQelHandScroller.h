// The viewer's pan tool: drags the picture with the left button, whether or not a scroll bar shows.
#pragma once

#include "viewer/view/EnImgScr.h"

namespace brs {

class THandScrollMouseHandler : public TMouseHandler {
public:
    explicit THandScrollMouseHandler(TImageScrollBox* ScrollBox);
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;

private:
    bool FPressed = false;
    TCursor FSavedCursor = crDefault;
    int FStartX = 0, FStartY = 0;
};

}  // namespace brs
