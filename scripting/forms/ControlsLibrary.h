// The script libraries of designed forms: "Controls" (the controls and components of the palette with their
// events and methods), "Forms" (TForm) and "Graphics" (TFont). The program's scripter adds them in its order.
#pragma once

#include "scripting/engine/ScriptRegistry.h"

namespace brs::script {

void InitControlsLibrary(TatLibrary& lib);
void InitFormsLibrary(TatLibrary& lib);
void InitGraphicsLibrary(TatLibrary& lib);

}  // namespace brs::script
