#include "orbitals/sample_table.h"

#include "core/big_vector.h"
#include "core/memory_guard.h"
#include "core/parallel.h"
#include "core/vector_state.h"
#include "orbitals/orbital_formulas.h"

#include <algorithm>
#include <cmath>
#include <limits>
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
// Rows j0 .. j1-1 of the slice at x, each value psi(x, y, z, r).
template <class Psi>
void fill_rows(const Psi& psi, double* out, double x, const std::vector<double>& coord,
               const std::vector<double>& coord2, std::size_t j0, std::size_t j1, Extremes& ex) {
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
        for (std::size_t k = 0; k < n; ++k) {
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
                const std::vector<double>& coord2, std::size_t j0, std::size_t j1, Extremes& ex) {
    fill_rows([a](double px, double py, double pz,
                  double r) { return detail::psi<No>(a, px, py, pz, r); },
              out, x, coord, coord2, j0, j1, ex);
}

using SliceFn = void (*)(double*, double, double, const std::vector<double>&,
                         const std::vector<double>&, std::size_t, std::size_t, Extremes&);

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

// Fills rows j0 .. j1-1 of the x-slice at x into `out`, adding to the extremes.
using RowsFill = std::function<void(double* out, double x, const std::vector<double>& coord,
                                    const std::vector<double>& coord2, std::size_t j0,
                                    std::size_t j1, Extremes& ex)>;

// The one sampling pass behind both samplers: the grid, the slices with their
// progress and cancelling, the extremes and the scaling to 100 at the largest
// value. Without `fill` every value stays at zero.
SampleResult sample_with(SampleTable& table, const RowsFill& fill, double max_r, std::int64_t R,
                         const SliceCallback& on_slice, core::Threads threads) {
    if (R < 1)
        throw std::invalid_argument("resolution must be at least 1, not " + std::to_string(R));
    const double div = max_r / static_cast<double>(R);
    table = SampleTable(); // release the previous pass's table before the new one
    table = fill ? SampleTable(R, div, SampleTable::Unset{}) : SampleTable(R, div);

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
    // On a large grid each slice is shared with a second thread, kept for the
    // whole sampling. Every value is computed by the same formula wherever it
    // runs, and the slices still finish one by one, so the table and the
    // progress are the same as on one thread.
    std::optional<core::PartPool> pool;
    if (fill && core::parts_for(n * n, slice_points_for_two_threads, threads) > 1) pool.emplace();
    for (std::size_t i = 0; i < n; ++i) {
        // The window system runs between slices and may leave the vector
        // registers in a slow state again; the fill clears them.
        double* out = values + i * n * n;
        if (pool) {
            // The first rows gather their own extremes, taken in once both
            // parts are done; the others add to the extremes so far.
            Extremes first;
            pool->run([&](std::size_t p) {
                const auto [j0, j1] = core::part_range(n, 2, p);
                fill(out, coord[i], coord, coord2, j0, j1, p == 0 ? first : ex);
            });
            ex.max = first.max > ex.max ? first.max : ex.max;
            ex.min = first.min < ex.min ? first.min : ex.min;
        } else if (fill) {
            fill(out, coord[i], coord, coord2, 0, n, ex);
        }
        if (on_slice && !on_slice(static_cast<std::int64_t>(i), two_r)) {
            table = SampleTable();
            return SampleResult::cancelled;
        }
    }

    // Largest value with sign. A not-a-number cannot come out of a finite
    // grid, but one would never count as the largest here either.
    const double max_value = ex.max;
    const double min_value = ex.min;

    // Only a positive finite largest value gives a finite factor: otherwise
    // (no formula, every value underflowed to zero, all values negative) the
    // values stay as sampled rather than turn into infinities or not-a-numbers.
    if (max_value > 0.0 && std::isfinite(max_value)) {
        // A largest value so small that 100 / it overflows (a data range near
        // the smallest reals) is first lifted by a power of two, with every
        // value: that changes no bit of their significands, so each comes out
        // as 100 / max would make it with exponents enough.
        const int lift = std::isfinite(100.0 / max_value) ? 0 : 600;
        const double factor = 100.0 / std::ldexp(max_value, lift);
        // A tiny largest value next to much larger negative ones could push
        // the scaled negatives past the largest real: then leave them as sampled.
        if (std::isfinite(factor) && std::isfinite(std::ldexp(min_value, lift) * factor)) {
            // One multiplication a value; the halves are independent.
            const auto all = table.values();
            auto scale = [factor, lift](std::span<double> part) {
                if (lift == 0) {
                    for (double& v : part)
                        v *= factor;
                } else {
                    for (double& v : part)
                        v = std::ldexp(v, lift) * factor;
                }
            };
            if (pool) {
                pool->run([&](std::size_t p) {
                    const auto [begin, end] = core::part_range(all.size(), 2, p);
                    scale(all.subspan(begin, end - begin));
                });
            } else {
                scale(all);
            }
            table.set_extremes(std::ldexp(min_value, lift) * factor,
                               std::ldexp(max_value, lift) * factor);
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
                          Extremes& ex) { slice(out, a, x, coord, coord2, j0, j1, ex); };
    return sample_with(table, fill, max_r, R, on_slice, threads);
}

SampleResult sample(SampleTable& table, const PointValue& value, double max_r, std::int64_t R,
                    const SliceCallback& on_slice, core::Threads threads) {
    RowsFill fill;
    if (value)
        fill = [&value](double* out, double x, const std::vector<double>& coord,
                        const std::vector<double>& coord2, std::size_t j0, std::size_t j1,
                        Extremes& ex) { fill_rows(value, out, x, coord, coord2, j0, j1, ex); };
    return sample_with(table, fill, max_r, R, on_slice, threads);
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
