// Fuzz target of the icon reader: any input loads or fails with an exception, never crashes. A loaded icon
// is written again.
#include "imaging/formats/icon/EnIcoGr.h"
#include "FuzzLoad.h"

BRS_GBM_FUZZ_TARGET(brs::TIconGraphic)
