// Canvas helpers of the helper unit, over QPainter: text turned by an angle (at once, or for every TextOut
// between SetAngle and ResetAngle), word-wrapping of text lines to a rectangle's width, and icons made from
// bitmaps. Angles are in tenths of a degree, counter-clockwise. No widgets needed.
#pragma once

#include "foundation/objects/Classes.h"

#include <QIcon>
#include <QImage>
#include <QPainter>

namespace brs {

// The system's icon size in pixels.
inline constexpr int SystemIconSize = 32;

// Draws the text with its cell's top-left corner at (X, Y) in the painter's font, turned by the angle set
// with SetAngle for this painter (none otherwise).
void TextOut(QPainter& Canvas, int X, int Y, const QString& Text);
// Draws the text with its cell's top-left at (X, Y), turned by the angle about that point; the painter's
// font and state are the same afterwards.
void TextRotatedOut(QPainter& Canvas, int X, int Y, int Angle, const QString& Text);
// Turns the text of every TextOut on the painter until ResetAngle. One rotation is active at a time: a
// second SetAngle replaces the first.
void SetAngle(QPainter& Canvas, int Angle);
void ResetAngle(QPainter& Canvas);
// The angle TextOut uses on the painter now (0 without SetAngle).
int ActiveAngle(const QPainter& Canvas);
// The same for a canvas object whose painters come and go (a script's canvas): each object keeps its own
// angle until ResetAngle, and every text call on it reads ActiveAngle. An object that is destroyed takes its
// angle with it: a new object at the same address starts at 0.
void SetAngle(const TPersistent& CanvasObject, int Angle);
void ResetAngle(const TPersistent& CanvasObject);
int ActiveAngle(const TPersistent& CanvasObject);

// Wraps the lines in place to the width, measuring with the font's metrics: nothing happens when the width
// is less than that of "X"; a line wider than the width is split into its blank-separated words and becomes
// the words that fit (at least one) while the rest follows as a new line, wrapped in turn. The text is kept
// as written (commas, quotes, runs of blanks) but for the blank at each break. A single word wider than the
// width keeps a line of its own, and the lines after it are wrapped as well.
void WrapText(const QFontMetrics& Metrics, int Width, TStrings& Lines);
// The same with the painter's font and the rectangle's width.
void WrapText(QPainter& Canvas, const QRect& Rect, TStrings& Lines);

// An icon of the system icon size from the bitmap stretched to it: pixels of the transparent colour are
// transparent. Without a colour, the bitmap's bottom-left pixel is the transparent colour.
QIcon BitmapToIcon(const QImage& Bitmap);
QIcon BitmapToIcon(const QImage& Bitmap, QRgb TransparentColor);

}  // namespace brs
