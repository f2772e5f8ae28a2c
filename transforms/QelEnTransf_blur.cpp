// The Gaussian blur: a triangular kernel run along the rows into float rows, then down the columns.
//
// Every output value is the sum w(0) x v(0) + w(1) x v(1) + ... over the taps in order, in single
// precision, rounded to the nearest integer (halves to even). The loops compute 16 such sums side by
// side (one per lane, each in the same order) and the library is built without fused multiply-add, so
// every machine, clone and thread count gives the same bytes as the plain scalar sum.
#include "QelEnTransf.h"

#include "QelEnTransf_frame.h"

#include "imaging/core/EnParallel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <thread>
#include <type_traits>

namespace brs {

using namespace qel_frame;

BRS_PUBLISHED(TGaussianBlurTransform)

std::vector<float> TGaussianBlurTransform::Weights(double Radius)
{
    const double r = !(Radius > 0) ? 1.0 : Radius > 99 ? 99.0 : Radius;
    const float s = float(r) + 1.0f;
    int n = int(s);
    if (float(n) == s)
        --n;
    std::vector<float> w(size_t(2 * n + 1));
    float sum = 0;
    for (int i = -n; i <= n; ++i) {
        w[size_t(i + n)] = s - float(std::abs(i));
        sum += w[size_t(i + n)];
    }
    for (float& v : w)
        v /= sum;
    return w;
}

namespace {

// ---- Weighted sums of 16 lanes ------------------------------------------------------------------------------

// The fastest instruction set the machine has is picked once, when the program starts (GCC on x86-64). Not
// under the sanitizers: their instrumented resolvers would run before the sanitizer's run time is set up (a
// ThreadSanitizer build crashed while the loader resolved them).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define BRS_CLONED __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define BRS_CLONED
#endif
#define BRS_INLINE inline __attribute__((always_inline))

constexpr int CLanes = 16;
using TLanes = float __attribute__((vector_size(CLanes * sizeof(float))));
using TByteLanes = uint8_t __attribute__((vector_size(CLanes)));
using TIntLanes = int32_t __attribute__((vector_size(CLanes * sizeof(int32_t))));

BRS_INLINE TLanes Load(const float* p)
{
    TLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

BRS_INLINE TLanes Load(const uint8_t* p)
{
    TByteLanes b;
    std::memcpy(&b, p, sizeof b);
    return __builtin_convertvector(b, TLanes);
}

// 1.5 x 2^23: adding and subtracting it rounds a float of magnitude below 2^22 to an integer, halves to even
// (the default rounding mode), as nearbyint does.
constexpr float CRoundingMagic = 12582912.0f;

BRS_INLINE void Store(float* p, TLanes v) { std::memcpy(p, &v, sizeof v); }

BRS_INLINE void Store(uint8_t* p, TLanes v)
{
    const TLanes zero = {}, top = zero + 255.0f;
    v = (v + CRoundingMagic) - CRoundingMagic;
    v = v < zero ? zero : v;
    v = v > top ? top : v;
    // Through whole numbers: a direct conversion to bytes goes lane by lane.
    const TByteLanes b = __builtin_convertvector(__builtin_convertvector(v, TIntLanes), TByteLanes);
    std::memcpy(p, &b, sizeof b);
}

BRS_INLINE void Store(float* p, float v) { *p = v; }

BRS_INLINE void Store(uint8_t* p, float v) { *p = uint8_t(std::clamp(std::nearbyint(v), 0.0f, 255.0f)); }

// Out[j] = sum over t of W[t] x Taps[t][j], for j = 0 .. Count - 1: four vectors at a time, then one,
// then single values.
template <class In, class Out>
BRS_INLINE void WeightedSums(const In* const* Taps, const float* W, int TapCount, int Count, Out* Result)
{
    int j = 0;
    for (; j + 4 * CLanes <= Count; j += 4 * CLanes) {
        const TLanes w0 = W[0] + TLanes{};
        TLanes a0 = w0 * Load(Taps[0] + j), a1 = w0 * Load(Taps[0] + j + CLanes);
        TLanes a2 = w0 * Load(Taps[0] + j + 2 * CLanes), a3 = w0 * Load(Taps[0] + j + 3 * CLanes);
        for (int t = 1; t < TapCount; ++t) {
            const TLanes wt = W[t] + TLanes{};
            const In* p = Taps[t] + j;
            __builtin_prefetch(p + 4 * CLanes);
            a0 = a0 + wt * Load(p);
            a1 = a1 + wt * Load(p + CLanes);
            a2 = a2 + wt * Load(p + 2 * CLanes);
            a3 = a3 + wt * Load(p + 3 * CLanes);
        }
        Store(Result + j, a0);
        Store(Result + j + CLanes, a1);
        Store(Result + j + 2 * CLanes, a2);
        Store(Result + j + 3 * CLanes, a3);
    }
    for (; j + CLanes <= Count; j += CLanes) {
        TLanes a = (W[0] + TLanes{}) * Load(Taps[0] + j);
        for (int t = 1; t < TapCount; ++t)
            a = a + (W[t] + TLanes{}) * Load(Taps[t] + j);
        Store(Result + j, a);
    }
    for (; j < Count; ++j) {
        float a = W[0] * float(Taps[0][j]);
        for (int t = 1; t < TapCount; ++t)
            a = a + W[t] * float(Taps[t][j]);
        Store(Result + j, a);
    }
}

BRS_CLONED void BytesToFloats(const uint8_t* In, size_t Count, float* Out)
{
    for (size_t i = 0; i < Count; ++i)
        Out[i] = In[i];
}

BRS_CLONED void SumsToFloats(const float* const* Taps, const float* W, int TapCount, int Count, float* Result)
{
    WeightedSums(Taps, W, TapCount, Count, Result);
}

BRS_CLONED void SumsToBytes(const float* const* Taps, const float* W, int TapCount, int Count, uint8_t* Result)
{
    WeightedSums(Taps, W, TapCount, Count, Result);
}

BRS_CLONED void ByteSumsToBytes(const uint8_t* const* Taps, const float* W, int TapCount, int Count, uint8_t* Result)
{
    WeightedSums(Taps, W, TapCount, Count, Result);
}

// ---- The passes -------------------------------------------------------------------------------------------

// One blur over an image: the weights, the passes, and progress per row on the calling thread.
//
// With both passes the rows are cut into bands and the columns into tiles, each band done whole by one
// thread, tile by tile: the thread keeps the tile's row sums of the 2n + 1 rows around the current row in
// a ring (row v in slot v mod 2n + 1) that stays in its cache, adds the next row's sums as it moves down
// and sums the ring down the columns into the result. The float rows are the same as with a buffer of the
// image's size; only the first 2n rows of each band are summed twice.
class TBlurPasses {
public:
    TBlurPasses(const TGaussianBlurTransform& Transform, const TDibGraphic& Source, TDibGraphic& Result,
                TProgressReporter& Progress)
        : FWeights(TGaussianBlurTransform::Weights(Transform.Radius)), FHalf(int(FWeights.size() / 2)),
          FMaxThreads(Transform.MaxThreads), FSource(Source), FResult(Result), FProgress(Progress),
          FWidth(Source.Width()), FHeight(Source.Height()), FHorizontal(Transform.Horizontal),
          FVertical(Transform.Vertical), FCaller(std::this_thread::get_id())
    {
    }

    void Run()
    {
        if (FHorizontal && FVertical) {
            const int bandRows = std::max(64, 8 * FHalf);
            FTiles = (FWidth + CTilePixels - 1) / CTilePixels;
            ForEachBand(bandRows, [this, bandRows](int band) { BlurBand(band * bandRows, std::min(FHeight, (band + 1) * bandRows)); });
        } else if (FHorizontal) {
            ForEachBand(1, [this](int y) {
                HorizontalRow(y, 0, FWidth, FResult.ScanLine(y));
                TileRowDone();
            });
        } else if (FVertical) {
            ForEachBand(1, [this](int y) {
                VerticalRow(y, 0, FWidth, [this](int v) { return FSource.ScanLine(std::clamp(v, 0, FHeight - 1)); });
                TileRowDone();
            });
        } else {
            for (int y = 0; y < FHeight; ++y)
                std::memcpy(FResult.ScanLine(y), FSource.ScanLine(y), RowValues());
        }
    }

private:
    // Pixels of a tile: its ring of float rows fits the second-level cache for any radius up to 12.
    static constexpr int CTilePixels = 1024;

    size_t RowValues() const { return size_t(FWidth) * 3; }

    // Body (band) for the bands of Rows rows on up to MaxThreads threads.
    void ForEachBand(int Rows, const std::function<void(int)>& Body)
    {
        const int bands = (FHeight + Rows - 1) / Rows;
        ParallelRows(bands, int64_t(Rows) * FWidth * int64_t(FWeights.size()), FMaxThreads, Body,
                     [this](int) { ReportRows(); });
    }

    // Counts one row of one tile; the calling thread reports.
    void TileRowDone()
    {
        ++FTileRowsDone;
        if (std::this_thread::get_id() == FCaller)
            ReportRows();
    }

    void ReportRows()
    {
        if (const int done = FTileRowsDone.load() / FTiles)
            FProgress.Row(done - 1, FHeight);
    }

    // Rows First .. End - 1 through both passes, tile by tile, with the ring of row sums.
    void BlurBand(int First, int End)
    {
        std::vector<float> ring;
        const int taps = int(FWeights.size());
        for (int x0 = 0; x0 < FWidth; x0 += CTilePixels) {
            const int x1 = std::min(FWidth, x0 + CTilePixels);
            const size_t values = 3 * size_t(x1 - x0);
            ring.resize(size_t(taps) * values);
            auto slot = [&](int v) { return ring.data() + size_t((v % taps + taps) % taps) * values; };
            for (int v = First - FHalf; v < First + FHalf; ++v)
                HorizontalRow(std::clamp(v, 0, FHeight - 1), x0, x1, slot(v));
            for (int y = First; y < End; ++y) {
                HorizontalRow(std::clamp(y + FHalf, 0, FHeight - 1), x0, x1, slot(y + FHalf));
                VerticalRow(y, x0, x1, slot);
                TileRowDone();
            }
        }
    }

    // Pixels X0 .. X1 - 1 of source row y summed along the row (the first and last pixel repeated beyond
    // the edges) into Result.
    template <class Out>
    void HorizontalRow(int y, int X0, int X1, Out* Result)
    {
        thread_local std::vector<float> padded;
        thread_local std::vector<const float*> taps;
        const int from = X0 - FHalf, count = X1 - X0 + 2 * FHalf;
        padded.resize(3 * size_t(count));
        const uint8_t* in = FSource.ScanLine(y);
        const int inside = std::min(count, FWidth - from);  // pixels k < inside lie left of the right edge
        int k = 0;
        for (; k < count && from + k < 0; ++k)
            std::copy(in, in + 3, padded.data() + 3 * k);
        if (inside > k)
            BytesToFloats(in + 3 * (from + k), 3 * size_t(inside - k), padded.data() + 3 * k);
        for (k = std::max(k, inside); k < count; ++k)
            std::copy(in + 3 * (FWidth - 1), in + 3 * FWidth, padded.data() + 3 * k);
        taps.resize(FWeights.size());
        for (size_t t = 0; t < taps.size(); ++t)
            taps[t] = padded.data() + 3 * t;
        Sum(taps.data(), 3 * (X1 - X0), Result);
    }

    // Pixels X0 .. X1 - 1 of result row y: the rows RowOf (y - n) .. RowOf (y + n) (pointing at pixel X0)
    // summed down the columns and rounded.
    template <class RowOf>
    void VerticalRow(int y, int X0, int X1, RowOf rowOf)
    {
        using In = std::remove_const_t<std::remove_pointer_t<decltype(rowOf(0))>>;
        thread_local std::vector<const In*> taps;
        taps.resize(FWeights.size());
        for (size_t t = 0; t < taps.size(); ++t)
            taps[t] = rowOf(y + int(t) - FHalf);
        Sum(taps.data(), 3 * (X1 - X0), FResult.ScanLine(y) + 3 * X0);
    }

    void Sum(const float* const* Taps, int Count, float* Out) { SumsToFloats(Taps, FWeights.data(), int(FWeights.size()), Count, Out); }
    void Sum(const float* const* Taps, int Count, uint8_t* Out) { SumsToBytes(Taps, FWeights.data(), int(FWeights.size()), Count, Out); }
    void Sum(const uint8_t* const* Taps, int Count, uint8_t* Out) { ByteSumsToBytes(Taps, FWeights.data(), int(FWeights.size()), Count, Out); }

    const std::vector<float> FWeights;
    const int FHalf, FMaxThreads;
    const TDibGraphic& FSource;
    TDibGraphic& FResult;
    TProgressReporter& FProgress;
    const int FWidth, FHeight;
    const bool FHorizontal, FVertical;
    const std::thread::id FCaller;
    int FTiles = 1;                       // row counts below are in rows of one tile
    std::atomic<int> FTileRowsDone{0};
};

}  // namespace

void TGaussianBlurTransform::Apply(TDibGraphic* Graphic)
{
    ApplyThroughCopy(*this, Graphic, GBlurFormatMessage,
                     [this](TDibGraphic& source, TDibGraphic& result, TProgressReporter& progress) {
                         TBlurPasses(*this, source, result, progress).Run();
                     });
}

}  // namespace brs
