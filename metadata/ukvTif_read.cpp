// Reading image files into the metadata document: the file kinds (JPEG, TIFF and the TIFF-based RAW kinds,
// MRW, RAF, Photoshop), the JPEG segments, TIFF directories and entries, thumbnails, embedded colour
// profiles and XMP sidecars. Parsers read a QIODevice: the file, opened only for reading, or a buffer over a
// payload. Offsets and sizes are checked against the bytes present before anything is read or allocated.
//
// Reading files into the document: Load/LoadFromStream by file kind (JPEG, TIFF and TIFF-based RAW, MRW, RAF,
// Photoshop; CRW and X3F read nothing), the TIFF, JPEG and Photoshop readers, directory and entry parsing,
// thumbnails, ICC segments joined by chunk number, the Photoshop EXIF resource (1058) read as a TIFF structure,
// the ".XMP" side file (found through a listing of its folder kept while the folder's time stays, asked name by
// name in a folder changed in the last seconds; a JPEG or Photoshop file looks for it once, after its own packet);
// a packet in tag 700 or resource 1060 over the side-file cap is not read but kept as it is (XMPUnread); the
// packet's bytes as read (XMPPacketRead) are what a write stores while the lines are still theirs, so a packet
// read only in part goes back byte for byte; the extended XMP of a JPEG (the extension segments of the GUID its
// packet names) joined into XMPExtension; files are opened once (no look at the name before) and read with pread
// through a window of their bytes (TReadOnlyFile: 16 KB first, 64 KB later), so the many small seeks of a segment
// walk cost no system calls; PacketOnly documents of a JPEG with a packet segment read nothing else.
#include "ukvTif.h"
#include "uPngMetadata.h"

#include "TifRead.h"
#include "uXMP.h"
#include "foundation/system/omPublic_File.h"

#include <QBuffer>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <qplatformdefs.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brs {

// ---- Byte order ------------------------------------------------------------------------------------

namespace {

uint32_t ReadOrdered(QIODevice& stream, int size, TTifByteOrder order)
{
    uchar b[4] = {};
    if (stream.read(reinterpret_cast<char*>(b), size) != size) throw EReadError(QStringLiteral("Stream read error"));
    uint32_t value = 0;
    for (int i = 0; i < size; ++i) {
        const int shift = order == tboMotorola ? 8 * (size - 1 - i) : 8 * i;
        value |= uint32_t(b[i]) << shift;
    }
    return value;
}

void WriteOrdered(QIODevice& stream, uint32_t value, int size, TTifByteOrder order)
{
    char b[4];
    for (int i = 0; i < size; ++i) {
        const int shift = order == tboMotorola ? 8 * (size - 1 - i) : 8 * i;
        b[i] = char((value >> shift) & 0xFF);
    }
    if (stream.write(b, size) != size) throw EWriteError(QStringLiteral("Stream write error"));
}

// A load may hold one tag, directory, resource or dataset per four bytes of its file (each takes at least
// five) plus an allowance, up to a fixed cap, and value bytes of twice its file plus an allowance (a maker
// note's values lie inside the note, itself a value): beyond what real files need, small enough that a
// damaged one, whose directories overlap and whose values all point to the same bytes, stays cheap.
constexpr int64_t MaxItemsPerLoad = 1 << 18;
constexpr int64_t ExtraItemsPerLoad = 4096;
constexpr int64_t ExtraBytesPerLoad = 1 << 20;

}  // namespace

uint32_t ReadByte(QIODevice& Stream, TTifByteOrder ByteOrder) { return ReadOrdered(Stream, 1, ByteOrder); }
uint32_t ReadWord(QIODevice& Stream, TTifByteOrder ByteOrder) { return ReadOrdered(Stream, 2, ByteOrder); }
uint32_t ReadLong(QIODevice& Stream, TTifByteOrder ByteOrder) { return ReadOrdered(Stream, 4, ByteOrder); }
void WriteByte(QIODevice& Stream, uint32_t Value, TTifByteOrder ByteOrder) { WriteOrdered(Stream, Value, 1, ByteOrder); }
void WriteWord(QIODevice& Stream, uint32_t Value, TTifByteOrder ByteOrder) { WriteOrdered(Stream, Value, 2, ByteOrder); }
void WriteLong(QIODevice& Stream, uint32_t Value, TTifByteOrder ByteOrder) { WriteOrdered(Stream, Value, 4, ByteOrder); }

// At most Size bytes from Stream's position, in a block of just that size (QIODevice::read(qint64) would
// reserve up to twice as much for a large value); fewer at the end or after an error.
QByteArray ReadUpTo(QIODevice& Stream, int64_t Size)
{
    QByteArray bytes(qsizetype(std::max<int64_t>(Size, 0)), Qt::Uninitialized);
    const qint64 got = bytes.isEmpty() ? 0 : Stream.read(bytes.data(), bytes.size());
    bytes.resize(qsizetype(std::max<qint64>(got, 0)));
    return bytes;
}

QByteArray ReadBytes(QIODevice& Stream, int64_t Size)
{
    if (Size < 0 || Size > Stream.size() - Stream.pos()) throw EReadError(QStringLiteral("Stream read error"));
    QByteArray bytes = ReadUpTo(Stream, Size);
    if (bytes.size() != Size) throw EReadError(QStringLiteral("Stream read error"));
    return bytes;
}

TTifByteOrder OtherByteOrder(TTifByteOrder ByteOrder)
{
    return ByteOrder == tboIntel ? tboMotorola : ByteOrder == tboMotorola ? tboIntel : ByteOrder;
}

TTifReadContext::TTifReadContext(int64_t SourceSize)
    : ItemsLeft(std::min(MaxItemsPerLoad, std::max<int64_t>(SourceSize, 0) / 4 + ExtraItemsPerLoad)),
      BytesLeft(2 * std::max<int64_t>(SourceSize, 0) + ExtraBytesPerLoad)
{
}

bool TTifReadContext::Visit(const QIODevice& Stream, int64_t Position)
{
    return Visited.emplace(&Stream, Position).second;
}

bool TTifReadContext::TakeItem() { return ItemsLeft > 0 && --ItemsLeft >= 0; }

bool TTifReadContext::TakeBytes(int64_t Size)
{
    if (Size > BytesLeft) return false;
    BytesLeft -= Size;
    return true;
}

uint32_t UnsignedTagValue(const TTifTag& Tag)
{
    const QByteArray& d = Tag.Data;
    switch (Tag.DataFormat) {
    case tdfUnsignedByte: return d.isEmpty() ? 0 : uchar(d[0]);
    case tdfUnsignedShort: case tdfSignedShort: return d.size() < 2 ? 0 : qFromLittleEndian<uint16_t>(d.constData());
    default: {
        uint32_t value = 0;
        for (int i = 0; i < std::min<qsizetype>(4, d.size()); ++i) value |= uint32_t(uchar(d[i])) << (8 * i);
        return value;
    }
    }
}

QStringList XmpLines(const QByteArray& Packet)
{
    QByteArray bytes = Packet;
    while (bytes.endsWith('\0')) bytes.chop(1);
    TStringList lines;
    lines.SetText(TextFromAsciiBytes(bytes));
    return lines.List();
}

namespace {

// A value of Size bytes at Position of the source, when it lies there completely and the load may hold it.
bool LoadValue(QIODevice& source, int64_t position, int64_t size, TTifReadContext* context, QByteArray& data)
{
    if (position < 0 || size > source.size() - position) return false;
    if (context && !context->TakeBytes(size)) {
        qCDebug(lcMetadata) << "A value of" << size << "bytes is beyond what one file may hold; skipped";
        return false;
    }
    const int64_t back = source.pos();
    bool loaded = source.seek(position);
    if (loaded) {
        data = ReadUpTo(source, size);
        loaded = data.size() == size;
        if (!loaded) data.clear();
    }
    source.seek(back);
    return loaded;
}

QByteArray LowWordIntel(uint32_t value)
{
    char b[2];
    qToLittleEndian<uint16_t>(uint16_t(value & 0xFFFF), b);
    return QByteArray(b, 2);
}

}  // namespace

// ---- Entries and directories -----------------------------------------------------------------------

bool TTifTag::ParseFromStream(QIODevice& Stream, const TTifReadParams& Params)
{
    QIODevice& source = Params.DataSource ? *Params.DataSource : Stream;
    const int64_t entry = Stream.pos();
    bool read = false;
    try {
        TagNumber = int(ReadWord(Stream, Params.ByteOrder));
        const uint32_t format = ReadWord(Stream, Params.ByteOrder);
        DataFormat = format <= tdfDoubleFloat ? TTifTagDataFormat(format) : tdfUnknown;
        Components = int(ReadLong(Stream, Params.ByteOrder));
        const int64_t size = DataSize();
        bool loaded = false;
        if (size > 4) {
            const uint32_t offset = ReadLong(Stream, Params.ByteOrder);
            DataOffset = offset;
            if (Params.DataSizeLimit >= 0 && Params.DataSizeLimit < size)
                DataSource = Params.FileName;
            else if (TagNumber == 37724 && !Params.FullDng)
                DataSource = Params.FileName;
            else if (TagNumber == 50828 && !Params.FullDng)
                Data = LowWordIntel(offset);
            else
                loaded = LoadValue(source, Params.Base + offset, size, Params.Context, Data);
        } else {
            Data = ReadBytes(Stream, 4).left(size);
            loaded = true;
        }
        if (loaded) ConvertTagByteOrder(TagNumber, Data, Params.ByteOrder, DataFormat);
        read = true;
    } catch (const Exception& e) {
        qCDebug(lcMetadata) << "A directory entry cannot be read:" << e.Message();
    }
    Stream.seek(entry + 12);
    return read;
}

int64_t TTifIFD::ParseFromStream(QIODevice& Stream, const TTifReadParams& Params)
{
    TTifReadParams params = Params;
    int64_t next = 0;
    try {
        uint32_t count = ReadWord(Stream, params.ByteOrder);
        if (count > 100) {
            // A directory written in the other byte order than its header says.
            params.ByteOrder = OtherByteOrder(params.ByteOrder);
            Stream.seek(Stream.pos() - 2);
            count = ReadWord(Stream, params.ByteOrder);
            if (count > 100) return 0;
        }
        for (uint32_t i = 0; i < count; ++i) {
            if (Stream.size() - Stream.pos() < 12) throw EReadError(QStringLiteral("Stream read error"));
            if (params.Context && !params.Context->TakeItem()) return 0;
            TTifTag* tag = FTags->Add();
            if (!tag->ParseFromStream(Stream, params)) Free(tag);
        }
        next = ReadLong(Stream, params.ByteOrder);
        ThumbStream.clear();
        if (!params.NoThumbnail && FindTag(513) && FindTag(514))
            ReadThumbnail(params.DataSource ? *params.DataSource : Stream, params.Base, params.Context);
    } catch (const Exception& e) {
        qCDebug(lcMetadata) << "A directory cannot be read completely:" << e.Message();
    }
    return next;
}

void TTifIFD::ReadThumbnail(QIODevice& Stream, int64_t Base, TTifReadContext* Context)
{
    const TTifTag* offsetTag = FindTag(513);
    const TTifTag* lengthTag = FindTag(514);
    if (!offsetTag || !lengthTag) return;
    const uint32_t offset = UnsignedTagValue(*offsetTag);
    if (offset == 0) return;
    QByteArray bytes;
    if (!LoadValue(Stream, Base + offset, UnsignedTagValue(*lengthTag), Context, bytes)) return;
    if (bytes.startsWith("\xFF\xD8") || bytes.startsWith("II") || bytes.startsWith("MM")) ThumbStream = bytes;
}

// ---- The TIFF structure ----------------------------------------------------------------------------

void TTif::LoadTiff(QIODevice& Stream, int64_t Base, QIODevice& DataSource, bool CheckMagic, bool Quick,
                    TTifReadContext& Context, bool Nested, bool Sidecar)
{
    const QByteArray order = Stream.read(2);
    ByteOrder = order == "II" ? tboIntel : order == "MM" ? tboMotorola : tboUnknown;
    if (ByteOrder == tboUnknown) return;
    const uint32_t magic = ReadWord(Stream, ByteOrder);
    if (CheckMagic && magic != 42 && magic != 0x4F52 && magic != 0x0055 && magic != 0xC0E1)
        throw ETifError(QStringLiteral("Invalid TIF file."));
    const uint32_t first = ReadLong(Stream, ByteOrder);
    if (first & 0x80000000u) return;

    TTifReadParams params;
    params.FileName = FileName;
    params.ByteOrder = ByteOrder;
    params.Base = Base;
    params.NoThumbnail = Quick;
    params.DataSource = &DataSource;
    params.FullDng = FullDng;
    params.DataSizeLimit = DataSizeLimit;
    params.Context = &Context;

    // Reads the directory at an offset into an IFD that Add supplies; the next offset, 0 when there is
    // no directory to read there (outside the stream, or read before in this load).
    const auto readAt = [&](int64_t offset, const auto& add, const TTifReadParams& p) -> int64_t {
        const int64_t at = Base + offset;
        if (at >= Stream.size() || !Context.Visit(Stream, at) || !Context.TakeItem()) return 0;
        const int64_t back = Stream.pos();
        Stream.seek(at);
        const int64_t next = add()->ParseFromStream(Stream, p);
        Stream.seek(back);
        return next;
    };
    for (int64_t next = first; next != 0;) next = readAt(next, [this] { return FIFDs->Add(); }, params);

    if (const TTifTag* exif = FIFDs->FindTag(cExifTag))
        readAt(UnsignedTagValue(*exif), [this] { return FExifIFD; }, params);
    if (Quick) return;
    // The GPS directory is kept for the writers, outside the directories lookups search.
    if (const TTifTag* gps = FIFDs->FindTag(cGpsTag); gps && !Nested)
        readAt(UnsignedTagValue(*gps), [this] { return FGpsIFD; }, params);
    if (const TTifTag* inter = FExifIFD->FindTag(cExifInterTag)) {
        TTifReadParams p = params;
        p.NoThumbnail = false;
        readAt(UnsignedTagValue(*inter), [this] { return FExifInterIFD; }, p);
    }
    if (const TTifTag* iptc = FIFDs->FindTag(cIptcTag)) {
        const TOwnedPtr<TIPTCResource> resource(NewObject<TIPTCResource>(nullptr));
        resource->Data = iptc->Data;
        resource->ParseToIFD(FIPTCIFD, tboMotorola);
    }
    if (const TTifTag* xmp = FIFDs->FindTag(cXMPTag)) TakePacket(xmp->Data);
    if (Nested) return;
    if (Sidecar) LoadSidecar();
    ParseMakerNotes(nullptr, &DataSource, Base, Context);
}

// ---- JPEG ------------------------------------------------------------------------------------------

namespace {

// A file may not hold more segments before its image data than this; the rest stays unread.
constexpr int MaxJpegSegments = 1 << 16;

}  // namespace

int TJpgMarkers::ParseFromStream(QIODevice& Stream, bool MetadataOnly)
{
    // The marker words of the kinds with an identifier.
    static const std::set<int> metadataCodes = [] {
        std::set<int> codes;
        for (int kind = jaJfifApp; kind <= jaCommentApp; ++kind)
            if (!JpgMarkerIdentifier(TJpgAppType(kind)).isEmpty()) codes.insert(JpgMarkerCode(TJpgAppType(kind)));
        return codes;
    }();
    for (int segments = 0; segments < MaxJpegSegments; ++segments) {
        const QByteArray marker = Stream.peek(4);
        if (marker.size() < 2 || uchar(marker[0]) != 0xFF || uchar(marker[1]) == 0xD9) break;
        if (marker.size() < 4) break;
        const int length = (uchar(marker[2]) << 8) | uchar(marker[3]);
        const int64_t payload = Stream.pos() + 4;
        if (length < 2 || length - 2 > Stream.size() - payload) {
            qCDebug(lcMetadata) << "A JPEG segment does not fit the file; reading stops there";
            break;
        }
        const int code = (uchar(marker[0]) << 8) | uchar(marker[1]);
        if (MetadataOnly && !metadataCodes.count(code)) {
            Stream.seek(payload + length - 2);
            continue;
        }
        Stream.seek(payload);
        TJpgMarker* segment = Add();
        segment->AppCode = code;
        segment->Position = payload;
        segment->Data = Stream.read(length - 2);
    }
    return Count();
}

void TTif::LoadJpeg(QIODevice& Stream, bool Quick, TTifReadContext& Context)
{
    if (Stream.read(2) != QByteArray("\xFF\xD8", 2)) throw ETifError(QStringLiteral("Invalid JPG file."));
    const TOwnedPtr<TJpgMarkers> markers(NewObject<TJpgMarkers>());
    markers->ParseFromStream(Stream, true);
    const TJpgMarker* xmp = markers->FindMarker(jaXmpApp);
    if (PacketOnly && xmp) {
        // The packet segment's lines win over anything else, as they do below.
        TakePacket(xmp->Data.mid(JpgMarkerIdentifier(jaXmpApp).size()));
        if (FXMPData->Count() > 0) {
            LoadXMPExtension(*markers);
            return;
        }
    }

    if (const TJpgMarker* exif = markers->FindMarker(jaExifApp)) {
        QBuffer payload;
        payload.setData(exif->Data);
        payload.open(QIODevice::ReadOnly);
        payload.seek(6);
        TifHeaderPosition = exif->Position + 6;
        LoadTiff(payload, 6, payload, true, Quick, Context, false, false);
        if (FIFDs->Count() > 0 && !FindTag(cUserCommentTag, AllIFDTypes)) {
            TTifTag* comment = FIFDs->Items(0)->Tags()->Add();
            comment->TagNumber = cUserCommentTag;
            comment->DataFormat = tdfUndefined;
            comment->SetValue(QStringLiteral("ASCII") + QString(3, QChar(0)));
        }
    }
    // A quick read wants the main and EXIF directories only (as in a TIFF): no IPTC, XMP or side file.
    if (Quick) {
        LoadIccSegments(*markers);
        return;
    }
    if (const TJpgMarker* iptc = markers->FindMarker(jaIptcApp)) {
        QBuffer payload;
        payload.setData(iptc->Data);
        payload.open(QIODevice::ReadOnly);
        payload.seek(14);
        FIPTCResources->ParseFromStream(&payload, tboMotorola);
        LoadResources();
    }
    if (xmp) {
        TakePacket(xmp->Data.mid(JpgMarkerIdentifier(jaXmpApp).size()));
        LoadXMPExtension(*markers);
    }
    LoadSidecar();
    LoadIccSegments(*markers);
}

void TTif::LoadPng(QIODevice& Stream, bool Quick, TTifReadContext& Context)
{
    TPngMetadata png;
    if (QString reason; !ReadPngMetadata(Stream, png, &reason))
        qCDebug(lcMetadata) << "The metadata chunks of" << FileName << "are read in part:" << reason;
    if (PacketOnly && !png.Xmp.isEmpty()) {
        TakePacket(png.Xmp);
        if (FXMPData->Count() > 0) return;
    }
    if (!png.Exif.isEmpty()) {
        QBuffer payload(&png.Exif);
        payload.open(QIODevice::ReadOnly);
        TifHeaderPosition = png.ExifPosition;
        LoadTiff(payload, 0, payload, true, Quick, Context, false, false);
    }
    if (png.Profile.size() >= 12) {
        QBuffer profile(&png.Profile);
        profile.open(QIODevice::ReadOnly);
        if (FIFDs->Count() == 0) FIFDs->Add();
        UpdateEmbeddedColorProfile(&profile);
    }
    if (Quick) return;
    if (!png.Xmp.isEmpty()) TakePacket(png.Xmp);
    LoadSidecar();
}

// A profile split over several APP2 segments is joined in the order of the chunk numbers; a missing,
// repeated or inconsistent chunk leaves the profile out rather than storing a broken one.
void TTif::LoadIccSegments(const TJpgMarkers& Markers)
{
    const QByteArray id = JpgMarkerIdentifier(jaIccApp);
    std::map<int, QByteArray> chunks;
    int total = -1;
    for (int i = 0; i < Markers.Count(); ++i) {
        const TJpgMarker* m = Markers.Items(i);
        if (!m->IsKind(jaIccApp)) continue;
        if (m->Data.size() < id.size() + 2) return;
        const int number = uchar(m->Data[id.size()]);
        const int count = uchar(m->Data[id.size() + 1]);
        if ((total >= 0 && count != total) || number < 1 || number > count ||
            !chunks.emplace(number, m->Data.mid(id.size() + 2)).second) {
            qCDebug(lcMetadata) << "The colour profile's segments do not fit together; the profile is left out";
            return;
        }
        total = count;
    }
    if (chunks.empty() || int(chunks.size()) != total) return;
    QByteArray profile;
    for (const auto& [number, bytes] : chunks) profile += bytes;
    QBuffer stream(&profile);
    stream.open(QIODevice::ReadOnly);
    // A JPEG without EXIF data has no IFD 0 yet: one is made to hold the profile.
    if (FIFDs->Count() == 0 && profile.size() >= 12) FIFDs->Add();
    UpdateEmbeddedColorProfile(&stream);
}

void TTif::UpdateEmbeddedColorProfile(QIODevice* Stream)
{
    if (FIFDs->Count() == 0 || !Stream || Stream->size() < 12) return;
    while (RemoveTag(cICCTag, AllIFDTypes)) {}
    Stream->seek(0);
    TTifTag* tag = FIFDs->Items(0)->Tags()->Add();
    tag->TagNumber = cICCTag;
    tag->DataFormat = tdfUndefined;
    tag->Data = Stream->readAll();
    tag->Components = int(tag->Data.size());
}

// ---- Photoshop -------------------------------------------------------------------------------------

void TTif::LoadPsd(QIODevice& Stream, TTifReadContext& Context)
{
    ByteOrder = tboMotorola;
    Stream.seek(26);
    const uint32_t modeData = ReadLong(Stream, ByteOrder);
    Stream.seek(Stream.pos() + modeData);
    if (Stream.pos() + 4 <= Stream.size()) {
        // The blocks are read up to the section's end (or the file's), so that the layer data after it is
        // never taken for resources that a rewrite would then put into the section.
        const int64_t length = ReadLong(Stream, ByteOrder);
        const int64_t sectionStart = Stream.pos();
        QBuffer section;
        section.setData(ReadUpTo(Stream, std::min<int64_t>(length, Stream.size() - Stream.pos())));
        section.open(QIODevice::ReadOnly);
        FIPTCResources->ParseFromStream(&section, tboMotorola);
        LoadResources();
        if (const TIPTCResource* exif = FIPTCResources->FindResource(cPsdExifResource)) {
            // The EXIF resource is a TIFF structure whose offsets count from the resource's first byte. One
            // that cannot be read leaves the directories as far as they were read; the resource stays.
            QBuffer payload;
            payload.setData(exif->Data);
            payload.open(QIODevice::ReadOnly);
            TifHeaderPosition = sectionStart + exif->Position;
            try {
                LoadTiff(payload, 0, payload, true, false, Context, false, false);
            } catch (const Exception& e) {
                qCDebug(lcMetadata) << "The EXIF resource of" << FileName << "is read in part:" << e.Message();
            }
            if (ByteOrder == tboUnknown) ByteOrder = tboMotorola;
        }
    }
    LoadSidecar();
}

// ---- Sidecar and file kinds ------------------------------------------------------------------------

namespace {

// The eight spellings of ".XMP" are tried in this order when a folder holds more than one: bit i of the
// rank lower-cases letter i.
int SidecarRank(QStringView Extension)
{
    int rank = 0;
    for (int i = 0; i < 3; ++i)
        if (Extension[i].isLower()) rank |= 1 << i;
    return rank;
}

// The side files of a folder: the names ending in ".xmp" in any letter case, by name with the extension in
// lower case. A folder's listing is taken again when its modification time changes (a file added, removed
// or renamed); a folder changed in the last seconds is not listed at all but asked name by name, since a
// change within the same tick of the file system's clock would leave that time as it was.
class TSidecarFolders {
public:
    // True with the answer when the folder's listing can be trusted; false to ask the file system.
    bool Find(const QString& Folder, const QString& Stem, QString& Name)
    {
        QT_STATBUF st;
        if (QT_STAT(QFile::encodeName(Folder).constData(), &st) != 0) return false;
        const int64_t changed = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        const int64_t now = QDateTime::currentMSecsSinceEpoch() * 1000000;
        if (now - changed < SettledNs) return false;
        std::lock_guard lock(FLock);
        auto it = FFolders.find(Folder);
        if (it == FFolders.end() || it->second.Changed != changed) {
            if (FFolders.size() >= MaxFolders) FFolders.clear();
            TListing listing;
            listing.Changed = changed;
            QDirIterator entries(Folder, {QStringLiteral("*.xmp")}, QDir::Files | QDir::Hidden | QDir::System);
            while (entries.hasNext()) {
                const QString file = entries.next().section(QLatin1Char('/'), -1);
                if (!file.endsWith(QLatin1String(".xmp"), Qt::CaseInsensitive)) continue;
                QString& held = listing.Names[file.chopped(3) + QStringLiteral("xmp")];
                if (held.isEmpty() || SidecarRank(QStringView(file).right(3)) < SidecarRank(QStringView(held).right(3)))
                    held = file;
            }
            it = FFolders.insert_or_assign(Folder, std::move(listing)).first;
        }
        const auto found = it->second.Names.find(Stem + QStringLiteral("xmp"));
        Name = found == it->second.Names.end() ? QString() : Folder + QLatin1Char('/') + found->second;
        return true;
    }

private:
    static constexpr int64_t SettledNs = 3'000'000'000;
    static constexpr size_t MaxFolders = 256;
    struct TListing {
        int64_t Changed = 0;
        std::map<QString, QString> Names;
    };
    std::mutex FLock;
    std::map<QString, TListing> FFolders;
};

// The file with the image's name and the extension ".XMP" in any letter case; empty when there is none.
QString SidecarFileName(const QString& imageFile)
{
    static TSidecarFolders folders;
    const QFileInfo info(imageFile);
    const QString stem = info.completeBaseName() + QLatin1Char('.');
    if (QString name; folders.Find(info.path(), stem, name)) return name.isEmpty() || QFileInfo(name).isFile() ? name : QString();
    const QString path = info.path() + QLatin1Char('/') + stem;
    for (int variant = 0; variant < 8; ++variant) {
        QString ext = QStringLiteral("XMP");
        for (int i = 0; i < 3; ++i)
            if (variant & (1 << i)) ext[i] = ext[i].toLower();
        const QString name = path + ext;
        if (QFileInfo(name).isFile()) return name;
    }
    return QString();
}

// A file read through a window of its bytes. The readers walk a file's segments with many small seeks and
// reads and check each against the size; through a plain QFile each seek and size is a system call, which
// cost more than the parsing. Seeks here only move the position; a read outside the window refills it with
// one pread. The first window is small (most files hold their metadata in their first kilobytes), the
// later ones larger.
class TReadOnlyFile : public QIODevice {
public:
    explicit TReadOnlyFile(const QString& Name) : FName(Name) {}
    ~TReadOnlyFile() override { close(); }

    enum class TOpened { Yes, NoFile, Failed };
    // Opens a regular file for reading: NoFile when there is none of the name (missing, a folder, a device
    // or a pipe, which is never waited for), Failed with the error string when one cannot be opened.
    TOpened OpenRegular()
    {
        FHandle = ::open(QFile::encodeName(FName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (FHandle < 0) {
            const int error = errno;
            // Only a regular file that is there and cannot be opened is an error.
            struct stat st;
            if (::stat(QFile::encodeName(FName).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return TOpened::NoFile;
            setErrorString(QString::fromLocal8Bit(strerror(error)));
            return TOpened::Failed;
        }
        struct stat st;
        if (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(FHandle);
            FHandle = -1;
            return TOpened::NoFile;
        }
        FSize = st.st_size;
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        return TOpened::Yes;
    }
    void close() override
    {
        if (isOpen()) QIODevice::close();
        if (FHandle >= 0) ::close(FHandle);
        FHandle = -1;
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return FSize; }

protected:
    qint64 readData(char* Data, qint64 MaxSize) override
    {
        const qint64 at = pos();
        if (at >= FSize || MaxSize <= 0) return 0;
        MaxSize = std::min(MaxSize, FSize - at);
        if (at < FWindowStart || at + MaxSize > FWindowStart + FWindow.size()) {
            const qint64 window = FWindowStart < 0 ? FirstWindowSize : WindowSize;
            // A large read goes straight into the caller's memory.
            if (MaxSize >= window) return ReadAt(Data, MaxSize, at);
            FWindow.resize(window);
            const qint64 got = ReadAt(FWindow.data(), std::min(window, FSize - at), at);
            if (got <= 0) {
                FWindowStart = -1;
                FWindow.clear();
                return got;
            }
            FWindow.resize(got);
            FWindowStart = at;
            MaxSize = std::min(MaxSize, got);
        }
        std::memcpy(Data, FWindow.constData() + (at - FWindowStart), size_t(MaxSize));
        return MaxSize;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // Up to Size bytes at At; fewer only at the end of the file; -1 on an error.
    qint64 ReadAt(char* Data, qint64 Size, qint64 At)
    {
        qint64 done = 0;
        while (done < Size) {
            const ssize_t got = ::pread(FHandle, Data + done, size_t(Size - done), off_t(At + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                setErrorString(QString::fromLocal8Bit(strerror(errno)));
                return done > 0 ? done : -1;
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    static constexpr qint64 FirstWindowSize = 16 * 1024;
    static constexpr qint64 WindowSize = 64 * 1024;
    QString FName;
    int FHandle = -1;
    qint64 FSize = 0;
    QByteArray FWindow;
    qint64 FWindowStart = -1;
};

}  // namespace

void TTif::TakePacket(const QByteArray& Packet)
{
    XMPPacketRead = Packet;
    FXMPLinesRead.clear();
    if (Packet.size() <= MaxXMPSideFileSize) {
        const QStringList lines = XmpLines(Packet);
        FXMPData->SetList(lines);
        if (IsValidUtf8(Packet)) FXMPLinesRead = lines;
        return;
    }
    XMPUnread = QStringLiteral("The XMP packet of %1 bytes is larger than %2 bytes and is not read")
                    .arg(Packet.size())
                    .arg(MaxXMPSideFileSize);
    qCWarning(lcMetadata) << FileName << ":" << XMPUnread;
}

QByteArray NamedXMPExtension(const QStringList& Lines)
{
    static const QRegularExpression named(QStringLiteral(R"(HasExtendedXMP\s*(?:=\s*["']|>)\s*([0-9A-Fa-f]{32}))"));
    const QRegularExpressionMatch m = named.match(Lines.join(QLatin1Char('\n')));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

void TTif::LoadXMPExtension(const TJpgMarkers& Markers)
{
    const QByteArray guid = NamedXMPExtension(FXMPData->List());
    if (guid.isEmpty()) return;
    const QByteArray id(XMPExtensionIdentifier, sizeof XMPExtensionIdentifier);  // with its zero byte
    std::vector<const QByteArray*> segments;  // of that GUID
    qsizetype held = 0;
    for (int i = 0; i < Markers.Count(); ++i) {
        const QByteArray& data = Markers.Items(i)->Data;
        if (Markers.Items(i)->AppCode != 0xFFE1 || !data.startsWith(id) || data.size() < XMPExtensionHeaderSize ||
            data.mid(id.size(), 32) != guid)
            continue;
        segments.push_back(&data);
        held += data.size() - XMPExtensionHeaderSize;
    }
    if (segments.empty()) return;
    QByteArray whole;
    std::vector<std::pair<qsizetype, qsizetype>> parts;  // offset, size
    QString fault;
    for (const QByteArray* data : segments) {
        const uint32_t length = qFromBigEndian<uint32_t>(data->constData() + id.size() + 32);
        const uint32_t offset = qFromBigEndian<uint32_t>(data->constData() + id.size() + 36);
        const qsizetype part = data->size() - XMPExtensionHeaderSize;
        if (parts.empty() && qsizetype(length) > held)  // never more than the segments hold
            fault = QStringLiteral("The extended XMP segments are incomplete");
        else if (!parts.empty() && whole.size() != qsizetype(length))
            fault = QStringLiteral("The extended XMP segments give different lengths");
        else if (uint64_t(offset) + uint64_t(part) > length)
            fault = QStringLiteral("An extended XMP segment lies outside the packet");
        if (!fault.isEmpty()) break;
        if (parts.empty()) whole = QByteArray(qsizetype(length), '\0');
        std::memcpy(whole.data() + offset, data->constData() + XMPExtensionHeaderSize, size_t(part));
        parts.emplace_back(qsizetype(offset), part);
    }
    std::sort(parts.begin(), parts.end());
    qsizetype covered = 0;
    for (const auto& [offset, size] : parts)
        if (offset <= covered) covered = std::max(covered, offset + size);
    if (fault.isEmpty() && covered != whole.size()) fault = QStringLiteral("The extended XMP segments are incomplete");
    if (fault.isEmpty()) {
        // Whole but over the cap: kept unread, so that a write puts the segments back as they were.
        XMPExtension = whole;
        if (whole.size() <= MaxXMPSideFileSize) return;
        fault = QStringLiteral("The extended XMP of %1 bytes is larger than %2 bytes and is not read")
                    .arg(whole.size())
                    .arg(MaxXMPSideFileSize);
    }
    XMPUnread = fault;
    qCWarning(lcMetadata) << FileName << ":" << fault;
}

void TTif::LoadSidecar()
{
    if (FXMPData->Count() > 0 || !XMPUnread.isEmpty() || FileName.isEmpty()) return;
    const QString name = SidecarFileName(FileName);
    if (name.isEmpty()) return;
    QByteArray bytes;
    if (QString error; !ReadXMPSideFile(name, bytes, error)) {
        qCWarning(lcMetadata) << "The XMP side file" << name << "is not read:" << error;
        return;
    }
    FXMPData->SetList(XmpLines(bytes));
    FXMPFromSidecar = FXMPData->Count() > 0;
}

void TTif::Load(bool ASilent, bool AQuick)
{
    // Opened first and asked what it is then: one system call less than a look at the name before.
    TReadOnlyFile file(FileName);
    switch (file.OpenRegular()) {
    case TReadOnlyFile::TOpened::NoFile: return;  // a missing file changes nothing
    case TReadOnlyFile::TOpened::Failed:
        Reset();
        if (!ASilent) throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, file.errorString()));
        return;
    case TReadOnlyFile::TOpened::Yes: break;
    }
    LoadFromStream(file, QFileInfo(FileName).suffix(), ASilent, AQuick);
}

void TTif::LoadFromStream(QIODevice& Stream, const QString& Extension, bool ASilent, bool AQuick)
{
    Reset();
    TifHeaderPosition = 0;
    const QString ext = Extension.toUpper();
    if (ext == QLatin1String("CRW")) return;
    try {
        Stream.seek(0);
        if (Stream.size() < 8) throw ETifError(QStringLiteral("Invalid TIF file."));
        const QByteArray first = Stream.peek(2);
        if (ext == QLatin1String("X3F")) return;
        TTifReadContext context(Stream.size());
        if (first == "8B") {
            LoadPsd(Stream, context);
        } else if (first == QByteArray("\x89P", 2)) {
            LoadPng(Stream, AQuick, context);
        } else if (first == QByteArray("\xFF\xD8", 2)) {
            LoadJpeg(Stream, AQuick, context);
        } else if (first == "FU") {
            // A Fujifilm RAF file: its embedded preview JPEG carries the metadata.
            int64_t at = 0;
            if (!FindStringInStream(Stream, QByteArray("\xFF\xD8", 2), at, 2, false)) return;
            Stream.seek(at);
            LoadJpeg(Stream, AQuick, context);
        } else {
            // A Minolta MRW file begins with a zero byte and "MRM"; its TIFF structure starts at 48.
            if (first == QByteArray("\x00\x4D", 2)) Stream.seek(48);
            TifHeaderPosition = Stream.pos();
            LoadTiff(Stream, Stream.pos(), Stream, true, AQuick, context);
        }
    } catch (const EReadError& e) {
        // A file that ends inside a header: what was read stays, the rest is skipped.
        qCDebug(lcMetadata) << "Metadata of" << FileName << "read in part:" << e.Message();
    } catch (const Exception& e) {
        if (!ASilent) throw;
        qCDebug(lcMetadata) << "Metadata of" << FileName << "read in part:" << e.Message();
    }
}

}  // namespace brs
