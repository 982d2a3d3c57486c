// The period an animation of a moving state loops over, which
// psicloud-export's --animate and psicloud-explorer's time slider, Play and
// animation save all take from here.
#include "orbitals/state_numbers.h"
#include "orbitals/state_parse.h"
#include "views/animation.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <string>

namespace {

orbitals::State parsed(const char* text) {
    const auto p = orbitals::parse_state(text);
    EXPECT_TRUE(p.state) << text << ": " << p.error;
    return p.state.value_or(orbitals::State{});
}

} // namespace

// The loop closes where the density repeats: one slowest beat for two
// shells, five for 1s + 2s + 3s (whose GIF jumped at its seam over one).
// Where the density repeats only after more slowest beats than an animation
// can show, it runs over one and says that its loop does not close; a state
// of one shell turns its phase once (2 pi / |E_n|).
TEST(AnimationPeriod, TheLoopClosesWhereTheDensityRepeats) {
    struct Case {
        const char* state;
        double slowest_beats; // 0: the phase's turn of one shell
        bool closes;
    };
    const Case cases[] = {
        {"0.6 1s + 0.8 2p_z", 1, true},
        {"1s + 2s + 3s", 5, true},
        {"2s + 3s + 4s", 7, true},
        {"1s + 2s + 3s + 4s + (5,0,0)", 1, false}, // 81 slowest beats
        {"3s + 4s + (5,0,0)", 1, false},           // 81 as well
        {"2p_z", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const orbitals::State s = parsed(c.state);
        const auto beats = orbitals::beats(s);
        const double want = c.slowest_beats > 0 ? c.slowest_beats * beats.front().period
                                                : 2.0 * std::numbers::pi / 0.125;
        EXPECT_EQ(views::animation_period(s), want);
        const std::optional<std::string> notice = views::open_loop_notice(s);
        EXPECT_EQ(notice.has_value(), !c.closes);
        if (notice) {
            EXPECT_EQ(notice->find('\n'), std::string::npos) << *notice;
            EXPECT_NE(notice->find("slowest beat"), std::string::npos) << *notice;
        }
    }
}
