/*
 * Pins the table of named orbitals and the values psi gives for them, mostly by exact comparison
 * rather than within a tolerance. The first test ties the numbers 1 to 30 to their rows, labels,
 * save names and shells; the later ones pass such numbers to psi at points where the answer is
 * known: the origin, nodal planes, radial nodes and far out, where the exponential overflows. psi
 * takes r beside x, y and z, so the tests work out a matching r themselves. The last test fixes
 * the order of floating-point operations for one orbital.
 */
#include "orbitals/orbital.h"
#include "orbitals/orbital_formulas.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>

using orbitals::find_orbital;
using orbitals::orbital_table;
using orbitals::psi;

TEST(OrbitalTable, LabelsAndSaveNamesInNumberOrder) {
    const char* expected[30][2] = {
        {"1s", "1s"},
        {"2s", "2s"},
        {"2p_x", "2p_x"},
        {"2p_y", "2p_y"},
        {"2p_z", "2p_z"},
        {"3s", "3s"},
        {"3p_x", "3p_x"},
        {"3p_y", "3p_y"},
        {"3p_z", "3p_z"},
        {"3d_xy", "3d_xy"},
        {"3d_yz", "3d_yz"},
        {"3d_zx", "3d_zx"},
        {"3d_x\u00b2-y\u00b2", "3d_x2-y2"},
        {"3d_z\u00b2", "3d_z2"},
        {"4s", "4s"},
        {"4p_x", "4p_x"},
        {"4p_y", "4p_y"},
        {"4p_z", "4p_z"},
        {"4d_xy", "4d_xy"},
        {"4d_yz", "4d_yz"},
        {"4d_zx", "4d_zx"},
        {"4d_x\u00b2-y\u00b2", "4d_x2-y2"},
        {"4d_z\u00b2", "4d_z2"},
        {"4f_z\u00b3", "4f_z3"},
        {"4f_xz\u00b2", "4f_xz2"},
        {"4f_yz\u00b2", "4f_yz2"},
        {"4f_z(x\u00b2-y\u00b2)", "4f_z(x2-y2)"},
        {"4f_xyz", "4f_xyz"},
        {"4f_x(x\u00b2-3y\u00b2)", "4f_x(x2-3y2)"},
        {"4f_y(3x\u00b2-y\u00b2)", "4f_y(3x2-y2)"},
    };
    for (int no = 1; no <= 30; ++no) {
        const auto& o = orbital_table()[no - 1];
        SCOPED_TRACE(no);
        EXPECT_EQ(o.number, no);
        EXPECT_EQ(o.label, expected[no - 1][0]);
        EXPECT_EQ(o.save_name, expected[no - 1][1]);
        EXPECT_EQ(orbitals::detail::shell(no), o.label[0] - '0'); // the n of psi's e^(-r/n)
        // s labels have no underscore, all others do; save names are plain ASCII.
        const bool s_orbital = o.label.size() == 2 && o.label[1] == 's';
        EXPECT_EQ(o.label.find('_') == std::string_view::npos, s_orbital);
        // The cast matters where plain char is signed: a UTF-8 byte of 128 or more would be
        // negative there and pass the test.
        for (char c : o.save_name)
            EXPECT_LT(static_cast<unsigned char>(c), 128u);
    }
    EXPECT_EQ(find_orbital(0), nullptr);
    EXPECT_EQ(find_orbital(31), nullptr);
}

TEST(OrbitalTable, ValuesAtTheOrigin) {
    const double pi = std::numbers::pi;
    const double a1 = 1.0 / std::sqrt(pi);
    const double a2 = 1.0 / (4.0 * std::sqrt(2.0 * pi));
    const double a6 = 1.0 / (81.0 * std::sqrt(3.0 * pi));
    const double a15 = 1.0 / (1536.0 * std::sqrt(pi));
    // At r = 0 the exponential is 1 and only the polynomial's constant term is left, such as 27
    // for 3s; the other orbitals vanish through their angular part.
    EXPECT_EQ(psi(1, 0, 0, 0, 0), a1);
    EXPECT_EQ(psi(2, 0, 0, 0, 0), 2 * a2);
    EXPECT_EQ(psi(6, 0, 0, 0, 0), 27 * a6);
    EXPECT_EQ(psi(15, 0, 0, 0, 0), 192 * a15);
    for (int no = 1; no <= 30; ++no) {
        if (no == 1 || no == 2 || no == 6 || no == 15) continue;
        EXPECT_EQ(psi(no, 0, 0, 0, 0), 0.0) << no;
    }
    // Away from the origin, so the zero comes from the number being out of range.
    EXPECT_EQ(psi(31, 1, 2, 3, std::sqrt(14.0)), 0.0);
}

TEST(OrbitalTable, ExactZerosOnNodalPlanes) {
    struct Case {
        int no;
        double x, y, z;
    };
    // A coordinate that is a factor gives an exact zero; x*x == y*y where |x| == |y|.
    const Case cases[] = {
        {3, 0, 1.5, -2},      {4, 1, 0, 2},       {5, 1, 2, 0},      {10, 0, 1, 1},
        {10, 1, 0, 1},        {28, 0, 1, 2},      {28, 1, 0, 2},     {28, 1, 2, 0},
        {13, 1.7, -1.7, 0.3}, {22, -2.1, 2.1, 5}, {27, 0.9, 0.9, 3},
    };
    for (const auto& c : cases) {
        const double r = std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
        EXPECT_EQ(psi(c.no, c.x, c.y, c.z, r), 0.0) << c.no;
    }
}

TEST(OrbitalTable, RadialNodesChangeSign) {
    struct Case {
        int no;
        double node;
    };
    const Case cases[] = {{2, 2.0}, {7, 6.0}, {19, 12.0}};
    for (const auto& c : cases) {
        // Along the diagonal x = y = z so that angular factors are positive.
        auto at = [&](double r) {
            // With x = y = z = t, r is t sqrt(3); xy in orbital 19 stays positive, so a sign
            // change can only be radial, as for 2s between r = 1.5 and 2.5.
            const double t = r / std::sqrt(3.0);
            return psi(c.no, t, t, t, r);
        };
        EXPECT_GT(at(c.node - 0.5), 0.0) << c.no;
        EXPECT_LT(at(c.node + 0.5), 0.0) << c.no;
    }
    EXPECT_EQ(psi(2, 2, 0, 0, 2.0), 0.0);
}

TEST(OrbitalTable, OverflowingExponentialGivesZero) {
    // e^(r/n) overflows beyond r/n ~ 709.78: zero, never inf or nan.
    for (int no : {1, 15, 28, 24}) {
        // Puts r/n at 710 in both shells: r = 710 for n = 1 and 2840 for n = 4.
        const double r = (no == 1 ? 1.0 : 4.0) * 710.0;
        const double v = psi(no, r, 0, 0, r);
        EXPECT_EQ(v, 0.0) << no;
    }
    EXPECT_TRUE(std::isfinite(psi(1, 709, 0, 0, 709)));
}

TEST(OrbitalTable, EvaluationOrderOfFourS) {
    // (192 - 144r + 24r^2 - r^3) with r^3 as one correctly rounded power.
    const double r = 1.3;
    const double a = 1.0 / (1536.0 * std::sqrt(std::numbers::pi));
    // Compared bit for bit, so regrouping the terms, or multiplying by e^(-r/4) instead of
    // dividing, may change the last digit and fail.
    const double expected =
        (a * (((192.0 - 144.0 * r) + 24.0 * (r * r)) - std::pow(r, 3.0))) / std::exp(r / 4.0);
    EXPECT_EQ(psi(15, 1.3, 0, 0, r), expected);
}
