// Writing the TIFF structure of a document: the header, the directories with their entries sorted by
// number, the data areas (strips, values over 4 bytes, thumbnails) and the links between them. The same
// writer builds the EXIF block of JPEG files, the maker notes and the directories appended to TIFF files.
// Values are written in the order asked for; the held values stay as they are.
//
// The TIFF structure writer: header, directories with sorted entries, data areas (strips, values, thumbnails), the
// EXIF, Interoperability and GPS links, SaveToStream, SaveTagsToStream with the XMP and IPTC tags.
#include "ukvTif.h"

#include "TifRead.h"
#include "uXMP.h"
#include "foundation/system/FileVersionUtils.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <vector>

namespace brs {

namespace {

constexpr int64_t MaxTiffOffset = 0xFFFFFFFFll;

QByteArray Long32(uint32_t value)
{
    char b[4];
    qToLittleEndian<uint32_t>(value, b);
    return QByteArray(b, 4);
}

// An offset as the 32 bits a TIFF structure holds; a structure that grows beyond them cannot be written.
uint32_t TiffOffset(int64_t position)
{
    if (position < 0 || position > MaxTiffOffset)
        throw EWriteError(QStringLiteral("The TIFF structure grows beyond 4 GB"));
    return uint32_t(position);
}

// Size bytes of a device at Position, copied to the stream in pieces; the device's position is kept.
void CopyFromDevice(QIODevice& stream, QIODevice& source, const QString& name, int64_t position, int64_t size)
{
    const int64_t back = source.pos();
    if (position < 0 || size > source.size() - position || !source.seek(position))
        throw EReadError(QStringLiteral("A value of %1 bytes lies outside \"%2\"").arg(size).arg(name));
    std::vector<char> buffer(size_t(std::min<int64_t>(size, 1 << 16)));
    for (int64_t left = size; left > 0;) {
        const qint64 n = source.read(buffer.data(), std::min<int64_t>(left, int64_t(buffer.size())));
        if (n <= 0) throw EReadError(QStringLiteral("\"%1\" cannot be read: %2").arg(name, source.errorString()));
        if (stream.write(buffer.data(), n) != n) throw EWriteError(QStringLiteral("Stream write error"));
        left -= n;
    }
    source.seek(back);
}

int64_t SourceBaseOf(const TTifWriteContext* context) { return context ? context->SourceBase : 0; }

void SetLong(TTifTag& tag, uint32_t value)
{
    tag.DataFormat = tdfUnsignedLong;
    tag.Components = 1;
    tag.Data = Long32(value);
}

}  // namespace

TTifTag* FindOrAdd(TTifIFD& ifd, int number, TTifTagDataFormat format)
{
    TTifTag* tag = ifd.FindTag(number);
    if (!tag) {
        tag = ifd.Tags()->Add();
        tag->TagNumber = number;
        tag->DataFormat = format;
    }
    return tag;
}

void RemoveAll(TTifIFD& ifd, int number)
{
    while (TTifTag* tag = ifd.FindTag(number)) Free(tag);
}

void WriteBytes(QIODevice& Stream, const QByteArray& Bytes)
{
    if (Stream.write(Bytes) != Bytes.size()) throw EWriteError(QStringLiteral("Stream write error"));
}

void CopyValue(QIODevice& Stream, const QString& Name, int64_t Position, int64_t Size, const TTifWriteContext* Context)
{
    if (Context && Context->Source && Name == Context->SourceFile) {
        CopyFromDevice(Stream, *Context->Source, Name, Position, Size);
        return;
    }
    QFile source(Name);
    if (!source.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(Name, source.errorString()));
    CopyFromDevice(Stream, source, Name, Position, Size);
}

QByteArray HeldOrSourceBytes(const TTifTag& Tag, const TTifWriteContext* Context)
{
    if (Tag.DataSource.isEmpty()) return Tag.Data;
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    CopyValue(out, Tag.DataSource, SourceBaseOf(Context) + Tag.DataOffset, Tag.DataSize(), Context);
    return bytes;
}

QByteArray XmpPacket(const QStringList& Lines)
{
    QByteArray packet;
    for (const QString& line : Lines) packet += line.toUtf8() + "\r\n";
    return packet;
}

bool TTif::CarriesXMPPacket() const { return FXMPData->Count() > 0 || (!XMPUnread.isEmpty() && !XMPPacketRead.isEmpty()); }

QByteArray TTif::XMPPacketBytes(bool Whole) const
{
    if (FXMPData->Count() == 0) return XMPUnread.isEmpty() ? QByteArray() : XMPPacketRead;
    if (Whole && !XMPExtension.isEmpty() && !XMPUnread.isEmpty())
        throw ETifError(QStringLiteral("The extended XMP cannot join the one packet this file holds: %1").arg(XMPUnread));
    if (Whole && !XMPExtension.isEmpty()) return XmpPacket(XMPLinesWithExtension(FXMPData->List(), XMPExtension));
    if (!XMPUtf8AsRead().isEmpty() || (!XMPPacketRead.isEmpty() && XmpLines(XMPPacketRead) == FXMPData->List()))
        return XMPPacketRead;
    return XmpPacket(FXMPData->List());
}

QByteArrayView TTif::XMPUtf8AsRead() const
{
    if (FXMPLinesRead.isEmpty() || FXMPLinesRead != FXMPData->List()) return {};
    QByteArrayView bytes(XMPPacketRead);
    while (bytes.endsWith('\0')) bytes.chop(1);
    return bytes;
}

void SeekEndEven(QIODevice& Stream)
{
    if (!Stream.seek(Stream.size())) throw EWriteError(QStringLiteral("Stream seek error"));
    if (Stream.size() % 2) WriteBytes(Stream, QByteArray(1, '\0'));
}

QString SoftwareTagText() { return QStringLiteral("Brisval %1").arg(ProgramVersionText()); }

namespace {

// Bytes into a kept tag that carries bytes (XMP, IPTC, Photoshop resources), padded to whole components of its
// type. A type no reader knows (outside 1 to 12) has no component size, and the bytes written under it would be
// lost: such a tag is written as bytes.
void PutBytes(TTifTag& Tag, QByteArray Bytes)
{
    if (BytesPerComponent(Tag.DataFormat) == 0) Tag.DataFormat = tdfUnsignedByte;
    const int unit = BytesPerComponent(Tag.DataFormat);
    Bytes = Bytes.leftJustified((Bytes.size() + unit - 1) / unit * unit, '\0');
    Tag.Components = int(Bytes.size() / unit);
    Tag.Data = std::move(Bytes);
}

}  // namespace

bool IsTagWritten(const TTifTag& Tag, const TTifWriteContext* Context)
{
    if (Context && !Context->MakerNotes && (Context->Excluded.count(Tag.TagNumber) || Context->Skipped.count(&Tag)))
        return false;
    const int64_t size = Tag.DataSize();
    return size <= 4 || !Tag.DataSource.isEmpty() || Tag.Data.size() >= size;
}

// ---- Entries and values ----------------------------------------------------------------------------

void TTifTag::SaveToStream(QIODevice& Stream, TTifByteOrder ByteOrder) const
{
    const int64_t size = DataSize();
    QByteArray entry;
    QBuffer out(&entry);
    out.open(QIODevice::WriteOnly);
    WriteWord(out, uint32_t(TagNumber), ByteOrder);
    WriteWord(out, uint32_t(DataFormat), ByteOrder);
    WriteLong(out, uint32_t(Components), ByteOrder);
    if (size > 4) {
        WriteLong(out, TiffOffset(WrittenOffset), ByteOrder);
    } else {
        QByteArray value = Data.left(size);
        ConvertTagByteOrder(TagNumber, value, ByteOrder, DataFormat);
        WriteBytes(out, value.leftJustified(4, '\0', true));
    }
    WriteBytes(Stream, entry);
}

void TTifTag::WriteData(QIODevice& Stream, TTifByteOrder ByteOrder, int64_t Shift, TTifWriteContext* Context)
{
    const int64_t size = DataSize();
    if (size <= 4) {
        WrittenOffset = -1;
        if (DataSource.isEmpty()) DataOffset = -1;
        return;
    }
    WrittenOffset = Stream.pos() + Shift;
    TiffOffset(WrittenOffset);
    if (!DataSource.isEmpty()) {
        CopyValue(Stream, DataSource, SourceBaseOf(Context) + DataOffset, size, Context);
        if (Context) Context->SourcedTags.push_back(this);
        return;
    }
    QByteArray value = Data.left(size);
    ConvertTagByteOrder(TagNumber, value, ByteOrder, DataFormat);
    WriteBytes(Stream, value);
    DataOffset = WrittenOffset;
}

// ---- Tag lists -------------------------------------------------------------------------------------

void TTifTags::SortByNumber()
{
    std::vector<TTifTag*> tags;
    for (int i = 0; i < Count(); ++i) tags.push_back(Items(i));
    std::stable_sort(tags.begin(), tags.end(), [](const TTifTag* a, const TTifTag* b) {
        return uint16_t(a->TagNumber) < uint16_t(b->TagNumber);
    });
    for (int i = 0; i < int(tags.size()); ++i) tags[size_t(i)]->SetIndex(i);
}

void TTifTags::SaveToStream(QIODevice& Stream, TTifByteOrder ByteOrder, TTifWriteContext* Context) const
{
    std::vector<const TTifTag*> tags;
    for (int i = 0; i < Count(); ++i)
        if (IsTagWritten(*Items(i), Context)) tags.push_back(Items(i));
    std::stable_sort(tags.begin(), tags.end(), [](const TTifTag* a, const TTifTag* b) {
        return uint16_t(a->TagNumber) < uint16_t(b->TagNumber);
    });
    if (tags.size() > 0xFFFF) throw EWriteError(QStringLiteral("A directory holds more than 65535 tags"));
    WriteWord(Stream, uint32_t(tags.size()), ByteOrder);
    for (const TTifTag* tag : tags) tag->SaveToStream(Stream, ByteOrder);
}

void TTifTags::SaveDataToStream(QIODevice& Stream, TTifByteOrder ByteOrder, int64_t Shift, TTifIFD* MakerNotes,
                                TTifWriteContext* Context)
{
    for (int i = 0; i < Count(); ++i) {
        TTifTag* tag = Items(i);
        if (!IsTagWritten(*tag, Context)) continue;
        if (Stream.pos() % 2) WriteBytes(Stream, QByteArray(1, '\0'));
        if (tag->TagNumber == cMakerNoteTag && MakerNotes && Context && Context->Document)
            Context->Document->WriteMakerNotes(tag, MakerNotes, Stream.pos() + Shift, ByteOrder, Context);
        tag->WriteData(Stream, ByteOrder, Shift, Context);
    }
}

// ---- Directories -----------------------------------------------------------------------------------

namespace {

// The strip or tile tables of a directory: offsets and byte counts.
std::pair<int, int> StripTags(const TTifIFD& ifd)
{
    if (ifd.FindTag(273) || ifd.FindTag(279)) return {273, 279};
    return {324, 325};
}

}  // namespace

void TTifIFD::SaveToStream(QIODevice& Stream, int64_t Position, int64_t& Next, TTifByteOrder ByteOrder, int64_t Shift,
                           TTifIFD* MakerNotes, TTifWriteContext* Context)
{
    FTags->SortByNumber();  // values and entries in the same order, so that a rewrite writes the same bytes
    const bool makerNotes = Context && Context->MakerNotes;
    const bool dropThumb = Context && Context->MaxThumbnail >= 0 && ThumbStream.size() > Context->MaxThumbnail;
    if (dropThumb) Context->DroppedThumbnails.push_back(this);
    const bool thumb = ThumbStream.size() >= 12 && !dropThumb;
    if (thumb) {
        for (int number : {513, 514})
            if (!FindTag(number)) SetLong(*FindOrAdd(*this, number, tdfUnsignedLong), 0);
    } else if (!makerNotes) {
        RemoveAll(*this, 513);
        RemoveAll(*this, 514);
    }

    // The strip tables take their final size before the entries are counted; their values follow the copies.
    TTifTag* offsets = nullptr;
    TTifTag* counts = nullptr;
    if (TifStripData) {
        const auto [offsetsNumber, countsNumber] = StripTags(*this);
        offsets = FindTag(offsetsNumber);
        counts = FindTag(countsNumber);
        if (offsets && counts)
            for (TTifTag* tag : {offsets, counts}) {
                tag->DataFormat = tdfUnsignedLong;
                tag->Components = TifStripData->Count();
                tag->Data = QByteArray(4 * qsizetype(TifStripData->Count()), '\0');
            }
    }

    int written = 0;
    for (int i = 0; i < FTags->Count(); ++i) written += IsTagWritten(*FTags->Items(i), Context);
    if (!Stream.seek(Position + 2 + 12 * int64_t(written) + 4)) throw EWriteError(QStringLiteral("Stream seek error"));

    if (offsets && counts) {
        offsets->Data.clear();
        counts->Data.clear();
        for (int i = 0; i < TifStripData->Count(); ++i) {
            const TTifTag* strip = TifStripData->Items(i);
            const int64_t at = Stream.pos() + Shift;
            if (strip->Components != 0) {
                // Strips come from the file being rewritten.
                if (Context && Context->Source)
                    CopyFromDevice(Stream, *Context->Source, Context->SourceFile, SourceBaseOf(Context) + strip->DataOffset,
                                   uint32_t(strip->Components));
                else if (!strip->DataSource.isEmpty())
                    CopyValue(Stream, strip->DataSource, SourceBaseOf(Context) + strip->DataOffset,
                              uint32_t(strip->Components), Context);
                else
                    WriteBytes(Stream, strip->Data.left(uint32_t(strip->Components)));
            }
            offsets->Data += Long32(TiffOffset(at));
            counts->Data += Long32(uint32_t(strip->Components));
        }
    }

    FTags->SaveDataToStream(Stream, ByteOrder, Shift, MakerNotes, Context);

    if (thumb) {
        if (Stream.pos() % 2) WriteBytes(Stream, QByteArray(1, '\0'));
        SetLong(*FindTag(513), TiffOffset(Stream.pos() + Shift));
        SetLong(*FindTag(514), uint32_t(ThumbStream.size()));
        WriteBytes(Stream, ThumbStream);
    }

    if (!Stream.seek(Position)) throw EWriteError(QStringLiteral("Stream seek error"));
    FTags->SaveToStream(Stream, ByteOrder, Context);
    Next = Stream.pos();
    WriteLong(Stream, 0, ByteOrder);
}

// ---- The document's structure ----------------------------------------------------------------------

void TTif::SaveTifHeaderToStream(QIODevice& Stream, TTifByteOrder Order)
{
    WriteBytes(Stream, Order == tboMotorola ? QByteArray("MM") : QByteArray("II"));
    WriteWord(Stream, 42, Order);
    WriteLong(Stream, 0, Order);
}

void TTif::SaveToStream(QIODevice& Stream, TTifByteOrder Order, bool Sync, TTifWriteContext* Context)
{
    TTifWriteContext local;
    local.SourceBase = TifHeaderPosition;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    SaveTifHeaderToStream(buffer, Order);
    SaveTagsToStream(buffer, Order, Sync, 0, Context ? Context : &local);
    WriteBytes(Stream, bytes);
}

void TTif::SaveTagsToStream(QIODevice& Stream, TTifByteOrder Order, bool Sync, int Reserved, TTifWriteContext* Context)
{
    Q_UNUSED(Reserved);
    TTifWriteContext local;
    local.SourceBase = TifHeaderPosition;
    TTifWriteContext& context = Context ? *Context : local;
    context.Document = this;
    if (FExifMarkerNotesIFD->CameraMake.isEmpty()) FExifMarkerNotesIFD->CameraMake = CameraMake();

    if (Sync && FIFDs->Count() > 0) {
        TTifIFD* ifd0 = FIFDs->Items(0);
        if (CarriesXMPPacket()) {
            TTifTag* xmp = FIFDs->FindTag(cXMPTag);
            if (!xmp) xmp = FindOrAdd(*ifd0, cXMPTag, tdfUnsignedByte);  // the XMP packet tag holds bytes
            PutBytes(*xmp, XMPPacketBytes(true));
        }
        if (FIPTCIFD->Tags()->Count() > 0) {
            TTifTag* iptc = FIFDs->FindTag(cIptcTag);
            if (!iptc) iptc = FindOrAdd(*ifd0, cIptcTag, tdfUnsignedLong);
            // The datasets go back in the form the tag held them: inside a resource block when it held one,
            // else bare, as TIFF files carry them.
            const bool asBlock = iptc->Data.startsWith("8BIM");
            const TOwnedPtr<TIPTCResource> resource(NewObject<TIPTCResource>(nullptr));
            resource->Code = 1028;
            resource->Data = iptc->Data;  // its record-1 datasets stay
            // A new tag takes the record-1 datasets (the character set among them) of the document's
            // Photoshop resource: IPTC read from a JPEG keeps its declaration in a TIFF.
            if (iptc->Data.isEmpty())
                if (const TIPTCResource* read = FIPTCResources->FindResource(1028)) resource->Data = read->Data;
            if (asBlock) {
                QBuffer in(&iptc->Data);
                in.open(QIODevice::ReadOnly);
                const TOwnedPtr<TIPTCResources> held(NewObject<TIPTCResources>());
                held->ParseFromStream(&in, tboMotorola);
                const TIPTCResource* found = held->FindResource(1028);
                resource->Data = found ? found->Data : QByteArray();
            }
            resource->ParseFromIFD(FIPTCIFD, tboMotorola);
            QByteArray block = resource->Data;
            if (asBlock) {
                block.clear();
                QBuffer out(&block);
                out.open(QIODevice::WriteOnly);
                resource->SaveToStream(out, tboMotorola);
            }
            PutBytes(*iptc, block);
            // The Photoshop resources' IPTC digest follows the datasets: in a TIFF the MD5 of their bytes
            // without the tag's padding.
            if (TTifTag* photoshop = FIFDs->FindTag(cPhotoshopTag); photoshop && !photoshop->Data.isEmpty()) {
                PutBytes(*photoshop,
                         WithIPTCDigest(photoshop->Data, QCryptographicHash::hash(resource->Data, QCryptographicHash::Md5)));
            }
        }
    }

    if (FGpsIFD->Tags()->Count() == 0) context.Excluded.insert(cGpsTag);
    if (!MakerNoteMovesSafely())
        if (const TTifTag* note = FindTag(cMakerNoteTag, AllIFDTypes)) {
            context.Skipped.insert(note);
            context.Warnings << QStringLiteral("The maker note of \"%1\" is of a form not known here and was left out")
                                    .arg(CameraMake());
        }
    // The empty UserComment the JPEG reader gives IFD 0 belongs to no file.
    for (int i = 0; i < FIFDs->Count(); ++i)
        if (const TTifTag* comment = FIFDs->Items(i)->FindTag(cUserCommentTag);
            comment && comment->Data == QByteArray("ASCII\0\0\0", 8))
            context.Skipped.insert(comment);
    const auto writeAt = [&](TTifIFD* ifd, TTifIFD* makerNotes) {
        SeekEndEven(Stream);
        const int64_t at = Stream.pos();
        int64_t next = 0;
        ifd->SaveToStream(Stream, at, next, Order, 0, makerNotes, &context);
        return TiffOffset(at);
    };
    if (TTifTag* exif = FIFDs->FindTag(cExifTag); exif && IsTagWritten(*exif, &context)) {
        if (TTifTag* inter = FExifIFD->FindTag(cExifInterTag); inter && IsTagWritten(*inter, &context))
            SetLong(*inter, writeAt(FExifInterIFD, nullptr));
        SetLong(*exif, writeAt(FExifIFD, FExifMarkerNotesIFD));
    }
    if (TTifTag* gps = FIFDs->FindTag(cGpsTag); gps && IsTagWritten(*gps, &context))
        SetLong(*gps, writeAt(FGpsIFD, nullptr));
    int64_t link = 4;
    for (int i = 0; i < FIFDs->Count(); ++i) {
        SeekEndEven(Stream);
        const int64_t at = Stream.pos();
        int64_t next = 0;
        FIFDs->Items(i)->SaveToStream(Stream, at, next, Order, 0, nullptr, &context);
        if (!Stream.seek(link)) throw EWriteError(QStringLiteral("Stream seek error"));
        WriteLong(Stream, TiffOffset(at), Order);
        link = next;
    }
    if (!Stream.seek(Stream.size())) throw EWriteError(QStringLiteral("Stream seek error"));
}

}  // namespace brs
