// The Paint Shop Pro format class: ".psp" and ".pspimage" files read through TPSPGraphic (GraphicEx.h), or,
// with QuickRead, from the JPEG preview embedded in the file. Files are only read.
#pragma once

#include "imaging/core/EnDiGrph.h"

namespace brs {

class TEnPspGraphic : public TDibGraphic {
    BRS_CLASS(TEnPspGraphic, TDibGraphic)
public:
    TEnPspGraphic() = default;

    // Set by callers that want a preview rather than the full image.
    bool QuickRead() const { return FQuickRead; }
    void SetQuickRead(bool Value) { FQuickRead = Value; }

    // With QuickRead the first embedded JPEG of the whole stream that is at most 2 MB long and has more
    // than 9600 pixels is the image; otherwise (or without one) the first raster layer is read with
    // TPSPGraphic's errors from the stream's position. ImageToLoad is ignored. Progress 0, rows, 100.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // A Paint Shop Pro header of major version 3 or later (position kept).
    bool IsValidStream(QIODevice& Stream) override;
    // EInvalidGraphic: the format is read only.
    void SaveToStream(QIODevice& Stream) override;

    // The smallest preview QuickRead takes: more pixels than this.
    static constexpr int64_t CQuickReadMinPixels = 9600;

private:
    bool FQuickRead = false;
};

}  // namespace brs
