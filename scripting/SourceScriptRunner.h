// Running a bare script text, such as the collection viewer's user script: the text becomes a script item
// without a form and runs with the given objects as its globals.
#pragma once

#include "scripting/engine/PascalScripter.h"

#include <QStringList>
#include <functional>

namespace brs {
class TCustomScriptObjects;
}

namespace brs::script {

class EScriptError;

// An error's message, led by its line and column ("Line 2, column 3: ..."); an error that ends the run
// (a stop, an exhausted budget) or has no place in the text is its message alone.
QString ScriptErrorText(const EScriptError& Error);

// Runs Source with each pair of Objects (may be null) as a global object; a compile or run-time error
// reaches the caller as an Exception whose message says where the error is (ScriptErrorText).
using TSourceScriptRunner = std::function<void(const QStringList& Source, TCustomScriptObjects* Objects)>;

// The runner the program installs for the scripts a user writes in the collection viewer: a script item
// with WithGUI off, so that the Initialize, main block and Finalize order holds as for stored items. The
// text is read in the syntax given.
TSourceScriptRunner SourceScriptRunner(TScriptLanguage Language = slPascal);

}  // namespace brs::script
