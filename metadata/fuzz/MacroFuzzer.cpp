// libFuzzer target for macro expansion: masks, variable lists and values, file values and a document in
// memory through KVParseVars and the passes with a checking scripter (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_fuzz_macro
#include "MacroExpandFakes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::macros::test::ExerciseMacroInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
