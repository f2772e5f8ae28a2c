// What the image view's tests share: a shown 400 x 300 box in a window of its own, generated pictures, and
// mouse events sent straight to a control.
#pragma once

#include "viewer/view/EnImgScr.h"

#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>

namespace brs::testing {

// A picture of the format whose every pixel differs from its neighbours (colours, or indices of palette
// formats).
inline std::unique_ptr<TDibGraphic> MakePicture(int w, int h, TImageFormat f = ifTrueColor)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, f, nullptr, 96, 96);
    const int entries = f == ifBlackWhite ? 2 : f == ifTrueColor ? 0 : 256;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u;
            if (entries)
                g->SetPaletteIndex(x, y, int((v >> 7) % entries));
            else
                g->SetRGB(x, y, TRgb::FromInteger((v >> 3) & 0xFFFFFF));
        }
    return g;
}

// Sends one mouse event to Target at Pos (its own coordinates); Buttons are the buttons held after it.
inline void SendMouse(QWidget* Target, QEvent::Type Type, QPoint Pos, Qt::MouseButton Button,
                      Qt::MouseButtons Buttons, Qt::KeyboardModifiers Keys = Qt::NoModifier)
{
    QMouseEvent event(Type, QPointF(Pos), QPointF(Target->mapToGlobal(Pos)), Button, Buttons, Keys);
    QApplication::sendEvent(Target, &event);
}

// A press at From, moves through the points of Path and the release at the last one, all with Button.
inline void Drag(QWidget* Target, QPoint From, std::initializer_list<QPoint> Path, Qt::MouseButton Button = Qt::LeftButton)
{
    SendMouse(Target, QEvent::MouseButtonPress, From, Button, Button);
    QPoint last = From;
    for (QPoint p : Path)
        SendMouse(Target, QEvent::MouseMove, last = p, Qt::NoButton, Button);
    SendMouse(Target, QEvent::MouseButtonRelease, last, Button, Qt::NoButton);
}

class ImageViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        box = new TImageScrollBox(window.get());
        box->setGeometry(0, 0, 400, 300);
        window->show();
    }
    // The picture shown as the viewer frames show theirs: assigned to Graphic, then redrawn.
    void Show(const TDibGraphic& Picture)
    {
        box->Graphic()->Assign(const_cast<TDibGraphic*>(&Picture));
        box->Redraw(true);
    }
    std::unique_ptr<QWidget> window;
    TImageScrollBox* box = nullptr;
};

}  // namespace brs::testing
