// The macro language's scripter: the program's TkvScripter (every library of the catalogue, the global
// functions, the user's script library folder) behind the macro engine's scripter interface, installed as
// the engine's scripter factory when the program starts.
#pragma once

#include "scripting/ap_Libraries.h"

namespace brs::script {

// Makes the macro engine's shared scripter (and every scripter it makes from now on) a TkvScripter.
void InstallMacroScripter();

// The program's scripting at start: the splash routines that "uPublic" offers to scripts (the shell's
// window), then the macro scripter.
void InstallProgramScripting(TSplashRoutines splash);

}  // namespace brs::script
