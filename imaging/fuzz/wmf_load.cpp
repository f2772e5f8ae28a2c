// Fuzz target of the metafile reader on WMF data: any input loads or fails with an exception, never
// crashes; what loads is drawn again over white and black for its mask, and written as an EMF.
#include "FuzzMetafile.h"

BRS_FUZZ_INITIALIZE(brs::fuzz::CapMetafileReads)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::fuzz::LoadMetafile(data, size);
    return 0;
}
