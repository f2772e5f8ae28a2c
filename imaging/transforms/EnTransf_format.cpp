// The pixel-format conversion: nearest palette colours, optionally with error diffusion, and the
// optimized or fixed palettes of 16- and 256-colour targets.
#include "EnTransf.h"

#include "imaging/core/EnParallel.h"
#include "imaging/core/EnQuantz.h"
#include "EnTransf_rows.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace brs {

using namespace transform_rows;

BRS_PUBLISHED(TImageFormatTransform)


void TImageFormatTransform::Apply(TDibGraphic* Graphic)
{
    if (Graphic && Graphic->ImageFormat() == TargetFormat)
        return;
    TImageTransform::Apply(Graphic);
}

namespace {
int PaletteSizeOf(TImageFormat Format) { return Format == ifColor16 ? 16 : Format == ifColor256 ? 256 : 0; }
}  // namespace

// The palette of 16- and 256-colour targets as the settings ask (optimized, TargetPalette or the
// format's default); none for the other formats (their default palettes). The optimizer's progress fills
// the first half of the whole.
std::optional<TMaxLogPalette> TImageFormatTransform::PrepareTargetPalette(TDibGraphic* Source,
                                                                          TProgressReporter& Progress) const
{
    const int count = PaletteSizeOf(TargetFormat);
    if (count == 0)
        return std::nullopt;
    TMaxLogPalette palette = TargetPalette;
    if (OptimizePalette) {
        uint8_t optimizerPercent = 255;
        TVavuvuroProgressEvent passOn;
        if (OnProgress)
            passOn = TVavuvuroProgressEvent::FromFunction(
                [&Progress](TPersistent*, uint8_t percent) { Progress.Report(percent, 0, 200); },
                const_cast<TImageFormatTransform*>(this));
        BuildOptimizedPalette(*Source, palette, uint16_t(count), optimizerPercent, passOn);
    } else if (palette.palNumEntries == 0) {
        palette = *DefaultPalette(TargetFormat);
    }
    // A palette set by the caller may hold more entries than the format can index.
    palette.palNumEntries = uint16_t(std::min<int>(palette.palNumEntries, count));
    return palette;
}

void TImageFormatTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    if (!PrepareOnDest(Source, Dest))
        return;
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    const std::optional<TMaxLogPalette> palette = PrepareTargetPalette(Source, progress);
    NewImageFrom(Source, Dest, Source->Width(), Source->Height(), TargetFormat, palette ? &*palette : nullptr);
    if (ErrorDiffusion && TargetFormat != ifTrueColor)
        Diffuse(Source, Dest, progress);
    else
        MapColours(Source, Dest, progress);
    progress.Done();
}

namespace {
// Row progress: the second half of the whole when an optimized palette took the first half.
void ReportRow(TProgressReporter& Progress, int y, int Height, bool SecondHalf)
{
    Progress.Report(SecondHalf ? (int64_t(Height) - 1 + y) / 2 : y, 0, int64_t(Height) - 1);
}
}  // namespace

void TImageFormatTransform::MapColours(TDibGraphic* Source, TDibGraphic* Dest, TProgressReporter& Progress) const
{
    const TBgrSource rows = BgrRowsOf(Source);
    const bool secondHalf = OptimizePalette && PaletteSizeOf(TargetFormat) > 0;
    ParallelRows(
        rows.Height, rows.Width, MaxThreads,
        [&](int y) {
            thread_local std::vector<uint8_t> scratch;
            scratch.resize(size_t(rows.Width) * 3);
            WriteBgrRow(Dest, y, rows.Row(y, scratch.data()));
        },
        [&](int done) { ReportRow(Progress, done - 1, rows.Height, secondHalf); });
}

// Error diffusion, row by row from the top: each pixel is stored as its nearest palette colour and the
// difference goes 7/16 to the right neighbour and 3/16, 5/16 and 1/16 to the three pixels below. The first
// and the last pixel of a row keep their error. Values are bounded to 0..255 when they are formed; the
// error sums carried to the next row keep their sign, so dark and light errors both reach it.
void TImageFormatTransform::Diffuse(TDibGraphic* Source, TDibGraphic* Dest, TProgressReporter& Progress) const
{
    const int w = Source->Width(), h = Source->Height();
    const bool secondHalf = OptimizePalette && PaletteSizeOf(TargetFormat) > 0;
    std::array<std::vector<int>, 3> current, below;  // red, green, blue
    for (int ch = 0; ch < 3; ++ch)
        current[ch].assign(w, 0), below[ch].assign(w, 0);
    auto channels = [](TRgb c) { return std::array<int, 3>{c.Red, c.Green, c.Blue}; };

    for (int y = 0; y < h; ++y) {
        ReportRow(Progress, y, h, secondHalf);
        for (int x = 0; x < w; ++x) {
            const auto source = channels(Source->GetRGB(x, y));
            for (int ch = 0; ch < 3; ++ch) {
                current[ch][x] = std::clamp(source[ch] + below[ch][x], 0, 255);
                below[ch][x] = 0;
            }
        }
        auto store = [&](int x) {
            Dest->SetRGB(x, y, MakeRgb(uint8_t(current[0][x]), uint8_t(current[1][x]), uint8_t(current[2][x])));
            return channels(Dest->GetRGB(x, y));
        };
        store(0);
        for (int x = 1; x < w - 1; ++x) {
            const auto stored = store(x);
            for (int ch = 0; ch < 3; ++ch) {
                const int e = current[ch][x] - stored[ch];
                current[ch][x + 1] = std::clamp(current[ch][x + 1] + 7 * e / 16, 0, 255);
                below[ch][x - 1] = std::clamp(below[ch][x - 1] + 3 * e / 16, -255, 255);
                below[ch][x] = std::clamp(below[ch][x] + 5 * e / 16, -255, 255);
                below[ch][x + 1] = std::clamp(below[ch][x + 1] + e / 16, -255, 255);
            }
        }
        if (w > 1)
            store(w - 1);
    }
}

}  // namespace brs
