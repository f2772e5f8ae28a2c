// The Photoshop format class: ".psd" and ".pdd" files read through TPSDGraphic (GraphicEx.h) into the image
// library's bitmap. Files are only read.
#pragma once

#include "imaging/core/EnDiGrph.h"

namespace brs {

class TEnPsdGraphic : public TDibGraphic {
    BRS_CLASS(TEnPsdGraphic, TDibGraphic)
public:
    TEnPsdGraphic() = default;

    // Kept for callers that ask for a preview; a Photoshop file is always read in full.
    bool QuickRead() const { return FQuickRead; }
    void SetQuickRead(bool Value) { FQuickRead = Value; }

    // Reads the merged image at the stream's position (ImageToLoad is ignored) with TPSDGraphic's errors;
    // a 32-bit image becomes true colour. Progress 0, rows, 100.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // A Photoshop header of version 1 (position kept).
    bool IsValidStream(QIODevice& Stream) override;
    // EInvalidGraphic: the format is read only.
    void SaveToStream(QIODevice& Stream) override;

private:
    bool FQuickRead = false;
};

}  // namespace brs
