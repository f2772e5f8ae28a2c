// The sized convolution: a kernel of up to 7 x 7 coefficients over every inner pixel, with its preset
// "Blur Standard" (TBlurTransform).
#pragma once

#include "imaging/transforms/EnTransf.h"

#include <array>

namespace brs {

// Dest becomes a true-colour image of Source's size and resolution whose inner pixels are, per channel,
// the neighbourhood weighted by Kernel, divided by Divisor (0 counts as 1), plus Bias, truncated toward
// zero and limited to 0..255; the border of the kernel's half size keeps Source's pixels. An image not
// wider and higher than the kernel is copied unchanged. FilterSize 0, 1, 2 use the centre 3 x 3, 5 x 5,
// 7 x 7 of Kernel; any other size raises EVavuvuroError "Incorrect filter size". Apply transforms in
// place through ApplyOnDest.
class TConvolutionTransformEx : public TImageTransform {
    BRS_CLASS(TConvolutionTransformEx, TImageTransform)
public:
    void ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest) override;

    int Divisor = 1;
    int Bias = 0;
    // A 7 x 7 grid row by row, centred on element 24.
    std::array<int16_t, 49> Kernel{};
    uint8_t FilterSize = 0;
    QString FilterName = QStringLiteral("Base filter");
};

// 1 2 1 / 2 4 2 / 1 2 1 divided by 16.
class TBlurTransform : public TConvolutionTransformEx {
    BRS_CLASS(TBlurTransform, TConvolutionTransformEx)
public:
    TBlurTransform();
};

}  // namespace brs
