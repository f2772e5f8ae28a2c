// libFuzzer target for the frame renderer (built with -DBRS_FUZZ=ON): the input read as a frame library,
// plain and compressed, and each of its first designs rendered onto a 64 x 48 picture, with and without an
// image record, through the effect processor's units (layer effects, captions, watermarks). The read limits
// are lowered so that a design that grows the picture past them stops early with the library's error.
// Run: scripts/fuzz.sh 60 brs_fuzz_frame_render (seeds: the image-model corpus, whose frame libraries count)
#include "effects/uEffectProcessor.h"
#include "model/uWallSched_Files.h"
#include "model/uWallSched_Frames.h"
#include "model/uWallSched_ImageItem.h"
#include "testing/FuzzApplication.h"

#include "foundation/objects/PublicTypes.h"

#include <QGuiApplication>
#include <cstddef>
#include <cstdint>

namespace {

void RenderDesigns(const QByteArray& Bytes, bool Compressed)
{
    using namespace brs;
    TOwnedPtr<TFrameDesignModel> model(NewObject<TFrameDesignModel>());
    model->MaxStreamSize = 1 << 20;
    TModelStream stream;
    stream.write(Bytes);
    try {
        model->FromStream(stream, Compressed);
    } catch (const Exception&) {
        return;
    }
    TDibGraphic picture;
    picture.NewImage(64, 48, ifTrueColor, nullptr, 72, 72);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) picture.SetRGB(x, y, MakeRgb(uint8_t(4 * x), uint8_t(5 * y), uint8_t(x + y)));
    TOwnedPtr<TImageItem> item(NewObject<TImageItem>(nullptr));
    item->FileName = QStringLiteral("/nonexistent/fuzz.jpg");
    for (int i = 0; i < std::min(model->FrameDesigns()->Count(), 4); ++i) {
        TFrameDesign* design = model->FrameDesigns()->Items(i);
        for (TImageItem* record : {static_cast<TImageItem*>(nullptr), item.get()}) {
            TDibGraphic framed;
            try {
                design->Frame(&picture, &framed, record, nullptr);
            } catch (const Exception&) {
                continue;
            }
            if (framed.IsEmpty()) std::abort();  // a finished design always leaves a picture
        }
    }
}

}  // namespace

// Fonts need a GUI application; the offscreen platform needs no display. It lives as long as the process.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    brs::fuzz::OffscreenApplication<QGuiApplication>(*argc, *argv);
    brs::TImageReadLimits limits = brs::ImageReadLimits();
    limits.MaxPixels = 256 * 1024;
    brs::SetImageReadLimits(limits);
    brs::InitializeDataModel();
    brs::InitializeEffects();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    RenderDesigns(bytes, false);
    RenderDesigns(bytes, true);
    return 0;
}
