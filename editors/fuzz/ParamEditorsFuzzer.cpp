// libFuzzer target for the macro-param editors (built with -DBRS_FUZZ=ON): param models from model files and
// XMP side files laid out by the editor handler offscreen, refreshed, changed and reset.
// Run: scripts/fuzz.sh 60 brs_fuzz_param_editors
#include "ParamEditorsFuzzBody.h"
#include "testing/FuzzApplication.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::fuzz::OffscreenApplication<QApplication>("brs_fuzz_param_editors");
    brs::sample::ExerciseParamEditorsInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
