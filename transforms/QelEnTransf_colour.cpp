// Black and white (plain and halftone), sepia, colour balance and the tone operator.
#include "QelEnTransf.h"

#include "QelEnTransf_frame.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace brs {

using namespace qel_frame;

// Changes colours pixel by pixel on rows of three bytes in blue, green, red order, and reduces
// images to one bit per pixel. The colour changes first turn their settings into local factors or
// tables, then hand ApplyThroughCopy a function that MapRows runs on each row, reading the source
// and writing a separate result. The black and white conversion instead fills a new image row by
// row and assigns it to the graphic at the end. Sepia and colour balance each own a list of
// channel levels, created in the constructor, freed in the destructor and read through LevelOf.
BRS_PUBLISHED(TConvertToMonoTransform)
BRS_PUBLISHED(TSephiaTransform)
BRS_PUBLISHED(TColorBalanceTransform)
BRS_PUBLISHED(TQelPellarkTransform)
BRS_PUBLISHED(TPellarkColorTransform)

namespace {

// The channel's level from the levels, Default when it has no entry.
int LevelOf(const TAutoLevelColorValues& Values, TAutoLevelColor Color, int Default)
{
    const TAutoLevelColorValue* entry = Values.FindColor(Color);
    return entry ? entry->FLevel : Default;
}

// Index of the nearest of Count greys Step x i to the colour (squared distance, first of equals).
int NearestGrey(const uint8_t* Bgr, int Count, int Step)
{
    int best = 0, bestDistance = -1;
    for (int i = 0; i < Count; ++i) {
        const int g = i * Step;
        const int d = ColorDistance(Bgr[2], Bgr[1], Bgr[0], g, g, g);
        // A distance of -1 means nothing has been tried yet, so the first grey is taken. The
        // strict comparison keeps the darker of two equally near greys.
        if (bestDistance < 0 || d < bestDistance)
            best = i, bestDistance = d;
    }
    return best;
}

// Indexed by mean level 0 to 15; each entry holds one bit per pixel of a 4 x 4 cell, the top left
// pixel in bit 15, then rightwards and down.
constexpr uint16_t CDitherPatterns[16] = {0x0000, 0x0400, 0x0401, 0x0501, 0x0505, 0x0525, 0xA425, 0xA5A5,
                                          0xA7A5, 0xE5B5, 0xF5B6, 0xF5F5, 0xF5FD, 0xF7FD, 0xF7FF, 0xFFFF};

// The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1. Bits are only ever set, so
// black pixels stay as the new image had them.
void SetWhite(TDibGraphic& Mono, int x, int y) { Mono.ScanLine(y)[x >> 3] |= uint8_t(0x80 >> (x & 7)); }

}  // namespace

// ---- Black and white -------------------------------------------------------------------------------------------

uint16_t TConvertToMonoTransform::MonoDitherPattern(int MeanLevel) { return CDitherPatterns[BoundInteger(MeanLevel, 0, 15)]; }

void TConvertToMonoTransform::Apply(TDibGraphic* Graphic)
{
    if (!Graphic)
        throw EVavuvuroError(QStringLiteral("No graphic to transform"));
    if (Graphic->IsEmpty())
        return;
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    std::unique_ptr<TDibGraphic> converted;
    // The holder is declared outside the loops because source may point to the image it owns,
    // which must live until the last row is read.
    TDibGraphic* source = TrueColourOf(Graphic, MaxThreads, converted);
    const int w = source->Width(), h = source->Height();
    TDibGraphic mono;
    mono.NewImage(w, h, ifBlackWhite, nullptr, uint16_t(Graphic->XDotsPerInch()), uint16_t(Graphic->YDotsPerInch()));
    SetBWPalette(*mono.Palette());
    if (!Dither) {
        for (int y = 0; y < h; ++y) {
            const uint8_t* in = source->ScanLine(y);
            // Two greys with step 255 are plain black and white; a tie goes to black.
            for (int x = 0; x < w; ++x)
                if (NearestGrey(in + 3 * x, 2, 255) == 1)
                    SetWhite(mono, x, y);
            progress.Row(y, h);
        }
    } else {
        // Grey levels of one strip of four rows, reused for each strip. Sixteen greys with step 17
        // run from 0 to 255, so a level is 0 to 15.
        std::vector<uint8_t> levels(size_t(w) * 4);
        for (int top = 0; top < h; top += 4) {
            const int rows = MinInteger(4, h - top);
            for (int r = 0; r < rows; ++r) {
                const uint8_t* in = source->ScanLine(top + r);
                for (int x = 0; x < w; ++x)
                    levels[size_t(r) * w + x] = uint8_t(NearestGrey(in + 3 * x, 16, 17));
            }
            for (int left = 0; left < w; left += 4) {
                const int cols = MinInteger(4, w - left);
                int sum = 0;
                bool middle = false;
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        const int level = levels[size_t(r) * w + left + c];
                        sum += level;
                        // One pixel of level 2 to 13 is enough to have the whole cell drawn with a
                        // pattern.
                        middle = middle || (level >= 2 && level <= 13);
                    }
                // Divides by the pixels really in the cell, since cells at the right and bottom
                // edges can be smaller: 4 rows of 2 columns with sum 60 give level 7.
                const uint16_t pattern = MonoDitherPattern(sum / (rows * cols));
                for (int r = 0; r < rows; ++r)
                    for (int c = 0; c < cols; ++c) {
                        // Row 1, column 2 reads bit 15 - 4 - 2 = 9. A cell with only near-black
                        // and near-white pixels skips the pattern and keeps its sharp edges,
                        // levels 14 and 15 turning white.
                        const bool white = middle ? (pattern >> (15 - 4 * r - c)) & 1
                                                  : levels[size_t(r) * w + left + c] > 13;
                        if (white)
                            SetWhite(mono, left + c, top + r);
                    }
            }
            progress.Row(top + rows - 1, h);
        }
    }
    progress.Done();
    TResolutionKeeper keeper(Graphic);
    Graphic->Assign(&mono);
}

// ---- Sepia and colour balance ----------------------------------------------------------------------------------

TSephiaTransform::TSephiaTransform() : FColorValues(NewObject<TAutoLevelColorValues>())
{
    FColorValues->SetLevel(alcRed, 120);
    FColorValues->SetLevel(alcGreen, 100);
    FColorValues->SetLevel(alcBlue, 70);
}

TSephiaTransform::~TSephiaTransform() { Free(FColorValues); }

void TSephiaTransform::Apply(TDibGraphic* Graphic)
{
    // A channel without an entry counts as 100, a factor of 1 that leaves the grey unchanged.
    const double a = LevelOf(*FColorValues, alcRed, 100) / 100.0, b = LevelOf(*FColorValues, alcGreen, 100) / 100.0,
                 c = LevelOf(*FColorValues, alcBlue, 100) / 100.0;
    // Weights become whole thousandths, 0.3 giving 300, so the grey of each pixel is worked out in
    // integers.
    const int wr = int(std::nearbyint(RedWeight * 1000)), wg = int(std::nearbyint(GreenWeight * 1000)),
              wb = int(std::nearbyint(BlueWeight * 1000));
    auto channel = [](int m, double level) { return uint8_t(std::clamp(int(std::nearbyint(m * level)), 0, 255)); };
    ApplyThroughCopy(*this, Graphic, nullptr, [&](TDibGraphic& source, TDibGraphic& result, TProgressReporter& progress) {
        const int w = source.Width();
        MapRows(source, result, MaxThreads, progress, [&](int, const uint8_t* in, uint8_t* out) {
            for (int i = 0; i < 3 * w; i += 3) {
                // The cap matters when the weights add up to more than 1. With the constructor's
                // levels, grey 100 becomes red 120, green 100, blue 70; grey 255 would give red
                // 306, which channel limits to 255.
                const int m = MinInteger((wr * in[i + 2] + wg * in[i + 1] + wb * in[i]) / 1000, 255);
                out[i] = channel(m, c);
                out[i + 1] = channel(m, b);
                out[i + 2] = channel(m, a);
            }
        });
    });
}

TColorBalanceTransform::TColorBalanceTransform() : FColorValues(NewObject<TAutoLevelColorValues>())
{
    FColorValues->SetLevel(alcRed, 100);
    FColorValues->SetLevel(alcGreen, 100);
    FColorValues->SetLevel(alcBlue, 100);
}

TColorBalanceTransform::~TColorBalanceTransform() { Free(FColorValues); }

void TColorBalanceTransform::Apply(TDibGraphic* Graphic)
{
    const int lr = LevelOf(*FColorValues, alcRed, 0), lg = LevelOf(*FColorValues, alcGreen, 0),
              lb = LevelOf(*FColorValues, alcBlue, 0);
    // Missing entries count as 0 here, so an empty list also ends the call before any copy is
    // made.
    if (lr == 0 && lg == 0 && lb == 0)
        return;
    // One table per channel: the value each byte becomes.
    uint8_t tables[3][256];
    // Blue, green, red, matching the byte order, so that i % 3 picks the right table: byte 4 is
    // the green of the second pixel.
    const int levels[3] = {lb, lg, lr};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 256; ++v)
            tables[c][v] = uint8_t(AdjustByPercent(levels[c], v));
    ApplyThroughCopy(*this, Graphic, nullptr, [&](TDibGraphic& source, TDibGraphic& result, TProgressReporter& progress) {
        const int w = source.Width();
        MapRows(source, result, MaxThreads, progress, [&](int, const uint8_t* in, uint8_t* out) {
            for (int i = 0; i < 3 * w; ++i)
                out[i] = tables[i % 3][in[i]];
        });
    });
}

// ---- Tone operator -------------------------------------------------------------------------------------------------

void TQelPellarkTransform::ApplyToPixel(int Operation, int Strength, uint8_t& R, uint8_t& G, uint8_t& B)
{
    // Worked in int because steps may leave 0 to 255; the limits are applied once at the end.
    int r = R, g = G, b = B;
    auto saturate = [&](int sign) {
        // Moves each channel away from or towards the midpoint of the largest and smallest, by an
        // eighth of its distance per unit of strength. With 200, 100, 100 and strength 2 the
        // midpoint is 150 and k is 32, giving 212, 88, 88 for sign 1. The sign of Strength itself
        // has no effect.
        const int l = (MaxInteger(r, MaxInteger(g, b)) + MinInteger(r, MinInteger(g, b))) / 2;
        const int k = 16 * std::abs(Strength);
        r += sign * (k * (r - l) / 128), g += sign * (k * (g - l) / 128), b += sign * (k * (b - l) / 128);
    };
    auto each = [&](int (*f)(int)) { r = f(r), g = f(g), b = f(b); };
    switch (Operation) {
    case 1: saturate(1); break;
    case 2: saturate(-1); break;
    // Spreads values around 128, so 228 becomes 235; the next case draws them together. Strength
    // plays no part outside cases 1 and 2.
    case 3: each([](int c) { return c + 20 * (c - 128) / 256; }); break;
    case 4: each([](int c) { return c - 20 * (c - 128) / 256; }); break;
    // Moves a quarter of the way to 250: 0 becomes 62, while 255 drops to 253.
    case 5: each([](int c) { return (3 * c + 250) / 4; }); break;
    case 6: each([](int c) { return 15 * c / 16; }); break;
    // This and the following cases blend an eighth of another channel into one: green 100 with red
    // 200 becomes 112.
    case 7: g = (7 * g + r) / 8; break;
    case 8: b = (7 * b + r) / 8; break;
    case 9: r = (7 * r + g) / 8; break;
    case 10: b = (7 * b + g) / 8; break;
    case 11: r = (7 * r + b) / 8; break;
    case 12: g = (7 * g + b) / 8; break;
    default: break;
    }
    R = uint8_t(BoundInteger(r, 0, 255)), G = uint8_t(BoundInteger(g, 0, 255)), B = uint8_t(BoundInteger(b, 0, 255));
}

void TQelPellarkTransform::Apply(TDibGraphic* Graphic)
{
    if (!Graphic)
        throw EVavuvuroError(QStringLiteral("No graphic to transform"));
    if (Graphic->IsEmpty() || Operation == 0)
        return;
    // Read once, so every row is changed with the same settings.
    const int operation = Operation, strength = CurrentStrength();
    ApplyThroughCopy(*this, Graphic, nullptr, [&](TDibGraphic& source, TDibGraphic& result, TProgressReporter& progress) {
        const int w = source.Width();
        MapRows(source, result, MaxThreads, progress, [&](int, const uint8_t* in, uint8_t* out) {
            // ApplyToPixel works in place, so the row is copied first and the source stays
            // untouched.
            std::memcpy(out, in, size_t(w) * 3);
            for (int i = 0; i < 3 * w; i += 3)
                ApplyToPixel(operation, strength, out[i + 2], out[i + 1], out[i]);
        });
    });
}

// Values out of range are limited, not refused: 9 is stored as 5.
void TPellarkColorTransform::SetStrength(int Value) { FStrength = BoundInteger(Value, -5, 5); }

}  // namespace brs
