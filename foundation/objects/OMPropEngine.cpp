/*
 * Keeps definitions of the published properties of classes and uses them to read, write, check and
 * describe values on instances. ReadProperties turns a class's property descriptions into
 * definitions in a registry, and the engine's lookups then answer from the global one. A
 * definition carries values between an instance and their display form, applying substitutes on
 * the way out and undoing them on the way in, and a write to a TXOMObject ends with a call of
 * Changed. The registries and the engine live between StartPropEngine and StopPropEngine, and one
 * recursive lock guards the index, the order and the read marks.
 */
#include "OMPropEngine.h"

#include "OMGlobals.h"
#include "XOM.h"

#include <QSet>
#include <atomic>
#include <cmath>

namespace brs {

// ---- Global objects ----------------------------------------------------------------------------------

namespace {

// The three objects hang on one pointer, so a reader sees all of them or none. Props holds the
// definitions of classes in general, Base those of TXOMObject itself.
struct TEngineGlobals {
    TOMProps* Props;
    TOMProps* Base;
    TPropEngine* Engine;
};

std::atomic<TEngineGlobals*> gEngine{nullptr};

// The first use starts the object model. The second load can still give null, for instance after
// the stop, because the start steps run only once; that is why the accessors below test the
// result.
TEngineGlobals* Engine()
{
    if (TEngineGlobals* g = gEngine.load()) return g;
    StartObjectModel();
    return gEngine.load();
}

// Kinds whose default is written whatever the current value.
bool DefaultAlwaysWritten(TTypeKind k)
{
    // ApplyDefault takes an empty text as a sign that nothing was set, which does not work for
    // these kinds: an empty set reads as "[]" and an enumeration reads as one of its names.
    switch (k) {
    case tkEnumeration: case tkSet: case tkClass: case tkMethod: case tkArray: case tkRecord: case tkInterface:
    case tkDynArray:
        return true;
    default:
        return false;
    }
}

// Comparing as text lets the number 1 and the string "1" find the same substitute.
bool SameText(const Variant& a, const Variant& b) { return VarToStr(a) == VarToStr(b); }

}  // namespace

// The two registries and the engine; then the base registry reads TXOMObject's own properties and the
// global registry marks TXOMObject as read without holding definitions for it.
void omglobals::StartPropEngine()
{
    auto* g = new TEngineGlobals{new TOMProps(QStringLiteral("Properties collection")),
                                 new TOMProps(QStringLiteral("OMProps")), new TPropEngine};
    // Published before the reads below, so that whatever they call finds the engine instead of
    // asking for a start that is already under way.
    gEngine = g;
    TXOMObject probe(nullptr);  // made without AfterConstruction, so it registers nothing itself
    g->Base->ReadProperties(&probe, false);
    g->Props->MarkClassRead(&TXOMObject::StaticClass());
}

void omglobals::StopPropEngine()
{
    // The exchange hides the globals before anything is freed, so later lookups get null, and it
    // turns a second stop into a no-op.
    TEngineGlobals* g = gEngine.exchange(nullptr);
    if (!g) return;
    // Waits for a thread that is still working under the lock. The definitions being deleted may
    // take the lock again, which works because it is recursive.
    std::lock_guard lock(PropEngineLock());
    delete g->Engine;
    delete g->Base;
    delete g->Props;
    delete g;
}

// The lock is recursive because methods that hold it call others that take it: ReadProperties, for
// example, calls FindProp, AddCopy and AddDefinition.
std::recursive_mutex& PropEngineLock()
{
    static auto* lock = new std::recursive_mutex;  // never freed: usable by anything that runs at exit
    return *lock;
}

TOMProps* GlobalProps()
{
    TEngineGlobals* g = Engine();
    return g ? g->Props : nullptr;
}

TOMProps* BaseProps()
{
    TEngineGlobals* g = Engine();
    return g ? g->Base : nullptr;
}

TPropEngine* PropEngine()
{
    TEngineGlobals* g = Engine();
    return g ? g->Engine : nullptr;
}

// A kind alone cannot tell a date from a float or a string list from another object. Such finer
// types are set afterwards, by ReadProperties or AddPropDefinition.
TPropDataType DataTypeOfKind(TTypeKind Kind)
{
    switch (Kind) {
    case tkInteger: case tkInt64: return dtInteger;
    case tkChar: case tkWChar: return dtChar;
    case tkEnumeration: return dtEnum;
    case tkFloat: return dtFloat;
    case tkString: case tkLString: case tkWString: return dtString;
    case tkSet: return dtSet;
    case tkClass: return dtClass;
    case tkMethod: return dtMethod;
    case tkVariant: return dtVariant;
    case tkArray: case tkDynArray: return dtArray;
    case tkRecord: return dtRecord;
    case tkInterface: return dtInterface;
    default: return dtUnknown;
    }
}

// ---- TSubstitute, TSubstitutes, TOptionList ----------------------------------------------------------

BRS_PUBLISHED(TSubstitute)
BRS_PUBLISHED(TSubstitutes)
BRS_PUBLISHED(TOptionList)

void TSubstitute::Assign(TPersistent* Source)
{
    // A source of another type leaves this substitute as it was, without an error.
    if (auto* src = dynamic_cast<TSubstitute*>(Source)) {
        Value = src->Value;
        Substitute = src->Substitute;
    }
}

TSubstitutes::TSubstitutes(TPersistent* Owner)
    : TOMClass(&TSubstitute::StaticClass(), QStringLiteral("Substitutes"), 0, Owner)
{
}

// The first match in collection order wins, and null means the value has no substitute.
TSubstitute* TSubstitutes::FindByValue(const Variant& Value) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Value, Value)) return Items(i);
    return nullptr;
}

TSubstitute* TSubstitutes::FindBySubstitute(const Variant& Value) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Substitute, Value)) return Items(i);
    return nullptr;
}

// Keeps the options distinct: a text already in the list is refused with -1, a new one gives its
// position.
int TOptionList::Add(const QString& s)
{
    if (IndexOf(s) >= 0) return -1;
    return TStringList::Add(s);
}

// ---- TOMProp -----------------------------------------------------------------------------------------

BRS_PUBLISHED(TOMProp)

TOMProp::TOMProp(TCollection* Collection)
    : TOMObject(Collection), FSubstitutes(new TSubstitutes(this)), FOptions(new TOptionList)
{
}

TOMProp::~TOMProp()
{
    // The definition leaves the index while its class and name, which form the key, can still be
    // read, and before its own lists go. Otherwise FindProp could return a freed object.
    if (auto* owner = dynamic_cast<TOMProps*>(Collection())) {
        std::lock_guard lock(PropEngineLock());
        owner->Unindex(this);
    }
    delete FSubstitutes;
    delete FOptions;
}

// The index is keyed by class and name, so the old entry must go before the fields change and the
// new one can be made only after. Setting the fields directly would leave an entry under the old
// key.
void TOMProp::SetIdentity(TClass PropClass, const QString& PropName)
{
    auto* owner = dynamic_cast<TOMProps*>(Collection());
    std::lock_guard lock(PropEngineLock());
    if (owner) owner->Unindex(this);
    FPropClass = PropClass;
    FPropName = PropName;
    // The kept description belongs to the old class and name.
    FClassInfo.store(nullptr, std::memory_order_relaxed);
    if (owner) owner->Index(this);
}

void TOMProp::SetCollection(TCollection* Value)
{
    if (Value == Collection()) return;
    std::lock_guard lock(PropEngineLock());
    // Collection() still answers the old registry here. Once the base call has moved the item,
    // only Value leads to a registry, the new one.
    if (auto* owner = dynamic_cast<TOMProps*>(Collection())) owner->Unindex(this);
    TOMObject::SetCollection(Value);
    if (auto* owner = dynamic_cast<TOMProps*>(Value)) owner->Index(this);
}

void TOMProp::SetKind(TTypeKind Value)
{
    FKind = Value;
    // Both types are reset from the kind, so a finer DataType has to be set after this call, never
    // before it.
    DeclaredType = DataType = DataTypeOfKind(Value);
}

// Only the name is compared, so a definition of another class also counts when TXOMObject has a
// property of that name.
bool TOMProp::IsBaseProperty() const
{
    TOMProps* base = BaseProps();
    return base && base->FindProp(&TXOMObject::StaticClass(), FPropName);
}

// Looks in the base registry first. If only the global registry defines the property for
// TXOMObject, a copy is put into the base registry, so changes made to the result do not reach the
// global definition.
TOMProp* TOMProp::BaseDefinition()
{
    TOMProps* base = BaseProps();
    if (!base) return nullptr;
    if (TOMProp* d = base->FindProp(&TXOMObject::StaticClass(), FPropName)) return d;
    if (TOMProp* g = GlobalProps()->FindProp(&TXOMObject::StaticClass(), FPropName)) return base->AddCopy(g, false);
    return nullptr;
}

const TPropInfo& TOMProp::Info(const TPersistent& Instance) const
{
    // Nearly every instance is of the definition's own class: its description is kept.
    if (&Instance.ClassType() != FPropClass || !FPropClass) return GetPropInfoOrRaise(Instance, FPropName);
    // The acquire pairs with the release below, so a thread that sees the pointer also sees the
    // description behind it. Two threads may both do the lookup without harm, as the later store
    // just replaces the earlier. Only the address is kept, so the description must outlive this
    // definition.
    if (const TPropInfo* known = FClassInfo.load(std::memory_order_acquire)) return *known;
    const TPropInfo& found = GetPropInfoOrRaise(Instance, FPropName);
    FClassInfo.store(&found, std::memory_order_release);
    return found;
}

Variant TOMProp::GetValue(TPersistent* Instance) const
{
    if (!Instance) return Variant::Null();
    const TPropInfo& p = Info(*Instance);
    // Floats (date-times included) are plain numbers here; DataType decides how they read as text.
    const Variant v = p.Kind() == tkFloat ? Variant(GetFloatProp(*Instance, p)) : GetPropValue(*Instance, p);
    // Callers get the display form, so SetValue has to translate it back before it writes.
    return ToDisplay(v);
}

QString TOMProp::GetValueText(TPersistent* Instance) const
{
    const Variant v = GetValue(Instance);
    if (v.IsEmptyOrNull()) return QString();
    switch (DataType) {
    case dtDate: case dtDateTime: case dtTime: {
        const double d = v.ToDouble();
        // A date of 0 stands for no date. Its empty text makes a required field fail in CheckValue
        // and lets ApplyDefault write.
        if (d == 0) return QString();
        return DataType == dtDate ? DateToStr(d) : DataType == dtTime ? TimeToStr(d) : DateTimeToStr(d);
    }
    case dtStringList: {
        auto* list = v.IsObject() ? dynamic_cast<TStrings*>(v.ToObject()) : nullptr;
        return list ? list->Text() : QString();
    }
    default:
        // Other objects read as their class name, and a null reference reads as empty text.
        if (v.IsObject()) return v.ToObject() ? v.ToObject()->ClassName() : QString();
        return v.ToString();
    }
}

// The text is translated once more because ToDisplay leaves numbers alone. With a substitute of
// "True" for 1, an Integer holding 1 gives 1 from GetValue, "1" from GetValueText and "True" here.
QString TOMProp::GetDisplayText(TPersistent* Instance) const { return VarToStr(Translate(GetValueText(Instance))); }

// Takes the display form, undoes the substitutes, stores the result in the way the kind needs and
// then reports the change. Sender is only handed on to Changed.
void TOMProp::SetValue(TPersistent* Sender, TPersistent* Instance, const Variant& Value)
{
    if (!Instance) return;
    const TPropInfo& p = Info(*Instance);
    Variant v;
    if (FKind == tkSet) {
        // Substitutes belong to the single elements of a set, so the comma text is taken apart,
        // each part is translated back and the parts are joined again.
        QStringList parts = FromCommaText(VarToStr(Value));
        for (QString& part : parts) part = VarToStr(ReverseTranslate(part));
        v = ToCommaText(parts);
    } else {
        v = ReverseTranslate(Value);
    }
    if (FKind == tkClass) {
        TPersistent* current = GetObjectProp(*Instance, p);
        if (DataType == dtStringList) {
            if (auto* list = dynamic_cast<TStrings*>(current)) {
                // The list object stays and only its lines are replaced, so references to it
                // remain good.
                list->Clear();
                list->SetText(VarToStr(v));
            }
        } else if (DataType == dtXObject || DataType == dtXDynaObject || DataType == dtXLookupObject || !current) {
            // For these types, and when the property holds no object yet, the reference itself is
            // stored. In the remaining case below, the contents are copied into the object already
            // there.
            SetObjectProp(*Instance, p, v.ToObject());
        } else {
            current->Assign(v.ToObject());
        }
    } else {
        // An empty value becomes the zero of its kind: an empty string written to an Integer
        // stores 0, and to a boolean False. Kinds not named here get the value as it came.
        if (v.IsEmptyOrNull() || (v.IsStr() && v.ToString().isEmpty())) {
            if (IsBoolean()) v = Variant(false);
            else if (IsNumericKind(FKind)) v = Variant(0);
            else if (IsTextKind(FKind)) v = Variant(QString());
        }
        SetPropValue(*Instance, p, v);
    }
    // The class chain is a few pointer steps where a dynamic_cast across this hierarchy costs hundreds of
    // instructions, on every value a copy writes.
    if (Instance->InheritsFrom(TXOMObject::StaticClass())) static_cast<TXOMObject*>(Instance)->Changed(Sender, this);
}

// A shortcut for GetValue followed by SetValue that builds no Variant. It handles only plain kinds
// where both ways end in the same value. False means that nothing was written and no change was
// reported, so the caller can still take the long way.
bool TOMProp::CopyValue(TPersistent* Sender, TPersistent* Source, TPersistent* Instance)
{
    if (!Source || !Instance || FSubstitutes->Count() > 0 || !FPropClass) return false;
    // Both objects must be exactly of the definition's class, so that one description serves for
    // reading and writing.
    if (&Source->ClassType() != FPropClass || &Instance->ClassType() != FPropClass) return false;
    const TPropInfo& p = Info(*Instance);
    if (p.Kind() != FKind || !p.PropType) return false;
    switch (FKind) {
    case tkInteger: case tkInt64: {
        if (!p.GetOrd || !p.SetOrd) return false;
        // For example, a stored 4294967295 is written unchanged when the type is otULong and as -1
        // for the other Integer types. An Int64 keeps its full width.
        const int64_t v = p.GetOrd(*Source);
        // The shown form of an Integer is 32 bits wide.
        p.SetOrd(*Instance, FKind == tkInt64 ? v
                            : p.PropType->OrdType == otULong ? int64_t(static_cast<unsigned>(v))
                                                              : int64_t(static_cast<int>(v)));
        break;
    }
    case tkEnumeration: {
        if (!p.GetOrd || !p.SetOrd) return false;
        const int64_t v = p.GetOrd(*Source);
        // Any ordinal other than 0 is written as 1, so a boolean stored as 255 arrives as a plain
        // True.
        if (p.PropType->IsBoolean()) {
            p.SetOrd(*Instance, v != 0 ? 1 : 0);
            break;
        }
        // A value outside the names goes through the shown form, which refuses it.
        if (v < 0 || v >= p.PropType->EnumNames.size()) return false;
        p.SetOrd(*Instance, v);
        break;
    }
    case tkFloat:
        // GetValue gives a float as a plain number, which SetValue writes back as it is.
        if (!p.GetFloat || !p.SetFloat) return false;
        p.SetFloat(*Instance, p.GetFloat(*Source));
        break;
    case tkString: case tkLString: case tkWString:
        if (!p.GetStr || !p.SetStr) return false;
        p.SetStr(*Instance, p.GetStr(*Source));
        break;
    default:
        return false;
    }
    // The same report as in SetValue, made after the write so that the listener finds the new
    // value.
    if (Instance->InheritsFrom(TXOMObject::StaticClass())) static_cast<TXOMObject*>(Instance)->Changed(Sender, this);
    return true;
}

void TOMProp::GetMethodValue(TPersistent* Instance, TMethod& Value) const
{
    // Value is left untouched when there is no instance or the property is no event, so the caller
    // should set it beforehand.
    if (Instance && FKind == tkMethod) Value = GetMethodProp(*Instance, Info(*Instance));
}

void TOMProp::SetMethodValue(TPersistent* Instance, const TMethod& Value)
{
    // Unlike SetValue, this does not call Changed.
    if (Instance && FKind == tkMethod) SetMethodProp(*Instance, Info(*Instance), Value);
}

void TOMProp::ApplyDefault(TPersistent* Instance)
{
    // A null default means that none is defined; an empty or zero default is still one to be
    // written.
    if (ReadOnly || DefaultValue.IsNull()) return;
    // The other kinds get their default only while they read as empty text. An Integer holding 0
    // reads as "0" and so keeps it, while a date of 0 reads as empty and is replaced.
    if (!DefaultAlwaysWritten(FKind) && !GetValueText(Instance).isEmpty()) return;
    // SetValue expects the display form. A default of "0" with the substitute "False" goes in as
    // "False" and is stored as "0".
    SetValue(nullptr, Instance, ToDisplay(DefaultValue));
}

// The rules are checked one after another and each failure overwrites the message, so the last
// broken rule is the one reported. When all hold, ErrorMessage is not touched; Validate therefore
// clears it first.
bool TOMProp::CheckValue(TPersistent* Instance, QString& ErrorMessage)
{
    bool ok = true;
    auto fail = [&](const QString& text) {
        ok = false;
        ErrorMessage = Caption + text;
    };
    if (Required) {
        // An object counts as present once its reference is set. Its text would not do, since a
        // string list without lines reads as empty.
        const bool present = FKind == tkClass ? Instance && GetObjectProp(*Instance, Info(*Instance))
                                              : !GetValueText(Instance).isEmpty();
        if (!present) fail(QStringLiteral(" is a required field."));
    }
    // A limit of 0 switches the length rule off. The length is that of GetValueText, before the
    // extra translation made by GetDisplayText.
    if (MaxLength != 0 && GetValueText(Instance).length() > MaxLength)
        fail(QStringLiteral(" exceeds the maximum length of %1.").arg(FloatToStr(MaxLength)));
    if (MinLength != 0 && GetValueText(Instance).length() < MinLength)
        fail(QStringLiteral(" does not meet the minimum length of %1.").arg(FloatToStr(MinLength)));
    try {
        // Equal limits, such as 0 and 0, mean that there is no range. With 1 and 10, both 1 and 10
        // themselves are accepted.
        if (MinValue < MaxValue) {
            const Variant v = GetValue(Instance);
            if (v < MinValue) fail(QStringLiteral(" does not comply to the defined minimum value."));
            if (v > MaxValue) fail(QStringLiteral(" does not comply to the defined maximum value."));
        }
    } catch (const Exception& e) {
        // A value that cannot be read or compared leaves the rules checked so far as they are.
        qCDebug(lcFoundation).noquote() << "The range of" << Caption << "was not checked:" << e.Message();
    }
    return ok;
}

bool TOMProp::Validate(TPersistent* Instance, QString& ErrorMessage)
{
    ErrorMessage.clear();
    return CheckValue(Instance, ErrorMessage);
}

void TOMProp::AddSubstitute(const Variant& Value, const Variant& Substitute)
{
    // Each value has one substitute here: a second call for the same value changes the text
    // instead of adding an entry that FindByValue would not reach.
    TSubstitute* s = FSubstitutes->FindByValue(Value);
    if (!s) {
        s = static_cast<TSubstitute*>(FSubstitutes->Add());
        s->Value = Value;
    }
    s->Substitute = Substitute;
}

bool TOMProp::IsBoolean() const
{
    // The names must be exactly True and False in this order, which is the list ReadProperties
    // gives to a boolean.
    return FKind == tkEnumeration &&
           (DataType == dtBoolean || EnumNames == QStringList{QStringLiteral("True"), QStringLiteral("False")});
}

// At most five steps, so that a cycle of substitutes ends.
Variant TOMProp::Substituted(const Variant& Value, bool Reverse) const
{
    Variant result = Value;
    // Substitutes are followed as a chain: with A to B and B to C, A reads as C, and C goes back
    // to A in reverse. A value without a substitute comes back unchanged.
    for (int i = 0; i < 5 && FSubstitutes->Count() > 0; ++i) {
        const TSubstitute* s = Reverse ? FSubstitutes->FindBySubstitute(result) : FSubstitutes->FindByValue(result);
        if (!s) break;
        result = Reverse ? s->Value : s->Substitute;
    }
    return result;
}

Variant TOMProp::ToDisplay(const Variant& Value) const
{
    // Numbers pass untranslated, so that callers can compare and calculate with them; only a null
    // is replaced, by the translated 0.
    if (IsNumericKind(FKind)) return Value.IsNull() ? Translate(Variant(0)) : Value;
    switch (FKind) {
    case tkEnumeration: {
        // A null reads as the first name, except for a boolean: its names are True, False, so
        // index 1 is taken to give False.
        Variant v = Value;
        if (v.IsNull() && !EnumNames.isEmpty())
            v = IsBoolean() && EnumNames.size() > 1 ? EnumNames[1] : EnumNames[0];
        return Translate(v);
    }
    case tkSet: {
        QStringList parts = FromCommaText(VarToStr(Value));
        for (QString& part : parts) part = VarToStr(Translate(part));
        const QString joined = ToCommaText(parts);
        return joined.isEmpty() ? QStringLiteral("[]") : joined;
    }
    case tkClass:
        return DataType == dtStringList && Value.IsNull() ? Variant(QString()) : Value;
    default:
        return Translate(Value);
    }
}

// Makes this definition an independent copy with its own substitutes and options. SetIdentity also
// enters it in its registry under the source's class and name.
void TOMProp::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TOMProp*>(Source);
    // Assigning a definition to itself must stop here, because clearing the substitutes below
    // would empty the source too.
    if (!src || src == this) return;
    TOMObject::Assign(src);
    SetIdentity(src->FPropClass, src->FPropName);
    FKind = src->FKind;
    ReadOnly = src->ReadOnly;
    Caption = src->Caption;
    MaxLength = src->MaxLength;
    MinLength = src->MinLength;
    Visible = src->Visible;
    EntryField = src->EntryField;
    DefaultValue = src->DefaultValue;
    FShowReadOnly = src->FShowReadOnly;
    Required = src->Required;
    MinValue = src->MinValue;
    MaxValue = src->MaxValue;
    FSubstitutes->Clear();
    for (int i = 0; i < src->FSubstitutes->Count(); ++i) FSubstitutes->Add()->Assign(src->FSubstitutes->Items(i));
    FOptions->Assign(src->FOptions);
    FOptions->Flag = src->FOptions->Flag;
    // A source whose type was never declared leaves the DataType of this definition alone.
    if (src->DeclaredType != dtUnknown) DataType = src->DataType;
}

// ---- TOMProps ----------------------------------------------------------------------------------------

BRS_PUBLISHED(TOMProps)

TOMProps::TOMProps(const QString& Name, TPersistent* Owner) : TOMClass(&TOMProp::StaticClass(), Name, 0, Owner) {}

void TOMProps::Index(TOMProp* Prop)
{
    // Insertion replaces an entry with the same key, so the newest of several duplicates is the
    // one FindProp returns. A definition without a class stays out of the index. Callers hold the
    // lock.
    if (Prop->PropClass()) FIndex.insert(Key{Prop->PropClass(), TNameKey{Prop->PropName()}}, Prop);
    FOrderValid = false;
}

void TOMProps::Unindex(TOMProp* Prop)
{
    FOrderValid = false;
    if (!Prop->PropClass()) return;
    const Key key{Prop->PropClass(), TNameKey{Prop->PropName()}};
    auto it = FIndex.find(key);
    // The entry may belong to a newer duplicate, which must stay findable when this one leaves.
    if (it == FIndex.end() || it.value() != Prop) return;
    FIndex.erase(it);
    for (TCollectionItem* item : ItemList()) {  // a duplicate of the same name takes its place
        auto* other = static_cast<TOMProp*>(item);
        if (other != Prop && other->PropClass() == key.Class && TNameKey{other->PropName()} == key.Name) {
            FIndex.insert(key, other);
            break;
        }
    }
}

void TOMProps::Clear()
{
    std::lock_guard lock(PropEngineLock());
    // The index is emptied before the items are freed. Their destructors then find no entry and
    // skip the scan for duplicates, which would otherwise walk the list once for each.
    FIndex.clear();
    FByClass.clear();
    FOrderValid = false;
    TOMClass::Clear();
}

// Gives the definitions of one class in collection order. The grouping is rebuilt on the first
// request after a change, so callers must hold the lock for as long as they use the reference.
const std::vector<TOMProp*>& TOMProps::ClassList(TClass AClass) const
{
    if (!FOrderValid) {
        FByClass.clear();
        for (TCollectionItem* item : ItemList()) {
            auto* prop = static_cast<TOMProp*>(item);
            FByClass[prop->PropClass()].push_back(prop);
        }
        FOrderValid = true;
    }
    static const std::vector<TOMProp*> none;
    auto it = FByClass.constFind(AClass);
    return it == FByClass.constEnd() ? none : it.value();
}

int TOMProps::PropCount(TClass AClass) const
{
    std::lock_guard lock(PropEngineLock());
    return static_cast<int>(ClassList(AClass).size());
}

TOMProp* TOMProps::GetProp(TClass AClass, int Index) const
{
    std::lock_guard lock(PropEngineLock());
    const std::vector<TOMProp*>& list = ClassList(AClass);
    // An index outside the list gives null. Positions can shift between two calls unless the
    // caller holds the lock throughout.
    return Index >= 0 && Index < static_cast<int>(list.size()) ? list[Index] : nullptr;
}

// Returns a copy, so the caller can walk it after the lock is released. The definitions in it
// still belong to the registry.
std::vector<TOMProp*> TOMProps::ClassProps(TClass AClass) const
{
    std::lock_guard lock(PropEngineLock());
    return ClassList(AClass);
}

TOMProp* TOMProps::FindProp(TClass AClass, const QString& Name) const
{
    std::lock_guard lock(PropEngineLock());
    // Only the given class is looked up, not its ancestors.
    return FIndex.value(Key{AClass, TNameKey{Name}}, nullptr);
}

bool TOMProps::IsClassRead(TClass AClass) const
{
    std::lock_guard lock(PropEngineLock());
    return FRead.contains(AClass);
}

void TOMProps::MarkClassRead(TClass AClass)
{
    std::lock_guard lock(PropEngineLock());
    FRead.insert(AClass);
}

// The snapshot holds the addresses of the definitions, not their contents. RestoreState can remove
// what was added since, but it does not undo edits or bring back deleted definitions.
TOMProps::TState TOMProps::State() const
{
    std::lock_guard lock(PropEngineLock());
    TState state;
    for (int i = 0; i < Count(); ++i)
        state.Definitions.insert(Items(i));
    state.Read = FRead;
    return state;
}

void TOMProps::RestoreState(const TState& State)
{
    std::lock_guard lock(PropEngineLock());
    // Walks from the end so that a deletion does not shift the items still to be visited.
    for (int i = Count() - 1; i >= 0; --i)
        if (!State.Definitions.contains(Items(i)))
            delete Items(i);  // a definition takes itself out of the index
    FRead = State.Read;
    FOrderValid = false;
}

// Does not look for an existing definition of the same name; ReadProperties and AddPropDefinition
// do that before they call it.
TOMProp* TOMProps::AddDefinition(TClass AClass, const QString& Name)
{
    std::lock_guard lock(PropEngineLock());
    auto* prop = static_cast<TOMProp*>(AddItem());
    prop->SetIdentity(AClass, Name);
    prop->Caption = Name;
    return prop;
}

TOMProp* TOMProps::AddCopy(const TOMProp* Source, bool AtFront)
{
    std::lock_guard lock(PropEngineLock());
    auto* prop = static_cast<TOMProp*>(AddItem());
    // The cast is needed because Assign takes a non-const source; the source is only read. Assign
    // also indexes the copy.
    prop->Assign(const_cast<TOMProp*>(Source));
    if (AtFront) prop->SetIndex(0);
    return prop;
}

// Makes definitions for the object's class that this registry lacks. The result tells whether the
// class has any properties at all; it is false for a null object and for a class already marked as
// read.
bool TOMProps::ReadProperties(TPersistent* Object, bool StoredOnly)
{
    if (!Object) return false;
    std::lock_guard lock(PropEngineLock());
    const TClass cls = &Object->ClassType();
    if (FRead.contains(cls)) return false;
    // Read directly, not through GlobalProps, so that filling a registry never starts the object
    // model.
    TEngineGlobals* g = gEngine.load();
    TOMProps* global = g ? g->Props : nullptr;
    const std::vector<const TPropInfo*>& props = cls->Properties();
    for (const TPropInfo* p : props) {
        const bool stored = p->IsStored(*Object);
        if (StoredOnly && !stored) continue;
        // A definition made earlier, for instance by AddPropDefinition, is kept with its settings.
        if (FindProp(cls, p->Name)) continue;
        if (global && global != this) {
            // A registry other than the global one prefers a copy of the global definition, so
            // that captions, substitutes and defaults set there carry over.
            if (const TOMProp* known = global->FindProp(cls, p->Name)) {
                AddCopy(known, false);
                continue;
            }
        }
        FRead.insert(cls);
        TOMProp* d = AddDefinition(cls, p->Name);
        d->Stored = stored;
        d->SetKind(p->Kind());
        d->ReadOnly = !p->HasWrite();
        if (p->Kind() == tkClass) {
            const TClass oc = p->ObjectClass();
            // SetKind has just made this dtClass; the finer type makes SetValue and GetValueText
            // work with the lines of the list as text.
            if (oc && oc->InheritsFrom(&TStringList::StaticClass())) d->DataType = dtStringList;
        }
        if (p->Kind() != tkMethod) d->SetShowReadOnly(d->ReadOnly);
        // True comes first although its ordinal is 1. IsBoolean compares against this order and
        // ToDisplay takes False from index 1.
        if (p->Kind() == tkEnumeration)
            d->EnumNames = p->PropType->IsBoolean() ? QStringList{QStringLiteral("True"), QStringLiteral("False")}
                                                    : p->PropType->EnumNames;
        if (p->Kind() == tkSet && p->PropType->CompType) d->EnumNames = p->PropType->CompType->EnumNames;
    }
    return !props.empty();
}

// ---- TPropEngine -------------------------------------------------------------------------------------

void TPropEngine::ReadProperties(TPersistent* Object, TOMProps*& Props, bool StoredOnly, TPropDataTypes DataTypes)
{
    TOMProps* global = GlobalProps();
    if (!global || !Object) return;
    global->ReadProperties(Object, StoredOnly);
    // With dtAny alone the call only fills the global registry, and Props stays as it was, even if
    // null.
    if (DataTypes == TPropDataTypes{dtAny}) return;
    // A collection made here is handed to the caller through the reference, and the engine keeps
    // no pointer to it.
    if (!Props) Props = new TOMProps;
    // The definitions are already there, and copying the registry into itself would double them.
    if (Props == global) return;
    std::lock_guard lock(PropEngineLock());
    const TClass cls = &Object->ClassType();
    // Walking backwards and inserting at the front keeps the order: a, b, c are added as c, b, a
    // and end up as a, b, c, ahead of what Props held before.
    for (int i = global->PropCount(cls) - 1; i >= 0; --i) {
        const TOMProp* d = global->GetProp(cls, i);
        // The declared type is tested, so a string list found by ReadProperties is selected by
        // dtClass, not by dtStringList.
        if (DataTypes.Contains(d->DeclaredType)) Props->AddCopy(d, true);
    }
}

TOMProp* TPropEngine::GetProperty(TPersistent* Object, const QString& Name)
{
    return Object ? GetClassProperty(&Object->ClassType(), Name) : nullptr;
}

// Does not read the class, so a class whose properties have not been registered yet gives null.
TOMProp* TPropEngine::GetClassProperty(TClass AClass, const QString& Name)
{
    TOMProps* global = GlobalProps();
    return global ? global->FindProp(AClass, Name) : nullptr;
}

// Gives the existing definition or makes one that is neither visible nor stored, then applies the
// wanted type. It returns null when there is no engine or no object.
TOMProp* TPropEngine::AddPropDefinition(TPersistent* Object, const QString& Name, TPropDataType DataType)
{
    TOMProps* global = GlobalProps();
    if (!global || !Object) return nullptr;
    const TClass cls = &Object->ClassType();
    std::lock_guard lock(PropEngineLock());
    TOMProp* d = global->FindProp(cls, Name);
    if (!d) {
        d = global->AddDefinition(cls, Name);
        d->Stored = false;
        d->Visible = false;
    }
    // Asking again for the type already declared changes nothing, so the two options are not
    // offered twice and a default changed in the meantime survives.
    if (DataType != dtUnknown && DataType != d->DeclaredType) {
        d->DeclaredType = d->DataType = DataType;
        if (DataType == dtBoolInt) {
            // The property keeps "1" or "0" while users see and choose True or False; the
            // substitutes translate both ways.
            d->DefaultValue = QStringLiteral("0");
            d->AddSubstitute(QStringLiteral("1"), QStringLiteral("True"));
            d->AddSubstitute(QStringLiteral("0"), QStringLiteral("False"));
            d->AddOption(QStringLiteral("True"));
            d->AddOption(QStringLiteral("False"));
        }
    }
    return d;
}

int TPropEngine::PropCount(TClass AClass)
{
    TOMProps* global = GlobalProps();
    return global ? global->PropCount(AClass) : 0;
}

void TPropEngine::EntryString(TClass AClass, TPersistent* Instance, QString& Text, const QString& Default)
{
    // Objects shown inside each other's entry strings may refer back; a repeated one shows as "...".
    thread_local QSet<const TPersistent*> rendering;
    Text.clear();
    TOMProps* global = GlobalProps();
    // The set is kept per thread, so two threads can describe the same object at once without one
    // of them getting "...".
    if (!global || rendering.contains(Instance)) {
        Text = global ? QStringLiteral("...") : Default;
        return;
    }
    rendering.insert(Instance);
    // Takes the instance out again on every way out, exceptions included. If it stayed in, this
    // thread would show the object as "..." from then on.
    struct Leave {
        const TPersistent* p;
        ~Leave() { rendering.remove(p); }
    } leave{Instance};
    const int n = global->PropCount(AClass);
    for (int i = 0; i < n; ++i) {
        const TOMProp* d = global->GetProp(AClass, i);
        // The lock is not held over the loop, so a definition may be gone since the count was
        // taken; GetProp then gives null.
        if (!d || !d->EntryField) continue;
        QString part;
        if (d->GetKind() == tkClass) {
            const Variant v = d->GetValue(Instance);
            auto* item = v.IsObject() ? dynamic_cast<TXOMObject*>(v.ToObject()) : nullptr;
            // This can lead back into this method for the inner object, which is where the set of
            // instances being shown ends a circle.
            part = item ? item->EntryString() : QStringLiteral("(none)");
        } else if (d->DataType == dtDate || d->DataType == dtDateTime || d->DataType == dtTime) {
            const double v = d->GetValue(Instance).ToDouble();
            part = d->DataType == dtDate ? DateToStr(v) : d->DataType == dtTime ? TimeToStr(v) : DateTimeToStr(v);
        } else if (d->DataType == dtDuration) {
            part = DurationToText({dpDays, dpHours, dpMinutes, dpSeconds}, true, false, d->GetValue(Instance).ToDouble());
        } else {
            part = d->GetDisplayText(Instance);
        }
        // Once the text has begun, an empty part still gets its separator: "A", an empty part and
        // "B" give "A; ; B".
        if (Text.isEmpty() && !part.isEmpty()) Text = part;
        else Text += QStringLiteral("; ") + part;
    }
    // The text is still empty here when the class has no entry fields.
    if (Text.isEmpty()) Text = Default;
}

// ---- DurationToText ----------------------------------------------------------------------------------

QString DurationToText(TDurationParts Parts, bool SkipZero, bool ShortWords, TDateTime Value)
{
    // Both word lists and the numbers below are indexed by TDurationPart, from dpYears to
    // dpMilliSeconds, so all three must keep the same order.
    static const char* const longWords[] = {"year(s)", "month(s)", "day(s)", "hour(s)", "min(s)", "sec(s)", "millisec(s)"};
    static const char* const shortWords[] = {"y", "m", "d", "h", "mi", "s", "ms"};
    int hours, minutes, seconds, msecs;
    DecodeTime(Value, hours, minutes, seconds, msecs);
    // Value counts days, with the time of day in its fraction: 1.5 is 1 day and 12 hours. The day
    // count is held in 16 bits, so it is exact from 0 to 65535.
    const int days = static_cast<uint16_t>(static_cast<int64_t>(std::trunc(Value)));
    // Years and months are always 0, since a bare number of days does not tell how long they are.
    // Their days are not lost but stay in the day count.
    const int numbers[] = {0, 0, days, hours, minutes, seconds, msecs};
    QString text;
    for (int u = dpYears; u <= dpMilliSeconds; ++u) {
        // Without SkipZero each requested part is written, zeros too. With it, 1.5 gives "1
        // day(s), 12 hour(s)" in long words.
        if (!Parts.Contains(static_cast<TDurationPart>(u)) || (SkipZero && numbers[u] == 0)) continue;
        if (!text.isEmpty()) text += QStringLiteral(", ");
        text += QString::number(numbers[u]) + QLatin1Char(' ') +
                QLatin1String(ShortWords ? shortWords[u] : longWords[u]);
    }
    if (SkipZero && text.isEmpty()) text = ShortWords ? QStringLiteral("-") : QStringLiteral("(none)");
    return text;
}

}  // namespace brs
