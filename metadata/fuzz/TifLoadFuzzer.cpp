// libFuzzer target for TTif.Load on a memory file under each extension kind (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_fuzz_tif_load
#include "TifSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseLoadInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
