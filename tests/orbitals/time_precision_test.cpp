#include "orbitals/general_orbital.h"
#include "orbitals/state_parse.h"
#include "orbitals/time_precision.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace {

using Verdict = orbitals::TimePrecision::Verdict;

orbitals::State state(const char* text, int charge = 1) {
    orbitals::State s = *orbitals::parse_state(text).state;
    s.charge = charge;
    return s;
}

const char* name(Verdict v) {
    return v == Verdict::fine ? "fine" : v == Verdict::warn ? "warn" : "refuse";
}

} // namespace

// The phase of the lowest shell decides: its decimals against the 10
// digits of the state's numbers (warned below) and against none at all
// (refused).
TEST(TimePrecision, LateTimesAreWarnedOfOrRefused) {
    struct Case {
        const char* state;
        int charge;
        double t;
        Verdict verdict;
        int shell;
        int digits;
    };
    const Case cases[] = {
        {"1s", 1, 0.0, Verdict::fine, 1, 16},
        {"0.6 1s + 0.8 2s", 1, 8.377580409572781, Verdict::fine, 1, 14},
        // |E t| = 1e5: off by 3.3e-11 at most, 10 decimals.
        {"0.6 1s + 0.8 3s", 1, 2e5, Verdict::fine, 1, 10},
        {"0.6 1s + 0.8 3s", 1, 1e7, Verdict::warn, 1, 8},
        {"0.6 1s + 0.8 3s", 1, -1e7, Verdict::warn, 1, 8},
        // The printed <r> 9.404917951 is made up: exact 9.337374862.
        {"0.6 1s + 0.8 3s", 1, 1e17, Verdict::refuse, 1, 0},
        {"0.6 1s + 0.8 3s", 1, 1e308, Verdict::refuse, 1, 0},
        // The lowest shell, wherever it stands among the terms.
        {"0.8 3s + 0.6 2p_z", 1, 1e7, Verdict::warn, 2, 9},
        {"sp3:1", 1, 1e7, Verdict::warn, 2, 9},
        {"|30,29,29>", 1, 1e7, Verdict::fine, 30, 11},
        // An ion's phases turn Z² times faster; E t overflows at 1e308.
        {"1s", 100, 1000, Verdict::warn, 1, 8},
        {"1s", 100, 1e308, Verdict::refuse, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.state) + " Z=" + std::to_string(c.charge) +
                     " t=" + std::to_string(c.t));
        const orbitals::TimePrecision p = orbitals::time_precision(state(c.state, c.charge), c.t);
        EXPECT_STREQ(name(p.verdict), name(c.verdict));
        EXPECT_EQ(p.shell, c.shell);
        EXPECT_EQ(p.digits, c.digits);
        EXPECT_EQ(p.text.empty(), c.verdict == Verdict::fine) << p.text;
        EXPECT_EQ(p.text.find('\n'), std::string::npos) << p.text;
    }
}

// The largest time a refusal or a warning names, given back as it is
// written in the line, is neither refused nor warned of again; and the
// exact limits are where the verdicts change.
TEST(TimePrecision, TheTimeNamedKeepsItsDigits) {
    struct Case {
        const char* state;
        int charge;
        double t;
    };
    for (const Case c :
         {Case{"0.6 1s + 0.8 3s", 1, 1e17}, Case{"0.6 1s + 0.8 3s", 1, 1e7},
          Case{"|5,4,-3>", 1, -1e18}, Case{"4f_z3", 87, 1e9}, Case{"1s", 100, 1e308}}) {
        SCOPED_TRACE(std::string(c.state) + " t=" + std::to_string(c.t));
        const orbitals::State s = state(c.state, c.charge);
        const orbitals::TimePrecision p = orbitals::time_precision(s, c.t);
        ASSERT_NE(p.verdict, Verdict::fine);
        const std::string::size_type at = p.text.rfind(" is ");
        ASSERT_NE(at, std::string::npos) << p.text;
        const double named = std::strtod(p.text.c_str() + at + 4, nullptr);
        EXPECT_GT(named, 0.0) << p.text;
        EXPECT_LE(named, p.latest) << p.text;
        EXPECT_GE(named, p.latest * 0.999) << p.text;
        const Verdict after = orbitals::time_precision(s, named).verdict;
        EXPECT_STREQ(name(after), p.verdict == Verdict::refuse ? "warn" : "fine") << p.text;
        EXPECT_EQ(orbitals::time_precision(s, -named).verdict, after) << p.text;
    }
    const orbitals::State s = state("0.6 1s + 0.8 2s");
    for (const int digits : {1, 10}) {
        const double t = orbitals::latest_time_keeping(s, digits);
        EXPECT_GE(orbitals::time_precision(s, t * (1 - 1e-9)).digits, digits);
        EXPECT_LT(orbitals::time_precision(s, t * (1 + 1e-9)).digits, digits);
    }
}

// The decimals claimed are really there: the phase of 3s as the state is
// turned (E rounded, then E t rounded) against the same phase in the 64
// bits of a long double, at times from the ordinary to the refused.
TEST(TimePrecision, TheDecimalsClaimedAreThoseOfTheComputedPhase) {
    const orbitals::State s = state("3s");
    for (const double t : {1.0, 1e3, 1e7, 1e11, 3.3e13, 1e14, 2e15}) {
        SCOPED_TRACE(t);
        const double phase = -orbitals::energy_hartree(3) * t;
        const long double exact = static_cast<long double>(t) / 18.0L;
        const int digits = orbitals::time_precision(s, t).digits;
        EXPECT_LE(std::abs(static_cast<long double>(phase) - exact),
                  0.5L * std::pow(10.0L, -digits));
    }
}
