// The per-channel levels and the automatic corrections: auto contrast and auto levels.
#include "QelEnTransf.h"

#include "QelEnTransf_frame.h"

#include <algorithm>
#include <array>
#include <vector>

Q_LOGGING_CATEGORY(lcEffectsTransforms, "brs.effects.transforms")

namespace brs {

using namespace qel_frame;

BRS_PUBLISHED(TAutoLevelColorValue,
    prop("Color", &Self::FColor).Default(alcRed),
    prop("Level", &Self::FLevel).Default(0))
BRS_PUBLISHED(TAutoLevelColorValues)
BRS_PUBLISHED(TAutoContrastTransform)
BRS_PUBLISHED(TAutoLevelTransform)

// ---- Per-channel levels -------------------------------------------------------------------------------------

TAutoLevelColorValues::TAutoLevelColorValues(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TAutoLevelColorValue::StaticClass(), Name, {}, Owner)
{
}

TAutoLevelColorValue* TAutoLevelColorValues::FindColor(TAutoLevelColor Color) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FColor == Color)
            return Items(i);
    return nullptr;
}

void TAutoLevelColorValues::SetLevel(TAutoLevelColor Color, int Level)
{
    TAutoLevelColorValue* entry = FindColor(Color);
    if (!entry)
        entry = Add();
    // Needed for an entry just added; for one that was found it changes nothing.
    entry->FColor = Color;
    entry->FLevel = Level;
}

// ---- Level arithmetic ---------------------------------------------------------------------------------------

int PercentileLevel(const THistogram& Histogram, double Percent)
{
    const int64_t total = Histogram.Total();
    // Without pixels the share below would be 0 / 0, so the empty histogram is answered first.
    if (total == 0)
        return 254;
    int64_t running = 0;
    for (int level = 0; level < 254; ++level) {
        running += Histogram.Frequency[size_t(level)];
        // With 200 pixels and Percent 1 this is the level at which the second pixel is counted.
        // Percent 0 is met at once and gives level 0, whatever the darkest pixel is.
        if (double(running) / double(total) >= Percent / 100)
            return level;
    }
    return 254;
}

double AdjustByPercent(int Percent, double X)
{
    // Both branches scale X by 1 + Percent / 100: 50 turns 1.5 into 2.25, -100 gives 0, and
    // anything lower turns negative and is limited to 0.
    const double changed = Percent >= 0 ? X + X * Percent / 100 : X - X * -double(Percent) / 100;
    return BoundFloat(changed, 0, 255);
}

int StretchLevel(int V, int Lo, int Hi)
{
    // Tested before Lo == Hi, so 0 stays 0 even in a constant channel.
    if (V == 0)
        return 0;
    if (Lo == Hi)
        return 255;
    // The test above keeps the divisor from being 0. With Lo 50 and Hi 200, V 100 gives 85; a V
    // outside Lo..Hi lands outside 0..255, and the caller has to limit it.
    return (V - Lo) * 255 / (Hi - Lo);
}

// ---- Shared by both corrections -----------------------------------------------------------------------------

namespace {

// New values of each channel, indexed by the byte order of a pixel: blue, green, red.
using TChannelMaps = std::array<std::array<uint8_t, 256>, 3>;

// Result's pixels are Source's mapped channel by channel, rows in parallel with progress.
void MapChannels(TDibGraphic& Source, TDibGraphic& Result, const TChannelMaps& Maps, int MaxThreads,
                 TProgressReporter& Progress)
{
    // The tables are complete before the rows start and are only read here, so rows can run in any
    // order. The loop covers 3 x w bytes and leaves any row padding alone.
    const int w = Source.Width();
    MapRows(Source, Result, MaxThreads, Progress, [&](int, const uint8_t* in, uint8_t* out) {
        for (int i = 0; i < 3 * w; i += 3) {
            out[i] = Maps[0][in[i]];
            out[i + 1] = Maps[1][in[i + 1]];
            out[i + 2] = Maps[2][in[i + 2]];
        }
    });
}

}  // namespace

// ---- Auto contrast ------------------------------------------------------------------------------------------

void TAutoContrastTransform::Apply(TDibGraphic* Graphic)
{
    // Works in two passes: the first finds the range of each channel, the second maps the pixels
    // through tables built from it. Only the second reports progress.
    ApplyThroughCopy(*this, Graphic, nullptr, [this](TDibGraphic& source, TDibGraphic& result, TProgressReporter& progress) {
        const int w = source.Width();
        // Lowest and highest value of blue, green and red, per block of rows.
        struct TRange {
            // The range starts inverted, so the first pixel sets both ends and a block without
            // pixels does not affect the merge.
            std::array<uint8_t, 3> Lo{255, 255, 255}, Hi{0, 0, 0};
        };
        const TRowBlocks blocks(source.Height());
        std::vector<TRange> parts(size_t(blocks.Count()));
        blocks.ForEach(w, MaxThreads, [&](int block, int first, int end) {
            TRange& r = parts[size_t(block)];
            for (int y = first; y < end; ++y) {
                const uint8_t* p = source.ScanLine(y);
                for (int x = 0; x < w; ++x, p += 3)
                    for (size_t c = 0; c < 3; ++c) {
                        r.Lo[c] = std::min(r.Lo[c], p[c]);
                        r.Hi[c] = std::max(r.Hi[c], p[c]);
                    }
            }
        });
        TRange all;
        for (const TRange& r : parts)
            for (size_t c = 0; c < 3; ++c) {
                all.Lo[c] = std::min(all.Lo[c], r.Lo[c]);
                all.Hi[c] = std::max(all.Hi[c], r.Hi[c]);
            }
        TChannelMaps maps;
        // Values that do not occur in the image get an entry too, and these can leave the byte
        // range: with 50..200, v 20 gives -51 and v 230 gives 306. Limiting them first keeps the
        // cast from wrapping.
        for (size_t c = 0; c < 3; ++c)
            for (int v = 0; v < 256; ++v)
                maps[c][size_t(v)] = uint8_t(BoundInteger(StretchLevel(v, all.Lo[c], all.Hi[c]), 0, 255));
        MapChannels(source, result, maps, MaxThreads, progress);
    });
}

// ---- Auto levels --------------------------------------------------------------------------------------------

TAutoLevelTransform::TAutoLevelTransform() : FColorValues(NewObject<TAutoLevelColorValues>()) {}

// The object made in the constructor belongs to this transform for its whole life; SetColorValues
// assigns into it and does not replace the pointer.
TAutoLevelTransform::~TAutoLevelTransform() { Free(FColorValues); }

void TAutoLevelTransform::Apply(TDibGraphic* Graphic)
{
    ApplyThroughCopy(*this, Graphic, nullptr, [this](TDibGraphic& source, TDibGraphic& result, TProgressReporter& progress) {
        // Planes 0 intensity, 1 red, 2 green, 3 blue: black point and stretch factor of each.
        THistogram planes[4];
        GetChannelHistograms(source, planes, MaxThreads);
        std::array<int, 4> lo;
        std::array<double, 4> factor;
        for (size_t p = 0; p < 4; ++p) {
            lo[p] = PercentileLevel(planes[p], LowClip);
            const int b = PercentileLevel(planes[p], HighClip) - lo[p];
            // b is the distance from black to white point. With 40 and 200, b is 160: Stretch 1
            // gives 255 / 160, about 1.59, and Stretch 0.5 gives 208 / 160 = 1.3. When both points
            // fall on one level the factor is 1, which avoids dividing by 0.
            factor[p] = b != 0 ? (b + Round((255 - b) * Stretch)) / double(b) : 1.0;
        }
        // Each channel (in pixel byte order) with its plane and its entry in ColorValues.
        constexpr struct {
            // The plane numbers must match the order in which GetChannelHistograms fills its
            // array, and the position in this table must match the byte order of TChannelMaps.
            size_t Plane;
            TAutoLevelColor Color;
        } CChannels[3] = {{3, alcBlue}, {2, alcGreen}, {1, alcRed}};
        TChannelMaps maps;
        for (size_t c = 0; c < 3; ++c) {
            const size_t p = CChannels[c].Plane;
            const TAutoLevelColorValue* entry = FColorValues->FindColor(CChannels[c].Color);
            // An entry takes precedence over Level even when its own level is 0. The percentage
            // changes only the intensity factor, so it reaches the final scale at half weight.
            const double g = AdjustByPercent(entry ? entry->FLevel : Level, factor[0]);
            // Dividing by 2.0 keeps the half: black points 40 and 31 give 35.5.
            const double scale = (g + factor[p]) / 2, black = (lo[0] + lo[p]) / 2.0;
            // The limit to -1..256 comes before Round so that a large product still fits an
            // integer; the second limit brings it into a byte. With scale 1.6 and black 35, v 100
            // gives 104, v 20 gives -24 and ends at 0, and v 255 gives 352 and ends at 255.
            for (int v = 0; v < 256; ++v)
                maps[c][size_t(v)] = uint8_t(BoundInteger(Round(BoundFloat(scale * (v - black), -1, 256)), 0, 255));
        }
        MapChannels(source, result, maps, MaxThreads, progress);
    });
}

}  // namespace brs
