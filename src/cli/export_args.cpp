/*
 * Turns the command line of psicloud-export into an ExportOptions or a one-line complaint. One
 * constant table describes the options, and their parsing, bounds and messages are all driven by
 * it. parse_export_args hands the arguments to read_args, which first sorts them into flags and
 * raw texts, then converts the texts in table order, then checks the bounds that may depend on the
 * range, and last the outputs. A text is kept in Given at the same position as its option's row in
 * the table, so the two must stay in step. The first complaint ends the run through these steps.
 */
#include "cli/export_args.h"

#include "cli/export_args_parts.h"
#include "cli/turntable.h"
#include "core/number.h"
#include "core/text.h"
#include "orbitals/orbital.h"
#include "orbitals/state_numbers.h"
#include "orbitals/state_parse.h"
#include "outputs/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace cli {

namespace args {

std::string quoted(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

std::string lower(std::string_view text) {
    std::string s(text);
    // The characters go through unsigned char because tolower is undefined for negative values,
    // which a plain char may hold for bytes beyond ASCII.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The part after the last slash; a path ending in a slash gives an empty name, and one without a
// slash is returned whole. The result is a view into the caller's text and must not outlive it.
std::string_view file_name(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
// Only the file name is searched, so a dot in a folder counts for nothing: "a.b/c" has no
// extension, "out/Psi.PNG" has "png". The dot itself is not part of the result.
std::string extension(std::string_view path) {
    const std::string_view name = file_name(path);
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string() : lower(name.substr(dot + 1));
}

std::string number(double v) {
    char buf[32];
    // %g keeps six significant digits and drops trailing zeros: 1200 stays "1200" and 0.5 stays
    // "0.5", while 1234567 would become "1.23457e+06".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

std::string listed(const std::vector<std::string_view>& words) {
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The last word is joined by "or" without a comma, so three words read "a, b or c" and two
        // read "on or off". A single word gets no joint at all.
        if (i > 0) out += i + 1 == words.size() ? " or " : ", ";
        out += words[i];
    }
    return out;
}

} // namespace args

using namespace args;

namespace {

// --- the table ----------------------------------------------------------------

constexpr OptionBound greater_than(double lo) {
    // A bound with only a lower end stores it in both places; contains and the texts read just lo
    // for this kind and for at_least.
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
// The bound is kept as a function of the range, not as numbers, because R is known only after the
// arguments are read. The stored pair of zeros is not consulted for this kind or for within_range.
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

constexpr std::array<OptionRow, option_count> options{{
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
    {.name = "--charge",
     .value_name = "Z",
     .kind = K::whole,
     .target = &O::charge,
     .bound = fixed({1, orbitals::max_charge}),
     .help = "the nucleus's charge, {bounds}: the orbital of a\n"
             "hydrogen-like ion (2 for He+, 3 for Li2+), its lengths\n"
             "shrunk by Z and psi grown by Z^(3/2), so that it still\n"
             "integrates to 1; titles and file names add (Z=2), _Z2"},
    {.name = "--state",
     .value_name = "EXPR",
     .kind = K::state,
     .help = "a superposition in place of --orbital: terms joined\n"
             "by + and -, each a coefficient (0.6, 0.8i, (0.6+0.8i),\n"
             "0.7@90 for magnitude and phase in degrees; * may be\n"
             "left out) times a state: a named orbital (2p_z), the\n"
             "real orbital (3,2,-1) of --nlm, the complex eigenstate\n"
             "|3,2,-1> (Condon-Shortley phase) or a hybrid (sp3:2);\n"
             "up to 16 terms, normalised (said on standard error\n"
             "when the coefficients were not). Drawn where its\n"
             "values are real, as 0.6 1s + 0.8 2p_z or sp3:1;\n"
             "a complex state in phase colour (hue = arg psi: red 0,\n"
             "yellow-green pi/2, cyan pi, violet -pi/2, with its key):\n"
             "dots where |psi| >= V, the surface |psi| = V coloured\n"
             "by the phase at each vertex, planes with brightness\n"
             "from |psi|; its --mesh the same surface and colours"},
    {.name = "--hybrid",
     .value_name = "KIND:K",
     .kind = K::hybrid,
     .help = "hybrid orbital K of sp (along z), sp2 (in the xy plane),\n"
             "sp3 (to a tetrahedron's corners) from the n = 2 shell,\n"
             "sp3d (trigonal bipyramid) or sp3d2 (octahedron) from\n"
             "n = 3, in place of --orbital: sp3:2"},
    {.name = "--density",
     .kind = K::flag,
     .target = &O::density,
     .help = "plane views: |psi|^2 through a sequential colour map\n"
             "(dark violet to yellow, lightness rising steadily) with\n"
             "its key, in place of the sign colours or the phase"},
    {.name = "--time",
     .value_name = "T",
     .kind = K::time,
     .help = "the state evolved to time T: each term turned by\n"
             "e^(-i E_n T), E_n = -Z^2/(2 n^2) Hartree; T in\n"
             "atomic units of time (24.19 attoseconds), or\n"
             "femtoseconds written with fs (0.5fs). A state of more\n"
             "than one shell, or of one at T other than 0, has\n"
             "complex values then; with --time the pictures are in\n"
             "phase colour at every T. A T at which a double keeps\n"
             "fewer than 10 decimals of the phase is warned of, one\n"
             "that keeps none refused"},
    {.name = "--animate",
     .value_name = "FRAMES OUT",
     .kind = K::turn,
     .help = "the state moving through the time P after which its\n"
             "density repeats (up to 10 slowest beats, else one; a\n"
             "turn of its phase for a state of one shell) in FRAMES\n"
             "frames (2 to 300) from --time (or 0), in phase colour.\n"
             "Frame k is at t = t0 + k P / FRAMES rounded to d\n"
             "decimals, the fewest with 10^-d at most P / FRAMES / 100\n"
             "(6 frames of 0.6 1s + 0.8 2s: 0, 2.79, 5.59, 8.38,\n"
             "11.17, 13.96), and its title says so; it is the picture\n"
             "--time t draws. OUT is a looping GIF (six seconds a\n"
             "period) or a frame name pattern, as for --turntable"},
    {.name = "--info",
     .kind = K::flag,
     .target = &O::info,
     .help = "the numbers of the orbital or state on standard output:\n"
             "energy (Hartree and eV), <r> and <r2> (Bohr radii),\n"
             "node counts of an eigenstate, beat periods (fs) of a\n"
             "superposition of shells"},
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
             "origin; - writes it to standard output. A complex\n"
             "state's real and imaginary parts are two files, FILE\n"
             "with _re and _im before its extension (psi_re.cube,\n"
             "psi_im.cube)"},
    {.name = "--mesh",
     .value_name = "FILE",
     .kind = K::path,
     .target = &O::mesh,
     .help = "the two isosurfaces of the surface view at +V and -V\n"
             "percent, in Bohr radii, over the whole sampled cube,\n"
             "each lobe a closed solid (capped flat where the cube\n"
             "cuts it) that 3D printers take; {mesh formats}; normals point out of each lobe.\n"
             "A complex state's is its surface |psi| = V, a vertex\n"
             "colour the phase there: .ply vertex colours, .obj\n"
             "v x y z r g b (0..1), .glb COLOR_0 (linear); .stl\n"
             "the shape only, said on standard error"},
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
             "it to standard output. A complex state's is x,y,z,re,im,\n"
             "in percent of the largest |psi|"},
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

} // namespace

namespace args {

// The result points into the options table itself, which lets callers turn it into an index by
// subtracting options.data(). It is null for an unknown name.
const OptionRow* find_option(std::string_view name) {
    // An empty alias is skipped explicitly, or an empty name would match the first row that has no
    // alias.
    for (const OptionRow& row : options)
        if (row.name == name || (!row.alias.empty() && row.alias == name)) return &row;
    return nullptr;
}

// The target is a pointer to a member, so get_if yields a pointer to that pointer: the first star
// of o.**m belongs to the member access, the second fetches the member pointer. A target that
// holds no number gives 0, so callers pick rows of kind real or whole first.
double number_in(const ExportOptions& o, const OptionRow& row) {
    if (const auto* m = std::get_if<double O::*>(&row.target)) return o.**m;
    if (const auto* m = std::get_if<std::int64_t O::*>(&row.target))
        return static_cast<double>(o.**m);
    if (const auto* m = std::get_if<int O::*>(&row.target)) return o.**m;
    return 0.0;
}

// The wording for a reader who has not chosen a range yet, so the relative kinds speak of R. For
// --dpi it gives "10 to 1200", for --enclose "greater than 0 and less than 100".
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
        // Only the lower end is printed as a number, so the function is asked at a range of 1
        // merely to get it; this relies on a lower end that does not change with the range.
        return number(b.of_range(1.0).lo) + " to R";
    case BoundKind::within_range:
        return "-R to R";
    case BoundKind::between:
        return "greater than " + number(b.fixed.lo) + " and less than " + number(b.fixed.hi);
    }
    return {};
}

// The wording for a complaint, with the actual range in place of R. max_r_text is used only by the
// two relative kinds, so callers with another kind pass an empty text. With a range typed as 20,
// --third-axis reads "from -20 to 20 (the range)".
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

const std::optional<std::string>& Given::of(std::string_view name) const {
    // The name must be one of the table's: the result of find_option goes into the subtraction
    // without a test for null.
    return text[static_cast<std::size_t>(find_option(name) - options.data())];
}

} // namespace args

namespace {

// --- reading ------------------------------------------------------------------

// A value that is one of our own option names ("--cube --table out.csv") is
// almost always a value left out, and taking it would write a file named
// "--table" and read what follows as something else. Such a value is refused;
// "--cube=--table" or "./--table" still name that file on purpose.
std::string option_as_value(const OptionRow& row, const std::string& value, bool file) {
    // Cutting at the equals sign lets "--table=x.csv" be recognised as an option too; without such
    // a sign the whole value is compared.
    const std::string_view name = std::string_view(value).substr(0, value.find('='));
    // A lone "-" passes, since it names standard output for some options, and so does "-5", which
    // starts like an option but is not in the table.
    if (value.size() < 2 || value[0] != '-' || !find_option(name)) return {};
    return std::string(row.name) + ": " + quoted(value) + " is an option; " +
           (file ? "give the file name first, or write ./" + value : "give its value first");
}

// Goes through the arguments once: the flags are set in `o`, the values are
// kept as text. Empty when all are known and each value option is given at
// most once, else the complaint.
std::string sort_out(const std::vector<std::string>& args, ExportOptions& o, Given& given) {
    // Set by a bare "--", after which every argument is positional, even one that starts with a
    // minus.
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // The size test makes a lone "-" a positional argument instead of an unknown option.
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
        // Only long options are split, at the first equals sign, so a value may contain further
        // ones: "--state=a=b" has the value "a=b". "-h=x" stays whole and is then refused as
        // unknown.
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
        // A help option gets here only when it came with a value, so it is reported in the same
        // words as a name that is not in the table.
        if (!row || row->kind == ValueKind::help)
            return "unknown option " + quoted(name) + "; see psicloud-export --help";
        // Flags have no slot in Given, so repeating one is harmless and not reported, unlike an
        // option with a value.
        if (row->kind == ValueKind::flag) {
            if (has_value) return name + " takes no value";
            o.*std::get<bool O::*>(row->target) = true;
            continue;
        }
        if (!has_value) {
            // The next argument is the value even when it starts with a minus:
            // "--third-axis -5" is a negative offset, not an option.
            if (i + 1 >= args.size()) return name + " needs a value";
            // Advancing i consumes the argument, so the loop does not look at it again as an
            // option or a positional one. Only this form is tested for a forgotten value; one
            // written after an equals sign was attached on purpose.
            value = args[++i];
            const bool file = row->kind == ValueKind::path || row->kind == ValueKind::folder;
            if (auto p = option_as_value(*row, value, file); !p.empty()) return p;
        }
        // The row's distance from the start of the table is the index of its text.
        auto& slot = given.text[static_cast<std::size_t>(row - options.data())];
        // The slot is an optional, so an option given with an empty value, as in "--title=", still
        // counts as given.
        if (slot) return name + " is given twice";
        slot = value;
        // FRAMES went into the slot above like any other value; OUT is the argument after it and
        // is kept apart. This holds for the form with an equals sign as well: "--turntable=36
        // turn.gif" takes 36 and then turn.gif.
        if (row->kind == ValueKind::turn) {
            if (i + 1 >= args.size()) return name + " needs two values, FRAMES and OUT";
            std::string& out = row->name == "--animate" ? given.animate_out : given.turntable_out;
            out = args[++i];
            if (auto p = option_as_value(*row, out, true); !p.empty()) return p;
        }
    }
    return {};
}

// An orbital: its save name or its number.
std::string read_orbital(const OptionRow& row, const std::string& text, ExportOptions& o) {
    // orbital_of has already limited a number to the known orbitals, so the later pass over the
    // bounds does not need to look at this kind.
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
    // Only the form is checked here. A value out of bounds, or an infinite one, is stored all the
    // same and refused in read_args once the range is known.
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
    // A number too far below zero for 64 bits also arrives here, clamped; it lies under the lower
    // bound of its option and is refused by the bounds check.
    o.*std::get<std::int64_t O::*>(row.target) = *v;
    return {};
}

// A view name, or radial.
std::string read_view(const OptionRow& row, const std::string& text, ExportOptions& o) {
    // The radial distribution is psicloud-export's own view, of the
    // orbital's radial part alone; the window has no such view.
    o.radial = text == "radial";
    // For radial, o.view keeps the value it had, so o.radial has to be asked before it.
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
    // Only these exact lower-case words are taken; "On" or "1" is refused rather than read as off.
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
    // Without an x, find gives npos and substr returns the whole text, so "256" is read as the
    // width and reused as the height. "640x480" gives 640 from before the x and 480 from after it.
    const auto w = core::parse_int(text.substr(0, x));
    const auto h = x == std::string::npos ? w : core::parse_int(text.substr(x + 1));
    if (!w || !h)
        return name + ": " + quoted(text) + " is not N or WxH in pixels, such as 256 or 640x480";
    const auto within = [&](std::int64_t v) {
        // The range argument is 0 because a fixed bound does not use it.
        return row.bound.contains(static_cast<double>(v), 0);
    };
    if (!within(*w) || !within(*h))
        return name + " must be " + bounds_message(row.bound, {}) + " pixels each way, not " + text;
    // Both numbers are within 16 to 4096 by now, so the casts to int lose nothing.
    o.width_px = static_cast<int>(*w);
    o.height_px = static_cast<int>(*h);
    return {};
}

// A file or folder name, taken as it is (checked with the outputs).
std::string read_text(const OptionRow& row, const std::string& text, ExportOptions& o) {
    o.*std::get<std::string O::*>(row.target) = text;
    return {};
}

// --state: a state in the grammar of orbitals::parse_state.
std::string read_state(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    if (o.state) return name + " and --hybrid both choose the state; give one";
    const orbitals::StateParse parsed = orbitals::parse_state(text);
    if (!parsed.state) return name + ": " + parsed.error;
    // The parsed state is what gets drawn; the trimmed text is kept beside it as the user's own
    // spelling.
    o.state = parsed.state;
    o.state_typed = std::string(core::trimmed(text));
    o.state_was_normalised = parsed.was_normalised;
    return {};
}

// --hybrid: a member of a hybrid set, sp3:2.
std::string read_hybrid(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    // Both options fill o.state. Values are read in table order, where --state comes first, so
    // giving both is reported here whichever was typed first.
    if (o.state) return "--state and " + name + " both choose the state; give one";
    const orbitals::HybridParse parsed = orbitals::parse_hybrid(text);
    if (!parsed.hybrid) return name + ": " + parsed.error;
    o.state = orbitals::hybrid_state(parsed.hybrid->kind, parsed.hybrid->member);
    // The text is made from the parsed hybrid, not copied from the argument as for --state.
    o.state_typed = orbitals::hybrid_text(*parsed.hybrid);
    return {};
}

// --time: T in atomic units of time, or in femtoseconds with "fs" after it.
std::string read_time(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    // This local view hides the function args::number inside the method.
    std::string_view number = core::trimmed(text);
    // At least one character must stand before the suffix: a bare "fs" is not taken as a unit and
    // fails as a number instead.
    const bool fs = number.size() > 2 && number.substr(number.size() - 2) == "fs";
    // The second trimming allows a space before the unit, as in "0.5 fs".
    if (fs) number = core::trimmed(number.substr(0, number.size() - 2));
    const auto v = core::parse_real(number);
    if (!v)
        return name + ": " + quoted(text) +
               " is not a time: atomic units (10) or femtoseconds (0.5fs)";
    // Femtoseconds are converted to atomic units, the unit of o.time: with 24.19 attoseconds to
    // the unit, 0.5fs becomes about 20.7.
    const double t = fs ? *v / orbitals::fs_per_atomic_time : *v;
    // Tested after the conversion, because dividing by a number below 1 can overflow although the
    // typed one was finite: 1e307fs would exceed the largest double. It is tested here since the
    // bounds pass in read_args covers only the kinds real and whole.
    if (!std::isfinite(t))
        return name + " " + text + " is beyond the largest number there is (about 1.8e308)";
    o.time = t;
    o.time_typed = std::string(core::trimmed(text));
    return {};
}

// --nlm: N,L,M.
std::string read_nlm(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    // Three whole numbers between commas, nothing else.
    std::array<std::int64_t, 3> v{};
    // The parts as typed are kept for the refusal, since the values in v may have been clamped.
    std::array<std::string, 3> typed;
    // The start of the next part, or npos once a comma is lacking.
    std::size_t from = 0;
    for (std::size_t k = 0; k < 3; ++k) {
        // The first two parts must end at a comma and the third takes all that is left. For
        // "3,2,-1" the commas are found at 1 and 3, and the parts are "3", "2" and "-1". For
        // "3,2,1,0" the third part is "1,0", which is no whole number.
        const auto comma = k < 2 ? text.find(',', from) : std::string::npos;
        // A missing comma voids this part: "3,2" yields 3, then finds no second comma and ends
        // with the complaint below, not with a guessed M.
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
    // The clamping to a million either way also makes these casts to int exact.
    const orbitals::Nlm q{static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2])};
    if (const std::string p = orbitals::nlm_problem(q, typed); !p.empty()) return name + ": " + p;
    // Stored only after nlm_problem had nothing to object to, so a triple in o.nlm has passed its
    // check.
    o.nlm = q;
    return {};
}

// --turntable and --animate: the number of frames (OUT is checked with the
// outputs).
std::string read_turn(const OptionRow& row, const std::string& text, ExportOptions& o) {
    const std::string name(row.name);
    const auto frames = core::parse_int(text);
    if (!frames) return name + ": " + quoted(text) + " is not a whole number of frames";
    // The limits are checked here because the bounds pass in read_args skips this kind. Both ends
    // are allowed.
    if (*frames < min_turntable_frames || *frames > max_turntable_frames)
        return name + " takes " + std::to_string(min_turntable_frames) + " to " +
               std::to_string(max_turntable_frames) + " frames, not " + text;
    (row.name == "--animate" ? o.animate_frames : o.turntable_frames) = static_cast<int>(*frames);
    return {};
}

// Reads the value `text` of `row` into `o`, by the same rules as the desktop
// program's fields. Empty when it is a value of its kind, else the complaint.
std::string read_value(const OptionRow& row, const std::string& text, ExportOptions& o) {
    switch (row.kind) {
    // sort_out sets these two kinds directly and never stores a text for them, so there is nothing
    // to read.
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
    case ValueKind::state:
        return read_state(row, text, o);
    case ValueKind::hybrid:
        return read_hybrid(row, text, o);
    case ValueKind::time:
        return read_time(row, text, o);
    }
    return {};
}

// Empty when the arguments make a run, else the complaint. In this order:
// unknown or repeated options, values that are not of their kind, values
// out of bounds, then the outputs.
std::string read_args(const std::vector<std::string>& args, ExportOptions& o) {
    Given given;
    if (auto e = sort_out(args, o, given); !e.empty()) return e;
    // Help and version win over bad values: "--help --range abc" is accepted because no text has
    // been read yet. An unknown or repeated option is still refused, as sort_out has already seen
    // it.
    if (o.help || o.version) return {};
    // The texts are read in table order, not in the order typed, so of several bad values the one
    // whose row comes first is reported.
    for (std::size_t k = 0; k < options.size(); ++k)
        if (given.text[k])
            if (auto e = read_value(options[k], *given.text[k], o); !e.empty()) return e;
    // This has to wait until --range has been read: with "--range 20" alone the shown range
    // becomes 20 as well, not the default.
    if (!given.of("--data-range")) o.drange = o.max_r;

    // The bounds, the same as the desktop program's; the range of the
    // relative ones as the user wrote it.
    const auto& max_r_text = given.of("--range");
    // Without --range the default is taken from a fresh ExportOptions, so the message cannot drift
    // from the real default.
    const std::string max_r_shown = max_r_text ? *max_r_text : number(ExportOptions{}.max_r);
    // A second pass, because the relative bounds need the final range: "--third-axis 15 --range
    // 20" is fine although the offset is typed first. The row of --range comes before the relative
    // ones, so a bad range is reported itself and not through them.
    for (std::size_t k = 0; k < options.size(); ++k) {
        const OptionRow& row = options[k];
        // The other kinds that need limits have checked them in their readers.
        if (row.kind != ValueKind::real && row.kind != ValueKind::whole) continue;
        // An option not given keeps its default, or is not asked for at all
        // (--enclose).
        if (!given.text[k]) continue;
        const double v = number_in(o, row);
        // contains would refuse an infinity too, but with the message about bounds; the separate
        // test says what is really wrong with the number.
        if (std::isinf(v))
            return std::string(row.name) + " " + given.text[k].value_or("") +
                   " is beyond the largest number there is (about 1.8e308)";
        if (!row.bound.contains(v, o.max_r))
            return std::string(row.name) + " must be " + bounds_message(row.bound, max_r_shown) +
                   ", not " + given.text[k].value_or("");
    }
    // The outputs come last, when every single value is known to be good and only their
    // combination is left to judge.
    return check_outputs(o, given);
}

} // namespace

// max_r matters only to the two relative kinds; the others ignore it, so any number may be passed
// for them.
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
        // Both ends are excluded: for --enclose, 0 and 100 are refused while 0.1 and 99.9 pass.
        return fixed.lo < v && v < fixed.hi;
    case BoundKind::up_to_range:
    case BoundKind::within_range:
        // The bounds are worked out anew from the given range at each call, so nothing has to be
        // updated when the range changes.
        return of_range(max_r).contains(v);
    }
    return true;
}

std::span<const OptionRow> export_options() {
    // The span refers to the constant table, which lives as long as the program, so it may be
    // kept.
    return options;
}

// The words an option of this kind accepts, empty for kinds that have no fixed choice. read_view
// lists them in its complaint, so the words here must be those it takes, including "radial", which
// is not among the view kinds.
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
    // Names are tried first and must match exactly, upper and lower case included.
    for (const auto& o : orbitals::orbital_table())
        if (o.save_name == text) return o.number;
    // Numbers outside the table are dropped before the cast, so the result is a valid orbital
    // number or nothing.
    if (const auto n = core::parse_int(text); n && *n >= 1 && *n <= orbitals::orbital_count)
        return static_cast<int>(*n);
    return std::nullopt;
}

ParseResult parse_export_args(const std::vector<std::string>& args) {
    ExportOptions o;
    // On a complaint o may be half filled, which is why it is not returned then: the result holds
    // either options or a message.
    const std::string error = read_args(args, o);
    // The complaint is one line however the arguments look: a control
    // character the user typed (a new line inside a quoted argument, say) is
    // shown escaped.
    if (!error.empty()) return {std::nullopt, core::one_line(error)};
    return {o, {}};
}

// A state in motion counts as complex even if its values happen to be real at the chosen time.
// Without --state or --hybrid o.state is empty and the answer is no.
bool complex_state(const ExportOptions& o) {
    return o.state && (o.moving || !orbitals::is_real(*o.state));
}

// The files that --cube leads to: none when it was not given, one for real values, two for complex
// ones, so that psi.cube becomes psi_re.cube and psi_im.cube. Standard output cannot be split by
// name, so "-" is passed on as it is even for a complex state.
std::vector<std::string> cube_files(const ExportOptions& o) {
    if (o.cube.empty()) return {};
    if (!complex_state(o) || o.cube == "-") return {o.cube};
    return outputs::complex_cube_names(o.cube);
}

} // namespace cli
