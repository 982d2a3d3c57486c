#pragma once
// The colour scale of the plane pictures: 257 colours over 258 edges from -100
// to 100 percent, cyan below zero, black from -1 up to 1, magenta above, with
// narrow bins near the small values and wide ones towards the extremes.
// A scale is only read once made, so one scale may serve any number of
// threads at once.

#include <QRgb>
#include <array>
#include <cstddef>

namespace views {

inline constexpr std::size_t colour_count = 257;
inline constexpr std::size_t edge_count = 258;

struct ColourScale {
    std::array<QRgb, colour_count> cmap{}; // colour k, opaque
    std::array<double, edge_count> norm{}; // edges, strictly increasing, symmetric about 0

    // Index of the bin (and colour) of v: below the first edge 0, above the
    // last edge 256, else the largest i with edge i <= v (capped at 256, so
    // exactly 100 falls in the last bin). A not-a-number is treated as 0.
    std::size_t bin_of(double v) const;
    QRgb colour_of(double v) const { return cmap[bin_of(v)]; }
};

// Builds the scale. Every pass builds the same one.
ColourScale make_colour_scale();

} // namespace views
