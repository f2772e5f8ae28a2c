#include "uWallSched_Effects.h"

#include "uWallSched_EffectObjects.h"
#include "uWallSched_EffectProps.h"

#include "foundation/settings/omPublic_translate.h"

namespace brs {

std::array<QString, EffectCount> EffectNames;

namespace {

constexpr bool Y = true;
constexpr bool N = false;

// A value kind's row: default, numerator, denominator, minimum and maximum of the value editor, whether it
// shows the channels, remembers its value by default, and the channels' start levels.
constexpr std::optional<TEffectValueKind> Value(int Default, int Numerator, int Denominator, int MinValue,
                                                int MaxValue, bool Channels = false, bool Remember = true,
                                                std::array<int, 3> Levels = {0, 0, 0})
{
    return TEffectValueKind{Default, Numerator, Denominator, MinValue, MaxValue, Channels, Remember, Levels};
}

// kind, identifier, display name, image effect, needs pixels, offered, batch phase, editor, value kind
constexpr std::array<TEffectKind, EffectCount> Kinds = {{
    {efNone, "efNone", "none", N, Y, N, bpPixels, nullptr},
    {efBrightness, "efBrightness", "Brightness", Y, Y, Y, bpPixels, AskValue, Value(3, 1, 1, -100, 100)},
    {efContrast, "efContrast", "Contrast", Y, Y, Y, bpPixels, AskValue, Value(5, 1, 1, -100, 100)},
    {efGamma, "efGamma", "Gamma Correction", Y, Y, Y, bpPixels, AskValue, Value(12, 10, 1, 1, 70)},
    {efLighten, "efLighten", "Lighten", Y, Y, Y, bpPixels, AskValue, Value(5, 1, 1, 0, 7)},
    {efFillFlash, "efFillFlash", "Fill Flash", Y, Y, Y, bpPixels, AskValue, Value(100, 100, 256, 0, 100)},
    {efDarkenBackground, "efDarkenBackground", "Darken Background", Y, Y, Y, bpPixels, AskValue, Value(100, 100, 256, 0, 100)},
    {efAutoColorCorrection, "efAutoColorCorrection", "Auto Color Correction", Y, Y, Y, bpPixels, AskValue, Value(40, 100, 256, 0, 100)},
    {efEnrichShadow, "efEnrichShadow", "Shadow Enriching", Y, Y, Y, bpPixels, AskValue, Value(3, 100, 255, 0, 100)},
    {efHighKey, "efHighKey", "High Key Filter", Y, Y, Y, bpPixels, AskValue, Value(60, 100, 255, 0, 80)},
    {efGlamour, "efGlamour", "Glamour Filter", Y, Y, Y, bpPixels, AskValue, Value(60, 1, 1, 1, 100)},
    {efEnhContrast, "efEnhContrast", "Auto Contrast", Y, Y, Y, bpPixels, AskNothing},
    {efRotateRight, "efRotateRight", "Rotate Right", N, Y, Y, bpPixels, AskRotateRight},
    {efRotateLeft, "efRotateLeft", "Rotate Left", N, Y, Y, bpPixels, AskRotateLeft},
    {efRotateFree, "efRotateFree", "Free Rotate", N, Y, Y, bpPixels, AskFreeRotate},
    {efFlipHorizontal, "efFlipHorizontal", "Flip Horizontal", N, Y, Y, bpPixels, AskNothing},
    {efFlipVertical, "efFlipVertical", "Flip Vertical", N, Y, Y, bpPixels, AskNothing},
    {efCrop, "efCrop", "Crop", N, Y, N, bpPixels, AskNothing},
    {efResize, "efResize", "Resize", N, Y, Y, bpPixels, AskResize},
    {efSharpen, "efSharpen", "Sharpen", Y, Y, Y, bpPixels, AskValue, Value(80, 1, 1, 0, 100)},
    {efDynamicSharpen, "efDynamicSharpen", "Dynamic Sharpen", Y, Y, Y, bpPixels, AskValue, Value(50, 1, 1, 0, 100)},
    {efCanvasSize, "efCanvasSize", "Canvas Size", Y, Y, Y, bpPixels, AskCanvasSize},
    {efSmooth, "efSmooth", "Smooth", Y, Y, Y, bpPixels, AskValue, Value(3, 1, 1, 0, 10)},
    {efGaussianBlur, "efGaussianBlur", "Gaussian Blur", Y, Y, Y, bpPixels, AskValue, Value(20, 10, 1, 1, 100)},
    {efGray, "efGray", "Gray Scale", Y, Y, Y, bpPixels, AskValue, Value(2, 1, 1, -5, 5)},
    {efSephia, "efSephia", "Sepia Duotone", Y, Y, Y, bpPixels, AskValue, Value(100, 1, 1, 0, 200, true, true, {120, 100, 70})},
    {efColorCorrection, "efColorCorrection", "Color Correction", Y, Y, Y, bpPixels, AskValue, Value(0, 1, 1, -100, 100, true, true)},
    {efICSColors, "efICSColors", "Color Profile Conversion (ICC/ICM)", N, Y, Y, bpSave, AskICSSettings},
    {efFrame, "efFrame", "Frame", N, Y, Y, bpPixels, AskFrameDesign},
    {efCaption, "efCaption", "Caption Titles", N, Y, Y, bpPixels, AskCaptions},
    {efWatermark, "efWatermark", "Watermarks", N, Y, Y, bpPixels, AskWatermarks},
    {efRedEye, "efRedEye", "Red Eye Reduction", N, Y, N, bpPixels, AskNothing},
    {efCropToRatio2_3, "efCropToRatio2_3", "Crop to 2:3", N, Y, Y, bpPixels, AskNothing},
    {efCropToRatio3_4, "efCropToRatio3_4", "Crop to 3:4", N, Y, Y, bpPixels, AskNothing},
    {efCropToRatio9_16, "efCropToRatio9_16", "Crop to 9:16", N, Y, Y, bpPixels, AskNothing},
    {efCropToRatio1_1, "efCropToRatio1_1", "Crop to 1:1 (square)", N, Y, Y, bpPixels, AskNothing},
    {efCropToRatio4_5, "efCropToRatio4_5", "Crop to 4:5", N, Y, Y, bpPixels, AskNothing},
    {efCropToRatio5_7, "efCropToRatio5_7", "Crop to 5:7", N, Y, Y, bpPixels, AskNothing},
    {efSaturate, "efSaturate", "Saturation", Y, Y, Y, bpPixels, AskValue, Value(1, 1, 1, -5, 5)},
    {efAutoFix, "efAutoFix", "Auto Fix-Up", Y, Y, Y, bpPixels, AskNothing},
    {efEmboss, "efEmboss", "Emboss", Y, Y, Y, bpPixels, AskNothing},
    {efPolarize, "efPolarize", "Polarize", Y, Y, Y, bpPixels, AskValue, Value(25, 1, 1, 1, 100)},
    {efNegative, "efNegative", "Negative", Y, Y, Y, bpPixels, AskNothing},
    {efAntiAlias, "efAntiAlias", "Anti Alias", Y, Y, Y, bpPixels, AskNothing},
    {efAutoLevels, "efAutoLevels", "Auto Levels", Y, Y, Y, bpPixels, AskValue, Value(0, 1, 1, -100, 100, true, false)},
    {efRename, "efRename", "Rename File", N, N, Y, bpFileCommand, AskRename},
    {efRedate, "efRedate", "(Re)Date File", N, N, Y, bpPendingMetadata, AskRedate},
    {efIPTC, "efIPTC", "Image Meta Properties", N, N, Y, bpPendingMetadata, AskMetaProperties},
    {efImportXMP, "efImportXMP", "Import XMP File", N, N, Y, bpFileCommand, AskXMPFile},
    {efRemoveExif, "efRemoveExif", "Remove Exif Info", N, N, Y, bpPendingMetadata, AskNothing},
    {efUpdateExifThumb, "efUpdateExifThumb", "Update Exif Thumbnail", N, N, Y, bpPendingMetadata, AskNothing},
    {efConvertFile, "efConvertFile", "Convert File", N, Y, Y, bpSave, AskSaveSettings},
    {efSave, "efSave", "Save Image", N, Y, Y, bpSave, AskSave},
    {efLoad, "efLoad", "Reload Image", N, Y, Y, bpFileCommand, AskReload},
    {efDenoise, "efDenoise", "Noise Removal", Y, Y, Y, bpPixels, AskValue, Value(3, 1, 1, 2, 20)},
    {efDynamicRange, "efDynamicRange", "Dynamic Range", N, Y, N, bpPixels, AskNothing},
    {efAddNoise, "efAddNoise", "Add Noise", Y, Y, Y, bpPixels, AskValue, Value(100, 1, 1, 0, 255)},
    {efFilmGrain, "efFilmGrain", "Film Grain", Y, Y, Y, bpPixels, AskValue, Value(30, 1, 1, 0, 100)},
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

const TEffectKind* FindEffectKind(TEffect Effect) { return InRange(Effect) ? &Kinds[Effect] : nullptr; }

TBatchPhase BatchPhase(TEffect Effect) { return InRange(Effect) ? Kinds[Effect].Phase : bpPixels; }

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
