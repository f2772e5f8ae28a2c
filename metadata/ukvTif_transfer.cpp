// Moving metadata between documents and files, the embedded colour profile, and removing EXIF, IPTC, XMP
// and thumbnails from a document (UpdateTags then writes what is left).
//
// SyncToTif (the packet carried as read: an unread one and a JPEG's extended XMP too), WriteToFile, the embedded
// colour profile (HasEmbeddedColorProfile, ExtractEmbeddedColorProfile, RemoveEmbeddedColorProfile), RemoveExif
// (decided by what the document holds, HoldsExifData: EXIF with a main directory only goes too; owner and serial
// tags, the maker note and thumbnails with it, a Photoshop thumbnail's own EXIF and XMP segments; orientation,
// resolution and profile kept; the file then written compactly, CompactOnWrite), RemoveIptc, RemoveXMP,
// RemoveThumbnail.
#include "ukvTif.h"

#include "TifRead.h"

#include <QBuffer>
#include <QFileDevice>
#include <QFileInfo>
#include <algorithm>
#include <iterator>
#include <vector>

namespace brs {

namespace {

// The profile tags in the order they are asked: DNG's AsShotICCProfile and CurrentICCProfile, then ICC.
constexpr int ProfileTags[] = {50833, 50831, cICCTag};

const TTifIFDTypes MainIFDs = TTifIFDTypes{itBase};

// A copy of the tag in the directory.
void PutCopy(TTifIFD& ifd, TTifTag& tag) { ifd.Tags()->Add()->Assign(&tag); }

}  // namespace

// ---- Colour profiles -------------------------------------------------------------------------------

bool TTif::HasEmbeddedColorProfile() const
{
    for (int number : ProfileTags)
        if (const TTifTag* tag = FindTag(number, AllIFDTypes); tag && tag->DataSize() > 12) return true;
    return false;
}

void TTif::ExtractEmbeddedColorProfile(QIODevice& Stream) const
{
    if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) buffer->buffer().clear();
    else if (auto* file = qobject_cast<QFileDevice*>(&Stream)) file->resize(0);
    Stream.seek(0);
    for (int number : ProfileTags)
        if (const TTifTag* tag = FindTag(number, AllIFDTypes)) {
            TTifWriteContext context;
            context.SourceBase = TifHeaderPosition;
            if (tag->DataSize() > 12) WriteBytes(Stream, HeldOrSourceBytes(*tag, &context));
            return;
        }
}

void TTif::RemoveEmbeddedColorProfile() { RemoveTag(cICCTag, AllIFDTypes); }

// ---- Removing --------------------------------------------------------------------------------------

namespace {

// The tags of the main directories that belong to the EXIF data: the sub-directory pointers and the maker
// note, what describes the photo and its camera, and who took or owns it (Artist, Copyright, the Windows
// author, the owner's name and the serial numbers, which some writers put in IFD 0). The orientation, the
// resolution and the colour profile describe the pixels and stay.
constexpr int ExifOwnedTags[] = {cExifTag, cGpsTag, cExifInterTag, cMakerNoteTag,
                                 270, 271, 272, 306, 315, 316, 33432,
                                 cUserCommentTag, 36867, 36868,
                                 40091, 40092, 40093, 40094, 40095,
                                 42016, 42032, 42033, 42034, 42035, 42036, 42037,
                                 50735, 50740};

bool IsThumbnailDirectory(const TTifIFD& Ifd)
{
    return (!Ifd.ThumbStream.isEmpty() || Ifd.FindTag(513) || Ifd.FindTag(514)) && !Ifd.FindTag(273);
}

// Photoshop's thumbnail resources (1036, and 1033 of old files): a 28-byte header, then a JPEG that may
// carry EXIF and XMP segments of its own, a position and serial numbers among them.
constexpr int PsdThumbnailResources[] = {1033, 1036};
constexpr qsizetype PsdThumbnailHeader = 28;

// The thumbnail resource's data without the APP1 segments of its JPEG, the header's compressed size set to
// the new length; empty when the JPEG holds none or its segments cannot be followed (then it is left).
QByteArray PsdThumbnailWithoutExif(const QByteArray& Data)
{
    const qsizetype start = PsdThumbnailHeader;
    if (Data.size() < start + 4 || uchar(Data[start]) != 0xFF || uchar(Data[start + 1]) != 0xD8) return {};
    QByteArray jpeg = Data.mid(start, 2);
    qsizetype at = start + 2;
    qsizetype dropped = 0;
    for (;;) {
        if (at + 4 > Data.size() || uchar(Data[at]) != 0xFF) return {};
        const uchar marker = uchar(Data[at + 1]);
        if (marker == 0xDA || marker == 0xD9) break;  // the picture itself, copied as it is
        const qsizetype length = (qsizetype(uchar(Data[at + 2])) << 8) | uchar(Data[at + 3]);
        if (length < 2 || at + 2 + length > Data.size()) return {};
        if (marker == 0xE1)
            dropped += 2 + length;
        else
            jpeg += Data.mid(at, 2 + length);
        at += 2 + length;
    }
    if (dropped == 0) return {};
    jpeg += Data.mid(at);  // with the pad byte the resource may keep
    QByteArray result = Data.left(start) + jpeg;
    uint32_t size = 0;
    for (int i = 0; i < 4; ++i) size = (size << 8) | uchar(Data[20 + i]);
    size = size > uint32_t(dropped) ? size - uint32_t(dropped) : uint32_t(jpeg.size());
    for (int i = 0; i < 4; ++i) result[20 + i] = char(size >> (24 - 8 * i));
    return result;
}

}  // namespace

bool TTif::HoldsExifData() const
{
    for (int number : ExifOwnedTags)
        if (const TTifTag* tag = FindTag(number, AllIFDTypes))
            // The empty comment the JPEG reader gives IFD 0 is no data of the file's.
            if (number != cUserCommentTag || tag->Data != QByteArray("ASCII\0\0\0", 8)) return true;
    for (const TTifIFD* ifd : {FExifIFD, FExifInterIFD, FExifMarkerNotesIFD, FGpsIFD})
        if (ifd->Tags()->Count() > 0 || !ifd->ThumbStream.isEmpty()) return true;
    if (ThumbStream()) return true;
    for (int i = 1; i < FIFDs->Count(); ++i)
        if (IsThumbnailDirectory(*FIFDs->Items(i))) return true;
    for (int code : PsdThumbnailResources)
        if (const TIPTCResource* thumb = FIPTCResources->FindResource(code); thumb && !PsdThumbnailWithoutExif(thumb->Data).isEmpty())
            return true;
    // A Photoshop file's EXIF resource is only the container of the directories read from it.
    return false;
}

bool TTif::RemoveExif()
{
    // Decided by what the document holds: EXIF data with only a main directory (a GPS directory an editing
    // tool added, an Artist tag) goes as well as a camera's Exif sub-directory.
    if (!HoldsExifData()) return false;
    for (int number : ExifOwnedTags)
        while (RemoveTag(number, AllIFDTypes)) {}
    for (TTifIFD* ifd : {FExifIFD, FExifInterIFD, FExifMarkerNotesIFD, FGpsIFD}) ifd->Clear();
    // A directory after IFD 0 that only described the thumbnail goes with it, not left as an empty shell.
    for (int i = FIFDs->Count() - 1; i >= 1; --i)
        if (IsThumbnailDirectory(*FIFDs->Items(i))) Free(FIFDs->Items(i));
    for (int i = 0; i < FIFDs->Count(); ++i) FIFDs->Items(i)->ThumbStream.clear();
    // A Photoshop file holds its EXIF data in a resource of its own.
    while (TIPTCResource* resource = FIPTCResources->FindResource(cPsdExifResource)) Free(resource);
    for (int i = 0; i < FIPTCResources->Count(); ++i) {
        TIPTCResource* resource = FIPTCResources->Items(i);
        if (std::find(std::begin(PsdThumbnailResources), std::end(PsdThumbnailResources), resource->Code) ==
            std::end(PsdThumbnailResources))
            continue;
        if (QByteArray cleaned = PsdThumbnailWithoutExif(resource->Data); !cleaned.isEmpty()) resource->Data = cleaned;
    }
    // The old blocks must not stay behind in the file, unreferenced but readable.
    CompactOnWrite = true;
    return true;
}

bool TTif::RemoveIptc()
{
    if (!HasIPTC()) return false;
    RemoveTag(cIptcTag, AllIFDTypes);
    FIPTCIFD->Clear();
    if (TIPTCResource* resource = FIPTCResources->FindResource(1028)) Free(resource);
    return true;
}

bool TTif::RemoveXMP()
{
    if (!CarriesXMPPacket()) return false;
    FXMPData->Clear();
    XMPPacketRead.clear();
    FXMPLinesRead.clear();
    FXMPFromSidecar = false;
    XMPUnread.clear();
    XMPExtension.clear();
    DropXMPExtension = true;
    if (TIPTCResource* resource = FIPTCResources->FindResource(1060)) Free(resource);
    // A TIFF carries the packet in tag 700, which a write with no lines would leave as it was.
    while (RemoveTag(cXMPTag, MainIFDs)) {}
    return true;
}

bool TTif::RemoveThumbnail()
{
    while (const QByteArray* thumb = ThumbStream()) const_cast<QByteArray*>(thumb)->clear();
    RemoveTag(513, AllIFDTypes);
    RemoveTag(514, AllIFDTypes);
    return false;
}

// ---- Transfer --------------------------------------------------------------------------------------

void TTif::SyncToTif(TTif* Target)
{
    if (!Target || Target == this) return;
    // A target without a main directory gets an IFD 0 to hold what is copied.
    const auto ifd0 = [Target] {
        if (Target->IFDs()->Count() == 0) Target->IFDs()->Add();
        return Target->IFDs()->Items(0);
    };
    // The EXIF and GPS pointers, so that the target writes those directories.
    for (int number : {cExifTag, cGpsTag})
        if (TTifTag* pointer = FIFDs->FindTag(number)) {
            if (TTifTag* own = Target->IFDs()->FindTag(number)) own->Assign(pointer);
            else PutCopy(*ifd0(), *pointer);
        }
    Target->ExifIFD()->Assign(FExifIFD);
    Target->ExifInterIFD()->Assign(FExifInterIFD);
    Target->ExifMarkerNotesIFD()->Assign(FExifMarkerNotesIFD);
    Target->IPTCIFD()->Assign(FIPTCIFD);
    if (FIFDs->FindTag(cGpsTag)) Target->GpsIFD()->Assign(FGpsIFD);
    // The packet goes as it was read (also one too large to read, and the extended XMP of a JPEG, which a
    // file of another kind takes into its packet).
    Target->XMPData()->Assign(FXMPData);
    Target->XMPPacketRead = XMPPacketRead;
    Target->FXMPLinesRead = FXMPLinesRead;
    Target->FXMPFromSidecar = false;  // the target takes the packet as its own
    Target->XMPUnread = XMPUnread;
    Target->XMPExtension = XMPExtension;
    Target->DropXMPExtension = true;  // the target's own extension segments belong to its old packet

    if (const QByteArray* thumb = ThumbStream()) {
        TTifIFD* holder = nullptr;
        for (int i = 0; i < Target->IFDs()->Count() && !holder; ++i)
            if (Target->IFDs()->Items(i)->FindTag(513)) holder = Target->IFDs()->Items(i);
        if (!holder && FExifIFD->Tags()->Count() > 0) holder = Target->ExifIFD();
        if (!holder && Target->IFDs()->Count() > 2) holder = Target->IFDs()->Items(1);
        if (!holder && Target->IFDs()->Count() > 0) holder = Target->IFDs()->Add();
        if (holder) holder->ThumbStream = *thumb;
    } else if (const QByteArray* targetThumb = Target->ThumbStream()) {
        const_cast<QByteArray*>(targetThumb)->clear();
    }

    std::vector<int> carried(std::begin(DescriptiveMainTags), std::end(DescriptiveMainTags));
    carried.insert(carried.end(), {274, cICCTag});
    for (const int number : carried)
        if (TTifTag* tag = FIFDs->FindTag(number)) {
            while (Target->RemoveTag(number, MainIFDs)) {}
            PutCopy(*ifd0(), *tag);
        }
}

bool TTif::WriteToFile(const QString& Name, QString* Reason)
{
    if ((!HasExif() && !HasIPTC()) || !QFileInfo(Name).isFile() || !QFileInfo(FileName).isFile()) {
        if (Reason) *Reason = QStringLiteral("Nothing to write, or a file is missing");
        return false;
    }
    const TOwnedPtr<TTif> target(NewObject<TTif>());
    target->FileName = Name;
    target->Load(true, false);
    if (target->IFDs()->Count() > 0) {
        SyncToTif(target.get());
        return target->UpdateTags(Reason);
    }
    // A target without a main directory gets this document as it is.
    const QString own = FileName;
    const int64_t header = TifHeaderPosition;
    FileName = Name;
    try {
        const bool written = UpdateTags(Reason);
        FileName = own;
        if (written) TifHeaderPosition = header;
        return written;
    } catch (...) {
        FileName = own;
        throw;
    }
}

}  // namespace brs
