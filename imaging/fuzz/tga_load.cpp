// Fuzz target of the TGA reader: any input loads or fails with an exception, never crashes. A loaded image
// is written again.
#include "imaging/formats/bmp/EnTgaGr.h"
#include "FuzzLoad.h"

BRS_GBM_FUZZ_TARGET(brs::TTgaGraphic)
