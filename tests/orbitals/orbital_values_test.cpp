// The 30 orbitals against the textbook real hydrogen orbitals, written out in
// this file from their closed forms and sharing no constant or formula with the
// program's table: psi = R_nl(r) * Y_lm(x/r, y/r, z/r) in atomic units (Z = 1,
// lengths in Bohr radii). The sampler and the files are compared with
// orbitals::psi elsewhere; this is where psi itself is held to the hydrogen
// atom. The closed forms are in turn checked against the general expressions
// (associated Laguerre and Legendre functions of the standard library), so a
// slip here cannot hide behind the same slip in the program.
#include "orbitals/orbital.h"
#include "orbitals/orbital_formulas.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <iomanip>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

// R_nl(r), normalised so that the integral of R² r² dr is 1, and positive next
// to the nucleus (the Laguerre polynomials taken with L(0) > 0).
double radial(int n, int l, double r) {
    const double e = std::exp(-r / n);
    switch (10 * n + l) {
    case 10:
        return 2.0 * e;
    case 20:
        return 1.0 / std::sqrt(2.0) * (1.0 - r / 2.0) * e;
    case 21:
        return 1.0 / (2.0 * std::sqrt(6.0)) * r * e;
    case 30:
        return 2.0 / (3.0 * std::sqrt(3.0)) * (1.0 - 2.0 * r / 3.0 + 2.0 * r * r / 27.0) * e;
    case 31:
        return 8.0 / (27.0 * std::sqrt(6.0)) * r * (1.0 - r / 6.0) * e;
    case 32:
        return 4.0 / (81.0 * std::sqrt(30.0)) * r * r * e;
    case 40:
        return 1.0 / 4.0 * (1.0 - 3.0 * r / 4.0 + r * r / 8.0 - r * r * r / 192.0) * e;
    case 41:
        return std::sqrt(5.0) / (16.0 * std::sqrt(3.0)) * r * (1.0 - r / 4.0 + r * r / 80.0) * e;
    case 42:
        return 1.0 / (64.0 * std::sqrt(5.0)) * r * r * (1.0 - r / 12.0) * e;
    case 43:
        return 1.0 / (768.0 * std::sqrt(35.0)) * r * r * r * e;
    default:
        return std::nan("");
    }
}

double factorial(int k) {
    double f = 1.0;
    for (int i = 2; i <= k; ++i)
        f *= i;
    return f;
}

// The general form: with rho = 2r/n,
// R_nl = sqrt((2/n)³ (n-l-1)! / (2n (n+l)!)) e^(-rho/2) rho^l L^(2l+1)_(n-l-1)(rho).
double radial_from_laguerre(int n, int l, double r) {
    const double rho = 2.0 * r / n;
    const double norm =
        std::sqrt(std::pow(2.0 / n, 3) * factorial(n - l - 1) / (2.0 * n * factorial(n + l)));
    const auto degree = static_cast<unsigned>(n - l - 1), order = static_cast<unsigned>(2 * l + 1);
    return norm * std::exp(-rho / 2.0) * std::pow(rho, l) * std::assoc_laguerre(degree, order, rho);
}

// A direction: (x, y, z) / r, the zero vector at the nucleus (where every
// orbital with l > 0 vanishes through its radial factor).
struct Unit {
    double x, y, z;
};

// The real spherical harmonics, normalised over the sphere, in Cartesian
// form on the unit vector.
using Harmonic = double (*)(Unit);

// The real harmonic of degree l and index m from the standard library's
// spherical Legendre function, which carries the Condon-Shortley phase
// (-1)^m; the real orbitals are taken without it: sqrt(2) Y_l^|m| cos(m phi)
// for m > 0, sin(|m| phi) for m < 0.
double harmonic_from_legendre(int l, int m, Unit u) {
    const double theta = std::acos(std::clamp(u.z, -1.0, 1.0));
    const double phi = std::atan2(u.y, u.x);
    const unsigned am = static_cast<unsigned>(std::abs(m));
    const double phase = am % 2 ? -1.0 : 1.0;
    const double y = phase * std::sph_legendre(static_cast<unsigned>(l), am, theta);
    if (m == 0) return y;
    return std::sqrt(2.0) * y * (m > 0 ? std::cos(am * phi) : std::sin(am * phi));
}

struct Textbook {
    int number;
    const char* save_name; // the program's name of that number
    int n, l, m;           // m: the real harmonic's index, as harmonic_from_legendre reads it
    Harmonic y;
    // The program's convention against the textbook one. sign: normalised_psi
    // is sign * textbook. No orbital differs: every function is the textbook
    // one without the Condon-Shortley phase, each lobe positive where its
    // Cartesian polynomial is (p_x grows with x, d_z² is positive on the z
    // axis, f_x(x²-3y²) on the +x axis); the column says so for each, so that
    // a change of convention is a visible edit here and not a silent flip.
    // psi_factor: what orbitals::psi carries beyond the normalised function
    // (orbital.h: 4d_x²-y² and 4d_z² are written with whole-number factors).
    double sign;
    double psi_factor;
};

const Textbook textbook[] = {
    {1, "1s", 1, 0, 0, [](Unit) { return std::sqrt(1.0 / (4.0 * pi)); }, 1, 1},
    {2, "2s", 2, 0, 0, [](Unit) { return std::sqrt(1.0 / (4.0 * pi)); }, 1, 1},
    {3, "2p_x", 2, 1, 1, [](Unit u) { return std::sqrt(3.0 / (4.0 * pi)) * u.x; }, 1, 1},
    {4, "2p_y", 2, 1, -1, [](Unit u) { return std::sqrt(3.0 / (4.0 * pi)) * u.y; }, 1, 1},
    {5, "2p_z", 2, 1, 0, [](Unit u) { return std::sqrt(3.0 / (4.0 * pi)) * u.z; }, 1, 1},
    {6, "3s", 3, 0, 0, [](Unit) { return std::sqrt(1.0 / (4.0 * pi)); }, 1, 1},
    {7, "3p_x", 3, 1, 1, [](Unit u) { return std::sqrt(3.0 / (4.0 * pi)) * u.x; }, 1, 1},
    {8, "3p_y", 3, 1, -1, [](Unit u) { return std::sqrt(3.0 / (4.0 * pi)) * u.y; }, 1, 1},
    {9, "3p_z", 3, 1, 0, [](Unit u) { return std::sqrt(3.0 / (4.0 * pi)) * u.z; }, 1, 1},
    {10, "3d_xy", 3, 2, -2, [](Unit u) { return std::sqrt(15.0 / (4.0 * pi)) * u.x * u.y; }, 1, 1},
    {11, "3d_yz", 3, 2, -1, [](Unit u) { return std::sqrt(15.0 / (4.0 * pi)) * u.y * u.z; }, 1, 1},
    {12, "3d_zx", 3, 2, 1, [](Unit u) { return std::sqrt(15.0 / (4.0 * pi)) * u.z * u.x; }, 1, 1},
    {13, "3d_x2-y2", 3, 2, 2,
     [](Unit u) { return std::sqrt(15.0 / (16.0 * pi)) * (u.x * u.x - u.y * u.y); }, 1, 1},
    {14, "3d_z2", 3, 2, 0,
     [](Unit u) { return std::sqrt(5.0 / (16.0 * pi)) * (3.0 * u.z * u.z - 1.0); }, 1, 1},
    {15, "4s", 4, 0, 0, [](Unit) { return std::sqrt(1.0 / (4.0 * pi)); }, 1, 1},
    {16, "4p_x", 4, 1, 1, [](Unit u) { return std::sqrt(3.0 / (4.0 * pi)) * u.x; }, 1, 1},
    {17, "4p_y", 4, 1, -1, [](Unit u) { return std::sqrt(3.0 / (4.0 * pi)) * u.y; }, 1, 1},
    {18, "4p_z", 4, 1, 0, [](Unit u) { return std::sqrt(3.0 / (4.0 * pi)) * u.z; }, 1, 1},
    {19, "4d_xy", 4, 2, -2, [](Unit u) { return std::sqrt(15.0 / (4.0 * pi)) * u.x * u.y; }, 1, 1},
    {20, "4d_yz", 4, 2, -1, [](Unit u) { return std::sqrt(15.0 / (4.0 * pi)) * u.y * u.z; }, 1, 1},
    {21, "4d_zx", 4, 2, 1, [](Unit u) { return std::sqrt(15.0 / (4.0 * pi)) * u.z * u.x; }, 1, 1},
    {22, "4d_x2-y2", 4, 2, 2,
     [](Unit u) { return std::sqrt(15.0 / (16.0 * pi)) * (u.x * u.x - u.y * u.y); }, 1, 2},
    {23, "4d_z2", 4, 2, 0,
     [](Unit u) { return std::sqrt(5.0 / (16.0 * pi)) * (3.0 * u.z * u.z - 1.0); }, 1,
     2 * std::sqrt(3.0)},
    {24, "4f_z3", 4, 3, 0,
     [](Unit u) { return std::sqrt(7.0 / (16.0 * pi)) * u.z * (5.0 * u.z * u.z - 3.0); }, 1, 1},
    {25, "4f_xz2", 4, 3, 1,
     [](Unit u) { return std::sqrt(21.0 / (32.0 * pi)) * u.x * (5.0 * u.z * u.z - 1.0); }, 1, 1},
    {26, "4f_yz2", 4, 3, -1,
     [](Unit u) { return std::sqrt(21.0 / (32.0 * pi)) * u.y * (5.0 * u.z * u.z - 1.0); }, 1, 1},
    {27, "4f_z(x2-y2)", 4, 3, 2,
     [](Unit u) { return std::sqrt(105.0 / (16.0 * pi)) * u.z * (u.x * u.x - u.y * u.y); }, 1, 1},
    {28, "4f_xyz", 4, 3, -2, [](Unit u) { return std::sqrt(105.0 / (4.0 * pi)) * u.x * u.y * u.z; },
     1, 1},
    {29, "4f_x(x2-3y2)", 4, 3, 3,
     [](Unit u) { return std::sqrt(35.0 / (32.0 * pi)) * u.x * (u.x * u.x - 3.0 * u.y * u.y); }, 1,
     1},
    {30, "4f_y(3x2-y2)", 4, 3, -3,
     [](Unit u) { return std::sqrt(35.0 / (32.0 * pi)) * u.y * (3.0 * u.x * u.x - u.y * u.y); }, 1,
     1},
};

struct Point {
    double x, y, z;
    double r() const { return std::sqrt(x * x + y * y + z * z); }
    Unit unit() const {
        const double d = r();
        if (d == 0.0) return {0.0, 0.0, 0.0};
        return {x / d, y / d, z / d};
    }
};

std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << std::setprecision(17) << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

double textbook_value(const Textbook& t, const Point& p) {
    return radial(t.n, t.l, p.r()) * t.y(p.unit());
}

// Agreement to 1e-12 of the expected value, or to 1e-15 where the value itself
// is that small (on and next to a node, where both sides are rounding noise).
testing::AssertionResult agrees(double got, double want) {
    const double tolerance = std::max(1e-12 * std::abs(want), 1e-15);
    if (std::abs(got - want) <= tolerance) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << std::setprecision(17) << "got " << got << ", expected " << want << " (off by "
           << std::abs(got - want) / std::abs(want) << " of it)";
}

// Points off every axis and plane at several distances, on each axis, on a
// diagonal, next to and at the nucleus, and far out where only the exponential
// tail is left; then a coarse lattice through all octants.
std::vector<Point> sample_points() {
    std::vector<Point> points{{0.3, -0.7, 1.1},    {2.5, 1.5, -0.5},     {-4.0, 3.0, 2.0},
                              {6.1, -2.2, -7.3},   {-0.9, -8.4, 12.5},   {15.0, 10.0, -9.0},
                              {1.7, 0.0, 0.0},     {0.0, -2.3, 0.0},     {0.0, 0.0, 3.1},
                              {-2.0, -2.0, -2.0},  {0.01, 0.02, -0.015}, {0.0, 0.0, 0.0},
                              {-21.0, 33.0, 17.0}, {0.0, 0.0, -60.0}};
    const double steps[] = {-7.5, -2.5, 0.0, 1.25, 4.0, 11.0};
    for (double x : steps)
        for (double y : steps)
            for (double z : steps)
                points.push_back({x, y, z});
    return points;
}

Point along(double x, double y, double z, double radius) {
    const double d = std::sqrt(x * x + y * y + z * z);
    return {radius * x / d, radius * y / d, radius * z / d};
}

} // namespace

TEST(TextbookOrbitals, ClosedFormRadialFunctionsAreTheLaguerreOnes) {
    for (int n = 1; n <= 4; ++n)
        for (int l = 0; l < n; ++l)
            for (double r : {0.0, 0.05, 0.5, 1.0, 2.0, 3.3, 7.0, 12.5, 20.0, 35.0, 80.0})
                EXPECT_TRUE(agrees(radial(n, l, r), radial_from_laguerre(n, l, r)))
                    << "R_" << n << l << "(" << r << ")";
}

TEST(TextbookOrbitals, CartesianHarmonicsAreTheLegendreOnes) {
    for (const Textbook& t : textbook)
        for (const Point& p : sample_points()) {
            if (p.r() == 0.0) continue; // no direction
            EXPECT_TRUE(agrees(t.y(p.unit()), harmonic_from_legendre(t.l, t.m, p.unit())))
                << t.save_name << " at " << p;
        }
}

TEST(OrbitalValues, EachOrbitalIsTheTextbookOne) {
    ASSERT_EQ(std::size(textbook), static_cast<std::size_t>(orbitals::orbital_count));
    for (const Textbook& t : textbook) {
        SCOPED_TRACE(t.save_name);
        const orbitals::Orbital* o = orbitals::find_orbital(t.number);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->save_name, t.save_name);
        EXPECT_EQ(orbitals::detail::shell(t.number), t.n);
        for (const Point& p : sample_points()) {
            const double want = t.sign * textbook_value(t, p);
            EXPECT_TRUE(agrees(orbitals::normalised_psi(t.number, p.x, p.y, p.z, p.r()), want))
                << "normalised_psi at " << p;
            EXPECT_TRUE(agrees(orbitals::psi(t.number, p.x, p.y, p.z, p.r()), t.psi_factor * want))
                << "psi at " << p;
        }
    }
}

// On the nodes: the radial ones (roots of the Laguerre factor, whole numbers
// where the root is one, the rest correctly rounded) and the angular planes and
// cones. The textbook value there is zero or rounding noise, and the program's
// must be too.
TEST(OrbitalValues, NodesOfEachOrbital) {
    const double s2 = std::sqrt(2.0), s3 = std::sqrt(3.0);
    struct Node {
        int number;
        Point p;
        const char* what;
    };
    const Node nodes[] = {
        {2, {2.0, 0.0, 0.0}, "r = 2"},
        {2, {1.2, 0.0, 1.6}, "r = 2"},
        {3, {0.0, 1.0, 2.0}, "x = 0"},
        {4, {1.0, 0.0, -2.0}, "y = 0"},
        {5, {3.0, 4.0, 0.0}, "z = 0"},
        {6, along(1, 2, 3, 1.901923788646684), "r = (9 - 3 sqrt 3) / 2"},
        {6, along(-3, 0, 1, 7.098076211353316), "r = (9 + 3 sqrt 3) / 2"},
        {7, {3.6, 0.0, 4.8}, "r = 6"},
        {7, {0.0, 2.0, 1.0}, "x = 0"},
        {8, {0.0, 6.0, 0.0}, "r = 6"},
        {8, {-1.0, 0.0, 0.5}, "y = 0"},
        {9, {0.0, 0.0, -6.0}, "r = 6"},
        {9, {2.0, -3.0, 0.0}, "z = 0"},
        {10, {0.0, 2.0, 3.0}, "x = 0"},
        {10, {2.0, 0.0, 3.0}, "y = 0"},
        {11, {1.0, 0.0, 2.0}, "y = 0"},
        {11, {1.0, 2.0, 0.0}, "z = 0"},
        {12, {0.0, 1.0, 2.0}, "x = 0"},
        {12, {1.0, 2.0, 0.0}, "z = 0"},
        {13, {1.5, 1.5, 2.0}, "x = y"},
        {13, {1.5, -1.5, -1.0}, "x = -y"},
        {14, {1.0, 1.0, 1.0}, "3z² = r²"},
        {14, {0.0, -s2, 1.0}, "3z² = r²"},
        {15, along(1, 1, 1, 1.8716444550481748), "first root of r³ - 24r² + 144r - 192"},
        {15, along(0, -1, 2, 6.610814578664558), "second root"},
        {15, along(5, 1, 0, 15.517540966287262), "third root"},
        {16, along(1, 0, 0, 5.52786404500042), "r = 10 - 2 sqrt 5"},
        {16, along(2, 1, -1, 14.47213595499958), "r = 10 + 2 sqrt 5"},
        {16, {0.0, 3.0, 1.0}, "x = 0"},
        {17, along(0, 1, 0, 14.47213595499958), "r = 10 + 2 sqrt 5"},
        {17, {3.0, 0.0, 1.0}, "y = 0"},
        {18, along(1, 1, 1, 5.52786404500042), "r = 10 - 2 sqrt 5"},
        {18, {3.0, 1.0, 0.0}, "z = 0"},
        {19, {7.2, 9.6, 0.0}, "r = 12"},
        {19, {0.0, 1.0, 1.0}, "x = 0"},
        {20, {0.0, 7.2, 9.6}, "r = 12"},
        {20, {1.0, 1.0, 0.0}, "z = 0"},
        {21, {9.6, 0.0, 7.2}, "r = 12"},
        {21, {1.0, 1.0, 0.0}, "z = 0"},
        {22, {7.2, 9.6, 0.0}, "r = 12"},
        {22, {-2.0, 2.0, 1.0}, "x = -y"},
        {23, {7.2, 9.6, 0.0}, "r = 12"},
        {23, {s2, 0.0, -1.0}, "3z² = r²"},
        {24, {1.0, 2.0, 0.0}, "z = 0"},
        {24, {s2, 0.0, s3}, "5z² = 3r²"},
        {25, {0.0, 1.0, 2.0}, "x = 0"},
        {25, {2.0, 0.0, 1.0}, "5z² = r²"},
        {26, {1.0, 0.0, 2.0}, "y = 0"},
        {26, {0.0, 2.0, -1.0}, "5z² = r²"},
        {27, {1.0, 2.0, 0.0}, "z = 0"},
        {27, {1.0, 1.0, 2.0}, "x = y"},
        {27, {1.0, -1.0, 2.0}, "x = -y"},
        {28, {0.0, 1.0, 2.0}, "x = 0"},
        {28, {1.0, 0.0, 2.0}, "y = 0"},
        {28, {1.0, 2.0, 0.0}, "z = 0"},
        {29, {0.0, 1.0, 2.0}, "x = 0"},
        {29, {s3, 1.0, 0.5}, "x = sqrt 3 y"},
        {30, {1.0, 0.0, 2.0}, "y = 0"},
        {30, {1.0, s3, -0.5}, "y = sqrt 3 x"},
    };
    for (const Node& node : nodes) {
        const Textbook& t = textbook[node.number - 1];
        ASSERT_EQ(t.number, node.number);
        SCOPED_TRACE(std::string(t.save_name) + " on " + node.what);
        const Point& p = node.p;
        const double want = t.sign * textbook_value(t, p);
        EXPECT_LE(std::abs(want), 1e-15) << "not a node of the textbook orbital at " << p;
        EXPECT_TRUE(agrees(orbitals::normalised_psi(t.number, p.x, p.y, p.z, p.r()), want)) << p;
    }
}
