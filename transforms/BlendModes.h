// Pixel mixing: TBlender mixes a top image into a base image channel by channel through one of 28 blend
// modes, with an opacity, a channel mask, a key and a replacement colour, and draws two-colour gradients;
// TFeathering builds soft masks from vector shapes, draws drop shadows and mixes pictures by masks.
//
// Colours are TColor values $00BBGGRR; NoColor (-1) stands for no key or replacement colour. Channel mask:
// 1 red, 2 green, 4 blue. Opacity 0..256 (256 the mode's result alone, 0 the base alone), clamped. All
// operations work on true-colour working copies and run their rows in parallel with the serial result.
#pragma once

#include "VectorGraphics.h"

#include "imaging/transforms/EnTransf.h"

#include <QRect>

class QPainter;

namespace brs {

constexpr TColor NoColor = TColor(-1);

BRS_ENUM(TBlendMode, bmNormal, bmAverage, bmMultiply, bmScreen, bmDarken, bmLighten, bmDifference, bmNegation,
         bmExclusion, bmOverlay, bmHardLight, bmSoftDarken, bmSoftLight, bmColorDodge, bmColorBurn,
         bmInverseColorDodge, bmInverseColorBurn, bmSoftDodge, bmSoftBurn, bmReflect, bmGlow, bmFreeze, bmHeat,
         bmAdditive, bmSubtractive, bmInterpolation, bmStamp, bmXor)

// The frame designs' directions, shadow positions and size modes.
BRS_ENUM(TWindDirection, wdCenter, wdN, wdE, wdS, wdW, wdNE, wdSE, wdSW, wdNW)
BRS_ENUM(TShadowPosition, spOuter, spInner)
BRS_ENUM(TFramingStyle, frFit, frAdditive)

// A mode's channel function of the base byte A and the top byte B.
using TBlendFunction = uint8_t (*)(int A, int B);

class TBlender : public TImageTransform {
    BRS_CLASS(TBlender, TImageTransform)
public:
    // The function of Mode taken modulo 128; nil above 27.
    static TBlendFunction ModeFunction(uint8_t Mode);
    // The 256 x 256 results of a mode 0..27 (index A x 256 + B), built on first use.
    static const uint8_t* ModeTable(TBlendMode Mode);

    // BlendBitmaps with the mode's function; a mode without one leaves Output untouched. Nothing for a
    // missing base or top.
    void Blend(uint8_t Mode, TDibGraphic* Base, TDibGraphic* Top, TDibGraphic& Output, int Opacity,
               int ChannelMask, TColor KeyColor, TColor ReplacementColor);
    // The pixel loop: working copies of the larger width and height (the uncovered part black), the output
    // a new true-colour image of that size. A top pixel of the key colour gives the replacement colour (the
    // base pixel for NoColor); otherwise each masked channel is A + Opacity x (f(A, B) - A) / 256.
    void BlendBitmaps(TBlendMode Mode, TDibGraphic* Base, TDibGraphic* Top, TDibGraphic& Output, int Opacity,
                      int ChannelMask, TColor KeyColor, TColor ReplacementColor);
    // Blend into a new image assigned to Destination, which keeps its resolution; Base and Destination
    // may be the same graphic.
    void BlendInto(uint8_t Mode, TDibGraphic* Base, TDibGraphic* Top, TDibGraphic* Destination, int Opacity,
                   int ChannelMask, TColor KeyColor, TColor ReplacementColor);
    void ScreenBlend(TDibGraphic* Base, TDibGraphic* Top, TDibGraphic& Output, TColor KeyColor, int Opacity);
    // Top resized to Base's size when it differs, then Screen at full opacity with white as key and Color
    // as its replacement.
    void ScreenBlendFitted(TDibGraphic* Base, TDibGraphic* Top, TColor Color, TDibGraphic& Output);
    // A ramp from Start at the rectangle's left (top) edge to End at 2P, P = Right (Bottom) x Percent / 100,
    // then End to the far edge; Direction 0 horizontal, 1 vertical, 2 horizontal when the canvas is wider
    // than high, 3 circular: the same ramp turned about the rectangle's centre, P being Percent of its half
    // diagonal. Rect's right and bottom edges are excluded; nothing is painted outside it.
    static void GradientFill(QPainter& Canvas, TColor Start, int Percent, int Direction, const QRect& Rect,
                             TColor End);
    // Source multiplied by a gradient layer of its size into Destination (which keeps its resolution);
    // clNone as Start is RGB(97, 148, 231). Nothing when either graphic is missing.
    void GradientMultiply(TDibGraphic* Source, TDibGraphic* Destination, TColor Start, TColor End, int Direction,
                          int Percent);
};

}  // namespace brs
