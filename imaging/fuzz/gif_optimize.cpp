// Fuzz target of the GIF frames and optimization: any input loads or fails with an exception (keeping the
// image as it was); whatever loaded renders every frame with its mask, is optimized with every frame bit
// and into one colour map, and is written again.
#include "FuzzGif.h"

#include <QImage>

using namespace brs;

static void CapGifReads() { SetImageReadLimits({int64_t(1) << 18, int64_t(4) << 20}); }

BRS_FUZZ_INITIALIZE(CapGifReads)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TGIFImage gif;
    fuzz::LoadGif(gif, data, size);
    try {
        QImage canvas(17, 13, QImage::Format_RGB32);
        QPainter painter(&canvas);
        for (int i = 0; i < gif.Images()->ItemCount(); ++i) {
            TGIFSubImage* frame = gif.Images()->Frame(i);
            frame->MaskAvailable();
            frame->PaintFrame(painter, canvas.rect(), i % 2 == 1, true);
        }
        gif.ImageBitmap();
        gif.OptimizeFrames(foCropFrames | foMergeFrames | foCleanup | foColorMaps);
        gif.OptimizeColorMaps();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        gif.SaveToStream(out);
    } catch (const Exception&) {
    }
    return 0;
}
