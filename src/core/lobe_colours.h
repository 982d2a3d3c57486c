#pragma once

// The colours of the wave function's two signs, in every picture and file:
// magenta where it is positive, cyan where it is negative (dots, surfaces,
// the ends of the plane views' colour scale, the vertex colours and
// materials of mesh files). Plain bytes, so that writers without Qt share
// them.

namespace core {

struct Rgb {
    unsigned char r, g, b;
};

inline constexpr Rgb plus_colour{255, 0, 255};
inline constexpr Rgb minus_colour{0, 255, 255};

} // namespace core
