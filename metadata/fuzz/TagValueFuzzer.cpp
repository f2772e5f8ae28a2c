// libFuzzer target for tag values (built with -DBRS_FUZZ=ON): arbitrary formats, counts and bytes through
// Value, RawTagValue, Value write and FormatTagValue with every table row.
// Run: scripts/fuzz.sh 60 brs_fuzz_tag_values
#include "TifSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseTagInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
