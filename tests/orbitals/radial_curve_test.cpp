#include "orbitals/general_orbital.h"
#include "orbitals/radial_curve.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

// A hydrogen-like ion's radial curve is hydrogen's with every length shrunk
// by Z: over a range D / Z its samples are hydrogen's over D, P = r²R² taller
// by Z and R by Z^(3/2), the nodes and the most probable radius at 1/Z of
// hydrogen's.
TEST(RadialCurve, AnIonsCurveIsHydrogensShrunkByItsCharge) {
    struct Case {
        int n, l, Z;
        double range; // hydrogen's, Bohr radii
    };
    for (const Case c : {Case{1, 0, 2, 10}, Case{3, 0, 3, 40}, Case{3, 2, 26, 30},
                         Case{5, 1, 92, 80}, Case{30, 12, 7, 3000}}) {
        SCOPED_TRACE(std::to_string(c.n) + "," + std::to_string(c.l) + " Z=" + std::to_string(c.Z));
        const auto h = orbitals::radial_curve(c.n, c.l, c.range);
        const auto ion = orbitals::radial_curve(c.n, c.l, c.range / c.Z, 1000, c.Z);
        ASSERT_EQ(ion.r.size(), h.r.size());
        const double top = *std::max_element(h.P.begin(), h.P.end());
        for (std::size_t k = 0; k < h.r.size(); k += 37) {
            EXPECT_NEAR(ion.r[k] * c.Z, h.r[k], 1e-12 * c.range);
            EXPECT_NEAR(ion.P[k] / c.Z, h.P[k], 1e-10 * top);
            EXPECT_NEAR(ion.R[k], std::pow(c.Z, 1.5) * orbitals::radial_function(c.n, c.l, h.r[k]),
                        1e-10 * std::pow(c.Z, 1.5) * std::abs(h.R[0] == 0 ? 1.0 : h.R[0]));
        }
        ASSERT_EQ(ion.nodes.size(), h.nodes.size());
        EXPECT_EQ(static_cast<int>(h.nodes.size()), c.n - c.l - 1);
        for (std::size_t k = 0; k < h.nodes.size(); ++k)
            EXPECT_NEAR(ion.nodes[k] * c.Z, h.nodes[k], 1e-9 * c.n * c.n);
        EXPECT_NEAR(ion.peak_r * c.Z, h.peak_r, 1e-5 * c.n * c.n);
    }
}

// The shown range may be anything up to the largest double: every sample is
// a finite number (R and P zero where they have underflowed), the radii
// climb from 0 to the range itself, and a range whose steps are formed
// without overflow keeps the radii it always had, drange k / samples to the
// last bit.
TEST(RadialCurve, EveryRangeUpToTheLargestDoubleGivesFiniteSamples) {
    struct Case {
        int n, l, Z;
        double range;
    };
    for (const Case c :
         {Case{1, 0, 1, 1e308}, Case{1, 0, 1, 1.7976931348623157e308}, Case{30, 29, 100, 1e306},
          Case{3, 2, 1, 2e305}, Case{2, 1, 1, 1.5e305}, Case{3, 1, 26, 40}}) {
        std::ostringstream what;
        what << c.n << "," << c.l << " Z=" << c.Z << " range " << c.range;
        SCOPED_TRACE(what.str());
        const auto curve = orbitals::radial_curve(c.n, c.l, c.range, 1000, c.Z);
        ASSERT_EQ(curve.r.size(), 1001u);
        EXPECT_EQ(curve.r.front(), 0.0);
        EXPECT_EQ(curve.r.back(), c.range);
        for (std::size_t k = 0; k < curve.r.size(); ++k) {
            ASSERT_TRUE(std::isfinite(curve.r[k]) && std::isfinite(curve.R[k]) &&
                        std::isfinite(curve.P[k]))
                << "sample " << k << ": " << curve.r[k] << "," << curve.R[k] << "," << curve.P[k];
            if (k > 0) {
                EXPECT_LT(curve.r[k - 1], curve.r[k]) << "sample " << k;
            }
            // The plain formula wherever range k does not overflow; beyond,
            // its two roundings with the range scaled by a power of two
            // (2^-16 is room enough for 1000 samples), which is exact.
            const double plain = c.range * static_cast<double>(k) / 1000.0;
            if (std::isfinite(c.range * static_cast<double>(k)))
                EXPECT_EQ(curve.r[k], plain) << "sample " << k;
            else
                EXPECT_EQ(curve.r[k], std::ldexp(std::ldexp(c.range, -16) * k / 1000.0, 16))
                    << "sample " << k;
        }
        EXPECT_TRUE(std::isfinite(curve.peak_r));
    }
}

// The shown range cuts the curve, never what is said of it: the most
// probable radius is that of the whole curve, wherever the range ends (a
// fine search of r²R² out to 4 n² / Z, where every hydrogen-like orbital
// has long faded, finds it; for l = n - 1 it is n² / Z by hand), and the
// nodes within the range are those of the whole curve that lie there, in
// number n - l - 1 over all r. The rows: the largest lobe just beyond the
// range (5s at 30, 4s at 12), far beyond it (3d at 5, an ion's 4f), nodes
// beyond it (3s at 5 keeps one of two, 2s at 1.5 none of one, 7s at 30),
// and ordinary ranges that hold everything.
TEST(RadialCurve, TheLargestValueAndTheNodesAreThoseOfTheWholeCurve) {
    struct Case {
        int n, l, Z;
        double range;
        std::vector<double> nodes_shown; // by hand where known; else empty and not checked
    };
    const double s3 = 3 * std::sqrt(3.0);
    const Case cases[] = {
        {5, 0, 1, 30, {}},
        {4, 0, 1, 12, {}},
        {3, 2, 1, 5, {}},
        {4, 3, 2, 3, {}},
        {3, 0, 1, 5, {(9 - s3) / 2}},
        {2, 0, 1, 1.5, {}},
        {7, 0, 1, 30, {}},
        {6, 1, 1, 20, {}},
        {3, 0, 1, 30, {(9 - s3) / 2, (9 + s3) / 2}},
        {4, 3, 1, 40, {}},
        {7, 2, 3, 30, {}},
    };
    for (const Case& c : cases) {
        std::ostringstream what;
        what << c.n << "," << c.l << " Z=" << c.Z << " range " << c.range;
        SCOPED_TRACE(what.str());
        const auto curve = orbitals::radial_curve(c.n, c.l, c.range, 1000, c.Z);
        auto P = [&](double r) {
            const double R = orbitals::ion_radial_function(c.n, c.l, c.Z, r);
            return r * r * R * R;
        };
        const double end = 4.0 * c.n * c.n / c.Z, step = 1e-4 / c.Z;
        double best = -1, best_r = 0;
        int sign_changes = 0, shown = 0;
        // From the first step on: R is zero at r = 0 itself when l > 0.
        double a = orbitals::ion_radial_function(c.n, c.l, c.Z, step);
        for (int k = 2; k * step <= end; ++k) {
            const double r = k * step;
            if (const double p = P(r); p > best) {
                best = p;
                best_r = r;
            }
            const double b = orbitals::ion_radial_function(c.n, c.l, c.Z, r);
            // A sample where R is 0 itself sides with neither lobe.
            if (b == 0) continue;
            const bool changes = (a < 0) != (b < 0);
            a = b;
            if (changes) {
                ++sign_changes;
                if (r <= c.range) ++shown;
            }
        }
        EXPECT_EQ(sign_changes, c.n - c.l - 1);
        EXPECT_NEAR(curve.peak_r, best_r, 2 * step);
        if (c.l == c.n - 1) {
            EXPECT_NEAR(curve.peak_r, static_cast<double>(c.n * c.n) / c.Z, 1e-6);
        }
        EXPECT_NEAR(P(curve.peak_r), best, 1e-9 * best);
        ASSERT_EQ(static_cast<int>(curve.nodes.size()), shown);
        for (std::size_t k = 0; k < c.nodes_shown.size(); ++k)
            EXPECT_NEAR(curve.nodes[k], c.nodes_shown[k], 1e-9);
        for (const double node : curve.nodes)
            EXPECT_TRUE(node > 0 && node <= c.range) << node;
    }
}
