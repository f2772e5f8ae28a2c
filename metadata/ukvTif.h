// The metadata document of one image file: TTif with its main TIFF directories, the EXIF,
// Interoperability, maker-note and IPTC directories, the Photoshop image resources, the XMP lines and the
// thumbnails; the tags (TTifTag) with their values held as bytes in Intel order; the JPEG segments as read
// by the JPEG reader. Every class is an object-model item or collection, so a document copies with Assign
// and stores in a model file through TTifModel.
//
// The metadata document: TTif with its main IFDs and the EXIF, Interoperability, maker-note and IPTC directories,
// TTifIFD(s), TTifTag(s), TJpgMarker(s), TIPTCResource(s), TTifs, TTifModel; lookups in the fixed directory order,
// removal, the Has... answers, thumbnails, model files.
#pragma once

#include "foundation/objects/XOM.h"

#include <QByteArray>
#include <QIODevice>
#include <QLoggingCategory>
#include <optional>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcMetadata)

struct TTagTable;
struct TTagEntry;
struct TTifReadParams;
struct TTifReadContext;
struct TTifWriteContext;
class TTifIFD;
class TTif;
class TDibGraphic;

// A file the metadata readers cannot start on: "Invalid TIF file." or "Invalid JPG file.".
class ETifError : public Exception { using Exception::Exception; };

BRS_ENUM(TTifByteOrder, tboUnknown, tboIntel, tboMotorola)

// The TIFF field types; the ordinal is the type number in files.
BRS_ENUM(TTifTagDataFormat, tdfUnknown, tdfUnsignedByte, tdfAsciiString, tdfUnsignedShort, tdfUnsignedLong,
         tdfUnsignedRational, tdfSignedByte, tdfUndefined, tdfSignedShort, tdfSignedLong, tdfSignedRational,
         tdfSingleFloat, tdfDoubleFloat)

// The kinds of JPEG marker segments.
BRS_ENUM(TJpgAppType, jaJfifApp, jaJfxxApp, jaExifApp, jaXmpApp, jaIccApp, jaMetaApp, jaPictureApp, jaDuckyApp,
         jaIptcApp, jaAdobeApp, jaCommentApp)

// The kinds of directories a tag lookup searches. itGps selects the GPS table of the dictionary but no
// directory: GPS tags are not read into a directory of their own.
BRS_ENUM(TTifIFDType, itBase, itExif, itIPTC, itInterExif, itGps, itMakerNotes)
using TTifIFDTypes = TSet<TTifIFDType>;
inline const TTifIFDTypes AllIFDTypes = TTifIFDTypes::FromBits(63);

inline constexpr int cExifTag = 34665;
inline constexpr int cIptcTag = 33723;
inline constexpr int cICCTag = 34675;
inline constexpr int cXMPTag = 700;
// The Photoshop image resources of a TIFF (the IPTC digest among them).
inline constexpr int cPhotoshopTag = 34377;
inline constexpr int cExifInterTag = 40965;
inline constexpr int cMakerNoteTag = 37500;
inline constexpr int cUserCommentTag = 37510;
inline constexpr int cGpsTag = 34853;
// The Photoshop image resource that holds a file's EXIF data as a complete TIFF structure.
inline constexpr int cPsdExifResource = 1058;

// Bytes of one component of a format; 0 for tdfUnknown and numbers outside 1..12.
int BytesPerComponent(int DataFormat);
// The marker word of a segment kind (0xFFE0 ...) and the bytes its payload begins with (empty for the kinds
// without an identifier).
int JpgMarkerCode(TJpgAppType Kind);
QByteArray JpgMarkerIdentifier(TJpgAppType Kind);

// Converts value bytes between the held Intel order and a Motorola-ordered file: each 2-, 4- or 8-byte
// unit of the format is reversed (rationals as two 4-byte units). Nothing happens for tboIntel, tboUnknown
// and the byte formats; a trailing partial unit stays as it is.
void ConvertByteOrder(QByteArray& Data, TTifByteOrder ByteOrder, TTifTagDataFormat DataFormat);
// Whether a tag's value is held exactly as in the file: ASCII values, the maker note and the blobs that
// other formats carry (IPTC 33723, XMP 700, ICC 34675, Photoshop 34377 and 37724).
bool IsHeldAsInFile(int TagNumber, TTifTagDataFormat DataFormat);
// ConvertByteOrder for one tag's value, leaving the values held as in the file.
void ConvertTagByteOrder(int TagNumber, QByteArray& Data, TTifByteOrder ByteOrder, TTifTagDataFormat DataFormat);

// Rational helpers of the value texts (see the .cpp).
void SimplifyRational(int64_t& N, int64_t& D);
void ReduceRational(int64_t& N, int64_t& D);

// One tag of a directory.
class TTifTag : public TXOMObject {
    BRS_CLASS(TTifTag, TXOMObject)
public:
    explicit TTifTag(TCollection* Collection);

    int TagNumber = 0;
    TTifTagDataFormat DataFormat = tdfUnknown;
    int Components = 0;
    // The value bytes, Intel order (see IsHeldAsInFile). Stored as the binary property "DataStream".
    QByteArray Data;
    // Where the value lies in its file when outside the entry (from the TIFF header, as the entry stores
    // it); -1 when inline or not placed.
    int64_t DataOffset = -1;
    // A file from which the value bytes are copied at DataOffset instead of Data.
    QString DataSource;
    // A repeatable IPTC dataset (keywords, categories): the bytes of each repetition as read, and the Data
    // their joined value had then. While Data is unchanged the repetitions are written back as they were
    // (a keyword holding a comma stays one keyword); not stored.
    QList<QByteArray> IptcRepeats;
    QByteArray IptcRepeatsJoined;
    // The values of an IPTC dataset tag: each repetition as read while the value is unchanged (a keyword
    // holding a comma stays one), else the value split at "," as the writer stores it; none for no text.
    QStringList DatasetValues() const;

    // Components (as the file's unsigned count) × bytes per component, in 64 bits.
    int64_t DataSize() const;
    // The value as a Variant, read from the start of Data by DataFormat.
    Variant Value() const;
    // The first component as a whole number, for a tag that holds a number: as stored for the integer
    // formats; a rational or float when it is whole; an ASCII text that reads as a decimal integer. None
    // for anything else (no component, undefined bytes, an unknown format, a text or fraction that is no
    // whole number): a damaged file's tag of the wrong type counts as absent and never raises.
    std::optional<int64_t> IntegerValue() const;
    // Stores a value by DataFormat, replacing Data and Components. A value the format cannot store (no rule
    // for the format, a rational that is no number, a text that is no integer) leaves the tag as it was.
    void SetValue(const Variant& Value);
    // The value as text, rationals as fractions.
    QString RawTagValue() const;
    // Through the dictionary (the first table that knows the number); empty when none does.
    QString TagName() const;
    QString TagDescription() const;
    QString TagValue() const;

    bool IsExif() const { return TagNumber == cExifTag; }
    bool IsExifInter() const { return TagNumber == cExifInterTag; }
    bool IsExifMarkerNotes() const { return TagNumber == cMakerNoteTag; }
    bool IsIPTC() const { return TagNumber == cIptcTag; }

    // Reads one 12-byte entry at the stream position and its value; the stream ends right after the entry.
    // False (the tag holds nothing useful) when the entry cannot be read.
    bool ParseFromStream(QIODevice& Stream, const TTifReadParams& Params);
    // Writes the 12-byte entry: number, format, count, then a value of 4 bytes or less in the order
    // (zero-padded) or the offset WriteData put the value at.
    void SaveToStream(QIODevice& Stream, TTifByteOrder ByteOrder) const;
    // Writes a value of over 4 bytes at the stream position (from the DataSource file when it has one, else
    // Data converted to the order) and remembers where (plus Shift); a smaller value is left to the entry.
    void WriteData(QIODevice& Stream, TTifByteOrder ByteOrder, int64_t Shift = 0, TTifWriteContext* Context = nullptr);
    // Where the last write put the value (from the header of the structure written); -1 when inline.
    int64_t WrittenOffset = -1;

    // The published properties, then a copy of Data; DataOffset and DataSource are not copied.
    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;
};

class TTifTags : public TXOMClass {
    BRS_CLASS(TTifTags, TXOMClass)
public:
    explicit TTifTags(const QString& Name = QStringLiteral("Tags"), TPersistent* Owner = nullptr);
    TTifTag* GetItems(int Index) const override { return static_cast<TTifTag*>(GetItem(Index)); }
    TTifTag* Items(int Index) const { return GetItems(Index); }
    TTifTag* Add() override { return static_cast<TTifTag*>(TXOMClass::Add()); }
    // The first tag with that number, or none.
    TTifTag* FindTag(int Number) const;
    // Sorts the tags by number, keeping the order of equal numbers.
    void SortByNumber();
    // The entry count and the entries of the tags a write keeps (see TTifWriteContext), sorted by number.
    void SaveToStream(QIODevice& Stream, TTifByteOrder ByteOrder, TTifWriteContext* Context = nullptr) const;
    // The values of over 4 bytes in collection order, each at an even position; the maker note (37500) is
    // rebuilt from MakerNotes first when given.
    void SaveDataToStream(QIODevice& Stream, TTifByteOrder ByteOrder, int64_t Shift, TTifIFD* MakerNotes,
                          TTifWriteContext* Context = nullptr);
};

// One directory.
class TTifIFD : public TXOMObject {
    BRS_CLASS(TTifIFD, TXOMObject)
public:
    explicit TTifIFD(TCollection* Collection);
    ~TTifIFD() override;

    TTifTags* Tags() const { return FTags; }
    void SetTags(TTifTags* Value) { FTags->Assign(Value); }
    QString IFDType;     // the maker-note sub-format ("1" to "5"); empty elsewhere
    QString CameraMake;  // maker-note directory: the make when the notes were read
    // A maker note of a make the note table does not list: where its directory was found in the note (-1:
    // the note is no directory), and whether its value offsets count from the TIFF header (the note is then
    // rebuilt where it is written) or from the note itself (then it moves as it is). Not stored.
    int FoundNoteStart = -1;
    bool FoundNoteEnclosing = false;
    // The thumbnail that tags 513 and 514 point to. Stored as the binary property "ThumbDataStream".
    QByteArray ThumbStream;
    // Strip pseudo-tags that exist only while a TIFF is rewritten; owned.
    TTifTags* TifStripData = nullptr;

    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;
    // Removes the tags, the thumbnail, CameraMake and IFDType.
    void Clear();
    TTifTag* FindTag(int Number) const { return FTags->FindTag(Number); }
    // The first tag that the dictionary knows and whose formatted value contains Text, ignoring case.
    TTifTag* FindValue(const QString& Text) const;
    // Reads one directory at the stream position into Tags (and the thumbnail unless Params says not to);
    // the next-IFD offset, 0 at the end of a chain or when the directory cannot be read. Never raises.
    int64_t ParseFromStream(QIODevice& Stream, const TTifReadParams& Params);
    // The thumbnail that tags 513 (offset from Base) and 514 (length) point to in Stream, when it is a
    // JPEG or TIFF; nothing otherwise.
    void ReadThumbnail(QIODevice& Stream, int64_t Base, TTifReadContext* Context = nullptr);
    // Writes the directory at Position with its data area after it (strips, values, thumbnail); Next gets
    // the position of its next-IFD field (written as 0). Offsets are stream positions plus Shift. Tags 513
    // and 514 follow the thumbnail. MakerNotes, when given, rebuilds tag 37500 first.
    void SaveToStream(QIODevice& Stream, int64_t Position, int64_t& Next, TTifByteOrder ByteOrder, int64_t Shift = 0,
                      TTifIFD* MakerNotes = nullptr, TTifWriteContext* Context = nullptr);

private:
    TTifTags* FTags;
};

class TTifIFDs : public TXOMClass {
    BRS_CLASS(TTifIFDs, TXOMClass)
public:
    explicit TTifIFDs(const QString& Name = QStringLiteral("IFDs"), TPersistent* Owner = nullptr);
    TTifIFD* GetItems(int Index) const override { return static_cast<TTifIFD*>(GetItem(Index)); }
    TTifIFD* Items(int Index) const { return GetItems(Index); }
    TTifIFD* Add() override { return static_cast<TTifIFD*>(TXOMClass::Add()); }
    // The first tag with that number in the directories in order, or none.
    TTifTag* FindTag(int Number) const;
};

// One JPEG marker segment as read from a file.
class TJpgMarker : public TXOMObject {
    BRS_CLASS(TJpgMarker, TXOMObject)
public:
    explicit TJpgMarker(TCollection* Collection);
    int AppCode = 0;   // the marker word: 0xFFE0 for APP0 ... 0xFFFE for COM, and every other marker
    int64_t Position = -1;  // where the payload began in the stream it was read from; not stored
    // The payload after the two length bytes. Stored as "DataStream".
    QByteArray Data;
    // The key by which the writer orders the segments.
    int MarkerAppOrder() const;
    // Whether the segment is of that kind: its marker word, and its payload begins with the identifier.
    bool IsKind(TJpgAppType Kind) const;
    // The marker, the length and the payload; ETifError when the payload is over 65533 bytes.
    void SaveToStream(QIODevice& Stream) const;
    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;
};

class TJpgMarkers : public TXOMClass {
    BRS_CLASS(TJpgMarkers, TXOMClass)
public:
    explicit TJpgMarkers(const QString& Name = QStringLiteral("Markers"), TPersistent* Owner = nullptr);
    TJpgMarker* GetItems(int Index) const override { return static_cast<TJpgMarker*>(GetItem(Index)); }
    TJpgMarker* Items(int Index) const { return GetItems(Index); }
    TJpgMarker* Add() override { return static_cast<TJpgMarker*>(TXOMClass::Add()); }
    // The first segment of the kind; none for the kinds without an identifier.
    TJpgMarker* FindMarker(TJpgAppType Kind) const;
    // Reads the marker segments from the stream position (right after the start-of-image bytes) up to the
    // first byte that does not begin one (the scan data, the end-of-image marker, or a segment that does
    // not fit the stream); the stream stays there. The number of segments kept. MetadataOnly keeps only the
    // segments of the kinds FindMarker finds (those with an identifier) and passes over the others.
    int ParseFromStream(QIODevice& Stream, bool MetadataOnly = false);
    // Writes the segments sorted by MarkerAppOrder (equal keys keep their order). Raises ETifError naming a
    // segment whose payload does not fit a segment's 16-bit length.
    void SaveToStream(QIODevice& Stream) const;
};

// One Photoshop image resource ("8BIM" block).
class TIPTCResource : public TXOMObject {
    BRS_CLASS(TIPTCResource, TXOMObject)
public:
    explicit TIPTCResource(TCollection* Collection);
    int Code = 0;           // 1028 IPTC data, 1060 XMP ...
    QString ResourceName;   // the raw name bytes
    QByteArray Data;        // stored as "DataStream"
    // Where Data lay in the stream it was last read from or written to; -1 before either (not stored).
    int64_t Position = -1;
    // Adds the record-2 IIM datasets of Data to a directory, one ASCII pseudo-tag per dataset; the
    // repetitions of a repeatable dataset join one tag's value with ",".
    void ParseToIFD(TTifIFD* IFD, TTifByteOrder ByteOrder);
    // Replaces Data with the datasets of a directory: the record-1 datasets Data held first, then one
    // record-2 dataset per ASCII tag sorted by number. The repeatable datasets (20, 25) are split at ","
    // into tags of their own, which the directory keeps.
    void ParseFromIFD(TTifIFD* IFD, TTifByteOrder ByteOrder);
    // Appends one record-2 dataset to Data: the text without the zero bytes it may end with. ETifError when
    // the text is over 32767 bytes.
    void AddRawString(int Dataset, QByteArray Text, TTifByteOrder ByteOrder);
    // One "8BIM" block: the name as an even-padded Pascal string, Data padded to an even size (the
    // resource keeps the pad byte).
    void SaveToStream(QIODevice& Stream, TTifByteOrder ByteOrder);
    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;
};

class TIPTCResources : public TXOMClass {
    BRS_CLASS(TIPTCResources, TXOMClass)
public:
    explicit TIPTCResources(const QString& Name = QStringLiteral("IPTCResources"), TPersistent* Owner = nullptr);
    TIPTCResource* GetItems(int Index) const override { return static_cast<TIPTCResource*>(GetItem(Index)); }
    TIPTCResource* Items(int Index) const { return GetItems(Index); }
    TIPTCResource* Add() override { return static_cast<TIPTCResource*>(TXOMClass::Add()); }
    // The first resource with that code, or none.
    TIPTCResource* FindResource(int Code) const;
    // Reads consecutive "8BIM" blocks from the stream position; the stream stays at the first byte that
    // does not begin a complete block.
    void ParseFromStream(QIODevice* Stream, TTifByteOrder ByteOrder);
    // Every resource in collection order.
    void SaveToStream(QIODevice& Stream, TTifByteOrder ByteOrder);
};

// The document.
class TTif : public TXOMObject {
    BRS_CLASS(TTif, TXOMObject)
public:
    explicit TTif(TCollection* Collection = nullptr);
    ~TTif() override;

    QString FileName;
    TTifByteOrder ByteOrder = tboUnknown;
    bool FullDng = false;   // the readers load DNG raw-file data (50828) and 37724 in full
    int DataSizeLimit = -1; // larger values are referenced, not loaded; -1 loads every value
    // Only XMPData is asked for: a JPEG reader that finds the packet segment leaves the rest unread. Not
    // stored; Reset keeps it.
    bool PacketOnly = false;
    // Why the file's XMP packet is not in XMPData although the file holds one (a packet larger than
    // MaxXMPSideFileSize); empty otherwise. Its tag or resource stays as read and is written back unchanged.
    // Not stored; Reset clears it.
    QString XMPUnread;
    // The packet as the file held it (tag 700, resource 1060 or the JPEG packet segment, also one left
    // unread); empty for a packet from a side file. Not stored; Reset clears it.
    QByteArray XMPPacketRead;
    // The extended XMP of a JPEG: the packet its extension segments carry for the GUID that the main packet
    // names in xmpNote:HasExtendedXMP, joined by their offsets; empty without one. One over
    // MaxXMPSideFileSize is held unread (XMPUnread set) and written into JPEG segments only. Not stored.
    QByteArray XMPExtension;
    // Set when the packet in XMPData was rebuilt (holding what the extension held): a JPEG rewrite drops the
    // extension segments, which no longer belong to it. Not stored.
    bool DropXMPExtension = false;
    // The file position of the TIFF header that the DataOffset of referenced values counts from (the
    // EXIF segment's in a JPEG, 48 in an MRW file); set by the readers, not stored.
    int64_t TifHeaderPosition = 0;
    // Set by a removal (RemoveExif, the removal of the packet's camera data): a TIFF is then written whole
    // again instead of getting new directories after the old ones, so that the removed blocks are not left
    // in the file unreferenced. Not stored; Reset keeps it.
    bool CompactOnWrite = false;

    TTifIFDs* IFDs() const { return FIFDs; }
    TTifIFD* ExifIFD() const { return FExifIFD; }
    TTifIFD* ExifInterIFD() const { return FExifInterIFD; }
    TTifIFD* ExifMarkerNotesIFD() const { return FExifMarkerNotesIFD; }
    TTifIFD* IPTCIFD() const { return FIPTCIFD; }
    // The GPS directory that tag 34853 points to, kept so that writing can put it back and repoint the tag.
    // Lookups never search it (itGps selects no directory). Stored as the binary property "GpsDataStream".
    TTifIFD* GpsIFD() const { return FGpsIFD; }
    TIPTCResources* IPTCResources() const { return FIPTCResources; }
    TStringList* XMPData() const { return FXMPData; }
    TTifIFD* Exif() const { return FExifIFD; }
    TTifIFD* IPTC() const { return FIPTCIFD; }
    TTifIFD* MakerNotes() const { return FExifMarkerNotesIFD; }
    // Setters of the published properties: each assigns into the owned object.
    void SetIFDs(TTifIFDs* Value) { FIFDs->Assign(Value); }
    void SetExifIFD(TTifIFD* Value) { FExifIFD->Assign(Value); }
    void SetExifInterIFD(TTifIFD* Value) { FExifInterIFD->Assign(Value); }
    void SetExifMarkerNotesIFD(TTifIFD* Value) { FExifMarkerNotesIFD->Assign(Value); }
    void SetIPTCIFD(TTifIFD* Value) { FIPTCIFD->Assign(Value); }
    void SetIPTCResources(TIPTCResources* Value) { FIPTCResources->Assign(Value); }
    void SetXMPData(TStringList* Value) { FXMPData->Assign(Value); }
    // A packet the file holds into XMPPacketRead and XMPData, or, when it is larger than MaxXMPSideFileSize,
    // into XMPPacketRead with XMPUnread set.
    void TakePacket(const QByteArray& Packet);
    // Whether a write stores a packet: XMPData's lines, or a packet that was kept unread.
    bool CarriesXMPPacket() const;
    // Whether XMPData holds the packet of the image's XMP side file (read because the image has none of its
    // own): a write of the image's tags in place (UpdateTags) then leaves the image without a packet, as it
    // was; the side file stays the packet's home. AdoptXMPPacket makes the packet the image's own, for a
    // write meant to put it into the image.
    bool XMPFromSidecar() const { return FXMPFromSidecar; }
    void AdoptXMPPacket() { FXMPFromSidecar = false; }
    // The packet a write stores: the bytes read while XMPData still holds their lines (so that a packet
    // read only in part, or in a form the lines do not repeat, is put back byte for byte) or while the
    // packet is unread; else XMPData's lines. Whole (for files without extended XMP) merges XMPExtension in.
    QByteArray XMPPacketBytes(bool Whole) const;
    // The packet read, as UTF-8 text without the zero bytes that pad it, while XMPData still holds its lines
    // unchanged; empty otherwise (a packet that is not UTF-8 among them). A reader parses these bytes instead
    // of the lines joined again.
    QByteArrayView XMPUtf8AsRead() const;
    // XMPExtension from the extension segments of a JPEG; extension segments of the named GUID that do not
    // join into one whole packet set XMPUnread instead.
    void LoadXMPExtension(const TJpgMarkers& Markers);

    // The published properties, then the GPS directory.
    void Assign(TPersistent* Source) override;
    void DefineProperties(TFiler& Filer) override;

    // Empties the main IFDs, the four directories, the GPS directory, the resources and the XMP lines;
    // FileName, ByteOrder, FullDng and DataSizeLimit stay.
    void Reset();
    // Reads the metadata of the file FileName (JPEG, TIFF and the TIFF-based RAW kinds, MRW, RAF,
    // Photoshop, PNG; CRW and X3F give nothing) after a Reset; a missing file changes nothing. Raises ETifError
    // for a file it cannot start on, unless ASilent (what was read stays). AQuick reads only the main and
    // EXIF directories of a TIFF structure (of a JPEG also its colour profile; no IPTC, XMP or side file).
    // The file is only read.
    void Load(bool ASilent = false, bool AQuick = false);
    // Load from an open device (read from its start) as from a file of the extension ("JPG", "CRW" ...):
    // for files already in memory. The XMP side file is looked for beside FileName when it is set.
    void LoadFromStream(QIODevice& Stream, const QString& Extension, bool ASilent = false, bool AQuick = false);
    // Reads the maker notes (Tag, else 50740 or 37500 of any directory) into the maker-note directory by
    // the camera make. DataSource (else the note itself) and Base are where values outside the note lie.
    void ParseMakerNotes(TTifTag* Tag = nullptr, QIODevice* DataSource = nullptr, int64_t Base = 0);
    // Resource 1028 into the IPTC directory, resource 1060 into XMPData.
    void LoadResources();
    // Stores a colour profile (the whole stream, at least 12 bytes) as tag 34675 of IFD 0, replacing any;
    // nothing without a main IFD.
    void UpdateEmbeddedColorProfile(QIODevice* Stream);
    // The first tag with the number in the directories of the set, in the order: main IFDs, EXIF,
    // Interoperability, maker notes, IPTC. itGps selects no directory.
    TTifTag* FindTag(int Number, TTifIFDTypes Kinds) const;
    // Frees the tag FindTag finds; true when there was one.
    bool RemoveTag(int Number, TTifIFDTypes Kinds);
    TTifTag* FindExifValue(const QString& Text) const;
    TTifTag* FindIPTCValue(const QString& Text) const;
    TTifTag* FindValue(const QString& Text) const;
    bool HasMetaData() const;
    bool HasExif() const;
    bool HasExifThumb() const;
    bool HasIPTC() const;
    bool HasXMP() const;
    // Whether the Photoshop IPTC digest (resource 1061) vouches for the IPTC datasets: the MD5 of the IPTC
    // block as stored. A digest that matches says the IPTC was last written together with the XMP; one that
    // does not, or none, says a program that knows no XMP may have changed it since.
    enum class TIPTCDigestState { NoDigest, Matches, Differs };
    TIPTCDigestState IPTCDigestState() const;

    // The thumbnail of the EXIF IFD when not empty, else the first non-empty one of the main IFDs; none.
    const QByteArray* ThumbStream() const;
    // The largest non-empty thumbnail (the earlier on equal sizes: EXIF IFD, then main IFDs); none.
    const QByteArray* LargestThumbStream() const;

    // The formatted value of a tag through the table the kinds (and, for maker notes, the make) choose.
    QString TagValue(int Number, TTifIFDTypes Kinds) const;
    // The tag's Value; empty text when there is no such tag.
    Variant TagValueRaw(int Number, TTifIFDTypes Kinds) const;
    // The formatted value of the tag a name stands for; Canon sub-table names reach one array element.
    QString TagValueByName(const QString& Name, TTifIFDTypes Kinds) const;
    // ---- Derived values and summaries (ukvTif_summary.cpp) ----
    // The formatted Make and Model tags.
    QString CameraMake() const;
    QString CameraModel() const;
    // "width x height" as the picture is seen (swapped for the orientations that turn it); empty without
    // a width.
    QString Dimensions() const;
    // The date taken as stored (original, else digitized, else the file's date), with ":" and the
    // sub-second digits when there are; empty when unknown. PhotoExifDate: as a date-time, 0 when unknown.
    QString PhotoDate() const;
    TDateTime PhotoExifDate() const;
    // ISO from tag 34855, else from the Nikon or Canon maker notes (read on demand); empty otherwise.
    QString ISOValue() const;
    // The lens: DNG LensInfo, else the Nikon or Canon maker-note values; empty for other makes.
    QString LensInformation() const;
    QString ExposureTime() const;
    // Make-model, then date, focal length, f-number, exposure time, ISO and flash where present.
    QString ShortExifString(const QString& Separator, bool WithLabels) const;
    // The file summary: "label = value" lines each ended by a carriage return alone.
    QString LongExifString() const;
    // Adds the dump of the directories of the set ("caption = value" lines, a line of one space after
    // each directory); nothing without EXIF.
    void DumpExif(TStrings& List, TTifIFDTypes Kinds) const;

    // ---- Writing (ukvTif_write.cpp, ukvTif_rewrite.cpp) ----

    // Writes the document back into the file FileName through a temporary file in its folder that replaces
    // it in one rename: a JPEG gets new segments, a Photoshop file a new resources section, a TIFF a new
    // set of directories after the old ones (rewritten whole when it holds Photoshop layer data). False,
    // with the reason, when nothing was written: a file that is missing or has no write bit, a raw kind that
    // is never written (SRF, MRW, RAF), a PNG (whose chunks RewriteStream writes with its picture), unknown
    // first bytes, a TIFF whose image data cannot be carried over. What was dropped (oversized thumbnails or maker notes) is added to Warnings. Raises when writing fails
    // (a segment too large, the disk); the file is then as it was. Sets tag 305 and, for JPEG files, moves
    // tags 34675, 33723 and 700 out of the document into their segments.
    bool UpdateTags(QString* Reason = nullptr, QStringList* Warnings = nullptr);
    bool Save(QString* Reason = nullptr, QStringList* Warnings = nullptr) { return UpdateTags(Reason, Warnings); }
    // What UpdateTags writes, from the file's bytes in Old to New, for files in memory; a PNG gets its EXIF
    // data as an eXIf chunk and its packet as an iTXt chunk (no IPTC data). False with the reason when the
    // kind is not written (New then holds nothing).
    bool RewriteStream(QIODevice& Old, QIODevice& New, QString* Reason = nullptr, QStringList* Warnings = nullptr);
    // A complete TIFF structure (header and directories) at the stream position. Sync first puts XMPData
    // and the IPTC directory into tags 700 and 33723.
    void SaveToStream(QIODevice& Stream, TTifByteOrder Order, bool Sync, TTifWriteContext* Context = nullptr);
    // "II" or "MM" (Intel for tboUnknown), 42, and a zero IFD 0 offset.
    static void SaveTifHeaderToStream(QIODevice& Stream, TTifByteOrder Order);
    // Writes every directory at the end of a stream whose TIFF header is at position 0 and links them:
    // the Interoperability, EXIF and GPS directories, then the main IFDs in order, IFD 0 linked from the
    // header. Reserved has no effect.
    void SaveTagsToStream(QIODevice& Stream, TTifByteOrder Order, bool Sync, int Reserved = 0,
                          TTifWriteContext* Context = nullptr);
    // XMPData into resource 1060 and the IPTC directory into resource 1028 (each found or added; 1060 only
    // found without AddXmpResource, for JPEG files, which carry XMP in its own segment).
    void StoreResources(bool AddXmpResource = true);
    // Rebuilds the maker note's bytes from the maker-note directory by the make it was read with, its
    // values placed after the directory with offsets as its make counts them (OutputPosition: where the
    // note will lie in the structure written); notes of the makes kept as read stay as they are.
    void WriteMakerNotes(TTifTag* Tag, TTifIFD* MakerNotes, int64_t OutputPosition, TTifByteOrder Order,
                         TTifWriteContext* Context = nullptr);

    // ---- Transfer, colour profiles and removal (ukvTif_transfer.cpp) ----
    // Copies this document's metadata into Target: the EXIF and GPS pointers with their directories, the
    // Interoperability, maker-note and IPTC directories, the XMP lines, the thumbnail, and the main-IFD tags
    // 270, 271, 272, 274, 306, 33432 and 34675 (into IFD 0, given to a target without one).
    void SyncToTif(TTif* Target);
    // Writes this document's EXIF and IPTC into another existing file (synchronised into that file's own
    // document, or as they are when it has no main IFD). False with the reason when nothing was written.
    bool WriteToFile(const QString& Name, QString* Reason = nullptr);
    // Writes the graphic to Name once, with this document's metadata carried in (ukvTif_graphic.cpp):
    // a JPEG graphic with MaxSize over 1 is fitted to that size (JPGSaveMaxSize; when nothing fits it is
    // saved with its own settings and a warning says so); Dpi over 0 sets tags 282, 283 and 296;
    // UpdateDimensions sets 256, 257, 40962 and 40963. The name actually written (a fitted JPEG keeps a
    // JPEG extension, any other becomes ".JPG").
    QString WriteGraphicFile(TDibGraphic* Graphic, const QString& Name, bool UpdateDimensions, int Dpi, int MaxSize,
                             QStringList* Warnings = nullptr);
    // A profile of over 12 bytes in tag 50833, 50831 or 34675.
    bool HasEmbeddedColorProfile() const;
    // Whether the main IFDs hold only what a JPEG carries in segments of its own (colour profile, IPTC,
    // XMP): such a document writes no EXIF block into a JPEG.
    bool HoldsOnlySegmentTags() const;
    // Whether the maker note can be written at another place: a note of a listed make, one of another
    // make read as a directory, or none. A note that is no directory could hold offsets that would point
    // wrong after the move.
    bool MakerNoteMovesSafely() const;
    // Empties the stream and writes the profile of the first of 50833, 50831, 34675 present, when it has
    // over 12 bytes.
    void ExtractEmbeddedColorProfile(QIODevice& Stream) const;
    // Removes the first tag 34675; 50831 and 50833 stay.
    void RemoveEmbeddedColorProfile();
    // Each true when there was something to remove. RemoveXMP takes tag 700 out of the main IFDs too.
    // RemoveExif takes the EXIF data wherever the document holds it (see HoldsExifData), the orientation,
    // resolution and colour profile excepted; true when there was some.
    bool RemoveExif();
    // Whether the document holds EXIF data of any shape: an Exif, GPS, Interoperability or maker-note
    // directory, a thumbnail, a main-directory tag of the EXIF data (description, make and model, date,
    // artist, copyright, owner and serial numbers).
    bool HoldsExifData() const;
    bool RemoveIptc();
    bool RemoveXMP();
    // Empties every thumbnail and removes the first tags 513 and 514; always false.
    bool RemoveThumbnail();

    // Stores the document alone in a compressed model file, and reads the first document of one back
    // (a missing file changes nothing).
    void SaveToFile(const QString& Name);
    void LoadFromFile(const QString& Name);

private:
    // The directories of the set in search order, main IFDs first.
    std::vector<TTifIFD*> SearchOrder(TTifIFDTypes Kinds) const;
    // The readers of one file kind (ukvTif_read.cpp).
    void LoadJpeg(QIODevice& Stream, bool Quick, TTifReadContext& Context);
    void LoadPsd(QIODevice& Stream, TTifReadContext& Context);
    // A PNG file's eXIf chunk (as a TIFF structure), its XMP iTXt chunk and its iCCP profile (tag 34675).
    void LoadPng(QIODevice& Stream, bool Quick, TTifReadContext& Context);
    // Nested: a structure inside a maker note (no GPS directory, side file or maker notes of its own).
    // Sidecar false: the caller looks for the side file once the whole file is read (a JPEG's or Photoshop
    // file's own packet comes after the EXIF data).
    void LoadTiff(QIODevice& Stream, int64_t Base, QIODevice& DataSource, bool CheckMagic, bool Quick,
                  TTifReadContext& Context, bool Nested = false, bool Sidecar = true);
    void LoadSidecar();
    void LoadIccSegments(const TJpgMarkers& Markers);
    void ParseMakerNotes(TTifTag* Tag, QIODevice* DataSource, int64_t Base, TTifReadContext& Context);
    // The writers of one file kind (ukvTif_rewrite.cpp); false with the reason when they refuse.
    bool Rewrite(QIODevice& Old, QIODevice& New, TTifWriteContext& Context);
    void RewriteJpeg(QIODevice& Old, QIODevice& New, TTifWriteContext& Context);
    void RewritePsd(QIODevice& Old, QIODevice& New, TTifWriteContext& Context);
    // The EXIF data (without thumbnails) as an eXIf chunk and the packet as an XMP iTXt chunk; every other
    // chunk as it was.
    bool RewritePng(QIODevice& Old, QIODevice& New, TTifWriteContext& Context);
    bool RewriteTiff(QIODevice& Old, QIODevice& New, TTifByteOrder Order, TTifWriteContext& Context);
    void AppendTiff(QIODevice& Old, QIODevice& New, TTifByteOrder Order, TTifWriteContext& Context);
    // The document changes a finished write brings (see UpdateTags).
    void CommitWrite(TTifWriteContext& Context);
    // Tag 305 (unless NameProgram is false or it names this program) and the DNG raw data (50828) before a write.
    void PrepareWrite(QIODevice& Old, bool NameProgram);
    // The packet into the JPEG's packet segment Main, and the extended XMP (XMPExtension, or the part of a
    // packet too large for one segment) into segments after it. Refuses a packet it cannot split.
    void PutXMPSegments(TJpgMarkers& Markers, TJpgMarker& Main) const;
    // Whether the directories (tags and thumbnails, less those every write changes) differ from those
    // the old file reads into.
    bool DirectoriesDifferFrom(QIODevice& Old) const;
    TTifIFDs* FIFDs;
    TTifIFD* FExifIFD;
    TTifIFD* FExifInterIFD;
    TTifIFD* FExifMarkerNotesIFD;
    TTifIFD* FIPTCIFD;
    TTifIFD* FGpsIFD;
    TIPTCResources* FIPTCResources;
    TStringList* FXMPData;
    QStringList FXMPLinesRead;  // the lines TakePacket made of a UTF-8 packet, shared with FXMPData's
    bool FXMPFromSidecar = false;
};

class TTifs : public TXOMClass {
    BRS_CLASS(TTifs, TXOMClass)
public:
    explicit TTifs(const QString& Name = QStringLiteral("Tifs"), TPersistent* Owner = nullptr);
    TTif* GetItems(int Index) const override { return static_cast<TTif*>(GetItem(Index)); }
    TTif* Items(int Index) const { return GetItems(Index); }
    TTif* Add() override { return static_cast<TTif*>(TXOMClass::Add()); }
    // The first document whose FileName equals Name, ignoring case; none.
    TTif* FindFileName(const QString& Name) const;
};

// A model with one collection of documents, used to store a document in a model file.
class TTifModel : public TXOMModel {
    BRS_CLASS(TTifModel, TXOMModel)
public:
    explicit TTifModel(TComponent* Owner = nullptr);
    ~TTifModel() override;
    TTifs* Tifs() const { return FTifs; }
    void SetTifs(TTifs* Value) { FTifs->Assign(Value); }

private:
    TTifs* FTifs;
};

// Writes the graphic as the JPEG of the highest quality from 100 down to 20 whose file, with three times
// the document's metadata size allowed for, stays within MaxSize; a JPEG extension of the name is kept,
// another becomes ".JPG". False, with nothing written, when no quality fits.
bool JPGSaveMaxSize(TDibGraphic* Graphic, const QString& FileName, uint32_t MaxSize, TTif* Tif);

// A date-time of an EXIF date text "yyyy:mm:dd hh:nn:ss", sub-second digits after position 20 read as a
// fraction of a second; 0 when the text is no such date.
TDateTime ExifDateToDateTime(const QString& Text);

// What tag 305 (Software) of a written file says: the program's name and version.
QString SoftwareTagText();

// One element of an expanded Canon maker-note array (Parent, a tag of CanonTagTable) that a sub-table
// entry names; empty without a parent or without such an element.
QString SubTableValue(const TTifTag* Parent, const TTagEntry& Entry);

// The dictionary table that the kinds choose in turn for TagValue; for maker notes by the first five
// letters of the make. None for a make without a table.
const TTagTable* MakerNoteTable(const QString& CameraMake);

// UTF-8 bytes cut to at most MaxBytes at a character boundary (MaxBytes 0: as they are).
QByteArray Utf8Within(QByteArray Utf8, qsizetype MaxBytes);
// An IPTC text dataset (tdfAsciiString) set to Text as UTF-8, the form the writer stores text beyond ASCII
// in, cut at a character boundary so that its bytes stay within the dataset's standard length; true when
// the text was cut.
bool SetIPTCDatasetText(TTifTag& Tag, const QString& Text);

}  // namespace brs
