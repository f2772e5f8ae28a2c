// The sized convolution and its blur preset; see EnConvolution.h.
#include "EnConvolution.h"

#include <cstring>
#include <vector>

namespace brs {

using namespace transform_rows;

// Replaces inner pixels by weighted sums of their neighbourhoods, with the rows computed in
// parallel. ApplyOnDest checks the filter size, prepares Dest and gathers the rows around each
// inner row for ConvolveRow, which overwrites a buffer already holding the source row, so the
// border survives. TBlurTransform only sets coefficients, divisor and name and runs through the
// same path.
BRS_PUBLISHED(TConvolutionTransformEx)
BRS_PUBLISHED(TBlurTransform)

namespace {

// Half the kernel's side for each filter size.
constexpr int CHalfSizes[] = {1, 2, 3};

// Out's inner pixels (Half .. width - Half - 1) from the 2 Half + 1 rows around them (Rows[0] the top one).
void ConvolveRow(const uint8_t* const* Rows, int Width, int Half, const TConvolutionTransformEx& Filter, int Divisor,
                 uint8_t* Out)
{
    for (int x = Half; x < Width - Half; ++x)
        for (int c = 0; c < 3; ++c) {
            // An int is wide enough: 49 taps x 255 x 32768 is about 409 million.
            int sum = 0;
            for (int dy = -Half; dy <= Half; ++dy) {
                const uint8_t* row = Rows[dy + Half] + 3 * x + c;
                // k is the kernel row's middle element: for dy = -1 it is 17, so a 3 x 3 filter
                // reads 16 to 18.
                const int16_t* k = Filter.Kernel.data() + (3 + dy) * 7 + 3;
                for (int dx = -Half; dx <= Half; ++dx)
                    sum += row[3 * dx] * k[dx];
            }
            // Trunc (sum / Divisor + Bias) in whole numbers.
            const int64_t v = (int64_t(sum) + int64_t(Filter.Bias) * Divisor) / Divisor;
            // Bias had to join before the division: sum -8, Divisor 16, Bias 1 gives 8 / 16 = 0,
            // while dividing first would give 0 + 1 = 1.
            Out[3 * x + c] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
}

}  // namespace

void TConvolutionTransformEx::ApplyOnDest(TDibGraphic* Source, TDibGraphic* Dest)
{
    CheckGraphics(Source, Dest);
    if (FilterSize >= std::size(CHalfSizes))
        throw EVavuvuroError(QStringLiteral("Incorrect filter size"));
    const int half = CHalfSizes[FilterSize];
    const int w = Source->Width(), h = Source->Height();
    if (w <= 2 * half || h <= 2 * half) {
        CopyUnchanged(Source, Dest);
        return;
    }
    TProgressReporter progress(this, OnProgress);
    progress.Start();
    NewImageFrom(Source, Dest, w, h, ifTrueColor, nullptr);
    const int divisor = Divisor != 0 ? Divisor : 1;
    const TBgrSource rows = BgrRowsOf(Source);
    const size_t rowBytes = size_t(w) * 3;
    ForEachRow(h, w * (2 * half + 1) * (2 * half + 1), MaxThreads, progress, [&](int y) {
        const int taps = 2 * half + 1;
        thread_local std::vector<uint8_t> scratch, out;
        thread_local std::vector<const uint8_t*> around;
        scratch.resize(rowBytes * size_t(taps));
        out.resize(rowBytes);
        // This row must be copied to out before the loop below, which hands the same first scratch
        // slot to row y - half.
        const uint8_t* row = rows.Row(y, scratch.data());
        std::memcpy(out.data(), row, rowBytes);  // the border stays as it is
        if (y >= half && y < h - half) {
            around.resize(size_t(taps));
            for (int t = 0; t < taps; ++t)
                around[size_t(t)] = rows.Row(y - half + t, scratch.data() + rowBytes * size_t(t));
            ConvolveRow(around.data(), w, half, *this, divisor, out.data());
        }
        WriteBgrRow(Dest, y, out.data());
    });
    progress.Done();
}

TBlurTransform::TBlurTransform()
{
    constexpr int16_t CBlock[3][3] = {{1, 2, 1}, {2, 4, 2}, {1, 2, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            Kernel[size_t((2 + r) * 7 + 2 + c)] = CBlock[r][c];
    // The weights add up to 16, so an evenly coloured area keeps its value.
    Divisor = 16;
    FilterName = QStringLiteral("Blur Standard");
}

}  // namespace brs
