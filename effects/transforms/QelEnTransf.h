// The program's own image transforms: the automatic corrections (auto contrast, auto levels) with the
// persistent per-channel levels TAutoLevelColorValues, the Gaussian blur, added noise and the mask.
//
// Frame shared by every transform here: Apply works in place and does nothing to an empty graphic; it
// reads the graphic as true colour, builds the result in a new true-colour image, assigns that back and
// keeps the graphic's resolution; a failure leaves the graphic as it was. ApplyOnDest assigns Source to
// Dest and runs Apply on Dest. Progress: 0 first, then per row of the work, 100 last, each only when the
// whole percentage changes (TProgressReporter). Rows run on up to MaxThreads threads with the serial
// result. The settings are only read while a transform runs.
#pragma once

#include "HistogramLibrary.h"

#include "foundation/XOM.h"
#include "imaging/EnTransf.h"

#include <vector>

namespace brs {

// ---- Per-channel levels -----------------------------------------------------------------------------

BRS_ENUM(TAutoLevelColor, alcRed, alcGreen, alcBlue)

// The settings of an ICC profile conversion: rendering intent, precalculation of the transform and the
// pixel layouts of input and output.
BRS_ENUM(TICSIntent, iiPerceptual, iiRelative, iiSaturation, iiAbsolute)
BRS_ENUM(TICSPrecalculation, pcNone, pcNormal, pcHighRes, pcLowRes)
BRS_ENUM(TICSFormat, ifBGR8, ifRGB8, ifGRAY8, ifCMY8, ifCMYK8, ifKYMC8)

// One channel's level percentage; what the percentage means is up to the transform that reads it.
class TAutoLevelColorValue : public TXOMObject {
    BRS_CLASS(TAutoLevelColorValue, TXOMObject)
public:
    using TXOMObject::TXOMObject;
    TAutoLevelColor FColor = alcRed;
    int FLevel = 0;
};

// The levels of the channels. Readers look a channel up with FindColor and use a default of their own when
// it has no entry; the first entry of a channel counts.
class TAutoLevelColorValues : public TXOMClass {
    BRS_CLASS(TAutoLevelColorValues, TXOMClass)
public:
    explicit TAutoLevelColorValues(const QString& Name = QStringLiteral("AutoLevelColors"),
                                   TPersistent* Owner = nullptr);
    TAutoLevelColorValue* GetItems(int Index) const override
    {
        return static_cast<TAutoLevelColorValue*>(TXOMClass::GetItems(Index));
    }
    TAutoLevelColorValue* Items(int Index) const { return GetItems(Index); }
    TAutoLevelColorValue* Add() override { return static_cast<TAutoLevelColorValue*>(TXOMClass::Add()); }
    // The first entry of the channel, or nil.
    TAutoLevelColorValue* FindColor(TAutoLevelColor Color) const;
    // Sets the level of the channel's first entry, adding an entry when it has none.
    void SetLevel(TAutoLevelColor Color, int Level);
};

// ---- Level arithmetic of the automatic corrections -----------------------------------------------------

// The first level 0..254 at which the running count, divided by the total, reaches Percent / 100; 254 when
// none does (so never 255).
int PercentileLevel(const THistogram& Histogram, double Percent);
// X changed by Percent per cent (X + X x Percent / 100), limited to 0..255.
double AdjustByPercent(int Percent, double X);
// 0 for V 0; 255 when Lo equals Hi; otherwise (V - Lo) x 255 div (Hi - Lo).
int StretchLevel(int V, int Lo, int Hi);

// ---- Automatic corrections -----------------------------------------------------------------------------

// Stretches each of red, green and blue from its own lowest..highest value to 0..255 (StretchLevel: a
// constant channel becomes 255 wherever it is not 0; 0 always stays 0).
class TAutoContrastTransform : public TImageTransform {
    BRS_CLASS(TAutoContrastTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }
};

// Automatic levels: from the histograms of the intensity and of each channel, black points at LowClip
// per cent and white points at HighClip per cent of the pixels, and per plane the factor that stretches
// Stretch of the remaining range. Each channel is scaled by the mean of its own factor and the intensity
// factor changed by the channel's level percentage (its entry in ColorValues, else Level), counted from
// the mean of the two black points, rounded and limited to 0..255.
class TAutoLevelTransform : public TImageTransform {
    BRS_CLASS(TAutoLevelTransform, TImageTransform)
public:
    TAutoLevelTransform();
    ~TAutoLevelTransform() override;
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }

    TAutoLevelColorValues* ColorValues() const { return FColorValues; }
    void SetColorValues(TAutoLevelColorValues* Value) { FColorValues->Assign(Value); }

    double LowClip = 1.0;
    double HighClip = 99.0;
    double Stretch = 1.0;
    int Level = 0;

private:
    TAutoLevelColorValues* FColorValues;
};

// ---- Neighbourhood and noise -----------------------------------------------------------------------------

// Blurs with a triangular kernel of radius Radius (0 or less counts as 1, above 99 as 99): a pass along
// the rows (Horizontal) and one along the columns (Vertical), clamping at the edges, the first pass's sums
// kept as floats; with one flag only that pass runs, with neither the image stays as it is. Refuses a
// graphic that is not true colour (Exception "GBlur only works for 24-bit bitmaps").
class TGaussianBlurTransform : public TImageTransform {
    BRS_CLASS(TGaussianBlurTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }
    // The normalised single-precision weights for offsets -n..n: with s = Radius + 1 (limited as above),
    // n the whole part of s (less 1 when s is whole) and w(i) = s - |i| divided by the sum of all.
    static std::vector<float> Weights(double Radius);

    double Radius = 2.0;
    bool Horizontal = true;
    bool Vertical = true;
};

// Adds uniform noise: each channel (blue, green, red) of each pixel becomes c + n - Amount div 2 with n
// drawn from 0..Amount - 1, limited to 0..255; Amount 0 and 1 change nothing. The draws of a row come from
// a generator started from (Seed, row), so any thread count gives the same image; Seed 0 takes a fresh
// seed on every run.
class TNoiseTransform : public TImageTransform {
    BRS_CLASS(TNoiseTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }

    uint8_t Amount = 100;
    uint64_t Seed = 0;
};

// Turns every pixel whose red is above Threshold white. Refuses a graphic that is not true colour
// (Exception "Masking only works for 24-bit bitmaps").
class TMaskTransform : public TImageTransform {
    BRS_CLASS(TMaskTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }

    uint8_t Threshold = 25;
};

}  // namespace brs
