// What a state is drawn as and named by: the choice psicloud-export and
// psicloud-explorer share, given the orbital, (n, l, m) and state as their
// options give them.
#include "orbitals/general_orbital.h"
#include "orbitals/orbital.h"
#include "orbitals/state_parse.h"
#include "views/chosen.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

orbitals::State parsed(const std::string& text) {
    const auto p = orbitals::parse_state(text);
    EXPECT_TRUE(p.state) << text << ": " << p.error;
    return p.state.value_or(orbitals::State{});
}

// A state as psicloud-export's --time leaves it: evolved to t, seen moving,
// named with its time.
views::Asked moving(const std::string& text, double t, const std::string& typed) {
    views::Asked a;
    a.state = orbitals::evolved(parsed(text), t);
    a.state_typed = typed;
    a.moving = true;
    return a;
}

} // namespace

// An (n, l, m) evolved in time is the moving state, not the (n, l, m) at
// t = 0: psicloud-export keeps --nlm beside the state --time makes of it.
// The named orbital of those numbers, any other (n, l, m) and an ion alike.
TEST(ChosenOf, AMovingStateWinsOverItsNlm) {
    struct Case {
        orbitals::Nlm q;
        int charge;
    };
    for (const Case c : {Case{{3, 2, 1}, 1}, Case{{9, 3, -2}, 1}, Case{{3, 2, 1}, 2}}) {
        SCOPED_TRACE(orbitals::nlm_label(c.q) + " Z=" + std::to_string(c.charge));
        orbitals::State s;
        s.charge = c.charge;
        s.terms.push_back({1.0, orbitals::Basis{orbitals::BasisKind::real, c.q, {}}});
        views::Asked a;
        a.nlm = c.q;
        a.state = orbitals::evolved(s, 7.0);
        a.state_typed = orbitals::nlm_label(c.q) + " at t=7";
        a.charge = c.charge;
        a.moving = true;
        const views::Chosen chosen = views::chosen_of(a);
        EXPECT_FALSE(chosen.named);
        EXPECT_FALSE(chosen.psi);
        EXPECT_TRUE(chosen.complex_psi);
        if (!chosen.complex_psi) continue;
        // psi(t) = e^{-i E_n t} psi(0), E_n = -Z²/(2 n²).
        const double x = 1.5 / c.charge, y = 0.5 / c.charge, z = 1.0 / c.charge;
        const double r = std::sqrt(x * x + y * y + z * z);
        const double E = -0.5 * c.charge * c.charge / (c.q.n * c.q.n);
        const std::complex<double> want =
            std::polar(1.0, -E * 7.0) * orbitals::real_orbital_psi(c.q, c.charge, x, y, z, r);
        const std::complex<double> got = chosen.complex_psi(x, y, z, r);
        EXPECT_NEAR(got.real(), want.real(), 1e-12 * std::abs(want));
        EXPECT_NEAR(got.imag(), want.imag(), 1e-12 * std::abs(want));
        const std::string charged = c.charge == 1 ? "" : " (Z=" + std::to_string(c.charge) + ")";
        EXPECT_EQ(chosen.label, a.state_typed + charged);
    }
    // At rest, an (n, l, m) of a named orbital is that orbital.
    views::Asked still;
    still.nlm = orbitals::Nlm{3, 2, 1};
    const views::Chosen named = views::chosen_of(still);
    ASSERT_TRUE(named.named);
    EXPECT_EQ(named.label, orbitals::find_orbital(*named.named)->label);
}

// One hybrid alone keeps its name only as itself: coefficient 1 at rest.
// With a sign, a phase or a time it is named as typed, as any other state
// of one term is ("-2p_z"), so that its title tells which lobe is which.
TEST(ChosenOf, OneHybridIsNamedAsItselfOnlyWithCoefficientOne) {
    struct Case {
        views::Asked asked;
        const char* label;
        const char* save_name;
    };
    const auto at_rest = [](const std::string& text) {
        views::Asked a;
        a.state = parsed(text);
        a.state_typed = text;
        return a;
    };
    const Case cases[] = {
        {at_rest("sp3:1"), "sp³ hybrid 1", "sp3_1"},
        {at_rest("-sp3:1"), "-sp3:1", "-sp3_1"},
        {at_rest("i sp3:1"), "i sp3:1", "i_sp3_1"},
        {at_rest("0.6@90 sp3d:2"), "0.6@90 sp3d:2", "0.6_90_sp3d_2"},
        {at_rest("(0.6+0.8i) sp:1"), "(0.6+0.8i) sp:1", "0.6+0.8i_sp_1"},
        {moving("sp3:1", 7.0, "sp3:1 at t=7"), "sp3:1 at t=7", "sp3_1_at_t_7"},
        // At t = 0 too: a moving state's frames are named by their times.
        {moving("sp3:1", 0.0, "sp3:1 at t=0"), "sp3:1 at t=0", "sp3_1_at_t_0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked.state_typed);
        const views::Chosen chosen = views::chosen_of(c.asked);
        EXPECT_EQ(chosen.label, c.label);
        EXPECT_EQ(chosen.save_name, c.save_name);
    }
    // The -2p_z beside it, which was always named as typed.
    EXPECT_EQ(views::chosen_of(at_rest("-2p_z")).label, "-2p_z");
}
