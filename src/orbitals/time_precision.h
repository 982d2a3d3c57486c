#pragma once
// How much of a state's motion a double still holds at time t.
//
// psi(t) turns each term by e^{-i E_n t} (state.h's evolved), and the phase
// E_n t is formed in doubles: the time is rounded as it is read, the energy
// -Z²/(2n²) as it is divided, and their product once more. Each rounding is
// off by at most half a unit in the 53rd bit, so the phase is off by up to
// 3 * 2^-53 |E_n t| radians, and so are the real and imaginary parts of
// e^{-i E_n t}, which lie between -1 and 1. That is nothing near t = 0, but
// it grows with t: by |E t| = 3e14 the phase is not sure to a tenth of a
// radian, and from 2^52 (4.5e15) on the doubles near it are whole radians
// apart. Every number of the state at such a time (the picture, <r>) is then
// made up by the rounding, while it looks as sure as any other.
//
// The rule both programs keep: a time whose phases keep no decimal is
// refused, one whose phases keep fewer decimals than the numbers of a state
// are told with (10 significant digits) is used with a warning. The phase
// that grows fastest is that of the state's lowest shell (the largest
// |E_n|), so it decides.
//
// Pure functions; safe to call from any number of threads.

#include "orbitals/state.h"

#include <string>

namespace orbitals {

// The digits the numbers of a state are told with (psicloud-export's
// --info prints each to 10 significant digits): a time whose phases keep
// fewer decimals is warned of.
inline constexpr int shown_phase_digits = 10;

struct TimePrecision {
    enum class Verdict {
        fine,   // the phases keep shown_phase_digits decimals or more
        warn,   // they keep fewer, but at least one
        refuse, // they keep none
    };
    Verdict verdict = Verdict::fine;
    int shell = 0;    // the lowest shell, whose phase turns fastest
    double phase = 0; // |E t| of that shell in radians (infinite where it overflows)
    int digits = 16;  // decimals of e^{-i E t} that are right to half a unit, 16 at most
    // The largest |t| that keeps what the verdict misses: one decimal for a
    // refusal, shown_phase_digits for a warning (0 when fine). Rounded down
    // to 4 significant digits, so that the time as told keeps them too.
    double latest = 0;
    // Empty when fine, else one line without the option or field that gave
    // the time: "the phase E t of shell 1 is 5e+16 radians there, of which a
    // double keeps no decimal; the largest time that keeps one is 3.002e+14
    // atomic units (7.262 s)".
    std::string text;
};

// The precision of the state's phases at time t (atomic units; either
// sign). Expects state_problem(s) empty, the charge set.
TimePrecision time_precision(const State& s, double t);

// The largest |t| at which every phase of the state keeps `digits` decimals
// (to half a unit), not rounded.
double latest_time_keeping(const State& s, int digits);

} // namespace orbitals
