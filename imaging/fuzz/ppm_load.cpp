// Fuzz target of the anymap reader: any input loads or fails with an exception, never crashes. A loaded
// image is written again in the form its magic chose.
#include "imaging/formats/ppm/EnPpmGr.h"
#include "FuzzLoad.h"

BRS_GBM_FUZZ_TARGET(brs::TPpmGraphic)
