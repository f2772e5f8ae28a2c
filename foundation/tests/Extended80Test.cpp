#include "foundation/base/Extended80.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace brs {
namespace {

TExtended80 Ext(uint16_t signExponent, uint64_t significand)
{
    TExtended80 e{};
    for (int i = 0; i < 8; ++i) e[i] = static_cast<uint8_t>(significand >> (8 * i));
    e[8] = static_cast<uint8_t>(signExponent);
    e[9] = static_cast<uint8_t>(signExponent >> 8);
    return e;
}

uint64_t Bits(double d) { return std::bit_cast<uint64_t>(d); }

TEST(Extended80, KnownEncodingsBothWays)
{
    const double minDenormal = std::numeric_limits<double>::denorm_min();
    struct Case { double value; uint16_t se; uint64_t m; };
    for (const Case& c : {
             Case{1.0, 0x3FFF, 0x8000000000000000ULL},
             Case{-2.5, 0xC000, 0xA000000000000000ULL},
             Case{1.5, 0x3FFF, 0xC000000000000000ULL},
             Case{0.0, 0x0000, 0},
             Case{-0.0, 0x8000, 0},
             Case{std::numeric_limits<double>::infinity(), 0x7FFF, 0x8000000000000000ULL},
             Case{-std::numeric_limits<double>::infinity(), 0xFFFF, 0x8000000000000000ULL},
             Case{std::numeric_limits<double>::quiet_NaN(), 0x7FFF, 0xC000000000000000ULL},
             Case{minDenormal, 0x3BCD, 0x8000000000000000ULL},  // 2^-1074
             Case{std::numeric_limits<double>::min(), 0x3C01, 0x8000000000000000ULL},
             Case{std::numeric_limits<double>::max(), 0x43FE, 0xFFFFFFFFFFFFF800ULL},
         }) {
        EXPECT_EQ(DoubleToExtended(c.value), Ext(c.se, c.m)) << c.value;
        EXPECT_EQ(Bits(ExtendedToDouble(Ext(c.se, c.m))), Bits(c.value)) << c.value;
    }
}

TEST(Extended80, EveryDoubleSurvivesTheRoundTrip)
{
    std::mt19937_64 rng(1);
    for (int i = 0; i < 200000; ++i) {
        const uint64_t bits = rng();
        const double d = std::bit_cast<double>(bits);
        EXPECT_EQ(Bits(ExtendedToDouble(DoubleToExtended(d))), bits) << std::hex << bits;
    }
    for (uint64_t bits : {uint64_t(1), uint64_t(0x000FFFFFFFFFFFFF), uint64_t(0x8000000000000001),
                          uint64_t(0x7FF0000000000001), uint64_t(0xFFF8000000000123)})
        EXPECT_EQ(Bits(ExtendedToDouble(DoubleToExtended(std::bit_cast<double>(bits)))), bits) << std::hex << bits;
}

TEST(Extended80, RoundsToNearestEvenAtEveryRange)
{
    // 1 + 2^-53 is exactly half way between 1 and the next double: ties go to the even 1.0.
    EXPECT_EQ(ExtendedToDouble(Ext(0x3FFF, 0x8000000000000400ULL)), 1.0);
    // 1 + 3 * 2^-53 lies half way between two doubles whose even neighbour is the upper one.
    EXPECT_EQ(ExtendedToDouble(Ext(0x3FFF, 0x8000000000000C00ULL)), 1.0 + 4 * std::ldexp(1.0, -53));
    // Just above the half way point rounds up.
    EXPECT_EQ(ExtendedToDouble(Ext(0x3FFF, 0x8000000000000401ULL)), 1.0 + std::ldexp(1.0, -52));
    // All ones round up into the next binade.
    EXPECT_EQ(ExtendedToDouble(Ext(0x3FFF, 0xFFFFFFFFFFFFFFFFULL)), 2.0);
    // Above the double range: infinity; just rounding up past the largest double too.
    EXPECT_EQ(ExtendedToDouble(Ext(0x4400, 0x8000000000000000ULL)), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ExtendedToDouble(Ext(0xC3FE, 0xFFFFFFFFFFFFFFFFULL)), -std::numeric_limits<double>::infinity());
    // Below: denormals rounded once, half the smallest denormal ties to zero, a bit more gives it.
    EXPECT_EQ(ExtendedToDouble(Ext(0x3BCC, 0x8000000000000000ULL)), 0.0);
    EXPECT_EQ(ExtendedToDouble(Ext(0x3BCC, 0x8000000000000001ULL)), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(ExtendedToDouble(Ext(0x3BCC, 0xC000000000000000ULL)), std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(ExtendedToDouble(Ext(0x3BCD, 0xC000000000000000ULL)), 2 * std::numeric_limits<double>::denorm_min());
    EXPECT_EQ(Bits(ExtendedToDouble(Ext(0x8001, 0x8000000000000000ULL))), Bits(-0.0));
    // Extended denormals (exponent 0) are far below every double.
    EXPECT_EQ(Bits(ExtendedToDouble(Ext(0x0000, 0x7FFFFFFFFFFFFFFFULL))), Bits(0.0));
    // A NaN whose payload sits only in the low bits stays a NaN.
    EXPECT_TRUE(std::isnan(ExtendedToDouble(Ext(0x7FFF, 0x8000000000000001ULL))));
}

#if defined(__x86_64__) && LDBL_MANT_DIG == 64
// The x87 unit converts in hardware with the same rounding; it checks us on random encodings.
TEST(Extended80, AgreesWithTheFloatingPointUnit)
{
    std::mt19937_64 rng(2);
    for (int i = 0; i < 300000; ++i) {
        uint64_t m = rng();
        uint16_t se = static_cast<uint16_t>(rng());
        if (i % 3 == 0) se = static_cast<uint16_t>((se & 0x8000) | (0x3C00 + (se % 0x800) - 0x400 + 0x400 * (i % 2)));
        const uint16_t exponent = se & 0x7FFF;
        if (exponent != 0) m |= 0x8000000000000000ULL;  // hardware refuses unnormals
        if (exponent == 0x7FFF) continue;               // NaN payload handling differs by design
        const TExtended80 e = Ext(se, m);
        long double ld = 0;
        std::memcpy(&ld, e.data(), 10);
        const double expected = static_cast<double>(ld);
        EXPECT_EQ(Bits(ExtendedToDouble(e)), Bits(expected)) << std::hex << se << ' ' << m;
        TExtended80 back{};
        const long double widened = static_cast<long double>(expected);
        std::memcpy(back.data(), &widened, 10);
        EXPECT_EQ(DoubleToExtended(expected), back);
    }
}
#endif

}  // namespace
}  // namespace brs
