#include "EnResample.h"

#include "imaging/core/EnMisc.h"
#include "imaging/core/EnParallel.h"
#include "foundation/base/SysUtils.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <atomic>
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

void TContributorList::Reserve(double Entries, int Pixels)
{
    // No more than a few megabytes ahead: a list this long is rare and grows as it needs.
    FItems.reserve(size_t(std::clamp(Entries, 0.0, double(1 << 19))));
    FStart.reserve(size_t(std::clamp(Pixels, 0, 1 << 24)) + 1);
}

TContributorList TContributorList::Slice(int First, int Count) const
{
    TContributorList part;
    part.FItems.assign(FItems.begin() + FStart[First], FItems.begin() + FStart[First + Count]);
    part.FStart.resize(size_t(Count) + 1);
    for (int i = 0; i <= Count; ++i)
        part.FStart[i] = FStart[First + i] - FStart[First];
    return part;
}

void TContributorList::PixelRange(int& Lo, int& Hi) const
{
    Lo = std::numeric_limits<int>::max(), Hi = std::numeric_limits<int>::min();
    for (const TContributor& c : FItems)
        Lo = std::min(Lo, c.Pixel), Hi = std::max(Hi, c.Pixel);
}

void TContributorList::Shift(int Offset)
{
    for (TContributor& c : FItems)
        c.Pixel += Offset;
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
    return FilterContributors(Filter, SourceSize, DestSize, 0, DestSize);
}

TContributorList FilterContributors(const TResampleFilter& Filter, int SourceSize, int DestSize, int First, int Count)
{
    const float scale = SourceSize > 1 ? float(DestSize - 1) / float(SourceSize - 1) : float(DestSize);
    const bool reducing = scale < 1.0f;
    const float radius = reducing ? Filter.Support / scale : Filter.Support;
    const double most = double(DestSize) * std::min(2.0 * radius + 2.0, 3.0 * SourceSize);
    TContributorList::CheckSize(most);
    TContributorList list;
    list.Reserve(most / std::max(DestSize, 1) * Count, Count);
    for (int i = First; i < First + Count; ++i) {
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
    return NearestContributors(SourceSize, DestSize, 0, DestSize);
}

TContributorList NearestContributors(int SourceSize, int DestSize, int First, int Count)
{
    TContributorList::CheckSize(DestSize);
    TContributorList list;
    for (int i = First; i < First + Count; ++i) {
        const int64_t pixel = ((2 * int64_t(i) + 1) * SourceSize) / (2 * int64_t(DestSize));
        list.Add(static_cast<int>(std::min<int64_t>(pixel, SourceSize - 1)), 1.0f);
        list.Close();
    }
    return list;
}

TContributorList AreaContributors(int SourceSize, int DestSize)
{
    return AreaContributors(SourceSize, DestSize, 0, DestSize);
}

TContributorList AreaContributors(int SourceSize, int DestSize, int First, int Count)
{
    const double ratio = double(SourceSize) / double(DestSize);
    TContributorList::CheckSize(double(DestSize) * (std::ceil(ratio) + 1));
    TContributorList list;
    for (int i = First; i < First + Count; ++i) {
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

// Bounded to 0..255 and rounded, halves to even (the vertical pass does the same on its sums).
inline TFloat8 ClampRound(TFloat8 v)
{
    const TFloat8 zero = {}, top = zero + 255.0f;
    v = v < zero ? zero : v;
    v = v > top ? top : v;
    return (v + CRoundingBias) - CRoundingBias;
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

// The horizontal pass works on a group of rows at once, each source pixel of the group held as eight
// lanes: two rows of blue, green, red and 0 for colour rows, eight rows of one value for grey rows. Every
// lane is summed on its own, so one multiplication and one addition serve the whole group.
template <int Channels>
struct TLaneLayout {
    static constexpr int Rows = Channels == 3 ? 2 : 8;   // rows in a group
    static constexpr int Stride = Channels == 3 ? 4 : 1;  // lanes per row
};
constexpr int CGroupRowsMax = 8;

// The group's source rows as lanes (Rows row pointers; a group short of rows repeats its last row).
BRS_RESAMPLE_CLONES
void ExpandColourRows(const uint8_t* const* src, int width, TFloat8* pixels)
{
    const uint8_t *a = src[0], *b = src[1];
    // Four bytes read for each pixel's three while a fourth remains in the row.
    const auto three = [](const uint8_t* p) {
        uint32_t v;
        std::memcpy(&v, p, sizeof v);
        return uint64_t(v & 0xFFFFFFu);
    };
    int x = 0;
    for (; x + 1 < width; ++x) {
        const uint64_t both = three(a + 3 * x) | three(b + 3 * x) << 32;
        TBytes8 bytes;
        std::memcpy(&bytes, &both, sizeof bytes);
        pixels[x] = ToFloats(bytes);
    }
    for (; x < width; ++x)
        pixels[x] = TFloat8{float(a[3 * x]), float(a[3 * x + 1]), float(a[3 * x + 2]), 0.0f,
                            float(b[3 * x]),  float(b[3 * x + 1]),  float(b[3 * x + 2]), 0.0f};
}

BRS_RESAMPLE_CLONES
void ExpandGreyRows(const uint8_t* const* src, int width, TFloat8* pixels)
{
    for (int x = 0; x < width; ++x)
        pixels[x] = TFloat8{float(src[0][x]), float(src[1][x]), float(src[2][x]), float(src[3][x]),
                            float(src[4][x]), float(src[5][x]), float(src[6][x]), float(src[7][x])};
}

// The column weights of one resize: the runs, and for each block of eight outputs that are all runs the
// same weights tap by tap (the eight weights of tap 0, then of tap 1 ...).
struct TResampleWeights {
    TWeightRuns Runs;
    std::vector<char> BlockOfRuns;  // by block of eight outputs
    std::vector<float> Grouped;     // Taps x 8 per block, at 8 x Taps x block
};

TResampleWeights MakeResampleWeights(const TContributorList& List, int SourceSize)
{
    TResampleWeights w{MakeWeightRuns(List, SourceSize), {}, {}};
    const int blocks = List.Count() / 8, taps = w.Runs.Taps;
    w.BlockOfRuns.assign(blocks, 0);
    w.Grouped.assign(size_t(blocks) * 8 * taps, 0.0f);
    for (int b = 0; b < blocks; ++b) {
        bool runs = taps > 0;
        for (int j = 0; j < 8 && runs; ++j)
            runs = w.Runs.First[8 * b + j] >= 0;
        w.BlockOfRuns[b] = runs;
        if (runs)
            for (int j = 0; j < 8; ++j)
                for (int k = 0; k < taps; ++k)
                    w.Grouped[(size_t(b) * taps + k) * 8 + j] = w.Runs.Weights[size_t(8 * b + j) * taps + k];
    }
    return w;
}

// Output pixel I of every row of the group from its lanes.
template <int Channels>
inline void StoreLanes(uint8_t* const* out, int i, TFloat8 sum)
{
    const TBytes8 r = ToBytes(ClampRound(sum));
    using L = TLaneLayout<Channels>;
    for (int row = 0; row < L::Rows; ++row)
        for (int c = 0; c < Channels; ++c)
            out[row][Channels * i + c] = r[row * L::Stride + c];
}

// One output pixel from its contributor list (outputs whose sources are not one ascending run).
inline TFloat8 SumContributors(const TFloat8* pixels, const TContributor* c, const TContributor* end)
{
    TFloat8 sum = {};
    for (; c != end; ++c)
        sum += pixels[c->Pixel] * c->Weight;
    return sum;
}

// The horizontal pass over one group of rows, in blocks of eight outputs: a block whose outputs are all
// runs is summed with eight accumulators from its weights laid out tap by tap (Grouped), the others one
// output at a time.
template <int Channels>
__attribute__((always_inline)) inline void HorizontalLanes(const TFloat8* pixels, const TResampleWeights& weights,
                                                          const TContributorList& list, uint8_t* const* out)
{
    const TWeightRuns& runs = weights.Runs;
    const int count = list.Count(), taps = runs.Taps;
    const int* first = runs.First.data();
    const auto single = [&](int i) {
        if (first[i] >= 0) {
            const TFloat8* p = pixels + first[i];
            const float* w = runs.Weights.data() + size_t(i) * taps;
            TFloat8 s = {};
            for (int k = 0; k < taps; ++k)
                s += p[k] * w[k];
            StoreLanes<Channels>(out, i, s);
        } else {
            StoreLanes<Channels>(out, i, SumContributors(pixels, list.Begin(i), list.End(i)));
        }
    };
    for (int block = 0; block < count / 8; ++block) {
        const int i = 8 * block;
        if (!weights.BlockOfRuns[block]) {
            for (int j = 0; j < 8; ++j)
                single(i + j);
            continue;
        }
        const TFloat8 *p0 = pixels + first[i], *p1 = pixels + first[i + 1], *p2 = pixels + first[i + 2],
                      *p3 = pixels + first[i + 3], *p4 = pixels + first[i + 4], *p5 = pixels + first[i + 5],
                      *p6 = pixels + first[i + 6], *p7 = pixels + first[i + 7];
        const float* w = weights.Grouped.data() + size_t(i) * taps;
        TFloat8 s0 = {}, s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
        for (int k = 0; k < taps; ++k, w += 8) {
            s0 += p0[k] * w[0];
            s1 += p1[k] * w[1];
            s2 += p2[k] * w[2];
            s3 += p3[k] * w[3];
            s4 += p4[k] * w[4];
            s5 += p5[k] * w[5];
            s6 += p6[k] * w[6];
            s7 += p7[k] * w[7];
        }
        StoreLanes<Channels>(out, i, s0);
        StoreLanes<Channels>(out, i + 1, s1);
        StoreLanes<Channels>(out, i + 2, s2);
        StoreLanes<Channels>(out, i + 3, s3);
        StoreLanes<Channels>(out, i + 4, s4);
        StoreLanes<Channels>(out, i + 5, s5);
        StoreLanes<Channels>(out, i + 6, s6);
        StoreLanes<Channels>(out, i + 7, s7);
    }
    for (int i = count / 8 * 8; i < count; ++i)
        single(i);
}

BRS_RESAMPLE_CLONES
void HorizontalColour(const TFloat8* pixels, const TResampleWeights& runs, const TContributorList& list,
                      uint8_t* const* out)
{
    HorizontalLanes<3>(pixels, runs, list, out);
}

BRS_RESAMPLE_CLONES
void HorizontalGrey(const TFloat8* pixels, const TResampleWeights& runs, const TContributorList& list,
                    uint8_t* const* out)
{
    HorizontalLanes<1>(pixels, runs, list, out);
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
    for (size_t g = 0; g < groups; ++g) {
        const TBytes8 r = ToBytes(ClampRound(load(g)));
        std::memcpy(out + 8 * g, &r, sizeof r);
    }
}

// Sums source rows First .. First + (rows in a group) - 1 across into the rows DestOf (row) gives; a group
// short of rows at the bottom repeats its last row. Returns how many rows it summed.
template <class DestOf>
int SumRowGroup(const TBgrSource& Source, const TResampleWeights& Runs, const TContributorList& Columns, int First,
                DestOf destOf)
{
    thread_local std::vector<uint8_t> scratch;
    thread_local std::vector<float> lanes;
    const int channels = Source.Channels == 1 ? 1 : 3, sw = Source.Width;
    const int groupRows = channels == 3 ? TLaneLayout<3>::Rows : TLaneLayout<1>::Rows;
    const int count = std::min(groupRows, Source.Height - First);
    const size_t sourceBytes = size_t(sw) * channels;
    scratch.resize(sourceBytes * groupRows);
    // Eight lanes a pixel, from a 32-byte boundary.
    lanes.resize(size_t(sw) * 8 + 8);
    TFloat8* pixels = reinterpret_cast<TFloat8*>(lanes.data() + (8 - reinterpret_cast<uintptr_t>(lanes.data()) / 4 % 8) % 8);
    const uint8_t* src[CGroupRowsMax];
    uint8_t* dest[CGroupRowsMax];
    for (int r = 0; r < groupRows; ++r) {
        const int row = First + std::min(r, count - 1);
        src[r] = r < count ? Source.Row(row, scratch.data() + sourceBytes * r) : src[count - 1];
        dest[r] = destOf(row);
    }
    if (channels == 3) {
        ExpandColourRows(src, sw, pixels);
        HorizontalColour(pixels, Runs, Columns, dest);
    } else {
        ExpandGreyRows(src, sw, pixels);
        HorizontalGrey(pixels, Runs, Columns, dest);
    }
    return count;
}

// Sums destination row Y from the horizontal rows RowOf (source row) gives, each readable for Bytes (a
// multiple of 16), and hands it to Sink.
template <class RowOf>
void SumDestinationRow(const TContributorList& Rows, int y, size_t Bytes, RowOf rowOf, const TBgrSink& Sink)
{
    thread_local std::vector<const uint8_t*> rows;
    thread_local std::vector<float> weights;
    thread_local std::vector<float> sums;
    thread_local std::vector<uint8_t> out;
    rows.clear();
    weights.clear();
    for (const TContributor* c = Rows.Begin(y); c != Rows.End(y); ++c) {
        rows.push_back(rowOf(c->Pixel));
        weights.push_back(c->Weight);
    }
    sums.resize(Bytes);
    out.resize(Bytes);
    VerticalRow(rows.data(), weights.data(), int(rows.size()), Bytes, sums.data(), out.data());
    Sink(y, out.data());
}

// The two passes one after the other over a work picture of every source row resampled across: for
// destinations so short that each row spans a large share of the source, where bands of rows streaming
// on their own would each sum most of the source again.
void ResampleTwoPass(const TBgrSource& Source, const TContributorList& Columns, const TContributorList& Rows,
                     const TBgrSink& Sink, int MaxThreads, const TResampleProgress& Progress)
{
    const int sw = Source.Width, dw = Columns.Count(), dh = Rows.Count(), sh = Source.Height;
    const int channels = Source.Channels == 1 ? 1 : 3;
    const size_t workStride = size_t(dw) * channels;
    const size_t chunked = (workStride + 15) / 16 * 16;
    // Every byte of the rows is written by the horizontal pass; the last row's last chunk of the vertical
    // pass reads up to 15 bytes past it.
    // Pixel memory: not cleared, and a freed block of this size is handed out again to the next resize.
    const TPixelMemory work(AllocatePixelMemory(workStride * size_t(sh) + 16, false));
    if (!work)
        throw EVavuvuroError(QStringLiteral("Out of resources"));
    std::fill_n(work.get() + workStride * size_t(sh), 16, uint8_t(0));
    const TResampleWeights runs = MakeResampleWeights(Columns, sw);

    // Rows in groups (the last one short when the count does not divide).
    const int groupRows = channels == 3 ? TLaneLayout<3>::Rows : TLaneLayout<1>::Rows;
    const int groups = (sh + groupRows - 1) / groupRows;
    auto horizontal = [&](int group) {
        SumRowGroup(Source, runs, Columns, groupRows * group,
                    [&](int row) { return work.get() + workStride * row; });
    };
    auto vertical = [&](int y) {
        SumDestinationRow(Rows, y, chunked, [&](int row) { return work.get() + workStride * row; }, Sink);
    };
    // Progress in rows of each pass (the horizontal pass finishes a group at a time).
    const auto report = [&](int pass, int rowsPerStep, int total) {
        return Progress ? std::function<void(int)>([&, pass, rowsPerStep, total](int done) {
            Progress(pass, std::min(rowsPerStep * done, total), total);
        })
                        : std::function<void(int)>();
    };
    ParallelRows(groups, groupRows * channels * dw * AverageContributors(Columns) / 3, MaxThreads, horizontal,
                 report(0, groupRows, sh));
    ParallelRows(dh, channels * dw * AverageContributors(Rows) / 3, MaxThreads, vertical, report(1, 1, dh));
}

// The most source rows one destination row spans (first to last contributor).
int RowSpan(const TContributorList& Rows, int SourceHeight)
{
    int span = 1;
    for (int y = 0; y < Rows.Count(); ++y) {
        int lo = SourceHeight, hi = -1;
        for (const TContributor* c = Rows.Begin(y); c != Rows.End(y); ++c)
            lo = std::min(lo, c->Pixel), hi = std::max(hi, c->Pixel);
        span = std::max(span, hi - lo + 1);
    }
    return span;
}

}  // namespace

int ResampleRowWindow(const TContributorList& Rows, int SourceHeight)
{
    // The ring of horizontal rows (a span and a group) and a group summed ahead beyond it.
    return std::min(SourceHeight, RowSpan(Rows, SourceHeight) + 2 * CGroupRowsMax);
}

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
    if (dw <= 0 || dh <= 0)
        return;
    const int channels = Source.Channels == 1 ? 1 : 3;
    const size_t rowBytes = size_t(dw) * channels;
    // Each row of the ring is padded to a multiple of 16 bytes: the vertical pass reads that far.
    const size_t stride = (rowBytes + 15) / 16 * 16;
    const int groupRows = channels == 3 ? TLaneLayout<3>::Rows : TLaneLayout<1>::Rows;

    // The ring holds the most source rows one destination row spans plus a group more, so that a group
    // summed ahead never pushes out a row the current destination row needs.
    const int span = RowSpan(Rows, sh);
    const int ringRows = std::min(sh, span + groupRows);

    // Destination rows in bands, each band streaming down its rows: the horizontal pass sums the source
    // rows a band needs into its ring as they are first needed, the vertical pass sums each destination
    // row from the ring. Bands start cold, so a band re-sums up to a span of rows its neighbour summed; a
    // band is kept at eight spans of source rows at least, and there are two per thread for balance.
    const int64_t rowCost = int64_t(channels) * dw *
                            (AverageContributors(Rows) + AverageContributors(Columns) * std::max(1, sh / dh)) / 3;
    const int threads = ParallelThreads(dh, rowCost, MaxThreads);
    int bands = 1;
    if (threads > 1) {
        const int64_t wanted = std::min<int64_t>(2 * threads, sh / (8 * int64_t(span)));
        if (wanted < threads) {
            ResampleTwoPass(Source, Columns, Rows, Sink, MaxThreads, Progress);
            return;
        }
        bands = int(std::min<int64_t>(wanted, dh));
    }
    const TResampleWeights runs = MakeResampleWeights(Columns, sw);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> done{0};

    auto band = [&](int b) {
        thread_local std::vector<uint8_t> ring;
        thread_local std::vector<int> held;  // the source row in each slot, -1 for none
        thread_local std::vector<int> needed;
        ring.assign(stride * ringRows, 0);
        held.assign(ringRows, -1);
        const auto slot = [&](int row) { return ring.data() + stride * (row % ringRows); };

        const int from = int(int64_t(dh) * b / bands), to = int(int64_t(dh) * (b + 1) / bands);
        for (int y = from; y < to; ++y) {
            needed.clear();
            for (const TContributor* c = Rows.Begin(y); c != Rows.End(y); ++c)
                needed.push_back(c->Pixel);
            std::sort(needed.begin(), needed.end());
            for (const int p : needed)
                if (held[p % ringRows] != p) {
                    // A group summed ahead: rows p and after, never one the current row needs pushed out.
                    const int count = SumRowGroup(Source, runs, Columns, p, slot);
                    for (int r = 0; r < count; ++r)
                        held[(p + r) % ringRows] = p + r;
                }
            SumDestinationRow(Rows, y, stride, slot, Sink);
            const int finished = done.fetch_add(1, std::memory_order_relaxed) + 1;
            if (Progress && std::this_thread::get_id() == caller)
                Progress(2, finished, dh);
        }
        // A ring left from a resize that needed many rows is not kept for the next.
        if (ring.capacity() > (size_t(8) << 20)) {
            std::vector<uint8_t>().swap(ring);
        }
    };
    ParallelRows(bands, rowCost * dh / bands, bands > 1 ? threads : 1, band);
}

}  // namespace brs
