/*
 * Draws rotated text, wraps lines to a pixel width and makes icons from bitmaps. Angles are kept
 * in two separate process-wide stores, each behind its own mutex: one slot for the current painter
 * and a list keyed by object handle. TextOut looks up the painter slot and hands the angle to
 * TextRotatedOut; it does not consult the object list.
 */
#include "omPublic_canvas.h"

#include "PublicLock.h"

#include <QPixmap>
#include <mutex>
#include <utility>
#include <vector>

namespace brs {

namespace {

// The one active rotation of SetAngle: the painter it is for and its angle.
struct TActiveAngle {
    std::mutex Lock;
    // Compared by address and not dereferenced. ResetAngle should run before the painter is
    // destroyed, or a later painter at the same address would take over the angle.
    const QPainter* Canvas = nullptr;
    int Angle = 0;
};

TActiveAngle& Rotation()
{
    static TActiveAngle rotation;
    return rotation;
}

// The angles of canvas objects, by the objects' handles (a handle outlives its object and names no other).
struct TObjectAngles {
    std::mutex Lock;
    // Read and changed with Lock held; Prune does not take the lock itself, so its caller must.
    std::vector<std::pair<TObjectHandle, int>> Angles;
    // Drops the angles of objects that are gone.
    void Prune()
    {
        std::erase_if(Angles, [](const auto& a) { return ResolveHandle(a.first) == nullptr; });
    }
};

TObjectAngles& ObjectAngles()
{
    static TObjectAngles angles;
    return angles;
}

}  // namespace

void TextRotatedOut(QPainter& Canvas, int X, int Y, int Angle, const QString& Text)
{
    Canvas.save();
    // Moving the origin first makes (X, Y) the pivot of the rotation.
    Canvas.translate(X, Y);
    // Angle counts tenths of a degree counter-clockwise, while QPainter turns clockwise for
    // positive values: 900 becomes -90 and the text runs upward.
    Canvas.rotate(-Angle / 10.0);
    // drawText places the baseline, so the ascent is added to make (X, Y) the top left corner of
    // the text.
    Canvas.drawText(QPointF(0, Canvas.fontMetrics().ascent()), Text);
    Canvas.restore();
}

void TextOut(QPainter& Canvas, int X, int Y, const QString& Text)
{
    TextRotatedOut(Canvas, X, Y, ActiveAngle(Canvas), Text);
}

void SetAngle(QPainter& Canvas, int Angle)
{
    std::lock_guard guard(Rotation().Lock);
    // There is one slot, so setting an angle for a second painter drops the first one's.
    Rotation().Canvas = &Canvas;
    Rotation().Angle = Angle;
}

void ResetAngle(QPainter& Canvas)
{
    std::lock_guard guard(Rotation().Lock);
    // Resetting a painter that does not hold the slot leaves the current holder's angle alone.
    if (Rotation().Canvas == &Canvas) {
        Rotation().Canvas = nullptr;
        Rotation().Angle = 0;
    }
}

int ActiveAngle(const QPainter& Canvas)
{
    std::lock_guard guard(Rotation().Lock);
    return Rotation().Canvas == &Canvas ? Rotation().Angle : 0;
}

void SetAngle(const TPersistent& CanvasObject, int Angle)
{
    TObjectAngles& angles = ObjectAngles();
    std::lock_guard guard(angles.Lock);
    // Pruning on each call keeps the list from growing with entries of destroyed objects.
    angles.Prune();
    const TObjectHandle handle = HandleOf(&CanvasObject);
    for (auto& a : angles.Angles)
        if (a.first == handle) {
            a.second = Angle;
            return;
        }
    angles.Angles.emplace_back(handle, Angle);
}

void ResetAngle(const TPersistent& CanvasObject)
{
    TObjectAngles& angles = ObjectAngles();
    std::lock_guard guard(angles.Lock);
    const TObjectHandle handle = HandleOf(&CanvasObject);
    std::erase_if(angles.Angles, [&](const auto& a) { return a.first == handle || ResolveHandle(a.first) == nullptr; });
}

int ActiveAngle(const TPersistent& CanvasObject)
{
    TObjectAngles& angles = ObjectAngles();
    std::lock_guard guard(angles.Lock);
    const TObjectHandle handle = HandleOf(&CanvasObject);
    for (const auto& a : angles.Angles)
        if (a.first == handle) return a.second;
    return 0;
}

void WrapText(const QFontMetrics& Metrics, int Width, TStrings& Lines)
{
    if (Width < Metrics.horizontalAdvance(QStringLiteral("X")))
        return;
    const auto fits = [&](const QString& text) { return Metrics.horizontalAdvance(text) <= Width; };
    // Every split leaves a rest shorter than its line, so the walk ends.
    for (int i = 0; i < Lines.Count(); ++i) {
        // A copy, because the entry is overwritten below while its words are still in use.
        const QString line = Lines[i];
        if (fits(line))
            continue;
        const QStringList words = line.split(QLatin1Char(' '));
        if (words.size() < 2)
            continue;  // one word wider than the line keeps its own line
        QString part = words[0];
        int k = 1;
        // The last word is held back for the rest, since the whole line is already known to be too
        // wide. Where two words fit, "aa bb cc" becomes "aa bb" and "cc". The first word is taken
        // even if it is too wide alone.
        for (; k < words.size() - 1 && fits(part + words[k]); ++k)
            part += QLatin1Char(' ') + words[k];
        Lines.Put(i, part);
        // The rest becomes the next entry, so the following loop step measures it and splits it
        // again if needed.
        Lines.Insert(i + 1, words.mid(k).join(QLatin1Char(' ')));
    }
}

void WrapText(QPainter& Canvas, const QRect& Rect, TStrings& Lines)
{
    WrapText(Canvas.fontMetrics(), Rect.width(), Lines);
}

QIcon BitmapToIcon(const QImage& Bitmap)
{
    // The bottom left pixel names the transparent colour. A null image has no pixels to read, so
    // black stands in, and the icon comes out fully transparent.
    const QRgb transparent = Bitmap.isNull() ? qRgb(0, 0, 0) : Bitmap.pixel(0, Bitmap.height() - 1);
    return BitmapToIcon(Bitmap, transparent);
}

QIcon BitmapToIcon(const QImage& Bitmap, QRgb TransparentColor)
{
    std::lock_guard guard(PublicLock());
    QImage icon(SystemIconSize, SystemIconSize, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    if (!Bitmap.isNull()) {
        // Stretched without smoothing, so the transparent colour stays exact.
        const QImage stretched = Bitmap.convertToFormat(QImage::Format_RGB32)
                                     .scaled(SystemIconSize, SystemIconSize, Qt::IgnoreAspectRatio,
                                             Qt::FastTransformation);
        // Alpha is masked off on both sides so that the comparison depends on the colour alone.
        const QRgb key = TransparentColor & RGB_MASK;
        for (int y = 0; y < SystemIconSize; ++y)
            for (int x = 0; x < SystemIconSize; ++x) {
                const QRgb c = stretched.pixel(x, y) & RGB_MASK;
                icon.setPixel(x, y, c == key ? 0 : (c | 0xFF000000));
            }
    }
    return QIcon(QPixmap::fromImage(icon));
}

}  // namespace brs
