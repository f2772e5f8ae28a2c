// What the fuzz target does with one input, shared with the test that replays the seed corpus: compile
// the bytes as source and run what compiles under a step budget and a small call-depth cap, then round-
// trip the compiled code; the run-time libraries are there without files or Sleep, dialogs answer without a
// window. Bytes that start with ' (a Basic comment) are read as Basic-syntax source. Every failure must be an EScriptError; anything else escapes and is a fault.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <functional>

namespace brs::script {
class TatPascalScripter;
}

namespace brs::script::test {

// prepare, when given, adds more to the scripter before the source is compiled (bound libraries). runError,
// when given, receives the script error that ended the compile or run ("message at line:col"; empty when the
// source ran to its end), not one of the round trip of the compiled code.
void ExerciseScript(QByteArrayView source, const std::function<void(TatPascalScripter&)>& prepare = {},
                    QString* runError = nullptr);

}  // namespace brs::script::test
