/*
 * Runs a step by using its kind as the index into a constexpr table of plain function pointers.
 * Each row unpacks what its operation needs from the step (a number, a colour or a settings
 * object) and makes at most one processor call, so range checks and pixel work are left to the
 * processor. The table's order is therefore part of its correctness, and a static_assert compares
 * it with the enum on every build. Rows for kinds handled elsewhere are empty functions rather
 * than gaps, which lets the dispatcher call a row without a null test. Nothing here changes
 * between calls except the processor and the item passed in.
 */
#include "uEffectDispatch.h"

#include "imaging/core/EnMisc.h"

#include <array>

namespace brs {

// The lookup answers with a pointer, and null means the kind has no ratio. Code that divides by a
// part has to rule out (0, 0) first; CropToRatio makes no such test because only the crop-to-ratio
// rows name it.
std::pair<int, int> CropRatioParts(TEffect Effect)
{
    const TCropRatio* ratio = FindCropRatio(Effect);
    return ratio ? std::pair(ratio->WidthPart, ratio->HeightPart) : std::pair(0, 0);
}

namespace {

// The arguments an operation takes from the step, as the table rows read them.
int Value(const TEffectObject& E) { return EffectIntValue(E); }
// Serves the rows whose operation takes a byte: sharpen, dynamic sharpen and add noise.
uint8_t ByteValue(const TEffectObject& E) { return EffectByteValue(E); }
// Serves the rows that need fractions: gamma, free rotation and Gaussian blur.
double Real(const TEffectObject& E) { return EffectFiniteValue(E); }

// All three colour bytes are equal, so the constant is white in either byte order. The three
// rotation rows pass it.
constexpr TColor White = TColor(0xFFFFFF);

using TRow = void (*)(TEffectProcessor& P, TImageItem* I, TEffectObject& E);
// The kind stored in a row is read only by the compile-time check; dispatch goes by position.
// Apply is a bare function pointer, so a row's lambda must not capture anything.
struct TDispatchRow {
    TEffect Effect;
    TRow Apply;
};

// The landscape rectangle turned for portrait images.
void CropToRatio(TEffectProcessor& P, TImageItem* I, TEffectObject& E)
{
    // The ratio follows from the step's kind and not from its value, which is why six rows can
    // share this one function.
    const auto [width, height] = CropRatioParts(E.Effect());
    P.EffectCropToRatio(I, true, width, height);
}

// One row per kind, at its ordinal: the kind and the call of its operation.
constexpr std::array<TDispatchRow, EffectCount> Rows = {{
    {efNone, [](TEffectProcessor&, TImageItem*, TEffectObject&) {}},
    {efBrightness, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectBrightness(I, Value(E)); }},
    {efContrast, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectContrast(I, Value(E)); }},
    {efGamma, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectGamma(I, Real(E)); }},
    {efLighten, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectLighten(I, Value(E)); }},
    {efFillFlash, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectFillFlash(I, Value(E)); }},
    {efDarkenBackground,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectDarkenBackground(I, Value(E)); }},
    {efAutoColorCorrection,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectAutoColorCorrection(I, Value(E), E.Color, 0); }},
    {efEnrichShadow, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectEnrichShadow(I, Value(E)); }},
    {efHighKey, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectHighKey(I, Value(E)); }},
    {efGlamour, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectGlamour(I, Value(E)); }},
    {efEnhContrast, [](TEffectProcessor& P, TImageItem* I, TEffectObject&) { P.EffectEnhContrast(I); }},
    {efRotateRight, [](TEffectProcessor& P, TImageItem* I, TEffectObject&) { P.EffectRotate(I, false, 90, White); }},
    {efRotateLeft, [](TEffectProcessor& P, TImageItem* I, TEffectObject&) { P.EffectRotate(I, false, -90, White); }},
    {efRotateFree,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectRotate(I, false, Real(E), White); }},
    {efFlipHorizontal, [](TEffectProcessor& P, TImageItem* I, TEffectObject&) { P.EffectFlip(I, true, false); }},
    {efFlipVertical, [](TEffectProcessor& P, TImageItem* I, TEffectObject&) { P.EffectFlip(I, false, true); }},
    {efCrop,  // nothing fills CropRect, and cropping to an empty one would fail every image of a batch
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) {
        // Both sides must have a positive length: 0, 0, 0, 0 fails at 0 > 0, and a reversed
        // rectangle with Left 50 and Right 20 is skipped too.
        const TGeometryRect& r = E.CropRect;
        if (r.Right > r.Left && r.Bottom > r.Top) P.EffectCrop(I, r);
    }},
    {efResize, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectResize(I, E.ResizeSettings()); }},
    {efSharpen, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectSharpen(I, ByteValue(E)); }},
    {efDynamicSharpen,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectDynamicSharpen(I, ByteValue(E)); }},
    {efCanvasSize,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) {
        // Width and height come from the same settings object that efResize uses, while the colour
        // and the wind direction are fields of the step itself.
        P.EffectCanvasSize(I, E.ResizeSettings()->Width, E.ResizeSettings()->Height, E.Color, E.WindDirection, false,
                           false);
    }},
    {efSmooth, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectSmooth(I, Value(E)); }},
    {efGaussianBlur,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectGaussianBlur(I, true, Real(E), true); }},
    {efGray, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectGray(I, Value(E)); }},
    {efSephia, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectSepia(I, E.AutoLevelColors()); }},
    {efColorCorrection,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectColorCorrection(I, E.AutoLevelColors()); }},
    {efICSColors,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) {
        // The call needs two string variables to refer to; they end with this row, so whatever it
        // leaves in them is dropped.
        QString source, target;
        P.EffectICSColors(I, E.ICSSettings(), source, target, false);
    }},
    {efFrame,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectFrame(I, E.EffectFrameDesign(), nullptr); }},
    {efCaption,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) {
        // The options belong to the processor, not to the step. A temporary processor has no model
        // and so hands over its own default options.
        P.EffectCaptions(I, E.EffectFrameDesign()->Captions(), P.Options());
    }},
    {efWatermark,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectWatermarks(I, E.EffectFrameDesign()->Watermarks()); }},
    {efRedEye, [](TEffectProcessor&, TImageItem*, TEffectObject&) {}},
    {efCropToRatio2_3, CropToRatio},
    {efCropToRatio3_4, CropToRatio},
    {efCropToRatio9_16, CropToRatio},
    {efCropToRatio1_1, CropToRatio},
    {efCropToRatio4_5, CropToRatio},
    {efCropToRatio5_7, CropToRatio},
    {efSaturate, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectSaturate(I, Value(E)); }},
    {efAutoFix, [](TEffectProcessor& P, TImageItem* I, TEffectObject&) { P.EffectAutoFix(I); }},
    {efEmboss, [](TEffectProcessor& P, TImageItem* I, TEffectObject&) { P.EffectEmboss(I); }},
    {efPolarize, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectPolarizeAdv(I, Value(E)); }},
    {efNegative, [](TEffectProcessor& P, TImageItem* I, TEffectObject&) { P.EffectNegative(I); }},
    {efAntiAlias, [](TEffectProcessor& P, TImageItem* I, TEffectObject&) { P.EffectAntiAlias(I); }},
    {efAutoLevels,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectAutoLevels(I, Value(E), E.AutoLevelColors()); }},
    {efRename, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.CommandRename(I, E.RenameSettings()); }},
    {efRedate, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.CommandRedate(I, E.RedateSettings()); }},
    {efIPTC,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.CommandProperties(I, E.Properties(), false, false, nullptr); }},
    {efImportXMP,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.CommandImportXMP(I, E.SaveSettings()->FileName()); }},
    {efRemoveExif, [](TEffectProcessor&, TImageItem*, TEffectObject&) {}},  // the batch run's
    {efUpdateExifThumb, [](TEffectProcessor&, TImageItem*, TEffectObject&) {}},  // the batch run's
    {efConvertFile,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.CommandConvert(I, E.SaveSettings()); }},
    {efSave,
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.CommandSave(I, E.SaveSettings(), E.RenameSettings()); }},
    {efLoad,  // the settings' file, else their source file
     [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) {
        // If both names are empty, the empty name still goes to CommandLoad; the row makes no
        // check of its own.
        const TSaveSettings* s = E.SaveSettings();
        P.CommandLoad(I, s->FileName().isEmpty() ? s->SourceFileName : s->FileName(), E.EffectBoolValue);
    }},
    {efDenoise, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectDenoise(I, Value(E)); }},
    {efDynamicRange, [](TEffectProcessor&, TImageItem*, TEffectObject&) {}},
    {efAddNoise, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectAddNoise(I, ByteValue(E)); }},
    {efFilmGrain, [](TEffectProcessor& P, TImageItem* I, TEffectObject& E) { P.EffectFilmGrain(I, Value(E)); }},
}};

// Runs at compile time only, which works because the table is constexpr.
constexpr bool EveryKindHasItsRow()
{
    // Two rows swapped by mistake fail on the first comparison. A row missing at the end leaves a
    // zero-filled entry whose Apply is null, which the second test catches even though the array
    // size is right.
    for (size_t i = 0; i < Rows.size(); ++i)
        if (Rows[i].Effect != i || !Rows[i].Apply) return false;
    return true;
}
static_assert(EveryKindHasItsRow(), "every kind has its row in the dispatch table, at its ordinal");

}  // namespace

// Processor may be null, and a processor that is passed in stays the caller's. Exceptions of the
// operation are not caught here.
void ApplyEffectObject(TEffectObject& Effect, TImageItem& Item, TEffectProcessor* Processor)
{
    // Declared outside the if, so the temporary processor lives until the operation has finished.
    std::unique_ptr<TEffectProcessor> temporary;
    if (!Processor) {
        temporary = std::make_unique<TEffectProcessor>(nullptr, false);
        Processor = temporary.get();
    }
    const THourglassScope hourglass;  // the cursor comes back also when the operation raises
    // A negative kind turns into a huge size_t in the cast, so this one comparison rejects values
    // on both sides of the table. Such a step is ignored without an error.
    if (static_cast<size_t>(Effect.Effect()) < Rows.size()) Rows[Effect.Effect()].Apply(*Processor, &Item, Effect);
}

}  // namespace brs
