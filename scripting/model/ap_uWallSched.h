// Private to the data model's script library: what its units share.
#pragma once

#include "scripting/ScriptBinding.h"

namespace brs::script::wallsched {

// A member whose wrapper is written by hand: argument count, result kind ("none" for a procedure) and
// by-reference positions as the script sees them.
TatRoutine& DefineRawMethod(TatScriptClass& cls, const QString& name, int argCount, const QString& resultKind,
                            std::initializer_list<int> byRef, TatNativeProc proc);
// An object a routine makes and hands to the script: the script owns it (frees it, or the run does).
Variant HandToScript(TatCall& call, TPersistent* object);

// A method from a member pointer, or from a function whose first parameter is the object.
template <class F>
void BindMember(TatScriptClass& cls, const char* name, F fn, std::initializer_list<int> byRef = {})
{
    if constexpr (std::is_member_function_pointer_v<F>) BindMethod(cls, QString::fromLatin1(name), fn, byRef);
    else BindSelfMethod(cls, QString::fromLatin1(name), fn, byRef);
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

// The members of the image record, its lists and the image details; of the collections, galleries, the
// image model and the named script objects.
void DefineImageItemMembers(TatLibrary& lib);
void DefineCollectionMembers(TatLibrary& lib);

}  // namespace brs::script::wallsched
