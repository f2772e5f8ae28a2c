// The layered-image readers: TGraphicExGraphic, a platform bitmap that reads an image file through a colour
// manager, with its two readers TPSDGraphic (the merged image of a Photoshop file) and TPSPGraphic (the
// first raster layer of a Paint Shop Pro file), and TFileFormatList, which registers them and the platform's
// own picture classes with the picture class's format list at start-up.
//
// Loading follows the format contract of Graphics.h: a damaged or unsupported file raises EImageFormatError
// (its message says what was wrong), counts and lengths read from the file are checked against the bytes
// present and ImageReadLimits() before memory is taken, and a failed load leaves the bitmap as it was.
#pragma once

#include "GraphicColor.h"
#include "imaging/formats/jpeg/jpegex.h"

#include <memory>
#include <vector>

namespace brs {

// Compression of an image's pixel data; 4 to 8 are kept free for kinds no reader here produces.
enum TImagePacking : uint8_t { pkUnknown = 0, pkNone = 1, pkRunLength = 2, pkPackBits = 3, pkLZ77 = 9, pkJPEG = 10 };

BRS_ENUM(TImagePropertyFlag, ipBigEndian, ipMinIsWhite)
using TImagePropertyFlags = TSet<TImagePropertyFlag>;

// What a reader learns from a file's header.
struct TImageProperties {
    uint32_t FormatVersion = 0;  // the format's major version (Paint Shop Pro)
    TImagePropertyFlags Flags;
    uint32_t ImageWidth = 0, ImageHeight = 0;
    TPixelScheme Scheme = scUnknown;
    uint8_t SampleBits = 0;
    uint8_t SampleCount = 0;
    uint8_t PixelBits = 0;  // SampleBits x SampleCount
    TImagePacking Packing = pkUnknown;
    float StoredGamma = 1.0f;
    float DotsPerInchX = 0, DotsPerInchY = 0;
    QString Comment, DocumentName, ImageDescription;  // not filled by these readers
    uint8_t ChannelCount = 0;  // channels stored in the file (Photoshop)
};

// The common base of the readers: a bitmap with a colour manager and the header's properties.
class TGraphicExGraphic : public TBitmap {
    BRS_CLASS(TGraphicExGraphic, TBitmap)
public:
    TGraphicExGraphic();
    ~TGraphicExGraphic() override;

    TColorManager& Converter() { return *FConverter; }
    const TImageProperties& Properties() const { return FProperties; }
    // The stream position where the last load started.
    int64_t StartPosition() const { return FStartPosition; }
    // The band of rows the last progress event reported as done.
    const QRect& ProgressBand() const { return FProgressBand; }

    // Opens the file (others may read it) and answers CanLoadStream; false when it cannot be opened.
    virtual bool CanLoadFile(const QString& FileName);
    // Whether the stream holds this reader's format; the position is kept. False here.
    virtual bool CanLoadStream(QIODevice& Stream) { return false; }
    // Clears Properties (StoredGamma 1.0) and answers false here; the readers read their header.
    virtual bool ReadProperties(QIODevice& Stream, int ImageIndex);
    // From another TGraphicExGraphic its properties first, then the bitmap.
    void Assign(TPersistent* Source) override;
    // Reads the image at the stream's position: EImageFormatError "Cannot load image. Invalid or
    // unexpected %s image format." when the header is not the reader's; the bitmap stays as it was when
    // loading fails. Non-seekable streams are read into memory first.
    void LoadFromStream(QIODevice& Stream) override;
    // Neither reader writes files: EInvalidGraphic.
    void SaveToStream(QIODevice& Stream) override;

    // Stage events ("Preparing...", "Loading data...", "Transfering...") with percent 0; a running event
    // per row transferred with its percentage and the band of that row.
    TProgressEvent OnProgress;

protected:
    // The reader's name in messages ("PSD or PDD", "PSP").
    virtual QString FormatName() const = 0;
    // Reads the image after ReadProperties succeeded, the stream back at StartPosition.
    virtual void ReadImage(QIODevice& Stream) = 0;

    void StageStarting(const QString& Message);
    void StageEnding();
    // Row (0-based) of Height done.
    void RowDone(int Row, int Height);
    // The colour manager's target pixel format and the image's size; the read limits are checked first.
    void PrepareBitmap(uint32_t Width, uint32_t Height);
    // Before PrepareBitmap: fails as PrepareBitmap does for a size over the limits, and when Present bytes
    // cannot hold Claimed bytes of samples at the coding's best ratio (the most bytes one byte unpacks to);
    // claims of at most CSmallClaim bytes are left to the reader's own, more precise checks.
    static constexpr int64_t CSmallClaim = int64_t(1) << 20;
    static void CheckClaimedData(uint32_t Width, uint32_t Height, int64_t Claimed, int64_t Present, int64_t Ratio);

    TImageProperties FProperties;
    int64_t FStartPosition = 0;
    QRect FProgressBand;

private:
    void LoadSeekable(QIODevice& Stream);
    std::unique_ptr<TColorManager> FConverter;
    QString FStage;
};

// Adobe Photoshop files ("psd", "pdd"): the merged image, raw or PackBits-coded, of bitmap, gray, indexed,
// RGB, CMYK, multichannel, duotone and Lab files, 1, 8 or 16 bits per sample (16-bit samples reduced to
// 8 bits). Layers are not read.
class TPSDGraphic : public TGraphicExGraphic {
    BRS_CLASS(TPSDGraphic, TGraphicExGraphic)
public:
    TPSDGraphic() = default;
    // More than 26 bytes left, "8BPS" (any case) and version 1.
    bool CanLoadStream(QIODevice& Stream) override;
    bool ReadProperties(QIODevice& Stream, int ImageIndex) override;

protected:
    QString FormatName() const override { return QStringLiteral("PSD or PDD"); }
    void ReadImage(QIODevice& Stream) override;
};

// Paint Shop Pro files (major version 3 and later): the first raster layer, uncompressed, run-length or
// LZ77-coded, of 1, 4, 8 or 24 bits, with the file's palette.
class TPSPGraphic : public TGraphicExGraphic {
    BRS_CLASS(TPSPGraphic, TGraphicExGraphic)
public:
    TPSPGraphic() = default;
    // More than 36 bytes left, "Paint Shop Pro Image File" (any case) and major version 3 or later.
    bool CanLoadStream(QIODevice& Stream) override;
    bool ReadProperties(QIODevice& Stream, int ImageIndex) override;

protected:
    QString FormatName() const override { return QStringLiteral("PSP"); }
    void ReadImage(QIODevice& Stream) override;
};

// Loads the stream with Reader and copies the picture into Target (a 32-bit picture as true colour), with
// Target's progress convention (0, the rows transferred, 100). The format classes read through this.
void LoadThroughReader(TGraphicExGraphic& Reader, QIODevice& Stream, TDibGraphic& Target);

// Extensions and graphic classes registered with the picture class's format list.
class TFileFormatList {
public:
    struct TClassEntry {
        TClass GraphicClass;
        QString Description;
        int Count = 0;  // extensions that use the class
    };
    struct TExtensionEntry {
        QString Extension;  // without the dot
        QString Description;
        uint32_t FormatKinds = 0;  // stored only
        TClassEntry* ClassEntry = nullptr;
    };

    TFileFormatList() = default;
    TFileFormatList(const TFileFormatList&) = delete;
    TFileFormatList& operator=(const TFileFormatList&) = delete;
    // Unregisters every remaining class from the picture formats.
    ~TFileFormatList();

    // Adds (or with Replace moves to GraphicClass) the extension and registers it with the picture class
    // under IndividualDescription, or without one its class's common description. An empty extension does
    // nothing; a registered one without Replace raises EInvalidGraphic "Attempt to register %s twice.".
    void AddFormat(const QString& Extension, const QString& CommonDescription, const QString& IndividualDescription,
                   uint32_t FormatKinds, bool Replace, TClass GraphicClass);
    // Removes one extension (its class entry too when no extension uses it any more), or with an empty
    // extension every extension of GraphicClass and the class; a removed class is unregistered from the
    // picture formats.
    void RemoveFormat(const QString& Extension, TClass GraphicClass);
    // Index by extension (any case) or by class; -1 when absent.
    int FindExtension(const QString& Extension) const;
    int FindGraphicClass(TClass GraphicClass) const;
    const std::vector<std::unique_ptr<TExtensionEntry>>& Extensions() const { return FExtensions; }
    const std::vector<std::unique_ptr<TClassEntry>>& Classes() const { return FClasses; }

private:
    TClassEntry* ClassEntryFor(TClass GraphicClass, const QString& CommonDescription);
    void Release(TClassEntry* Entry);
    std::vector<std::unique_ptr<TClassEntry>> FClasses;
    std::vector<std::unique_ptr<TExtensionEntry>> FExtensions;
};

// The process-wide list: the program's start-up fills it with the platform's picture classes and the two
// readers (see the table in GraphicEx.cpp) and its end removes them; nil outside that span.
TFileFormatList* FileFormatList();
void InitializeFileFormatList();
void FinalizeFileFormatList();
// The start-up and end as one scope (the program holds one in main()).
struct TFileFormatListSetup {
    TFileFormatListSetup() { InitializeFileFormatList(); }
    ~TFileFormatListSetup() { FinalizeFileFormatList(); }
    TFileFormatListSetup(const TFileFormatListSetup&) = delete;
    TFileFormatListSetup& operator=(const TFileFormatListSetup&) = delete;
};

}  // namespace brs
