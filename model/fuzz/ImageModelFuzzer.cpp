// libFuzzer target for image records (thumbnails, schedules) and trees of image collections stored in model
// files, plain and compressed (built with -DBRS_FUZZ=ON). Run: scripts/fuzz.sh 60 brs_fuzz_image_model
#include "ImageModelSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseImageModelInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
