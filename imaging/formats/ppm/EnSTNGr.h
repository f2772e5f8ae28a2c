// The fractal file type: opening such a file by name shows a built-in placeholder picture; a stream is
// read as an anymap.
#pragma once

#include "EnPpmGr.h"

namespace brs {

class TStnGraphic : public TPpmGraphic {
    BRS_CLASS(TStnGraphic, TPpmGraphic)
public:
    // Ignores the file: the image becomes the 140 x 140 placeholder "STNBITMAP" (8 bits, 256 colours).
    void LoadFromFile(const QString& FileName) override;
};

}  // namespace brs
