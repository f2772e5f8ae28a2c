#include "EnPixelOps.h"

#include "imaging/core/EnMisc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace brs {

void RgbValuesToHsl(int Red, int Green, int Blue, float& Hue, float& Saturation, float& Lightness)
{
    const int mx = std::max({Red, Green, Blue}), mn = std::min({Red, Green, Blue});
    Lightness = float(mx + mn) / 510.0f;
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
    const double curve = (std::sin((Lightness - 0.5) * std::numbers::pi) + 1.0) / 2.0;
    return static_cast<float>(std::clamp(Lightness + (curve - Lightness) * f * 0.5, 0.0, 1.0));
}

std::array<uint8_t, 256> GammaTable(double Gamma)
{
    std::array<uint8_t, 256> table{};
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
    const int64_t sum = (Red * RedValue + Green * GreenValue + Blue * BlueValue) / 1000;
    return static_cast<uint8_t>(std::clamp<int64_t>(sum, 0, 255));
}

namespace {

#pragma GCC diagnostic ignored "-Wpsabi"  // the vector types stay inside this file's inline code

typedef uint8_t TBytes8 __attribute__((vector_size(8)));
typedef int16_t TShort8 __attribute__((vector_size(16)));
typedef int32_t TInt8 __attribute__((vector_size(32)));
typedef float TFloat8 __attribute__((vector_size(32)));

inline TInt8 Load8(const uint8_t* p)
{
    TBytes8 v;
    std::memcpy(&v, p, sizeof v);
    // By way of 16 bits, which the compiler turns into vector widening rather than one byte at a time.
    return __builtin_convertvector(__builtin_convertvector(v, TShort8), TInt8);
}

// One output byte: the weighted sum, 0 when negative, else divided (truncating) and bounded.
inline uint8_t ConvolveByte(const uint8_t* const* rows, size_t i, const TKernel3x3& Kernel, int divisor)
{
    int sum = 0;
    for (int r = 0; r < 3; ++r) {
        const uint8_t* p = rows[r] + i - 3;
        sum += Kernel.Weights[r][0] * p[0] + Kernel.Weights[r][1] * p[3] + Kernel.Weights[r][2] * p[6];
    }
    return static_cast<uint8_t>(sum < 0 ? 0 : std::clamp(sum / divisor, 0, 255));
}

}  // namespace

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
__attribute__((target_clones("avx2", "default")))
#endif
void ConvolveRow(const uint8_t* Above, const uint8_t* Row, const uint8_t* Below, int Width,
                 const TKernel3x3& Kernel, uint8_t* Out)
{
    const uint8_t* rows[3] = {Above, Row, Below};
    const int divisor = Kernel.Divisor == 0 ? 1 : Kernel.Divisor;
    if (Width < 3)
        return;
    // Channel values as a row of bytes: output byte i (3 <= i < 3 x (Width - 1)) weighs the bytes i - 3, i and
    // i + 3 of the three rows. Eight at a time in 32-bit lanes while the reads stay within the rows; the sum
    // is below 2^24 in magnitude, so a single-precision quotient truncates to the integer one. A negative
    // divisor leaves no positive quotient: every byte is 0.
    const size_t end = size_t(Width - 1) * 3;
    size_t i = 3;
    if (divisor > 0) {
        const TFloat8 d = TFloat8{} + float(divisor);
        const TInt8 zero = {}, top = zero + 255;
        for (; i + 8 <= end; i += 8) {
            TInt8 sum = {};
            for (int r = 0; r < 3; ++r) {
                const uint8_t* p = rows[r] + i;
                sum += Load8(p - 3) * int(Kernel.Weights[r][0]) + Load8(p) * int(Kernel.Weights[r][1]) +
                       Load8(p + 3) * int(Kernel.Weights[r][2]);
            }
            TInt8 q = __builtin_convertvector(__builtin_convertvector(sum, TFloat8) / d, TInt8);
            q = sum < zero ? zero : q;
            q = q > top ? top : q;
            const TBytes8 bytes = __builtin_convertvector(__builtin_convertvector(q, TShort8), TBytes8);
            std::memcpy(Out + i, &bytes, sizeof bytes);
        }
    }
    for (; i < end; ++i)
        Out[i] = ConvolveByte(rows, i, Kernel, divisor);
}

}  // namespace brs
