// Fuzz target of the TIFF reader: any input counts its pages, loads the first two or fails with an
// exception, never crashes. A loaded page is written again and appended to the input.
#include "imaging/formats/tiff/EnTifGr.h"

#include <QBuffer>
#include <QCoreApplication>

using namespace brs;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // keeps every run fast; larger pages are refused cleanly
    SetImageReadLimits({int64_t(1) << 16, int64_t(256) << 20});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadWrite);
    TTiffGraphic g;
    try {
        g.GetImageCount(in);
    } catch (const Exception&) {
    }
    for (int page = 1; page <= 2; ++page) {
        try {
            in.seek(0);
            g.SingleLoadFromStream(in, page);
        } catch (const Exception&) {
        }
    }
    if (!g.IsEmpty()) {
        try {
            QBuffer out;
            out.open(QIODevice::ReadWrite);
            g.SaveToStream(out);
            g.AppendToStream(in);
        } catch (const Exception&) {
        }
    }
    return 0;
}
