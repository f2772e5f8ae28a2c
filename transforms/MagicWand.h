// Region grow from a seed pixel (the magic wand of red-eye selection and of the denoise's flat areas).
#pragma once

#include "foundation/objects/TypInfo.h"
#include "imaging/core/EnDiGrph.h"

#include <vector>

namespace brs {

// The caller's mask, indexed [x][y] and at least Width x Height; the fill only sets entries.
using TWandMask = std::vector<std::vector<bool>>;

// Grows the region of pixels whose red, green and blue each lie within Tolerance x 150 of SeedColor
// ($00BBGGRR, normally the seed pixel's own colour) from (x, y) of a true-colour Bitmap, marking them in
// Mask and returning how many were marked. Pixels are expanded in queue order, each visiting its
// neighbours right, left, below, above; marked pixels are never entered again. The seed is marked only
// when a neighbour joins (it is that neighbour's neighbour). Re-entrant: the queue belongs to the call and
// grows as needed. Nothing is marked (0) for an empty or non-true-colour bitmap, a seed outside it or a
// mask smaller than the bitmap.
int MagicWandFill(const TDibGraphic& Bitmap, int x, int y, TWandMask& Mask, double Tolerance, TColor SeedColor,
                  size_t InitialQueueCapacity = 80000);

// One pixel of a region.
struct TWandPoint {
    int X, Y;
};
// The same fill that also appends every pixel it marks to Marked, in the order they were marked, so that a
// caller reusing one mask for many fills clears just those entries afterwards.
int MagicWandFill(const TDibGraphic& Bitmap, int x, int y, TWandMask& Mask, double Tolerance, TColor SeedColor,
                  std::vector<TWandPoint>& Marked);

}  // namespace brs
