// The numbers of a state against statements that do not share its code:
// the closed forms of <r> and <r²>, radial integrals worked out by hand,
// direct quadrature of |psi(t)|² over space, and the energies' differences.
#include "orbitals/state_numbers.h"
#include "orbitals/state_parse.h"
#include "support/quadrature.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

using orbitals::Nlm;
using orbitals::State;

namespace {

const double pi = std::numbers::pi;

State parsed(const char* text, int charge = 1) {
    const auto p = orbitals::parse_state(text);
    EXPECT_TRUE(p.state) << text << ": " << p.error;
    State s = p.state.value_or(State{});
    s.charge = charge;
    return s;
}

double closed_mean_r(int n, int l, int Z) {
    return (3.0 * n * n - l * (l + 1)) / (2.0 * Z);
}
double closed_mean_r2(int n, int l, int Z) {
    return n * n * (5.0 * n * n + 1 - 3.0 * l * (l + 1)) / (2.0 * Z * Z);
}

// The integral over space of |psi(t)|² f(x, y, z, r) for a state of shells
// 1 and 2: 20-point Gauss-Legendre on panels of a quarter Bohr radius to 70
// (where e^(-r) has fallen below 1e-30), Gauss-Legendre in cos(theta), equal
// steps in phi: the angular parts are polynomials of low degree, exact.
template <class F> double space_integral(const State& s, double t, const F& f) {
    const State now = orbitals::evolved(s, t);
    const auto g = test_support::gauss_legendre(20);
    const auto polar = test_support::gauss_legendre(8);
    constexpr int phi_steps = 8;
    const double dphi = 2.0 * pi / phi_steps, width = 0.25;
    double sum = 0.0;
    for (double a = 0.0; a < 70.0; a += width)
        for (std::size_t i = 0; i < g.nodes.size(); ++i) {
            const double r = a + width * (g.nodes[i] + 1.0) / 2.0;
            const double wr = width / 2.0 * g.weights[i] * r * r;
            for (std::size_t j = 0; j < polar.nodes.size(); ++j) {
                const double u = polar.nodes[j], w = std::sqrt(1.0 - u * u);
                for (int k = 0; k < phi_steps; ++k) {
                    const double x = r * w * std::cos(dphi * k), y = r * w * std::sin(dphi * k),
                                 z = r * u;
                    sum += wr * polar.weights[j] * dphi *
                           std::norm(orbitals::state_psi(now, x, y, z, r)) * f(x, y, z, r);
                }
            }
        }
    return sum;
}

} // namespace

TEST(StateNumbers, MeanRadiiOfEigenstatesAreTheClosedForms) {
    struct Case {
        Nlm q;
        int Z;
    };
    for (const Case& c : {Case{{1, 0, 0}, 1}, Case{{2, 1, 1}, 1}, Case{{3, 2, -2}, 2},
                          Case{{7, 3, 1}, 1}, Case{{12, 5, 0}, 7}, Case{{18, 17, 17}, 1},
                          Case{{30, 0, 0}, 1}, Case{{30, 15, -3}, 1}, Case{{30, 29, 29}, 100}}) {
        const Nlm& q = c.q;
        for (const auto kind : {orbitals::BasisKind::real, orbitals::BasisKind::complex}) {
            State s;
            s.charge = c.Z;
            s.terms.push_back({1.0, {kind, q, {}}});
            EXPECT_NEAR(orbitals::mean_r(s, 3.0), closed_mean_r(q.n, q.l, c.Z),
                        1e-12 * closed_mean_r(q.n, q.l, c.Z))
                << q.n << "," << q.l << " Z=" << c.Z;
            EXPECT_NEAR(orbitals::mean_r2(s), closed_mean_r2(q.n, q.l, c.Z),
                        1e-12 * closed_mean_r2(q.n, q.l, c.Z))
                << q.n << "," << q.l << " Z=" << c.Z;
        }
        EXPECT_NEAR(orbitals::radial_moment(q.n, q.n, q.l, 0, c.Z), 1.0, 1e-12);
    }
    // Different shells of one l are orthogonal.
    for (const auto& [n1, n2, l] : std::vector<std::tuple<int, int, int>>{
             {1, 2, 0}, {2, 7, 1}, {4, 30, 3}, {29, 30, 28}, {10, 25, 0}})
        EXPECT_NEAR(orbitals::radial_moment(n1, n2, l, 0), 0.0, 1e-12) << n1 << "," << n2;
    // sp3: a quarter 2s and three quarters 2p, which do not mix in <r>.
    EXPECT_NEAR(orbitals::mean_r(orbitals::hybrid_state(orbitals::HybridKind::sp3, 3)),
                0.25 * 6.0 + 0.75 * 5.0, 1e-12);
}

// By hand: R_10 = 2 e^-r, R_20 = (1 - r/2) e^(-r/2) / sqrt2, and the
// integrals of r^k e^(-3r/2).
TEST(StateNumbers, RadialIntegralsBetweenShellsAreTheHandWorkedOnes) {
    EXPECT_NEAR(orbitals::radial_moment(1, 2, 0, 1), -32.0 * std::sqrt(2.0) / 81.0, 1e-14);
    EXPECT_NEAR(orbitals::radial_moment(2, 1, 0, 2), -1536.0 * std::sqrt(2.0) / 729.0, 1e-14);
    EXPECT_NEAR(orbitals::radial_moment(1, 2, 0, 1, 4), -32.0 * std::sqrt(2.0) / 81.0 / 4.0, 1e-14);
}

// 1s + 2s breathes with the 1-2 beat: <r>(t) = 3.75 + M cos(dE t) with M
// the radial integral above, and a direct quadrature of |psi(t)|² r over
// space agrees at two times half a beat apart. 1s + 2p_z sloshes along z
// with the same beat, but <r> does not move: 1s and 2p do not mix in it.
TEST(StateNumbers, MeanRadiusOfASuperpositionMovesWithItsBeat) {
    const State breathing = parsed("1s + 2s");
    const double dE = 0.5 - 0.125, M = -32.0 * std::sqrt(2.0) / 81.0;
    const double period = 2.0 * pi / dE;
    for (const double t : {0.0, 1.0, 0.25 * period, 0.5 * period, 7.3, period})
        EXPECT_NEAR(orbitals::mean_r(breathing, t), 3.75 + M * std::cos(dE * t), 1e-12) << t;
    const auto r_of = [](double, double, double, double r) { return r; };
    for (const double t : {0.0, 0.5 * period})
        EXPECT_NEAR(orbitals::mean_r(breathing, t), space_integral(breathing, t, r_of), 1e-10) << t;
    EXPECT_GT(orbitals::mean_r(breathing, 0.5 * period) - orbitals::mean_r(breathing, 0.0), 1.1);

    const State sloshing = parsed("1s + 2p_z");
    const auto z_of = [](double, double, double z, double) { return z; };
    for (const double t : {0.0, 0.5 * period}) {
        EXPECT_NEAR(orbitals::mean_r(sloshing, t), 0.5 * 1.5 + 0.5 * 5.0, 1e-12);
        EXPECT_NEAR(space_integral(sloshing, t, r_of), 3.25, 1e-10);
        EXPECT_NEAR(orbitals::mean_r2(sloshing, t), 0.5 * 3.0 + 0.5 * 30.0, 1e-11);
    }
    // The density does move: <z> turns over with the beat.
    const double z0 = space_integral(sloshing, 0.0, z_of);
    EXPECT_GT(std::abs(z0), 0.5);
    EXPECT_NEAR(space_integral(sloshing, 0.5 * period, z_of), -z0, 1e-10);
}

TEST(StateNumbers, EnergiesInHartreeAndElectronvolts) {
    EXPECT_DOUBLE_EQ(orbitals::mean_energy_hartree(parsed("0.6 1s + 0.8 2p_z")), -0.26);
    EXPECT_DOUBLE_EQ(orbitals::mean_energy_hartree(parsed("0.6 1s + 0.8 2p_z", 3)), -0.26 * 9);
    EXPECT_EQ(orbitals::definite_energy_hartree(parsed("2p_z")), -0.125);
    EXPECT_EQ(orbitals::definite_energy_hartree(parsed("sp3:1 + i|2,1,-1>", 2)), -0.5);
    EXPECT_EQ(orbitals::definite_energy_hartree(parsed("|30,2,1>")), -1.0 / 1800.0);
    EXPECT_FALSE(orbitals::definite_energy_hartree(parsed("1s + 2s")));
    EXPECT_DOUBLE_EQ(-0.5 * orbitals::ev_per_hartree, -13.605693122994);
    EXPECT_DOUBLE_EQ(orbitals::fs_per_atomic_time, orbitals::seconds_per_atomic_time * 1e15);
}

TEST(StateNumbers, BeatsOfEachPairOfShellsSlowestFirst) {
    const auto one = orbitals::beats(parsed("1s + 2p_z"));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].n1, 1);
    EXPECT_EQ(one[0].n2, 2);
    EXPECT_NEAR(one[0].period, 16.0 * pi / 3.0, 1e-13);
    EXPECT_NEAR(one[0].period_fs, 16.0 * pi / 3.0 * 2.4188843265857e-2, 1e-15);

    const auto three = orbitals::beats(parsed("1s + 2s + 3s", 3));
    ASSERT_EQ(three.size(), 3u);
    const double Z2 = 9.0;
    const std::vector<std::tuple<int, int, double>> expected{{2, 3, Z2 * (1.0 / 8 - 1.0 / 18)},
                                                             {1, 2, Z2 * (1.0 / 2 - 1.0 / 8)},
                                                             {1, 3, Z2 * (1.0 / 2 - 1.0 / 18)}};
    for (std::size_t k = 0; k < 3; ++k) {
        const auto& [n1, n2, gap] = expected[k];
        EXPECT_EQ(three[k].n1, n1);
        EXPECT_EQ(three[k].n2, n2);
        EXPECT_NEAR(three[k].period, 2.0 * pi / gap, 1e-12 * three[k].period);
    }
    // One shell does not beat, however many terms; a shell that cancels out
    // of the expansion is not there.
    EXPECT_TRUE(orbitals::beats(parsed("2s + 2p_x + |2,1,1> + sp3:4")).empty());
    EXPECT_TRUE(orbitals::beats(parsed("2p_x + 0.1 3s - 0.1 3s")).empty());
}

// The density comes back after the least common multiple of the beats: a
// whole number of slowest beats (E_n = -Z²/(2 n²) are rational), found
// within a bound or not at all. 1s + 2s + 3s beats at 27/5 and 32/5 of its
// slowest beat's rate, so it repeats after 5 slowest beats; 3s + 4s + 5s at
// 175/81 and 256/81, after 81. Each period is checked against the density
// itself: |psi|² at the period is |psi|² at 0, and at every whole number of
// slowest beats before it is not.
TEST(StateNumbers, DensityRepeatsAfterTheLeastCommonMultipleOfItsBeats) {
    struct Case {
        const char* state;
        int charge;
        int most_beats;
        std::optional<int> slowest_beats;
    };
    const Case cases[] = {
        {"1s + 2p_z", 1, 10, 1},
        {"0.6 1s + 0.8 2s", 1, 1, 1},
        {"1s + 2s + 3s", 1, 10, 5},
        {"1s + 2s + 3s", 3, 10, 5}, // Z² scales every gap alike
        {"1s + 2s + 3s", 1, 5, 5},
        {"1s + 2s + 3s", 1, 4, std::nullopt},
        {"2s + 3p_x + 4d_xy", 1, 10, 7},
        {"1s + 2s + 4s", 1, 10, 1}, // 1-2 and 1-4 beat 4 and 5 times as fast as 2-4
        {"3s + 4s + (5,0,0)", 1, 100, 81},
        {"3s + 4s + (5,0,0)", 1, 80, std::nullopt},
        {"1s + 2s + 3s + 4s + (5,0,0)", 1, 10, std::nullopt},
        {"2s + 2p_x + |2,1,1>", 1, 10, std::nullopt}, // one shell: no beat at all
    };
    const double points[][3] = {
        {0.3, 0.2, 0.1}, {1.0, -0.5, 2.0}, {-2.5, 1.5, 0.5}, {4.0, 3.0, -6.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " Z=" + std::to_string(c.charge) + " within " +
                     std::to_string(c.most_beats));
        const State s = parsed(c.state, c.charge);
        const auto got = orbitals::density_period(s, c.most_beats);
        ASSERT_EQ(got.has_value(), c.slowest_beats.has_value());
        if (!got) continue;
        const double slowest = orbitals::beats(s).front().period;
        EXPECT_EQ(got->slowest_beats, *c.slowest_beats);
        EXPECT_EQ(got->period, *c.slowest_beats * slowest);
        const auto density = [&](double t, const double* p) {
            const double x = p[0] / c.charge, y = p[1] / c.charge, z = p[2] / c.charge;
            return std::norm(orbitals::state_psi(orbitals::evolved(s, t), x, y, z,
                                                 std::sqrt(x * x + y * y + z * z)));
        };
        for (int k = 1; k <= *c.slowest_beats; ++k) {
            double apart = 0.0;
            for (const auto& p : points)
                apart = std::max(apart, std::abs(density(k * slowest, p) - density(0.0, p)) /
                                            density(0.0, p));
            if (k == *c.slowest_beats)
                EXPECT_LT(apart, 1e-9) << "after " << k << " slowest beats";
            else
                EXPECT_GT(apart, 1e-6) << "after " << k << " slowest beats";
        }
    }
}

TEST(StateNumbers, NodeCountsOfEigenstates) {
    EXPECT_EQ(orbitals::node_counts(30, 0).radial, 29);
    EXPECT_EQ(orbitals::node_counts(30, 0).angular, 0);
    EXPECT_EQ(orbitals::node_counts(5, 4).radial, 0);
    EXPECT_EQ(orbitals::node_counts(5, 4).angular, 4);
    EXPECT_EQ(orbitals::node_counts(4, 1).radial, 2);
    struct Case {
        const char* text;
        int n, l; // 0, 0: none
    };
    for (const Case& c : {Case{"3d_xy", 3, 2}, Case{"2p_x + i 2p_y", 2, 1}, Case{"|7,3,-2>", 7, 3},
                          Case{"1s + 2s", 0, 0}, Case{"2s + 2p_z", 0, 0}, Case{"sp3:1", 0, 0}}) {
        const auto q = orbitals::eigen_subshell(parsed(c.text));
        EXPECT_EQ(q.has_value(), c.n != 0) << c.text;
        if (q) {
            EXPECT_EQ(q->n, c.n) << c.text;
            EXPECT_EQ(q->l, c.l) << c.text;
        }
    }
}
