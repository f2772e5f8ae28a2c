// The BMP format class: reads 1, 4, 8 and 24-bit bitmaps through the GBM bridge and every other bitmap
// (16 and 32 bits, bit fields, V4 and V5 headers, top-down rows) through the platform bitmap; writes
// Windows BMP files itself from the bitmap's header, colour table and rows.
#pragma once

#include "EnGbm.h"

namespace brs {

// A BMP file neither reader can read (the platform bitmap's message).
class EBmpError : public EImageFormatError { using EImageFormatError::EImageFormatError; };

class TBitmapGraphic : public TDibGraphic {
    BRS_CLASS(TBitmapGraphic, TDibGraphic)
public:
    // Reads the BMP at the stream's position (ImageToLoad is ignored), with the resolution of its info
    // header. When neither reader can read it, the fallback's error is raised as EBmpError and the graphic
    // stays as it was; a size the data cannot hold (EImageSizeError) is not tried again by the fallback.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // A 14-byte file header, the 40-byte info header, the colour table and the rows bottom-up.
    void SaveToStream(QIODevice& Stream) override;
    // "BM" at the stream's position (kept).
    bool IsValidStream(QIODevice& Stream) override;
};

}  // namespace brs
