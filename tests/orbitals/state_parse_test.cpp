// The written form of a state: what each spelling means (terms and
// coefficients worked out by hand), the one-line refusals with their
// columns, and state_text reading back to the same state.
#include "orbitals/state_parse.h"

#include <cmath>
#include <complex>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using orbitals::BasisKind;
using orbitals::HybridKind;
using cd = std::complex<double>;

namespace {

// A term as the table writes it: kind, (n, l, m) or hybrid, coefficient.
struct T {
    // Decides how a, b and c are read, both by the helpers that fill them and by the branch in the
    // loop that compares them.
    BasisKind kind;
    int a, b, c; // n, l, m; or for a hybrid: kind index, member, unused
    // The value expected after normalisation, not the one written: "5.*1s" is listed with 1.
    cd coefficient;
};

// Expected term in the real basis. The sign of m picks between the real orbitals of one l: 2p_x is
// R(2, 1, 1) and 2p_y is R(2, 1, -1).
T R(int n, int l, int m, cd c = 1.0) {
    return {BasisKind::real, n, l, m, c};
}
// Expected term written as a ket. It takes the same three numbers as R, so only the kind tells
// |3,2,-1> from (3,2,-1).
T C(int n, int l, int m, cd c = 1.0) {
    return {BasisKind::complex, n, l, m, c};
}
// Packs a hybrid into the same three integers: its kind cast to int in a, its member, counted from
// 1, in b. The comparison casts the parsed kind the same way.
T H(HybridKind k, int member, cd c = 1.0) {
    return {BasisKind::hybrid, static_cast<int>(k), member, 0, c};
}

// Coefficient of each of two orthogonal terms of equal size: 2p_z-1s has squared norm 1 + 1 = 2,
// so both are divided by sqrt(2).
const double s2 = std::sqrt(0.5);

} // namespace

// Terms are compared by position, so the parser has to keep them in the order written. Both the
// terms and the flag for already normalised input are checked.
TEST(StateParse, AcceptedTextsMeanTheseTerms) {
    struct Case {
        const char* text;
        std::vector<T> terms; // normalised coefficients
        // True when the text already had norm 1, so 0.6 and 0.8 give true (0.36 + 0.64 = 1), while
        // 0.3 and 0.4 have norm 0.5, are scaled to 0.6 and 0.8, and give false.
        bool was_normalised;
    };
    // In the last case the two terms are not orthogonal: the expected squared norm is 2 - sqrt(2),
    // about 0.586, so each coefficient is about 1.307. Summing the squares of the coefficients
    // alone would give 2 and 0.707.
    const std::vector<Case> cases{
        {"2p_z", {R(2, 1, 0)}, true},
        {"(3,2,-1)", {R(3, 2, -1)}, true},
        {"|3,2,-1>", {C(3, 2, -1)}, true},
        {"0.6*1s + 0.8*2p_z", {R(1, 0, 0, 0.6), R(2, 1, 0, 0.8)}, true},
        {"0.6 1s - 0.8i 2p_z", {R(1, 0, 0, 0.6), R(2, 1, 0, cd(0, -0.8))}, true},
        {"(0.6+0.8i)*|2,1,1>", {C(2, 1, 1, cd(0.6, 0.8))}, true},
        {"0.7@90*2p_x", {R(2, 1, 1, cd(0, 1))}, false},
        {"sp3:2", {H(HybridKind::sp3, 2)}, true},
        // Names that hold '-' and '(' are one name; a '-' after a name is a sign.
        {"3d_x2-y2", {R(3, 2, 2)}, true},
        {"2p_z-1s", {R(2, 1, 0, s2), R(1, 0, 0, -s2)}, false},
        {"4f_z(x2-y2) + 4f_x(x2-3y2)", {R(4, 3, 2, s2), R(4, 3, 3, s2)}, false},
        {"3d_z\u00b2", {R(3, 2, 0)}, true},
        {"4f_y(3x\u00b2-y\u00b2)", {R(4, 3, -3)}, true},
        {"sp\u00b3d\u00b2:6", {H(HybridKind::sp3d2, 6)}, true},
        {"sp3d:5 - sp:1", {H(HybridKind::sp3d, 5, s2), H(HybridKind::sp, 1, -s2)}, false},
        {"sp:1", {H(HybridKind::sp, 1)}, true},
        // Signs, spaces, i alone, the star left out, exponents, points.
        {"  - 1s  ", {R(1, 0, 0, -1.0)}, true},
        {"-i|2,1,-1>", {C(2, 1, -1, cd(0, -1))}, true},
        {"i * 2s", {R(2, 0, 0, cd(0, 1))}, true},
        {"( 3 , 2 , -1 )", {R(3, 2, -1)}, true},
        {"| 30 , 29 , +29 >", {C(30, 29, 29)}, true},
        {"3e-1 1s + .4e0*2s", {R(1, 0, 0, 0.6), R(2, 0, 0, 0.8)}, false},
        {"5.*1s", {R(1, 0, 0, 1.0)}, false},
        {"0.6 i 2s + 0.8 2p_y", {R(2, 0, 0, cd(0, 0.6)), R(2, 1, -1, 0.8)}, true},
        {"(0.6)2s - (-0.8i) 3s", {R(2, 0, 0, 0.6), R(3, 0, 0, cd(0, 0.8))}, true},
        {"(0.6 + 0.4 + 0i)1s", {R(1, 0, 0, 1.0)}, true},
        // Phases in degrees, whole quarter turns exact.
        {"1@180 1s", {R(1, 0, 0, -1.0)}, true},
        {"2@-90 1s", {R(1, 0, 0, cd(0, -1))}, false},
        {"1@450 1s", {R(1, 0, 0, cd(0, 1))}, true},
        {"1@60 1s", {R(1, 0, 0, cd(0.5, std::sqrt(0.75)))}, true},
        {"(1@0 + 1@90)|1,0,0>", {C(1, 0, 0, cd(s2, s2))}, false},
        // Overlapping terms: normalised through the complex basis.
        {"(2,1,1) + |2,1,1>",
         {R(2, 1, 1, 1.0 / std::sqrt(2 - std::sqrt(2.0))),
          C(2, 1, 1, 1.0 / std::sqrt(2 - std::sqrt(2.0)))},
         false},
    };
    for (const Case& c : cases) {
        const auto p = orbitals::parse_state(c.text);
        // Fatal on purpose: the lines below dereference p.state, which is empty after a refusal.
        ASSERT_TRUE(p.state) << c.text << ": " << p.error;
        EXPECT_EQ(p.error, "");
        EXPECT_EQ(p.was_normalised, c.was_normalised) << c.text;
        // The written form carries no charge, so a parsed state starts at 1 and a caller wanting
        // an ion sets it afterwards.
        EXPECT_EQ(p.state->charge, 1);
        // Also fatal, since the loop indexes both lists with the same k.
        ASSERT_EQ(p.state->terms.size(), c.terms.size()) << c.text;
        for (std::size_t k = 0; k < c.terms.size(); ++k) {
            const auto& got = p.state->terms[k];
            const T& want = c.terms[k];
            EXPECT_EQ(got.basis.kind, want.kind) << c.text << " term " << k + 1;
            // Only the fields that belong to the expected kind are compared; the others mean
            // nothing for that term.
            if (want.kind == BasisKind::hybrid) {
                EXPECT_EQ(static_cast<int>(got.basis.hybrid.kind), want.a) << c.text;
                EXPECT_EQ(got.basis.hybrid.member, want.b) << c.text;
            } else {
                EXPECT_EQ(got.basis.q.n, want.a) << c.text;
                EXPECT_EQ(got.basis.q.l, want.b) << c.text;
                EXPECT_EQ(got.basis.q.m, want.c) << c.text;
            }
            // The tolerance leaves room for the last digit lost in square roots, divisions and the
            // sine and cosine of a phase such as 60 degrees.
            EXPECT_LT(std::abs(got.coefficient - want.coefficient), 1e-15)
                << c.text << " term " << k + 1 << ": " << got.coefficient;
        }
    }
    // Quarter turns and the written values stay exact, not merely close.
    EXPECT_EQ(orbitals::parse_state("0.6 1s + 0.8@90 2s").state->terms[1].coefficient,
              cd(0.0, 0.8));
    // Exact equality shows that an input of norm 1 is not disturbed: dividing by a computed norm
    // one rounding step away from 1 could change the last digit of 0.6.
    EXPECT_EQ(orbitals::parse_state("0.6 1s + 0.8 2s").state->terms[0].coefficient, cd(0.6, 0.0));
}

// Columns count from 1 and may lie one past the end, as column 4 for three spaces. A syntax error
// points at the character that did not fit: "0.52p_z" reads 0.52 as the coefficient and stops at
// the p in column 5. A number out of range points at the start of its term instead, as column 6 in
// "1s + |3,3,0>".
TEST(StateParse, RefusalsNameTheColumn) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The last case has seventeen terms of three characters each, sign included, so the one too
    // many starts at 16 * 3 + 1 = 49.
    const std::vector<Case> cases{
        {"", "column 1: expected a state such as 2p_z, (3,2,-1) or |3,2,-1>"},
        {"   ", "column 4: expected a state such as 2p_z, (3,2,-1) or |3,2,-1>"},
        {"0.6*1s + 0.8*", "column 14: expected a state such as 2p_z, (3,2,-1) or |3,2,-1>"},
        {"0.6*1s + ", "column 10: expected a state such as 2p_z, (3,2,-1) or |3,2,-1>"},
        {"2q_z", "column 2: expected a state such as 2p_z, (3,2,-1) or |3,2,-1>"},
        {"0.52p_z", "column 5: expected a state such as 2p_z, (3,2,-1) or |3,2,-1>"},
        {"1s + -2s", "column 6: expected a state such as 2p_z, (3,2,-1) or |3,2,-1>"},
        {"1s 2s", "column 4: expected + or - between terms"},
        {"2p_zz", "column 5: expected + or - between terms"},
        {"(31,0,0)", "column 1: N must be from 1 to 30, not 31 (31,0,0)"},
        {"1s + |3,3,0>", "column 6: L must be from 0 to N-1 = 2, not 3 (3,3,0)"},
        {"| 3, 2 ,-3>", "column 1: M must be from -L to L = 2, not -3 (3,2,-3)"},
        {"(99999999999999999999,0,0)",
         "column 1: N must be from 1 to 30, not 99999999999999999999 (99999999999999999999,0,0)"},
        {"(3,2)", "column 5: expected ','"},
        {"(3,2,1>", "column 7: expected ')'"},
        {"|3,2,1)", "column 7: expected '>'"},
        {"|3,x,1>", "column 4: expected a whole number"},
        {"sp3:5", "column 1: sp3 has the hybrids 1 to 4, not 5"},
        {"1s + sp3d2:0", "column 6: sp3d2 has the hybrids 1 to 6, not 0"},
        {"sp3", "column 4: expected ':' and the hybrid's number, as in sp3:1"},
        {"sp3:", "column 5: expected the hybrid's number, as in sp3:1"},
        {"sp4:1", "column 3: expected ':' and the hybrid's number, as in sp3:1"},
        {"(0.6+0.8i|2,1,1>", "column 10: expected +, - or ) in the coefficient"},
        {"(0.6+)1s", "column 6: expected a number or i"},
        {"0.7@*2p_x", "column 5: expected the phase in degrees"},
        {"1e999 1s", "column 1: the number is too large"},
        {"(1+1e400i)1s", "column 4: the number is too large"},
        {"1s - 1s",
         "the terms cancel (to a millionth of their size or less), which leaves no state to "
         "normalise"},
        {"sp3:1 - sp3:1 + 1e-7 1s",
         "the terms cancel (to a millionth of their size or less), which leaves no state to "
         "normalise"},
        // No coefficient at all is left: none to cancel, and one that was
        // written but reads as 0 is named.
        {"0 2p_z", "every coefficient is 0, which leaves no state"},
        {"(0+0i) 1s - 0 2s", "every coefficient is 0, which leaves no state"},
        {"1e-400 1s",
         "column 1: the coefficient 1e-400 is below the smallest double (about 4.9e-324) and "
         "reads as 0, which leaves no state"},
        {"0 1s + 2e-999i*2p_z",
         "column 8: the coefficient 2e-999 is below the smallest double (about 4.9e-324) and "
         "reads as 0, which leaves no state"},
        {"(1e-330 - 1e-330i) 1s",
         "column 2: the coefficient 1e-330 is below the smallest double (about 4.9e-324) and "
         "reads as 0, which leaves no state"},
        {"2e-324@60 1s",
         "column 1: the coefficient 2e-324 is below the smallest double (about 4.9e-324) and "
         "reads as 0, which leaves no state"},
        {"1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s",
         "column 49: a state has at most 16 terms"},
    };
    for (const Case& c : cases) {
        const auto p = orbitals::parse_state(c.text);
        EXPECT_FALSE(p.state) << c.text;
        // The whole message is compared, so a change of wording in the parser has to be made here
        // too.
        EXPECT_EQ(p.error, c.error) << c.text;
    }
    // Sixteen terms are allowed, and a small remainder that is not rounding.
    EXPECT_TRUE(orbitals::parse_state("sp3:1 - sp3:1 + 1e-5 1s").state);
    // A coefficient that underflows beside one that does not is merely
    // left out; the smallest doubles are coefficients like any other.
    EXPECT_TRUE(orbitals::parse_state("1s + 1e-400 2s").state);
    // The square of this coefficient underflows to 0, so a norm taken as a plain sum of squares
    // would be 0 and the state would look empty.
    EXPECT_TRUE(orbitals::parse_state("5e-324 1s").state);
    // The limit counts terms as written; repeats of one state are not merged first.
    EXPECT_TRUE(orbitals::parse_state("1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s+1s").state);
}

// Parses, writes and parses again, then asks for equal coefficients without a tolerance. The text
// must therefore carry enough digits to restore each double, which can take 17.
TEST(StateParse, StateTextReadsBackToTheSameState) {
    // The last text mixes sizes: its largest coefficient is about 1.04e20, so the other two shrink
    // to about 1e-20 and must still be written out and read back.
    for (const char* text :
         {"2p_z", "-(3,2,-1)", "|3,2,-1>", "0.6*1s + 0.8*2p_z", "0.6 1s - 0.8i 2p_z",
          "(0.6+0.8i)*|2,1,1>", "0.7@90*2p_x", "sp3:2 - 1e-05 sp3d2:6 + (30,29,-29)",
          "1@33 |5,4,-4> - (1e20-3e19i)4f_z(x2-y2) + i 3d_x2-y2"}) {
        const auto first = orbitals::parse_state(text);
        ASSERT_TRUE(first.state) << text;
        const std::string written = orbitals::state_text(*first.state);
        const auto again = orbitals::parse_state(written);
        ASSERT_TRUE(again.state) << written << ": " << again.error;
        // The written coefficients must already count as normalised; scaling them a second time
        // could shift a last digit and break the equality below.
        EXPECT_TRUE(again.was_normalised) << written;
        ASSERT_EQ(again.state->terms.size(), first.state->terms.size());
        for (std::size_t k = 0; k < first.state->terms.size(); ++k) {
            EXPECT_EQ(again.state->terms[k].coefficient, first.state->terms[k].coefficient)
                << written;
            // Comparing the written names covers real, complex and hybrid terms alike, without
            // choosing which fields apply.
            EXPECT_EQ(orbitals::basis_text(again.state->terms[k].basis),
                      orbitals::basis_text(first.state->terms[k].basis));
        }
    }
    // Pins the spelling itself, which the round trip leaves open: a star is put in, and a minus
    // sign becomes the separator between terms.
    EXPECT_EQ(orbitals::state_text(*orbitals::parse_state("0.6*1s - 0.8i*|2,1,1>").state),
              "0.6*1s - 0.8i*|2,1,1>");
    // A coefficient with both a real and an imaginary part keeps its brackets, and the space in
    // the input becomes a star.
    EXPECT_EQ(orbitals::state_text(*orbitals::parse_state("(0.6-0.8i) 3d_z2").state),
              "(0.6-0.8i)*3d_z2");
}
