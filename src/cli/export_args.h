#pragma once
// The command line of psicloud-export, read into options. Reading is a pure
// function of the argument list: it touches no file, no memory probe and no Qt,
// so it can be driven with any input (tests, fuzzing) without side effects,
// and from several threads at once.
// What only the machine can tell (free memory, whether a folder exists) is
// checked later, by the run, before anything is sampled or written.

#include "core/view_fields.h"
#include "orbitals/general_orbital.h"
#include "orbitals/state.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cli {

using core::ViewKind;

// The desktop program's start values and the same bounds (core/view_fields.h),
// so that a picture made here matches one saved from the window with the same
// values.
struct ExportOptions {
    bool help = false;    // -h, --help: the help text in place of a run
    bool version = false; // --version: the version in place of a run

    int orbital = core::start::orbital; // 1 .. 30
    std::optional<orbitals::Nlm> nlm;   // --nlm: any (n, l, m) in place of orbital
    std::int64_t charge = 1;            // --charge: the nucleus's charge Z, 1 .. 100
    // --state or --hybrid: a state in place of --orbital, normalised, as typed
    // (for titles), and whether its coefficients as typed were normalised.
    std::optional<orbitals::State> state;
    std::string state_typed;
    bool state_was_normalised = true;
    bool info = false;    // --info: the numbers of the state on standard output
    bool density = false; // --density: plane views in |psi|² through a sequential map
    double time = 0;      // --time: atomic units of time; the state evolved to it
    std::string time_typed;
    // One line for standard error before the run, when the time (or the
    // last frame of --animate) keeps fewer digits of the state's phases
    // than --info prints (orbitals/time_precision.h); empty otherwise.
    std::string time_warning;
    // --time or --animate: the state is seen moving, so its pictures are in
    // phase colour at every time, even where it is real for a moment (a real
    // superposition at time 0), so that the frames of a motion match.
    bool moving = false;
    double max_r = core::start::max_r;                 // data range, Bohr radii, > 0
    std::int64_t resolution = core::start::resolution; // grid steps from centre to edge, >= 1
    ViewKind view = ViewKind::dot;                     // the view the window draws first
    bool radial = false;                // --view radial: the radial distribution in place of `view`
    double drange = core::start::max_r; // shown half-width, Bohr radii, 0 .. max_r
    double isovalue = core::start::isovalue; // percent of the largest value, 1 .. 10
    double enclose = 0; // --enclose: percent of the probability inside the surfaces, 0 = not asked
    double dot_size = core::start::dot_size;     // 0.1 .. 10
    double opacity = core::start::opacity;       // percent, 0 .. 100
    double third_axis = core::start::third_axis; // Bohr radii, -max_r .. max_r
    bool grid = core::start::grid_flag == 1;
    bool axis = core::start::axis_flag == 1;
    double elevation = core::start::elevation; // degrees, -90 .. 90
    double azimuth = core::start::azimuth;     // degrees, -360 .. 360
    double dpi = core::start::save_dpi;        // 10 .. 1200
    bool title = true;                         // the orbital's name over the picture
    // --size: the drawn part of the picture scaled to fit this many pixels and
    // centred on the background (icons, thumbnails); 0 keeps the figure's own
    // size at the dpi, cropped as "Save Fig" crops it.
    int width_px = 0, height_px = 0; // 16 .. 4096 each

    // Outputs; an empty string is "not asked for". At least one is set.
    std::string picture;    // the OUTPUT argument, ".png" added when it has no extension
    std::string all_dir;    // --all: every orbital's picture into this folder
    std::string cube;       // --cube
    std::string mesh;       // --mesh (.obj, .ply, .stl or .glb)
    bool open_mesh = false; // --open-mesh: the surfaces open at the box, as drawn, not solids
    std::string table;      // --table (CSV)
    std::string radial_csv; // --radial-csv
    // --turntable: this many frames (0 = not asked) into a GIF or frame files.
    int turntable_frames = 0;
    std::string turntable; // a .gif file or a frame name pattern ("f-%03d.png")
    double gif_dpi = 0;    // the GIF's frames: --dpi, or 100 when not given
    // --animate: this many frames (0 = not asked) over one period of the
    // state's density (views::animation_period), into a GIF or frame files;
    // `animated` is the state at time 0 (--time then gives the first frame's
    // time).
    int animate_frames = 0;
    std::string animate;
    std::optional<orbitals::State> animated;
    std::string animated_typed; // its label, without a time
};

// --- the options ------------------------------------------------------------
// One table describes every option: its name, the kind of its value, where
// the value goes, its bounds and its lines in --help. The reader, the checks,
// the --help text and the fuzzer's dictionary (checked by a test) all follow
// it, so an option is added or changed in one place.

// How an option's value is read.
enum class ValueKind {
    flag,    // no value: --open-mesh
    help,    // no value, and only ever alone as it is (-h, --help, --version): a text in
             // place of a run, whatever else is given
    orbital, // a save name such as 3d_z2, or the orbital's number
    real,    // a real field's text (core::parse_real)
    whole,   // an integer field's text (core::parse_int)
    view,    // one of the view names (core::view_name)
    on_off,  // on or off
    size,    // N or WxH, in pixels
    path,    // a file to write; "-" is the standard output where --help says so
    folder,  // a folder to write into
    nlm,     // N,L,M: three whole numbers
    state,   // a state in the grammar of orbitals::parse_state
    hybrid,  // a hybrid member: sp3:2
    time,    // a time: atomic units, or femtoseconds with fs after the number
    turn,    // two values: FRAMES and OUT
};

// The bounds a value must keep; the message and the --help text of each kind
// are worded by the reader.
enum class BoundKind {
    none,
    greater_than, // greater than `fixed.lo`
    at_least,     // `fixed.lo` or more
    fixed,        // `fixed`, both ends included
    up_to_range,  // of_range(max_r), written "0 to R"
    within_range, // of_range(max_r), written "-R to R"
    between,      // greater than `fixed.lo` and less than `fixed.hi`
};
struct OptionBound {
    BoundKind kind = BoundKind::none;
    core::Bounds fixed{0, 0};
    core::Bounds (*of_range)(double max_r) = nullptr;

    // Whether `v` keeps the bounds at data range `max_r`; true for none.
    bool contains(double v, double max_r) const;
};

// Where a value goes in ExportOptions; nothing for --size (which sets
// width_px and height_px).
using OptionTarget = std::variant<std::monostate, int ExportOptions::*, double ExportOptions::*,
                                  std::int64_t ExportOptions::*, bool ExportOptions::*,
                                  ViewKind ExportOptions::*, std::string ExportOptions::*>;

struct OptionRow {
    std::string_view name{};       // "--isovalue"
    std::string_view alias{};      // a short name ("-h"), or empty
    std::string_view value_name{}; // the value's name in --help ("V"); empty for flags
    ValueKind kind = ValueKind::flag;
    OptionTarget target{};
    OptionBound bound{};
    // --help shows "(default X)" with X from ExportOptions{} through `target`,
    // or this text when it is not empty.
    std::string_view default_text{};
    std::string_view section{}; // a heading in --help that starts before this option
    // The lines in --help, '\n' between them; "{bounds}" stands for the bounds
    // and "{choices}" for the words the value may be.
    std::string_view help{};
};

// Every option, in the order --help lists them and the reader checks their
// values: a value that is not of its kind is told before any value out of
// bounds, each in this order.
std::span<const OptionRow> export_options();

// The words a value of `kind` may be (on and off, the view names); empty for
// the other kinds.
std::vector<std::string_view> value_words(ValueKind kind);

// Either the options or the one line that says what is wrong with the arguments.
struct ParseResult {
    std::optional<ExportOptions> options;
    std::string error;
};

// Reads the arguments that follow the program name.
ParseResult parse_export_args(const std::vector<std::string>& args);

// The --help text: every option with its default and bounds, and examples.
std::string export_help_text();

// What --help says of one option, for the manual page and the shell
// completion, which are written from the same table: its description with
// "{bounds}" and "{choices}" filled in, its lines between '\n', and its
// default ("1s", "R"), empty for an option without one.
std::string option_description(const OptionRow& row);
std::string option_default(const OptionRow& row);

// Whether the run's state has complex values: its --cube is then two files
// and its --table has re and im columns.
bool complex_state(const ExportOptions& o);

// The files --cube writes: its name, or for a complex state the real part
// and the imaginary part beside it, "_re" and "_im" put before the
// extension (psi.cube: psi_re.cube and psi_im.cube). Empty without --cube.
std::vector<std::string> cube_files(const ExportOptions& o);

// The orbital of a save name ("3d_z2") or of a number text ("14"); nothing otherwise.
std::optional<int> orbital_of(std::string_view text);

} // namespace cli
