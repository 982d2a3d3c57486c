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
    // Nodes: sign changes of R between samples (R is zero at r = 0 itself
    // for l > 0, which is no radial node, and zero far out where it has
    // underflowed, which is none either).
    for (int k = 1; k < samples; ++k) {
        const auto at = static_cast<std::size_t>(k);
        const double a = c.r[at], b = c.r[at + 1];
        if (R(a) == 0.0) {
            const double before = c.R[at - 1], after = c.R[at + 1];
            if (before != 0.0 && after != 0.0 && (before < 0) != (after < 0)) c.nodes.push_back(a);
        } else if ((R(a) < 0) != (R(b) < 0) && R(b) != 0.0) {
            c.nodes.push_back(root_between(R, a, b));
        }
    }
    // The largest P: the best sample, then the zero of P's slope beside it.
    // Samples farther apart than size/8 (a shown range of more than 125
    // sizes) can step over the lobes, or over the whole orbital, so the
    // best point is then sought in steps of size/200 up to 800 sizes, beyond
    // which P has underflowed.
    double h = drange / samples, best_r = 0.0;
    if (h <= size / 8.0) {
        best_r =
            c.r[static_cast<std::size_t>(std::max_element(c.P.begin(), c.P.end()) - c.P.begin())];
    } else {
        h = size / 200.0;
        double best = -1.0;
        const double end = std::min(drange, 800.0 * size);
        for (int k = 0; k * h <= end; ++k)
            if (const double p = P(k * h); p > best) {
                best = p;
                best_r = k * h;
            }
    }
    auto slope = [&](double r) { return P(r + 1e-7) - P(r - 1e-7); };
    const double lo = std::max(1e-7, best_r - h), hi = std::min(drange, best_r + h);
    c.peak_r = (slope(lo) > 0 && slope(hi) < 0) ? root_between(slope, lo, hi) : best_r;
    return c;
}

} // namespace orbitals
