// Internal to the image view: the inner image control, whose coordinates are displayed-picture pixels, and
// the overlay over the client area on which the mouse tool draws.
#pragma once

#ifndef BRS_INSIDE_VIEWER
#error "a header private to the viewer library: include its public headers instead"
#endif

#include "viewer/view/EnImgScr.h"

#include <QWidget>

namespace brs {

// Child of the box's viewport, of the displayed picture's size; paints the exposed part of DisplayedGraphic
// and hands its mouse events to the box's routing.
class TImageControl : public QWidget {
public:
    explicit TImageControl(TImageScrollBox* Box);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    TImageScrollBox* FBox;
};

// Over the whole client area, above the picture, transparent for the mouse: paints the tool's overlay.
class TOverlayControl : public QWidget {
public:
    explicit TOverlayControl(TImageScrollBox* Box);

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TImageScrollBox* FBox;
};

}  // namespace brs
