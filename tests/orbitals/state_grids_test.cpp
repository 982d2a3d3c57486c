#include "orbitals/sample_table.h"
#include "orbitals/state.h"
#include "orbitals/state_grids.h"
#include "orbitals/state_parse.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

using namespace orbitals;

namespace {

State parsed(const std::string& text, int charge = 1) {
    StateParse p = parse_state(text);
    EXPECT_TRUE(p.state) << text << ": " << p.error;
    State s = p.state.value_or(State{});
    s.charge = charge;
    return s;
}

// Bit for bit, so that -0 and +0 and every last digit count.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_same_tables(const SampleTable& got, const SampleTable& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    ASSERT_TRUE(same_bits(got.div(), want.div())) << what;
    const auto g = got.values(), w = want.values();
    std::size_t differing = 0;
    for (std::size_t m = 0; m < g.size(); ++m)
        differing += same_bits(g[m], w[m]) ? 0 : 1;
    EXPECT_EQ(differing, 0u) << what;
    ASSERT_TRUE(got.extremes() && want.extremes()) << what;
    EXPECT_TRUE(same_bits(got.extremes()->first, want.extremes()->first)) << what;
    EXPECT_TRUE(same_bits(got.extremes()->second, want.extremes()->second)) << what;
}

} // namespace

// A frame formed from the term grids is the state sampled anew at that time,
// bit for bit: real, complex and hybrid terms, real and complex
// coefficients, an ion, odd and even resolutions, times 0 to many periods.
TEST(StateGrids, FramesEqualTheStateSampledAtTheirTime) {
    struct Case {
        const char* state;
        int charge;
        double range;
        std::int64_t R;
    };
    const Case cases[] = {
        {"0.6 1s + 0.8 2p_z", 1, 8.0, 7},
        {"|2,1,1> + 0.5i 3d_z2 - 0.3@45 (4,3,-2) + 0.2 |3,2,-1>", 1, 20.0, 10},
        {"sp3:1 + i |2,0,0>", 1, 6.0, 9},
        {"(0.6+0.8i)*|2,1,1> + 1s", 3, 4.0, 8},
        {"2p_z", 1, 10.0, 5},
    };
    for (const Case& c : cases) {
        const State s = parsed(c.state, c.charge);
        StateGrids grids;
        ASSERT_EQ(grids.sample(s, c.range, c.R), SampleResult::done) << c.state;
        SampleTable re, im;
        for (const double t : {0.0, 1.0, 37.25, 1234.5, -20.0}) {
            const State now = evolved(s, t);
            SampleTable want_re, want_im;
            sample_complex(
                want_re, want_im,
                [&now](double x, double y, double z, double r) {
                    return state_psi(now, x, y, z, r);
                },
                c.range, c.R);
            grids.at_time(t, re, im);
            const std::string what = std::string(c.state) + " at t=" + std::to_string(t);
            expect_same_tables(re, want_re, what + " (real part)");
            expect_same_tables(im, want_im, what + " (imaginary part)");
        }
    }
}

// Frames after the first are written into the same tables; a cancelled
// sampling leaves nothing behind; the memory is known beforehand.
TEST(StateGrids, ReusesTablesCancelsAndCountsItsBytes) {
    const State s = parsed("|2,1,1> + 1s + 3d_z2");
    StateGrids grids;
    ASSERT_EQ(grids.sample(s, 10.0, 6), SampleResult::done);
    SampleTable re, im;
    grids.at_time(0.0, re, im);
    const double* block = re.values().data();
    grids.at_time(5.0, re, im);
    EXPECT_EQ(re.values().data(), block);

    // One value a point for each real term, two for the complex one.
    EXPECT_EQ(StateGrids::grid_bytes(s, 6), std::uint64_t{13 * 13 * 13} * 8 * 4);
    EXPECT_FALSE(StateGrids::grid_bytes(s, std::int64_t{1} << 62));

    int slices = 0;
    EXPECT_EQ(grids.sample(s, 10.0, 6, [&](std::int64_t, std::int64_t) { return ++slices < 3; }),
              SampleResult::cancelled);
    EXPECT_EQ(slices, 3);
    EXPECT_TRUE(grids.empty());
    EXPECT_THROW(grids.sample(s, 10.0, 0), std::invalid_argument);
}
