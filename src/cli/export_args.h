#pragma once
// The command line of psicloud-export, read into options. Reading is a pure
// function of the argument list: it touches no file, no memory probe and no Qt,
// so it can be driven with any input (tests, fuzzing) without side effects.
// What only the machine can tell (free memory, whether a folder exists) is
// checked later, by the run, before anything is sampled or written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

enum class View { dot, surface, xy, yz, xz };

// The desktop program's defaults, and the same bounds, so that a picture made
// here matches one saved from the window with the same values.
struct ExportOptions {
    bool help = false;

    int orbital = 1;                 // 1 .. 30
    double max_r = 30.0;             // data range, Bohr radii, > 0
    std::int64_t resolution = 50;    // grid steps from centre to edge, >= 1
    View view = View::dot;
    double drange = 30.0;            // shown range, 0 .. max_r (defaults to max_r)
    double isovalue = 2.0;           // percent of the largest value, 1 .. 10
    double dot_size = 0.5;           // 0.1 .. 10
    double opacity = 30.0;           // percent, 0 .. 100
    double third_axis = 0.0;         // -max_r .. max_r, snapped to a grid plane when drawn
    bool grid = false;
    bool axis = true;
    double elevation = 30.0;         // degrees, -90 .. 90
    double azimuth = -60.0;          // degrees, -360 .. 360
    double dpi = 400.0;              // 10 .. 1200
    bool title = true;               // the orbital's name over the picture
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

// "3D" for the dot and surface views, else the plane's name: the part of the
// suggested file name in parentheses, as the desktop "Save Fig" names it.
std::string_view visual_type(View view);

// The orbital of a save name ("3d_z2") or of a number text ("14"); nothing otherwise.
std::optional<int> orbital_of(std::string_view text);

} // namespace cli
