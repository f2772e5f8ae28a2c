// TColorSwatch: a filled rectangle with a thin frame that shows one colour (system colours as the desktop
// resolves them now) and reports the mouse button released over it, for the colour editors' swatches.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QFrame>

namespace brs::editors {

class TColorSwatch : public QFrame {
    Q_OBJECT

public:
    explicit TColorSwatch(QWidget* Parent = nullptr);

    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

signals:
    // A button released over the swatch (a release outside it is no click).
    void MouseUp(Qt::MouseButton Button);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TColor FColor = clWhite;
};

}  // namespace brs::editors
