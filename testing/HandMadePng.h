// PNG files assembled byte by byte for tests (chunks with their CRCs, one IDAT packed by zlib), and the chunks
// of a PNG file listed again, so that a test states the bytes a writer must give without asking that writer.
#pragma once

#include "testing/PeerTool.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <cstdint>
#include <vector>
#include <zlib.h>

namespace brs::test {

// A chunk: its length, type, data and the CRC of type and data.
inline QByteArray PngChunk(const char* Type, const QByteArray& Data)
{
    QByteArray chunk;
    const auto bigEndian = [&chunk](uint32_t v) {
        chunk.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    };
    bigEndian(uint32_t(Data.size()));
    const QByteArray body = QByteArray(Type, 4) + Data;
    chunk += body;
    bigEndian(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()))));
    return chunk;
}

// A grey PNG (colour type 0) of 1, 2, 4 or 8-bit samples, not interlaced, without gamma: IHDR, a tRNS chunk of
// the level Key, one IDAT of the rows (filter byte 0, samples packed from the high bit) and IEND. Levels: one
// sample a pixel, row by row.
inline QByteArray GreyKeyPng(int Width, int Height, int Depth, const std::vector<uint8_t>& Levels, uint8_t Key)
{
    QByteArray header;
    for (const int v : {Width, Height})
        header.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    header.append(char(Depth)).append(char(0)).append(3, '\0');
    QByteArray raw;
    for (int y = 0; y < Height; ++y) {
        raw.append('\0');
        QByteArray row((Width * Depth + 7) / 8, '\0');
        for (int x = 0; x < Width; ++x) {
            const int bit = x * Depth;
            row[bit / 8] = char(uint8_t(row[bit / 8]) | (Levels[size_t(y * Width + x)] << (8 - Depth - bit % 8)));
        }
        raw += row;
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    QByteArray packed(int(packedSize), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.constData()),
             uLong(raw.size()));
    packed.resize(int(packedSize));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("tRNS", QByteArray(1, '\0') + char(Key)) +
           PngChunk("IDAT", packed) + PngChunk("IEND", {});
}

// The data of the first chunk of the type in a PNG file; empty when there is none.
inline QByteArray PngChunkData(const QByteArray& Png, const char* Type)
{
    for (int at = 8; at + 12 <= Png.size();) {
        const int length = int(qFromBigEndian<quint32>(Png.constData() + at));
        if (Png.mid(at + 4, 4) == Type) return Png.mid(at + 8, length);
        at += 12 + length;
    }
    return {};
}

// Bit depth and colour type of the IHDR chunk.
inline std::pair<int, int> PngDepthAndType(const QByteArray& Png)
{
    return Png.size() > 25 ? std::make_pair(int(uint8_t(Png[24])), int(uint8_t(Png[25]))) : std::make_pair(0, 0);
}

// A grey key file of the rows of GreyKeyPng, every third pixel (from the second) at the key level and the others
// at the opaque levels in turn.
inline std::vector<uint8_t> EveryThirdAtKey(int Pixels, uint8_t Key, const std::vector<uint8_t>& Opaque)
{
    std::vector<uint8_t> levels;
    for (int i = 0, next = 0; i < Pixels; ++i) levels.push_back(i % 3 == 1 ? Key : Opaque[size_t(next++) % Opaque.size()]);
    return levels;
}

// The alpha of EveryThirdAtKey's pixels as ImageMagick gives it, one byte a pixel.
inline QByteArray EveryThirdClear(int Pixels)
{
    QByteArray alpha;
    for (int i = 0; i < Pixels; ++i) alpha.append(i % 3 == 1 ? '\0' : '\xff');
    return alpha;
}

// Grey PNGs of 1, 2, 4 and 8 bits whose tRNS level makes every third pixel transparent, and what a save as PNG
// must write for each: grey of the picture's depth (2-bit levels become 4-bit ones, as PNG writers store them) with
// the file's level, scaled to that depth, in its tRNS chunk. The key at either end of the range and inside it.
struct TGreyKeyCase {
    int Depth;
    uint8_t Key;
    std::vector<uint8_t> Opaque;
    int SavedDepth;
    QByteArray SavedTrns;
};

inline const std::vector<TGreyKeyCase>& GreyKeyCases()
{
    static const std::vector<TGreyKeyCase> cases = {
        {1, 0, {1}, 1, QByteArray("\0\x00", 2)},
        {1, 1, {0}, 1, QByteArray("\0\x01", 2)},
        {2, 0, {1, 2, 3}, 4, QByteArray("\0\x00", 2)},  // 0 of 2 bits is 0 of 4
        {2, 3, {0, 1, 2}, 4, QByteArray("\0\x0f", 2)},  // 3 of 2 bits is 15 of 4
        {4, 5, {0, 6, 15, 4}, 4, QByteArray("\0\x05", 2)},
        {4, 9, {0, 3, 15}, 4, QByteArray("\0\x09", 2)},
        {8, 200, {0, 100, 255}, 8, QByteArray("\0\xc8", 2)},
    };
    return cases;
}

// The size of the pictures of GreyKeyCases: an odd width, so that rows of 1, 2 and 4 bits end inside a byte.
constexpr int CGreyKeyWidth = 13, CGreyKeyHeight = 4;

// Writes the case's picture to File; false when the file cannot be written.
inline bool WriteGreyKeyCase(const QString& File, const TGreyKeyCase& Case)
{
    QFile out(File);
    if (!out.open(QIODevice::WriteOnly)) return false;
    const QByteArray png = GreyKeyPng(CGreyKeyWidth, CGreyKeyHeight, Case.Depth,
                                      EveryThirdAtKey(CGreyKeyWidth * CGreyKeyHeight, Case.Key, Case.Opaque), Case.Key);
    return out.write(png) == png.size();
}

// The file a save wrote is a grey PNG of the depth with the tRNS data, pngcheck accepts it, identify -verbose
// finds its alpha channel and ImageMagick's alpha of its pixels is Alpha.
inline void ExpectGreyKeyFile(const QString& File, int Depth, const QByteArray& Trns, const QByteArray& Alpha)
{
    QFile file(File);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << File.toStdString();
    const QByteArray png = file.readAll();
    EXPECT_EQ(PngDepthAndType(png), std::make_pair(Depth, 0));
    EXPECT_EQ(PngChunkData(png, "tRNS").toHex(), Trns.toHex());
    RunPeerTool(QStringLiteral("pngcheck"), {QStringLiteral("-v"), File});
    EXPECT_TRUE(RunPeerTool(QStringLiteral("identify"), {QStringLiteral("-verbose"), File}).contains("Alpha:"))
        << "identify -verbose finds no alpha channel";
    EXPECT_EQ(RunPeerTool(QStringLiteral("convert"), {File, "-alpha", "extract", "-depth", "8", "gray:-"}).toHex(),
              Alpha.toHex());
}

// A save as PNG of the case's picture wrote File as the case says, its transparent pixels the file's.
inline void ExpectGreyKeyCaseSaved(const QString& File, const TGreyKeyCase& Case)
{
    ExpectGreyKeyFile(File, Case.SavedDepth, Case.SavedTrns, EveryThirdClear(CGreyKeyWidth * CGreyKeyHeight));
}

}  // namespace brs::test
