// TBlender: the 28 channel functions, their tables, the pixel loop and the gradients.
#include "BlendModes.h"

#include "QelEnTransf_frame.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>
#include <vector>

namespace brs {

namespace {

// Mixes a base and a top picture byte by byte and paints colour ramps. Blending turns a mode
// number into a channel function, expands that function once into a 65536-entry table, brings both
// pictures to one size and then mixes them row by row on several threads. The entry points that
// take a separate destination blend into a local picture first, so the destination may be one of
// the sources. The gradient multiply paints a ramp on a temporary layer and feeds it through the
// same blend. The tables are shared by all blenders and stay for the life of the program.
int AtMost255(int v) { return std::min(v, 255); }
int AtLeast0(int v) { return std::max(v, 0); }

// 63 - 63 cos (pi i / 255), rounded halves to even.
const std::array<int, 256>& InterpolationTable()
{
    // Entries run from 0 at i = 0 to 126 at i = 255, so the sum of two is at most 252 and fits a
    // byte without a clamp.
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        for (int i = 0; i < 256; ++i)
            t[size_t(i)] = int(std::nearbyint(63 - 63 * std::cos(M_PI * i / 255)));
        return t;
    }();
    return table;
}

// Each mode as written: A the base byte, B the top byte; division truncates toward zero.
constexpr TBlendFunction Functions[] = {
    [](int, int B) -> uint8_t { return uint8_t(B); },
    [](int A, int B) -> uint8_t { return uint8_t((A + B) / 2); },
    [](int A, int B) -> uint8_t { return uint8_t(A * B / 256); },
    [](int A, int B) -> uint8_t { return uint8_t(255 - (255 - A) * (255 - B) / 256); },
    [](int A, int B) -> uint8_t { return uint8_t(std::min(A, B)); },
    [](int A, int B) -> uint8_t { return uint8_t(std::max(A, B)); },
    [](int A, int B) -> uint8_t { return uint8_t(std::abs(A - B)); },
    [](int A, int B) -> uint8_t { return uint8_t(255 - std::abs(255 - A - B)); },
    [](int A, int B) -> uint8_t { return uint8_t((A + B - A * B / 127) & 0xFF); },
    [](int A, int B) -> uint8_t {
        // The base byte picks the branch. A = 127, B = 255 gives 32385 / 128 = 253; A = 128, B = 0
        // gives 255 - 32385 / 128 = 2.
        return uint8_t(A < 128 ? A * B / 128 : 255 - (255 - A) * (255 - B) / 128);
    },
    [](int A, int B) -> uint8_t {
        // The top byte picks the branch. The divisor 127 makes B = 128 neutral: 255 - 127 * (255 -
        // A) / 127 is A again.
        return uint8_t(B < 128 ? A * B / 128 : 255 - (255 - B) * (255 - A) / 127);
    },
    [](int A, int B) -> uint8_t {
        // A top byte of 128 or more leaves the base as it is. Below that the base is darkened most
        // in its middle: A = 128, B = 0 gives 128 - 16384 * 128 / 32768 = 64, while A = 0 and A =
        // 255 stay unchanged.
        return uint8_t(B >= 128 ? A : A - (16384 - (128 - A) * (128 - A)) * (128 - B) / 32768);
    },
    [](int A, int B) -> uint8_t {
        // Goes from the product c to the screen value s as the base gets lighter. A = 128, B = 64:
        // c = 32, s = 255 - 94 = 161, result 32 + 128 * 129 / 256 = 96.
        const int c = A * B / 256, s = 255 - (255 - A) * (255 - B) / 256;
        return uint8_t(c + A * (s - c) / 256);
    },
    [](int A, int B) -> uint8_t { return uint8_t(B == 255 ? 255 : AtMost255(256 * A / (255 - B))); },
    [](int A, int B) -> uint8_t { return uint8_t(B == 0 ? 0 : AtLeast0(255 - 256 * (255 - A) / B)); },
    [](int A, int B) -> uint8_t { return uint8_t(A == 255 ? 255 : AtMost255(256 * B / (255 - A))); },
    [](int A, int B) -> uint8_t { return uint8_t(A == 0 ? 0 : AtLeast0(255 - 256 * (255 - B) / A)); },
    [](int A, int B) -> uint8_t {
        // A sum below 256 means A <= 255 - B, so this branch gives at most 128 unless B is 255,
        // which is caught before the division. A = 100, B = 100 gives 12800 / 155 = 82.
        if (A + B < 256)
            return uint8_t(B == 255 ? 255 : AtMost255(128 * A / (255 - B)));
        // Here A is at least 1, because B is at most 255 and the sum at least 256, so the division
        // needs no test for zero. A = 200, B = 100 gives 255 - 19840 / 200 = 156.
        return uint8_t(AtLeast0(255 - 128 * (255 - B) / A));
    },
    [](int A, int B) -> uint8_t {
        // The same split with A and B exchanged; in the second branch B is at least 1.
        if (A + B < 256)
            return uint8_t(A == 255 ? 255 : AtMost255(128 * B / (255 - A)));
        return uint8_t(AtLeast0(255 - 128 * (255 - A) / B));
    },
    [](int A, int B) -> uint8_t { return uint8_t(B == 255 ? 255 : AtMost255(A * A / (255 - B))); },
    [](int A, int B) -> uint8_t { return uint8_t(A == 255 ? 255 : AtMost255(B * B / (255 - A))); },
    [](int A, int B) -> uint8_t { return uint8_t(B == 0 ? 0 : AtLeast0(255 - (255 - A) * (255 - A) / B)); },
    [](int A, int B) -> uint8_t { return uint8_t(A == 0 ? 0 : AtLeast0(255 - (255 - B) * (255 - B) / A)); },
    [](int A, int B) -> uint8_t { return uint8_t(AtMost255(A + B)); },
    [](int A, int B) -> uint8_t { return uint8_t(AtLeast0(A + B - 256)); },
    [](int A, int B) -> uint8_t {
        return uint8_t(InterpolationTable()[size_t(A)] + InterpolationTable()[size_t(B)]);
    },
    [](int A, int B) -> uint8_t { return uint8_t(std::clamp(A + 2 * B - 256, 0, 255)); },
    [](int A, int B) -> uint8_t { return uint8_t(A ^ B); },
};
// A mode's number is its position in the array, so inserting or reordering entries changes what
// existing mode numbers do. This count also sizes the tables and bounds the mode checks.
constexpr int ModeCount = int(std::size(Functions));
static_assert(ModeCount == 28);

TRgb RgbOf(TColor Color)
{
    // A TColor has red in its low byte and blue in bits 16 to 23, the same packing the key test in
    // TRowMixer builds.
    return TRgb{uint8_t(Color >> 16), uint8_t(Color >> 8), uint8_t(Color), 0};
}

// Base and top as working copies of one size: themselves when their sizes agree (read as true colour row
// by row), else true-colour images of the larger width and height with both drawn at (0, 0) on black.
struct TWorkingCopies {
    // Base and Top point at the caller's pictures or into Holders, so they must not be deleted and
    // are valid no longer than this struct.
    TDibGraphic* Base = nullptr;
    TDibGraphic* Top = nullptr;
    std::unique_ptr<TDibGraphic> Holders[4];
};

// Both pictures must be true colour and Dest at least as wide and high as Source; pixels of Dest
// outside Source's area are left alone.
void CopyInto(const TDibGraphic& Source, TDibGraphic& Dest)
{
    for (int y = 0; y < Source.Height(); ++y)
        std::copy_n(Source.ScanLine(y), size_t(Source.Width()) * 3, Dest.ScanLine(y));
}

void MakeWorkingCopies(TDibGraphic* Base, TDibGraphic* Top, int MaxThreads, TWorkingCopies& Copies)
{
    // Of one size the pictures are read as they are, row by row (TrueColourRow).
    Copies.Base = Base;
    Copies.Top = Top;
    if (Base->Width() == Top->Width() && Base->Height() == Top->Height())
        return;
    Copies.Base = qel_frame::TrueColourOf(Base, MaxThreads, Copies.Holders[0]);
    Copies.Top = qel_frame::TrueColourOf(Top, MaxThreads, Copies.Holders[1]);
    // Pictures of 100 x 50 and 60 x 80 both become 100 x 80. The black margin is blended like any
    // other pixel, so a multiply turns the base black where the top does not reach.
    const int w = std::max(Base->Width(), Top->Width()), h = std::max(Base->Height(), Top->Height());
    for (int i = 0; i < 2; ++i) {
        // A reference, so that the assignment at the end of the loop replaces the pointer in
        // Copies.
        TDibGraphic*& copy = i == 0 ? Copies.Base : Copies.Top;
        // Slots 2 and 3, because copy may still point into slot 0 or 1 while it is read.
        auto& holder = Copies.Holders[2 + i];
        holder = std::make_unique<TDibGraphic>();
        holder->NewImage(w, h, ifTrueColor, nullptr, uint16_t(copy->XDotsPerInch()), uint16_t(copy->YDotsPerInch()));
        if (!copy->IsEmpty())
            CopyInto(*copy, *holder);
        copy = holder.get();
    }
}

// Row y of Image as true-colour bytes: the image's own row, or for another format the row's colours
// written into Buffer.
const uint8_t* TrueColourRow(const TDibGraphic& Image, int y, std::vector<TRgb>& Colours, std::vector<uint8_t>& Buffer)
{
    // The returned pointer refers to the image or to Buffer, so it holds until Buffer is used for
    // another row.
    if (Image.ImageFormat() == ifTrueColor)
        return Image.ScanLine(y);
    const size_t w = size_t(Image.Width());
    Colours.resize(w);
    Buffer.resize(3 * w);
    Image.ReadRgbRow(y, Colours.data());
    for (size_t x = 0; x < w; ++x) {
        Buffer[3 * x] = Colours[x].Blue;
        Buffer[3 * x + 1] = Colours[x].Green;
        Buffer[3 * x + 2] = Colours[x].Red;
    }
    return Buffer.data();
}

// One row of the pixel loop.
struct TRowMixer {
    // Indexed by base byte << 8 | top byte, as ModeTable fills it.
    const uint8_t* Table;
    // Opacity must lie in 0 to 256, where 256 is the full effect; BlendBitmaps clamps it before
    // building the mixer.
    int Opacity, ChannelMask;
    bool Keyed;
    uint32_t Key;
    bool Replace;
    TRgb Replacement;

    void operator()(const uint8_t* A, const uint8_t* B, uint8_t* Out, int Width) const
    {
        for (int x = 0; x < Width; ++x, A += 3, B += 3, Out += 3) {
            // The key is compared with the top pixel and must match exactly. A keyed pixel skips
            // the blend, so neither the opacity nor the channel mask applies to the replacement
            // colour.
            if (Keyed && (uint32_t(B[2]) | uint32_t(B[1]) << 8 | uint32_t(B[0]) << 16) == Key) {
                if (Replace) {
                    Out[0] = Replacement.Blue, Out[1] = Replacement.Green, Out[2] = Replacement.Red;
                } else {
                    Out[0] = A[0], Out[1] = A[1], Out[2] = A[2];
                }
                continue;
            }
            for (int c = 0; c < 3; ++c)  // bytes blue, green, red: mask bits 4, 2, 1
                Out[c] = (ChannelMask & (4 >> c)) ? Mix(A[c], B[c]) : A[c];
        }
    }

    uint8_t Mix(int a, int b) const
    {
        // The step from a towards f is truncated toward zero: a = 100, f = 50 at opacity 128 gives
        // 75, but f = 99 leaves 100. Opacity 256 would give f by the formula too; the test just
        // saves the arithmetic.
        const int f = Table[a << 8 | b];
        return Opacity == 256 ? uint8_t(f) : uint8_t(a + Opacity * (f - a) / 256);
    }
};

}  // namespace

BRS_PUBLISHED(TBlender)

TBlendFunction TBlender::ModeFunction(uint8_t Mode)
{
    // The top bit of the mode is ignored: 130 is mode 2. Remainders from 28 to 127 have no
    // function and give null.
    const int m = Mode % 128;
    return m < ModeCount ? Functions[m] : nullptr;
}

// Mode must be below ModeCount, as it indexes the arrays unchecked. The first caller of a mode
// fills its table while others asking for the same mode wait; the pointer stays valid afterwards.
const uint8_t* TBlender::ModeTable(TBlendMode Mode)
{
    static std::array<std::once_flag, ModeCount> built;
    static std::array<std::array<uint8_t, 65536>, ModeCount> tables;
    const auto m = size_t(Mode);
    std::call_once(built[m], [m] {
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                tables[m][size_t(a << 8 | b)] = Functions[m](a, b);
    });
    return tables[m].data();
}

void TBlender::Blend(uint8_t Mode, TDibGraphic* Base, TDibGraphic* Top, TDibGraphic& Output, int Opacity,
                     int ChannelMask, TColor KeyColor, TColor ReplacementColor)
{
    // With an unknown mode nothing happens and Output keeps its content.
    if (ModeFunction(Mode))
        BlendBitmaps(TBlendMode(Mode % 128), Base, Top, Output, Opacity, ChannelMask, KeyColor, ReplacementColor);
}

void TBlender::BlendBitmaps(TBlendMode Mode, TDibGraphic* Base, TDibGraphic* Top, TDibGraphic& Output,
                            int Opacity, int ChannelMask, TColor KeyColor, TColor ReplacementColor)
{
    if (!Base || !Top || size_t(Mode) >= size_t(ModeCount))
        return;
    // Output is cleared before the rows are read, which would destroy a source that is also the
    // output. The nested call gets a local picture, so it does not come here again.
    if (&Output == Base || &Output == Top) {  // the working copies may be the output itself
        TDibGraphic result;
        BlendBitmaps(Mode, Base, Top, result, Opacity, ChannelMask, KeyColor, ReplacementColor);
        qel_frame::TakeResult(&Output, result);
        return;
    }
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    TWorkingCopies copies;
    MakeWorkingCopies(Base, Top, MaxThreads, copies);
    const int w = copies.Base->Width(), h = copies.Base->Height();
    Output.Clear();
    // Nothing to blend: Output stays cleared, and the progress is still closed.
    if (w < 1 || h < 1) {
        progress.Done();
        return;
    }
    Output.NewImage(w, h, ifTrueColor, nullptr, uint16_t(copies.Base->XDotsPerInch()),
                    uint16_t(copies.Base->YDotsPerInch()));
    // The table is complete before the rows are handed out. A negative KeyColor turns keying off;
    // a negative ReplacementColor lets keyed pixels show the base.
    const TRowMixer mixer{ModeTable(Mode), std::clamp(Opacity, 0, 256), ChannelMask, KeyColor >= 0,
                          uint32_t(KeyColor), ReplacementColor >= 0, RgbOf(ReplacementColor)};
    transform_rows::ForEachRow(h, w, MaxThreads, progress, [&](int y) {
        // Kept per thread, so rows reuse the memory without sharing it. One colours buffer serves
        // both pictures because TrueColourRow is done with it on return, but the two byte rows are
        // read together and need buffers of their own.
        thread_local std::vector<TRgb> colours;
        thread_local std::vector<uint8_t> baseRow, topRow;
        mixer(TrueColourRow(*copies.Base, y, colours, baseRow), TrueColourRow(*copies.Top, y, colours, topRow),
              Output.ScanLine(y), w);
    });
    progress.Done();
}

void TBlender::BlendInto(uint8_t Mode, TDibGraphic* Base, TDibGraphic* Top, TDibGraphic* Destination, int Opacity,
                         int ChannelMask, TColor KeyColor, TColor ReplacementColor)
{
    if (!Destination)
        return;
    TDibGraphic result;
    Blend(Mode, Base, Top, result, Opacity, ChannelMask, KeyColor, ReplacementColor);
    // Constructed after the blend and before the result is taken over, while Destination still has
    // its old state.
    qel_frame::TResolutionKeeper keeper(Destination);
    qel_frame::TakeResult(Destination, result);
}

void TBlender::ScreenBlend(TDibGraphic* Base, TDibGraphic* Top, TDibGraphic& Output, TColor KeyColor, int Opacity)
{
    Blend(bmScreen, Base, Top, Output, Opacity, 7, KeyColor, NoColor);
}

void TBlender::ScreenBlendFitted(TDibGraphic* Base, TDibGraphic* Top, TColor Color, TDibGraphic& Output)
{
    if (!Base || !Top)
        return;
    TDibGraphic fitted;
    // A copy is resized, so the caller's top picture keeps its size.
    fitted.Assign(Top);
    if (!fitted.IsEmpty() && !Base->IsEmpty() &&
        (fitted.Width() != Base->Width() || fitted.Height() != Base->Height())) {
        TResizeTransform resize;
        resize.TargetWidth = Base->Width();
        resize.TargetHeight = Base->Height();
        resize.MaxThreads = MaxThreads;
        resize.Apply(&fitted);
    }
    // Keying runs on the resized copy, so a pixel counts as white only if it is still exactly
    // white after the resize.
    Blend(bmScreen, Base, &fitted, Output, 256, 7, clWhite, Color);
}

void TBlender::GradientFill(QPainter& Canvas, TColor Start, int Percent, int Direction, const QRect& Rect,
                            TColor End)
{
    Percent = std::clamp(Percent, 0, 100);
    // Direction 2 chooses the axis from the clip or the device, not from Rect: wider than high
    // runs horizontally, a square vertically. Of the other values 1 is vertical, 3 radial and the
    // rest horizontal.
    if (Direction == 2) {
        const QRect clip = Canvas.hasClipping() ? Canvas.clipBoundingRect().toRect()
                                                : QRect(0, 0, Canvas.device()->width(), Canvas.device()->height());
        Direction = clip.width() > clip.height() ? 0 : 1;
    }
    const bool horizontal = Direction != 1;
    // right and bottom lie one past the last pixel, unlike QRect::right() and bottom().
    const int left = Rect.left(), top = Rect.top(), right = Rect.left() + Rect.width(),
              bottom = Rect.top() + Rect.height();
    if (Direction == 3) {
        const QPointF centre((left + right) / 2.0, (top + bottom) / 2.0);
        // The radius is Percent of the diagonal, so End reaches the corners at 50: a 300 x 400
        // rectangle has a diagonal of 500, and 250 is the distance from centre to corner.
        const double radius = 2 * std::hypot(double(Rect.width()), double(Rect.height())) / 2 * Percent / 100;
        Canvas.save();
        Canvas.setPen(Qt::NoPen);
        // The radius is 0 at 0 percent, where the whole rectangle takes the End colour.
        if (radius > 0) {
            QRadialGradient gradient(centre, radius);
            gradient.setColorAt(0, QtColor(Start));
            gradient.setColorAt(1, QtColor(End));
            Canvas.fillRect(QRect(left, top, right - left, bottom - top), gradient);
        } else {
            Canvas.fillRect(QRect(left, top, right - left, bottom - top), QtColor(End));
        }
        Canvas.restore();
        return;
    }
    // p is where the ramp passes its middle colour. From 0 to 200 at 25 percent p is 50: the ramp
    // reaches End at 100, and the rest is plain End.
    const int p = MulDiv(horizontal ? right : bottom, Percent, 100);
    const QColor start = QtColor(Start), end = QtColor(End);
    const QColor mid((start.red() + end.red()) / 2, (start.green() + end.green()) / 2,
                     (start.blue() + end.blue()) / 2);
    // Along the ramp: from, to and their colours; across it the whole rectangle.
    struct TBand {
        int From, To;
        QColor First, Last;
    };
    const int far = horizontal ? right : bottom, twoP = std::min(2 * p, far);
    const int near = horizontal ? left : top;
    // The first band is not cut at the far edge, so its slope stays right: from 0 to 200 at 100
    // percent it runs to 400 and the visible part ends at the middle colour.
    const TBand bands[] = {{near, 2 * p, start, end}, {p, twoP, mid, end}, {twoP, far, end, end}};
    Canvas.save();
    // Cuts off what the first band paints beyond the rectangle; intersecting keeps the caller's
    // own clip in force.
    Canvas.setClipRect(QRect(left, top, right - left, bottom - top), Qt::IntersectClip);
    Canvas.setPen(Qt::NoPen);
    for (const TBand& band : bands) {
        // Bands can be empty, such as the first two at 0 percent with the near edge at 0.
        if (band.To <= band.From)
            continue;
        const QPointF a = horizontal ? QPointF(band.From, 0) : QPointF(0, band.From);
        const QPointF b = horizontal ? QPointF(band.To, 0) : QPointF(0, band.To);
        QLinearGradient gradient(a, b);
        gradient.setColorAt(0, band.First);
        gradient.setColorAt(1, band.Last);
        // QRect takes its bottom right corner as inclusive, hence the - 1 on the exclusive edges.
        const QRect area = horizontal ? QRect(QPoint(band.From, top), QPoint(band.To - 1, bottom - 1))
                                      : QRect(QPoint(left, band.From), QPoint(right - 1, band.To - 1));
        Canvas.fillRect(area, gradient);
    }
    Canvas.restore();
}

void TBlender::GradientMultiply(TDibGraphic* Source, TDibGraphic* Destination, TColor Start, TColor End,
                                int Direction, int Percent)
{
    if (!Source || !Destination || Source->IsEmpty())
        return;
    if (Start == clNone)
        Start = TColor(97 | 148 << 8 | 231 << 16);
    TDibGraphic layer;
    layer.NewImage(Source->Width(), Source->Height(), ifTrueColor, nullptr, 0, 0);
    {
        // The block ends the painting on the layer before the blend reads its rows.
        TDibCanvas canvas = layer.Canvas();
        GradientFill(*canvas, Start, Percent, Direction, QRect(0, 0, Source->Width(), Source->Height()), End);
    }
    // Where the ramp is white the multiply still lowers a byte slightly: 200 * 255 / 256 = 199.
    BlendInto(bmMultiply, Source, &layer, Destination, 256, 7, NoColor, NoColor);
}

}  // namespace brs
