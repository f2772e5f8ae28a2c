// What the scripting tests run: a script's result as text, or "error: " and the message of its script error.
#pragma once

#include "scripting/engine/PascalScripter.h"

namespace brs::script::test {

inline QString RunScriptText(TatPascalScripter& s, const QString& source)
{
    s.SetSourceText(source);
    try {
        return s.Execute().ToString();
    } catch (const EScriptError& e) {
        return QStringLiteral("error: ") + e.Message();
    }
}

}  // namespace brs::script::test
