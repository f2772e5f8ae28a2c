#include "JpegFrame.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cstdint>

namespace brs {

namespace {

// Whether a marker starts a frame header: SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(uint8_t Marker) { return Marker >= 0xC0 && Marker <= 0xCF && Marker != 0xC4 && Marker != 0xC8 && Marker != 0xCC; }

// The progressive frames: SOF2, SOF6, SOF10 and SOF14.
bool IsProgressiveMarker(uint8_t Marker) { return (Marker & 0xF3) == 0xC2; }

}  // namespace

TJpegFrame JpegFrameOf(const QString& FileName)
{
    TJpegFrame frame;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.read(2) != QByteArrayLiteral("\xFF\xD8")) return frame;
    // The segments before the frame header are stepped over by their lengths (metadata may be large).
    for (;;) {
        const QByteArray head = file.read(4);
        if (head.size() < 4 || uint8_t(head[0]) != 0xFF) return frame;
        const uint8_t marker = uint8_t(head[1]);
        const int length = (uint8_t(head[2]) << 8) | uint8_t(head[3]);
        if (marker == 0xDA || marker == 0xD9 || length < 2) return frame;
        if (IsFrameMarker(marker)) {
            const QByteArray body = file.read(length - 2);
            const auto byte = [&body](int i) { return i < body.size() ? uint8_t(body[i]) : uint8_t(0); };
            if (body.size() < 6 || body.size() < 6 + 3 * byte(5)) return frame;
            frame.Found = true;
            frame.Progressive = IsProgressiveMarker(marker);
            frame.Height = (byte(1) << 8) | byte(2);
            frame.Width = (byte(3) << 8) | byte(4);
            for (int c = 0; c < byte(5); ++c) {
                frame.MaxH = std::max(frame.MaxH, byte(7 + 3 * c) >> 4);
                frame.MaxV = std::max(frame.MaxV, byte(7 + 3 * c) & 15);
            }
            return frame;
        }
        if (!file.seek(file.pos() + length - 2)) return frame;
    }
}

bool LosslessTurnKeepsEveryPixel(const QString& FileName)
{
    const TJpegFrame frame = JpegFrameOf(FileName);
    return frame.Found && frame.Width > 0 && frame.Height > 0 && frame.MaxH > 0 && frame.MaxV > 0 &&
           frame.Width % (8 * frame.MaxH) == 0 && frame.Height % (8 * frame.MaxV) == 0;
}

}  // namespace brs
