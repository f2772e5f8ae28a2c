// The resize transform: the filtered two-pass resampler, or a plain stretch copy.
#include "EnTransf.h"

#include "EnResample.h"
#include "EnTransf_rows.h"

#include <vector>

namespace brs {

using namespace transform_rows;

BRS_PUBLISHED(TResizeTransform)

namespace {
// True-colour sources above this many pixels are stretched by area averaging, smaller ones and palette
// sources by taking the nearest pixel.
constexpr int64_t CAreaStretchMinPixels = 1024;
// Bound of the resampler's intermediate picture (destination width x source height x 3 bytes).
constexpr int64_t CMaxResampleWorkBytes = int64_t(4) << 30;
}  // namespace

// The plain stretch between images of one format: each destination pixel copies the value (colour or
// palette index) of the source pixel under its centre.
void TResizeTransform::StretchNearest(TDibGraphic* Source, TDibGraphic* Dest, TProgressReporter& Progress) const
{
    auto pixels = [](const TContributorList& list) {
        std::vector<int> map(list.Count());
        for (int i = 0; i < list.Count(); ++i)
            map[i] = list.Begin(i)->Pixel;
        return map;
    };
    const std::vector<int> xs = pixels(NearestContributors(Source->Width(), TargetWidth));
    const std::vector<int> ys = pixels(NearestContributors(Source->Height(), TargetHeight));
    ForEachRow(TargetHeight, TargetWidth, MaxThreads, Progress,
               GatherRow(Source, Dest, [&xs, &ys](int c, int r, int& sx, int& sy) {
                   sx = xs[c], sy = ys[r];
                   return true;
               }));
}

// Colours through contributor lists: the filter's (Resample), area averages or nearest pixels; palette
// destinations store the nearest entry of each resulting colour.
void TResizeTransform::ResampleInto(TDibGraphic* Source, TDibGraphic* Dest, bool Area, TProgressReporter& Progress) const
{
    const int sw = Source->Width(), sh = Source->Height();
    TContributorList columns, rows;
    if (Resample) {
        const TResampleFilter& filter = ResampleFilters[FilterIndex];
        columns = FilterContributors(filter, sw, TargetWidth);
        rows = FilterContributors(filter, sh, TargetHeight);
    } else if (Area) {
        columns = AreaContributors(sw, TargetWidth);
        rows = AreaContributors(sh, TargetHeight);
    } else {
        columns = NearestContributors(sw, TargetWidth);
        rows = NearestContributors(sh, TargetHeight);
    }
    ResampleBgr(BgrRowsOf(Source), columns, rows, [Dest](int y, const uint8_t* bgr) { WriteBgrRow(Dest, y, bgr); },
                MaxThreads, [&](int pass, int done, int total) {
                    // The horizontal pass fills 20..40 %, the vertical pass 60..100 %.
                    Progress.Report(pass == 0 ? 20 + 20 * int64_t(done) / total : 60 + 40 * int64_t(done) / total, 0,
                                    100);
                });
}

void TResizeTransform::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CheckGraphics(Source, Dest);
    if (FilterIndex >= CResampleFilterCount)
        throw EVavuvuroError(QStringLiteral("Invalid resampling filter index %1").arg(FilterIndex));
    const int sw = Source->Width(), sh = Source->Height();
    if (sw < 1 || sh < 1)
        throw EVavuvuroError(QStringLiteral("Source graphic too small"));
    const int minimum = Resample ? 2 : 1;
    if (TargetWidth < minimum || TargetHeight < minimum)
        throw EVavuvuroError(QStringLiteral("Destination graphic too small"));
    if (int64_t(TargetWidth) * sh * 3 > CMaxResampleWorkBytes)
        throw EVavuvuroError(QStringLiteral("Image too large to resize"));

    TProgressReporter progress(this, OnProgress);
    progress.Start();
    const TImageFormat format = ForceFormat ? TargetFormat : Source->ImageFormat();
    NewImageFrom(Source, Dest, TargetWidth, TargetHeight, format,
                 format == Source->ImageFormat() ? Source->Palette() : nullptr);

    const bool area = Source->ImageFormat() == ifTrueColor && int64_t(sw) * sh > CAreaStretchMinPixels;
    if (!Resample && !area && format == Source->ImageFormat())
        StretchNearest(Source, Dest, progress);
    else
        ResampleInto(Source, Dest, area, progress);
    progress.Done();
}

}  // namespace brs
