#include "orbitals/time_precision.h"

#include "orbitals/general_orbital.h"
#include "orbitals/state_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orbitals {

namespace {

// Half a unit in the 53rd bit, relative: one rounding of a double.
constexpr double half_ulp = 0x1p-53;
// The roundings that go into the phase E t: the time read, the energy
// divided, their product.
constexpr int phase_roundings = 3;

// The lowest shell of the state's terms: the one whose phase turns fastest.
int lowest_shell(const State& s) {
    int lowest = 0;
    for (const Term& t : s.terms)
        if (const int n = basis_shell(t.basis); lowest == 0 || n < lowest) lowest = n;
    return lowest;
}

// The decimals of a number between -1 and 1 that are right to half a unit
// when it is off by `error`: the largest d with error <= 0.5 10^-d, from 0
// (none) to 16 (as many as a double holds).
int decimals_kept(double error) {
    if (!(error > 0.0)) return 16;
    if (!std::isfinite(error)) return 0;
    int d = static_cast<int>(std::floor(-std::log10(2.0 * error)));
    d = std::clamp(d, 0, 16);
    // log10 may be off by a unit in the last place at a power of ten.
    while (d < 16 && 2.0 * error <= std::pow(10.0, -(d + 1)))
        ++d;
    while (d > 0 && 2.0 * error > std::pow(10.0, -d))
        --d;
    return d;
}

// x > 0 rounded down to 4 significant digits, so that the time told keeps
// what the exact one keeps.
double down_to_4_digits(double x) {
    const double unit = std::pow(10.0, std::floor(std::log10(x)) - 3.0);
    double m = std::floor(x / unit);
    while (m * unit > x)
        m -= 1.0;
    return m * unit;
}

// The largest time, in atomic units and in femtoseconds, each rounded down.
std::string time_text(double t) {
    char text[80];
    std::snprintf(text, sizeof text, "%.4g atomic units (%.4g fs)", down_to_4_digits(t),
                  down_to_4_digits(t * fs_per_atomic_time));
    return text;
}

} // namespace

double latest_time_keeping(const State& s, int digits) {
    const double rate = std::abs(energy_hartree(lowest_shell(s), s.charge));
    // 3 half_ulp rate t = 0.5 10^-digits.
    return 0.5 * std::pow(10.0, -digits) / (phase_roundings * half_ulp * rate);
}

TimePrecision time_precision(const State& s, double t) {
    TimePrecision p;
    p.shell = lowest_shell(s);
    p.phase = std::abs(energy_hartree(p.shell, s.charge) * t);
    p.digits = decimals_kept(phase_roundings * half_ulp * p.phase);
    if (p.digits >= shown_phase_digits) return p;

    char phase[40];
    if (std::isfinite(p.phase))
        std::snprintf(phase, sizeof phase, "%.3g", p.phase);
    else
        std::snprintf(phase, sizeof phase, "more than %.2g", std::numeric_limits<double>::max());
    std::string text = "the phase E t of shell " + std::to_string(p.shell) + " is " + phase +
                       " radians there, of which a double keeps ";
    double latest = 0.0;
    if (p.digits < 1) {
        p.verdict = TimePrecision::Verdict::refuse;
        latest = latest_time_keeping(s, 1);
        text += "no decimal; the largest time that keeps one is ";
    } else {
        p.verdict = TimePrecision::Verdict::warn;
        latest = latest_time_keeping(s, shown_phase_digits);
        text += std::to_string(p.digits) + (p.digits == 1 ? " decimal" : " decimals") +
                ", fewer than the " + std::to_string(shown_phase_digits) +
                " digits the numbers of a state are told with; the largest time that keeps " +
                std::to_string(shown_phase_digits) + " is ";
    }
    p.latest = down_to_4_digits(latest);
    p.text = text + time_text(latest);
    return p;
}

} // namespace orbitals
