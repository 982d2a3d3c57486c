#pragma once
// The fields both programs read, written once: the five views, the bounds
// each field must keep, and the desktop program's start values, which
// psicloud-export takes as its defaults, so that the same values give the same
// picture in either program. Header only and free of Qt: the fuzzer of
// psicloud-export's arguments compiles it as it is. Everything here is a
// constant or a pure function, safe to use from any thread.

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace core {

// The five views: the 3D dot cloud, the two 3D isosurfaces and the sections
// through the xy-, yz- and xz-plane.
enum class ViewKind { dot, surface, xy, yz, xz };

inline constexpr std::array view_kinds{ViewKind::dot, ViewKind::surface, ViewKind::xy, ViewKind::yz,
                                       ViewKind::xz};

// The view's name as psicloud-export's --view takes it: dot, surface, xy, yz, xz.
constexpr std::string_view view_name(ViewKind kind) {
    switch (kind) {
    case ViewKind::dot:
        return "dot";
    case ViewKind::surface:
        return "surface";
    case ViewKind::xy:
        return "xy";
    case ViewKind::yz:
        return "yz";
    case ViewKind::xz:
        return "xz";
    }
    return "dot";
}

// "3D" for the dot and surface views, else the plane's name: the part in
// parentheses of the file name that "Save Fig" suggests.
constexpr std::string_view visual_type(ViewKind kind) {
    return kind == ViewKind::dot || kind == ViewKind::surface ? "3D" : view_name(kind);
}

constexpr bool is_plane(ViewKind kind) {
    return kind == ViewKind::xy || kind == ViewKind::yz || kind == ViewKind::xz;
}

// Bounds of a field, both ends included: the desktop's range check lets a
// value on a bound pass. A not-a-number lies within no bounds, and neither
// does a text beyond the largest real (read as an infinity).
struct Bounds {
    double lo, hi;
    constexpr bool contains(double v) const { return lo <= v && v <= hi; }
};

namespace field {

// The conditions of the sampling. The data range max_r is half the width of
// the sampled cube in Bohr radii and must be greater than 0; the resolution
// is the number of grid steps from the centre to the edge, at least 1 (the
// memory sets the upper bound, core/memory_guard.h).
// A data range beyond the largest real (typed as 1e400, read as infinity)
// has no upper bound to break, but no grid can be laid over it: it is
// refused by the same range check.
inline constexpr double max_r_must_exceed = 0.0;
constexpr bool max_r_ok(double max_r) {
    return max_r > max_r_must_exceed && max_r <= std::numeric_limits<double>::max();
}
inline constexpr std::int64_t min_resolution = 1;

// The fields of the views. Data Range is the half-width of the box shown, in
// Bohr radii, within the sampled cube; min.Isovalue is in percent of the
// largest value; Dot Size scales the dots' area; Opacity is in percent; the
// 3rd Axis is the offset of a plane in Bohr radii, within the sampled cube.
constexpr Bounds drange(double max_r) {
    return {0, max_r};
}
inline constexpr Bounds isovalue{1, 10};
inline constexpr Bounds dot_size{0.1, 10};
inline constexpr Bounds opacity{0, 100};
constexpr Bounds third_axis(double max_r) {
    return {-max_r, max_r};
}

} // namespace field

// The desktop program's start values. The integer ones are shown in the
// fields as integers (30, not 30.0; core::Number::of_int).
namespace start {

inline constexpr int orbital = 1; // 1s
inline constexpr std::int64_t max_r = 30;
inline constexpr std::int64_t resolution = 50;
inline constexpr std::int64_t isovalue = 2;
inline constexpr double dot_size = 0.5;
inline constexpr std::int64_t opacity = 30;
inline constexpr std::int64_t third_axis = 0;
inline constexpr int grid_flag = 0; // Grid Line "Off"
inline constexpr int axis_flag = 1; // Axis "On"
// Where the viewer of a 3D view stands at first, in degrees: elevation above
// the xy-plane and azimuth about the z axis.
inline constexpr double elevation = 30.0;
inline constexpr double azimuth = -60.0;
// "Save Fig" writes its pictures at this many dots per inch.
inline constexpr double save_dpi = 400.0;

} // namespace start

} // namespace core
