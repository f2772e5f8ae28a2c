// Fuzz target of the JPEG readers: any input loads or fails with an exception, never crashes. Each input
// goes through TJpegGraphic's loader, once in full and once resizing while it decodes (to a quarter, the
// filter chosen by the input's first byte), TJPEGImage's header reading and decoding, and one lossless
// transform chosen by the input's last byte.
#include "imaging/formats/EnCLib.h"
#include "imaging/formats/jpeg/EnJpgGr.h"
#include "imaging/formats/jpeg/jpegex.h"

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
    try {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TJpegGraphic g;
        g.LoadFromStream(in);
    } catch (const Exception&) {
    }
    try {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TJpegGraphic g;
        TJpegGraphic::TLoadResizePlan plan = [filter = size ? data[0] % (CResampleFilterCount + 1) : 0](
                                                 int w, int h, TResizeTransform& t) {
            t.TargetWidth = std::max(2, w / 4);
            t.TargetHeight = std::max(2, h / 4);
            t.Resample = filter < CResampleFilterCount;
            t.FilterIndex = uint8_t(filter % CResampleFilterCount);
            return true;
        };
        // Half of the inputs take the reduced DCT scale the resize allows.
        if (size > 1 && (data[1] & 1) != 0) plan = TJpegGraphic::TReducedPlan{plan};
        g.SetLoadResize(plan);
        g.LoadFromStream(in);
    } catch (const Exception&) {
    }
    try {
        QBuffer in(&bytes);
        in.open(QIODevice::ReadOnly);
        TJPEGImage j;
        j.LoadFromStream(in);
        j.DecodeBitmap();
        j.TransformLossless(size ? data[size - 1] % 7 : 0);
        j.DecodeBitmap();
    } catch (const Exception&) {
    }
    return 0;
}
