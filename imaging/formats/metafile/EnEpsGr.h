// The EPS format class: the TIFF or WMF preview that DOS-format EPS files carry beside their PostScript,
// read through the TIFF or the metafile format class. The PostScript itself is not interpreted.
#pragma once

#include "imaging/core/EnDiGrph.h"

namespace brs {

class TEPSGraphic : public TDibGraphic {
    BRS_CLASS(TEPSGraphic, TDibGraphic)
public:
    // Reads the preview of the EPS at the stream's position (ImageToLoad is ignored); the header's offsets
    // count from that position. The TIFF preview is taken when there is one. No DOS EPS header, no
    // preview, or a preview reaching past the end of the data raise EImageFormatError "EPS file does not
    // have a preview". Without a TIFF preview the WMF one is drawn over white. The preview reader's errors
    // pass through. A failed load leaves the graphic as it was.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // The bytes C5 D0 D3 C6 (position kept).
    bool IsValidStream(QIODevice& Stream) override;
};

}  // namespace brs
