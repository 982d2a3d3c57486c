// The normalised wave function, the one the cube file holds: psi² integrates
// to 1 over space for every orbital. The integral is a quadrature of the
// program's own values, so it checks the formula table's constants rather
// than repeating them.
#include "orbitals/orbital.h"
#include "orbitals/orbital_formulas.h"
#include "support/quadrature.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Numbers of nodes: the radial integrand r² psi² e^(2r/n) is a polynomial
// of degree 2n <= 8 in r (exact up to 23 with 12 nodes); psi² over the sphere
// is a polynomial of degree 2l <= 6 in x/r, y/r, z/r, so in cos(theta) after
// the phi sum (exact up to 15 with 8 nodes), and a trigonometric polynomial
// of degree <= 6 in phi (exact with 16 equal steps).
constexpr int radial_nodes = 12, theta_nodes = 8, phi_steps = 16;

// The integral of normalised_psi² over space.
double integral_of_square(int number) {
    return test_support::integral_of_square(
        [number](double x, double y, double z, double r) {
            return orbitals::normalised_psi(number, x, y, z, r);
        },
        orbitals::detail::shell(number), radial_nodes, theta_nodes, phi_steps);
}

} // namespace

// The rules themselves: exact for the moments they promise.
TEST(Quadrature, RulesIntegratePolynomialsExactly) {
    const test_support::Rule legendre = test_support::gauss_legendre(theta_nodes);
    for (int k = 0; k < 2 * theta_nodes; ++k) {
        double sum = 0.0;
        for (std::size_t j = 0; j < legendre.nodes.size(); ++j)
            sum += legendre.weights[j] * std::pow(legendre.nodes[j], k);
        EXPECT_NEAR(sum, k % 2 == 0 ? 2.0 / (k + 1) : 0.0, 1e-14) << "u^" << k;
    }
    const test_support::Rule laguerre = test_support::gauss_laguerre(radial_nodes);
    double factorial = 1.0;
    for (int k = 0; k < 2 * radial_nodes; ++k) {
        if (k > 0) factorial *= k;
        double sum = 0.0;
        for (std::size_t i = 0; i < laguerre.nodes.size(); ++i)
            sum += laguerre.weights[i] * std::pow(laguerre.nodes[i], k);
        EXPECT_NEAR(sum / factorial, 1.0, 1e-11) << "t^" << k;
    }
}

TEST(NormalisedPsi, SquareIntegratesToOneOverSpace) {
    for (const orbitals::Orbital& o : orbitals::orbital_table()) {
        SCOPED_TRACE(std::string(o.save_name));
        EXPECT_NEAR(integral_of_square(o.number), 1.0, 1e-6);
    }
}

// The normalisation is a factor on top of psi(), which the sampler keeps
// using unchanged; nothing outside 1 .. 30.
TEST(NormalisedPsi, IsPsiTimesTheOrbitalsFactor) {
    const double x = 1.25, y = -2.5, z = 3.75, r = std::sqrt(x * x + y * y + z * z);
    for (const orbitals::Orbital& o : orbitals::orbital_table())
        EXPECT_EQ(orbitals::normalised_psi(o.number, x, y, z, r),
                  orbitals::psi(o.number, x, y, z, r) * o.normalisation)
            << o.save_name;
    EXPECT_EQ(orbitals::normalised_psi(0, x, y, z, r), 0.0);
    EXPECT_EQ(orbitals::normalised_psi(31, x, y, z, r), 0.0);
}
