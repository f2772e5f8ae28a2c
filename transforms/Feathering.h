// Soft masks from vector shapes, pictures mixed by masks, and drop shadows. Every image made here is true
// colour; the inputs are read by colour whatever their format.
#pragma once

#include "BlendModes.h"

namespace brs {

class TFeathering {
public:
    // Output (First's size): m = the mask's red byte; 255 copies First, else each channel is
    // (m x First + (255 - m) x Second) div 255. Mask pixels outside the mask count as 255, Second pixels
    // outside Second as black. Output may be one of the inputs (written in place when it already has
    // First's size in true colour); true-colour inputs are read without a copy. Nothing when First is
    // missing or empty.
    static void MixByMask(TDibGraphic* First, TDibGraphic* Second, TDibGraphic& Output, TDibGraphic* Mask);
    // Output: Reference's size, filled with Color, the shapes' outlines drawn on it.
    static void FillLayer(const TVectorGraphicsList& Shapes, TDibGraphic* Reference, TColor Color,
                          TDibGraphic& Output);
    // Mask: Reference's size, black; for i = 1 .. Steps every shape filled in grey 255 x i / Steps grown by
    // Steps - i steps (the outermost ring darkest, the shape white); then optionally a 3 x 3 box average in
    // place (border excluded) and the inversion.
    static void FeatherMask(const TVectorGraphicsList& Shapes, TDibGraphic* Reference, bool Invert, bool Blur,
                            int Steps, TDibGraphic& Mask);
    // Source inside the shapes fading over the rings into Fringe. Output may be Source; nothing when nil.
    static void FeatherMerge(const TVectorGraphicsList& Shapes, TDibGraphic* Source, bool Invert, bool Blur,
                             int Steps, TColor Fringe, TDibGraphic* Output);
    // The image with a soft shadow of Size pixels onto Output (nothing when nil or the image is missing).
    static void DrawDropShadow(TDibGraphic* Image, TDibGraphic* Output, TFramingStyle SizeMode,
                               TShadowPosition Position, TWindDirection Direction, TColor ShadowColor,
                               TColor BackColor, int Size);
    // Output (Photo's size): the photo mixed into a grey copy of the mask by the weight of the mask pixel
    // (mode 0 red minus the mean of green and blue, 1 green, 2 blue, others 0); white mask pixels and
    // weight 0 give the grey copy. Mask pixels outside the mask count as black.
    static void ApplyColorMask(TDibGraphic* Photo, TDibGraphic* Mask, int MaskMode, TDibGraphic& Output);
};

}  // namespace brs
