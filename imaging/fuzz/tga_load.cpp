// Fuzz target of the TGA reader: any input loads or fails with an exception, never crashes. A loaded image
// is written again.
#include "EnTgaGr.h"
#include "FuzzLoad.h"

using namespace brs;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    fuzz::StartQt(argc, argv);
    SetGbmReadLimits({int64_t(4) << 20, int64_t(16) << 20});  // keeps every run fast; larger images are refused
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::LoadAndSave<TTgaGraphic>(data, size);
    return 0;
}
