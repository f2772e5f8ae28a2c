// A small uncompressed 8-bit gray TIFF assembled byte by byte, with or without the annotation tag 40000,
// for the tests of the annotations shown by the image view and the viewer.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

namespace brs::testing {

// Width x Height pixels of Gray; Annotation (ASCII) becomes tag 40000 unless it is null.
inline QByteArray AnnotatedTiff(int Width, int Height, uint8_t Gray, const QByteArray& Annotation)
{
    struct Entry {
        uint16_t Tag, Type;
        uint32_t Count, Value;
    };
    constexpr uint16_t SHORT = 3, LONG = 4, ASCII = 2;
    const bool tagged = !Annotation.isNull();
    const int entries = tagged ? 10 : 9;
    const uint32_t ifdSize = 2 + 12 * uint32_t(entries) + 4;
    const uint32_t pixels = 8 + ifdSize;
    const uint32_t text = pixels + uint32_t(Width * Height);
    std::vector<Entry> ifd = {
        {256, SHORT, 1, uint32_t(Width)}, {257, SHORT, 1, uint32_t(Height)}, {258, SHORT, 1, 8},
        {259, SHORT, 1, 1},               {262, SHORT, 1, 1},                 {273, LONG, 1, pixels},
        {277, SHORT, 1, 1},               {278, SHORT, 1, uint32_t(Height)},  {279, LONG, 1, uint32_t(Width * Height)},
    };
    if (tagged)
        ifd.push_back({40000, ASCII, uint32_t(Annotation.size() + 1), text});
    QByteArray bytes("II*\0\x08\0\0\0", 8);
    const auto put16 = [&](uint16_t v) { bytes.append(char(v & 0xFF)).append(char(v >> 8)); };
    const auto put32 = [&](uint32_t v) { put16(uint16_t(v & 0xFFFF)), put16(uint16_t(v >> 16)); };
    put16(uint16_t(entries));
    for (const Entry& e : ifd) {
        put16(e.Tag);
        put16(e.Type);
        put32(e.Count);
        put32(e.Value);
    }
    put32(0);
    bytes.append(QByteArray(Width * Height, char(Gray)));
    if (tagged)
        bytes.append(Annotation).append('\0');
    return bytes;
}

inline bool WriteFile(const QString& Name, const QByteArray& Bytes)
{
    QFile file(Name);
    return file.open(QIODevice::WriteOnly) && file.write(Bytes) == Bytes.size();
}

}  // namespace brs::testing
