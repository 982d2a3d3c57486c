// The level that encloses a share of the probability, checked against what
// the region at that level really holds, worked out here independently of
// the weighing under test: for 1s in closed form (|psi| >= level is a ball,
// psi falls as e^-r from the centre, and the ball of radius r holds
// 1 - e^(-2r) (1 + 2r + 2r²) of the probability), for 2p_z and 3d_z² by a
// fine quadrature in spherical coordinates of their closed forms.
#include "orbitals/enclosed.h"
#include "orbitals/general_orbital.h"
#include "orbitals/orbital.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

namespace {
double psi_1s(double x, double y, double z) {
    return orbitals::normalised_psi(1, x, y, z, std::sqrt(x * x + y * y + z * z));
}

double ball_1s(double r) {
    return 1 - std::exp(-2 * r) * (1 + 2 * r + 2 * r * r);
}

// An orbital with m = 0 and no radial node, written as
// psi = c r^l e^(-r/n) A(cos theta): 1s, 2p_z, 3d_z².
struct Nodeless {
    int number; // the named orbital it is
    int n, l;
    double c;
    double (*angular)(double mu);
};
const Nodeless one_s{1, 1, 0, 1 / std::sqrt(std::numbers::pi), [](double) { return 1.0; }};
const Nodeless two_pz{5, 2, 1, 1 / (4 * std::sqrt(2 * std::numbers::pi)),
                      [](double mu) { return mu; }};
const Nodeless three_dz2{14, 3, 2, 1 / (81 * std::sqrt(6 * std::numbers::pi)),
                         [](double mu) { return 3 * mu * mu - 1; }};

// Gauss-Legendre nodes and weights of five points on [-1, 1].
constexpr std::array<double, 5> gl_x{-0.9061798459386640, -0.5384693101056831, 0.0,
                                     0.5384693101056831, 0.9061798459386640};
constexpr std::array<double, 5> gl_w{0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                     0.4786286704993665, 0.2369268850561891};

// The probability of the part of the region |psi| >= level that lies in
// the cube of half-width `range` (level 0: the cube's whole share). Along
// each direction the region is one interval of r, as r^l e^(-r/n) rises
// to its top at r = l n and falls after; its ends are found by bisection,
// and the integral of r^k e^(-a r) over it is taken in closed form. The
// directions: 200 panels of five Gauss points in cos(theta), 360 equal
// steps in phi (the cube's faces cut the region only where it is large).
double exact_share(const Nodeless& o, double level, double range) {
    const int k = 2 * o.l + 2;
    const double a = 2.0 / o.n;
    // k!/j! / a^(k-j+1), the coefficient of r^j, j = 0 .. k
    std::vector<double> coefficient(static_cast<std::size_t>(k) + 1);
    double f = 1;
    for (int j = k; j >= 0; --j) {
        coefficient[static_cast<std::size_t>(j)] = f / std::pow(a, k - j + 1);
        f *= j;
    }
    auto primitive = [&](double r) { // of r^k e^(-a r)
        double sum = 0;
        for (int j = k; j >= 0; --j)
            sum = sum * r + coefficient[static_cast<std::size_t>(j)];
        return -std::exp(-a * r) * sum;
    };
    auto g = [&](double r) { return std::pow(r, o.l) * std::exp(-r / o.n); };
    const double r_top = o.l * o.n;
    auto crossing = [&](double lo, double hi, double t, bool rising) {
        for (int i = 0; i < 200; ++i) {
            const double mid = 0.5 * (lo + hi);
            ((g(mid) >= t) == rising ? hi : lo) = mid;
        }
        return 0.5 * (lo + hi);
    };
    constexpr int panels = 200, phis = 360;
    double total = 0;
    for (int p = 0; p < panels; ++p)
        for (std::size_t q = 0; q < gl_x.size(); ++q) {
            const double mu = -1 + (p + 0.5 + 0.5 * gl_x[q]) * 2.0 / panels;
            const double wmu = gl_w[q] / panels;
            const double A = o.angular(mu);
            if (A == 0) continue;
            double r1 = 0, r2 = 1e4;
            if (level > 0) {
                const double t = level / (o.c * std::abs(A));
                if (g(r_top) < t) continue;
                r1 = o.l == 0 ? 0.0 : crossing(0, r_top, t, true);
                r2 = crossing(r_top, 1e4, t, false);
            }
            const double s = std::sqrt(std::max(0.0, 1 - mu * mu));
            const double base = o.c * o.c * A * A * wmu;
            if (r2 <= range) { // inside the ball the cube holds: every phi alike
                total += base * (primitive(r2) - primitive(r1)) * 2 * std::numbers::pi;
                continue;
            }
            for (int f = 0; f < phis; ++f) {
                const double phi = (f + 0.5) * 2 * std::numbers::pi / phis;
                const double d = range / std::max({std::abs(s * std::cos(phi)),
                                                   std::abs(s * std::sin(phi)), std::abs(mu)});
                const double hi = std::min(r2, d);
                if (hi > r1)
                    total += base * (primitive(hi) - primitive(r1)) * 2 * std::numbers::pi / phis;
            }
        }
    return total;
}
} // namespace

// The independent quadrature itself: each orbital integrates to 1, and the
// 1s ball agrees with the closed form.
TEST(Enclosed, TheCheckingQuadratureIsRight) {
    for (const Nodeless* o : {&one_s, &two_pz, &three_dz2})
        EXPECT_NEAR(exact_share(*o, 0, 1e4), 1.0, 1e-9) << o->number;
    // 1s: the level e^-r / sqrt(pi) bounds the ball of radius r.
    EXPECT_NEAR(exact_share(one_s, std::exp(-2.0) / std::sqrt(std::numbers::pi), 1e4), ball_1s(2),
                1e-9);
    // The closed forms are the program's orbitals.
    for (const Nodeless* o : {&one_s, &two_pz, &three_dz2}) {
        const double x = 0.7, y = -1.3, z = 2.1, r = std::sqrt(x * x + y * y + z * z);
        EXPECT_NEAR(orbitals::normalised_psi(o->number, x, y, z, r),
                    o->c * std::pow(r, o->l) * std::exp(-r / o->n) * o->angular(z / r), 1e-15)
            << o->number;
    }
}

// The region at the level found holds the share asked for of the whole
// probability, to a percent of it, from resolution 20 up: on grids whose
// cells are larger than the 1s orbital's ball of half its probability, and
// where the cube cuts the region (3d_z² in range 10 holds only 61.7
// percent, so half of the whole is not half of what the grid holds). The
// grid's share is what the cube holds, never more than all of it, also on
// a grid so coarse that the cusp of 1s lies in one cell.
TEST(Enclosed, TheRegionHoldsTheShareOfTheWhole) {
    struct Case {
        const Nodeless& orbital;
        double range;
        int resolution;
        double share;
    };
    const std::vector<Case> cases{
        {one_s, 30, 20, 0.5},     {one_s, 30, 20, 0.9},      {one_s, 10, 20, 0.5},
        {one_s, 10, 20, 0.9},     {one_s, 30, 50, 0.5},      {one_s, 30, 50, 0.9},
        {one_s, 10, 50, 0.99},    {one_s, 30, 10, 0.5},      {one_s, 2, 20, 0.8},
        {two_pz, 30, 20, 0.5},    {two_pz, 30, 20, 0.9},     {two_pz, 15, 50, 0.5},
        {two_pz, 30, 50, 0.9},    {two_pz, 10, 20, 0.7},     {three_dz2, 10, 50, 0.5},
        {three_dz2, 30, 20, 0.5}, {three_dz2, 30, 20, 0.9},  {three_dz2, 30, 50, 0.5},
        {three_dz2, 30, 50, 0.9}, {three_dz2, 20, 20, 0.25},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.orbital.number) + " range " +
                                 std::to_string(c.range) + " resolution " +
                                 std::to_string(c.resolution) + " share " + std::to_string(c.share);
        orbitals::SampleTable table;
        orbitals::sample(table, c.orbital.number, c.range, c.resolution);
        const auto got =
            orbitals::enclosing_level(table, c.share, [&](double x, double y, double z) {
                return orbitals::normalised_psi(c.orbital.number, x, y, z,
                                                std::sqrt(x * x + y * y + z * z));
            });
        ASSERT_TRUE(got) << what;
        const double in_cube = exact_share(c.orbital, 0, c.range);
        EXPECT_NEAR(got->grid_share, in_cube, 0.001) << what;
        EXPECT_LE(got->grid_share, 1.0005) << what;
        const double level = got->level * got->psi_per_unit;
        const double held = exact_share(c.orbital, level, c.range);
        EXPECT_NEAR(held, c.share, 0.01) << what << ": level " << got->level;
        if (c.orbital.number == 1) {
            const double ball = -std::log(level * std::sqrt(std::numbers::pi));
            if (ball * std::sqrt(3.0) <= c.range) {
                EXPECT_NEAR(ball_1s(ball), c.share, 0.01) << what;
            }
        }
    }
}

// On the coarsest grid allowed for its shell, every orbital up to n = 7 is
// weighed whole: no lobe falls between the grid points unseen. The cube
// holds the ball of its range, here 99.99 percent, and at most all. Shells
// beyond 7, on grids of some 12 to 35 steps a side, to half a percent.
TEST(Enclosed, TheCoarsestStepStillWeighsEveryOrbital) {
    std::vector<std::pair<orbitals::Nlm, double>> cases; // and how near 99.99 percent
    for (int n = 1; n <= 7; ++n)
        for (int l = 0; l < n; ++l)
            for (const int m : std::set<int>{0, l, -l / 2})
                cases.push_back({{n, l, m}, 0.002});
    for (const orbitals::Nlm q : {orbitals::Nlm{8, 0, 0},
                                  {10, 3, 1},
                                  {12, 11, -11},
                                  {15, 0, 0},
                                  {20, 5, 2},
                                  {30, 0, 0},
                                  {30, 29, 0},
                                  {30, 15, -7}})
        cases.push_back({q, 0.005});
    for (const auto& [q, near] : cases) {
        const int n = q.n, l = q.l, m = q.m;
        const double range = orbitals::radius_holding(n, l, 0.9999);
        const auto R = static_cast<std::int64_t>(std::ceil(range / orbitals::coarsest_step(n)));
        orbitals::SampleTable table;
        orbitals::sample(
            table,
            [&](double x, double y, double z, double r) {
                return orbitals::nlm_psi(q, x, y, z, r);
            },
            range, R);
        const auto got = orbitals::enclosing_level(table, 0.5, [&](double x, double y, double z) {
            return orbitals::nlm_psi(q, x, y, z, std::sqrt(x * x + y * y + z * z));
        });
        ASSERT_TRUE(got);
        EXPECT_GT(got->grid_share, 0.9999 - near) << n << l << m << " resolution " << R;
        EXPECT_LT(got->grid_share, 1.0 + near) << n << l << m << " resolution " << R;
    }
}

// A cube of data range 1 holds less than the ball of radius sqrt(3) and more
// than the ball of radius 1.
TEST(Enclosed, TheGridsShareIsWhatTheCubeHolds) {
    orbitals::SampleTable table;
    orbitals::sample(table, 1, 1.0, 40);
    const auto got = orbitals::enclosing_level(table, 0.5, psi_1s);
    ASSERT_TRUE(got);
    EXPECT_GT(got->grid_share, ball_1s(1.0));
    EXPECT_LT(got->grid_share, ball_1s(std::sqrt(3.0)));
}

// Levels on a table made by hand, whose psi is the value of the cell a
// point lies in, so that weighing the cells finer changes nothing: values
// 100, 50 (twice) and 10 at inner points, in units where all of them hold
// the whole probability (weights 10000, 2500, 2500 and 100 of 15100). Half
// the probability needs only the top value; 70 percent reaches into the bin
// of 50. In a unit twice as small the grid holds a quarter of the whole.
TEST(Enclosed, LevelsOnAHandMadeTable) {
    orbitals::SampleTable table(2, 1.0); // 125 points, all zero
    auto v = table.values();
    v[table.index(2, 2, 2)] = 100;
    v[table.index(1, 2, 3)] = 50;
    v[table.index(3, 1, 2)] = -50;
    v[table.index(1, 1, 1)] = 10;
    for (const double unit : {1 / std::sqrt(15100.0), 0.5 / std::sqrt(15100.0)}) {
        auto cells = [&](double x, double y, double z) {
            auto at = [](double c) { return static_cast<std::size_t>(std::lround(c) + 2); };
            return unit * std::as_const(table).values()[table.index(at(x), at(y), at(z))];
        };
        auto found = [&](double share) { return orbitals::enclosing_level(table, share, cells); };
        if (unit < 1 / std::sqrt(15100.0)) {
            EXPECT_NEAR(found(0.1)->grid_share, 0.25, 1e-9);
            EXPECT_NEAR(found(0.1)->level, 100.0, 0.025);
            EXPECT_EQ(found(0.3)->level, 0.0); // more than the grid holds
            continue;
        }
        EXPECT_GT(found(0.5)->level, 99.9);
        EXPECT_LE(found(0.5)->level, 100.0);
        const double l70 = found(0.7)->level;
        EXPECT_LE(l70, 50.02);
        EXPECT_GE(l70, 49.98);
        const double l999 = found(0.999)->level;
        EXPECT_LE(l999, 10.0025);
        EXPECT_GE(l999, 9.99);
        EXPECT_NEAR(found(0.5)->grid_share, 1.0, 1e-9);
        EXPECT_NEAR(found(0.5)->psi_per_unit, unit, 1e-15);
    }
    EXPECT_FALSE(orbitals::enclosing_level(orbitals::SampleTable(1, 1.0), 0.5,
                                           [](double, double, double) { return 1.0; }));
}

TEST(Enclosed, RadiusHoldingAShare) {
    EXPECT_NEAR(orbitals::radius_holding(1, 0, 0.9), 2.6612, 0.006);
    // 2p: r² R² = r⁴ e^-r / 24, so the ball of radius r holds
    // 1 - e^-r (1 + r + r²/2 + r³/6 + r⁴/24); r = 7.9936 holds 90 percent.
    EXPECT_NEAR(orbitals::radius_holding(2, 1, 0.9), 7.9936, 0.011);
}
