// PNG chunks that carry EXIF data or the XMP packet, taken out of a file without touching the others.
#include "uPngMetadata.h"

#include "foundation/system/omPublic_File.h"
#include "ukvTif.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <zlib.h>

#include <array>

namespace brs {

namespace {

constexpr char Signature[] = "\x89PNG\r\n\x1A\n";
constexpr qsizetype SignatureSize = 8;
// The largest chunk length the format allows (2^31 - 1).
constexpr uint32_t MaxChunkLength = 0x7FFFFFFFu;
// Chunks walked before a read gives up, and what a compressed packet or profile may inflate to.
constexpr int MaxChunksRead = 100000;
constexpr qsizetype MaxInflatedSize = 64 * 1024 * 1024;
constexpr char XmpKeyword[] = "XML:com.adobe.xmp";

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
    const std::optional<int64_t> value = tag ? tag->IntegerValue() : std::nullopt;
    return value && *value >= 1 && *value <= 8 ? int(*value) : 0;
}

void AppendBigEndian32(QByteArray& Out, uint32_t Value)
{
    for (int shift = 24; shift >= 0; shift -= 8) Out.append(char((Value >> shift) & 0xFF));
}

QByteArray Chunk(const char* Type, const QByteArray& Data);

// An eXIf chunk holding nothing but the orientation: a Motorola TIFF header and one directory of one entry.
QByteArray OrientationChunk(int Orientation)
{
    QByteArray data("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
    data.append(char(0)).append(char(Orientation)).append(2, '\0');
    data.append(4, '\0');  // no next directory
    return Chunk("eXIf", data);
}

QByteArray Chunk(const char* Type, const QByteArray& Data)
{
    QByteArray chunk;
    AppendBigEndian32(chunk, uint32_t(Data.size()));
    const QByteArray typed = QByteArray(Type, 4) + Data;
    chunk.append(typed);
    AppendBigEndian32(chunk, Crc(typed.constData(), typed.size()));
    return chunk;
}

// Walks the chunks of Png from its signature to its end chunk, appending to Out the signature, each chunk
// Keep answers true for (with its type and data) and the bytes after the end chunk. False, with Out empty
// and the reason, when the bytes are no PNG file or a chunk is cut short or fails its CRC.
template <typename TKeep>
bool WalkChunks(const QByteArray& Png, QByteArray& Out, QString* Reason, const TKeep& Keep)
{
    const auto refuse = [&](const QString& Why) {
        Out.clear();
        if (Reason) *Reason = Why;
        return false;
    };
    if (!IsPngSignature(Png)) return refuse(QStringLiteral("The file is no PNG file"));
    Out.append(Png.constData(), SignatureSize);
    qsizetype at = SignatureSize;
    for (bool ended = false; !ended;) {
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
        if (Keep(type, QByteArray::fromRawData(typeAndData + 4, length))) Out.append(Png.constData() + at, size);
        at += size;
        ended = type == "IEND";
    }
    // What follows the end chunk stays as it was.
    Out.append(Png.constData() + at, Png.size() - at);
    return true;
}

// Data inflated (zlib), or empty when it is damaged or would grow past Cap bytes.
QByteArray Inflate(const QByteArray& Data, qsizetype Cap)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return {};
    QByteArray out;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    z.avail_in = uInt(Data.size());
    char buffer[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) break;
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
        if (out.size() > Cap) result = Z_MEM_ERROR;
        else if (result == Z_OK && z.avail_in == 0 && z.avail_out != 0) result = Z_DATA_ERROR;  // cut short
    }
    inflateEnd(&z);
    return result == Z_STREAM_END ? out : QByteArray();
}

// The packet of an iTXt chunk whose keyword is the XMP one; empty for any other text.
QByteArray XmpOfTextChunk(const QByteArray& Data)
{
    if (Keyword(Data) != QByteArray(XmpKeyword)) return {};
    // Keyword, zero, compression flag and method, language tag, zero, translated keyword, zero, text.
    qsizetype at = qsizetype(qstrlen(XmpKeyword)) + 1;
    if (Data.size() < at + 2) return {};
    const bool compressed = Data[at] != 0;
    at += 2;
    for (int field = 0; field < 2; ++field) {
        const qsizetype zero = Data.indexOf('\0', at);
        if (zero < 0) return {};
        at = zero + 1;
    }
    const QByteArray text = Data.mid(at);
    return compressed ? Inflate(text, MaxInflatedSize) : text;
}

// The profile of an iCCP chunk: a name of 1 to 79 bytes, a zero, compression method 0, the deflated profile.
QByteArray ProfileOfChunk(const QByteArray& Data)
{
    const qsizetype zero = Data.indexOf('\0');
    if (zero < 1 || zero > 79 || Data.size() < zero + 2 || Data[zero + 1] != 0) return {};
    return Inflate(Data.mid(zero + 2), MaxInflatedSize);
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
    qsizetype orientationAt = -1;
    int orientation = 0;
    QByteArray kept;
    kept.reserve(Png.size());
    const bool whole = WalkChunks(Png, kept, Reason, [&](const QByteArray& Type, const QByteArray& Data) {
        if (!IsPngExifChunk(Type, Data)) return true;
        ++Removed;
        // The orientation describes the pixels and stays, in an eXIf chunk of its own where the first was.
        if (Type == "eXIf" && orientationAt < 0) {
            orientationAt = kept.size();
            orientation = OrientationOf(QByteArray(Data.constData(), Data.size()));
        }
        return false;
    });
    if (!whole) {
        Removed = 0;
        return false;
    }
    if (orientationAt >= 0 && orientation >= 2 && orientation <= 8) kept.insert(orientationAt, OrientationChunk(orientation));
    Out = std::move(kept);
    return true;
}

bool PutPngMetadata(const QByteArray& Png, const QByteArray& Exif, const QByteArray& Xmp, QByteArray& Out, QString* Reason,
                    qsizetype* ExifAt)
{
    Out.clear();
    if (ExifAt) *ExifAt = -1;
    qsizetype exifAt = -1;
    QByteArray written;
    written.reserve(Png.size() + Exif.size() + Xmp.size() + 64);
    bool placed = false;
    const auto place = [&] {
        if (!Exif.isEmpty()) {
            exifAt = written.size() + 8;
            written.append(Chunk("eXIf", Exif));
        }
        // Keyword, compression flag and method 0, no language tag, no translated keyword.
        if (!Xmp.isEmpty()) written.append(Chunk("iTXt", QByteArray(XmpKeyword) + QByteArray(5, '\0') + Xmp));
        placed = true;
    };
    const bool whole = WalkChunks(Png, written, Reason, [&](const QByteArray& Type, const QByteArray& Data) {
        if (!placed && (Type == "IDAT" || Type == "IEND")) place();
        return !IsPngExifChunk(Type, Data);
    });
    if (!whole) return false;
    Out = std::move(written);
    if (ExifAt) *ExifAt = exifAt;
    return true;
}

bool ReadPngMetadata(QIODevice& Stream, TPngMetadata& Out, QString* Reason)
{
    const auto refuse = [&](const QString& Why) {
        if (Reason) *Reason = Why;
        return false;
    };
    if (!Stream.seek(0) || !IsPngSignature(Stream.read(SignatureSize))) return refuse(QStringLiteral("The file is no PNG file"));
    const qint64 size = Stream.size();
    qint64 at = SignatureSize;
    for (int count = 0; count < MaxChunksRead; ++count) {
        const QByteArray head = Stream.read(8);
        if (head.size() < 8) return refuse(QStringLiteral("The PNG file ends inside a chunk at byte %1").arg(at));
        const uint32_t length = BigEndian32(head.constData());
        const QByteArray type = head.mid(4);
        if (length > MaxChunkLength || qint64(length) > size - at - 12)
            return refuse(QStringLiteral("The PNG chunk at byte %1 is longer than the file").arg(at));
        const bool wanted = (type == "eXIf" && Out.Exif.isEmpty()) || (type == "iTXt" && Out.Xmp.isEmpty()) ||
                            (type == "iCCP" && Out.Profile.isEmpty());
        if (type == "IEND") return true;
        if (wanted) {
            const QByteArray typed = head.mid(4) + Stream.read(length);
            const QByteArray crc = Stream.read(4);
            if (typed.size() != 4 + qsizetype(length) || crc.size() != 4)
                return refuse(QStringLiteral("The PNG file ends inside a chunk at byte %1").arg(at));
            if (Crc(typed.constData(), typed.size()) != BigEndian32(crc.constData())) {
                qCInfo(lcMetadata) << "The PNG chunk" << type << "at byte" << at << "fails its CRC check and is not read";
            } else {
                const QByteArray data = typed.mid(4);
                if (type == "eXIf") {
                    Out.Exif = data;
                    Out.ExifPosition = at + 8;
                } else if (type == "iTXt") {
                    Out.Xmp = XmpOfTextChunk(data);
                } else {
                    Out.Profile = ProfileOfChunk(data);
                }
            }
        } else if (!Stream.seek(at + 12 + qint64(length))) {
            return refuse(QStringLiteral("The PNG file ends inside a chunk at byte %1").arg(at));
        }
        at += 12 + qint64(length);
    }
    return refuse(QStringLiteral("The PNG file holds more than %1 chunks").arg(MaxChunksRead));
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
