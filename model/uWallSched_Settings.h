// The settings objects the steps of a batch design carry: how a result is written (TSaveSettings), how
// colours are converted between ICC profiles (TICSSettings), the size of a resize or canvas step
// (TResizeSettings), the rename mask (TRenameSettings), how file and EXIF dates change (TRedateSettings)
// and how a camera RAW file is developed (TRawSettings, with the model of its side file). Each is an
// object-model item whose published properties are its persistent fields; editors change a copy and
// assign it back.
//
// The settings objects of effects: TSaveSettings, TICSSettings, TResizeSettings, TRenameSettings, TRedateSettings,
// TRawSettings and the model of the RAW side file.
#pragma once

#include "uWallSched_ImageItem.h"

#include "transforms/QelEnTransf.h"
#include "imaging/core/EnMisc.h"
#include "imaging/formats/tiff/EnTifGr.h"

namespace brs {

BRS_ENUM(TSizeUnit, suInch, suCm, suPixel)
BRS_ENUM(TResizeSide, rsAuto, rsWidth, rsHeight)
BRS_ENUM(TInterpolationFilter, ifTriangle, ifHermite, ifBell, ifBSpline, ifLanczos3, ifMitchell)
BRS_ENUM(TDateChangeStyle, csSingle, csShifted)

// A colour conversion between two ICC profiles.
class TICSSettings : public TXOMObject {
    BRS_CLASS(TICSSettings, TXOMObject)
public:
    // Both profiles are sRGBICMFile when that file exists, else empty.
    explicit TICSSettings(TCollection* Collection = nullptr);

    bool NoTransForm = false;
    bool WBCompensation = true;  // black-point compensation
    QString TargetICSFile;
    QString SourceICSFile;
    TICSIntent Intent = iiPerceptual;
    TICSPrecalculation Precalculation = pcNormal;
    TICSFormat InputFormat = ifBGR8;
    TICSFormat OutputFormat = ifBGR8;
    bool AutoInputProfile = true;  // the image's embedded profile is the input when it has one
};

// How a result is written.
class TSaveSettings : public TXOMObject {
    BRS_CLASS(TSaveSettings, TXOMObject)
public:
    explicit TSaveSettings(TCollection* Collection = nullptr);
    ~TSaveSettings() override;

    TICSSettings* ICMSettings() const { return FICMSettings; }
    void SetICMSettings(TICSSettings* Value) { FICMSettings->Assign(Value); }
    const QString& FileName() const { return FFileName; }
    // A name without "%" and with an extension sets OutputFormat to that extension in upper case; a format
    // that cannot be written becomes ".JPG", and so does the name's extension.
    void SetFileName(const QString& Value);
    // The name as it is, without the format rule: the file that efImportXMP and efLoad read.
    void StoreFileName(const QString& Value) { FFileName = Value; }

    int JPGSaveQuality = 98;
    bool JPGProgressive = false;
    bool JPGKeepExif = true;
    bool JPGKeepIPTC = true;
    QString OutputFormat = QStringLiteral(".JPG");
    bool UseICM = false;
    QString SourceFileName;  // run-time only: the file whose metadata is kept
    QString OldFileName;     // run-time only: a name a caller keeps with the settings (scripts); not copied
    TTiffCompression TifCompression = tcLZW;
    bool AllowOverwrite = false;
    bool JPGFileSized = false;
    uint32_t JPGMaxFileSize = 204800;

private:
    TICSSettings* FICMSettings;
    QString FFileName;
};

// The target size of a resize or canvas step.
class TResizeSettings : public TXOMObject {
    BRS_CLASS(TResizeSettings, TXOMObject)
public:
    explicit TResizeSettings(TCollection* Collection = nullptr);

    // Every field back to its reset value; the object itself.
    TResizeSettings* Reset();
    // Value converted between inch, cm and pixels at Resolution pixels per inch.
    double Convert(TSizeUnit From, TSizeUnit To, double Value) const;
    // Width and Height in their display units, rounded to three decimals.
    double WidthDisplayValue() const;
    double HeightDisplayValue() const;
    // Resolution converted from its display unit to inch (pixels per cm for suCm), not rounded.
    double ResolutionDisplayValue() const;
    // Resolution, its unit, the size and the format from the record's bitmap and EXIF resolution.
    void InitializeFromImage(TImageItem* Item);

    bool Interpolated = false;
    bool Proportional = true;
    bool MaintainRatio = false;
    double Resolution = 200.0;  // pixels per inch
    int Width = 640;
    int Height = 480;
    TImageFormat Format = ifTrueColor;
    TInterpolationFilter Filter = ifLanczos3;
    TResizeSide ProportionalSetting = rsAuto;
    bool EnlargeSmallImages = true;
    TSizeUnit ResolutionDisplayUnit = suInch;
    TSizeUnit WidthDisplayUnit = suPixel;
    TSizeUnit HeightDisplayUnit = suPixel;
};

// The rename mask.
class TRenameSettings : public TXOMObject {
    BRS_CLASS(TRenameSettings, TXOMObject)
public:
    explicit TRenameSettings(TCollection* Collection = nullptr);
    ~TRenameSettings() override;
    // The published values, and CacheVars of a TRenameSettings.
    void Assign(TPersistent* Source) override;

    int NumberOffset() const { return FNumberOffset; }
    void SetNumberOffset(int Value) { FNumberOffset = Value <= 0 ? 1 : Value; }  // 0 or less is 1
    TStringList* CacheVars() const { return FCacheVars; }  // macro values cached for the record's ParseMask

    bool Unique = false;
    int NumberLength = 0;
    QString Mask = QStringLiteral("%FileName.%FileExtension");

private:
    int FNumberOffset = 1;
    TStringList* FCacheVars;
};

// How the file date and the EXIF date change. The date defaults come from the clock at construction.
class TRedateSettings : public TXOMObject {
    BRS_CLASS(TRedateSettings, TXOMObject)
public:
    explicit TRedateSettings(TCollection* Collection = nullptr);

    bool ChangeFileDate = true;
    bool FileDateAsExif = true;
    bool ChangeExifDate = true;
    bool FileTimeAlso = true;
    int ExifShiftHours = 0;
    int ExifShiftMinutes = 0;
    int ExifShiftDays = 0;
    int ExifShiftSeconds = 0;
    TDateTime FileDate;  // today at midnight
    TDateTime ExifDateTime;  // now
    TDateTime FileTime;  // the time of day now
    TDateChangeStyle ExifChangeStyle = csShifted;
};

// How a camera RAW file is developed.
class TRawSettings : public TXOMObject {
    BRS_CLASS(TRawSettings, TXOMObject)
public:
    explicit TRawSettings(TCollection* Collection = nullptr);
    ~TRawSettings() override;

    // The colour conversion after developing; its source profile is sRGBICMFile even when that is missing.
    TICSSettings* ICMSettings() const { return FICMSettings; }
    void SetICMSettings(TICSSettings* Value) { FICMSettings->Assign(Value); }
    // Red, green and blue at level 0.
    TAutoLevelColorValues* ColorBalance() const { return FColorBalance; }
    void SetColorBalance(TAutoLevelColorValues* Value) { FColorBalance->Assign(Value); }
    // Empty.
    TAutoLevelColorValues* LevelsColors() const { return FLevelsColors; }
    void SetLevelsColors(TAutoLevelColorValues* Value) { FLevelsColors->Assign(Value); }

    bool AutoWB = true;
    bool HalfSize = false;
    bool QuickInterpolation = false;
    bool CustomWB = true;
    float BlueScale = 1.0f;
    float Brightness = 1.0f;
    float Gamma = 0.7f;  // the single $3F333333
    float RedScale = 1.0f;
    int AfterBrightness = 0;
    int LevelsValue = 0;
    bool UseLevels = false;
    float GreenScale = 1.0f;
    bool ReduceColorBleeding = false;
    int ColorBleedingValue = 30;
    int ColorBleedingColor = -1;
    bool AhdInterpolation = true;

private:
    TICSSettings* FICMSettings;
    TAutoLevelColorValues* FColorBalance;
    TAutoLevelColorValues* FLevelsColors;
};

// The model of the RAW settings side file (".KVRAW") beside a RAW image.
class TRawSettingsModel : public TXOMModel {
    BRS_CLASS(TRawSettingsModel, TXOMModel)
public:
    explicit TRawSettingsModel(TComponent* Owner = nullptr);
    ~TRawSettingsModel() override;
    TRawSettings* Settings() const { return FSettings; }
    void SetSettings(TRawSettings* Value) { FSettings->Assign(Value); }

private:
    TRawSettings* FSettings;
};

}  // namespace brs
