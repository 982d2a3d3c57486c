#include "orbitals/enclosed.h"

#include "core/big_vector.h"
#include "core/parallel.h"
#include "orbitals/general_orbital.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orbitals {

namespace {
// Bins of |value| taken straight from the bits of the double: the exponent
// and the top 12 bits of the mantissa, so a bin is 2^-12 of its values wide
// and no logarithm is taken in the pass. The 64 binary orders below the
// largest grid value are kept apart (what lies below holds less than 2^-128
// of the probability and goes into the lowest bin), and 4 above it, for
// sub-cells that find psi larger between the grid points than on them.
constexpr int mantissa_bits = 12;
constexpr int orders_below = 64;
constexpr int orders_above = 4;
constexpr std::size_t bin_count = static_cast<std::size_t>(orders_below + orders_above)
                                  << mantissa_bits;

std::uint64_t key_of(double a) {
    return std::bit_cast<std::uint64_t>(a) >> (52 - mantissa_bits);
}
double value_of_key(std::uint64_t key) {
    return std::bit_cast<double>(key << (52 - mantissa_bits));
}

// The most probability one point of the weighing stands for. Where the
// region's surface cuts a cell, the cell's points on either side are
// counted on their side, so the error there is some part of this per point
// and mostly cancels between the points; 2e-5 keeps the level within a
// few tenths of a percent of the probability, and the points weighed with
// psi at a few hundred thousand at most, on any grid.
constexpr double point_share = 2e-5;
// A heavy grid cell is cut into at most this many boxes a side, each
// weighed at eight points; boxes still heavier (near the cusp of an s
// orbital at the nucleus) are halved again where they are, at most this
// many times (2^8 = 256 finer), so the points gather where the
// probability is.
constexpr int most_cuts = 4;
constexpr int most_depth = 8;
// Grids from this many points (resolution 32 on) are weighed in two pieces
// of slices: a point takes some 10 ns, so a piece some 150 us and more,
// far above the tens of microseconds a thread costs to start.
constexpr std::size_t two_pieces_from = 65 * 65 * 65;

// Probability by |value|, in the bins above, from the largest value down.
class Histogram {
  public:
    explicit Histogram(double top) : weight_(bin_count, 0.0) {
        high_key_ = key_of(top) + (static_cast<std::uint64_t>(orders_above) << mantissa_bits);
        low_key_ = high_key_ >= bin_count - 1 ? high_key_ - (bin_count - 1) : 0;
    }
    void add(double size, double probability) {
        const std::uint64_t k = key_of(size);
        const std::size_t b = k >= high_key_ ? bin_count - 1
                              : k > low_key_ ? static_cast<std::size_t>(k - low_key_)
                                             : 0;
        weight_[b] += probability;
        total_ += probability;
    }
    double total() const { return total_; }
    // Adds the probability of `other`, which has the same bins.
    void merge(const Histogram& other) {
        for (std::size_t b = 0; b < bin_count; ++b)
            weight_[b] += other.weight_[b];
        total_ += other.total_;
    }
    // The size whose bins from the top hold `wanted`: within its bin,
    // linearly between the bin's edges by the probability still missing.
    // Zero when the bins hold less.
    double size_holding(double wanted) const {
        double sum = 0.0;
        for (std::size_t b = bin_count; b-- > 0;) {
            if (weight_[b] > 0 && sum + weight_[b] >= wanted) {
                const double lo = value_of_key(low_key_ + b), hi = value_of_key(low_key_ + b + 1);
                const double part = (wanted - sum) / weight_[b]; // 0 .. 1 of this bin, from its top
                return hi - part * (hi - lo);
            }
            sum += weight_[b];
        }
        return 0.0;
    }

  private:
    core::big_vector<double> weight_; // 2 MB: in 2 MB pages
    std::uint64_t high_key_ = 0, low_key_ = 0;
    double total_ = 0.0;
};

// Weighs boxes by psi at their eight Gauss points (the two-point
// Gauss-Legendre rule on each axis, exact for cubics, so that a smooth psi²
// is weighed right to the fourth power of the box's side), cutting the
// heavy ones.
struct Weigher {
    const std::function<double(double, double, double)>& psi;
    double unit; // psi per table unit, > 0
    Histogram& bins;

    // The box of sides (wx, wy, wz) around (x, y, z): its eight points, or
    // when they hold more than eight points' share, its eight halves.
    void box(double x, double y, double z, double wx, double wy, double wz, int depth) {
        constexpr double g = 0.28867513459481287; // 1 / (2 sqrt 3)
        double p[8];
        double sum = 0.0;
        for (int q = 0; q < 8; ++q) {
            p[q] = psi(x + ((q & 4) ? g : -g) * wx, y + ((q & 2) ? g : -g) * wy,
                       z + ((q & 1) ? g : -g) * wz);
            sum += p[q] * p[q];
        }
        const double eighth = wx * wy * wz / 8;
        if (sum * eighth > 8 * point_share && depth < most_depth) {
            cut(x, y, z, wx, wy, wz, 2, depth + 1);
            return;
        }
        for (const double v : p)
            bins.add(std::abs(v) / unit, v * v * eighth);
    }

    // The box cut into s³ boxes.
    void cut(double x, double y, double z, double wx, double wy, double wz, int s, int depth) {
        const double sx = wx / s, sy = wy / s, sz = wz / s;
        const double mid = (s - 1) / 2.0;
        for (int a = 0; a < s; ++a)
            for (int b = 0; b < s; ++b)
                for (int c = 0; c < s; ++c)
                    box(x + (a - mid) * sx, y + (b - mid) * sy, z + (c - mid) * sz, sx, sy, sz,
                        depth);
    }
};
} // namespace

std::optional<EnclosedLevel>
enclosing_level(const SampleTable& table, double share,
                const std::function<double(double, double, double)>& psi) {
    if (table.empty() || !(share > 0 && share < 1)) return std::nullopt;
    const auto values = table.values();
    // The largest size and a point that has it: from the sampler's extremes
    // when it knows them, so that the search stops there.
    double top = 0.0;
    if (const auto ex = table.extremes()) top = std::max(std::abs(ex->first), std::abs(ex->second));
    std::size_t largest_at = 0;
    for (std::size_t m = 0; m < values.size(); ++m)
        if (std::abs(values[m]) >= top && std::abs(values[m]) > 0) {
            largest_at = m;
            if (table.extremes()) break;
            top = std::abs(values[m]);
        }
    top = std::abs(values[largest_at]);
    if (!(top > 0) || !std::isfinite(top)) return std::nullopt;
    // psi in atomic units per table unit, from the largest value's point.
    const Row peak = table.row(largest_at);
    const double unit = std::abs(psi(peak.x, peak.y, peak.z) / values[largest_at]);
    if (!(unit > 0) || !std::isfinite(unit)) return std::nullopt;

    const double h = table.div(), per_square = unit * unit * h * h * h;
    const std::size_t n = table.n(), last = n - 1, slice = n * n;
    // Heavy cells: those that could hold more than a point's share. They
    // and their neighbours are cut, since a light cell beside a heavy one
    // (the cusp of an s orbital next door, on a coarse grid) can hold much
    // more than its own point tells. A heavy cell holds more than
    // point_share of a probability of about 1, so there are few of them,
    // close together: the cells to cut are marked in the box around them.
    const double heavy = std::sqrt(point_share / per_square);
    std::vector<std::size_t> heavy_cells;
    std::size_t lo[3] = {last, last, last}, hi[3] = {0, 0, 0};
    for (std::size_t m = 0; m < values.size(); ++m) {
        if (!(std::abs(values[m]) > heavy)) continue;
        heavy_cells.push_back(m);
        const std::size_t at[3] = {m / slice, (m / n) % n, m % n};
        for (int d = 0; d < 3; ++d) {
            lo[d] = std::min(lo[d], at[d] > 0 ? at[d] - 1 : 0);
            hi[d] = std::max(hi[d], std::min(at[d] + 1, last));
        }
    }
    const std::size_t span[3] = {hi[0] + 1 - lo[0], hi[1] + 1 - lo[1], hi[2] + 1 - lo[2]};
    std::vector<std::uint8_t> cut_mark(heavy_cells.empty() ? 0 : span[0] * span[1] * span[2], 0);
    auto mark_at = [&](std::size_t i, std::size_t j, std::size_t k) -> std::uint8_t* {
        if (i < lo[0] || i > hi[0] || j < lo[1] || j > hi[1] || k < lo[2] || k > hi[2])
            return nullptr;
        return &cut_mark[((i - lo[0]) * span[1] + (j - lo[1])) * span[2] + (k - lo[2])];
    };
    auto around = [&](std::size_t i) {
        return std::pair{i > 0 ? i - 1 : 0, std::min(i + 1, last)};
    };
    for (const std::size_t m : heavy_cells) {
        const auto [i0, i1] = around(m / slice);
        const auto [j0, j1] = around((m / n) % n);
        const auto [k0, k1] = around(m % n);
        for (std::size_t a = i0; a <= i1; ++a)
            for (std::size_t b = j0; b <= j1; ++b)
                for (std::size_t c = k0; c <= k1; ++c)
                    *mark_at(a, b, c) = 1;
    }

    // The cell of index i along one axis: a whole step inside, half a step
    // at the cube's faces (the half towards the inside).
    auto part = [&](std::size_t i) { return i == 0 || i == last ? 0.5 : 1.0; };
    auto centre = [&](std::size_t i) {
        const double x = table.coordinate(static_cast<std::int64_t>(i));
        return i == 0 ? x + 0.25 * h : i == last ? x - 0.25 * h : x;
    };
    // A light cell is weighed by its point's value, with the correction of
    // the midpoint rule (h²/24 times the Laplacian of psi², from the
    // neighbours), so that the light cells weigh right to the fourth power
    // of the step and not only to the second: their sum is then good to far
    // below a percent even for shares close to all. Along each axis that is
    // the second difference of psi² over 24; a half cell at a face takes
    // psi² where its own centre lies, a quarter of the way to the next
    // point inwards, which is what that correction needs at the ends
    // (6/24 of the difference to that point).
    struct Bend {
        double before, after, self;
    };
    auto bend_at = [&](std::size_t i) {
        return i == 0 ? Bend{0, 6, -6} : i == last ? Bend{6, 0, -6} : Bend{1, 1, -2};
    };
    const double* data = values.data();
    // The slices in pieces, each weighed into bins of its own, on a thread
    // of its own where there are cores: two pieces on every large grid,
    // whatever the machine, and added up in order, so that the sums and the
    // level are the same to the last bit everywhere.
    const std::size_t pieces = values.size() >= two_pieces_from ? 2 : 1;
    std::vector<Histogram> piece_bins;
    piece_bins.reserve(pieces);
    for (std::size_t piece = 0; piece < pieces; ++piece)
        piece_bins.emplace_back(top);
    auto weigh_piece = [&](std::size_t piece) {
        Histogram& bins = piece_bins[piece];
        Weigher weigher{psi, unit, bins};
        std::vector<double> light(n); // a row's light weights, in units of scale
        for (std::size_t i = piece * n / pieces; i < (piece + 1) * n / pieces; ++i) {
            const Bend bx = bend_at(i);
            for (std::size_t j = 0; j < n; ++j) {
                const Bend by = bend_at(j);
                const std::size_t start = (i * n + j) * n;
                const double* row = data + start;
                // The neighbouring rows; at a face the row itself, weighed 0.
                const double* xb = i > 0 ? row - slice : row;
                const double* xa = i < last ? row + slice : row;
                const double* yb = j > 0 ? row - n : row;
                const double* ya = j < last ? row + n : row;
                const double self = 24 + bx.self + by.self;
                const double scale = per_square * part(i) * part(j) / 24;
                // Every cell's weight as if light, in one pass the compiler
                // can do several at a time; the ends of the row after.
                auto across = [&](std::size_t k) {
                    return bx.before * xb[k] * xb[k] + bx.after * xa[k] * xa[k] +
                           by.before * yb[k] * yb[k] + by.after * ya[k] * ya[k] +
                           self * row[k] * row[k];
                };
                for (std::size_t k = 1; k < last; ++k)
                    light[k] = across(k) + row[k - 1] * row[k - 1] + row[k + 1] * row[k + 1] -
                               2 * row[k] * row[k];
                light[0] = across(0) + 6 * (row[1] * row[1] - row[0] * row[0]);
                light[last] =
                    across(last) + 6 * (row[last - 1] * row[last - 1] - row[last] * row[last]);
                light[0] *= 0.5;
                light[last] *= 0.5;
                const std::uint8_t* marks = nullptr;
                if (!cut_mark.empty() && i >= lo[0] && i <= hi[0] && j >= lo[1] && j <= hi[1])
                    marks = mark_at(i, j, lo[2]);
                for (std::size_t k = 0; k < n; ++k) {
                    if (!marks || k < lo[2] || k > hi[2] || !marks[k - lo[2]]) {
                        bins.add(std::abs(row[k]), light[k] * scale);
                        continue;
                    }
                    // A cell to cut: finely enough that each box holds about
                    // eight points' share, judged by the largest value around.
                    double most = 0.0;
                    const auto [i0, i1] = around(i);
                    const auto [j0, j1] = around(j);
                    const auto [k0, k1] = around(k);
                    for (std::size_t a = i0; a <= i1; ++a)
                        for (std::size_t b = j0; b <= j1; ++b)
                            for (std::size_t c = k0; c <= k1; ++c)
                                most = std::max(most, std::abs(values[table.index(a, b, c)]));
                    const double weight = most * most * per_square * part(i) * part(j) * part(k);
                    int s = static_cast<int>(std::ceil(std::cbrt(weight / (8 * point_share))));
                    s = std::clamp(s, 1, most_cuts);
                    weigher.cut(centre(i), centre(j), centre(k), h * part(i), h * part(j),
                                h * part(k), s, 0);
                }
            }
        }
    };
    if (core::parts_for(values.size(), two_pieces_from) >= pieces) {
        core::parallel_parts(pieces, weigh_piece);
    } else {
        for (std::size_t piece = 0; piece < pieces; ++piece)
            weigh_piece(piece);
    }
    Histogram& bins = piece_bins.front();
    for (std::size_t piece = 1; piece < pieces; ++piece)
        bins.merge(piece_bins[piece]);
    const double level = bins.total() >= share ? std::min(top, bins.size_holding(share)) : 0.0;
    return EnclosedLevel{level, bins.total(), unit};
}

double coarsest_step(int n) {
    return 2.0 * n;
}

double radius_holding(int n, int l, double share) {
    // Simpson's rule on r² R² in steps of n/200 Bohr radii, far finer than
    // the function's scale of n/2, from 400 n (where e^(-2r/n) has long
    // underflowed) inwards, adding up what lies outside until it exceeds
    // what may: the sphere one step further out holds the share.
    const double h = n / 200.0;
    auto p = [&](double r) {
        const double rR = r * radial_function(n, l, r);
        return rR * rR;
    };
    const double outside = 1.0 - share;
    double beyond = 0.0;
    for (int k = 400 * 200; k > 0; --k) {
        const double r = k * h;
        beyond += h / 6.0 * (p(r - h) + 4.0 * p(r - h / 2) + p(r));
        if (beyond > outside) return r;
    }
    return 0.0;
}

} // namespace orbitals
