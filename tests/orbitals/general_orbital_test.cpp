// Any orbital (n, l, m) from the closed form: normalised for every shell up
// to 7, equal to the 30 named orbitals where they overlap, right at values
// worked out by hand, with its nodes where the textbooks put them.
#include "orbitals/general_orbital.h"
#include "orbitals/orbital.h"
#include "support/quadrature.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using orbitals::Nlm;

namespace {
double psi_at(const Nlm& q, double x, double y, double z) {
    return orbitals::nlm_psi(q, x, y, z, std::sqrt(x * x + y * y + z * z));
}
} // namespace

// r² R² e^(2r/n) is a polynomial of degree 2n <= 14 (16 Laguerre nodes are
// exact to 31), the angular part of degree 2l <= 12 in cos(theta) (10
// Legendre nodes: 19) and in phi (32 equal steps: 31).
TEST(GeneralOrbital, EveryOrbitalUpToShellSevenIntegratesToOne) {
    for (int n = 1; n <= orbitals::max_general_n; ++n)
        for (int l = 0; l < n; ++l)
            for (int m = -l; m <= l; ++m) {
                const Nlm q{n, l, m};
                const double integral = test_support::integral_of_square(
                    [&](double x, double y, double z, double r) {
                        return orbitals::nlm_psi(q, x, y, z, r);
                    },
                    n, 16, 10, 32);
                EXPECT_NEAR(integral, 1.0, 1e-9) << orbitals::nlm_label(q);
            }
}

// The general form and each named orbital's own formula are the same
// function (the named ones normalised): same sign, same orientation.
TEST(GeneralOrbital, AgreesWithTheThirtyNamedOrbitals) {
    const double points[][3] = {{0.7, -1.3, 2.1},  {3.0, 0.5, -0.25}, {-2.2, 4.1, 1.7},
                                {6.5, -3.5, -5.0}, {0.0, 0.0, 1.5},   {-8.0, 2.0, 0.3}};
    for (int number = 1; number <= orbitals::orbital_count; ++number) {
        const Nlm q = orbitals::nlm_of_named(number);
        ASSERT_EQ(orbitals::named_orbital_of(q), number);
        for (const auto& p : points) {
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            const double named = orbitals::normalised_psi(number, p[0], p[1], p[2], r);
            const double general = orbitals::nlm_psi(q, p[0], p[1], p[2], r);
            EXPECT_NEAR(general, named, 1e-12 * std::abs(named) + 1e-300)
                << orbitals::find_orbital(number)->save_name << " at " << p[0] << "," << p[1] << ","
                << p[2];
        }
    }
}

// Values worked out by hand from the textbook forms.
TEST(GeneralOrbital, HandValues) {
    const double pi = std::numbers::pi;
    struct Case {
        Nlm q;
        double x, y, z, value;
    };
    const Case cases[] = {
        {{1, 0, 0}, 0, 0, 0, 1.0 / std::sqrt(pi)},                       // 1s at the nucleus
        {{2, 0, 0}, 2, 0, 0, 0.0},                                       // 2s node at r = 2
        {{2, 1, 0}, 0, 0, 1, 1.0 / std::sqrt(32 * pi) * std::exp(-0.5)}, // 2p_z
        {{3, 2, 0},
         2,
         1,
         2,
         1.0 / (81 * std::sqrt(6 * pi)) * (3 * 4 - 9) * std::exp(-1.0)}, // 3d_z2 at r = 3
        {{5, 4, -4}, 1, 1, 0, 0.0}, // sin(4 phi) vanishes at phi = 45 degrees
    };
    for (const Case& c : cases)
        EXPECT_NEAR(psi_at(c.q, c.x, c.y, c.z), c.value, 1e-15) << orbitals::nlm_label(c.q);
}

TEST(GeneralOrbital, RadialNodesAndMaximaWhereTheTextbooksPutThem) {
    // 3s: R_30 is zero at r = (9 ± 3 sqrt 3) / 2.
    for (const double node : {(9 - 3 * std::sqrt(3.0)) / 2, (9 + 3 * std::sqrt(3.0)) / 2})
        EXPECT_NEAR(orbitals::radial_function(3, 0, node), 0.0, 1e-15) << node;
    EXPECT_NEAR(orbitals::radial_function(2, 0, 2.0), 0.0, 1e-16);
    // r² R² is largest at r = n² for l = n - 1: 1, 4, 9 for 1s, 2p, 3d.
    for (const auto& [n, l] : {std::pair{1, 0}, {2, 1}, {3, 2}}) {
        auto p = [&](double r) { return r * r * std::pow(orbitals::radial_function(n, l, r), 2); };
        const double top = n * n;
        EXPECT_GT(p(top), p(top * 0.999)) << n;
        EXPECT_GT(p(top), p(top * 1.001)) << n;
    }
}

TEST(GeneralOrbital, NamesAndBounds) {
    EXPECT_EQ(orbitals::nlm_label({5, 4, -2}), "5g (l=4, m=-2)");
    EXPECT_EQ(orbitals::nlm_save_name({5, 4, -2}), "5g_l4_m-2");
    EXPECT_EQ(orbitals::nlm_save_name({7, 6, 6}), "7i_l6_m6");
    EXPECT_EQ(orbitals::nlm_problem({7, 6, -6}), "");
    EXPECT_EQ(orbitals::nlm_problem({8, 0, 0}), "N must be from 1 to 7, not 8 (8,0,0)");
    EXPECT_EQ(orbitals::nlm_problem({3, 3, 0}), "L must be from 0 to N-1 = 2, not 3 (3,3,0)");
    EXPECT_EQ(orbitals::nlm_problem({3, 1, -2}), "M must be from -L to L = 1, not -2 (3,1,-2)");
    EXPECT_EQ(orbitals::named_orbital_of({5, 0, 0}), std::nullopt);
}
