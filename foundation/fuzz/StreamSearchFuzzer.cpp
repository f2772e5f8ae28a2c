// libFuzzer target for the stream search and line reading (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_search_fuzzer
#include "StreamSearchFuzzInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseStreamSearchInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
