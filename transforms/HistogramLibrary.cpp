// Histograms, their statistics and the colour measures; see HistogramLibrary.h.
#include "HistogramLibrary.h"

#include "QelEnTransf_frame.h"

#include "imaging/core/EnDiGrph.h"
#include "imaging/transforms/EnTransf.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brs {

using qel_frame::TRowBlocks;

// ---- Statistics -----------------------------------------------------------------------------------------

int64_t THistogram::Total() const
{
    // The sum is 64 bits wide because 256 counters of 32 bits can together exceed the range of
    // one.
    int64_t total = 0;
    for (int32_t count : Frequency)
        total += count;
    return total;
}

// GetHistogram and GetChannelHistograms join the partial counts of their row blocks with this;
// integer sums come out the same in whatever order the parts are added.
void THistogram::Add(const THistogram& Other)
{
    for (size_t i = 0; i < Frequency.size(); ++i)
        Frequency[i] += Other.Frequency[i];
}

THistogramStatistics THistogram::GetStatistics() const
{
    const auto& h = Frequency;
    THistogramStatistics s;
    int lo = 0, hi = 255;
    // Both searches stop at the end of the array, so with no counts lo ends at 255 and hi at 0.
    // The loop from lo to hi then does not run, and n stays 0.
    while (lo < 255 && h[lo] == 0)
        ++lo;
    while (hi > 0 && h[hi] == 0)
        --hi;
    s.Minimum = uint8_t(lo), s.Maximum = uint8_t(hi), s.Mode = uint8_t(lo);
    double s1 = 0, s2 = 0;
    int64_t n = 0;
    for (int i = lo; i <= hi; ++i) {
        // The strict comparison keeps the earlier level when two counts are equal.
        if (h[i] > h[s.Mode])
            s.Mode = uint8_t(i);
        n += h[i];
        s1 += double(i) * h[i];
        s2 += double(i) * i * h[i];
    }
    s.N = int(n);
    s.Mean = n > 0 ? s1 / double(n) : 0.0;
    // The sample deviation divides by n - 1 and needs at least two pixels; with fewer, the
    // deviation and the higher moments stay 0.
    if (n > 1) {
        s.StandardDeviation = std::sqrt((s2 - s.Mean * s.Mean * double(n)) / double(n - 1));
        // Turns the sample variance back into the population variance (divisor n) that skewness
        // and kurtosis are scaled by. One pixel each at 10 and 20 gives mean 15, sample variance
        // 50 and v = 25. When all pixels share one level v is 0, and the test below avoids
        // dividing by it.
        const double v = s.StandardDeviation * s.StandardDeviation * double(n - 1) / double(n);
        if (v != 0) {
            double m3 = 0, m4 = 0;
            for (int i = lo; i <= hi; ++i) {
                const double d = i - s.Mean;
                m3 += d * d * d * h[i];
                m4 += d * d * d * d * h[i];
            }
            s.Skewness = (m3 / double(n)) / std::pow(v, 1.5);
            s.Kurtosis = (m4 / double(n)) / (v * v);
        }
    }
    // The level is advanced after its count is added, so the result lies one past the level that
    // completed the half: one pixel each at 10 and 20 gives 11. With a single pixel n / 2 is 0,
    // the loop does not run and the median is that pixel's level.
    int level = lo;
    for (int64_t sum = 0; sum < n / 2 && level < 255; ++level)
        sum += h[level];
    s.Median = uint8_t(level);
    return s;
}

void THistogram::GetStatistics(int& N, uint8_t& Minimum, uint8_t& Maximum, uint8_t& Mode, uint8_t& Median,
                               double& Mean, double& StandardDeviation, double& Skewness, double& Kurtosis) const
{
    const THistogramStatistics s = GetStatistics();
    N = s.N, Minimum = s.Minimum, Maximum = s.Maximum, Mode = s.Mode, Median = s.Median;
    Mean = s.Mean, StandardDeviation = s.StandardDeviation, Skewness = s.Skewness, Kurtosis = s.Kurtosis;
}

// ---- Colour measures --------------------------------------------------------------------------------------

int RGBIntensity(uint32_t Color) { return (RedOf(Color) + GreenOf(Color) + BlueOf(Color)) / 3; }

int RGBLightness(uint32_t Color)
{
    const int r = RedOf(Color), g = GreenOf(Color), b = BlueOf(Color);
    // The division truncates while RGBToHLS rounds, so the two can differ by one: for min 0 and
    // max 255 this gives 127, RGBToHLS 128.
    return (std::min({r, g, b}) + std::max({r, g, b})) / 2;
}

// The weights add up to 256, so white gives exactly 255 and no colour goes above it.
int RGBLuminance(uint32_t Color) { return (77 * RedOf(Color) + 150 * GreenOf(Color) + 29 * BlueOf(Color)) >> 8; }

void RGBToHSV(uint32_t Color, int& H, int& S, int& V)
{
    const int r = RedOf(Color), g = GreenOf(Color), b = BlueOf(Color);
    V = std::max({r, g, b});
    const int d = V - std::min({r, g, b});
    S = V == 0 ? 0 : MulDiv(d, 255, V);
    // S is 0 only for a gray, since d of at least 1 gives S of at least 1; this test therefore
    // also keeps d = 0 out of the divisions below.
    if (S == 0)
        H = 0;
    else if (r == V)
        H = MulDiv(g - b, 60, d);
    else if (g == V)
        H = 120 + MulDiv(b - r, 60, d);
    else
        H = 240 + MulDiv(r - g, 60, d);
    // Only the red sector can go negative, when blue exceeds green: (255, 0, 128) gives -30, which
    // becomes 330.
    if (H < 0)
        H += 360;
}

void RealRGBToHLS(float R, float G, float B, double& H, double& L, double& S)
{
    const float mx = std::max({R, G, B}), mn = std::min({R, G, B});
    L = (double(mx) + mn) / 2;
    // A gray must leave here, because d would be 0 in the hue formulas and, for black or white, in
    // the saturation as well.
    if (mx == mn) {
        S = 0;
        H = NaN;
        return;
    }
    const double d = double(mx) - mn;
    S = L <= 0.5 ? d / (double(mx) + mn) : d / (2 - double(mx) - mn);
    if (R == mx)
        H = 60 * (double(G) - B) / d;
    else if (G == mx)
        H = 120 + 60 * (double(B) - R) / d;
    else
        H = 240 + 60 * (double(R) - G) / d;
    if (H < 0)
        H += 360;
}

void RGBToHLS(uint32_t Color, int& H, int& L, int& S)
{
    double h, l, s;
    RealRGBToHLS(float(RedOf(Color)) / 255.0f, float(GreenOf(Color)) / 255.0f, float(BlueOf(Color)) / 255.0f, h, l, s);
    // The NaN hue of a gray has to be replaced before rounding. A hue just under a full turn
    // rounds up to 360: (255, 0, 1) has about 359.76.
    H = IsNaN(h) ? 0 : Round(h);
    L = Round(l * 255);
    S = Round(s * 255);
}

void RGBToCMY(uint32_t Color, int& C, int& M, int& Y)
{
    C = 255 - RedOf(Color), M = 255 - GreenOf(Color), Y = 255 - BlueOf(Color);
}

void RGBToCMYK(uint32_t Color, int& C, int& M, int& Y, int& K)
{
    RGBToCMY(Color, C, M, Y);
    // After K is taken out at least one of C, M and Y is 0: (128, 64, 32) gives CMY 127, 191, 223
    // and then 0, 64, 96 with K 127.
    K = std::min({C, M, Y});
    C -= K, M -= K, Y -= K;
}

bool IsNaN(double Value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(Value);
    // Infinities have the same exponent bits but a zero mantissa, so they do not count as NaN; the
    // sign bit is ignored.
    return (bits & 0x7FF0000000000000) == 0x7FF0000000000000 && (bits & 0x000FFFFFFFFFFFFF) != 0;
}

// ---- Planes ------------------------------------------------------------------------------------------------

namespace {

using TPlaneValue = int (*)(uint32_t Color);

// The integer hue ends at 359, so dividing by 359 spreads it over the full 0..255.
int HsvPlane(uint32_t c, int which)
{
    int hsv[3];
    RGBToHSV(c, hsv[0], hsv[1], hsv[2]);
    return which == 0 ? MulDiv(hsv[0], 255, 359) : hsv[which];
}

// Unlike the HSV hue this one can round to 360, so the divisor is 360 and the result still fits
// 0..255.
int HlsPlane(uint32_t c, int which)
{
    int hls[3];
    RGBToHLS(c, hls[0], hls[1], hls[2]);
    return which == 0 ? MulDiv(hls[0], 255, 360) : hls[which];
}

int CmykPlane(uint32_t c, int which)
{
    int cmyk[4];
    RGBToCMYK(c, cmyk[0], cmyk[1], cmyk[2], cmyk[3]);
    return cmyk[which];
}

// The value GetHistogram counts for each plane 0..15.
constexpr TPlaneValue CPlaneValues[16] = {
    RGBIntensity,
    RedOf,
    GreenOf,
    BlueOf,
    [](uint32_t c) { return HsvPlane(c, 0); },
    [](uint32_t c) { return HsvPlane(c, 1); },
    [](uint32_t c) { return HsvPlane(c, 2); },
    [](uint32_t c) { return HlsPlane(c, 0); },
    RGBLightness,
    [](uint32_t c) { return HlsPlane(c, 2); },
    [](uint32_t c) { return CmykPlane(c, 0); },
    [](uint32_t c) { return CmykPlane(c, 1); },
    [](uint32_t c) { return CmykPlane(c, 2); },
    [](uint32_t c) { return CmykPlane(c, 3); },
    RGBIntensity,
    RGBLuminance,
};

void CheckTrueColour(const TDibGraphic* Bitmap)
{
    if (!Bitmap || Bitmap->ImageFormat() != ifTrueColor)
        throw EHistogramError(QStringLiteral("GetHistogram:  Bitmap must be 24-bit."));
}

}  // namespace

void GetHistogram(const TDibGraphic* Bitmap, int Plane, THistogram& Histogram, int MaxThreads)
{
    // Checked before Clear, so an exception leaves the caller's histogram untouched; a null bitmap
    // raises the same error.
    CheckTrueColour(Bitmap);
    Histogram.Clear();
    const int w = Bitmap->Width();
    const TPlaneValue value = Plane >= 0 && Plane < 16 ? CPlaneValues[Plane] : nullptr;
    // A plane outside the table, negative ones included, needs no look at the pixels: the whole
    // pixel count goes to level 0.
    if (!value) {
        Histogram.Frequency[0] = int32_t(int64_t(w) * Bitmap->Height());
        return;
    }
    const TRowBlocks blocks(Bitmap->Height());
    // Each block writes only to its own histogram, so the threads need no lock.
    std::vector<THistogram> parts(size_t(blocks.Count()));
    blocks.ForEach(w, MaxThreads, [&](int block, int first, int end) {
        auto& counts = parts[size_t(block)].Frequency;
        for (int y = first; y < end; ++y) {
            const uint8_t* p = Bitmap->ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3) {
                // Pixel bytes are stored blue, green, red; this packs them into the $00RRGGBB form
                // the measures expect.
                const int v = value(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16);
                ++counts[v >= 0 && v <= 255 ? v : 0];
            }
        }
    });
    for (const THistogram& part : parts)
        Histogram.Add(part);
}

void GetChannelHistograms(const TDibGraphic& Bitmap, THistogram (&Planes)[4], int MaxThreads)
{
    CheckTrueColour(&Bitmap);
    const int w = Bitmap.Width();
    const TRowBlocks blocks(Bitmap.Height());
    std::vector<std::array<THistogram, 4>> parts(size_t(blocks.Count()));
    blocks.ForEach(w, MaxThreads, [&](int block, int first, int end) {
        // The order of these names fixes the plane numbers 0..3 that callers index Planes with.
        auto& [intensity, red, green, blue] = parts[size_t(block)];
        for (int y = first; y < end; ++y) {
            const uint8_t* p = Bitmap.ScanLine(y);
            for (int x = 0; x < w; ++x, p += 3) {
                ++intensity.Frequency[(p[0] + p[1] + p[2]) / 3];
                ++red.Frequency[p[2]];
                ++green.Frequency[p[1]];
                ++blue.Frequency[p[0]];
            }
        }
    });
    for (int plane = 0; plane < 4; ++plane) {
        // Planes is cleared only once counting has finished, so old counts in the caller's array
        // do not add to the new ones.
        Planes[plane].Clear();
        for (const auto& part : parts)
            Planes[plane].Add(part[size_t(plane)]);
    }
}

TColor FindAvgImageColor(const TGraphic* Graphic, int MaxThreads)
{
    THistogram planes[4];
    const auto* dib = dynamic_cast<const TDibGraphic*>(Graphic);
    // When neither branch runs the planes stay empty, and their medians of 255 produce the white
    // result.
    if (dib && !dib->IsEmpty() && dib->ImageFormat() == ifTrueColor) {
        GetChannelHistograms(*dib, planes, MaxThreads);
    } else if (Graphic && !Graphic->Empty()) {
        TDibGraphic copy;
        if (dib) {
            TImageFormatTransform convert;
            convert.TargetFormat = ifTrueColor;
            convert.ApplyOnDest(const_cast<TDibGraphic*>(dib), &copy);
        } else {
            copy.Assign(const_cast<TGraphic*>(Graphic));
        }
        // The format check applies to the copy too: if it did not end up in true colour, this
        // raises EHistogramError.
        GetChannelHistograms(copy, planes, MaxThreads);
    }
    // Each channel's median is taken on its own, so the colour need not occur in the image. Two or
    // more pixels all of (10, 20, 30) give (11, 21, 31).
    const int red = planes[1].GetStatistics().Median;
    const int green = planes[2].GetStatistics().Median;
    const int blue = planes[3].GetStatistics().Median;
    return TColor(red | green << 8 | blue << 16);
}

}  // namespace brs
