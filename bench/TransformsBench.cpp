// Speed of the image transforms on generated pictures held in memory (no file formats involved): the
// resize of a 12-megapixel photo-like image to 25 % with each resampling filter, the sharpen that follows
// it in the batch pipeline, and a few other whole-image transforms.
#include "imaging/transforms/EnResample.h"
#include "imaging/transforms/EnTransf.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <cmath>
#include <memory>

using namespace brs;

namespace {

// A photo-like 24-bit image: smooth colour gradients, a few hard edges and some grain.
std::unique_ptr<TDibGraphic> MakePhoto(int w, int h)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, ifTrueColor, nullptr, 300, 300);
    // The fixed seed makes the same grain in each run, so timings from separate runs are of the
    // same pixels.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y) {
        uint8_t* p = g->ScanLine(y);
        for (int x = 0; x < w; ++x, p += 3) {
            seed = seed * 1664525u + 1013904223u;
            // The top four bits give 0 to 15, so the grain is -8 to 7; the low bits of such a
            // generator repeat with short periods.
            const int grain = int(seed >> 28) - 8;
            // A chequerboard of 400 x 300 cells: x = 399, y = 0 gives 0 + 0, even, and x = 400
            // gives 1, odd, so green jumps by 60 at the border.
            const bool edge = ((x / 400) + (y / 300)) % 2 == 0;
            const double fx = double(x) / w, fy = double(y) / h;
            p[0] = uint8_t(std::clamp(int(120 + 100 * std::sin(fx * 7 + fy * 3)) + grain, 0, 255));
            p[1] = uint8_t(std::clamp(int(60 + 150 * fy) + (edge ? 30 : -30) + grain, 0, 255));
            p[2] = uint8_t(std::clamp(int(40 + 200 * fx * fy) + grain, 0, 255));
        }
    }
    return g;
}

// Built on the first call and then shared, so a transform that changed its source would alter what
// later benchmarks measure.
TDibGraphic& Photo12MP()
{
    static const std::unique_ptr<TDibGraphic> photo = MakePhoto(4000, 3000);
    return *photo;
}

// The caller's source is ready before the loop starts, so making it is not timed. Each pass has a
// new dest, whose allocation and release do count. The item rate is in source pixels, even where
// the result is smaller.
void Run(benchmark::State& state, TImageTransform& t, TDibGraphic& source)
{
    for (auto _ : state) {
        TDibGraphic dest;
        t.ApplyOnDest(&source, &dest);
        benchmark::DoNotOptimize(dest.ScanLine(0));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(source.Width()) * source.Height());
}

void BM_Resize25Percent(benchmark::State& state)
{
    TResizeTransform t;
    // The first argument indexes both the filter and its label, so it must stay within
    // ResampleFilters.
    t.TargetWidth = 1000, t.TargetHeight = 750, t.Resample = true, t.FilterIndex = uint8_t(state.range(0));
    t.MaxThreads = int(state.range(1));
    state.SetLabel(ResampleFilters[state.range(0)].Name);
    Run(state, t, Photo12MP());
}
// Six runs, one per filter with MaxThreads 0, then filter 4 again with MaxThreads 1 to compare
// with {4, 0}. Real time is used because the default CPU time covers just the main thread and
// would miss work done on others.
BENCHMARK(BM_Resize25Percent)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0}})
    ->Args({4, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_StretchCopy(benchmark::State& state)
{
    TResizeTransform t;
    // Resample and FilterIndex keep their defaults here, unlike in the resize above.
    t.TargetWidth = 1000, t.TargetHeight = 750;
    Run(state, t, Photo12MP());
}
BENCHMARK(BM_StretchCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The batch pipeline's transforms: resize to 25 % with Lanczos3, then sharpen the result.
void BM_ResizeThenSharpen(benchmark::State& state)
{
    TResizeTransform resize;
    resize.TargetWidth = 1000, resize.TargetHeight = 750, resize.Resample = true, resize.FilterIndex = 4;
    TSharpenTransform sharpen;
    for (auto _ : state) {
        // The sharpen reads the 1000 x 750 result, so it handles 750,000 pixels, not 12 million.
        TDibGraphic small, sharp;
        resize.ApplyOnDest(&Photo12MP(), &small);
        sharpen.ApplyOnDest(&small, &sharp);
        benchmark::DoNotOptimize(sharp.ScanLine(0));
    }
}
BENCHMARK(BM_ResizeThenSharpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sharpen12MP(benchmark::State& state)
{
    TSharpenTransform t;
    Run(state, t, Photo12MP());
}
BENCHMARK(BM_Sharpen12MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Rotate(benchmark::State& state)
{
    TRotateTransform t;
    // Benchmark arguments are integers, so the angle comes in tenths: 900 is 90.0 and 125 is 12.5.
    t.RotateAngle = double(state.range(0)) / 10;
    Run(state, t, Photo12MP());
}
BENCHMARK(BM_Rotate)->Arg(900)->Arg(125)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Brightness(benchmark::State& state)
{
    TBrightnessTransform t;
    Run(state, t, Photo12MP());
}
BENCHMARK(BM_Brightness)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToColor256(benchmark::State& state)
{
    TImageFormatTransform t;
    t.TargetFormat = ifColor256, t.ErrorDiffusion = state.range(0) != 0;
    Run(state, t, Photo12MP());
}
BENCHMARK(BM_ToColor256)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Initialize has taken its own flags out of argv, so whatever is left is unknown and ends the
    // program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
