#pragma once
// The argument checks that every extractor of this library makes on its way
// in, with messages that name the function the caller used.

#include <array>
#include <cmath>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace iso::detail {

// Throws std::invalid_argument, with `function` at the start of the message,
// unless the volume has at least 2 points along each axis, dims[0] * dims[1]
// * dims[2] stays below `largest` (the extractor's own limit on the points
// it indexes), `volume` is not null, every spacing is finite and > 0 and the
// level is finite.
inline void check_volume(const char* function, const double* volume,
                         std::array<std::size_t, 3> dims, double level,
                         std::array<double, 3> spacing, std::size_t largest) {
    const std::string name(function);
    const char* axis = "xyz";
    for (int a = 0; a < 3; ++a) {
        if (dims[a] < 2) {
            throw std::invalid_argument(name + ": the volume needs at least 2 points along " +
                                        axis[a] + ", got " + std::to_string(dims[a]));
        }
    }
    if (dims[1] > largest / dims[2] || dims[0] > largest / (dims[1] * dims[2]))
        throw std::invalid_argument(name + ": volume dimensions overflow");
    if (volume == nullptr) throw std::invalid_argument(name + ": volume is null");
    for (int a = 0; a < 3; ++a) {
        if (!(spacing[a] > 0) || !std::isfinite(spacing[a])) {
            throw std::invalid_argument(name + ": spacing along " + axis[a] +
                                        " must be finite and > 0, got " +
                                        std::to_string(spacing[a]));
        }
    }
    if (!std::isfinite(level)) throw std::invalid_argument(name + ": level is not finite");
}

} // namespace iso::detail
