// The Basic-syntax front end: reads Basic source (Dim, Sub and Function with ByVal/ByRef, If/ElseIf,
// For/Next with Step, For Each, Do/Loop, While/Wend, Select Case, With, Try/Catch/Finally, Throw, the
// Basic operators) into the same statements as Pascal tokens, keeping each token's line and column, and
// builds the tree from them with the Pascal front end: the same tree, libraries, globals and bindings.
// Raises EScriptError at the first error.
#pragma once

#include "ScriptTree.h"

namespace brs::script {

std::shared_ptr<TProgram> CompileBasic(TatPascalScripter& scripter, const QString& source);

}  // namespace brs::script
