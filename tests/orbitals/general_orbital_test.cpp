// Any orbital (n, l, m) up to shell 30: normalised (over space up to shell
// 7, radial and angular parts apart up to 30), equal to the 30 named
// orbitals where they overlap, right at values worked out by hand, with its
// nodes where the textbooks put them and its mean radius the closed form's.
#include "orbitals/general_orbital.h"
#include "orbitals/orbital.h"
#include "support/quadrature.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using orbitals::Nlm;

namespace {
double psi_at(const Nlm& q, double x, double y, double z) {
    return orbitals::nlm_psi(q, x, y, z, std::sqrt(x * x + y * y + z * z));
}

// Far enough out for r² R² of shell n to have fallen below 1e-40 of its
// peak: the outermost lobe ends near 2n², beyond which it falls as e^(-2r/n).
double far_out(int n) {
    return 4.0 * n * n + 20.0 * n + 20.0;
}

// The integrals of r² R², r³ R² and r R² from 0 to far_out(n), by 20-point
// Gauss-Legendre on panels of half a Bohr radius (the radial functions swing
// at most once in about 1.8 Bohr radii, their first node near the nucleus,
// so each panel sees a nearly polynomial piece, integrated to rounding), and
// the sign changes of R met at the nodes in ascending r. For an ion of
// charge Z every length, the panels' too, is Z times shorter.
struct RadialMoments {
    double norm = 0.0, mean_r = 0.0, mean_inverse_r = 0.0;
    int sign_changes = 0;
};
RadialMoments radial_moments(int n, int l, int charge = 1) {
    test_support::Rule rule = test_support::gauss_legendre(20);
    std::vector<std::size_t> order(rule.nodes.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return rule.nodes[a] < rule.nodes[b]; });
    const double h = 0.5 / charge;
    const auto panels = static_cast<int>(std::ceil(far_out(n) / charge / h));
    RadialMoments got;
    double last = 0.0; // the last R that was not zero
    for (int p = 0; p < panels; ++p) {
        for (const std::size_t i : order) {
            const double r = h * (p + 0.5 + 0.5 * rule.nodes[i]);
            const double R = charge == 1 ? orbitals::radial_function(n, l, r)
                                         : orbitals::ion_radial_function(n, l, charge, r);
            if (R != 0.0 && last != 0.0 && (R < 0) != (last < 0)) ++got.sign_changes;
            if (R != 0.0) last = R;
            const double w = 0.5 * h * rule.weights[i] * r * r * R * R;
            got.norm += w;
            got.mean_r += w * r;
            got.mean_inverse_r += w / r;
        }
    }
    return got;
}
} // namespace

// r² R² e^(2r/n) is a polynomial of degree 2n <= 14 (16 Laguerre nodes are
// exact to 31), the angular part of degree 2l <= 12 in cos(theta) (10
// Legendre nodes: 19) and in phi (32 equal steps: 31).
TEST(GeneralOrbital, EveryOrbitalUpToShellSevenIntegratesToOne) {
    for (int n = 1; n <= 7; ++n)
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
    // j is left out, s and p are not used again; no letter after z (l = 20).
    EXPECT_EQ(orbitals::nlm_label({8, 7, 1}), "8k (l=7, m=1)");
    EXPECT_EQ(orbitals::nlm_save_name({13, 12, -3}), "13q_l12_m-3");
    EXPECT_EQ(orbitals::nlm_save_name({16, 14, 0}), "16t_l14_m0");
    EXPECT_EQ(orbitals::nlm_label({21, 20, 20}), "21z (l=20, m=20)");
    EXPECT_EQ(orbitals::nlm_label({30, 21, -3}), "n=30, l=21, m=-3");
    EXPECT_EQ(orbitals::nlm_save_name({30, 29, -29}), "n30_l29_m-29");
    const std::string letters = "spdfghiklmnoqrtuvwxyz";
    for (int l = 0; l < orbitals::max_general_n; ++l) {
        const char c = orbitals::l_letter(l);
        EXPECT_EQ(c, l < 21 ? letters[static_cast<std::size_t>(l)] : '?') << l;
        const std::string name = orbitals::nlm_save_name({30, l, -l});
        EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-"),
                  std::string::npos)
            << name;
    }
    EXPECT_EQ(orbitals::nlm_problem({7, 6, -6}), "");
    EXPECT_EQ(orbitals::nlm_problem({30, 29, -29}), "");
    EXPECT_EQ(orbitals::nlm_problem({8, 0, 0}), "");
    EXPECT_EQ(orbitals::nlm_problem({31, 0, 0}), "N must be from 1 to 30, not 31 (31,0,0)");
    EXPECT_EQ(orbitals::nlm_problem({0, 0, 0}), "N must be from 1 to 30, not 0 (0,0,0)");
    EXPECT_EQ(orbitals::nlm_problem({3, 3, 0}), "L must be from 0 to N-1 = 2, not 3 (3,3,0)");
    EXPECT_EQ(orbitals::nlm_problem({3, 1, -2}), "M must be from -L to L = 1, not -2 (3,1,-2)");
    EXPECT_EQ(orbitals::named_orbital_of({5, 0, 0}), std::nullopt);
}

// Beyond shell 7 the factorials and polynomial values grow to 1e80 and
// more, and e^(-r/n) underflows where the powers of rho still make up for
// it. Across shells up to 30 and every l of shell 30: r² R² integrates to 1
// and r³ R² to the closed form <r> = (3n² - l(l+1)) / 2, and R changes sign
// n - l - 1 times (the degree of its Laguerre polynomial, all of whose roots
// are real, positive and simple).
TEST(GeneralOrbital, RadialFunctionsToShellThirtyAreNormalisedWithTheirMeanRadiusAndNodes) {
    std::vector<std::pair<int, int>> cases = {{1, 0},  {2, 1},  {3, 0},   {4, 2},  {7, 0},
                                              {7, 6},  {8, 0},  {8, 3},   {8, 7},  {12, 5},
                                              {15, 1}, {18, 0}, {18, 17}, {20, 9}, {25, 24}};
    for (int l = 0; l < 30; ++l)
        cases.emplace_back(30, l);
    for (const auto& [n, l] : cases) {
        const RadialMoments got = radial_moments(n, l);
        EXPECT_NEAR(got.norm, 1.0, 1e-9) << n << "," << l;
        const double expected = (3.0 * n * n - l * (l + 1.0)) / 2.0;
        EXPECT_NEAR(got.mean_r / expected, 1.0, 1e-8) << n << "," << l;
        EXPECT_EQ(got.sign_changes, n - l - 1) << n << "," << l;
    }
}

// Far out, where e^(-r/n) alone has underflowed, R is still the closed form
// of l = n - 1: (2/n)^(3/2) rho^(n-1) e^(-r/n) / sqrt((2n)!), worked out in
// logarithms here. And at r = 2000, where R_30,l is of order 1e-15.
TEST(GeneralOrbital, RadialFunctionFarOutIsTheClosedForm) {
    struct Case {
        int n;
        double r;
    };
    for (const Case c : {Case{30, 2000.0}, Case{30, 22500.0}, Case{12, 9000.0}, Case{20, 5000.0}}) {
        const int n = c.n;
        const double rho = 2.0 * c.r / n;
        const double log_r = 1.5 * std::log(2.0 / n) + (n - 1) * std::log(rho) - c.r / n -
                             0.5 * std::lgamma(2.0 * n + 1.0);
        ASSERT_GT(log_r, -700.0) << "a value a double holds in full";
        EXPECT_NEAR(orbitals::radial_function(n, n - 1, c.r) / std::exp(log_r), 1.0, 1e-12)
            << n << " at " << c.r;
        // psi is R times the harmonic, here on the z axis: Y_l0(0) = sqrt((2l+1)/(4 pi)).
        const double psi = orbitals::nlm_psi({n, n - 1, 0}, 0, 0, c.r, c.r);
        EXPECT_NEAR(psi / (std::exp(log_r) * std::sqrt((2.0 * n - 1) / (4 * std::numbers::pi))),
                    1.0, 1e-12)
            << n << " at " << c.r;
    }
}

// The angular part of the high shells, psi / R on a sphere: normalised,
// orthogonal to its neighbours (l - 1 and -m), even or odd as l is. Y² is a
// polynomial of degree 2l <= 58 in cos(theta) after the phi sum (32
// Legendre nodes are exact to 63) and a trigonometric polynomial of degree
// 2|m| <= 58 in phi (64 equal steps are exact to 63).
TEST(GeneralOrbital, SphericalHarmonicsToLTwentyNineAreOrthonormalWithTheirParity) {
    const test_support::Rule polar = test_support::gauss_legendre(32);
    constexpr int phi_steps = 64;
    const int n = 30;
    const double r = 700.0; // R_30,l is far from zero here for these l
    auto harmonic = [&](int l, int m, double x, double y, double z) {
        return orbitals::nlm_psi({n, l, m}, r * x, r * y, r * z, r) /
               orbitals::radial_function(n, l, r);
    };
    const std::pair<int, int> cases[] = {{0, 0},    {1, -1},  {3, 2},    {7, -7}, {12, 5},
                                         {20, -20}, {21, 0},  {25, -13}, {29, 0}, {29, 1},
                                         {29, -15}, {29, 28}, {29, -29}, {29, 29}};
    for (const auto& [l, m] : cases) {
        ASSERT_NE(orbitals::radial_function(n, l, r), 0.0) << l;
        double square = 0.0, with_lower = 0.0, with_mirror = 0.0;
        for (std::size_t j = 0; j < polar.nodes.size(); ++j) {
            const double u = polar.nodes[j], s = std::sqrt(1.0 - u * u);
            for (int k = 0; k < phi_steps; ++k) {
                const double phi = 2.0 * std::numbers::pi * (k + 0.3) / phi_steps;
                const double x = s * std::cos(phi), y = s * std::sin(phi);
                const double w = polar.weights[j] * 2.0 * std::numbers::pi / phi_steps;
                const double v = harmonic(l, m, x, y, u);
                square += w * v * v;
                if (std::abs(m) < l) with_lower += w * v * harmonic(l - 1, m, x, y, u);
                if (m != 0) with_mirror += w * v * harmonic(l, -m, x, y, u);
                EXPECT_NEAR(harmonic(l, m, -x, -y, -u), (l % 2 == 0 ? v : -v), 1e-12)
                    << l << "," << m;
            }
        }
        EXPECT_NEAR(square, 1.0, 1e-12) << l << "," << m;
        EXPECT_NEAR(with_lower, 0.0, 1e-12) << l << "," << m;
        EXPECT_NEAR(with_mirror, 0.0, 1e-12) << l << "," << m;
    }
}

// Hydrogen-like ions. Z = 1 is hydrogen to the last bit; every length
// shrinks by Z and psi grows by Z^(3/2), as the closed forms of 1s, 2p_z
// and 3d_z² with Z in them say; R_Z stays normalised with <r> = (3n² -
// l(l+1)) / (2Z), and the energy -Z²/(2n²) is half the mean potential
// energy -Z <1/r> (the virial theorem for the Coulomb potential), each by
// quadrature.
TEST(GeneralOrbital, HydrogenLikeIons) {
    const double points[][3] = {{0, 0, 0},     {0.7, -1.3, 2.1}, {0.01, 0.02, -0.03},
                                {-30, 12, 41}, {400, -300, 90},  {0, 0, 2}};
    for (const Nlm q : {Nlm{1, 0, 0}, Nlm{2, 1, -1}, Nlm{4, 3, 2}, Nlm{7, 6, -5}, Nlm{9, 4, 0},
                        Nlm{30, 29, 29}, Nlm{30, 0, 0}})
        for (const auto& p : points) {
            const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            EXPECT_EQ(orbitals::ion_psi(q, 1, p[0], p[1], p[2], r),
                      orbitals::nlm_psi(q, p[0], p[1], p[2], r))
                << orbitals::nlm_label(q);
            EXPECT_EQ(orbitals::ion_radial_function(q.n, q.l, 1, r),
                      orbitals::radial_function(q.n, q.l, r))
                << orbitals::nlm_label(q);
        }
    const double pi = std::numbers::pi;
    struct Hand {
        Nlm q;
        int charge;
        double x, y, z, value;
    };
    auto zed = [](int charge) { return static_cast<double>(charge); };
    const Hand hands[] = {
        {{1, 0, 0}, 2, 0, 0, 0, std::pow(2.0, 1.5) / std::sqrt(pi)}, // He+ 1s at the nucleus
        {{1, 0, 0}, 26, 0.03, 0.04, 0, std::pow(26.0, 1.5) / std::sqrt(pi) * std::exp(-26 * 0.05)},
        {{2, 1, 0},
         92,
         0,
         0,
         0.01, // 2p_z: Z^(5/2) z e^(-Zr/2) / sqrt(32 pi)
         std::pow(zed(92), 2.5) * 0.01 * std::exp(-0.46) / std::sqrt(32 * pi)},
        {{3, 2, 0},
         3,
         0.5,
         0.25,
         0.5, // 3d_z²: Z^(7/2) (3z² - r²) e^(-Zr/3) / (81 sqrt(6 pi))
         std::pow(3.0, 3.5) * (3 * 0.25 - 0.5625) * std::exp(-0.75) / (81 * std::sqrt(6 * pi))},
        {{2, 0, 0}, 100, 0.02, 0, 0, 0.0}, // 2s node at r = 2/Z
    };
    for (const Hand& h : hands) {
        const double r = std::sqrt(h.x * h.x + h.y * h.y + h.z * h.z);
        EXPECT_NEAR(orbitals::ion_psi(h.q, h.charge, h.x, h.y, h.z, r), h.value,
                    1e-13 * std::max(1.0, std::abs(h.value)))
            << orbitals::nlm_label(h.q) << " Z " << h.charge;
    }
    for (const auto& [n, l, charge] : {std::tuple{1, 0, 2},
                                       {2, 1, 3},
                                       {5, 2, 10},
                                       {8, 7, 26},
                                       {18, 17, 79},
                                       {30, 0, 100},
                                       {30, 29, 100},
                                       {30, 15, 47}}) {
        const RadialMoments got = radial_moments(n, l, charge);
        EXPECT_NEAR(got.norm, 1.0, 1e-9) << n << "," << l << " Z " << charge;
        EXPECT_NEAR(got.mean_r * charge / ((3.0 * n * n - l * (l + 1.0)) / 2.0), 1.0, 1e-8)
            << n << "," << l << " Z " << charge;
        EXPECT_EQ(got.sign_changes, n - l - 1) << n << "," << l << " Z " << charge;
        const double potential = -charge * got.mean_inverse_r;
        EXPECT_NEAR(orbitals::energy_hartree(n, charge) / (potential / 2), 1.0, 1e-9)
            << n << "," << l << " Z " << charge;
    }
    EXPECT_EQ(orbitals::energy_hartree(1), -0.5);
    EXPECT_EQ(orbitals::energy_hartree(2), -0.125);
    EXPECT_EQ(orbitals::energy_hartree(1, 2), -2.0);
    EXPECT_EQ(orbitals::charge_problem(1), "");
    EXPECT_EQ(orbitals::charge_problem(100), "");
    EXPECT_EQ(orbitals::charge_problem(0), "Z must be from 1 to 100, not 0");
    EXPECT_EQ(orbitals::charge_problem(101, "101.0"), "Z must be from 1 to 100, not 101.0");
}
