// The PCX format class: ZSoft PC Paintbrush files of 1, 4, 8 and 24 bits read and written through the GBM
// bridge, with the resolution fields of the PCX header.
#pragma once

#include "EnGbm.h"

namespace brs {

class TPcxGraphic : public TDibGraphic {
    BRS_CLASS(TPcxGraphic, TDibGraphic)
public:
    // Reads the PCX at the stream's position (ImageToLoad is ignored), with its resolution. A failed load
    // leaves the graphic as it was.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // Writes a PCX file at the stream's position with the graphic's resolution; the stream is left at its end.
    void SaveToStream(QIODevice& Stream) override;
    // Byte 0 10, version 0, 2, 3, 4 or 5, encoding 1 and 1, 2, 4 or 8 bits per pixel (position kept).
    bool IsValidStream(QIODevice& Stream) override;

    // After a load: the file's data ended before the image did, and bytes of 255 stand in for the rest
    // (a warning says so in the image library's log). Callers that would write over the source can refuse.
    bool DataIncomplete() const { return FDataIncomplete; }

private:
    bool FDataIncomplete = false;
};

}  // namespace brs
