// libFuzzer target for the metadata models stored in model files (TTifModel, TMacroParamModel, the detail
// profiles TMetaSchemaModel and the field mappings TImageMetaMappingModel, plain and compressed; built with
// -DBRS_FUZZ=ON). Run: scripts/fuzz.sh 60 brs_fuzz_tif_model
#include "TifSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseTifModelInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
