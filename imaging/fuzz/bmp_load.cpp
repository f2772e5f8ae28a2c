// Fuzz target of the BMP reader (the GBM handler and the platform-bitmap fallback): any input loads or
// fails with an exception, never crashes. A loaded image is written again.
#include "imaging/formats/bmp/EnBmpGr.h"
#include "FuzzLoad.h"

BRS_GBM_FUZZ_TARGET(brs::TBitmapGraphic)
