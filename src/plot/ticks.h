#pragma once
// Where the ticks of an axis go and what their labels say: pure functions of
// the limits, shared by the 2D and 3D axes. They measure no text; the one
// question only drawing can answer (would the labels run into each other?)
// the 2D axes pass in.

#include <QString>
#include <functional>
#include <vector>

namespace plot {

// "Nice" tick positions (1, 2, 2.5, 5 times a power of ten) inside [lo, hi],
// at most about `max_ticks` of them. Empty for an empty or not finite range.
std::vector<double> nice_ticks(double lo, double hi, int max_ticks = 9);

// The ticks of one axis and how their labels read.
struct Ticks {
    std::vector<double> at;    // positions in data units, ascending
    std::vector<double> label; // what each label says, in units of 10^exponent
    double step = 0.0;         // the gap the labels' decimals are written for, in those units
    int exponent = 0;          // 0: the labels are the values themselves
};

// Of the positions `all` (any order), those within the limits a and b (in
// either order; a billionth of the range of slack takes in an end that
// rounding put a hair outside), each labelled with itself. The step is the
// smallest gap between any two of `all`, so that the labels keep the
// decimals of the whole set wherever the limits cut it; 0 with fewer than
// two positions.
Ticks ticks_within(double a, double b, std::vector<double> all);

// The longest tick label of the values themselves: the usual margin beside
// a figure's y axis holds six characters of tick label ("−0.005"); longer
// ones ("−0.0025", "0.000005", "−100000") would run out of the picture
// there, and into each other along an x axis.
inline constexpr int longest_tick_label = 6;

// Nice ticks between the limits a and b (in either order, a != b, both
// finite), at most about `max_ticks`, labelled with the values themselves;
// the step is the gap between the first two labels, or the range with
// fewer than two. Limits so small that the step falls below 1e-11 (data
// ranges down to the smallest reals), and limits whose labels would be
// longer than longest_tick_label, get their ticks in units of 10^exponent
// instead, the power of the larger limit's size: nice numbers there, with
// short labels and the power of ten written once beside the axis, where
// labels of the values themselves would be long, run into each other and
// show the rounding of numbers that small. So do ticks that `crowded` (if
// given) finds too close to read apart, labels written out.
Ticks axis_ticks(double a, double b, int max_ticks,
                 const std::function<bool(const Ticks&)>& crowded = {});

// Tick label for `value` on an axis whose ticks are `step` apart: as many
// decimals as the step needs, a true minus sign, and no "-0".
QString format_tick(double value, double step);
// The same for an axis drawn in units of 10^exponent, `value` and `step` in
// those units: the true number, in exponent form where exponent is not 0
// ("5e-301" for 0.5 and -301). It is written from the tick's own decimal
// text, not from the value times the power, which below the smallest normal
// real has lost digits or is no real at all (2e-324 would read 0).
QString format_tick(double value, double step, int exponent);

// "×10⁻³²¹": the unit of tick labels in units of 10^exponent.
QString power_of_ten(int exponent);

} // namespace plot
