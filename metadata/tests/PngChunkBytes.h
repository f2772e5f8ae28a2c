// PNG files assembled byte by byte for the tests: chunks with their CRC, a TIFF structure for an eXIf chunk,
// and the chunks of a small real picture.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>

namespace brs::test {

inline uint32_t PngCrc(const QByteArray& Bytes)
{
    uint32_t c = 0xFFFFFFFFu;
    for (char b : Bytes) {
        c ^= uint8_t(b);
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray Be32(uint32_t v)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xFF));
    return out;
}

// One chunk: length, type, data, CRC over type and data.
inline QByteArray Chunk(const QByteArray& Type, const QByteArray& Data)
{
    return Be32(uint32_t(Data.size())) + Type + Data + Be32(PngCrc(Type + Data));
}

// A TIFF structure for an eXIf chunk, Motorola order: IFD 0 with Orientation and Artist (an ASCII value
// outside the entry), no next directory.
inline QByteArray ExifPayload(int Orientation, const QByteArray& Artist)
{
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    tiff += QByteArray("\0\x02", 2);
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8) + char(0) + char(Orientation) + QByteArray(2, '\0');
    const QByteArray artist = Artist + '\0';
    tiff += QByteArray("\x01\x3B\0\x02", 4) + Be32(uint32_t(artist.size())) + Be32(8 + 2 + 24 + 4);
    tiff += QByteArray(4, '\0');
    return tiff + artist;
}

inline QByteArray Signature() { return QByteArray("\x89PNG\r\n\x1A\n", 8); }

// The chunks of a real 4 x 3 picture (IHDR, IDAT, IEND) as Qt's PNG writer makes them.
struct TPicture {
    QByteArray Ihdr, Idat, Iend;
};
inline TPicture Picture()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    TPicture p;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const uint32_t length = uint8_t(png[at]) << 24 | uint8_t(png[at + 1]) << 16 | uint8_t(png[at + 2]) << 8 | uint8_t(png[at + 3]);
        const QByteArray whole = png.mid(at, 12 + length);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "IHDR") p.Ihdr = whole;
        else if (type == "IDAT") p.Idat += whole;
        else if (type == "IEND") p.Iend = whole;
        at += 12 + length;
    }
    return p;
}

}  // namespace brs::test
