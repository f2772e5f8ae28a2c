// The image record: one image file with the facts read from it (stamp, size, pixel dimensions, photo
// date), the medium that holds it, a stored JPEG thumbnail, user fields and a bitmap loaded on demand.
// Its published properties are its persistent fields; the thumbnail travels as the binary property
// "ThumbData". What the record learns from its collection, its model, its medium and its EXIF data is
// asked through ImageItemHooks(), which the units of those answer.
//
// TImageItem, the image record: fields (its schedule and its empty bitmap made on first use, the schedule with the
// defaults of the day the record was made), persistence with its thumbnail, copies, identity, expiry, hint texts;
// the hooks through which it asks its collection, model, medium and EXIF data.
#pragma once

#include "uWallSched_Files.h"

#include "foundation/objects/Classes.h"
#include "foundation/system/VolumeInfo.h"
#include "foundation/objects/XOM.h"
#include "foundation/planning/uSchedule.h"
#include "imaging/core/EnDiGrph.h"
#include "imaging/formats/tiff/EnTifGr.h"
#include "metadata/ukvTif.h"

#include <QByteArray>
#include <atomic>
#include <functional>
#include <memory>

namespace brs {

class TImageItem;
class TImageCollection;
class TImageModel;
class TResizeSettings;
class TResizeTransform;
class TFileStamps;
class TFrameDesign;
class THTMLResource;
class TImageCaptions;
class TICSSettings;
class TEffectObjects;
class TOptions;
class TStrings;
class TIPTCTags;
class TCustomScriptObjects;
class TXMP;

// The medium type is the foundation's; its names for streams and texts.
inline const TTypeInfo& BrsTypeInfo(TMediumType*)
{
    static const TTypeInfo info = MakeEnumTypeInfo("TMediumType", "mtFixed, mtSwapable");
    return info;
}

// What an image record asks of the units around it. Each answer has a default for a record on its own:
// (MediumLoaded empty: the record asks the volume itself), the EXIF summary, tags, dimensions and photo
// date are read from the file (uWallSched_Exif), and no collection or model holds the record. Tests
// stand in for any of them.
struct TImageItemHooks {
    std::function<bool(TImageItem&)> MediumLoaded;  // tests: stands in for the volume when set
    std::function<QString(TImageItem&)> ShortExif;
    std::function<QString(TImageItem&)> ImageDimensions;
    std::function<TDateTime(TImageItem&)> DeterminePhotoDate;
    std::function<QString(TImageItem&, const QString&)> ExifValue;  // a tag's value as text, by tag name
    std::function<TImageCollection*(const TImageItem&)> ImageCollection;
    std::function<bool(const TImageCollection*)> IsStaticCollection;
    std::function<TImageModel*(const TImageItem&)> ImageModel;
    std::function<int(const TImageModel*)> ThumbSize;  // the model's thumbnail size option
    std::function<TOptions*(const TImageModel*)> ModelOptions;  // the model's program options; none by default
};
TImageItemHooks& ImageItemHooks();
// Back to the defaults (tests).
void ResetImageItemHooks();

// What decides whether a record's thumbnail must be made or renewed, as plain values, so that a walk off
// the GUI thread can decide over a copy of them.
struct TThumbFacts {
    bool MediumLoaded = true;
    bool Expired = false;
    bool HasThumb = false;
    bool WatchFile = false;  // the record lies in a collection that is not static: its file's stamp counts
    QString FileName;
    TDateTime FileStamp = 0;
    uint32_t FileSize = 0;
};
// The medium absent: when there is no thumbnail. Present: when expired, without thumbnail, with a watched
// file that exists and whose last-write stamp differs from FileStamp, or with FileSize 0.
// Stamps, when given, reads the file's stamp (a walk over many records passes one reader for all of them).
bool ThumbMustBeRenewed(const TThumbFacts& Facts, TFileStamps* Stamps = nullptr);

// The file name of an image record: a text that, when assigned, tells the list holding the record, so that
// the list's index of file names follows direct writes (batch rename, folder filling) as well as writes
// through the property engine. It reads as a QString; the changing members of QString are closed to it,
// so every change goes through an assignment. A copy is a plain text that tells nobody.
class TFileNameField : public QString {
public:
    explicit TFileNameField(TImageItem* Owner) : FOwner(Owner) {}
    TFileNameField(const TFileNameField& Other) : QString(Other), FOwner(nullptr) {}
    TFileNameField& operator=(const TFileNameField& Value) { return *this = static_cast<const QString&>(Value); }
    TFileNameField& operator=(const QString& Value)
    {
        QString::operator=(Value);
        Changed();
        return *this;
    }
    TFileNameField& operator=(QString&& Value)
    {
        QString::operator=(std::move(Value));
        Changed();
        return *this;
    }
    TFileNameField& operator=(QLatin1StringView Value) { return *this = QString(Value); }

    void clear() { *this = QString(); }
    template <class... A> void append(A&&...) = delete;
    template <class... A> void prepend(A&&...) = delete;
    template <class... A> void insert(A&&...) = delete;
    template <class... A> void remove(A&&...) = delete;
    template <class... A> void replace(A&&...) = delete;
    template <class... A> void chop(A&&...) = delete;
    template <class... A> void truncate(A&&...) = delete;
    template <class... A> void fill(A&&...) = delete;
    template <class... A> void resize(A&&...) = delete;
    template <class... A> void swap(A&&...) = delete;
    template <class A> void operator+=(A&&) = delete;

private:
    void Changed();  // in the collections unit, which keeps the index
    TImageItem* FOwner;
};

// The bitmap of an image record: the empty bitmap is made on first use (a folder read makes many records
// whose bitmaps are never asked for), once also when threads ask at the same moment.
class TRecordGraphic {
public:
    TRecordGraphic() = default;
    TRecordGraphic(const TRecordGraphic&) = delete;
    TRecordGraphic& operator=(const TRecordGraphic&) = delete;
    ~TRecordGraphic() { delete FValue.load(std::memory_order_acquire); }
    TDibGraphic* get() const
    {
        TDibGraphic* graphic = FValue.load(std::memory_order_acquire);
        return graphic ? graphic : Make();
    }
    TDibGraphic* operator->() const { return get(); }
    TDibGraphic& operator*() const { return *get(); }
    // Puts Value in place (an empty bitmap when none) and hands back the bitmap held before.
    std::unique_ptr<TDibGraphic> Exchange(std::unique_ptr<TDibGraphic> Value);

private:
    TDibGraphic* Make() const;
    mutable std::atomic<TDibGraphic*> FValue{nullptr};
};

class TImageItem : public TXOMObject {
    BRS_CLASS(TImageItem, TXOMObject)
public:
    explicit TImageItem(TCollection* Collection);
    ~TImageItem() override;

    // ---- Persistent fields (published) ----
    QString GetImageName() const;  // the stored name, or the file name without folder when that is empty
    void SetImageName(const QString& Value) { FImageName = Value; }
    // Made on first use: most records never have a description.
    TStringList* ImageDescription() const
    {
        TStringList* description = FImageDescription.load(std::memory_order_acquire);
        return description ? description : MakeImageDescription();
    }
    bool HasImageDescription() const { return FImageDescription.load(std::memory_order_acquire) != nullptr; }
    void SetImageDescription(TStringList* Value) { ImageDescription()->Assign(Value); }
    QString FileNameOnly() const;
    QString FileNamePath() const;  // with a trailing separator
    // Made on first use (most records never have one asked), with the defaults of the day the record was made.
    TSchedule* Schedule() const
    {
        TSchedule* schedule = FSchedule.load(std::memory_order_acquire);
        return schedule ? schedule : MakeSchedule();
    }
    void SetSchedule(TSchedule* Value) { Schedule()->Assign(Value); }
    bool HotItem() const { return FHotItem; }
    // True clears the flag of every other record of the record's image list first.
    void SetHotItem(bool Value);
    // The stored date, determined first when it is not above 0 (not while ModelSaving).
    TDateTime GetPhotoDate();
    void SetPhotoDate(TDateTime Value) { FPhotoDate = Value; }
    TDateTime CleanExifPhotoDate() const { return FPhotoDate; }
    TMediumType MediumType() const { return FMediumType; }
    const QString& MediumName() const { return FMediumName; }
    int32_t MediumSerial() const { return FMediumSerial; }
    // Each clears HintText.
    void SetMediumType(TMediumType Value);
    void SetMediumName(const QString& Value);
    void SetMediumSerial(int32_t Value);

    TFileNameField FileName{this};
    QString GetFileName() const { return FileName; }
    void SetFileName(const QString& Value) { FileName = Value; }
    TDateTime FileStamp = 0;  // last-write time in UTC when the file facts were read
    uint32_t FileSize = 0;
    QString ImageSize;        // "1600x1200"; empty or "0x0" when unknown
    QString Remark;
    bool Expired = false;
    QString UDF1, UDF2, UDF3, UDF4, UDF5;
    QString UserGUID;
    bool EmbedsWav = false;
    // The complete bytes of the thumbnail's JPEG file, or empty. Stored as "ThumbData".
    QByteArray ThumbStream;
    // Not persistent: above 0, LoadImageFile decodes a JPEG at the codec's smallest scale that covers this
    // many pixels (a record made for a thumbnail); ImageSize still gets the file's own size.
    int LoadScaleBox = 0;
    // Not persistent: a resize LoadImageFile makes while it decodes a JPEG, when the plan takes the file
    // (TJpegGraphic::SetLoadResize; never with a turn on opening). ImageSize still gets the file's own size.
    std::function<bool(int Width, int Height, TResizeTransform& Resize)> LoadResize;
    // Not persistent: the file whose metadata (EXIF, IPTC, the embedded colour profile) the record reads while
    // its own file is not written yet (a batch's work copy, named after its target). Documents read from it
    // still write to the record's own file; a save reads and writes the record's own file.
    QString MetadataSource;

    // A file size as FileSize keeps it: sizes of 4 GiB and more become 4294967295.
    static uint32_t FileSizeOf(int64_t Bytes);

    // ---- Public, not published (scripts: _Rating, _IsMainVersion, _IsVersion, _IsPropped) ----
    TDibGraphic* Graphic() const { return FGraphic.get(); }
    // Puts Value in place of the bitmap and hands the old one back.
    std::unique_ptr<TDibGraphic> ReplaceGraphic(std::unique_ptr<TDibGraphic> Value);
    // Hands the bitmap, with what its load left (placeholder, EXIF turn, message), to Target, whose own
    // bitmap is freed; this record gets an empty bitmap. Handed back, the bitmap is the same object.
    void MoveGraphicTo(TImageItem& Target);
    int32_t Rating() const { return FRating; }
    void SetRating(int32_t Value) { FRating = Value; }
    bool IsMainVersion() const { return FIsMainVersion; }
    void SetIsMainVersion(bool Value) { FIsMainVersion = Value; }
    bool IsVersion() const { return FIsVersion; }
    void SetIsVersion(bool Value) { FIsVersion = Value; }
    bool IsPropped() const { return FCataloged; }
    void SetIsPropped(bool Value) { FCataloged = Value; }
    TImageCollection* Versions = nullptr;  // attached by the browser's version tools; not owned

    QString ImageFileSize() const;  // FileSize as size text
    QString ImageDimensions();
    QString ExifValue(const QString& TagName);
    TImageCollection* ImageCollection() const;
    TImageModel* ImageModel() const;
    int ThumbWidth() const;  // the model's thumbnail size; 120 outside an image model
    // Whether the file's medium is present: always for no file name or a fixed medium; else the volume must
    // answer with the stored label (ignoring case) and, when MediumSerial is not 0, the stored serial.
    bool MediumLoaded();

    bool HasThumb() const { return !ThumbStream.isEmpty(); }
    void ClearThumb() { ThumbStream.clear(); }
    // Decodes the thumbnail into Bitmap; with no thumbnail or bytes that do not decode, Bitmap stays as it was.
    void EnumThumbnail(TDibGraphic* Bitmap) const;
    // Sets Expired when the thumbnail is missing, the size is 0 or the file's stamp changed; never clears it.
    void CheckExpired();
    // Whether a reader should rebuild the thumbnail and file facts (ThumbMustBeRenewed over ThumbFacts).
    bool MustUpdateThumb();
    // The record's facts for that rule (asks the medium and the collection).
    TThumbFacts ThumbFacts();
    // Same medium (type, name with case, serial) and the same file name ignoring case.
    bool IsSameFileAs(const TImageItem* Other) const;

    // The browser's info tip as markup (cached in HintText while the medium is fixed), and its one-line form
    // for the status bar. The texts inserted into the markup are escaped.
    QString GetHintText();
    const QString& HintText() const { return SeldomOrEmpty().HintText; }
    void SetHintText(const QString& Value);
    QString StatusBarHintText();

    // ---- Copies ----
    // Under ImageCritical with the copy bracket (ModelSaving and ModelLoading on this thread): the object
    // model's assign; then, for an image record, a copy of its thumbnail. The bitmap is not copied.
    void Assign(TPersistent* Source) override;
    // The object model's base assign in the same bracket; no thumbnail.
    void BaseAssign(TPersistent* Source, bool AssignClasses) override;
    // "ThumbData" (always written) and "MiniThumbData" (written empty; its bytes are skipped on reading).
    void DefineProperties(TFiler& Filer) override;
    void DefineProps() override {}

    // ---- The record's operations on its file, in their order ----
    virtual void LoadImageFile(uint8_t QuickRead, uint8_t FastLoad, bool ApplyRotation);
    virtual void StoreThumbFromGraphic(TDibGraphic* Source, TResizeSettings* Settings, QIODevice* Target,
                                       bool Square, bool Orient);
    virtual void Load(uint8_t QuickRead, uint8_t FastLoad);
    // Empties the bitmap (under ImageCritical).
    virtual void Unload();
    virtual bool SaveBase(const QString& SourceFileName, const QString& ICCProfileFile, int JpegQuality,
                          int64_t MaxFileSize, bool KeepExif, bool KeepIPTC, bool NotifyShell,
                          TTiffCompression Compression);
    virtual bool Save(int JpegQuality, int64_t MaxFileSize, const QString& ICCProfileFile, bool KeepExif,
                      bool KeepIPTC, bool NotifyShell, TTiffCompression Compression);
    virtual bool ConvertTo(const QString& TargetFileName, bool UnloadAfterwards, const QString& ICCProfileFile,
                           int JpegQuality, int64_t MaxFileSize, bool KeepExif, bool KeepIPTC,
                           TTiffCompression Compression);
    virtual bool DefineImage(const QString& ImageFileName, bool MakeThumb, int ThumbSize, bool UseEmbedded,
                             bool Ignored, bool Orient);
    // Scripts: __ReaderDefineImage.
    virtual bool ReaderDefineImage(const QString& ImageFileName, bool MakeThumb, int ThumbSize, uint8_t QuickRead,
                                   uint8_t FastLoad, bool Orient, bool UseOffline);
    virtual void StoreImage(const QString& TargetFileName);
    virtual QString StoreThumb(const QString& Prefix, TFrameDesign* Design, QString& Dimensions,
                               TResizeSettings* Settings, THTMLResource* Background, bool Square, bool Unique,
                               bool Orient, TColor BackgroundColor, TDibGraphic* Badge);
    virtual QString StoreSmallImage(const QString& Folder, TFrameDesign* Design, QString& Dimensions,
                                    TResizeSettings* Settings, THTMLResource* Overlay, int OverlayX, int OverlayY,
                                    int OverlayPlacement, bool Ignored, bool KeepMetadata, bool AutoRotate,
                                    TColor BackgroundColor, TImageCaptions* Captions, TICSSettings* ColorSettings,
                                    TEffectObjects* Effects, TStrings* BatchResults, TOptions* Options,
                                    bool Sharpen);
    virtual bool CreateThumb(TResizeSettings* Settings, bool Orient, bool UseEmbedded, bool Ignored,
                             bool RebuildExifThumb);
    virtual bool CreateSmall(QIODevice* Target, TResizeSettings* Settings, bool Orient, bool UseEmbedded,
                             bool Ignored, bool RebuildExifThumb);
    virtual void DeleteFromDisk(bool ToRecycleBin);

    // ---- The file and its side files (PhantomExtentions) ----
    // Side files are found with their extension in any letter case and keep their spelling; a side file
    // already at the target is replaced by the move or copy itself. Every operation answers false and
    // touches nothing when the medium is absent; only the image file's outcome is reported.
    // MediumType from the volume (or the path), and for a swapable medium its label and serial.
    void UpdateFileInfoBase();
    // The medium, FileSize and FileStamp; unless KeepMetadata, the photo date and EXIF dimensions again.
    void UpdateFileInfo(bool KeepMetadata);
    // FileName is not changed by these; the caller sets it.
    bool MoveFile(const QString& TargetFileName, bool Silent);
    // Through the shell the questions are asked unless Silent; otherwise an existing target is replaced.
    bool CopyFile(const QString& TargetFileName, bool Silent, bool ThroughShell);
    // Names compare exactly: a.jpg to A.JPG renames. A name without folder stays in the image's folder.
    bool RenameFile(const QString& NewFileName);
    // Remark reads "InDel" while it runs and is empty afterwards.
    bool DeleteFile(bool Confirm, bool ToRecycleBin);
    // Read-only: no write bit for anyone; writable: the owner may write. Image and side files.
    bool FileReadOnly(bool ReadOnly);
    // Writes the picture (a copy of Graphic, or the file read afresh), cropped to Width : Height when Crop
    // (turned for portrait pictures) and resized to Width x Height (keeping its ratio inside that box when
    // KeepRatio), as a bitmap to WallpaperFileName() and hands it to the desktop; true when the desktop took it.
    bool SetAsWindowsWallpaper(int Width, int Height, bool KeepRatio, bool Crop);
    // The existing side files of FileName, with their spelling on disk, in PhantomExtentions' order.
    static QStringList SideFilesOf(const QString& FileName);

    // ---- The sound comment: a WAV side file (uWallSched_ImageFiles.cpp) ----
    // Each answers false or nothing when the medium is absent. The sound file is the image's ".WAV" side
    // file in any letter case, else the name with ".WAV".
    QString SoundFileName() const;
    // Stores the stream's whole content (from its start) as the sound file, through a temporary file and a
    // rename, so that a failed store keeps the comment that was there. Nothing without a stream, for an
    // empty one or when the image file does not exist. EmbedsWav becomes true, also when writing fails (the
    // error then passes on).
    void AddWavToFile(QIODevice* Stream);
    // Appends the sound file's content to Stream at its position; true when Stream then holds any bytes.
    // False without a stream or sound file.
    bool ExtractWav(QIODevice* Stream);
    // Writes the comment (nothing without one: an empty file) to FileName, atomically; errors pass on.
    void StoreWavToFile(const QString& TargetFileName);
    bool HasWave();
    // Deletes the sound file (not to the trash). EmbedsWav stays as it is.
    void RemoveWav();
    // Plays the comment through the installed sound player and returns when it has finished; at once, logged,
    // without a player or a comment.
    void PlayEmbeddedWav();

    // ---- Loading, saving and conversion (uWallSched_LoadSave.cpp) ----
    // FileName's extension, ignoring case: ".jpg", ".jpeg", ".jpe", ".thm"; ".nef"; ".crw" and ".thm"; a RAW
    // extension, or a ".tif"/".tiff" whose EXIF "Model" is "Canon EOS-1DS" (IsTif is then false); a format
    // that can be written.
    bool IsJpeg() const;
    bool IsTif();
    bool IsNef() const;
    bool IsCrw() const;
    bool IsRaw();
    bool IsSaveable() const;
    // Replaces Graphic by an empty graphic of the class registered for the file's extension (a plain
    // TDibGraphic when none is).
    void NewGraphic(const QString& GraphicFileName);
    // For a RAW file: a new graphic of its class holding the preview the file carries, without developing
    // it. False when the file is no RAW file or has no preview (Graphic is then empty).
    bool LoadRawPreview();
    // Loads the file into Graphic with up to Attempts tries; never raises (out of memory aside). False with
    // a 100 x 100 red-cross picture saying why ("not exist", "invalid size", an error) when the file is
    // missing, unreadable or of no size; Message, when given, receives the reason (the last error).
    static bool LoadGraphic(TGraphic* Graphic, const QString& GraphicFileName, int Attempts, QString* Message = nullptr);
    // The graphic's resolution from the record (its own, or the EXIF resolution of a 96-dpi picture).
    void RetrieveResolution();
    // Writes Graphic to Target in the format of Target's extension, carrying Source's EXIF and IPTC (with
    // XMP) when kept; one atomic write per try, Attempts + 1 tries. Raises when the format cannot be
    // written or every try failed.
    bool SaveGraphic(TDibGraphic* Graphic, const QString& SourceFileName, const QString& TargetFileName, bool KeepExif,
                     bool KeepIPTC, int JpegQuality, int64_t MaxFileSize, int Attempts, bool NotifyShell,
                     TTiffCompression Compression);
    // Whether Graphic is the red-cross picture of a failed load (never saved), and why the load failed.
    bool IsLoadPlaceholder() const;
    // The clockwise turn (degrees) by which Graphic, the record's picture, was turned upright from its
    // file's EXIF orientation; 0 when it shows the pixels as the file stores them.
    int ExifTurnOf(const TDibGraphic* Graphic) const;
    const QString& LoadMessage() const { return SeldomOrEmpty().LoadState.Message; }
    // What the last save could not carry (metadata left out, a size budget not met), or the side files the last
    // CopyFile left behind; the batch run logs it.
    const QStringList& SaveWarnings() const { return SeldomOrEmpty().SaveWarnings; }

    // ---- EXIF access (uWallSched_Exif.cpp) ----
    // Questions answer their empty value (false, empty text) when the metadata cannot be read; the writes
    // answer false when nothing was written. Each opens and frees its own document.
    // A new document for ExifFileName, read with read errors swallowed; DataSizeLimit: the largest value
    // read into memory (5120 for values, 10240 with the thumbnail, -1 everything, before a write).
    // Quick reads only the main and EXIF directories of the file's TIFF structure.
    void InitExif(TOwnedPtr<TTif>& Tif, int DataSizeLimit, bool Quick = false);
    static void DeInitExif(TOwnedPtr<TTif>& Tif);
    // The image file; its camera side file "<name>.THM" (any letter case) when present; the offline copy
    // while the medium is absent.
    QString ExifFileName();
    // The file the metadata is read from: MetadataSource's (or its camera side file) when set, else ExifFileName.
    QString MetadataFileName();
    // The camera side file "<name>.THM" of FileName in any letter case, or empty.
    static QString ThmFileOf(const QString& FileName);
    bool CanUpdateExif();
    bool HasExif();
    // The IPTC directory or tag of the EXIF file (limit 5120), of an image that can take metadata.
    bool HasIPTC();
    bool HasExifThumb();
    QString ExifValueTyped(const QString& TagName, TTifIFDTypes Kinds);
    QString ShortExif();
    // Fills both lists (the tag dump, the long summary) and Thumb from one reading of the metadata; false
    // without both lists or metadata. HasExifBlock, when given, tells whether that reading held an EXIF block
    // (as HasExif, without reading the file again).
    bool EnumExif(TStrings* ExifList, TStrings* Text, TDibGraphic* Thumb, bool* HasExifBlock = nullptr);
    bool EnumExifThumb(TDibGraphic* Graphic);
    void UpdateExifThumbFromGraphic(TDibGraphic* Graphic);
    void UpdateExifThumb(bool FromImage);
    void UpdateExifRotationOrientation(bool Relative, bool RotateThumbs, double Angle);
    void AutoRotateOnExif(bool WriteBack, int SaveQuality, bool KeepUnloaded, bool Inverted);
    void AutoRotateOnTifExif(TTif* Tif, bool WriteBack, int SaveQuality, bool KeepUnloaded, bool Inverted);
    bool WriteExifComment(const QString& Text);
    bool WriteExifDateTime(TDateTime Value);
    // Removes the EXIF data of any shape (RemoveExif), the camera's data in the XMP packet (at any depth; a
    // packet that cannot be read whole goes whole) and, when some went, the IPTC data, and writes the file
    // back compactly; a PNG loses its EXIF and XMP chunks, every other chunk kept byte for byte. True when
    // something was removed.
    bool RemoveExifAndIPTC();
    // The same; Failure says why, when the file still holds EXIF data or camera XMP that could not be
    // removed (a file that cannot be written, a damaged PNG, a format that is not written), and is empty
    // otherwise. Notes gets what the removal took beyond what was asked (an XMP packet dropped whole).
    bool RemoveExifAndIPTCChecked(QString& Failure, QStringList* Notes = nullptr);

    // ---- IPTC and XMP fields (uWallSched_Meta.cpp) ----
    // The record's fields are mapped to IPTC datasets by ImageIPTCMapping and to XMP properties by
    // ImageXMPMapping; a field is read as text through the property engine (a string list as its lines)
    // and set from text. Reading operations answer empty values on any failure; the writes log and
    // swallow their errors and answer whether they wrote the file.
    // The value of the IPTC dataset of that name in the EXIF file (also in Value); empty when absent.
    QString IPTCValue(const QString& Name, QString& Value);
    QString IPTCValue(const QString& Name);
    // Sets one dataset in the EXIF file (an image that can take metadata, on a present medium, in a file
    // that exists and is writable); true when written.
    bool AddIPTCValue(const QString& Name, const QString& Value);
    // Removes the dataset (all its values) from the EXIF file.
    void RemoveIPTCValue(const QString& Name);
    // The mapped fields (and the program) into the EXIF file's IPTC; true when written.
    bool WriteIPTC();
    // The mapped fields from the EXIF file's IPTC (with OnlyEmpty, only fields whose text is empty);
    // whether the datasets were read.
    bool ReadFromIPTC(bool OnlyEmpty);
    // The program's title and version, then every mapped field's text (with OnlyFilled, the non-empty
    // ones) into the list.
    void MapToIPTC(TIPTCTags* Tags, bool OnlyFilled);
    // Every mapped field that the list has a dataset for (with OnlyEmpty, only fields whose text is
    // empty); for a field mapped several times the later mapping wins.
    void MapFromIPTC(TIPTCTags* Tags, bool OnlyEmpty);
    // Where the record's XMP is read and written: with the medium absent the offline copy's ".xmp"; an
    // existing ".xmp" side file (in any letter case); else the EXIF file when it can take metadata, or the
    // side file's name to be made. An EXIF file that is missing or read-only gives way to the side file when
    // that exists and is writable, else to the offline copy's ".xmp"; so does a read-only side file.
    QString XMPFileName();
    // Whether the XMP file (or the EXIF file, for a side file) holds a packet; false with the medium absent.
    bool HasXMP();
    // The text of the first property of that qualified name anywhere in the packet (IPTC imported when
    // the image can take metadata); also in Value.
    QString XMPValue(const QString& Name, QString& Value);
    QString XMPValue(const QString& Name);
    // Reads the record's packet into Packet as XMPValue does (IPTC imported when the image can take
    // metadata); false, logged, when it cannot be read.
    bool LoadXMPPacket(TXMP& Packet);
    // The mapped fields into the packet of XMPFileName (a packet that cannot be read is not replaced),
    // saved there; the image synchronised when it can take metadata. True when written.
    bool WriteXMP();
    // The mapped fields from the packet (with OnlyEmpty, only fields whose text is empty).
    void ReadFromXMP(bool OnlyEmpty);
    // The mapped fields into / from a packet; nothing when Packet is no TXMP.
    void MapToXMP(TPersistent* Packet, bool OnlyFilled);
    void MapFromXMP(TPersistent* Packet, bool OnlyEmpty);
    // Sets every field mapped to the property Name (ignoring case) within NameSpace (every namespace when
    // empty) from Value; with OnlyEmpty, only fields whose text is empty.
    void MapFromXMPValue(const QString& NameSpace, const QString& Name, const QString& Value, bool OnlyEmpty);
    // The side file "<name>.<Extension>" of FileName in any letter case (an existing file other than
    // FileName itself), or empty; extensions of up to 8 letters.
    static QString SideFileOf(const QString& FileName, const QString& Extension);

    // ---- Macro values (uWallSched_Macros.cpp) ----
    // Mask with the record's macros expanded: the running number NumberOffset + the record's position,
    // padded to NumberLength digits (0: the digits of the collection's image count, or outside a collection
    // of the position); "%user:" answers remembered in UserValues ("name:value" lines, asked once each);
    // "%code" blocks see ScriptObjects and the record as "ImageItem". The metadata is read once per call.
    // AsFileName makes every value but "%FilePath", user answers and script results one file-name part.
    // Errors of the passes and scripts reach the caller. No trailing CR LF.
    QString ParseMask(const QString& Mask, TOptions* Options, int NumberOffset, int NumberLength,
                      TStrings* UserValues, TCustomScriptObjects* ScriptObjects, bool AsFileName = false);

    // ---- Thumbnail file names (uWallSched_Thumbs.cpp) ----
    // The catalogue's offline copy: CatalogDir/Thumbs/<first CatalogThumbStorageLevel of GUID>/<GUID>.thm.
    QString OfflineThumbFileName() const;
    // Prefix + the file's name (+ ".jpg" unless it ends so), made unique when asked, the name part cleaned.
    QString _BuildThumbFileName(const QString& Prefix, bool Unique) const;
    QString _BuildImageFileName(const QString& Prefix) const;

private:
    // EnumExifThumb's work; Loaded, when given, is a document of this record already read without a size limit,
    // taken instead of reading the file again.
    bool ExifThumbInto(TDibGraphic* Graphic, const TTif* Loaded);
    // The record's list when it is a list of image records.
    TXOMClass* ImageList() const;
    // For a read-only published property.
    int32_t GetRatingProp() const { return FRating; }
    bool GetCatalogedProp() const { return FCataloged; }

    TSchedule* MakeSchedule() const;
    TStringList* MakeImageDescription() const;
    mutable std::atomic<TSchedule*> FSchedule{nullptr};
    TDateTime FMadeOn;  // the schedules' "today" when the record was made
    mutable std::atomic<TStringList*> FImageDescription{nullptr};
    TRecordGraphic FGraphic;
    QString FImageName;
    bool FHotItem = false;
    TDateTime FPhotoDate = -1.0;
    TMediumType FMediumType = mtFixed;
    QString FMediumName;
    int32_t FMediumSerial = 0;
    bool FIsMainVersion = false;
    bool FIsVersion = false;
    int32_t FRating = -1;
    bool FCataloged = false;
    // What the last load into Graphic left (uWallSched_LoadSave.cpp).
    struct TLoadState {
        const TDibGraphic* Graphic = nullptr;  // the graphic the load filled
        bool Placeholder = false;              // it holds the red cross
        bool DataIncomplete = false;           // a JPEG whose data ended early
        QString LoadedFrom;
        QString Message;
        int ExifTurn = 0;                      // turned upright by the EXIF orientation (degrees)
    };
    // What only records that were loaded, saved or shown with a tip hold, made on first use: a collection
    // of a whole catalogue holds its records without it.
    struct TSeldomState {
        TLoadState LoadState;
        // While SaveBase runs: the ICC profile file whose colour space (and profile) go with the metadata.
        QString SaveProfile;
        QStringList SaveWarnings;
        QString HintText;  // the info tip's markup, while the medium is fixed
    };
    TSeldomState& Seldom();
    // The record's state, or an empty one shared by all records without it.
    const TSeldomState& SeldomOrEmpty() const;
    // Each empties its part of the state when the record has one, and makes none.
    void ForgetLoadState();
    void ForgetHintText();
    void ForgetSaveWarnings();
    // Notes that the record's picture was turned upright by Angle degrees.
    void MarkExifTurn(int Angle);
    mutable std::atomic<TSeldomState*> FSeldom{nullptr};
};

// Whether two names lead to the same file (links followed; names of missing files compared absolute).
bool SameFile(const QString& A, const QString& B);
// Under ImageCritical: empties a platform bitmap (nil is accepted; errors are ignored).
void ReleaseBitmap(TBitmap* Bitmap);
// Under ImageCritical: Bitmap becomes a white Width x Height picture with Text centred at the top and both
// diagonals in red, 3 pixels wide: the picture of an image that could not be loaded.
void CrossImage(TBitmap* Bitmap, int Width, int Height, const QString& Text);

}  // namespace brs
