/*
 * Defines the parameter sets for colour conversion, saving, resizing, renaming, redating and raw
 * processing, with their published values, starting state and the rules between their fields. A
 * save set takes its output format from a file name assigned outside streaming, and a resize set
 * converts its pixel sizes to other units through its resolution. Nested settings and the cached
 * list belong to the object whose constructor made them. Starting values that depend on the clock
 * or on a profile file are worked out in the constructors.
 */
#include "uWallSched_Settings.h"

#include "foundation/helpers/omPublic_Text.h"
#include "foundation/objects/ComponentStream.h"

#include <QFileInfo>
#include <cmath>

namespace brs {

// ---- TICSSettings ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TICSSettings,
    prop("SourceICSFile", &Self::SourceICSFile),
    prop("TargetICSFile", &Self::TargetICSFile),
    prop("Intent", &Self::Intent).Default(iiPerceptual),
    prop("WBCompensation", &Self::WBCompensation).Default(true),
    prop("NoTransForm", &Self::NoTransForm).Default(false),
    prop("Precalculation", &Self::Precalculation).Default(pcNormal),
    prop("InputFormat", &Self::InputFormat).Default(ifBGR8),
    prop("OutputFormat", &Self::OutputFormat).Default(ifBGR8),
    prop("AutoInputProfile", &Self::AutoInputProfile).Default(true))

TICSSettings::TICSSettings(TCollection* Collection) : TXOMObject(Collection)
{
    // With no profile named, or its file missing, SourceICSFile stays empty. The target is copied
    // after this choice, so a new object has the same name, or none, on both sides.
    if (!sRGBICMFile.isEmpty() && QFileInfo(sRGBICMFile).isFile()) SourceICSFile = sRGBICMFile;
    TargetICSFile = SourceICSFile;
}

// ---- TSaveSettings --------------------------------------------------------------------------------------

BRS_PUBLISHED(TSaveSettings,
    prop("OutputFormat", &Self::OutputFormat),
    prop("JPGSaveQuality", &Self::JPGSaveQuality).Default(98),
    prop("JPGProgressive", &Self::JPGProgressive).Default(false),
    prop("JPGKeepExif", &Self::JPGKeepExif).Default(true),
    prop("JPGKeepIPTC", &Self::JPGKeepIPTC).Default(true),
    prop("JPGFileSized", &Self::JPGFileSized).Default(false),
    prop("JPGMaxFileSize", &Self::JPGMaxFileSize).Default(204800),
    prop("UseICM", &Self::UseICM).Default(false),
    prop("ICMSettings", &Self::ICMSettings, &Self::SetICMSettings),
    prop("FileName", &Self::FFileName, &Self::SetFileName),
    prop("AllowOverwrite", &Self::AllowOverwrite).Default(false),
    prop("TifCompression", &Self::TifCompression).Default(tcLZW))

namespace {
// New settings save as ".JPG": a format emptied since is written, so that it reads back empty.
[[maybe_unused]] const bool OutputFormatDeclared = DeclareTextDefault("TSaveSettings", "OutputFormat");
}  // namespace

TSaveSettings::TSaveSettings(TCollection* Collection)
    : TXOMObject(Collection), FICMSettings(NewObject<TICSSettings>(nullptr))
{
}

TSaveSettings::~TSaveSettings() { Free(FICMSettings); }

void TSaveSettings::SetFileName(const QString& Value)
{
    FFileName = Value;
    // A stored name is read as it was written (the file an efLoad or efImportXMP step reads); its format
    // is stored beside it.
    if (IsBeingReadFromStream(this)) return;
    // A name with macros has no final extension yet: "%FileName.%FileExtension" would otherwise
    // give the format ".%FILEEXTENSION". Such names leave OutputFormat as it was.
    if (Value.contains(QLatin1Char('%'))) return;
    // Only the last path part is searched, so the dot in "/a.b/photo" is not taken for the start
    // of an extension.
    const QString name = QFileInfo(Value).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return;
    OutputFormat = name.mid(dot).toUpper();
    // The check takes a mask such as "*.PNG". A refused extension is replaced in the name too, so
    // that name and format agree: "/p/shot.xyz" has 11 characters, its last part 8 with the dot at
    // 4, so 11 - (8 - 4) = 7 stay and "/p/shot.JPG" results. An accepted name keeps its spelling:
    // "a.png" with format ".PNG".
    if (!IsSaveableImageFile(QLatin1Char('*') + OutputFormat)) {
        OutputFormat = QStringLiteral(".JPG");
        FFileName = Value.left(Value.size() - (name.size() - dot)) + OutputFormat;
    }
}

// ---- TResizeSettings ------------------------------------------------------------------------------------

BRS_PUBLISHED(TResizeSettings,
    prop("Width", &Self::Width).Default(640),
    prop("Height", &Self::Height).Default(480),
    prop("WidthDisplayUnit", &Self::WidthDisplayUnit).Default(suPixel),
    prop("HeightDisplayUnit", &Self::HeightDisplayUnit).Default(suPixel),
    prop("Resolution", &Self::Resolution),
    prop("ResolutionDisplayUnit", &Self::ResolutionDisplayUnit).Default(suInch),
    prop("Proportional", &Self::Proportional).Default(true),
    prop("ProportionalSetting", &Self::ProportionalSetting).Default(rsAuto),
    prop("EnlargeSmallImages", &Self::EnlargeSmallImages).Default(true),
    prop("MaintainRatio", &Self::MaintainRatio).Default(false),
    prop("Interpolated", &Self::Interpolated).Default(false),
    prop("Filter", &Self::Filter).Default(ifLanczos3),
    prop("Format", &Self::Format).Default(ifTrueColor))

namespace {

constexpr double CmPerInch = 2.54;
constexpr double DefaultResolution = 200.0;

// Limits converted values to three decimals for display, with ties going to the even neighbour:
// 640 pixels at 300 per inch are 2.1333 inches and read as 2.133.
double RoundToThousandths(double Value) { return double(RoundHalfEven(Value / 0.001)) * 0.001; }

}  // namespace

TResizeSettings::TResizeSettings(TCollection* Collection) : TXOMObject(Collection) {}

// Sets every published value, so a new property needs a line here as well. The values equal the
// published defaults; Resolution, which has none, becomes 200. Returning the object allows chained
// calls.
TResizeSettings* TResizeSettings::Reset()
{
    Interpolated = false;
    Proportional = true;
    MaintainRatio = false;
    Resolution = DefaultResolution;
    Width = 640;
    Height = 480;
    Format = ifTrueColor;
    Filter = ifLanczos3;
    ProportionalSetting = rsAuto;
    EnlargeSmallImages = true;
    ResolutionDisplayUnit = suInch;
    WidthDisplayUnit = suPixel;
    HeightDisplayUnit = suPixel;
    return this;
}

// Resolution counts as pixels per inch and must not be zero when pixels are converted to a length.
// Equal units return at once, which keeps the value exact.
double TResizeSettings::Convert(TSizeUnit From, TSizeUnit To, double Value) const
{
    if (From == To) return Value;
    // Through inches.
    double inches = Value;
    if (From == suCm) inches = Value / CmPerInch;
    else if (From == suPixel) inches = Value / Resolution;
    // Pixels are divided by pixels per centimetre: at 200 per inch that is about 78.74, so 200
    // pixels give 2.54 centimetres.
    if (To == suCm) return From == suPixel ? Value / (Resolution / CmPerInch) : inches * CmPerInch;
    if (To == suPixel) return From == suCm ? (Value / CmPerInch) * Resolution : inches * Resolution;
    return inches;
}

// Width stays in pixels whatever the display unit, so a change of unit alters only this result. At
// 200 per inch, 640 pixels read as 3.2 inches.
double TResizeSettings::WidthDisplayValue() const { return RoundToThousandths(Convert(suPixel, WidthDisplayUnit, Width)); }

double TResizeSettings::HeightDisplayValue() const
{
    return RoundToThousandths(Convert(suPixel, HeightDisplayUnit, Height));
}

// The units look swapped because resolution is a count per length: with centimetres as display
// unit, 200 per inch is divided by 2.54 and gives about 78.74 per centimetre. Nothing is rounded
// here.
double TResizeSettings::ResolutionDisplayValue() const { return Convert(ResolutionDisplayUnit, suInch, Resolution); }

void TResizeSettings::InitializeFromImage(TImageItem* Item)
{
    if (!Item) return;
    const TDibGraphic* g = Item->Graphic();
    const double own = g->IsEmpty() ? DefaultResolution : g->XDotsPerInch();
    Resolution = own;
    ResolutionDisplayUnit = suInch;
    // The Exif value is consulted only when the graphic reports 96; an image reporting 300 keeps
    // 300.
    if (g->XDotsPerInch() == 96) {
        const QString text = Item->ExifValue(QStringLiteral("XResolution")).trimmed();
        double exif = 0;
        // Text that fails either test leaves the resolution set above in place.
        if (IsValidNumberString(text, false) && TryStrToFloat(text, exif)) Resolution = exif;
        if (Item->ExifValue(QStringLiteral("ResolutionUnit")).compare(QLatin1String("centimeter"), Qt::CaseInsensitive) == 0)
            ResolutionDisplayUnit = suCm;
    }
    if (g->IsEmpty()) return;
    // A proportional resize starts from a square box of the longer side: 4000 by 3000 gives 4000
    // for both values, and so does the same picture upright.
    if (Proportional) {
        Width = Height = std::max(g->Width(), g->Height());
    } else {
        Width = g->Width();
        Height = g->Height();
    }
    Format = g->ImageFormat();
}

// ---- TRenameSettings ------------------------------------------------------------------------------------

BRS_PUBLISHED(TRenameSettings,
    prop("Mask", &Self::Mask),
    prop("Unique", &Self::Unique).Default(false),
    prop("NumberOffset", &Self::NumberOffset, &Self::SetNumberOffset).Default(1),
    prop("NumberLength", &Self::NumberLength).Default(0))

namespace {
// New settings keep the file's name: a mask emptied since is written, so that it reads back empty.
[[maybe_unused]] const bool MaskDeclared = DeclareTextDefault("TRenameSettings", "Mask");
}  // namespace

TRenameSettings::TRenameSettings(TCollection* Collection)
    : TXOMObject(Collection), FCacheVars(NewObject<TStringList>())
{
}

TRenameSettings::~TRenameSettings() { Free(FCacheVars); }

void TRenameSettings::Assign(TPersistent* Source)
{
    TXOMObject::Assign(Source);
    // The cached list is not published, so the base copy misses it. Its content is assigned rather
    // than its pointer, because each object frees its own list.
    if (auto* src = dynamic_cast<TRenameSettings*>(Source); src && src != this) FCacheVars->Assign(src->FCacheVars);
}

// ---- TRedateSettings ------------------------------------------------------------------------------------

BRS_PUBLISHED(TRedateSettings,
    prop("ChangeFileDate", &Self::ChangeFileDate).Default(true),
    prop("ChangeExifDate", &Self::ChangeExifDate).Default(true),
    prop("FileDate", &Self::FileDate).Type(TypeInfoTDateTime()),
    prop("FileTime", &Self::FileTime).Type(TypeInfoTDateTime()),
    prop("FileTimeAlso", &Self::FileTimeAlso).Default(true),
    prop("FileDateAsExif", &Self::FileDateAsExif).Default(true),
    prop("ExifChangeStyle", &Self::ExifChangeStyle).Default(csShifted),
    prop("ExifDateTime", &Self::ExifDateTime).Type(TypeInfoTDateTime()),
    prop("ExifShiftDays", &Self::ExifShiftDays).Default(0),
    prop("ExifShiftHours", &Self::ExifShiftHours).Default(0),
    prop("ExifShiftMinutes", &Self::ExifShiftMinutes).Default(0),
    prop("ExifShiftSeconds", &Self::ExifShiftSeconds).Default(0))

TRedateSettings::TRedateSettings(TCollection* Collection) : TXOMObject(Collection)
{
    // The clock is read once so that all three values describe the same moment, even around
    // midnight. A TDateTime counts days, with the time of day as fraction: 45000.75 splits into
    // date 45000 and time 0.75, which is 18:00.
    const TDateTime now = ModelNow();
    FileDate = std::trunc(now);
    ExifDateTime = now;
    FileTime = now - std::trunc(now);
}

// ---- TRawSettings ---------------------------------------------------------------------------------------

BRS_PUBLISHED(TRawSettings,
    prop("AhdInterpolation", &Self::AhdInterpolation).Default(true),
    prop("QuickInterpolation", &Self::QuickInterpolation).Default(false),
    prop("HalfSize", &Self::HalfSize).Default(false),
    prop("AutoWB", &Self::AutoWB).Default(true),
    prop("CustomWB", &Self::CustomWB).Default(true),
    prop("Gamma", &Self::Gamma),
    prop("Brightness", &Self::Brightness),
    prop("RedScale", &Self::RedScale),
    prop("GreenScale", &Self::GreenScale),
    prop("BlueScale", &Self::BlueScale),
    prop("ICMSettings", &Self::ICMSettings, &Self::SetICMSettings),
    prop("ColorBalance", &Self::ColorBalance, &Self::SetColorBalance),
    prop("AfterBrightness", &Self::AfterBrightness).Default(0),
    prop("UseLevels", &Self::UseLevels).Default(false),
    prop("LevelsColors", &Self::LevelsColors, &Self::SetLevelsColors),
    prop("LevelsValue", &Self::LevelsValue).Default(0),
    prop("ReduceColorBleeding", &Self::ReduceColorBleeding).Default(false),
    prop("ColorBleedingValue", &Self::ColorBleedingValue).Default(30),
    prop("ColorBleedingColor", &Self::ColorBleedingColor).Default(-1))

TRawSettings::TRawSettings(TCollection* Collection)
    : TXOMObject(Collection),
      FICMSettings(NewObject<TICSSettings>(nullptr)),
      FColorBalance(NewObject<TAutoLevelColorValues>(QStringLiteral("ColorBalance"))),
      FLevelsColors(NewObject<TAutoLevelColorValues>(QStringLiteral("LevelsColors")))
{
    // Set without the file check of the TICSSettings constructor, so the source carries this name
    // even where that constructor left it empty; the target keeps what was chosen there.
    FICMSettings->SourceICSFile = sRGBICMFile;
    // Only the colour balance is set to 0 for red, green and blue; FLevelsColors keeps the values
    // its own constructor gives.
    for (const TAutoLevelColor color : {alcRed, alcGreen, alcBlue}) FColorBalance->SetLevel(color, 0);
}

TRawSettings::~TRawSettings()
{
    Free(FLevelsColors);
    Free(FColorBalance);
    Free(FICMSettings);
}

// ---- TRawSettingsModel ------------------------------------------------------------------------------------

BRS_PUBLISHED(TRawSettingsModel,
    prop("Settings", &Self::Settings, &Self::SetSettings))

TRawSettingsModel::TRawSettingsModel(TComponent* Owner) : TXOMModel(Owner), FSettings(NewObject<TRawSettings>(nullptr)) {}

// The settings are made without a collection and belong to the model, so a pointer to them must
// not be used after it is gone.
TRawSettingsModel::~TRawSettingsModel() { Free(FSettings); }

}  // namespace brs
