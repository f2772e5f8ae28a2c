// Fuzz target of the PDF reader: any input counts its pages and loads each of the first four (the first
// also when no page was counted), or fails with an exception, never crashes. A loaded page is written
// again and, for a document of at most four pages, appended to the input.
#include "imaging/formats/pdf/EnPdfGr.h"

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
    constexpr int cMaxPages = 4;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadWrite);
    TPdfGraphic g;
    int count = 0;
    try {
        count = g.GetImageCount(in);
    } catch (const Exception&) {
    }
    for (int page = 1; page <= std::max(1, std::min(count, cMaxPages)); ++page) {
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
            if (count <= cMaxPages)
                g.AppendToStream(in);
        } catch (const Exception&) {
        }
    }
    return 0;
}
