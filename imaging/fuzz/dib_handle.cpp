// Fuzz target of packed-DIB import (the clipboard's and drops' form): any input becomes an image or raises
// "Invalid HDIB", never crashes; an image that came in goes out as a DIB and back, and its BMP stream is
// written.
#include "FuzzLoad.h"

BRS_FUZZ_INITIALIZE(brs::fuzz::CapGbmReads)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray dib(reinterpret_cast<const char*>(data), qsizetype(size));
    brs::TDibGraphic g;
    try {
        g.AssignFromDIBHandle(dib);
    } catch (const brs::Exception&) {
        return 0;
    }
    if (g.IsEmpty()) return 0;
    const QByteArray out = g.AsDibHandle();
    brs::TDibGraphic back;
    back.AssignFromDIBHandle(out);  // our own DIB always reads back
    QBuffer bmp;
    bmp.open(QIODevice::WriteOnly);
    brs::DibHandleToBmpStream(out, bmp);
    return 0;
}
