// Fuzz target of the road by which file bytes reach Qt's image reader (formats without a class of ours in
// the viewer, annotation pictures, script forms' pictures and image lists, PNG entries of icons): the
// first byte chooses the format the reader is asked for, the rest are the file. Any input decodes or fails
// with an exception; what the bytes declare is checked before the reader takes memory, so a run stays
// under the malloc limit scripts/fuzz.sh sets.
#include "imaging/core/EnForeignRead.h"
#include "FuzzLoad.h"

namespace {
const char* const CFormats[] = {"", "png", "jpeg", "gif", "bmp", "ppm", "xpm", "xbm", "svg", "webp", "ico", "tga", "tiff"};
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    brs::fuzz::StartQt(argc, argv);
    brs::fuzz::CapGbmReads();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const QByteArray format(CFormats[data[0] % std::size(CFormats)]);
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    try {
        const QImage image = brs::ReadForeignImage(bytes, format);
        if (image.isNull()) __builtin_trap();  // a read that returns says it decoded
    } catch (const brs::Exception&) {
    }
    return 0;
}
