// libFuzzer target for the annotation text (built with -DBRS_FUZZ=ON): any bytes read by an annotations editor
// offscreen, written, read and written again to the same text, and painted.
// Run: scripts/fuzz.sh 600 brs_fuzz_annotation_text
#include "AnnotationTextFuzzBody.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>

// Fontconfig keeps its process-wide cache, which Qt's font database fills once, until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static int argc = 1;
    static char name[] = "brs_fuzz_annotation_text";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    (void)app;
    brs::sample::ExerciseAnnotationText(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
