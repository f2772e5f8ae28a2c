// Fuzz target of the GIF reader: any input loads or fails with a GIFException (or another format error),
// never crashes. A loaded tree is written again with the LZW and with the run-length encoder.
#include "FuzzGif.h"

using namespace brs;

// Larger images are refused cleanly.
static void CapGifReads() { SetImageReadLimits({int64_t(1) << 20, int64_t(8) << 20}); }

BRS_FUZZ_INITIALIZE(CapGifReads)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TGIFImage gif;
    fuzz::LoadGif(gif, data, size);
    for (uint8_t kind : {0, 1}) {
        gif.CompressionKind = kind;
        try {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            gif.SaveToStream(out);
        } catch (const Exception&) {
        }
    }
    return 0;
}
