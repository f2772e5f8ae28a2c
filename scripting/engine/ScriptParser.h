// The Pascal-syntax front end: reads the source (and the script libraries its `uses` names) into a
// TProgram whose names are all resolved against the script's declarations and the scripter's objects,
// libraries and classes. Raises EScriptError at the first error.
#pragma once

#include "ScriptLexer.h"
#include "ScriptTree.h"

namespace brs::script {

std::shared_ptr<TProgram> CompilePascal(TatPascalScripter& scripter, const QString& source);
// The same from tokens another front end made (source is kept as the program's text).
std::shared_ptr<TProgram> CompilePascalTokens(TatPascalScripter& scripter, const QString& source, std::vector<TToken> tokens);

}  // namespace brs::script
