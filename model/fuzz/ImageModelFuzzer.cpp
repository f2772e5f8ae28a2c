// libFuzzer target for image models (galleries, templates; binary, compressed and as clipboard text), template
// files, upload states, image records (thumbnails, schedules), trees of image collections, caption sets,
// watermark sets, image-detail sets, frame libraries and effect lists stored in model files, plain and compressed, the sets drawn onto a small picture (built
// with -DBRS_FUZZ=ON). Run: scripts/fuzz.sh 60 brs_fuzz_image_model
#include "ImageModelSample.h"
#include "testing/FuzzApplication.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

// Fonts need a GUI application; the offscreen platform needs no display. It lives as long as the process
// (never destroyed), so the font caches it holds are not torn down behind the leak check at exit, and the
// seed inputs run once here, so that the font libraries' one-time set-up is not taken for a leak.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    brs::fuzz::OffscreenApplication<QGuiApplication>(*argc, *argv);
    for (const bool compressed : {false, true}) {
        brs::sample::ExerciseImageModelInput(brs::sample::SampleCaptionSet(compressed));
        brs::sample::ExerciseImageModelInput(brs::sample::SampleWatermarkSet(compressed));
        brs::sample::ExerciseImageModelInput(brs::sample::SampleDetailSet(compressed));
        brs::sample::ExerciseImageModelInput(brs::sample::SampleFrameLibrary(compressed));
        brs::sample::ExerciseImageModelInput(brs::sample::SampleEffectList(compressed));
        brs::sample::ExerciseImageModelInput(brs::sample::SampleImageModel(compressed));
        brs::sample::ExerciseImageModelInput(brs::sample::SampleUploadState(compressed));
    }
    brs::sample::ExerciseImageModelInput(brs::sample::SampleImageModelText());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    brs::sample::ExerciseImageModelInput(QByteArrayView(data, static_cast<qsizetype>(size)));
    return 0;
}
