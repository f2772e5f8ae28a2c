// TFeathering: masks, mixes and drop shadows on true-colour scan lines.
#include "Feathering.h"

#include "QelEnTransf_frame.h"

#include "imaging/core/EnParallel.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brs {

namespace {

// Combines pictures through soft masks, with true-colour copies protecting inputs that the output
// would overwrite. A feathered merge builds a flat colour layer and a grey mask from the same
// shapes, then lets MixByMask choose between picture and layer at each pixel. The drop shadow is
// such a merge run on the output itself, with the picture drawn before it for an inner shadow and
// after it for an outer one. ApplyColorMask stands apart: it takes both its grey ground and its
// photo weight from the mask's colours.
TRgb RgbOf(TColor Color)
{
    return TRgb{uint8_t(Color >> 16), uint8_t(Color >> 8), uint8_t(Color), 0};
}

// A true-colour copy of Source (empty when Source is missing or empty).
void TrueColourCopy(TDibGraphic* Source, TDibGraphic& Copy)
{
    // Copy is emptied before Source is read, so the two must be different graphics.
    Copy.Clear();
    if (!Source || Source->IsEmpty())
        return;
    std::unique_ptr<TDibGraphic> holder;
    TDibGraphic* colour = qel_frame::TrueColourOf(Source, 0, holder);
    Copy.Assign(colour);
}

// Source as true colour to read from: Source itself when it is true colour and stays intact (it is not the
// output, or the output is written in place), else a true-colour copy in Holder.
const TDibGraphic& ReadableTrueColour(TDibGraphic* Source, const TDibGraphic& Output, bool OutputInPlace,
                                      TDibGraphic& Holder)
{
    if (Source && !Source->IsEmpty() && Source->ImageFormat() == ifTrueColor && (OutputInPlace || Source != &Output))
        return *Source;
    TrueColourCopy(Source, Holder);
    return Holder;
}

void NewFilled(TDibGraphic& Image, int Width, int Height, TColor Color)
{
    Image.NewImage(Width, Height, ifTrueColor, nullptr, 0, 0);
    Image.Fill(RgbOf(Color));
}

// Source's pixels onto Dest with Source's top-left at (Left, Top), clipped to Dest.
void DrawAt(const TDibGraphic& Source, TDibGraphic& Dest, int Left, int Top)
{
    // Columns x0 to x1 - 1 of Source are the visible ones. With Left = -3, Source 10 wide and Dest
    // 5 wide, x0 is 3 and x1 is min(10, 8) = 8, so five pixels land on columns 0 to 4.
    const int x0 = std::max(0, -Left), x1 = std::min(Source.Width(), Dest.Width() - Left);
    for (int y = std::max(0, -Top); y < std::min(Source.Height(), Dest.Height() - Top); ++y)
        if (x1 > x0)
            std::copy_n(Source.ScanLine(y) + 3 * x0, size_t(x1 - x0) * 3, Dest.ScanLine(y + Top) + 3 * (x0 + Left));
}

// The pixel (x, y) of a true-colour image, or Outside when the image has none there.
const uint8_t* PixelOr(const TDibGraphic& Image, int x, int y, const uint8_t* Outside)
{
    // Only the upper bounds are tested, so callers must pass x and y of at least 0.
    return !Image.IsEmpty() && x < Image.Width() && y < Image.Height() ? Image.ScanLine(y) + 3 * x : Outside;
}

// The 3 x 3 box average in place, row by row and pixel by pixel, so averaged neighbours take part.
void BoxAverageInPlace(TDibGraphic& Image)
{
    // The outermost rows and columns keep their values, and an image under 3 pixels wide or high
    // does not change. The result depends on the scan order, so these rows cannot go through
    // ForRows.
    const int w = Image.Width(), h = Image.Height();
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += Image.ScanLine(y + dy)[3 * (x + dx) + c];
                Image.ScanLine(y)[3 * x + c] = uint8_t(sum / 9);
            }
}

void InvertBytes(TDibGraphic& Image)
{
    for (int y = 0; y < Image.Height(); ++y) {
        uint8_t* p = Image.ScanLine(y);
        for (int i = 0; i < Image.Width() * 3; ++i)
            p[i] = uint8_t(255 - p[i]);
    }
}

// Rows 0 .. Height - 1 of a per-pixel job, in parallel (each row is independent).
void ForRows(int Height, int Width, const std::function<void(int)>& Row)
{
    ParallelRows(Height, Width, 0, Row);
}

}  // namespace

void TFeathering::MixByMask(TDibGraphic* First, TDibGraphic* Second, TDibGraphic& Output, TDibGraphic* Mask)
{
    if (!First || First->IsEmpty())
        return;
    const int w = First->Width(), h = First->Height();
    // Each output pixel depends only on the same pixel of the inputs, so an output that is one of the
    // inputs and already has the result's size and format is written in place.
    const bool inPlace = (&Output == First || &Output == Second || &Output == Mask) && !Output.IsEmpty() &&
                         Output.ImageFormat() == ifTrueColor && Output.Width() == w && Output.Height() == h;
    // The readable inputs are settled before Output is touched. When Output is also an input but
    // has the wrong size or format, that input is read from a copy, because NewImage below
    // replaces its pixels.
    TDibGraphic firstCopy, secondCopy, maskCopy;
    const TDibGraphic& first = ReadableTrueColour(First, Output, inPlace, firstCopy);
    const TDibGraphic& second = ReadableTrueColour(Second, Output, inPlace, secondCopy);
    const TDibGraphic& mask = ReadableTrueColour(Mask, Output, inPlace, maskCopy);
    const uint16_t xDpi = uint16_t(first.XDotsPerInch()), yDpi = uint16_t(first.YDotsPerInch());
    if (inPlace) {
        Output.SetXDotsPerInch(xDpi);
        Output.SetYDotsPerInch(yDpi);
    } else {
        Output.NewImage(w, h, ifTrueColor, nullptr, xDpi, yDpi);
    }
    // These stand in where an input has no pixel: beyond the mask First shows unchanged, and
    // beyond Second the mix goes towards black.
    static const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    ForRows(h, w, [&](int y) {
        const uint8_t* a = first.ScanLine(y);
        uint8_t* out = Output.ScanLine(y);
        for (int x = 0; x < w; ++x, a += 3, out += 3) {
            // The mask's weight is its red byte alone. It is read before out is written, since in
            // place out may be the mask's own pixel.
            const int m = PixelOr(mask, x, y, white)[2];
            const uint8_t* b = PixelOr(second, x, y, black);
            for (int c = 0; c < 3; ++c)
                out[c] = m == 255 ? a[c] : uint8_t((m * a[c] + (255 - m) * b[c]) / 255);
        }
    });
}

void TFeathering::FillLayer(const TVectorGraphicsList& Shapes, TDibGraphic* Reference, TColor Color,
                            TDibGraphic& Output)
{
    // Clearing comes first, so Output must not be Reference. Without a usable Reference it stays
    // empty, which MixByMask reads as a black layer.
    Output.Clear();
    if (!Reference || Reference->IsEmpty())
        return;
    NewFilled(Output, Reference->Width(), Reference->Height(), Color);
    TDibCanvas canvas = Output.Canvas();
    Shapes.DrawOutlines(*canvas);
}

void TFeathering::FeatherMask(const TVectorGraphicsList& Shapes, TDibGraphic* Reference, bool Invert, bool Blur,
                              int Steps, TDibGraphic& Mask)
{
    Mask.Clear();
    if (!Reference || Reference->IsEmpty())
        return;
    NewFilled(Mask, Reference->Width(), Reference->Height(), clBlack);
    {
        TDibCanvas canvas = Mask.Canvas();
        // The most grown and darkest shape is drawn first, and each smaller, lighter one covers
        // its middle. Steps = 5 paints greys 51, 102, 153, 204 and 255 at growths 4, 3, 2, 1 and
        // 0, so the shape itself ends white. With Steps of 0 or less nothing is drawn and the mask
        // stays black.
        for (int i = 1; i <= Steps; ++i) {
            const int g = MulDiv(255, i, Steps);
            const QColor grey(g, g, g);
            canvas->setPen(QPen(grey, 1));
            canvas->setBrush(grey);
            Shapes.DrawGrown(*canvas, Steps - i);
        }
    }
    // The canvas has gone out of scope by now, so painting is over before the scan lines are
    // changed directly.
    if (Blur)
        BoxAverageInPlace(Mask);
    if (Invert)
        InvertBytes(Mask);
}

// Keeps Source where the mask is white and fades to the Fringe layer where it is black; Invert
// swaps the two. All work is done from a private copy, so Output may be Source, as DrawDropShadow
// relies on, and the result takes the copy's resolution.
void TFeathering::FeatherMerge(const TVectorGraphicsList& Shapes, TDibGraphic* Source, bool Invert, bool Blur,
                               int Steps, TColor Fringe, TDibGraphic* Output)
{
    if (!Output || !Source || Source->IsEmpty())
        return;
    TDibGraphic copy, layer, mask;
    TrueColourCopy(Source, copy);
    FillLayer(Shapes, &copy, Fringe, layer);
    FeatherMask(Shapes, &copy, Invert, Blur, Steps, mask);
    MixByMask(&copy, &layer, *Output, &mask);
}

namespace {

struct TShadowCorners {
    QPoint TopLeft, BottomRight;
};

bool IsDiagonal(TWindDirection Direction)
{
    return Direction == wdNE || Direction == wdSE || Direction == wdSW || Direction == wdNW;
}

// The shadow shape's corners for an output of W x H and a picture of PW x PH.
TShadowCorners ShadowCorners(TShadowPosition Position, TWindDirection Direction, int d, int W, int H, int PW, int PH)
{
    // The shape starts d in from the top left, leaving room for the feathering to grow. A 100 x 80
    // picture with d = 10 and a diagonal direction in additive mode has a 110 x 90 output and a
    // shape from (10, 10) to (100, 80).
    if (Position == spOuter)
        return IsDiagonal(Direction) ? TShadowCorners{{d, d}, {PW, PH}} : TShadowCorners{{d, d}, {W - d, H - d}};
    // For an inner shadow the shape marks the part of the picture that stays, so the shadow falls
    // on the sides opposite the direction: wdN leaves a strip of d at the bottom, and the default
    // leaves one on all four sides.
    switch (Direction) {
    case wdN: return {{0, 0}, {W, H - d}};
    case wdE: return {{d, 0}, {W, H}};
    case wdS: return {{0, d}, {W, H}};
    case wdW: return {{0, 0}, {W - d, H}};
    case wdNE: return {{d, 0}, {W, H - d}};
    case wdSE: return {{d, d}, {W, H}};
    case wdSW: return {{0, d}, {W - d, H}};
    case wdNW: return {{0, 0}, {W - d, H - d}};
    default: return {{d, d}, {W - d, H - d}};
    }
}

// Where an outer shadow's picture goes, by direction (in units of d).
QPoint OuterPicturePosition(TWindDirection Direction, int d)
{
    // The entries follow the order of TWindDirection and must change with it. For wdN and d = 10
    // the picture goes to (10, 20), below the shape's top edge at 10, so the shadow shows above
    // it.
    static constexpr int Offsets[][2] = {{1, 1}, {1, 2}, {0, 1}, {1, 0}, {2, 1}, {0, 1}, {0, 0}, {1, 0}, {1, 1}};
    const int i = std::clamp(int(Direction), 0, 8);
    return QPoint(Offsets[i][0] * d, Offsets[i][1] * d);
}

}  // namespace

void TFeathering::DrawDropShadow(TDibGraphic* Image, TDibGraphic* Output, TFramingStyle SizeMode,
                                 TShadowPosition Position, TWindDirection Direction, TColor ShadowColor,
                                 TColor BackColor, int Size)
{
    if (!Output || !Image || Image->IsEmpty())
        return;
    const int d = Size;
    TDibGraphic picture;
    // The picture is copied before Output is refilled, which lets Image and Output be the same
    // graphic.
    TrueColourCopy(Image, picture);
    const int imageWidth = picture.Width(), imageHeight = picture.Height();
    const bool inner = Position == spInner;
    // FeatherMerge keeps the ground inside the shape and puts the fringe outside. An outer shadow
    // is therefore shadow-coloured ground fading to the background, while an inner one fades from
    // the picture to the shadow colour.
    const TColor ground = inner ? BackColor : ShadowColor, fringe = inner ? ShadowColor : BackColor;
    NewFilled(*Output, imageWidth, imageHeight, ground);

    const bool diagonal = IsDiagonal(Direction);
    // A diagonal shadow needs room on one side per axis, the others on both.
    const int margin = diagonal ? d : 2 * d;
    if (Position == spOuter && SizeMode == frAdditive) {
        NewFilled(*Output, imageWidth + margin, imageHeight + margin, ground);
    } else if (Position == spOuter && SizeMode == frFit && margin > 0 && imageWidth > margin &&
               imageHeight > margin) {
        // Fitting keeps the output at the image's size and shrinks the picture instead: 100 x 80
        // with d = 10 and wdN gives an 80 x 60 picture.
        TResizeTransform resize;
        resize.TargetWidth = imageWidth - margin;
        resize.TargetHeight = imageHeight - margin;
        resize.Apply(&picture);
    }
    // Sizes are read only now, because the branches above may have enlarged Output or shrunk the
    // picture.
    const int W = Output->Width(), H = Output->Height();
    const TShadowCorners corners = ShadowCorners(Position, Direction, d, W, H, picture.Width(), picture.Height());
    const TColor shapeColor = TColor(0xFFFFFF - (ground & 0xFFFFFF));
    std::unique_ptr<TBoundingRectangle> shape;
    if (diagonal) {
        auto round = std::make_unique<TRoundRectangleNode>(shapeColor, psSolid, 1, corners.TopLeft, corners.BottomRight);
        // The corner is 5 percent of the mean side, limited to 0..d: a 120 x 80 picture gives 5
        // for d = 10 but 3 for d = 3.
        round->CornerSize =
            std::min(Round((picture.Width() + picture.Height()) / 2.0 * 0.05), std::max(d, 0));
        shape = std::move(round);
    } else {
        shape = std::make_unique<TRectangleNode>(shapeColor, psSolid, 1, corners.TopLeft, corners.BottomRight);
    }
    TVectorGraphicsList shapes;
    // The list gets a plain pointer; shape is declared earlier and so outlives it.
    shapes.append(shape.get());
    const QPoint at = inner ? QPoint(0, 0) : OuterPicturePosition(Direction, d);
    if (inner) {
        // The picture must be in place before the merge, which lays the shadow over its edges.
        DrawAt(picture, *Output, at.x(), at.y());
        FeatherMerge(shapes, Output, false, false, d, fringe, Output);
    } else if (Position == spOuter) {
        FeatherMerge(shapes, Output, false, false, d, fringe, Output);
        // Drawn after the merge, the picture covers the shadow and stays sharp; DrawAt clips what
        // does not fit.
        DrawAt(picture, *Output, at.x(), at.y());
    }
}

void TFeathering::ApplyColorMask(TDibGraphic* Photo, TDibGraphic* Mask, int MaskMode, TDibGraphic& Output)
{
    // Both inputs are copied before Output is renewed, so it may be either of them. Without a
    // photo Output is left untouched.
    TDibGraphic photo, mask;
    TrueColourCopy(Photo, photo);
    if (photo.IsEmpty())
        return;
    TrueColourCopy(Mask, mask);
    const int w = photo.Width(), h = photo.Height();
    Output.NewImage(w, h, ifTrueColor, nullptr, uint16_t(photo.XDotsPerInch()), uint16_t(photo.YDotsPerInch()));
    static const uint8_t black[3] = {0, 0, 0};
    ForRows(h, w, [&](int y) {
        const uint8_t* p = photo.ScanLine(y);
        uint8_t* out = Output.ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3, out += 3) {
            const uint8_t* m = PixelOr(mask, x, y, black);
            const int R = m[2], G = m[1], B = m[0];
            uint8_t grey[3] = {m[0], m[1], m[2]};
            // A mask pixel with red in it turns grey by luminance, while one without red keeps its
            // own colour. R = 200, G = 100, B = 50 gives 124200 / 1000 = 124.
            if (R != 0)
                std::fill_n(grey, 3, uint8_t(std::min(255, (299 * R + 587 * G + 114 * B) / 1000)));
            int a = 0;
            // Pure white is singled out because modes 1 and 2 would otherwise give it the full
            // weight of 255; it stays white instead.
            if (R == 255 && G == 255 && B == 255)
                a = 0;
            else if (MaskMode == 0)
                a = R - (G + B) / 2;
            else if (MaskMode == 1)
                a = G;
            else if (MaskMode == 2)
                a = B;
            // Mode 0 goes negative when green and blue outweigh red: 50 - (200 + 200) / 2 = -150
            // becomes 0, which shows the ground alone. Other MaskMode values also end at 0.
            a = std::max(a, 0);
            // Continuing the 200, 100, 50 pixel in mode 0, a = 200 - 75 = 125, and a photo byte of
            // 80 gives (125 x 80 + 130 x 124) / 255 = 102.
            for (int c = 0; c < 3; ++c)
                out[c] = a > 0 ? uint8_t((a * p[c] + (255 - a) * grey[c]) / 255) : grey[c];
        }
    });
}

}  // namespace brs
