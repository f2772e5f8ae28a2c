#include "Extended80.h"

#include <bit>
#include <cstring>

namespace brs {

namespace {
constexpr uint64_t IntegerBit = uint64_t(1) << 63;
constexpr uint64_t DoubleFraction = (uint64_t(1) << 52) - 1;
constexpr int ExtendedBias = 16383;
constexpr int DoubleBias = 1023;

TExtended80 Pack(bool negative, unsigned exponent, uint64_t significand)
{
    TExtended80 out{};
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
    const unsigned se = (exponent & 0x7FFF) | (negative ? 0x8000U : 0U);
    out[8] = static_cast<uint8_t>(se);
    out[9] = static_cast<uint8_t>(se >> 8);
    return out;
}

double FromBits(uint64_t bits) { return std::bit_cast<double>(bits); }
}  // namespace

TExtended80 DoubleToExtended(double value)
{
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    const bool negative = bits >> 63;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t fraction = bits & DoubleFraction;
    if (exponent == 0x7FF)  // infinity, or NaN with its payload
        return Pack(negative, 0x7FFF, IntegerBit | (fraction << 11));
    if (exponent == 0) {
        if (fraction == 0) return Pack(negative, 0, 0);
        // A denormal double is fraction * 2^-1074; normalised it fits the extended range easily.
        const int shift = std::countl_zero(fraction);
        return Pack(negative, static_cast<unsigned>(ExtendedBias + 63 - 1074 - shift), fraction << shift);
    }
    return Pack(negative, static_cast<unsigned>(exponent - DoubleBias + ExtendedBias), IntegerBit | (fraction << 11));
}

double ExtendedToDouble(const TExtended80& bytes)
{
    uint64_t m = 0;
    for (int i = 7; i >= 0; --i) m = (m << 8) | bytes[i];
    const unsigned se = bytes[8] | (unsigned(bytes[9]) << 8);
    const uint64_t sign = uint64_t(se >> 15) << 63;
    const int exponent = static_cast<int>(se & 0x7FFF);

    if (exponent == 0x7FFF) {
        if ((m << 1) == 0) return FromBits(sign | (uint64_t(0x7FF) << 52));  // infinity
        uint64_t fraction = (m >> 11) & DoubleFraction;
        if (fraction == 0) fraction = uint64_t(1) << 51;  // payload only in the low bits: stay a NaN
        return FromBits(sign | (uint64_t(0x7FF) << 52) | fraction);
    }
    if (m == 0) return FromBits(sign);

    // value = m * 2^e2 with m normalised to [2^63, 2^64); extended denormals use the exponent 1.
    int e2 = (exponent == 0 ? 1 : exponent) - ExtendedBias - 63;
    const int lz = std::countl_zero(m);
    m <<= lz;
    e2 -= lz;
    const int x = e2 + 63;  // the value lies in [2^x, 2^(x+1))
    if (x > DoubleBias) return FromBits(sign | (uint64_t(0x7FF) << 52));

    // Bits of m to drop: 11 for a normal result (53 kept), more for a denormal one.
    const int shift = x >= 1 - DoubleBias ? 11 : 11 + (1 - DoubleBias - x);
    if (shift > 64) return FromBits(sign);  // below half the smallest denormal
    uint64_t q, rest, half;
    if (shift == 64) {
        q = 0;
        rest = m;
        half = IntegerBit;
    } else {
        q = m >> shift;
        rest = m & ((uint64_t(1) << shift) - 1);
        half = uint64_t(1) << (shift - 1);
    }
    if (rest > half || (rest == half && (q & 1))) ++q;
    // q carries the hidden bit for normal results, so a carry out of the significand lands in the
    // exponent field (and reaches infinity at the top) by plain addition.
    const uint64_t magnitude = x >= 1 - DoubleBias ? (uint64_t(x + DoubleBias - 1) << 52) + q : q;
    return FromBits(sign | magnitude);
}

}  // namespace brs
