// The property metadata engine: one definition (TOMProp) for every published property of every object-model
// class built so far, plus definitions classes add themselves. Through its definitions the engine reads and
// writes any published property by name, renders values as text, validates them, applies defaults and
// builds the one-line entry string of an object. Look-ups by class and name are hashed.
#pragma once

#include "OM.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace brs {

// A stored value and the value shown for it.
class TSubstitute : public TOMObject {
    BRS_CLASS(TSubstitute, TOMObject)
public:
    explicit TSubstitute(TCollection* Collection) : TOMObject(Collection) {}
    void Assign(TPersistent* Source) override;  // copies Value and Substitute
    Variant Value = Variant::Null();
    Variant Substitute = Variant::Null();
};

class TSubstitutes : public TOMClass {
    BRS_CLASS(TSubstitutes, TOMClass)
public:
    explicit TSubstitutes(TPersistent* Owner = nullptr);
    TSubstitute* Items(int Index) const { return static_cast<TSubstitute*>(GetItem(Index)); }
    // The first item whose Value / Substitute has the same text (case-sensitive), or none.
    TSubstitute* FindByValue(const Variant& Value) const;
    TSubstitute* FindBySubstitute(const Variant& Value) const;
};

// The values editors offer: a string list whose Add ignores a text already present (any case) and answers
// -1 then, with one flag editors keep.
class TOptionList : public TStringList {
    BRS_CLASS(TOptionList, TStringList)
public:
    int Add(const QString& s) override;
    bool Flag = true;
};

// One property definition.
class TOMProp : public TOMObject {
    BRS_CLASS(TOMProp, TOMObject)
public:
    explicit TOMProp(TCollection* Collection);
    ~TOMProp() override;

    TClass PropClass() const { return FPropClass; }
    const QString& PropName() const { return FPropName; }
    // Sets the class and name together (the owning registry indexes definitions by them).
    void SetIdentity(TClass PropClass, const QString& PropName);
    // Moving a definition between registries moves its index entry with it.
    void SetCollection(TCollection* Value) override;

    TTypeKind Kind() const { return FKind; }
    virtual TTypeKind GetKind() const { return FKind >= tkInteger && FKind <= tkDynArray ? FKind : tkUnknown; }
    // Kind, and DeclaredType and DataType derived from it.
    virtual void SetKind(TTypeKind Value);
    bool ShowReadOnly() const { return FShowReadOnly; }
    virtual void SetShowReadOnly(bool Value) { FShowReadOnly = ReadOnly || Value; }
    virtual bool GetOptionsFlag() const { return FOptions->Flag; }
    virtual void SetOptionsFlag(bool Value) { FOptions->Flag = Value; }
    TSubstitutes* Substitutes() const { return FSubstitutes; }
    TOptionList* Options() const { return FOptions; }

    bool ReadOnly = false;
    QStringList EnumNames;  // enumerations ("True", "False" for Booleans); sets: the element names
    TPropDataType DeclaredType = dtUnknown;
    QString Caption;
    bool Stored = true;
    Variant DefaultValue = Variant::Null();
    double MaxLength = 0;
    double MinLength = 0;
    bool Visible = true;
    bool EntryField = false;
    TPropDataType DataType = dtUnknown;
    bool Required = false;
    Variant MinValue = Variant(0);
    Variant MaxValue = Variant(-1);  // limits apply only when MinValue < MaxValue

    // The definition of this name in the base registry (TXOMObject's own properties).
    virtual bool IsBaseProperty() const;
    virtual TOMProp* BaseDefinition();

    // The current value of the instance (enumerations and sets by name), passed through ToDisplay; Null
    // without an instance. EPropertyError when the instance does not publish PropName.
    Variant GetValue(TPersistent* Instance) const;
    // The value as text by DataType (dates as date texts, empty for 0; string lists as their text).
    QString GetValueText(TPersistent* Instance) const;
    QString GetDisplayText(TPersistent* Instance) const;
    // Writes a (shown) value: reverse-translated, normalised, and recorded as a change of a TXOMObject.
    void SetValue(TPersistent* Sender, TPersistent* Instance, const Variant& Value);
    // Writes Source's value into Instance (both of the definition's own class) as SetValue writes GetValue's
    // result, recorded as a change the same way, but straight from object to object where the shown form
    // changes nothing: plain kinds without substitutes. False, with nothing written, for a value that has to
    // go through the shown form (sets, objects, characters, variants, an enumeration value without a name).
    bool CopyValue(TPersistent* Sender, TPersistent* Source, TPersistent* Instance);
    virtual void GetMethodValue(TPersistent* Instance, TMethod& Value) const;
    virtual void SetMethodValue(TPersistent* Instance, const TMethod& Value);
    // Writes DefaultValue when there is one (for plain kinds only into an empty value).
    virtual void ApplyDefault(TPersistent* Instance);
    // The rules in order; each failing rule replaces the message.
    virtual bool CheckValue(TPersistent* Instance, QString& ErrorMessage);
    virtual bool Validate(TPersistent* Instance, QString& ErrorMessage);

    void AddSubstitute(const Variant& Value, const Variant& Substitute);
    int AddOption(const QString& Text) { return FOptions->Add(Text); }
    bool IsBoolean() const;
    Variant Translate(const Variant& Value) const { return Substituted(Value, false); }
    Variant ReverseTranslate(const Variant& Value) const { return Substituted(Value, true); }
    Variant ToDisplay(const Variant& Value) const;

    // Copies the definition (not EnumNames, DeclaredType or Stored).
    void Assign(TPersistent* Source) override;

private:
    Variant Substituted(const Variant& Value, bool Reverse) const;
    const TPropInfo& Info(const TPersistent& Instance) const;
    TClass FPropClass = nullptr;
    QString FPropName;
    // PropName's description in PropClass, looked up on first use (the same for every thread).
    mutable std::atomic<const TPropInfo*> FClassInfo{nullptr};
    TTypeKind FKind = tkUnknown;
    bool FShowReadOnly = false;
    TSubstitutes* FSubstitutes;
    TOptionList* FOptions;
};

// A registry of definitions with the list of classes it has read.
class TOMProps : public TOMClass {
    BRS_CLASS(TOMProps, TOMClass)
public:
    explicit TOMProps(const QString& Name = QStringLiteral("Properties"), TPersistent* Owner = nullptr);
    TOMProp* Items(int Index) const { return static_cast<TOMProp*>(GetItem(Index)); }
    // Definitions of that exact class: count, by index in registry order, by name (any case).
    int PropCount(TClass AClass) const;
    TOMProp* GetProp(TClass AClass, int Index) const;
    // All of them at once, in registry order (one look-up for a walk over every definition).
    std::vector<TOMProp*> ClassProps(TClass AClass) const;
    TOMProp* FindProp(TClass AClass, const QString& Name) const;
    // Registers the object's class: one definition per published property (only stored ones when asked),
    // copied from the global registry when that has it. False when the class was read before; else true
    // when the class publishes properties at all.
    bool ReadProperties(TPersistent* Object, bool StoredOnly);
    bool IsClassRead(TClass AClass) const;
    void MarkClassRead(TClass AClass);
    // What the registry holds now (definitions and read classes), and back to it: definitions added
    // since are freed and classes read since count as unread (tests that add definitions end with it).
    struct TState {
        QSet<const TOMProp*> Definitions;
        QSet<TClass> Read;
    };
    TState State() const;
    void RestoreState(const TState& State);
    // A new definition of (class, name) at the end.
    TOMProp* AddDefinition(TClass AClass, const QString& Name);
    // A copy of a definition, at the end or at the front.
    TOMProp* AddCopy(const TOMProp* Source, bool AtFront);
    void Clear() override;

protected:
    // Any addition, removal or move changes the order of the per-class lists. (The item is not looked at: it
    // may be under construction or destruction here; definitions keep their index entries themselves.)
    void Notify(TCollectionItem*, TCollectionNotification) override { FOrderValid = false; }
    void Changed() override { FOrderValid = false; }

private:
    friend class TOMProp;
    struct Key {
        TClass Class;
        TNameKey Name;
        bool operator==(const Key& o) const { return Class == o.Class && Name == o.Name; }
        friend size_t qHash(const Key& k, size_t seed) noexcept { return brs::qHash(k.Name, ::qHash(k.Class, seed)); }
    };
    void Index(TOMProp* Prop);
    void Unindex(TOMProp* Prop);
    const std::vector<TOMProp*>& ClassList(TClass AClass) const;
    QHash<Key, TOMProp*> FIndex;
    QSet<TClass> FRead;
    mutable QHash<TClass, std::vector<TOMProp*>> FByClass;  // registry order, rebuilt after reordering
    mutable bool FOrderValid = true;
};

// The engine: registration, look-ups and entry strings over the global registry.
class TPropEngine {
public:
    virtual ~TPropEngine() = default;
    // Registers the object's class; then, unless DataTypes is exactly [dtAny], copies into Props (made when
    // none) every definition of that exact class whose DeclaredType is in DataTypes, in registry order.
    virtual void ReadProperties(TPersistent* Object, TOMProps*& Props, bool StoredOnly, TPropDataTypes DataTypes);
    virtual TOMProp* GetProperty(TPersistent* Object, const QString& Name);
    // The definition of (the object's class, name), added hidden and unstored when missing, with its data
    // type changed when one is given (dtBoolInt adds the "1"/"0" substitutes and options).
    virtual TOMProp* AddPropDefinition(TPersistent* Object, const QString& Name, TPropDataType DataType);
    virtual TOMProp* GetClassProperty(TClass AClass, const QString& Name);
    virtual int PropCount(TClass AClass);
    // The entry fields of AClass's definitions joined with "; ", or Default when that gives nothing.
    void EntryString(TClass AClass, TPersistent* Instance, QString& Text, const QString& Default);
};

// The engine lock, the global registry ("Properties collection"), the base registry of TXOMObject's own
// properties ("OMProps") and the engine; made on first use, none after shut-down.
std::recursive_mutex& PropEngineLock();
TOMProps* GlobalProps();
TOMProps* BaseProps();
TPropEngine* PropEngine();

// The global registry's state on construction, restored on destruction (a test's scope).
class TPropRegistryScope {
public:
    TPropRegistryScope() : FState(GlobalProps()->State()) {}
    ~TPropRegistryScope() { GlobalProps()->RestoreState(FState); }
    TPropRegistryScope(const TPropRegistryScope&) = delete;
    TPropRegistryScope& operator=(const TPropRegistryScope&) = delete;

private:
    TOMProps::TState FState;
};

// The data type a value kind stands for.
TPropDataType DataTypeOfKind(TTypeKind Kind);
// The numeric kinds (integer, float, 64-bit integer) and the text kinds (characters and strings).
inline bool IsNumericKind(TTypeKind k) { return k == tkInteger || k == tkFloat || k == tkInt64; }
inline bool IsTextKind(TTypeKind k)
{
    return k == tkChar || k == tkString || k == tkWChar || k == tkLString || k == tkWString;
}

BRS_ENUM(TDurationPart, dpYears, dpMonths, dpDays, dpHours, dpMinutes, dpSeconds, dpMilliSeconds)
using TDurationParts = TSet<TDurationPart>;
// A date-time used as a length of time, as "1 day(s), 12 hour(s)" (long words) or "1 d, 12 h" (short).
QString DurationToText(TDurationParts Parts, bool SkipZero, bool ShortWords, TDateTime Value);

}  // namespace brs
