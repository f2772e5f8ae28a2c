// The JPEG format class of the image library: reads baseline and progressive JPEG files (grey, RGB,
// YCbCr, Adobe CMYK and YCCK) into a TDibGraphic and writes grey and true-colour bitmaps as JPEG with
// quality, progression, optimised Huffman tables and the bitmap's resolution. Keeps no JPEG markers.
#pragma once

#include "imaging/core/EnDiGrph.h"
#include "imaging/transforms/EnTransf.h"

#include <functional>
#include <memory>

namespace brs {

// This class's own failures; failures inside the codec arrive as EJpegCodecError with the codec's text.
class EJpegError : public EImageFormatError { using EImageFormatError::EImageFormatError; };

class TJpegGraphic : public TDibGraphic {
    BRS_CLASS(TJpegGraphic, TDibGraphic)
public:
    TJpegGraphic();

    // Save options; loading neither reads nor changes them.
    int SaveQuality() const { return FSaveQuality; }
    void SetSaveQuality(int Value) { FSaveQuality = uint8_t(std::clamp(Value, 1, 100)); }
    bool SaveProgressive() const { return FSaveProgressive; }
    void SetSaveProgressive(bool Value) { FSaveProgressive = Value; }
    bool OptimizedHuffmanCodes() const { return FOptimizedHuffmanCodes; }
    void SetOptimizedHuffmanCodes(bool Value) { FOptimizedHuffmanCodes = Value; }

    // Load option for thumbnails: above 0, a load decodes at the smallest of the codec's DCT scales 1/8,
    // 1/4, 1/2 whose longer side still covers this many pixels, else in full (0: always in full). The
    // option stays set for later loads; FileWidth and FileHeight give the size the file itself holds.
    int LoadScaleBox() const { return FLoadScaleBox; }
    void SetLoadScaleBox(int Value) { FLoadScaleBox = std::max(0, Value); }
    // The denominator of the scale for a picture whose longer side is LongerSide (1, 2, 4 or 8).
    static int ScaleDenominatorFor(int LongerSide, int Box);
    // After a load: the picture's size in the file (the bitmap is smaller after a scaled load).
    int FileWidth() const { return FFileWidth; }
    int FileHeight() const { return FFileHeight; }

    // Load option: a resize made while the file is decoded, so that the whole picture is never held. Given
    // the file's size, the plan sets up the resize and returns true, or returns false to load in full.
    // Grey files, scaled loads (LoadScaleBox), resizes that need the whole picture (see
    // TResizeTransform::ResizesFromRows), streams that cannot seek, and files that the codec fails or warns
    // on or whose data ends early are loaded in full as without the option: the same bitmap and the same
    // errors. The option stays set for later loads.
    using TLoadResizePlan = std::function<bool(int Width, int Height, TResizeTransform& Resize)>;
    void SetLoadResize(TLoadResizePlan Plan)
    {
        FLoadResizeReduced = Plan && Plan.target<TReducedPlan>() != nullptr;
        FLoadResize = std::move(Plan);
    }
    // A plan that lets the resized load decode at the codec's DCT scale 1/2 or 1/4, the smaller whose
    // sides are still at least twice the resize's target, and resize that smaller picture: the result close
    // to the full decode's, not the same bytes. The plan passes through std::function copies (an image
    // record's load resize) as it is.
    struct TReducedPlan {
        TLoadResizePlan Plan;
        bool operator()(int Width, int Height, TResizeTransform& Resize) const { return Plan(Width, Height, Resize); }
    };
    bool LoadResizeReduced() const { return FLoadResizeReduced; }
    // The denominator (1, 2 or 4) a reduced load resize of a Width x Height file to TargetWidth x
    // TargetHeight decodes at.
    static int ReducedDenominatorFor(int Width, int Height, int TargetWidth, int TargetHeight);
    // After a load: the resize the plan set up was made (the bitmap is TargetWidth x TargetHeight of a
    // FileWidth x FileHeight picture), or nullptr for a load in full.
    const TResizeTransform* LoadedResize() const { return FLoadedResize.get(); }

    // Decodes the JPEG at the stream's position into the bitmap. ImageToLoad is ignored.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // Encodes the bitmap (ifGray256 or ifTrueColor) as a complete JPEG file at the stream's position.
    void SaveToStream(QIODevice& Stream) override;
    // Whether the stream starts with a JFIF APP0 segment (the position is kept).
    bool IsValidStream(QIODevice& Stream) override;

    // After a load: the data ended before the end of the image (a truncated file), so the rows after
    // that point are not the file's picture. Callers that would write over the source can refuse.
    bool DataIncomplete() const { return FDataIncomplete; }
    // After a load: the codec's count of corrupt-data warnings.
    long LoadWarnings() const { return FLoadWarnings; }

private:
    // The resized load; false when the file is loaded in full instead.
    bool LoadResizedFromStream(QIODevice& Stream);
    uint8_t FSaveQuality = 80;
    bool FSaveProgressive = false;
    bool FOptimizedHuffmanCodes = false;
    bool FDataIncomplete = false;
    long FLoadWarnings = 0;
    int FLoadScaleBox = 0;
    int FFileWidth = 0;
    int FFileHeight = 0;
    TLoadResizePlan FLoadResize;
    bool FLoadResizeReduced = false;
    std::shared_ptr<TResizeTransform> FLoadedResize;
};

// Resolution in dots per inch from JFIF density fields: unit 1 as is, unit 2 (per centimetre) x 2.54
// rounded halves to even, any other unit 0 (the default resolution then applies).
uint16_t JpegDensityToDpi(int Unit, int Density);

}  // namespace brs
