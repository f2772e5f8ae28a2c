// Builders of Photoshop and Paint Shop Pro files for the reader tests (each writes the file's structures
// byte by byte from planes and rows given by the test, packed with small encoders of the tests' own),
// and the pixels of a loaded picture as text.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <QBuffer>
#include <QByteArray>
#include <QList>
#include <QRgb>
#include <QStringList>
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include <zlib.h>

namespace brs::testing {

// Bytes from small numbers.
inline QByteArray ByteList(std::initializer_list<int> Bytes)
{
    QByteArray d;
    for (int b : Bytes) d.append(char(b));
    return d;
}

// Every pixel as "rrggbb" hex, row after row.
inline QString Colours(const TDibGraphic& g)
{
    QStringList s;
    for (int y = 0; y < g.Height(); ++y)
        for (int x = 0; x < g.Width(); ++x) {
            const TRgb c = g.GetRGB(x, y);
            s << QString::asprintf("%02x%02x%02x", c.Red, c.Green, c.Blue);
        }
    return s.join(' ');
}

// Loads Bytes as a G (through its stream loading) and checks its image format and colours; a load error
// fails the case.
template <class G>
void ExpectPicture(const char* Case, const QByteArray& Bytes, TImageFormat Format, const QString& Expected)
{
    QByteArray copy = Bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    G g;
    try {
        g.LoadFromStream(in);
    } catch (const Exception& e) {
        ADD_FAILURE() << Case << ": " << e.Message().toStdString();
        return;
    }
    EXPECT_EQ(g.ImageFormat(), Format) << Case;
    EXPECT_EQ(Colours(g), Expected) << Case;
}

inline void BE16(QByteArray& b, uint32_t v) { b.append(char(v >> 8)).append(char(v)); }
inline void BE32(QByteArray& b, uint32_t v) { BE16(b, v >> 16); BE16(b, v & 0xFFFF); }
inline void LE16(QByteArray& b, uint32_t v) { b.append(char(v)).append(char(v >> 8)); }
inline void LE32(QByteArray& b, uint32_t v) { LE16(b, v & 0xFFFF); LE16(b, v >> 16); }

// PackBits: runs of equal bytes as runs, the rest as literals of at most 128 bytes.
inline QByteArray PackBits(const QByteArray& Row)
{
    QByteArray out;
    int i = 0;
    while (i < Row.size()) {
        int run = 1;
        while (i + run < Row.size() && run < 128 && Row[i + run] == Row[i]) ++run;
        if (run >= 3) {
            out.append(char(1 - run)).append(Row[i]);
            i += run;
            continue;
        }
        int n = 0;
        while (i + n < Row.size() && n < 128) {
            if (i + n + 2 < Row.size() && Row[i + n] == Row[i + n + 1] && Row[i + n] == Row[i + n + 2]) break;
            ++n;
        }
        out.append(char(n - 1)).append(Row.mid(i, n));
        i += n;
    }
    return out;
}

// The Paint Shop Pro run length: runs of 3 to 127 equal bytes as 128 + n, the rest as literals of at most
// 127 bytes.
inline QByteArray PspRunLength(const QByteArray& Data)
{
    QByteArray out;
    int i = 0;
    while (i < Data.size()) {
        int run = 1;
        while (i + run < Data.size() && run < 127 && Data[i + run] == Data[i]) ++run;
        if (run >= 3) {
            out.append(char(128 + run)).append(Data[i]);
            i += run;
            continue;
        }
        const int n = int(std::min<qsizetype>(127, Data.size() - i));
        int m = 0;
        while (m < n && !(i + m + 2 < Data.size() && Data[i + m] == Data[i + m + 1] && Data[i + m] == Data[i + m + 2])) ++m;
        out.append(char(m)).append(Data.mid(i, m));
        i += m;
    }
    return out;
}

inline QByteArray Zlib(const QByteArray& Data)
{
    uLongf size = compressBound(uLong(Data.size()));
    QByteArray out(qsizetype(size), 0);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Data.constData()),
              uLong(Data.size()), 6);
    out.resize(qsizetype(size));
    return out;
}

// A Photoshop file: header, colour-mode data, empty resources and layer information, then the channels.
struct TPsdFile {
    uint16_t Version = 1;
    uint16_t Mode = 3;
    uint16_t Depth = 8;
    uint32_t Width = 1, Height = 1;
    QByteArray ModeData;
    uint16_t Compression = 0;        // 0 raw, 1 PackBits, anything else is written as raw data
    std::vector<QByteArray> Planes;  // Height rows of (Width x Depth + 7) div 8 bytes each
    QByteArray Resources = {};

    int RowBytes() const { return int((Width * Depth + 7) / 8); }
    QByteArray Bytes() const
    {
        QByteArray b("8BPS");
        BE16(b, Version);
        b.append(QByteArray(6, 0));
        BE16(b, uint32_t(Planes.size()));
        BE32(b, Height);
        BE32(b, Width);
        BE16(b, Depth);
        BE16(b, Mode);
        BE32(b, uint32_t(ModeData.size()));
        b.append(ModeData);
        BE32(b, uint32_t(Resources.size()));
        b.append(Resources);
        BE32(b, 0);
        BE16(b, Compression);
        if (Compression != 1) {
            for (const QByteArray& p : Planes) b.append(p);
            return b;
        }
        QByteArray counts, data;
        for (const QByteArray& p : Planes)
            for (uint32_t y = 0; y < Height; ++y) {
                const QByteArray packed = PackBits(p.mid(y * RowBytes(), RowBytes()));
                BE16(counts, uint32_t(packed.size()));
                data.append(packed);
            }
        return b + counts + data;
    }
};

// A Paint Shop Pro file of major version 3 or later.
struct TPspFile {
    struct TChannel {
        uint16_t Type;  // 0 composite, 1 red, 2 green, 3 blue
        QByteArray Data;
        int UnpackedLength = -1;  // the data's length unless set
    };
    struct TLayer {
        uint8_t Type = 0;
        std::vector<TChannel> Channels;
    };
    uint16_t Major = 4;
    uint32_t Width = 1, Height = 1;
    uint16_t BitDepth = 24;
    bool Grayscale = false;
    uint16_t Compression = 0;  // 0 none, 1 run length, 2 LZ77, 3 JPEG
    double Resolution = 72;
    uint8_t ResolutionUnit = 1;
    QList<QRgb> Palette;       // a palette block before the layers when not empty
    int PaletteCount = -1;     // the count written, when not the palette's size
    QByteArray ExtraBlock;     // a block of type 10 with these bytes before the layers when not empty
    std::vector<TLayer> Layers;

    QByteArray Block(uint16_t Type, const QByteArray& Data) const
    {
        QByteArray b("~BK\0", 4);
        LE16(b, Type);
        if (Major == 3) LE32(b, uint32_t(Data.size()));
        LE32(b, uint32_t(Data.size()));
        return b + Data;
    }
    QByteArray Chunk(const QByteArray& Data) const
    {
        QByteArray b;
        if (Major >= 4) LE32(b, uint32_t(Data.size() + 4));
        return b + Data;
    }
    QByteArray Packed(const QByteArray& Data) const
    {
        return Compression == 1 ? PspRunLength(Data) : Compression == 2 ? Zlib(Data) : Data;
    }
    QByteArray Bytes() const
    {
        QByteArray b("Paint Shop Pro Image File\n\x1a", 27);
        b.append(QByteArray(32 - b.size(), 0));
        LE16(b, Major);
        LE16(b, 0);
        QByteArray attributes;
        LE32(attributes, Width);
        LE32(attributes, Height);
        attributes.append(reinterpret_cast<const char*>(&Resolution), 8);
        attributes.append(char(ResolutionUnit));
        LE16(attributes, Compression);
        LE16(attributes, BitDepth);
        LE16(attributes, 1);
        LE32(attributes, BitDepth >= 24 ? 1u << 24 : 1u << BitDepth);
        attributes.append(char(Grayscale ? 1 : 0));
        LE32(attributes, 0);
        LE32(attributes, 0);
        LE16(attributes, uint32_t(Layers.size()));
        LE32(attributes, 0);
        b.append(Block(0, Chunk(attributes)));
        if (!ExtraBlock.isEmpty()) b.append(Block(10, ExtraBlock));
        if (!Palette.isEmpty()) {
            QByteArray p;
            LE32(p, uint32_t(PaletteCount >= 0 ? PaletteCount : Palette.size()));
            for (QRgb c : Palette) p.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(0));
            b.append(Block(2, Chunk(p)));
        }
        QByteArray layers;
        for (const TLayer& layer : Layers) {
            QByteArray info(115, 0);
            info[0] = char(layer.Type);
            QByteArray l;
            if (Major == 3) {
                l.append(QByteArray(256, 'n')).append(info);
                LE16(l, 1);
                LE16(l, uint32_t(layer.Channels.size()));
            } else {
                QByteArray first;
                LE16(first, 5);
                first.append("Layer").append(info);
                l.append(Chunk(first));
                QByteArray second;
                LE16(second, 1);
                LE16(second, uint32_t(layer.Channels.size()));
                l.append(Chunk(second));
            }
            for (const TChannel& c : layer.Channels) {
                const QByteArray packed = Packed(c.Data);
                QByteArray ch;
                LE32(ch, uint32_t(packed.size()));
                LE32(ch, uint32_t(c.UnpackedLength >= 0 ? c.UnpackedLength : c.Data.size()));
                LE16(ch, 0);
                LE16(ch, c.Type);
                l.append(Block(5, Chunk(ch) + packed));
            }
            layers.append(Block(4, l));
        }
        if (!Layers.empty()) b.append(Block(3, layers));
        return b;
    }
};

}  // namespace brs::testing
