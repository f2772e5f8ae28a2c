// Drawing a 12-megapixel picture into a 1920 x 1080 canvas: TDibGraphic::Draw of a true-colour and an 8-bit
// image, each next to QPainter::drawImage of the same picture already in QImage::Format_RGB32 (nearest
// pixel on both sides). Prints the median of the runs and the ratio ours / Qt's (at most 1.5 is the goal).
// Usage: brs_bench_draw [repeats]
#include "imaging/core/EnDiGrph.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <random>

using namespace brs;

namespace {

// A 4000 x 3000 picture of smooth gradients with noise, in the given format.
std::unique_ptr<TDibGraphic> Picture(TImageFormat format)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(4000, 3000, format, nullptr, 96, 96);
    std::mt19937 random(7);
    for (int y = 0; y < g->Height(); ++y) {
        uint8_t* row = g->ScanLine(y);
        for (int x = 0; x < g->Width(); ++x) {
            if (format == ifTrueColor) {
                row[3 * x] = uint8_t(x / 16 + random() % 8);
                row[3 * x + 1] = uint8_t(y / 12 + random() % 8);
                row[3 * x + 2] = uint8_t((x + y) / 28);
            } else {
                row[x] = uint8_t((x / 16 + y / 12) & 255);
            }
        }
    }
    return g;
}

double MedianMilliseconds(int repeats, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int repeats = argc > 1 ? std::max(1, atoi(argv[1])) : 9;
    QImage canvas(1920, 1080, QImage::Format_RGB32);
    const QRect target = canvas.rect();
    for (TImageFormat format : {ifTrueColor, ifColor256}) {
        const auto g = Picture(format);
        const QImage reference = g->ToQImage();
        const double ours = MedianMilliseconds(repeats, [&] {
            QPainter painter(&canvas);
            g->Draw(painter, target);
        });
        const double qt = MedianMilliseconds(repeats, [&] {
            QPainter painter(&canvas);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(target, reference);
        });
        std::printf("%-12s Draw %8.2f ms   drawImage(RGB32) %8.2f ms   ratio %.2f\n",
                    format == ifTrueColor ? "true colour" : "8-bit", ours, qt, ours / qt);
    }
    return 0;
}
