/*
 * Paints one stored colour inside a frame and turns mouse releases into a signal.
 */
#include "ColorSwatch.h"

#include "foundation/helpers/omPublic_Color.h"

#include <QMouseEvent>
#include <QPainter>

namespace brs::editors {

TColorSwatch::TColorSwatch(QWidget* Parent) : QFrame(Parent)
{
    setFrameShape(QFrame::Box);
    setMinimumSize(24, 24);
}

void TColorSwatch::SetColor(TColor Value)
{
    if (FColor == Value) return;
    FColor = Value;
    update();
}

void TColorSwatch::paintEvent(QPaintEvent* Event)
{
    // Resolved at each paint, while FColor keeps the system value.
    const TColor c = ColorFromSysColor(FColor);
    QPainter painter(this);
    painter.fillRect(contentsRect(), QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
    // Ends this painter before QFrame opens its own on the same widget.
    painter.end();
    QFrame::paintEvent(Event);
}

void TColorSwatch::mouseReleaseEvent(QMouseEvent* Event)
{
    QFrame::mouseReleaseEvent(Event);
    // Qt sends the release to the widget that took the press, even when the pointer has left it.
    if (rect().contains(Event->position().toPoint()))
        emit MouseUp(Event->button());
}

}  // namespace brs::editors
