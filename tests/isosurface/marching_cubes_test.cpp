#include "isosurface/closed_surface.h"
#include "isosurface/marching_cubes.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using iso::marching_cubes;
using iso::Mesh;

namespace {

using Dims = std::array<std::size_t, 3>;
using Spacing = std::array<double, 3>;
using Vec = std::array<double, 3>;

struct Volume {
    Dims dims;
    std::vector<double> values;
    double at(std::size_t i, std::size_t j, std::size_t k) const {
        return values[(i * dims[1] + j) * dims[2] + k];
    }
};

// Samples f at the grid positions (index * spacing).
Volume sample(Dims dims, Spacing h, const std::function<double(const Vec&)>& f) {
    Volume v{dims, {}};
    v.values.reserve(dims[0] * dims[1] * dims[2]);
    for (std::size_t i = 0; i < dims[0]; ++i) {
        for (std::size_t j = 0; j < dims[1]; ++j) {
            for (std::size_t k = 0; k < dims[2]; ++k) {
                v.values.push_back(f({double(i) * h[0], double(j) * h[1], double(k) * h[2]}));
            }
        }
    }
    return v;
}

Mesh extract(const Volume& v, double level, Spacing h = {1, 1, 1}) {
    return marching_cubes(v.values.data(), v.dims, level, h);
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

// Checks that the mesh is a consistently wound surface: every directed edge
// appears once and, unless the edge is on the border of the volume (the box
// from 0 to top, if given), its reverse once too. Returns the Euler
// characteristic.
long surface_euler(const Mesh& m, const Vec* top = nullptr) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> directed;
    for (const auto& t : m.triangles) {
        for (int e = 0; e < 3; ++e)
            directed.emplace_back(t[e], t[(e + 1) % 3]);
    }
    std::sort(directed.begin(), directed.end());
    const bool unique = std::adjacent_find(directed.begin(), directed.end()) == directed.end();
    EXPECT_TRUE(unique) << "a directed edge is used twice (wrong winding or non-manifold edge)";
    auto border_planes = [&](std::uint32_t v) {
        unsigned planes = 0;
        for (int a = 0; a < 3 && top; ++a) {
            if (m.vertices[v][a] == 0) planes |= 1u << a;
            if (m.vertices[v][a] == (*top)[a]) planes |= 8u << a;
        }
        return planes;
    };
    std::size_t unmatched = 0;
    for (const auto& [a, b] : directed) {
        if (std::binary_search(directed.begin(), directed.end(), std::pair{b, a})) continue;
        ++unmatched;
        EXPECT_NE(border_planes(a) & border_planes(b), 0u)
            << "crack inside the volume at edge " << a << "-" << b;
    }
    std::vector<bool> used(m.vertices.size(), false);
    for (const auto& t : m.triangles) {
        for (auto v : t)
            used[v] = true;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "vertices in no triangle";
    const auto edges = long(directed.size() + unmatched) / 2;
    return long(m.vertices.size()) - edges + long(m.triangles.size());
}

void expect_well_formed(const Mesh& m) {
    ASSERT_EQ(m.normals.size(), m.vertices.size());
    for (const auto& t : m.triangles) {
        for (auto v : t)
            ASSERT_LT(v, m.vertices.size());
    }
    for (const auto& p : m.vertices) {
        for (double c : p)
            ASSERT_TRUE(std::isfinite(c));
    }
    for (const auto& n : m.normals) {
        const Vec d{n[0], n[1], n[2]};
        ASSERT_TRUE(std::isfinite(norm(d)));
        ASSERT_NEAR(norm(d), 1.0, 1e-6);
    }
}

double area(const Mesh& m) {
    double a = 0;
    for (const auto& t : m.triangles) {
        a += norm(cross(sub(m.vertices[t[1]], m.vertices[t[0]]),
                        sub(m.vertices[t[2]], m.vertices[t[0]]))) /
             2;
    }
    return a;
}

// Signed volume enclosed by a closed mesh; positive when it is wound
// counter-clockwise seen from outside.
double enclosed_volume(const Mesh& m) {
    double v = 0;
    for (const auto& t : m.triangles) {
        v += dot(m.vertices[t[0]], cross(m.vertices[t[1]], m.vertices[t[2]])) / 6;
    }
    return v;
}

} // namespace

// A sphere sampled as "radius - distance" (inside above the level, surface
// normals outward) or as "distance" (inside below, normals inward), on cubic and
// anisotropic grids. The centre is off the grid points so that all crossings are
// generic.
TEST(MarchingCubes, SphereIsClosedAccurateAndOriented) {
    struct Case {
        const char* name;
        Dims dims;
        Spacing h;
        double sign; // +1: value = r0 - distance (level 0); -1: value = distance (level r0)
    };
    const Case cases[] = {
        {"cubic, inside above", {64, 64, 64}, {1, 1, 1}, +1},
        {"cubic, inside below", {64, 64, 64}, {1, 1, 1}, -1},
        {"anisotropic", {80, 64, 50}, {0.8, 1.0, 1.3}, +1},
    };
    const Vec c{31.37, 30.81, 32.23};
    const double r0 = 21.3;
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Volume v = sample(tc.dims, tc.h, [&](const Vec& p) {
            const double d = norm(sub(p, c));
            return tc.sign > 0 ? r0 - d : d;
        });
        const Mesh m = extract(v, tc.sign > 0 ? 0.0 : r0, tc.h);
        ASSERT_NO_FATAL_FAILURE(expect_well_formed(m));
        ASSERT_GT(m.triangles.size(), 1000u);
        EXPECT_EQ(surface_euler(m), 2);

        const double hmax = std::max({tc.h[0], tc.h[1], tc.h[2]});
        double worst_radius = 0, worst_normal = 1;
        for (std::size_t q = 0; q < m.vertices.size(); ++q) {
            const Vec radial = sub(m.vertices[q], c);
            worst_radius = std::max(worst_radius, std::abs(norm(radial) - r0));
            const Vec n{m.normals[q][0], m.normals[q][1], m.normals[q][2]};
            worst_normal = std::min(worst_normal, tc.sign * dot(n, radial) / norm(radial));
        }
        EXPECT_LT(worst_radius, 0.01 * hmax);
        EXPECT_GT(worst_normal, 0.999);

        const double true_area = 4 * std::numbers::pi * r0 * r0;
        EXPECT_NEAR(area(m), true_area, 0.005 * true_area);
        // Winding agrees with the normals: outward winding encloses +volume.
        const double true_volume = 4.0 / 3.0 * std::numbers::pi * r0 * r0 * r0;
        EXPECT_NEAR(tc.sign * enclosed_volume(m), true_volume, 0.005 * true_volume);
    }
}

// Random values give every kind of cell, ambiguous faces included. With the
// border of the grid outside every surface is closed; without it, surfaces
// end on the border only, and at extreme levels many rows are all inside or all
// outside, which is what the row skipping must get right. Also check that
// vertices and crossed grid edges correspond one to one, that each vertex
// interpolates the level, and that each triangle stays within one cell.
TEST(MarchingCubes, RandomFieldsGiveWeldedSurfacesWithoutCracks) {
    struct Case {
        unsigned seed;
        Dims dims;
        Spacing h;
        double level;
        bool border_outside;
    };
    const Case cases[] = {
        {1, {12, 12, 12}, {1, 1, 1}, 0.0, true},    {2, {7, 9, 11}, {1, 1, 1}, 0.3, true},
        {3, {11, 9, 7}, {0.5, 2, 1.5}, -0.3, true}, {4, {3, 3, 3}, {1, 1, 1}, 0.0, true},
        {5, {16, 5, 13}, {1, 1, 1}, 0.0, false},    {6, {9, 10, 11}, {1, 0.5, 2}, -0.9, false},
        {7, {10, 11, 9}, {1, 1, 1}, 0.9, false},    {8, {2, 2, 2}, {1, 1, 1}, 0.0, false},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.seed);
        std::mt19937 rng(tc.seed);
        std::uniform_real_distribution<double> u(-1, 1);
        Volume v{tc.dims, std::vector<double>(tc.dims[0] * tc.dims[1] * tc.dims[2])};
        for (std::size_t i = 0; i < tc.dims[0]; ++i) {
            for (std::size_t j = 0; j < tc.dims[1]; ++j) {
                for (std::size_t k = 0; k < tc.dims[2]; ++k) {
                    const bool border = i == 0 || j == 0 || k == 0 || i + 1 == tc.dims[0] ||
                                        j + 1 == tc.dims[1] || k + 1 == tc.dims[2];
                    const double x = u(rng);
                    v.values[(i * tc.dims[1] + j) * tc.dims[2] + k] =
                        border && tc.border_outside ? -2.0 : x;
                }
            }
        }
        const Mesh m = extract(v, tc.level, tc.h);
        ASSERT_NO_FATAL_FAILURE(expect_well_formed(m));
        ASSERT_FALSE(m.triangles.empty());
        if (tc.border_outside) {
            EXPECT_EQ(surface_euler(m) % 2, 0);
        } else {
            Vec top;
            for (int a = 0; a < 3; ++a)
                top[a] = double(tc.dims[a] - 1) * tc.h[a];
            surface_euler(m, &top);
        }

        // Grid edge of each vertex: the two whole coordinates plus the lower end
        // of the third.
        std::set<std::array<std::size_t, 4>> vertex_edges;
        std::vector<std::array<std::size_t, 4>> edge_of(m.vertices.size());
        for (std::size_t q = 0; q < m.vertices.size(); ++q) {
            std::array<double, 3> g;
            int axis = -1;
            for (int a = 0; a < 3; ++a) {
                g[a] = m.vertices[q][a] / tc.h[a];
                if (std::abs(g[a] - std::round(g[a])) > 1e-9) {
                    ASSERT_EQ(axis, -1) << "vertex off the grid edges";
                    axis = a;
                }
            }
            ASSERT_NE(axis, -1);
            std::array<std::size_t, 4> e{};
            for (int a = 0; a < 3; ++a) {
                e[a] = static_cast<std::size_t>(a == axis ? std::floor(g[a]) : std::round(g[a]));
            }
            e[3] = static_cast<std::size_t>(axis);
            std::array<std::size_t, 3> hi{e[0], e[1], e[2]};
            ++hi[axis];
            const double va = v.at(e[0], e[1], e[2]);
            const double vb = v.at(hi[0], hi[1], hi[2]);
            EXPECT_NE(va >= tc.level, vb >= tc.level) << "vertex on an uncrossed edge";
            const double t = g[axis] - double(e[axis]);
            EXPECT_NEAR(va + t * (vb - va), tc.level, 1e-9);
            vertex_edges.insert(e);
            edge_of[q] = e;
        }
        EXPECT_EQ(vertex_edges.size(), m.vertices.size()) << "two vertices on one edge";
        std::size_t crossed = 0;
        for (std::size_t i = 0; i < tc.dims[0]; ++i) {
            for (std::size_t j = 0; j < tc.dims[1]; ++j) {
                for (std::size_t k = 0; k < tc.dims[2]; ++k) {
                    const bool in = v.at(i, j, k) >= tc.level;
                    if (i + 1 < tc.dims[0] && in != (v.at(i + 1, j, k) >= tc.level)) ++crossed;
                    if (j + 1 < tc.dims[1] && in != (v.at(i, j + 1, k) >= tc.level)) ++crossed;
                    if (k + 1 < tc.dims[2] && in != (v.at(i, j, k + 1) >= tc.level)) ++crossed;
                }
            }
        }
        EXPECT_EQ(crossed, m.vertices.size());

        for (const auto& t : m.triangles) {
            // All three edges belong to one cell: their lower ends span at most
            // one step on every axis, and no edge reaches past that cell.
            for (int a = 0; a < 3; ++a) {
                std::size_t lo = edge_of[t[0]][a], hi = lo;
                for (auto q : t) {
                    lo = std::min(lo, edge_of[q][a]);
                    hi = std::max(hi, edge_of[q][a]);
                }
                EXPECT_LE(hi - lo, 1u);
                for (auto q : t) {
                    if (edge_of[q][3] == std::size_t(a)) {
                        EXPECT_EQ(edge_of[q][a], lo);
                    }
                }
            }
        }

        // Same input, same mesh, bit for bit.
        const Mesh again = extract(v, tc.level, tc.h);
        EXPECT_TRUE(again.vertices == m.vertices && again.triangles == m.triangles &&
                    again.normals == m.normals);
    }
}

// Every inside/outside pattern of a cell's eight corners, as the middle cell of
// a 4x4x4 grid whose border is outside: its neighbours see the same points on
// their shared faces, so this checks every case of the table against them.
TEST(MarchingCubes, EveryCornerPatternGivesAClosedSurface) {
    for (unsigned mask = 1; mask < 256; ++mask) {
        SCOPED_TRACE(mask);
        Volume v{{4, 4, 4}, std::vector<double>(64, -1.0)};
        for (unsigned c = 0; c < 8; ++c) {
            const std::size_t i = 1 + ((c >> 2) & 1), j = 1 + ((c >> 1) & 1), k = 1 + (c & 1);
            const double size = 0.3 + 0.1 * c; // unequal, so that no crossing is symmetric
            v.values[(i * 4 + j) * 4 + k] = (mask >> c) & 1 ? size : -size;
        }
        const Mesh m = extract(v, 0.0);
        ASSERT_NO_FATAL_FAILURE(expect_well_formed(m));
        const long euler = surface_euler(m);
        EXPECT_TRUE(euler > 0 && euler % 2 == 0) << euler;
        EXPECT_GT(enclosed_volume(m), 0);
    }
}

// Two blobs that touch or nearly do. Two one-point blobs on a face diagonal make
// an ambiguous face: with the blobs inside, the face keeps them apart; with the
// field negated the gap between them is inside and is kept apart instead, which
// joins the blobs into one surface. Either way both cells on that face must
// agree. On a body diagonal there is no common face and they stay apart.
TEST(MarchingCubes, TouchingBlobsStayClosed) {
    struct Case {
        const char* name;
        Vec a, b;
        double radius, level;
        long euler, euler_flipped; // 4: two spheres, 2: one
    };
    const Case cases[] = {
        {"face diagonal", {12, 12, 12}, {13, 13, 12}, 0.7, 0.0, 4, 2},
        {"body diagonal", {12, 12, 12}, {13, 13, 13}, 0.7, 0.0, 4, 4},
        {"apart on an axis", {10.5, 12, 12}, {17.5, 12, 12}, 3.5, 1e-9, 4, 4},
        {"merged on an axis", {10.5, 12, 12}, {17.5, 12, 12}, 3.5, -0.3, 2, 2},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Volume v = sample({28, 25, 25}, {1, 1, 1}, [&](const Vec& p) {
            return std::max(tc.radius - norm(sub(p, tc.a)), tc.radius - norm(sub(p, tc.b)));
        });
        const Mesh m = extract(v, tc.level);
        ASSERT_NO_FATAL_FAILURE(expect_well_formed(m));
        EXPECT_EQ(surface_euler(m), tc.euler);
        EXPECT_GT(enclosed_volume(m), 0);

        Volume flipped = v;
        for (double& x : flipped.values)
            x = -x;
        const Mesh f = extract(flipped, -tc.level);
        ASSERT_NO_FATAL_FAILURE(expect_well_formed(f));
        EXPECT_EQ(surface_euler(f), tc.euler_flipped);
        EXPECT_LT(enclosed_volume(f), 0); // wound the other way: normals into the blobs
    }
}

// Linear fields: every vertex lies exactly on the plane, every normal, even on
// the border where differences are one-sided, is the exact downhill direction,
// and the area is that of the cut through the box. The plane across x makes
// every row uniform, so nothing but the row summaries finds it.
TEST(MarchingCubes, PlanesAreExact) {
    struct Case {
        const char* name;
        Vec a; // value = a . p
        double level;
        Dims dims;
        Spacing h;
    };
    // Each plane crosses the box fully over its two other axes (x for the
    // tilted one), so its area is theirs over the share of a on the first.
    const Case cases[] = {
        {"across x", {1, 0, 0}, 2.5, {6, 5, 7}, {1, 1, 1}},
        {"across z", {0, 0, -2}, -7, {4, 5, 6}, {0.5, 1, 1.5}},
        {"tilted", {1, 0.2, -0.3}, 3.1, {10, 6, 7}, {1, 1.2, 0.8}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        const Volume v = sample(tc.dims, tc.h, [&](const Vec& p) { return dot(tc.a, p); });
        const Mesh m = extract(v, tc.level, tc.h);
        ASSERT_NO_FATAL_FAILURE(expect_well_formed(m));
        Vec top;
        for (int d = 0; d < 3; ++d)
            top[d] = double(tc.dims[d] - 1) * tc.h[d];
        EXPECT_EQ(surface_euler(m, &top), 1); // a disk
        const int axis = tc.a[0] != 0 ? 0 : 2;
        const double across = top[(axis + 1) % 3] * top[(axis + 2) % 3];
        EXPECT_NEAR(area(m), across * norm(tc.a) / std::abs(tc.a[axis]), 1e-9);
        for (std::size_t q = 0; q < m.vertices.size(); ++q) {
            EXPECT_NEAR(dot(tc.a, m.vertices[q]), tc.level, 1e-12);
            for (int d = 0; d < 3; ++d) {
                EXPECT_NEAR(m.normals[q][d], -tc.a[d] / norm(tc.a), 1e-6);
            }
        }
    }
}

// A Gaussian peaking on a grid point, at levels at and beyond its extremes.
TEST(MarchingCubes, LevelsAtAndBeyondTheRangeOfValues) {
    const Vec peak{4, 4, 4};
    const Volume v = sample({9, 9, 9}, {1, 1, 1}, [&](const Vec& p) {
        return std::exp(-dot(sub(p, peak), sub(p, peak)) / 8);
    });
    const double lo = *std::min_element(v.values.begin(), v.values.end());
    const double hi = *std::max_element(v.values.begin(), v.values.end());
    ASSERT_EQ(hi, 1.0);
    for (double level : {lo - 1, lo, hi + 1e-12, hi + 1}) {
        SCOPED_TRACE(level);
        const Mesh m = extract(v, level);
        EXPECT_TRUE(m.vertices.empty() && m.triangles.empty() && m.normals.empty());
    }
    // At the maximum only the peak is inside: a degenerate closed surface whose
    // vertices all sit on the peak, with unit normals despite the zero gradient.
    const Mesh m = extract(v, hi);
    ASSERT_NO_FATAL_FAILURE(expect_well_formed(m));
    EXPECT_EQ(m.vertices.size(), 6u);
    EXPECT_EQ(surface_euler(m), 2);
    for (const auto& p : m.vertices)
        EXPECT_EQ(p, peak);
    // The gradient vanishes there, so each normal is its edge, pointing away
    // from the peak: the six directions of the axes.
    std::set<std::array<float, 3>> normals(m.normals.begin(), m.normals.end());
    const std::set<std::array<float, 3>> axes = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                                 {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    EXPECT_EQ(normals, axes);
}

// The same samples with different spacing: positions scale per axis, the
// triangles are the same, and normals follow the gradient in real units.
TEST(MarchingCubes, SpacingScalesPositionsAndNormals) {
    const Volume v = sample({10, 12, 14}, {1, 1, 1}, [](const Vec& p) {
        return 16 - (p[0] - 4.6) * (p[0] - 4.6) - 2 * (p[1] - 5.3) * (p[1] - 5.3) -
               0.5 * (p[2] - 6.2) * (p[2] - 6.2) + 0.1 * p[0] * p[1];
    });
    const Spacing h{0.5, 2.0, 3.0};
    const Mesh unit = extract(v, 0.7);
    const Mesh scaled = extract(v, 0.7, h);
    ASSERT_FALSE(unit.triangles.empty());
    EXPECT_EQ(unit.triangles, scaled.triangles);
    ASSERT_EQ(unit.vertices.size(), scaled.vertices.size());
    for (std::size_t q = 0; q < unit.vertices.size(); ++q) {
        Vec expected_normal;
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(scaled.vertices[q][a], unit.vertices[q][a] * h[a]);
            expected_normal[a] = unit.normals[q][a] / h[a];
        }
        const double len = norm(expected_normal);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(scaled.normals[q][a], expected_normal[a] / len, 1e-6);
        }
    }
}

// The place of every vertex on the grid: a crossed edge (its ends on either
// side of the level, neighbours along one axis) and the parameter that put
// the vertex there, so that another field on the grid can be carried to it;
// on the caps of a closed surface, the grid point itself. Asking for the
// places leaves the mesh as it is, bit for bit.
TEST(MarchingCubes, GridPlacesLocateEveryVertexOnItsCrossedEdge) {
    const Dims dims{7, 9, 8};
    const Spacing h{0.5, 2, 1.5};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    Volume v{dims, std::vector<double>(dims[0] * dims[1] * dims[2])};
    for (double& x : v.values)
        x = u(rng);
    const auto index = [&](std::size_t flat) {
        return Vec{double(flat / (dims[1] * dims[2])), double(flat / dims[2] % dims[1]),
                   double(flat % dims[2])};
    };
    const double level = 0.2;
    for (const int kind : {0, 1, 2}) { // open, closed with the space around below, above
        SCOPED_TRACE(kind);
        const auto extract_with = [&](std::vector<iso::GridPlace>* places) {
            if (kind == 0) return marching_cubes(v.values.data(), dims, level, h, places);
            return iso::closed_surface(v.values.data(), dims, level, h,
                                       kind == 1 ? iso::Beyond::below : iso::Beyond::above, places);
        };
        std::vector<iso::GridPlace> places{{1, 2, 0.5}}; // stale content is replaced
        const Mesh plain = extract_with(nullptr);
        const Mesh m = extract_with(&places);
        ASSERT_FALSE(m.vertices.empty());
        EXPECT_EQ(m.vertices, plain.vertices);
        EXPECT_EQ(m.triangles, plain.triangles);
        EXPECT_EQ(m.normals, plain.normals);
        ASSERT_EQ(places.size(), m.vertices.size());
        std::size_t caps = 0;
        for (std::size_t i = 0; i < places.size(); ++i) {
            const iso::GridPlace& p = places[i];
            ASSERT_LT(p.from, v.values.size());
            ASSERT_LT(p.to, v.values.size());
            const Vec a = index(p.from), b = index(p.to);
            const Vec d = sub(b, a);
            if (p.from == p.to) {
                ++caps;
                EXPECT_NE(kind, 0) << "a vertex off every edge";
                EXPECT_EQ(p.t, 0.0);
            } else {
                // Neighbours along one axis, on either side of the level.
                EXPECT_EQ(std::abs(d[0]) + std::abs(d[1]) + std::abs(d[2]), 1.0) << i;
                EXPECT_GE(d[0] + d[1] + d[2], 0.0) << i;
                EXPECT_NE(v.values[p.from] >= level, v.values[p.to] >= level) << i;
                EXPECT_GE(p.t, 0.0);
                EXPECT_LE(p.t, 1.0);
            }
            for (int k = 0; k < 3; ++k)
                EXPECT_DOUBLE_EQ(m.vertices[i][k], (a[k] + p.t * d[k]) * h[k]) << i << " " << k;
        }
        if (kind == 0) {
            // The field carried by the places is the level at every vertex.
            for (const iso::GridPlace& p : places)
                EXPECT_NEAR(v.values[p.from] + p.t * (v.values[p.to] - v.values[p.from]), level,
                            1e-12);
        } else {
            EXPECT_GT(caps, 0u); // the random field reaches the box's faces
        }
    }
}

TEST(MarchingCubes, RejectsBadArguments) {
    const std::vector<double> values(27, 0.0);
    const double* data = values.data();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* message_part;
        const double* volume;
        Dims dims;
        double level;
        Spacing h;
    };
    const Case cases[] = {
        {"volume is null", nullptr, {3, 3, 3}, 0, {1, 1, 1}},
        {"at least 2 points along x", data, {1, 3, 9}, 0, {1, 1, 1}},
        {"at least 2 points along y", data, {3, 0, 3}, 0, {1, 1, 1}},
        {"at least 2 points along z", nullptr, {9, 3, 1}, 0, {1, 1, 1}},
        {"spacing along x", data, {3, 3, 3}, 0, {0, 1, 1}},
        {"spacing along y", data, {3, 3, 3}, 0, {1, -1, 1}},
        {"spacing along z", data, {3, 3, 3}, 0, {1, 1, inf}},
        {"spacing along x", data, {3, 3, 3}, 0, {nan, 1, 1}},
        {"level is not finite", data, {3, 3, 3}, nan, {1, 1, 1}},
        {"level is not finite", data, {3, 3, 3}, -inf, {1, 1, 1}},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.message_part);
        try {
            marching_cubes(tc.volume, tc.dims, tc.level, tc.h);
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(tc.message_part), std::string::npos) << e.what();
        }
    }
}
