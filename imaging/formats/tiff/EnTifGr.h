// The TIFF format class: reads one page of a (multi-page) TIFF at a time through libtiff on a stream,
// counts pages, writes a single-page file or appends a page, with the compression, strip size, JPEG
// quality, fill order, nine standard text tags and twenty private text tags (40000 to 40019) it carries.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <array>
#include <memory>

namespace brs {

// Errors of the TIFF format class and its glue. Every message is "ETiffError " followed by a text.
class ETiffError : public EImageFormatError {
public:
    explicit ETiffError(const QString& text) : EImageFormatError(QStringLiteral("ETiffError ") + text) {}
};

// The twenty private text tags 40000 to 40019 ("UserTag1" to "UserTag20").
constexpr int CPrivateTiffTagCount = 20;
constexpr uint32_t CFirstPrivateTiffTag = 40000;

// The library's own libtiff handle and open modes (internal).
class TTiffStream;
enum TTiffOpenMode : int;

// The compression used when writing, and the one found when reading.
BRS_ENUM(TTiffCompression, tcNone, tcPackbits, tcGroup3_1d, tcGroup3_2d, tcGroup4, tcZLib, tcJPEG, tcLZW)

// "None", "Packbits", "CCITT Group 3, 1D", ... "LZW"; empty for any other value.
QString TiffCompressionStr(int Compression);
// Whether an image format can be written with a compression.
bool TiffCompressionAllowed(TImageFormat ImageFormat, TTiffCompression Compression);

// One private text tag.
class TCustomTiffTag : public TPersistent {
    BRS_CLASS(TCustomTiffTag, TPersistent)
public:
    bool LoadEnabled = false;  // read when a page is loaded; otherwise cleared by a load
    bool SaveEnabled = false;  // written with every page saved, also when empty (the annotation only with a text)
    QString Text;
};

// The nine standard text tags a TTiffGraphic carries.
enum TTiffTextTag { ttDocumentName, ttImageDescription, ttScannerMake, ttScannerModel, ttPageName, ttSoftware,
                    ttDateTime, ttArtist, ttHostComputer, ttTextTagCount };
// The TIFF tag number of a standard text tag (269 DocumentName ... 316 HostComputer).
uint32_t TiffTextTagNumber(TTiffTextTag Tag);

class TTiffGraphic : public TDibGraphic {
    BRS_CLASS(TTiffGraphic, TDibGraphic)
public:
    static constexpr int32_t CDefaultRowsPerStrip = 2147483647;
    static constexpr int CJpegRowsPerStrip = 8;

    TTiffGraphic();
    ~TTiffGraphic() override;

    // As TDibGraphic; from another TTiffGraphic also its RowsPerStrip and the texts of its private tags.
    void Assign(TPersistent* Source) override;
    // As TDibGraphic, then Compression tcGroup4 for black-and-white images, tcPackbits for the others.
    void NewImage(int Width, int Height, TImageFormat ImageFormat, const TMaxLogPalette* Palette, uint16_t XDpi,
                  uint16_t YDpi) override;

    TTiffCompression Compression() const { return FCompression; }
    // EVavuvuroError "%s compression not supported with %s images" when the image format does not
    // allow it; the old value stays.
    void SetCompression(TTiffCompression Value);
    int32_t RowsPerStrip() const { return FRowsPerStrip; }
    void SetRowsPerStrip(int32_t Value) { FRowsPerStrip = Value < 1 ? 1 : Value; }
    uint8_t JpegQuality() const { return FJpegQuality; }
    void SetJpegQuality(uint8_t Value) { FJpegQuality = Value; }
    bool FillOrderLSB2MSB() const { return FFillOrderLSB2MSB; }
    void SetFillOrderLSB2MSB(bool Value) { FFillOrderLSB2MSB = Value; }

    // Private tag n (tag 40000 + n) for n from 1 to 19; nil otherwise. Tag 0 is the annotation.
    TCustomTiffTag* CustomTags(int n) const;
    QString AnnotationTag() const { return FCustomTags[0]->Text; }
    void SetAnnotationTag(const QString& Value) { FCustomTags[0]->Text = Value; }
    QString TextTag(TTiffTextTag Tag) const { return FTextTags[Tag]; }
    void SetTextTag(TTiffTextTag Tag, const QString& Value) { FTextTags[Tag] = Value; }
    QString DocumentNameTag() const { return FTextTags[ttDocumentName]; }
    void SetDocumentNameTag(const QString& v) { FTextTags[ttDocumentName] = v; }
    QString ImageDescriptionTag() const { return FTextTags[ttImageDescription]; }
    void SetImageDescriptionTag(const QString& v) { FTextTags[ttImageDescription] = v; }
    QString ScannerMakeTag() const { return FTextTags[ttScannerMake]; }
    void SetScannerMakeTag(const QString& v) { FTextTags[ttScannerMake] = v; }
    QString ScannerModelTag() const { return FTextTags[ttScannerModel]; }
    void SetScannerModelTag(const QString& v) { FTextTags[ttScannerModel] = v; }
    QString PageNameTag() const { return FTextTags[ttPageName]; }
    void SetPageNameTag(const QString& v) { FTextTags[ttPageName] = v; }
    QString SoftwareTag() const { return FTextTags[ttSoftware]; }
    void SetSoftwareTag(const QString& v) { FTextTags[ttSoftware] = v; }
    QString DateTimeTag() const { return FTextTags[ttDateTime]; }
    void SetDateTimeTag(const QString& v) { FTextTags[ttDateTime] = v; }
    QString ArtistTag() const { return FTextTags[ttArtist]; }
    void SetArtistTag(const QString& v) { FTextTags[ttArtist] = v; }
    QString HostComputerTag() const { return FTextTags[ttHostComputer]; }
    void SetHostComputerTag(const QString& v) { FTextTags[ttHostComputer] = v; }

    // libtiff's warnings of the last load or save (never shown).
    const QStringList& Warnings() const { return FWarnings; }

    // The pages of the TIFF at the stream's position. ETiffError "TIFFOpen" when it is not a TIFF.
    int GetImageCount(QIODevice& Stream) override;
    // Reads page ImageToLoad (1-based) of the TIFF at the stream's position. Every failure raises:
    // ETiffError with libtiff's message for what libtiff cannot read, EVavuvuroError for a compression
    // the image format does not allow.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // Writes a single-page TIFF at the stream's position.
    void SaveToStream(QIODevice& Stream) override;
    // Adds the image as a further page of the TIFF that the stream holds from its start (a plain
    // single-page file when the stream is empty).
    void AppendToStream(QIODevice& Stream) override;
    // "II", 42, 0 or "MM", 0, 42 at the stream's position (kept).
    bool IsValidStream(QIODevice& Stream) override;

protected:
    // Also the texts of the private tags, which a load replaces or clears.
    std::function<void()> KeepSettings() override;

private:
    void WritePage(QIODevice& Stream, TTiffOpenMode Mode);
    void WriteTextTags(TTiffStream& tiff) const;
    void ReadTextTags(TTiffStream& tiff);
    void ApplyOrientation(uint16_t Orientation);

    TTiffCompression FCompression = tcNone;
    int32_t FRowsPerStrip = CDefaultRowsPerStrip;
    uint8_t FJpegQuality = 70;
    bool FFillOrderLSB2MSB = false;
    std::array<std::unique_ptr<TCustomTiffTag>, CPrivateTiffTagCount> FCustomTags;
    std::array<QString, ttTextTagCount> FTextTags;
    QStringList FWarnings;
};

}  // namespace brs
