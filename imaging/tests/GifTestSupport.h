// Helpers of the GIF tests: GIF files assembled byte by byte, images loaded from and saved to bytes with
// their warnings collected, and the colours of a frame as the peers' RGB dumps give them.
#pragma once

#include "imaging/formats/gif/GIFImage.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace brs::testing {

// A GIF file assembled by hand.
struct TGifBytes {
    QByteArray Bytes;
    TGifBytes& Raw(const QByteArray& b) { Bytes += b; return *this; }
    TGifBytes& Byte(int b) { Bytes.append(char(b)); return *this; }
    TGifBytes& Word(int w) { return Byte(w & 0xFF).Byte(w >> 8); }
    // "GIF89a", the screen and its colours (red, green, blue each) as a global map when given.
    TGifBytes& Header(int w, int h, const std::vector<uint32_t>& colors = {}, const char* version = "89a",
                      int packedExtra = 0)
    {
        Raw("GIF").Raw(version).Word(w).Word(h);
        int size = 0;
        while (!colors.empty() && (2 << size) < int(colors.size()))
            ++size;
        Byte((colors.empty() ? 0 : 0x80 | size) | packedExtra).Byte(0).Byte(0);
        if (!colors.empty())
            Colors(colors, 2 << size);
        return *this;
    }
    TGifBytes& Colors(const std::vector<uint32_t>& colors, int entries)
    {
        for (int i = 0; i < entries; ++i) {
            const uint32_t c = i < int(colors.size()) ? colors[size_t(i)] : 0;
            Byte(int(c >> 16) & 0xFF).Byte(int(c >> 8) & 0xFF).Byte(int(c) & 0xFF);
        }
        return *this;
    }
    TGifBytes& Descriptor(int left, int top, int w, int h, int packed = 0)
    {
        return Byte(',').Word(left).Word(top).Word(w).Word(h).Byte(packed);
    }
    // Code-size byte, the data as one sub-block (or none when empty), terminator.
    TGifBytes& Data(int codeSize, const QByteArray& data)
    {
        Byte(codeSize);
        if (!data.isEmpty())
            Byte(int(data.size())).Raw(data);
        return Byte(0);
    }
    TGifBytes& Control(int packed, int delay, int transparent)
    {
        return Byte('!').Byte(0xF9).Byte(4).Byte(packed).Word(delay).Byte(transparent).Byte(0);
    }
    TGifBytes& Trailer() { return Byte(';'); }
};

// Packs codes of the given widths least significant bit first.
inline QByteArray PackCodes(const std::vector<std::pair<int, int>>& codesAndWidths)
{
    QByteArray out;
    uint32_t bucket = 0;
    int bits = 0;
    for (auto [code, width] : codesAndWidths) {
        bucket |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.append(char(bucket & 0xFF));
            bucket >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0)
        out.append(char(bucket & 0xFF));
    return out;
}

// An image that collects its warnings.
struct TLoadedGif {
    std::unique_ptr<TGIFImage> Image = std::make_unique<TGIFImage>();
    QStringList Warnings;
    TLoadedGif()
    {
        Image->OnGIFWarning = TGIFWarning::FromFunction(
            [this](TPersistent*, int severity, const QString& m) {
                EXPECT_EQ(severity, 1);
                Warnings << m;
            },
            this);
    }
    // Loads the bytes; the message of the error, or empty.
    QString Load(const QByteArray& bytes)
    {
        QByteArray copy = bytes;
        QBuffer in(&copy);
        in.open(QIODevice::ReadOnly);
        try {
            Image->LoadFromStream(in);
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }
    TGIFSubImage* Frame(int i) const { return Image->Images()->Frame(i); }
};

inline QByteArray SaveGif(TGIFImage& image)
{
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    image.SaveToStream(out);
    return out.data();
}

inline QByteArray PixelBytes(const TGIFSubImage& f)
{
    return QByteArray(reinterpret_cast<const char*>(f.PixelData().data()), qsizetype(f.PixelData().size()));
}

// A frame's colours on a screen of the background index (gif2rgb's picture of a one-frame file): red,
// green, blue bytes, rows top-down.
inline QByteArray ScreenRgb(const TGIFImage& image, int frame)
{
    const TGIFSubImage& f = *image.Images()->Frame(frame);
    TGIFColorMap* map = f.UsedColorMap();
    const int w = image.Width(), h = image.Height();
    std::vector<uint8_t> screen(size_t(w) * h, image.Header()->BackgroundColorIndex);
    for (int y = 0; y < f.Height; ++y)
        for (int x = 0; x < f.Width; ++x)
            if (f.Left + x < w && f.Top + y < h)
                screen[size_t(f.Top + y) * w + f.Left + x] = f.PixelData()[size_t(y) * f.Width + x];
    QByteArray rgb;
    for (uint8_t i : screen) {
        const uint8_t* t = map->Data() + 3 * std::min<int>(i, std::max(0, map->Count() - 1));
        rgb.append(char(t[0])).append(char(t[1])).append(char(t[2]));
    }
    return rgb;
}

}  // namespace brs::testing
