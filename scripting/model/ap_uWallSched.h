// Private to the program's script libraries in this folder: what their units share.
#pragma once

#include "scripting/ScriptBinding.h"

#include "model/uWallSched_Files.h"

#include <mutex>

namespace brs::script::wallsched {

// A member whose wrapper is written by hand: argument count, result kind ("none" for a procedure) and
// by-reference positions as the script sees them.
TatRoutine& DefineRawMethod(TatScriptClass& cls, const QString& name, int argCount, const QString& resultKind,
                            std::initializer_list<int> byRef, TatNativeProc proc);
// An object a routine makes and hands to the script: the script owns it (frees it, or the run does).
Variant HandToScript(TatCall& call, TPersistent* object);
// The members of an enumeration as constants: the names of group (separated by single spaces) with the
// ordinals 0, 1, 2 ...
void AddOrdinals(TatLibrary& lib, const char* group);

// A variable over an object of the program's: reads give the program's object; a write copies the
// script's object into it under the data model's lock (nil or another class is a script error), so the
// program never holds an object a run frees.
template <class T>
void DefineObjectVariable(TatLibrary& lib, const char* name, T* (*get)())
{
    TatRoutine& r = lib.DefineProp(
        QString::fromLatin1(name), [get](TatCall& call) { call.Result = Variant(static_cast<TPersistent*>(get())); },
        [get, name](TatCall& call) {
            TPersistent* source = binding::ToObjectArg(call.Value(), 0, T::StaticClass(), false);
            T* target = get();
            if (!target) throw Exception(QStringLiteral("%1 is not there").arg(QLatin1String(name)));
            std::lock_guard lock(ImageCritical());
            if (source != target) target->Assign(source);
        });
    r.ResultKind = QStringLiteral("object ") + T::StaticClass().ClassName();
}

// A method from a member pointer, or from a function whose first parameter is the object.
template <class F>
TatRoutine& BindMember(TatScriptClass& cls, const char* name, F fn, std::initializer_list<int> byRef = {})
{
    if constexpr (std::is_member_function_pointer_v<F>) return BindMethod(cls, QString::fromLatin1(name), fn, byRef);
    else return BindSelfMethod(cls, QString::fromLatin1(name), fn, byRef);
}

// A list's indexed Items: read through the list's accessor; a write copies the object given into the item.
template <class L, class T>
TNilable<T> ItemOf(const L& list, int index)
{
    return static_cast<T*>(list.GetItems(index));
}
template <class L, class T>
void SetItemOf(L& list, int index, TNilable<T> value)
{
    list.SetItems(index, value.Object);
}
template <class L, class T>
void BindItems(TatScriptClass& cls)
{
    BindSelfProperty(cls, QStringLiteral("Items"), &ItemOf<L, T>, &SetItemOf<L, T>);
}

// A stream property over bytes an object owns (a picture, a sound, a mask): reads give a stream over the
// object's own bytes (a TBytesStream: "The object was freed" once the object is gone); a write copies the
// whole content of the script's stream in (its position kept), nil empties the bytes. The object never
// holds a stream of the script's.
void DefineBytesProperty(TatScriptClass& cls, const QString& name, const TClassInfo& owner,
                         std::function<QByteArray&(TPersistent&)> bytes);
template <class T>
void BindBytes(TatScriptClass& cls, const char* name, QByteArray T::*field)
{
    DefineBytesProperty(cls, QString::fromLatin1(name), T::StaticClass(),
                        [field](TPersistent& object) -> QByteArray& { return static_cast<T&>(object).*field; });
}

// The members of the image record, its lists and the image details; of the collections, galleries, the
// image model and the named script objects; of the slide shows, burn lists and upload states; of the
// effects, settings, options, templates, IPTC lists, watermarks, frame designs and users.
void DefineImageItemMembers(TatLibrary& lib);
void DefineCollectionMembers(TatLibrary& lib);
void DefineShowMembers(TatLibrary& lib);
void DefineDesignMembers(TatLibrary& lib);

}  // namespace brs::script::wallsched
