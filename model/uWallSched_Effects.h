// The kinds of the steps of a batch design (TEffect, stored as one byte) with their identifiers, English
// display names and the two flags every kind carries: image effect (a plain pixel effect that needs only
// the image and a value, offered as a frame fill) and needs pixels (false for the file-only commands).
// One table holds all of it; EffectNames keeps the display names translated once at start-up.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <QString>
#include <array>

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

// One row of the kinds table, at the index of its ordinal.
struct TEffectKind {
    TEffect Effect;
    const char* Identifier;
    const char* DisplayName;  // English; translated into EffectNames
    bool ImageEffect;
    bool NeedsPixels;
};
const std::array<TEffectKind, EffectCount>& EffectKinds();

bool IsImageEffect(TEffect Effect);  // false for a value outside the enumeration
// The kind's identifier ("efResize"); the ordinal as a number outside the enumeration.
QString EffectIdentifier(TEffect Effect);
bool NeedsPixels(TEffect Effect);    // true for a value outside the enumeration

// The translated display names by ordinal; empty until InitEffectNames.
extern std::array<QString, EffectCount> EffectNames;
// Translates every display name into EffectNames, in ordinal order (once, at the unit's start); the data
// model's start builds the effect catalogue AllEffects from them at a step of its own. ClearEffectNames
// frees that catalogue (if still there) and the names.
void InitEffectNames();
void ClearEffectNames();

}  // namespace brs
