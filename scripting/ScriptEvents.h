// Script handlers on program events. An event adapter, kept engine-wide and one per event signature,
// turns a script routine into a handler of that signature: the program's TEvent calls it with the
// event's arguments, it runs the routine on its scripter and hands back the routine's result.
//
//   DefineEventAdapter<void(TPersistent*, bool&)>("TCloseQueryEvent");   // once, at start
//   BindEvent(cls, "OnCloseQuery", &TFoo::FOnCloseQuery);                 // a class's event property
//
// A script sets the property to @Routine (or the routine's name) and clears it with nil. The handler
// dies with its scripter; raised on another thread than the scripter's, it is logged and skipped.
// By-reference arguments (Handled, DoCancel ...) are read back from the routine.
#pragma once

#include "scripting/ScriptBinding.h"

#include <QLoggingCategory>
#include <array>
#include <mutex>
#include <optional>
#include <thread>
#include <typeindex>
#include <unordered_map>

Q_DECLARE_LOGGING_CATEGORY(lcScriptEvents)

namespace brs::script {

// Makes the handler of one event signature (a TMethod of it) for a routine of a scripter.
using TatEventAdapter = std::function<TMethod(TatPascalScripter& scripter, const QString& routine)>;

class TatEventAdapters {
public:
    // Defining an adapter for a signature that has one replaces it.
    static void Define(std::type_index signature, QString typeName, TatEventAdapter adapter);
    // Null when the signature has no adapter.
    static const TatEventAdapter* Find(std::type_index signature);
    // The signature an event type name was defined with (several names may share one signature);
    // none when the name was never defined.
    static std::optional<std::type_index> SignatureOf(const QString& typeName);
};

namespace binding {

// Runs the routine with the event's arguments (the engine's values, in place; the routine's look-up kept
// in cache) and leaves in them what the routine wrote to the by-reference ones; an empty result when the
// scripter is gone, the routine no longer exists or the thread is not the scripter's. Nothing converts
// through a Variant.
TScriptValue DispatchEvent(TatPascalScripter& scripter, const std::weak_ptr<const void>& alive,
                           std::thread::id thread, const QString& routine, TScriptValue* args, int count,
                           TatPascalScripter::TRoutineCache& cache);

template <class A, class Target>
void ReadBack(Target& target, const TScriptValue& value)
{
    if constexpr (std::is_lvalue_reference_v<A> && !std::is_const_v<std::remove_reference_t<A>>)
        target = TakeValue<std::remove_cvref_t<A>>(value);
}

template <class R, class... A>
TMethod MakeHandler(TatPascalScripter& scripter, const QString& routine)
{
    using Function = std::function<R(A...)>;
    const std::weak_ptr<const void> alive = scripter.LifetimeToken();
    const std::thread::id thread = std::this_thread::get_id();
    TatPascalScripter* s = &scripter;
    // The cache is used only on the scripter's thread (a dispatch from another thread is skipped first).
    Function f = [s, alive, thread, routine, cache = TatPascalScripter::TRoutineCache{}](A... a) mutable -> R {
        std::array<TScriptValue, sizeof...(A)> args;
        size_t i = 0;
        (PutValue(args[i++], a), ...);
        const TScriptValue result =
            DispatchEvent(*s, alive, thread, routine, args.data(), static_cast<int>(sizeof...(A)), cache);
        i = 0;
        (ReadBack<A>(a, args[i++]), ...);
        if constexpr (!std::is_void_v<R>) {
            if (result.IsEmpty()) return R();
            return TakeValue<std::remove_cvref_t<R>>(result);
        }
    };
    TMethod m;
    m.Data = s;
    const size_t tag = qHash(routine.toLower());
    std::memcpy(m.Code.data(), &tag, sizeof tag);
    m.Invoker = std::make_shared<const Function>(std::move(f));
    m.Signature = &typeid(Function);
    m.Alive = [alive] { return !alive.expired(); };
    return m;
}

template <class Sig>
struct EventSig;
template <class R, class... A>
struct EventSig<R(A...)> {
    static TMethod Make(TatPascalScripter& s, const QString& routine) { return MakeHandler<R, A...>(s, routine); }
};

void SetEventHandler(TatCall& call, const QString& property, const QString& typeName, std::type_index signature,
                     const std::function<void(const TMethod&)>& store);

}  // namespace binding

template <class Sig>
void DefineEventAdapter(const QString& typeName)
{
    TatEventAdapters::Define(std::type_index(typeid(Sig)), typeName, &binding::EventSig<Sig>::Make);
}

// An event property (write only: @Routine or a routine's name sets it, nil or '' clears it). typeName
// names the event type in the error when no adapter is defined for it.
template <class T, class Sig>
TatProperty& BindEvent(TatScriptClass& cls, const QString& name, TEvent<Sig> T::*field, const QString& typeName)
{
    return cls.DefineProp(name, 0, {}, [name, field, typeName](TatCall& call) {
        T& self = binding::Self<T>(call);
        binding::SetEventHandler(call, name, typeName, std::type_index(typeid(Sig)),
                                 [&](const TMethod& m) { self.*field = TEvent<Sig>::FromMethod(m); });
        // The handler goes from the object with its scripter, or with its routine.
        TatPascalScripter* scripter = &call.Scripter();
        if (!(self.*field).Assigned()) return;
        scripter->TrackHandler(&self, name, call.Value().ToString(), [object = HandleOf(&self), field, scripter] {
            if (auto* o = dynamic_cast<T*>(ResolveHandle(object)); o && (o->*field).Method().Data == scripter)
                o->*field = TEvent<Sig>();
        });
    });
}

}  // namespace brs::script
