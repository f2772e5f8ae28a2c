// The metadata document of one image file: TTif with its main TIFF directories, the EXIF,
// Interoperability, maker-note and IPTC directories, the Photoshop image resources, the XMP lines and the
// thumbnails; the tags (TTifTag) with their values held as bytes in Intel order; the JPEG segments as read
// by the JPEG reader. Every class is an object-model item or collection, so a document copies with Assign
// and stores in a model file through TTifModel.
#pragma once

#include "foundation/XOM.h"

#include <QByteArray>
#include <QIODevice>
#include <QLoggingCategory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcMetadata)

struct TTagTable;
struct TTagEntry;
struct TTifReadParams;
struct TTifReadContext;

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
inline constexpr int cExifInterTag = 40965;
inline constexpr int cMakerNoteTag = 37500;
inline constexpr int cUserCommentTag = 37510;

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

    // Components (as the file's unsigned count) × bytes per component, in 64 bits.
    int64_t DataSize() const;
    // The value as a Variant, read from the start of Data by DataFormat.
    Variant Value() const;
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
    // not fit the stream); the stream stays there. The number of segments.
    int ParseFromStream(QIODevice& Stream);
};

// One Photoshop image resource ("8BIM" block).
class TIPTCResource : public TXOMObject {
    BRS_CLASS(TIPTCResource, TXOMObject)
public:
    explicit TIPTCResource(TCollection* Collection);
    int Code = 0;           // 1028 IPTC data, 1060 XMP ...
    QString ResourceName;   // the raw name bytes
    QByteArray Data;        // stored as "DataStream"
    // Adds the record-2 IIM datasets of Data to a directory, one ASCII pseudo-tag per dataset; the
    // repetitions of a repeatable dataset join one tag's value with ",".
    void ParseToIFD(TTifIFD* IFD, TTifByteOrder ByteOrder);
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
    // The file position of the TIFF header that the DataOffset of referenced values counts from (the
    // EXIF segment's in a JPEG, 48 in an MRW file); set by the readers, not stored.
    int64_t TifHeaderPosition = 0;

    TTifIFDs* IFDs() const { return FIFDs; }
    TTifIFD* ExifIFD() const { return FExifIFD; }
    TTifIFD* ExifInterIFD() const { return FExifInterIFD; }
    TTifIFD* ExifMarkerNotesIFD() const { return FExifMarkerNotesIFD; }
    TTifIFD* IPTCIFD() const { return FIPTCIFD; }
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

    // Empties the main IFDs, the four directories, the resources and the XMP lines; FileName, ByteOrder,
    // FullDng and DataSizeLimit stay.
    void Reset();
    // Reads the metadata of the file FileName (JPEG, TIFF and the TIFF-based RAW kinds, MRW, RAF,
    // Photoshop; CRW and X3F give nothing) after a Reset; a missing file changes nothing. Raises ETifError
    // for a file it cannot start on, unless ASilent (what was read stays). AQuick reads only the main and
    // EXIF directories of a TIFF structure. The file is only read.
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
    // The formatted Make tag.
    QString CameraMake() const;
    // Derived values that a later unit computes; empty until then.
    QString ISOValue() const;
    QString LensInformation() const;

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
    void LoadTiff(QIODevice& Stream, int64_t Base, QIODevice& DataSource, bool CheckMagic, bool Quick,
                  TTifReadContext& Context, bool Nested = false);
    void LoadSidecar();
    void LoadIccSegments(const TJpgMarkers& Markers);
    void ParseMakerNotes(TTifTag* Tag, QIODevice* DataSource, int64_t Base, TTifReadContext& Context);
    TTifIFDs* FIFDs;
    TTifIFD* FExifIFD;
    TTifIFD* FExifInterIFD;
    TTifIFD* FExifMarkerNotesIFD;
    TTifIFD* FIPTCIFD;
    TIPTCResources* FIPTCResources;
    TStringList* FXMPData;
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

// One element of an expanded Canon maker-note array (Parent, a tag of CanonTagTable) that a sub-table
// entry names; empty without a parent or without such an element.
QString SubTableValue(const TTifTag* Parent, const TTagEntry& Entry);

// The dictionary table that the kinds choose in turn for TagValue; for maker notes by the first five
// letters of the make. None for a make without a table.
const TTagTable* MakerNoteTable(const QString& CameraMake);

}  // namespace brs
