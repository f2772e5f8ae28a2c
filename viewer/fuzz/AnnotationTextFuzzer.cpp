// libFuzzer target for the annotation text (built with -DBRS_FUZZ=ON): any bytes read by an annotations editor
// offscreen, written, read and written again to the same text, and painted.
// Run: scripts/fuzz.sh 600 brs_fuzz_annotation_text
#include "AnnotationTextFuzzBody.h"
#include "testing/FuzzApplication.h"

#include <QApplication>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::fuzz::OffscreenApplication<QApplication>("brs_fuzz_annotation_text");
    brs::sample::ExerciseAnnotationText(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
