// libFuzzer target for the component-stream reader and the text form (built with -DBRS_FUZZ=ON).
// Run: build-fuzz/foundation/brs_stream_fuzzer -max_total_time=60 foundation/fuzz/corpus
#include "StreamFuzzInput.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseStreamInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
