// The XMP packet: TXMP holds one packet as a parameter tree (XMPDesign, shaped like XMPModel: namespace
// groups, properties, structures, arrays, qualifiers) and as XML text (XMLDocument, the form of the last
// build or load). Reading parses the XML into the tree, building writes the tree back as XML; merging,
// property access, the history and the strings and files all work on the tree.
//
// XML goes through Qt's stream reader and writer; the reader fills a bounded node tree (no DOCTYPE, a depth
// and node cap) that the RDF rules walk. Properties belong to the namespace URI the reader resolves for
// them, whatever the prefix. Built documents have the root "x:xmpmeta", UTF-8, two spaces per level.
//
// The XMP packet: TXMP (options, construction with the mapping check, merging into the design, property access,
// UpdateHistory, Reset, strings and side files written atomically) and TXMLDocument (the text of the last build or
// load); the model's shared lock for TXMP operations.
#pragma once

#include "metadata/uXMP_schema.h"
#include "metadata/ukvTif.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <memory>
#include <optional>

namespace brs {

using macros::TMacroParam;
using macros::TMacroParamModel;
using macros::TMacroParams;

// Side files larger than this are not read (a packet is a few kilobytes; the cap bounds a hostile file).
inline constexpr qint64 MaxXMPSideFileSize = 16 * 1024 * 1024;
// The bytes of a side file, when it is no larger than MaxXMPSideFileSize; false with Error otherwise (read in
// steps, so that a file growing while it is read stays bounded too).
bool ReadXMPSideFile(const QString& FileName, QByteArray& Bytes, QString& Error);
// Reading stops at this nesting depth of the XML or this many params made; the tree keeps what was read,
// and the read counts as incomplete (LastError says why), so that no packet is rebuilt from it.
inline constexpr int MaxXMPNestingDepth = 128;
inline constexpr int MaxXMPReadParams = 50'000;

inline constexpr char RdfNamespaceURI[] = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
inline constexpr char XmlNamespaceURI[] = "http://www.w3.org/XML/1998/namespace";
inline constexpr char XMPMetaNamespaceURI[] = "adobe:ns:meta/";
inline constexpr char XMPIdqNamespaceURI[] = "http://ns.adobe.com/xmp/Identifier/qual/1.0/";

// The XML form of a packet: the text of the last build or load, line by line, and its root's name.
class TXMLDocument : public TPersistent {
    BRS_CLASS(TXMLDocument, TPersistent)
public:
    TXMLDocument();
    ~TXMLDocument() override;
    bool Active = false;
    QString DocumentElementName;  // qualified, as written; empty without a document element
    QString FileName;             // the file the text was last loaded from (not published)
    TStringList* XML() const { return FXML; }
    void SetXML(TStringList* Value);
    // Inactive, no text, no root.
    void Clear();
    // The text as one string, lines joined by line feeds.
    QString Text() const;
    // UTF-8 bytes of the text with a final line feed.
    QByteArray Bytes() const;

private:
    TStringList* FXML;
};

// XMPSchemaLock held shared while a TXMP operation reads XMPModel; nested operations of the same thread
// take it once.
class TXMPModelReadLock {
public:
    TXMPModelReadLock();
    ~TXMPModelReadLock();
    TXMPModelReadLock(const TXMPModelReadLock&) = delete;
    TXMPModelReadLock& operator=(const TXMPModelReadLock&) = delete;
};

class EXMPError : public Exception { using Exception::Exception; };

// The processing instructions around a packet in an image file: the header's begin attribute holds the
// byte-order mark (UTF-8 EF BB BF), the trailer leaves the packet writable in place.
inline constexpr char XMPPacketHeader[] = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
inline constexpr char XMPPacketTrailer[] = "<?xpacket end=\"w\"?>";
// XML text lines made ready to be stored as a packet: an old header line, blank lines at the end and an old
// trailer are dropped; when the UTF-8 bytes of the lines, each ended by CR LF, are odd in number a line of
// one space follows; then the header and trailer go around them.
QStringList XMPPacketLines(QStringList Lines);
// The lines of a packet with its extended XMP merged in (xmpNote:HasExtendedXMP gone), for files that hold
// one packet whole; Lines as they are, logged, when either does not parse whole.
QStringList XMPLinesWithExtension(const QStringList& Lines, const QByteArray& Extension);
// A packet too large for one JPEG segment split as extended XMP: top-level properties, the largest first,
// move into Extension (an XMP document without packet wrapper) until the packet of Main, which names the
// extension's GUID (the MD5 of its bytes) in xmpNote:HasExtendedXMP, takes at most MaxMain bytes. False
// with Error when the lines do not parse whole, no split fits, or the extension is over MaxXMPSideFileSize.
bool SplitXMPPacket(const QStringList& Lines, qsizetype MaxMain, QStringList& Main, QByteArray& Extension,
                    QString& Error);
// A packet too large to read made extended XMP whole: Extension is the packet without its wrapper, Main the
// lines of a packet that holds nothing but xmpNote:HasExtendedXMP with the extension's GUID.
void UnreadPacketAsExtension(const QByteArray& Packet, QStringList& Main, QByteArray& Extension);
// A file the image operations never write into: missing, or with no write bit.
bool IsReadOnlyImageFile(const QString& FileName);

// The photo date of a document's XMP lines, read without the schema model: "exif:DateTimeOriginal", else
// "photoshop:DateCreated" (a text read as an ISO or EXIF date, a number as a date-time); 0 when neither
// gives one. Never raises; safe on any thread.
TDateTime XMPPhotoDate(const TTif& Tif);
// Sets "tiff:Orientation" in the packet of a document's XMP lines and stores the packet back; nothing for
// a document without XMP or a packet without that property (none is added). Never raises (a failure is
// logged); safe on any thread.
void SetXMPOrientation(TTif& Tif, int Orientation);
// A photo date given anew in the EXIF tags, mirrored into the document's IPTC and XMP where they hold it
// already: IPTC Date Created and Time Created, and the packet's photoshop:DateCreated, xmp:CreateDate and
// exif:DateTimeOriginal; with ModifyDate also the packet's xmp:ModifyDate and tiff:DateTime. None of them is
// added, and each keeps the zone it stated (none when it had none). Never raises (a failure is logged).
void SetPhotoDateMirrors(TTif& Tif, TDateTime Date, bool ModifyDate);
// The language (xml:lang qualifier) of an element of a language alternative; empty without one.
QString XMPElementLanguage(const TMacroParam& Element);

// The stars (0 to 5) a rating stands for, on every road that turns a number into stars (a packet's
// xap:Rating into the catalogue, the image properties or the EXIF rating tags; an IPTC Urgency into the
// catalogue): rounded to the nearest whole star, a value exactly halfway going to the even neighbour (2.5
// gives 2, 3.5 gives 4), and kept within 0..5 (above 5 gives 5, below 0 gives 0). None for NaN.
std::optional<int> StarsOfRating(double Value);
// The same for a text: a number text (digits, at most one decimal mark, a leading minus; the mark a point or
// the user's decimal separator, blanks around it ignored); none for any other text.
std::optional<int> StarsOfRatingText(const QString& Text);
// The same for a property's content: a number as it is, a text as above; none when empty.
std::optional<int> StarsOfRatingValue(const Variant& Content);
class TXMP;

// What the user changed in a packet's tree since it was read, kept while another writer's change to the file
// is read again and put over what was read then (TXMP::KeepEdits, TXMP::PutEdits): the top-level properties
// set, with their content, and those removed or emptied.
class TXMPEdits {
public:
    TXMPEdits();
    ~TXMPEdits();
    TXMPEdits(const TXMPEdits&) = delete;
    TXMPEdits& operator=(const TXMPEdits&) = delete;
    bool IsEmpty() const { return FSet.isEmpty() && FRemoved.isEmpty(); }
    // The commands of the properties set and of those removed or emptied.
    const QStringList& Set() const { return FSet; }
    const QStringList& Removed() const { return FRemoved; }

private:
    friend class TXMP;
    std::unique_ptr<TMacroParams> FTree;  // the tree the edits were made in
    QStringList FSet, FRemoved;
};

// Takes the groups the camera's EXIF data is mirrored in (the tiff:, exif: and aux: namespaces, by prefix or
// URI) out of a packet's design; the number taken.
int RemoveCameraGroups(TXMP& Packet);
// Takes every property, structure field, array element and qualifier of the namespaces that mirror EXIF
// (tiff:, exif:, aux: and exifEX:) out of a packet's design, at any depth (a GPS position inside a location
// structure), tiff:Orientation excepted; a group left empty goes. The number taken.
int RemoveCameraProperties(TXMP& Packet);
// RemoveCameraProperties on a document's XMP lines (the extended XMP merged in), which go whenever its EXIF
// goes. A packet that does not parse, was not read whole or is too large to read is dropped whole; the
// note returned (also logged) says so, empty otherwise. The document is then written compactly. Nothing for
// a document without XMP.
QString RemoveCameraXMP(TTif& Tif);

class TXMP : public TPersistent {
    BRS_CLASS(TXMP, TPersistent)
public:
    // Sets UseXMPModel; KeepUnknown on, AddHistory off. The first construction while XMPMappingModel holds
    // no rows rebuilds it from XMPModel.
    explicit TXMP(bool AUseXMPModel = false);
    ~TXMP() override;

    // ---- Options ----
    bool KeepUnknown = true;   // reading with the model keeps namespaces it does not know
    bool UseXMPModel = false;  // reading, merging and value conversion follow XMPModel
    bool AddHistory = false;   // UpdateHistory appends a history event
    bool Silent = false;       // "Invalid XMP." is logged, never shown (readers off the user's path)
    // A save marks the packet as written here: dc:format, an empty photoshop:DateCreated filled and
    // xap:CreatorTool (UpdateHistory). Off, a save or a stored packet keeps the tree as it is and the
    // toolkit the packet read last named (a write that changes only a few values of another's packet).
    bool StampSaves = true;
    // A save without SyncMeta still takes xap:Rating into the EXIF rating tags an image file holds
    // (WriteRatingToTif) and nothing else into its mirrors: the catalogue's write of labels and ratings. Into
    // the image itself a changed rating; a side file's image (Save) takes the side file's rating whenever its
    // tags differ, and is written only then.
    bool SyncRating = false;
    // False also turns KeepUnknown on.
    void SetUseXMPModel(bool Value);

    TXMLDocument* XMLDocument() const { return FXMLDocument; }
    TMacroParamModel* XMPDesign() const { return FXMPDesign; }
    void SetXMPDesign(TMacroParamModel* Value);
    // The XML document is active and has a root.
    bool HasXMP() const;
    // What went wrong in the last load ("Invalid XMP.", a parse error, a file too large, a read stopped at
    // a cap); empty after a clean one.
    QString LastError;
    // The last load stopped at a cap (or a packet too large to read): the tree holds part of the packet,
    // and StorePacket, SaveToImage and SaveToFile refuse to write it back.
    bool Incomplete() const { return FIncomplete; }

    // ---- Virtual operations ----
    // Sets xap:CreatorTool when empty (the action "created" when the design lacked it, else "edited") and,
    // with AddHistory, appends an event to xapMM:History. Time from the schema clock.
    virtual void UpdateHistory();
    // Replaces the XML document by the form of XMPDesign.
    virtual void BuildDocument();
    // Parses Lines as XML and reads them into the tree. Text the parser refuses keeps the previous tree.
    virtual void LoadXMLStrings(const QStringList& Lines);
    // The same for a file (none over MaxXMPSideFileSize). ReadDesign false only loads the XML document.
    virtual void LoadXMLFile(const QString& FileName, bool ReadDesign = true);
    // Empties every value of the design, keeping its structure: simple values take the model's default.
    virtual void Reset();

    // ---- Strings and files ----
    void LoadFromStrings(const QStringList& Lines) { LoadXMLStrings(Lines); }
    // Builds and appends the XML lines to Lines (not cleared; no history update).
    void SaveToStrings(QStringList& Lines);
    // Clears the design; false for a missing file.
    bool LoadFromFile(const QString& FileName);
    // UpdateHistory (with StampSaves), BuildDocument, then the text written to FileName through a temporary file; file errors
    // raise (EFCreateError / EWriteError). False, nothing written, when the tree is Incomplete.
    bool SaveToFile(const QString& FileName);

    // ---- Merging ----
    TMacroParam* AddPropertyToDesign(const QString& Name);
    TMacroParam* AddParamToDesign(TMacroParam* Param, bool Force);
    void ImportParams(TMacroParams* Params, bool Force, bool SkipEmpty, bool Rebuild);
    bool ImportFromXMP(TXMP* AXMP, bool SkipEmpty);
    bool ImportFromStrings(const QStringList& Lines, bool SkipEmpty);
    bool ImportFromFile(const QString& FileName, bool SkipEmpty);
    // Fills in the details Source holds (a batch step's or a detail profile's): each of its top-level
    // properties with a value replaces a single value or structure of the design, replaces the languages
    // it holds of a language alternative and keeps the others, and adds the items a list lacks; a
    // property without a value changes nothing.
    void MergeFilledFrom(TXMP* Source);
    // Lines read as a packet (without the schema model) and merged with MergeFilledFrom.
    void MergeFilledFromStrings(const QStringList& Lines);

    // ---- Property access ----
    // A Name without ":" raises EXMPError.
    static TMacroParam* FindProperty(TMacroParamModel* Model, const QString& NameSpace, const QString& Name);
    TMacroParam* FindModelProperty(const QString& NameSpace, const QString& Name);
    TMacroParam* FindDesignProperty(const QString& NameSpace, const QString& Name);
    Variant QuickGetProperty(const QString& NameSpace, const QString& Name);
    TMacroParam* QuickSetProperty(const QString& NameSpace, const QString& Name, const Variant& Value);

    // ---- Image files, side files, EXIF and IPTC (uXMP_image.cpp) ----
    // Each operation on a file name reads the file's metadata document itself (read errors logged and
    // taken as no metadata) and frees it again.
    //
    // Writes the packet (with StampSaves: dc:format, an empty photoshop:DateCreated set, the history
    // updated) into the image file; with SyncMeta the mapped values go into its IPTC and TIFF/EXIF tags too (WriteToTif).
    // False, with Reason, for a file that is read-only or missing, or of a kind that is never written; the
    // file and the tree are then as they were. Write errors raise; the file stays as it was.
    bool SaveToImage(const QString& FileName, bool SyncMeta, QString* Reason = nullptr);
    // Clears the tree and reads the image's packet; true when it had one. With ImportIPTC the IPTC
    // values are imported too, packet or not.
    bool LoadFromImage(const QString& FileName, bool ImportIPTC);
    // The same over a document already read (the file name gives the title and the MIME type only).
    bool LoadFromTif(TTif* ATif, bool ImportIPTC);
    // Prepares the tree for FileName and puts the packet into ATif's XMP lines (WriteToTif with
    // SyncMeta, or the rating tags with SyncRating): what SaveToImage writes, for a document in memory. True
    // when more than the packet may have changed.
    bool SaveToTif(TTif* ATif, const QString& FileName, bool SyncMeta);
    // A name ending ".xmp" in any case is a side file: saved, and with Sync the image beside it
    // (ImageFileName, when it exists and is not read-only) synchronised, or without Sync but with SyncRating
    // its EXIF rating tags; true when both were done. Any other name: SaveToImage.
    bool Save(const QString& FileName, const QString& ImageFileName, bool Sync, QString* Reason = nullptr);
    // The last Save of a side file rewrote the image beside it too.
    bool ImageBesideWritten() const { return FImageBesideWritten; }
    // A side file: LoadFromFile, with ImportIPTC the IPTC of ImageFileName (when it exists) imported; the
    // result is LoadFromFile's. Any other name: LoadFromImage.
    bool Load(const QString& FileName, const QString& ImageFileName, bool ImportIPTC);
    // Imports values of a metadata document into the tree: AMain the title and the main directories,
    // AExif the EXIF directory with lens and ISO, AIPTC the descriptive TIFF tags, the IPTC datasets and
    // the creation date. Tags that fail to convert are passed over.
    void InitializeFromTif(TTif* ATif, bool AMain, bool AExif, bool AIPTC);
    void ImportMeta(const QString& FileName, bool AMain, bool AExif, bool AIPTC);
    void ImportIPTCFromTif(TTif* ATif) { InitializeFromTif(ATif, false, false, true); }
    bool ImportIPTCFromFile(const QString& FileName);
    void ImportExifFromTif(TTif* ATif) { InitializeFromTif(ATif, true, true, false); }
    bool ImportExifFromFile(const QString& FileName);
    // Writes the mapped values of the tree into ATif: IPTC datasets, the creation date (55, 60), the
    // originating program (65, 70) and the TIFF/EXIF tags 270, 40091, 315, 33432 and 37510. False when a
    // step raised (the steps before it stay done).
    bool WriteToTif(TTif* ATif);
    // The rating (xap:Rating) changed since the read into the EXIF rating tags ATif holds, in IFD 0 or the EXIF
    // directory (none is added): the stars 0 to 5 (StarsOfRatingValue) into Rating, the percentage they stand
    // for (0, 1, 25, 50, 75, 99) into RatingPercent; a rating removed or no number takes them away. True when
    // a tag changed.
    bool WriteRatingToTif(TTif* ATif);
    // Removes from the tree the properties XMPMappingModel maps to these IPTC datasets (datasets a write
    // took out of a file, whose values would otherwise come back from the packet).
    void RemoveIPTCProperties(const QSet<int>& Datasets);
    // WriteToTif into the file's document and the document written back; false with Reason as SaveToImage.
    bool SyncImageFile(const QString& FileName, QString* Reason = nullptr);
    // WriteRatingToTif into the file's document, written back only when a rating tag changed; false with
    // Reason when that write failed.
    bool SyncRatingIntoImage(const QString& FileName, QString* Reason = nullptr);
    // BuildDocument, and the document's lines as a packet into ATif's XMP lines. False, the packet left as
    // it is, when the tree is Incomplete or ATif holds a packet it did not read (TTif::XMPUnread).
    bool StorePacket(TTif* ATif);

    // ---- What the user changed ----
    // A param added to the design only so that an editor can show it (a schema field the packet lacks):
    // while it holds the content it was added with, nothing writes it (no packet property, IPTC dataset
    // or EXIF tag).
    void MarkUnsetField(TMacroParam* Param);
    bool IsUnsetField(const TMacroParam* Param) const;
    // Remembers the design's top-level properties as the file holds them; the loads of an image or side
    // file do so once the packet and the imported values are in, a save once it was written. Until then
    // (a tree built by hand) every property counts as set and an empty one as removed.
    void RememberAsRead();
    // What became of a property (by command) since RememberAsRead: its mirrors (IPTC datasets, EXIF tags)
    // follow a property that changed, go with one the user removed or emptied, and are left alone while
    // the property is as it was read.
    enum class TPropertyEdit { Untouched, Set, Removed };
    TPropertyEdit EditOf(const QString& Command) const;
    // A top-level property the packet leaves out: an unset field, or one read with a value and emptied.
    bool IsLeftOut(const TMacroParam* Param) const;
    // The top-level properties changed since RememberAsRead (EditOf not Untouched) into Edits, with a copy of
    // the tree they were changed in.
    void KeepEdits(TXMPEdits& Edits) const;
    // Edits put over the tree (read again since): a property set replaces the tree's content of it (or is
    // added), one emptied is emptied, one removed goes.
    void PutEdits(const TXMPEdits& Edits);
    // A text, number or date that is not empty, a structure, or an array with an element not empty.
    static bool HoldsValue(const TMacroParam& Param);

    // ---- The XML form ----
    // Clears XMPDesign and reads the XML document's node tree into it.
    void ReadDocument();
    Variant TextToValue(TMacroParam* Param, const QString& Text) const;
    QString ValueToText(TMacroParam* Param) const;

    // Namespaces met while reading whose prefix no group or model names (prefix to URI); the writer
    // declares them for the fields that use them.
    const QHash<QString, QString>& ReadNamespaces() const { return FReadNamespaces; }

private:
    friend class TXMPReader;
    friend class TXMPWriter;
    // The look-ups of an import over the design and the model, answered from one pass over each.
    class TDesignIndex;
    TMacroParam* AddParamToDesign(TMacroParam* Param, bool Force, TDesignIndex* Index);
    void ImportParams(TMacroParams* Params, bool Force, bool SkipEmpty, TDesignIndex& Index);
    // What a parse reads: a text, or bytes of UTF-8 or of the encoding the parser finds in them; with the
    // lines of the text when the caller holds them (the XML document keeps those instead of its own).
    struct TXMLInput {
        QStringView Text = {};
        QByteArrayView Bytes = {};
        bool Utf8 = false;
        const QStringList* Lines = nullptr;
    };
    // Parses Input into the pending node tree; false and LastError set when the parser refuses it.
    bool ParseXML(const TXMLInput& Input);
    // BeginRead, ParseXML and, when it parses, ReadDocument.
    void LoadXMLInput(const TXMLInput& Input);
    void ReportInvalid(const QString& Message);
    // A load starts: no error, not incomplete, no toolkit.
    void BeginRead();
    // The read stopped short: Reason logged, kept in LastError unless that holds an earlier error.
    void SetIncomplete(const QString& Reason);
    // The extended XMP of a JPEG merged into the tree, xmpNote:HasExtendedXMP removed.
    void MergeExtension(const QByteArray& Packet);
    bool FIncomplete = false;
    bool FImageBesideWritten = false;
    QString FToolkit;  // the x:xmptk of the packet read last, written back without StampSaves
    // While a packet is stored into an image file: the toolkit the file's packet named stays with it, stamps
    // or not (an edit of a file's packet changes only the values edited).
    bool FKeepToolkit = false;
    TXMLDocument* FXMLDocument;
    TMacroParamModel* FXMPDesign;
    QHash<QString, QString> FReadNamespaces;
    QHash<const TMacroParam*, QString> FUnsetFields;  // the field and its content when added
    QHash<QString, QString> FAsRead;                  // lowercase command to content, of properties with a value
    bool FRemembered = false;
    // Date texts as read, by the param that holds their date: written back as they were while it is unchanged.
    mutable QHash<const TMacroParam*, std::pair<TDateTime, QString>> FDateTexts;

public:
    struct TParsed;  // the node tree of a parse (defined with the reader)

private:
    TParsed* FParsed = nullptr;  // the node tree of the last parse
};

}  // namespace brs
