// What the fuzz targets of the image readers share: a Qt application for the platform classes, caps that
// keep every run fast, and one input loaded (any input loads or fails with an exception, never crashes)
// and, when it loaded, saved again.
#pragma once

#include "imaging/formats/bmp/EnGbm.h"

#include <QBuffer>
#include <QGuiApplication>

namespace brs::fuzz {

inline void StartQt(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
}

// Larger images are refused cleanly.
inline void CapGbmReads() { SetImageReadLimits({int64_t(4) << 20, int64_t(16) << 20}); }

// Loads the input into a G (every page as a frame when MultiLoad), then saves what loaded.
template <class G>
void LoadAndSave(const uint8_t* data, size_t size, bool MultiLoad = false)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    G g;
    g.SetMultiLoad(MultiLoad);
    try {
        g.LoadFromStream(in);
    } catch (const Exception&) {
    }
    if (g.IsEmpty())
        return;
    try {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        g.SaveToStream(out);
    } catch (const Exception&) {
    }
}

// Loads the input with a layered-image Reader, then with the format class G with QuickRead set.
template <class Reader, class G>
void LoadReaderAndFormat(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    Reader reader;
    try {
        reader.LoadFromStream(in);
    } catch (const Exception&) {
    }
    G g;
    g.SetQuickRead(true);
    in.seek(0);
    try {
        g.LoadFromStream(in);
    } catch (const Exception&) {
    }
}

}  // namespace brs::fuzz

// The start-up entry point of a target: Qt, then Setup.
#define BRS_FUZZ_INITIALIZE(Setup)                                      \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)         \
    {                                                                    \
        brs::fuzz::StartQt(argc, argv);                                  \
        Setup();                                                         \
        return 0;                                                        \
    }

// A whole target that loads and saves its input as a G with the GBM caps.
#define BRS_GBM_FUZZ_TARGET(G)                                              \
    BRS_FUZZ_INITIALIZE(brs::fuzz::CapGbmReads)                             \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) \
    {                                                                       \
        brs::fuzz::LoadAndSave<G>(data, size);                              \
        return 0;                                                           \
    }
