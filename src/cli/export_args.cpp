#include "cli/export_args.h"

#include "cli/turntable.h"
#include "core/number.h"
#include "core/text.h"
#include "formats/mesh_formats.h"
#include "orbitals/orbital.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace cli {

namespace {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string lower(std::string_view text) {
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The file name part of a path and its extension (after the last point of the
// name, as the desktop program's file dialog and the figure writer see it).
std::string_view file_name(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
std::string extension(std::string_view path) {
    const std::string_view name = file_name(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string() : lower(name.substr(dot + 1));
}

// Empty when `path` can name a file to write, else why not.
std::string file_name_problem(std::string_view what, std::string_view path) {
    if (path.empty()) return std::string(what) + " is an empty name";
    const std::string_view name = file_name(path);
    if (name.empty() || name == "." || name == "..")
        return std::string(what) + " " + quoted(path) + " names a folder, not a file";
    return {};
}

constexpr std::array picture_extensions{"png", "jpg", "jpeg", "tif", "tiff", "pdf", "svg"};

template <std::size_t N>
bool one_of(const std::string& ext, const std::array<const char*, N>& list) {
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

// A bound or default as --help and the messages write it: 30, 0.5, -360.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// "a, b or c".
std::string listed(const std::vector<std::string_view>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

// --- the table ----------------------------------------------------------------

constexpr OptionBound greater_than(double lo) {
    return {BoundKind::greater_than, {lo, lo}, nullptr};
}
constexpr OptionBound at_least(double lo) {
    return {BoundKind::at_least, {lo, lo}, nullptr};
}
constexpr OptionBound fixed(core::Bounds b) {
    return {BoundKind::fixed, b, nullptr};
}
constexpr OptionBound between(core::Bounds b) {
    return {BoundKind::between, b, nullptr};
}
constexpr OptionBound up_to_range(core::Bounds (*of_range)(double)) {
    return {BoundKind::up_to_range, {0, 0}, of_range};
}
constexpr OptionBound within_range(core::Bounds (*of_range)(double)) {
    return {BoundKind::within_range, {0, 0}, of_range};
}

// The bounds of what only psicloud-export has. The camera cannot look from
// beyond a pole; one full turn either way covers every azimuth; 10 dpi is
// the coarsest picture still recognisable, and 1200 dpi is three times the
// desktop's 400 already at some 20 000 pixels a side. A --size below 16
// pixels shows nothing; 4096 is the largest icon size anyone asks for.
constexpr core::Bounds elevation_bounds{-90, 90};
constexpr core::Bounds azimuth_bounds{-360, 360};
constexpr core::Bounds dpi_bounds{10, 1200};
constexpr core::Bounds size_bounds{16, 4096};
// A share of the probability: none and all of it have no surface.
constexpr core::Bounds enclose_bounds{0, 100};

using O = ExportOptions;
using K = ValueKind;

constexpr std::array<OptionRow, 27> options{{
    {.name = "--orbital",
     .value_name = "NAME|NO",
     .kind = K::orbital,
     .target = &O::orbital,
     .bound = fixed({1, orbitals::orbital_count}),
     .section = "Orbital and sampling",
     .help = "1s, 2s, 2p_x, 2p_y, 2p_z, 3s, 3p_x, 3p_y, 3p_z, 3d_xy,\n"
             "3d_yz, 3d_zx, 3d_x2-y2, 3d_z2, 4s, 4p_x, 4p_y, 4p_z,\n"
             "4d_xy, 4d_yz, 4d_zx, 4d_x2-y2, 4d_z2, 4f_z3, 4f_xz2,\n"
             "4f_yz2, 4f_z(x2-y2), 4f_xyz, 4f_x(x2-3y2), 4f_y(3x2-y2),\n"
             "or their number {bounds} in that order"},
    {.name = "--nlm",
     .value_name = "N,L,M",
     .kind = K::nlm,
     .help = "any real hydrogen orbital in place of --orbital:\n"
             "1 <= N <= 30, 0 <= L < N, -L <= M <= L (M > 0 the cos,\n"
             "M < 0 the sin combination); the numbers of a named\n"
             "orbital draw that orbital"},
    {.name = "--range",
     .value_name = "R",
     .kind = K::real,
     .target = &O::max_r,
     .bound = greater_than(core::field::max_r_must_exceed),
     .help = "data range: half the width of the sampled cube in Bohr\n"
             "radii, {bounds}"},
    {.name = "--resolution",
     .value_name = "N",
     .kind = K::whole,
     .target = &O::resolution,
     .bound = at_least(core::field::min_resolution),
     .help = "grid steps from the centre to the edge, {bounds} and\n"
             "no more than this machine's memory holds"},
    {.name = "--view",
     .value_name = "VIEW",
     .kind = K::view,
     .target = &O::view,
     .section = "Picture",
     .help = "{choices}"},
    // Unless given, the shown range is the data range R.
    {.name = "--data-range",
     .value_name = "D",
     .kind = K::real,
     .target = &O::drange,
     .bound = up_to_range(core::field::drange),
     .default_text = "R",
     .help = "half the width of the box shown, {bounds}"},
    {.name = "--isovalue",
     .value_name = "V",
     .kind = K::real,
     .target = &O::isovalue,
     .bound = fixed(core::field::isovalue),
     .help = "smallest value shown, in percent of the largest value,\n"
             "{bounds}"},
    {.name = "--enclose",
     .value_name = "P",
     .kind = K::real,
     .target = &O::enclose,
     .bound = between(enclose_bounds),
     .default_text = "off",
     .help = "surface view, --mesh and --cube: the surfaces at the\n"
             "level whose region |psi| >= level holds P percent of\n"
             "the whole probability (the grid's cells inside it,\n"
             "weighed finely near the nucleus), in place of\n"
             "--isovalue (and free of its bounds).\n"
             "P is {bounds}. The level\n"
             "is told on standard error. Refused when the\n"
             "grid holds less than P percent, naming a data range\n"
             "that holds it, and when its steps are too coarse for\n"
             "the orbital (more than 2N Bohr radii for shell N),\n"
             "naming a resolution that is fine enough"},
    {.name = "--dot-size",
     .value_name = "S",
     .kind = K::real,
     .target = &O::dot_size,
     .bound = fixed(core::field::dot_size),
     .help = "dot view: dot size, {bounds}"},
    {.name = "--opacity",
     .value_name = "P",
     .kind = K::real,
     .target = &O::opacity,
     .bound = fixed(core::field::opacity),
     .help = "surface view: opacity in percent, {bounds}"},
    {.name = "--third-axis",
     .value_name = "C",
     .kind = K::real,
     .target = &O::third_axis,
     .bound = within_range(core::field::third_axis),
     .help = "plane views: offset of the plane, {bounds}, moved to the\n"
             "nearest grid plane"},
    {.name = "--grid",
     .value_name = "on|off",
     .kind = K::on_off,
     .target = &O::grid,
     .help = "grid lines"},
    {.name = "--axis",
     .value_name = "on|off",
     .kind = K::on_off,
     .target = &O::axis,
     .help = "axes"},
    {.name = "--elevation",
     .value_name = "DEG",
     .kind = K::real,
     .target = &O::elevation,
     .bound = fixed(elevation_bounds),
     .help = "3D views: camera elevation, {bounds}"},
    {.name = "--azimuth",
     .value_name = "DEG",
     .kind = K::real,
     .target = &O::azimuth,
     .bound = fixed(azimuth_bounds),
     .help = "3D views: camera azimuth, {bounds}"},
    {.name = "--dpi",
     .value_name = "DPI",
     .kind = K::real,
     .target = &O::dpi,
     .bound = fixed(dpi_bounds),
     .help = "dots per inch of .png/.jpg/.tif pictures, {bounds}"},
    {.name = "--title",
     .value_name = "on|off",
     .kind = K::on_off,
     .target = &O::title,
     .help = "the orbital's name over the picture"},
    {.name = "--size",
     .value_name = "N|WxH",
     .kind = K::size,
     .bound = fixed(size_bounds),
     .help = "for icons and thumbnails: the drawn part of the picture\n"
             "scaled to fit N x N (or W x H) pixels, {bounds}, and\n"
             "centred on the black background; drawn at --dpi first"},
    {.name = "--all",
     .value_name = "DIR",
     .kind = K::folder,
     .target = &O::all_dir,
     .help = "draw all 30 orbitals into the folder DIR, each under the\n"
             "name the window's \"Save Fig\" suggests plus .png, for\n"
             "example 3d_x2-y2(xy).png; a line per orbital on standard\n"
             "error tells the progress"},
    {.name = "--turntable",
     .value_name = "FRAMES OUT",
     .kind = K::turn,
     .help = "dot and surface views: one turn of the camera\n"
             "around the vertical axis in FRAMES frames (2 to 300)\n"
             "from --azimuth. OUT ending in .gif is a looping GIF,\n"
             "six seconds a turn, for screens and slides: at 100 dpi\n"
             "unless --dpi is given, every frame cut to the part that\n"
             "any frame draws (one size for all); otherwise OUT is a\n"
             "name pattern with one %d\n"
             "(or %03d, ...) and frame k is written as OUTPUT would\n"
             "be at its azimuth"},
    {.name = "--cube",
     .value_name = "FILE",
     .kind = K::path,
     .target = &O::cube,
     .section = "Data",
     .help = "the sampled grid as a Gaussian cube file: the\n"
             "normalised wave function itself (atomic units, Bohr^-3/2,\n"
             "not scaled), lengths in Bohr radii, hydrogen at the\n"
             "origin; - writes it to standard output"},
    {.name = "--mesh",
     .value_name = "FILE",
     .kind = K::path,
     .target = &O::mesh,
     .help = "the two isosurfaces of the surface view at +V and -V\n"
             "percent, in Bohr radii, over the whole sampled cube,\n"
             "each lobe a closed solid (capped flat where the cube\n"
             "cuts it) that 3D printers take; {mesh formats}; normals point out of each lobe"},
    {.name = "--open-mesh",
     .kind = K::flag,
     .target = &O::open_mesh,
     .help = "with --mesh: the surfaces open where the cube cuts\n"
             "them, as the surface view draws them"},
    {.name = "--table",
     .value_name = "FILE",
     .kind = K::path,
     .target = &O::table,
     .help = "the sample table as CSV: x,y,z,value, one row per grid\n"
             "point, values in percent of the largest value; - writes\n"
             "it to standard output"},
    {.name = "--radial-csv",
     .value_name = "FILE",
     .kind = K::path,
     .target = &O::radial_csv,
     .help = "the radial distribution as CSV, \"r,R,r2R2\" and 1001 rows\n"
             "from 0 to the shown range D: R_nl(r) and r^2 R_nl(r)^2 in\n"
             "atomic units"},
    {.name = "--help",
     .alias = "-h",
     .kind = K::help,
     .target = &O::help,
     .help = "the options, their defaults and bounds, and examples"},
    {.name = "--version",
     .kind = K::help,
     .target = &O::version,
     .help = "the version of psicloud-export"},
}};

// The option named `name` (or its alias), or nullptr.
const OptionRow* find_option(std::string_view name) {
    for (const OptionRow& row : options)
        if (row.name == name || (!row.alias.empty() && row.alias == name)) return &row;
    return nullptr;
}

// The value of a number option as it stands in `o`.
double number_in(const ExportOptions& o, const OptionRow& row) {
    if (const auto* m = std::get_if<double O::*>(&row.target)) return o.**m;
    if (const auto* m = std::get_if<std::int64_t O::*>(&row.target))
        return static_cast<double>(o.**m);
    if (const auto* m = std::get_if<int O::*>(&row.target)) return o.**m;
    return 0.0;
}

// The bounds as --help writes them: "1 to 10", "greater than 0", "-R to R".
std::string bounds_help(const OptionBound& b) {
    switch (b.kind) {
    case BoundKind::none:
        return {};
    case BoundKind::greater_than:
        return "greater than " + number(b.fixed.lo);
    case BoundKind::at_least:
        return "at least " + number(b.fixed.lo);
    case BoundKind::fixed:
        return number(b.fixed.lo) + " to " + number(b.fixed.hi);
    case BoundKind::up_to_range:
        return number(b.of_range(1.0).lo) + " to R";
    case BoundKind::within_range:
        return "-R to R";
    case BoundKind::between:
        return "greater than " + number(b.fixed.lo) + " and less than " + number(b.fixed.hi);
    }
    return {};
}

// The bounds as a refusal writes them, with the data range as the user gave
// it (or its default).
std::string bounds_message(const OptionBound& b, const std::string& max_r_text) {
    switch (b.kind) {
    case BoundKind::none:
        return {};
    case BoundKind::greater_than:
    case BoundKind::at_least:
    case BoundKind::between:
        return bounds_help(b);
    case BoundKind::fixed:
        return "from " + bounds_help(b);
    case BoundKind::up_to_range:
        return "from " + number(b.of_range(1.0).lo) + " to the range " + max_r_text;
    case BoundKind::within_range:
        return "from -" + max_r_text + " to " + max_r_text + " (the range)";
    }
    return {};
}

// --- reading ------------------------------------------------------------------

// The arguments sorted out: the text of every option given (by its place in
// the table) and the positional arguments.
struct Given {
    std::array<std::optional<std::string>, options.size()> text;
    std::vector<std::string> positional;
    std::string turntable_out; // the second value of --turntable

    const std::optional<std::string>& of(std::string_view name) const {
        return text[static_cast<std::size_t>(find_option(name) - options.data())];
    }
};

// A value that is one of our own option names ("--cube --table out.csv") is
// almost always a value left out, and taking it would write a file named
// "--table" and read what follows as something else. Such a value is refused;
// "--cube=--table" or "./--table" still name that file on purpose.
std::string option_as_value(const OptionRow& row, const std::string& value, bool file) {
    const std::string_view name = std::string_view(value).substr(0, value.find('='));
    if (value.size() < 2 || value[0] != '-' || !find_option(name)) return {};
    return std::string(row.name) + ": " + quoted(value) + " is an option; " +
           (file ? "give the file name first, or write ./" + value : "give its value first");
}

// Goes through the arguments once: the flags are set in `o`, the values are
// kept as text. Empty when all are known and each value option is given at
// most once, else the complaint.
std::string sort_out(const std::vector<std::string>& args, ExportOptions& o, Given& given) {
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_done || a.size() < 2 || a[0] != '-') {
            given.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        std::string name = a, value;
        bool has_value = false;
        if (const auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            has_value = true;
        }
        const OptionRow* row = find_option(name);
        // --help, -h and --version count only as they are: "--help=..." is
        // no option.
        if (row && row->kind == ValueKind::help && !has_value) {
            o.*std::get<bool O::*>(row->target) = true;
            continue;
        }
        if (!row || row->kind == ValueKind::help)
            return "unknown option " + quoted(name) + "; see psicloud-export --help";
        if (row->kind == ValueKind::flag) {
            if (has_value) return name + " takes no value";
            o.*std::get<bool O::*>(row->target) = true;
            continue;
        }
        if (!has_value) {
            // The next argument is the value even when it starts with a minus:
            // "--third-axis -5" is a negative offset, not an option.
            if (i + 1 >= args.size()) return name + " needs a value";
            value = args[++i];
            const bool file = row->kind == ValueKind::path || row->kind == ValueKind::folder;
            if (auto p = option_as_value(*row, value, file); !p.empty()) return p;
        }
        auto& slot = given.text[static_cast<std::size_t>(row - options.data())];
        if (slot) return name + " is given twice";
        slot = value;
        if (row->kind == ValueKind::turn) {
            if (i + 1 >= args.size()) return name + " needs two values, FRAMES and OUT";
            given.turntable_out = args[++i];
            if (auto p = option_as_value(*row, given.turntable_out, true); !p.empty()) return p;
        }
    }
    return {};
}

// An orbital: its save name or its number.
std::string read_orbital(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const auto no = orbital_of(text);
    if (!no)
        return "unknown orbital " + quoted(text) +
               ": give a name such as 1s, 3d_z2 or 4f_z(x2-y2), or a number " +
               bounds_message(row.bound, {});
    o.*std::get<int O::*>(row.target) = *no;
    return {};
}

// A real number, as a real field of the window reads it.
std::string read_real(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    const auto v = core::parse_real(text);
    if (!v) return name + ": " + quoted(text) + " is not a number";
    o.*std::get<double O::*>(row.target) = *v;
    return {};
}

// A whole number, as a whole-number field of the window reads it.
std::string read_whole(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    const auto v = core::parse_int(text);
    if (!v) return name + ": " + quoted(text) + " is not a whole number";
    // A number beyond 64 bits is named as typed, not as the clamped one.
    if (core::beyond_int64(text) && *v > 0)
        return name + " " + text + " is too large; please choose a smaller " + name.substr(2);
    o.*std::get<std::int64_t O::*>(row.target) = *v;
    return {};
}

// A view name, or radial.
std::string read_view(const OptionRow& row, const std::string& text, ExportOptions& o) {
    // The radial distribution is psicloud-export's own view, of the
    // orbital's radial part alone; the window has no such view.
    o.radial = text == "radial";
    if (o.radial) return {};
    const auto v = std::find_if(core::view_kinds.begin(), core::view_kinds.end(),
                                [&](ViewKind k) { return core::view_name(k) == text; });
    if (v == core::view_kinds.end())
        return "unknown view " + quoted(text) + ": use " + listed(value_words(row.kind));
    o.*std::get<ViewKind O::*>(row.target) = *v;
    return {};
}

// on or off.
std::string read_on_off(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    if (text != "on" && text != "off") return name + " takes on or off, not " + quoted(text);
    o.*std::get<bool O::*>(row.target) = text == "on";
    return {};
}

// --size: N for a square, or WxH.
std::string read_size(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    // N for a square, or WxH; both within the bounds, checked here as
    // there are two numbers to a value.
    const auto x = text.find('x');
    const auto w = core::parse_int(text.substr(0, x));
    const auto h = x == std::string::npos ? w : core::parse_int(text.substr(x + 1));
    if (!w || !h)
        return name + ": " + quoted(text) + " is not N or WxH in pixels, such as 256 or 640x480";
    const auto within = [&](std::int64_t v) {
        return row.bound.contains(static_cast<double>(v), 0);
    };
    if (!within(*w) || !within(*h))
        return name + " must be " + bounds_message(row.bound, {}) + " pixels each way, not " + text;
    o.width_px = static_cast<int>(*w);
    o.height_px = static_cast<int>(*h);
    return {};
}

// A file or folder name, taken as it is (checked with the outputs).
std::string read_text(const OptionRow& row, const std::string& text, ExportOptions& o) {
    o.*std::get<std::string O::*>(row.target) = text;
    return {};
}

// --nlm: N,L,M.
std::string read_nlm(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    // Three whole numbers between commas, nothing else.
    std::array<std::int64_t, 3> v{};
    std::array<std::string, 3> typed;
    std::size_t from = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        const auto comma = k < 2 ? text.find(',', from) : std::string::npos;
        if (k < 2 && comma == std::string::npos) from = std::string::npos;
        if (from != std::string::npos)
            typed[k] = std::string(core::trimmed(
                text.substr(from, comma == std::string::npos ? std::string::npos : comma - from)));
        const auto part =
            from == std::string::npos ? std::optional<std::int64_t>() : core::parse_int(typed[k]);
        if (!part) return name + ": " + quoted(text) + " is not N,L,M, such as 5,4,-2";
        // Far beyond any bound, so it is refused; the refusal names the
        // number as typed, not the clamped one.
        v[k] = std::clamp<std::int64_t>(*part, -1000000, 1000000);
        from = comma == std::string::npos ? std::string::npos : comma + 1;
    }
    const orbitals::Nlm q{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
    if (const std::string p = orbitals::nlm_problem(q, typed); !p.empty()) return name + ": " + p;
    o.nlm = q;
    return {};
}

// --turntable: the number of frames (its OUT is checked with the outputs).
std::string read_turn(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    const auto frames = core::parse_int(text);
    if (!frames) return name + ": " + quoted(text) + " is not a whole number of frames";
    if (*frames < min_turntable_frames || *frames > max_turntable_frames)
        return name + " takes " + std::to_string(min_turntable_frames) + " to " +
               std::to_string(max_turntable_frames) + " frames, not " + text;
    o.turntable_frames = static_cast<int>(*frames);
    return {};
}

// Reads the value `text` of `row` into `o`, by the same rules as the desktop
// program's fields. Empty when it is a value of its kind, else the complaint.
std::string read_value(const OptionRow& row, const std::string& text, ExportOptions& o) {
    switch (row.kind) {
    case ValueKind::flag:
    case ValueKind::help:
        return {};
    case ValueKind::orbital:
        return read_orbital(row, text, o);
    case ValueKind::real:
        return read_real(row, text, o);
    case ValueKind::whole:
        return read_whole(row, text, o);
    case ValueKind::view:
        return read_view(row, text, o);
    case ValueKind::on_off:
        return read_on_off(row, text, o);
    case ValueKind::size:
        return read_size(row, text, o);
    case ValueKind::path:
    case ValueKind::folder:
        return read_text(row, text, o);
    case ValueKind::nlm:
        return read_nlm(row, text, o);
    case ValueKind::turn:
        return read_turn(row, text, o);
    }
    return {};
}

// The outputs: the OUTPUT argument and the files and folder of the options,
// each a name that can be written, and together a run that makes sense.
std::string check_outputs(ExportOptions& o, const Given& given) {
    const auto& positional = given.positional;
    if (positional.size() > 1)
        return "more than one OUTPUT: " + quoted(positional[0]) + " and " + quoted(positional[1]);
    if (positional.size() == 1) {
        o.picture = positional[0];
        if (auto p = file_name_problem("OUTPUT", o.picture); !p.empty()) return p;
        // A name without extension is a PNG file, as in the desktop "Save Fig".
        if (extension(o.picture).empty()) o.picture += ".png";
        if (!one_of(extension(o.picture), picture_extensions))
            return "cannot write a picture as " + quoted(file_name(o.picture)) +
                   ": use .png, .jpg, .tif, .pdf or .svg";
    }
    if (given.of("--all") && o.all_dir.empty()) return "--all is an empty folder name";
    for (std::size_t k = 0; k < options.size(); ++k)
        if (options[k].kind == ValueKind::path && given.text[k])
            if (auto p = file_name_problem(options[k].name, *given.text[k]); !p.empty()) return p;
    const std::string picture_ext = extension(o.picture);
    if (o.width_px > 0 && !o.picture.empty() && (picture_ext == "pdf" || picture_ext == "svg"))
        return "--size is for .png, .jpg and .tif pictures, not " + quoted(file_name(o.picture));
    if (!o.mesh.empty() && !formats::mesh_format(extension(o.mesh)))
        return "cannot write a mesh as " + quoted(file_name(o.mesh)) + ": use " +
               formats::mesh_extensions_listed();
    if (o.open_mesh && o.mesh.empty()) return "--open-mesh is for --mesh FILE; give that too";

    if (o.nlm && given.of("--orbital"))
        return "--nlm and --orbital both choose the orbital; give one";
    if (o.nlm && given.of("--all")) return "--all draws the 30 named orbitals; leave out --nlm";
    if (o.radial && given.of("--all"))
        return "--view radial draws one orbital; leave out --all or choose another view";
    const bool surface_picture =
        !o.radial && o.view == ViewKind::surface && (!o.picture.empty() || !o.all_dir.empty());
    if (o.turntable_frames > 0) {
        if (o.radial || core::is_plane(o.view))
            return "--turntable turns the dot or surface view, not the " +
                   std::string(o.radial ? "radial" : core::view_name(o.view)) + " view";
        if (!o.all_dir.empty()) return "--turntable draws one orbital; leave out --all";
        const std::string& out = given.turntable_out;
        if (auto p = file_name_problem("--turntable OUT", out); !p.empty()) return p;
        const std::string ext = extension(out);
        if (ext == "gif") {
            // A GIF is for screens and slides: the picture of a 100 dpi
            // screen, not of a 400 dpi print, unless asked for.
            o.gif_dpi = given.of("--dpi") ? o.dpi : gif_dpi;
            if (o.width_px > 0)
                return "--size is for single pictures and frame files, not the GIF " +
                       quoted(file_name(out));
        } else {
            if (auto p = frame_pattern_problem(out); !p.empty()) return "--turntable: " + p;
            if (!one_of(ext, picture_extensions))
                return "cannot write turntable frames as " + quoted(file_name(out)) +
                       ": use .gif, or a pattern ending in .png, .jpg, .tif, .pdf or .svg";
        }
        o.turntable = out;
    }
    if (o.enclose > 0) {
        if (given.of("--isovalue"))
            return "--enclose sets the level of the surfaces; leave out --isovalue";
        const bool surface_output =
            o.turntable_frames > 0 || !o.picture.empty() || !o.all_dir.empty();
        if (surface_output && (o.radial || o.view != ViewKind::surface))
            return "--enclose is for --view surface, --mesh or --cube, not the " +
                   std::string(o.radial ? "radial" : core::view_name(o.view)) + " view";
        if (!surface_picture && o.turntable_frames == 0 && o.mesh.empty() && o.cube.empty())
            return "--enclose is for --view surface, --mesh or --cube; give one of them";
    }

    if (!o.all_dir.empty()) {
        // --all names its own files and takes every orbital in turn; the data
        // outputs are of one orbital, so they do not mix with it.
        if (!o.picture.empty()) return "--all names its own files; give either OUTPUT or --all";
        if (given.of("--orbital")) return "--all draws every orbital; leave out --orbital";
        if (!o.cube.empty() || !o.mesh.empty() || !o.table.empty() || !o.radial_csv.empty())
            return "--all writes pictures only; run --cube, --mesh, --table or --radial-csv "
                   "separately";
    }
    if (o.picture.empty() && o.all_dir.empty() && o.cube.empty() && o.mesh.empty() &&
        o.table.empty() && o.radial_csv.empty() && o.turntable.empty())
        return "nothing to write: give OUTPUT, --all, --cube, --mesh, --table, --radial-csv or "
               "--turntable (see --help)";

    const std::array<const std::string*, 6> files{&o.picture, &o.cube,       &o.mesh,
                                                  &o.table,   &o.radial_csv, &o.turntable};
    for (std::size_t a = 0; a < files.size(); ++a)
        for (std::size_t b = a + 1; b < files.size(); ++b)
            if (!files[a]->empty() && *files[a] == *files[b])
                return quoted(*files[a]) + " is named for two outputs";
    return {};
}

// Empty when the arguments make a run, else the complaint. In this order:
// unknown or repeated options, values that are not of their kind, values
// out of bounds, then the outputs.
std::string read_args(const std::vector<std::string>& args, ExportOptions& o) {
    Given given;
    if (auto e = sort_out(args, o, given); !e.empty()) return e;
    if (o.help || o.version) return {};
    for (std::size_t k = 0; k < options.size(); ++k)
        if (given.text[k])
            if (auto e = read_value(options[k], *given.text[k], o); !e.empty()) return e;
    if (!given.of("--data-range")) o.drange = o.max_r;

    // The bounds, the same as the desktop program's; the range of the
    // relative ones as the user wrote it.
    const auto& max_r_text = given.of("--range");
    const std::string max_r_shown = max_r_text ? *max_r_text : number(ExportOptions{}.max_r);
    for (std::size_t k = 0; k < options.size(); ++k) {
        const OptionRow& row = options[k];
        if (row.kind != ValueKind::real && row.kind != ValueKind::whole) continue;
        // An option not given keeps its default, or is not asked for at all
        // (--enclose).
        if (!given.text[k]) continue;
        const double v = number_in(o, row);
        if (std::isinf(v))
            return std::string(row.name) + " " + given.text[k].value_or("") +
                   " is beyond the largest number there is (about 1.8e308)";
        if (!row.bound.contains(v, o.max_r))
            return std::string(row.name) + " must be " + bounds_message(row.bound, max_r_shown) +
                   ", not " + given.text[k].value_or("");
    }
    return check_outputs(o, given);
}

// --- --help -----------------------------------------------------------------------

// Every line of --help is at most this wide; the defaults end on its edge.
constexpr std::size_t help_width = 80;
// Where an option's description starts.
constexpr std::size_t help_indent = 23;
// The width that a line filled in from a table is broken at (flowed): that of
// most lines of the descriptions, which are broken by hand a little short of
// the edge.
constexpr std::size_t help_flow_width = 55;

std::string replaced(std::string text, std::string_view key, const std::string& by) {
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size()))
        text.replace(at, key.size(), by);
    return text;
}

// The mesh formats as --mesh describes them: ".obj (...), .ply (...) or .stl (...)".
std::string mesh_formats_help() {
    std::vector<std::string> texts;
    for (const formats::MeshFormat& f : formats::mesh_formats())
        texts.push_back("." + std::string(f.extension) + " " + std::string(f.help));
    return listed({texts.begin(), texts.end()});
}

// A description with every line wider than the room broken at blanks into
// lines of at most help_flow_width: such a line holds a list filled in from
// another table (the mesh formats), which cannot be broken by hand.
std::string flowed(const std::string& text) {
    std::string out;
    for (std::size_t from = 0; from <= text.size();) {
        const auto end = std::min(text.find('\n', from), text.size());
        std::string_view line(text.data() + from, end - from);
        const bool too_wide = line.size() > help_width - help_indent;
        while (too_wide && line.size() > help_flow_width) {
            const auto blank = line.substr(0, help_flow_width + 1).find_last_of(' ');
            if (blank == std::string_view::npos || blank == 0) break;
            out.append(line.substr(0, blank)) += '\n';
            line.remove_prefix(blank + 1);
        }
        out.append(line);
        if (end < text.size()) out += '\n';
        from = end + 1;
    }
    return out;
}

// The lines of one option: its names and value, then its description from
// the indent on, and its default at the right edge of the last line (or of
// a line of its own where that is full).
std::string help_of(const OptionRow& row) {
    std::string head = "  ";
    if (!row.alias.empty()) head += std::string(row.alias) + ", ";
    head += row.name;
    if (!row.value_name.empty()) head += " " + std::string(row.value_name);
    head.resize(std::max(help_indent, head.size() + 1), ' ');

    const std::string text = option_description(row);
    std::string out;
    std::string line = head;
    for (std::size_t from = 0;;) {
        const auto end = text.find('\n', from);
        line += text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (end == std::string::npos) break;
        out += line + "\n";
        line = std::string(help_indent, ' ');
        from = end + 1;
    }
    if (const std::string value = option_default(row); !value.empty()) {
        const std::string d = "(default " + value + ")";
        if (line.size() + 1 + d.size() > help_width) {
            out += line + "\n";
            line.clear();
        }
        line.resize(help_width - d.size(), ' ');
        line += d;
    }
    return out + line + "\n";
}

} // namespace

bool OptionBound::contains(double v, double max_r) const {
    // A value typed beyond the largest real reads as infinity: too large for
    // every bound, and for the data range too, which has no upper one.
    if (std::isinf(v)) return false;
    switch (kind) {
    case BoundKind::none:
        return true;
    case BoundKind::greater_than:
        return v > fixed.lo;
    case BoundKind::at_least:
        return v >= fixed.lo;
    case BoundKind::fixed:
        return fixed.contains(v);
    case BoundKind::between:
        return fixed.lo < v && v < fixed.hi;
    case BoundKind::up_to_range:
    case BoundKind::within_range:
        return of_range(max_r).contains(v);
    }
    return true;
}

std::span<const OptionRow> export_options() {
    return options;
}

std::vector<std::string_view> value_words(ValueKind kind) {
    if (kind == ValueKind::on_off) return {"on", "off"};
    if (kind != ValueKind::view) return {};
    std::vector<std::string_view> words;
    for (const ViewKind k : core::view_kinds)
        words.push_back(core::view_name(k));
    words.push_back("radial");
    return words;
}

std::optional<int> orbital_of(std::string_view text) {
    for (const auto& o : orbitals::orbital_table())
        if (o.save_name == text) return o.number;
    if (const auto n = core::parse_int(text); n && *n >= 1 && *n <= orbitals::orbital_count)
        return static_cast<int>(*n);
    return std::nullopt;
}

ParseResult parse_export_args(const std::vector<std::string>& args) {
    ExportOptions o;
    const std::string error = read_args(args, o);
    // The complaint is one line however the arguments look: a control
    // character the user typed (a new line inside a quoted argument, say) is
    // shown escaped.
    if (!error.empty()) return {std::nullopt, core::one_line(error)};
    return {o, {}};
}

std::string option_description(const OptionRow& row) {
    std::string text = replaced(std::string(row.help), "{bounds}", bounds_help(row.bound));
    text = replaced(text, "{choices}", listed(value_words(row.kind)));
    return flowed(replaced(text, "{mesh formats}", mesh_formats_help()));
}

std::string option_default(const OptionRow& row) {
    static const ExportOptions defaults;
    if (!row.default_text.empty()) return std::string(row.default_text);
    switch (row.kind) {
    case ValueKind::orbital:
        return std::string(
            orbitals::find_orbital(defaults.*std::get<int O::*>(row.target))->save_name);
    case ValueKind::real:
    case ValueKind::whole:
        return number(number_in(defaults, row));
    case ValueKind::view:
        return std::string(core::view_name(defaults.*std::get<ViewKind O::*>(row.target)));
    case ValueKind::on_off:
        return defaults.*std::get<bool O::*>(row.target) ? "on" : "off";
    default:
        return {};
    }
}

std::string export_help_text() {
    std::string text = R"(Usage: psicloud-export [options] OUTPUT
       psicloud-export [options] --all DIR
       psicloud-export [options] [--cube FILE] [--mesh FILE] [--table FILE] [OUTPUT]

Draws a real orbital of the hydrogen atom as the Psicloud window does, without
a window, and writes the picture and the sampled data. The orbital is sampled
once for all outputs of a run.

OUTPUT is the picture file; its extension picks the format: .png, .jpg/.jpeg,
.tif/.tiff, .pdf or .svg. A name without extension gets .png.
)";
    for (const OptionRow& row : options) {
        if (!row.section.empty()) text += "\n" + std::string(row.section) + ":\n";
        text += help_of(row);
    }
    return text + R"(
Every value may also be written --option=value. Bad input is said in one line
on standard error and ends with exit status 2; nothing is written then.
A run writes all of its files or none: each is made complete on the disk
beside its target first, and all replace their targets only when every one
succeeded. A failure while writing (a full disk, say) is said in one line
naming the file and the reason and ends with exit status 1; the old files
stay as they were. A device, a named pipe or the standard output (-,
/dev/stdout, the file the output was sent to) given as FILE is written into,
never replaced, and after every other file. --all is the exception: it puts
each picture in place as soon as it is made, and after a failure keeps the
pictures it listed.

Examples:
  psicloud-export --orbital 3d_z2 3d_z2.png
  psicloud-export --orbital 2p_z --view surface --opacity 50 --grid on 2p_z.pdf
  psicloud-export --orbital 14 --view xz --third-axis 1.5 --dpi 150 section.png
  psicloud-export --resolution 30 --view surface --all pictures
  psicloud-export --orbital 4f_xyz --cube 4f_xyz.cube --mesh 4f_xyz.obj 4f_xyz.png
  psicloud-export --orbital 1s --resolution 10 --table 1s.csv
  psicloud-export --orbital 3d_z2 --view surface --axis off --title off --size 256 icon.png
)";
}

} // namespace cli
