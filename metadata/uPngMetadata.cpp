// PNG chunks that carry EXIF data or the XMP packet, taken out of a file without touching the others.
#include "uPngMetadata.h"

#include "foundation/system/omPublic_File.h"
#include "ukvTif.h"

#include <QBuffer>
#include <QFile>

#include <array>

namespace brs {

namespace {

constexpr char Signature[] = "\x89PNG\r\n\x1A\n";
constexpr qsizetype SignatureSize = 8;
// The largest chunk length the format allows (2^31 - 1).
constexpr uint32_t MaxChunkLength = 0x7FFFFFFFu;

uint32_t Crc(const char* Bytes, qsizetype Size)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < Size; ++i) c = table[(c ^ uint8_t(Bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t BigEndian32(const char* At)
{
    return uint32_t(uint8_t(At[0])) << 24 | uint32_t(uint8_t(At[1])) << 16 | uint32_t(uint8_t(At[2])) << 8 |
           uint32_t(uint8_t(At[3]));
}

// The keyword of a text chunk: the bytes before its first zero byte (at most 79).
QByteArray Keyword(const QByteArray& Data)
{
    const qsizetype zero = Data.indexOf('\0');
    return zero < 0 ? QByteArray() : Data.left(std::min<qsizetype>(zero, 79));
}

// Four ASCII letters, as every chunk type is.
bool IsChunkName(const QByteArray& Type)
{
    for (char c : Type)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return Type.size() == 4;
}

// The orientation an eXIf payload (a TIFF structure) holds; 0 without one.
int OrientationOf(const QByteArray& Payload)
{
    QByteArray bytes = Payload;
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const TOwnedPtr<TTif> tif(NewObject<TTif>());
    try {
        tif->LoadFromStream(in, QStringLiteral("TIF"), true, true);
    } catch (const Exception& e) {
        qCInfo(lcMetadata) << "The orientation of a PNG's EXIF chunk is not read:" << e.Message();
        return 0;
    }
    const TTifTag* tag = tif->FindTag(274, TTifIFDTypes{itBase});
    return tag ? tag->Value().ToInt() : 0;
}

void AppendBigEndian32(QByteArray& Out, uint32_t Value)
{
    for (int shift = 24; shift >= 0; shift -= 8) Out.append(char((Value >> shift) & 0xFF));
}

// An eXIf chunk holding nothing but the orientation: a Motorola TIFF header and one directory of one entry.
QByteArray OrientationChunk(int Orientation)
{
    QByteArray data("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
    data.append(char(0)).append(char(Orientation)).append(2, '\0');
    data.append(4, '\0');  // no next directory
    QByteArray chunk;
    AppendBigEndian32(chunk, uint32_t(data.size()));
    const QByteArray typed = QByteArray("eXIf") + data;
    chunk.append(typed);
    AppendBigEndian32(chunk, Crc(typed.constData(), typed.size()));
    return chunk;
}

}  // namespace

bool IsPngSignature(const QByteArray& Bytes) { return Bytes.startsWith(QByteArray(Signature, SignatureSize)); }

bool IsPngExifChunk(const QByteArray& Type, const QByteArray& Data)
{
    if (Type == "eXIf" || Type == "exIf" || Type == "zxIf") return true;
    if (Type != "tEXt" && Type != "zTXt" && Type != "iTXt") return false;
    const QByteArray keyword = Keyword(Data).trimmed().toLower();
    return keyword == "xml:com.adobe.xmp" || keyword == "exif" || keyword == "raw profile type exif" ||
           keyword == "raw profile type app1" || keyword == "raw profile type xmp";
}

bool StripPngExifChunks(const QByteArray& Png, QByteArray& Out, int& Removed, QString* Reason)
{
    Out.clear();
    Removed = 0;
    const auto refuse = [&](const QString& Why) {
        Out.clear();
        Removed = 0;
        if (Reason) *Reason = Why;
        return false;
    };
    if (!IsPngSignature(Png)) return refuse(QStringLiteral("The file is no PNG file"));
    Out.reserve(Png.size());
    Out.append(Png.constData(), SignatureSize);
    qsizetype at = SignatureSize;
    bool ended = false;
    qsizetype orientationAt = -1;
    int orientation = 0;
    while (!ended) {
        if (Png.size() - at < 12) return refuse(QStringLiteral("The PNG file ends inside a chunk at byte %1").arg(at));
        const uint32_t length = BigEndian32(Png.constData() + at);
        if (length > MaxChunkLength || qsizetype(length) > Png.size() - at - 12)
            return refuse(QStringLiteral("The PNG chunk at byte %1 is longer than the file").arg(at));
        const QByteArray type = Png.mid(at + 4, 4);
        const char* typeAndData = Png.constData() + at + 4;
        if (Crc(typeAndData, 4 + qsizetype(length)) != BigEndian32(typeAndData + 4 + length))
            return refuse(QStringLiteral("The PNG chunk \"%1\" at byte %2 fails its CRC check")
                              .arg(QString::fromLatin1(IsChunkName(type) ? type : type.toHex()))
                              .arg(at));
        const qsizetype size = 12 + qsizetype(length);
        const QByteArray data = QByteArray::fromRawData(typeAndData + 4, length);
        if (IsPngExifChunk(type, data)) {
            ++Removed;
            // The orientation describes the pixels and stays, in an eXIf chunk of its own where the first was.
            if (type == "eXIf" && orientationAt < 0) {
                orientationAt = Out.size();
                orientation = OrientationOf(QByteArray(data.constData(), data.size()));
            }
        } else
            Out.append(Png.constData() + at, size);
        at += size;
        ended = type == "IEND";
    }
    // What follows the end chunk stays as it was.
    Out.append(Png.constData() + at, Png.size() - at);
    if (orientationAt >= 0 && orientation >= 2 && orientation <= 8) Out.insert(orientationAt, OrientationChunk(orientation));
    return true;
}

bool RemovePngExifChunks(const QString& FileName, int& Removed, QString* Reason)
{
    Removed = 0;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (Reason) *Reason = QStringLiteral("Cannot read %1: %2").arg(FileName, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QByteArray cleaned;
    if (!StripPngExifChunks(bytes, cleaned, Removed, Reason)) return false;
    if (Removed == 0) return true;
    try {
        WriteFileAtomically(FileName, [&cleaned](QIODevice& Out) {
            if (Out.write(cleaned) != cleaned.size()) throw EFCreateError(Out.errorString());
        });
    } catch (const Exception& e) {
        if (Reason) *Reason = QStringLiteral("Cannot write %1: %2").arg(FileName, e.Message());
        Removed = 0;
        return false;
    }
    return true;
}

}  // namespace brs
