/*
 * Holds the fixed table of step kinds, one row per TEffect value, and the lookups that turn a kind
 * into its flags, batch phase, identifier or whole row. Rows are reached by using the kind itself
 * as the index, which is sound because a compile-time check ties each row's position to its
 * ordinal. The lookups by kind test the range first, so a stored value outside the enumeration
 * gets a fixed answer instead of a read past the table. The translated names are the one part that
 * changes at run time: they are filled once at start, the effect catalogue is built from them, and
 * both are released together at the end.
 */
#include "uWallSched_Effects.h"

#include "uWallSched_EffectObjects.h"
#include "uWallSched_EffectProps.h"

#include "foundation/settings/omPublic_translate.h"

namespace brs {

// Indexed by ordinal like the kinds table, but writable and without a lock: fill it before other
// threads read it. A read before InitEffectNames or after ClearEffectNames yields an empty string,
// not an error.
std::array<QString, EffectCount> EffectNames;

namespace {

// One-letter flags keep the three boolean columns of the table narrow. They are read in the order
// image effect, needs pixels, offered: efCrop's N, Y, N means it is not a frame fill, works on
// pixels and is left out of the catalogue.
constexpr bool Y = true;
constexpr bool N = false;

// A value kind's row: default, numerator, denominator, minimum and maximum of the value editor, whether it
// shows the channels, remembers its value by default, and the channels' start levels.
constexpr std::optional<TEffectValueKind> Value(int Default, int Numerator, int Denominator, int MinValue,
                                                int MaxValue, bool Channels = false, bool Remember = true,
                                                std::array<int, 3> Levels = {0, 0, 0})
{
    // The values fill the struct by position, so their order must follow TEffectValueKind's
    // fields; two swapped integers would still compile. Default, minimum and maximum are in dialog
    // units, not stored ones. With efGamma's 12, 10, 1, 1, 70 the dialog starts at 12 for a stored
    // 1.2 and spans 0.1 to 7.0; with efFillFlash's 100 / 256 a dialog value of 100 stands for a
    // stored 256. Rows that leave this column out hold an empty optional, which marks them as no
    // value kind.
    return TEffectValueKind{Default, Numerator, Denominator, MinValue, MaxValue, Channels, Remember, Levels};
}

// kind, identifier, display name, image effect, needs pixels, offered, batch phase, editor, the processor's
// operation, the viewer's command and its place in the image menu (or why it has none), value kind
constexpr std::array<TEffectKind, EffectCount> Kinds = {{
    {efNone, "efNone", "none", N, Y, N, bpPixels, nullptr, nullptr, nullptr, "no step"},
    {efBrightness, "efBrightness", "Brightness", Y, Y, Y, bpPixels, AskValue,
     "EffectBrightness", "actIncBrightness", "Effects/Colors", Value(3, 1, 1, -100, 100)},
    {efContrast, "efContrast", "Contrast", Y, Y, Y, bpPixels, AskValue,
     "EffectContrast", "actIncContrast", "Effects/Colors", Value(5, 1, 1, -100, 100)},
    {efGamma, "efGamma", "Gamma Correction", Y, Y, Y, bpPixels, AskValue,
     "EffectGamma", "actGamma", "Effects/Colors", Value(12, 10, 1, 1, 70)},
    {efLighten, "efLighten", "Lighten", Y, Y, Y, bpPixels, AskValue,
     "EffectLighten", "actLighten", "Effects/Colors", Value(5, 1, 1, 0, 7)},
    {efFillFlash, "efFillFlash", "Fill Flash", Y, Y, Y, bpPixels, AskValue,
     "EffectFillFlash", "actFillFlash", "Effects/Colors", Value(100, 100, 256, 0, 100)},
    {efDarkenBackground, "efDarkenBackground", "Darken Background", Y, Y, Y, bpPixels, AskValue,
     "EffectDarkenBackground", "actDarkenBackground", "Effects/Colors", Value(100, 100, 256, 0, 100)},
    {efAutoColorCorrection, "efAutoColorCorrection", "Auto Color Correction", Y, Y, Y, bpPixels, AskValue,
     "EffectAutoColorCorrection", "actAutoColorCorrection", "Effects/Colors", Value(40, 100, 256, 0, 100)},
    {efEnrichShadow, "efEnrichShadow", "Shadow Enriching", Y, Y, Y, bpPixels, AskValue,
     "EffectEnrichShadow", "actEnrichShadow", "Effects/Colors", Value(3, 100, 255, 0, 100)},
    {efHighKey, "efHighKey", "High Key Filter", Y, Y, Y, bpPixels, AskValue,
     "EffectHighKey", "actHighKey", "Effects/Colors", Value(60, 100, 255, 0, 80)},
    {efGlamour, "efGlamour", "Glamour Filter", Y, Y, Y, bpPixels, AskValue,
     "EffectGlamour", "actGlamour", "Effects", Value(60, 1, 1, 1, 100)},
    {efEnhContrast, "efEnhContrast", "Auto Contrast", Y, Y, Y, bpPixels, AskNothing,
     "EffectEnhContrast", "actEnhContrast", "Effects/Colors"},
    {efRotateRight, "efRotateRight", "Rotate Right", N, Y, Y, bpPixels, AskRotateRight,
     "EffectRotate", "actRotateRight", "Effects/Rotate"},
    {efRotateLeft, "efRotateLeft", "Rotate Left", N, Y, Y, bpPixels, AskRotateLeft,
     "EffectRotate", "actRotateLeft", "Effects/Rotate"},
    {efRotateFree, "efRotateFree", "Free Rotate", N, Y, Y, bpPixels, AskFreeRotate,
     "EffectRotate", "actFreeRotate", "Effects/Rotate"},
    {efFlipHorizontal, "efFlipHorizontal", "Flip Horizontal", N, Y, Y, bpPixels, AskNothing,
     "EffectFlip", "actFlipHoriz", "Effects/Rotate"},
    {efFlipVertical, "efFlipVertical", "Flip Vertical", N, Y, Y, bpPixels, AskNothing,
     "EffectFlip", "actFlipVert", "Effects/Rotate"},
    {efCrop, "efCrop", "Crop", N, Y, N, bpPixels, AskNothing, "EffectCrop", "actCrop", "Selection Tools"},
    {efResize, "efResize", "Resize", N, Y, Y, bpPixels, AskResize, "EffectResize", "actResize", "Effects"},
    {efSharpen, "efSharpen", "Sharpen", Y, Y, Y, bpPixels, AskValue,
     "EffectSharpen", "actSharpen", "Effects", Value(80, 1, 1, 0, 100)},
    {efDynamicSharpen, "efDynamicSharpen", "Dynamic Sharpen", Y, Y, Y, bpPixels, AskValue,
     "EffectDynamicSharpen", "actDynamicSharpen", "Effects", Value(50, 1, 1, 0, 100)},
    {efCanvasSize, "efCanvasSize", "Canvas Size", Y, Y, Y, bpPixels, AskCanvasSize,
     "EffectCanvasSize", "actCanvasSize", "Effects"},
    {efSmooth, "efSmooth", "Smooth", Y, Y, Y, bpPixels, AskValue,
     "EffectSmooth", "actSmooth", "Effects", Value(3, 1, 1, 0, 10)},
    {efGaussianBlur, "efGaussianBlur", "Gaussian Blur", Y, Y, Y, bpPixels, AskValue,
     "EffectGaussianBlur", "actGaussianBlur", "Effects", Value(20, 10, 1, 1, 100)},
    {efGray, "efGray", "Gray Scale", Y, Y, Y, bpPixels, AskValue,
     "EffectGray", "actGray", "Effects/Colors", Value(2, 1, 1, -5, 5)},
    {efSephia, "efSephia", "Sepia Duotone", Y, Y, Y, bpPixels, AskValue,
     "EffectSepia", "actSephia", "Effects/Colors", Value(100, 1, 1, 0, 200, true, true, {120, 100, 70})},
    {efColorCorrection, "efColorCorrection", "Color Correction", Y, Y, Y, bpPixels, AskValue,
     "EffectColorCorrection", "actColorBalance", "Effects/Colors", Value(0, 1, 1, -100, 100, true, true)},
    {efICSColors, "efICSColors", "Color Profile Conversion (ICC/ICM)", N, Y, Y, bpSave, AskICSSettings,
     "EffectICSColors", nullptr, "the info panel's profile link converts the view only"},
    {efFrame, "efFrame", "Frame", N, Y, Y, bpPixels, AskFrameDesign, "EffectFrame", "actFrameImage", "Effects"},
    {efCaption, "efCaption", "Caption Titles", N, Y, Y, bpPixels, AskCaptions,
     "EffectCaptions", "actCaptions", "Effects"},
    {efWatermark, "efWatermark", "Watermarks", N, Y, Y, bpPixels, AskWatermarks,
     "EffectWatermarks", "actWatermarks", "Effects"},
    {efRedEye, "efRedEye", "Red Eye Reduction", N, Y, N, bpPixels, AskNothing, "EffectRedEye", "actRedEye", "Effects"},
    {efCropToRatio2_3, "efCropToRatio2_3", "Crop to 2:3", N, Y, Y, bpPixels, AskNothing,
     "EffectCropToRatio", "actCropToRatio2_3", "Selection Tools"},
    {efCropToRatio3_4, "efCropToRatio3_4", "Crop to 3:4", N, Y, Y, bpPixels, AskNothing,
     "EffectCropToRatio", "actCropToRatio3_4", "Selection Tools"},
    {efCropToRatio9_16, "efCropToRatio9_16", "Crop to 9:16", N, Y, Y, bpPixels, AskNothing,
     "EffectCropToRatio", "actCropToRatio9_16", "Selection Tools"},
    {efCropToRatio1_1, "efCropToRatio1_1", "Crop to 1:1 (square)", N, Y, Y, bpPixels, AskNothing,
     "EffectCropToRatio", "actCropToRatio1_1", "Selection Tools"},
    {efCropToRatio4_5, "efCropToRatio4_5", "Crop to 4:5", N, Y, Y, bpPixels, AskNothing,
     "EffectCropToRatio", "actCropToRatio4_5", "Selection Tools"},
    {efCropToRatio5_7, "efCropToRatio5_7", "Crop to 5:7", N, Y, Y, bpPixels, AskNothing,
     "EffectCropToRatio", "actCropToRatio5_7", "Selection Tools"},
    {efSaturate, "efSaturate", "Saturation", Y, Y, Y, bpPixels, AskValue,
     "EffectSaturate", "actIncSaturation", "Effects/Colors", Value(1, 1, 1, -5, 5)},
    {efAutoFix, "efAutoFix", "Auto Fix-Up", Y, Y, Y, bpPixels, AskNothing,
     "EffectAutoFix", "actAutoFix", "Effects/Colors"},
    {efEmboss, "efEmboss", "Emboss", Y, Y, Y, bpPixels, AskNothing, "EffectEmboss", "actEmboss", "Effects"},
    {efPolarize, "efPolarize", "Polarize", Y, Y, Y, bpPixels, AskValue,
     "EffectPolarizeAdv", "actPolarize", "Effects", Value(25, 1, 1, 1, 100)},
    {efNegative, "efNegative", "Negative", Y, Y, Y, bpPixels, AskNothing,
     "EffectNegative", "actNegative", "Effects/Colors"},
    {efAntiAlias, "efAntiAlias", "Anti Alias", Y, Y, Y, bpPixels, AskNothing,
     "EffectAntiAlias", nullptr, "batch designs only"},
    {efAutoLevels, "efAutoLevels", "Auto Levels", Y, Y, Y, bpPixels, AskValue,
     "EffectAutoLevels", "actAutoLevels", "Effects/Colors", Value(0, 1, 1, -100, 100, true, false)},
    {efRename, "efRename", "Rename File", N, N, Y, bpFileCommand, AskRename,
     "CommandRename", nullptr, "a batch file command"},
    {efRedate, "efRedate", "(Re)Date File", N, N, Y, bpPendingMetadata, AskRedate,
     "CommandRedate", nullptr, "a batch file command"},
    {efIPTC, "efIPTC", "Image Meta Properties", N, N, Y, bpPendingMetadata, AskMetaProperties,
     "CommandProperties", nullptr, "a batch file command"},
    {efImportXMP, "efImportXMP", "Import XMP File", N, N, Y, bpFileCommand, AskXMPFile,
     "CommandImportXMP", nullptr, "a batch file command"},
    {efRemoveExif, "efRemoveExif", "Remove Exif Info", N, N, Y, bpPendingMetadata, AskNothing,
     "CommandRemoveExif", nullptr, "a batch file command"},
    {efUpdateExifThumb, "efUpdateExifThumb", "Update Exif Thumbnail", N, N, Y, bpPendingMetadata, AskNothing,
     nullptr, nullptr, "a batch file command"},
    {efConvertFile, "efConvertFile", "Convert File", N, Y, Y, bpSave, AskSaveSettings,
     "CommandConvert", "actConvertImageAs", ""},
    {efSave, "efSave", "Save Image", N, Y, Y, bpSave, AskSave,
     "CommandSave", nullptr, "a batch step; the viewer saves its edits with Save Changes"},
    {efLoad, "efLoad", "Reload Image", N, Y, Y, bpFileCommand, AskReload,
     "CommandLoad", nullptr, "a batch file command"},
    {efDenoise, "efDenoise", "Noise Removal", Y, Y, Y, bpPixels, AskValue,
     "EffectDenoise", "actDeNoise", "Effects", Value(3, 1, 1, 2, 20)},
    {efDynamicRange, "efDynamicRange", "Dynamic Range", N, Y, N, bpPixels, AskNothing,
     "EffectDynamicRange", "actDynamicRange", "Effects"},
    {efAddNoise, "efAddNoise", "Add Noise", Y, Y, Y, bpPixels, AskValue,
     "EffectAddNoise", "actAddNoise", "Effects", Value(100, 1, 1, 0, 255)},
    {efFilmGrain, "efFilmGrain", "Film Grain", Y, Y, Y, bpPixels, AskValue,
     "EffectFilmGrain", "actFilmGrain", "Effects", Value(30, 1, 1, 0, 100)},
}};

// Evaluated by the compiler only. It also catches a forgotten row: the array has EffectCount
// elements, and a missing one is zero-filled at the end, so its kind reads as efNone at an index
// other than 0. A new kind needs its enumerator, its row and a raised EffectCount together.
constexpr bool RowsAtTheirOrdinals()
{
    // If the rows of efContrast and efGamma were swapped, index 2 would hold ordinal 3 and the
    // check would fail there.
    for (size_t i = 0; i < Kinds.size(); ++i)
        if (Kinds[i].Effect != i) return false;
    return true;
}
// Stops the build on a misplaced row, which would otherwise give a kind another kind's editor,
// phase and flags at run time.
static_assert(RowsAtTheirOrdinals(), "every row of the kinds table sits at its ordinal");

// The cast to an unsigned type lets one comparison cover both ends, as a negative value would
// become a huge one. With 58 rows, 57 is the last ordinal accepted.
bool InRange(TEffect Effect) { return static_cast<size_t>(Effect) < Kinds.size(); }

}  // namespace

const std::array<TEffectKind, EffectCount>& EffectKinds() { return Kinds; }

// The pointer leads into the constant table: it stays valid for the whole run and must not be
// freed. Callers have to test for null before using the row.
const TEffectKind* FindEffectKind(TEffect Effect) { return InRange(Effect) ? &Kinds[Effect] : nullptr; }

// Together with NeedsPixels, the fallback makes an unknown kind count as an ordinary pixel step.
TBatchPhase BatchPhase(TEffect Effect) { return InRange(Effect) ? Kinds[Effect].Phase : bpPixels; }

// The range test must stay on the left of the &&, since it keeps the table from being indexed with
// an unknown kind.
bool IsImageEffect(TEffect Effect) { return InRange(Effect) && Kinds[Effect].ImageEffect; }

QString EffectIdentifier(TEffect Effect)
{
    // The identifier is never translated, unlike EffectNames, so it reads the same in every
    // interface language. An unknown ordinal such as 200 becomes "200", which keeps the value
    // visible.
    return InRange(Effect) ? QString::fromLatin1(Kinds[Effect].Identifier) : QString::number(int(Effect));
}

// The test is negated and joined with ||, unlike in IsImageEffect, because the answer for an
// unknown kind is true here.
bool NeedsPixels(TEffect Effect) { return !InRange(Effect) || Kinds[Effect].NeedsPixels; }

void InitEffectNames()
{
    // The translation is made now and kept, so the names stay in the language in force at this
    // call. Calling it again overwrites each entry.
    for (const TEffectKind& kind : Kinds) EffectNames[kind.Effect] = TranslateText(QString::fromLatin1(kind.DisplayName));
}

void ClearEffectNames()
{
    // The catalogue goes first because it was built from the names cleared below.
    FreeAllEffects();
    // Only the strings are emptied; the array keeps its size, so indexing by ordinal stays valid
    // and InitEffectNames can fill it again.
    for (QString& name : EffectNames) name.clear();
}

}  // namespace brs
