// The steps of a batch design: TEffectObject (the kind, its values and the settings objects the kinds
// need, with fixed identities so that two fresh steps stream alike), the ordered list TEffectObjects, the
// catalogue AllEffects the interface offers, ResetEffect, and Apply, which hands one step to the effect
// processor through the hook the effects unit installs (this library holds no effect code).
//
// TEffectObject (a step of a batch design: kind, values, settings objects with fixed identities, the run-time
// flags and CropRect), TEffectObjects with FindEffect, NeedsLoading and the copies by flag, ResetEffect, the
// catalogue AllEffects, the values handed to the operations (truncated, clamped, NaN to the kind's start value),
// and the hooks through which Apply and the frame renderer's captions and watermarks reach the effect processor.
#pragma once

#include "uWallSched_Effects.h"
#include "uWallSched_Frames.h"
#include "uWallSched_Geometry.h"
#include "uWallSched_IPTC.h"
#include "uWallSched_Settings.h"

#include "foundation/objects/XOM.h"

#include <functional>

namespace brs {

class TEffectProcessor;

// Whether the colour of an auto colour correction was chosen; -1 and clNone (a new step's colour) leave it
// to each picture's average colour.
inline bool IsCorrectionColorChosen(TColor Color) { return Color != TColor(-1) && Color != clNone; }

class TEffectObject : public TXOMObject {
    BRS_CLASS(TEffectObject, TXOMObject)
public:
    // Every settings object made, several with fixed GUIDs (see the unit comment); the meta properties'
    // IPTC list holds the empty set of standard tags, and the parts of the meta properties (record,
    // schedule, tags) get GUIDs derived from the properties' fixed one.
    explicit TEffectObject(TCollection* Collection = nullptr);
    ~TEffectObject() override;

    TEffect Effect() const { return FEffect; }
    // Stores the kind and sets IsImageEffect and NeedsPixels from the kinds table.
    void SetEffect(TEffect Value);
    // The kind's translated display name.
    QString EffectName() const;

    // Lets the user set the step's parameters in the editor of its kind (uWallSched_EffectProps.h): Item (may
    // be none) is the preview and sample, loaded for the time of the dialog when the kind needs pixels and it
    // holds none; New starts from the defaults or remembered values. True when accepted or when the kind has
    // nothing to ask; false after Cancel, for efNone and when the editor is not available, the step unchanged.
    bool AskEffectProps(TImageItem* Item, bool New);

    // Hands the step to the effect processor through EffectApplyHook; nothing without an item. Exceptions
    // of the operation pass on.
    void Apply(TImageItem* Item, TEffectProcessor* Processor);

    TAutoLevelColorValues* AutoLevelColors() const { return FAutoLevelColors; }
    void SetAutoLevelColors(TAutoLevelColorValues* Value) { FAutoLevelColors->Assign(Value); }
    TResizeSettings* ResizeSettings() const { return FResizeSettings; }
    void SetResizeSettings(TResizeSettings* Value) { FResizeSettings->Assign(Value); }
    TFrameDesign* EffectFrameDesign() const { return FEffectFrameDesign; }
    void SetEffectFrameDesign(TFrameDesign* Value) { FEffectFrameDesign->Assign(Value); }
    TSaveSettings* SaveSettings() const { return FSaveSettings; }
    void SetSaveSettings(TSaveSettings* Value) { FSaveSettings->Assign(Value); }
    TRenameSettings* RenameSettings() const { return FRenameSettings; }
    void SetRenameSettings(TRenameSettings* Value) { FRenameSettings->Assign(Value); }
    TRedateSettings* RedateSettings() const { return FRedateSettings; }
    void SetRedateSettings(TRedateSettings* Value) { FRedateSettings->Assign(Value); }
    // None after ResetEffect; setting a value then makes a new one first.
    TImageDetail* Properties() const { return FProperties; }
    void SetProperties(TImageDetail* Value);
    void FreeProperties();
    TICSSettings* ICSSettings() const { return FICSSettings; }
    void SetICSSettings(TICSSettings* Value) { FICSSettings->Assign(Value); }

    double EffectValue = 0;
    double EffectValue2 = 0;  // stored and copied for scripts
    bool EffectBoolValue = false;
    QString EffectStrValue;   // stored and copied for scripts
    TColor Color = clNone;
    TWindDirection WindDirection = wdCenter;

    // Run-time only, not stored.
    bool IsImageEffect = true;
    bool NeedsPixels = true;
    TGeometryRect CropRect;  // the rectangle of efCrop; empty (all 0) after construction

private:
    TEffect FEffect = efNone;
    TAutoLevelColorValues* FAutoLevelColors;
    TResizeSettings* FResizeSettings;
    TFrameDesign* FEffectFrameDesign;
    TSaveSettings* FSaveSettings;
    TRenameSettings* FRenameSettings;
    TRedateSettings* FRedateSettings;
    TImageDetail* FProperties;
    TICSSettings* FICSSettings;
};

// The fixed GUIDs a new effect object gives its settings objects.
namespace EffectObjectGUIDs {
inline constexpr const char* ResizeSettings = "{6FF64657-C2C1-4409-9BC1-AF9F30F771FA}";
inline constexpr const char* FrameDesign = "{BA41E34B-FCE8-4F9A-A8DA-D1A8149F2266}";
inline constexpr const char* AutoLevelColors = "{67964E05-C340-4C96-972E-AFA721E3F07E}";
inline constexpr const char* SaveSettings = "{24670E92-719F-4BEC-96A1-8701CDCF9382}";
inline constexpr const char* SaveICMSettings = "{55453BAF-F902-49AD-8FBD-E2583873B6B2}";
inline constexpr const char* Properties = "{0537F449-D84D-40F0-B0C2-9F56B0D34687}";
inline constexpr const char* PropertiesIPTCTags = "{465A967E-5ADB-45DA-9843-ABE6BC3F651E}";
inline constexpr const char* ICSSettings = "{D6E5ADC3-58C5-4ABF-A944-AFA1F1789529}";
// What ResetEffect gives the object with its rename settings, and its redate settings.
inline constexpr const char* ResetEffect = "{0444CA8A-2680-476A-9D8C-13238056D947}";
inline constexpr const char* ResetRedate = "{E70C3D96-AB53-4F72-8E6E-184AEC1FFF73}";
}  // namespace EffectObjectGUIDs

// The ordered steps of a design (the order of application).
class TEffectObjects : public TXOMClass {
    BRS_CLASS(TEffectObjects, TXOMClass)
public:
    explicit TEffectObjects(const QString& Name = QStringLiteral("Effects"), TPersistent* Owner = nullptr);
    TEffectObject* GetItems(int Index) const override { return static_cast<TEffectObject*>(GetItem(Index)); }
    TEffectObject* Items(int Index) const { return GetItems(Index); }
    void SetItems(int Index, TPersistent* Value) override { TXOMClass::SetItems(Index, Value); }
    TEffectObject* Add() override { return static_cast<TEffectObject*>(TXOMClass::Add()); }

    // The first step of that kind in list order; none.
    TEffectObject* FindEffect(TEffect Effect) const;
    // Whether any step needs the pixels; false for an empty list.
    bool NeedsLoading() const;
    // Copies into Target, in list order, every step whose IsImageEffect (NeedsPixels) equals Flag; nothing
    // without a target.
    void EnumImageEffects(bool Flag, TEffectObjects* Target) const;
    void EnumNeedloading(bool Flag, TEffectObjects* Target) const;
};

// Gives the step fixed identities so that two designs compare: its GUID and its rename settings' the
// same fixed one, the redate settings theirs with dates 0, no meta properties, the frame design reset.
void ResetEffect(TEffectObject* Effect);

// One step of every kind the kinds table offers (all but efNone, efCrop, efRedEye and efDynamicRange: 54),
// sorted by display name; made with the effect names at the unit's start, freed at its end. None before.
TEffectObjects* AllEffects();
void BuildAllEffects();
void FreeAllEffects();

// The operation Apply runs (the dispatch to the processor's operations, a temporary processor when none is
// given, the hourglass): the effects unit installs it at its start. Unset, Apply raises an Exception
// naming the kind.
using TEffectApplyHook = std::function<void(TEffectObject& Effect, TImageItem& Item, TEffectProcessor* Processor)>;
TEffectApplyHook SetEffectApplyHook(TEffectApplyHook Hook);
const TEffectApplyHook& EffectApplyHook();

// The effect processor's caption and watermark operations on a record, run by a fresh processor without
// model or undo; the frame renderer draws a design's captions and watermarks through them when it has the
// image's record. The effects unit installs them with Apply's hook; unset, the renderer draws straight onto
// the picture.
struct TEffectOverlayHooks {
    std::function<void(TImageItem& Item, TImageCaptions* Captions, TOptions* Options)> Captions;
    std::function<void(TImageItem& Item, TImageWatermarks* Watermarks)> Watermarks;
};
TEffectOverlayHooks& EffectOverlayHooks();

// What the dispatch hands an operation from the step's values: EffectValue truncated toward zero within
// the 32-bit range (NaN and infinities give the kind's default value), and the byte arguments limited to
// 0..255.
double EffectFiniteValue(const TEffectObject& Effect);
int EffectIntValue(const TEffectObject& Effect);
uint8_t EffectByteValue(const TEffectObject& Effect);
// The value a kind starts at when a stored value is not a number: EffectValue's start value of the kind
// (the value editor's default, uWallSched_EffectProps.cpp).
double DefaultEffectValue(TEffect Effect);

}  // namespace brs
