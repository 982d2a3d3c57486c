#include "isosurface/closed_surface.h"

#include "core/vector_state.h"
#include "isosurface/case_table.h"
#include "isosurface/edge_normal.h"
#include "isosurface/volume_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

// The caps come from marching cubes itself. The grid is padded by one layer of
// points all around whose side of the level is `beyond`; the surface of the
// padded grid is then closed, and its part in the cells of the padding layer
// is what closes the lobes. The padding has no values, only that side, so a
// vertex on an edge from a padding point to a grid point of the box is put on
// the grid point itself: on the box's face. In a cell of the padding layer
// every vertex then lies in the box's face, and the triangles there cover
// exactly what the cell's face on the box covers, by the same face rule as the
// cells inside: those are the caps.
//
// A grid point on an edge of the box has two edges into the padding, at a
// corner three, and the vertices put on that point would coincide, so they are
// one vertex. The triangles that then get two corners at that vertex are
// dropped: these are exactly the triangles of the cells outside two faces at
// once. Such a cell has at most two points in the box, neighbours on an edge
// of the box; its crossed edges are theirs into the padding, now at most two
// vertices, and the one between them, so each of its triangles has two
// corners at one vertex. Every other cell holds at most one edge into the
// padding from any grid point, so none of its triangles is touched. What is
// dropped is a strip along each edge of the box, folded flat onto a line: its
// two long sides become one edge, with a cap triangle on either side of the
// box's edge, and every other triangle keeps its neighbours. So the mesh stays
// closed and every edge keeps exactly two triangles.
//
// The padding is never stored: a slice of flags at a time, the padding layer's
// being the constant `beyond` side.

namespace iso {
namespace {

constexpr std::uint32_t kMaxVertices = std::numeric_limits<std::uint32_t>::max();

// How near a crossing may come to a grid point, in grid steps. Far below
// anything the sampling resolves, yet a grid index below 2^32 plus this much
// never rounds back to the index: a vertex never lands on a grid point.
constexpr double kMinCrossing = 0x1p-20;

class Closer {
  public:
    Closer(const double* volume, std::array<std::size_t, 3> dims, double level,
           std::array<double, 3> spacing, Beyond beyond, std::vector<GridPlace>* places,
           const core::BlockRanges* ranges)
        : columns_(detail::column_sides(ranges, dims, level)), block_(ranges ? ranges->block : 1),
          column_count_(ranges ? ranges->count[1] : 0), places_(places),
          v_(volume), n_{static_cast<std::ptrdiff_t>(dims[0]), static_cast<std::ptrdiff_t>(dims[1]),
                         static_cast<std::ptrdiff_t>(dims[2])},
          slice_(n_[1] * n_[2]), my_(n_[1] + 2), mz_(n_[2] + 2), level_(level), h_(spacing),
          beyond_(beyond == Beyond::above ? 1 : 0), table_(detail::case_table()) {
        for (int a = 0; a < 3; ++a) {
            inv_h_[a] = 1.0 / spacing[a];
            inv_2h_[a] = 0.5 / spacing[a];
        }
        const auto my = static_cast<std::size_t>(my_), mz = static_cast<std::size_t>(mz_);
        for (int s = 0; s < 2; ++s) {
            flags_[s].resize(my * mz);
            z_ids_[s].resize(my * (mz - 1));
            y_ids_[s].resize((my - 1) * mz);
        }
        x_ids_.resize(my * mz);
    }

    Mesh run() {
        // Padded slice I holds grid slice I - 1; slices 0 and nx + 1 are padding.
        for (std::ptrdiff_t I = 0; I < n_[0] + 2; ++I) {
            classify_slice(I);
            slice_edges(I);
            if (I == 0) continue;
            x_edges(I - 1);
            cells(I - 1);
        }
        return std::move(mesh_);
    }

  private:
    bool in_box(std::ptrdiff_t P, int axis) const { return P >= 1 && P <= n_[axis]; }

    std::uint8_t* flags(std::ptrdiff_t I) { return flags_[I & 1].data(); }

    void classify_slice(std::ptrdiff_t I) {
        std::uint8_t* f = flags(I);
        std::fill_n(f, my_ * mz_, beyond_);
        if (!in_box(I, 0)) return;
        const double level = level_;
        for (std::ptrdiff_t j = 0; j < n_[1]; ++j) {
            const double* v = v_ + ((I - 1) * n_[1] + j) * n_[2];
            std::uint8_t* row = f + (j + 1) * mz_ + 1;
            // A row in a column of blocks all on one side: known without reading.
            if (!columns_.empty()) {
                const std::uint8_t side =
                    columns_[static_cast<std::size_t>(I - 1) / block_ * column_count_ +
                             static_cast<std::size_t>(j) / block_];
                if (side < 2) {
                    std::fill_n(row, n_[2], side);
                    continue;
                }
            }
            for (std::ptrdiff_t k = 0; k < n_[2]; ++k)
                row[k] = v[k] >= level ? 1 : 0;
        }
    }

    // Vertices on the crossed z and y edges of padded slice I.
    void slice_edges(std::ptrdiff_t I) {
        const std::uint8_t* f = flags(I);
        std::uint32_t* z_ids = z_ids_[I & 1].data();
        std::uint32_t* y_ids = y_ids_[I & 1].data();
        for (std::ptrdiff_t J = 0; J < my_; ++J) {
            const std::uint8_t* row = f + J * mz_;
            for (std::ptrdiff_t K = 0; K + 1 < mz_; ++K)
                if (row[K] != row[K + 1]) z_ids[J * (mz_ - 1) + K] = vertex({I, J, K}, 2);
            if (J + 1 == my_) continue;
            const std::uint8_t* next = row + mz_;
            for (std::ptrdiff_t K = 0; K < mz_; ++K)
                if (row[K] != next[K]) y_ids[J * mz_ + K] = vertex({I, J, K}, 1);
        }
    }

    // Vertices on the crossed x edges between padded slices I and I + 1.
    void x_edges(std::ptrdiff_t I) {
        const std::uint8_t* a = flags(I);
        const std::uint8_t* b = flags(I + 1);
        for (std::ptrdiff_t m = 0; m < my_ * mz_; ++m)
            if (a[m] != b[m])
                x_ids_[static_cast<std::size_t>(m)] = vertex({I, m / mz_, m % mz_}, 0);
    }

    // Triangles of the padded cells between slices I and I + 1.
    void cells(std::ptrdiff_t I) {
        const std::uint8_t* fa = flags(I);
        const std::uint8_t* fb = flags(I + 1);
        for (std::ptrdiff_t J = 0; J + 1 < my_; ++J) {
            const std::uint8_t* f0 = fa + J * mz_;
            const std::uint8_t* f1 = fa + (J + 1) * mz_;
            const std::uint8_t* f2 = fb + J * mz_;
            const std::uint8_t* f3 = fb + (J + 1) * mz_;
            // Where the vertex index of each cell edge lives, as a function of
            // K; cell edges and corners are numbered as in the case table.
            const std::uint32_t* edge[12];
            for (int a = 0; a < 2; ++a) {
                const std::size_t slice = static_cast<std::size_t>((I + a) & 1);
                for (int b = 0; b < 2; ++b) {
                    edge[2 * a + b] = z_ids_[slice].data() + (J + b) * (mz_ - 1);
                    edge[4 + 2 * a + b] = y_ids_[slice].data() + J * mz_ + b;
                    edge[8 + 2 * a + b] = x_ids_.data() + (J + a) * mz_ + b;
                }
            }
            // Corner bit 4 di + 2 dj + dk: the four corners at one K fill the
            // even bits, those at the next K the odd ones.
            auto face = [&](std::ptrdiff_t K) {
                return static_cast<unsigned>(f0[K] | (f1[K] << 2) | (f2[K] << 4) | (f3[K] << 6));
            };
            unsigned near = face(0);
            for (std::ptrdiff_t K = 0; K + 1 < mz_; ++K) {
                const unsigned far = face(K + 1);
                const unsigned c = near | (far << 1);
                near = far;
                const unsigned count = table_.count[c];
                for (unsigned t = 0; t < count; ++t) {
                    const auto& tri = table_.triangles[c][t];
                    const std::array<std::uint32_t, 3> ids = {edge[tri[0]][K], edge[tri[1]][K],
                                                              edge[tri[2]][K]};
                    // Folded onto an edge of the box (see the top of the file).
                    if (ids[0] == ids[1] || ids[1] == ids[2] || ids[2] == ids[0]) continue;
                    mesh_.triangles.push_back(ids);
                }
            }
        }
    }

    // The vertex of the crossed edge from padded point P to P + 1 along axis.
    std::uint32_t vertex(std::array<std::ptrdiff_t, 3> P, int axis) {
        std::array<std::ptrdiff_t, 3> Q = P;
        ++Q[axis];
        const bool p_in = in_box(P[0], 0) && in_box(P[1], 1) && in_box(P[2], 2);
        const bool q_in = in_box(Q[0], 0) && in_box(Q[1], 1) && in_box(Q[2], 2);
        // The padding is all on one side, so one end at least is in the box.
        if (p_in && q_in) return crossing({P[0] - 1, P[1] - 1, P[2] - 1}, axis);
        const auto& R = p_in ? P : Q;
        return cap_point({R[0] - 1, R[1] - 1, R[2] - 1});
    }

    std::uint32_t new_vertex(const std::array<double, 3>& pos, const std::array<float, 3>& normal,
                             const GridPlace& place) {
        if (mesh_.vertices.size() >= kMaxVertices) {
            throw std::length_error("closed_surface: more vertices than 32-bit indices allow");
        }
        mesh_.vertices.push_back(pos);
        mesh_.normals.push_back(normal);
        if (places_) places_->push_back(place);
        return static_cast<std::uint32_t>(mesh_.vertices.size() - 1);
    }

    // The vertex at grid point r of the box's border, on the caps.
    std::uint32_t cap_point(const std::array<std::ptrdiff_t, 3>& r) {
        std::array<float, 3> n = {0.0f, 0.0f, 0.0f};
        int faces = 0;
        for (int a = 0; a < 3; ++a) {
            if (r[a] == 0) n[a] = -1.0f, ++faces;
            if (r[a] == n_[a] - 1) n[a] = 1.0f, ++faces;
        }
        // Towards lower values: out of the box when the space around is below.
        const float scale = (beyond_ ? -1.0f : 1.0f) / std::sqrt(static_cast<float>(faces));
        for (float& c : n)
            c *= scale;
        const std::array<double, 3> pos = {double(r[0]) * h_[0], double(r[1]) * h_[1],
                                           double(r[2]) * h_[2]};
        const std::size_t key = static_cast<std::size_t>((r[0] * n_[1] + r[1]) * n_[2] + r[2]);
        // A point on one face only has one edge into the padding; a point on an
        // edge or a corner of the box has more, all with this one vertex.
        if (faces == 1) return new_vertex(pos, n, {key, key, 0.0});
        const auto [it, added] = shared_.try_emplace(key, 0);
        if (added) it->second = new_vertex(pos, n, {key, key, 0.0});
        return it->second;
    }

    // Gradient at grid point (i, j, k) with flat index p, as marching_cubes
    // takes it, so that the normals are the ones of the open surface.
    std::array<double, 3> gradient(std::ptrdiff_t p,
                                   const std::array<std::ptrdiff_t, 3>& index) const {
        const double* q = v_ + p;
        const std::ptrdiff_t stride[3] = {slice_, n_[2], 1};
        std::array<double, 3> g;
        for (int a = 0; a < 3; ++a) {
            if (index[a] == 0) {
                g[a] = (q[stride[a]] - q[0]) * inv_h_[a];
            } else if (index[a] == n_[a] - 1) {
                g[a] = (q[0] - q[-stride[a]]) * inv_h_[a];
            } else {
                g[a] = (q[stride[a]] - q[-stride[a]]) * inv_2h_[a];
            }
        }
        return g;
    }

    // The vertex on the edge from grid point (i, j, k) to the next along axis,
    // both in the box, placed and given its normal as marching_cubes does.
    std::uint32_t crossing(const std::array<std::ptrdiff_t, 3>& r, int axis) {
        const std::ptrdiff_t stride = axis == 0 ? slice_ : axis == 1 ? n_[2] : 1;
        const std::ptrdiff_t p = (r[0] * n_[1] + r[1]) * n_[2] + r[2];
        const double a = v_[p];
        const double b = v_[p + stride];
        const double t = std::clamp((level_ - a) / (b - a), kMinCrossing, 1 - kMinCrossing);

        std::array<double, 3> pos = {double(r[0]), double(r[1]), double(r[2])};
        pos[axis] += t;
        for (int d = 0; d < 3; ++d)
            pos[d] *= h_[d];

        std::array<std::ptrdiff_t, 3> rb = r;
        ++rb[axis];
        const auto ga = gradient(p, r);
        const auto gb = gradient(p + stride, rb);
        const std::array<float, 3> n = detail::edge_normal(ga, gb, t, axis, a >= level_);
        return new_vertex(pos, n,
                          {static_cast<std::size_t>(p), static_cast<std::size_t>(p + stride), t});
    }

    std::vector<std::uint8_t> columns_; // detail::column_sides, or empty
    std::size_t block_, column_count_;
    std::vector<GridPlace>* places_;
    const double* v_;
    std::array<std::ptrdiff_t, 3> n_;
    std::ptrdiff_t slice_;
    std::ptrdiff_t my_, mz_; // padded points along y and z
    double level_;
    std::array<double, 3> h_;
    std::array<double, 3> inv_h_{}, inv_2h_{};
    std::uint8_t beyond_; // the inside flag of the padding
    const detail::CaseTable& table_;

    // By padded slice parity: inside flags, vertex indices on z and y edges.
    // Indices are written only for crossed edges and read only for them.
    std::vector<std::uint8_t> flags_[2];
    std::vector<std::uint32_t> z_ids_[2], y_ids_[2];
    std::vector<std::uint32_t> x_ids_; // the x edges of the layer being built
    // The cap vertex of each grid point on an edge of the box, by flat index.
    std::unordered_map<std::size_t, std::uint32_t> shared_;

    Mesh mesh_;
};

} // namespace

Mesh closed_surface(const double* volume, std::array<std::size_t, 3> dims, double level,
                    std::array<double, 3> spacing, Beyond beyond, std::vector<GridPlace>* places,
                    const core::BlockRanges* ranges) {
    // The padded slices have (ny + 2) * (nz + 2) points.
    detail::check_volume("closed_surface", volume, dims, level, spacing,
                         std::numeric_limits<std::ptrdiff_t>::max() / 4);
    core::clear_upper_vector_state();
    if (places) places->clear();
    return Closer(volume, dims, level, spacing, beyond, places, ranges).run();
}

} // namespace iso
