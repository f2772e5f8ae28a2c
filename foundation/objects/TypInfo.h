// Property tables: the published properties of every persistent class, declared once per class and read
// by the property engine, the component-stream reader and writer, the text forms, the editors and the
// script bindings. Also the type descriptions of enumerations, sets, integers with identifier maps
// (colours, cursors, character sets), events (object + method) and the TPersistent root class.
//
// Declaring a class:
//
//   // header
//   BRS_ENUM(TFitMode, fmNone, fmStretch, fmFit)           // enumeration with its names
//   class TResizeSettings : public TPersistent {
//       BRS_CLASS(TResizeSettings, TPersistent)
//   public:
//       int FWidth = 640;  TFitMode FMode = fmFit;  QString FName;
//       bool GetKeep() const;  void SetKeep(bool);
//   };
//   // .cpp
//   BRS_PUBLISHED(TResizeSettings,
//       prop("Width", &Self::FWidth).Default(640),
//       prop("Mode", &Self::FMode).Default(fmFit),
//       prop("Name", &Self::FName),
//       prop("Keep", &Self::GetKeep, &Self::SetKeep).Stored(false))
//
// A property is a field, a getter (const or not) with or without a setter, or a field read with a setter.
// Without write access the property is read-only. Properties are listed base class first, in
// declaration order; a subclass that declares a name again replaces the base entry in its place.
#pragma once

#include "foundation/base/Variant.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <array>
#include <atomic>
#include <concepts>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace brs {

class TPersistent;
class TClassInfo;
class TFiler;
class TCollection;
class TComponent;
using TClass = const TClassInfo*;

// The run-time kinds of published properties, numbered as the stored data and the engine expect.
enum TTypeKind : uint8_t {
    tkUnknown = 0, tkInteger = 1, tkChar = 2, tkEnumeration = 3, tkFloat = 4, tkString = 5, tkSet = 6,
    tkClass = 7, tkMethod = 8, tkWChar = 9, tkLString = 10, tkWString = 11, tkVariant = 12, tkArray = 13,
    tkRecord = 14, tkInterface = 15, tkInt64 = 16, tkDynArray = 17
};
enum TFloatType : uint8_t { ftSingle, ftDouble, ftExtended, ftComp, ftCurr };
enum TOrdType : uint8_t { otSByte, otUByte, otSWord, otUWord, otSLong, otULong };

struct TIdentMapEntry {
    int Value;
    const char* Name;
};

// The description of a property's type.
struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    QString Name;                         // "Integer", "Boolean", "TColor", "TObjectState", "string" ...
    TOrdType OrdType = otSLong;
    int64_t MinValue = std::numeric_limits<int32_t>::min();
    int64_t MaxValue = std::numeric_limits<int32_t>::max();
    QStringList EnumNames;                // enumeration: names in ordinal order
    const TTypeInfo* CompType = nullptr;  // set: the element enumeration
    TFloatType FloatType = ftDouble;
    std::vector<TIdentMapEntry> IdentMap; // integer types whose values have names (clWhite ...)
    std::function<const TClassInfo*()> ClassType;  // class kind: the declared class

    bool IsBoolean() const { return Kind == tkEnumeration && Name == QLatin1String("Boolean"); }
    // Enumeration value by name (case-insensitive); -1 when unknown.
    int GetEnumValue(const QString& name) const;
    // Name of an enumeration value; empty when out of range.
    QString GetEnumName(int64_t value) const;
    bool IdentToInt(const QString& ident, int& value) const;   // case-insensitive
    bool IntToIdent(int value, QString& ident) const;
};

// Type descriptions of the built-in types. Enumerations declared with BRS_ENUM and TSet<> have their own.
const TTypeInfo& TypeInfoBoolean();
const TTypeInfo& TypeInfoShortInt();
const TTypeInfo& TypeInfoByte();
const TTypeInfo& TypeInfoSmallInt();
const TTypeInfo& TypeInfoWord();
const TTypeInfo& TypeInfoInteger();
const TTypeInfo& TypeInfoCardinal();
const TTypeInfo& TypeInfoInt64();
const TTypeInfo& TypeInfoSingle();
const TTypeInfo& TypeInfoDouble();
const TTypeInfo& TypeInfoExtended();
const TTypeInfo& TypeInfoCurrency();
const TTypeInfo& TypeInfoTDateTime();
const TTypeInfo& TypeInfoTDate();
const TTypeInfo& TypeInfoTTime();
const TTypeInfo& TypeInfoString();
const TTypeInfo& TypeInfoChar();
const TTypeInfo& TypeInfoVariant();
const TTypeInfo& TypeInfoMethod();

TTypeInfo MakeEnumTypeInfo(const char* name, const char* commaNames);
TTypeInfo MakeSetTypeInfo(const TTypeInfo& element);
TTypeInfo MakeIntegerTypeInfo(const char* name, std::vector<TIdentMapEntry> identMap);

// Declares an enumeration stored as one byte, with its names for streams, texts and editors.
// Values run from 0 in the listed order.
#define BRS_ENUM(Name, ...)                                                                   \
    enum Name : uint8_t { __VA_ARGS__ };                                                      \
    inline const ::brs::TTypeInfo& BrsTypeInfo(Name*)                                         \
    {                                                                                         \
        static const ::brs::TTypeInfo info = ::brs::MakeEnumTypeInfo(#Name, #__VA_ARGS__);    \
        return info;                                                                          \
    }

// A Delphi set over an enumeration declared with BRS_ENUM (at most 64 elements).
template <class E>
class TSet {
public:
    TSet() = default;
    TSet(std::initializer_list<E> elems) { for (E e : elems) Include(e); }
    static TSet FromBits(uint64_t bits) { TSet s; s.FBits = bits; return s; }
    uint64_t Bits() const { return FBits; }
    bool Contains(E e) const { return (FBits >> static_cast<unsigned>(e)) & 1U; }
    TSet& Include(E e) { FBits |= uint64_t(1) << static_cast<unsigned>(e); return *this; }
    TSet& Exclude(E e) { FBits &= ~(uint64_t(1) << static_cast<unsigned>(e)); return *this; }
    bool IsEmpty() const { return FBits == 0; }
    TSet operator+(TSet o) const { return FromBits(FBits | o.FBits); }
    TSet operator-(TSet o) const { return FromBits(FBits & ~o.FBits); }
    TSet operator*(TSet o) const { return FromBits(FBits & o.FBits); }
    bool operator==(const TSet& o) const = default;
    bool operator<=(TSet o) const { return (FBits & ~o.FBits) == 0; }  // subset

private:
    uint64_t FBits = 0;
};

template <class E>
const TTypeInfo& BrsTypeInfo(TSet<E>*)
{
    static const TTypeInfo info = MakeSetTypeInfo(BrsTypeInfo(static_cast<E*>(nullptr)));
    return info;
}

// Integer types with identifier maps (written by name in component streams when the value has one).
enum TColor : int32_t {
    clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clOlive = 0x008080, clNavy = 0x800000,
    clPurple = 0x800080, clTeal = 0x808000, clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF,
    clLime = 0x00FF00, clYellow = 0x00FFFF, clBlue = 0xFF0000, clFuchsia = 0xFF00FF, clAqua = 0xFFFF00,
    clLtGray = 0xC0C0C0, clDkGray = 0x808080, clWhite = 0xFFFFFF, clMoneyGreen = 0xC0DCC0,
    clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0,
    clNone = 0x1FFFFFFF, clDefault = 0x20000000,
    clScrollBar = int32_t(0xFF000000), clBackground = int32_t(0xFF000001), clActiveCaption = int32_t(0xFF000002),
    clInactiveCaption = int32_t(0xFF000003), clMenu = int32_t(0xFF000004), clWindow = int32_t(0xFF000005),
    clWindowFrame = int32_t(0xFF000006), clMenuText = int32_t(0xFF000007), clWindowText = int32_t(0xFF000008),
    clCaptionText = int32_t(0xFF000009), clActiveBorder = int32_t(0xFF00000A), clInactiveBorder = int32_t(0xFF00000B),
    clAppWorkSpace = int32_t(0xFF00000C), clHighlight = int32_t(0xFF00000D), clHighlightText = int32_t(0xFF00000E),
    clBtnFace = int32_t(0xFF00000F), clBtnShadow = int32_t(0xFF000010), clGrayText = int32_t(0xFF000011),
    clBtnText = int32_t(0xFF000012), clInactiveCaptionText = int32_t(0xFF000013), clBtnHighlight = int32_t(0xFF000014),
    cl3DDkShadow = int32_t(0xFF000015), cl3DLight = int32_t(0xFF000016), clInfoText = int32_t(0xFF000017),
    clInfoBk = int32_t(0xFF000018), clHotLight = int32_t(0xFF00001A), clGradientActiveCaption = int32_t(0xFF00001B),
    clGradientInactiveCaption = int32_t(0xFF00001C), clMenuHighlight = int32_t(0xFF00001D), clMenuBar = int32_t(0xFF00001E),
};
enum TCursor : int16_t {
    crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSize = -22, crSizeNESW = -6,
    crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12,
    crNoDrop = -13, crHSplit = -14, crVSplit = -15, crMultiDrag = -16, crSQLWait = -17, crNo = -18,
    crAppStart = -19, crHelp = -20, crHandPoint = -21, crSizeAll = -22,
};
enum TFontCharset : uint8_t {
    ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, MAC_CHARSET = 77, SHIFTJIS_CHARSET = 128,
    HANGEUL_CHARSET = 129, JOHAB_CHARSET = 130, GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136,
    GREEK_CHARSET = 161, TURKISH_CHARSET = 162, VIETNAMESE_CHARSET = 163, HEBREW_CHARSET = 177,
    ARABIC_CHARSET = 178, BALTIC_CHARSET = 186, RUSSIAN_CHARSET = 204, THAI_CHARSET = 222,
    EASTEUROPE_CHARSET = 238, OEM_CHARSET = 255,
};
const TTypeInfo& BrsTypeInfo(TColor*);
const TTypeInfo& BrsTypeInfo(TCursor*);
const TTypeInfo& BrsTypeInfo(TFontCharset*);

// A base that lets the events made from an object's methods tell when the object is gone: such an event
// is never called once the object has been destroyed. (QObjects need no such base, and a class may offer
// a LifetimeToken() of its own.)
class TLifetime {
public:
    TLifetime() = default;
    TLifetime(const TLifetime&) {}  // a copy is an object of its own, with its own lifetime
    TLifetime& operator=(const TLifetime&) { return *this; }
    std::weak_ptr<const void> LifetimeToken() const { return FToken; }

protected:
    ~TLifetime() = default;

private:
    std::shared_ptr<const char> FToken = std::make_shared<const char>(0);
};

// An event: an object and one of its methods, or a free function with an identity. Two events are the
// same when both the object and the method are the same. TMethod is the type-erased form kept in
// property tables; TEvent<Sig> is the typed form classes declare.
struct TMethod {
    const void* Data = nullptr;                 // the object
    std::array<unsigned char, 16> Code{};       // identity of the method
    std::shared_ptr<const void> Invoker;        // std::function<Sig> behind it
    const std::type_info* Signature = nullptr;  // of that std::function
    std::function<bool()> Alive;                // whether the object still exists, when it can tell
    bool Assigned() const { return Invoker != nullptr; }
    // The object is known to be gone: the event is not called any more.
    bool Expired() const { return Alive && !Alive(); }
    bool operator==(const TMethod& o) const { return Data == o.Data && Code == o.Code; }
};

// What tells whether an event's object still exists: a QObject, or an object with a LifetimeToken().
template <class C>
std::function<bool()> LifetimeGuard(C* object)
{
    if constexpr (std::is_base_of_v<QObject, C>)
        return [p = QPointer<const QObject>(object)] { return !p.isNull(); };
    else if constexpr (requires { { object->LifetimeToken() } -> std::convertible_to<std::weak_ptr<const void>>; })
        return [w = std::weak_ptr<const void>(object->LifetimeToken())] { return !w.expired(); };
    else
        return {};
}

template <class Sig>
class TEvent;

template <class R, class... A>
class TEvent<R(A...)> {
public:
    using Function = std::function<R(A...)>;
    TEvent() = default;
    TEvent(std::nullptr_t) {}
    template <class C>
    TEvent(C* object, R (C::*method)(A...))
    {
        static_assert(sizeof(method) <= 16, "member function pointer larger than expected");
        FMethod.Data = object;
        std::memcpy(FMethod.Code.data(), &method, sizeof(method));
        SetFunction([object, method](A... args) -> R { return (object->*method)(std::forward<A>(args)...); });
        FMethod.Alive = LifetimeGuard(object);
    }
    // A callable with an explicit identity (object, tag): equal identities make equal events.
    static TEvent FromFunction(Function f, const void* object, uintptr_t tag = 0)
    {
        TEvent e;
        e.FMethod.Data = object;
        std::memcpy(e.FMethod.Code.data(), &tag, sizeof(tag));
        e.SetFunction(std::move(f));
        return e;
    }
    static TEvent FromMethod(const TMethod& m)
    {
        TEvent e;
        if (m.Assigned() && m.Signature && *m.Signature == typeid(Function))
            e.FMethod = m;
        return e;
    }
    const TMethod& Method() const { return FMethod; }
    bool Assigned() const { return FMethod.Assigned(); }
    explicit operator bool() const { return Assigned(); }
    bool operator==(const TEvent& o) const { return FMethod == o.FMethod; }
    // Calls the method; an event whose object is gone calls nothing (and answers R's empty value). The
    // callable is held for the call, so a handler that reassigns or clears its own event (a script routine
    // setting OnX := nil) finishes on a live callable.
    R operator()(A... args) const
    {
        if (FMethod.Expired()) return R();
        const std::shared_ptr<const void> held = FMethod.Invoker;
        return (*static_cast<const Function*>(held.get()))(std::forward<A>(args)...);
    }

private:
    void SetFunction(Function f)
    {
        FMethod.Invoker = std::make_shared<const Function>(std::move(f));
        FMethod.Signature = &typeid(Function);
    }
    TMethod FMethod;
};

// The plain event of components: only the sender.
using TNotifyEvent = TEvent<void(TPersistent* Sender)>;

template <class T> struct IsEvent : std::false_type {};
template <class S> struct IsEvent<TEvent<S>> : std::true_type {};
template <class T> struct IsSet : std::false_type {};
template <class E> struct IsSet<TSet<E>> : std::true_type {};

// One published property: name, type, access, stored flag and declared default.
class TPropInfo {
public:
    static constexpr int64_t NoDefault = std::numeric_limits<int64_t>::min();

    QString Name;
    const TTypeInfo* PropType = nullptr;
    int64_t DefaultValue = NoDefault;   // ordinal kinds only ("default" of the declaration)

    std::function<int64_t(const TPersistent&)> GetOrd;          // integer, char, enumeration, set, int64
    std::function<void(TPersistent&, int64_t)> SetOrd;
    std::function<double(const TPersistent&)> GetFloat;
    std::function<void(TPersistent&, double)> SetFloat;
    std::function<QString(const TPersistent&)> GetStr;
    std::function<void(TPersistent&, const QString&)> SetStr;
    std::function<TPersistent*(const TPersistent&)> GetObj;
    std::function<void(TPersistent&, TPersistent*)> SetObj;
    std::function<TMethod(const TPersistent&)> GetMethod;
    std::function<void(TPersistent&, const TMethod&)> SetMethod;
    std::function<Variant(const TPersistent&)> GetVar;
    std::function<void(TPersistent&, const Variant&)> SetVar;

    TTypeKind Kind() const { return PropType ? PropType->Kind : tkUnknown; }
    bool HasRead() const { return GetOrd || GetFloat || GetStr || GetObj || GetMethod || GetVar; }
    bool HasWrite() const { return SetOrd || SetFloat || SetStr || SetObj || SetMethod || SetVar; }
    bool HasDefault() const { return DefaultValue != NoDefault; }
    // The stored flag, evaluated on an instance (constant or per object).
    bool IsStored(const TPersistent& instance) const { return FStoredFn ? FStoredFn(instance) : FStored; }
    bool IsStoredConstant() const { return !FStoredFn; }
    // The class whose objects an object-kind property holds.
    TClass ObjectClass() const { return PropType && PropType->ClassType ? PropType->ClassType() : nullptr; }

    // Declaration modifiers.
    TPropInfo& Default(int64_t value) { DefaultValue = value; return *this; }
    TPropInfo& Stored(bool stored) { FStored = stored; FStoredFn = nullptr; return *this; }
    template <class C>
    TPropInfo& Stored(bool (C::*fn)() const)
    {
        FStoredFn = [fn](const TPersistent& p) { return (static_cast<const C&>(p).*fn)(); };
        return *this;
    }
    // Overrides the deduced type (a double that is a TDateTime, an int that is a TColor ...).
    TPropInfo& Type(const TTypeInfo& type) { PropType = &type; return *this; }
    TPropInfo& ReadOnly();  // drops write access

private:
    bool FStored = true;
    std::function<bool(const TPersistent&)> FStoredFn;
};

// Whether two names are the same without regard to case. ASCII names (nearly all) are compared here; the
// Unicode tables are asked only from the first non-ASCII character on. Simple case folding keeps every
// character within its plane, so names of different lengths are never the same.
inline bool SameName(QStringView a, QStringView b) noexcept
{
    const qsizetype n = a.size();
    if (n != b.size()) return false;
    const char16_t* x = a.utf16();
    const char16_t* y = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        char16_t u = x[i];
        char16_t v = y[i];
        if (u == v) continue;
        if ((u | v) >= 0x80) return a.mid(i).compare(b.mid(i), Qt::CaseInsensitive) == 0;
        if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
        if (v >= u'A' && v <= u'Z') v = char16_t(v + 32);
        if (u != v) return false;
    }
    return true;
}
// A hash of the name that agrees with SameName.
size_t NameHash(QStringView name, size_t seed = 0) noexcept;

// A name compared and hashed without regard to case (property names, class names), without allocating.
struct TNameKey {
    QString Name;
    bool operator==(const TNameKey& o) const { return SameName(Name, o.Name); }
};
inline size_t qHash(const TNameKey& key, size_t seed = 0) noexcept { return NameHash(key.Name, seed); }

// The description of a class: name, parent, published properties and a factory.
class TClassInfo {
public:
    using Factory = TPersistent* (*)(void* ownerOrCollection);
    TClassInfo(const char* name, const TClassInfo* parent, std::function<std::vector<TPropInfo>()> ownProps,
               Factory factory);
    TClassInfo(const TClassInfo&) = delete;

    const QString& ClassName() const { return FName; }
    const TClassInfo* ClassParent() const { return FParent; }
    bool InheritsFrom(const TClassInfo* other) const;
    // All published properties, base class first.
    const std::vector<const TPropInfo*>& Properties() const;
    // Case-insensitive lookup (hashed); null when the class does not publish the name.
    const TPropInfo* FindProperty(QStringView name) const;
    const TPropInfo* FindProperty(const QString& name) const { return FindProperty(QStringView(name)); }
    // A new instance (items get the collection, components the owner); null for classes that cannot
    // be created this way. The caller runs AfterConstruction through NewObject.
    bool CanCreate() const { return FFactory != nullptr; }
    TPersistent* CreateInstance(void* ownerOrCollection) const;

private:
    void Build() const;
    QString FName;
    const TClassInfo* FParent;
    std::function<std::vector<TPropInfo>()> FOwnProps;
    Factory FFactory;
    mutable std::once_flag FBuilt;
    mutable std::vector<TPropInfo> FOwn;
    mutable std::vector<const TPropInfo*> FAll;
    // Every property by the hash of its name, in hash order: a look-up takes a view of the name.
    mutable std::vector<std::pair<size_t, const TPropInfo*>> FByHash;
};

// Classes by name, for classes whose StaticClass() has been reached (RegisterClasses forces it).
TClass FindClassInfo(const QString& name);
void RegisterClassInfo(TClass info);

#define BRS_CLASS(Name, Parent)                                                  \
public:                                                                          \
    using inherited = Parent;                                                    \
    static const ::brs::TClassInfo& StaticClass();                               \
    const ::brs::TClassInfo& ClassType() const override { return StaticClass(); } \
                                                                                 \
private:

// Names an object without holding its address: the index of the object's lifetime anchor and the
// anchor's generation when the handle was made. The object's destructor retires its anchor (the
// generation moves on), so a handle of a destroyed object resolves to null, also when another object
// has since been made in the same storage. Index 0 is the null handle; generations use 31 bits, so
// the top bit of Bits() is always clear.
struct TObjectHandle {
    uint32_t Index = 0;
    uint32_t Generation = 0;

    bool IsNull() const { return Index == 0; }
    uint64_t Bits() const { return Index | (uint64_t(Generation) << 32); }
    static TObjectHandle FromBits(uint64_t bits)
    {
        return {static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32)};
    }
    bool operator==(const TObjectHandle&) const = default;
};

// The handle of an object (its anchor is made on first use; any thread); the null handle for null.
TObjectHandle HandleOf(const TPersistent* obj);
// The object a handle names; null for the null handle and for an object that was destroyed.
TPersistent* ResolveHandle(TObjectHandle handle);
// Anchors in use (objects that have been given a handle and still live); for tests of the table.
size_t LiveAnchorCount();

// The root of every class with published properties.
class TPersistent {
public:
    TPersistent() = default;
    TPersistent(const TPersistent&) = delete;
    TPersistent& operator=(const TPersistent&) = delete;
    virtual ~TPersistent();   // retires the object's lifetime anchor, when it has one

    static const TClassInfo& StaticClass();
    virtual const TClassInfo& ClassType() const { return StaticClass(); }
    QString ClassName() const;
    bool InheritsFrom(const TClassInfo& c) const { return ClassType().InheritsFrom(&c); }

    // Copies the state of Source; the default asks Source's AssignTo and fails with
    // "Cannot assign a <class> to a <class>" when no side knows the other.
    virtual void Assign(TPersistent* Source);
    // Properties the class streams itself (string lists' "Strings", binary payloads).
    virtual void DefineProperties(TFiler& Filer) {}
    // Runs after the most-derived constructor when the object is made through NewObject / a factory.
    virtual void AfterConstruction() {}
    // Runs before destruction when the object is freed through Free; may raise to refuse the free.
    virtual void BeforeDestruction() {}

protected:
    virtual void AssignTo(TPersistent* Dest);

private:
    friend TObjectHandle HandleOf(const TPersistent* obj);
    mutable std::atomic<uint32_t> FAnchor{0};   // index of the lifetime anchor; 0 until a handle is asked for
};

// Runs the AfterConstruction of a newly made object and returns it; when that raises, the object is deleted.
template <class T>
T* Constructed(T* obj)
{
    try {
        obj->AfterConstruction();
    } catch (...) {
        delete obj;
        throw;
    }
    return obj;
}

// Makes an object and runs its AfterConstruction.
template <class T, class... A>
T* NewObject(A&&... args)
{
    return Constructed(new T(std::forward<A>(args)...));
}

// Frees an object: BeforeDestruction (which may raise and so keep the object), then the destructor.
void Free(TPersistent* obj);
template <class T>
void FreeAndNil(T*& obj)
{
    T* p = obj;
    Free(p);
    obj = nullptr;
}

// Owns an object and frees it through Free (so BeforeDestruction runs) when it goes.
struct TFreeDeleter {
    void operator()(TPersistent* obj) const { Free(obj); }
};
template <class T>
using TOwnedPtr = std::unique_ptr<T, TFreeDeleter>;

// ---- Generic access by property, as Delphi's TypInfo unit gives it -------------------------------
const TPropInfo* GetPropInfo(const TPersistent& obj, const QString& name);   // null when unknown
const TPropInfo& GetPropInfoOrRaise(const TPersistent& obj, const QString& name);  // EPropertyError
bool IsPublishedProp(const TPersistent& obj, const QString& name);

int64_t GetOrdProp(const TPersistent& obj, const TPropInfo& prop);
void SetOrdProp(TPersistent& obj, const TPropInfo& prop, int64_t value);
double GetFloatProp(const TPersistent& obj, const TPropInfo& prop);
void SetFloatProp(TPersistent& obj, const TPropInfo& prop, double value);
QString GetStrProp(const TPersistent& obj, const TPropInfo& prop);
void SetStrProp(TPersistent& obj, const TPropInfo& prop, const QString& value);
TPersistent* GetObjectProp(const TPersistent& obj, const TPropInfo& prop);
void SetObjectProp(TPersistent& obj, const TPropInfo& prop, TPersistent* value);
TMethod GetMethodProp(const TPersistent& obj, const TPropInfo& prop);
void SetMethodProp(TPersistent& obj, const TPropInfo& prop, const TMethod& value);
Variant GetVariantProp(const TPersistent& obj, const TPropInfo& prop);
void SetVariantProp(TPersistent& obj, const TPropInfo& prop, const Variant& value);

// Sets as text: element names joined by ",", optionally in brackets ("[a,b]"); parsing accepts both.
QString SetToString(const TTypeInfo& setType, uint64_t bits, bool brackets = false);
uint64_t StringToSet(const TTypeInfo& setType, const QString& text);  // EPropertyError on unknown names

// The value as a variant: enumerations by name (Booleans as Boolean), sets as "a,b", objects as
// references, floats as doubles (TDateTime-typed as dates). Raises EPropertyError for unknown names.
Variant GetPropValue(const TPersistent& obj, const TPropInfo& prop);
Variant GetPropValue(const TPersistent& obj, const QString& name);
// Writes a variant: enumerations from a name or a number, sets from "a,b" or "[a,b]", texts and numbers
// converted as Delphi converts variants. Raises EPropertyError for unknown names or read-only properties.
void SetPropValue(TPersistent& obj, const TPropInfo& prop, const Variant& value);
void SetPropValue(TPersistent& obj, const QString& name, const Variant& value);

// ---- Declaring properties ----------------------------------------------------------------------
namespace detail {

template <class T>
const TTypeInfo& DeduceTypeInfo()
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    if constexpr (std::is_same_v<U, bool>) return TypeInfoBoolean();
    else if constexpr (std::is_enum_v<U> || IsSet<U>::value) return BrsTypeInfo(static_cast<U*>(nullptr));
    else if constexpr (std::is_same_v<U, int8_t>) return TypeInfoShortInt();
    else if constexpr (std::is_same_v<U, uint8_t>) return TypeInfoByte();
    else if constexpr (std::is_same_v<U, int16_t>) return TypeInfoSmallInt();
    else if constexpr (std::is_same_v<U, uint16_t>) return TypeInfoWord();
    else if constexpr (std::is_same_v<U, int32_t>) return TypeInfoInteger();
    else if constexpr (std::is_same_v<U, uint32_t>) return TypeInfoCardinal();
    else if constexpr (std::is_integral_v<U> && sizeof(U) == 8) return TypeInfoInt64();
    else if constexpr (std::is_same_v<U, float>) return TypeInfoSingle();
    else if constexpr (std::is_same_v<U, double>) return TypeInfoDouble();
    else if constexpr (std::is_same_v<U, long double>) return TypeInfoExtended();
    else if constexpr (std::is_same_v<U, QString>) return TypeInfoString();
    else if constexpr (std::is_same_v<U, QChar>) return TypeInfoChar();
    else if constexpr (std::is_same_v<U, Variant>) return TypeInfoVariant();
    else if constexpr (IsEvent<U>::value) return TypeInfoMethod();
    else if constexpr (std::is_pointer_v<U>) {
        using O = std::remove_cv_t<std::remove_pointer_t<U>>;
        static_assert(std::is_base_of_v<TPersistent, O>, "object properties hold TPersistent descendants");
        static const TTypeInfo info = [] {
            TTypeInfo ti;
            ti.Kind = tkClass;
            ti.ClassType = [] { return &O::StaticClass(); };
            return ti;
        }();
        return info;
    } else {
        static_assert(sizeof(U) == 0, "type cannot be a published property");
    }
}

// Fills the access functions of `info` from a typed getter and setter (either may be empty).
template <class T>
void BindAccess(TPropInfo& info, std::function<T(const TPersistent&)> get, std::function<void(TPersistent&, T)> set)
{
    using U = std::remove_cv_t<std::remove_reference_t<T>>;
    info.PropType = &DeduceTypeInfo<U>();
    if constexpr (std::is_same_v<U, bool> || std::is_enum_v<U> || std::is_integral_v<U>) {
        if (get) info.GetOrd = [get](const TPersistent& p) { return static_cast<int64_t>(get(p)); };
        if (set) info.SetOrd = [set](TPersistent& p, int64_t v) { set(p, static_cast<U>(v)); };
    } else if constexpr (IsSet<U>::value) {
        if (get) info.GetOrd = [get](const TPersistent& p) { return static_cast<int64_t>(get(p).Bits()); };
        if (set) info.SetOrd = [set](TPersistent& p, int64_t v) { set(p, U::FromBits(static_cast<uint64_t>(v))); };
    } else if constexpr (std::is_floating_point_v<U>) {
        if (get) info.GetFloat = [get](const TPersistent& p) { return static_cast<double>(get(p)); };
        if (set) info.SetFloat = [set](TPersistent& p, double v) { set(p, static_cast<U>(v)); };
    } else if constexpr (std::is_same_v<U, QString>) {
        if (get) info.GetStr = get;
        if (set) info.SetStr = [set](TPersistent& p, const QString& v) { set(p, v); };
    } else if constexpr (std::is_same_v<U, QChar>) {
        if (get) info.GetOrd = [get](const TPersistent& p) { return static_cast<int64_t>(get(p).unicode()); };
        if (set) info.SetOrd = [set](TPersistent& p, int64_t v) { set(p, QChar(static_cast<char16_t>(v))); };
    } else if constexpr (std::is_same_v<U, Variant>) {
        if (get) info.GetVar = get;
        if (set) info.SetVar = [set](TPersistent& p, const Variant& v) { set(p, v); };
    } else if constexpr (IsEvent<U>::value) {
        if (get) info.GetMethod = [get](const TPersistent& p) { return get(p).Method(); };
        if (set) info.SetMethod = [set](TPersistent& p, const TMethod& m) { set(p, U::FromMethod(m)); };
    } else if constexpr (std::is_pointer_v<U>) {
        using O = std::remove_cv_t<std::remove_pointer_t<U>>;
        if (get) info.GetObj = [get](const TPersistent& p) -> TPersistent* { return const_cast<O*>(get(p)); };
        if (set)
            info.SetObj = [set](TPersistent& p, TPersistent* v) {
                O* o = v ? dynamic_cast<O*>(v) : nullptr;
                if (v && !o)
                    throw EPropertyError(QStringLiteral("Invalid property value"));
                set(p, o);
            };
    }
}

template <class F> struct MemberValue;
template <class C, class T> struct MemberValue<T C::*> { using Class = C; using Type = T; };

template <class G> struct GetterTraits;
template <class C, class T> struct GetterTraits<T (C::*)() const> { using Class = C; using Type = T; };
template <class C, class T> struct GetterTraits<T (C::*)()> { using Class = C; using Type = T; };

template <class S> struct SetterTraits;
template <class C, class T> struct SetterTraits<void (C::*)(T)> { using Class = C; using Type = T; };

template <class C, class G>
auto MakeGetter(G getter)
{
    using T = std::remove_cv_t<std::remove_reference_t<typename GetterTraits<G>::Type>>;
    return std::function<T(const TPersistent&)>([getter](const TPersistent& p) -> T {
        return (const_cast<C&>(static_cast<const C&>(p)).*getter)();
    });
}

template <class C, class T, class S>
auto MakeSetter(S setter)
{
    return std::function<void(TPersistent&, T)>([setter](TPersistent& p, T v) { (static_cast<C&>(p).*setter)(v); });
}

}  // namespace detail

// A field, read and written directly.
template <class C, class T>
    requires(!std::is_function_v<T>)
TPropInfo prop(const char* name, T C::*field)
{
    TPropInfo info;
    info.Name = QString::fromLatin1(name);
    detail::BindAccess<T>(info, [field](const TPersistent& p) -> T { return static_cast<const C&>(p).*field; },
                          [field](TPersistent& p, T v) { static_cast<C&>(p).*field = v; });
    return info;
}

// A field read directly and written through a setter.
template <class C, class T, class S>
    requires(!std::is_function_v<T> && std::is_member_function_pointer_v<S>)
TPropInfo prop(const char* name, T C::*field, S setter)
{
    TPropInfo info;
    info.Name = QString::fromLatin1(name);
    detail::BindAccess<T>(info, [field](const TPersistent& p) -> T { return static_cast<const C&>(p).*field; },
                          detail::MakeSetter<typename detail::SetterTraits<S>::Class, T>(setter));
    return info;
}

// A getter, read-only.
template <class G>
    requires std::is_member_function_pointer_v<G>
TPropInfo prop(const char* name, G getter)
{
    using C = typename detail::GetterTraits<G>::Class;
    using T = std::remove_cv_t<std::remove_reference_t<typename detail::GetterTraits<G>::Type>>;
    TPropInfo info;
    info.Name = QString::fromLatin1(name);
    detail::BindAccess<T>(info, detail::MakeGetter<C>(getter), nullptr);
    return info;
}

// A getter with a setter.
template <class G, class S>
    requires(std::is_member_function_pointer_v<G> && std::is_member_function_pointer_v<S>)
TPropInfo prop(const char* name, G getter, S setter)
{
    using C = typename detail::GetterTraits<G>::Class;
    using T = std::remove_cv_t<std::remove_reference_t<typename detail::GetterTraits<G>::Type>>;
    TPropInfo info;
    info.Name = QString::fromLatin1(name);
    detail::BindAccess<T>(info, detail::MakeGetter<C>(getter),
                          detail::MakeSetter<typename detail::SetterTraits<S>::Class, T>(setter));
    return info;
}

template <class T>
TClassInfo::Factory ClassFactory()
{
    if constexpr (std::is_abstract_v<T>) {
        return nullptr;
    } else if constexpr (std::is_constructible_v<T, TCollection*>) {
        return [](void* c) -> TPersistent* { return new T(static_cast<TCollection*>(c)); };
    } else if constexpr (std::is_constructible_v<T, TComponent*>) {
        return [](void* o) -> TPersistent* { return new T(static_cast<TComponent*>(o)); };
    } else if constexpr (std::is_default_constructible_v<T>) {
        return [](void*) -> TPersistent* { return new T(); };
    } else {
        return nullptr;
    }
}

// Defines Name::StaticClass() with the class's own published properties (inside the class's namespace,
// in one .cpp file). `Self` names the class inside the list.
#define BRS_PUBLISHED(Name, ...)                                                                      \
    const ::brs::TClassInfo& Name::StaticClass()                                                      \
    {                                                                                                 \
        static const ::brs::TClassInfo info(                                                          \
            #Name, &Name::inherited::StaticClass(),                                                   \
            [] {                                                                                      \
                using Self [[maybe_unused]] = Name;                                                   \
                using ::brs::prop;                                                                    \
                return std::vector<::brs::TPropInfo>{__VA_ARGS__};                                    \
            },                                                                                        \
            ::brs::ClassFactory<Name>());                                                             \
        return info;                                                                                  \
    }

}  // namespace brs
