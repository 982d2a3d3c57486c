#pragma once

// The colour of a complex wave function's phase, in every picture and file
// that shows one: a hue on a cosine wheel, 0 red, pi/2 yellow-green, pi (and
// -pi) cyan, -pi/2 violet. Plain bytes, so that the mesh writers, which have
// no Qt, colour their vertices as the pictures colour theirs.

#include "core/lobe_colours.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace core {

// The colour of phase `phase` (radians; any finite value, taken modulo
// 2 pi; not-a-number counts as 0): each channel a raised cosine of the phase,
// the three a third of a turn apart,
//   red = (1 + cos phase) / 2, green = (1 + cos(phase - 2 pi / 3)) / 2,
//   blue = (1 + cos(phase + 2 pi / 3)) / 2, times 255, rounded.
// Unlike the HSV hue circle it has no kinks at the primaries and secondaries
// (which show as bands) and the three channels always sum to the same, so no
// phase looks much brighter than another; it is continuous across +-pi.
inline Rgb phase_rgb(double phase) {
    if (std::isnan(phase)) phase = 0.0;
    const auto channel = [](double level) {
        return static_cast<unsigned char>(std::lround(std::clamp(level, 0.0, 1.0) * 255.0));
    };
    const double third = 2.0 * std::numbers::pi / 3.0;
    return {channel(0.5 + 0.5 * std::cos(phase)), channel(0.5 + 0.5 * std::cos(phase - third)),
            channel(0.5 + 0.5 * std::cos(phase + third))};
}

} // namespace core
