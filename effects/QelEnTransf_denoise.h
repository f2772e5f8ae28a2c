// Noise reduction: blurs the large flat areas of a picture and keeps its detailed ones. The flat areas are
// found on a reduced, blurred copy as regions of similar colour larger than a share of the copy's size; the
// soft mask made from them mixes a lightly blurred copy into the picture. The work runs on a private effect
// processor without undo, so one transform object may serve several threads at once.
#pragma once

#include "imaging/transforms/EnTransf.h"

namespace brs {

class TDeNoiseTransform : public TImageTransform {
    BRS_CLASS(TDeNoiseTransform, TImageTransform)
public:
    // In place; the picture keeps its resolution. Refuses a picture that is not true colour with the blur's
    // Exception ("GBlur only works for 24-bit bitmaps"), the picture unchanged.
    void Apply(TDibGraphic* Graphic) override;
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override { CopyThenApply(Source, Dest); }
    // Mask: Source's size, true colour, white, with every pixel black that lies in a region of more than
    // max (SmallestRegion, 5) pixels grown (tolerance 0.05) from an unmarked seed of rows 1 .. height - 2 and
    // columns 1 .. width - 1 of Source (true colour).
    virtual void BuildMask(const TDibGraphic& Source, TDibGraphic& Mask, int SmallestRegion);

    // The blur radius of the reduced copy (2..20 once set) and the divisor of the smallest region size.
    int Strength() const { return FStrength; }
    int Level() const { return FLevel; }
    // Strength := Value limited to 2..20, Level := four times that.
    void SetStrength(int Value);
    // The reduction of a picture of Width x Height: its shorter side div 375, at least 1.
    static int ReductionFactor(int Width, int Height);

private:
    int FStrength = 3;
    int FLevel = 24;
};

}  // namespace brs
