// The level that encloses a share of the probability, checked against the
// 1s orbital, where everything is known in closed form: |psi| >= level is a
// ball, psi falls as e^-r from the centre, and the ball of radius r holds
// 1 - e^(-2r) (1 + 2r + 2r²) of the probability.
#include "orbitals/enclosed.h"
#include "orbitals/general_orbital.h"
#include "orbitals/orbital.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {
double psi_1s(double x, double y, double z) {
    return orbitals::normalised_psi(1, x, y, z, std::sqrt(x * x + y * y + z * z));
}
} // namespace

// 90 percent: the ball of radius 2.6612 (solved by hand from the formula
// above), so the level is 100 e^-2.6612 = 6.9867 percent of the largest.
TEST(Enclosed, NinetyPercentOfOneS) {
    orbitals::SampleTable table;
    orbitals::sample(table, 1, 12.0, 60);
    const auto got = orbitals::enclosing_level(table, 0.9, psi_1s);
    ASSERT_TRUE(got);
    EXPECT_NEAR(got->level, 6.9867, 0.07); // the grid's cells are 0.2 Bohr radii
    EXPECT_NEAR(got->grid_share, 1.0, 0.01);
}

// A cube of data range 1 holds less than the ball of radius sqrt(3) and more
// than the ball of radius 1.
TEST(Enclosed, TheGridsShareIsWhatTheCubeHolds) {
    orbitals::SampleTable table;
    orbitals::sample(table, 1, 1.0, 40);
    const auto got = orbitals::enclosing_level(table, 0.5, psi_1s);
    ASSERT_TRUE(got);
    auto ball = [](double r) { return 1 - std::exp(-2 * r) * (1 + 2 * r + 2 * r * r); };
    EXPECT_GT(got->grid_share, ball(1.0));
    EXPECT_LT(got->grid_share, ball(std::sqrt(3.0)));
}

// Levels on a table made by hand: values 100, 50 (twice) and 10, weights
// 10000, 2500, 2500 and 100 of 15100. Half the probability needs only the
// top value; 70 percent reaches into the bin of 50.
TEST(Enclosed, LevelsOnAHandMadeTable) {
    orbitals::SampleTable table(1, 1.0); // 27 points, all zero
    auto v = table.values();
    v[0] = 100;
    v[5] = 50;
    v[9] = -50;
    v[20] = 10;
    auto constant = [](double, double, double) { return 1.0; };
    auto level = [&](double share) {
        return orbitals::enclosing_level(table, share, constant)->level;
    };
    EXPECT_GT(level(0.5), 99.9);
    EXPECT_LE(level(0.5), 100.0);
    const double l70 = level(0.7);
    EXPECT_LE(l70, 50.02);
    EXPECT_GE(l70, 49.98);
    const double l999 = level(0.999);
    EXPECT_LE(l999, 10.0025);
    EXPECT_GE(l999, 9.99);
    // grid share: the sum of squares times the cell, in units where the
    // largest value's psi is 1/100 of it.
    EXPECT_NEAR(orbitals::enclosing_level(table, 0.5, constant)->grid_share, 15100.0 / 10000.0,
                1e-12);
    EXPECT_FALSE(orbitals::enclosing_level(orbitals::SampleTable(1, 1.0), 0.5, constant));
}

TEST(Enclosed, RadiusHoldingAShare) {
    EXPECT_NEAR(orbitals::radius_holding(1, 0, 0.9), 2.6612, 0.006);
    // 2p: r² R² = r⁴ e^-r / 24, so the ball of radius r holds
    // 1 - e^-r (1 + r + r²/2 + r³/6 + r⁴/24); r = 7.9936 holds 90 percent.
    EXPECT_NEAR(orbitals::radius_holding(2, 1, 0.9), 7.9936, 0.011);
}
