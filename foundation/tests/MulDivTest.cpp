// MulDiv: a 64-bit product divided and rounded with halves away from zero, -1 for what it cannot give.
#include "foundation/base/SysUtils.h"

#include <gtest/gtest.h>

namespace brs {
namespace {

TEST(MulDiv, RoundsHalvesAwayFromZeroAndFailsWithMinusOne)
{
    struct {
        int Number, Numerator, Denominator, Expected;
    } cases[] = {
        {240, 255, 359, 170},           // 170.47
        {1, 1, 2, 1},                   // 0.5 away from zero
        {-1, 1, 2, -1},
        {1, -1, 2, -1},
        {-1, -1, -2, -1},              // 1 x 1 / -2 = -0.5
        {3, 1, 2, 2},                   // 1.5
        {5, 1, 4, 1},                   // 1.25
        {-5, 1, 4, -1},
        {7, 3, -4, -5},                 // -5.25
        {100000, 100000, 100000, 100000},  // the product needs 64 bits
        {7, 8, 0, -1},                  // division by zero
        {INT32_MAX, 4, 2, -1},          // the result leaves 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.Number, c.Numerator, c.Denominator), c.Expected)
            << c.Number << " x " << c.Numerator << " / " << c.Denominator;
}

}  // namespace
}  // namespace brs
