// The composite tone effects of the effect processor: operations built from other operations on scratch
// copies, colour layers and masks (automatic colour correction and its average colour, the one-step fix,
// shadow enriching, high key, glamour, film grain, the polarizers, dynamic sharpening and the dynamic-range
// merge). Each stores one undo step of the picture as it was; the copies are freed as soon as they have been
// mixed in, so that no more than four full-size pictures are held at once.
#include "uEffectProcessor.h"

#include "transforms/Feathering.h"
#include "transforms/HistogramLibrary.h"
#include "foundation/base/SysUtils.h"
#include "foundation/helpers/omPublic_Color.h"
#include "foundation/settings/omPublic.h"
#include "foundation/settings/omPublic_translate.h"
#include "model/uWallSched_EffectObjects.h"

#include <optional>
#include <typeinfo>

namespace brs {

namespace {

constexpr int AllChannels = 7;  // red, green and blue

// The default colours of the polarizer's gradient.
constexpr TColor PolarizerFromDefault = TColor(97 | 148 << 8 | 231 << 16);
constexpr TColor PolarizerToDefault = clWhite;

// A colour of the settings section "Effects"; Default when it is missing or no RGB colour.
TColor EffectsColour(const char* Name, TColor Default)
{
    const std::optional<int> stored = ReadStoredNumber(QStringLiteral("Effects"), QString::fromLatin1(Name));
    if (!stored || *stored < 0 || *stored > 0xFFFFFF) return Default;
    return TColor(*stored);
}

// Opacity 0..256 of Amount per cent, rounded to nearest.
int PercentOpacity(int Amount) { return Round(256.0 * Amount / 100); }

// A scratch record holding a copy of the picture.
TOwnedPtr<TImageItem> ScratchCopy(TDibGraphic* Picture)
{
    TOwnedPtr<TImageItem> copy(NewObject<TImageItem>(nullptr));
    copy->Graphic()->Assign(Picture);
    return copy;
}

TRgb RgbOf(TColor Color) { return MakeRgb(uint8_t(GetRValue(Color)), uint8_t(GetGValue(Color)), uint8_t(GetBValue(Color))); }

}  // namespace

// ---- Helpers ----------------------------------------------------------------------------------------------

void TEffectProcessor::SepiaBlend(TImageItem* Item, TEffect Hint, int Level, TBlendMode Mode,
                                  const TVavuvuroProgressEvent& Progress)
{
    BeginEffect(Item, Hint);
    {
        TEffectProcessor scratch(nullptr, false);
        scratch.OnProgress = Progress;
        TOwnedPtr<TImageItem> sepia = ScratchCopy(Item->Graphic());
        TOwnedPtr<TAutoLevelColorValues> levels(NewObject<TAutoLevelColorValues>());
        for (TAutoLevelColor channel : {alcRed, alcGreen, alcBlue}) levels->SetLevel(channel, Level);
        scratch.EffectSepia(sepia.get(), levels.get());
        TBlender blender;
        blender.OnProgress = OnProgress;
        TDibGraphic* g = Item->Graphic();
        blender.BlendInto(Mode, g, sepia->Graphic(), g, 256, AllChannels, NoColor, NoColor);
    }
    AfterEffect(Item);
}

void TEffectProcessor::TakeIntoRecord(TImageItem* Item, TDibGraphic& Result)
{
    TDibGraphic* graphic = Item->Graphic();
    const int x = graphic->XDotsPerInch(), y = graphic->YDotsPerInch();
    if (typeid(*graphic) == typeid(TDibGraphic) && !Result.IsEmpty()) {
        graphic->ClearFrames();
        graphic->TakeImage(Result);
    } else {
        graphic->Assign(&Result);
    }
    if (x > 0) graphic->SetXDotsPerInch(uint16_t(std::min(x, 65535)));
    if (y > 0) graphic->SetYDotsPerInch(uint16_t(std::min(y, 65535)));
}

void TEffectProcessor::PolarizeInto(TDibGraphic* Source, TDibGraphic* Destination, int Amount)
{
    const TColor from = EffectsColour("PolarizerFrom", PolarizerFromDefault);
    const TColor to = EffectsColour("PolarizerTo", PolarizerToDefault);
    TBlender blender;
    blender.OnProgress = OnProgress;
    blender.GradientMultiply(Source, Destination, from, to, 1, Amount);  // 1: the gradient runs down the picture
}

// ---- Colour correction ----------------------------------------------------------------------------------

TColor TEffectProcessor::FindAvgImageColor(TGraphic* Graphic) { return ::brs::FindAvgImageColor(Graphic); }

void TEffectProcessor::EffectAutoColorCorrection(TImageItem* Item, int Opacity, TColor Color, int GrayMethod)
{
    BeginEffect(Item, efAutoColorCorrection);
    TDibGraphic* g = Item->Graphic();
    if (!IsCorrectionColorChosen(Color)) Color = FindAvgImageColor(g);
    TColor layerColour = ColorInvert(Color);
    if (GrayMethod != gctNone) layerColour = ColorAdd(layerColour, ColorGray(layerColour, GrayMethod));
    {
        TDibGraphic layer;
        layer.NewImage(g->Width(), g->Height(), ifTrueColor, nullptr, 0, 0);
        layer.Fill(RgbOf(layerColour));
        TBlender blender;
        blender.OnProgress = OnProgress;
        blender.BlendInto(bmOverlay, g, &layer, g, Opacity, AllChannels, NoColor, NoColor);
    }
    AfterEffect(Item);
}

void TEffectProcessor::EffectAutoFix(TImageItem* Item)
{
    BeginEffect(Item, efAutoFix);
    {
        const TUndoOff undoOff(*this);
        EffectLighten(Item, 1);
        TOwnedPtr<TAutoLevelColorValues> noLevels(NewObject<TAutoLevelColorValues>());
        EffectAutoLevels(Item, -10, noLevels.get());
        EffectAutoColorCorrection(Item, 60, NoColor, gctMaximized);
    }
    AfterEffect(Item);
}

// ---- Tone ---------------------------------------------------------------------------------------------

void TEffectProcessor::EffectEnrichShadow(TImageItem* Item, int Amount)
{
    SepiaBlend(Item, efEnrichShadow, 255 - Amount, bmMultiply, {});
}

void TEffectProcessor::EffectHighKey(TImageItem* Item, int Amount)
{
    SepiaBlend(Item, efHighKey, Amount, bmScreen, OnProgress);
}

void TEffectProcessor::EffectGlamour(TImageItem* Item, int Amount)
{
    BeginEffect(Item, efGlamour);
    OnTrueColour(Item->Graphic(), [&](TDibGraphic* g) {
        TEffectProcessor scratch(nullptr, false);
        scratch.OnProgress = OnProgress;
        TOwnedPtr<TImageItem> soft = ScratchCopy(g);
        scratch.EffectGaussianBlur(soft.get(), true, Amount / 5, true);
        scratch.EffectGamma(soft.get(), 2);
        scratch.EffectContrast(soft.get(), -Amount / 10);
        TBlender blender;
        blender.OnProgress = OnProgress;
        blender.BlendInto(bmOverlay, g, soft->Graphic(), g, PercentOpacity(Amount), AllChannels, NoColor, NoColor);
    });
    AfterEffect(Item);
}

void TEffectProcessor::EffectFilmGrain(TImageItem* Item, int Amount)
{
    BeginEffect(Item, efFilmGrain);
    {
        TDibGraphic* g = Item->Graphic();
        TDibGraphic grain;
        grain.NewImage(g->Width(), g->Height(), ifTrueColor, nullptr, 0, 0);
        grain.Fill(MakeRgb(127, 127, 127));
        TNoiseTransform noise;
        noise.Amount = 210;
        noise.Seed = NoiseSeed;
        Run(noise, &grain);
        // Grey kept in true colour: the blur takes no other format.
        TConvertToGrayTransform grey;
        grey.TargetFormat = ifTrueColor;
        Run(grey, &grain);
        TGaussianBlurTransform blur;
        blur.Radius = 0.7;
        Run(blur, &grain);
        TBlender blender;
        blender.OnProgress = OnProgress;
        blender.BlendInto(bmOverlay, g, &grain, g, PercentOpacity(Amount), AllChannels, NoColor, NoColor);
    }
    AfterEffect(Item);
}

// ---- Polarizers -----------------------------------------------------------------------------------------

void TEffectProcessor::EffectPolarize(TImageItem* Item, int Amount)
{
    BeginEffect(Item, efPolarize);
    PolarizeInto(Item->Graphic(), Item->Graphic(), Amount);
    AfterEffect(Item);
}

// The masked merges make their mask first, while only the picture is held besides it, then the other
// picture straight from the picture (not as a copy changed in place), mix into that one and move it into
// the record: never more than four full-size pictures at once.

void TEffectProcessor::EffectPolarizeAdv(TImageItem* Item, int Amount)
{
    BeginEffect(Item, efPolarize);
    TDibGraphic* g = Item->Graphic();
    TEffectProcessor scratch(nullptr, false);
    scratch.OnProgress = OnProgress;
    TOwnedPtr<TImageItem> sky = ScratchCopy(g);
    scratch.EffectEnrichShadow(sky.get(), 50);
    scratch.EffectMask(sky.get(), 100);
    scratch.EffectGaussianBlur(sky.get(), true, 4, true);
    scratch.EffectNegative(sky.get());
    TDibGraphic polarized;
    PolarizeInto(g, &polarized, Amount);
    TFeathering::MixByMask(g, &polarized, polarized, sky->Graphic());
    sky->Unload();
    TakeIntoRecord(Item, polarized);
}

void TEffectProcessor::EffectDynamicSharpen(TImageItem* Item, uint8_t Factor)
{
    BeginEffect(Item, efDynamicSharpen);
    TDibGraphic* g = Item->Graphic();
    const int xDpi = g->XDotsPerInch() == 0 ? 96 : g->XDotsPerInch();
    const int yDpi = g->YDotsPerInch() == 0 ? 96 : g->YDotsPerInch();
    {
        TEffectProcessor scratch(nullptr, false);
        scratch.OnProgress = OnProgress;
        TOwnedPtr<TImageItem> edges = ScratchCopy(g);
        scratch.EffectMask(edges.get(), 128);
        scratch.EffectGaussianBlur(edges.get(), true, 2, true);
        scratch.EffectNegative(edges.get());
        TDibGraphic sharp;
        TSharpenTransform sharpen;
        sharpen.OnProgress = OnProgress;
        sharpen.Strength = Factor;
        sharpen.ApplyOnDest(g, &sharp);
        TFeathering::MixByMask(g, &sharp, sharp, edges->Graphic());
        edges->Unload();
        TakeIntoRecord(Item, sharp);
    }
    g->SetXDotsPerInch(uint16_t(std::min(xDpi, 65535)));
    g->SetYDotsPerInch(uint16_t(std::min(yDpi, 65535)));
    AfterEffect(Item);
}

void TEffectProcessor::EffectDynamicRange(TImageItem* Item, TImageItem* A, TImageItem* B, uint8_t Threshold,
                                          double Radius, bool Swap)
{
    TImageItem* base = Swap ? B : A;
    TImageItem* other = Swap ? A : B;
    if (!Item || !base || !other || base->Graphic()->IsEmpty() || other->Graphic()->IsEmpty())
        throw Exception(TranslateText(QStringLiteral("The dynamic range needs a dark and a light picture")));
    BeginEffect(Item, efDynamicRange);
    {
        TEffectProcessor scratch(nullptr, false);
        scratch.OnProgress = OnProgress;
        TDibGraphic* basePicture = base->Graphic();
        if (other->Graphic()->Width() != basePicture->Width() || other->Graphic()->Height() != basePicture->Height()) {
            TOwnedPtr<TResizeSettings> size(NewObject<TResizeSettings>(nullptr));
            size->Width = basePicture->Width();
            size->Height = basePicture->Height();
            size->Proportional = false;
            size->MaintainRatio = false;
            size->EnlargeSmallImages = true;
            scratch.EffectResize(other, size.get());
        }
        TOwnedPtr<TImageItem> mask = ScratchCopy(basePicture);
        scratch.EffectMask(mask.get(), Threshold);
        scratch.EffectGaussianBlur(mask.get(), true, Radius, true);
        if (Swap) scratch.EffectNegative(mask.get());
        // The mix goes into the mask itself.
        TDibGraphic* merged = mask->Graphic();
        TFeathering::MixByMask(basePicture, other->Graphic(), *merged, merged);
        TakeIntoRecord(Item, *merged);
    }
    AfterEffect(Item);
}

}  // namespace brs
