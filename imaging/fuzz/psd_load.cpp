// Fuzz target of the Photoshop reader: any input loads or fails with an exception, never crashes; the
// format class reads the same input with QuickRead set.
#include "imaging/formats/psd/EnPsdGr.h"
#include "FuzzLoad.h"
#include "imaging/formats/psd/GraphicEx.h"

BRS_FUZZ_INITIALIZE(brs::fuzz::CapGbmReads)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::fuzz::LoadReaderAndFormat<brs::TPSDGraphic, brs::TEnPsdGraphic>(data, size);
    return 0;
}
