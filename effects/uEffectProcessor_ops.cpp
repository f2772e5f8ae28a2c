// The pixel operations of the effect processor: the simple operations (one transform or one blend in
// place) and the geometry operations around the data model's geometry functions, each in the frame of an
// undo step with its hint, the processor's progress event and OnAfterEffect.
#include "uEffectProcessor.h"

#include "model/uImageSave.h"
#include "model/uWallSched_Effects.h"
#include "model/uWallSched_Exif.h"

#include "foundation/dialogs/omPublic_msgdlg.h"
#include "foundation/settings/omPublic_translate.h"
#include "transforms/EnConvolution.h"
#include "imaging/formats/jpeg/EnJpgGr.h"

#include <QFileInfo>

#include <algorithm>

namespace brs {

namespace {

constexpr int AllChannels = 7;  // red, green and blue

}  // namespace

// A name set in EffectNames wins; an empty entry falls back to the built-in display name. Both
// tables are indexed by the enum value, so they must keep the enum's order and length.
QString EffectHint(TEffect Effect)
{
    const QString& name = EffectNames[size_t(Effect)];
    return name.isEmpty() ? QString::fromLatin1(EffectKinds()[size_t(Effect)].DisplayName) : name;
}

// Radius is given for a picture whose longer side is 640 pixels and is scaled to the real size, so
// that one setting blurs small and large pictures in proportion. For example, 2 on a 3200 x 2400
// picture becomes 2 * 3200 / 640 = 10.
double GaussianBlurRadius(double Radius, int Width, int Height)
{
    const double radius = Radius * std::max(Width, Height) / 640.0;
    // The blur is never handed a radius of exactly zero; a tiny one stands in for it.
    return radius == 0 ? 0.01 : radius;
}

// Call this before the first change to the pixels: the undo step must be given the graphic as it
// was.
void TEffectProcessor::BeginEffect(TImageItem* Item, TEffect Hint) { AddUndoGraphic(Item->Graphic(), EffectHint(Hint)); }

// The transform works in place on Graphic. The processor's progress handler is attached on each
// run, so callers that go through here need not set it.
void TEffectProcessor::Run(TImageTransform& Transform, TDibGraphic* Graphic)
{
    Transform.OnProgress = OnProgress;
    Transform.Apply(Graphic);
}

// Lets an operation that needs colour pixels work on a 256-grey picture: a copy is widened to true
// colour, changed and turned back to grey, so the picture leaves in the format it came in. Other
// formats go to the operation directly.
void TEffectProcessor::OnTrueColour(TDibGraphic* Graphic, const std::function<void(TDibGraphic*)>& Operation)
{
    if (Graphic->ImageFormat() != ifGray256) {
        Operation(Graphic);
        return;
    }
    // Working on a copy keeps Graphic untouched until the last Assign; if a step throws before
    // that, the grey picture is still whole.
    TDibGraphic colour;
    colour.Assign(Graphic);
    TConvertToGrayTransform widen;
    widen.TargetFormat = ifTrueColor;
    Run(widen, &colour);
    Operation(&colour);
    TConvertToGrayTransform back;
    Run(back, &colour);
    Graphic->Assign(&colour);
}

// The caller sets up the transform fully beforehand; this adds the undo step before it and the
// after-effect step behind it. An exception from the transform skips the latter.
void TEffectProcessor::RunSimple(TImageItem* Item, TEffect Hint, TImageTransform& Transform)
{
    BeginEffect(Item, Hint);
    Run(Transform, Item->Graphic());
    AfterEffect(Item);
}

// ---- Simple operations ----------------------------------------------------------------------------------

void TEffectProcessor::EffectBrightness(TImageItem* Item, int Amount)
{
    // Zero leaves before the undo step is taken, so a neutral setting adds nothing to undo and
    // raises no event.
    if (Amount == 0) return;
    TBrightnessTransform t;
    t.SetPercent(Amount);
    RunSimple(Item, efBrightness, t);
}

void TEffectProcessor::EffectContrast(TImageItem* Item, int Amount)
{
    TContrastTransform t;
    // The sign chooses the direction and the factor is always the magnitude: -30 lowers the
    // contrast with factor 30. Zero counts as an increase and still runs as an undo step.
    t.IncreaseContrast = Amount >= 0;
    t.SetFactor(std::abs(Amount));
    RunSimple(Item, efContrast, t);
}

void TEffectProcessor::EffectGamma(TImageItem* Item, double Gamma)
{
    TGammaTransform t;
    t.SetGamma(Gamma);
    RunSimple(Item, efGamma, t);
}

void TEffectProcessor::EffectLighten(TImageItem* Item, int Amount)
{
    if (Amount == 0) return;
    BeginEffect(Item, efLighten);
    // Contrast is evened out first and the tone change works on that result. Both transforms share
    // the one undo step taken above.
    TAutoContrastTransform contrast;
    Run(contrast, Item->Graphic());
    TPellarkColorTransform tone;
    // The sign picks the operation, while the strength is passed on with its sign.
    tone.Operation = Amount > 0 ? 5 : 6;
    tone.SetStrength(Amount);
    Run(tone, Item->Graphic());
    AfterEffect(Item);
}

// The same graphic is passed for all three pictures of the blend, so the picture is blended with
// itself in place. By the usual formulas at full opacity, a value of 128 rises to about 192 with
// screen and falls to about 64 with multiply.
void TEffectProcessor::SelfBlend(TImageItem* Item, TEffect Hint, TBlendMode Mode, int Opacity)
{
    BeginEffect(Item, Hint);
    TBlender blender;
    blender.OnProgress = OnProgress;
    TDibGraphic* g = Item->Graphic();
    blender.BlendInto(Mode, g, g, g, Opacity, AllChannels, NoColor, NoColor);
    AfterEffect(Item);
}

void TEffectProcessor::EffectFillFlash(TImageItem* Item, int Opacity) { SelfBlend(Item, efFillFlash, bmScreen, Opacity); }

void TEffectProcessor::EffectDarkenBackground(TImageItem* Item, int Opacity)
{
    SelfBlend(Item, efDarkenBackground, bmMultiply, Opacity);
}

void TEffectProcessor::EffectEnhContrast(TImageItem* Item)
{
    TAutoContrastTransform t;
    RunSimple(Item, efEnhContrast, t);
}

void TEffectProcessor::EffectCrop(TImageItem* Item, const TGeometryRect& Rect)
{
    BeginEffect(Item, efCrop);
    CropGraphic(Item->Graphic(), Rect, OnProgress);
    AfterEffect(Item);
}

void TEffectProcessor::EffectSharpen(TImageItem* Item, uint8_t Factor)
{
    TSharpenTransform t;
    t.Strength = Factor;
    RunSimple(Item, efSharpen, t);
}

void TEffectProcessor::EffectSmooth(TImageItem* Item, int Bias)
{
    TBlurTransform t;
    t.Bias = Bias;
    RunSimple(Item, efSmooth, t);
}

void TEffectProcessor::EffectGaussianBlur(TImageItem* Item, bool Horizontal, double Radius, bool Vertical)
{
    BeginEffect(Item, efGaussianBlur);
    // The lambda may receive the widened copy instead of the item's graphic, so it must work on g
    // alone. The copy has the same dimensions, so the scaled radius comes out the same.
    OnTrueColour(Item->Graphic(), [&](TDibGraphic* g) {
        TGaussianBlurTransform t;
        t.Radius = GaussianBlurRadius(Radius, g->Width(), g->Height());
        t.Horizontal = Horizontal;
        t.Vertical = Vertical;
        Run(t, g);
    });
    AfterEffect(Item);
}

void TEffectProcessor::EffectGray(TImageItem* Item, int Amount)
{
    BeginEffect(Item, efGray);
    TDibGraphic* g = Item->Graphic();
    TConvertToGrayTransform grey;
    Run(grey, g);
    TBlender blender;
    blender.OnProgress = OnProgress;
    // The blend follows the conversion, so it mixes the grey picture with itself; Amount affects
    // only the opacity of this second step.
    blender.BlendInto(bmSoftDarken, g, g, g, GrayBlendOpacity(Amount), AllChannels, NoColor, NoColor);
    AfterEffect(Item);
}

void TEffectProcessor::EffectMono(TImageItem* Item, uint8_t Value)
{
    TConvertToMonoTransform t;
    t.Dither = Value;
    // Mono shares the hint of the grey effect, so its undo step carries that name.
    RunSimple(Item, efGray, t);
}

void TEffectProcessor::EffectSepia(TImageItem* Item, TAutoLevelColorValues* Levels)
{
    TSephiaTransform t;
    // Without levels the transform keeps the colour values it was constructed with; the same holds
    // for colour correction and auto levels.
    if (Levels) t.SetColorValues(Levels);
    RunSimple(Item, efSephia, t);
}

void TEffectProcessor::EffectColorCorrection(TImageItem* Item, TAutoLevelColorValues* Levels)
{
    TColorBalanceTransform t;
    if (Levels) t.SetColorValues(Levels);
    RunSimple(Item, efColorCorrection, t);
}

void TEffectProcessor::EffectSaturate(TImageItem* Item, int Amount)
{
    // As with brightness, zero ends here without an undo step; otherwise the sign selects the
    // operation.
    if (Amount == 0) return;
    TPellarkColorTransform t;
    t.Operation = Amount > 0 ? 1 : 2;
    t.SetStrength(Amount);
    RunSimple(Item, efSaturate, t);
}

void TEffectProcessor::EffectEmboss(TImageItem* Item)
{
    BeginEffect(Item, efEmboss);
    // The picture is made grey first, so the kernel works on brightness alone and leaves no
    // coloured edges.
    TConvertToGrayTransform grey;
    Run(grey, Item->Graphic());
    TEmbossTransform emboss;
    // Copies the nine kernel values as one run, row after row; both arrays must be 3 x 3. The
    // divisor of 1 leaves the weighted sum unscaled.
    std::copy(&EmbossKernel[0][0], &EmbossKernel[0][0] + 9, &emboss.Kernel[0][0]);
    emboss.KernelDivisor = 1;
    Run(emboss, Item->Graphic());
    AfterEffect(Item);
}

void TEffectProcessor::EffectNegative(TImageItem* Item)
{
    TNegativeTransform t;
    RunSimple(Item, efNegative, t);
}

void TEffectProcessor::EffectAntiAlias(TImageItem* Item)
{
    BeginEffect(Item, efAntiAlias);
    EffectGray(Item, 0);
    TAntiAliasTransform t;
    // ApplyOnDest is called directly and not through Run, so the progress handler has to be
    // attached by hand.
    t.OnProgress = OnProgress;
    t.TargetWidth = 9;
    t.TargetHeight = 9;
    // The transform reads the item's graphic while it writes, hence the separate result, which
    // replaces the graphic only when complete.
    TDibGraphic result;
    t.ApplyOnDest(Item->Graphic(), &result);
    Item->Graphic()->Assign(&result);
    AfterEffect(Item);
}

void TEffectProcessor::EffectAutoLevels(TImageItem* Item, int Value, TAutoLevelColorValues* Levels)
{
    TAutoLevelTransform t;
    t.Level = Value;
    if (Levels) t.SetColorValues(Levels);
    RunSimple(Item, efAutoLevels, t);
}

void TEffectProcessor::EffectDenoise(TImageItem* Item, int Strength)
{
    const auto& denoise = EffectHooks().Denoise;
    // The hook is checked before BeginEffect, so an effect that is not installed throws without
    // leaving an undo step for a change that never happened.
    if (!denoise)
        throw Exception(TranslateText(QStringLiteral("The effect \"%1\" is not available")).arg(EffectHint(efDenoise)));
    BeginEffect(Item, efDenoise);
    OnTrueColour(Item->Graphic(), [&](TDibGraphic* g) { denoise(*g, Strength, OnProgress); });
    AfterEffect(Item);
}

void TEffectProcessor::EffectAddNoise(TImageItem* Item, uint8_t Amount)
{
    TNoiseTransform t;
    t.Amount = Amount;
    t.Seed = NoiseSeed;
    RunSimple(Item, efAddNoise, t);
}

void TEffectProcessor::EffectMask(TImageItem* Item, uint8_t Threshold)
{
    BeginEffect(Item, efNone);
    {
        // The grey step runs on a processor of its own, given only the progress event, so
        // EffectGray does not open a second step on this one. The threshold below then works on
        // grey pixels.
        TEffectProcessor scratch(nullptr, false);
        scratch.OnProgress = OnProgress;
        scratch.EffectGray(Item, 0);
    }
    TMaskTransform t;
    t.Threshold = Threshold;
    Run(t, Item->Graphic());
}

void TEffectProcessor::EffectFlip(TImageItem* Item, bool Horizontal, bool Vertical)
{
    // When both directions are set, the hint names the horizontal flip.
    BeginEffect(Item, Horizontal ? efFlipHorizontal : efFlipVertical);
    FlipGraphic(Item->Graphic(), Horizontal, Vertical, OnProgress);
    // With neither direction set the pixels have not moved, so the record is not marked as turned.
    if (Horizontal || Vertical) MarkPixelsTurned(*Item);
    AfterEffect(Item);
}

// ---- Geometry ---------------------------------------------------------------------------------------------

void TEffectProcessor::EffectRotate(TImageItem* Item, bool Lossless, double Angle, TColor Background)
{
    // Every later decision uses the normalised angle, not the one passed in.
    const double angle = NormalizeRotateAngle(Angle);
    const QFileInfo file(Item->FileName);
    // A read-only file is turned in memory; saving it later reports the file.
    const bool writable =
        file.isFile() && (file.permissions() & (QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther));
    // This branch rewrites the JPEG file itself and takes no undo step in this method. The cast to
    // int drops any fraction, so RotatesLosslessly must let through whole angles only.
    if (RotatesLosslessly(Lossless, angle, Item->FileName) && writable) {
        RotateJpegFileLossless(Item->FileName, int(angle));
        Item->UpdateFileInfo(false);
        {
            // The file now holds the turned picture, so the graphic is read again from it; the
            // pixels in memory would still show the old orientation.
            TJpegGraphic turned;
            turned.LoadFromFile(Item->FileName);
            Item->Graphic()->Assign(&turned);
        }
        if (Item->Graphic()->IsEmpty()) Item->LoadImageFile(0, 0, false);
        AfterSave(Item);
        Item->UpdateExifThumb(true);
        TOptions* options = Options();
        // Without a model the thumbnail is always built with the Exif orientation applied; with
        // one, the option decides.
        const bool orient = Model ? options->ThumbCreateExifOrientated : true;
        Item->DefineImage(Item->FileName, true, options->ThumbSize, true, false, orient);
        AfterSave(Item);
        Item->Unload();
    } else {
        // The undo step and the rotation both need pixels, so a record that holds none is loaded
        // first.
        const bool load = Item->Graphic()->IsEmpty();
        if (load) Item->Load(0, 0);
        TUnloadAtEnd unload{Item, load};
        BeginEffect(Item, efRotateFree);
        RotateGraphic(Item->Graphic(), angle, Background, OnProgress);
        if (angle != 0) MarkPixelsTurned(*Item);
    }
    AfterEffect(Item);
}

void TEffectProcessor::EffectResize(TImageItem* Item, TResizeSettings* Settings, QSize ResizedFrom)
{
    // Only both sides at zero mean there is nothing to do; a single zero still goes on to
    // ResizeGraphic.
    if (Settings->Width == 0 && Settings->Height == 0) return;
    BeginEffect(Item, efResize);
    // The sentinels are written back into the settings by the resize itself.
    const TResizeResult result = ResizeGraphic(
        Item->Graphic(), *Settings, OnProgress, [](const QString& Text) { Say(TranslateText(Text)); }, ResizedFrom);
    // A result other than rrResized ends without the after-effect step.
    if (result == rrResized) AfterEffect(Item);
}

void TEffectProcessor::EffectCanvasSize(TImageItem* Item, int Width, int Height, TColor Fill, TWindDirection Direction,
                                        bool FitOnly, bool AlwaysFit)
{
    BeginEffect(Item, efCanvasSize);
    CanvasSizeGraphic(Item->Graphic(), Width, Height, Fill, Direction, FitOnly, AlwaysFit, OnProgress);
    AfterEffect(Item);
}

TGeometryRect TEffectProcessor::RatioRect(TDibGraphic* Graphic, bool TurnForPortrait, double WidthPart,
                                          double HeightPart) const
{
    // The namespace must be spelled out: the plain name would find this method and call it without
    // end.
    return brs::RatioRect(Graphic, TurnForPortrait, WidthPart, HeightPart);
}

void TEffectProcessor::EffectCropToRatio(TImageItem* Item, bool TurnForPortrait, double WidthPart, double HeightPart)
{
    // The rectangle is worked out from the uncropped graphic before EffectCrop starts; undo shows
    // the step as a crop.
    EffectCrop(Item, RatioRect(Item->Graphic(), TurnForPortrait, WidthPart, HeightPart));
}

}  // namespace brs
