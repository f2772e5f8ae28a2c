// Private to the catalogue's script library: what its two units share.
#pragma once

#include "scripting/ScriptBinding.h"

#include "catalog/uCatalog.h"

namespace brs::script::catalogue {

// A member whose wrapper is written by hand: argument count, result kind ("none" for a procedure).
TatRoutine& DefineRawMethod(TatScriptClass& cls, const QString& name, int argCount, const QString& resultKind,
                            TatNativeProc proc, bool classMethod = false);

// The medium key of the catalogue's operations as scripts give it: file name, medium type (0 fixed,
// 1 swappable), medium name, medium serial.
TMediumKey MediumKeyOf(const QString& fileName, int mediumType, const QString& mediumName, int mediumSerial);
TMediumType MediumTypeOf(int mediumType);

// The members of TCatalog (ap_uCatalog_catalog.cpp).
void DefineCatalogMembers(TatScriptClass& cls);

}  // namespace brs::script::catalogue
