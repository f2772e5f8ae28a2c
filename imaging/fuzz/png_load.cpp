// Fuzz target of the PNG reader: any input loads or fails with an exception, never crashes. A loaded
// image is written again.
#include "imaging/formats/png/EnPngGr.h"

#include <QBuffer>
#include <QCoreApplication>

using namespace brs;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // keeps every run fast; larger images are refused cleanly
    SetImageReadLimits({int64_t(4) << 20, int64_t(256) << 20});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TPngGraphic g;
    try {
        g.LoadFromStream(in);
    } catch (const Exception&) {
    }
    if (!g.IsEmpty()) {
        try {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            g.SaveToStream(out);
        } catch (const Exception&) {
        }
    }
    return 0;
}
