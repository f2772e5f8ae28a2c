// The magnifier window (333 x 307) over a generated 6000 x 4000 photo at factors 4 and 0.5: 200 mouse
// positions across the picture, each rendered at once; the time per rendering next to QImage::copy of the
// same area followed by QImage::scaled (smooth) to the same size.
// Targets: at most 1.5 x the Qt pair, and under 16 ms a rendering.
// Usage: brs_bench_magnifier [moves]
#include "viewer/view/formZoomWindow.h"

#include "BenchSummary.h"
#include "OffscreenSettings.h"

#include "foundation/base/SysUtils.h"
#include "imaging/core/EnDiGrph.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace brs;
using Clock = std::chrono::steady_clock;

constexpr int CPictureWidth = 6000, CPictureHeight = 4000;
constexpr QSize CWindow(333, 307);

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// A photo-like picture: smooth gradients with fine texture, as 24-bit rows.
void MakePhoto(TDibGraphic& Photo)
{
    Photo.NewImage(CPictureWidth, CPictureHeight, ifTrueColor, nullptr, 0, 0);
    for (int y = 0; y < CPictureHeight; ++y) {
        uint8_t* row = Photo.ScanLine(y);
        for (int x = 0; x < CPictureWidth; ++x) {
            const uint32_t n = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 27;
            row[3 * x] = uint8_t(128 + n * 3);
            row[3 * x + 1] = uint8_t(y * 255 / CPictureHeight);
            row[3 * x + 2] = uint8_t(x * 255 / CPictureWidth + n);
        }
    }
}

// The i-th of Moves mouse positions, on a diagonal sweep across the picture.
QPoint Position(int i, int Moves)
{
    return QPoint(int(int64_t(i) * (CPictureWidth - 1) / std::max(1, Moves - 1)),
                  int(int64_t(i) * 7919 % CPictureHeight));
}

// The area the magnifier shows around Centre at Factor, kept inside the picture.
QRect AreaAround(QPoint Centre, double Factor)
{
    const int b = Round(CWindow.width() / Factor), c = Round(CWindow.height() / Factor);
    const int left = std::clamp(Centre.x() - b / 2, 0, CPictureWidth - b);
    const int top = std::clamp(Centre.y() - c / 2, 0, CPictureHeight - c);
    return QRect(left, top, b, c);
}

}  // namespace

int main(int argc, char** argv)
{
    brs::bench::TOffscreenSettings settings;
    QApplication app(argc, argv);
    const int moves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    TDibGraphic photo;
    MakePhoto(photo);
    const QImage peerPhoto = photo.ToQImage();

    bool ok = true;
    for (double factor : {4.0, 0.5}) {
        TfrmZoomWindow* window = NewForm<TfrmZoomWindow>(nullptr);
        window->AutoSizeWindow = false;
        window->resize(CWindow);
        window->ViewWidth = CWindow.width();
        window->ViewHeight = CWindow.height();
        window->SetGraphic(&photo);
        window->SetZoomFactor(factor);

        double ours = 0, worst = 0;
        for (int i = 0; i < moves; ++i) {
            window->CenterPoint = Position(i, moves);
            const Clock::time_point start = Clock::now();
            window->RenderZoom();
            const double ms = Milliseconds(start);
            ours += ms;
            worst = std::max(worst, ms);
        }
        ours /= moves;

        double peer = 0;
        qint64 checksum = 0;
        for (int i = 0; i < moves; ++i) {
            const QRect area = AreaAround(Position(i, moves), factor);
            const Clock::time_point start = Clock::now();
            const QImage scaled = peerPhoto.copy(area).scaled(Round(area.width() * factor) + 1,
                                                              Round(area.height() * factor) + 1,
                                                              Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            peer += Milliseconds(start);
            checksum += scaled.width();
        }
        peer /= moves;

        const std::string row = "magnifier render at " + std::to_string(int(factor * 100)) + " %";
        std::printf("%s: %.3f ms a rendering (worst %.3f), QImage copy + smooth scaled %.3f ms (%lld)\n",
                    row.c_str(), ours, worst, peer, static_cast<long long>(checksum));
        brs::bench::PrintSummary(row.c_str(), "QImage::copy + scaled (smooth)", ours, peer, "ms");
        if (ours > 1.5 * peer || ours >= 16) {
            std::printf("  target missed: at most 1.5 x the Qt pair and under 16 ms\n");
            ok = false;
        }
        delete window;
    }
    return ok ? 0 : 1;
}
