// Shells 1 to 7 keep their values to the last bit: every picture and file
// made of them (and of the 30 named orbitals) stays the same. The reference
// is the closed form as it was written before the shells beyond 7 came,
// copied here on purpose, so that a change to the library's version shows.
#include "orbitals/general_orbital.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

namespace {

namespace reference {

double factorial(int k) {
    double f = 1.0;
    for (int i = 2; i <= k; ++i)
        f *= i;
    return f;
}

double laguerre(int k, int alpha, double t) {
    double prev = 1.0;
    if (k == 0) return prev;
    double cur = 1.0 + alpha - t;
    for (int j = 1; j < k; ++j) {
        const double next = ((2 * j + 1 + alpha - t) * cur - (j + alpha) * prev) / (j + 1);
        prev = cur;
        cur = next;
    }
    return cur;
}

double legendre_part(int l, int m, double z, double r2) {
    double qm = 1.0;
    for (int k = 1; k <= 2 * m - 1; k += 2)
        qm *= k;
    if (l == m) return qm;
    double prev = qm, cur = (2 * m + 1) * z * qm;
    for (int j = m + 2; j <= l; ++j) {
        const double next = ((2 * j - 1) * z * cur - (j + m - 1) * r2 * prev) / (j - m);
        prev = cur;
        cur = next;
    }
    return cur;
}

double radial_function(int n, int l, double r) {
    const double fall = std::exp(-r / n);
    if (fall == 0.0) return 0.0;
    const double rho = 2.0 * r / n;
    const double norm =
        std::sqrt(std::pow(2.0 / n, 3) * factorial(n - l - 1) / (2.0 * n * factorial(n + l)));
    return norm * fall * std::pow(rho, l) * laguerre(n - l - 1, 2 * l + 1, rho);
}

double nlm_psi(const orbitals::Nlm& q, double x, double y, double z, double r) {
    const int l = q.l, am = std::abs(q.m);
    const double fall = std::exp(-r / q.n);
    if (fall == 0.0) return 0.0;
    const double rho = 2.0 * r / q.n;
    const double radial_norm = std::sqrt(std::pow(2.0 / q.n, 3) * factorial(q.n - l - 1) /
                                         (2.0 * q.n * factorial(q.n + l)));
    const double radial =
        radial_norm * std::pow(2.0 / q.n, l) * fall * laguerre(q.n - l - 1, 2 * l + 1, rho);
    double re = 1.0, im = 0.0;
    for (int k = 0; k < am; ++k) {
        const double next_re = re * x - im * y;
        im = re * y + im * x;
        re = next_re;
    }
    const double azimuthal = q.m > 0 ? re : q.m < 0 ? im : 1.0;
    const double angular_norm =
        std::sqrt((2 * l + 1) / (4.0 * std::numbers::pi) * factorial(l - am) / factorial(l + am)) *
        (am == 0 ? 1.0 : std::numbers::sqrt2);
    return radial * angular_norm * legendre_part(l, am, z, r * r) * azimuthal;
}

} // namespace reference

std::uint64_t bits(double v) {
    return std::bit_cast<std::uint64_t>(v);
}

} // namespace

// Points on the axes, in the planes, in every octant, at the nucleus, near
// the nodes of the low shells, far out and where the exponential underflows.
TEST(GeneralOrbitalBits, ShellsUpToSevenAreTheClosedFormToTheLastBit) {
    std::vector<std::array<double, 3>> points = {
        {0, 0, 0},        {1, 0, 0},      {0, -1, 0},          {0, 0, 2},        {2, 0, 0},
        {0.7, -1.3, 2.1}, {-3, 4, -12},   {1e-9, 2e-9, -3e-9}, {5.5, 5.5, 0},    {0, -7.25, 9.5},
        {-30, 12, 41},    {120, -80, 33}, {-400, 300, 0},      {5000, 2000, -1}, {-1e6, 0, 1e6}};
    for (int k = 0; k < 40; ++k) // a spiral out to some 160 Bohr radii
        points.push_back({0.1 * k * k * std::cos(0.7 * k), 0.1 * k * k * std::sin(0.7 * k),
                          0.05 * k * k * std::cos(1.3 * k)});
    for (int n = 1; n <= 7; ++n)
        for (int l = 0; l < n; ++l) {
            for (const auto& p : points) {
                const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                EXPECT_EQ(bits(orbitals::radial_function(n, l, r)),
                          bits(reference::radial_function(n, l, r)))
                    << n << "," << l << " r " << r;
            }
            for (int m = -l; m <= l; ++m)
                for (const auto& p : points) {
                    const orbitals::Nlm q{n, l, m};
                    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                    EXPECT_EQ(bits(orbitals::nlm_psi(q, p[0], p[1], p[2], r)),
                              bits(reference::nlm_psi(q, p[0], p[1], p[2], r)))
                        << orbitals::nlm_label(q) << " at " << p[0] << "," << p[1] << "," << p[2];
                }
        }
}

// The form the shells beyond 7 take is the same function: held against the
// closed form where both apply, to rounding (relative to the largest value
// of the orbital along the way, as values near a node are differences).
TEST(GeneralOrbitalBits, TheOverflowFreeFormIsTheClosedFormWhereBothApply) {
    for (int n = 1; n <= 7; ++n)
        for (int l = 0; l < n; ++l)
            for (int m = -l; m <= l; ++m) {
                const orbitals::Nlm q{n, l, m};
                std::vector<double> closed, scaled, closed_r, scaled_r;
                for (int k = 0; k <= 400; ++k) {
                    const double r = 0.25 * k; // out to 100 Bohr radii
                    const double x = r * std::sin(0.9 + 0.01 * k) * std::cos(0.3 * k),
                                 y = r * std::sin(0.9 + 0.01 * k) * std::sin(0.3 * k),
                                 z = r * std::cos(0.9 + 0.01 * k);
                    closed.push_back(reference::nlm_psi(q, x, y, z, r));
                    scaled.push_back(orbitals::detail::psi_by_recurrence(q, x, y, z, r));
                    closed_r.push_back(reference::radial_function(n, l, r));
                    scaled_r.push_back(orbitals::detail::radial_by_logs(n, l, r));
                }
                double top = 0.0, top_r = 0.0;
                for (std::size_t i = 0; i < closed.size(); ++i) {
                    top = std::max(top, std::abs(closed[i]));
                    top_r = std::max(top_r, std::abs(closed_r[i]));
                }
                for (std::size_t i = 0; i < closed.size(); ++i) {
                    EXPECT_NEAR(scaled[i], closed[i], 2e-14 * top)
                        << orbitals::nlm_label(q) << " " << i;
                    EXPECT_NEAR(scaled_r[i], closed_r[i], 2e-14 * top_r)
                        << orbitals::nlm_label(q) << " " << i;
                    // and relative to the value itself away from the nodes
                    if (std::abs(closed_r[i]) > 1e-3 * top_r) {
                        EXPECT_NEAR(scaled_r[i] / closed_r[i], 1.0, 1e-12) << n << l << " " << i;
                    }
                }
            }
}
