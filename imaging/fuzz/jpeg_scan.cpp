// Fuzz target of the embedded-JPEG scan: any stream is scanned forwards and backwards, with and without
// bounds, never crashing; a found picture lies inside the stream.
#include "imaging/formats/jpeg/EnJpgScan.h"
#include "FuzzLoad.h"

BRS_FUZZ_INITIALIZE(brs::fuzz::CapGbmReads)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    const struct {
        int64_t MinPixels;
        bool Backwards;
        int64_t MinSize, MaxSize;
    } scans[] = {{0, false, -1, -1}, {48, false, 100, 4000}, {0, true, -1, -1}, {16, true, 10, -1}};
    for (const auto& s : scans) {
        brs::TDibGraphic g;
        int64_t start = 0, end = 0;
        if (brs::FindJpegInStream(in, start, end, &g, s.MinPixels, s.Backwards, s.MinSize, s.MaxSize) &&
            (start < 0 || end > int64_t(size) || start >= end || g.IsEmpty()))
            __builtin_trap();
    }
    return 0;
}
