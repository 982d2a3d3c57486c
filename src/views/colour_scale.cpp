#include "views/colour_scale.h"

#include "core/lobe_colours.h"

#include <algorithm>
#include <cmath>

namespace views {

namespace {

// The positive edges from 1 to 100 as (numerator, denominator) pairs. Each edge
// is one division of whole numbers, so it is the real nearest its decimal value;
// adding the step over and over would drift from 1.2 on.
std::array<double, 129> positive_edges() {
    std::array<double, 129> e{};
    std::size_t n = 0;
    e[n++] = 1.0;
    for (int t = 11; t <= 30; ++t)
        e[n++] = t / 10.0; // 1.1 .. 3, step 0.1
    for (int t = 16; t <= 25; ++t)
        e[n++] = t / 5.0; // 3.2 .. 5, step 0.2
    for (int t = 11; t <= 80; ++t)
        e[n++] = t / 2.0; // 5.5 .. 40, step 0.5
    for (int t = 41; t <= 50; ++t)
        e[n++] = t; // 41 .. 50, step 1
    for (int t = 52; t <= 84; t += 2)
        e[n++] = t; // 52 .. 84, step 2
    e[n++] = 100.0;
    return e;
}

} // namespace

ColourScale make_colour_scale() {
    ColourScale s;
    // From the negative sign's colour down to black in steps of 2, then up
    // to the positive sign's colour.
    const auto shade = [](core::Rgb c, int v) {
        return qRgb(c.r * v / 255, c.g * v / 255, c.b * v / 255);
    };
    for (int k = 0; k <= 127; ++k)
        s.cmap[k] = shade(core::minus_colour, 255 - 2 * k);
    s.cmap[128] = qRgb(0, 0, 0);
    for (int k = 129; k <= 256; ++k)
        s.cmap[k] = shade(core::plus_colour, 2 * k - 257);

    const auto pos = positive_edges();
    for (std::size_t j = 0; j < pos.size(); ++j) {
        s.norm[129 + j] = pos[j];
        s.norm[128 - j] = -pos[j];
    }
    return s;
}

std::size_t ColourScale::bin_of(double v) const {
    if (std::isnan(v)) v = 0.0;
    if (v < norm.front()) return 0;
    if (v > norm.back()) return colour_count - 1;
    // Largest i with norm[i] <= v.
    const auto it = std::upper_bound(norm.begin(), norm.end(), v);
    const auto i = static_cast<std::size_t>(it - norm.begin()) - 1;
    return std::min(i, colour_count - 1);
}

} // namespace views
