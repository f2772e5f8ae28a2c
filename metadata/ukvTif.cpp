/*
 * Keeps the metadata of image files as a tree of streamable objects: a model holds documents, a
 * document holds its directories, and a directory holds tags, with JPEG segments and Photoshop
 * resources as lists built the same way. The base class copies and streams the published
 * properties; byte payloads and the state left by reading lie outside them, so Assign and
 * DefineProperties have to carry those by hand, and a new unpublished field needs the same care.
 * The Find methods return the first match or null, as a pointer into the tree that lasts no longer
 * than the item. Whether a document has EXIF, IPTC or a thumbnail is worked out from its content
 * on each call and not stored.
 */
#include "ukvTif.h"

#include "TagDictionary.h"
#include "TifRead.h"

#include <QBuffer>
#include <QFileInfo>

namespace brs {

// Information messages and above are on by default; debug messages have to be enabled by a logging
// rule.
Q_LOGGING_CATEGORY(lcMetadata, "brs.metadata", QtInfoMsg)

int BytesPerComponent(int DataFormat)
{
    // Indexed by the TIFF field type, with entry 0 as padding: type 3 takes 2 bytes, type 5 takes
    // 8. A type outside 1 to 12 gives 0, which makes DataSize 0 as well, whatever the component
    // count.
    static constexpr int Bytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
    return DataFormat >= 1 && DataFormat <= 12 ? Bytes[DataFormat] : 0;
}

namespace {

// The size is stored because the identifiers contain zero bytes, at which a C string's length
// would stop: "Exif\0\0" counts 6 bytes, not 4.
struct TSegmentKind {
    int Marker;
    const char* Identifier;
    int IdentifierSize;  // with the terminating zero bytes; 0 without identifier
};

// By TJpgAppType.
constexpr TSegmentKind SegmentKinds[] = {
    {0xFFE0, "JFIF\0", 5},
    {0xFFE0, "JFXX\0", 5},
    {0xFFE1, "Exif\0\0", 6},
    {0xFFE1, "http://ns.adobe.com/xap/1.0/\0", 29},
    {0xFFE2, "ICC_PROFILE\0", 12},
    {0xFFE3, "META\0\0", 6},
    {0xFFEC, "", 0},
    {0xFFEC, "Ducky\0", 6},
    {0xFFED, "Photoshop 3.0\0", 14},
    {0xFFEE, "", 0},
    {0xFFFE, "", 0},
};

}  // namespace

// Kind is used as an index without a range check, so a new TJpgAppType value needs its row in
// SegmentKinds at the same position.
int JpgMarkerCode(TJpgAppType Kind) { return SegmentKinds[Kind].Marker; }

QByteArray JpgMarkerIdentifier(TJpgAppType Kind)
{
    // The explicit size keeps the zero bytes in the array. A kind without identifier gives an
    // empty array, which IsKind treats as no match.
    return QByteArray(SegmentKinds[Kind].Identifier, SegmentKinds[Kind].IdentifierSize);
}

namespace {

// A byte payload streamed as a binary property of its own, written only when not empty.
void DefineBytes(TFiler& Filer, const char* Name, QByteArray& Bytes)
{
    // Both functions hold Bytes by reference, so it has to be a member of the object being
    // streamed and not a local copy.
    Filer.DefineBinaryProperty(QString::fromLatin1(Name), [&Bytes](const QByteArray& b) { Bytes = b; },
                               [&Bytes] { return Bytes; }, !Bytes.isEmpty());
}

// After the published properties, the payload of a source of the same class.
template <class T>
void AssignBytes(T& Dest, TPersistent* Source, QByteArray T::*Bytes)
{
    // The qualified call goes straight to the base version; a plain Assign would be the virtual
    // one and lead back here without end.
    Dest.TXOMObject::Assign(Source);
    // A source of another class leaves the payload as it is, and assigning an object to itself
    // changes nothing.
    if (auto* src = dynamic_cast<T*>(Source); src && src != &Dest) Dest.*Bytes = src->*Bytes;
}

}  // namespace

// ---- TTifTag ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TTifTag,
    prop("TagNumber", &Self::TagNumber).Default(0),
    prop("DataFormat", &Self::DataFormat).Default(tdfUnknown),
    prop("Components", &Self::Components).Default(0),
    prop("TagName", &Self::TagName),
    prop("TagDescription", &Self::TagDescription),
    prop("TagValue", &Self::TagValue),
    prop("RawTagValue", &Self::RawTagValue))

TTifTag::TTifTag(TCollection* Collection) : TXOMObject(Collection) {}

// The count is the file's unsigned 32-bit count, whatever sign the Integer field shows.
int64_t TTifTag::DataSize() const { return int64_t(uint32_t(Components)) * BytesPerComponent(DataFormat); }

void TTifTag::Assign(TPersistent* Source)
{
    AssignBytes(*this, Source, &TTifTag::Data);
    // The two repeat fields are copied here but not named in DefineProperties or among the
    // published properties, so a copy has them and a tag read back from a stream does not.
    if (auto* src = dynamic_cast<TTifTag*>(Source); src && src != this) {
        IptcRepeats = src->IptcRepeats;
        IptcRepeatsJoined = src->IptcRepeatsJoined;
    }
}

void TTifTag::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    // The name is part of the stored form: changing it would cut off the payloads in files already
    // saved.
    DefineBytes(Filer, "DataStream", Data);
}

BRS_PUBLISHED(TTifTags)

TTifTags::TTifTags(const QString& Name, TPersistent* Owner) : TXOMClass(&TTifTag::StaticClass(), Name, {}, Owner) {}

// A number may occur more than once in a list; the first in list order is returned.
TTifTag* TTifTags::FindTag(int Number) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->TagNumber == Number) return Items(i);
    return nullptr;
}

// ---- TTifIFD ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TTifIFD,
    prop("Tags", &Self::Tags, &Self::SetTags),
    prop("IFDType", &Self::IFDType),
    prop("CameraMake", &Self::CameraMake))

TTifIFD::TTifIFD(TCollection* Collection) : TXOMObject(Collection), FTags(NewObject<TTifTags>(QStringLiteral("Tags"), this))
{
}

TTifIFD::~TTifIFD()
{
    // The strip data is created on demand and may be null; once there, it belongs to this
    // directory.
    if (TifStripData) Free(TifStripData);
    Free(FTags);
}

void TTifIFD::Assign(TPersistent* Source)
{
    // TifStripData is left out on purpose of ownership: each directory frees its own in the
    // destructor, and a copied pointer would be freed twice.
    AssignBytes(*this, Source, &TTifIFD::ThumbStream);
    if (auto* src = dynamic_cast<TTifIFD*>(Source); src && src != this) {
        FoundNoteStart = src->FoundNoteStart;
        FoundNoteEnclosing = src->FoundNoteEnclosing;
    }
}

void TTifIFD::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    DefineBytes(Filer, "ThumbDataStream", ThumbStream);
}

// Empties the directory but keeps the object, its tag list and its name, so the directory pointers
// held by a document stay good through TTif::Reset.
void TTifIFD::Clear()
{
    FTags->Clear();
    ThumbStream.clear();
    CameraMake.clear();
    FoundNoteStart = -1;
    FoundNoteEnclosing = false;
    IFDType.clear();
}

TTifTag* TTifIFD::FindValue(const QString& Text) const
{
    for (int i = 0; i < FTags->Count(); ++i) {
        TTifTag* tag = FTags->Items(i);
        TTagEntry entry;
        // The search runs over the text as it is formatted for display, not over the raw bytes,
        // and a tag that the dictionary does not know is passed over. An empty search text is
        // contained in everything, so it finds the first known tag.
        if (FindAnyTagEntry(tag->TagNumber, entry) && FormatTagValue(*tag, entry).contains(Text, Qt::CaseInsensitive))
            return tag;
    }
    return nullptr;
}

BRS_PUBLISHED(TTifIFDs)

TTifIFDs::TTifIFDs(const QString& Name, TPersistent* Owner) : TXOMClass(&TTifIFD::StaticClass(), Name, {}, Owner) {}

// Directories are searched in list order, so a number present in both the first and the second is
// taken from the first.
TTifTag* TTifIFDs::FindTag(int Number) const
{
    for (int i = 0; i < Count(); ++i)
        if (TTifTag* tag = Items(i)->FindTag(Number)) return tag;
    return nullptr;
}

// ---- JPEG segments ---------------------------------------------------------------------------------

BRS_PUBLISHED(TJpgMarker,
    prop("AppCode", &Self::AppCode).Default(0),
    prop("MarkerAppOrder", &Self::MarkerAppOrder))

TJpgMarker::TJpgMarker(TCollection* Collection) : TXOMObject(Collection) {}

bool TJpgMarker::IsKind(TJpgAppType Kind) const
{
    const QByteArray id = JpgMarkerIdentifier(Kind);
    // The marker code alone does not decide, since several kinds share one: 0xFFE1 carries both
    // EXIF and XMP. The payload must therefore still begin with its identifier, and a kind without
    // one matches no segment.
    return !id.isEmpty() && AppCode == JpgMarkerCode(Kind) && Data.startsWith(id);
}

// A sort key computed from the segment's content and its place in the list, so it can change when
// segments are added or removed.
int TJpgMarker::MarkerAppOrder() const
{
    // The first segment of a kind sorts before the others of its marker.
    const auto firstOfKind = [this](TJpgAppType kind) {
        // Within a list just the first segment of the kind qualifies; a segment outside a list is
        // judged by its kind alone.
        const auto* markers = dynamic_cast<const TJpgMarkers*>(Collection());
        return markers ? markers->FindMarker(kind) == this : IsKind(kind);
    };
    switch (AppCode) {
    case 0xFFE0: return firstOfKind(jaJfifApp) ? 0 : 1;
    // Of two EXIF segments the first gets 10 and the second 15. An XMP segment gets 15 too, as it
    // shares the marker, so the Photoshop segment with 12 falls between EXIF and XMP.
    case 0xFFE1: return firstOfKind(jaExifApp) ? 10 : 15;
    case 0xFFED: return 12;
    case 0xFFE2: return 20;
    case 0xFFE3: return 30;
    case 0xFFEC: return firstOfKind(jaPictureApp) ? 120 : 121;
    case 0xFFEE: return 140;
    case 0xFFFE: return 141;
    // Markers not listed come after all the others, and adding the index keeps them in their
    // present order: those at positions 3 and 7 get 10003 and 10007.
    default: return 10000 + Index();
    }
}

void TJpgMarker::Assign(TPersistent* Source) { AssignBytes(*this, Source, &TJpgMarker::Data); }

void TJpgMarker::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    DefineBytes(Filer, "DataStream", Data);
}

BRS_PUBLISHED(TJpgMarkers)

TJpgMarkers::TJpgMarkers(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TJpgMarker::StaticClass(), Name, {}, Owner)
{
}

// Asking for a kind that has no identifier gives null, because IsKind cannot recognise it.
TJpgMarker* TJpgMarkers::FindMarker(TJpgAppType Kind) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->IsKind(Kind)) return Items(i);
    return nullptr;
}

// ---- Photoshop resources ---------------------------------------------------------------------------

BRS_PUBLISHED(TIPTCResource,
    prop("Code", &Self::Code).Default(0),
    prop("ResourceName", &Self::ResourceName))

TIPTCResource::TIPTCResource(TCollection* Collection) : TXOMObject(Collection) {}

void TIPTCResource::Assign(TPersistent* Source) { AssignBytes(*this, Source, &TIPTCResource::Data); }

void TIPTCResource::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    DefineBytes(Filer, "DataStream", Data);
}

BRS_PUBLISHED(TIPTCResources)

TIPTCResources::TIPTCResources(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TIPTCResource::StaticClass(), Name, {}, Owner)
{
}

// Codes are not checked for duplicates; the first resource with the code is returned.
TIPTCResource* TIPTCResources::FindResource(int Code) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Code == Code) return Items(i);
    return nullptr;
}

// ---- TTif ------------------------------------------------------------------------------------------

BRS_PUBLISHED(TTif,
    prop("FileName", &Self::FileName),
    prop("ByteOrder", &Self::ByteOrder).Default(tboUnknown),
    prop("IFDs", &Self::IFDs, &Self::SetIFDs),
    prop("ExifIFD", &Self::ExifIFD, &Self::SetExifIFD),
    prop("ExifInterIFD", &Self::ExifInterIFD, &Self::SetExifInterIFD),
    prop("ExifMarkerNotesIFD", &Self::ExifMarkerNotesIFD, &Self::SetExifMarkerNotesIFD),
    prop("IPTCIFD", &Self::IPTCIFD, &Self::SetIPTCIFD),
    prop("IPTCResources", &Self::IPTCResources, &Self::SetIPTCResources),
    prop("XMPData", &Self::XMPData, &Self::SetXMPData),
    prop("FullDng", &Self::FullDng).Default(false),
    prop("Exif", &Self::Exif),
    prop("IPTC", &Self::IPTC),
    prop("MakerNotes", &Self::MakerNotes))

namespace {

// The directory is created without a collection, so no list frees it: the destructor of TTif has
// to.
TTifIFD* NamedIFD(const char* Name)
{
    TTifIFD* ifd = NewObject<TTifIFD>(nullptr);
    ifd->SetName(QString::fromLatin1(Name));
    return ifd;
}

}  // namespace

TTif::TTif(TCollection* Collection)
    : TXOMObject(Collection),
      FIFDs(NewObject<TTifIFDs>(QStringLiteral("IFDs"), this)),
      FExifIFD(NamedIFD("Exif IFD")),
      FExifInterIFD(NamedIFD("Exif Interoperability IFD")),
      FExifMarkerNotesIFD(NamedIFD("Exif Marker Notes IFD")),
      FIPTCIFD(NamedIFD("Iptc IFD")),
      FGpsIFD(NamedIFD("Gps IFD")),
      FIPTCResources(NewObject<TIPTCResources>(QStringLiteral("IPTCResources"), this)),
      FXMPData(new TStringList)
{
}

TTif::~TTif()
{
    // The XMP lines are a plain string list made with new, hence delete; the streamable objects go
    // through Free. A further named directory needs its line here, in Reset and, unless published,
    // in Assign.
    delete FXMPData;
    Free(FIPTCResources);
    Free(FGpsIFD);
    Free(FIPTCIFD);
    Free(FExifMarkerNotesIFD);
    Free(FExifInterIFD);
    Free(FExifIFD);
    Free(FIFDs);
}

void TTif::Assign(TPersistent* Source)
{
    TXOMObject::Assign(Source);
    if (auto* src = dynamic_cast<TTif*>(Source); src && src != this) {
        // The GPS directory and the fields below are not published properties, so the base class
        // does not copy them. Left out here, a copied document would lose its GPS position and
        // what is known about how its XMP was read.
        FGpsIFD->Assign(src->FGpsIFD);
        XMPUnread = src->XMPUnread;
        XMPPacketRead = src->XMPPacketRead;
        FXMPLinesRead = src->FXMPLinesRead;
        FXMPFromSidecar = src->FXMPFromSidecar;
        XMPExtension = src->XMPExtension;
        DropXMPExtension = src->DropXMPExtension;
    }
}

// The GPS directory travels as a small TIFF structure of its own (Intel order, the directory as IFD 0).
void TTif::DefineProperties(TFiler& Filer)
{
    TXOMObject::DefineProperties(Filer);
    Filer.DefineBinaryProperty(
        QStringLiteral("GpsDataStream"),
        [this](const QByteArray& bytes) {
            QBuffer in;
            in.setData(bytes);
            in.open(QIODevice::ReadOnly);
            // A temporary document does the parsing, so the small structure does not touch the
            // directories of this one.
            const TOwnedPtr<TTif> gps(NewObject<TTif>());
            gps->LoadFromStream(in, QStringLiteral("TIF"), true, true);
            // Cleared before the check below, so that bytes without any directory leave the GPS
            // directory empty and not with its earlier tags.
            FGpsIFD->Clear();
            if (gps->IFDs()->Count() > 0) FGpsIFD->Tags()->Assign(gps->IFDs()->Items(0)->Tags());
        },
        [this] {
            const TOwnedPtr<TTif> gps(NewObject<TTif>());
            gps->IFDs()->Add()->Tags()->Assign(FGpsIFD->Tags());
            QByteArray bytes;
            QBuffer out(&bytes);
            out.open(QIODevice::WriteOnly);
            // The byte order is fixed, whatever ByteOrder this document has.
            gps->SaveToStream(out, tboIntel, false);
            return bytes;
        },
        FGpsIFD->Tags()->Count() > 0);
}

// Empties the content but leaves the document's own properties, such as FileName and ByteOrder, as
// they are.
void TTif::Reset()
{
    FIFDs->Clear();
    for (TTifIFD* ifd : {FExifIFD, FExifInterIFD, FExifMarkerNotesIFD, FIPTCIFD, FGpsIFD}) ifd->Clear();
    FIPTCResources->Clear();
    FXMPData->Clear();
    // Has to go together with the lines: RemoveCameraXMP looks at it first and drops the whole
    // packet when it is not empty, so a text left over would cost the next content its XMP.
    XMPUnread.clear();
    XMPPacketRead.clear();
    FXMPLinesRead.clear();
    FXMPFromSidecar = false;
    XMPExtension.clear();
    DropXMPExtension = false;
}

// The order is fixed here and does not depend on how Kinds was put together: main directories,
// Exif, interoperability, maker notes, IPTC. The GPS directory is in none of the kinds, so code
// that needs it must ask for it directly, as HasExif does.
std::vector<TTifIFD*> TTif::SearchOrder(TTifIFDTypes Kinds) const
{
    std::vector<TTifIFD*> order;
    if (Kinds.Contains(itBase))
        for (int i = 0; i < FIFDs->Count(); ++i) order.push_back(FIFDs->Items(i));
    if (Kinds.Contains(itExif)) order.push_back(FExifIFD);
    if (Kinds.Contains(itInterExif)) order.push_back(FExifInterIFD);
    if (Kinds.Contains(itMakerNotes)) order.push_back(FExifMarkerNotesIFD);
    if (Kinds.Contains(itIPTC)) order.push_back(FIPTCIFD);
    return order;
}

TTifTag* TTif::FindTag(int Number, TTifIFDTypes Kinds) const
{
    // A tag present in several directories is taken from the earliest in the search order, so a
    // main directory wins over the Exif one.
    for (TTifIFD* ifd : SearchOrder(Kinds))
        if (TTifTag* tag = ifd->FindTag(Number)) return tag;
    return nullptr;
}

bool TTif::RemoveTag(int Number, TTifIFDTypes Kinds)
{
    TTifTag* tag = FindTag(Number, Kinds);
    if (!tag) return false;
    // One tag goes per call, the one FindTag would return; another with the same number stays.
    // Pointers to the freed tag must not be used afterwards.
    Free(tag);
    return true;
}

TTifTag* TTif::FindExifValue(const QString& Text) const
{
    // The Exif directory comes first here, unlike in SearchOrder. GPS, interoperability and maker
    // note tags are not searched.
    if (TTifTag* tag = FExifIFD->FindValue(Text)) return tag;
    for (int i = 0; i < FIFDs->Count(); ++i)
        if (TTifTag* tag = FIFDs->Items(i)->FindValue(Text)) return tag;
    return nullptr;
}

TTifTag* TTif::FindIPTCValue(const QString& Text) const { return FIPTCIFD->FindValue(Text); }

TTifTag* TTif::FindValue(const QString& Text) const
{
    // EXIF has precedence: IPTC is searched when no EXIF value contains the text.
    if (TTifTag* tag = FindExifValue(Text)) return tag;
    return FindIPTCValue(Text);
}

// One main directory is enough, even if its tags merely lay out the pixels, which HasExif would
// not count.
bool TTif::HasMetaData() const { return FIFDs->Count() > 0 || HasExif(); }
bool TTif::HasExif() const
{
    // EXIF in any shape: an Exif or GPS sub-directory, or (as editing tools and some phones write it) a
    // main directory alone whose descriptive tags are the EXIF data.
    if (FindTag(cExifTag, AllIFDTypes) || FindTag(cGpsTag, AllIFDTypes)) return true;
    // A sub-directory's tags, but for the other blocks' tags kept there (IPTC, XMP, the colour profile).
    const auto holdsExif = [](const TTifIFD* Ifd) {
        // One tag that belongs to no other block settles it; a directory holding nothing but IPTC,
        // XMP or profile tags does not count.
        for (int i = 0; i < Ifd->Tags()->Count(); ++i) {
            const int number = Ifd->Tags()->Items(i)->TagNumber;
            if (number != cIptcTag && number != cXMPTag && number != cICCTag) return true;
        }
        return false;
    };
    if (holdsExif(FExifIFD) || holdsExif(FGpsIFD)) return true;
    // Its descriptive tags and an Orientation other than the stored view; never the layout of the pixels (a
    // TIFF's own tags, with Orientation 1) or the writer's Software tag.
    if (FIFDs->Count() == 0) return false;
    // The first main directory alone is examined; descriptive tags in later ones do not count.
    const TTifIFD* main = FIFDs->Items(0);
    for (const int number : DescriptiveMainTags)
        if (main->FindTag(number)) return true;
    const TTifTag* orientation = main->FindTag(274);
    const std::optional<int64_t> value = orientation ? orientation->IntegerValue() : std::nullopt;
    // A missing orientation, or one that is not readable as an integer, counts as none. A TIFF
    // with layout tags and orientation 1 therefore has no EXIF, while the same file with
    // orientation 6 has.
    return value && *value != 1;
}
// Either form is enough: the undivided IPTC block kept as one tag, or the datasets already split
// into the IPTC directory.
bool TTif::HasIPTC() const { return FindTag(cIptcTag, AllIFDTypes) || FIPTCIFD->Tags()->Count() > 0; }
bool TTif::HasXMP() const { return FXMPData->Count() > 0; }

bool TTif::HasExifThumb() const
{
    const QByteArray* thumb = ThumbStream();
    return thumb && !thumb->isEmpty();
}

// The Exif directory's thumbnail comes first, then that of the first main directory that has one.
// The pointer leads into the directory and is of no use once that is cleared, reassigned or freed.
const QByteArray* TTif::ThumbStream() const
{
    if (!FExifIFD->ThumbStream.isEmpty()) return &FExifIFD->ThumbStream;
    for (int i = 0; i < FIFDs->Count(); ++i)
        if (!FIFDs->Items(i)->ThumbStream.isEmpty()) return &FIFDs->Items(i)->ThumbStream;
    return nullptr;
}

const QByteArray* TTif::LargestThumbStream() const
{
    const QByteArray* best = FExifIFD->ThumbStream.isEmpty() ? nullptr : &FExifIFD->ThumbStream;
    for (int i = 0; i < FIFDs->Count(); ++i) {
        const QByteArray& thumb = FIFDs->Items(i)->ThumbStream;
        // Size means bytes of data, not pixels. On a tie the earlier one stays: with 5000 bytes in
        // the Exif directory, a main directory needs at least 5001 to replace it.
        if (!thumb.isEmpty() && (!best || thumb.size() > best->size())) best = &thumb;
    }
    return best;
}

void TTif::SaveToFile(const QString& Name)
{
    // Files are written as a whole model, so the document is copied into a temporary one, the form
    // that LoadFromFile reads back.
    const TOwnedPtr<TTifModel> model(NewObject<TTifModel>());
    CopyTo(model->Tifs(), true);
    model->Save(Name, true);
}

void TTif::LoadFromFile(const QString& Name)
{
    // A missing file leaves the document unchanged, and so does a model without documents.
    if (!QFileInfo::exists(Name)) return;
    const TOwnedPtr<TTifModel> model(NewObject<TTifModel>());
    model->Load(Name, true);
    if (model->Tifs()->Count() == 0) return;
    // Comes after the load, so an exception while reading leaves the old content in place. From a
    // file with several documents the first is taken.
    Reset();
    Assign(model->Tifs()->Items(0));
}

BRS_PUBLISHED(TTifs)

TTifs::TTifs(const QString& Name, TPersistent* Owner) : TXOMClass(&TTif::StaticClass(), Name, {}, Owner) {}

TTif* TTifs::FindFileName(const QString& Name) const
{
    // The whole stored name is compared, path included if it has one, without regard to case.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->FileName.compare(Name, Qt::CaseInsensitive) == 0) return Items(i);
    return nullptr;
}

BRS_PUBLISHED(TTifModel,
    prop("Tifs", &Self::Tifs, &Self::SetTifs))

TTifModel::TTifModel(TComponent* Owner) : TXOMModel(Owner), FTifs(NewObject<TTifs>(QStringLiteral("Tifs"), this)) {}

TTifModel::~TTifModel() { Free(FTifs); }

}  // namespace brs
