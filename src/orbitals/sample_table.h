#pragma once
// The sample table: the orbital's values on a cubic grid of (2R+1)^3 points,
// x index slowest and z index fastest. Only the values are stored, 8 bytes a
// point; a row's coordinates are formed as div * (i - R) by one multiplication
// whenever they are read, so they read back exactly as stored coordinates
// would, at a quarter of the memory.
//
// Units: coordinates and the grid step div in Bohr radii; after sample() the
// values are in percent of the largest value (100 at the largest; for any
// wave function but the 30 named orbitals, of the largest |value|), before
// scaling (or when scaling was impossible) psi() itself, in atomic units but
// not normalised (orbitals/orbital.h).
//
// Threads: a table may be read from several threads at once through its
// const functions; values() without const, which allows changes, must not
// be called while another thread reads the table. sample() may run on
// several threads at once, each on a table of its own.

#include "core/block_ranges.h"
#include "core/memory_guard.h"
#include "core/parallel.h"
#include "orbitals/general_orbital.h"
#include "orbitals/state.h"

#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace orbitals {

// One grid point: its coordinates in Bohr radii and its value.
struct Row {
    double x, y, z, value;
};

// Frees a table's block of `count` values.
struct BlockRelease {
    std::size_t count = 0;
    void operator()(double* p) const;
};

class SampleTable {
  public:
    SampleTable() = default;
    // An all-zero table for resolution R >= 1 and grid step div (Bohr radii). Throws
    // std::invalid_argument for R < 1 and std::bad_alloc when it cannot be held.
    SampleTable(std::int64_t R, double div);

    // A table whose values are left unset, for a writer that fills every one.
    struct Unset {};
    SampleTable(std::int64_t R, double div, Unset);
    // Makes this the table of resolution R and step div with its values
    // unset, as the Unset constructor does, keeping its block when it is of
    // that size and held by nothing else (no figure drawn from it): a new
    // sampling of the same size then takes no new memory and no page faults.
    // Returns whether the block was kept.
    bool reuse_for(std::int64_t R, double div);

    // Moved, never copied: copies would share one block of values.
    SampleTable(SampleTable&&) = default;
    SampleTable& operator=(SampleTable&&) = default;
    SampleTable(const SampleTable&) = delete;
    SampleTable& operator=(const SampleTable&) = delete;

    bool empty() const { return size_ == 0; }
    std::int64_t R() const { return R_; }
    double div() const { return div_; }
    // Points per axis, 2R+1.
    std::size_t n() const { return n_; }
    // Number of rows, (2R+1)^3.
    std::size_t size() const { return size_; }

    // The coordinate at index i of any axis: div * (i - R), one rounding.
    double coordinate(std::int64_t i) const { return div_ * static_cast<double>(i - R_); }

    Row row(std::size_t m) const {
        const std::size_t k = m % n_, j = (m / n_) % n_, i = m / (n_ * n_);
        return {coordinate(static_cast<std::int64_t>(i)), coordinate(static_cast<std::int64_t>(j)),
                coordinate(static_cast<std::int64_t>(k)), values_[m]};
    }
    std::size_t index(std::size_t i, std::size_t j, std::size_t k) const {
        return (i * n_ + j) * n_ + k;
    }

    // The smallest and largest value as the sampler found them (scaled when
    // it scaled: one positive factor keeps the order, so these are exactly
    // the extremes of the stored values). Nothing once the values may have
    // been changed through values().
    std::optional<std::pair<double, double>> extremes() const { return extremes_; }
    void set_extremes(double lo, double hi) { extremes_ = std::pair{lo, hi}; }

    // The smallest and largest value of each block of points
    // (core/block_ranges.h), as the sampler found them while it scaled the
    // values; empty when it did not scale them, and once the values may have
    // been changed through values().
    const core::BlockRanges& block_ranges() const { return ranges_; }
    void set_block_ranges(core::BlockRanges r) { ranges_ = std::move(r); }

    // The values as an (x, y, z) volume: value(i, j, k) = values()[index(i, j, k)].
    std::span<const double> values() const { return {values_.get(), size_}; }
    std::span<double> values() {
        extremes_.reset();
        ranges_ = {};
        return {values_.get(), size_};
    }
    // The block of values itself, shared: a figure drawn from the table keeps
    // it alive rather than copy it, and it outlives the table if need be.
    // Its holders only read it; the values must not change once shared.
    std::shared_ptr<const double[]> shared_values() const { return values_; }

  private:
    std::int64_t R_ = 0;
    std::size_t n_ = 0;
    double div_ = 0.0;
    std::optional<std::pair<double, double>> extremes_;
    core::BlockRanges ranges_;
    std::size_t size_ = 0;
    // A plain block rather than a vector: a vector would write every value
    // twice, once as zero and once as sampled, on a table of hundreds of MB.
    // Large blocks are mapped in huge pages (core/big_vector.h).
    static std::unique_ptr<double[], BlockRelease> allocate(std::size_t count);
    std::shared_ptr<double[]> values_;
};

// Bytes the table of resolution R needs, or nothing when the count does not
// even fit in 64 bits. Known before anything is allocated; the memory guard
// of both programs counts with the same function.
using core::sample_table_bytes;

// `value` moved to the nearest grid plane: div * k with k the whole number
// nearest to value / div, a tie going to the even one, formed exactly as the
// table forms its coordinates so that it equals a plane's coordinate bit for
// bit; k = 0 gives plus zero. Nothing when value / div is not finite.
std::optional<double> snap_to_grid(double value, double div);

// How a wave function behaves under the mirrors x -> -x, y -> -y and
// z -> -z: +1 even, -1 odd, 0 neither (or not known). The grid's coordinates
// are symmetric to the last bit (div * -k is -(div * k)), and a formula that
// is even or odd along an axis, evaluated at the mirrored point, gives the
// same or the negated value to the last bit too, as long as the value is not
// zero (a zero may come out as +0 or -0 depending on where it underflowed).
// So along such an axis only the half x >= 0 is computed and the other half
// copied with the sign, a zero computed anew: the table is the same, in a
// half (or a quarter, an eighth) of the time.
struct Symmetry {
    int x = 0, y = 0, z = 0;
};

// The symmetry of the real orbital (n, l, m) (general_orbital.h), and so of
// the named orbital of those numbers: Re (x + iy)^m (m > 0) is (-1)^m in x
// and even in y, Im (x + iy)^|m| (m < 0) is (-1)^(|m|+1) in x and odd in y,
// and the Legendre part is (-1)^(l-|m|) in z. The radial part depends on r
// alone.
Symmetry symmetry_of(const Nlm& q);

// The symmetry of real_state_psi of a state (state.h): along each axis the
// one its terms share (a hybrid's its parts share), 0 where they differ or a
// term is complex. sp along z is even in x and y, 1s + 2p_z in x and y.
Symmetry symmetry_of(const State& s);

// Called after each finished x-slice i (0 .. 2R) with 2R; returning false
// cancels the sampling.
using SliceCallback = std::function<bool(std::int64_t i, std::int64_t two_r)>;

enum class SampleResult { done, cancelled };

// Each x-slice is shared between two threads from this many points a slice
// on, that is from resolution 64 (129 x 129 points). A point takes some 9 ns,
// so such a slice some 150 us on one thread; handing half of it to the kept
// thread and waiting for it costs about 2 us while that thread is awake and
// tens of microseconds when its core has gone to sleep, a few percent of the
// 75 us it saves. On smaller slices the handover would eat the gain.
inline constexpr std::size_t slice_points_for_two_threads = 16384;

// Fills `table` with orbital `orbital_no` for data range max_r (half the width
// of the cube, Bohr radii, > 0) and resolution R (grid steps from the centre
// to the edge, so div = max_r / R), x-slice by x-slice, reporting each
// finished slice, then scales every value by 100 / max_value, the largest
// value (with sign), computed once. On_slice is called on the calling
// thread; with core::Threads::one no other thread is used.
// When max_value is not a positive finite number (no formula applies, every
// value underflowed to zero, or the largest is negative) the values are left
// unscaled, so no infinity or not-a-number enters the table.
// Throws std::invalid_argument for R < 1 and std::bad_alloc when out of memory.
SampleResult sample(SampleTable& table, int orbital_no, double max_r, std::int64_t R,
                    const SliceCallback& on_slice = {},
                    core::Threads threads = core::Threads::automatic);

// A wave function's value at (x, y, z), r = sqrt(x² + y² + z²) formed from
// the same coordinates, for any orbital that is not one of the 30 named ones.
using PointValue = std::function<double(double x, double y, double z, double r)>;

// As above, with the values of `value` in place of a named orbital's formula:
// the same grid, slices, progress and extremes, but scaled by 100 / the
// largest |value| (unscaled when that is not a positive finite number), as
// sample_complex scales: so the table of -psi is that of psi with every sign
// swapped, and a function negative everywhere (-1s) runs down to -100. For
// a named orbital's own values the two factors are the same wherever its
// largest value is its largest size, as on every ordinary grid; the named
// orbitals themselves keep the signed largest value of the sampler above,
// which the desktop program's pictures are made with. `value` is called
// from two threads at once on a large grid. An empty `value` leaves every
// value at zero. With a `symmetry`, which `value` must have, only the part
// of the grid it does not determine is computed (see Symmetry).
SampleResult sample(SampleTable& table, const PointValue& value, double max_r, std::int64_t R,
                    const SliceCallback& on_slice = {},
                    core::Threads threads = core::Threads::automatic);
SampleResult sample(SampleTable& table, const PointValue& value, Symmetry symmetry, double max_r,
                    std::int64_t R, const SliceCallback& on_slice = {},
                    core::Threads threads = core::Threads::automatic);

// A complex wave function's value at (x, y, z), as PointValue.
using ComplexPointValue =
    std::function<std::complex<double>(double x, double y, double z, double r)>;

// A complex wave function on the grid of sample(): its real part into `re`,
// its imaginary part into `im`, both scaled by 100 / the largest |psi| (so
// that |psi| is 100 at its largest, and the two keep their ratio: the phase),
// unscaled when that largest is not a positive finite number. Each table's
// extremes are its own values'. On one thread; throws as sample() does.
void sample_complex(SampleTable& re, SampleTable& im, const ComplexPointValue& psi, double max_r,
                    std::int64_t R);

} // namespace orbitals
