// States: one real term is the real orbital to the last bit, the complex
// eigenstates are the textbook R_nl Y_l^m (Condon-Shortley phase), the
// canonical map's norm is the integral of |psi|² over space, and time moves
// each shell by its own phase.
#include "orbitals/general_orbital.h"
#include "orbitals/orbital.h"
#include "orbitals/state.h"
#include "orbitals/state_parse.h"
#include "support/quadrature.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using orbitals::Basis;
using orbitals::BasisKind;
using orbitals::Nlm;
using orbitals::State;
using cd = std::complex<double>;

namespace {

const double pi = std::numbers::pi;

State one_term(Basis b, cd c = {1.0, 0.0}, int charge = 1) {
    State s;
    s.charge = charge;
    s.terms.push_back({c, b});
    return s;
}

Basis real(Nlm q) {
    return {BasisKind::real, q, {}};
}
Basis complex_state(Nlm q) {
    return {BasisKind::complex, q, {}};
}

// Written without the library: a state as written (not normalised).
State written(const char* text) {
    const auto p = orbitals::parse_state(text);
    EXPECT_TRUE(p.state) << text << ": " << p.error;
    return p.state.value_or(State{});
}

struct Point {
    double x, y, z;
    double r() const { return std::sqrt(x * x + y * y + z * z); }
};

// Off the axes and on them, where many orbitals are a zero of either sign.
const std::vector<Point> points{{0.7, -1.3, 2.1}, {-3.0, 0.5, -0.25}, {0.0, 0.0, 1.5},
                                {5.5, 4.0, -6.5}, {0.0, 0.0, 0.0},    {-12.0, 9.0, 20.0},
                                {0.0, -1.0, 2.0}, {-2.0, 0.0, -1.0},  {-1.0, -1.0, 0.0}};

// The same double to the last bit, the sign of a zero too.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

cd psi_of(const State& s, const Point& p) {
    return orbitals::state_psi(s, p.x, p.y, p.z, p.r());
}

// The integral over space of |psi|² for a state of shell n, as in the
// hybrid tests: exact to rounding for these polynomial-times-exponential
// functions.
double integral_of_norm(const State& s, int n) {
    return test_support::integral_over_space(
        [&](double x, double y, double z, double) {
            return std::norm(psi_of(s, Point{x, y, z}));
        },
        n, 16, 16, 24);
}

} // namespace

// The pictures of real orbitals must not change when they are drawn as
// states: the value is the very double of the function psicloud-export uses
// (normalised_psi for the 30 named, nlm_psi or ion_psi otherwise), and the
// imaginary part exactly 0, at time 0 and as real_state_psi.
TEST(State, OneRealTermIsTheRealOrbitalToTheLastBit) {
    std::vector<Nlm> orbitals_to_try;
    for (int no = 1; no <= orbitals::orbital_count; ++no)
        orbitals_to_try.push_back(orbitals::nlm_of_named(no));
    for (const Nlm& q :
         {Nlm{5, 4, -2}, Nlm{7, 6, 6}, Nlm{8, 0, 0}, Nlm{30, 15, -3}, Nlm{18, 17, 17}})
        orbitals_to_try.push_back(q);
    for (const int charge : {1, 3}) {
        for (const Nlm& q : orbitals_to_try) {
            const State s = one_term(real(q), {1.0, 0.0}, charge);
            ASSERT_TRUE(orbitals::is_real(s));
            for (const Point& p : points) {
                const auto named = orbitals::named_orbital_of(q);
                double expected = 0.0;
                if (charge == 1)
                    expected = named ? orbitals::normalised_psi(*named, p.x, p.y, p.z, p.r())
                                     : orbitals::nlm_psi(q, p.x, p.y, p.z, p.r());
                else
                    expected = named ? 3.0 * std::sqrt(3.0) *
                                           orbitals::normalised_psi(*named, 3 * p.x, 3 * p.y,
                                                                    3 * p.z, 3 * p.r())
                                     : orbitals::ion_psi(q, charge, p.x, p.y, p.z, p.r());
                const cd v = psi_of(s, p);
                const cd later = psi_of(orbitals::evolved(s, 0.0), p);
                EXPECT_TRUE(same_bits(v.real(), expected))
                    << q.n << "," << q.l << "," << q.m << ": " << v.real() << " vs " << expected;
                EXPECT_TRUE(same_bits(v.imag(), 0.0)) << v.imag();
                EXPECT_TRUE(same_bits(later.real(), expected));
                EXPECT_TRUE(same_bits(orbitals::real_state_psi(s, p.x, p.y, p.z, p.r()), expected));
            }
            // As written in the grammar too, and normalised as it stands.
            const auto parsed = orbitals::parse_state(orbitals::basis_text(real(q)));
            ASSERT_TRUE(parsed.state) << parsed.error;
            EXPECT_TRUE(parsed.was_normalised);
            EXPECT_EQ(parsed.state->terms.front().coefficient, cd(1.0, 0.0));
        }
    }
}

// R_nl Y_l^m written out from the tables of physics texts (Condon-Shortley
// phase: Y_1^1 = -sqrt(3/(8 pi)) sin(theta) e^{i phi}).
TEST(State, ComplexEigenstatesAreTheTextbookOnes) {
    const auto R21 = [](double r) { return r * std::exp(-r / 2) / (2 * std::sqrt(6.0)); };
    const auto R31 = [](double r) {
        return 8.0 / (27 * std::sqrt(6.0)) * (1 - r / 6) * r * std::exp(-r / 3);
    };
    const auto R32 = [](double r) {
        return 4.0 / (81 * std::sqrt(30.0)) * r * r * std::exp(-r / 3);
    };
    const auto R43 = [](double r) {
        return 1.0 / (768 * std::sqrt(35.0)) * r * r * r * std::exp(-r / 4);
    };
    const auto e = [](int m, double phi) { return std::polar(1.0, m * phi); };
    struct Case {
        Nlm q;
        std::function<cd(double r, double theta, double phi)> psi;
    };
    const std::vector<Case> cases{
        {{2, 1, 1},
         [&](double r, double t, double f) {
             return R21(r) * -std::sqrt(3 / (8 * pi)) * std::sin(t) * e(1, f);
         }},
        {{2, 1, -1},
         [&](double r, double t, double f) {
             return R21(r) * std::sqrt(3 / (8 * pi)) * std::sin(t) * e(-1, f);
         }},
        {{3, 1, 1},
         [&](double r, double t, double f) {
             return R31(r) * -std::sqrt(3 / (8 * pi)) * std::sin(t) * e(1, f);
         }},
        {{3, 2, 1},
         [&](double r, double t, double f) {
             return R32(r) * -std::sqrt(15 / (8 * pi)) * std::sin(t) * std::cos(t) * e(1, f);
         }},
        {{3, 2, -2},
         [&](double r, double t, double f) {
             return R32(r) * 0.25 * std::sqrt(15 / (2 * pi)) * std::pow(std::sin(t), 2) * e(-2, f);
         }},
        {{3, 2, 0},
         [&](double r, double t, double) {
             return cd(R32(r) * 0.25 * std::sqrt(5 / pi) * (3 * std::pow(std::cos(t), 2) - 1));
         }},
        {{4, 3, 3},
         [&](double r, double t, double f) {
             return R43(r) * -0.125 * std::sqrt(35 / pi) * std::pow(std::sin(t), 3) * e(3, f);
         }},
        {{4, 3, -1},
         [&](double r, double t, double f) {
             return R43(r) * 0.125 * std::sqrt(21 / pi) * std::sin(t) *
                    (5 * std::pow(std::cos(t), 2) - 1) * e(-1, f);
         }},
    };
    for (const Case& c : cases) {
        const State s = one_term(complex_state(c.q));
        EXPECT_FALSE(orbitals::is_real(s) && c.q.m != 0);
        for (const Point& p : points) {
            const double r = p.r();
            if (r == 0.0) continue;
            const cd expected = c.psi(r, std::acos(p.z / r), std::atan2(p.y, p.x));
            const cd v = psi_of(s, p);
            // Absolute below 1e-16: on the nodal planes the formula's own angles
            // (cos of acos of 0) leave 1e-19 where psi is zero.
            EXPECT_LT(std::abs(v - expected), 1e-13 * std::abs(expected) + 1e-16)
                << "|" << c.q.n << "," << c.q.l << "," << c.q.m << "> at " << p.x << "," << p.y
                << "," << p.z << ": " << v << " vs " << expected;
        }
    }
    // Beyond the closed forms' shells: Y_l^-m = (-1)^m conj(Y_l^m).
    for (const Nlm& q : {Nlm{12, 5, 3}, Nlm{30, 20, 7}, Nlm{9, 8, 8}})
        for (const Point& p : points) {
            const cd plus = psi_of(one_term(complex_state(q)), p);
            const cd minus = psi_of(one_term(complex_state({q.n, q.l, -q.m})), p);
            const double sign = q.m % 2 == 0 ? 1.0 : -1.0;
            EXPECT_LT(std::abs(minus - sign * std::conj(plus)), 1e-15 * std::abs(plus) + 1e-300);
        }
}

// The canonical map in the complex basis is the state: evaluated term by
// term in that basis it gives the same values as the terms as written.
TEST(State, ExpansionInTheComplexBasisIsTheSameFunction) {
    for (const char* text :
         {"2p_x", "3d_xy", "(5,4,-3)", "4f_y(3x2-y2)", "(2,1,1) + |2,1,1>", "sp3:2",
          "0.3 sp3d2:4 - 0.8i 3d_x2-y2 + |3,1,-1>", "(0.6+0.8i)*|2,1,1> + 0.7@90*2p_x - 1s"}) {
        const State s = written(text);
        State expanded;
        for (const auto& a : orbitals::eigen_expansion(s))
            expanded.terms.push_back({a.c, complex_state(a.q)});
        for (const Point& p : points) {
            const cd a = psi_of(s, p), b = psi_of(expanded, p);
            EXPECT_LT(std::abs(a - b), 1e-14 * (std::abs(a) + 1e-3)) << text;
        }
    }
    // The relations of the header, as numbers.
    const double h = std::sqrt(0.5);
    const auto px = orbitals::eigen_expansion(one_term(real({2, 1, 1})));
    ASSERT_EQ(px.size(), 2u);
    EXPECT_EQ(px[0].q.m, -1);
    EXPECT_NEAR(std::abs(px[0].c - cd(h, 0)), 0.0, 1e-16);
    EXPECT_NEAR(std::abs(px[1].c - cd(-h, 0)), 0.0, 1e-16);
    const auto dxy = orbitals::eigen_expansion(one_term(real({3, 2, -2})));
    ASSERT_EQ(dxy.size(), 2u);
    EXPECT_NEAR(std::abs(dxy[0].c - cd(0, h)), 0.0, 1e-16);  // |3,2,-2>: i/sqrt2
    EXPECT_NEAR(std::abs(dxy[1].c - cd(0, -h)), 0.0, 1e-16); // |3,2,2>: -i/sqrt2
}

// Terms that overlap: the norm is that of the function, by quadrature.
TEST(State, NormIsTheIntegralOfTheSquareEvenWhereTermsOverlap) {
    struct Case {
        const char* text;
        int n;
    };
    for (const Case& c : {Case{"(2,1,1) + |2,1,1>", 2}, Case{"sp3:1 + 0.5i 2s + |2,1,-1>", 2},
                          Case{"2p_x + i 2p_y - |2,1,1>", 2},
                          Case{"|3,2,1> + 3d_zx + 0.3 sp3d2:1 - 2i sp3d:4", 3}}) {
        State s = written(c.text);
        // Undo the parser's normalisation: the norm of the coefficients as
        // given is the point here.
        for (auto& t : s.terms)
            t.coefficient *= 1.7;
        EXPECT_NEAR(orbitals::norm_squared(s), integral_of_norm(s, c.n),
                    1e-10 * orbitals::norm_squared(s))
            << c.text;
        const auto n = orbitals::normalised(s);
        EXPECT_FALSE(n.was_normalised);
        EXPECT_NEAR(integral_of_norm(n.state, c.n), 1.0, 1e-10) << c.text;
    }
    EXPECT_NEAR(orbitals::norm_squared(written("(2,1,1) + |2,1,1>")), 1.0, 1e-15);
}

TEST(State, NormalisationKeepsNormalisedCoefficientsAndRefusesZero) {
    State s;
    s.terms = {{{3.0, 0.0}, real({1, 0, 0})}, {{0.0, -4.0}, real({2, 0, 0})}};
    const auto n = orbitals::normalised(s);
    EXPECT_FALSE(n.was_normalised);
    EXPECT_NEAR(std::abs(n.state.terms[0].coefficient - cd(0.6, 0)), 0.0, 1e-16);
    EXPECT_NEAR(std::abs(n.state.terms[1].coefficient - cd(0, -0.8)), 0.0, 1e-16);
    s.terms = {{{0.6, 0.0}, real({1, 0, 0})}, {{0.8, 0.0}, real({2, 1, 0})}};
    EXPECT_TRUE(orbitals::normalised(s).was_normalised);
    EXPECT_EQ(orbitals::normalised(s).state.terms[1].coefficient, cd(0.8, 0.0));
    // Far beyond the range of a double when squared, either way.
    for (const double big : {1e300, 1e-300}) {
        s.terms = {{{big, 0.0}, real({1, 0, 0})}, {{big, 0.0}, real({2, 0, 0})}};
        const auto m = orbitals::normalised(s);
        EXPECT_NEAR(m.state.terms[0].coefficient.real(), std::sqrt(0.5), 1e-15);
    }
    // Terms that cancel, exactly or in rounding.
    const double h = std::sqrt(0.5);
    for (const std::vector<orbitals::Term>& terms :
         {std::vector<orbitals::Term>{{{1.0, 0.0}, real({1, 0, 0})},
                                      {{-1.0, 0.0}, real({1, 0, 0})}},
          std::vector<orbitals::Term>{{{1.0, 0.0}, real({2, 1, 1})},
                                      {{-h, 0.0}, complex_state({2, 1, -1})},
                                      {{h, 0.0}, complex_state({2, 1, 1})}},
          std::vector<orbitals::Term>{{{0.0, 0.0}, real({1, 0, 0})}}}) {
        s.terms = terms;
        try {
            orbitals::normalised(s);
            ADD_FAILURE() << "a zero state was normalised";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(
                e.what(),
                "the terms cancel (to a millionth of their size or less), which leaves no state to "
                "normalise");
        }
    }
    s.terms = {{{1.0, 0.0}, real({31, 0, 0})}};
    EXPECT_THROW(orbitals::normalised(s), std::invalid_argument);
    EXPECT_EQ(orbitals::state_problem(s), "N must be from 1 to 30, not 31 (31,0,0)");
    s.terms = {{{1.0, 0.0}, real({1, 0, 0})}};
    s.charge = 101;
    EXPECT_EQ(orbitals::state_problem(s), "Z must be from 1 to 100, not 101");
    s.charge = 1;
    s.terms.assign(17, {{1.0, 0.0}, real({1, 0, 0})});
    EXPECT_EQ(orbitals::state_problem(s), "a state has at most 16 terms, not 17");
}

// psi(t) = sum of c_k e^{-i E_n t} phi_k, E_n = -Z²/(2n²), worked out here
// from the values at time 0 of each term alone.
TEST(State, EachShellTurnsWithItsOwnEnergy) {
    for (const int charge : {1, 2}) {
        State s = written("0.6 1s + 0.8i |2,1,1> - 0.5 sp3d:3");
        s.charge = charge;
        const double Z2 = charge * charge;
        for (const double t : {0.0, 0.37, 12.5, -3.0}) {
            const State later = orbitals::evolved(s, t);
            for (const Point& p : points) {
                cd expected = 0.0;
                for (const auto& term : s.terms) {
                    const int n = orbitals::basis_shell(term.basis);
                    const double E = -Z2 / (2.0 * n * n);
                    expected += term.coefficient * std::polar(1.0, -E * t) *
                                orbitals::basis_psi(term.basis, charge, p.x, p.y, p.z, p.r());
                }
                EXPECT_LT(std::abs(psi_of(later, p) - expected), 1e-15 * (std::abs(expected) + 1));
            }
        }
    }
    // One shell: a phase for all, so the density stands still.
    const State one = written("0.6 2s + 0.8 2p_z");
    const State later = orbitals::evolved(one, 4.0);
    for (const Point& p : points)
        EXPECT_NEAR(std::abs(psi_of(later, p)), std::abs(psi_of(one, p)), 1e-16);
}

TEST(State, RealWhenAPictureOfOneRealFunctionIsThePictureOfPsi) {
    struct Case {
        const char* text;
        double t;
        bool real;
    };
    for (const Case& c : {
             Case{"2p_z", 0.0, true},
             {"2p_z", 5.0, true},
             {"1s + 2s", 0.0, true},
             {"1s + 2s", 1.0, false},
             {"2s - 2p_z", 3.0, true},
             {"sp3:1", 7.0, true},
             {"sp3:1 + 2p_x", 7.0, true},
             {"sp3:1 + 1s", 1.0, false},
             {"|2,1,0>", 2.0, true},
             {"|2,1,1>", 0.0, false},
             {"i 2p_z", 0.0, false},
             {"0.7@180 2p_z", 0.0, true},
         }) {
        const State s = written(c.text);
        EXPECT_EQ(orbitals::is_real(s, c.t), c.real) << c.text << " at " << c.t;
        if (!c.real) continue;
        // psi(t) is one phase times real_state_psi.
        const State later = orbitals::evolved(s, c.t);
        for (const Point& p : points) {
            const cd v = psi_of(later, p);
            const double f = orbitals::real_state_psi(s, p.x, p.y, p.z, p.r());
            EXPECT_NEAR(std::abs(v), std::abs(f), 1e-15) << c.text;
        }
    }
}

TEST(State, TextsAndLabelsOfBasisStates) {
    EXPECT_EQ(orbitals::basis_text(real({3, 2, 0})), "3d_z2");
    EXPECT_EQ(orbitals::basis_label(real({3, 2, 0})), "3d_z\u00b2");
    EXPECT_EQ(orbitals::basis_text(real({5, 4, -2})), "(5,4,-2)");
    EXPECT_EQ(orbitals::basis_label(real({5, 4, -2})), "5g (l=4, m=-2)");
    EXPECT_EQ(orbitals::basis_text(complex_state({3, 2, -1})), "|3,2,-1>");
    EXPECT_EQ(
        orbitals::basis_label(orbitals::hybrid_state(orbitals::HybridKind::sp2, 3).terms[0].basis),
        "sp\u00b2 hybrid 3");
}
