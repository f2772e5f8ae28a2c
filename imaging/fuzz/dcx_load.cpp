// Fuzz target of the DCX reader: the page table and every page it names load or fail with an exception,
// never crash; a page is also appended to the input, which must leave the input whole when it fails.
#include "imaging/formats/bmp/EnDcxGr.h"
#include "FuzzLoad.h"

using namespace brs;

BRS_FUZZ_INITIALIZE(fuzz::CapGbmReads)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::LoadAndSave<TDcxGraphic>(data, size, true);
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadWrite);
    TDcxGraphic page;
    page.NewImage(2, 2, ifColor256, nullptr, 72, 72);
    try {
        page.AppendToStream(file);
    } catch (const EDcxError&) {
        if (bytes != QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))
            __builtin_trap();  // a refused append changed the file
    } catch (const Exception&) {
    }
    return 0;
}
