// The image library's pixel transforms. Every transform derives from TImageTransform and works on
// TDibGraphic objects, either in place (Apply) or from a source into a destination graphic
// (ApplyOnDest): flips, turns and free rotation, crop, anti-alias reduction, resize, pixel-format
// conversion, the point operations and the 3 x 3 convolutions.
//
// Contract of every transform: the caller creates it, sets its fields and OnProgress, and applies it.
// A transform never changes its own fields while it runs, so one transform (its settings) can be
// applied by several threads at once, each to its own graphics.
// ApplyOnDest replaces Dest through NewImage and leaves Source unchanged; Source and Dest must be two
// different graphics (EVavuvuroError otherwise). An empty source gives an empty result unless a
// transform says otherwise. Progress: 0 first, at most one report per row of the work (only when the
// whole percentage changes), 100 at the end, with the transform as Sender, all on the calling thread.
// Rows are processed by up to MaxThreads threads (0: automatic, 1: serial) wherever the result is the
// same as the serial one. Errors are EVavuvuroError; after a failing ApplyOnDest Dest may hold a new,
// partly filled image, and Apply leaves the graphic unchanged.
#pragma once

#include "imaging/core/EnDiGrph.h"
#include "imaging/core/EnMisc.h"
#include "EnResample.h"

#include <functional>
#include <optional>

namespace brs {

struct TKernel3x3;

class TImageTransform : public TPersistent {
    BRS_CLASS(TImageTransform, TPersistent)
public:
    TImageTransform() = default;

    // In place: ApplyOnDest into a temporary graphic, then Graphic.Assign (temporary). The temporary has
    // no frames, so the graphic's frame list ends up empty.
    virtual void Apply(TDibGraphic* Graphic);
    // Here: raises "Method "ApplyOnDest" not implemented for <class> class".
    virtual void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest);

    TVavuvuroProgressEvent OnProgress;
    int MaxThreads = 0;

protected:
    // ApplyOnDest of the transforms whose in-place form is the real work: a copy, changed in place.
    void CopyThenApply(TDibGraphic* Source, TDibGraphic* Dest);
};

// ---- Geometric transforms -------------------------------------------------------------------------

// Reduces a black-and-white image to 256 gray levels (each destination pixel from the share of white
// in its block of source pixels). Other formats are copied unchanged; Apply leaves them untouched.
class TAntiAliasTransform : public TImageTransform {
    BRS_CLASS(TAntiAliasTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    int TargetWidth = 0;   // 0: the source's
    int TargetHeight = 0;  // 0: the source's
    // Empty: the whole result. Otherwise only this part of the TargetWidth x TargetHeight result is made (the
    // destination has its size, its pixels equal that part of the whole result); it must lie inside the
    // result (EVavuvuroError "Output window outside the image" otherwise).
    QRect OutputWindow;
};

// Mirrors left to right.
class TFlipHorizontalTransform : public TImageTransform {
    BRS_CLASS(TFlipHorizontalTransform, TImageTransform)
public:
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
};

// Mirrors top to bottom.
class TFlipVerticalTransform : public TImageTransform {
    BRS_CLASS(TFlipVerticalTransform, TImageTransform)
public:
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
};

// Rotates by RotateAngle degrees clockwise on screen: whole multiples of 90 degrees (within 0.005) are
// exact turns, other angles a free rotation without interpolation whose uncovered corners get
// FillColor (the nearest palette entry for palette formats).
class TRotateTransform : public TImageTransform {
    BRS_CLASS(TRotateTransform, TImageTransform)
public:
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    double RotateAngle = 90.0;
    TRgb FillColor = CWhiteRgb;
};

// Cuts margins (CropAsRect false) or keeps the rectangle Left, Top, Right, Bottom (right and bottom
// exclusive; CropAsRect true). The rectangle is clipped to the image; an empty result raises
// "Invalid crop parameters".
class TCropTransform : public TImageTransform {
    BRS_CLASS(TCropTransform, TImageTransform)
public:
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    int CropTop = 0, CropLeft = 0, CropBottom = 0, CropRight = 0;
    bool CropAsRect = false;
};

// ---- Resize ---------------------------------------------------------------------------------------

// Scales to TargetWidth x TargetHeight: with Resample, the two-pass resampler with filter FilterIndex
// (0 triangle, 1 Hermite, 2 bell, 3 B-spline, 4 Lanczos3, 5 Mitchell); otherwise a plain stretch copy
// (nearest pixel, or area averaging for true-colour sources above 1024 pixels).
// A true-colour picture read once, from the top down (a decoder's rows): Next writes its next row, 3 x Width
// bytes of blue, green, red, to Row.
struct TBgrRowStream {
    int Width = 0, Height = 0;
    std::function<void(uint8_t* Row)> Next;
};

class TResizeTransform : public TImageTransform {
    BRS_CLASS(TResizeTransform, TImageTransform)
public:
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    int TargetWidth = 300, TargetHeight = 200;
    bool Resample = false;
    uint8_t FilterIndex = 0;
    bool ForceFormat = false;                 // give the destination TargetFormat, not the source's
    TImageFormat TargetFormat = ifTrueColor;
    // Empty: the whole result. Otherwise only this part of the TargetWidth x TargetHeight result is made (the
    // destination has its size, its pixels equal that part of the whole result); it must lie inside the
    // result (EVavuvuroError "Output window outside the image" otherwise). ApplyFromRows makes whole results
    // only: ResizesFromRows is false while a window is set.
    QRect OutputWindow;

    // Whether ApplyFromRows takes a true-colour source of this size: a filtered resize or an area stretch
    // into true colour that ApplyOnDest would not refuse.
    bool ResizesFromRows(int Width, int Height) const;
    // What ApplyOnDest makes of a true-colour source of Rows' size with this resolution, the same bytes,
    // from rows read once in order: on one thread, holding only ResampleRowWindow source rows at a time.
    // Raises as ApplyOnDest for sizes it refuses, and for a source ResizesFromRows does not take.
    void ApplyFromRows(const TBgrRowStream& Rows, uint16_t XDpi, uint16_t YDpi, TDibGraphic* Dest);

private:
    // Why a source of this size is refused (empty: it is not); CheckSizes raises it.
    QString SizeProblem(int Width, int Height) const;
    void CheckSizes(int Width, int Height) const;
    void StretchNearest(TDibGraphic* Source, TDibGraphic* Dest, const QRect& Window, TProgressReporter& Progress) const;
    void ResampleInto(TDibGraphic* Source, TDibGraphic* Dest, bool Area, const QRect& Window,
                      TProgressReporter& Progress) const;
    // Source's rows, or with InOrder rows read once in order on one thread.
    void ResampleRows(const TBgrSource& Source, const TBgrRowStream* InOrder, const TBgrSink& Sink, bool Area,
                      const QRect& Window, int Threads, TProgressReporter& Progress) const;
};

// ---- Pixel-format conversion ----------------------------------------------------------------------

// Converts to TargetFormat; palette targets get the nearest entry of each colour, optionally with the
// rounding error spread over the neighbouring pixels (ErrorDiffusion). 16- and 256-colour targets use
// a palette optimized for the image (OptimizePalette; the destination's palette then holds it) or
// TargetPalette as set (the default palette of the format when it has no entries). Apply does nothing
// when the graphic already has TargetFormat.
class TImageFormatTransform : public TImageTransform {
    BRS_CLASS(TImageFormatTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    TImageFormat TargetFormat = ifTrueColor;
    TMaxLogPalette TargetPalette;  // all zero until set or filled
    bool OptimizePalette = true;
    bool ErrorDiffusion = true;

private:
    std::optional<TMaxLogPalette> PrepareTargetPalette(TDibGraphic* Source, TProgressReporter& Progress) const;
    void Diffuse(TDibGraphic* Source, TDibGraphic* Dest, TProgressReporter& Progress) const;
    void MapColours(TDibGraphic* Source, TDibGraphic* Dest, TProgressReporter& Progress) const;
};

// ---- Point operations -----------------------------------------------------------------------------

// Inverts every pixel (palette formats: the palette).
class TNegativeTransform : public TImageTransform {
    BRS_CLASS(TNegativeTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;

private:
    void Invert(TDibGraphic* Graphic, TProgressReporter& Progress) const;
};

// Changes the HSL lightness of every pixel by Percent / 100.
class TBrightnessTransform : public TImageTransform {
    BRS_CLASS(TBrightnessTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    double GetPercent() const { return FPercent; }
    void SetPercent(double Value);  // bounded to -100..100

private:
    double FPercent = 5.0;
};

// Pulls the HSL lightness of every pixel along a sine curve away from (or toward) one half.
class TContrastTransform : public TImageTransform {
    BRS_CLASS(TContrastTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    int GetFactor() const { return FFactor; }
    void SetFactor(int Value);  // bounded to 0..100
    bool IncreaseContrast = true;

private:
    int FFactor = 5;
};

// Gamma correction into a new true-colour image.
class TGammaTransform : public TImageTransform {
    BRS_CLASS(TGammaTransform, TImageTransform)
public:
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    double GetGamma() const { return FGamma; }
    void SetGamma(double Value);  // bounded to 0.1..7

private:
    double FGamma = 1.0;
};

// Weighted gray into a new image of TargetFormat (nearest palette entry of the gray).
class TConvertToGrayTransform : public TImageTransform {
    BRS_CLASS(TConvertToGrayTransform, TImageTransform)
public:
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    double RedWeight = 0.299, GreenWeight = 0.587, BlueWeight = 0.114;
    TImageFormat TargetFormat = ifGray256;
};

// ---- 3 x 3 convolutions ---------------------------------------------------------------------------

// A 3 x 3 kernel over every inner pixel into a new true-colour image; the border pixels are copied.
// Images narrower or lower than 3 pixels are copied unchanged.
class TConvolutionTransform : public TImageTransform {
    BRS_CLASS(TConvolutionTransform, TImageTransform)
public:
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    // Weights of the pixel at row offset -1..1 (first index) and column offset -1..1.
    int8_t Kernel[3][3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 0}};
    int8_t KernelDivisor = 1;  // 0 is taken as 1

protected:
    // The convolution with the kernel given (the settings are not read).
    void Convolve(TDibGraphic* Source, TDibGraphic* Dest, const TKernel3x3& Kernel3x3);
};

// Sharpens; Strength 0..100 gives the centre weight and divisor that the run uses (Kernel's outer
// weights stay; Kernel and KernelDivisor themselves are not changed).
class TSharpenTransform : public TConvolutionTransform {
    BRS_CLASS(TSharpenTransform, TConvolutionTransform)
public:
    TSharpenTransform();
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;
    uint8_t Strength = 10;
};

// Embosses (weights adding up to 1, so flat areas keep their colour).
class TEmbossTransform : public TConvolutionTransform {
    BRS_CLASS(TEmbossTransform, TConvolutionTransform)
public:
    TEmbossTransform();
};

// The colour model of brightness and contrast: hue 0..1 (-1 for grays), saturation, lightness 0..1.
void RgbToHsl(TRgb Color, float& Hue, float& Saturation, float& Lightness);
TRgb HslToRgb(float Hue, float Saturation, float Lightness);

}  // namespace brs

// What every transform's ApplyOnDest uses, also for transforms of other libraries: the checks it starts
// with, the row-parallel loop with progress, and a graphic's rows read and written as blue, green, red
// bytes, safe to use on different rows from several threads at once.
namespace brs::transform_rows {

// Refuses missing graphics and Source == Dest (EVavuvuroError).
void CheckGraphics(TDibGraphic* Source, TDibGraphic* Dest);
// Dest.Assign (Source), and an empty Dest when Source is empty (Assign keeps Dest's image then).
void CopyUnchanged(TDibGraphic* Source, TDibGraphic* Dest);
// CheckGraphics; for an empty Source also an empty Dest, and false: nothing left to do.
bool PrepareOnDest(TDibGraphic* Source, TDibGraphic* Dest);

// Body (row) for rows 0 .. Count - 1 on up to MaxThreads threads (ParallelRows), progress per finished row.
void ForEachRow(int Count, int64_t CostPerRow, int MaxThreads, TProgressReporter& Progress,
                const std::function<void(int)>& Body);

// Dest becomes a new image (Width x Height, Format, Palette as NewImage takes them) with Source's resolution.
void NewImageFrom(TDibGraphic* Source, TDibGraphic* Dest, int Width, int Height, TImageFormat Format,
                  const TMaxLogPalette* Palette);

// The rows of Graphic: true colour directly, palette formats expanded through the palette (as RGB reads).
TBgrSource BgrRowsOf(TDibGraphic* Graphic);
// The rows of columns FirstColumn .. FirstColumn + Columns - 1 only.
TBgrSource BgrRowsOf(TDibGraphic* Graphic, int FirstColumn, int Columns);
// Writes row y of Graphic from blue, green, red bytes: true colour copies them, palette formats store the
// nearest palette entry (as SetRGB does, through a converter of the call's own).
void WriteBgrRow(TDibGraphic* Graphic, int y, const uint8_t* Bgr);

}  // namespace brs::transform_rows
