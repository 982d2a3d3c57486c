#include "isosurface/lobe_surfaces.h"
#include "orbitals/sample_table.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>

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
