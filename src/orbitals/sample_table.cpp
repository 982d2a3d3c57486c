#include "orbitals/sample_table.h"

#include "core/big_vector.h"
#include "core/memory_guard.h"
#include "core/parallel.h"
#include "core/vector_state.h"
#include "orbitals/orbital_formulas.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orbitals {

namespace {
std::uint64_t physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
}
} // namespace

// Large tables are mapped in huge pages: on a table of tens of megabytes the
// page faults of the first touch took as long as the sampling itself.
std::unique_ptr<double[], BlockRelease> SampleTable::allocate(std::size_t count) {
    return {core::HugePageAllocator<double>().allocate(count), BlockRelease{count}};
}

void BlockRelease::operator()(double* p) const {
    if (p) core::HugePageAllocator<double>().deallocate(p, count);
}

SampleTable::SampleTable(std::int64_t R, double div) : SampleTable(R, div, Unset{}) {
    std::fill_n(values_.get(), size_, 0.0);
}

SampleTable::SampleTable(std::int64_t R, double div, Unset) : R_(R), div_(div) {
    const auto bytes = sample_table_bytes(R);
    if (R < 1)
        throw std::invalid_argument("resolution must be at least 1, not " + std::to_string(R));
    // More than the machine's whole memory can never be held: refuse it here,
    // because the system may promise such a block and kill the program only
    // when the sampler touches it.
    if (!bytes || *bytes > std::numeric_limits<std::size_t>::max() || *bytes > physical_memory())
        throw std::bad_alloc();
    n_ = static_cast<std::size_t>(2 * R + 1);
    size_ = static_cast<std::size_t>(*bytes / sizeof(double));
    values_ = allocate(size_);
}

bool SampleTable::reuse_for(std::int64_t R, double div) {
    if (R >= 1 && R == R_ && values_ && values_.use_count() == 1) {
        div_ = div;
        extremes_.reset();
        return true;
    }
    *this = SampleTable(); // the old block is given back before the new one is taken
    *this = SampleTable(R, div, Unset{});
    return false;
}

std::optional<double> snap_to_grid(double value, double div) {
    const double q = value / div;
    if (!std::isfinite(q)) return std::nullopt;
    // nearbyint rounds halves to even in the default rounding mode.
    const double k = std::nearbyint(q);
    if (k == 0.0) return 0.0;
    return div * k;
}

namespace {

// One x-slice of orbital No: rows (i, j, k) for every j, k in table order.
// r is formed from the coordinates exactly as they read back from the table,
// the squares summed in the order x, y, z.
struct Extremes {
    double max = -std::numeric_limits<double>::infinity();
    double min = std::numeric_limits<double>::infinity();
};

// The extremes are gathered while the values are written, which saves a
// second pass over a table of hundreds of megabytes.
// Rows j0 .. j1-1 of the slice at x, columns k0 .. k1-1 of each, each value
// psi(x, y, z, r).
template <class Psi>
void fill_rows(const Psi& psi, double* out, double x, const std::vector<double>& coord,
               const std::vector<double>& coord2, std::size_t j0, std::size_t j1, std::size_t k0,
               std::size_t k1, Extremes& ex) {
    core::clear_upper_vector_state();
    const std::size_t n = coord.size();
    const double x2 = x * x;
    // Kept in locals: the rows are doubles the compiler must assume could
    // alias `ex`, and two threads storing into neighbouring extremes on every
    // point would fight over one cache line.
    double hi = ex.max, lo = ex.min;
    for (std::size_t j = j0; j < j1; ++j) {
        const double y = coord[j];
        const double xy2 = x2 + coord2[j];
        double* row = out + j * n;
        for (std::size_t k = k0; k < k1; ++k) {
            const double z = coord[k];
            const double r = std::sqrt(xy2 + coord2[k]);
            const double v = psi(x, y, z, r);
            row[k] = v;
            hi = v > hi ? v : hi;
            lo = v < lo ? v : lo;
        }
    }
    ex.max = hi;
    ex.min = lo;
}

// A named orbital's rows, its formula inlined into the loop.
template <int No>
void fill_slice(double* out, double a, double x, const std::vector<double>& coord,
                const std::vector<double>& coord2, std::size_t j0, std::size_t j1, std::size_t k0,
                std::size_t k1, Extremes& ex) {
    fill_rows([a](double px, double py, double pz,
                  double r) { return detail::psi<No>(a, px, py, pz, r); },
              out, x, coord, coord2, j0, j1, k0, k1, ex);
}

using SliceFn = void (*)(double*, double, double, const std::vector<double>&,
                         const std::vector<double>&, std::size_t, std::size_t, std::size_t,
                         std::size_t, Extremes&);

SliceFn slice_function(int orbital_no) {
    return detail::with_formula(orbital_no, []<int No>() -> SliceFn {
        if constexpr (No == 0)
            return nullptr;
        else
            return &fill_slice<No>;
    });
}

} // namespace

namespace {

// Fills rows j0 .. j1-1, columns k0 .. k1-1, of the x-slice at x into `out`,
// adding to the extremes.
using RowsFill = std::function<void(double* out, double x, const std::vector<double>& coord,
                                    const std::vector<double>& coord2, std::size_t j0,
                                    std::size_t j1, std::size_t k0, std::size_t k1, Extremes& ex)>;

void take_in(Extremes& ex, const Extremes& part) {
    ex.max = part.max > ex.max ? part.max : ex.max;
    ex.min = part.min < ex.min ? part.min : ex.min;
}

// The extremes as the plain order of sampling finds them: every slice in
// turn, and on a grid shared between two threads the second half of each
// slice's rows before its first half (the first half gathered apart and
// taken in after). They differ from the extremes in any other order only in
// the sign of a zero, which matters only where an extreme is zero.
Extremes plain_order_extremes(const SampleTable& table, bool two_parts) {
    const std::size_t n = table.n();
    const double* values = table.values().data();
    Extremes ex;
    const auto gather = [&](const double* from, std::size_t count, Extremes& into) {
        for (std::size_t m = 0; m < count; ++m) {
            const double v = from[m];
            into.max = v > into.max ? v : into.max;
            into.min = v < into.min ? v : into.min;
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        const double* slice = values + i * n * n;
        if (two_parts) {
            const auto [j0, j1] = core::part_range(n, 2, 0);
            Extremes first;
            gather(slice + j0 * n, (j1 - j0) * n, first);
            gather(slice + j1 * n, (n - j1) * n, ex);
            take_in(ex, first);
        } else {
            gather(slice, n * n, ex);
        }
    }
    return ex;
}

// One x-slice under a symmetry: the block of rows j >= R (when even or odd
// in y) and columns k >= R (in z) computed, the rest mirrored from it. A
// mirrored zero is computed anew (its sign is the formula's, not the
// mirror's). Part p of `parts` takes its share of the rows.
void fill_mirrored_slice(const RowsFill& fill, double* out, double x,
                         const std::vector<double>& coord, const std::vector<double>& coord2,
                         Symmetry sym, std::size_t p, std::size_t parts, Extremes& ex) {
    const std::size_t n = coord.size(), c = n / 2;
    const std::size_t j_first = sym.y != 0 ? c : 0, k_first = sym.z != 0 ? c : 0;
    const auto [j0, j1] = core::part_range(n - j_first, parts, p);
    fill(out, x, coord, coord2, j_first + j0, j_first + j1, k_first, n, ex);
    if (sym.z == 0) return;
    const double sign = sym.z;
    for (std::size_t j = j_first + j0; j < j_first + j1; ++j) {
        double* row = out + j * n;
        bool zero = false;
        for (std::size_t k = 0; k < c; ++k) {
            const double v = row[n - 1 - k];
            row[k] = v * sign;
            zero |= v == 0.0;
        }
        if (zero)
            for (std::size_t k = 0; k < c; ++k)
                if (row[n - 1 - k] == 0.0) fill(out, x, coord, coord2, j, j + 1, k, k + 1, ex);
    }
}

// Values copied with a sign (negating is exact), and the zeros among them
// computed anew at their own point: columns 0 .. n-1 of rows j0 .. j1-1 of
// the slice `out` at x, from the same rows of `in` (a slice, or the mirrored
// rows of this one). The copies add nothing to the extremes: the mirrored
// values are those computed, or their negatives (taken in at the end).
void copy_rows(const RowsFill& fill, double* out, const double* in, bool reversed_rows, double x,
               const std::vector<double>& coord, const std::vector<double>& coord2, double sign,
               std::size_t j0, std::size_t j1, Extremes& ex) {
    const std::size_t n = coord.size();
    for (std::size_t j = j0; j < j1; ++j) {
        double* row = out + j * n;
        const double* from = in + (reversed_rows ? n - 1 - j : j) * n;
        bool zero = false;
        for (std::size_t k = 0; k < n; ++k) {
            const double v = from[k];
            row[k] = v * sign;
            zero |= v == 0.0;
        }
        if (zero)
            for (std::size_t k = 0; k < n; ++k)
                if (from[k] == 0.0) fill(out, x, coord, coord2, j, j + 1, k, k + 1, ex);
    }
}

// Part p of `parts` of slice i under a symmetry: its share of the computed
// rows (fill_mirrored_slice), the rows j < R mirrored from those of them
// beyond R (even or odd in y), and, with a `twin` slice (the one mirrored
// from slice i in x, even or odd), the twin's rows of both. A part copies
// only rows it wrote itself, so the parts never wait for each other within
// a slice: on a virtual machine each wait for the other thread costs tens of
// microseconds, three of them a slice as much as the copying.
void fill_part(const RowsFill& fill, double* values, std::size_t i, std::optional<std::size_t> twin,
               const std::vector<double>& coord, const std::vector<double>& coord2, Symmetry sym,
               std::size_t p, std::size_t parts, Extremes& ex) {
    const std::size_t n = coord.size(), c = n / 2;
    double* out = values + i * n * n;
    fill_mirrored_slice(fill, out, coord[i], coord, coord2, sym, p, parts, ex);
    const std::size_t j_first = sym.y != 0 ? c : 0;
    const auto [j0, j1] = core::part_range(n - j_first, parts, p);
    // The rows this part computed, and those it mirrors from the ones of
    // them beyond the middle: n - 1 - j for j in [from, to).
    const std::size_t computed0 = j_first + j0, computed1 = j_first + j1;
    const std::size_t from = std::max(c + 1, computed0), to = computed1;
    const bool mirrors = sym.y != 0 && from < to;
    if (mirrors)
        copy_rows(fill, out, out, true, coord[i], coord, coord2, sym.y, n - to, n - from, ex);
    if (!twin) return;
    double* into = values + *twin * n * n;
    copy_rows(fill, into, out, false, coord[*twin], coord, coord2, sym.x, computed0, computed1, ex);
    if (mirrors)
        copy_rows(fill, into, out, false, coord[*twin], coord, coord2, sym.x, n - to, n - from, ex);
}

// What a table is scaled by: the 30 named orbitals by their largest value
// with its sign, as the desktop program always has (4d_z2 at resolution 1
// runs from -200 to 100); every other wave function by its largest size, so
// that -psi is psi with the signs swapped and a function that is nowhere
// positive is scaled at all. Where the largest value is the largest size,
// as on every ordinary grid of a named orbital, the two are one factor.
enum class ScaleBy { largest_value, largest_size };

// The one sampling pass behind both samplers: the grid, the slices with their
// progress and cancelling, the extremes and the scaling to 100 at the largest
// value (or size). Without `fill` every value stays at zero. Under a symmetry
// only the part of the grid it leaves open is computed and the rest mirrored;
// the table is the same to the last bit.
SampleResult sample_with(SampleTable& table, const RowsFill& fill, Symmetry sym, double max_r,
                         std::int64_t R, const SliceCallback& on_slice, core::Threads threads,
                         ScaleBy scale_by) {
    if (R < 1)
        throw std::invalid_argument("resolution must be at least 1, not " + std::to_string(R));
    const double div = max_r / static_cast<double>(R);
    // The previous pass's block is kept when it is of this size and nothing
    // else holds it, else given back before the new one is taken.
    if (fill) {
        table.reuse_for(R, div);
    } else {
        table = SampleTable();
        table = SampleTable(R, div);
    }

    const std::size_t n = table.n();
    std::vector<double> coord(n), coord2(n);
    for (std::size_t i = 0; i < n; ++i) {
        coord[i] = table.coordinate(static_cast<std::int64_t>(i));
        coord2[i] = coord[i] * coord[i];
    }

    double* values = table.values().data();
    const std::int64_t two_r = 2 * R;
    Extremes ex;
    if (!fill) ex = {0.0, 0.0};
    if (!fill) sym = {};
    // On a large grid each slice is shared with a second thread, kept for the
    // whole sampling. Every value is computed by the same formula wherever it
    // runs, and the slices still finish one by one, so the table and the
    // progress are the same as on one thread.
    std::optional<core::PartPool> pool;
    if (fill && core::parts_for(n * n, slice_points_for_two_threads, threads) > 1) pool.emplace();
    const std::size_t parts = pool ? 2 : 1;
    // Runs job(p, extremes) on the parts: the last part (the only one on one
    // thread) adds to the extremes so far, the first of two gathers its own,
    // taken in once both are done.
    const auto in_parts = [&](const auto& job) {
        if (!pool) {
            job(0, ex);
            return;
        }
        Extremes first;
        pool->run([&](std::size_t p) { job(p, p == 0 ? first : ex); });
        take_in(ex, first);
    };
    const bool mirrored = sym.x != 0 || sym.y != 0 || sym.z != 0;
    // A slice computed (in part, where y or z mirror it), and with it its
    // `twin` mirrored in x.
    const auto compute_slice = [&](std::size_t i, std::optional<std::size_t> twin) {
        double* out = values + i * n * n;
        if (!mirrored) {
            // The window system runs between slices and may leave the vector
            // registers in a slow state again; the fill clears them.
            in_parts([&](std::size_t p, Extremes& e) {
                const auto [j0, j1] = core::part_range(n, parts, p);
                fill(out, coord[i], coord, coord2, j0, j1, 0, n, e);
            });
            return;
        }
        in_parts([&](std::size_t p, Extremes& e) {
            fill_part(fill, values, i, twin, coord, coord2, sym, p, parts, e);
        });
    };
    const auto cancelled = [&](std::size_t i) {
        if (on_slice && !on_slice(static_cast<std::int64_t>(i), two_r)) {
            table = SampleTable();
            return true;
        }
        return false;
    };
    if (!fill) {
        for (std::size_t i = 0; i < n; ++i)
            if (cancelled(i)) return SampleResult::cancelled;
    } else if (sym.x == 0) {
        for (std::size_t i = 0; i < n; ++i) {
            compute_slice(i, std::nullopt);
            if (cancelled(i)) return SampleResult::cancelled;
        }
    } else {
        // From the middle out: slice R, then R + d computed and R - d
        // mirrored from it. Progress counts the slices finished, in order.
        const std::size_t c = n / 2;
        compute_slice(c, std::nullopt);
        if (cancelled(0)) return SampleResult::cancelled;
        for (std::size_t d = 1; d <= c; ++d) {
            compute_slice(c + d, c - d);
            if (cancelled(2 * d - 1) || cancelled(2 * d)) return SampleResult::cancelled;
        }
    }
    // The mirrored values are the computed ones, or where a mirror is odd
    // also their negatives.
    if (sym.x < 0 || sym.y < 0 || sym.z < 0) {
        const double hi = ex.max, lo = ex.min;
        ex.max = -lo > hi ? -lo : hi;
        ex.min = -hi < lo ? -hi : lo;
    }
    // Found in another order, an extreme that is zero may differ in the sign
    // of its zero: it is taken as the plain order takes it.
    if (mirrored && (ex.max == 0.0 || ex.min == 0.0)) ex = plain_order_extremes(table, parts > 1);

    // Largest value with sign. A not-a-number cannot come out of a finite
    // grid, but one would never count as the largest here either.
    const double max_value = ex.max;
    const double min_value = ex.min;
    // What becomes 100: the largest value, or the largest size (-min_value
    // where the negative values reach farther, itself when they do not).
    const double top =
        scale_by == ScaleBy::largest_size && -min_value > max_value ? -min_value : max_value;

    // Only a positive finite top gives a finite factor: otherwise (no
    // formula, every value underflowed to zero, a named orbital's values all
    // negative) the values stay as sampled rather than turn into infinities
    // or not-a-numbers.
    if (top > 0.0 && std::isfinite(top)) {
        // A top so small that 100 / it overflows (a data range near the
        // smallest reals) is first lifted by a power of two, with every
        // value: that changes no bit of their significands, so each comes out
        // as 100 / top would make it with exponents enough.
        const int lift = std::isfinite(100.0 / top) ? 0 : 600;
        const double factor = 100.0 / std::ldexp(top, lift);
        // A tiny largest value next to much larger negative ones could push
        // the scaled negatives past the largest real: then leave them as sampled.
        if (std::isfinite(factor) && std::isfinite(std::ldexp(min_value, lift) * factor)) {
            // One multiplication a value, and, while each row is at hand, the
            // ranges of its blocks: they cost no pass of their own. The two
            // parts split the slices where a block of slices ends, so that no
            // block is written from both.
            core::BlockRanges ranges = core::empty_block_ranges({n, n, n});
            const auto scale = [&](std::size_t i0, std::size_t i1) {
                for (std::size_t i = i0; i < i1; ++i)
                    for (std::size_t j = 0; j < n; ++j) {
                        double* row = values + (i * n + j) * n;
                        if (lift == 0) {
                            for (std::size_t k = 0; k < n; ++k)
                                row[k] *= factor;
                        } else {
                            for (std::size_t k = 0; k < n; ++k)
                                row[k] = std::ldexp(row[k], lift) * factor;
                        }
                        core::take_row(ranges, i, j, row, n);
                    }
            };
            if (pool) {
                const std::size_t b = ranges.block;
                const std::size_t split = std::min(n, (n / 2 + b / 2) / b * b);
                pool->run([&](std::size_t p) { p == 0 ? scale(0, split) : scale(split, n); });
            } else {
                scale(0, n);
            }
            table.set_extremes(std::ldexp(min_value, lift) * factor,
                               std::ldexp(max_value, lift) * factor);
            table.set_block_ranges(std::move(ranges));
            return SampleResult::done;
        }
    }
    table.set_extremes(min_value, max_value);
    return SampleResult::done;
}

} // namespace

SampleResult sample(SampleTable& table, int orbital_no, double max_r, std::int64_t R,
                    const SliceCallback& on_slice, core::Threads threads) {
    // No formula (a number outside 1 .. 30): every value stays at zero.
    const SliceFn slice = slice_function(orbital_no);
    const double a = detail::constant_factor(orbital_no);
    RowsFill fill;
    if (slice)
        fill = [slice, a](double* out, double x, const std::vector<double>& coord,
                          const std::vector<double>& coord2, std::size_t j0, std::size_t j1,
                          std::size_t k0, std::size_t k1,
                          Extremes& ex) { slice(out, a, x, coord, coord2, j0, j1, k0, k1, ex); };
    const Symmetry sym = slice ? symmetry_of(nlm_of_named(orbital_no)) : Symmetry{};
    return sample_with(table, fill, sym, max_r, R, on_slice, threads, ScaleBy::largest_value);
}

SampleResult sample(SampleTable& table, const PointValue& value, double max_r, std::int64_t R,
                    const SliceCallback& on_slice, core::Threads threads) {
    return sample(table, value, Symmetry{}, max_r, R, on_slice, threads);
}

SampleResult sample(SampleTable& table, const PointValue& value, Symmetry symmetry, double max_r,
                    std::int64_t R, const SliceCallback& on_slice, core::Threads threads) {
    RowsFill fill;
    if (value)
        fill = [&value](double* out, double x, const std::vector<double>& coord,
                        const std::vector<double>& coord2, std::size_t j0, std::size_t j1,
                        std::size_t k0, std::size_t k1, Extremes& ex) {
            fill_rows(value, out, x, coord, coord2, j0, j1, k0, k1, ex);
        };
    return sample_with(table, fill, symmetry, max_r, R, on_slice, threads, ScaleBy::largest_size);
}

Symmetry symmetry_of(const State& s) {
    std::optional<Symmetry> shared;
    const auto meet = [&shared](Symmetry t) {
        if (!shared) {
            shared = t;
            return;
        }
        if (shared->x != t.x) shared->x = 0;
        if (shared->y != t.y) shared->y = 0;
        if (shared->z != t.z) shared->z = 0;
    };
    for (const Term& term : s.terms) {
        const Basis& b = term.basis;
        if (b.kind == BasisKind::complex && b.q.m != 0) return {};
        if (b.kind == BasisKind::hybrid) {
            const HybridParts h = hybrid_parts(b.hybrid);
            for (int k = 0; k < h.count; ++k)
                meet(symmetry_of(h.parts[static_cast<std::size_t>(k)].q));
        } else {
            meet(symmetry_of(b.q));
        }
    }
    return shared.value_or(Symmetry{});
}

Symmetry symmetry_of(const Nlm& q) {
    const auto sign = [](int power) { return power % 2 == 0 ? 1 : -1; };
    const int am = std::abs(q.m);
    Symmetry s;
    s.z = sign(q.l - am);
    if (q.m > 0) {
        s.x = sign(am);
        s.y = 1;
    } else if (q.m < 0) {
        s.x = sign(am + 1);
        s.y = -1;
    } else {
        s.x = s.y = 1;
    }
    return s;
}

void sample_complex(SampleTable& re, SampleTable& im, const ComplexPointValue& psi, double max_r,
                    std::int64_t R) {
    if (R < 1)
        throw std::invalid_argument("resolution must be at least 1, not " + std::to_string(R));
    const double div = max_r / static_cast<double>(R);
    re = SampleTable();
    im = SampleTable();
    re = SampleTable(R, div, SampleTable::Unset{});
    im = SampleTable(R, div, SampleTable::Unset{});
    const std::size_t n = re.n();
    std::vector<double> coord(n);
    for (std::size_t i = 0; i < n; ++i)
        coord[i] = re.coordinate(static_cast<std::int64_t>(i));
    double* a = re.values().data();
    double* b = im.values().data();
    double largest = 0.0;
    for (std::size_t i = 0, m = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k, ++m) {
                const double x = coord[i], y = coord[j], z = coord[k];
                const std::complex<double> v = psi(x, y, z, std::sqrt(x * x + y * y + z * z));
                a[m] = v.real();
                b[m] = v.imag();
                largest = std::max(largest, std::abs(v));
            }
    const double factor = 100.0 / largest;
    if (largest > 0.0 && std::isfinite(largest) && std::isfinite(factor))
        for (std::size_t m = 0; m < re.size(); ++m) {
            a[m] *= factor;
            b[m] *= factor;
        }
    for (SampleTable* t : {&re, &im}) {
        const auto v = std::as_const(*t).values();
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        t->set_extremes(*lo, *hi);
    }
}

} // namespace orbitals
