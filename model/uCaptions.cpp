/*
 * Lays out text captions and paints them into images, with optional scaling, wrapping, border,
 * outline, rotation and blending. TImageCaptions passes an image to AddCaption of each item in
 * turn, and AddCaption hands DrawOn a true-colour surface. DrawOn gets its lines from LayoutLines
 * and its lengths from the scaling methods of TPositionedObject, paints at three times the size,
 * shrinks the result and copies back the pixels that changed. New objects take their reference
 * height from one shared value, so it must be set before they are created. TImageCaptionModel owns
 * a caption list together with three fonts.
 */
#include "uCaptions.h"

#include "uWallSched_Files.h"
#include "uWallSched_Watermarks.h"

#include "transforms/HistogramLibrary.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/helpers/omPublic_canvas.h"
#include "setup/uPublic.h"
#include "imaging/transforms/EnTransf.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace brs {

namespace {

// Read and written with relaxed order, which is enough because the number guards no other data.
std::atomic<int> ScreenHeight{768};

// The colour rotations fill uncovered corners with; it never reaches the image.
constexpr TColor RotationFill = TColor(0xFF00FF);
// The same colour in the pixel type, for the comparison in DrawOn. Red and blue are equal in it,
// so the two constants agree whichever of them comes first in memory.
constexpr TRgb RotationFillRgb = MakeRgb(0xFF, 0x00, 0xFF);

// Saturates where a plain cast would wrap: 3000000000 becomes 2147483647. DrawOn relies on this to
// notice a box that no longer has its size.
int ClampToInt(int64_t Value)
{
    return int(std::clamp<int64_t>(Value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Rounded halves to even, kept within the integer range (a damaged file may ask for anything).
int RoundToInt(double Value)
{
    // A NaN would pass through the clamp, and converting it to int is undefined, so it is caught
    // first. Infinities end at the integer limits.
    if (std::isnan(Value)) return 0;
    return int(RoundHalfEven(std::clamp(Value, double(std::numeric_limits<int>::min()),
                                        double(std::numeric_limits<int>::max()))));
}

// System colours are resolved first, because the component getters read plain red, green and blue
// bytes.
QColor ToQColor(TColor Color)
{
    const TColor c = ColorFromSysColor(Color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// The text without leading and trailing blanks and control characters.
QString TrimText(const QString& Text)
{
    // The two ends close in on a half-open range; for text of blanks alone they meet and the
    // result is empty.
    qsizetype first = 0, last = Text.size();
    while (first < last && Text[first].unicode() <= 32) ++first;
    while (last > first && Text[last - 1].unicode() <= 32) --last;
    return Text.mid(first, last - first);
}

// A black true-colour bitmap of Rect's size holding the part of Source that Rect covers.
void CopyArea(const TDibGraphic& Source, const TGeometryRect& Rect, TDibGraphic& Dest)
{
    // The part of Rect outside Source stays black. With Left -10 and Right 50 on a source 200
    // wide, source columns 0 to 49 land in destination columns 10 to 59.
    const int w = Rect.Right - Rect.Left, h = Rect.Bottom - Rect.Top;
    Dest.NewImage(w, h, ifTrueColor, nullptr, 0, 0);
    const int x0 = std::max(Rect.Left, 0), x1 = std::min(Rect.Right, Source.Width());
    const int y0 = std::max(Rect.Top, 0), y1 = std::min(Rect.Bottom, Source.Height());
    // Without an overlap in x the copy below would have a negative length and pointers outside the
    // row. The y range needs no such test, since its loop then does not run.
    if (x0 >= x1) return;
    for (int y = y0; y < y1; ++y)
        std::copy_n(Source.ScanLine(y) + 3 * int64_t(x0), 3 * int64_t(x1 - x0),
                    Dest.ScanLine(y - Rect.Top) + 3 * int64_t(x0 - Rect.Left));
}

}  // namespace

int PositionedScreenHeight() { return ScreenHeight.load(std::memory_order_relaxed); }

// Reaches only objects constructed afterwards; existing ones keep the RelativityHeight they
// copied.
void SetPositionedScreenHeight(int Height) { ScreenHeight.store(Height, std::memory_order_relaxed); }

// Sizes a private copy, so the caption's own font keeps its size. The const_cast is there because
// Assign takes a pointer to a non-const font.
QFont CaptionQFont(const TFont& Font, int Size)
{
    TFont sized;
    sized.Assign(const_cast<TFont*>(&Font));
    // Sizes past this are only good for a pixel limit error, which the box size check gives.
    sized.SetSize(std::clamp(Size, 1, 20000));
    return sized.ToQFont();
}

// ---- TPositionedObject ----------------------------------------------------------------------------------

BRS_PUBLISHED(TPositionedObject,
    prop("CaptionOffsetX", &Self::CaptionOffsetX).Default(10),
    prop("CaptionOffsetY", &Self::CaptionOffsetY).Default(10),
    prop("CaptionsPosition", &Self::CaptionsPosition).Default(olUpperRight),
    prop("RelativeSizes", &Self::RelativeSizes).Default(false),
    prop("RelativityHeight", &Self::RelativityHeight),
    prop("RelativityWidth", &Self::RelativityWidth).Default(0),
    prop("Rotation", &Self::Rotation),
    prop("Watermarked", &Self::Watermarked).Default(false),
    prop("Enabled", &Self::Enabled).Default(true))

TPositionedObject::TPositionedObject(TCollection* Collection)
    : TXOMObject(Collection), RelativityHeight(PositionedScreenHeight())
{
}

// Scales by the canvas width over a reference: RelativityWidth for a landscape canvas if it is
// set, otherwise RelativityHeight. On 1920 x 1080 with a height of 768 and no width, 10 becomes
// 19200 / 768 = 25. Vertical offsets, border and spacing go through here too, so gaps to the sides
// and to the top scale alike.
int TPositionedObject::ScaleOffset(QSize Canvas, int N) const
{
    if (!RelativeSizes || N == 0) return N;
    const bool landscape = Canvas.width() > Canvas.height();
    const int r = landscape && RelativityWidth != 0 ? RelativityWidth : RelativityHeight;
    if (r <= 0) return N;
    // MulDiv: halves away from zero.
    const int64_t num = int64_t(N) * Canvas.width();
    // Adding r to twice the value before dividing by 2r rounds to nearest: 1152 / 768 = 1.5 gives
    // (2304 + 768) / 1536 = 2. The sign is put back afterwards, so -1.5 gives -2.
    const int64_t q = (2 * (num < 0 ? -num : num) + r) / (2 * int64_t(r));
    return ClampToInt(num < 0 ? -q : q);
}

// The counterpart for heights: a portrait canvas is measured against RelativityWidth if that is
// set. The half added before rounding lifts a positive fraction to the next whole number: 1080 /
// 768 * 10 = 14.0625 becomes 14.5625, then 15.
int TPositionedObject::ScaleVertical(QSize Canvas, int N) const
{
    if (!RelativeSizes || N == 0) return N;
    const bool landscape = Canvas.width() > Canvas.height();
    const int r = landscape ? RelativityHeight : RelativityWidth != 0 ? RelativityWidth : RelativityHeight;
    if (r <= 0) return N;
    return RoundToInt(double(Canvas.height()) / r * N + 0.5);
}

// Scales by the mean of both sides, so a font size depends less on the canvas shape. For 1920 x
// 1080 against a height of 768 with no width, the means are 1500 and 768; size 20 gives 39.0625,
// plus 0.5, rounded to 40. A reference that is not positive leaves N as it is.
int TPositionedObject::ScaleAverage(QSize Canvas, int N) const
{
    if (!RelativeSizes || N == 0) return N;
    const int64_t w = RelativityWidth != 0 ? RelativityWidth : RelativityHeight;
    // MulDiv (a, 1, 2): halves away from zero.
    const auto half = [](int64_t a) { return a >= 0 ? (a + 1) / 2 : -((-a + 1) / 2); };
    const int64_t m = half(int64_t(Canvas.width()) + Canvas.height());
    const int64_t b = half(int64_t(RelativityHeight) + w);
    if (RelativityHeight <= 0 || w <= 0 || b <= 0) return N;
    return RoundToInt(double(m) / double(b) * N + 0.5);
}

// Offsets count inwards from the edge the position names, and to the right or down from the
// centre. A 200 x 50 box with offsets of 10 on a 1000 x 600 canvas starts at 790, 540 for the
// lower right and at 410, 10 for the upper centre. The sums are made in 64 bits and clamped only
// at the end.
TGeometryRect TPositionedObject::PlaceRect(QSize Canvas, int Width, int Height) const
{
    const int64_t W = Canvas.width(), H = Canvas.height();
    const int64_t sx = ScaleOffset(Canvas, CaptionOffsetX), sy = ScaleOffset(Canvas, CaptionOffsetY);
    const int64_t centred = (W - Width) / 2 + sx;
    int64_t left = sx, top = sy;
    switch (CaptionsPosition) {
    case olUpperLeft: break;
    case olLowerLeft: top = H - sy - Height; break;
    case olUpperRight: left = W - sx - Width; break;
    case olLowerRight: left = W - sx - Width; top = H - sy - Height; break;
    case olCentered: left = centred; top = (H - Height) / 2 + sy; break;
    case olUpperCentered: left = centred; break;
    case olLowerCentered: left = centred; top = H - sy - Height; break;
    }
    return {ClampToInt(left), ClampToInt(top), ClampToInt(left + Width), ClampToInt(top + Height)};
}

// An infinite or NaN angle counts as no rotation, so the rotation code does not see one.
double TPositionedObject::EffectiveRotation() const { return std::isfinite(Rotation) ? Rotation : 0.0; }

// ---- TImageCaption --------------------------------------------------------------------------------------

BRS_PUBLISHED(TImageCaption,
    prop("CaptionText", &Self::CaptionText, &Self::SetCaptionText),
    prop("CaptionsFont", &Self::CaptionsFont, &Self::SetCaptionsFont),
    prop("CaptionsColor", &Self::CaptionsColor).Default(clNone),
    prop("CaptionsBorder", &Self::CaptionsBorder).Default(bsNone),
    prop("CaptionsBorderWidth", &Self::CaptionsBorderWidth).Default(1),
    prop("CaptionsBorderColor", &Self::CaptionsBorderColor).Default(clWhite),
    prop("CaptionSpacing", &Self::CaptionSpacing).Default(10),
    prop("Outlined", &Self::Outlined).Default(false),
    prop("OutlineColor", &Self::OutlineColor).Default(clBlack),
    prop("OutlineWidth", &Self::OutlineWidth).Default(2),
    prop("TransparentFont", &Self::TransparentFont).Default(false),
    prop("WordWrap", &Self::WordWrap).Default(true),
    prop("TextAlignment", &Self::TextAlignment).Default(taCenter))

TImageCaption::TImageCaption(TCollection* Collection)
    : TPositionedObject(Collection), FCaptionText(new TStringList), FCaptionsFont(new TFont)
{
    FCaptionsFont->Name = QStringLiteral("Arial");
    FCaptionsFont->Color = clWhite;
}

TImageCaption::~TImageCaption()
{
    delete FCaptionsFont;
    delete FCaptionText;
}

// Text past 40 characters is cut and marked with dots. The size shown is the font's own, not the
// scaled one, as in "Holiday(Arial 28pt)".
QString TImageCaption::Description() const
{
    QString text = TrimText(FCaptionText->Text());
    if (text.size() > 40) text = text.left(40) + QStringLiteral("...");
    return text + QLatin1Char('(') + FCaptionsFont->Name + QLatin1Char(' ') + QString::number(FCaptionsFont->Size()) +
           QStringLiteral("pt)");
}

// The floor of 3 also holds when relative sizes are off.
int TImageCaption::ScaledFontSize(QSize Canvas) const
{
    return std::max(3, ScaleAverage(Canvas, FCaptionsFont->Size()));
}

// Wraps a copy, so the stored text keeps its own line breaks. Font size and inset are worked out
// as in DrawOn; if the two drift apart, lines are wrapped for a box other than the one drawn.
QStringList TImageCaption::LayoutLines(QSize Canvas) const
{
    TStringList lines;
    lines.Assign(FCaptionText);
    if (WordWrap) {
        const QFontMetrics metrics(CaptionQFont(*FCaptionsFont, ScaledFontSize(Canvas)));
        const int64_t inset = int64_t(ScaleOffset(Canvas, CaptionsBorderWidth)) + ScaleOffset(Canvas, CaptionSpacing);
        const double rotation = EffectiveRotation();
        // At exactly 90 or 270 degrees the text runs along the height. The inset comes off both
        // ends: 800 pixels with border 1 and spacing 10 leave 800 - 22 = 778.
        const int64_t room = (rotation == 90 || rotation == 270 ? Canvas.height() : Canvas.width()) - 2 * inset;
        WrapText(metrics, ClampToInt(room), lines);
    }
    return lines.List();
}

void TImageCaption::AddCaption(TGraphic* Graphic)
{
    if (!Enabled || !Graphic || Graphic->Empty()) return;
    // A null dib marks a graphic of another kind; it decides below both how the copy is made and
    // how it goes back.
    auto* dib = dynamic_cast<TDibGraphic*>(Graphic);
    if (dib && dib->ImageFormat() == ifTrueColor) {
        DrawOn(*dib);
        return;
    }
    // Any other graphic: drawn on a true-colour copy that goes back. DrawOn changes its surface only at
    // its very end, so a failure leaves the copy, and the graphic, as they were.
    TDibGraphic work;
    if (dib) {
        TImageFormatTransform convert;
        convert.TargetFormat = ifTrueColor;
        convert.ApplyOnDest(dib, &work);
    } else {
        work.Assign(Graphic);
    }
    DrawOn(work);
    if (dib) {
        // The canvas of a palette image gives the changed pixels their nearest entries.
        TDibCanvas canvas = dib->Canvas();
        canvas->drawImage(0, 0, work.ToQImage());
    } else {
        Graphic->Assign(&work);
    }
}

// Returns early, with the surface unchanged, when there is nothing to draw or the box has no
// usable place. An oversized caption throws before the surface is touched.
void TImageCaption::DrawOn(TDibGraphic& Surface)
{
    const int W = Surface.Width(), H = Surface.Height();
    const QSize canvas(W, H);

    // Blank text also means no box and no border.
    if (TrimText(FCaptionText->Text()).isEmpty()) return;
    TStringList lines;
    lines.SetList(LayoutLines(canvas));

    // The font's colour (one that suits the image when asked for) and size.
    TColor textColor = FCaptionsFont->Color;
    // Taken from the image as it is now, so captions drawn earlier count towards the average.
    if (textColor == ImageMatchingColor) textColor = GetMatchingColors(FindAvgImageColor(&Surface))[3];
    const int size = ScaledFontSize(canvas);
    const QFontMetrics metrics(CaptionQFont(*FCaptionsFont, size));
    const int64_t inset = int64_t(ScaleOffset(canvas, CaptionsBorderWidth)) + ScaleOffset(canvas, CaptionSpacing);
    const double rotation = EffectiveRotation();

    // The box.
    int64_t w = 0;
    // Finds the widest line. Without spacing it gets 2 percent of slack: 300 becomes 306, and a
    // later line of 304 no longer widens the box.
    for (int i = 0; i < lines.Count(); ++i) {
        const int lineWidth = metrics.horizontalAdvance(lines[i]);
        if (lineWidth <= w) continue;
        w = lineWidth;
        if (CaptionSpacing == 0) w += RoundToInt(w * 0.02);
    }
    const int64_t h = int64_t(lines.Count()) * metrics.height();
    const int64_t sx = ScaleOffset(canvas, CaptionOffsetX), sy = ScaleOffset(canvas, CaptionOffsetY);
    // The inset is added once, which leaves half of it on either side: a text width of 300 and an
    // inset of 11 make 311.
    const int64_t boxW = w + inset, boxH = h + inset;
    int64_t left = sx, top = sy;
    // The text is centred first and the whole inset is then taken off: with W 1000, w 300, sx 10
    // and inset 11 the box starts at 350 + 10 - 11 = 349.
    const int64_t centredLeft = (W - w) / 2 + sx - inset;
    switch (CaptionsPosition) {
    case olUpperLeft: break;
    case olLowerLeft: top = H - sy - boxH; break;
    case olUpperRight: left = W - sx - boxW; break;
    case olLowerRight: left = W - sx - boxW; top = H - sy - boxH; break;
    case olCentered: left = centredLeft; top = (H - h) / 2 + sy - inset; break;
    case olUpperCentered: left = centredLeft; break;
    case olLowerCentered: left = centredLeft; top = H - sy - boxH; break;
    }
    // Negative border or spacing values can shrink the box to nothing.
    if (boxW < 1 || boxH < 1) return;
    TGeometryRect box{ClampToInt(left), ClampToInt(top), ClampToInt(left + boxW), ClampToInt(top + boxH)};
    // Clamping moves the edges separately, so a box beyond the integer range shows as a changed
    // size: 300 wide from 2147483600 would be left with 47.
    if (int64_t(box.Right) - box.Left != boxW || int64_t(box.Bottom) - box.Top != boxH) return;  // far off the image

    // The background under the box (black for a blended caption) at three times its size.
    const auto background = [&](const TGeometryRect& Rect, TDibGraphic& Dest) {
        // Computed in 64 bits and checked before any bitmap of that size is made.
        const int64_t w3 = 3 * (int64_t(Rect.Right) - Rect.Left), h3 = 3 * (int64_t(Rect.Bottom) - Rect.Top);
        if (!WithinImageReadLimits(w3, h3))
            throw EVavuvuroError(QStringLiteral("Caption too large (%1 x %2 pixels)").arg(w3).arg(h3));
        if (Watermarked) Dest.NewImage(Rect.Right - Rect.Left, Rect.Bottom - Rect.Top, ifTrueColor, nullptr, 0, 0);
        else CopyArea(Surface, Rect, Dest);
        TResizeSettings settings(nullptr);
        settings.Proportional = true;
        settings.Width = 3 * Dest.Width();
        settings.Height = 3 * Dest.Height();
        ResizeGraphic(&Dest, settings);
    };
    TDibGraphic work;
    background(box, work);
    // The caption's own area in the working bitmap: all of it, or for a turned caption the middle part of
    // the caption's unturned size (the rest is background that turns back into the corners of the box).
    QRect area(0, 0, work.Width(), work.Height());

    if (rotation != 0) {
        // The turned background's size gives the box of the turned caption.
        TDibGraphic probe;
        // Only the size of the turned copy matters, so it is cleared at once to give its memory
        // back.
        probe.Assign(&work);
        RotateGraphic(&probe, rotation, RotationFill);
        const int turnedW = probe.Width(), turnedH = probe.Height();
        probe.Clear();
        const int rw = turnedW / 3, rh = turnedH / 3;
        // The turned bitmap is three times too large, so a sixth of it is half the final width:
        // with W 1000 and turnedW 900 the box runs from 350 to 650.
        const int midX = W / 2 - turnedW / 6, midY = H / 2 - turnedH / 6;
        int64_t newLeft = box.Left, newTop = box.Top;
        switch (CaptionsPosition) {
        case olUpperLeft: break;
        // A turned box keeps the edges its position is tied to. At the lower right, 300 x 40
        // turned by 90 degrees becomes 40 x 300 with the same right and bottom edges.
        case olLowerLeft: newTop = box.Bottom - rh; break;
        case olUpperRight: newLeft = box.Right - rw; break;
        case olLowerRight: newLeft = box.Right - rw; newTop = box.Bottom - rh; break;
        case olCentered: newLeft = midX; newTop = midY; break;
        case olUpperCentered: newLeft = midX; break;
        case olLowerCentered: newLeft = midX; newTop = box.Bottom - rh; break;
        }
        if (rw < 1 || rh < 1) return;
        box = {ClampToInt(newLeft), ClampToInt(newTop), ClampToInt(newLeft + rw), ClampToInt(newTop + rh)};
        if (int64_t(box.Right) - box.Left != rw || int64_t(box.Bottom) - box.Top != rh) return;
        // The background is taken again for the new box and turned the opposite way. Upright text
        // can then be drawn on it, and the turn after drawing brings the background level and
        // slants the text.
        background(box, work);
        RotateGraphic(&work, -rotation, RotationFill);
        area = QRect((work.Width() - area.width()) / 2, (work.Height() - area.height()) / 2, area.width(), area.height());
    }
    // What the drawing changes is found against an undrawn copy that takes the same way back, so that the
    // background (turned and turned back, or averaged) is never drawn over the image.
    TDibGraphic plain;
    plain.Assign(&work);

    {
        // The box shape and the lines, at three times the size.
        TDibCanvas drawing = work.Canvas();
        // The canvas lives only in this block, so painting has ended before the bitmap is turned
        // and shrunk.
        QPainter& painter = *drawing;
        const int bw = area.width(), bh = area.height();
        // From here on, coordinates start at the caption's own corner, turned or not.
        painter.translate(area.topLeft());
        const int penWidth = ClampToInt(3 * int64_t(ScaleOffset(canvas, CaptionsBorderWidth)));
        painter.setPen(QPen(ToQColor(CaptionsBorderColor), std::max(penWidth, 0), Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(CaptionsColor == clNone ? QBrush(Qt::NoBrush) : QBrush(ToQColor(CaptionsColor)));
        // The pen lies inside the bitmap, as a frame drawn inside its bounds.
        const double half = std::max(penWidth, 1) / 2.0;
        const QRectF shape(half, half, bw - 2 * half, bh - 2 * half);
        const double corner = 3.0 * double(inset) / 2.0;
        // The brush fills only through one of these shapes, so with bsNone the CaptionsColor is
        // not painted either.
        switch (CaptionsBorder) {
        case bsRounded: painter.drawRoundedRect(shape, corner, corner, Qt::AbsoluteSize); break;
        case bsRectangle: painter.drawRect(shape); break;
        case bsEllipse: painter.drawEllipse(shape); break;
        case bsNone: break;
        }

        // Size 20 is drawn at 59, just under three times the size the box was measured with.
        const QFont big = CaptionQFont(*FCaptionsFont, std::max(7, 3 * size - 1));
        const QFontMetrics bigMetrics(big);
        painter.setFont(big);
        painter.setBrush(Qt::NoBrush);
        // This width is not tripled: 2 on the enlarged bitmap comes to about two thirds of a pixel
        // in the image.
        const QPen outline(ToQColor(OutlineColor), std::max(ScaleOffset(canvas, OutlineWidth), 0), Qt::SolidLine,
                           Qt::RoundCap, Qt::RoundJoin);
        // Halved before it is tripled, so an inset of 11 gives a top margin of 5 * 3 = 15.
        int64_t y = (inset / 2) * 3;
        for (int i = 0; i < lines.Count(); ++i) {
            const QString& line = lines[i];
            const int textWidth = bigMetrics.horizontalAdvance(line);
            int x = 0;
            if (TextAlignment == taRightJustify) x = bw - textWidth;
            else if (TextAlignment == taCenter) x = (bw - textWidth) / 2;
            const int baseline = ClampToInt(y + bigMetrics.ascent());
            // With TransparentFont the letters are not filled, and only the outline, if there is
            // one, shows their shape.
            if (!TransparentFont) {
                painter.setPen(ToQColor(textColor));
                painter.drawText(x, baseline, line);
            }
            if (Outlined) {
                QPainterPath path;
                // The stroke is centred on the letter edges and comes after the fill, so its inner
                // half covers part of the letters.
                path.addText(x, baseline, big, line);
                painter.strokePath(path, outline);
            }
            y += bigMetrics.height();
        }
    }

    // Back to the image's scale.
    for (TDibGraphic* bitmap : {&work, &plain}) {
        // Both bitmaps must take exactly the same steps; any difference in size or filter would
        // make untouched background count as drawn.
        if (rotation != 0) RotateGraphic(bitmap, rotation, RotationFill);
        TResizeSettings third(nullptr);
        third.Proportional = true;
        third.ProportionalSetting = rsAuto;
        third.Interpolated = false;
        third.Filter = ifLanczos3;
        // At least one pixel must remain, since the division gives 0 for sizes under 3.
        third.Width = std::max(1, bitmap->Width() / 3);
        third.Height = std::max(1, bitmap->Height() / 3);
        ResizeGraphic(bitmap, third);
    }

    // Into the box: the pixels the drawing changed, from the part of the result that lies over the box (the
    // result of a turned caption is larger and centred on it); the rotations' fill colour is never copied.
    const int boxWidth = box.Right - box.Left, boxHeight = box.Bottom - box.Top;
    // Zero for a result of the box's size; a turned result of 340 over a box of 300 starts reading
    // at column 20.
    const int dx = (work.Width() - boxWidth) / 2, dy = (work.Height() - boxHeight) / 2;
    // False means the image keeps its own pixel: outside the result, where nothing was drawn, or
    // in a corner filled by the rotation.
    const auto source = [&](int x, int y, TRgb& Pixel) {
        const int wx = x + dx, wy = y + dy;
        if (wx < 0 || wy < 0 || wx >= work.Width() || wy >= work.Height()) return false;
        Pixel = work.GetRGB(wx, wy);
        return Pixel != plain.GetRGB(wx, wy) && Pixel != RotationFillRgb;
    };
    // The overlay covers the whole box and is not clipped here; AddWatermark gets its position,
    // which may be negative.
    if (Watermarked) {
        TDibGraphic overlay;
        overlay.NewImage(boxWidth, boxHeight, ifTrueColor, nullptr, 0, 0);
        TRgb pixel;
        for (int y = 0; y < boxHeight; ++y)
            for (int x = 0; x < boxWidth; ++x)
                if (source(x, y, pixel)) overlay.SetRGB(x, y, pixel);
        AddWatermark(&Surface, &overlay, box.Left, box.Top);
        return;
    }
    // Clips the box to the image: Left -20 and a width of 300 on an image 1000 wide give columns
    // 20 to 299 of the box.
    const int x0 = std::max(0, -box.Left), x1 = std::min(boxWidth, W - box.Left);
    const int y0 = std::max(0, -box.Top), y1 = std::min(boxHeight, H - box.Top);
    TRgb pixel;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (source(x, y, pixel)) Surface.SetRGB(box.Left + x, box.Top + y, pixel);
}

// ---- TImageCaptions -------------------------------------------------------------------------------------

BRS_PUBLISHED(TImageCaptions)

TImageCaptions::TImageCaptions(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TImageCaption::StaticClass(), Name, {}, Owner)
{
}

// Later captions are painted over earlier ones. An exception from one caption ends the run: those
// before it stay drawn, and the final 100 is not reported.
void TImageCaptions::AddCaptions(TGraphic* Bitmap, const TVavuvuroProgressEvent& OnProgress)
{
    if (OnProgress) OnProgress(this, 0);
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        // The share done before this caption: three captions report 0, 33 and 67. An empty list
        // does not get here, so n is not zero.
        if (OnProgress) OnProgress(this, uint8_t(MulDiv(i, 100, n)));
        Items(i)->AddCaption(Bitmap);
    }
    if (OnProgress) OnProgress(this, 100);
}

// ---- TImageCaptionModel ---------------------------------------------------------------------------------

BRS_PUBLISHED(TImageCaptionModel,
    prop("Captions", &Self::Captions, &Self::SetCaptions),
    prop("Font1", &Self::Font1, &Self::SetFont1),
    prop("Font2", &Self::Font2, &Self::SetFont2),
    prop("Font3", &Self::Font3, &Self::SetFont3))

TImageCaptionModel::TImageCaptionModel(TComponent* Owner)
    : TXOMModel(Owner), FCaptions(NewObject<TImageCaptions>(QStringLiteral("Captions"), this)),
      FFonts{new TFont, new TFont, new TFont}
{
    // Default sizes of the three fonts in order; only the first is bold.
    const int sizes[] = {28, 22, 18};
    for (int i = 0; i < 3; ++i) {
        FFonts[i]->Name = QStringLiteral("Arial");
        FFonts[i]->SetSize(sizes[i]);
    }
    FFonts[0]->Style = {fsBold};
}

TImageCaptionModel::~TImageCaptionModel()
{
    for (TFont* font : FFonts) delete font;
    Free(FCaptions);
}

// The name is appended directly, so UserDataDir has to end with a separator.
QString UserCaptionsFile() { return UserDataDir() + QStringLiteral("effcaptions.qvocap"); }

// ---- Text routines --------------------------------------------------------------------------------------

int CalculateTextLength(int Width, const TFont* Font)
{
    // Counts how many letters X fit: 200 pixels with an X of 11 give 18. The application font can
    // be asked for only if a GUI application exists; otherwise a default QFont serves. An X
    // without width gives 0 and avoids the division.
    QFont font;
    if (Font) font = Font->ToQFont();
    else if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) font = QGuiApplication::font();
    const int x = QFontMetrics(font).horizontalAdvance(QStringLiteral("X"));
    return x > 0 ? Width / x : 0;
}

// Returns the text's offset from the left edge of Rect, not a canvas position: 120 pixels of text
// in 200 give 40. Text wider than Rect gives a negative offset and runs over both sides.
int CenterText(QPainter& Canvas, const QString& Text, int TopOffset, const QRect& Rect)
{
    std::lock_guard guard(ImageCritical());
    const QFontMetrics metrics = Canvas.fontMetrics();
    const int textWidth = metrics.horizontalAdvance(Text);
    const int x = (Rect.width() - textWidth) / 2;
    const QRect cell(Rect.left() + x, Rect.top() + TopOffset, textWidth, metrics.height());
    Canvas.save();
    // Narrows the caller's clip to the text cell without widening it; save and restore put the old
    // clip back.
    Canvas.setClipRect(cell, Qt::IntersectClip);
    TextOut(Canvas, cell.left(), cell.top(), Text);
    Canvas.restore();
    return x;
}

}  // namespace brs
