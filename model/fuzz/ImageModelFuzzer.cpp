// libFuzzer target for image records (thumbnails, schedules), trees of image collections, caption sets and
// watermark sets stored in model files, plain and compressed, the sets drawn onto a small picture (built
// with -DBRS_FUZZ=ON). Run: scripts/fuzz.sh 60 brs_fuzz_image_model
#include "ImageModelSample.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

// Fonts need a GUI application; the offscreen platform needs no display.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseImageModelInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
