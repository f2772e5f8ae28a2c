// Vector shapes given by two corner points (rectangles and rounded rectangles) with a pen, their handles,
// growth by steps, and a list that draws them; the soft masks of feathering and drop shadows use them.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QList>
#include <QColor>
#include <QPoint>
#include <Qt>

#include <array>

class QPainter;

namespace brs {

// The platform's pen styles; QtPenStyle gives the Qt pen for each.
BRS_ENUM(TPenStyle, psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame, psUserStyle,
         psAlternate)
Qt::PenStyle QtPenStyle(TPenStyle Style);
// A colour $00BBGGRR as a Qt colour.
QColor QtColor(TColor Color);

// Point operations of the shapes: moving, drawing and hit-testing a square handle of half size s.
class TLineHandler {
public:
    static QPoint OffsetPoint(QPoint Point, QPoint Delta) { return Point + Delta; }
    // Solid pen of width 1 in PenColor, brush in BrushColor, rectangle (x - s, y - s, x + s, y + s).
    static void DrawHandle(QPainter& Canvas, QPoint Point, TColor PenColor, TColor BrushColor, int HalfSize);
    // Whether (x, y) lies in the handle square, its right and bottom edges excluded.
    static bool InHandle(QPoint Point, int x, int y, int HalfSize);
};

class TVectorGraphicsNode {
public:
    TVectorGraphicsNode(TColor PenColor, TPenStyle PenStyle, int PenWidth, QPoint TopLeft, QPoint BottomRight);
    virtual ~TVectorGraphicsNode() = default;

    // Steps 0 draws the shape itself, n > 0 grown by n x PenWidth on every side; with the canvas's own pen
    // and brush.
    virtual void Draw(QPainter& Canvas, int Steps) const = 0;
    virtual void Offset(QPoint Delta) = 0;
    virtual void DrawHandles(QPainter& Canvas, TColor PenColor, TColor BrushColor, int HalfSize) const = 0;
    // 1..4 for the first corner (TopLeft, BottomRight, bottom-left, top-right) whose handle holds (x, y);
    // 0 when none does.
    virtual int HandleAt(int x, int y, int HalfSize) const = 0;

    TColor PenColor;
    TPenStyle PenStyle;
    int PenWidth;
    QPoint TopLeft, BottomRight;

protected:
    TLineHandler FHandler;
};

// A shape bounded by its two corners: the corner operations.
class TBoundingRectangle : public TVectorGraphicsNode {
public:
    using TVectorGraphicsNode::TVectorGraphicsNode;
    void Offset(QPoint Delta) override;
    void DrawHandles(QPainter& Canvas, TColor PenColor, TColor BrushColor, int HalfSize) const override;
    int HandleAt(int x, int y, int HalfSize) const override;

protected:
    // The corners grown by Steps x PenWidth away from each other on each axis (unchanged on an axis where
    // they coincide).
    void GrownCorners(int Steps, QPoint& First, QPoint& Second) const;

private:
    std::array<QPoint, 4> Corners() const;
};

class TRectangleNode : public TBoundingRectangle {
public:
    using TBoundingRectangle::TBoundingRectangle;
    void Draw(QPainter& Canvas, int Steps) const override;
};

// CornerSize is the width and height of the corner ellipse; it does not grow with the steps.
class TRoundRectangleNode : public TBoundingRectangle {
public:
    using TBoundingRectangle::TBoundingRectangle;
    void Draw(QPainter& Canvas, int Steps) const override;
    int CornerSize = 50;
};

// Shapes the list refers to but does not own.
class TVectorGraphicsList : public QList<TVectorGraphicsNode*> {
public:
    // For each shape in order: its pen (colour, style, width), no brush, drawn as itself.
    void DrawOutlines(QPainter& Canvas) const;
    // For each shape in order: grown by Steps with the canvas's current pen and brush.
    void DrawGrown(QPainter& Canvas, int Steps) const;
    int SelectedIndex = -1;
};

}  // namespace brs
