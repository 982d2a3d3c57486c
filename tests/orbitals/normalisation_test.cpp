// The normalised wave function, the one the cube file holds: psi² integrates
// to 1 over space for every orbital. The integral is a quadrature of the
// program's own values, so it checks the formula table's constants rather
// than repeating them.
#include "orbitals/orbital.h"
#include "orbitals/orbital_formulas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr double pi = std::numbers::pi;

struct Rule {
    std::vector<double> nodes, weights;
};

// Gauss-Legendre on [-1, 1]: Newton steps on P_m from the usual first guesses,
// the weight 2 / ((1 - x²) P_m'(x)²).
Rule gauss_legendre(int m) {
    Rule g;
    for (int i = 0; i < m; ++i) {
        double x = std::cos(pi * (i + 0.75) / (m + 0.5)), dp = 0.0;
        for (int step = 0; step < 100; ++step) {
            double p0 = 1.0, p1 = x; // P_0, P_1, then P_{k-1}, P_k
            for (int k = 2; k <= m; ++k) {
                const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                p0 = p1;
                p1 = p2;
            }
            dp = m * (x * p1 - p0) / (x * x - 1.0);
            const double dx = p1 / dp;
            x -= dx;
            if (std::abs(dx) < 1e-15) break;
        }
        g.nodes.push_back(x);
        g.weights.push_back(2.0 / ((1.0 - x * x) * dp * dp));
    }
    return g;
}

// Gauss-Laguerre for the weight e^-t on [0, inf): Newton steps on L_m from
// the usual first guesses, the weight 1 / (t L_m'(t)²).
Rule gauss_laguerre(int m) {
    Rule g;
    double t = 0.0;
    for (int i = 0; i < m; ++i) {
        if (i == 0) t = 3.0 / (1.0 + 2.4 * m);
        else if (i == 1) t += 15.0 / (1.0 + 2.5 * m);
        else {
            const double ai = i - 1;
            t += (1.0 + 2.55 * ai) / (1.9 * ai) * (t - g.nodes[static_cast<std::size_t>(i - 2)]);
        }
        double dl = 0.0;
        for (int step = 0; step < 100; ++step) {
            double l0 = 1.0, l1 = 1.0 - t; // L_0, L_1, then L_{k-1}, L_k
            for (int k = 1; k < m; ++k) {
                const double l2 = ((2 * k + 1 - t) * l1 - k * l0) / (k + 1);
                l0 = l1;
                l1 = l2;
            }
            dl = m * (l1 - l0) / t;
            const double dt = l1 / dl;
            t -= dt;
            if (std::abs(dt) < 1e-14 * t) break;
        }
        g.nodes.push_back(t);
        g.weights.push_back(1.0 / (t * dl * dl));
    }
    return g;
}

// Numbers of nodes: the radial integrand r² psi² e^(2r/n) is a polynomial
// of degree 2n <= 8 in r (exact up to 23 with 12 nodes); psi² over the sphere
// is a polynomial of degree 2l <= 6 in x/r, y/r, z/r, so in cos(theta) after
// the phi sum (exact up to 15 with 8 nodes), and a trigonometric polynomial
// of degree <= 6 in phi (exact with 16 equal steps).
constexpr int radial_nodes = 12, theta_nodes = 8, phi_steps = 16;

// The integral of normalised_psi² over space, in spherical coordinates with
// r = t n / 2, so that the Laguerre weight e^-t is the exponential of psi².
double integral_of_square(int number) {
    static const Rule radial = gauss_laguerre(radial_nodes), polar = gauss_legendre(theta_nodes);
    const double scale = orbitals::detail::shell(number) / 2.0;
    const double phi_weight = 2.0 * pi / phi_steps;
    double sum = 0.0;
    for (std::size_t i = 0; i < radial.nodes.size(); ++i) {
        const double r = scale * radial.nodes[i];
        double shell = 0.0;
        for (std::size_t j = 0; j < polar.nodes.size(); ++j) {
            const double u = polar.nodes[j], s = std::sqrt(1.0 - u * u);
            for (int k = 0; k < phi_steps; ++k) {
                const double phi = phi_weight * k;
                const double v = orbitals::normalised_psi(number, r * s * std::cos(phi),
                                                          r * s * std::sin(phi), r * u, r);
                shell += polar.weights[j] * phi_weight * v * v;
            }
        }
        sum += radial.weights[i] * std::exp(radial.nodes[i]) * r * r * shell;
    }
    return scale * sum;
}

} // namespace

// The rules themselves: exact for the moments they promise.
TEST(Quadrature, RulesIntegratePolynomialsExactly) {
    const Rule legendre = gauss_legendre(theta_nodes);
    for (int k = 0; k < 2 * theta_nodes; ++k) {
        double sum = 0.0;
        for (std::size_t j = 0; j < legendre.nodes.size(); ++j)
            sum += legendre.weights[j] * std::pow(legendre.nodes[j], k);
        EXPECT_NEAR(sum, k % 2 == 0 ? 2.0 / (k + 1) : 0.0, 1e-14) << "u^" << k;
    }
    const Rule laguerre = gauss_laguerre(radial_nodes);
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
