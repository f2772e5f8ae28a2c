// libFuzzer target for XMP in image files: a JPEG, TIFF or Photoshop file in memory through LoadFromTif with
// IPTC, InitializeFromTif with every part, WriteToTif, the packet stored and the file rewritten into memory
// (built with -DBRS_FUZZ=ON). Run: scripts/fuzz.sh 60 brs_fuzz_xmp_image
#include "XMPPacketSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseXMPImageInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
