// The transform base class and the geometric transforms: flips, turns, free rotation, crop, anti-alias.
#include "EnTransf.h"

#include "imaging/core/EnParallel.h"
#include "EnTransf_rows.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace brs {

using namespace transform_rows;

// Builds changed pictures by working backwards from the destination. Apply has ApplyOnDest write
// into a temporary graphic and then assigns that to the original, so a transform normally supplies
// only ApplyOnDest. Flips, turns, free rotation and crop hand GatherImage a destination size and a
// function that names the source pixel of a destination pixel; going from destination to source
// leaves no holes in a rotated picture. The anti-alias transform instead counts the black and
// white pixels of source blocks and writes gray rows. Progress is started before the pixel work
// and closed with Done after it.
BRS_PUBLISHED(TImageTransform)
BRS_PUBLISHED(TAntiAliasTransform)
BRS_PUBLISHED(TFlipHorizontalTransform)
BRS_PUBLISHED(TFlipVerticalTransform)
BRS_PUBLISHED(TRotateTransform)
BRS_PUBLISHED(TCropTransform)

// ---- Base -----------------------------------------------------------------------------------------

void TImageTransform::Apply(TDibGraphic* Graphic)
{
    if (!Graphic)
        throw EVavuvuroError(QStringLiteral("No graphic to transform"));
    auto temporary = std::make_unique<TDibGraphic>();
    ApplyOnDest(Graphic, temporary.get());
    // Reached only when ApplyOnDest returned normally: if it throws, the result so far dies with
    // the temporary and this assignment never happens.
    Graphic->Assign(temporary.get());
}

// Fallback for a class that supplies no ApplyOnDest of its own; the message carries the name of
// the actual class.
void TImageTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    throw EVavuvuroError(QStringLiteral("Method %1 not implemented for %2 class")
                             .arg(QStringLiteral("\"ApplyOnDest\""), ClassName()));
}

// For transforms that work in place: ApplyOnDest can forward here when the class has its own
// Apply. With the base Apply the two would call each other without end, since that one calls
// ApplyOnDest.
void TImageTransform::CopyThenApply(TDibGraphic* Source, TDibGraphic* Dest)
{
    CheckGraphics(Source, Dest);
    CopyUnchanged(Source, Dest);
    Apply(Dest);
}

// ---- Flips ----------------------------------------------------------------------------------------

namespace {

// Dest becomes Source mirrored left to right (Horizontal) or top to bottom. An image 1 pixel wide
// (high) is copied as it is.
void Flip(TImageTransform& Transform, TDibGraphic* Source, TDibGraphic* Dest, bool Horizontal)
{
    CheckGraphics(Source, Dest);
    const int w = Source->Width(), h = Source->Height();
    // Only the mirrored axis counts: a picture 1 pixel wide and 50 high is copied for a horizontal
    // flip but still gathered for a vertical one.
    if ((Horizontal ? w : h) <= 1) {
        CopyUnchanged(Source, Dest);
        return;
    }
    TProgressReporter progress(&Transform, Transform.OnProgress);
    progress.Start();
    GatherImage(Source, Dest, w, h, Transform.MaxThreads, progress,
                [w, h, Horizontal](int c, int r, int& sx, int& sy) {
                    // With w = 5, destination column 0 reads source column 4 and column 4 reads
                    // column 0; the other coordinate passes through unchanged.
                    sx = Horizontal ? w - 1 - c : c, sy = Horizontal ? r : h - 1 - r;
                    return true;
                });
    progress.Done();
}

}  // namespace

void TFlipHorizontalTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) { Flip(*this, Source, Dest, true); }

void TFlipVerticalTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) { Flip(*this, Source, Dest, false); }

// ---- Rotation -------------------------------------------------------------------------------------

namespace {

// The turn in whole degrees 0..359 when Angle is a whole number of degrees (its value rounded to three
// decimals lies within 0.005 of the nearest integer), else -1.
int WholeDegrees(double Angle)
{
    const int64_t whole = RoundHalfEven(Angle);
    // 90.004 differs from 90 by 0.004 and counts as a quarter turn, while 90.01 gives -1 and goes
    // through the free rotation.
    if (std::fabs(RoundFloat(Angle, 3) - double(whole)) >= 0.005)
        return -1;
    int64_t n = whole;
    // The remainder keeps the sign of a negative number, so one step may not be enough: -90
    // becomes 270 at once, but -450 first becomes -90 and then 270.
    do
        n = (n + 360) % 360;
    while (n < 0);
    return static_cast<int>(n);
}

// Free rotation about the image centre, without interpolation: the destination size covers the four
// rotated corners, and each destination pixel takes the source pixel it rotates back onto.
class TFreeRotation {
public:
    TFreeRotation(int Width, int Height, double Angle)
        : FWidth(Width), FHeight(Height), FCx(Width / 2), FCy(Height / 2)
    {
        const long double t = (long double)Angle * std::numbers::pi_v<long double> / 180;
        FCos = std::cos(t), FSin = std::sin(t);
        int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
        // Rotates the four corner pixels about the integer centre and keeps the extremes. A 4 x 3
        // image at 45 degrees has its centre at (2, 1); its corners land on x 0..3 and y -1..2,
        // which gives a 4 x 4 destination.
        for (auto [x, y] : {std::pair{0, 0}, {0, Height - 1}, {Width - 1, Height - 1}, {Width - 1, 0}}) {
            const long double dx = x - FCx, dy = y - FCy;
            const int64_t rx = RoundHalfEven(double(dx * FCos - dy * FSin + FCx));
            const int64_t ry = RoundHalfEven(double(dx * FSin + dy * FCos + FCy));
            minX = std::min(minX, rx), maxX = std::max(maxX, rx);
            minY = std::min(minY, ry), maxY = std::max(maxY, ry);
        }
        // The extents are inclusive, so the sizes below add 1; stopping at a difference of
        // INT32_MAX keeps that sum within an int.
        if (maxX - minX >= INT32_MAX || maxY - minY >= INT32_MAX)
            throw EVavuvuroError(QStringLiteral("Image too large to rotate"));
        DestWidth = int(maxX - minX + 1);
        DestHeight = int(maxY - minY + 1);
    }

    // The source pixel of destination pixel (c, r); false when it lies outside the source.
    bool SourceOf(int c, int r, int& sx, int& sy) const
    {
        // Applies the inverse turn (the sine terms change sign) to the offset from the destination
        // centre, then adds the source centre, so the two centres map onto each other.
        const long double dx = c - DestWidth / 2, dy = r - DestHeight / 2;
        sx = Round(double(dx * FCos + dy * FSin + FCx));
        sy = Round(double(-dx * FSin + dy * FCos + FCy));
        // A position that rounds to one past the last column or row is drawn from that last one
        // instead of becoming fill; anything further out, or negative, is reported as outside.
        if (sx == FWidth)
            sx = FWidth - 1;
        if (sy == FHeight)
            sy = FHeight - 1;
        return sx >= 0 && sx < FWidth && sy >= 0 && sy < FHeight;
    }

    int DestWidth, DestHeight;

private:
    int FWidth, FHeight, FCx, FCy;
    long double FCos, FSin;
};

}  // namespace

void TRotateTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CheckGraphics(Source, Dest);
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    const int w = Source->Width(), h = Source->Height();
    const int turn = WholeDegrees(RotateAngle);
    // An empty image must leave here, before the free rotation takes corners at Width - 1 and
    // Height - 1.
    if (turn == 0 || Source->IsEmpty()) {
        CopyUnchanged(Source, Dest);
    } else if (turn == 90) {
        // Width and height swap. Destination (0, 0) reads source (0, h - 1), so the bottom left
        // corner moves to the top left: a clockwise quarter turn.
        GatherImage(Source, Dest, h, w, MaxThreads, progress, [h](int c, int r, int& sx, int& sy) {
            sx = r, sy = h - 1 - c;
            return true;
        });
    } else if (turn == 180) {
        GatherImage(Source, Dest, w, h, MaxThreads, progress, [w, h](int c, int r, int& sx, int& sy) {
            sx = w - 1 - c, sy = h - 1 - r;
            return true;
        });
    } else if (turn == 270) {
        // The opposite quarter turn: destination (0, 0) reads the top right source pixel (w - 1,
        // 0).
        GatherImage(Source, Dest, h, w, MaxThreads, progress, [w](int c, int r, int& sx, int& sy) {
            sx = w - 1 - r, sy = c;
            return true;
        });
    } else {
        // Takes fractional angles (-1) and also whole ones such as 45, which is why it is given
        // RotateAngle and not turn.
        const TFreeRotation rotation(w, h, RotateAngle);
        // The destination takes the source's palette: the fill's nearest entry is found there.
        const int fillIndex =
            Source->ImageFormat() == ifTrueColor ? 0 : TRgbToPaletteConverter(Source->Palette()).GetIndex(FillColor);
        GatherImage(
            Source, Dest, rotation.DestWidth, rotation.DestHeight, MaxThreads, progress,
            [&rotation](int c, int r, int& sx, int& sy) { return rotation.SourceOf(c, r, sx, sy); }, FillColor,
            fillIndex);
    }
    progress.Done();
}

// ---- Crop -----------------------------------------------------------------------------------------

void TCropTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CheckGraphics(Source, Dest);
    // 64-bit values keep the subtractions below from overflowing with extreme crop settings.
    const int64_t w = Source->Width(), h = Source->Height();
    int64_t top = CropTop, left = CropLeft, bottom = CropBottom, right = CropRight;
    // CropRight and CropBottom are either exclusive edges or margins. With a width of 100,
    // CropLeft 10 and CropRight 20, the rectangle reading keeps columns 10..19 and the margin
    // reading keeps 10..79.
    if (!CropAsRect) {
        bottom = h - CropBottom;
        right = w - CropRight;
    }
    // Edges beyond the image are pulled back to it, so a crop never enlarges; if nothing remains,
    // as with an empty image, it throws before Dest is gathered.
    top = std::max<int64_t>(top, 0), left = std::max<int64_t>(left, 0);
    bottom = std::min(bottom, h), right = std::min(right, w);
    if (bottom <= top || right <= left)
        throw EVavuvuroError(QStringLiteral("Invalid crop parameters"));

    TProgressReporter progress(this, OnProgress);
    progress.Start();
    const int x0 = int(left), y0 = int(top), cw = int(right - left), ch = int(bottom - top);
    GatherImage(Source, Dest, cw, ch, MaxThreads, progress, [x0, y0](int c, int r, int& sx, int& sy) {
        sx = c + x0, sy = r + y0;
        return true;
    });
    progress.Done();
}

// ---- Anti-alias -----------------------------------------------------------------------------------

namespace {

// Gray level of a block of a black-and-white image from its counts of black and white pixels.
int AntiAliasGray(int64_t Black, int64_t White)
{
    const int64_t total = Black + White;
    // Also catches a block with no pixels at all, which would otherwise divide by zero below.
    if (Black == 0)
        return 255;
    // Blocks with less than about an eighth of one colour snap to the other. Of 64 pixels, 7 white
    // give 0 but 8 white give 31; 7 black give 255 but 8 black give 223. Below 8 pixels the
    // integer division yields 0 and these thresholds have no effect.
    if (Black == total || total / 8 > White)
        return 0;
    if (total / 8 > Black)
        return 255;
    return int(White * 255 / total);
}

// Block starts along one axis: Starts[i] = trunc (i x Source / Dest) and Starts[Dest] = Source - 1.
std::vector<int> BlockStarts(int SourceSize, int DestSize)
{
    const double scale = double(SourceSize) / double(DestSize);
    std::vector<int> starts(DestSize + 1);
    for (int i = 0; i < DestSize; ++i)
        starts[i] = int(SafeTrunc(i * scale));
    // The row loop of the anti-alias transform includes the end entry, so it has to be a valid
    // index: 8 source rows onto 2 give 0, 4, 7.
    starts[DestSize] = SourceSize - 1;
    return starts;
}

}  // namespace

// Unlike the base method, ignores a null graphic silently, and leaves empty or other than
// black-and-white graphics untouched without making a temporary.
void TAntiAliasTransform::Apply(TDibGraphic* Graphic)
{
    if (Graphic && Graphic->ImageFormat() == ifBlackWhite && !Graphic->IsEmpty())
        TImageTransform::Apply(Graphic);
}

void TAntiAliasTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CheckGraphics(Source, Dest);
    if (Source->ImageFormat() != ifBlackWhite || Source->IsEmpty()) {
        CopyUnchanged(Source, Dest);
        return;
    }
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    const int sw = Source->Width(), sh = Source->Height();
    // A target of 0 keeps the source size on that axis; negative targets are refused below.
    const int dw = TargetWidth != 0 ? TargetWidth : sw, dh = TargetHeight != 0 ? TargetHeight : sh;
    if (dw < 1 || dh < 1)
        throw EVavuvuroError(QStringLiteral("Destination graphic too small"));
    const QRect window = ResultWindow(OutputWindow, dw, dh);
    NewImageFrom(Source, Dest, window.width(), window.height(), ifGray256, nullptr);

    // The bit value that shows black: 0 with the usual palette, 1 when the palette has white first.
    const TPaletteEntry* pal = Source->Palette()->palPalEntry;
    const auto lightness = [](const TPaletteEntry& e) { return int(e.peRed) + e.peGreen + e.peBlue; };
    const int blackBit = lightness(pal[0]) <= lightness(pal[1]) ? 0 : 1;

    // Computed for the full dw x dh result, not the window, so a windowed pixel averages the same
    // block as it would in the whole picture.
    const std::vector<int> xs = BlockStarts(sw, dw), ys = BlockStarts(sh, dh);
    // A destination class that kept another format than 256 grays gets the grays as colours.
    const bool grayBytes = Dest->ImageFormat() == ifGray256;
    const int ww = window.width();
    // The second argument estimates the source pixels read for one destination row, widened to 64
    // bits before multiplying.
    ForEachRow(window.height(), int64_t(ww) * (sw / dw + 1) * (sh / dh + 1), MaxThreads, progress, [&](int row) {
        const int j = row + window.top();
        std::vector<uint8_t> grays;
        if (!grayBytes)
            grays.resize(size_t(ww));
        uint8_t* out = grayBytes ? Dest->ScanLine(row) : grays.data();
        for (int c = 0; c < ww; ++c) {
            const int i = c + window.left();
            int64_t black = 0, white = 0;
            for (int y = ys[j]; y <= ys[j + 1]; ++y) {
                const uint8_t* bits = Source->ScanLine(y);
                // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1
                // after a shift by 5.
                for (int x = xs[i]; x < xs[i + 1]; ++x)
                    ((bits[x >> 3] >> (7 - (x & 7)) & 1) == blackBit ? black : white)++;
            }
            out[c] = uint8_t(AntiAliasGray(black, white));
        }
        if (!grayBytes) {
            std::vector<uint8_t> bgr(size_t(ww) * 3);
            for (int c = 0; c < ww; ++c)
                bgr[3 * c] = bgr[3 * c + 1] = bgr[3 * c + 2] = grays[c];
            WriteBgrRow(Dest, row, bgr.data());
        }
    });
    progress.Done();
}

}  // namespace brs
