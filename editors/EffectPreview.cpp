/*
 * Passes each preview operation on to a TEffectProcessor that this object creates and owns. The
 * forwarding methods keep no state and return nothing; the result is the changed picture of the
 * item. Arguments go through as they come, except the factor of the dynamic sharpening, which is
 * first brought into the range of a byte.
 */
#include "EffectPreview.h"

#include "effects/uEffectProcessor.h"

#include <algorithm>

namespace brs::editors {
// Each preview processor gets a TEffectProcessor of its own, so two previews never share one.
TEffectPreviewProcessor::TEffectPreviewProcessor() : FProcessor(std::make_unique<TEffectProcessor>(nullptr, false)) {}

// Defined here because unique_ptr needs the complete TEffectProcessor to delete it, and the header
// only declares that class.
TEffectPreviewProcessor::~TEffectPreviewProcessor() = default;

void TEffectPreviewProcessor::EffectBrightness(TImageItem* Item, int Amount) { FProcessor->EffectBrightness(Item, Amount); }
void TEffectPreviewProcessor::EffectContrast(TImageItem* Item, int Amount) { FProcessor->EffectContrast(Item, Amount); }
void TEffectPreviewProcessor::EffectGamma(TImageItem* Item, double Gamma) { FProcessor->EffectGamma(Item, Gamma); }
void TEffectPreviewProcessor::EffectLighten(TImageItem* Item, int Amount) { FProcessor->EffectLighten(Item, Amount); }

void TEffectPreviewProcessor::EffectFillFlash(TImageItem* Item, int Opacity) { FProcessor->EffectFillFlash(Item, Opacity); }

void TEffectPreviewProcessor::EffectDarkenBackground(TImageItem* Item, int Opacity)
{
    FProcessor->EffectDarkenBackground(Item, Opacity);
}

void TEffectPreviewProcessor::EffectAutoColorCorrection(TImageItem* Item, int Opacity, TColor Color, int GrayMethod)
{
    FProcessor->EffectAutoColorCorrection(Item, Opacity, Color, GrayMethod);
}

void TEffectPreviewProcessor::EffectEnrichShadow(TImageItem* Item, int Amount) { FProcessor->EffectEnrichShadow(Item, Amount); }
void TEffectPreviewProcessor::EffectHighKey(TImageItem* Item, int Amount) { FProcessor->EffectHighKey(Item, Amount); }
void TEffectPreviewProcessor::EffectGlamour(TImageItem* Item, int Amount) { FProcessor->EffectGlamour(Item, Amount); }
// Factor is already a byte: an int caller's 260 has become 4 by the time it arrives, so larger
// values must be limited before the call.
void TEffectPreviewProcessor::EffectSharpen(TImageItem* Item, uint8_t Factor) { FProcessor->EffectSharpen(Item, Factor); }
void TEffectPreviewProcessor::EffectDynamicSharpen(TImageItem* Item, int Factor)
{
    // Clamped before the cast, which would otherwise wrap: 300 gives 255 instead of 44, and -5
    // gives 0 instead of 251.
    FProcessor->EffectDynamicSharpen(Item, uint8_t(std::clamp(Factor, 0, 255)));
}
void TEffectPreviewProcessor::EffectSmooth(TImageItem* Item, int Bias) { FProcessor->EffectSmooth(Item, Bias); }

void TEffectPreviewProcessor::EffectGaussianBlur(TImageItem* Item, bool Horizontal, double Radius, bool Vertical)
{
    // The radius stands between the two direction flags. Bool and double convert into each other
    // silently, so swapped arguments would still compile.
    FProcessor->EffectGaussianBlur(Item, Horizontal, Radius, Vertical);
}

void TEffectPreviewProcessor::EffectGray(TImageItem* Item, int Amount) { FProcessor->EffectGray(Item, Amount); }

void TEffectPreviewProcessor::EffectSepia(TImageItem* Item, TAutoLevelColorValues* Levels)
{
    // Levels is handed on as a plain pointer; this class neither copies nor frees it, here or in
    // the other methods that take one.
    FProcessor->EffectSepia(Item, Levels);
}

void TEffectPreviewProcessor::EffectColorCorrection(TImageItem* Item, TAutoLevelColorValues* Levels)
{
    FProcessor->EffectColorCorrection(Item, Levels);
}

void TEffectPreviewProcessor::EffectSaturate(TImageItem* Item, int Amount) { FProcessor->EffectSaturate(Item, Amount); }
void TEffectPreviewProcessor::EffectPolarizeAdv(TImageItem* Item, int Amount) { FProcessor->EffectPolarizeAdv(Item, Amount); }

void TEffectPreviewProcessor::EffectAutoLevels(TImageItem* Item, int Value, TAutoLevelColorValues* Levels)
{
    FProcessor->EffectAutoLevels(Item, Value, Levels);
}

void TEffectPreviewProcessor::EffectDenoise(TImageItem* Item, int Strength) { FProcessor->EffectDenoise(Item, Strength); }
// As with EffectSharpen, an int is cut to a byte at the call, not limited to 255.
void TEffectPreviewProcessor::EffectAddNoise(TImageItem* Item, uint8_t Amount) { FProcessor->EffectAddNoise(Item, Amount); }
void TEffectPreviewProcessor::EffectFilmGrain(TImageItem* Item, int Amount) { FProcessor->EffectFilmGrain(Item, Amount); }

}  // namespace brs::editors
