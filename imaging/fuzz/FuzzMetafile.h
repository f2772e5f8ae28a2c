// What the metafile fuzz targets share (their seeds differ: WMF or EMF data): small read limits, so that
// every input draws fast, and one input loaded, its mask drawn and the image written as an EMF.
#pragma once

#include "imaging/formats/metafile/EnWmfGr.h"
#include "FuzzLoad.h"

namespace brs::fuzz {

// Pictures of at most 1 million pixels, 16 MB of records.
inline void CapMetafileReads() { SetImageReadLimits({int64_t(1) << 20, int64_t(16) << 20}); }

inline void LoadMetafile(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    TMetaFileGraphic g;
    try {
        g.LoadFromStream(in);
        (void)g.UndrawnMask();
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        g.SaveToStream(out);
    } catch (const Exception&) {
    }
}

}  // namespace brs::fuzz

// Qt's font engines, which the text of a metafile (naming any font) makes, stay cached past the input,
// with what fontconfig, FreeType and HarfBuzz keep for them; the system libraries' stacks are cut at their
// first frame, so the whole of each is left out. Leaks of libwmf, libemf2svg and our code are still found.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Gui.so\nleak:libfontconfig.so\nleak:libfreetype.so\nleak:libharfbuzz.so\n";
}
