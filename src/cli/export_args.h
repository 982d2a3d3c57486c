#pragma once
// The command line of psicloud-export, read into options. Reading is a pure
// function of the argument list: it touches no file, no memory probe and no Qt,
// so it can be driven with any input (tests, fuzzing) without side effects.
// What only the machine can tell (free memory, whether a folder exists) is
// checked later, by the run, before anything is sampled or written.

#include "core/view_fields.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

using core::ViewKind;

// The desktop program's start values and the same bounds (core/view_fields.h),
// so that a picture made here matches one saved from the window with the same
// values.
struct ExportOptions {
    bool help = false;

    int orbital = core::start::orbital;                // 1 .. 30
    double max_r = core::start::max_r;                 // data range, Bohr radii, > 0
    std::int64_t resolution = core::start::resolution; // grid steps from centre to edge, >= 1
    ViewKind view = ViewKind::dot;                     // the view the window draws first
    double drange = core::start::max_r;                // shown half-width, Bohr radii, 0 .. max_r
    double isovalue = core::start::isovalue;           // percent of the largest value, 1 .. 10
    double dot_size = core::start::dot_size;           // 0.1 .. 10
    double opacity = core::start::opacity;             // percent, 0 .. 100
    double third_axis = core::start::third_axis;       // Bohr radii, -max_r .. max_r
    bool grid = core::start::grid_flag == 1;
    bool axis = core::start::axis_flag == 1;
    double elevation = core::start::elevation;         // degrees, -90 .. 90
    double azimuth = core::start::azimuth;             // degrees, -360 .. 360
    double dpi = core::start::save_dpi;                // 10 .. 1200
    bool title = true;                                 // the orbital's name over the picture
    // --size: the drawn part of the picture scaled to fit this many pixels and
    // centred on the background (icons, thumbnails); 0 keeps the figure's own
    // size at the dpi, cropped as "Save Fig" crops it.
    int width_px = 0, height_px = 0; // 16 .. 4096 each

    // Outputs; an empty string is "not asked for". At least one is set.
    std::string picture;             // the OUTPUT argument, ".png" added when it has no extension
    std::string all_dir;             // --all: every orbital's picture into this folder
    std::string cube;                // --cube
    std::string mesh;                // --mesh (.obj, .ply or .stl)
    bool open_mesh = false;          // --open-mesh: the surfaces open at the box, as drawn, not solids
    std::string table;               // --table (CSV)
};

// Either the options or the one line that says what is wrong with the arguments.
struct ParseResult {
    std::optional<ExportOptions> options;
    std::string error;
};

// Reads the arguments that follow the program name.
ParseResult parse_export_args(const std::vector<std::string>& args);

// The --help text: every option with its default and bounds, and examples.
std::string export_help_text();

// The orbital of a save name ("3d_z2") or of a number text ("14"); nothing otherwise.
std::optional<int> orbital_of(std::string_view text);

} // namespace cli
