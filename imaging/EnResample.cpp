#include "EnResample.h"

#include "EnMisc.h"
#include "EnParallel.h"
#include "foundation/SysUtils.h"

#include <algorithm>
#include <memory>
#include <cmath>
#include <numbers>

namespace brs {

namespace {

float TriangleFilter(float t) { return t < 1.0f ? 1.0f - t : 0.0f; }

float HermiteFilter(float t) { return t < 1.0f ? (2.0f * t - 3.0f) * t * t + 1.0f : 0.0f; }

float BellFilter(float t)
{
    if (t < 0.5f)
        return 0.75f - t * t;
    if (t < 1.5f) {
        const float u = t - 1.5f;
        return 0.5f * u * u;
    }
    return 0.0f;
}

float BSplineFilter(float t)
{
    if (t < 1.0f)
        return 0.5f * t * t * t - t * t + 2.0f / 3.0f;
    if (t < 2.0f) {
        const float u = 2.0f - t;
        return u * u * u / 6.0f;
    }
    return 0.0f;
}

float Sinc(float x)
{
    if (x == 0.0f)
        return 1.0f;
    const float px = x * std::numbers::pi_v<float>;
    return std::sin(px) / px;
}

float Lanczos3Filter(float t) { return t < 3.0f ? Sinc(t) * Sinc(t / 3.0f) : 0.0f; }

// The Mitchell-Netravali cubic with B = C = 1/3.
float MitchellFilter(float t)
{
    const float t2 = t * t, t3 = t2 * t;
    if (t < 1.0f)
        return (7.0f * t3 - 12.0f * t2 + 16.0f / 3.0f) / 6.0f;
    if (t < 2.0f)
        return (-7.0f / 3.0f * t3 + 12.0f * t2 - 20.0f * t + 32.0f / 3.0f) / 6.0f;
    return 0.0f;
}

// A position outside 0 .. Size - 1 mirrored back at the edges: -j at the left, 2 Size - 1 - j at the
// right; -1 when it is still outside (a filter wider than the image).
int MirrorPixel(int64_t j, int size)
{
    const int64_t p = j < 0 ? -j : (j >= size ? 2 * int64_t(size) - 1 - j : j);
    return p >= 0 && p < size ? int(p) : -1;
}

// A channel sum bounded to 0..255 and rounded to the nearest integer, halves to even (as Round does; done
// here inline with the default rounding mode because it runs once per channel of every pixel of both passes).
inline uint8_t ClampRound(float v)
{
    if (v >= 255.0f)
        return 255;
    if (v <= 0.0f)
        return 0;
    return static_cast<uint8_t>(std::nearbyint(v));
}

int64_t AverageContributors(const TContributorList& list)
{
    return list.Count() > 0 ? (list.End(list.Count() - 1) - list.Begin(0)) / list.Count() + 1 : 1;
}

}  // namespace

const TResampleFilter ResampleFilters[CResampleFilterCount] = {
    {"Triangle", 1.0f, TriangleFilter}, {"Hermite", 1.0f, HermiteFilter},   {"Bell", 1.5f, BellFilter},
    {"B-Spline", 2.0f, BSplineFilter},  {"Lanczos3", 3.0f, Lanczos3Filter}, {"Mitchell", 2.0f, MitchellFilter},
};

void TContributorList::CheckSize(double MostEntries)
{
    if (MostEntries > MaxContributors)
        throw EVavuvuroError(QStringLiteral("Image too large to resize"));
}

void TContributorList::Close()
{
    const int first = FStart.back();
    float sum = 0.0f;
    for (size_t k = first; k < FItems.size(); ++k)
        sum += FItems[k].Weight;
    if (sum != 0.0f && sum != 1.0f)
        for (size_t k = first; k < FItems.size(); ++k)
            FItems[k].Weight /= sum;
    FStart.push_back(static_cast<int>(FItems.size()));
}

TContributorList FilterContributors(const TResampleFilter& Filter, int SourceSize, int DestSize)
{
    const float scale = SourceSize > 1 ? float(DestSize - 1) / float(SourceSize - 1) : float(DestSize);
    const bool reducing = scale < 1.0f;
    const float radius = reducing ? Filter.Support / scale : Filter.Support;
    TContributorList::CheckSize(double(DestSize) * std::min(2.0 * radius + 2.0, 3.0 * SourceSize));
    TContributorList list;
    for (int i = 0; i < DestSize; ++i) {
        const float centre = float(i) / scale;
        // Positions beyond one image width past either edge mirror to no pixel: they are not visited, so a
        // filter widened far beyond the image costs no more than three widths.
        const auto first = static_cast<int64_t>(std::max<double>(std::floor(centre - radius), 1.0 - SourceSize));
        const auto last = static_cast<int64_t>(std::min<double>(std::ceil(centre + radius), 2.0 * SourceSize - 1));
        for (int64_t j = first; j <= last; ++j) {
            const float w = reducing ? Filter.Function(std::fabs((centre - float(j)) * scale)) * scale
                                     : Filter.Function(std::fabs(centre - float(j)));
            const int pixel = MirrorPixel(j, SourceSize);
            if (w != 0.0f && pixel >= 0)
                list.Add(pixel, w);
        }
        list.Close();
    }
    return list;
}

TContributorList NearestContributors(int SourceSize, int DestSize)
{
    TContributorList::CheckSize(DestSize);
    TContributorList list;
    for (int i = 0; i < DestSize; ++i) {
        const int64_t pixel = ((2 * int64_t(i) + 1) * SourceSize) / (2 * int64_t(DestSize));
        list.Add(static_cast<int>(std::min<int64_t>(pixel, SourceSize - 1)), 1.0f);
        list.Close();
    }
    return list;
}

TContributorList AreaContributors(int SourceSize, int DestSize)
{
    const double ratio = double(SourceSize) / double(DestSize);
    TContributorList::CheckSize(double(DestSize) * (std::ceil(ratio) + 1));
    TContributorList list;
    for (int i = 0; i < DestSize; ++i) {
        const double from = i * ratio, to = (i + 1) * ratio;
        const int first = static_cast<int>(std::floor(from));
        const int last = std::min(static_cast<int>(std::ceil(to)), SourceSize) - 1;
        for (int j = first; j <= last; ++j) {
            const double share = std::min(to, j + 1.0) - std::max(from, double(j));
            if (share > 0)
                list.Add(j, static_cast<float>(share / ratio));
        }
        list.Close();
    }
    return list;
}

void ResampleBgr(const TBgrSource& Source, const TContributorList& Columns, const TContributorList& Rows,
                 const TBgrSink& Sink, int MaxThreads, const TResampleProgress& Progress)
{
    // Four single-precision lanes summed lane by lane: each lane does exactly the multiplications and
    // additions of one channel's scalar sum, in the same order, so the results are the scalar ones.
    typedef float TLanes __attribute__((vector_size(16)));
    constexpr size_t CLanes = 4;

    const int sw = Source.Width, dw = Columns.Count(), dh = Rows.Count(), sh = Source.Height;
    const size_t workStride = size_t(dw) * 3;
    const size_t laneGroups = (workStride + CLanes - 1) / CLanes;
    // Every byte is written by the horizontal pass; the last row's last lane group reads CLanes bytes past it.
    const std::unique_ptr<uint8_t[]> work(new uint8_t[workStride * size_t(sh) + CLanes]);
    std::fill_n(work.get() + workStride * size_t(sh), CLanes, uint8_t(0));

    auto horizontal = [&](int y) {
        thread_local std::vector<uint8_t> scratch;
        thread_local std::vector<TLanes> pixels;  // blue, green, red, 0
        scratch.resize(size_t(sw) * 3);
        pixels.resize(sw);
        const uint8_t* src = Source.Row(y, scratch.data());
        for (int x = 0; x < sw; ++x, src += 3)
            pixels[x] = TLanes{float(src[0]), float(src[1]), float(src[2]), 0.0f};
        uint8_t* out = work.get() + workStride * y;
        for (int i = 0; i < dw; ++i, out += 3) {
            TLanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
            for (const TContributor* c = Columns.Begin(i); c != Columns.End(i); ++c)
                sum += pixels[c->Pixel] * c->Weight;
            out[0] = ClampRound(sum[0]);
            out[1] = ClampRound(sum[1]);
            out[2] = ClampRound(sum[2]);
        }
    };
    auto vertical = [&](int y) {
        thread_local std::vector<TLanes> sums;
        thread_local std::vector<uint8_t> out;
        sums.assign(laneGroups, TLanes{0.0f, 0.0f, 0.0f, 0.0f});
        out.resize(laneGroups * CLanes);
        for (const TContributor* c = Rows.Begin(y); c != Rows.End(y); ++c) {
            const uint8_t* row = work.get() + workStride * c->Pixel;
            for (size_t g = 0; g < laneGroups; ++g, row += CLanes)
                sums[g] += TLanes{float(row[0]), float(row[1]), float(row[2]), float(row[3])} * c->Weight;
        }
        for (size_t g = 0; g < laneGroups; ++g)
            for (size_t k = 0; k < CLanes; ++k)
                out[g * CLanes + k] = ClampRound(sums[g][k]);
        Sink(y, out.data());
    };
    auto report = [&](int pass, int total) {
        return Progress ? std::function<void(int)>([&, pass, total](int done) { Progress(pass, done, total); })
                        : std::function<void(int)>();
    };
    ParallelRows(sh, dw * AverageContributors(Columns), MaxThreads, horizontal, report(0, sh));
    ParallelRows(dh, dw * AverageContributors(Rows), MaxThreads, vertical, report(1, dh));
}

}  // namespace brs
