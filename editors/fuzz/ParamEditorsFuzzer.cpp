// libFuzzer target for the macro-param editors (built with -DBRS_FUZZ=ON): param models from model files and
// XMP side files laid out by the editor handler offscreen, refreshed, changed and reset.
// Run: scripts/fuzz.sh 60 brs_fuzz_param_editors
#include "ParamEditorsFuzzBody.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>

// Fontconfig keeps its process-wide cache, which Qt's font database fills once, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "brs_fuzz_param_editors";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    brs::sample::ExerciseParamEditorsInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
