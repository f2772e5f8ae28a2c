// libFuzzer target for catalogue models in model files, plain and compressed, with deeply nested
// sub-labels among its seeds (built with -DBRS_FUZZ=ON). Run: scripts/fuzz.sh 60 brs_fuzz_catalog_model
#include "CatalogModelSample.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseCatalogModelInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
