// What the caption and watermark tests share: new records, a generated picture on which a misplaced pixel
// shows, and the pixels in which two pictures differ.
#pragma once

#include "model/uWallSched_Watermarks.h"

#include <QPoint>
#include <memory>
#include <vector>

namespace brs::test {

template <class T>
TOwnedPtr<T> MakeRecord()
{
    return TOwnedPtr<T>(NewObject<T>(nullptr));
}

// A true-colour picture at 72 dpi whose pixel (x, y) is (x, y, x + y) modulo 256.
inline std::unique_ptr<TDibGraphic> Picture(int w = 400, int h = 300)
{
    auto g = std::make_unique<TDibGraphic>();
    g->NewImage(w, h, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g->SetRGB(x, y, MakeRgb(uint8_t(x), uint8_t(y), uint8_t(x + y)));
    return g;
}

// The pixels that differ between two pictures of one size.
inline std::vector<QPoint> Changed(const TDibGraphic& a, const TDibGraphic& b)
{
    std::vector<QPoint> out;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetRGB(x, y) != b.GetRGB(x, y)) out.push_back({x, y});
    return out;
}

}  // namespace brs::test
