// The optimized palette of a 12-megapixel photo-like image (Google Benchmark), then quantize and map like for
// like: our reduction to 256 colours without dithering (palette chosen and every pixel mapped to it, in
// memory) beside ImageMagick's "-colors 256 +dither" with its file input and output taken off: each
// ImageMagick figure is the median of runs of "convert photo.mpc -colors 256 +dither null:" less the
// median of runs of "convert photo.mpc null:" (its own memory-mapped format in, nothing out), the runs of
// both taken in turns. Both sides on one thread.
#include "imaging/core/EnQuantz.h"
#include "imaging/transforms/EnTransf.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace brs;

namespace {

constexpr int ImageWidth = 4000, ImageHeight = 3000;

// Smooth lighting, a few soft objects and sensor noise: many colours, most of them rare.
std::unique_ptr<TDibGraphic> PhotoLikeImage()
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(ImageWidth, ImageHeight, ifTrueColor, nullptr, 300, 300);
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int y = 0; y < ImageHeight; ++y) {
        uint8_t* row = g->ScanLine(y);
        for (int x = 0; x < ImageWidth; ++x) {
            const double u = double(x) / ImageWidth, v = double(y) / ImageHeight;
            const double sky = 1.0 - v;
            const double blob = std::exp(-((u - 0.6) * (u - 0.6) + (v - 0.55) * (v - 0.55)) * 18.0);
            const double ripple = 0.5 + 0.5 * std::sin(u * 23.0 + std::cos(v * 11.0) * 3.0);
            auto channel = [&](double value) {
                return static_cast<uint8_t>(std::clamp(value + noise(rng), 0.0, 255.0));
            };
            row[3 * x + 0] = channel(90 + 140 * sky * (1 - blob) + 20 * ripple);        // blue
            row[3 * x + 1] = channel(60 + 90 * v + 80 * blob * ripple);                 // green
            row[3 * x + 2] = channel(40 + 70 * (1 - sky) + 170 * blob + 15 * ripple);   // red
        }
    }
    return g;
}

const TDibGraphic& Image()
{
    static const std::unique_ptr<TDibGraphic> image = PhotoLikeImage();
    return *image;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

double Milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Quantize and map in memory: the 256-colour conversion with an optimized palette and no dithering.
double OursQuantizeAndMap()
{
    TImageFormatTransform t;
    t.TargetFormat = ifColor256, t.OptimizePalette = true, t.ErrorDiffusion = false, t.MaxThreads = 1;
    TDibGraphic source, dest;
    source.Assign(const_cast<TDibGraphic*>(&Image()));
    return Milliseconds([&] { t.ApplyOnDest(&source, &dest); });
}

bool WritePpm(const TDibGraphic& g, const QString& name)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QByteArray("P6\n") + QByteArray::number(g.Width()) + ' ' + QByteArray::number(g.Height()) + "\n255\n");
    QByteArray row(g.Width() * 3, 0);
    for (int y = 0; y < g.Height(); ++y) {
        std::memcpy(row.data(), g.ScanLine(y), size_t(row.size()));
        SwapRedBlue(reinterpret_cast<uint8_t*>(row.data()), size_t(row.size()));
        file.write(row);
    }
    return file.error() == QFile::NoError;
}

// One run of ImageMagick's program with the arguments, in milliseconds; negative when it fails.
double ImageMagickRun(const QString& convert, const QStringList& arguments)
{
    QProcess process;
    const double ms = Milliseconds([&] {
        process.start(convert, arguments);
        process.waitForFinished(-1);
    });
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 ? ms : -1;
}

void BM_BuildOptimizedPalette12MP(benchmark::State& state)
{
    const TDibGraphic& image = Image();
    for (auto _ : state) {
        TMaxLogPalette palette;
        uint8_t last = 255;
        BuildOptimizedPalette(image, palette, 256, last, TVavuvuroProgressEvent());
        benchmark::DoNotOptimize(palette);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(image.Width()) * image.Height());
}
BENCHMARK(BM_BuildOptimizedPalette12MP)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Image();  // built once, outside every timing
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    constexpr int CRuns = 5;
    // ImageMagick's own program rather than a wrapper script in front of it, where it can be found.
    QString convert = QStandardPaths::findExecutable(QStringLiteral("convert-im6.q16"));
    if (convert.isEmpty())
        convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    QTemporaryDir dir;
    const QString ppm = dir.filePath(QStringLiteral("photo.ppm")), mpc = dir.filePath(QStringLiteral("photo.mpc"));
    const QStringList limit{QStringLiteral("-limit"), QStringLiteral("thread"), QStringLiteral("1")};
    const bool peer = !convert.isEmpty() && WritePpm(Image(), ppm) && ImageMagickRun(convert, {ppm, mpc}) >= 0;
    std::vector<double> ours, reduce, copy;
    for (int i = 0; i < CRuns; ++i) {
        ours.push_back(OursQuantizeAndMap());
        if (!peer)
            continue;
        reduce.push_back(ImageMagickRun(
            convert, limit + QStringList{mpc, QStringLiteral("-colors"), QStringLiteral("256"), QStringLiteral("+dither"),
                                         QStringLiteral("null:")}));
        copy.push_back(ImageMagickRun(convert, limit + QStringList{mpc, QStringLiteral("null:")}));
    }
    std::printf("\nQuantize and map to 256 colours without dithering, %d x %d photo-like image, one thread, median of %d:\n",
                ImageWidth, ImageHeight, CRuns);
    std::printf("  ours (in memory)                         %10.1f ms\n", Median(ours));
    if (!peer) {
        std::printf("  ImageMagick                              (not available)\n");
        return 0;
    }
    const double theirs = Median(reduce) - Median(copy);
    std::printf("  ImageMagick -colors 256 +dither          %10.1f ms  (run %.1f ms less read and start-up %.1f ms)\n",
                theirs, Median(reduce), Median(copy));
    std::printf("  ours / ImageMagick                       %10.2f\n", Median(ours) / theirs);
    return 0;
}
