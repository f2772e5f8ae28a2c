/*
 * Reads images through Qt's QImageReader, but first holds the sizes the data declares against the
 * program's read limits. The stream overload collects at most the permitted number of bytes and
 * hands them to the byte-array overload, which runs CheckForeignImage before it decodes. PNG data
 * also has its chunks walked there, before the reader is asked for a size. Refusals leave as
 * EImageSizeError, a failed decode as EImageFormatError.
 */
#include "imaging/core/EnForeignRead.h"

#include <QBuffer>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <climits>

namespace brs {

namespace {

const QByteArray CPngSignature("\x89PNG\r\n\x1a\n", 8);
// The most a deflate stream unpacks from one byte of its data.
constexpr int64_t CDeflateRatio = 1032;

[[noreturn]] void PngClaim(const QString& What)
{
    throw EImageSizeError(QStringLiteral("PNG data damaged: %1").arg(What));
}

// Bytes of one row of a PNG image with its filter byte, for the header's depth and colour type.
int64_t PngRowBytes(int64_t Width, int Depth, int ColorType)
{
    // One channel also serves colour types not listed below. Ten pixels of type 6 at depth 8 take
    // 1 + 40 = 41 bytes; ten of type 0 at depth 1 take 1 + 2 = 3.
    int channels = 1;
    switch (ColorType) {
    case 2: channels = 3; break;
    case 4: channels = 2; break;
    case 6: channels = 4; break;
    default: break;
    }
    return 1 + (Width * channels * std::max(Depth, 1) + 7) / 8;
}

}  // namespace

void CheckPngChunks(const QByteArray& Data)
{
    if (!Data.startsWith(CPngSignature)) PngClaim(QStringLiteral("no signature"));
    const auto* p = reinterpret_cast<const uint8_t*>(Data.constData());
    const int64_t size = Data.size();
    int64_t pos = CPngSignature.size(), idatBytes = 0, width = 0, height = 0, rowBytes = 0;
    bool first = true;
    // Length, type and CRC take 12 bytes around a chunk's data, so a 13-byte IHDR at 8 puts the
    // next chunk at 33. The walk ends at IEND or when fewer than 12 bytes remain.
    while (size - pos >= 12) {
        const uint32_t length = qFromBigEndian<uint32_t>(p + pos);
        const QByteArray type = Data.mid(pos + 4, 4);
        const bool letters = std::all_of(type.begin(), type.end(), [](char c) { return std::isalpha(uint8_t(c)); });
        const QString name = QString::fromLatin1(letters ? type : type.toHex());
        // A length over 2^31 - 1 is never valid; a shorter one must leave room for the CRC.
        if (length > 0x7FFFFFFFu || int64_t(length) > size - pos - 12)
            PngClaim(QStringLiteral("chunk \"%1\" at %2 claims %3 bytes, %4 present")
                         .arg(name)
                         .arg(pos)
                         .arg(length)
                         .arg(std::max<int64_t>(0, size - pos - 12)));
        if (first) {
            // The 13 bytes demanded here cover the width, height, depth and colour type read
            // below, up to p[pos + 17].
            if (type != "IHDR" || length < 13) PngClaim(QStringLiteral("no header chunk first"));
            width = qFromBigEndian<uint32_t>(p + pos + 8);
            height = qFromBigEndian<uint32_t>(p + pos + 12);
            // Must precede rowBytes * height after the loop: two unchecked 32-bit sizes could
            // overflow that product.
            if (!WithinImageReadLimits(width, height))
                throw EImageSizeError(QStringLiteral("Image too large: %1 x %2 pixels").arg(width).arg(height));
            rowBytes = PngRowBytes(width, p[pos + 16], p[pos + 17]);
            first = false;
        } else if (type == "IDAT") {
            idatBytes += length;
        }
        pos += 12 + int64_t(length);
        if (type == "IEND") break;
    }
    if (first) PngClaim(QStringLiteral("no header chunk"));
    // Interlaced images have a few more filter bytes than this; the ratio leaves room for them.
    CheckImageData(width, height, rowBytes * height, idatBytes, CDeflateRatio);
}

void CheckForeignImage(const QByteArray& Data, QImageReader& Reader)
{
    const TImageReadLimits limits = ImageReadLimits();
    if (Data.startsWith(CPngSignature)) CheckPngChunks(Data);
    // Qt takes whole megabytes and reads 0 as no limit, hence the lower bound of 1. The setting is
    // static in QImageReader, so it applies to other readers in the process too.
    Reader.setAllocationLimit(int(std::clamp<int64_t>(limits.MaxBytes >> 20, 1, INT_MAX)));
    const QSize size = Reader.size();
    if (!size.isValid()) return;  // the reader finds the size only while decoding: its limit holds it
    if (!WithinImageReadLimits(size.width(), size.height()))
        throw EImageSizeError(QStringLiteral("Image too large: %1 x %2 pixels").arg(size.width()).arg(size.height()));
    // Counts four bytes a pixel. The cast comes first because 30000 x 30000 x 4 would already
    // overflow an int.
    const int64_t bytes = int64_t(size.width()) * size.height() * 4;
    if (bytes > limits.MaxBytes)
        throw EImageSizeError(QStringLiteral("Image too large: %1 x %2 pixels").arg(size.width()).arg(size.height()));
    ChargeImageLoad(bytes);
}

QImage ReadForeignImage(const QByteArray& Data, const QByteArray& Format)
{
    // Declared before the reader, which keeps a pointer to it, and so destroyed after it.
    QBuffer in;
    in.setData(Data);
    in.open(QIODevice::ReadOnly);
    QImageReader reader(&in, Format);
    CheckForeignImage(Data, reader);
    QImage image;
    if (!reader.read(&image) || image.isNull()) throw EImageFormatError(reader.errorString());
    return image;
}

QImage ReadForeignImage(QIODevice& Stream, const QByteArray& Format)
{
    const int64_t maxBytes = ImageReadLimits().MaxBytes;
    const auto tooLarge = [&] {
        return EImageSizeError(QStringLiteral("Image too large: the file holds more than %1 MB").arg(maxBytes >> 20));
    };
    QByteArray data;
    if (!Stream.isSequential()) {
        if (StreamBytesLeft(Stream) > maxBytes) throw tooLarge();
        data = Stream.readAll();
    } else {
        while (!Stream.atEnd()) {
            const QByteArray part = Stream.read(1 << 16);
            // An empty read ends the loop, which could otherwise spin on a device that delivers
            // nothing yet reports no end.
            if (part.isEmpty()) break;
            // Tested before appending, so data never grows past maxBytes.
            if (part.size() > maxBytes - data.size()) throw tooLarge();
            data += part;
        }
    }
    return ReadForeignImage(data, Format);
}

}  // namespace brs
