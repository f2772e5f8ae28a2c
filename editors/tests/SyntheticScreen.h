// A synthetic screen for the colour picker's tests: each pixel encodes its own coordinates as (x, y, 77)
// (screens below 256 x 256), pixels beyond the edge are black. A hook runs inside each read, so that a test
// can make reads slow or raise, and the reads running at once are counted.
#pragma once

#include "editors/ScreenSource.h"
#include "foundation/helpers/omPublic_Color.h"

#include <QScopeGuard>
#include <algorithm>
#include <functional>

namespace brs::editors {

class TSyntheticScreen : public IScreenSource {
public:
    static TColor At(int X, int Y) { return RGB(X, Y, 77); }

    QString Unavailable() const override { return {}; }
    QPoint CursorPos() const override { return Pointer; }
    QSize ScreenSize() const override { return Size; }
    QImage Square(QPoint TopLeft, int N) override
    {
        ++Reads;
        MostAtOnce = std::max(MostAtOnce, ++AtOnce);
        const auto leave = qScopeGuard([this] { --AtOnce; });
        if (DuringRead) DuringRead();
        QImage square(N, N, QImage::Format_RGB32);
        for (int y = 0; y < N; ++y)
            for (int x = 0; x < N; ++x) {
                const QPoint p = TopLeft + QPoint(x, y);
                const bool on = QRect(QPoint(0, 0), Size).contains(p);
                square.setPixel(x, y, on ? qRgb(p.x(), p.y(), 77) : qRgb(0, 0, 0));
            }
        return square;
    }

    QSize Size{240, 200};
    QPoint Pointer{50, 60};
    std::function<void()> DuringRead;
    int Reads = 0;
    int AtOnce = 0;
    int MostAtOnce = 0;
};

// The colour of a pixel of a picture.
inline TColor PixelColor(const QImage& Picture, int X, int Y)
{
    const QRgb p = Picture.pixel(X, Y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

}  // namespace brs::editors
