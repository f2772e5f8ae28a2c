// Fuzz target of the EPS reader: any input loads its preview or fails with an exception, never crashes.
#include "imaging/formats/metafile/EnEpsGr.h"
#include "FuzzLoad.h"

BRS_FUZZ_INITIALIZE(brs::fuzz::CapGbmReads)
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    brs::TEPSGraphic g;
    try {
        g.LoadFromStream(in);
    } catch (const brs::Exception&) {
    }
    return 0;
}
