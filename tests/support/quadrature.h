#pragma once
// Quadrature rules for integrals over space of hydrogen-like functions:
// Gauss-Laguerre in r (the exponential is the weight), Gauss-Legendre in
// cos(theta), equal steps in phi. Each is exact for polynomials up to a known
// degree, so an integral of psi² is exact to rounding with enough nodes.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

namespace test_support {

struct Rule {
    std::vector<double> nodes, weights;
};

// Gauss-Legendre on [-1, 1] (exact up to degree 2m-1): Newton steps on P_m
// from the usual first guesses, the weight 2 / ((1 - x²) P_m'(x)²).
inline Rule gauss_legendre(int m) {
    Rule g;
    for (int i = 0; i < m; ++i) {
        double x = std::cos(std::numbers::pi * (i + 0.75) / (m + 0.5)), dp = 0.0;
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

// Gauss-Laguerre for the weight e^-t on [0, inf) (exact up to degree 2m-1):
// Newton steps on L_m from the usual first guesses, the weight 1 / (t L_m'(t)²).
inline Rule gauss_laguerre(int m) {
    Rule g;
    double t = 0.0;
    for (int i = 0; i < m; ++i) {
        if (i == 0)
            t = 3.0 / (1.0 + 2.4 * m);
        else if (i == 1)
            t += 15.0 / (1.0 + 2.5 * m);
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

// The integral over space of f(x, y, z, r), a product of two functions of
// shell n (each decaying as e^(-r/n)), in spherical coordinates: Gauss-Laguerre
// in r = t n / 2, so that the weight e^-t is the two exponentials,
// Gauss-Legendre in cos(theta), equal steps in phi.
template <class F>
double integral_over_space(const F& f, int n, int radial_nodes, int theta_nodes, int phi_steps) {
    const Rule radial = gauss_laguerre(radial_nodes), polar = gauss_legendre(theta_nodes);
    const double scale = n / 2.0;
    const double phi_weight = 2.0 * std::numbers::pi / phi_steps;
    double sum = 0.0;
    for (std::size_t i = 0; i < radial.nodes.size(); ++i) {
        const double r = scale * radial.nodes[i];
        double shell = 0.0;
        for (std::size_t j = 0; j < polar.nodes.size(); ++j) {
            const double u = polar.nodes[j], s = std::sqrt(1.0 - u * u);
            for (int k = 0; k < phi_steps; ++k) {
                const double phi = phi_weight * k;
                shell += polar.weights[j] * phi_weight *
                         f(r * s * std::cos(phi), r * s * std::sin(phi), r * u, r);
            }
        }
        sum += radial.weights[i] * std::exp(radial.nodes[i]) * r * r * shell;
    }
    return scale * sum;
}

// The integral over space of psi(x, y, z, r)² for a function of shell n.
template <class Psi>
double integral_of_square(const Psi& psi, int n, int radial_nodes, int theta_nodes, int phi_steps) {
    return integral_over_space(
        [&](double x, double y, double z, double r) {
            const double v = psi(x, y, z, r);
            return v * v;
        },
        n, radial_nodes, theta_nodes, phi_steps);
}

} // namespace test_support
