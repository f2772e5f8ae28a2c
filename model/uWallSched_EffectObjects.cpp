/*
 * Holds the editable steps of an image effect chain: a step carries an effect, its values and a
 * settings object for each kind of work, and a list of steps can be searched and filtered.
 * Choosing an effect also stores two flags on the step, and the list filters read those flags
 * rather than the effect. The steps do no image work themselves: applying one hands it to a
 * process-wide hook, which must be installed first. Fixed or name-derived GUIDs make separately
 * created steps carry the same identities in their parts. A shared, sorted list of the offered
 * effects is built and freed on demand.
 */
#include "uWallSched_EffectObjects.h"

#include <QLoggingCategory>
#include <QUuid>
#include <cmath>
#include <limits>
#include <memory>

namespace brs {

Q_DECLARE_LOGGING_CATEGORY(lcModel)

// ---- TEffectObject ------------------------------------------------------------------------------------------

BRS_PUBLISHED(TEffectObject,
    prop("Effect", &Self::Effect, &Self::SetEffect).Default(efNone),
    prop("EffectValue", &Self::EffectValue),
    prop("EffectValue2", &Self::EffectValue2),
    prop("EffectBoolValue", &Self::EffectBoolValue).Default(false),
    prop("EffectStrValue", &Self::EffectStrValue),
    prop("AutoLevelColors", &Self::AutoLevelColors, &Self::SetAutoLevelColors),
    prop("ResizeSettings", &Self::ResizeSettings, &Self::SetResizeSettings),
    prop("EffectFrameDesign", &Self::EffectFrameDesign, &Self::SetEffectFrameDesign),
    prop("SaveSettings", &Self::SaveSettings, &Self::SetSaveSettings),
    prop("RenameSettings", &Self::RenameSettings, &Self::SetRenameSettings),
    prop("RedateSettings", &Self::RedateSettings, &Self::SetRedateSettings),
    prop("Properties", &Self::Properties, &Self::SetProperties),
    prop("ICSSettings", &Self::ICSSettings, &Self::SetICSSettings),
    prop("_EffectName", &Self::EffectName),
    prop("Color", &Self::Color).Default(clNone),
    prop("WindDirection", &Self::WindDirection).Default(wdCenter))

namespace {

QString Guid(const char* Text) { return QString::fromLatin1(Text); }

// A GUID of its own for each part of the meta properties, the same in every new step: derived by name from
// the properties' fixed GUID, so that two new steps stream alike.
void SetPartGUID(TOMObject* Part, const QString& Label)
{
    static const QUuid base(Guid(EffectObjectGUIDs::Properties));
    // A version 5 UUID depends only on the base and the label, so the label "Period" gives the
    // same GUID in every run. Changing a label changes the identity of that part.
    Part->SetGUID(QUuid::createUuidV5(base, Label).toString(QUuid::WithBraces).toUpper());
}

TImageDetail* NewProperties()
{
    auto* properties = NewObject<TImageDetail>(static_cast<TCollection*>(nullptr));
    properties->SetGUID(Guid(EffectObjectGUIDs::Properties));
    properties->IPTCTags()->SetGUID(Guid(EffectObjectGUIDs::PropertiesIPTCTags));
    // Must come before the loop over the tags below, which gives GUIDs only to the tags the list
    // holds by then.
    properties->IPTCTags()->ReadEmptyIPTCSet();
    TImageItem* record = properties->ImageItem();
    TSchedule* s = record->Schedule();
    const std::pair<TOMObject*, const char*> parts[] = {
        {record, "ImageItem"}, {s, "Schedule"}, {s->Period(), "Period"}, {s->DaySched(), "DaySched"},
        {s->WeekSched(), "WeekSched"}, {s->MonthIntSched(), "MonthIntSched"}, {s->MonthDaySched(), "MonthDaySched"},
        {s->YearIntSched(), "YearIntSched"}, {s->YearDaySched(), "YearDaySched"}, {s->Repeating(), "Repeating"}};
    for (const auto& [part, label] : parts) SetPartGUID(part, QString::fromLatin1(label));
    for (int i = 0; i < properties->IPTCTags()->Count(); ++i) {
        TIPTCTag* tag = properties->IPTCTags()->Items(i);
        // The prefix keeps tag names apart from the part labels above: a tag called "Period" would
        // otherwise get the GUID of the schedule's period. Two tags of the same name would share
        // one GUID.
        SetPartGUID(tag, QStringLiteral("IPTC:") + tag->IPTCTagName);
    }
    return properties;
}

}  // namespace

TEffectObject::TEffectObject(TCollection* Collection)
    : TXOMObject(Collection),
      FAutoLevelColors(NewObject<TAutoLevelColorValues>(QStringLiteral("AutoLevelColors"), this)),
      FResizeSettings(NewObject<TResizeSettings>(nullptr)),
      FEffectFrameDesign(NewObject<TFrameDesign>(nullptr)),
      FSaveSettings(NewObject<TSaveSettings>(nullptr)),
      FRenameSettings(NewObject<TRenameSettings>(nullptr)),
      FRedateSettings(NewObject<TRedateSettings>(nullptr)),
      FProperties(NewProperties()),
      FICSSettings(NewObject<TICSSettings>(nullptr))
{
    FResizeSettings->SetGUID(Guid(EffectObjectGUIDs::ResizeSettings));
    FEffectFrameDesign->SetGUID(Guid(EffectObjectGUIDs::FrameDesign));
    // The framers and captions deliberately carry the same GUID as the design that holds them, so
    // a GUID alone does not tell these three apart.
    FEffectFrameDesign->Framers()->SetGUID(Guid(EffectObjectGUIDs::FrameDesign));
    FEffectFrameDesign->Captions()->SetGUID(Guid(EffectObjectGUIDs::FrameDesign));
    FAutoLevelColors->SetGUID(Guid(EffectObjectGUIDs::AutoLevelColors));
    FSaveSettings->SetGUID(Guid(EffectObjectGUIDs::SaveSettings));
    FSaveSettings->ICMSettings()->SetGUID(Guid(EffectObjectGUIDs::SaveICMSettings));
    FICSSettings->SetGUID(Guid(EffectObjectGUIDs::ICSSettings));
}

TEffectObject::~TEffectObject()
{
    Free(FICSSettings);
    FreeProperties();
    Free(FRedateSettings);
    Free(FRenameSettings);
    Free(FSaveSettings);
    Free(FEffectFrameDesign);
    Free(FResizeSettings);
    Free(FAutoLevelColors);
}

// Keeps both flags in step with the effect, so a change of effect has to come through here. The
// brs:: prefix is needed because the members of the same names hide the free functions.
void TEffectObject::SetEffect(TEffect Value)
{
    FEffect = Value;
    IsImageEffect = brs::IsImageEffect(Value);
    NeedsPixels = brs::NeedsPixels(Value);
}

QString TEffectObject::EffectName() const
{
    // The cast to an unsigned type lets one comparison cover both ends: a negative value would
    // become a huge one and also give an empty name.
    return static_cast<size_t>(FEffect) < EffectNames.size() ? EffectNames[FEffect] : QString();
}

void TEffectObject::SetProperties(TImageDetail* Value)
{
    // The properties may have been released by FreeProperties, as ResetEffect does; they are then
    // built anew with their fixed GUIDs before the values are copied in.
    if (!FProperties) FProperties = NewProperties();
    FProperties->Assign(Value);
}

void TEffectObject::FreeProperties()
{
    Free(FProperties);
    // The null marks the properties as absent. Without it SetProperties would assign into a freed
    // object, and the destructor would free it a second time.
    FProperties = nullptr;
}

// ---- Apply ------------------------------------------------------------------------------------------------

namespace {

TEffectApplyHook& ApplyHook()
{
    // A local static is constructed on first use, so a hook can be installed during static
    // initialisation of another unit.
    static TEffectApplyHook hook;
    return hook;
}

}  // namespace

// Returns the hook that was installed before, so a caller can put it back later. Passing an empty
// hook uninstalls the current one, and Apply then raises.
TEffectApplyHook SetEffectApplyHook(TEffectApplyHook Hook) { return std::exchange(ApplyHook(), std::move(Hook)); }

const TEffectApplyHook& EffectApplyHook() { return ApplyHook(); }

TEffectOverlayHooks& EffectOverlayHooks()
{
    static TEffectOverlayHooks hooks;
    return hooks;
}

void TEffectObject::Apply(TImageItem* Item, TEffectProcessor* Processor)
{
    // Checked before the hook, so a call without a record does nothing even when no hook is
    // installed.
    if (!Item) return;
    const TEffectApplyHook& hook = ApplyHook();
    if (!hook)
        throw Exception(QStringLiteral("The effect \"%1\" (%2) cannot be applied: no effect processor is installed")
                            .arg(EffectName(), EffectIdentifier(FEffect)));
    hook(*this, *Item, Processor);
}

// ---- Values handed to the operations ---------------------------------------------------------------------

double EffectFiniteValue(const TEffectObject& Effect)
{
    // Infinity and NaN are replaced by the effect's default here, before the integer conversions
    // below build on the value.
    return std::isfinite(Effect.EffectValue) ? Effect.EffectValue : DefaultEffectValue(Effect.Effect());
}

int EffectIntValue(const TEffectObject& Effect)
{
    // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2. The clamp must precede the cast, because
    // converting a double outside the int range is undefined; 1e12 ends as 2147483647.
    const double value = std::trunc(EffectFiniteValue(Effect));
    return int(std::clamp(value, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

// Saturates instead of wrapping: 300 gives 255, where a bare cast would give 44, and -5 gives 0.
uint8_t EffectByteValue(const TEffectObject& Effect) { return uint8_t(std::clamp(EffectIntValue(Effect), 0, 255)); }

// ---- TEffectObjects -------------------------------------------------------------------------------------------

BRS_PUBLISHED(TEffectObjects)

TEffectObjects::TEffectObjects(const QString& Name, TPersistent* Owner)
    : TXOMClass(&TEffectObject::StaticClass(), Name, {}, Owner)
{
}

TEffectObject* TEffectObjects::FindEffect(TEffect Effect) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Effect() == Effect) return Items(i);
    return nullptr;
}

bool TEffectObjects::NeedsLoading() const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->NeedsPixels) return true;
    return false;
}

// The steps there are when the walk starts: with the list itself as the target, each matching step is
// appended once (the copies are not walked again).
void TEffectObjects::EnumImageEffects(bool Flag, TEffectObjects* Target) const
{
    if (!Target) return;
    for (int i = 0, n = Count(); i < n; ++i)
        if (Items(i)->IsImageEffect == Flag) Items(i)->CopyTo(Target, true);
}

void TEffectObjects::EnumNeedloading(bool Flag, TEffectObjects* Target) const
{
    if (!Target) return;
    // The count is taken once, as in EnumImageEffects: a list of three steps that is its own
    // target stops after index 2, although it may have grown to six.
    for (int i = 0, n = Count(); i < n; ++i)
        if (Items(i)->NeedsPixels == Flag) Items(i)->CopyTo(Target, true);
}

// ---- ResetEffect ------------------------------------------------------------------------------------------------

void ResetEffect(TEffectObject* Effect)
{
    // Gives the step and its rename and redate settings fixed GUIDs, clears the dates and resets
    // the frame design. The effect and its values stay. Afterwards the step has no properties
    // until SetProperties builds them again, so code that reads them must expect null.
    if (!Effect) return;
    Effect->SetGUID(Guid(EffectObjectGUIDs::ResetEffect));
    Effect->RenameSettings()->SetGUID(Guid(EffectObjectGUIDs::ResetEffect));
    TRedateSettings* redate = Effect->RedateSettings();
    redate->SetGUID(Guid(EffectObjectGUIDs::ResetRedate));
    redate->FileDate = 0;
    redate->FileTime = 0;
    redate->ExifDateTime = 0;
    Effect->FreeProperties();
    ResetFrameDesign(Effect->EffectFrameDesign());
}

// ---- AllEffects ---------------------------------------------------------------------------------------------------

namespace {

std::unique_ptr<TEffectObjects, void (*)(TEffectObjects*)>& AllEffectsList()
{
    // The deleter hands the list to Free, as for the other objects here. It is not run for a null
    // pointer, so resetting an empty holder is harmless.
    static std::unique_ptr<TEffectObjects, void (*)(TEffectObjects*)> list(nullptr, [](TEffectObjects* l) { Free(l); });
    return list;
}

}  // namespace

// Null before BuildAllEffects and after FreeAllEffects. The holder keeps ownership, and either
// call ends the life of a list returned earlier.
TEffectObjects* AllEffects() { return AllEffectsList().get(); }

void BuildAllEffects()
{
    auto* list = NewObject<TEffectObjects>(QStringLiteral("AllEffects"));
    // Going through SetEffect also fills the flags, so the filters work on this list too.
    for (const TEffectKind& kind : EffectKinds())
        if (kind.Offered) list->Add()->SetEffect(kind.Effect);
    // Sorts on a name derived from the effect, so the effects must be set first.
    list->Sort({QStringLiteral("_EffectName")}, stAscending);
    // The old list is freed only here, once the new one is filled and sorted; until then
    // AllEffects still returns the old one.
    AllEffectsList().reset(list);
}

void FreeAllEffects() { AllEffectsList().reset(); }

}  // namespace brs
