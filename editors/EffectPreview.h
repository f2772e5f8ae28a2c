// The operations the effect value dialog previews, each on an image record's picture in place, named and
// argued as the effect processor's members are. TEffectPreviewProcessor forwards them to a processor of its
// own, made without model and without undo. Tests install a recording processor instead.
#pragma once

#include "foundation/objects/TypInfo.h"

#include <memory>

namespace brs {
// Declarations are enough here, as the header uses these classes only through pointers and
// references. Code that calls members of Processor() must include the processor's own header.
class TAutoLevelColorValues;
class TEffectProcessor;
class TImageItem;
}  // namespace brs

namespace brs::editors {

// The seam between the effect dialog and the processor. Calls work in place and return nothing, so
// a second call works on the result of the first: to preview another value, the caller must start
// again from an unchanged picture. A new operation needs a pure virtual here and an override in
// every implementation, or that class becomes abstract and can't be created.
class IEffectPreviewProcessor {
public:
    // Virtual, so that deleting through an interface pointer also frees what the implementation
    // owns.
    virtual ~IEffectPreviewProcessor() = default;
    virtual void EffectBrightness(TImageItem* Item, int Amount) = 0;
    virtual void EffectContrast(TImageItem* Item, int Amount) = 0;
    // Gamma is a double, unlike the whole-number amounts around it; an int parameter would cut 1.5
    // down to 1.
    virtual void EffectGamma(TImageItem* Item, double Gamma) = 0;
    virtual void EffectLighten(TImageItem* Item, int Amount) = 0;
    virtual void EffectFillFlash(TImageItem* Item, int Opacity) = 0;
    virtual void EffectDarkenBackground(TImageItem* Item, int Opacity) = 0;
    // GrayMethod 0..3 as the processor's colour correction takes it; Color -1: the picture's average.
    virtual void EffectAutoColorCorrection(TImageItem* Item, int Opacity, TColor Color, int GrayMethod) = 0;
    virtual void EffectEnrichShadow(TImageItem* Item, int Amount) = 0;
    virtual void EffectHighKey(TImageItem* Item, int Amount) = 0;
    virtual void EffectGlamour(TImageItem* Item, int Amount) = 0;
    // Takes a byte, so a caller with an int must bring it into 0..255 itself; the conversion wraps
    // without an error.
    virtual void EffectSharpen(TImageItem* Item, uint8_t Factor) = 0;
    // Takes an int, unlike EffectSharpen. TEffectPreviewProcessor limits it to 0..255; another
    // implementation receives the raw value.
    virtual void EffectDynamicSharpen(TImageItem* Item, int Factor) = 0;
    virtual void EffectSmooth(TImageItem* Item, int Bias) = 0;
    // Horizontal and Vertical are separate flags with the radius between them, so the argument
    // order needs care.
    virtual void EffectGaussianBlur(TImageItem* Item, bool Horizontal, double Radius, bool Vertical) = 0;
    virtual void EffectGray(TImageItem* Item, int Amount) = 0;
    virtual void EffectSepia(TImageItem* Item, TAutoLevelColorValues* Levels) = 0;
    virtual void EffectColorCorrection(TImageItem* Item, TAutoLevelColorValues* Levels) = 0;
    virtual void EffectSaturate(TImageItem* Item, int Amount) = 0;
    virtual void EffectPolarizeAdv(TImageItem* Item, int Amount) = 0;
    // Takes both a single value and the level values, and both are passed on together.
    virtual void EffectAutoLevels(TImageItem* Item, int Value, TAutoLevelColorValues* Levels) = 0;
    virtual void EffectDenoise(TImageItem* Item, int Strength) = 0;
    virtual void EffectAddNoise(TImageItem* Item, uint8_t Amount) = 0;
    virtual void EffectFilmGrain(TImageItem* Item, int Amount) = 0;
};

// Adds no behaviour beyond forwarding and the one clamp. The unique_ptr member makes it impossible
// to copy, so a processor never has two owners.
class TEffectPreviewProcessor : public IEffectPreviewProcessor {
public:
    TEffectPreviewProcessor();
    // Declared here but defined in the source file, where TEffectProcessor is complete; an inline
    // default would not compile for users of this header.
    ~TEffectPreviewProcessor() override;

    // Gives changeable access even from a const object, as constness doesn't pass through the
    // pointer. The reference is valid only as long as this object lives.
    TEffectProcessor& Processor() const { return *FProcessor; }

    void EffectBrightness(TImageItem* Item, int Amount) override;
    void EffectContrast(TImageItem* Item, int Amount) override;
    void EffectGamma(TImageItem* Item, double Gamma) override;
    void EffectLighten(TImageItem* Item, int Amount) override;
    void EffectFillFlash(TImageItem* Item, int Opacity) override;
    void EffectDarkenBackground(TImageItem* Item, int Opacity) override;
    void EffectAutoColorCorrection(TImageItem* Item, int Opacity, TColor Color, int GrayMethod) override;
    void EffectEnrichShadow(TImageItem* Item, int Amount) override;
    void EffectHighKey(TImageItem* Item, int Amount) override;
    void EffectGlamour(TImageItem* Item, int Amount) override;
    void EffectSharpen(TImageItem* Item, uint8_t Factor) override;
    void EffectDynamicSharpen(TImageItem* Item, int Factor) override;
    void EffectSmooth(TImageItem* Item, int Bias) override;
    void EffectGaussianBlur(TImageItem* Item, bool Horizontal, double Radius, bool Vertical) override;
    void EffectGray(TImageItem* Item, int Amount) override;
    void EffectSepia(TImageItem* Item, TAutoLevelColorValues* Levels) override;
    void EffectColorCorrection(TImageItem* Item, TAutoLevelColorValues* Levels) override;
    void EffectSaturate(TImageItem* Item, int Amount) override;
    void EffectPolarizeAdv(TImageItem* Item, int Amount) override;
    void EffectAutoLevels(TImageItem* Item, int Value, TAutoLevelColorValues* Levels) override;
    void EffectDenoise(TImageItem* Item, int Strength) override;
    void EffectAddNoise(TImageItem* Item, uint8_t Amount) override;
    void EffectFilmGrain(TImageItem* Item, int Amount) override;

private:
    // Set in the constructor and never replaced, so the forwarding methods use it without a null
    // check.
    std::unique_ptr<TEffectProcessor> FProcessor;
};

}  // namespace brs::editors
