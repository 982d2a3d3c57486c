// What a state is drawn as and named by: the choice psicloud-export and
// psicloud-explorer share, given the orbital, (n, l, m) and state as their
// options give them.
#include "orbitals/general_orbital.h"
#include "orbitals/orbital.h"
#include "views/chosen.h"

#include <cmath>
#include <gtest/gtest.h>
#include <optional>
#include <string>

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
