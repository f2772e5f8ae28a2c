// Per-pixel arithmetic of the tone transforms over plain colour values: the HSL colour model, the
// lightness curves of brightness and contrast, the gamma table, gray weights and the 3 x 3 convolution
// of one row of blue, green, red bytes. No image class is involved; the transforms apply these.
#pragma once

#ifndef BRS_INSIDE_IMAGING
#error "a header private to the image library: include its public headers instead"
#endif

#include <array>
#include <cstdint>

namespace brs {

// Hue 0..1 (-1 when undefined, for grays), saturation and lightness 0..1, from channels 0..255.
void RgbValuesToHsl(int Red, int Green, int Blue, float& Hue, float& Saturation, float& Lightness);
// Back to channels 0..255.
void HslToRgbValues(float Hue, float Saturation, float Lightness, int& Red, int& Green, int& Blue);

// Lightness raised by Percent / 100, bounded to 0..1.
float BrightenLightness(float Lightness, double Percent);
// Lightness pulled along a sine curve toward 0 below one half and toward 1 above it, by Factor / 5
// (negated, pushing toward one half, when Increase is false), bounded to 0..1.
float ContrastLightness(float Lightness, int Factor, bool Increase);

// Channel value lookup v -> 255 (v / 255)^(1 / Gamma), rounded (halves to even); entry 0 is 0.
std::array<uint8_t, 256> GammaTable(double Gamma);

// Channel weights in thousandths, applied as (wR r + wG g + wB b) div 1000, bounded to 0..255.
struct TGrayWeights {
    int64_t Red, Green, Blue;
    TGrayWeights(double RedWeight, double GreenWeight, double BlueWeight);
    uint8_t Gray(int RedValue, int GreenValue, int BlueValue) const;
};

// A 3 x 3 kernel: rows top to bottom, columns left to right, and the divisor of the weighted sum.
struct TKernel3x3 {
    int8_t Weights[3][3];
    int Divisor;  // 0 is taken as 1
};

// Pixels 1 .. Width - 2 of Out (blue, green, red bytes) from the three source rows around it: each
// channel's weighted sum, 0 when negative, else divided by the divisor (truncating) and bounded to
// 0..255. Pixels 0 and Width - 1 of Out are left alone.
void ConvolveRow(const uint8_t* Above, const uint8_t* Row, const uint8_t* Below, int Width,
                 const TKernel3x3& Kernel, uint8_t* Out);

}  // namespace brs
