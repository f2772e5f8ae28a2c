// The portable anymap format class: PBM, PGM and PPM files in their plain (P1-P3) and raw (P4-P6) forms,
// read and written through 4096-byte buffers.
#pragma once

#include "imaging/core/EnDiGrph.h"

namespace brs {

// The form written: plain text samples or raw binary ones.
BRS_ENUM(TPpmMode, pmAscii, pmBinary)

class TPpmGraphic : public TDibGraphic {
    BRS_CLASS(TPpmGraphic, TDibGraphic)
public:
    TPpmGraphic() = default;

    // From another TPpmGraphic its Mode first, then the image as TDibGraphic copies it.
    void Assign(TPersistent* Source) override;

    // Set by loading from the magic (P1-P3 plain, P4-P6 raw), so a loaded image is written back in its form.
    TPpmMode Mode() const { return FMode; }
    void SetMode(TPpmMode Value) { FMode = Value; }

    // Reads one anymap at the stream's position (ImageToLoad is ignored). Samples are scaled from the
    // file's maximum value to 0-255; above 255 raw samples are two bytes, most significant first. P1 -> and
    // P4 -> ifBlackWhite (1, black, is index 0), P2, P5 -> ifGray256, P3, P6 -> ifTrueColor. A bad magic, a
    // damaged header or data ending early raise EImageFormatError "Not a valid PPM file"; an image over
    // the read limits EImageFormatError "Image too large: ..."; the graphic is then left as it was. The
    // stream is left just after the image when it can seek.
    void SingleLoadFromStream(QIODevice& Stream, int ImageToLoad) override;
    // Black and white -> P1/P4, grays -> P2/P5 (16 grays as index x 17 under 255), colours -> P3/P6.
    void SaveToStream(QIODevice& Stream) override;
    // "P" and a digit 1 to 6 (position kept).
    bool IsValidStream(QIODevice& Stream) override;

private:
    TPpmMode FMode = pmAscii;
};

}  // namespace brs
