// The optimized palette of a 12-megapixel photo-like image, timed beside ImageMagick's reduction of the
// same image to 256 colours without dithering ("convert -colors 256 +dither"), when convert is installed.
#include "imaging/EnQuantz.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>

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

double OursMilliseconds(int runs)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        TMaxLogPalette palette;
        uint8_t last = 255;
        const auto start = std::chrono::steady_clock::now();
        BuildOptimizedPalette(Image(), palette, 256, last, TVavuvuroProgressEvent());
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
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

// The best of `runs` timed runs of convert with the given operations between input and output, or a
// negative value when it is missing or fails.
double ImageMagickMilliseconds(int runs, const QStringList& operations)
{
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("photo.ppm")), out = dir.filePath(QStringLiteral("reduced.ppm"));
    if (convert.isEmpty() || !dir.isValid() || !WritePpm(Image(), in)) return -1;
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        QProcess process;
        const auto start = std::chrono::steady_clock::now();
        process.start(convert, QStringList{in} + operations + QStringList{out});
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return -1;
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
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

    const double ours = OursMilliseconds(5);
    const double peer = ImageMagickMilliseconds(
        3, {QStringLiteral("-colors"), QStringLiteral("256"), QStringLiteral("+dither")});
    const double peerCopy = ImageMagickMilliseconds(3, {});
    std::printf("\n256-colour palette of a %d x %d photo-like image (best of runs):\n", ImageWidth, ImageHeight);
    std::printf("  BuildOptimizedPalette                  %10.1f ms\n", ours);
    if (peer < 0)
        std::printf("  convert -colors 256 +dither            (ImageMagick not available)\n");
    else
        std::printf("  convert -colors 256 +dither            %10.1f ms  (whole run: read, reduce, write)\n"
                    "  convert without reduction              %10.1f ms  (read and write only)\n",
                    peer, peerCopy);
    return 0;
}
