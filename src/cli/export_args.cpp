#include "cli/export_args.h"

#include "core/number.h"
#include "orbitals/orbital.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <functional>
#include <map>

namespace cli {

namespace {

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string lower(std::string_view text) {
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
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
constexpr std::array mesh_extensions{"obj", "ply", "stl"};

template <std::size_t N> bool one_of(const std::string& ext, const std::array<const char*, N>& list) {
    return std::any_of(list.begin(), list.end(), [&](const char* e) { return ext == e; });
}

using Bound = core::Bounds;

} // namespace

std::optional<int> orbital_of(std::string_view text) {
    for (const auto& o : orbitals::orbital_table())
        if (o.save_name == text) return o.number;
    if (const auto n = core::parse_int(text); n && *n >= 1 && *n <= orbitals::orbital_count)
        return static_cast<int>(*n);
    return std::nullopt;
}

namespace {
ParseResult read_args(const std::vector<std::string>& args);

// The complaint is one line however the arguments look: a control character
// the user typed (a new line inside a quoted argument, say) is shown escaped.
std::string one_line(const std::string& text) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

ParseResult parse_export_args(const std::vector<std::string>& args) {
    ParseResult r = read_args(args);
    r.error = one_line(r.error);
    return r;
}

namespace {
ParseResult read_args(const std::vector<std::string>& args) {
    ExportOptions o;
    std::map<std::string, std::string> given; // option name -> its text, each at most once
    std::vector<std::string> positional;

    // Options that take a value; the flags without one are --help, -h and
    // --open-mesh.
    static const std::array<std::string_view, 20> valued{
        "--orbital",   "--range",     "--resolution", "--view",   "--data-range", "--isovalue",
        "--dot-size",  "--opacity",   "--third-axis", "--grid",   "--axis",       "--elevation",
        "--azimuth",   "--dpi",       "--title",      "--size",   "--all",        "--cube",
        "--mesh",      "--table"};

    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (options_done || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            options_done = true;
            continue;
        }
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--open-mesh") {
            o.open_mesh = true;
            continue;
        }
        if (a.rfind("--open-mesh=", 0) == 0) return {std::nullopt, "--open-mesh takes no value"};
        std::string name = a, value;
        bool has_value = false;
        if (const auto eq = a.find('='); eq != std::string::npos && a.rfind("--", 0) == 0) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            has_value = true;
        }
        if (std::find(valued.begin(), valued.end(), name) == valued.end())
            return {std::nullopt, "unknown option " + quoted(name) + "; see psicloud-export --help"};
        if (!has_value) {
            // The next argument is the value even when it starts with a minus:
            // "--third-axis -5" is a negative offset, not an option.
            if (i + 1 >= args.size()) return {std::nullopt, name + " needs a value"};
            value = args[++i];
        }
        if (given.count(name)) return {std::nullopt, name + " is given twice"};
        given[name] = value;
    }
    if (o.help) return {o, {}};

    // --- values, each read by the same rules as the desktop program's fields -----
    std::string error;
    auto real = [&](const char* name, double& out) {
        const auto it = given.find(name);
        if (it == given.end() || !error.empty()) return;
        const auto v = core::parse_real(it->second);
        if (!v) error = std::string(name) + ": " + quoted(it->second) + " is not a number";
        else out = *v;
    };
    auto on_off = [&](const char* name, bool& out) {
        const auto it = given.find(name);
        if (it == given.end() || !error.empty()) return;
        if (it->second == "on") out = true;
        else if (it->second == "off") out = false;
        else error = std::string(name) + " takes on or off, not " + quoted(it->second);
    };

    if (const auto it = given.find("--orbital"); it != given.end()) {
        const auto no = orbital_of(it->second);
        if (!no)
            return {std::nullopt, "unknown orbital " + quoted(it->second) +
                                      ": give a name such as 1s, 3d_z2 or 4f_z(x2-y2), or a number from 1 to 30"};
        o.orbital = *no;
    }
    real("--range", o.max_r);
    if (const auto it = given.find("--resolution"); it != given.end() && error.empty()) {
        const auto v = core::parse_int(it->second);
        if (!v) error = "--resolution: " + quoted(it->second) + " is not a whole number";
        else if (core::beyond_int64(it->second) && *v > 0)
            error = "--resolution " + it->second + " is too large; please choose a smaller resolution";
        else o.resolution = *v;
    }
    if (const auto it = given.find("--view"); it != given.end() && error.empty()) {
        const auto v = std::find_if(core::view_kinds.begin(), core::view_kinds.end(),
                                    [&](ViewKind k) { return core::view_name(k) == it->second; });
        if (v == core::view_kinds.end())
            error = "unknown view " + quoted(it->second) + ": use dot, surface, xy, yz or xz";
        else o.view = *v;
    }
    o.drange = o.max_r;
    real("--data-range", o.drange);
    real("--isovalue", o.isovalue);
    real("--dot-size", o.dot_size);
    real("--opacity", o.opacity);
    real("--third-axis", o.third_axis);
    on_off("--grid", o.grid);
    on_off("--axis", o.axis);
    real("--elevation", o.elevation);
    real("--azimuth", o.azimuth);
    real("--dpi", o.dpi);
    on_off("--title", o.title);
    if (const auto it = given.find("--size"); it != given.end() && error.empty()) {
        // N for a square, or WxH.
        const std::string& t = it->second;
        const auto x = t.find('x');
        const auto w = core::parse_int(t.substr(0, x));
        const auto h = x == std::string::npos ? w : core::parse_int(t.substr(x + 1));
        if (!w || !h) error = "--size: " + quoted(t) + " is not N or WxH in pixels, such as 256 or 640x480";
        else if (*w < 16 || *w > 4096 || *h < 16 || *h > 4096)
            error = "--size must be from 16 to 4096 pixels each way, not " + t;
        else {
            o.width_px = static_cast<int>(*w);
            o.height_px = static_cast<int>(*h);
        }
    }
    if (!error.empty()) return {std::nullopt, error};

    // --- bounds, both ends included, the same as the desktop program's ----------
    auto text_of = [&](const char* name) {
        const auto it = given.find(name);
        return it == given.end() ? std::string() : it->second;
    };
    auto outside = [&](const char* name, double v, Bound b, const std::string& bounds_text) -> bool {
        if (b.lo <= v && v <= b.hi) return false;
        error = std::string(name) + " must be " + bounds_text + ", not " + text_of(name);
        return true;
    };
    if (!(o.max_r > 0)) return {std::nullopt, "--range must be greater than 0, not " + text_of("--range")};
    if (o.resolution < 1)
        return {std::nullopt, "--resolution must be at least 1, not " + text_of("--resolution")};
    const std::string max_r_text = given.count("--range") ? text_of("--range") : "30";
    if (outside("--data-range", o.drange, core::field::drange(o.max_r), "from 0 to the range " + max_r_text) ||
        outside("--isovalue", o.isovalue, core::field::isovalue, "from 1 to 10") ||
        outside("--dot-size", o.dot_size, core::field::dot_size, "from 0.1 to 10") ||
        outside("--opacity", o.opacity, core::field::opacity, "from 0 to 100") ||
        outside("--third-axis", o.third_axis, core::field::third_axis(o.max_r),
                "from -" + max_r_text + " to " + max_r_text + " (the range)") ||
        outside("--elevation", o.elevation, {-90, 90}, "from -90 to 90") ||
        outside("--azimuth", o.azimuth, {-360, 360}, "from -360 to 360") ||
        outside("--dpi", o.dpi, {10, 1200}, "from 10 to 1200"))
        return {std::nullopt, error};

    // --- outputs -----------------------------------------------------------------
    if (positional.size() > 1)
        return {std::nullopt, "more than one OUTPUT: " + quoted(positional[0]) + " and " + quoted(positional[1])};
    if (positional.size() == 1) {
        o.picture = positional[0];
        if (auto p = file_name_problem("OUTPUT", o.picture); !p.empty()) return {std::nullopt, p};
        // A name without extension is a PNG file, as in the desktop "Save Fig".
        if (extension(o.picture).empty()) o.picture += ".png";
        if (!one_of(extension(o.picture), picture_extensions))
            return {std::nullopt, "cannot write a picture as " + quoted(file_name(o.picture)) +
                                      ": use .png, .jpg, .tif, .pdf or .svg"};
    }
    o.all_dir = text_of("--all");
    o.cube = text_of("--cube");
    o.mesh = text_of("--mesh");
    o.table = text_of("--table");
    if (given.count("--all") && o.all_dir.empty()) return {std::nullopt, "--all is an empty folder name"};
    for (const auto& [name, path] : {std::pair<const char*, const std::string*>{"--cube", &o.cube},
                                     {"--mesh", &o.mesh},
                                     {"--table", &o.table}})
        if (given.count(name))
            if (auto p = file_name_problem(name, *path); !p.empty()) return {std::nullopt, p};
    if (o.width_px > 0 && !o.picture.empty() && (extension(o.picture) == "pdf" || extension(o.picture) == "svg"))
        return {std::nullopt, "--size is for .png, .jpg and .tif pictures, not " + quoted(file_name(o.picture))};
    if (!o.mesh.empty() && !one_of(extension(o.mesh), mesh_extensions))
        return {std::nullopt, "cannot write a mesh as " + quoted(file_name(o.mesh)) + ": use .obj, .ply or .stl"};
    if (o.open_mesh && o.mesh.empty()) return {std::nullopt, "--open-mesh is for --mesh FILE; give that too"};

    if (!o.all_dir.empty()) {
        // --all names its own files and takes every orbital in turn; the data
        // outputs are of one orbital, so they do not mix with it.
        if (!o.picture.empty())
            return {std::nullopt, "--all names its own files; give either OUTPUT or --all"};
        if (given.count("--orbital")) return {std::nullopt, "--all draws every orbital; leave out --orbital"};
        if (!o.cube.empty() || !o.mesh.empty() || !o.table.empty())
            return {std::nullopt, "--all writes pictures only; run --cube, --mesh or --table separately"};
    }
    if (o.picture.empty() && o.all_dir.empty() && o.cube.empty() && o.mesh.empty() && o.table.empty())
        return {std::nullopt, "nothing to write: give OUTPUT, --all, --cube, --mesh or --table (see --help)"};

    const std::array<const std::string*, 4> files{&o.picture, &o.cube, &o.mesh, &o.table};
    for (std::size_t a = 0; a < files.size(); ++a)
        for (std::size_t b = a + 1; b < files.size(); ++b)
            if (!files[a]->empty() && *files[a] == *files[b])
                return {std::nullopt, quoted(*files[a]) + " is named for two outputs"};
    return {o, {}};
}
} // namespace

std::string export_help_text() {
    return R"(Usage: psicloud-export [options] OUTPUT
       psicloud-export [options] --all DIR
       psicloud-export [options] [--cube FILE] [--mesh FILE] [--table FILE] [OUTPUT]

Draws a real orbital of the hydrogen atom as the Psicloud window does, without
a window, and writes the picture and the sampled data. The orbital is sampled
once for all outputs of a run.

OUTPUT is the picture file; its extension picks the format: .png, .jpg/.jpeg,
.tif/.tiff, .pdf or .svg. A name without extension gets .png.

Orbital and sampling:
  --orbital NAME|NO    1s, 2s, 2p_x, 2p_y, 2p_z, 3s, 3p_x, 3p_y, 3p_z, 3d_xy,
                       3d_yz, 3d_zx, 3d_x2-y2, 3d_z2, 4s, 4p_x, 4p_y, 4p_z,
                       4d_xy, 4d_yz, 4d_zx, 4d_x2-y2, 4d_z2, 4f_z3, 4f_xz2,
                       4f_yz2, 4f_z(x2-y2), 4f_xyz, 4f_x(x2-3y2), 4f_y(3x2-y2),
                       or their number 1 to 30 in that order       (default 1s)
  --range R            data range: half the width of the sampled cube in Bohr
                       radii, greater than 0                        (default 30)
  --resolution N       grid steps from the centre to the edge, at least 1 and
                       no more than this machine's memory holds     (default 50)

Picture:
  --view VIEW          dot, surface, xy, yz or xz                  (default dot)
  --data-range D       half the width of the box shown, 0 to R   (default R)
  --isovalue V         smallest value shown, in percent of the largest value,
                       1 to 10                                       (default 2)
  --dot-size S         dot view: dot size, 0.1 to 10               (default 0.5)
  --opacity P          surface view: opacity in percent, 0 to 100   (default 30)
  --third-axis C       plane views: offset of the plane, -R to R, moved to the
                       nearest grid plane                             (default 0)
  --grid on|off        grid lines                                  (default off)
  --axis on|off        axes                                         (default on)
  --elevation DEG      3D views: camera elevation, -90 to 90        (default 30)
  --azimuth DEG        3D views: camera azimuth, -360 to 360       (default -60)
  --dpi DPI            dots per inch of .png/.jpg/.tif pictures, 10 to 1200
                                                                   (default 400)
  --title on|off       the orbital's name over the picture          (default on)
  --size N|WxH         for icons and thumbnails: the drawn part of the picture
                       scaled to fit N x N (or W x H) pixels, 16 to 4096, and
                       centred on the black background; drawn at --dpi first
  --all DIR            draw all 30 orbitals into the folder DIR, each under the
                       name the window's "Save Fig" suggests plus .png, for
                       example 3d_x2-y2(xy).png; a line per orbital on standard
                       error tells the progress

Data:
  --cube FILE          the sampled grid as a Gaussian cube file: the
                       normalised wave function itself (atomic units, Bohr^-3/2,
                       not scaled), lengths in Bohr radii, hydrogen at the
                       origin; - writes it to standard output
  --mesh FILE          the two isosurfaces of the surface view at +V and -V
                       percent, in Bohr radii, over the whole sampled cube,
                       each lobe a closed solid (capped flat where the cube
                       cuts it) that 3D printers take; .obj (objects
                       "positive" and "negative", with normals), .ply (binary,
                       magenta and cyan vertex colours) or .stl (binary);
                       normals point out of each lobe
  --open-mesh          with --mesh: the surfaces open where the cube cuts
                       them, as the surface view draws them
  --table FILE         the sample table as CSV: x,y,z,value, one row per grid
                       point, values in percent of the largest value; - writes
                       it to standard output
  -h, --help           this text

Every value may also be written --option=value. Bad input is said in one line
on standard error and ends with exit status 2; nothing is written then.
A run writes all of its files or none: each is made complete on the disk
beside its target first, and all replace their targets only when every one
succeeded. A failure while writing (a full disk, say) is said in one line
naming the file and the reason and ends with exit status 1; the old files
stay as they were. A device or a named pipe given as FILE is written into,
never replaced.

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
