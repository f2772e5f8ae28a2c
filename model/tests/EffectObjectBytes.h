// The stored form of effect objects, assembled by hand for golden tests (the effect list tests and the
// batch file's): what a step writes, and the set-up under which two fresh steps write alike.
#pragma once

#include "ModelTestSupport.h"

#include "model/uWallSched_EffectObjects.h"

namespace brs::test {

// Fixes what a new step takes from outside: the model clock (the redate dates), the schedule clock (the
// meta properties' record) and the sRGB profile file (the colour settings' profiles: none), for as long
// as it lives.
class TFixedEffectDefaults {
public:
    TFixedEffectDefaults() : FProfile(sRGBICMFile)
    {
        SetModelClock([] { return RecordBytesDay + 0.5; });
        SetScheduleClock([] { return RecordBytesDay; });
        sRGBICMFile.clear();
    }
    ~TFixedEffectDefaults()
    {
        sRGBICMFile = FProfile;
        SetScheduleClock({});
        SetModelClock({});
    }
    TFixedEffectDefaults(const TFixedEffectDefaults&) = delete;
    TFixedEffectDefaults& operator=(const TFixedEffectDefaults&) = delete;

private:
    QString FProfile;
};

// The properties of a step of kind efResize with ResizeSettings.Width 800 after ResetEffect, made under
// TFixedEffectDefaults, as an item of a collection (State omInserted): the steps's own values, then each
// settings object under its path with its identity. Its owned objects that hold only defaults write their
// identity and nothing else; the frame design after ResetFrameDesign; no meta properties.
inline void ResizeEffectBytes(TBytes& b)
{
    b.Identity("", "{0444CA8A-2680-476A-9D8C-13238056D947}", "omInserted");
    b.Name("Effect").Ident("efResize");
    b.Name("AutoLevelColors").Raw({vaCollection, 0});
    b.Identity("ResizeSettings.", "{6FF64657-C2C1-4409-9BC1-AF9F30F771FA}");
    b.Name("ResizeSettings.Width").Raw({vaInt16, 0x20, 0x03});  // 800
    // 200 = 1.5625 x 2^7: mantissa C8 00 .. 00, exponent 16383 + 7 = 0x4006.
    b.Name("ResizeSettings.Resolution").Raw({vaExtended, 0, 0, 0, 0, 0, 0, 0, 0xC8, 0x06, 0x40});
    b.Identity("EffectFrameDesign.", "{2C36DB5E-E252-4A0C-A0C1-6B009C093073}");
    b.Name("EffectFrameDesign.FrameName").Str("(new frame)");
    b.Name("EffectFrameDesign.FramingStyle").Ident("frFit");
    b.Name("EffectFrameDesign.FramingMethod").Ident("fmNormal");
    b.Name("EffectFrameDesign.Framers").Raw({vaCollection, 0});
    b.Name("EffectFrameDesign.Captions").Raw({vaCollection, 0});
    b.Name("EffectFrameDesign.Watermarks").Raw({vaCollection, 0});
    b.Identity("SaveSettings.", "{24670E92-719F-4BEC-96A1-8701CDCF9382}");
    b.Name("SaveSettings.OutputFormat").Str(".JPG");
    b.Identity("SaveSettings.ICMSettings.", "{55453BAF-F902-49AD-8FBD-E2583873B6B2}");
    b.Identity("RenameSettings.", "{0444CA8A-2680-476A-9D8C-13238056D947}");
    b.Name("RenameSettings.Mask").Str("%FileName.%FileExtension");
    b.Identity("RedateSettings.", "{E70C3D96-AB53-4F72-8E6E-184AEC1FFF73}");
    b.Identity("ICSSettings.", "{D6E5ADC3-58C5-4ABF-A944-AFA1F1789529}");
}

}  // namespace brs::test
