#include "EnResample.h"

#include "EnMisc.h"
#include "EnParallel.h"
#include "foundation/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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

// ---- The passes ------------------------------------------------------------------------------------
//
// Every output value is the sum, in single precision and in the contributors' order, of source value x
// weight, bounded to 0..255 and rounded to the nearest integer, halves to even. The kernels below keep
// exactly those multiplications and additions per value and only change how many values are worked on at
// once, so their results are the same bytes whatever the instruction set.

#if defined(__clang__)
// Multiplications and additions stay separate (GCC does so in the standard modes the build uses); a fused
// form would round differently.
#pragma clang fp contract(off)
#endif

namespace {

// The wide vector types below are passed between inline helpers of this file only, so the warning that
// their calling convention differs between instruction sets does not concern them.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float TLanes __attribute__((vector_size(16)));  // one pixel: blue, green, red, 0
typedef float TFloat8 __attribute__((vector_size(32)));
typedef float TFloat16 __attribute__((vector_size(64)));
typedef uint8_t TBytes8 __attribute__((vector_size(8)));
typedef uint8_t TBytes16 __attribute__((vector_size(16)));
typedef int16_t TShort8 __attribute__((vector_size(16)));
typedef int16_t TShort16 __attribute__((vector_size(32)));
typedef int32_t TInt8 __attribute__((vector_size(32)));
typedef int32_t TInt16 __attribute__((vector_size(64)));

// Bytes as floats, and integer-valued floats in 0..255 as bytes (by way of the wider integers, which the
// compiler turns into vector unpacking and packing rather than one value at a time).
inline TFloat16 ToFloats(TBytes16 v)
{
    return __builtin_convertvector(__builtin_convertvector(__builtin_convertvector(v, TShort16), TInt16), TFloat16);
}
inline TFloat8 ToFloats(TBytes8 v)
{
    return __builtin_convertvector(__builtin_convertvector(__builtin_convertvector(v, TShort8), TInt8), TFloat8);
}
inline TBytes8 ToBytes(TFloat8 v)
{
    return __builtin_convertvector(__builtin_convertvector(__builtin_convertvector(v, TInt8), TShort8), TBytes8);
}
inline TBytes8 Load8(const uint8_t* p)
{
    TBytes8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Adding 1.5 x 2^23 to a value in 0..255 leaves a float whose last place is 1: the addition rounds it to
// an integer as the default rounding mode does (halves to even), and the subtraction is exact.
constexpr float CRoundingBias = 12582912.0f;

// Bounded to 0..255 and rounded, halves to even (the vertical pass does the same on sixteen values).
inline TLanes ClampRoundLanes(TLanes v)
{
    const TLanes zero = {0.0f, 0.0f, 0.0f, 0.0f};
    v = v < zero ? zero : v;
    v = v > zero + 255.0f ? zero + 255.0f : v;
    return (v + CRoundingBias) - CRoundingBias;
}

inline void StorePixel(uint8_t* out, TLanes sum)
{
    const TLanes r = ClampRoundLanes(sum);
    out[0] = uint8_t(r[0]);
    out[1] = uint8_t(r[1]);
    out[2] = uint8_t(r[2]);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
// The same code once for the baseline and once for AVX2 (without FMA, which would fuse and so change the
// sums); the loader picks one at start. Not under the sanitizers: their instrumented resolvers would run
// before the sanitizer's run time is set up.
#define BRS_RESAMPLE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BRS_RESAMPLE_CLONES
#endif

// Source pixels as lanes: four pixels (twelve bytes, spread to sixteen with a zero in every fourth) at a
// time while sixteen bytes can be read, the rest one by one.
BRS_RESAMPLE_CLONES
void ExpandRow(const uint8_t* src, int width, TLanes* pixels)
{
    int x = 0;
    for (; x + 6 <= width; x += 4, src += 12) {
        TBytes16 bytes;
        std::memcpy(&bytes, src, sizeof bytes);
#if defined(__clang__)
        const TBytes16 spread =
            __builtin_shufflevector(bytes, TBytes16{}, 0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16);
#else
        const TBytes16 spread =
            __builtin_shuffle(bytes, TBytes16{}, TBytes16{0, 1, 2, 16, 3, 4, 5, 16, 6, 7, 8, 16, 9, 10, 11, 16});
#endif
        const TFloat16 f = ToFloats(spread);
        std::memcpy(pixels + x, &f, sizeof f);
    }
    for (; x < width; ++x, src += 3)
        pixels[x] = TLanes{float(src[0]), float(src[1]), float(src[2]), 0.0f};
}

// One output pixel from its contributor list (outputs whose sources are not one ascending run).
inline TLanes SumContributors(const TLanes* pixels, const TContributor* c, const TContributor* end)
{
    TLanes sum = {0.0f, 0.0f, 0.0f, 0.0f};
    for (; c != end; ++c)
        sum += pixels[c->Pixel] * c->Weight;
    return sum;
}

// The horizontal pass over two rows at once (Pixels[1] may equal Pixels[0] for a last odd row): runs of
// four outputs of both rows with separate accumulators, sharing each weight; the rest one by one.
BRS_RESAMPLE_CLONES
void HorizontalRows(const TLanes* const* pixels, const TWeightRuns& runs, const TContributorList& list,
                    uint8_t* const* out)
{
    const int count = list.Count(), taps = runs.Taps;
    const int* first = runs.First.data();
    const float* weights = runs.Weights.data();
    const TLanes *a = pixels[0], *b = pixels[1];
    uint8_t *outA = out[0], *outB = out[1];
    int i = 0;
    while (i < count) {
        if (i + 4 <= count && first[i] >= 0 && first[i + 1] >= 0 && first[i + 2] >= 0 && first[i + 3] >= 0) {
            const int f0 = first[i], f1 = first[i + 1], f2 = first[i + 2], f3 = first[i + 3];
            const float *w0 = weights + size_t(i) * taps, *w1 = w0 + taps, *w2 = w1 + taps, *w3 = w2 + taps;
            TLanes a0 = {0.0f, 0.0f, 0.0f, 0.0f}, a1 = a0, a2 = a0, a3 = a0, b0 = a0, b1 = a0, b2 = a0, b3 = a0;
            for (int k = 0; k < taps; ++k) {
                a0 += a[f0 + k] * w0[k];
                b0 += b[f0 + k] * w0[k];
                a1 += a[f1 + k] * w1[k];
                b1 += b[f1 + k] * w1[k];
                a2 += a[f2 + k] * w2[k];
                b2 += b[f2 + k] * w2[k];
                a3 += a[f3 + k] * w3[k];
                b3 += b[f3 + k] * w3[k];
            }
            StorePixel(outA + 3 * i, a0);
            StorePixel(outA + 3 * i + 3, a1);
            StorePixel(outA + 3 * i + 6, a2);
            StorePixel(outA + 3 * i + 9, a3);
            StorePixel(outB + 3 * i, b0);
            StorePixel(outB + 3 * i + 3, b1);
            StorePixel(outB + 3 * i + 6, b2);
            StorePixel(outB + 3 * i + 9, b3);
            i += 4;
            continue;
        }
        if (first[i] >= 0) {
            const float* w = weights + size_t(i) * taps;
            TLanes sa = {0.0f, 0.0f, 0.0f, 0.0f}, sb = sa;
            for (int k = 0; k < taps; ++k) {
                sa += a[first[i] + k] * w[k];
                sb += b[first[i] + k] * w[k];
            }
            StorePixel(outA + 3 * i, sa);
            StorePixel(outB + 3 * i, sb);
        } else {
            StorePixel(outA + 3 * i, SumContributors(a, list.Begin(i), list.End(i)));
            StorePixel(outB + 3 * i, SumContributors(b, list.Begin(i), list.End(i)));
        }
        ++i;
    }
}

// The vertical pass for one output row: the contributor rows added to a row of sums one after the other,
// up to four in one sweep (the additions of each value keep their order), eight bytes at a time; then the
// sums bounded, rounded and stored. Bytes is a multiple of 16; the rows may be read that far.
BRS_RESAMPLE_CLONES
void VerticalRow(const uint8_t* const* rows, const float* weights, int count, size_t bytes, float* sums,
                 uint8_t* out)
{
    const auto load = [sums](size_t g) {
        TFloat8 v;
        std::memcpy(&v, sums + 8 * g, sizeof v);
        return v;
    };
    const auto store = [sums](size_t g, TFloat8 v) { std::memcpy(sums + 8 * g, &v, sizeof v); };
    const size_t groups = bytes / 8;
    std::fill_n(sums, bytes, 0.0f);
    int c = 0;
    for (; c + 4 <= count; c += 4) {
        const uint8_t *r0 = rows[c], *r1 = rows[c + 1], *r2 = rows[c + 2], *r3 = rows[c + 3];
        const float w0 = weights[c], w1 = weights[c + 1], w2 = weights[c + 2], w3 = weights[c + 3];
        for (size_t g = 0; g < groups; ++g) {
            TFloat8 sum = load(g);
            sum += ToFloats(Load8(r0 + 8 * g)) * w0;
            sum += ToFloats(Load8(r1 + 8 * g)) * w1;
            sum += ToFloats(Load8(r2 + 8 * g)) * w2;
            sum += ToFloats(Load8(r3 + 8 * g)) * w3;
            store(g, sum);
        }
    }
    for (; c < count; ++c) {
        const uint8_t* r = rows[c];
        const float w = weights[c];
        for (size_t g = 0; g < groups; ++g)
            store(g, load(g) + ToFloats(Load8(r + 8 * g)) * w);
    }
    const TFloat8 zero = {}, top = zero + 255.0f;
    for (size_t g = 0; g < groups; ++g) {
        TFloat8 v = load(g);
        v = v < zero ? zero : v;
        v = v > top ? top : v;
        v = (v + CRoundingBias) - CRoundingBias;
        const TBytes8 r = ToBytes(v);
        std::memcpy(out + 8 * g, &r, sizeof r);
    }
}

}  // namespace

TWeightRuns MakeWeightRuns(const TContributorList& List, int SourceSize)
{
    TWeightRuns runs;
    const int count = List.Count();
    runs.First.assign(count, -1);
    // An output takes the run form when its sources ascend; the run spans its first to last source.
    std::vector<int> span(count, 0);
    for (int i = 0; i < count; ++i) {
        const TContributor *b = List.Begin(i), *e = List.End(i);
        bool ascending = b != e;
        for (const TContributor* c = b; ascending && c + 1 < e; ++c)
            ascending = c[1].Pixel > c->Pixel;
        if (ascending) {
            span[i] = e[-1].Pixel - b->Pixel + 1;
            runs.Taps = std::max(runs.Taps, span[i]);
        }
    }
    if (runs.Taps == 0 || runs.Taps > SourceSize) {
        runs.Taps = 0;
        return runs;
    }
    // Every run is Taps long: it starts at its first source, or earlier where that would pass the last
    // pixel; the places without a contributor get weight 0, which adds nothing to a sum.
    runs.Weights.assign(size_t(count) * runs.Taps, 0.0f);
    for (int i = 0; i < count; ++i) {
        if (span[i] == 0)
            continue;
        const int start = std::min(List.Begin(i)->Pixel, SourceSize - runs.Taps);
        runs.First[i] = start;
        float* w = runs.Weights.data() + size_t(i) * runs.Taps;
        for (const TContributor* c = List.Begin(i); c != List.End(i); ++c)
            w[c->Pixel - start] = c->Weight;
    }
    return runs;
}

void ResampleBgr(const TBgrSource& Source, const TContributorList& Columns, const TContributorList& Rows,
                 const TBgrSink& Sink, int MaxThreads, const TResampleProgress& Progress)
{
    const int sw = Source.Width, dw = Columns.Count(), dh = Rows.Count(), sh = Source.Height;
    const size_t workStride = size_t(dw) * 3;
    const size_t chunked = (workStride + 15) / 16 * 16;
    // Every byte of the rows is written by the horizontal pass; the last row's last chunk of the vertical
    // pass reads up to 15 bytes past it.
    const std::unique_ptr<uint8_t[]> work(new uint8_t[workStride * size_t(sh) + 16]);
    std::fill_n(work.get() + workStride * size_t(sh), 16, uint8_t(0));
    const TWeightRuns runs = MakeWeightRuns(Columns, sw);

    // Rows in pairs (the last one alone when the count is odd).
    const int pairs = (sh + 1) / 2;
    auto horizontal = [&](int pair) {
        thread_local std::vector<uint8_t> scratch;
        thread_local std::vector<TLanes> pixels;
        const int y = 2 * pair, rowCount = std::min(2, sh - y);
        scratch.resize(size_t(sw) * 3);
        pixels.resize(size_t(sw) * 2);
        const TLanes* rows[2] = {pixels.data(), pixels.data() + (rowCount == 2 ? sw : 0)};
        uint8_t* out[2] = {work.get() + workStride * y, work.get() + workStride * (y + rowCount - 1)};
        for (int r = 0; r < rowCount; ++r)
            ExpandRow(Source.Row(y + r, scratch.data()), sw, pixels.data() + size_t(r) * sw);
        HorizontalRows(rows, runs, Columns, out);
    };
    auto vertical = [&](int y) {
        thread_local std::vector<const uint8_t*> rows;
        thread_local std::vector<float> weights;
        thread_local std::vector<float> sums;
        thread_local std::vector<uint8_t> out;
        rows.clear();
        weights.clear();
        for (const TContributor* c = Rows.Begin(y); c != Rows.End(y); ++c) {
            rows.push_back(work.get() + workStride * c->Pixel);
            weights.push_back(c->Weight);
        }
        sums.resize(chunked);
        out.resize(chunked);
        VerticalRow(rows.data(), weights.data(), int(rows.size()), chunked, sums.data(), out.data());
        Sink(y, out.data());
    };
    // Progress in rows of each pass (the horizontal pass finishes two at a time).
    const auto report = [&](int pass, int rowsPerStep, int total) {
        return Progress ? std::function<void(int)>([&, pass, rowsPerStep, total](int done) {
            Progress(pass, std::min(rowsPerStep * done, total), total);
        })
                        : std::function<void(int)>();
    };
    ParallelRows(pairs, 2 * dw * AverageContributors(Columns), MaxThreads, horizontal, report(0, 2, sh));
    ParallelRows(dh, dw * AverageContributors(Rows), MaxThreads, vertical, report(1, 1, dh));
}

}  // namespace brs
