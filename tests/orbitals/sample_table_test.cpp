#include "orbitals/orbital.h"
#include "orbitals/orbital_formulas.h"
#include "orbitals/sample_table.h"
#include "orbitals/state_parse.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace orbitals;

namespace {
SampleTable sampled(int no, double max_r, std::int64_t R) {
    SampleTable t;
    EXPECT_EQ(sample(t, no, max_r, R), SampleResult::done);
    return t;
}
std::pair<double, double> value_range(const SampleTable& t) {
    const auto [lo, hi] = std::minmax_element(t.values().begin(), t.values().end());
    return {*lo, *hi};
}
} // namespace

// A complex state on the grid: |psi| is 100 at its largest, and the real
// and imaginary parts keep the phase of every point; both tables are of the
// grid that sample() lays.
TEST(SampleTable, ComplexValuesKeepTheirPhaseAndPeakAt100) {
    // (x + i y) e^{-r}, the shape of 2p_{+1}: its phase is the azimuth.
    const ComplexPointValue psi = [](double x, double y, double, double r) {
        return std::complex<double>(x, y) * std::exp(-r);
    };
    SampleTable re, im;
    sample_complex(re, im, psi, 3.0, 6);
    SampleTable plain;
    sample(
        plain, [](double, double, double, double) { return 1.0; }, 3.0, 6);
    ASSERT_EQ(re.size(), plain.size());
    ASSERT_EQ(im.size(), plain.size());
    double largest = 0.0;
    for (std::size_t m = 0; m < re.size(); ++m) {
        const Row a = re.row(m), b = plain.row(m);
        ASSERT_EQ(a.x, b.x);
        ASSERT_EQ(a.y, b.y);
        ASSERT_EQ(a.z, b.z);
        const std::complex<double> v(std::as_const(re).values()[m], std::as_const(im).values()[m]);
        largest = std::max(largest, std::abs(v));
        if (a.x != 0.0 || a.y != 0.0) {
            EXPECT_NEAR(std::arg(v), std::atan2(a.y, a.x), 1e-12) << m;
        } else {
            EXPECT_EQ(std::abs(v), 0.0);
        }
    }
    EXPECT_NEAR(largest, 100.0, 1e-12);
    EXPECT_EQ(re.extremes(), value_range(re));
    EXPECT_EQ(im.extremes(), value_range(im));
}

TEST(SampleTable, CoordinatesAreOneMultiplicationAndExactlySymmetric) {
    const SampleTable t = sampled(1, 30.0, 7);
    const double div = 30.0 / 7.0;
    EXPECT_EQ(t.div(), div);
    const std::size_t n = t.n();
    for (std::size_t m = 0; m < t.size(); m += 37) {
        const Row row = t.row(m);
        const auto i = static_cast<double>(m / (n * n)), j = static_cast<double>((m / n) % n),
                   k = static_cast<double>(m % n);
        EXPECT_EQ(row.x, div * (i - 7));
        EXPECT_EQ(row.y, div * (j - 7));
        EXPECT_EQ(row.z, div * (k - 7));
    }
    for (std::int64_t i = 0; i <= 14; ++i)
        EXPECT_EQ(t.coordinate(i), -t.coordinate(14 - i));
    const Row mid = t.row((t.size() - 1) / 2);
    EXPECT_EQ(mid.x, 0.0);
    EXPECT_EQ(mid.y, 0.0);
    EXPECT_EQ(mid.z, 0.0);
    EXPECT_FALSE(std::signbit(mid.x));
}

TEST(SampleTable, RowsHoldTheOrbitalAtTheirCoordinatesBeforeScaling) {
    // Sampling 3d_z2 and scaling back must give psi at the coordinates as read,
    // with r summed x, y, z: compare against a plain row-by-row loop. At
    // resolution 64 the slices are shared with a second thread.
    SampleTable t = sampled(23, 12.0, 64);
    double max_value = -1;
    std::vector<double> plain(t.size());
    for (std::size_t m = 0; m < t.size(); ++m) {
        const Row r = t.row(m);
        plain[m] = psi(23, r.x, r.y, r.z, std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z));
        max_value = std::max(max_value, plain[m]);
    }
    const double factor = 100.0 / max_value;
    for (std::size_t m = 0; m < t.size(); ++m)
        ASSERT_EQ(t.values()[m], plain[m] * factor) << m;
}

TEST(SampleTable, ResolutionOne) {
    std::vector<std::pair<std::int64_t, std::int64_t>> slices;
    SampleTable t;
    sample(t, 3, 30.0, 1, [&](std::int64_t i, std::int64_t two_r) {
        slices.emplace_back(i, two_r);
        return true;
    });
    EXPECT_EQ(t.size(), 27u);
    EXPECT_EQ(t.div(), 30.0);
    EXPECT_EQ(t.coordinate(0), -30.0);
    EXPECT_EQ(t.coordinate(1), 0.0);
    EXPECT_EQ(t.coordinate(2), 30.0);
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected{{0, 2}, {1, 2}, {2, 2}};
    EXPECT_EQ(slices, expected);
}

TEST(SampleTable, ScaledRanges) {
    struct Case {
        int no;
        double max_r;
        std::int64_t R;
        double lo, hi;
    };
    const Case cases[] = {
        {1, 30.0, 50, 0.0, 100.0},    // all positive, largest at the centre
        {14, 30.0, 50, -50.0, 100.0}, // 3d_z2
        {23, 30.0, 1, -200.0, 100.0}, // 4d_z2, scaled to the largest signed value
        // 2p_x over ranges so small that 100 over the largest value overflows.
        {3, 1e-300, 1, -100.0, 100.0},
        {3, 1e-320, 1, -100.0, 100.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.no);
        const SampleTable t = sampled(c.no, c.max_r, c.R);
        const auto [lo, hi] = value_range(t);
        // The extremes the sampler reports are exactly those of the table.
        ASSERT_TRUE(t.extremes().has_value());
        EXPECT_EQ(t.extremes()->first, lo);
        EXPECT_EQ(t.extremes()->second, hi);
        EXPECT_NEAR(lo, c.lo, 1e-9);
        EXPECT_LE(std::abs(hi - 100.0), std::nextafter(100.0, 200.0) - 100.0);
    }
    const SampleTable s1 = sampled(1, 30.0, 50);
    EXPECT_EQ(*std::max_element(s1.values().begin(), s1.values().end()),
              s1.values()[(s1.size() - 1) / 2]);
    EXPECT_GE(value_range(s1).first, 0.0);
    // Writable access may change values: the extremes are then no longer known.
    SampleTable changed = sampled(1, 30.0, 2);
    changed.values()[0] = 1e9;
    EXPECT_FALSE(changed.extremes().has_value());
}

// Every state but the 30 named orbitals is scaled by its largest |psi|, so
// that a state whose values are all negative (-1s) is drawn at all, and the
// table of -psi is the table of psi with its signs swapped, bit for bit.
// The named orbitals keep their largest signed value (4d_z2 above runs from
// -200 to 100 at resolution 1); its own (n, l, m) as a value function runs
// from -100 to 50 there.
TEST(SampleTable, ValueFunctionsAreScaledByTheirLargestSize) {
    const auto named = [](int no, double sign) -> PointValue {
        return [no, sign](double x, double y, double z, double r) {
            return sign * normalised_psi(no, x, y, z, r);
        };
    };
    const auto nlm = [](Nlm q, double sign) -> PointValue {
        return [q, sign](double x, double y, double z, double r) {
            return sign * nlm_psi(q, x, y, z, r);
        };
    };
    struct Case {
        const char* what;
        PointValue psi;
        Symmetry symmetry;
        double max_r;
        std::int64_t R;
    };
    const Case cases[] = {
        {"-1s", named(1, -1.0), symmetry_of(Nlm{1, 0, 0}), 5.0, 20},
        {"-1s unmirrored", named(1, -1.0), {}, 5.0, 20},
        {"-2s", named(2, -1.0), {}, 30.0, 50},
        {"2s", named(2, 1.0), {}, 30.0, 50},
        {"(4,2,0)", nlm({4, 2, 0}, 1.0), symmetry_of(Nlm{4, 2, 0}), 30.0, 1},
        {"-(4,2,0)", nlm({4, 2, 0}, -1.0), {}, 30.0, 1},
        {"-3d (15)", named(15, -1.0), symmetry_of(nlm_of_named(15)), 20.0, 70}, // two threads
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SampleTable tables[2];
        const PointValue minus = [&c](double x, double y, double z, double r) {
            return -c.psi(x, y, z, r);
        };
        ASSERT_EQ(sample(tables[0], c.psi, c.symmetry, c.max_r, c.R), SampleResult::done);
        ASSERT_EQ(sample(tables[1], minus, c.symmetry, c.max_r, c.R), SampleResult::done);
        const SampleTable &t = tables[0], &negated = tables[1];
        // Each value is psi there over the largest |psi| of the grid, in percent.
        double largest = 0.0;
        for (std::size_t m = 0; m < t.size(); ++m) {
            const Row row = t.row(m);
            largest = std::max(
                largest, std::abs(c.psi(row.x, row.y, row.z,
                                        std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z))));
        }
        std::size_t off = 0, unswapped = 0;
        for (std::size_t m = 0; m < t.size(); ++m) {
            const Row row = t.row(m);
            const double psi = c.psi(row.x, row.y, row.z,
                                     std::sqrt(row.x * row.x + row.y * row.y + row.z * row.z));
            off += std::abs(row.value - 100.0 * psi / largest) > 1e-12;
            unswapped += negated.values()[m] != -t.values()[m];
        }
        EXPECT_EQ(off, 0u);
        EXPECT_EQ(unswapped, 0u);
        ASSERT_TRUE(t.extremes().has_value());
        EXPECT_EQ(*t.extremes(), value_range(t));
        EXPECT_NEAR(std::max(-t.extremes()->first, t.extremes()->second), 100.0, 1e-12);
        ASSERT_TRUE(negated.extremes().has_value());
        EXPECT_EQ(negated.extremes()->first, -t.extremes()->second);
        EXPECT_EQ(negated.extremes()->second, -t.extremes()->first);
    }
    SampleTable t;
    sample(t, nlm({4, 2, 0}, 1.0), 30.0, 1);
    EXPECT_NEAR(t.extremes()->first, -100.0, 1e-9);
    EXPECT_NEAR(t.extremes()->second, 50.0, 1e-9);
}

TEST(SampleTable, MirrorSymmetryOfTwoPx) {
    const SampleTable t = sampled(3, 10.0, 6);
    const std::size_t n = t.n();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k) {
                const double v = t.values()[t.index(i, j, k)];
                ASSERT_EQ(v, -t.values()[t.index(n - 1 - i, j, k)]);
                if (i == n / 2) {
                    ASSERT_EQ(v, 0.0);
                }
            }
}

TEST(SampleTable, NoInfinityOrNanWhenNothingIsPositive) {
    // No formula, and a p orbital far out where every value underflows to zero.
    struct Case {
        int no;
        double max_r;
        std::int64_t R;
    };
    for (const Case c : {Case{0, 30.0, 2}, Case{31, 30.0, 2}, Case{3, 5000.0, 1}}) {
        const SampleTable t = sampled(c.no, c.max_r, c.R);
        for (double v : t.values())
            ASSERT_TRUE(std::isfinite(v)) << c.no;
    }
}

TEST(SampleTable, CancelledBetweenSlicesLeavesAnEmptyTable) {
    SampleTable t;
    int calls = 0;
    const auto result = sample(t, 1, 30.0, 4, [&](std::int64_t i, std::int64_t) {
        ++calls;
        return i < 2;
    });
    EXPECT_EQ(result, SampleResult::cancelled);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(t.empty());
}

TEST(SampleTable, MemoryIsKnownBeforeAllocating) {
    EXPECT_EQ(sample_table_bytes(50), 101ull * 101 * 101 * 8);
    EXPECT_EQ(sample_table_bytes(0), std::nullopt);
    EXPECT_EQ(sample_table_bytes(std::int64_t{1} << 40), std::nullopt);
    EXPECT_THROW(SampleTable(0, 1.0), std::invalid_argument);
    // The refusal names the resolution it was given.
    for (const std::int64_t R : {0, -3}) {
        try {
            SampleTable bad(R, 1.0);
            ADD_FAILURE() << "resolution " << R << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()),
                      "resolution must be at least 1, not " + std::to_string(R));
        }
    }
    SampleTable t;
    EXPECT_THROW(sample(t, 1, 1.0, 300000), std::bad_alloc); // 5 * 10^17 bytes
}

// From the grid on which a slice is shared between two threads, the table is
// the same bit for bit as on one thread, with the same extremes, and the
// slices are still reported one by one in order.
TEST(SampleTable, TwoThreadsGiveTheTableOfOneBitForBit) {
    std::int64_t R = 1;
    while (static_cast<std::size_t>((2 * R + 1) * (2 * R + 1)) < slice_points_for_two_threads)
        ++R;
    const std::size_t n = static_cast<std::size_t>(2 * R + 1);
    if (std::thread::hardware_concurrency() >= 2) {
        ASSERT_EQ(core::parts_for(n * n, slice_points_for_two_threads), 2u);
    }
    // 2p_y has its smallest value only in the first rows of a slice (y < 0),
    // 4f_y(3x2-y2) its largest among them.
    for (const int no : {2, 4, 14, 28, 30}) {
        SCOPED_TRACE(no);
        SampleTable tables[2];
        std::vector<std::int64_t> slices[2];
        const core::Threads threads[2] = {core::Threads::one, core::Threads::automatic};
        for (int t = 0; t < 2; ++t)
            ASSERT_EQ(sample(
                          tables[t], no, 30.0, R,
                          [&](std::int64_t i, std::int64_t) {
                              slices[t].push_back(i);
                              return true;
                          },
                          threads[t]),
                      SampleResult::done);
        const SampleTable &one = tables[0], &two = tables[1];
        ASSERT_EQ(one.size(), two.size());
        EXPECT_EQ(
            std::memcmp(one.values().data(), two.values().data(), one.size() * sizeof(double)), 0);
        const auto ex0 = one.extremes().value(), ex1 = two.extremes().value();
        EXPECT_EQ(std::memcmp(&ex0, &ex1, sizeof ex0), 0);
        EXPECT_EQ(slices[0], slices[1]);
        EXPECT_EQ(slices[1].size(), n);
        EXPECT_TRUE(std::is_sorted(slices[1].begin(), slices[1].end()));
    }
}

// A value function goes through the named orbitals' pass: the same grid, the
// largest value scaled to 100, the extremes, the progress and the cancelling.
// Given a named orbital's own (normalised) values, it gives that orbital's
// table up to the rounding of the normalisation factor; on a grid large
// enough for the second thread as well.
TEST(SampleTable, ValueFunctionSharesTheNamedOrbitalsPass) {
    for (const std::int64_t R : {std::int64_t{5}, std::int64_t{70}}) {
        const SampleTable named = sampled(13, 12.0, R);
        SampleTable filled;
        std::int64_t slices = 0;
        const PointValue psi = [](double x, double y, double z, double r) {
            return normalised_psi(13, x, y, z, r);
        };
        ASSERT_EQ(sample(filled, psi, 12.0, R,
                         [&](std::int64_t, std::int64_t) {
                             ++slices;
                             return true;
                         }),
                  SampleResult::done);
        EXPECT_EQ(slices, 2 * R + 1);
        const SampleTable& t = filled;
        EXPECT_EQ(t.div(), named.div());
        ASSERT_EQ(t.size(), named.size());
        for (std::size_t m = 0; m < t.size(); ++m)
            ASSERT_NEAR(t.values()[m], named.values()[m], 1e-11) << R << " " << m;
        ASSERT_TRUE(t.extremes());
        EXPECT_NEAR(t.extremes()->second, 100.0, 1e-12);
        EXPECT_EQ(value_range(t), *t.extremes());
    }
    SampleTable t;
    EXPECT_EQ(sample(
                  t, [](double, double, double, double) { return 1.0; }, 3.0, 4,
                  [](std::int64_t i, std::int64_t) { return i < 2; }),
              SampleResult::cancelled);
    EXPECT_TRUE(t.empty());
    // No function: zeros, unscaled, as for a number without a formula.
    sample(t, PointValue(), 3.0, 2);
    EXPECT_EQ(value_range(t), std::make_pair(0.0, 0.0));
}

namespace {

// The table every value of which is computed: no symmetry used.
SampleTable fully_sampled(const PointValue& psi, double range, std::int64_t R,
                          core::Threads threads) {
    SampleTable t;
    EXPECT_EQ(sample(t, psi, Symmetry{}, range, R, {}, threads), SampleResult::done);
    return t;
}

void expect_same_bits(const SampleTable& got, const SampleTable& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    std::size_t differ = 0, first = 0;
    for (std::size_t m = 0; m < got.size(); ++m)
        if (std::memcmp(&got.values()[m], &want.values()[m], sizeof(double)) != 0 && differ++ == 0)
            first = m;
    EXPECT_EQ(differ, 0u) << what << ", first at " << first;
    ASSERT_TRUE(got.extremes() && want.extremes()) << what;
    const auto a = *got.extremes(), b = *want.extremes();
    EXPECT_EQ(std::memcmp(&a.first, &b.first, sizeof(double)), 0) << what;
    EXPECT_EQ(std::memcmp(&a.second, &b.second, sizeof(double)), 0) << what;
}

// A named orbital's table against the fully sampled table of its formula as
// a value function, which is scaled by the largest size where the named one
// is scaled by the largest value: where the negative values reach farther
// (4d_z2 far out), the same values but for that one factor, each within a
// few units of the last place and of the same sign, zeros where zeros are.
void expect_same_up_to_scale(const SampleTable& named, const SampleTable& full,
                             const std::string& what) {
    ASSERT_TRUE(full.extremes()) << what;
    if (!(-full.extremes()->first > full.extremes()->second)) {
        expect_same_bits(named, full, what);
        return;
    }
    ASSERT_EQ(named.size(), full.size()) << what;
    ASSERT_TRUE(named.extremes()) << what;
    const double factor = named.extremes()->second / full.extremes()->second;
    std::size_t differ = 0, first = 0;
    for (std::size_t m = 0; m < named.size(); ++m) {
        const double a = named.values()[m], b = full.values()[m];
        const bool same = std::signbit(a) == std::signbit(b) && (a == 0.0) == (b == 0.0) &&
                          std::abs(a - b * factor) <= 1e-15 * std::abs(a);
        if (!same && differ++ == 0) first = m;
    }
    EXPECT_EQ(differ, 0u) << what << ", first at " << first;
    EXPECT_NEAR(named.extremes()->first, full.extremes()->first * factor,
                1e-15 * std::abs(named.extremes()->first))
        << what;
}

} // namespace

// A table sampled by its symmetry, one half, quarter or eighth computed and
// the rest mirrored, is the fully sampled table to the last bit, extremes
// included: every named orbital (through its own formula) and a spread of
// (n, l, m) and ions, at odd and even resolutions, on one thread and two,
// with ranges where values underflow to zeros of either sign far out. (A
// named orbital and its formula as a value function are scaled alike only
// where the largest value is the largest size: elsewhere they differ by
// that factor alone.)
TEST(SampleTable, MirroredTablesAreTheFullySampledOnes) {
    struct Grid {
        double range;
        std::int64_t R;
    };
    const Grid grids[] = {{30.0, 7}, {12.0, 10}, {2000.0, 9}, {1e-300, 3}, {40.0, 64}};
    const core::Threads threads[] = {core::Threads::one, core::Threads::automatic};
    for (int no = 1; no <= 30; ++no) {
        const double a = detail::constant_factor(no);
        const PointValue psi = detail::with_formula(no, [a]<int No>() -> PointValue {
            if constexpr (No == 0)
                return {};
            else
                return [a](double x, double y, double z, double r) {
                    return detail::psi<No>(a, x, y, z, r);
                };
        });
        for (const Grid& g : grids)
            for (const core::Threads th : threads) {
                if (g.R == 64 && no % 7 != 0) continue; // the two-thread grid for a few
                SampleTable mirrored;
                ASSERT_EQ(sample(mirrored, no, g.range, g.R, {}, th), SampleResult::done);
                expect_same_up_to_scale(mirrored, fully_sampled(psi, g.range, g.R, th),
                                        "orbital " + std::to_string(no) + " range " +
                                            std::to_string(g.range) + " R " + std::to_string(g.R));
            }
    }
    const Nlm spread[] = {{5, 4, -2}, {5, 4, 3},     {6, 3, -3},  {7, 6, 5},     {9, 5, -4},
                          {12, 7, 7}, {18, 17, -16}, {30, 15, 0}, {30, 29, -29}, {8, 0, 0}};
    for (const Nlm& q : spread)
        for (const int Z : {1, 3})
            for (const Grid& g : {Grid{3.0 * q.n * q.n / Z, 8}, Grid{2.0 * q.n * q.n / Z, 11}}) {
                const PointValue psi = [q, Z](double x, double y, double z, double r) {
                    return ion_psi(q, Z, x, y, z, r);
                };
                SampleTable mirrored;
                ASSERT_EQ(sample(mirrored, psi, symmetry_of(q), g.range, g.R), SampleResult::done);
                expect_same_bits(
                    mirrored, fully_sampled(psi, g.range, g.R, core::Threads::automatic),
                    nlm_label(q) + " Z=" + std::to_string(Z) + " R " + std::to_string(g.R));
            }
}

// Mirrored sampling tells every slice once, in order, and can be cancelled.
TEST(SampleTable, MirroredSamplingReportsEverySliceInOrder) {
    SampleTable t;
    std::vector<std::int64_t> told;
    ASSERT_EQ(sample(t, 14, 20.0, 6,
                     [&](std::int64_t i, std::int64_t two_r) {
                         EXPECT_EQ(two_r, 12);
                         told.push_back(i);
                         return true;
                     }),
              SampleResult::done);
    std::vector<std::int64_t> all(13);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(told, all);
    EXPECT_EQ(sample(t, 14, 20.0, 6, [](std::int64_t i, std::int64_t) { return i < 4; }),
              SampleResult::cancelled);
    EXPECT_TRUE(t.empty());
}

// Real states take the symmetry their terms share: a state sampled by it is
// the fully sampled one to the last bit; where the terms differ along an
// axis, that axis is sampled whole.
TEST(SampleTable, StatesAreSampledByTheSymmetryTheirTermsShare) {
    struct Case {
        const char* state;
        int charge;
        Symmetry want;
    };
    const Case cases[] = {
        {"0.6 1s + 0.8 2p_z", 1, {1, 1, 0}},
        {"sp:1", 1, {1, 1, 0}},
        {"sp2:2", 1, {0, 0, 1}},
        {"sp3d2:5", 2, {1, 1, 0}},
        {"sp3:1", 1, {0, 0, 0}},
        {"3d_z2 + (5,4,0) - 0.3 1s", 3, {1, 1, 1}},
        {"2p_x + (4,3,3)", 1, {-1, 1, 1}},
        {"|3,2,0> + 4d_yz", 1, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        StateParse p = parse_state(c.state);
        ASSERT_TRUE(p.state) << c.state << ": " << p.error;
        State s = *p.state;
        s.charge = c.charge;
        const Symmetry sym = symmetry_of(s);
        EXPECT_EQ(std::tie(sym.x, sym.y, sym.z), std::tie(c.want.x, c.want.y, c.want.z)) << c.state;
        const PointValue psi = [s](double x, double y, double z, double r) {
            return real_state_psi(s, x, y, z, r);
        };
        for (const std::int64_t R : {std::int64_t{6}, std::int64_t{9}, std::int64_t{64}}) {
            // (On the two-thread grid, the states not mirrored in x.)
            if (R == 64 && c.want.x != 0) continue;
            SampleTable mirrored;
            ASSERT_EQ(sample(mirrored, psi, sym, 25.0 / c.charge, R), SampleResult::done);
            expect_same_bits(mirrored, fully_sampled(psi, 25.0 / c.charge, R, core::Threads::one),
                             std::string(c.state) + " R " + std::to_string(R));
        }
    }
}
