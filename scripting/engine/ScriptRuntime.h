// The run-time libraries scripts see besides the language: System, SysUtils, StrUtils, DateUtils,
// FileCtrl, Math, Classes and Dialogs, each routine behaving as its Pascal run-time namesake. They are added per scripter
// (their exception classes derive from the scripter's own Exception class); `uses` resolves their names.
#pragma once

#include "PascalScripter.h"

namespace brs::script {

// What the libraries may reach outside the scripter: everything, or (for fuzzing and untrusted checks)
// neither files nor the clock's Sleep; the file routines are then not declared at all.
enum class TRuntimeAccess { Full, NoFiles };

// Adds every run-time library to the scripter; adding them twice does nothing.
void InstallRuntimeLibraries(TatPascalScripter& scripter, TRuntimeAccess access = TRuntimeAccess::Full);

// The Delphi FormatDateTime of the scripts' date texts (names and formats from the program's settings).
QString ScriptFormatDateTime(const QString& format, TDateTime value);

}  // namespace brs::script
