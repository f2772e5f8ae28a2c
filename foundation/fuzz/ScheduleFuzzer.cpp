// libFuzzer target for schedules: arbitrary stored values and windows through GetPeriods (built with
// -DBRS_FUZZ=ON). Run: scripts/fuzz.sh 60 brs_schedule_fuzzer
#include "ScheduleFuzzInput.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (brs::sample::ExerciseScheduleInput(QByteArrayView(data, static_cast<qsizetype>(size))) < 0) std::abort();
    return 0;
}
