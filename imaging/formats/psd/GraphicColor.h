// The colour manager of the layered-image readers: converts rows of samples from an image file's layout
// (colour scheme, 1 to 16 bits per sample, planar or interleaved, byte order, gamma) into a bitmap row's
// layout, and builds colour tables from raw palette data. A reader describes source and target once per
// image; the row converter is chosen again only after the description changed, never per pixel.
#pragma once

#include "imaging/core/EnDiGrph.h"

#include <QList>
#include <QRgb>
#include <array>
#include <span>

namespace brs {

// The manager's error (a refused description, or rows it cannot convert); the reader's data decided them,
// so it counts among the format errors.
class EColorConversionError : public EImageFormatError { using EImageFormatError::EImageFormatError; };

BRS_ENUM(TPixelScheme, scUnknown, scIndexed, scGray, scGrayAlpha, scRGB, scRGBA, scBGR, scBGRA, scCMY, scCMYK,
         scCIELab, scYCbCr, scPhotoYCC)

// cmAlpha: the scheme has an alpha sample (kept by the manager); cmGamma: the gamma table applies (target);
// cmSwapBytes: 16-bit samples are big-endian (source); cmLabL255: L* is stored 0-255, not 0-100;
// cmLabOffsetAB: a* and b* are stored with an offset of 128, not as signed bytes.
BRS_ENUM(TColorManagerOption, cmAlpha, cmGamma, cmSwapBytes, cmLabL255, cmLabOffsetAB)
using TColorManagerOptions = TSet<TColorManagerOption>;

BRS_ENUM(TRawPaletteLayout, plInterleaved8Triple, plInterleaved8Quad, plPlanar8Triple, plPlanar8Quad,
         plInterleaved16Triple, plInterleaved16Quad, plPlanar16Triple, plPlanar16Quad)

class TColorManager {
public:
    TColorManager();

    uint8_t SourceSampleBits() const { return FSourceBits; }
    uint8_t TargetSampleBits() const { return FTargetBits; }
    uint8_t SourceSampleCount() const { return FSourceCount; }
    uint8_t TargetSampleCount() const { return FTargetCount; }
    TPixelScheme SourceScheme() const { return FSourceScheme; }
    TPixelScheme TargetScheme() const { return FTargetScheme; }
    // 1 to 16 bits ("Color depth is invalid. Bits per sample must be 1, 2, 4, 8 or 16."), 1 to 4 samples
    // ("Sample count per pixel does not correspond to the given color scheme."); a refused value changes
    // nothing.
    void SetSourceSampleBits(uint8_t Value);
    void SetTargetSampleBits(uint8_t Value);
    void SetSourceSampleCount(uint8_t Value);
    void SetTargetSampleCount(uint8_t Value);
    void SetSourceScheme(TPixelScheme Value);
    void SetTargetScheme(TPixelScheme Value);
    // Written directly by the readers; cmAlpha is set from the schemes when a converter is chosen.
    TColorManagerOptions SourceFlags;
    TColorManagerOptions TargetFlags;

    float SourceGamma() const { return FSourceGamma; }
    float MonitorGamma() const { return FMonitorGamma; }
    const std::array<uint8_t, 256>& GammaTable() const { return FGammaTable; }

    // The bitmap pixel format of the source or target description.
    TPixelFormat PixelFormatFor(bool Target) const;

    // Converts one row of Count pixels. One source means interleaved samples, several one plane per sample
    // in scheme order. Mask selects pixels (bit 7 first, repeating every 8 pixels); an unselected pixel
    // keeps its target bytes and takes no source samples. EColorConversionError when no converter fits.
    void ConvertPixels(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask);
    // A colour table of min(Count, 256) entries from raw palette data (re-indexed to 2^target bits
    // entries when the target has at most 8 bits per sample and the depths differ).
    QList<QRgb> MakeRawPalette(std::span<const uint8_t* const> Sources, TRawPaletteLayout Layout, int Count,
                               bool BlueFirst) const;
    // 2^min(target bits x target samples, 8) grays, black first (white first with MinimumIsWhite).
    QList<QRgb> MakeGrayPalette(bool MinimumIsWhite) const;

private:
    using TRowConverter = void (TColorManager::*)(std::span<const uint8_t* const>, uint8_t*, int, uint8_t);
    void Changed() { FChanged = true; }
    void ChooseConverter();
    void MakeYCCTables(int OffsetCr, int OffsetCb);
    void ConvertIndexed(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask);
    void ConvertGray(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask);
    void ConvertRGB(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask);
    void ConvertCMYK(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask);
    void ConvertLab(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask);
    void ConvertYCC(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask);
    // Runs Pixel(source cursor, target pixel) over the selected pixels of an RGB-family target.
    template <class F>
    void ForColorPixels(std::span<const uint8_t* const> Sources, uint8_t* Target, int Count, uint8_t Mask, F Pixel);

    uint8_t FSourceBits = 8, FTargetBits = 8, FSourceCount = 3, FTargetCount = 3;
    TPixelScheme FSourceScheme = scRGB, FTargetScheme = scBGR;
    float FSourceGamma = 1.0f, FMonitorGamma = 2.2f;
    std::array<uint8_t, 256> FGammaTable{};
    std::array<int, 256> FCrToRed{}, FCbToBlue{}, FCrToGreen{}, FCbToGreen{};
    TRowConverter FConverter = nullptr;
    bool FChanged = true;
};

}  // namespace brs
