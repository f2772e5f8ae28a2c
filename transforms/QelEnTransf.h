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

#include "foundation/objects/XOM.h"
#include "imaging/transforms/EnTransf.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <memory>
#include <vector>

// The log of the program's own transforms.
Q_DECLARE_LOGGING_CATEGORY(lcEffectsTransforms)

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
// graphic that is not true colour (Exception GBlurFormatMessage).
inline constexpr const char* GBlurFormatMessage = "GBlur only works for 24-bit bitmaps";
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

// ---- Colour transforms -----------------------------------------------------------------------------------

// Black and white: one bit per pixel (palette black, white). Without Dither each pixel takes the nearer of
// black and white. With Dither the pixels first take the nearest of the 16 greys i x 17, then cells of 4 x 4
// pixels (fewer at the right and bottom edges) become white where the pixel's grey level is above 13 when
// every level of the cell is 0, 1, 14 or 15, and otherwise the halftone pattern MonoDitherPattern of the
// cell's mean level (sum div pixel count): bits 15..12 the top row from the left, ..., 3..0 the bottom row,
// a set bit white.
class TConvertToMonoTransform : public TImageTransform {
    BRS_CLASS(TConvertToMonoTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }
    static uint16_t MonoDitherPattern(int MeanLevel);

    uint8_t Dither = 0;
};

// Sepia toning: grey m = (299 R + 587 G + 114 B) div 1000, each channel m x its level / 100 rounded (halves
// to even) and limited to 255. The levels in ColorValues are the channels' shares in per cent, 100 for a
// channel without an entry; the constructor sets red 120, green 100, blue 70.
class TSephiaTransform : public TImageTransform {
    BRS_CLASS(TSephiaTransform, TImageTransform)
public:
    TSephiaTransform();
    ~TSephiaTransform() override;
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }
    TAutoLevelColorValues* ColorValues() const { return FColorValues; }
    void SetColorValues(TAutoLevelColorValues* Value) { FColorValues->Assign(Value); }

    double RedWeight = 0.299;
    double GreenWeight = 0.587;
    double BlueWeight = 0.114;

private:
    TAutoLevelColorValues* FColorValues;
};

// Colour balance: each channel changed by its level in per cent (AdjustByPercent, truncated); a channel
// without an entry counts as 0. With all three levels 0 nothing happens and no progress is reported. The
// constructor sets all three levels to 100.
class TColorBalanceTransform : public TImageTransform {
    BRS_CLASS(TColorBalanceTransform, TImageTransform)
public:
    TColorBalanceTransform();
    ~TColorBalanceTransform() override;
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }
    TAutoLevelColorValues* ColorValues() const { return FColorValues; }
    void SetColorValues(TAutoLevelColorValues* Value) { FColorValues->Assign(Value); }

private:
    TAutoLevelColorValues* FColorValues;
};

// The point tone operations 1..12 on red, green and blue (saturation up/down by Strength, contrast up/down,
// lighten, darken, and the six mixes of one channel with another); Operation 0 changes nothing.
class TQelPellarkTransform : public TImageTransform {
    BRS_CLASS(TQelPellarkTransform, TImageTransform)
public:
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }
    // The pixel (R, G, B) after Operation with Strength, each channel limited to 0..255.
    static void ApplyToPixel(int Operation, int Strength, uint8_t& R, uint8_t& G, uint8_t& B);

    uint8_t Operation = 0;

protected:
    virtual int CurrentStrength() const { return 1; }
};

// The tone operator with a strength -5..5 (default 1) for the saturation operations.
class TPellarkColorTransform : public TQelPellarkTransform {
    BRS_CLASS(TPellarkColorTransform, TQelPellarkTransform)
public:
    int Strength() const { return FStrength; }
    // Clamps Value to -5..5.
    void SetStrength(int Value);

protected:
    int CurrentStrength() const override { return FStrength; }

private:
    int FStrength = 1;
};

// ---- ICC profile conversion --------------------------------------------------------------------------------

// The colour engine's pixel format word of a format (3 bytes per pixel for ifBGR8, ifRGB8 and ifCMY8).
uint32_t ICSFormatWord(TICSFormat Format);

// The folders profiles are looked for in: ProfileFolder (when given), then the system's ICC folders (the
// user's, /usr/local/share/color/icc, /usr/share/color/icc and colord's).
QStringList ICSProfileFolders(const QString& ProfileFolder = {});

// The kinds of profile a list of profiles offers; each stands for one ICC device class ("scnr", "mntr",
// "spac", "prtr", "abst"), pkAll for all five.
BRS_ENUM(TICSProfileKind, pkInput, pkDisplay, pkColorSpace, pkOutput, pkAbstract, pkAll)
using TICSProfileKinds = TSet<TICSProfileKind>;

// What the colour engine reads of a profile: the colour space and device class signatures of its header
// and its product description.
struct TICSProfileInfo {
    uint32_t ColorSpace = 0;
    uint32_t DeviceClass = 0;
    QString Description;
};
// Reads the profile; false when it cannot be opened or the engine reports any error while reading it.
bool ReadICSProfileInfo(const QString& FileName, TICSProfileInfo& Info);
bool ReadICSProfileInfoOfData(const QByteArray& Profile, TICSProfileInfo& Info);
// Whether a profile belongs in a list of the kinds: an RGB profile whose device class one of the kinds
// stands for.
bool ICSProfileAccepted(const TICSProfileInfo& Info, TICSProfileKinds Kinds);

// One profile of a list: the file's path as found and its description ("Unnamed", translated, when it has
// none).
struct TICSProfileEntry {
    QString FileName;
    QString Description;
};
// The profiles of the kinds in the folders and their sub-folders, the files of each folder in the order of
// their paths: the ".icm" files, and with IncludeICC the ".icc" files too (extensions in any case). A file
// reached twice (through a link or two folders) is listed once; a file that cannot be read as a profile is
// left out.
std::vector<TICSProfileEntry> ListICSProfiles(const QStringList& Folders, TICSProfileKinds Kinds, bool IncludeICC);

// The display name of a profile file: its product description when it is an RGB profile of the input,
// display, colour space, output or abstract class, else empty. A name that is no existing file is looked for
// by its file name in ICSProfileFolders(ProfileFolder). A file that cannot be read as a
// profile gives its file name without path; an empty result gives "Unnamed" (translated).
QString GetICSProfileDescription(const QString& FileName, const QString& ProfileFolder = {});
// The same for profile bytes in memory; Name stands for the file name on an error.
QString GetICSProfileDescriptionOfData(const QByteArray& Profile, const QString& Name);

// Converts the pixels from the source profile to the target profile through the colour engine, each row in
// one call (rows on up to MaxThreads threads). Nothing happens, silently, when a profile is not given, the
// two names are equal (case-insensitive), a file is missing or the two descriptions are equal (case-
// insensitive). Apply never raises for the colour engine: when the conversion cannot run because of a format
// of another pixel size than 3 bytes or an error of the engine (a damaged profile, a format that does not
// fit a profile), the image stays unchanged, Convert returns why and Apply logs it (warning of the
// library's category). SourceProfileData, when not empty, is the source profile itself (an embedded
// profile) in place of SourceICSFile. One transform object may serve several threads at once: Apply and
// Convert only read the fields, and the opened profiles and the engine's transform are kept in a locked
// cache keyed by the fields, so an image converts with the engine of the fields it started with.
class TICSTransform : public TImageTransform {
    BRS_CLASS(TICSTransform, TImageTransform)
public:
    TICSTransform();
    ~TICSTransform() override;
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }
    // Apply's conversion; returns why it could not convert, empty when it converted or had nothing to do.
    // Reads the fields only (its progress reports go to OnProgress).
    QString Convert(TDibGraphic* Graphic);
    // The engine's flag word: black-point compensation $2000, null transform $200, and $100 (pcNone), 0
    // (pcNormal), $400 (pcHighRes) or $800 (pcLowRes).
    uint32_t Flags() const;
    // Writes the embedded colour profile of the image file into ProfileFileName (replacing it, through a
    // temporary file) and returns true; false and nothing written when the file has none or its metadata
    // cannot be read. Raises the file error when the profile file cannot be written.
    static bool ExtractProfile(const QString& ImageFileName, const QString& ProfileFileName);
    // The embedded colour profile of the image file, in memory; empty when the file has none or its
    // metadata cannot be read.
    static QByteArray EmbeddedProfile(const QString& ImageFileName);

    QString SourceICSFile;
    QString TargetICSFile;
    QByteArray SourceProfileData;
    TICSIntent Intent = iiPerceptual;
    bool WBCompensation = false;
    bool NoTransForm = false;
    TICSPrecalculation Precalculation = pcNormal;
    TICSFormat InputFormat = ifBGR8;
    TICSFormat OutputFormat = ifBGR8;
    // Never written by Apply or Convert (which may run on several threads at once): a caller that keeps
    // one transform per thread may store Convert's answer here.
    QString LastError;

private:
    struct TEngine;
    struct TEngineCache;
    std::unique_ptr<TEngineCache> FEngines;
};

}  // namespace brs
