// The kinds of the steps of a batch design (TEffect, stored as one byte), each declared once in the kinds
// table: its identifier, English display name, the flags image effect (a plain pixel effect that needs only
// the image and a value, offered as a frame fill), needs pixels (false for the file-only commands) and
// offered (in the catalogue the interface offers), the phase of a batch run it belongs to, the editor that
// asks its parameters and, for a value kind, the value editor's defaults, scale and range. EffectNames keeps
// the display names translated once at start-up.
//
// TEffect and the kinds table, one row per kind: names, flags, offered, batch phase, editor, value kind;
// EffectNames (and with them the catalogue AllEffects)
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QString>
#include <array>
#include <optional>

namespace brs {

BRS_ENUM(TEffect, efNone, efBrightness, efContrast, efGamma, efLighten, efFillFlash, efDarkenBackground,
         efAutoColorCorrection, efEnrichShadow, efHighKey, efGlamour, efEnhContrast, efRotateRight,
         efRotateLeft, efRotateFree, efFlipHorizontal, efFlipVertical, efCrop, efResize, efSharpen,
         efDynamicSharpen, efCanvasSize, efSmooth, efGaussianBlur, efGray, efSephia, efColorCorrection,
         efICSColors, efFrame, efCaption, efWatermark, efRedEye, efCropToRatio2_3, efCropToRatio3_4,
         efCropToRatio9_16, efCropToRatio1_1, efCropToRatio4_5, efCropToRatio5_7, efSaturate, efAutoFix,
         efEmboss, efPolarize, efNegative, efAntiAlias, efAutoLevels, efRename, efRedate, efIPTC, efImportXMP,
         efRemoveExif, efUpdateExifThumb, efConvertFile, efSave, efLoad, efDenoise, efDynamicRange,
         efAddNoise, efFilmGrain)

inline constexpr int EffectCount = 58;

class TEffectObject;
struct TAskContext;

// Where a step runs in a batch run over one image.
enum TBatchPhase {
    bpPixels,           // applied in list order to the work copy's picture
    bpPendingMetadata,  // noted in list order, done on the written result after the save
    bpFileCommand,      // applied in list order to the work copy's file or record
    bpSave,             // applied in list order; the run's final save follows it (its profile, settings
                        // or the file it wrote)
};

// A value kind: the value editor shows EffectValue x Numerator / Denominator, rounded (ties to even).
struct TEffectValueKind {
    int Default;  // the dialog's start value of a new effect
    int Numerator;
    int Denominator;
    int MinValue;
    int MaxValue;
    bool Channels;           // the channel panel shown, AutoLevelColors taken from the dialog
    bool RememberByDefault;
    std::array<int, 3> DefaultLevels;
};

// The editor of a kind (uWallSched_EffectProps.h): true when the step was accepted or has nothing to ask.
using TAskRoutine = bool (*)(TEffectObject& Effect, const TAskContext& Context);

// One row of the kinds table, at the index of its ordinal.
struct TEffectKind {
    TEffect Effect;
    const char* Identifier;
    const char* DisplayName;  // English; translated into EffectNames
    bool ImageEffect;
    bool NeedsPixels;
    bool Offered;             // in the catalogue AllEffects
    TBatchPhase Phase;
    TAskRoutine Ask;          // none: nothing can be asked (the step stays unaccepted)
    // The effect processor's member that applies it, as scripts name it (the dispatch table calls it); none
    // for efNone and for the batch run's own efUpdateExifThumb.
    const char* Operation;
    // The image viewer's command that applies it; none when the viewer has none.
    const char* ViewerCommand;
    // With a command: the submenu of the image menu it sits in ("Effects/Colors"; "" for the menu itself).
    // Without one: why the viewer has none.
    const char* ViewerMenu;
    std::optional<TEffectValueKind> Value;  // the value editor's, for a value kind
};
const std::array<TEffectKind, EffectCount>& EffectKinds();
// The row of a kind; none for a value outside the enumeration.
const TEffectKind* FindEffectKind(TEffect Effect);
// The phase of a kind; bpPixels for a value outside the enumeration.
TBatchPhase BatchPhase(TEffect Effect);

bool IsImageEffect(TEffect Effect);  // false for a value outside the enumeration
// The kind's identifier ("efResize"); the ordinal as a number outside the enumeration.
QString EffectIdentifier(TEffect Effect);
bool NeedsPixels(TEffect Effect);    // true for a value outside the enumeration

// The crop-to-ratio kinds: the parts of their landscape rectangle (turned for portrait images) and the ratio
// as their commands name it.
struct TCropRatio {
    TEffect Effect;
    int WidthPart;
    int HeightPart;
    const char* Ratio;  // "2:3"
};
inline constexpr std::array<TCropRatio, 6> CropRatios = {{
    {efCropToRatio2_3, 3, 2, "2:3"},
    {efCropToRatio3_4, 4, 3, "3:4"},
    {efCropToRatio9_16, 16, 9, "9:16"},
    {efCropToRatio1_1, 1, 1, "1:1"},
    {efCropToRatio4_5, 5, 4, "4:5"},
    {efCropToRatio5_7, 7, 5, "5:7"},
}};
// The kind's row of CropRatios; none for other kinds.
constexpr const TCropRatio* FindCropRatio(TEffect Effect)
{
    for (const TCropRatio& ratio : CropRatios)
        if (ratio.Effect == Effect) return &ratio;
    return nullptr;
}

// The translated display names by ordinal; empty until InitEffectNames.
extern std::array<QString, EffectCount> EffectNames;
// Translates every display name into EffectNames, in ordinal order (once, at the unit's start); the data
// model's start builds the effect catalogue AllEffects from them at a step of its own. ClearEffectNames
// frees that catalogue (if still there) and the names.
void InitEffectNames();
void ClearEffectNames();

}  // namespace brs
