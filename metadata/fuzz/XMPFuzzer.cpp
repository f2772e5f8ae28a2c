// libFuzzer target for XMP side files (LoadFromFile, BuildDocument, the rebuilt text read back) with and
// without the schema model (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_fuzz_xmp
#include "XMPPacketSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseXMPInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
