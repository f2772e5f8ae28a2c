// What the GIF fuzz targets share: small caps that keep every run fast, and one input loaded into an image
// whose warnings are dropped (a damaged input raises and leaves the image as it was).
#pragma once

#include "FuzzLoad.h"
#include "imaging/formats/gif/GIFImage.h"

namespace brs::fuzz {

inline void LoadGif(TGIFImage& Gif, const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    Gif.OnGIFWarning = TGIFWarning::FromFunction([](TPersistent*, int, const QString&) {}, nullptr);
    try {
        Gif.LoadFromStream(in);
    } catch (const Exception&) {
    }
}

}  // namespace brs::fuzz
