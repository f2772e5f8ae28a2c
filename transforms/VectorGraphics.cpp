// Vector shapes: corners, handles, growth and drawing on a QPainter canvas.
#include "VectorGraphics.h"

#include <QPainter>

#include <functional>

namespace brs {

// Draws rectangles and rounded rectangles given by two corners, and puts square handles on the
// corners that can be hit-tested. TVectorGraphicsList calls Draw on its shapes; Draw grows the
// corners and passes them to DrawPlatformRect, which turns a rectangle without its right and
// bottom edges into what Qt expects. Pen, brush and composition mode live in the canvas, so what
// one call sets stays for the next.
Qt::PenStyle QtPenStyle(TPenStyle Style)
{
    // Inside-frame and user styles draw solid (a user style has no dash pattern here); alternate as dots.
    static constexpr Qt::PenStyle Styles[] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                              Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen,
                                              Qt::SolidLine,   Qt::SolidLine,      Qt::DotLine};
    // Styles follows the order of TPenStyle, so a new style needs its entry at the same position;
    // a value out of range draws solid.
    const int i = int(Style);
    return i >= 0 && i < int(std::size(Styles)) ? Styles[i] : Qt::SolidLine;
}

QColor QtColor(TColor Color)
{
    // Red is the lowest byte: 0x00112233 gives red 0x33, green 0x22 and blue 0x11.
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

namespace {

// Draws the platform rectangle (Left, Top) - (Right, Bottom), right and bottom edges excluded, through
// Shape (a Qt rectangle whose one-pixel stroke adds the pen's pixel); one pixel wide or high it is filled
// with the pen colour (the brush's without a pen), and nothing is drawn when it is empty.
void DrawPlatformRect(QPainter& Canvas, QPoint First, QPoint Second, const std::function<void(const QRect&)>& Shape)
{
    // Sorted, so the two corners may come in any order.
    const int l = std::min(First.x(), Second.x()), r = std::max(First.x(), Second.x());
    const int t = std::min(First.y(), Second.y()), b = std::max(First.y(), Second.y());
    if (r - l < 1 || b - t < 1)
        return;
    if (r - l == 1 || b - t == 1) {
        const bool pen = Canvas.pen().style() != Qt::NoPen;
        Canvas.fillRect(QRect(l, t, r - l, b - t), pen ? QBrush(Canvas.pen().color()) : Canvas.brush());
        return;
    }
    // For corners (0, 0) and (10, 10) the platform covers pixels 0 to 9; a Qt rectangle of width 9
    // covers the same once its stroke adds a pixel.
    Shape(QRect(l, t, r - l - 1, b - t - 1));
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

}  // namespace

// ---- TLineHandler -----------------------------------------------------------------------------------

void TLineHandler::DrawHandle(QPainter& Canvas, QPoint Point, TColor PenColor, TColor BrushColor, int HalfSize)
{
    Canvas.setPen(QPen(QtColor(PenColor), 1, Qt::SolidLine));
    Canvas.setBrush(QtColor(BrushColor));
    const QPoint s(HalfSize, HalfSize);
    // HalfSize 3 covers x - 3 to x + 2, the same pixels that InHandle accepts.
    DrawPlatformRect(Canvas, Point - s, Point + s, [&](const QRect& r) { Canvas.drawRect(r); });
}

bool TLineHandler::InHandle(QPoint Point, int x, int y, int HalfSize)
{
    return x >= Point.x() - HalfSize && x < Point.x() + HalfSize && y >= Point.y() - HalfSize &&
           y < Point.y() + HalfSize;
}

// ---- Shapes -------------------------------------------------------------------------------------------

TVectorGraphicsNode::TVectorGraphicsNode(TColor PenColor, TPenStyle PenStyle, int PenWidth, QPoint TopLeft,
                                         QPoint BottomRight)
    : PenColor(PenColor), PenStyle(PenStyle), PenWidth(PenWidth), TopLeft(TopLeft), BottomRight(BottomRight)
{
}

void TBoundingRectangle::Offset(QPoint Delta)
{
    TopLeft = FHandler.OffsetPoint(TopLeft, Delta);
    BottomRight = FHandler.OffsetPoint(BottomRight, Delta);
}

std::array<QPoint, 4> TBoundingRectangle::Corners() const
{
    // HandleAt numbers the corners by this order, so changing it changes the handle numbers
    // callers get.
    return {TopLeft, BottomRight, QPoint(TopLeft.x(), BottomRight.y()), QPoint(BottomRight.x(), TopLeft.y())};
}

void TBoundingRectangle::DrawHandles(QPainter& Canvas, TColor PenColor, TColor BrushColor, int HalfSize) const
{
    for (const QPoint& corner : Corners())
        FHandler.DrawHandle(Canvas, corner, PenColor, BrushColor, HalfSize);
}

int TBoundingRectangle::HandleAt(int x, int y, int HalfSize) const
{
    const auto corners = Corners();
    // Where handles overlap on a small shape, the lower number wins.
    for (size_t i = 0; i < corners.size(); ++i)
        if (FHandler.InHandle(corners[i], x, y, HalfSize))
            return int(i) + 1;
    return 0;
}

// With Steps 2 and PenWidth 3, corners (10, 10) and (50, 40) become (4, 4) and (56, 46). The signs
// make it grow outwards even when TopLeft lies to the right of or below BottomRight.
void TBoundingRectangle::GrownCorners(int Steps, QPoint& First, QPoint& Second) const
{
    const int k = Steps * PenWidth;
    const QPoint grow(k * Sign(BottomRight.x() - TopLeft.x()), k * Sign(BottomRight.y() - TopLeft.y()));
    First = TopLeft - grow;
    Second = BottomRight + grow;
}

void TRectangleNode::Draw(QPainter& Canvas, int Steps) const
{
    QPoint first, second;
    GrownCorners(Steps, first, second);
    DrawPlatformRect(Canvas, first, second, [&](const QRect& r) { Canvas.drawRect(r); });
}

void TRoundRectangleNode::Draw(QPainter& Canvas, int Steps) const
{
    QPoint first, second;
    GrownCorners(Steps, first, second);
    DrawPlatformRect(Canvas, first, second, [&](const QRect& r) {
        // Qt takes radii, so the ellipse size is halved: CornerSize 50 gives 25. Qt::AbsoluteSize
        // keeps them in drawing units, not a percentage of the rectangle.
        Canvas.drawRoundedRect(r, CornerSize / 2.0, CornerSize / 2.0, Qt::AbsoluteSize);
    });
}

// ---- TVectorGraphicsList -------------------------------------------------------------------------------

void TVectorGraphicsList::DrawOutlines(QPainter& Canvas) const
{
    // Source mode replaces what lies below, alpha included, instead of blending; it remains set on
    // the canvas afterwards.
    Canvas.setCompositionMode(QPainter::CompositionMode_Source);
    for (const TVectorGraphicsNode* shape : *this) {
        Canvas.setPen(QPen(QtColor(shape->PenColor), shape->PenWidth, QtPenStyle(shape->PenStyle)));
        Canvas.setBrush(Qt::NoBrush);
        shape->Draw(Canvas, 0);
    }
}

// Sets no pen or brush, so the caller must do so first; after DrawOutlines the canvas would still
// have the last shape's pen and no brush.
void TVectorGraphicsList::DrawGrown(QPainter& Canvas, int Steps) const
{
    for (const TVectorGraphicsNode* shape : *this)
        shape->Draw(Canvas, Steps);
}

}  // namespace brs
