// libFuzzer target for Photoshop resource blocks and IIM datasets (ParseFromStream, ParseToIFD) (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_fuzz_iptc
#include "TifSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseIptcInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
