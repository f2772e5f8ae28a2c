// The script libraries of the foundation's units (omPublic, XOM, PublicTypes, uPeriods, uPublic) and the
// engine's Printers over Qt Print Support. Each
// registers itself in the library catalogue at start; the scripter calls LinkFoundationLibraries so that
// the linker keeps their units.
#pragma once

#include "scripting/ScriptBinding.h"

namespace brs::script {

// ShowSplash and SplashIsVisible of "uPublic" call these (the splash window is the shell's; the program
// installs its routines at start). Without them ShowSplash does nothing and SplashIsVisible is false.
struct TSplashRoutines {
    std::function<void(int Delay)> Show;
    std::function<bool()> IsVisible;
};
void InstallSplashRoutines(TSplashRoutines routines);

void LinkOmPublicLibrary();
void LinkXOMLibrary();
void LinkPublicTypesLibrary();
void LinkUPeriodsLibrary();
void LinkUPublicLibrary();
void LinkPrintersLibrary();

// Printers' pages go to this PDF file instead of the system's default printer (empty: the printer again).
void SetScriptPrinterOutput(const QString& pdfFile);

inline void LinkFoundationLibraries()
{
    LinkOmPublicLibrary();
    LinkXOMLibrary();
    LinkPublicTypesLibrary();
    LinkUPeriodsLibrary();
    LinkUPublicLibrary();
    LinkPrintersLibrary();
}

}  // namespace brs::script
