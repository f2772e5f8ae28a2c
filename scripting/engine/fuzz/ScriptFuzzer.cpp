// libFuzzer target for the script engine (built with -DBRS_FUZZ=ON): compiles arbitrary source and runs
// what compiles under a step budget. Run: scripts/fuzz.sh 60 brs_script_fuzzer
#include "ScriptFuzzInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::script::test::ExerciseScript(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
