// What the fuzz targets of the image readers share: a Qt application for the platform classes, and one
// input loaded (any input loads or fails with an exception, never crashes) and, when it loaded, saved again.
#pragma once

#include "foundation/SysUtils.h"

#include <QBuffer>
#include <QGuiApplication>

namespace brs::fuzz {

inline void StartQt(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
}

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

}  // namespace brs::fuzz
