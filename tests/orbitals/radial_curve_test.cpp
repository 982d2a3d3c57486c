#include "orbitals/general_orbital.h"
#include "orbitals/radial_curve.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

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
