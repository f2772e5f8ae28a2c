// Noise reduction on a private effect processor: the reduced copy's flat regions become a mask that mixes a
// blurred copy into the picture.
#include "QelEnTransf_denoise.h"

#include "uEffectProcessor.h"

#include "transforms/Feathering.h"
#include "transforms/MagicWand.h"

#include <algorithm>

namespace brs {

BRS_PUBLISHED(TDeNoiseTransform)

namespace {

// A region joins when each channel lies within 0.05 x 150 = 7.5 of its seed's.
constexpr double RegionTolerance = 0.05;
// Regions of at most this many pixels never count as flat.
constexpr int SmallestFlatRegion = 5;
// The shorter side that one step of reduction stands for.
constexpr int ReductionSide = 375;
// The stages of Apply that report progress, one share each.
constexpr int ProgressStages = 7;

TColor ColourAt(const TDibGraphic& Picture, int x, int y)
{
    const uint8_t* p = Picture.ScanLine(y) + 3 * x;
    return TColor(p[2] | p[1] << 8 | p[0] << 16);
}

TOwnedPtr<TImageItem> RecordWithCopy(TDibGraphic* Picture)
{
    TOwnedPtr<TImageItem> record(NewObject<TImageItem>(nullptr));
    record->Graphic()->Assign(Picture);
    return record;
}

}  // namespace

void TDeNoiseTransform::SetStrength(int Value)
{
    FStrength = std::clamp(Value, 2, 20);
    FLevel = 4 * FStrength;
}

int TDeNoiseTransform::ReductionFactor(int Width, int Height) { return std::max(std::min(Width, Height) / ReductionSide, 1); }

void TDeNoiseTransform::BuildMask(const TDibGraphic& Source, TDibGraphic& Mask, int SmallestRegion)
{
    if (Source.IsEmpty()) {
        Mask.Clear();
        return;
    }
    const TDibGraphic* source = &Source;
    TDibGraphic trueColour;
    if (Source.ImageFormat() != ifTrueColor) {
        TImageFormatTransform convert;
        convert.TargetFormat = ifTrueColor;
        convert.ApplyOnDest(const_cast<TDibGraphic*>(&Source), &trueColour);
        source = &trueColour;
    }
    const int w = source->Width(), h = source->Height();
    Mask.NewImage(w, h, ifTrueColor, nullptr, uint16_t(source->XDotsPerInch()), uint16_t(source->YDotsPerInch()));
    Mask.Fill(CWhiteRgb);
    // Marks and the region buffer span (w + 5) x (h + 5), indexed [x][y]; one region buffer serves every
    // fill and is cleared through the pixels each fill reports.
    const size_t stride = size_t(h) + 5;
    std::vector<uint8_t> marked((size_t(w) + 5) * stride, 0);
    TWandMask region(size_t(w) + 5, std::vector<bool>(stride, false));
    std::vector<TWandPoint> grown;
    const int flat = std::max(SmallestRegion, SmallestFlatRegion);
    for (int y = 1; y <= h - 2; ++y)
        for (int x = 1; x <= w - 1; ++x) {
            if (marked[size_t(x) * stride + size_t(y)]) continue;
            grown.clear();
            const int count = MagicWandFill(*source, x, y, region, RegionTolerance, ColourAt(*source, x, y), grown);
            for (const TWandPoint& p : grown) {
                region[size_t(p.X)][size_t(p.Y)] = false;
                if (count > flat) marked[size_t(p.X) * stride + size_t(p.Y)] = 1;
            }
        }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = Mask.ScanLine(y);
        for (int x = 0; x < w; ++x)
            if (marked[size_t(x) * stride + size_t(y)]) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = 0;
    }
}

void TDeNoiseTransform::Apply(TDibGraphic* Graphic)
{
    if (!Graphic || Graphic->IsEmpty()) return;
    // True colour only, as the blurs inside (the processor's Noise Removal hands a grey picture over as true colour).
    if (Graphic->ImageFormat() != ifTrueColor) throw Exception(QString::fromLatin1(GBlurFormatMessage));
    const int w = Graphic->Width(), h = Graphic->Height();
    const int c = ReductionFactor(w, h);
    TProgressReporter progress(this, OnProgress);
    int stage = 0;
    progress.Start();
    TEffectProcessor processor(nullptr, false);
    if (OnProgress)
        processor.OnProgress = TVavuvuroProgressEvent::FromFunction(
            [&](TPersistent*, uint8_t Percent) { progress.Report(int64_t(stage) * 100 + Percent, 0, ProgressStages * 100); },
            this);
    TOwnedPtr<TResizeSettings> size(NewObject<TResizeSettings>(nullptr));

    // The order keeps at most four full-size pictures at once: the reduced copy is made small first, the
    // lightly blurred copy next, and the mask grows to full size last.
    TOwnedPtr<TImageItem> reduced = RecordWithCopy(Graphic);
    size->Width = reduced->Graphic()->Width() / c;
    size->Height = reduced->Graphic()->Height() / c;
    size->Proportional = false;
    processor.EffectResize(reduced.get(), size.get());
    ++stage;
    TOwnedPtr<TImageItem> blurred = RecordWithCopy(Graphic);
    processor.EffectGaussianBlur(blurred.get(), true, 0.8, true);
    ++stage;

    // The flat-area mask of the reduced copy, softened and grown back to the picture's size.
    processor.EffectGaussianBlur(reduced.get(), true, FStrength, true);
    ++stage;
    {
        TDibGraphic mask;
        const TDibGraphic* small = reduced->Graphic();
        BuildMask(*small, mask, std::min(small->Width(), small->Height()) / FLevel);
        reduced->Graphic()->Assign(&mask);
    }
    ++stage;
    processor.EffectGaussianBlur(reduced.get(), true, 2, true);
    ++stage;
    processor.EffectSharpen(reduced.get(), 70);
    ++stage;
    size->Reset();
    size->Width = w;
    size->Height = h;
    size->Proportional = false;
    processor.EffectResize(reduced.get(), size.get());

    // The blurred copy mixed in where the mask is dark, in place.
    TFeathering::MixByMask(Graphic, blurred->Graphic(), *Graphic, reduced->Graphic());
    blurred->Unload();
    reduced->Unload();
    progress.Done();
}

}  // namespace brs
