// What the fuzz target does with one input, shared with the test that replays the seed corpus: compile
// the bytes as source and run what compiles under a step budget and a small call-depth cap, then round-
// trip the compiled code; the run-time libraries are there without files or Sleep, dialogs answer without a
// window. Every failure must be an EScriptError; anything else escapes and is a fault.
#pragma once

#include <QByteArrayView>

namespace brs::script::test {

void ExerciseScript(QByteArrayView source);

}  // namespace brs::script::test
