// The TGA format class: Truevision Targa files read (colour-mapped, true-colour and grey, plain or
// run-length) and written (8 bits with a colour map, 24 bits) through the GBM bridge; one image a file.
#pragma once

#include "EnGbm.h"

namespace brs {

class TTgaGraphic : public TDibGraphic {
    BRS_CLASS(TTgaGraphic, TDibGraphic)
public:
    // The whole load is the one image of the file at the stream's position: MultiLoad and ImageToLoad play no part.
    void LoadFromStream(QIODevice& Stream) override;
    // The same load. A failed load leaves the graphic as it was.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // Only 8-bit (grey images through their grey colour map) and true-colour images: ETgaError "TARGA
    // image must be true color or 8 bit with palette" for the others.
    void SaveToStream(QIODevice& Stream) override;
    // A header whose image type, pixel depth and colour-map entry size this class reads (position kept).
    bool IsValidStream(QIODevice& Stream) override;
};

}  // namespace brs
