// Routines of the run-time libraries as tables: a name, the argument counts and a plain function, so that
// each library is a list of entries rather than repeated registration code. Private to the engine.
#pragma once

#include "ScriptRegistry.h"

#include <initializer_list>

namespace brs::script {

using TRtlFn = Variant (*)(TatCall&);
using TRtlProc = void (*)(TatCall&);

struct TRtlFunc {
    const char* Name;
    int ArgCount;
    int OptionalCount;
    TRtlFn Fn;
};

struct TRtlProcEntry {
    const char* Name;
    int ArgCount;
    std::initializer_list<int> ByRef;   // arguments written back
    TRtlProc Proc;
};

void DefineFunctions(TatLibrary& library, std::initializer_list<TRtlFunc> table);
void DefineProcedures(TatLibrary& library, std::initializer_list<TRtlProcEntry> table);

// Argument shorthands.
inline QString S(TatCall& c, int i) { return c.Arg(i).ToString(); }
// The text of an argument without copying one that already is a text (tmp holds a converted one).
inline const QString& SRef(TatCall& c, int i, QString& tmp)
{
    const Variant& v = c.Arg(i);
    if (v.IsStr()) return v.RawString();
    tmp = v.ToString();
    return tmp;
}
inline int I(TatCall& c, int i) { return c.Arg(i).ToInt(); }
inline int64_t I64(TatCall& c, int i) { return c.Arg(i).ToInt64(); }
inline double D(TatCall& c, int i) { return c.Arg(i).ToDouble(); }
inline bool Has(TatCall& c, int i) { return c.ArgCount() > i; }

// Ends the run as a Cancel does, from inside a long native routine that saw the cancel flag.
[[noreturn]] void ThrowCancelled(const TatPascalScripter& scripter);

// EInvalidOp "Invalid floating point operation", for what has no finite result.
[[noreturn]] void InvalidFloatOp();
double Finite(double value);   // the value, or InvalidFloatOp when it is NaN or infinite
Variant Whole(double value);    // an already whole number as Int64, InvalidFloatOp outside its range

// Copy(S, Index[, Count]) and Pos(SubStr, S[, Offset]) of System; StrUtils' MidStr and PosEx are the same.
Variant CopyText(TatCall& c);
Variant PosText(TatCall& c);

// 0 = Sunday ... 6 = Saturday.
int WeekDayOf(TDateTime value);

// The date moved by whole months (IncMonth, IncYear).
TDateTime AddMonths(TDateTime value, int64_t count);

void InstallSystem(TatLibrary& system);
// files: declare the routines that touch files and Sleep.
void InstallSysUtils(TatLibrary& lib, const TatScriptClass& exception, bool files);
// SysUtils' FindFirst, FindNext, FindClose, TSearchRec, the fa* constants, FileAge and file dates.
void InstallFileSearch(TatLibrary& lib);
void InstallStrUtils(TatLibrary& lib);
void InstallDateUtils(TatLibrary& lib);
void InstallMath(TatLibrary& lib);
void InstallClasses(TatLibrary& lib, bool files);
// TList, TCollection and TCollectionItem of Classes.
void InstallLists(TatLibrary& lib, const TatScriptClass& object, const TatScriptClass& persistent);
void InstallDialogs(TatLibrary& lib);
void InstallMasks(TatLibrary& lib);
// XMLIntf: the document, node and node-list classes; XMLDoc: LoadXMLData, NewXMLDocument and, with files,
// LoadXMLDocument.
void InstallXmlInterfaces(TatLibrary& lib);
void InstallXmlDocuments(TatLibrary& lib, bool files);
void InstallFileCtrl(TatLibrary& lib);
void InstallVBScript(TatLibrary& lib);

}  // namespace brs::script
