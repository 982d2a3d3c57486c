#include "isosurface/closed_surface.h"
#include "isosurface/lobe_surfaces.h"
#include "isosurface/marching_cubes.h"
#include "orbitals/sample_table.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <stdexcept>
#include <vector>

using iso::make_surfaces;
using iso::SurfaceEnds;

namespace {

orbitals::SampleTable sampled(int no, double max_r, std::int64_t R) {
    orbitals::SampleTable t;
    orbitals::sample(t, no, max_r, R);
    return t;
}

} // namespace

TEST(LobeSurfaces, SurfacesExistOnlyWithinTheSampledValues) {
    struct Case {
        int no;
        double max_r;
        bool plus, minus;
    };
    const Case cases[] = {
        {1, 30.0, true, false}, // 1s: no negative values
        {5, 30.0, true, true},  // 2p_z: both lobes
        {1, 1.0, false, false}, // every value of 1s within 1 Bohr radius exceeds 10
    };
    for (const auto& c : cases) {
        const auto t = sampled(c.no, c.max_r, 20);
        const auto s = make_surfaces(t, c.max_r == 1.0 ? 10.0 : 2.0);
        EXPECT_EQ(s.plus.has_value(), c.plus) << c.no;
        EXPECT_EQ(s.minus.has_value(), c.minus) << c.no;
        // Vertices in Bohr radii, inside the sampled cube.
        for (const auto* surf : {&s.plus, &s.minus}) {
            if (!*surf) continue;
            for (const auto& v : (*surf)->vertices)
                for (double x : v)
                    ASSERT_LE(std::abs(x), c.max_r);
        }
    }
    // The level equal to the largest sampled value still counts as inside.
    const auto t = sampled(1, 30.0, 4);
    EXPECT_TRUE(
        make_surfaces(t, *std::max_element(t.values().begin(), t.values().end())).plus.has_value());
}

// For mesh files the surfaces can be closed: each lobe cut off by the sampled
// box and capped there, oriented as the open ones (out of the positive lobe,
// into the negative one). A lobe that fills the box, which the view leaves out
// for want of a level within the values, is then the box itself.
TEST(LobeSurfaces, ClosedSurfacesAreTheLobesAsSolids) {
    struct Case {
        int no;
        double max_r, isovalue;
        bool plus, minus;
        double box_plus;
    };
    const Case cases[] = {
        {5, 30.0, 2.0, true, true, 0},    // 2p_z: both lobes, cut by the box
        {1, 1.0, 10.0, true, false, 8.0}, // 1s within 1 Bohr radius: all above 10
        {1, 30.0, 2.0, true, false, 0},   // 1s: well inside the box, no negative lobe
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.no);
        const auto t = sampled(c.no, c.max_r, 20);
        const auto s = make_surfaces(t, c.isovalue, SurfaceEnds::closed);
        EXPECT_EQ(s.plus.has_value(), c.plus);
        EXPECT_EQ(s.minus.has_value(), c.minus);
        double volumes[2] = {0, 0};
        for (int lobe = 0; lobe < 2; ++lobe) {
            const auto& surf = lobe == 0 ? s.plus : s.minus;
            if (!surf) continue;
            ASSERT_EQ(surf->normals.size(), surf->vertices.size());
            std::map<std::pair<std::uint32_t, std::uint32_t>, int> directed;
            for (const auto& tri : surf->triangles) {
                for (int e = 0; e < 3; ++e)
                    ++directed[{tri[e], tri[(e + 1) % 3]}];
                const auto& a = surf->vertices[tri[0]];
                const auto& b = surf->vertices[tri[1]];
                const auto& d = surf->vertices[tri[2]];
                volumes[lobe] +=
                    (a[0] * (b[1] * d[2] - b[2] * d[1]) + a[1] * (b[2] * d[0] - b[0] * d[2]) +
                     a[2] * (b[0] * d[1] - b[1] * d[0])) /
                    6;
            }
            for (const auto& [edge, n] : directed) {
                EXPECT_EQ(n, 1);
                EXPECT_EQ(directed.count({edge.second, edge.first}), 1u) << "open edge";
            }
            for (const auto& v : surf->vertices)
                for (double x : v)
                    ASSERT_LE(std::abs(x), c.max_r);
        }
        EXPECT_GT(volumes[0], 0);
        if (c.minus) {
            EXPECT_NEAR(volumes[1], -volumes[0], 1e-9 * volumes[0]); // mirror images
        }
        if (c.box_plus > 0) {
            EXPECT_NEAR(volumes[0], c.box_plus, 1e-9);
        }
    }
}

namespace {

// A complex wave function sampled as the export program samples a complex
// state: its real and imaginary parts, scaled so that |psi| peaks at 100.
struct Parts {
    orbitals::SampleTable re, im;
};
Parts sampled_complex(const orbitals::ComplexPointValue& psi, double max_r, std::int64_t R) {
    Parts p;
    orbitals::sample_complex(p.re, p.im, psi, max_r, R);
    return p;
}

// Closed forms with the angular shapes of the eigenstates, e^{i m phi}
// (x + i y = rho e^{i phi}) and real ones times i, with their phase.
struct PhaseCase {
    const char* name;
    orbitals::ComplexPointValue psi;
    std::function<double(double x, double y, double z)> phase;
};
std::vector<PhaseCase> phase_cases() {
    using C = std::complex<double>;
    return {
        {"m=1", [](double x, double y, double, double r) { return C(x, y) * std::exp(-r / 2); },
         [](double x, double y, double) { return std::atan2(y, x); }},
        {"m=-1", [](double x, double y, double, double r) { return C(x, -y) * std::exp(-r / 2); },
         [](double x, double y, double) { return -std::atan2(y, x); }},
        {"m=2, times -1",
         [](double x, double y, double, double r) { return -C(x, y) * C(x, y) * std::exp(-r / 3); },
         [](double x, double y, double) { return 2 * std::atan2(y, x) + std::numbers::pi; }},
        {"i 1s", [](double, double, double, double r) { return C(0, std::exp(-r)); },
         [](double, double, double) { return std::numbers::pi / 2; }},
        {"i 2p_z", [](double, double, double z, double r) { return C(0, z * std::exp(-r / 2)); },
         [](double, double, double z) {
             return z > 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
         }},
    };
}

} // namespace

// The surface of a complex state is the surface of |psi|: marching cubes
// of the |psi| volume (which is hypot(re, im) point by point), moved to
// Bohr radii; closed, the closed surface of that volume. None where the
// level lies beyond the values.
TEST(PhaseSurface, IsTheSurfaceOfTheMagnitudeVolume) {
    const Parts p = sampled_complex(phase_cases()[0].psi, 10.0, 10);
    const std::vector<double> size = iso::magnitude_volume(p.re, p.im);
    ASSERT_EQ(size.size(), p.re.size());
    for (std::size_t m = 0; m < size.size(); ++m)
        ASSERT_EQ(size[m], std::hypot(p.re.values()[m], p.im.values()[m]));
    const std::size_t n = p.re.n();
    const double h = p.re.div(), origin = p.re.coordinate(0);
    for (const SurfaceEnds ends : {SurfaceEnds::open, SurfaceEnds::closed}) {
        SCOPED_TRACE(ends == SurfaceEnds::open ? "open" : "closed");
        const auto s = iso::make_phase_surface(p.re, p.im, 20.0, ends);
        ASSERT_TRUE(s);
        const iso::Mesh want =
            ends == SurfaceEnds::open
                ? iso::marching_cubes(size.data(), {n, n, n}, 20.0, {h, h, h})
                : iso::closed_surface(size.data(), {n, n, n}, 20.0, {h, h, h}, iso::Beyond::below);
        ASSERT_EQ(s->surface.vertices.size(), want.vertices.size());
        EXPECT_EQ(s->surface.triangles, want.triangles);
        EXPECT_EQ(s->phase.size(), want.vertices.size());
        for (std::size_t v = 0; v < want.vertices.size(); ++v)
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(s->surface.vertices[v][k], want.vertices[v][k] + origin);
                ASSERT_EQ(s->surface.normals[v][k], double(want.normals[v][k]));
            }
    }
    EXPECT_FALSE(iso::make_phase_surface(p.re, p.im, 100.5));
    EXPECT_TRUE(iso::make_phase_surface(p.re, p.im, 100.0)); // the peak itself
    // Tables of two grids are no state.
    const Parts other = sampled_complex(phase_cases()[0].psi, 10.0, 9);
    EXPECT_THROW(iso::magnitude_volume(p.re, other.im), std::invalid_argument);
}

// Each vertex carries the phase of psi there: for e^{i m phi} states the
// azimuth times m (plus the phase of the coefficient), for a real state
// times i a quarter turn of the sign of its lobe. Where the axis is near
// the phase turns fast and a grid step blurs it; away from it, a fine grid
// gives the phase of the closed form within a few hundredths of a radian.
TEST(PhaseSurface, VerticesCarryThePhaseOfPsi) {
    for (const PhaseCase& c : phase_cases()) {
        SCOPED_TRACE(c.name);
        const Parts p = sampled_complex(c.psi, 12.0, 24);
        const auto s = iso::make_phase_surface(p.re, p.im, 10.0);
        ASSERT_TRUE(s);
        ASSERT_EQ(s->phase.size(), s->surface.vertices.size());
        double worst = 0.0, sum = 0.0;
        std::size_t counted = 0;
        for (std::size_t v = 0; v < s->phase.size(); ++v) {
            const auto& x = s->surface.vertices[v];
            if (std::hypot(x[0], x[1]) < 2 * p.re.div()) continue;
            const double off = std::abs(
                std::remainder(s->phase[v] - c.phase(x[0], x[1], x[2]), 2 * std::numbers::pi));
            worst = std::max(worst, off);
            sum += off;
            ++counted;
        }
        ASSERT_GT(counted, 100u);
        EXPECT_LT(worst, 0.05);
        EXPECT_LT(sum / static_cast<double>(counted), 0.01);
    }
}
