// Fuzz target of the Paint Shop Pro reader: any input loads or fails with an exception, never crashes;
// the format class reads it again with QuickRead, which scans it for an embedded JPEG first.
#include "imaging/formats/psd/EnPspGr.h"
#include "FuzzLoad.h"
#include "imaging/formats/psd/GraphicEx.h"

BRS_FUZZ_INITIALIZE(brs::fuzz::CapGbmReads)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::fuzz::LoadReaderAndFormat<brs::TPSPGraphic, brs::TEnPspGraphic>(data, size);
    return 0;
}
