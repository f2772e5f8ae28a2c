// The 80-bit extended-precision float of component streams and other binary files: conversion to and
// from double, done bit by bit (no long double), exact in one direction and rounded to nearest-even in
// the other, with zeros, denormals, infinities and NaNs kept.
#pragma once

#include <array>
#include <cstdint>

namespace brs {

// Ten little-endian bytes: 64-bit significand with explicit integer bit, then sign and 15-bit exponent.
using TExtended80 = std::array<uint8_t, 10>;

// Every double is exactly representable; NaN payloads are kept (shifted into the wider significand).
TExtended80 DoubleToExtended(double value);

// Rounds to the nearest double, ties to even; too large gives an infinity, too small a denormal or a
// signed zero. NaNs keep sign and the upper payload bits; unnormal encodings are read by their value.
double ExtendedToDouble(const TExtended80& bytes);

}  // namespace brs
