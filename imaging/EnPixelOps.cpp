/*
 * Does the arithmetic behind colour and filter changes: conversion between RGB bytes and hue,
 * saturation and lightness, lightness curves, a gamma table, weighted grey and a 3x3 kernel over
 * one row. The lightness functions work on the 0 to 1 scale that RgbValuesToHsl produces and
 * HslToRgbValues takes back. A hue of -1 means grey in both directions. Nothing is kept between
 * calls.
 */
#include "EnPixelOps.h"

#include "EnMisc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brs {

void RgbValuesToHsl(int Red, int Green, int Blue, float& Hue, float& Saturation, float& Lightness)
{
    const int mx = std::max({Red, Green, Blue}), mn = std::min({Red, Green, Blue});
    Lightness = float(mx + mn) / 510.0f;
    // Greys must leave here, because the divisions below would have a zero d.
    if (mx == mn) {
        Hue = -1.0f;
        Saturation = 0.0f;
        return;
    }
    const float M = float(mx) / 255.0f, m = float(mn) / 255.0f, d = M - m;
    Saturation = Lightness <= 0.5f ? d / (M + m) : d / (2.0f - M - m);
    const float r = (M - float(Red) / 255.0f) / d;
    const float g = (M - float(Green) / 255.0f) / d;
    const float b = (M - float(Blue) / 255.0f) / d;
    float sixths;
    // Pure red has Green equal to the minimum and b = 1, so sixths is 6 and the hue 1, not 0.
    if (Red == mx)
        sixths = Green == mn ? 5.0f + b : 1.0f - g;
    else if (Green == mx)
        sixths = Blue == mn ? 1.0f + r : 3.0f - b;
    else
        sixths = Red == mn ? 3.0f + g : 5.0f - r;
    Hue = sixths / 6.0f;
}

void HslToRgbValues(float Hue, float Saturation, float Lightness, int& Red, int& Green, int& Blue)
{
    const float v = Lightness <= 0.5f ? Lightness * (1.0f + Saturation)
                                      : Lightness + Saturation - Lightness * Saturation;
    // Without this test a hue of -1 would reach the default branch below and come out as a red.
    if (Saturation == 0.0f || Hue == -1.0f) {
        Red = Green = Blue = static_cast<int>(SafeTrunc(Lightness * 255.0f + 0.5f));
        return;
    }
    const float h = Hue * 6.0f;
    const int sextant = static_cast<int>(SafeTrunc(h));
    const float f = h - float(sextant), m = 2.0f * Lightness - v;
    const float rising = m + (v - m) * f, falling = v - (v - m) * f;
    float r, g, b;
    switch (sextant) {
    case 1: r = falling, g = v, b = m; break;
    case 2: r = m, g = v, b = rising; break;
    case 3: r = m, g = falling, b = v; break;
    case 4: r = rising, g = m, b = v; break;
    case 5: r = v, g = m, b = falling; break;
    // Takes sextant 0 and also 6, the hue of 1 for pure red; f is then 0, so rising equals m.
    default: r = v, g = rising, b = m; break;
    }
    Red = Round(r * 255.0f);
    Green = Round(g * 255.0f);
    Blue = Round(b * 255.0f);
}

float BrightenLightness(float Lightness, double Percent)
{
    return static_cast<float>(std::clamp(Lightness + Percent / 100.0, 0.0, 1.0));
}

float ContrastLightness(float Lightness, int Factor, bool Increase)
{
    const double f = (Increase ? Factor : -Factor) / 5.0;
    // An S-shaped curve that leaves 0, 0.5 and 1 in place. With Factor 5, a lightness of 0.25 has
    // a curve value of about 0.146 and moves halfway there, to about 0.198; decreasing moves it to
    // about 0.302.
    const double curve = (std::sin((Lightness - 0.5) * std::numbers::pi) + 1.0) / 2.0;
    return static_cast<float>(std::clamp(Lightness + (curve - Lightness) * f * 0.5, 0.0, 1.0));
}

std::array<uint8_t, 256> GammaTable(double Gamma)
{
    std::array<uint8_t, 256> table{};
    // Entry 0 stays 0. For gamma 2, entry 64 becomes 128.
    for (int i = 1; i < 256; ++i)
        table[i] = static_cast<uint8_t>(std::clamp(Round(Power(i / 255.0, 1.0 / Gamma) * 255.0), 0, 255));
    return table;
}

namespace {
// A weight in thousandths, bounded (to +-2^40) so that the weighted sum of three channels fits 64 bits.
int64_t Thousandths(double Weight)
{
    constexpr double limit = double(int64_t(1) << 40);
    return RoundHalfEven(std::clamp(Weight * 1000, -limit, limit));
}
}  // namespace

TGrayWeights::TGrayWeights(double RedWeight, double GreenWeight, double BlueWeight)
    : Red(Thousandths(RedWeight)), Green(Thousandths(GreenWeight)), Blue(Thousandths(BlueWeight))
{
}

uint8_t TGrayWeights::Gray(int RedValue, int GreenValue, int BlueValue) const
{
    // Whole thousandths keep white exact: weights 0.299, 0.587 and 0.114 give 255000 / 1000 = 255.
    const int64_t sum = (Red * RedValue + Green * GreenValue + Blue * BlueValue) / 1000;
    return static_cast<uint8_t>(std::clamp<int64_t>(sum, 0, 255));
}

// The first and last pixel of Out are left untouched, so the caller has to fill them. Out must not
// be one of the input rows, since the next pixel still reads the one just written.
void ConvolveRow(const uint8_t* Above, const uint8_t* Row, const uint8_t* Below, int Width,
                 const TKernel3x3& Kernel, uint8_t* Out)
{
    const uint8_t* rows[3] = {Above, Row, Below};
    const int divisor = Kernel.Divisor == 0 ? 1 : Kernel.Divisor;
    for (int x = 1; x < Width - 1; ++x)
        for (int ch = 0; ch < 3; ++ch) {
            int sum = 0;
            for (int r = 0; r < 3; ++r) {
                const uint8_t* p = rows[r] + 3 * (x - 1) + ch;
                sum += Kernel.Weights[r][0] * p[0] + Kernel.Weights[r][1] * p[3] + Kernel.Weights[r][2] * p[6];
            }
            Out[3 * x + ch] = static_cast<uint8_t>(sum < 0 ? 0 : std::clamp(sum / divisor, 0, 255));
        }
}

}  // namespace brs
