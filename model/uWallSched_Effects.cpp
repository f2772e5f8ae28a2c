#include "uWallSched_Effects.h"

#include "uWallSched_EffectObjects.h"

#include "foundation/settings/omPublic_translate.h"

namespace brs {

std::array<QString, EffectCount> EffectNames;

namespace {

constexpr bool Y = true;
constexpr bool N = false;

constexpr std::array<TEffectKind, EffectCount> Kinds = {{
    {efNone, "efNone", "none", N, Y},
    {efBrightness, "efBrightness", "Brightness", Y, Y},
    {efContrast, "efContrast", "Contrast", Y, Y},
    {efGamma, "efGamma", "Gamma Correction", Y, Y},
    {efLighten, "efLighten", "Lighten", Y, Y},
    {efFillFlash, "efFillFlash", "Fill Flash", Y, Y},
    {efDarkenBackground, "efDarkenBackground", "Darken Background", Y, Y},
    {efAutoColorCorrection, "efAutoColorCorrection", "Auto Color Correction", Y, Y},
    {efEnrichShadow, "efEnrichShadow", "Shadow Enriching", Y, Y},
    {efHighKey, "efHighKey", "High Key Filter", Y, Y},
    {efGlamour, "efGlamour", "Glamour Filter", Y, Y},
    {efEnhContrast, "efEnhContrast", "Auto Contrast", Y, Y},
    {efRotateRight, "efRotateRight", "Rotate Right", N, Y},
    {efRotateLeft, "efRotateLeft", "Rotate Left", N, Y},
    {efRotateFree, "efRotateFree", "Free Rotate", N, Y},
    {efFlipHorizontal, "efFlipHorizontal", "Flip Horizontal", N, Y},
    {efFlipVertical, "efFlipVertical", "Flip Vertical", N, Y},
    {efCrop, "efCrop", "Crop", N, Y},
    {efResize, "efResize", "Resize", N, Y},
    {efSharpen, "efSharpen", "Sharpen", Y, Y},
    {efDynamicSharpen, "efDynamicSharpen", "Dynamic Sharpen", Y, Y},
    {efCanvasSize, "efCanvasSize", "Canvas Size", Y, Y},
    {efSmooth, "efSmooth", "Smooth", Y, Y},
    {efGaussianBlur, "efGaussianBlur", "Gaussian Blur", Y, Y},
    {efGray, "efGray", "Gray Scale", Y, Y},
    {efSephia, "efSephia", "Sepia Duotone", Y, Y},
    {efColorCorrection, "efColorCorrection", "Color Correction", Y, Y},
    {efICSColors, "efICSColors", "Color Profile Conversion (ICC/ICM)", N, Y},
    {efFrame, "efFrame", "Frame", N, Y},
    {efCaption, "efCaption", "Caption Titles", N, Y},
    {efWatermark, "efWatermark", "Watermarks", N, Y},
    {efRedEye, "efRedEye", "Red Eye Reduction", N, Y},
    {efCropToRatio2_3, "efCropToRatio2_3", "Crop to 2:3", N, Y},
    {efCropToRatio3_4, "efCropToRatio3_4", "Crop to 3:4", N, Y},
    {efCropToRatio9_16, "efCropToRatio9_16", "Crop to 9:16", N, Y},
    {efCropToRatio1_1, "efCropToRatio1_1", "Crop to 1:1 (square)", N, Y},
    {efCropToRatio4_5, "efCropToRatio4_5", "Crop to 4:5", N, Y},
    {efCropToRatio5_7, "efCropToRatio5_7", "Crop to 5:7", N, Y},
    {efSaturate, "efSaturate", "Saturation", Y, Y},
    {efAutoFix, "efAutoFix", "Auto Fix-Up", Y, Y},
    {efEmboss, "efEmboss", "Emboss", Y, Y},
    {efPolarize, "efPolarize", "Polarize", Y, Y},
    {efNegative, "efNegative", "Negative", Y, Y},
    {efAntiAlias, "efAntiAlias", "Anti Alias", Y, Y},
    {efAutoLevels, "efAutoLevels", "Auto Levels", Y, Y},
    {efRename, "efRename", "Rename File", N, N},
    {efRedate, "efRedate", "(Re)Date File", N, N},
    {efIPTC, "efIPTC", "Image Meta Properties", N, N},
    {efImportXMP, "efImportXMP", "Import XMP File", N, N},
    {efRemoveExif, "efRemoveExif", "Remove Exif Info", N, N},
    {efUpdateExifThumb, "efUpdateExifThumb", "Update Exif Thumbnail", N, N},
    {efConvertFile, "efConvertFile", "Convert File", N, Y},
    {efSave, "efSave", "Save Image", N, Y},
    {efLoad, "efLoad", "Reload Image", N, Y},
    {efDenoise, "efDenoise", "Noise Removal", Y, Y},
    {efDynamicRange, "efDynamicRange", "Dynamic Range", N, Y},
    {efAddNoise, "efAddNoise", "Add Noise", Y, Y},
    {efFilmGrain, "efFilmGrain", "Film Grain", Y, Y},
}};

constexpr bool RowsAtTheirOrdinals()
{
    for (size_t i = 0; i < Kinds.size(); ++i)
        if (Kinds[i].Effect != i) return false;
    return true;
}
static_assert(RowsAtTheirOrdinals(), "every row of the kinds table sits at its ordinal");

bool InRange(TEffect Effect) { return static_cast<size_t>(Effect) < Kinds.size(); }

}  // namespace

const std::array<TEffectKind, EffectCount>& EffectKinds() { return Kinds; }

bool IsImageEffect(TEffect Effect) { return InRange(Effect) && Kinds[Effect].ImageEffect; }

QString EffectIdentifier(TEffect Effect)
{
    return InRange(Effect) ? QString::fromLatin1(Kinds[Effect].Identifier) : QString::number(int(Effect));
}

bool NeedsPixels(TEffect Effect) { return !InRange(Effect) || Kinds[Effect].NeedsPixels; }

void InitEffectNames()
{
    for (const TEffectKind& kind : Kinds) EffectNames[kind.Effect] = TranslateText(QString::fromLatin1(kind.DisplayName));
}

void ClearEffectNames()
{
    FreeAllEffects();
    for (QString& name : EffectNames) name.clear();
}

}  // namespace brs
