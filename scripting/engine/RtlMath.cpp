// The library Math: Min and Max (integers stay integers), Power and IntPower, Ceil and Floor, the
// logarithms, RoundTo (halves to even, as Round), Sign, InRange, EnsureRange and SameValue.
#include "RuntimeTable.h"

#include <cmath>

namespace brs::script {
namespace {

bool BothOrdinal(TatCall& c) { return c.Arg(0).IsOrdinal() && c.Arg(1).IsOrdinal(); }

template <bool Larger>
Variant MinMax(TatCall& c)
{
    const bool firstWins = (c.Arg(0).ToDouble() > c.Arg(1).ToDouble()) == Larger;
    if (BothOrdinal(c)) return Variant(static_cast<long long>(firstWins ? I64(c, 0) : I64(c, 1)));
    return firstWins ? D(c, 0) : D(c, 1);
}

Variant IntPower(TatCall& c)
{
    const double base = D(c, 0);
    int64_t e = I64(c, 1);
    double r = 1, b = base;
    for (int64_t n = e < 0 ? -e : e; n > 0; n >>= 1, b *= b)
        if (n & 1) r *= b;
    return Finite(e < 0 ? 1 / r : r);
}

// Power: integral exponents through IntPower, so negative bases work; other exponents need base >= 0.
Variant Power(TatCall& c)
{
    const double e = D(c, 1);
    if (e == std::trunc(e) && std::fabs(e) < 2147483648.0) return IntPower(c);
    return Finite(std::pow(D(c, 0), e));
}

Variant Ceil(TatCall& c) { return Whole(std::ceil(D(c, 0))); }
Variant Floor(TatCall& c) { return Whole(std::floor(D(c, 0))); }

double Positive(double v) { return v > 0 ? v : (InvalidFloatOp(), 0.0); }

Variant Log10(TatCall& c) { return std::log10(Positive(D(c, 0))); }
Variant Log2(TatCall& c) { return std::log2(Positive(D(c, 0))); }
Variant LogN(TatCall& c) { return std::log(Positive(D(c, 1))) / std::log(Positive(D(c, 0))); }

// RoundTo(Value, Digit): to a multiple of 10^Digit (-2: hundredths), halves to even.
Variant RoundTo(TatCall& c)
{
    const int digit = std::clamp(I(c, 1), -37, 37);
    const double factor = std::pow(10.0, digit);
    return static_cast<double>(RoundHalfEven(Finite(D(c, 0) / factor))) * factor;
}

Variant Sign(TatCall& c)
{
    const double v = D(c, 0);
    return v < 0 ? -1 : v > 0 ? 1 : 0;
}

Variant InRange(TatCall& c) { return D(c, 0) >= D(c, 1) && D(c, 0) <= D(c, 2); }

Variant EnsureRange(TatCall& c)
{
    const Variant& v = c.Arg(0);
    if (v.ToDouble() < D(c, 1)) return c.Arg(1);
    if (v.ToDouble() > D(c, 2)) return c.Arg(2);
    return v;
}

// SameValue: equal within Epsilon; without one, within 1E-12 of the smaller magnitude (at least 1E-12).
Variant SameValue(TatCall& c)
{
    const double a = D(c, 0), b = D(c, 1);
    double eps = Has(c, 2) ? D(c, 2) : 0;
    if (eps == 0) eps = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    return a > b ? a - b <= eps : b - a <= eps;
}

}  // namespace

void InstallMath(TatLibrary& lib)
{
    DefineFunctions(lib, {
        {"Min", 2, 0, MinMax<false>},
        {"Max", 2, 0, MinMax<true>},
        {"Power", 2, 0, Power},
        {"IntPower", 2, 0, IntPower},
        {"Ceil", 1, 0, Ceil},
        {"Floor", 1, 0, Floor},
        {"Log10", 1, 0, Log10},
        {"Log2", 1, 0, Log2},
        {"LogN", 2, 0, LogN},
        {"RoundTo", 2, 0, RoundTo},
        {"Sign", 1, 0, Sign},
        {"InRange", 3, 0, InRange},
        {"EnsureRange", 3, 0, EnsureRange},
        {"SameValue", 3, 1, SameValue},
    });
}

}  // namespace brs::script
