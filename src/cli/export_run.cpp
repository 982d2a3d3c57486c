#include "cli/export_run.h"

#include "cli/export_info.h"
#include "cli/turntable.h"
#include "core/memory_guard.h"
#include "core/output_file.h"
#include "core/text.h"
#include "formats/cube.h"
#include "formats/mesh_formats.h"
#include "formats/radial_csv.h"
#include "formats/table_csv.h"
#include "isosurface/lobe_surfaces.h"
#include "orbitals/enclosed.h"
#include "orbitals/general_orbital.h"
#include "orbitals/orbital.h"
#include "orbitals/radial_curve.h"
#include "orbitals/sample_table.h"
#include "orbitals/state_grids.h"
#include "orbitals/state_numbers.h"
#include "plot/axes3d.h"
#include "plot/figure.h"
#include "plot/gif.h"
#include "views/animation.h"
#include "views/chosen.h"
#include "views/colour_scale.h"
#include "views/phase_view.h"
#include "views/radial_view.h"
#include "views/views.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <numbers>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {

// A path as the user gave it, for messages; "-" is the standard output. A
// control character in the name (a new line, say) is shown escaped, so that
// the message stays one line.
std::string shown(const std::string& path) {
    return path == "-" ? "standard output" : "\"" + core::one_line(path) + "\"";
}

std::string cannot_write(const std::string& path, const std::string& why) {
    return "cannot write " + shown(path) + ": " + why;
}

std::string folder_of(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The folder as the user can find it: relative names are shown from the
// current folder.
std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd(4096, '\0');
    if (!::getcwd(cwd.data(), cwd.size())) return path;
    cwd.resize(std::char_traits<char>::length(cwd.c_str()));
    return path == "." ? cwd : cwd + "/" + path;
}

bool is_folder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Empty when the file `path` can be made and put in place: its folder is
// there, it does not name a folder itself, and the rename that puts it in
// place will be allowed (see core::replace_problem). Paths stay bytes: a name
// that is not UTF-8 is checked and later written under exactly those bytes.
std::string output_problem(const std::string& path) {
    if (path == "-") return {};
    if (is_folder(path)) return cannot_write(path, "it is a folder");
    const std::string folder = folder_of(path);
    const std::string folder_shown = "\"" + core::one_line(absolute(folder)) + "\"";
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0)
        return cannot_write(
            path, errno == ELOOP ? "the folder " + folder_shown + " is a loop of symbolic links"
                                 : "the folder " + folder_shown + " does not exist");
    if (!S_ISDIR(info.st_mode)) return cannot_write(path, folder_shown + " is not a folder");
    if (std::string problem = core::replace_problem(path); !problem.empty())
        return cannot_write(path, problem);
    return {};
}

std::string title_of(const std::string& save_name, const ExportOptions& o) {
    return views::mesh_title(save_name, o.isovalue);
}

// The orbital a run draws, chosen as the explorer chooses it.
using views::Chosen;

views::Asked asked_of(const ExportOptions& o) {
    return {o.orbital, o.nlm, o.state, o.state_typed, static_cast<int>(o.charge), o.moving};
}

Chosen chosen_of(const ExportOptions& o) {
    return views::chosen_of(asked_of(o));
}

// How the options draw a picture.
views::Drawing drawing_of(const ExportOptions& o) {
    return {o.view,       o.radial, o.density, o.drange, o.isovalue,  o.dot_size, o.opacity,
            o.third_axis, o.grid,   o.axis,    o.title,  o.elevation, o.azimuth};
}

// Bytes of the cube file at resolution R: seven header lines of at most 100
// bytes, 13 bytes a value, a line break after every six values and after
// each z-run. In doubles, as R may be any 64-bit number.
double cube_bytes(std::int64_t R) {
    const double n = 2.0 * static_cast<double>(R) + 1.0;
    return 700.0 + n * n * (13.0 * n + std::ceil(n / 6.0));
}

} // namespace

RunResult check_before_run(const ExportOptions& o) {
    // Every output with the words that name it in a message: each frame of a
    // pattern is a file of its own, which may lie in a folder of its own
    // (x%d/f.png).
    std::vector<std::pair<std::string, std::string>> outputs;
    if (!o.picture.empty()) outputs.emplace_back(o.picture, shown(o.picture));
    for (const std::string& cube : cube_files(o))
        outputs.emplace_back(cube, shown(cube));
    for (const std::string* path : {&o.mesh, &o.table, &o.radial_csv})
        if (!path->empty()) outputs.emplace_back(*path, shown(*path));
    if (o.turntable_frames > 0 && formats::lower_extension(o.turntable) != "gif") {
        for (int k = 0; k < o.turntable_frames; ++k) {
            const std::string frame = frame_name(o.turntable, k);
            outputs.emplace_back(frame, shown(frame) + " (frame " + std::to_string(k) +
                                            " of --turntable)");
        }
    } else if (!o.turntable.empty()) {
        outputs.emplace_back(o.turntable, shown(o.turntable));
    }
    if (o.animate_frames > 0 && formats::lower_extension(o.animate) != "gif") {
        for (int k = 0; k < o.animate_frames; ++k) {
            const std::string frame = frame_name(o.animate, k);
            outputs.emplace_back(frame,
                                 shown(frame) + " (frame " + std::to_string(k) + " of --animate)");
        }
    } else if (!o.animate.empty()) {
        outputs.emplace_back(o.animate, shown(o.animate));
    }
    for (const auto& [path, words] : outputs)
        if (std::string p = output_problem(path); !p.empty()) return {2, p};
    // Two names of one file (another spelling, a hard or a symbolic link, two
    // frames whose names meet in one file) would have one output written
    // over the other.
    std::map<std::string, const std::string*> named;
    for (const auto& [path, words] : outputs) {
        const std::string id = core::file_identity(path);
        if (id.empty()) continue;
        const auto [at, added] = named.emplace(id, &words);
        if (!added)
            return {2, *at->second + " and " + words +
                           " are the same file; give each output a file of its own"};
    }
    if (!o.all_dir.empty()) {
        struct stat info {};
        if (::stat(o.all_dir.c_str(), &info) != 0)
            return {2, "--all: the folder \"" + core::one_line(o.all_dir) + "\" does not exist"};
        if (!S_ISDIR(info.st_mode))
            return {2, "--all: \"" + core::one_line(o.all_dir) + "\" is not a folder"};
    }
    // The cube file is computed and written line by line, so it is disk, not
    // memory, that a large resolution runs out of. A stream has no disk to ask.
    if (!o.cube.empty() && !core::is_written_into(o.cube)) {
        struct statvfs disk {};
        const double need = cube_bytes(o.resolution);
        if (::statvfs(folder_of(o.cube).c_str(), &disk) == 0) {
            const double free =
                static_cast<double>(disk.f_bavail) * static_cast<double>(disk.f_frsize);
            if (need > free)
                return {2, "--cube at resolution " + std::to_string(o.resolution) +
                               " needs about " + core::byte_size_text(need) +
                               " of disk, but only " + core::byte_size_text(free) +
                               " is free there. Please choose a smaller resolution."};
        }
    }
    // Refused before anything is allocated, with the message the desktop gives.
    // A cube file alone needs no sample table: it is computed line by line.
    const bool needs_table = (!o.picture.empty() && !o.radial) || !o.all_dir.empty() ||
                             !o.mesh.empty() || !o.table.empty() || o.enclose > 0 ||
                             o.turntable_frames > 0;
    if (needs_table || o.animate_frames > 0)
        if (std::string refusal = core::memory_refusal(o.resolution, core::bytes_available());
            !refusal.empty())
            return {2, refusal};
    // An animation keeps every term's values besides the frame's two tables.
    if (o.animate_frames > 0 && o.animated) {
        const auto grids = orbitals::StateGrids::grid_bytes(*o.animated, o.resolution);
        const auto table = core::sample_table_bytes(o.resolution);
        const double need = grids && table ? static_cast<double>(*grids) + 3.0 * *table : HUGE_VAL;
        const double free = static_cast<double>(core::bytes_available());
        if (need > free)
            return {2, "--animate at resolution " + std::to_string(o.resolution) + " keeps " +
                           std::to_string(o.animated->terms.size()) +
                           " terms' values and needs about " + core::byte_size_text(need) +
                           " of memory, but only " + core::byte_size_text(free) +
                           " is available. Please choose a smaller resolution."};
    }
    return {};
}

std::string suggested_file_name(int orbital, ViewKind view) {
    const auto* o = orbitals::find_orbital(orbital);
    return views::save_name(o ? o->save_name : "", view) + ".png";
}

std::string suggested_file_name(const orbitals::Nlm& q, ViewKind view) {
    return views::save_name(orbitals::nlm_save_name(q), view) + ".png";
}

namespace {

std::shared_ptr<plot::Figure> figure_of(const orbitals::SampleTable& table,
                                        const std::string& label, const ExportOptions& o,
                                        const views::ColourScale& scale,
                                        const orbitals::SampleTable* im = nullptr) {
    return views::figure_of(table, label, drawing_of(o), scale, im);
}

} // namespace

std::shared_ptr<plot::Figure> make_figure(const orbitals::SampleTable& table, int orbital,
                                          const ExportOptions& o, const views::ColourScale& scale) {
    const auto* orb = orbitals::find_orbital(orbital);
    return figure_of(table, orb ? std::string(orb->label) : std::string(), o, scale);
}

namespace {

// `fig` into `out` as the picture its extension names, encoded in memory
// first so that no image library ever writes to (or reports about) the
// file itself.
std::string put_figure(const plot::Figure& figure, const ExportOptions& o, core::OutputFile& out) {
    const plot::Figure* fig = &figure;
    const std::string ext = formats::lower_extension(out.path());
    QByteArray bytes;
    QString error;
    if (o.width_px > 0) {
        const QByteArray format = ext == "jpg" || ext == "jpeg" ? "jpeg"
                                  : ext.rfind("tif", 0) == 0    ? "tiff"
                                                                : "png";
        error = plot::encode_sized_figure(*fig, format, o.dpi, o.width_px, o.height_px, bytes);
    } else {
        error = plot::encode_figure(*fig, QString::fromStdString(ext), o.dpi, bytes);
    }
    if (!error.isEmpty()) {
        out.fail(error.toStdString());
        return out.error();
    }
    out.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return out.error();
}

std::string put_picture(const orbitals::SampleTable& table, int orbital, const ExportOptions& o,
                        const views::ColourScale& scale, core::OutputFile& out) {
    return put_figure(*make_figure(table, orbital, o, scale), o, out);
}

// The picture of the chosen orbital in the view of `o`: the radial
// distribution, or a view of the sample table.
std::shared_ptr<plot::Figure> chosen_figure(const orbitals::SampleTable& table,
                                            const orbitals::SampleTable* im, const Chosen& c,
                                            const ExportOptions& o,
                                            const views::ColourScale& scale) {
    return views::chosen_figure(table, im, c, drawing_of(o), scale);
}

// The options of turntable frame k: the camera turned to its azimuth.
ExportOptions frame_options(const ExportOptions& o, int k) {
    ExportOptions f = o;
    f.azimuth = turntable_azimuth(o.azimuth, k, o.turntable_frames);
    return f;
}

// The part of the picture that some frame of the turn draws: the frames'
// tight bounds together, padded as a saved picture's are. Found on one
// figure turned from frame to frame, which measures without drawing marks.
QRect turn_crop(plot::Figure& fig, const ExportOptions& o, double dpi) {
    QRectF drawn;
    double azimuth = o.azimuth;
    for (int k = 0; k < o.turntable_frames; ++k) {
        const double next = turntable_azimuth(o.azimuth, k, o.turntable_frames);
        fig.axes()->turn(next - azimuth, 0);
        azimuth = next;
        drawn = drawn.united(fig.tight_bounds(dpi));
    }
    return plot::crop_rect(drawn, fig.pixel_size(dpi), dpi);
}

// "3", "2.5", "40": the radius rounded up to a number easy to type; with
// `beyond`, the first such number above it.
double readable_range(double r, bool beyond = false) {
    // Below 2 in tenths, counted as whole tenths and divided by ten: 14
    // tenths read as 1.4, where 14 * 0.1 would be 1.4000000000000001.
    const double per = r < 2 ? 10 : 1;
    const double step = r < 20 ? 1 : 5;
    double count = std::ceil(r * per / step - 1e-9);
    if (beyond && !(count * step / per > r)) count += 1;
    return count * step / per;
}

// A number as typed: the shortest text that reads back to it (90,
// 99.99999999999999, 2.5, 1e+200), so that a message never rounds a
// share to one it was not.
std::string typed(double v) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

// A share of the probability in percent to a tenth, never above 100 (the
// weighing may find a hair more than all of it). Rounded down where it is
// told as less than a share asked for, so that it reads as less.
std::string percent(double share, bool down = false) {
    const double tenths = std::min(share, 1.0) * 1000.0;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", (down ? std::floor(tenths) : tenths) / 10.0);
    return text;
}

// Why --enclose P cannot be decided on this grid, or nothing when it can:
// the grid's steps must be fine enough to weigh the orbital (which is known
// before anything is sampled).
std::string enclose_step_problem(const ExportOptions& o, const Chosen& chosen) {
    const std::string& label = chosen.label;
    const double step = o.max_r / static_cast<double>(o.resolution);
    const double coarsest = chosen.coarsest_step();
    if (step <= coarsest) return {};
    // Up by one, or by the next double where whole numbers are that far
    // apart (a range of 1e200 needs some 5e199 steps).
    double enough = std::ceil(o.max_r / coarsest);
    while (o.max_r / enough > coarsest)
        enough = std::max(enough + 1, std::nextafter(enough, HUGE_VAL));
    char shown_step[32];
    std::snprintf(shown_step, sizeof shown_step, "%.3g", step);
    return "--enclose " + typed(o.enclose) + ": steps of " + shown_step +
           " Bohr radii are too coarse to weigh the probability of " + label +
           ", which takes steps of at most " + typed(coarsest) + ": --resolution " + typed(enough) +
           " or more, or --range " + typed(coarsest * static_cast<double>(o.resolution)) +
           " or less";
}

// The grid holds less than the share asked for: the message names a larger
// data range that holds it as weighed on a grid of the same resolution (or
// of the finer one that range then needs), so that the range suggested is
// never the one refused and is then accepted. Each range tried is sampled
// and weighed; the first is the sphere holding the share, whose cube surely
// holds it, then ranges a quarter larger each. Where even the memory for
// one such grid is lacking, the sphere's range is named as it is.
std::string enclose_range_problem(const ExportOptions& o, const Chosen& chosen, double held) {
    const double share = o.enclose / 100.0;
    const std::string head = "--enclose " + typed(o.enclose) + ": the grid holds only " +
                             percent(held, true) + " percent of the probability";
    auto holds = [&](double range, std::int64_t resolution) {
        std::string option = "--range " + typed(range);
        if (resolution != o.resolution) option += " --resolution " + std::to_string(resolution);
        return head + "; a data range of " + typed(range) + " holds " + typed(o.enclose) +
               " percent (" + option + ")";
    };
    const double coarsest = chosen.coarsest_step();
    const auto psi = [&](double x, double y, double z) {
        return chosen.psi(x, y, z, std::sqrt(x * x + y * y + z * z));
    };
    double range = readable_range(std::max(chosen.radius_holding(share), o.max_r), true);
    orbitals::SampleTable table;
    for (int tries = 0; tries < 6; ++tries) {
        // No grid of more than a billion steps a side fits in any memory.
        if (!(range / coarsest < 1e9)) break;
        auto resolution = std::max(o.resolution, static_cast<std::int64_t>(range / coarsest));
        while (range / static_cast<double>(resolution) > coarsest)
            ++resolution;
        if (!core::memory_refusal(resolution, core::bytes_available()).empty())
            return tries == 0 ? holds(range, resolution) : head + "; choose a smaller share";
        if (chosen.named)
            orbitals::sample(table, *chosen.named, range, resolution);
        else
            orbitals::sample(table, chosen.psi, chosen.symmetry, range, resolution);
        const auto found = orbitals::enclosing_level(table, share, psi);
        if (found && found->grid_share >= share) return holds(range, resolution);
        if (tries + 1 < 6) range = readable_range(range * 1.25, true);
    }
    return head + ", and no data range up to " + typed(range) +
           " holds more as weighed on such a grid; choose a smaller share";
}

RunResult out_of_memory(const ExportOptions& o) {
    return {1, "not enough memory for resolution " + std::to_string(o.resolution) +
                   "; please choose a smaller resolution"};
}

// Every orbital's picture. Each picture is independent of the others and
// drawing one uses a single core (at the defaults a third of its time is
// drawing and two thirds PNG packing), so the orbitals are shared out among
// as many workers as there are cores, up to four, and as the memory holds
// their tables. A worker makes its picture complete on the disk under a
// temporary name; this thread then puts the pictures in place in orbital
// order and tells each one, so after a failure exactly the pictures told so
// far are written and nothing else (no partial file) is left. After a
// failure no new orbital is started.
RunResult run_all(const ExportOptions& o, const std::function<void(const std::string&)>& progress) {
    const auto& all = orbitals::orbital_table();
    unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const std::uint64_t available = core::bytes_available();
    while (workers > 1 && !core::memory_refusal(o.resolution, available / workers).empty())
        --workers;

    const std::string dir = o.all_dir.back() == '/' ? o.all_dir : o.all_dir + "/";
    // One scale for every picture; the workers only read it.
    const views::ColourScale scale = views::make_colour_scale();
    struct Staged {
        RunResult result;
        std::optional<core::OutputFile> file;
    };
    std::vector<std::promise<Staged>> done(all.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        orbitals::SampleTable table;
        for (std::size_t k; !stop && (k = next++) < all.size();) {
            Staged staged;
            try {
                const std::string path = dir + suggested_file_name(all[k].number, o.view);
                core::OutputFile& file = staged.file.emplace(path);
                if (!file.failed()) {
                    orbitals::sample(table, all[k].number, o.max_r, o.resolution);
                    put_picture(table, all[k].number, o, scale, file);
                }
                if (!file.commit()) staged.result = {1, cannot_write(path, file.error())};
            } catch (const std::bad_alloc&) {
                staged.result = out_of_memory(o);
            } catch (const std::exception& e) {
                staged.result = {1, e.what()};
            }
            if (staged.result.status != 0) {
                stop = true;
                staged.file.reset();
            }
            done[k].set_value(std::move(staged));
        }
    };
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w)
        pool.emplace_back(work);
    // Orbitals are taken in order, so every one before a failed one was
    // started and gets its result: waiting up to the first failure never
    // waits for an orbital that nobody took.
    RunResult result;
    std::size_t written = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        Staged staged = done[k].get_future().get();
        if (staged.result.status == 0 && !staged.file->publish())
            staged.result = {1, cannot_write(staged.file->path(), staged.file->error())};
        if (staged.result.status != 0) {
            result = std::move(staged.result);
            stop = true;
            break;
        }
        ++written;
        if (progress)
            progress("[" + std::to_string(all[k].number) + "/" + std::to_string(all.size()) + "] " +
                     suggested_file_name(all[k].number, o.view));
    }
    for (auto& t : pool)
        t.join();
    // Pictures staged after the failure are still waiting in their promises;
    // they are dropped with them, which removes their temporary files.
    if (result.status != 0)
        result.error += written == 0   ? "; no picture was written"
                        : written == 1 ? "; only the picture listed above was written"
                                       : "; only the " + std::to_string(written) +
                                             " pictures listed above were written";
    return result;
}

// Lobes cut by the box look whole in a 3D picture or a mesh, though a part
// of the orbital lies beyond: such runs are told (one line on standard
// error) when the sampled cube holds less than 99 percent of the
// probability, with a range that holds it. The sphere inside the cube
// settles most runs without weighing; otherwise the grid is weighed, where
// its steps are fine enough for that.
std::string box_cuts_lobes(const ExportOptions& o, const Chosen& chosen,
                           const orbitals::SampleTable& table) {
    constexpr double enough = 0.99;
    const bool shape = (!o.picture.empty() && !o.radial && !core::is_plane(o.view)) ||
                       !o.mesh.empty() || o.turntable_frames > 0;
    // (A complex state's share is not weighed yet: it is told of real ones.)
    if (!shape || table.empty() || !chosen.psi) return {};
    const double sphere = chosen.radius_holding(enough);
    if (sphere <= o.max_r) return {};
    if (o.max_r / static_cast<double>(o.resolution) > chosen.coarsest_step()) return {};
    const auto psi = [&](double x, double y, double z) {
        return chosen.psi(x, y, z, std::sqrt(x * x + y * y + z * z));
    };
    const auto weighed = orbitals::enclosing_level(table, 0.5, psi);
    if (!weighed || weighed->grid_share >= enough) return {};
    const std::string range = typed(readable_range(sphere));
    return "the box holds only " + percent(weighed->grid_share, true) +
           " percent of the probability of " + chosen.label +
           ", so lobes are cut; a data range of " + range + " holds 99 percent (--range " + range +
           ")";
}

} // namespace

namespace {

// An animation's state: its terms sampled once, the frames' times, and the
// two tables each frame is formed in (one frame at a time).
struct Animation {
    orbitals::StateGrids grids;
    std::vector<views::FrameTime> times;
    orbitals::SampleTable re, im;
};

// What the outputs of a run of one orbital are made from.
struct OneRun {
    const ExportOptions& o; // as asked
    // What the outputs are drawn with: the options, with the level of
    // --enclose as the isovalue once it is known.
    ExportOptions drawn;
    Chosen chosen;
    orbitals::SampleTable table;
    views::ColourScale scale;
    orbitals::SampleTable im_table; // a complex state's imaginary part; its real part is `table`
    // --animate; formed in place, frame after frame, as the outputs are written.
    std::unique_ptr<Animation> animation;
};

// An output and what fills it.
struct Job {
    core::OutputFile file;
    std::function<void(core::OutputFile&)> fill;
};

void fill_picture(const OneRun& r, core::OutputFile& f) {
    put_figure(*chosen_figure(r.table, r.chosen.complex_psi ? &r.im_table : nullptr, r.chosen,
                              r.drawn, r.scale),
               r.drawn, f);
}

// One part of a complex state's cube files: the real part, or the imaginary.
void fill_complex_cube(const OneRun& r, bool imaginary, core::OutputFile& f) {
    const orbitals::ComplexPointValue& psi = r.chosen.complex_psi;
    formats::write_cube(
        f, r.chosen.save_name + (imaginary ? " (imaginary part)" : " (real part)"),
        [&psi, imaginary](double x, double y, double z, double rr) {
            const std::complex<double> v = psi(x, y, z, rr);
            return imaginary ? v.imag() : v.real();
        },
        r.o.max_r, r.o.resolution, r.chosen.charge);
}

void fill_cube(const OneRun& r, core::OutputFile& f) {
    if (r.chosen.named)
        formats::write_cube(f, *r.chosen.named, r.o.max_r, r.o.resolution);
    else
        formats::write_cube(f, r.chosen.save_name, r.chosen.psi, r.o.max_r, r.o.resolution,
                            r.chosen.charge);
}

void fill_mesh(const OneRun& r, core::OutputFile& f) {
    const auto ends = r.o.open_mesh ? iso::SurfaceEnds::open : iso::SurfaceEnds::closed;
    if (r.chosen.complex_psi) {
        char level[64];
        std::snprintf(level, sizeof level, "%g", r.drawn.isovalue);
        formats::write_phase_mesh(
            f, iso::make_phase_surface(r.table, r.im_table, r.drawn.isovalue, ends),
            "hydrogen state " + r.chosen.save_name + ", surface |psi| = " + level +
                " percent of the largest |psi|",
            r.o.opacity);
        return;
    }
    formats::write_mesh(f, iso::make_surfaces(r.table, r.drawn.isovalue, ends),
                        title_of(r.chosen.save_name, r.drawn), r.o.opacity);
}

void fill_table(const OneRun& r, core::OutputFile& f) {
    if (r.chosen.complex_psi)
        formats::write_complex_table_csv(f, r.table, r.im_table);
    else
        formats::write_table_csv(f, r.table);
}

void fill_radial_csv(const OneRun& r, core::OutputFile& f) {
    formats::write_radial_csv(
        f, orbitals::radial_curve(r.chosen.q.n, r.chosen.q.l, r.o.drange, 1000, r.chosen.charge));
}

void fill_turntable_gif(const OneRun& r, core::OutputFile& f) {
    const int frames = r.o.turntable_frames;
    const orbitals::SampleTable* im = r.chosen.complex_psi ? &r.im_table : nullptr;
    const QRect crop =
        turn_crop(*figure_of(r.table, r.chosen.shown, r.drawn, r.scale, im), r.drawn, r.o.gif_dpi);
    plot::write_gif(
        f, frames,
        [&](int k) {
            const ExportOptions fo = frame_options(r.drawn, k);
            return views::gif_frame(*figure_of(r.table, r.chosen.shown, fo, r.scale, im),
                                    r.o.gif_dpi, crop);
        },
        views::gif_delays(frames));
}

void fill_turntable_frame(const OneRun& r, int k, core::OutputFile& f) {
    const ExportOptions fo = frame_options(r.drawn, k);
    put_figure(*figure_of(r.table, r.chosen.shown, fo, r.scale,
                          r.chosen.complex_psi ? &r.im_table : nullptr),
               fo, f);
}

// The label of animation frame k: the one `--time` gives its time.
std::string animation_label(const OneRun& r, int k) {
    ExportOptions fo = r.o;
    fo.state = r.o.animated;
    fo.state_typed =
        r.o.animated_typed + " at t=" + r.animation->times[static_cast<std::size_t>(k)].text;
    return chosen_of(fo).label;
}

// The figure of animation frame k, formed in the animation's tables.
std::shared_ptr<plot::Figure> animation_figure(const OneRun& r, int k) {
    Animation& a = *r.animation;
    a.grids.at_time(a.times[static_cast<std::size_t>(k)].t, a.re, a.im);
    return figure_of(a.re, animation_label(r, k), r.drawn, r.scale, &a.im);
}

void fill_animation_gif(const OneRun& r, core::OutputFile& f) {
    const Animation& a = *r.animation;
    const views::Drawing drawing = drawing_of(r.drawn);
    views::write_animation_gif(f, {a.grids, a.times, [&r](int k) { return animation_label(r, k); },
                                   drawing, r.scale, r.o.gif_dpi});
}

void fill_animation_frame(const OneRun& r, int k, core::OutputFile& f) {
    put_figure(*animation_figure(r, k), r.drawn, f);
}

// Every output of the run, each opened: a file that cannot be made is then
// told at once, before anything is sampled or written.
std::vector<Job> open_outputs(const OneRun& r) {
    const ExportOptions& o = r.o;
    std::vector<Job> jobs;
    const auto add = [&](const std::string& path, void (*fill)(const OneRun&, core::OutputFile&)) {
        jobs.push_back({core::OutputFile(path), [&r, fill](core::OutputFile& f) { fill(r, f); }});
    };
    if (!o.picture.empty()) add(o.picture, fill_picture);
    if (r.chosen.complex_psi) {
        const std::vector<std::string> cubes = cube_files(o);
        for (std::size_t part = 0; part < cubes.size(); ++part)
            jobs.push_back({core::OutputFile(cubes[part]), [&r, part](core::OutputFile& f) {
                                fill_complex_cube(r, part == 1, f);
                            }});
    } else if (!o.cube.empty()) {
        add(o.cube, fill_cube);
    }
    if (!o.mesh.empty()) add(o.mesh, fill_mesh);
    if (!o.table.empty()) add(o.table, fill_table);
    if (!o.radial_csv.empty()) add(o.radial_csv, fill_radial_csv);
    if (o.turntable_frames > 0 && formats::lower_extension(o.turntable) == "gif") {
        add(o.turntable, fill_turntable_gif);
    } else {
        for (int k = 0; k < o.turntable_frames; ++k)
            jobs.push_back({core::OutputFile(frame_name(o.turntable, k)),
                            [&r, k](core::OutputFile& f) { fill_turntable_frame(r, k, f); }});
    }
    if (o.animate_frames > 0 && formats::lower_extension(o.animate) == "gif") {
        add(o.animate, fill_animation_gif);
    } else {
        for (int k = 0; k < o.animate_frames; ++k)
            jobs.push_back({core::OutputFile(frame_name(o.animate, k)),
                            [&r, k](core::OutputFile& f) { fill_animation_frame(r, k, f); }});
    }
    return jobs;
}

// The sample table, where an output needs one (a cube file is computed
// line by line, a radial picture needs none).
void sample_table(OneRun& r) {
    const ExportOptions& o = r.o;
    const bool needs_table = (!o.picture.empty() && !o.radial) || !o.mesh.empty() ||
                             !o.table.empty() || o.enclose > 0 || o.turntable_frames > 0;
    if (!needs_table) return;
    if (r.chosen.complex_psi)
        orbitals::sample_complex(r.table, r.im_table, r.chosen.complex_psi, o.max_r, o.resolution);
    else if (r.chosen.named)
        orbitals::sample(r.table, *r.chosen.named, o.max_r, o.resolution);
    else
        orbitals::sample(r.table, r.chosen.psi, r.chosen.symmetry, o.max_r, o.resolution);
}

// --animate: the state's terms sampled once, and the frames' times over one
// period of its slowest beat, or of its phase for a state of one shell.
void sample_animation(OneRun& r) {
    const ExportOptions& o = r.o;
    orbitals::State s = *o.animated;
    s.charge = r.chosen.charge;
    const double period = views::animation_period(s);
    r.animation = std::make_unique<Animation>();
    r.animation->times = views::animation_times(o.time, period, o.animate_frames);
    r.animation->grids.sample(s, o.max_r, o.resolution);
}

// --enclose: the level whose surfaces hold the share asked for becomes the
// isovalue the outputs are drawn with, and is told.
RunResult find_enclosing_level(OneRun& r, const std::function<void(const std::string&)>& progress) {
    const ExportOptions& o = r.o;
    const auto psi = [&](double x, double y, double z) {
        return r.chosen.psi(x, y, z, std::sqrt(x * x + y * y + z * z));
    };
    const double share = o.enclose / 100.0;
    const auto found = orbitals::enclosing_level(r.table, share, psi);
    if (!found) return {1, "--enclose: the sampled values are all zero"};
    if (found->grid_share < share) {
        r.table = orbitals::SampleTable();
        return {2, enclose_range_problem(o, r.chosen, found->grid_share)};
    }
    r.drawn.isovalue = found->level;
    // The level also in atomic units, through the largest value.
    char line[256];
    std::snprintf(line, sizeof line,
                  "enclose %s%%: level %.3g percent of the largest value (|psi| = %.3g "
                  "a.u.); the grid holds %s percent of the probability",
                  typed(o.enclose).c_str(), found->level, found->level * found->psi_per_unit,
                  percent(found->grid_share).c_str());
    if (progress) progress(line);
    return {};
}

// Files first, streams last: what went into a pipe cannot be taken back, so
// it is sent only once every file is complete on the disk. The files are
// put in place only when everything succeeded, and all together: until then
// the old ones stay as they were, and where one cannot be put in place the
// others are taken back.
RunResult write_outputs(std::vector<Job>& jobs, const std::function<void()>& before_streams = {}) {
    for (const bool streams : {false, true}) {
        // Whatever runs beside the writing ends here: a stream cannot be
        // taken back, nor a published file, if it fails.
        if (streams && before_streams) before_streams();
        for (Job& job : jobs)
            if (job.file.is_stream() == streams) {
                job.fill(job.file);
                if (!job.file.commit()) {
                    // A reader that stopped reading (head, say) chose to:
                    // nothing more is written and nothing is said.
                    if (job.file.reader_gone()) return {1, {}};
                    return {1, cannot_write(job.file.path(), job.file.error())};
                }
            }
    }
    std::vector<core::OutputFile*> files;
    for (Job& job : jobs)
        files.push_back(&job.file);
    if (const core::OutputFile* failed = core::OutputFile::publish_all(files))
        return {1, cannot_write(failed->path(), failed->error())};
    return {};
}

// Every output of one orbital, sampled once.
RunResult run_one(const ExportOptions& o, const std::function<void(const std::string&)>& progress) {
    Chosen chosen = chosen_of(o);
    if (o.state && !o.state_was_normalised && progress)
        progress("the coefficients of " + o.state_typed + " were scaled so that it is normalised");
    if (o.info) {
        const std::string info = info_text(o, chosen);
        std::fwrite(info.data(), 1, info.size(), stdout);
        std::fflush(stdout);
        const bool more = !o.picture.empty() || !o.cube.empty() || !o.mesh.empty() ||
                          !o.table.empty() || !o.radial_csv.empty() || !o.turntable.empty();
        if (!more) return {};
    }
    // Surfaces that hold a share of the probability say so in the title
    // ("2p_z, 90 %"): they are not the isovalue's surfaces.
    chosen.shown = o.enclose > 0 ? chosen.label + ", " + typed(o.enclose) + " %" : chosen.label;
    if (o.enclose > 0) {
        const std::string coarse = enclose_step_problem(o, chosen);
        if (!coarse.empty()) return {2, coarse};
    }
    OneRun r{o,
             o,
             std::move(chosen),
             orbitals::SampleTable(),
             views::make_colour_scale(),
             orbitals::SampleTable(),
             nullptr};
    std::vector<Job> jobs = open_outputs(r);
    for (const Job& job : jobs)
        if (job.file.failed()) return {2, cannot_write(job.file.path(), job.file.error())};
    sample_table(r);
    if (o.animate_frames > 0) sample_animation(r);
    if (o.enclose > 0)
        if (RunResult level = find_enclosing_level(r, progress); level.status != 0) return level;
    // Weighing the grid for the warning about cut lobes reads the table only,
    // and it runs beside the writing of the files, whose packing of a picture
    // leaves a core idle for a while. It ends before any stream is written or
    // file put in place, so that if it fails nothing is, as before; the
    // warnings are told afterwards, in the same order as ever and before any
    // error of the writing.
    std::future<std::string> cut =
        std::async(std::launch::async, [&] { return box_cuts_lobes(o, r.chosen, r.table); });
    std::string said;
    const RunResult written = write_outputs(jobs, [&] { said = cut.get(); });
    if (cut.valid()) said = cut.get(); // the writing stopped before the streams
    if (!said.empty() && progress) progress(said);
    // A complex state's mesh in a format without vertex colours loses its
    // phase: said, so that the file is not taken for all there is.
    if (const auto* format = formats::mesh_format(formats::lower_extension(o.mesh));
        format && !format->vertex_colours && r.chosen.complex_psi && progress)
        progress("--mesh: " + shown(o.mesh) + " holds the shape of the surface only: ." +
                 std::string(format->extension) +
                 " keeps no colours, so the phase is left out (write " +
                 formats::mesh_extensions_listed(true) + " to keep it)");
    return written;
}

} // namespace

RunResult run_export(const ExportOptions& o,
                     const std::function<void(const std::string&)>& progress) {
    try {
        return o.all_dir.empty() ? run_one(o, progress) : run_all(o, progress);
    } catch (const std::bad_alloc&) {
        return out_of_memory(o);
    } catch (const std::exception& e) {
        return {1, e.what()};
    }
}

} // namespace cli
