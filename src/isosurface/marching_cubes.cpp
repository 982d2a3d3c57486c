#include "isosurface/marching_cubes.h"

#include "core/vector_state.h"
#include "isosurface/case_table.h"
#include "isosurface/edge_normal.h"
#include "isosurface/volume_checks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

// The grid is swept slice by slice (x index i) and, within a slice, row by row
// (y index j); a row runs along z (index k), which is contiguous in memory.
//
// Reading every value once is unavoidable, but it is the only thing done for
// every grid point. Each row is first classified: if all its values are on one
// side of the level it is "uniform" and nothing of it is stored. Otherwise its
// inside/outside flags are kept, with the first and last crossed z edge. The
// surface can only lie where some row has crossings or where neighbouring rows
// disagree, so each later step (vertices on z, y and x edges, then the cells of
// a row of cubes) only walks the trimmed stretch of k that the first and last
// crossings of the rows involved allow, and skips pairs of agreeing uniform rows
// altogether. Each crossed edge gets its vertex once; cells only look the
// indices up.
//
// What is kept between steps is per slice (flags of the three slices in
// flight, vertex indices of two) or per row, so memory does not grow with the
// volume. Cached indices are written only for crossed edges and read only for
// crossed edges, so the caches never need clearing.

namespace iso {
namespace {

constexpr std::uint32_t kMaxVertices = std::numeric_limits<std::uint32_t>::max();

// Eight flags at once. They are only compared with each other or with
// constants made of equal bytes, so byte order does not matter.
std::uint64_t load8(const std::uint8_t* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}
constexpr std::uint64_t kAllInside = 0x0101010101010101;

struct RowInfo {
    // First and last crossed z edge of the row; first = nz - 1 and last = -1 when
    // the row is uniform.
    std::ptrdiff_t first;
    std::ptrdiff_t last;
    std::uint8_t head;         // flag of the first point
    std::uint8_t tail;         // flag of the last point
    const std::uint8_t* flags; // nz inside flags (a shared constant row when uniform)
};

class Extractor {
  public:
    Extractor(const double* volume, std::array<std::size_t, 3> dims, double level,
              std::array<double, 3> spacing, std::vector<GridPlace>* places,
              const core::BlockRanges* ranges)
        : columns_(detail::column_sides(ranges, dims, level)), block_(ranges ? ranges->block : 1),
          column_count_(ranges ? ranges->count[1] : 0), places_(places), v_(volume),
          nx_(static_cast<std::ptrdiff_t>(dims[0])), ny_(static_cast<std::ptrdiff_t>(dims[1])),
          nz_(static_cast<std::ptrdiff_t>(dims[2])), slice_(ny_ * nz_), level_(level), h_(spacing),
          table_(detail::case_table()) {
        for (int a = 0; a < 3; ++a) {
            inv_h_[a] = 1.0 / spacing[a];
            inv_2h_[a] = 0.5 / spacing[a];
        }
        const auto nz = static_cast<std::size_t>(nz_);
        const auto ny = static_cast<std::size_t>(ny_);
        zeros_.assign(nz, 0);
        ones_.assign(nz, 1);
        for (int s = 0; s < 3; ++s) {
            flags_[s] = std::make_unique_for_overwrite<std::uint8_t[]>(ny * nz);
            rows_[s].resize(ny);
        }
        for (int s = 0; s < 2; ++s) {
            z_ids_[s] = std::make_unique_for_overwrite<std::uint32_t[]>(ny * (nz - 1));
            y_ids_[s] = std::make_unique_for_overwrite<std::uint32_t[]>((ny - 1) * nz);
            x_ids_[s] = std::make_unique_for_overwrite<std::uint32_t[]>(nz);
        }
    }

    Mesh run() {
        // The output arrays are the only memory that grows, and growing them by
        // doubling costs more than it seems: every step copies what is there and
        // touches fresh pages, more than the final arrays themselves. So they
        // start at what a surface crossing the whole box along each axis would
        // need and grow fourfold. Capacity that is never written is only
        // address space: large blocks are mapped page by page as they are used.
        const auto faces = static_cast<std::size_t>(ny_ * nz_ + nx_ * nz_ + nx_ * ny_);
        mesh_.vertices.reserve(faces);
        mesh_.normals.reserve(faces);
        mesh_.triangles.reserve(2 * faces);
        if (places_) places_->reserve(faces);
        pending_.reserve(static_cast<std::size_t>(3 * nz_)); // the most one row's edges add

        // Classification runs one slice ahead of building: a vertex's normal
        // needs the values around it, and by the time slice i - 1 is built the
        // neighbouring rows of slices i - 2 .. i have just been read and are
        // still in cache. Reading them cold, one vertex at a time, costs more
        // than the whole sweep.
        for (std::ptrdiff_t i = 0; i <= nx_; ++i) {
            for (std::ptrdiff_t j = 0; j < ny_; ++j) {
                if (i < nx_) classify_row(i, j);
                if (i == 0) continue;
                z_edges(i - 1, j);
                if (j > 0) y_edges(i - 1, j - 1);
                if (i > 1) {
                    x_edges(i - 2, j);
                    if (j > 0) cells(i - 2, j - 1);
                }
                finish_vertices();
            }
        }
        return std::move(mesh_);
    }

  private:
    RowInfo& row(std::ptrdiff_t i, std::ptrdiff_t j) {
        return rows_[static_cast<std::size_t>(i % 3)][static_cast<std::size_t>(j)];
    }

    // Summarises row (i, j); keeps its flags only if it is not uniform.
    void classify_row(std::ptrdiff_t i, std::ptrdiff_t j) {
        // A row in a column of blocks all on one side: known without reading.
        if (!columns_.empty()) {
            const auto b = static_cast<std::ptrdiff_t>(block_);
            const std::uint8_t side = columns_[static_cast<std::size_t>(i / b) * column_count_ +
                                               static_cast<std::size_t>(j / b)];
            if (side < 2) {
                row(i, j) = {nz_ - 1, -1, side, side, side ? ones_.data() : zeros_.data()};
                return;
            }
        }
        const double* v = v_ + (i * ny_ + j) * nz_;
        const double level = level_;
        // This loop is the one pass over the whole volume. Four counters, so
        // that the comparisons need not wait for each other.
        std::ptrdiff_t n0 = 0, n1 = 0, n2 = 0, n3 = 0;
        std::ptrdiff_t k = 0;
        for (; k + 4 <= nz_; k += 4) {
            n0 += v[k] >= level ? 1 : 0;
            n1 += v[k + 1] >= level ? 1 : 0;
            n2 += v[k + 2] >= level ? 1 : 0;
            n3 += v[k + 3] >= level ? 1 : 0;
        }
        for (; k < nz_; ++k)
            n0 += v[k] >= level ? 1 : 0;
        const std::ptrdiff_t n_inside = n0 + n1 + n2 + n3;

        RowInfo& info = row(i, j);
        if (n_inside == 0 || n_inside == nz_) {
            const std::uint8_t f = n_inside ? 1 : 0;
            info = {nz_ - 1, -1, f, f, f ? ones_.data() : zeros_.data()};
            return;
        }
        std::uint8_t* flags = flags_[static_cast<std::size_t>(i % 3)].get() + j * nz_;
        for (k = 0; k < nz_; ++k)
            flags[k] = v[k] >= level ? 1 : 0;
        std::ptrdiff_t first = 0;
        while (flags[first + 1] == flags[0])
            ++first;
        std::ptrdiff_t last = nz_ - 2;
        while (flags[last] == flags[nz_ - 1])
            --last;
        info = {first, last, flags[0], flags[nz_ - 1], flags};
    }

    // Vertices on the crossed z edges of row (i, j).
    void z_edges(std::ptrdiff_t i, std::ptrdiff_t j) {
        const RowInfo& r = row(i, j);
        std::uint32_t* ids = z_ids_[i & 1].get() + j * (nz_ - 1);
        const std::ptrdiff_t base = (i * ny_ + j) * nz_;
        const std::uint8_t* f = r.flags;
        for (std::ptrdiff_t k = r.first; k <= r.last;) {
            if (k + 9 <= nz_ && load8(f + k) == load8(f + k + 1)) {
                k += 8; // no change along eight edges
                continue;
            }
            if (f[k] != f[k + 1]) ids[k] = add_vertex(base + k, 1, 2, i, j, k);
            ++k;
        }
    }

    // The stretch of points where rows a and b may disagree: up to the first
    // crossing of either row both hold their head flag, after the last one their
    // tail flag.
    std::pair<std::ptrdiff_t, std::ptrdiff_t> point_range(const RowInfo& a,
                                                          const RowInfo& b) const {
        const std::ptrdiff_t lo = a.head != b.head ? 0 : std::min(a.first, b.first) + 1;
        const std::ptrdiff_t hi = a.tail != b.tail ? nz_ - 1 : std::max(a.last, b.last);
        return {lo, hi};
    }

    // Vertices on the y edges between rows j and j + 1 of slice i.
    void y_edges(std::ptrdiff_t i, std::ptrdiff_t j) {
        const RowInfo& a = row(i, j);
        const RowInfo& b = row(i, j + 1);
        auto [lo, hi] = point_range(a, b);
        std::uint32_t* ids = y_ids_[i & 1].get() + j * nz_;
        const std::ptrdiff_t base = (i * ny_ + j) * nz_;
        for (std::ptrdiff_t k = lo; k <= hi;) {
            if (k + 8 <= nz_ && load8(a.flags + k) == load8(b.flags + k)) {
                k += 8; // the rows agree on eight points
                continue;
            }
            if (a.flags[k] != b.flags[k]) ids[k] = add_vertex(base + k, nz_, 1, i, j, k);
            ++k;
        }
    }

    // Vertices on the x edges between slices i and i + 1 along row j.
    void x_edges(std::ptrdiff_t i, std::ptrdiff_t j) {
        const RowInfo& a = row(i, j);
        const RowInfo& b = row(i + 1, j);
        auto [lo, hi] = point_range(a, b);
        std::uint32_t* ids = x_ids_[j & 1].get();
        const std::ptrdiff_t base = (i * ny_ + j) * nz_;
        for (std::ptrdiff_t k = lo; k <= hi;) {
            if (k + 8 <= nz_ && load8(a.flags + k) == load8(b.flags + k)) {
                k += 8; // the rows agree on eight points
                continue;
            }
            if (a.flags[k] != b.flags[k]) ids[k] = add_vertex(base + k, slice_, 0, i, j, k);
            ++k;
        }
    }

    // Triangles of the row of cubes between slices i, i + 1 and rows j, j + 1.
    void cells(std::ptrdiff_t i, std::ptrdiff_t j) {
        // Rows at corners (di, dj).
        const RowInfo* r[4] = {&row(i, j), &row(i, j + 1), &row(i + 1, j), &row(i + 1, j + 1)};
        std::ptrdiff_t lo = nz_ - 1, hi = -1;
        bool heads_agree = true, tails_agree = true;
        for (const RowInfo* q : r) {
            lo = std::min(lo, q->first);
            hi = std::max(hi, q->last);
            heads_agree = heads_agree && q->head == r[0]->head;
            tails_agree = tails_agree && q->tail == r[0]->tail;
        }
        if (!heads_agree) lo = 0;
        if (!tails_agree) hi = nz_ - 2;
        if (lo > hi) return;

        // Where the vertex index of each cell edge lives, as a function of k.
        const std::uint32_t* edge[12];
        for (int a = 0; a < 2; ++a) {
            const std::size_t slice = static_cast<std::size_t>((i + a) & 1);
            for (int b = 0; b < 2; ++b) {
                edge[2 * a + b] = z_ids_[slice].get() + (j + b) * (nz_ - 1);
                edge[4 + 2 * a + b] = y_ids_[slice].get() + j * nz_ + b;
                edge[8 + 2 * a + b] = x_ids_[(j + a) & 1].get() + b;
            }
        }
        const std::uint8_t* f0 = r[0]->flags;
        const std::uint8_t* f1 = r[1]->flags;
        const std::uint8_t* f2 = r[2]->flags;
        const std::uint8_t* f3 = r[3]->flags;
        // Corner bit 4 di + 2 dj + dk: a face of four corners at one k fills the
        // even bits, the next k the odd ones.
        auto face = [&](std::ptrdiff_t k) {
            return static_cast<unsigned>(f0[k] | (f1[k] << 2) | (f2[k] << 4) | (f3[k] << 6));
        };
        // Cells go in blocks of seven, whose eight points are tested at once:
        // between the first and the last crossing there are often long empty
        // stretches (a row through both lobes of an orbital, say).
        for (std::ptrdiff_t k = lo; k <= hi;) {
            const std::ptrdiff_t end = std::min(k + 7, hi + 1);
            if (k + 8 <= nz_) {
                const std::uint64_t w0 = load8(f0 + k), w1 = load8(f1 + k);
                const std::uint64_t w2 = load8(f2 + k), w3 = load8(f3 + k);
                if ((w0 | w1 | w2 | w3) == 0 || (w0 & w1 & w2 & w3) == kAllInside) {
                    k = end;
                    continue;
                }
            }
            unsigned near = face(k);
            for (; k < end; ++k) {
                const unsigned far = face(k + 1);
                const unsigned c = near | (far << 1);
                near = far;
                const unsigned n = table_.count[c];
                for (unsigned t = 0; t < n; ++t) {
                    const auto& tri = table_.triangles[c][t];
                    if (mesh_.triangles.size() == mesh_.triangles.capacity()) {
                        grow(mesh_.triangles);
                    }
                    mesh_.triangles.push_back({edge[tri[0]][k], edge[tri[1]][k], edge[tri[2]][k]});
                }
            }
        }
    }

    template <typename V> static void grow(V& v) {
        v.reserve(std::max<std::size_t>(4 * v.capacity(), 1024));
    }

    // Gradient at grid point (i, j, k) with flat index p.
    std::array<double, 3> gradient(std::ptrdiff_t p, std::ptrdiff_t i, std::ptrdiff_t j,
                                   std::ptrdiff_t k) const {
        const double* q = v_ + p;
        if (i > 0 && i + 1 < nx_ && j > 0 && j + 1 < ny_ && k > 0 && k + 1 < nz_) {
            return {(q[slice_] - q[-slice_]) * inv_2h_[0], (q[nz_] - q[-nz_]) * inv_2h_[1],
                    (q[1] - q[-1]) * inv_2h_[2]};
        }
        const std::ptrdiff_t index[3] = {i, j, k};
        const std::ptrdiff_t size[3] = {nx_, ny_, nz_};
        const std::ptrdiff_t stride[3] = {slice_, nz_, 1};
        std::array<double, 3> g;
        for (int a = 0; a < 3; ++a) {
            if (index[a] == 0) {
                g[a] = (q[stride[a]] - q[0]) * inv_h_[a];
            } else if (index[a] == size[a] - 1) {
                g[a] = (q[0] - q[-stride[a]]) * inv_h_[a];
            } else {
                g[a] = (q[stride[a]] - q[-stride[a]]) * inv_2h_[a];
            }
        }
        return g;
    }

    // Vertex on the edge from grid point p = (i, j, k) to p + stride along axis:
    // its index now, its place and normal when the row's edges are done
    // (finish_vertices).
    std::uint32_t add_vertex(std::ptrdiff_t p, std::ptrdiff_t stride, int axis, std::ptrdiff_t i,
                             std::ptrdiff_t j, std::ptrdiff_t k) {
        if (vertex_count_ >= kMaxVertices) {
            throw std::length_error("marching_cubes: more vertices than 32-bit indices allow");
        }
        pending_.push_back({p, stride, axis, i, j, k});
        return static_cast<std::uint32_t>(vertex_count_++);
    }

    // The places and normals of the vertices added since the last call, in
    // the order they were added. Worked out here, in a loop of their own
    // rather than between the tests of the edges: each takes two divisions
    // and a square root, one after the other, and only a loop without other
    // branches lets those of several vertices overlap.
    void finish_vertices() {
        const std::size_t n = pending_.size();
        if (n == 0) return;
        while (mesh_.vertices.size() + n > mesh_.vertices.capacity()) {
            grow(mesh_.vertices);
            grow(mesh_.normals);
        }
        for (const Pending& e : pending_) {
            const double a = v_[e.p];
            const double b = v_[e.p + e.stride];
            // The ends are on opposite sides of the level, so b != a and 0 <= t <= 1.
            const double t = (level_ - a) / (b - a);

            std::array<double, 3> pos = {double(e.i), double(e.j), double(e.k)};
            pos[e.axis] += t;
            for (int d = 0; d < 3; ++d)
                pos[d] *= h_[d];
            mesh_.vertices.push_back(pos);
            if (places_)
                places_->push_back(
                    {static_cast<std::size_t>(e.p), static_cast<std::size_t>(e.p + e.stride), t});

            std::ptrdiff_t ib = e.i, jb = e.j, kb = e.k;
            (e.axis == 0 ? ib : e.axis == 1 ? jb : kb) += 1;
            const auto ga = gradient(e.p, e.i, e.j, e.k);
            const auto gb = gradient(e.p + e.stride, ib, jb, kb);
            mesh_.normals.push_back(detail::edge_normal(ga, gb, t, e.axis, a >= level_));
        }
        pending_.clear();
    }

    struct Pending {
        std::ptrdiff_t p, stride;
        int axis;
        std::ptrdiff_t i, j, k;
    };
    std::vector<Pending> pending_; // added, not yet finished
    std::size_t vertex_count_ = 0;

    std::vector<std::uint8_t> columns_; // detail::column_sides, or empty
    std::size_t block_, column_count_;
    std::vector<GridPlace>* places_;
    const double* v_;
    std::ptrdiff_t nx_, ny_, nz_, slice_;
    double level_;
    std::array<double, 3> h_;
    std::array<double, 3> inv_h_{}, inv_2h_{};
    const detail::CaseTable& table_;

    std::vector<std::uint8_t> zeros_, ones_;
    // For the three slices in flight (by i % 3): inside flags of the
    // non-uniform rows and the row summaries. By slice parity: vertex indices on
    // z and y edges; by row parity: indices on the x edges of the layer being
    // built.
    // Left uninitialised on purpose: only the parts near the surface are ever
    // written or read, and clearing them would cost a pass over every slice.
    std::unique_ptr<std::uint8_t[]> flags_[3];
    std::vector<RowInfo> rows_[3];
    std::unique_ptr<std::uint32_t[]> z_ids_[2], y_ids_[2], x_ids_[2];

    Mesh mesh_;
};

} // namespace

Mesh marching_cubes(const double* volume, std::array<std::size_t, 3> dims, double level,
                    std::array<double, 3> spacing, std::vector<GridPlace>* places,
                    const core::BlockRanges* ranges) {
    detail::check_volume("marching_cubes", volume, dims, level, spacing,
                         std::numeric_limits<std::ptrdiff_t>::max());
    core::clear_upper_vector_state();
    if (places) places->clear();
    return Extractor(volume, dims, level, spacing, places, ranges).run();
}

namespace detail {

std::vector<std::uint8_t> column_sides(const core::BlockRanges* ranges,
                                       std::array<std::size_t, 3> dims, double level) {
    if (!ranges || ranges->empty() || ranges->block == 0) return {};
    for (int a = 0; a < 3; ++a)
        if (ranges->count[a] != (dims[a] + ranges->block - 1) / ranges->block) return {};
    const auto& c = ranges->count;
    std::vector<std::uint8_t> sides(c[0] * c[1]);
    for (std::size_t bi = 0; bi < c[0]; ++bi)
        for (std::size_t bj = 0; bj < c[1]; ++bj) {
            bool below = true, above = true;
            for (std::size_t bk = 0; bk < c[2]; ++bk) {
                const std::size_t b = ranges->index(bi, bj, bk);
                below = below && ranges->hi[b] < level;
                above = above && ranges->lo[b] >= level;
            }
            sides[bi * c[1] + bj] = below ? 0 : above ? 1 : 2;
        }
    return sides;
}

} // namespace detail

} // namespace iso
