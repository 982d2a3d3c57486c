#pragma once
// The wave functions as compile-time selected formulas, shared by psi() and the
// sampler's inner loop, so both evaluate every value in exactly the same order.

#include <cmath>
#include <numbers>
#include <utility>

namespace orbitals::detail {

inline constexpr double pi = std::numbers::pi;
// Correctly rounded sqrt(2), sqrt(3), sqrt(3/5), and 1536 times the correctly
// rounded sqrt(8), which is one step away from the correctly rounded 1536*sqrt(8).
inline constexpr double sqrt2 = 1.4142135623730951;
inline constexpr double sqrt3 = 1.7320508075688772;
inline constexpr double sqrt3_5 = 0.7745966692414834;
inline constexpr double c1536_sqrt8 = 4344.4640636101485;

// The constant factor A of each entry: sqrt(k*pi) as the product k*pi, then its
// square root; times the integer in front; the numerator divided by that.
inline double constant_factor(int number) {
    switch (number) {
    case 1:
        return 1.0 / std::sqrt(pi);
    case 2:
    case 3:
    case 4:
    case 5:
        return 1.0 / (4.0 * std::sqrt(2.0 * pi));
    case 6:
        return 1.0 / (81.0 * std::sqrt(3.0 * pi));
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
        return sqrt2 / (81.0 * std::sqrt(pi));
    case 13:
        return 1.0 / (81.0 * std::sqrt(2.0 * pi));
    case 14:
        return 1.0 / (81.0 * std::sqrt(6.0 * pi));
    case 15:
        return 1.0 / (1536.0 * std::sqrt(pi));
    case 16:
    case 17:
    case 18:
        return 1.0 / (512.0 * std::sqrt(5.0 * pi));
    case 19:
    case 20:
    case 21:
    case 22:
    case 23:
        return sqrt3 / (1536.0 * std::sqrt(pi));
    case 24:
        return 1.0 / (3072.0 * std::sqrt(5.0 * pi));
    case 25:
    case 26:
        return sqrt3_5 / (c1536_sqrt8 * std::sqrt(pi));
    case 27:
        return sqrt3 / (3072.0 * std::sqrt(pi));
    case 28:
        return sqrt3 / (1536.0 * std::sqrt(pi));
    case 29:
    case 30:
        return 1.0 / (3072.0 * std::sqrt(2.0 * pi));
    default:
        return 0.0;
    }
}

inline constexpr int shell(int number) {
    return number == 1 ? 1 : number <= 5 ? 2 : number <= 14 ? 3 : 4;
}

// A * F1 * F2 * ..., one multiplication per factor in table order, the terms
// inside a factor left to right, a square as one multiplication of a single
// value, r cubed as one correctly rounded power.
template <int No> inline double product(double a, double x, double y, double z, double r) {
    if constexpr (No == 1)
        return a;
    else if constexpr (No == 2)
        return a * (2.0 - r);
    else if constexpr (No == 3)
        return a * x;
    else if constexpr (No == 4)
        return a * y;
    else if constexpr (No == 5)
        return a * z;
    else if constexpr (No == 6)
        return a * ((27.0 - 18.0 * r) + 2.0 * (r * r));
    else if constexpr (No == 7)
        return (a * (6.0 - r)) * x;
    else if constexpr (No == 8)
        return (a * (6.0 - r)) * y;
    else if constexpr (No == 9)
        return (a * (6.0 - r)) * z;
    else if constexpr (No == 10)
        return (a * x) * y;
    else if constexpr (No == 11)
        return (a * y) * z;
    else if constexpr (No == 12)
        return (a * z) * x;
    else if constexpr (No == 13)
        return a * (x * x - y * y);
    else if constexpr (No == 14)
        return a * (3.0 * (z * z) - r * r);
    else if constexpr (No == 15)
        return a * (((192.0 - 144.0 * r) + 24.0 * (r * r)) - std::pow(r, 3.0));
    else if constexpr (No == 16)
        return (a * ((80.0 - 20.0 * r) + r * r)) * x;
    else if constexpr (No == 17)
        return (a * ((80.0 - 20.0 * r) + r * r)) * y;
    else if constexpr (No == 18)
        return (a * ((80.0 - 20.0 * r) + r * r)) * z;
    else if constexpr (No == 19)
        return ((a * (12.0 - r)) * x) * y;
    else if constexpr (No == 20)
        return ((a * (12.0 - r)) * y) * z;
    else if constexpr (No == 21)
        return ((a * (12.0 - r)) * z) * x;
    else if constexpr (No == 22)
        return (a * (12.0 - r)) * (x * x - y * y);
    else if constexpr (No == 23)
        return (a * (12.0 - r)) * (3.0 * (z * z) - r * r);
    else if constexpr (No == 24)
        return (a * (5.0 * (z * z) - 3.0 * (r * r))) * z;
    else if constexpr (No == 25)
        return (a * (5.0 * (z * z) - r * r)) * x;
    else if constexpr (No == 26)
        return (a * (5.0 * (z * z) - r * r)) * y;
    else if constexpr (No == 27)
        return (a * (x * x - y * y)) * z;
    else if constexpr (No == 28)
        return a * ((x * y) * z);
    else if constexpr (No == 29)
        return (a * x) * (x * x - 3.0 * (y * y));
    else if constexpr (No == 30)
        return (a * y) * (3.0 * (x * x) - y * y);
    else
        return 0.0;
}

// The product divided by e^(r/n); zero where the exponential overflows.
template <int No> inline double psi(double a, double x, double y, double z, double r) {
    constexpr int n = shell(No);
    const double p = product<No>(a, x, y, z, r);
    const double e = std::exp(n == 1 ? r : r / static_cast<double>(n));
    if (e == HUGE_VAL) return 0.0;
    return p / e;
}

// Calls f.template operator()<No>() for the orbital `number` (1 .. 30); for
// any other number returns what f gives for No = 0 (no formula).
template <class F> decltype(auto) with_formula(int number, F&& f) {
    // clang-format off
    switch (number) {
#define PSICLOUD_CASE(N) case N: return f.template operator()<N>();
    PSICLOUD_CASE(1)  PSICLOUD_CASE(2)  PSICLOUD_CASE(3)  PSICLOUD_CASE(4)  PSICLOUD_CASE(5)
    PSICLOUD_CASE(6)  PSICLOUD_CASE(7)  PSICLOUD_CASE(8)  PSICLOUD_CASE(9)  PSICLOUD_CASE(10)
    PSICLOUD_CASE(11) PSICLOUD_CASE(12) PSICLOUD_CASE(13) PSICLOUD_CASE(14) PSICLOUD_CASE(15)
    PSICLOUD_CASE(16) PSICLOUD_CASE(17) PSICLOUD_CASE(18) PSICLOUD_CASE(19) PSICLOUD_CASE(20)
    PSICLOUD_CASE(21) PSICLOUD_CASE(22) PSICLOUD_CASE(23) PSICLOUD_CASE(24) PSICLOUD_CASE(25)
    PSICLOUD_CASE(26) PSICLOUD_CASE(27) PSICLOUD_CASE(28) PSICLOUD_CASE(29) PSICLOUD_CASE(30)
#undef PSICLOUD_CASE
    default: return f.template operator()<0>();
    }
    // clang-format on
}

} // namespace orbitals::detail
