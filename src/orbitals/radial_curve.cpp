#include "orbitals/radial_curve.h"

#include "orbitals/general_orbital.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace orbitals {

namespace {
// Bisection on f between a and b, where f changes sign: 200 halvings reach
// the double next to the root.
template <class F> double root_between(const F& f, double a, double b) {
    double fa = f(a);
    for (int i = 0; i < 200 && b - a > 1e-13; ++i) {
        const double m = 0.5 * (a + b), fm = f(m);
        if ((fm < 0) == (fa < 0)) {
            a = m;
            fa = fm;
        } else {
            b = m;
        }
    }
    return 0.5 * (a + b);
}
} // namespace

RadialCurve radial_curve(int n, int l, double drange, int samples, int charge) {
    RadialCurve c;
    auto R = [&](double r) {
        return charge == 1 ? orbitals::radial_function(n, l, r)
                           : orbitals::ion_radial_function(n, l, charge, r);
    };
    // The orbital's size: n Bohr radii for hydrogen, n / Z for an ion, whose
    // lengths all shrink by Z.
    const double size = n / static_cast<double>(charge);
    // Zero where R is: far out R underflows to zero while r² would
    // overflow (beyond some 1e154 Bohr radii), and zero times infinity is
    // not a number.
    auto P = [&](double r) {
        const double v = R(r);
        return v == 0.0 ? 0.0 : r * r * v * v;
    };
    samples = std::max(samples, 2);
    for (int k = 0; k <= samples; ++k) {
        // drange k overflows for a range within a factor `samples` of the
        // largest double, though the radius itself never exceeds drange.
        // There the range is scaled down by 2^32 (more than any int k)
        // before and up after: a power of two is exact away from underflow,
        // so the radius is the one the plain formula would round to, and
        // every other range keeps the plain formula itself.
        const double plain = drange * k;
        const double r = std::isfinite(plain)
                             ? plain / samples
                             : std::ldexp(std::ldexp(drange, -32) * k / samples, 32);
        c.r.push_back(r);
        c.R.push_back(R(r));
        c.P.push_back(P(r));
    }
    // The nodes and the largest P belong to the whole curve, not to the
    // range shown: they are sought on R itself out to 2 n² / Z, the outer
    // turning point of the classical orbit (n² (1 + sqrt(1 - l(l+1)/n²)) / Z
    // at most). Beyond it R falls without a zero and |r R| without a
    // maximum, so every node and the largest P lie inside. The steps start
    // at size/200 and halve until R changes sign n - l - 1 times, its number
    // of nodes, so that no two nodes within a step hide each other.
    const double outer = 2.0 * n * n / static_cast<double>(charge);
    const int want = n - l - 1;
    std::vector<double> nodes;
    double h = size / 200.0;
    for (int pass = 0; pass < 8; ++pass, h /= 2) {
        nodes.clear();
        // From the first step on: R is zero at r = 0 itself when l > 0,
        // which is no node.
        double a = h, Ra = R(a);
        for (int k = 2; k * h <= outer + h; ++k) {
            const double b = k * h, Rb = R(b);
            if (Rb == 0.0) continue; // a sample on a node sides with neither lobe
            if ((Ra < 0) != (Rb < 0)) nodes.push_back(root_between(R, a, b));
            a = b;
            Ra = Rb;
        }
        if (static_cast<int>(nodes.size()) == want) break;
    }
    for (const double node : nodes)
        if (node <= drange)
            c.nodes.push_back(node);
        else
            ++c.nodes_beyond;
    // The largest P: |r R| can peak only where the orbit is allowed, inside
    // the outer turning point, so the best of the steps of size/200 out to
    // there, then the zero of P's slope beside it.
    h = size / 200.0;
    double best = -1.0, best_r = 0.0;
    for (int k = 1; k * h <= outer + h; ++k)
        if (const double p = P(k * h); p > best) {
            best = p;
            best_r = k * h;
        }
    auto slope = [&](double r) { return P(r + 1e-7) - P(r - 1e-7); };
    const double lo = std::max(1e-7, best_r - h), hi = best_r + h;
    c.peak_r = (slope(lo) > 0 && slope(hi) < 0) ? root_between(slope, lo, hi) : best_r;
    return c;
}

} // namespace orbitals
