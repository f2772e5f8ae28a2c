// Typed binding declarations: a program class, routine, property or field is declared once from its C++
// member pointer or function, and the declaration derives the rest (argument count, result kind, which
// arguments are by reference, the conversions of every argument and of the result), each checked by the
// compiler against the C++ signature.
//
//   TatScriptClass& cls = lib.DefineClass("TFoo", &base, &TFoo::StaticClass());
//   BindMethod(cls, "Add", &TFoo::Add);                 // int TFoo::Add(int, int)
//   BindMethod(cls, "Swap", &TFoo::Swap, {0, 1});       // void TFoo::Swap(int&, int&): by reference
//   BindProperty(cls, "Cells", &TFoo::GetCell, &TFoo::SetCell);   // two indexes
//   BindField(cls, "Tag", &TFoo::FTag);
//   BindConstructor(cls);                               // virtual: the class the script named
//   BindRoutine(lib, "Max3", &Max3);
//
// Arguments convert as the script side expects of the program: integers from whole numbers, from
// floating-point values and numeric texts rounded half to even, Booleans as 1 and 0, Null and Empty as 0;
// an enumeration takes the low byte of that integer and must then be one of its values; a set takes a
// bit pattern or an array of ordinals and drops bits beyond its members; an object argument must be a
// live object of the declared class (TNilable<T> also takes nil): no number becomes an object and no
// object a number. Each refusal is a catchable script error that names the argument and the type. Qt
// objects pass as their stand-ins (TQtObjectRef), and members declared on a Qt class run on the Qt object
// of the stand-in they are called on.
// A property or field setter refuses an object the script made: the scripter frees those, so a program
// object must not keep one (the program's own objects, and the host's, may be stored).
#pragma once

#include "foundation/base/SysUtils.h"
#include "foundation/objects/QtObjectRef.h"
#include "scripting/engine/PascalScripter.h"
#include "scripting/engine/ScriptValue.h"

#include <initializer_list>
#include <tuple>
#include <type_traits>
#include <utility>

class QWidget;

namespace brs::script {

// The widget a script object stands for: the form scripter's controls install the look-up; null when the
// object stands for none. Control, form, menu and tool-bar parameters of program routines go through it.
using TWidgetResolver = std::function<QWidget*(TPersistent* object)>;
TWidgetResolver SetWidgetResolver(TWidgetResolver resolver);   // answers the one replaced
QWidget* WidgetOf(TPersistent* object);

// An object argument or result that may be nil.
template <class T>
struct TNilable {
    T* Object = nullptr;
    TNilable() = default;
    TNilable(T* object) : Object(object) {}
    operator T*() const { return Object; }
};

namespace binding {

template <class T> struct IsSetType : std::false_type {};
template <class E> struct IsSetType<TSet<E>> : std::true_type {};
template <class T> struct IsNilable : std::false_type {};
template <class T> struct IsNilable<TNilable<T>> : std::true_type {};

[[noreturn]] void ArgError(int index, const QString& expected, const QString& got);
// An argument as ArgError names what it got: "nil", "an object of class X" (a Qt object's own class for a
// stand-in), "an array", or the value quoted.
QString DescribeArg(const Variant& v);
// The argument as a whole number: see the header comment. Raises for objects and texts that are no number.
int64_t ToOrdinal(const Variant& v, int index);
// A set argument: its bit pattern, or the union of its elements' ordinals.
uint64_t ToSetBits(const Variant& v, int index);
// An object argument: live (the engine resolved it) and of the class; nil only when allowed.
TPersistent* ToObjectArg(const Variant& v, int index, const TClassInfo& cls, bool nilAllowed);
// The same for an object value the engine resolved (obj null: nil).
TPersistent* ToObjectArg(TPersistent* obj, int index, const TClassInfo& cls, bool nilAllowed);

template <class T>
struct Conv;

template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Conv<T> {
    static T From(const Variant& v, int index) { return static_cast<T>(ToOrdinal(v, index)); }
    static Variant To(T value)
    {
        if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>)) return Variant(static_cast<int>(value));
        else return Variant(static_cast<long long>(value));
    }
};

template <>
struct Conv<bool> {
    static bool From(const Variant& v, int) { return v.ToBool(); }
    static Variant To(bool value) { return Variant(value); }
};

template <class T>
    requires std::is_floating_point_v<T>
struct Conv<T> {
    static T From(const Variant& v, int) { return static_cast<T>(v.ToDouble()); }
    static Variant To(T value) { return Variant(static_cast<double>(value)); }
};

template <>
struct Conv<QString> {
    static QString From(const Variant& v, int) { return v.ToString(); }
    static Variant To(const QString& value) { return Variant(value); }
};

// A character: the first character of a text, or a character code.
template <>
struct Conv<QChar> {
    static QChar From(const Variant& v, int index)
    {
        if (v.IsStr()) {
            const QString s = v.ToString();
            return s.isEmpty() ? QChar() : s[0];
        }
        return QChar(static_cast<char16_t>(ToOrdinal(v, index)));
    }
    static Variant To(QChar value) { return Variant(QString(value)); }
};

template <>
struct Conv<Variant> {
    static Variant From(const Variant& v, int) { return v; }
    static Variant To(const Variant& value) { return value; }
};

// Colours: the whole 32-bit value (system colours are negative).
template <>
struct Conv<TColor> {
    static TColor From(const Variant& v, int index) { return static_cast<TColor>(static_cast<int32_t>(ToOrdinal(v, index))); }
    static Variant To(TColor value) { return Variant(static_cast<int>(value)); }
};

// Enumerations declared with BRS_ENUM (one byte): the low byte, then a value of the type.
template <class T>
    requires std::is_enum_v<T>
struct Conv<T> {
    static T From(const Variant& v, int index)
    {
        const TTypeInfo& info = BrsTypeInfo(static_cast<T*>(nullptr));
        const int64_t low = ToOrdinal(v, index) & 0xFF;
        if (low >= info.EnumNames.size())
            ArgError(index, info.Name, QStringLiteral("%1, outside the type").arg(ToOrdinal(v, index)));
        return static_cast<T>(low);
    }
    static Variant To(T value) { return Variant(static_cast<int>(static_cast<uint8_t>(value))); }
};

template <class E>
struct Conv<TSet<E>> {
    static TSet<E> From(const Variant& v, int index)
    {
        const int count = BrsTypeInfo(static_cast<E*>(nullptr)).EnumNames.size();
        const uint64_t members = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
        return TSet<E>::FromBits(ToSetBits(v, index) & members);
    }
    static Variant To(TSet<E> value) { return Variant(static_cast<long long>(value.Bits())); }
};

template <class T>
    requires std::is_base_of_v<TPersistent, T>
struct Conv<T*> {
    static T* From(const Variant& v, int index)
    {
        return static_cast<T*>(ToObjectArg(v, index, T::StaticClass(), false));
    }
    static Variant To(T* value) { return Variant(static_cast<TPersistent*>(value)); }
};

// Qt objects pass as their stand-ins (TQtObjectRef): a Qt object destroyed by anyone reads as freed.
template <class T>
    requires(std::is_base_of_v<QObject, T> && !std::is_base_of_v<TPersistent, T>)
struct Conv<T*> {
    static T* From(const Variant& v, int index)
    {
        auto* ref = v.IsObject() ? dynamic_cast<TQtObjectRef*>(v.ToObject()) : nullptr;
        T* obj = ref ? dynamic_cast<T*>(ref->Object()) : nullptr;
        if (!obj)
            ArgError(index, QStringLiteral("an object of class %1").arg(QLatin1String(T::staticMetaObject.className())),
                     DescribeArg(v));
        return obj;
    }
    static Variant To(T* value) { return Variant(static_cast<TPersistent*>(TQtObjectRef::Of(value))); }
};

template <class T>
struct Conv<TNilable<T>> {
    static TNilable<T> From(const Variant& v, int index)
    {
        return static_cast<T*>(ToObjectArg(v, index, T::StaticClass(), true));
    }
    static Variant To(TNilable<T> value) { return Variant(static_cast<TPersistent*>(value.Object)); }
};

// What a declaration returns or holds, in the words of the registration tables: "none", "integer",
// "variant" (texts, Booleans, numbers, dates, variants), "enumeration" (enumerations, sets and colours),
// "object <class>" or "record".
template <class T>
QString KindOf()
{
    using V = std::remove_cvref_t<T>;
    if constexpr (std::is_void_v<V>) return QStringLiteral("none");
    else if constexpr (std::is_same_v<V, bool> || std::is_floating_point_v<V> || std::is_same_v<V, QString> || std::is_same_v<V, Variant>)
        return QStringLiteral("variant");
    else if constexpr (std::is_enum_v<V> || IsSetType<V>::value) return QStringLiteral("enumeration");
    else if constexpr (std::is_integral_v<V>) return QStringLiteral("integer");
    else if constexpr (std::is_pointer_v<V>) return QStringLiteral("object ") + std::remove_pointer_t<V>::StaticClass().ClassName();
    else if constexpr (IsNilable<V>::value) return QStringLiteral("object ") + std::remove_pointer_t<decltype(V().Object)>::StaticClass().ClassName();
    else return QStringLiteral("record");
}

// One argument as the routine takes it: by value, by const reference, or by reference (written back).
template <class A>
struct Arg {
    using Value = std::remove_cvref_t<A>;
    static constexpr bool ByRef = std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>;
};

template <class... A, size_t... I>
uint64_t ByRefMaskOf(std::index_sequence<I...>)
{
    return ((Arg<A>::ByRef ? uint64_t(1) << I : 0) | ... | uint64_t(0));
}

template <class... A>
uint64_t ByRefMaskOf()
{
    return ByRefMaskOf<A...>(std::index_sequence_for<A...>{});
}

// Checks the by-reference indexes a declaration states against the signature's reference parameters.
void CheckByRef(const QString& name, uint64_t declared, uint64_t actual);

// Calls fn with the call's arguments from first on, converted; writes by-reference arguments back.
template <class R, class... A, class Fn, size_t... I>
void Apply(TatCall& call, int first, Fn&& fn, std::index_sequence<I...>)
{
    std::tuple<typename Arg<A>::Value...> args{Conv<typename Arg<A>::Value>::From(call.Arg(first + int(I)), int(I))...};
    if constexpr (std::is_void_v<R>) {
        fn(std::get<I>(args)...);
    } else {
        call.Result = Conv<std::remove_cvref_t<R>>::To(fn(std::get<I>(args)...));
    }
    ((Arg<A>::ByRef ? void(call.ArgRef(first + int(I)) = Conv<typename Arg<A>::Value>::To(std::get<I>(args))) : void()),
     ...);
}

// The object a method, property or field is called on: a program object of the class, or the Qt object
// of a stand-in (TQtObjectRef) for members declared on Qt classes.
template <class T>
T& Self(TPersistent* obj)
{
    if constexpr (std::is_base_of_v<QObject, T> && !std::is_base_of_v<TPersistent, T>) {
        auto* ref = dynamic_cast<TQtObjectRef*>(obj);
        T* q = ref ? dynamic_cast<T*>(ref->Object()) : nullptr;
        if (!q)
            throw Exception(QStringLiteral("The method needs an object of class %1").arg(QLatin1String(T::staticMetaObject.className())));
        return *q;
    } else {
        if (!obj || !obj->InheritsFrom(T::StaticClass()))
            throw Exception(QStringLiteral("The method needs an object of class %1").arg(T::StaticClass().ClassName()));
        return *static_cast<T*>(obj);
    }
}

template <class T>
T& Self(TatCall& call)
{
    return Self<T>(call.Object());
}

// A direct read's index (an Integer) as the accessor takes it: what Conv makes of an Integer argument.
template <class I>
std::remove_cvref_t<I> IndexArg(int64_t i, int index)
{
    using V = std::remove_cvref_t<I>;
    if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool>) return static_cast<V>(i);
    else return Conv<V>::From(Variant(static_cast<int>(i)), index);
}

// A native value as the engine's value (a direct read's result, an event's argument): what Conv's Variant
// would become, Integers, Booleans, texts and objects without the Variant.
template <class R>
void PutValue(TScriptValue& out, R&& value)
{
    using V = std::remove_cvref_t<R>;
    if constexpr (std::is_integral_v<V> && !std::is_same_v<V, bool> && (sizeof(V) < 4 || (sizeof(V) == 4 && std::is_signed_v<V>)))
        out.AssignInt(static_cast<int>(value));
    else if constexpr (std::is_same_v<V, bool>)
        out = TScriptValue(static_cast<bool>(value));
    else if constexpr (std::is_same_v<V, QString>)
        out = TScriptValue(QString(std::forward<R>(value)));
    else if constexpr (std::is_pointer_v<V> && std::is_base_of_v<TPersistent, std::remove_pointer_t<V>>)
        out = TScriptValue(static_cast<TPersistent*>(value));
    else
        out = TScriptValue::FromVariant(Conv<V>::To(value));
}

// The engine's value as a native value (an event's result, a by-reference argument written back): what
// Conv makes of its Variant, an Integer without the Variant.
template <class T>
T TakeValue(const TScriptValue& value)
{
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>)
        if (value.VarType() == varInteger) return static_cast<T>(value.RawInt());
    return Conv<T>::From(value.ToVariant(), 0);
}

// An argument straight from the engine's value (the direct call path): Integers, texts and objects
// as they are; anything else as Conv makes it of the value's Variant, so both paths agree.
template <class T>
T TakeArg(const TScriptValue& value, int index)
{
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
        if (value.VarType() == varInteger) return static_cast<T>(value.RawInt());
    } else if constexpr (std::is_same_v<T, QString>) {
        if (value.IsStr()) return value.RawString();
    } else if constexpr (std::is_pointer_v<T> && std::is_base_of_v<TPersistent, std::remove_pointer_t<T>>) {
        if (value.IsObject()) return static_cast<T>(ToObjectArg(value.Handle(), index, std::remove_pointer_t<T>::StaticClass(), false));
    } else if constexpr (IsNilable<T>::value) {
        using O = std::remove_pointer_t<decltype(T().Object)>;
        if (value.IsObject()) return T(static_cast<O*>(ToObjectArg(value.Handle(), index, O::StaticClass(), true)));
    }
    return Conv<T>::From(value.ToVariant(), index);
}

// Calls fn with the engine's values converted (no argument is by reference here); the result into out.
template <class R, class... A, class Fn, size_t... I>
void ApplyDirect(const TScriptValue* values, TScriptValue& out, Fn&& fn, std::index_sequence<I...>)
{
    std::tuple<typename Arg<A>::Value...> args{TakeArg<typename Arg<A>::Value>(values[I], int(I))...};
    if constexpr (std::is_void_v<R>) fn(std::get<I>(args)...);
    else PutValue(out, fn(std::get<I>(args)...));
}

template <class T, class R, class... A>
TatDirectProc DirectMethodProc(R (T::*method)(A...))
{
    return [method](TPersistent* obj, const TScriptValue* values, int, TScriptValue& out) {
        T& self = Self<T>(obj);
        ApplyDirect<R, A...>(values, out, [&](auto&&... a) -> R { return (self.*method)(a...); }, std::index_sequence_for<A...>{});
    };
}

template <class T, class R, class... A>
TatDirectProc DirectMethodProc(R (T::*method)(A...) const)
{
    return [method](TPersistent* obj, const TScriptValue* values, int, TScriptValue& out) {
        const T& self = Self<T>(obj);
        ApplyDirect<R, A...>(values, out, [&](auto&&... a) -> R { return (self.*method)(a...); }, std::index_sequence_for<A...>{});
    };
}

template <class R, class... A>
TatDirectProc DirectMethodProc(R (*fn)(A...))
{
    return [fn](TPersistent*, const TScriptValue* values, int, TScriptValue& out) {
        ApplyDirect<R, A...>(values, out, [&](auto&&... a) -> R { return fn(a...); }, std::index_sequence_for<A...>{});
    };
}

template <class T, class R, class... A>
TatDirectProc DirectSelfProc(R (*fn)(T&, A...))
{
    return [fn](TPersistent* obj, const TScriptValue* values, int, TScriptValue& out) {
        T& self = Self<T>(obj);
        ApplyDirect<R, A...>(values, out, [&](auto&&... a) -> R { return fn(self, a...); }, std::index_sequence_for<A...>{});
    };
}

template <class T, class R, class... A>
TatNativeProc MethodProc(R (T::*method)(A...))
{
    return [method](TatCall& call) {
        T& self = Self<T>(call);
        Apply<R, A...>(call, 0, [&](auto&&... a) -> R { return (self.*method)(a...); }, std::index_sequence_for<A...>{});
    };
}

template <class T, class R, class... A>
TatNativeProc MethodProc(R (T::*method)(A...) const)
{
    return [method](TatCall& call) {
        const T& self = Self<T>(call);
        Apply<R, A...>(call, 0, [&](auto&&... a) -> R { return (self.*method)(a...); }, std::index_sequence_for<A...>{});
    };
}

template <class R, class... A>
TatNativeProc RoutineProc(R (*fn)(A...))
{
    return [fn](TatCall& call) {
        Apply<R, A...>(call, 0, [&](auto&&... a) -> R { return fn(a...); }, std::index_sequence_for<A...>{});
    };
}

// A method written as a function of the object: R fn(T& self, A...).
template <class T, class R, class... A>
TatNativeProc SelfProc(R (*fn)(T&, A...))
{
    return [fn](TatCall& call) {
        T& self = Self<T>(call);
        Apply<R, A...>(call, 0, [&](auto&&... a) -> R { return fn(self, a...); }, std::index_sequence_for<A...>{});
    };
}

template <class T, class R, class... A>
QString ResultKindOf(R (T::*)(A...)) { return KindOf<R>(); }
template <class T, class R, class... A>
QString ResultKindOf(R (T::*)(A...) const) { return KindOf<R>(); }
template <class R, class... A>
QString ResultKindOf(R (*)(A...)) { return KindOf<R>(); }

template <class T, class R, class... A>
constexpr int ArgCountOf(R (T::*)(A...)) { return sizeof...(A); }
template <class T, class R, class... A>
constexpr int ArgCountOf(R (T::*)(A...) const) { return sizeof...(A); }
template <class R, class... A>
constexpr int ArgCountOf(R (*)(A...)) { return sizeof...(A); }

template <class T, class R, class... A>
uint64_t MaskOf(R (T::*)(A...)) { return ByRefMaskOf<A...>(); }
template <class T, class R, class... A>
uint64_t MaskOf(R (T::*)(A...) const) { return ByRefMaskOf<A...>(); }
template <class R, class... A>
uint64_t MaskOf(R (*)(A...)) { return ByRefMaskOf<A...>(); }

template <class T, class R, class... A>
constexpr bool HasResult(R (T::*)(A...)) { return !std::is_void_v<R>; }
template <class T, class R, class... A>
constexpr bool HasResult(R (T::*)(A...) const) { return !std::is_void_v<R>; }
template <class R, class... A>
constexpr bool HasResult(R (*)(A...)) { return !std::is_void_v<R>; }

uint64_t MaskOfIndexes(std::initializer_list<int> indexes);

template <class Target, class F>
TatRoutine& Declare(Target& target, const QString& name, F fn, TatNativeProc proc, std::initializer_list<int> byRef,
                    bool classMethod)
{
    const uint64_t mask = MaskOf(fn);
    CheckByRef(name, MaskOfIndexes(byRef), mask);
    TatRoutine* r;
    if constexpr (std::is_same_v<Target, TatScriptClass>)
        r = &target.DefineMethod(name, ArgCountOf(fn), HasResult(fn), std::move(proc), classMethod);
    else
        r = &target.DefineMethod(name, ArgCountOf(fn), HasResult(fn), std::move(proc));
    r->ByRefMask = mask;
    r->ResultKind = ResultKindOf(fn);
    if (!mask) r->Direct = DirectMethodProc(fn);
    return *r;
}

template <class T, class R, class... A>
TatRoutine& DeclareSelf(TatScriptClass& cls, const QString& name, R (*fn)(T&, A...), std::initializer_list<int> byRef)
{
    const uint64_t mask = ByRefMaskOf<A...>();
    CheckByRef(name, MaskOfIndexes(byRef), mask);
    TatRoutine& r = cls.DefineMethod(name, int(sizeof...(A)), !std::is_void_v<R>, SelfProc(fn), false);
    r.ByRefMask = mask;
    r.ResultKind = KindOf<R>();
    if (!mask) r.Direct = DirectSelfProc(fn);
    return r;
}

template <class T, class R, class... I>
QString GetterKindOf(R (T::*)(I...) const) { return KindOf<R>(); }

// A unit property's getter and setter: R get(), void set(V).
template <class R>
TatNativeProc UnitGetterProc(R (*get)())
{
    return [get](TatCall& call) { call.Result = Conv<std::remove_cvref_t<R>>::To(get()); };
}

template <class V>
TatNativeProc UnitSetterProc(void (*set)(V))
{
    return [set](TatCall& call) { set(Conv<std::remove_cvref_t<V>>::From(call.Value(), 0)); };
}

// A property accessor's indexes come first in the call, the new value last.
template <class T, class R, class... I>
TatNativeProc GetterProc(R (T::*getter)(I...) const)
{
    static_assert(sizeof...(I) <= 2, "a property has at most two indexes");
    return [getter](TatCall& call) {
        const T& self = Self<T>(call);
        Apply<R, I...>(call, 0, [&](auto&&... i) -> R { return (self.*getter)(i...); }, std::index_sequence_for<I...>{});
    };
}

template <class T, class R, class... I, size_t... K>
void ReadDirect(R (T::*getter)(I...) const, const T& self, const int64_t* indexes, TScriptValue& out,
                std::index_sequence<K...>)
{
    std::tuple<std::remove_cvref_t<I>...> args{IndexArg<I>(indexes[K], int(K))...};
    PutValue(out, (self.*getter)(std::get<K>(args)...));
}

template <class T, class R, class... I, size_t... K>
void ReadDirectSelf(R (*get)(const T&, I...), const T& self, const int64_t* indexes, TScriptValue& out,
                    std::index_sequence<K...>)
{
    std::tuple<std::remove_cvref_t<I>...> args{IndexArg<I>(indexes[K], int(K))...};
    PutValue(out, get(self, std::get<K>(args)...));
}

// The getter as the engine's direct read (Integer indexes, no call record).
template <class T, class R, class... I>
TatDirectGetter DirectGetterProc(R (T::*getter)(I...) const)
{
    return [getter](TPersistent& obj, const int64_t* indexes, TScriptValue& out) {
        ReadDirect(getter, Self<T>(&obj), indexes, out, std::index_sequence_for<I...>{});
    };
}

// A program object must not keep an object the script made (the scripter frees those): setters refuse it.
void RefuseScriptObject(TatCall& call, const TPersistent* value);

template <class V>
void CheckStored(TatCall& call, const V& value)
{
    if constexpr (std::is_pointer_v<V>) RefuseScriptObject(call, value);
    else if constexpr (IsNilable<V>::value) RefuseScriptObject(call, value.Object);
}

template <class T, class V, class Fn>
TatNativeProc SetterWith(Fn call3)
{
    return [call3](TatCall& call) {
        T& self = Self<T>(call);
        using Value = std::remove_cvref_t<V>;
        Value value = Conv<Value>::From(call.Value(), call.ArgCount() - 1);
        CheckStored(call, value);
        call3(call, self, value);
    };
}

template <class T, class V>
TatNativeProc SetterProc(void (T::*setter)(V))
{
    return SetterWith<T, V>([setter](TatCall&, T& self, auto& value) { (self.*setter)(value); });
}

template <class T, class I1, class V>
TatNativeProc SetterProc(void (T::*setter)(I1, V))
{
    return SetterWith<T, V>([setter](TatCall& call, T& self, auto& value) {
        (self.*setter)(Conv<std::remove_cvref_t<I1>>::From(call.Arg(0), 0), value);
    });
}

template <class T, class I1, class I2, class V>
TatNativeProc SetterProc(void (T::*setter)(I1, I2, V))
{
    return SetterWith<T, V>([setter](TatCall& call, T& self, auto& value) {
        (self.*setter)(Conv<std::remove_cvref_t<I1>>::From(call.Arg(0), 0),
                       Conv<std::remove_cvref_t<I2>>::From(call.Arg(1), 1), value);
    });
}

}  // namespace binding

// ---- Declarations ------------------------------------------------------------------------------------

// A method of a class (instance method from a member pointer, class method from a static function), or
// a routine of a library. byRef, when given, must name exactly the signature's non-const reference
// parameters (0-based); a mismatch is a programming error raised at declaration.
template <class F>
TatRoutine& BindMethod(TatScriptClass& cls, const QString& name, F fn, std::initializer_list<int> byRef = {})
{
    if constexpr (std::is_member_function_pointer_v<F>)
        return binding::Declare(cls, name, fn, binding::MethodProc(fn), byRef, false);
    else
        return binding::Declare(cls, name, fn, binding::RoutineProc(fn), byRef, true);
}

// An instance method written as a function whose first parameter is the object (for members whose C++
// form differs from the script's: out parameters, defaults, conversions); byRef counts from the first
// script argument.
template <class T, class R, class... A>
TatRoutine& BindSelfMethod(TatScriptClass& cls, const QString& name, R (*fn)(T&, A...), std::initializer_list<int> byRef = {})
{
    return binding::DeclareSelf(cls, name, fn, byRef);
}

template <class F>
TatRoutine& BindRoutine(TatLibrary& lib, const QString& name, F fn, std::initializer_list<int> byRef = {})
{
    return binding::Declare(lib, name, fn, binding::RoutineProc(fn), byRef, false);
}

// A property from a const getter taking 0 to 2 indexes and, optionally, a setter taking the same
// indexes and the value.
template <class G>
TatProperty& BindProperty(TatScriptClass& cls, const QString& name, G getter)
{
    TatProperty& p = cls.DefineProp(name, binding::ArgCountOf(getter), binding::GetterProc(getter));
    p.Kind = binding::GetterKindOf(getter);
    p.DirectGetter = binding::DirectGetterProc(getter);
    return p;
}

template <class G, class S>
TatProperty& BindProperty(TatScriptClass& cls, const QString& name, G getter, S setter)
{
    static_assert(binding::ArgCountOf(S{}) == binding::ArgCountOf(G{}) + 1, "the setter takes the getter's indexes and the value");
    TatProperty& p = cls.DefineProp(name, binding::ArgCountOf(getter), binding::GetterProc(getter), binding::SetterProc(setter));
    p.Kind = binding::GetterKindOf(getter);
    p.DirectGetter = binding::DirectGetterProc(getter);
    return p;
}

// A property whose accessors are functions of the object: R get(const T&, I...) and, optionally,
// void set(T&, I..., V). For members whose C++ form differs from the script's.
template <class T, class R, class... I>
TatProperty& BindSelfProperty(TatScriptClass& cls, const QString& name, R (*get)(const T&, I...))
{
    static_assert(sizeof...(I) <= 2, "a property has at most two indexes");
    TatProperty& p = cls.DefineProp(name, int(sizeof...(I)), [get](TatCall& call) {
        const T& self = binding::Self<T>(call);
        binding::Apply<R, I...>(call, 0, [&](auto&&... i) -> R { return get(self, i...); }, std::index_sequence_for<I...>{});
    });
    p.Kind = binding::KindOf<R>();
    p.DirectGetter = [get](TPersistent& obj, const int64_t* indexes, TScriptValue& out) {
        binding::ReadDirectSelf(get, binding::Self<T>(&obj), indexes, out, std::index_sequence_for<I...>{});
    };
    return p;
}


template <class T, class R, class V>
TatProperty& BindSelfProperty(TatScriptClass& cls, const QString& name, R (*get)(const T&), void (*set)(T&, V))
{
    TatProperty& p = BindSelfProperty(cls, name, get);
    p.Setter = binding::SetterWith<T, V>([set](TatCall&, T& self, auto& value) { set(self, value); });
    return p;
}

template <class T, class R, class I1, class V>
TatProperty& BindSelfProperty(TatScriptClass& cls, const QString& name, R (*get)(const T&, I1), void (*set)(T&, I1, V))
{
    TatProperty& p = BindSelfProperty(cls, name, get);
    p.Setter = binding::SetterWith<T, V>([set](TatCall& call, T& self, auto& value) {
        set(self, binding::Conv<std::remove_cvref_t<I1>>::From(call.Arg(0), 0), value);
    });
    return p;
}

template <class T, class R, class I1, class I2, class V>
TatProperty& BindSelfProperty(TatScriptClass& cls, const QString& name, R (*get)(const T&, I1, I2),
                              void (*set)(T&, I1, I2, V))
{
    TatProperty& p = BindSelfProperty(cls, name, get);
    p.Setter = binding::SetterWith<T, V>([set](TatCall& call, T& self, auto& value) {
        set(self, binding::Conv<std::remove_cvref_t<I1>>::From(call.Arg(0), 0),
            binding::Conv<std::remove_cvref_t<I2>>::From(call.Arg(1), 1), value);
    });
    return p;
}

// A unit property (a variable of the unit): R get() and, optionally, void set(V).
template <class R>
TatRoutine& BindUnitProperty(TatLibrary& lib, const QString& name, R (*get)())
{
    TatRoutine& r = lib.DefineProp(name, binding::UnitGetterProc(get));
    r.ResultKind = binding::KindOf<R>();
    return r;
}

template <class R, class V>
TatRoutine& BindUnitProperty(TatLibrary& lib, const QString& name, R (*get)(), void (*set)(V))
{
    TatRoutine& r = lib.DefineProp(name, binding::UnitGetterProc(get), binding::UnitSetterProc(set));
    r.ResultKind = binding::KindOf<R>();
    return r;
}

// A field read and written directly (read only when readOnly).
template <class T, class V>
TatProperty& BindField(TatScriptClass& cls, const QString& name, V T::*field, bool readOnly = false)
{
    TatNativeProc get = [field](TatCall& call) { call.Result = binding::Conv<V>::To(binding::Self<T>(call).*field); };
    const QString kind = binding::KindOf<V>();
    TatNativeProc set;
    if (!readOnly)
        set = [field](TatCall& call) {
            V value = binding::Conv<V>::From(call.Value(), 0);
            binding::CheckStored(call, value);
            binding::Self<T>(call).*field = value;
        };
    TatProperty& p = cls.DefineProp(name, 0, std::move(get), std::move(set));
    p.Kind = kind;
    p.DirectGetter = [field](TPersistent& obj, const int64_t*, TScriptValue& out) {
        binding::PutValue(out, binding::Self<T>(&obj).*field);
    };
    return p;
}

// `Create` as a virtual constructor: it makes an object of the class the script called it on (a derived
// class without a Create of its own included), through that class's factory, then its AfterConstruction.
// With an owner argument the factory gets the owner object (nil allowed).
TatRoutine& BindConstructor(TatScriptClass& cls, bool withOwner = false);
// Runs after a script's constructor made an object of the class (or of a descendant), before its
// AfterConstruction: a library gives an object a script makes what the program gives its own (a catalogue
// its data module). A hook that raises ends the construction with the object freed. Hooks are added at start.
void AddScriptConstructionHook(const TClassInfo& cls, std::function<void(TPersistent* made)> hook);
// The same with an owner argument, for components: an object made with an owner (not nil) belongs to that
// owner, which frees it, and not to the script.
TatRoutine& BindOwnedConstructor(TatScriptClass& cls);

// `Destroy`, `Free`, `BeforeDestruction` and `AfterConstruction` of objects the script made; refused
// ("... is owned by the program") on every object the host handed in or the script did not construct.
// With names, only those members are defined.
void BindLifecycle(TatScriptClass& cls, std::initializer_list<QString> only = {});

}  // namespace brs::script
