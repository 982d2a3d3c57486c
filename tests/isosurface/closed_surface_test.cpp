#include "isosurface/closed_surface.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using iso::Beyond;
using iso::closed_surface;
using iso::marching_cubes;
using iso::Mesh;

namespace {

using Dims = std::array<std::size_t, 3>;
using Spacing = std::array<double, 3>;
using Vec = std::array<double, 3>;

struct Volume {
    Dims dims;
    std::vector<double> values;
};

// Samples f at the grid positions (index * spacing).
Volume sample(Dims dims, Spacing h, const std::function<double(const Vec&)>& f) {
    Volume v{dims, {}};
    for (std::size_t i = 0; i < dims[0]; ++i)
        for (std::size_t j = 0; j < dims[1]; ++j)
            for (std::size_t k = 0; k < dims[2]; ++k)
                v.values.push_back(f({double(i) * h[0], double(j) * h[1], double(k) * h[2]}));
    return v;
}

Mesh close(const Volume& v, double level, Spacing h, Beyond beyond) {
    return closed_surface(v.values.data(), v.dims, level, h, beyond);
}

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
double norm(const Vec& a) {
    return std::sqrt(dot(a, a));
}

double box_volume(const Dims& dims, const Spacing& h) {
    double v = 1;
    for (int a = 0; a < 3; ++a)
        v *= double(dims[a] - 1) * h[a];
    return v;
}

// Signed volume enclosed by a closed mesh (divergence theorem); positive when
// it is wound counter-clockwise seen from outside.
double enclosed_volume(const Mesh& m) {
    double v = 0;
    for (const auto& t : m.triangles)
        v += dot(m.vertices[t[0]], cross(m.vertices[t[1]], m.vertices[t[2]])) / 6;
    return v;
}

// Checks everything the header promises of a closed surface and returns its
// Euler characteristic: unit normals, every edge in exactly two triangles once
// in each direction, no two vertices at one position, no triangle with a
// repeated corner, no unused vertex.
long expect_closed(const Mesh& m) {
    EXPECT_EQ(m.normals.size(), m.vertices.size());
    for (const auto& n : m.normals)
        EXPECT_NEAR(norm({n[0], n[1], n[2]}), 1.0, 1e-6);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> directed;
    std::vector<bool> used(m.vertices.size(), false);
    for (const auto& t : m.triangles) {
        for (int e = 0; e < 3; ++e) {
            EXPECT_LT(t[e], m.vertices.size());
            if (t[e] >= m.vertices.size()) return 0;
            used[t[e]] = true;
            directed.emplace_back(t[e], t[(e + 1) % 3]);
        }
        EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[2] != t[0]) << "a corner twice";
    }
    std::sort(directed.begin(), directed.end());
    EXPECT_TRUE(std::adjacent_find(directed.begin(), directed.end()) == directed.end())
        << "a directed edge in two triangles: non-manifold or wound both ways";
    std::size_t open = 0;
    for (const auto& [a, b] : directed)
        if (!std::binary_search(directed.begin(), directed.end(), std::pair{b, a})) ++open;
    EXPECT_EQ(open, 0u) << "edges with one triangle";
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "vertices in no triangle";
    const std::set<Vec> positions(m.vertices.begin(), m.vertices.end());
    EXPECT_EQ(positions.size(), m.vertices.size()) << "two vertices at one position";
    return long(m.vertices.size()) - long(directed.size() / 2) + long(m.triangles.size());
}

// A triangle as the positions of its corners, starting from the smallest, so
// that two meshes can be compared whatever order they make their vertices in.
using Corners = std::array<Vec, 3>;
std::set<Corners> triangle_set(const Mesh& m) {
    std::set<Corners> out;
    for (const auto& t : m.triangles) {
        Corners c = {m.vertices[t[0]], m.vertices[t[1]], m.vertices[t[2]]};
        std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
        out.insert(c);
    }
    return out;
}

bool on_box(const Vec& p, const Dims& dims, const Spacing& h) {
    for (int a = 0; a < 3; ++a)
        if (p[a] == 0 || p[a] == double(dims[a] - 1) * h[a]) return true;
    return false;
}

} // namespace

// Away from the box the closed surface is the open one: the same vertices with
// the same normals, bit for bit, and the same triangles. With the space around
// counted as above the level, the part below it is the box minus the ball, and
// its surface is the ball's, wound the same way, plus the whole box.
TEST(ClosedSurface, InsideTheBoxItIsTheOpenSurface) {
    const Dims dims{20, 18, 22};
    const Spacing h{1.0, 1.2, 0.9};
    const Vec c{9.37, 10.21, 9.83};
    const double r0 = 6.3;
    const Volume v = sample(dims, h, [&](const Vec& p) { return r0 - norm(sub(p, c)); });
    const Mesh open = marching_cubes(v.values.data(), dims, 0.0, h);
    ASSERT_GT(open.triangles.size(), 500u);

    const Mesh ball = close(v, 0.0, h, Beyond::below);
    EXPECT_EQ(expect_closed(ball), 2);
    ASSERT_EQ(ball.vertices.size(), open.vertices.size());
    ASSERT_EQ(ball.triangles.size(), open.triangles.size());
    std::map<Vec, std::array<float, 3>> open_normals;
    for (std::size_t q = 0; q < open.vertices.size(); ++q)
        open_normals[open.vertices[q]] = open.normals[q];
    for (std::size_t q = 0; q < ball.vertices.size(); ++q) {
        const auto it = open_normals.find(ball.vertices[q]);
        ASSERT_NE(it, open_normals.end()) << "a vertex the open surface does not have";
        EXPECT_EQ(it->second, ball.normals[q]);
    }
    EXPECT_EQ(triangle_set(ball), triangle_set(open));

    const Mesh rest = close(v, 0.0, h, Beyond::above);
    EXPECT_EQ(expect_closed(rest), 4); // two spheres: the box and the ball
    std::set<Corners> box_part = triangle_set(rest);
    for (const Corners& t : triangle_set(open))
        EXPECT_EQ(box_part.erase(t), 1u);
    for (const Corners& t : box_part)
        for (const Vec& p : t)
            EXPECT_TRUE(on_box(p, dims, h));
    const double ball_volume = enclosed_volume(ball);
    const double box = box_volume(dims, h);
    EXPECT_NEAR(enclosed_volume(rest), ball_volume - box, 1e-9 * box);
}

// A ball cut by the box: by one face, centred on an edge of the box (a
// quarter in the box), on a corner (an eighth). Each piece is one solid whose
// volume is close to the exact one and whose caps lie flat in the box's faces,
// facing out; the part below the level is exactly the rest of the box.
TEST(ClosedSurface, BallCutByTheBoxIsClosedByFlatCaps) {
    const double r0 = 12.3;
    const double ball = 4.0 / 3.0 * std::numbers::pi * r0 * r0 * r0;
    const double d = 4.4; // from the centre to the cutting face
    const double cap = r0 - d;
    struct Case {
        const char* name;
        Vec centre;
        double volume;
    };
    const Case cases[] = {
        {"one face", {d, 15.2, 14.7}, ball - std::numbers::pi * cap * cap * (3 * r0 - cap) / 3},
        {"box edge", {0, 0, 14.7}, ball / 4},
        {"box corner", {0, 0, 0}, ball / 8},
        {"far corner", {29, 31, 30}, ball / 8},
    };
    const Dims dims{30, 32, 31};
    const Spacing h{1, 1, 1};
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Volume v =
            sample(dims, h, [&](const Vec& p) { return r0 - norm(sub(p, tc.centre)); });
        const Mesh m = close(v, 0.0, h, Beyond::below);
        EXPECT_EQ(expect_closed(m), 2);
        const double volume = enclosed_volume(m);
        EXPECT_NEAR(volume, tc.volume, 0.01 * tc.volume);

        // Cap triangles (all corners in one face of the box) are flat in that
        // face and wound facing out of the box.
        std::size_t caps = 0;
        for (const auto& t : m.triangles) {
            for (int a = 0; a < 3; ++a) {
                for (const double plane : {0.0, double(dims[a] - 1) * h[a]}) {
                    const auto in_plane = [&](auto q) { return m.vertices[q][a] == plane; };
                    if (!std::all_of(t.begin(), t.end(), in_plane)) continue;
                    ++caps;
                    const Vec n = cross(sub(m.vertices[t[1]], m.vertices[t[0]]),
                                        sub(m.vertices[t[2]], m.vertices[t[0]]));
                    EXPECT_GT(plane == 0 ? -n[a] : n[a], 0) << "cap wound into the box";
                }
            }
        }
        EXPECT_GT(caps, 20u);

        const Mesh rest = close(v, 0.0, h, Beyond::above);
        EXPECT_EQ(expect_closed(rest), 2);
        const double box = box_volume(dims, h);
        EXPECT_NEAR(volume - enclosed_volume(rest), box, 1e-9 * box);
    }
}

// A region that fills the box gives the box itself: every border grid point
// is a vertex with the outward normal of its faces, every face square two
// triangles, and the volume exact. On the wrong side of the level, nothing.
TEST(ClosedSurface, ConstantVolumeGivesTheBoxOrNothing) {
    const Dims dims{3, 4, 5};
    const Spacing h{0.5, 1.0, 2.0};
    const Volume ones{dims, std::vector<double>(dims[0] * dims[1] * dims[2], 1.0)};
    const std::size_t border_points = 3 * 4 * 5 - 1 * 2 * 3;
    const std::size_t face_squares = 2 * (2 * 3 + 3 * 4 + 2 * 4);
    struct Case {
        double level;
        Beyond beyond;
        double sign; // of the box's volume; 0: no mesh
    };
    // At the level itself a value counts as above it.
    const Case cases[] = {
        {0.5, Beyond::below, 1},  {1.0, Beyond::below, 1}, {1.5, Beyond::below, 0},
        {1.5, Beyond::above, -1}, {1.0, Beyond::above, 0}, {0.5, Beyond::above, 0},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.level);
        SCOPED_TRACE(tc.beyond == Beyond::below ? "below" : "above");
        const Mesh m = close(ones, tc.level, h, tc.beyond);
        if (tc.sign == 0) {
            EXPECT_TRUE(m.vertices.empty() && m.triangles.empty() && m.normals.empty());
            continue;
        }
        EXPECT_EQ(expect_closed(m), 2);
        EXPECT_EQ(m.vertices.size(), border_points);
        EXPECT_EQ(m.triangles.size(), 2 * face_squares);
        EXPECT_NEAR(enclosed_volume(m), tc.sign * box_volume(dims, h), 1e-12);
        for (std::size_t q = 0; q < m.vertices.size(); ++q) {
            Vec out{0, 0, 0};
            for (int a = 0; a < 3; ++a) {
                if (m.vertices[q][a] == 0) out[a] = -1;
                if (m.vertices[q][a] == double(dims[a] - 1) * h[a]) out[a] = 1;
            }
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(m.normals[q][a], tc.sign * out[a] / norm(out), 1e-7) << q;
        }
    }
}

// Random fields give every kind of cell and of face square, ambiguous ones on
// the box's faces included; whole-number fields put many values exactly on the
// level, where the open surface has several vertices at one grid point. Either
// way the solid is closed, and the parts above and below the level make up the
// box exactly.
TEST(ClosedSurface, RandomAndWholeNumberFieldsGiveClosedSolids) {
    struct Case {
        unsigned seed;
        Dims dims;
        Spacing h;
        double level;
        bool whole; // values from {0, 1, 2} instead of [-1, 1)
    };
    const Case cases[] = {
        {1, {12, 12, 12}, {1, 1, 1}, 0.0, false},    {2, {7, 9, 11}, {1, 1, 1}, 0.3, false},
        {3, {11, 9, 7}, {0.5, 2, 1.5}, -0.6, false}, {4, {2, 2, 2}, {1, 1, 1}, 0.0, false},
        {5, {2, 3, 2}, {1, 1, 1}, 0.5, false},       {6, {9, 8, 10}, {1, 1, 1}, 1.0, true},
        {7, {6, 7, 5}, {0.3, 1, 3}, 2.0, true},      {8, {5, 5, 5}, {1, 1, 1}, 0.0, true},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.seed);
        std::mt19937 rng(tc.seed);
        std::uniform_real_distribution<double> u(-1, 1);
        std::uniform_int_distribution<int> w(0, 2);
        Volume v{tc.dims, std::vector<double>(tc.dims[0] * tc.dims[1] * tc.dims[2])};
        for (double& x : v.values)
            x = tc.whole ? double(w(rng)) : u(rng);

        const Mesh above = close(v, tc.level, tc.h, Beyond::below);
        const Mesh below = close(v, tc.level, tc.h, Beyond::above);
        for (const Mesh* m : {&above, &below}) {
            const long euler = expect_closed(*m);
            EXPECT_EQ(euler % 2, 0) << euler;
        }
        const double box = box_volume(tc.dims, tc.h);
        EXPECT_NEAR(enclosed_volume(above) - enclosed_volume(below), box, 1e-9 * box);

        // Same input, same mesh, bit for bit.
        const Mesh again = close(v, tc.level, tc.h, Beyond::below);
        EXPECT_TRUE(again.vertices == above.vertices && again.triangles == above.triangles &&
                    again.normals == above.normals);
    }
}

TEST(ClosedSurface, RejectsBadArguments) {
    const std::vector<double> values(27, 0.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* message_part;
        const double* volume;
        Dims dims;
        double level;
        Spacing h;
    };
    const Case cases[] = {
        {"volume is null", nullptr, {3, 3, 3}, 0, {1, 1, 1}},
        {"at least 2 points along y", values.data(), {3, 1, 3}, 0, {1, 1, 1}},
        {"spacing along z", values.data(), {3, 3, 3}, 0, {1, 1, 0}},
        {"level is not finite", values.data(), {3, 3, 3}, nan, {1, 1, 1}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.message_part);
        try {
            closed_surface(tc.volume, tc.dims, tc.level, tc.h, Beyond::below);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(tc.message_part), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("closed_surface:", 0), 0u) << e.what();
        }
    }
}
