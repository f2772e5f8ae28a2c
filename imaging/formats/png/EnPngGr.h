// The PNG format class: reads PNG files through libpng into the bitmap's formats (alpha and tRNS
// transparency composited onto a background colour, a file's gamma converted to the screen's, 16-bit
// samples stripped, Adam7 handled) and writes them with gamma, resolution, optional background and transparency
// chunks, the chosen zlib level and optional interlacing.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <QBitArray>

#include <atomic>

namespace brs {

// Errors of the PNG format class: libpng's message, or one of the class's fixed texts.
class EPNGError : public EImageFormatError { using EImageFormatError::EImageFormatError; };

// zlib level when saving: 1, 5 or 9.
BRS_ENUM(TPngCompressionLevel, pcLow, pcMedium, pcHigh)

// Set (by scripts), a load or save keeps no warnings: Warnings() stays empty. The image library shows no
// window, so warnings are collected rather than shown.
extern std::atomic<bool> IgnorePNGWarnings;

class TPngGraphic : public TDibGraphic {
    BRS_CLASS(TPngGraphic, TDibGraphic)
public:
    TPngGraphic();

    // From another TPngGraphic its PNG options first, then the image as TDibGraphic copies it.
    void Assign(TPersistent* Source) override;

    // An ICC profile written as an iCCP chunk when it suits the picture (an RGB profile for colour, a grey
    // one for grey pictures; anything else is left out with a warning). Not read from files.
    const QByteArray& IccProfile() const { return FIccProfile; }
    void SetIccProfile(const QByteArray& Value) { FIccProfile = Value; }

    // File gamma, written as gAMA; set by loading to the gamma the samples have once read (a file's own gAMA
    // is converted to the sRGB gamma 0.45455, a file without one keeps 0.5).
    double ImageGamma() const { return FImageGamma; }
    void SetImageGamma(double Value) { FImageGamma = Value; }
    // What alpha and tRNS transparency are composited onto when loading; written as bKGD when
    // SaveWithBackground; replaced by the file's bKGD colour on load.
    TRgb BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(TRgb Value) { FBackgroundColor = Value; }
    // The colour written as transparent in a tRNS chunk when SaveTransparent (this class's own option;
    // it hides the drawing transparency colour of TDibGraphic, as the property of the same name does).
    // A palette file's transparent entry is kept by its index: compositing has painted that entry in the
    // background colour, so the colour alone would point at another entry. Setting the colour drops it.
    // A grey or RGB file's transparent pixels (those of its tRNS colour) are kept as they were found, and
    // marked transparent again by a save while each of them still holds the colour loading gave it and the
    // picture has its size and format. Setting the colour drops them, and so does assigning another kind of
    // graphic.
    TRgb TransparentColor() const { return FTransparentColor; }
    void SetTransparentColor(TRgb Value)
    {
        FTransparentColor = Value;
        FTransparentIndex = -1;
        FKeyMask = {};
    }
    // Composite a file with a bKGD chunk onto BackgroundColor as it was before the load.
    bool OverwriteFileBackground() const { return FOverwriteFileBackground; }
    void SetOverwriteFileBackground(bool Value) { FOverwriteFileBackground = Value; }
    TPngCompressionLevel CompressionLevel() const { return FCompressionLevel; }
    void SetCompressionLevel(TPngCompressionLevel Value) { FCompressionLevel = Value; }
    bool SaveProgressive() const { return FSaveProgressive; }
    void SetSaveProgressive(bool Value) { FSaveProgressive = Value; }
    bool SaveWithBackground() const { return FSaveWithBackground; }
    void SetSaveWithBackground(bool Value) { FSaveWithBackground = Value; }
    bool SaveTransparent() const { return FSaveTransparent; }
    void SetSaveTransparent(bool Value) { FSaveTransparent = Value; }

    // The rendering intent of the last file loaded with an sRGB chunk; -1 when it had none.
    int SrgbIntent() const { return FSrgbIntent; }
    // The warnings of the last load or save: libpng's and the profile's (never shown); none while
    // IgnorePNGWarnings is set.
    const QStringList& Warnings() const { return FWarnings; }

    // Decodes the PNG at the stream's position (ImageToLoad is ignored). Failures raise EPNGError with
    // libpng's text or one of the fixed texts (LoadFromStream then puts the graphic back as it was).
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    void SaveToStream(QIODevice& Stream) override;
    // The 8-byte PNG signature at the stream's position (kept).
    bool IsValidStream(QIODevice& Stream) override;

private:
    // Property access to the colours as 32-bit RGB values (red in bits 16-23).
    int32_t BackgroundColorValue() const { return int32_t(FBackgroundColor.AsInteger()); }
    void SetBackgroundColorValue(int32_t v) { FBackgroundColor = TRgb::FromInteger(uint32_t(v) & 0xFFFFFF); }
    int32_t TransparentColorValue() const { return int32_t(FTransparentColor.AsInteger()); }
    void SetTransparentColorValue(int32_t v) { SetTransparentColor(TRgb::FromInteger(uint32_t(v) & 0xFFFFFF)); }
    // The palette index written as transparent: the loaded file's own while its entry still holds the
    // colour compositing gave it, else the entry nearest TransparentColor.
    int TransparentIndex();
    // Whether the transparent pixels of the loaded file still hold the colour loading gave them, in a
    // picture of the size and format it had.
    bool KeyMaskHolds();

    // The pixels a colour-key file made transparent (one bit a pixel, row by row) and the colour loading
    // gave them; no bits when the file had none.
    struct TKeyMask {
        QBitArray Bits;
        int Width = 0, Height = 0;
        TImageFormat Format = ifTrueColor;
        TRgb Fill = CBlackRgb;
    };

    QByteArray FIccProfile;
    double FImageGamma = 0.5;
    TRgb FBackgroundColor = CBlackRgb;
    TRgb FTransparentColor = CBlackRgb;
    // The transparent palette index of the loaded file (-1: none) and the colour its entry held after loading.
    int FTransparentIndex = -1;
    TRgb FTransparentIndexColor = CBlackRgb;
    TKeyMask FKeyMask;
    bool FOverwriteFileBackground = false;
    TPngCompressionLevel FCompressionLevel = pcMedium;
    bool FSaveProgressive = true;
    bool FSaveWithBackground = false;
    bool FSaveTransparent = false;
    int FSrgbIntent = -1;
    QStringList FWarnings;
};

}  // namespace brs
