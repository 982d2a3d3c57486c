#include "isosurface/case_table.h"

#include <stdexcept>
#include <vector>

// How the table is made, and why it gives crack-free, closed surfaces.
//
// Each of the six faces of a cell is cut on its own, by a rule that looks only at
// the four corners of that face: the crossed edges of the face (0, 2 or 4 of them)
// are joined in pairs by segments. With 2 there is one segment. With 4 the face is
// ambiguous (inside corners on one diagonal, outside on the other) and we always
// cut off each inside corner on its own, i.e. the inside corners are kept apart.
// Because two neighbouring cells see the same four corners on their common face,
// they draw the same segments there, so no crack can open between them.
//
// Every crossed cell edge lies on two faces and so ends two segments: the segments
// form closed loops. Each segment is oriented so that the loops run
// counter-clockwise seen from the outside, and each loop is then cut into
// triangles. A triangulation never uses a diagonal between two edges of one face:
// such a diagonal would lie in the face and could be used by the neighbouring
// cell too, giving an edge with four triangles. Every other diagonal joins edges
// that only this cell has in common, so every mesh edge is either a face segment
// (one triangle on each side of the face) or a diagonal (two triangles in the
// cell), which is what makes the mesh closed.

namespace iso::detail {
namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec cross(const Vec& a, const Vec& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

Vec corner_position(int c) {
    return {double((c >> 2) & 1), double((c >> 1) & 1), double(c & 1)};
}

struct Geometry {
    std::array<std::array<int, 2>, 12> edge_corners{};
    std::array<Vec, 12> edge_midpoint{};
    std::array<unsigned, 12> edge_faces{}; // bit f set when the edge lies on face f
    // Face f = 2 * axis + side; its corners in cyclic order, the edge from corner
    // t to corner t + 1, and its outward normal.
    std::array<std::array<int, 4>, 6> face_corners{};
    std::array<std::array<int, 4>, 6> face_edges{};
    std::array<Vec, 6> face_normal{};
};

Geometry make_geometry() {
    Geometry g;
    for (int a = 0; a < 2; ++a) {
        for (int b = 0; b < 2; ++b) {
            g.edge_corners[2 * a + b] = {4 * a + 2 * b, 4 * a + 2 * b + 1}; // along z
            g.edge_corners[4 + 2 * a + b] = {4 * a + b, 4 * a + b + 2};     // along y
            g.edge_corners[8 + 2 * a + b] = {2 * a + b, 2 * a + b + 4};     // along x
        }
    }
    for (int e = 0; e < 12; ++e) {
        const Vec p = corner_position(g.edge_corners[e][0]);
        const Vec q = corner_position(g.edge_corners[e][1]);
        g.edge_midpoint[e] = {(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
    }
    const int axis_bit[3] = {4, 2, 1};
    for (int axis = 0; axis < 3; ++axis) {
        const int p = axis_bit[(axis + 1) % 3];
        const int q = axis_bit[(axis + 2) % 3];
        for (int side = 0; side < 2; ++side) {
            const int f = 2 * axis + side;
            const int base = side ? axis_bit[axis] : 0;
            g.face_corners[f] = {base, base + p, base + p + q, base + q};
            g.face_normal[f] = {0, 0, 0};
            g.face_normal[f][axis] = side ? 1.0 : -1.0;
            for (int t = 0; t < 4; ++t) {
                const int c0 = g.face_corners[f][t];
                const int c1 = g.face_corners[f][(t + 1) % 4];
                for (int e = 0; e < 12; ++e) {
                    const auto& ec = g.edge_corners[e];
                    if ((ec[0] == c0 && ec[1] == c1) || (ec[0] == c1 && ec[1] == c0)) {
                        g.face_edges[f][t] = e;
                        g.edge_faces[e] |= 1u << f;
                    }
                }
            }
        }
    }
    return g;
}

using Triangle = std::array<int, 3>;

// Splits polygon p (cyclic, in loop order) into triangles keeping its winding,
// never using a diagonal between two edges that share a cell face.
bool triangulate(const Geometry& g, const std::vector<int>& p, std::vector<Triangle>& out) {
    const std::size_t n = p.size();
    if (n < 3) return true;
    if (n == 3) {
        out.push_back({p[0], p[1], p[2]});
        return true;
    }
    auto allowed = [&](int a, int b) { return (g.edge_faces[a] & g.edge_faces[b]) == 0; };
    // Prefer a fan, the usual shape; fall back to a search over all splits.
    for (std::size_t s = 0; s < n; ++s) {
        bool ok = true;
        for (std::size_t t = 2; t + 1 < n && ok; ++t)
            ok = allowed(p[s], p[(s + t) % n]);
        if (!ok) continue;
        for (std::size_t t = 1; t + 1 < n; ++t) {
            out.push_back({p[s], p[(s + t) % n], p[(s + t + 1) % n]});
        }
        return true;
    }
    // The side p[0] - p[n-1] goes into a triangle with some apex p[m].
    for (std::size_t m = 1; m + 1 < n; ++m) {
        if (m > 1 && !allowed(p[0], p[m])) continue;
        if (m + 2 < n && !allowed(p[m], p[n - 1])) continue;
        const std::size_t size = out.size();
        out.push_back({p[0], p[m], p[n - 1]});
        const std::vector<int> left(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(m) + 1);
        const std::vector<int> right(p.begin() + static_cast<std::ptrdiff_t>(m), p.end());
        if (triangulate(g, left, out) && triangulate(g, right, out)) return true;
        out.resize(size);
    }
    return false;
}

void add_segment(const Geometry& g, int f, int e0, int e1, const Vec& towards_outside,
                 std::array<int, 12>& next) {
    // The surface runs along the face with the inside on one hand; pick the
    // direction that makes the loop counter-clockwise seen from outside.
    const Vec want = cross(towards_outside, g.face_normal[f]);
    if (dot(sub(g.edge_midpoint[e1], g.edge_midpoint[e0]), want) < 0) std::swap(e0, e1);
    if (next[e0] != -1) throw std::logic_error("marching cubes table: edge leaves twice");
    next[e0] = e1;
}

CaseTable build() {
    const Geometry g = make_geometry();
    CaseTable table;
    for (int mask = 0; mask < 256; ++mask) {
        auto inside = [mask](int c) { return (mask >> c) & 1; };
        std::array<int, 12> next;
        next.fill(-1);
        for (int f = 0; f < 6; ++f) {
            const auto& fc = g.face_corners[f];
            const auto& fe = g.face_edges[f];
            std::vector<int> crossed;
            for (int t = 0; t < 4; ++t) {
                if (inside(fc[t]) != inside(fc[(t + 1) % 4])) crossed.push_back(t);
            }
            if (crossed.size() == 2) {
                Vec in{0, 0, 0}, out{0, 0, 0};
                for (int t = 0; t < 4; ++t) {
                    Vec& acc = inside(fc[t]) ? in : out;
                    const Vec p = corner_position(fc[t]);
                    for (int a = 0; a < 3; ++a)
                        acc[a] += p[a];
                }
                const int n_in = inside(fc[0]) + inside(fc[1]) + inside(fc[2]) + inside(fc[3]);
                Vec dir;
                for (int a = 0; a < 3; ++a)
                    dir[a] = out[a] / (4 - n_in) - in[a] / n_in;
                add_segment(g, f, fe[crossed[0]], fe[crossed[1]], dir, next);
            } else if (crossed.size() == 4) {
                // Ambiguous face: cut off each inside corner separately.
                for (int t = 0; t < 4; ++t) {
                    if (!inside(fc[t])) continue;
                    const int ea = fe[(t + 3) % 4];
                    const int eb = fe[t];
                    Vec mid;
                    for (int a = 0; a < 3; ++a) {
                        mid[a] = (g.edge_midpoint[ea][a] + g.edge_midpoint[eb][a]) / 2;
                    }
                    add_segment(g, f, ea, eb, sub(mid, corner_position(fc[t])), next);
                }
            }
        }
        std::vector<Triangle> tris;
        std::array<bool, 12> seen{};
        for (int start = 0; start < 12; ++start) {
            if (next[start] == -1 || seen[start]) continue;
            std::vector<int> loop;
            for (int e = start; !seen[e]; e = next[e]) {
                if (next[e] == -1) throw std::logic_error("marching cubes table: open loop");
                seen[e] = true;
                loop.push_back(e);
            }
            if (loop.front() != start || next[loop.back()] != start) {
                throw std::logic_error("marching cubes table: loops cross");
            }
            if (!triangulate(g, loop, tris)) {
                throw std::logic_error("marching cubes table: loop cannot be triangulated");
            }
        }
        if (tris.size() > static_cast<std::size_t>(kMaxCaseTriangles)) {
            throw std::logic_error("marching cubes table: too many triangles in a case");
        }
        table.count[mask] = static_cast<std::uint8_t>(tris.size());
        for (std::size_t t = 0; t < tris.size(); ++t) {
            for (int v = 0; v < 3; ++v) {
                table.triangles[mask][t][v] = static_cast<std::uint8_t>(tris[t][v]);
            }
        }
    }
    return table;
}

} // namespace

const CaseTable& case_table() {
    static const CaseTable table = build();
    return table;
}

} // namespace iso::detail
