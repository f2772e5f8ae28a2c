// libFuzzer target for the metadata writers: a memory file read under each extension kind, rewritten into
// memory, read and rewritten again (built with -DBRS_FUZZ=ON). Run: scripts/fuzz.sh 60 brs_fuzz_tif_rewrite
#include "TifSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseRewriteInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
