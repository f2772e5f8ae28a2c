// libFuzzer target for JPEG marker segments (TJpgMarkers.ParseFromStream) (built with -DBRS_FUZZ=ON).
// Run: scripts/fuzz.sh 60 brs_fuzz_jpeg_markers
#include "TifSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseJpegMarkersInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
