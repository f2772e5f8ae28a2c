// Writing a document back into its image file: a JPEG gets its metadata segments rebuilt and sorted, a
// Photoshop file a new image-resources section, a TIFF a new set of directories after the old ones (or a
// whole new file when it carries Photoshop layer data). The writers read the old file and write a new one;
// UpdateTags puts the new one in place with a single rename, so a failure leaves the file as it was.
//
// Writing a document back into its file: UpdateTags through a temporary file and one rename, RewriteStream for
// files in memory, the JPEG segment rewrite and order (a packet over a segment split into extended XMP, the
// extension segments written from XMPExtension), the Software tag set only when the directories differ from the
// old file's, the EXIF block in the byte order it was read in, the Photoshop resources section with the EXIF
// resource rebuilt from the directories (one no reader understands kept as it was), the TIFF append and the whole
// TIFF rewrite with its strips or tiles (also after a removal, so that no removed block stays unreferenced in the
// file)
#include "ukvTif.h"
#include "uPngMetadata.h"

#include "TifRead.h"
#include "uXMP.h"
#include "foundation/system/FileVersionUtils.h"
#include "foundation/system/omPublic_File.h"

#include <QScopeGuard>
#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <unistd.h>
#include <vector>

namespace brs {

namespace {

// A write refused before anything was written; UpdateTags answers false with the reason.
class ERefused : public Exception { using Exception::Exception; };

constexpr int64_t MaxSegmentPayload = 65533;
// An ICC chunk: a segment's payload less "ICC_PROFILE", a zero byte and the chunk number and count.
constexpr int64_t MaxIccChunk = MaxSegmentPayload - 14;

enum class TFileKind { Unknown, Jpeg, Psd, Tiff, Png };

TFileKind KindOf(const QByteArray& first)
{
    if (first.startsWith("\xFF\xD8")) return TFileKind::Jpeg;
    if (first.startsWith("8B")) return TFileKind::Psd;
    if (first.startsWith("\x89PNG")) return TFileKind::Png;
    if (first.startsWith("II") || first.startsWith("MM")) return TFileKind::Tiff;
    return TFileKind::Unknown;
}

// The TIFF magic numbers the readers accept (TIFF, Olympus, Panasonic and 0xC0E1).
bool IsKnownTiffMagic(const QByteArray& first)
{
    if (first.size() < 4) return false;
    const uint32_t magic = first.startsWith("II") ? qFromLittleEndian<uint16_t>(first.constData() + 2)
                                                  : qFromBigEndian<uint16_t>(first.constData() + 2);
    return magic == 42 || magic == 0x4F52 || magic == 0x0055 || magic == 0xC0E1;
}

QString SegmentName(const TJpgMarker& m)
{
    static const std::pair<TJpgAppType, const char*> names[] = {
        {jaExifApp, "EXIF"}, {jaXmpApp, "XMP"}, {jaIccApp, "ICC profile"}, {jaIptcApp, "IPTC (Photoshop)"}};
    for (const auto& [kind, name] : names)
        if (m.IsKind(kind)) return QLatin1String(name);
    return QStringLiteral("%1").arg(m.AppCode, 4, 16, QLatin1Char('0')).toUpper();
}

// The rest of a device: between two files by the kernel, else through one buffer small enough to be
// reused rather than mapped afresh.
void CopyRest(QIODevice& from, QIODevice& to)
{
    auto* inFile = qobject_cast<QFileDevice*>(&from);
    auto* outFile = qobject_cast<QFileDevice*>(&to);
    if (inFile && outFile && inFile->handle() >= 0 && outFile->handle() >= 0 && outFile->flush()) {
        loff_t in = from.pos(), out = to.pos();
        const loff_t end = from.size();
        while (in < end) {
            const ssize_t n = ::copy_file_range(inFile->handle(), &in, outFile->handle(), &out, size_t(end - in), 0);
            if (n <= 0) break;  // not supported here: the rest goes through the buffer
        }
        if (!from.seek(in) || !to.seek(out)) throw EWriteError(QStringLiteral("Stream seek error"));
    }
    std::vector<char> buffer(1 << 16);
    for (qint64 n; (n = from.read(buffer.data(), qint64(buffer.size()))) > 0;)
        if (to.write(buffer.data(), n) != n) throw EWriteError(QStringLiteral("Stream write error"));
}

// Numbers of a strip table (SHORT or LONG components).
std::vector<uint32_t> TableValues(const TTifTag& tag)
{
    std::vector<uint32_t> values;
    const int unit = tag.DataFormat == tdfUnsignedShort ? 2 : 4;
    for (qsizetype at = 0; at + unit <= tag.Data.size() && int64_t(values.size()) < uint32_t(tag.Components); at += unit)
        values.push_back(unit == 2 ? qFromLittleEndian<uint16_t>(tag.Data.constData() + at)
                                   : qFromLittleEndian<uint32_t>(tag.Data.constData() + at));
    return values;
}

const TTifIFDTypes StandardIFDs = TTifIFDTypes{itBase, itExif, itInterExif};

bool HasStripsOrTiles(const TTifIFD& Ifd) { return Ifd.FindTag(273) || Ifd.FindTag(324); }

// The private text tags a TIFF picture carries for the program (the annotation marks in the first): they
// belong to the TIFF file's picture, not to the EXIF data of another format.
constexpr int FirstPrivateTiffTag = 40000, LastPrivateTiffTag = 40019;

// A document read from a TIFF (its main directory holds strips or tiles) lays out that file's pictures in its
// directories. A JPEG or Photoshop file carries its picture otherwise: those tags would describe nothing there
// and point past its end. They are left out of every directory that describes a TIFF picture, and so are the
// picture's private tags.
void SkipTiffLayout(TTif& Tif, TTifWriteContext& Context)
{
    if (Tif.IFDs()->Count() == 0 || !HasStripsOrTiles(*Tif.IFDs()->Items(0))) return;
    for (int i = 0; i < Tif.IFDs()->Count(); ++i) {
        TTifIFD* ifd = Tif.IFDs()->Items(i);
        if (!HasStripsOrTiles(*ifd)) continue;
        for (const int number : ImageLayoutTags)
            if (const TTifTag* tag = ifd->FindTag(number)) Context.Skipped.insert(tag);
        for (int t = 0; t < ifd->Tags()->Count(); ++t)
            if (const TTifTag* tag = ifd->Tags()->Items(t);
                tag->TagNumber >= FirstPrivateTiffTag && tag->TagNumber <= LastPrivateTiffTag)
                Context.Skipped.insert(tag);
    }
}

}  // namespace

// ---- JPEG segments ---------------------------------------------------------------------------------

void TJpgMarker::SaveToStream(QIODevice& Stream) const
{
    if (Data.size() > MaxSegmentPayload)
        throw ETifError(QStringLiteral("The %1 segment is %2 bytes long; a JPEG segment holds at most %3")
                            .arg(SegmentName(*this))
                            .arg(Data.size())
                            .arg(MaxSegmentPayload));
    QByteArray head(4, '\0');
    qToBigEndian<uint16_t>(uint16_t(AppCode), head.data());
    qToBigEndian<uint16_t>(uint16_t(Data.size() + 2), head.data() + 2);
    WriteBytes(Stream, head);
    WriteBytes(Stream, Data);
}

void TJpgMarkers::SaveToStream(QIODevice& Stream) const
{
    std::vector<std::pair<int, TJpgMarker*>> order;
    for (int i = 0; i < Count(); ++i) order.emplace_back(Items(i)->MarkerAppOrder(), Items(i));
    for (const auto& [key, marker] : order)
        if (marker->Data.size() > MaxSegmentPayload) marker->SaveToStream(Stream);  // raises before writing
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [key, marker] : order) {
        marker->Position = Stream.pos() + 4;
        marker->SaveToStream(Stream);
    }
}

// Whether the main IFDs hold only what a JPEG carries in segments of their own (the colour profile, IPTC,
// XMP): a JPEG read without EXIF data keeps its profile in an IFD 0 that needs no EXIF block.
bool TTif::HoldsOnlySegmentTags() const
{
    if (HasExif() || FGpsIFD->Tags()->Count() > 0) return false;
    for (int i = 0; i < FIFDs->Count(); ++i) {
        const TTifIFD* ifd = FIFDs->Items(i);
        if (!ifd->ThumbStream.isEmpty()) return false;
        for (int t = 0; t < ifd->Tags()->Count(); ++t) {
            const int number = ifd->Tags()->Items(t)->TagNumber;
            if (number != cICCTag && number != cIptcTag && number != cXMPTag) return false;
        }
    }
    return true;
}

void TTif::PutXMPSegments(TJpgMarkers& Markers, TJpgMarker& Main) const
{
    const QByteArray id = JpgMarkerIdentifier(jaXmpApp);
    QByteArray packet = XMPPacketBytes(false);
    QByteArray extension = XMPExtension;
    QByteArray guid = NamedXMPExtension(FXMPData->List());
    // A packet too large for its segment is split into a main packet and extended XMP.
    if (id.size() + packet.size() > MaxSegmentPayload && extension.isEmpty() && FXMPData->Count() > 0) {
        QStringList lines;
        QString error = QStringLiteral("Its extended XMP would be larger than %1 bytes").arg(MaxXMPSideFileSize);
        if (packet.size() > MaxXMPSideFileSize + MaxSegmentPayload ||
            !SplitXMPPacket(FXMPData->List(), MaxSegmentPayload - id.size(), lines, extension, error))
            throw ETifError(QStringLiteral("The XMP packet of %1 bytes does not fit a JPEG segment of at most %2 bytes. %3")
                                .arg(id.size() + packet.size())
                                .arg(MaxSegmentPayload)
                                .arg(error));
        packet = XmpPacket(lines);
        guid = NamedXMPExtension(lines);
    }
    // A packet too large to read goes whole into the extension, named by a main packet of its own.
    if (id.size() + packet.size() > MaxSegmentPayload && extension.isEmpty() && FXMPData->Count() == 0) {
        QStringList lines;
        UnreadPacketAsExtension(packet, lines, extension);
        packet = XmpPacket(lines);
        guid = NamedXMPExtension(lines);
    }
    if (extension.size() > qsizetype(std::numeric_limits<uint32_t>::max()))
        throw ETifError(QStringLiteral("The extended XMP of %1 bytes is larger than a JPEG can name").arg(extension.size()));
    Main.Data = id + packet;
    if (extension.isEmpty() || guid.isEmpty()) return;
    // The parts follow the main packet, each with the GUID, the full length and its offset.
    constexpr qsizetype part = MaxSegmentPayload - XMPExtensionHeaderSize;
    int at = Main.Index();
    for (qsizetype offset = 0; offset < extension.size(); offset += part) {
        QByteArray head(8, '\0');
        qToBigEndian<uint32_t>(uint32_t(extension.size()), head.data());
        qToBigEndian<uint32_t>(uint32_t(offset), head.data() + 4);
        TJpgMarker* segment = Markers.Add();
        segment->AppCode = 0xFFE1;
        segment->Data = QByteArray(XMPExtensionIdentifier, sizeof XMPExtensionIdentifier) + guid + head +
                        extension.mid(offset, part);
        segment->SetIndex(++at);
    }
}

void TTif::RewriteJpeg(QIODevice& Old, QIODevice& New, TTifWriteContext& Context)
{
    Old.seek(0);
    if (Old.read(2) != QByteArray("\xFF\xD8", 2)) throw ETifError(QStringLiteral("Invalid JPG file."));
    const TOwnedPtr<TJpgMarkers> markers(NewObject<TJpgMarkers>());
    markers->ParseFromStream(Old);
    const int64_t scan = Old.pos();

    // New segments go at index 3 (right after the EXIF segment in a collection of three, at the end of a
    // smaller one); the sort by kind then puts them in place.
    const int initial = markers->Count();
    const auto addSegment = [&](int code) {
        TJpgMarker* m = markers->Add();
        m->AppCode = code;
        if (initial >= 4) m->SetIndex(3);
        else if (initial == 3) m->SetIndex(1);
        return m;
    };

    TJpgMarker* exif = markers->FindMarker(jaExifApp);
    if (!exif) exif = addSegment(0xFFE1);
    exif->SetIndex(0);
    exif->Data.clear();

    // Extension segments of a packet that was rebuilt belong to no packet any more; those of an extension
    // the document holds are written again from it.
    const QByteArray extensionId(XMPExtensionIdentifier, sizeof XMPExtensionIdentifier);
    if (DropXMPExtension || !XMPExtension.isEmpty())
        for (int i = markers->Count() - 1; i >= 0; --i)
            if (markers->Items(i)->AppCode == 0xFFE1 && markers->Items(i)->Data.startsWith(extensionId)) markers->Delete(i);
    TJpgMarker* xmp = markers->FindMarker(jaXmpApp);
    if (!CarriesXMPPacket()) {
        if (xmp) Free(xmp);
    } else {
        if (!xmp) xmp = addSegment(0xFFE1);
        PutXMPSegments(*markers, *xmp);
    }

    // The colour profile in numbered chunks where the first profile segment was; every old chunk goes.
    const TTifTag* profileTag = FindTag(cICCTag, StandardIFDs);
    int iccAt = -1;
    for (int i = markers->Count() - 1; i >= 0; --i)
        if (markers->Items(i)->IsKind(jaIccApp)) {
            iccAt = i;
            markers->Delete(i);
        }
    if (profileTag) {
        const QByteArray profile = HeldOrSourceBytes(*profileTag, &Context);
        const int64_t chunks = std::max<int64_t>(1, (profile.size() + MaxIccChunk - 1) / MaxIccChunk);
        if (chunks > 255)
            throw ETifError(QStringLiteral("The colour profile is %1 bytes long; a JPEG holds at most %2")
                                .arg(profile.size())
                                .arg(255 * MaxIccChunk));
        for (int64_t c = 0; c < chunks; ++c) {
            TJpgMarker* m = addSegment(0xFFE2);
            if (iccAt >= 0) m->SetIndex(std::min(iccAt + int(c), markers->Count() - 1));
            m->Data = JpgMarkerIdentifier(jaIccApp) + char(c + 1) + char(chunks) + profile.mid(c * MaxIccChunk, MaxIccChunk);
        }
    }
    // In a JPEG the profile, IPTC and XMP travel in their segments only.
    for (int number : {cICCTag, cIptcTag, cXMPTag}) {
        Context.Excluded.insert(number);
        Context.RemoveAfter.emplace_back(number, StandardIFDs);
    }

    if (FIFDs->Count() == 0 || HoldsOnlySegmentTags()) {
        Free(exif);  // no IFD 0, or one holding only what travels in other segments: no EXIF block
        exif = nullptr;
    } else {
        if (const TTifTag* note = FExifIFD->FindTag(cMakerNoteTag); note && note->DataSize() > 65535) {
            Context.Excluded.insert(cMakerNoteTag);
            Context.RemoveAfter.emplace_back(cMakerNoteTag, TTifIFDTypes{itExif});
            Context.Warnings << QStringLiteral("The maker note (%1 bytes) does not fit a JPEG segment and was left out")
                                    .arg(note->DataSize());
        }
        Context.MaxThumbnail = 65535;
        QBuffer payload(&exif->Data);
        payload.open(QIODevice::WriteOnly);
        WriteBytes(payload, JpgMarkerIdentifier(jaExifApp));
        // The byte order the EXIF block was read in; Intel for a new one.
        SaveToStream(payload, ByteOrder == tboMotorola ? tboMotorola : tboIntel, false, &Context);
        for (const TTifIFD* ifd : Context.DroppedThumbnails)
            Context.Warnings << QStringLiteral("A thumbnail of %1 bytes does not fit a JPEG segment and was left out")
                                    .arg(ifd->ThumbStream.size());
    }

    StoreResources(false);
    TJpgMarker* iptc = markers->FindMarker(jaIptcApp);
    if (FIPTCResources->Count() == 0) {
        if (iptc) Free(iptc);
    } else {
        if (!iptc) iptc = addSegment(0xFFED);
        QBuffer payload(&iptc->Data);
        payload.open(QIODevice::WriteOnly | QIODevice::Truncate);
        WriteBytes(payload, JpgMarkerIdentifier(jaIptcApp));
        FIPTCResources->SaveToStream(payload, tboMotorola);
    }

    // A removal takes the preview images too (the multi-picture segment and the pictures after the main
    // one's end, each with EXIF data of its own).
    bool dropPreviews = false;
    if (CompactOnWrite)
        for (int i = markers->Count() - 1; i >= 0; --i)
            if (markers->Items(i)->AppCode == 0xFFE2 && markers->Items(i)->Data.startsWith(QByteArray("MPF\0", 4))) {
                markers->Delete(i);
                dropPreviews = true;
            }

    const int64_t start = New.pos();
    WriteBytes(New, QByteArray("\xFF\xD8", 2));
    markers->SaveToStream(New);
    if (exif) Context.NewHeaderPosition = exif->Position - start + 6;
    Old.seek(scan);
    if (!dropPreviews) {
        CopyRest(Old, New);
        return;
    }
    // The main picture ends at its first end-of-image marker: inside the scan data a 0xFF byte is always
    // followed by a zero or a marker of the scan.
    const QByteArray rest = Old.readAll();
    const qsizetype end = rest.indexOf(QByteArray("\xFF\xD9", 2));
    WriteBytes(New, end < 0 ? rest : rest.left(end + 2));
}

// ---- PNG chunks -----------------------------------------------------------------------------------

bool TTif::RewritePng(QIODevice& Old, QIODevice& New, TTifWriteContext& Context)
{
    // The profile stays in the file's own iCCP chunk; IPTC has no chunk of its own; XMP goes in its iTXt.
    for (int number : {cICCTag, cIptcTag, cXMPTag}) Context.Excluded.insert(number);
    // No EXIF thumbnail: nothing refreshes it in a PNG, and an old one would show the picture before the save.
    Context.MaxThumbnail = 0;
    QByteArray exif;
    if (FIFDs->Count() > 0 && !HoldsOnlySegmentTags()) {
        QBuffer payload(&exif);
        payload.open(QIODevice::WriteOnly);
        SaveToStream(payload, ByteOrder == tboMotorola ? tboMotorola : tboIntel, false, &Context);
    }
    const QByteArray xmp = CarriesXMPPacket() ? XMPPacketBytes(true) : QByteArray();
    Old.seek(0);
    const QByteArray png = Old.readAll();
    QByteArray written;
    qsizetype exifAt = -1;
    if (!PutPngMetadata(png, exif, xmp, written, &Context.Reason, &exifAt)) return false;
    const int64_t start = New.pos();
    WriteBytes(New, written);
    if (exifAt >= 0) Context.NewHeaderPosition = start + exifAt;
    return true;
}

// ---- Photoshop -------------------------------------------------------------------------------------

void TTif::RewritePsd(QIODevice& Old, QIODevice& New, TTifWriteContext& Context)
{
    const int64_t start = New.pos();
    Old.seek(0);
    WriteBytes(New, ReadBytes(Old, 26));
    const uint32_t modeLength = ReadLong(Old, tboMotorola);
    WriteLong(New, modeLength, tboMotorola);
    WriteBytes(New, ReadBytes(Old, modeLength));
    const uint32_t sectionLength = ReadLong(Old, tboMotorola);
    QBuffer section;
    section.setData(ReadBytes(Old, sectionLength));
    section.open(QIODevice::ReadOnly);
    // Blocks of other signatures, where the "8BIM" blocks the reader took end, stay after the new ones.
    const TOwnedPtr<TIPTCResources> old(NewObject<TIPTCResources>());
    old->ParseFromStream(&section, tboMotorola);
    const QByteArray tail = section.readAll();

    StoreResources();
    // The EXIF data as the TIFF structure of its resource, in the order it was read in (Motorola for a new
    // one). IPTC and XMP travel in resources of their own. A document without directories drops a resource
    // that holds some and keeps one that does not (bytes no reader understands).
    TIPTCResource* exif = FIPTCResources->FindResource(cPsdExifResource);
    const auto holdsTags = [](const QByteArray& Data) {
        const TOwnedPtr<TTif> probe(NewObject<TTif>());
        QByteArray bytes = Data;
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        probe->LoadFromStream(in, QStringLiteral("TIF"), true, true);
        return probe->FIFDs->Count() > 0 && !probe->HoldsOnlySegmentTags();
    };
    if (FIFDs->Count() == 0 || HoldsOnlySegmentTags()) {
        if (exif && holdsTags(exif->Data)) {
            Free(exif);
            exif = nullptr;
        }
    } else {
        for (int number : {cIptcTag, cXMPTag}) {
            Context.Excluded.insert(number);
            Context.RemoveAfter.emplace_back(number, StandardIFDs);
        }
        if (!exif) {
            exif = FIPTCResources->Add();
            exif->Code = cPsdExifResource;
        }
        QByteArray tiff;
        QBuffer payload(&tiff);
        payload.open(QIODevice::WriteOnly);
        SaveToStream(payload, ByteOrder == tboIntel ? tboIntel : tboMotorola, false, &Context);
        exif->Data = tiff;
    }
    QByteArray resources;
    QBuffer out(&resources);
    out.open(QIODevice::WriteOnly);
    FIPTCResources->SaveToStream(out, tboMotorola);
    resources += tail;
    WriteLong(New, uint32_t(resources.size()), tboMotorola);
    const int64_t sectionStart = New.pos();
    WriteBytes(New, resources);
    if (exif) Context.NewHeaderPosition = sectionStart - start + exif->Position;
    CopyRest(Old, New);
}

// ---- TIFF ------------------------------------------------------------------------------------------

void TTif::AppendTiff(QIODevice& Old, QIODevice& New, TTifByteOrder Order, TTifWriteContext& Context)
{
    Old.seek(0);
    CopyRest(Old, New);
    SaveTagsToStream(New, Order, true, 0, &Context);
}

bool TTif::RewriteTiff(QIODevice& Old, QIODevice& New, TTifByteOrder Order, TTifWriteContext& Context)
{
    // Directories that point into the old file in ways this writer does not follow refuse the rewrite.
    static const int pointers[] = {288, 289, 330, 400};
    for (int i = 0; i < FIFDs->Count(); ++i)
        for (int number : pointers)
            if (FIFDs->Items(i)->FindTag(number)) {
                Context.Reason = QStringLiteral("IFD %1 holds tag %2, which points to data a rewrite cannot carry over").arg(i).arg(number);
                return false;
            }

    struct TTable {
        TTifTag* Tag;
        TTifTagDataFormat Format;
        int Components;
        QByteArray Data;
    };
    std::vector<TTable> saved;
    std::vector<TTifIFD*> withStrips;
    const auto freeStrips = [&withStrips] {
        for (TTifIFD* ifd : withStrips) FreeAndNil(ifd->TifStripData);
    };
    for (int i = 0; i < FIFDs->Count(); ++i) {
        TTifIFD* ifd = FIFDs->Items(i);
        const int offsetsNumber = ifd->FindTag(273) || ifd->FindTag(279) ? 273 : 324;
        TTifTag* offsets = ifd->FindTag(offsetsNumber);
        TTifTag* counts = ifd->FindTag(offsetsNumber == 273 ? 279 : 325);
        if (!offsets && !counts) continue;
        const std::vector<uint32_t> at = offsets ? TableValues(*offsets) : std::vector<uint32_t>();
        const std::vector<uint32_t> size = counts ? TableValues(*counts) : std::vector<uint32_t>();
        bool fits = offsets && counts && at.size() == size.size() && int64_t(at.size()) == uint32_t(offsets->Components);
        for (size_t k = 0; fits && k < at.size(); ++k) fits = int64_t(at[k]) + size[k] <= Old.size() - Context.SourceBase;
        if (!fits) {
            freeStrips();
            Context.Reason = QStringLiteral("The image data of IFD %1 cannot be located in the file").arg(i);
            return false;
        }
        // A list left from before (one a script set) gives way to the file's strips.
        if (ifd->TifStripData) Free(ifd->TifStripData);
        ifd->TifStripData = NewObject<TTifTags>();
        withStrips.push_back(ifd);
        for (size_t k = 0; k < at.size(); ++k) {
            TTifTag* strip = ifd->TifStripData->Add();
            strip->DataOffset = at[k];
            strip->DataSource = FileName;
            strip->Components = int(size[k]);
        }
        for (TTifTag* tag : {offsets, counts}) saved.push_back({tag, tag->DataFormat, tag->Components, tag->Data});
    }
    // The strip tables get the new file's offsets; a failed write puts the old ones back.
    Context.UndoOnFailure.push_back([saved] {
        for (const TTable& t : saved) {
            t.Tag->DataFormat = t.Format;
            t.Tag->Components = t.Components;
            t.Tag->Data = t.Data;
        }
    });
    try {
        SaveTifHeaderToStream(New, Order);
        SaveTagsToStream(New, Order, true, 0, &Context);
    } catch (...) {
        freeStrips();
        throw;
    }
    freeStrips();
    return true;
}

// ---- The file --------------------------------------------------------------------------------------

namespace {

// Tags a write changes whatever it was asked to change: where strips and thumbnails lie, the packets IPTC
// and XMP travel in, and the program that wrote the file.
bool IsWriterTag(int Number)
{
    static const int numbers[] = {273, 279, 324, 325, 513, 514, cXMPTag, cIptcTag, cPhotoshopTag, 305};
    return std::find(std::begin(numbers), std::end(numbers), Number) != std::end(numbers);
}

// A digest of the directories' tags (number, format, count, value) and thumbnails, writer tags left out.
// A value that is only referenced counts by its size: large values are not what metadata edits change.
QByteArray DirectoriesDigest(const TTif& Doc)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    const auto add = [&hash](const TTifIFD* Ifd, int Index) {
        hash.addData(QByteArray::number(Index) + '|' + Ifd->ThumbStream);
        std::vector<const TTifTag*> tags;
        for (int i = 0; i < Ifd->Tags()->Count(); ++i)
            if (!IsWriterTag(Ifd->Tags()->Items(i)->TagNumber)) tags.push_back(Ifd->Tags()->Items(i));
        std::stable_sort(tags.begin(), tags.end(), [](const TTifTag* a, const TTifTag* b) { return a->TagNumber < b->TagNumber; });
        for (const TTifTag* tag : tags) {
            hash.addData(QByteArray::number(tag->TagNumber) + ',' + QByteArray::number(int(tag->DataFormat)) + ',' +
                         QByteArray::number(tag->DataSize()) + ':');
            if (!tag->Data.isEmpty() || tag->DataSource.isEmpty()) hash.addData(tag->Data);
        }
    };
    for (int i = 0; i < Doc.IFDs()->Count(); ++i) add(Doc.IFDs()->Items(i), i);
    int index = -1;
    for (const TTifIFD* ifd : {Doc.ExifIFD(), Doc.ExifInterIFD(), Doc.ExifMarkerNotesIFD(), Doc.GpsIFD()}) add(ifd, index--);
    return hash.result();
}

// Whether a Software tag names this program as the TIFF writer does: its full title.
bool NamesThisProgram(const TTifTag* Software)
{
    if (!Software || Software->DataFormat != tdfAsciiString) return false;
    QString text = Software->Value().ToString();
    while (text.endsWith(QChar(0))) text.chop(1);
    return text == ProgramTitle();
}

}  // namespace

bool TTif::DirectoriesDifferFrom(QIODevice& Old) const
{
    // Read as this document was (values over the same limit only referenced), without its side file.
    const TOwnedPtr<TTif> read(NewObject<TTif>());
    read->DataSizeLimit = DataSizeLimit;
    read->FullDng = FullDng;
    try {
        Old.seek(0);
        read->LoadFromStream(Old, QFileInfo(FileName).suffix(), true, false);
    } catch (const Exception& e) {
        qCDebug(lcMetadata) << FileName << "is compared as a file without directories:" << e.Message();
        read->Reset();
    }
    return DirectoriesDigest(*read) != DirectoriesDigest(*this);
}

void TTif::PrepareWrite(QIODevice& Old, bool NameProgram)
{
    // The program is named as the writer only when the directories change: a write of the IPTC datasets or
    // the XMP packet alone leaves the Software tag as it was. A Software tag that names this program already
    // (the full title the TIFF writer puts there, when the save's metadata goes into the TIFF it encoded or
    // the thumbnail is refreshed right after) stays as it is.
    if (NameProgram && FIFDs->Count() > 0 && !HoldsOnlySegmentTags() &&
        !NamesThisProgram(FIFDs->Items(0)->FindTag(305)) && DirectoriesDifferFrom(Old)) {
        TTifIFD* ifd0 = FIFDs->Items(0);
        TTifTag* software = ifd0->FindTag(305);
        if (!software) {
            software = ifd0->Tags()->Add();
            software->TagNumber = 305;
        }
        software->DataFormat = tdfAsciiString;
        software->SetValue(SoftwareTagText());
    }
    // A maker note above the read limit was neither loaded nor read as a directory: it is read whole now, so
    // that it is rebuilt at its new place instead of copied with offsets that no longer fit, and its tags
    // are not lost.
    if (TTifTag* note = FindTag(cMakerNoteTag, AllIFDTypes); note && note->Data.isEmpty() && !note->DataSource.isEmpty()) {
        // Read from the file the value lies in (the document may be written into another one).
        const TOwnedPtr<TTif> full(NewObject<TTif>());
        full->FileName = note->DataSource;
        full->FullDng = FullDng;
        full->Load(true);
        if (TTifTag* loaded = full->FindTag(cMakerNoteTag, AllIFDTypes); loaded && !loaded->Data.isEmpty()) {
            note->Assign(loaded);
            note->DataSource.clear();
            note->DataOffset = -1;
            TTifIFD* notes = full->ExifMarkerNotesIFD();
            FExifMarkerNotesIFD->Assign(notes);
            FExifMarkerNotesIFD->IFDType = notes->IFDType;
            FExifMarkerNotesIFD->CameraMake = notes->CameraMake;
        }
    }
    // The DNG raw data is not loaded by a reader; it is read in full so that it is written back whole.
    if (TTifTag* raw = FindTag(50828, AllIFDTypes); raw && !FullDng) {
        const TOwnedPtr<TTif> full(NewObject<TTif>());
        full->FileName = FileName;
        full->FullDng = true;
        full->LoadFromStream(Old, QFileInfo(FileName).suffix(), true, false);
        if (const TTifTag* loaded = full->FindTag(50828, AllIFDTypes)) raw->Assign(const_cast<TTifTag*>(loaded));
        else RemoveTag(50828, AllIFDTypes);
    }
}

bool TTif::Rewrite(QIODevice& Old, QIODevice& New, TTifWriteContext& Context)
{
    Old.seek(0);
    const QByteArray first = Old.peek(4);
    const TFileKind kind = KindOf(first);
    if (kind == TFileKind::Unknown) {
        Context.Reason = QStringLiteral("The file is no JPEG, TIFF, PNG or Photoshop file");
        return false;
    }
    if (kind == TFileKind::Tiff && !IsKnownTiffMagic(first)) {
        Context.Reason = QStringLiteral("The file is a TIFF variant that is not written");
        return false;
    }
    if (kind == TFileKind::Tiff && FIFDs->Count() == 0) {
        Context.Reason = QStringLiteral("The document has no TIFF directory to write");
        return false;
    }
    // A PNG's EXIF data is the file's own, carried as it is: its Software tag names the program that made the
    // picture, not the one that wrote the chunk.
    PrepareWrite(Old, kind != TFileKind::Png);
    if (kind != TFileKind::Tiff) SkipTiffLayout(*this, Context);
    switch (kind) {
    case TFileKind::Jpeg: RewriteJpeg(Old, New, Context); return true;
    case TFileKind::Png: return RewritePng(Old, New, Context);
    case TFileKind::Psd: RewritePsd(Old, New, Context); return true;
    default: {
        const TTifByteOrder order = first.startsWith("II") ? tboIntel : tboMotorola;
        if (FindTag(37724, AllIFDTypes) || CompactOnWrite) return RewriteTiff(Old, New, order, Context);
        AppendTiff(Old, New, order, Context);
        return true;
    }
    }
}

void TTif::CommitWrite(TTifWriteContext& Context)
{
    for (const auto& [number, kinds] : Context.RemoveAfter)
        while (RemoveTag(number, kinds)) {}
    for (TTifIFD* ifd : Context.DroppedThumbnails) ifd->ThumbStream.clear();
    // Values copied from the file just replaced now lie where the new file has them.
    for (TTifTag* tag : Context.SourcedTags)
        if (tag->DataSource == Context.SourceFile) tag->DataOffset = tag->WrittenOffset;
    TifHeaderPosition = Context.NewHeaderPosition;
    for (const QString& warning : Context.Warnings) qCWarning(lcMetadata).noquote() << FileName << ":" << warning;
}

bool TTif::RewriteStream(QIODevice& Old, QIODevice& New, QString* Reason, QStringList* Warnings)
{
    TTifWriteContext context;
    context.SourceBase = TifHeaderPosition;
    context.SourceFile = FileName;
    context.Source = &Old;
    bool written = false;
    try {
        written = Rewrite(Old, New, context);
    } catch (...) {
        for (const auto& undo : context.UndoOnFailure) undo();
        throw;
    }
    if (Reason) *Reason = context.Reason;
    if (!written) return false;
    CommitWrite(context);
    if (Warnings) *Warnings << context.Warnings;
    return true;
}

bool TTif::UpdateTags(QString* Reason, QStringList* Warnings)
{
    const auto refuse = [Reason](const QString& why) {
        if (Reason) *Reason = why;
        return false;
    };
    const QFileInfo info(FileName);
    const QString ext = info.suffix().toUpper();
    if (ext == QLatin1String("SRF") || ext == QLatin1String("MRW") || ext == QLatin1String("RAF"))
        return refuse(QStringLiteral("Metadata is never written into %1 files").arg(ext));
    if (!info.isFile()) return refuse(QStringLiteral("The file \"%1\" does not exist").arg(FileName));
    if (!(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther)))
        return refuse(QStringLiteral("The file \"%1\" is read-only").arg(FileName));
    QFile old(FileName);
    if (!old.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, old.errorString()));
    // A PNG gets its metadata chunks only with its picture, through the save (which says what a PNG cannot
    // hold); an edit in place would drop the IPTC data it was asked to write.
    if (KindOf(old.peek(4)) == TFileKind::Png)
        return refuse(QStringLiteral("Metadata is not written into PNG files in place"));

    TTifWriteContext context;
    context.SourceBase = TifHeaderPosition;
    context.SourceFile = FileName;
    context.Source = &old;
    // The side file's packet, held for the image's readers, is not written into the image.
    QStringList sidecarLines;
    if (FXMPFromSidecar) {
        sidecarLines = FXMPData->List();
        FXMPData->Clear();
    }
    const auto putBack = qScopeGuard([&] {
        if (FXMPFromSidecar) FXMPData->SetList(sidecarLines);
    });
    try {
        WriteFileAtomically(FileName, [&](QIODevice& temp) {
            if (!Rewrite(old, temp, context)) throw ERefused(context.Reason);
        });
    } catch (const ERefused& e) {
        return refuse(e.Message());
    } catch (const Exception& e) {
        for (const auto& undo : context.UndoOnFailure) undo();
        if (e.Message().contains(FileName)) throw;
        throw EFCreateError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, e.Message()));
    }
    CommitWrite(context);
    if (Reason) Reason->clear();
    if (Warnings) *Warnings << context.Warnings;
    return true;
}

bool WriteXMPPacketInPlace(const TTif& Doc)
{
    const QStringList& lines = Doc.XMPData()->List();
    const auto isInstruction = [](const QString& Line, QLatin1StringView Start) {
        return Line.startsWith(Start, Qt::CaseInsensitive);
    };
    if (lines.size() < 2 || !Doc.XMPUnread.isEmpty() || !Doc.XMPExtension.isEmpty() ||
        !isInstruction(lines.first(), QLatin1StringView("<?xpacket begin")) ||
        !isInstruction(lines.last(), QLatin1StringView("<?xpacket end")))
        return false;
    QFile file(Doc.FileName);
    if (!file.open(QIODevice::ReadWrite) || file.read(2) != QByteArray("\xFF\xD8", 2)) return false;
    const TOwnedPtr<TJpgMarkers> markers(NewObject<TJpgMarkers>());
    markers->ParseFromStream(file, true);
    const QByteArray extensionId(XMPExtensionIdentifier, sizeof XMPExtensionIdentifier);
    const TJpgMarker* segment = nullptr;
    for (int i = 0; i < markers->Count(); ++i) {
        const TJpgMarker* m = markers->Items(i);
        if (m->AppCode == 0xFFE1 && m->Data.startsWith(extensionId)) return false;
        if (!m->IsKind(jaXmpApp)) continue;
        if (segment) return false;  // which one a reader takes is not for this write to guess
        segment = m;
    }
    if (!segment) return false;

    // The old packet: from its opening instruction to the end of its closing one, which must allow writing.
    const qsizetype id = JpgMarkerIdentifier(jaXmpApp).size();
    const QByteArrayView payload(segment->Data);
    const qsizetype begin = payload.indexOf(QByteArrayView("<?xpacket begin"), id);
    const qsizetype trailer = payload.indexOf(QByteArrayView("<?xpacket end="), begin);
    if (begin != id || trailer <= begin || payload.indexOf(QByteArrayView("<?xpacket begin"), begin + 1) >= 0) return false;
    const qsizetype close = payload.indexOf(QByteArrayView("?>"), trailer);
    if (close < 0) return false;
    // Only blanks (or NULs) may follow the packet's first closing instruction in its segment: whatever else lies
    // there (another closing instruction too) is read with the packet and spoils it, and the whole rewrite is
    // what leaves a clean segment.
    for (qsizetype i = close + 2; i < payload.size(); ++i)
        if (!QByteArrayView(" \t\r\n\0", 5).contains(payload[i])) return false;
    const QByteArrayView mode = payload.sliced(trailer + 14, close - trailer - 14).trimmed();
    if (mode != QByteArrayView("\"w\"") && mode != QByteArrayView("'w'")) return false;
    const qsizetype room = close + 2 - begin;

    // The new packet, the blanks between its body and its closing instruction making up the old length.
    QByteArray packet = XmpPacket(lines.first(lines.size() - 1));
    const QByteArray end = lines.last().toUtf8();
    if (packet.size() + end.size() > room) return false;
    const qsizetype padding = room - packet.size() - end.size();
    for (qsizetype i = 1; i <= padding; ++i) packet += (i % 100 == 0 || i == padding) ? '\n' : ' ';
    packet += end;
    if (payload.sliced(begin, room) == QByteArrayView(packet)) return true;

    // One write of the packet's bytes at their place: the file keeps its size and every other byte.
    if (!file.seek(segment->Position + begin) || file.write(packet) != packet.size() || !file.flush())
        throw EWriteError(QStringLiteral("Cannot write the XMP packet into \"%1\". %2").arg(Doc.FileName, file.errorString()));
    return true;
}

}  // namespace brs
