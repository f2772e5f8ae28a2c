// libFuzzer target for loading models, plain and compressed (built with -DBRS_FUZZ=ON).
// Run: build-fuzz/foundation/brs_model_fuzzer -max_total_time=60 foundation/fuzz/corpus
#include "ModelSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseModelInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
