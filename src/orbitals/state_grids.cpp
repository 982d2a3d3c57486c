/*
 * Tabulates the basis function of each term over a cube of (2R + 1)^3 points, then forms the state
 * at a given time as a weighted sum of those tables. sample does the costly part: it fills a local
 * object slice by slice and moves it into place after the last one, so a run cancelled half-way
 * leaves no grids. at_time needs a finished sample; it reads the stored grids without changing
 * them and writes to the caller's tables. Both split their loops into disjoint ranges, so threads
 * write without locks.
 */
#include "orbitals/state_grids.h"

#include "core/parallel.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

namespace orbitals {

namespace {

// The terms state_psi takes as real: a real orbital, a hybrid, or |n,l,0>.
bool real_basis(const Basis& b) {
    return b.kind != BasisKind::complex || b.q.m == 0;
}

// A frame is shared between two threads from this many points on
// (resolution 20 and more): a point takes a few nanoseconds a term, so the
// handover's tens of microseconds are then a few percent of the work.
constexpr std::size_t points_for_two_threads = 60'000;

} // namespace

std::optional<std::uint64_t> StateGrids::grid_bytes(const State& s, std::int64_t R) {
    const auto table = core::sample_table_bytes(R);
    if (!table) return std::nullopt;
    // Values held per point, summed over the terms: 1s + |2,1,1> needs 1 + 2 = 3.
    std::uint64_t values = 0;
    for (const Term& t : s.terms)
        values += real_basis(t.basis) ? 1 : 2;
    // Dividing keeps the test itself from wrapping. A state without terms has values = 0 and must
    // skip the division.
    if (values != 0 && *table > std::numeric_limits<std::uint64_t>::max() / values)
        return std::nullopt;
    return *table * values;
}

SampleResult StateGrids::sample(const State& s, double max_r, std::int64_t R,
                                const SliceCallback& on_slice) {
    if (R < 1)
        throw std::invalid_argument("resolution must be at least 1, not " + std::to_string(R));
    if (const std::string p = state_problem(s); !p.empty()) throw std::invalid_argument(p);
    *this = StateGrids();
    // The old grids are released before the new ones are allocated, so the two need not fit in
    // memory together.
    const auto bytes = grid_bytes(s, R);
    if (!bytes) throw std::bad_alloc();
    const std::size_t side = 2 * static_cast<std::size_t>(R) + 1;
    const std::size_t points = side * side * side;
    StateGrids g;
    g.state_ = s;
    g.R_ = R;
    g.div_ = max_r / static_cast<double>(R);
    g.n_ = points;
    g.terms_.resize(s.terms.size());
    for (std::size_t t = 0; t < s.terms.size(); ++t) {
        TermGrid& grid = g.terms_[t];
        grid.complex = !real_basis(s.terms[t].basis);
        grid.re.resize(points);
        if (grid.complex) grid.im.resize(points);
    }
    // The coordinates as the sample table forms them: div * (i - R).
    std::vector<double> coord(side);
    // i is made signed before R is taken off: R = 2 gives -2, -1, 0, 1, 2 times div_, with the
    // origin on the middle point.
    for (std::size_t i = 0; i < side; ++i)
        coord[i] = g.div_ * static_cast<double>(static_cast<std::int64_t>(i) - R);
    const std::int64_t two_r = 2 * R;
    for (std::size_t i = 0; i < side; ++i) {
        // Points run with x slowest and z fastest: m = (i * side + j) * side + k. at_time writes
        // the caller's tables in this same order.
        const std::size_t first = i * side * side;
        const auto rows = [&](std::size_t part, std::size_t parts) {
            const auto [j0, j1] = core::part_range(side, parts, part);
            for (std::size_t j = j0; j < j1; ++j)
                for (std::size_t k = 0, m = first + j * side; k < side; ++k, ++m) {
                    const double x = coord[i], y = coord[j], z = coord[k];
                    const double r = std::sqrt(x * x + y * y + z * z);
                    for (std::size_t t = 0; t < g.terms_.size(); ++t) {
                        TermGrid& grid = g.terms_[t];
                        const std::complex<double> v =
                            basis_psi(s.terms[t].basis, s.charge, x, y, z, r);
                        grid.re[m] = v.real();
                        if (grid.complex) grid.im[m] = v.imag();
                    }
                }
        };
        // The threshold is per slice, and terms count as work. With one term, side 41 gives 1681
        // against 60000 / 41 = 1463, while side 39 gives 1521 against 1538 and stays below it.
        const std::size_t parts =
            core::parts_for(side * side * g.terms_.size(), points_for_two_threads / side);
        core::parallel_parts(parts, [&](std::size_t p) { rows(p, parts); });
        // A refusal after the last slice still cancels, and g is dropped.
        if (on_slice && !on_slice(static_cast<std::int64_t>(i), two_r))
            return SampleResult::cancelled;
    }
    *this = std::move(g);
    return SampleResult::done;
}

void StateGrids::at_time(double t, SampleTable& re, SampleTable& im) const {
    if (empty()) throw std::logic_error("StateGrids::at_time before sample");
    // The same R with another max_r is another grid, hence both tests. A new table needs no
    // initial fill, since combine writes all its points before they are read.
    for (SampleTable* table : {&re, &im})
        if (table->empty() || table->R() != R_ || table->div() != div_)
            *table = SampleTable(R_, div_, SampleTable::Unset{});
    // Evolved from the stored state, not from the previous frame, so times may come in any order
    // and rounding does not build up.
    const State now = evolved(state_, t);
    std::vector<std::complex<double>> c(now.terms.size());
    for (std::size_t k = 0; k < c.size(); ++k)
        c[k] = now.terms[k].coefficient;
    double* const a = re.values().data();
    double* const b = im.values().data();

    // psi at each point summed as state_psi sums it: the first term as it
    // is, a real term's imaginary part exactly 0 for a real coefficient.
    const auto combine = [&](std::size_t m0, std::size_t m1) {
        double largest = 0.0;
        for (std::size_t m = m0; m < m1; ++m) {
            std::complex<double> sum{0.0, 0.0};
            for (std::size_t k = 0; k < terms_.size(); ++k) {
                const TermGrid& g = terms_[k];
                std::complex<double> term;
                if (!g.complex) {
                    const double v = g.re[m];
                    term = {c[k].real() * v, c[k].imag() == 0.0 ? 0.0 : c[k].imag() * v};
                } else {
                    const double vr = g.re[m], vi = g.im[m];
                    term = {c[k].real() * vr - c[k].imag() * vi,
                            c[k].real() * vi + c[k].imag() * vr};
                }
                // Adding the first term to zero would turn a -0 into +0.
                sum = k == 0 ? term : sum + term;
            }
            a[m] = sum.real();
            b[m] = sum.imag();
            largest = std::max(largest, std::abs(sum));
        }
        return largest;
    };
    const std::size_t parts = core::parts_for(n_, points_for_two_threads);
    // One slot per part, so threads share no result. The overall peak is known only once all parts
    // end, which is why scaling is a second pass.
    std::vector<double> largest_of(parts, 0.0);
    core::parallel_parts(parts, [&](std::size_t p) {
        const auto [m0, m1] = core::part_range(n_, parts, p);
        largest_of[p] = combine(m0, m1);
    });
    const double largest = *std::max_element(largest_of.begin(), largest_of.end());

    // Scaled and their extremes found as sample_complex does.
    const double factor = 100.0 / largest;
    // No scaling for a state that is 0 at all points, or when the factor overflows: a peak of
    // 1e-307 would need 1e309.
    const bool scale = largest > 0.0 && std::isfinite(largest) && std::isfinite(factor);
    std::vector<std::pair<double, double>> re_ex(parts), im_ex(parts);
    core::parallel_parts(parts, [&](std::size_t p) {
        const auto [m0, m1] = core::part_range(n_, parts, p);
        double rlo = HUGE_VAL, rhi = -HUGE_VAL, ilo = HUGE_VAL, ihi = -HUGE_VAL;
        for (std::size_t m = m0; m < m1; ++m) {
            if (scale) {
                a[m] *= factor;
                b[m] *= factor;
            }
            // The first smallest and the last largest, as minmax_element
            // takes them (it tells -0 from +0).
            if (a[m] < rlo) rlo = a[m];
            if (!(a[m] < rhi)) rhi = a[m];
            if (b[m] < ilo) ilo = b[m];
            if (!(b[m] < ihi)) ihi = b[m];
        }
        re_ex[p] = {rlo, rhi};
        im_ex[p] = {ilo, ihi};
    });
    const auto join = [](const std::vector<std::pair<double, double>>& ex) {
        std::pair<double, double> out{HUGE_VAL, -HUGE_VAL};
        // Parts are joined in index order with the same tie rules, so the result does not depend
        // on how many there were.
        for (const auto& [lo, hi] : ex) {
            if (lo < out.first) out.first = lo;
            if (!(hi < out.second)) out.second = hi;
        }
        return out;
    };
    const auto [rlo, rhi] = join(re_ex);
    const auto [ilo, ihi] = join(im_ex);
    re.set_extremes(rlo, rhi);
    im.set_extremes(ilo, ihi);
}

} // namespace orbitals
