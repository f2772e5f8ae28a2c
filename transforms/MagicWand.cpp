// Region grow: a breadth-first queue per call, compacted when its processed head grows large.
#include "MagicWand.h"

#include <cmath>
#include <cstdlib>

namespace brs {

namespace {

// Entries processed before the queue moves its unprocessed rest to the front.
constexpr size_t CompactAfter = 75000;

bool MaskFits(const TWandMask& Mask, int Width, int Height)
{
    if (Mask.size() < size_t(Width))
        return false;
    for (int x = 0; x < Width; ++x)
        if (Mask[size_t(x)].size() < size_t(Height))
            return false;
    return true;
}

// The fill; OnMark (x, y) runs for every pixel marked.
template <typename TOnMark>
int Fill(const TDibGraphic& Bitmap, int x, int y, TWandMask& Mask, double Tolerance, TColor SeedColor,
         size_t InitialQueueCapacity, TOnMark&& OnMark)
{
    const int w = Bitmap.Width(), h = Bitmap.Height();
    if (Bitmap.IsEmpty() || Bitmap.ImageFormat() != ifTrueColor || x < 0 || y < 0 || x >= w || y >= h ||
        !MaskFits(Mask, w, h))
        return 0;
    const double limit = Tolerance * 150;
    const int seedRed = SeedColor & 0xFF, seedGreen = (SeedColor >> 8) & 0xFF, seedBlue = (SeedColor >> 16) & 0xFF;
    auto matches = [&](int px, int py) {
        const uint8_t* p = Bitmap.ScanLine(py) + 3 * px;
        return std::abs(p[2] - seedRed) <= limit && std::abs(p[1] - seedGreen) <= limit &&
               std::abs(p[0] - seedBlue) <= limit;
    };
    std::vector<TWandPoint> queue;
    // The queue never holds more points than the picture has, so a small picture takes no large block.
    queue.reserve(std::clamp<size_t>(InitialQueueCapacity, 1, size_t(w) * size_t(h)));
    queue.push_back({x, y});
    int marked = 0;
    auto visit = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= w || py >= h || Mask[size_t(px)][size_t(py)] || !matches(px, py))
            return;
        Mask[size_t(px)][size_t(py)] = true;
        queue.push_back({px, py});
        OnMark(px, py);
        ++marked;
    };
    for (size_t next = 0; next < queue.size();) {
        const TWandPoint p = queue[next++];
        visit(p.X + 1, p.Y);
        visit(p.X - 1, p.Y);
        visit(p.X, p.Y + 1);
        visit(p.X, p.Y - 1);
        if (next > CompactAfter) {
            queue.erase(queue.begin(), queue.begin() + std::ptrdiff_t(next));
            next = 0;
        }
    }
    return marked;
}

}  // namespace

int MagicWandFill(const TDibGraphic& Bitmap, int x, int y, TWandMask& Mask, double Tolerance, TColor SeedColor,
                  size_t InitialQueueCapacity)
{
    return Fill(Bitmap, x, y, Mask, Tolerance, SeedColor, InitialQueueCapacity, [](int, int) {});
}

int MagicWandFill(const TDibGraphic& Bitmap, int x, int y, TWandMask& Mask, double Tolerance, TColor SeedColor,
                  std::vector<TWandPoint>& Marked)
{
    return Fill(Bitmap, x, y, Mask, Tolerance, SeedColor, 64,
                [&Marked](int px, int py) { Marked.push_back({px, py}); });
}

}  // namespace brs
