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

// The members of the image record, its lists and the image details; of the collections, galleries, the
// image model and the named script objects.
void DefineImageItemMembers(TatLibrary& lib);
void DefineCollectionMembers(TatLibrary& lib);

}  // namespace brs::script::wallsched
