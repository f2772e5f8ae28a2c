// Histograms and colour measures: THistogram (256 counters with their descriptive statistics),
// GetHistogram, which counts one colour plane of a true-colour image into one, and the per-pixel measures
// and colour-space conversions behind the planes (intensity, lightness, luminance, HSV, HLS, CMY, CMYK),
// with the NaN that stands for the hue of a gray.
//
// Colours handed to the measures are 32-bit values $00RRGGBB (TRgb::AsInteger of a pixel).
#pragma once

#include "imaging/core/EnMisc.h"

#include <array>
#include <bit>
#include <cstdint>

namespace brs {

class TDibGraphic;
class TGraphic;

// The error of this unit.
class EHistogramError : public Exception { using Exception::Exception; };

// The descriptive statistics of a histogram (see THistogram::GetStatistics).
struct THistogramStatistics {
    int N = 0;
    uint8_t Minimum = 255, Maximum = 0, Mode = 255, Median = 255;
    double Mean = 0, StandardDeviation = 0, Skewness = 0, Kurtosis = 0;
};

// 256 counters, one per level.
class THistogram {
public:
    THistogram() { Clear(); }
    void Clear() { Frequency.fill(0); }
    void Increment(uint8_t Level) { ++Frequency[Level]; }
    int64_t Total() const;
    // Adds Other's counters to these.
    void Add(const THistogram& Other);
    // N, the lowest and highest level with a count, the most frequent level (the lowest of equals), the
    // median level, mean, standard deviation, skewness and kurtosis (no 3 subtracted). The median is the
    // level reached by adding counts from the lowest level on while their sum is below N div 2 (so all
    // pixels at one level v give v + 1, or 255). An empty histogram gives N 0, minimum 255, maximum 0,
    // mode 255, median 255 and zero moments.
    THistogramStatistics GetStatistics() const;
    void GetStatistics(int& N, uint8_t& Minimum, uint8_t& Maximum, uint8_t& Mode, uint8_t& Median, double& Mean,
                       double& StandardDeviation, double& Skewness, double& Kurtosis) const;

    std::array<int32_t, 256> Frequency;
};

// Clears Histogram and counts every pixel's value of Plane:
//   0, 14 intensity; 1 red; 2 green; 3 blue; 4 HSV hue x 255 / 359; 5 HSV saturation; 6 HSV value;
//   7 HLS hue x 255 / 360; 8 lightness; 9 HLS saturation; 10..13 cyan, magenta, yellow, black of CMYK;
//   15 luminance; above 15 every pixel counts as 0.
// Raises EHistogramError "GetHistogram:  Bitmap must be 24-bit." for any other pixel format, leaving the
// histogram as it was. Rows are counted on up to MaxThreads threads (0 automatic), each part in a
// histogram of its own, and summed.
void GetHistogram(const TDibGraphic* Bitmap, int Plane, THistogram& Histogram, int MaxThreads = 0);
// Planes 0..3 (intensity, red, green, blue) of one true-colour image in one pass; raises as GetHistogram.
void GetChannelHistograms(const TDibGraphic& Bitmap, THistogram (&Planes)[4], int MaxThreads = 0);
// The colour of the median levels of the red, green and blue histograms, as a TColor ($00BBGGRR): the
// colour an image averages to for the effects that derive a colour from it. A true-colour TDibGraphic is
// counted in place, any other graphic through a true-colour copy; none or an empty one gives white (the
// median of an empty histogram is 255).
TColor FindAvgImageColor(const TGraphic* Graphic, int MaxThreads = 0);

// ---- Colour measures -------------------------------------------------------------------------------
inline int RedOf(uint32_t Color) { return int(Color >> 16 & 0xFF); }
inline int GreenOf(uint32_t Color) { return int(Color >> 8 & 0xFF); }
inline int BlueOf(uint32_t Color) { return int(Color & 0xFF); }

// (R + G + B) div 3.
int RGBIntensity(uint32_t Color);
// (min + max) div 2 of the three channels.
int RGBLightness(uint32_t Color);
// (77 R + 150 G + 29 B) shr 8.
int RGBLuminance(uint32_t Color);
// Hue 0..359, saturation and value 0..255, in integers (MulDiv); a gray has hue 0.
void RGBToHSV(uint32_t Color, int& H, int& S, int& V);
// Hue in whole degrees (0 for a gray), lightness and saturation 0..255, each rounded halves to even.
void RGBToHLS(uint32_t Color, int& H, int& L, int& S);
// R, G, B in 0..1: hue in degrees 0..360 (NaN for a gray), lightness and saturation 0..1.
void RealRGBToHLS(float R, float G, float B, double& H, double& L, double& S);
void RGBToCMY(uint32_t Color, int& C, int& M, int& Y);
// CMY with the common part K = min (C, M, Y) taken out of each.
void RGBToCMYK(uint32_t Color, int& C, int& M, int& Y, int& K);

// The double whose bits are all set but the sign: the hue of a gray.
inline constexpr double NaN = std::bit_cast<double>(uint64_t(0x7FFFFFFFFFFFFFFF));
// Whether the exponent bits are all set and the mantissa is not zero.
bool IsNaN(double Value);

}  // namespace brs
