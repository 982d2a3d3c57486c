#include "cli/export_run.h"

#include "cli/export_info.h"
#include "cli/output_plan.h"
#include "core/memory_guard.h"
#include "core/output_file.h"
#include "core/text.h"
#include "formats/mesh_formats.h"
#include "orbitals/enclosed.h"
#include "orbitals/general_orbital.h"
#include "orbitals/orbital.h"
#include "orbitals/sample_table.h"
#include "orbitals/state_grids.h"
#include "orbitals/state_numbers.h"
#include "outputs/fill.h"
#include "outputs/names.h"
#include "plot/figure.h"
#include "views/animation.h"
#include "views/chosen.h"
#include "views/colour_scale.h"
#include "views/views.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace cli {

namespace {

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
    const std::vector<PlannedOutput> plan = output_plan(o);
    // A complex state's cube is two files named after FILE; a device, a
    // pipe or the standard output given as FILE would have the two made as
    // new files beside it (nul_re, /dev/stdout_re) or refused late.
    if (complex_state(o) && !o.cube.empty() && core::is_written_into(o.cube))
        return {2, "--cube of the complex " + o.state_typed +
                       " is two files, its real and imaginary parts; give it a file name, not " +
                       shown(o.cube)};
    for (const PlannedOutput& p : plan)
        if (std::string problem = output_problem(p.path); !problem.empty()) return {2, problem};
    // Two names of one file (another spelling, a hard or a symbolic link, two
    // frames whose names meet in one file) would have one output written
    // over the other.
    std::map<std::string, const std::string*> named;
    for (const PlannedOutput& p : plan) {
        const std::string id = core::file_identity(p.path);
        if (id.empty()) continue;
        const auto [at, added] = named.emplace(id, &p.words);
        if (!added)
            return {2, *at->second + " and " + p.words +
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
    // memory, that a large resolution runs out of; a complex state's two
    // files lie in one folder and take that disk twice. A stream has no disk
    // to ask.
    if (!o.cube.empty() && !core::is_written_into(o.cube)) {
        struct statvfs disk {};
        const auto files = std::count_if(plan.begin(), plan.end(), [](const PlannedOutput& p) {
            return p.kind == outputs::Kind::cube;
        });
        const double need = static_cast<double>(files) * cube_bytes(o.resolution);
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
    if (needs_table(plan, o) || o.animate_frames > 0)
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

// How the options encode a picture.
outputs::PictureSize picture_size(const ExportOptions& o) {
    return {o.dpi, o.width_px, o.height_px};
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
    return core::shortest_text(v);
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
        const auto found = outputs::enclosed_level(chosen, table, o.enclose);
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
                    outputs::picture(*make_figure(table, all[k].number, o, scale), picture_size(o),
                                     file);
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

// An orbital that lies within one grid step of the nucleus (a heavy ion on
// a wide grid) falls between the grid points, and its pictures and meshes
// show next to nothing: such runs are told (one line on standard error)
// with a data range that shows it. Known from the orbital alone.
std::string orbital_within_a_step(const std::vector<PlannedOutput>& plan, const Chosen& chosen,
                                  const ExportOptions& o) {
    using outputs::Kind;
    const bool drawn = std::any_of(plan.begin(), plan.end(), [](const PlannedOutput& p) {
        return (p.kind == Kind::picture && p.needs_table) || p.kind == Kind::mesh ||
               p.kind == Kind::turntable_gif || p.kind == Kind::turntable_frame ||
               p.kind == Kind::animation_gif || p.kind == Kind::animation_frame;
    });
    if (!drawn || chosen.parts.empty()) return {};
    const double radius = chosen.radius_holding(0.99);
    const double step = o.max_r / static_cast<double>(o.resolution);
    if (!(radius < step)) return {};
    const std::string range = typed(readable_range(radius));
    char text[160];
    std::snprintf(text, sizeof text,
                  " holds 99 percent of its probability within r = %.3g of the nucleus, less "
                  "than one grid step of %.3g Bohr radii, so its pictures show next to nothing",
                  radius, step);
    return chosen.label + text + "; a data range of " + range + " shows it (--range " + range + ")";
}

// Lobes cut by the box look whole in a 3D picture or a mesh, though a part
// of the orbital lies beyond: such runs are told (one line on standard
// error) when the sampled cube holds less than 99 percent of the
// probability, with a range that holds it. The sphere inside the cube
// settles most runs without weighing; otherwise the grid is weighed, where
// its steps are fine enough for that.
std::string box_cuts_lobes(const std::vector<PlannedOutput>& plan, const Chosen& chosen,
                           const orbitals::SampleTable& table, const ExportOptions& o) {
    constexpr double enough = 0.99;
    const bool shape =
        std::any_of(plan.begin(), plan.end(), [](const PlannedOutput& p) { return p.shows_shape; });
    // (A complex state's share is not weighed yet: it is told of real ones.)
    if (!shape || table.empty() || !chosen.psi) return {};
    const double sphere = chosen.radius_holding(enough);
    if (sphere <= o.max_r) return {};
    if (o.max_r / static_cast<double>(o.resolution) > chosen.coarsest_step()) return {};
    const auto weighed = outputs::enclosed_level(chosen, table, 50);
    if (!weighed || weighed->grid_share >= enough) return {};
    const std::string range = typed(readable_range(sphere));
    return "the box holds only " + percent(weighed->grid_share, true) +
           " percent of the probability of " + chosen.label +
           ", so lobes are cut; a data range of " + range + " holds 99 percent (--range " + range +
           ")";
}

} // namespace

namespace {

// What the outputs of a run of one orbital are made from.
struct OneRun {
    const ExportOptions& o; // as asked
    std::vector<PlannedOutput> plan;
    // What the outputs are drawn with: the options, with the level of
    // --enclose as the isovalue once it is known.
    ExportOptions drawn;
    Chosen chosen;
    orbitals::SampleTable table;
    views::ColourScale scale;
    orbitals::SampleTable im_table; // a complex state's imaginary part; its real part is `table`
    // --animate: the terms sampled once; its frames are formed one after
    // another as the outputs are written.
    std::unique_ptr<outputs::Motion> motion;

    outputs::Source source() const {
        return {chosen,  table,        chosen.complex_psi ? &im_table : nullptr,
                o.max_r, o.resolution, drawing_of(drawn),
                scale};
    }
};

// An output and what fills it.
struct Job {
    core::OutputFile file;
    const PlannedOutput* planned;
};

// Fills one output of the plan.
void fill(const OneRun& r, const PlannedOutput& p, core::OutputFile& f) {
    using outputs::Kind;
    const outputs::Source s = r.source();
    switch (p.kind) {
    case Kind::picture:
        return outputs::picture(s, picture_size(r.drawn), f);
    case Kind::cube:
        return outputs::cube(s, p.index == 1, f);
    case Kind::table:
        return outputs::table(s, f);
    case Kind::radial_csv:
        return outputs::radial_csv(s, f);
    case Kind::mesh:
        return outputs::mesh(s, r.o.open_mesh, f);
    case Kind::turntable_gif:
        return outputs::turntable_gif(s, r.o.turntable_frames, r.o.gif_dpi, f);
    case Kind::turntable_frame:
        return outputs::turntable_frame(s, p.index, r.o.turntable_frames, picture_size(r.drawn), f);
    case Kind::animation_gif:
        return outputs::animation_gif(s, *r.motion, r.o.gif_dpi, f);
    case Kind::animation_frame:
        return outputs::animation_frame(s, *r.motion, p.index, picture_size(r.drawn), f);
    }
}

// Every output of the run, each opened: a file that cannot be made is then
// told at once, before anything is sampled or written.
std::vector<Job> open_outputs(const OneRun& r) {
    std::vector<Job> jobs;
    jobs.reserve(r.plan.size());
    for (const PlannedOutput& p : r.plan)
        jobs.push_back({core::OutputFile(p.path), &p});
    return jobs;
}

// The sample table, where an output needs one (a cube file is computed
// line by line, a radial picture needs none).
void sample_table(OneRun& r) {
    const ExportOptions& o = r.o;
    if (!needs_table(r.plan, o)) return;
    if (r.chosen.complex_psi)
        orbitals::sample_complex(r.table, r.im_table, r.chosen.complex_psi, o.max_r, o.resolution);
    else if (r.chosen.named)
        orbitals::sample(r.table, *r.chosen.named, o.max_r, o.resolution);
    else
        orbitals::sample(r.table, r.chosen.psi, r.chosen.symmetry, o.max_r, o.resolution);
}

// --animate: the state's terms sampled once, and the frames' times over its
// period from --time. A loop that cannot close within the period is told.
void sample_animation(OneRun& r, const std::function<void(const std::string&)>& progress) {
    const ExportOptions& o = r.o;
    r.motion = std::make_unique<outputs::Motion>();
    r.motion->asked = asked_of(o);
    r.motion->asked.state = o.animated;
    r.motion->asked.state_typed = o.animated_typed;
    orbitals::State s = *o.animated;
    s.charge = r.chosen.charge;
    if (const auto note = views::open_loop_notice(s); note && progress)
        progress("--animate: " + *note);
    outputs::sample_motion(*r.motion, o.time, o.animate_frames, o.max_r, o.resolution);
}

// --enclose: the level whose surfaces hold the share asked for becomes the
// isovalue the outputs are drawn with, and is told.
RunResult find_enclosing_level(OneRun& r, const std::function<void(const std::string&)>& progress) {
    const ExportOptions& o = r.o;
    const double share = o.enclose / 100.0;
    const auto found = outputs::enclosed_level(r.chosen, r.table, o.enclose);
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
RunResult write_outputs(const OneRun& r, std::vector<Job>& jobs,
                        const std::function<void()>& before_streams = {}) {
    for (const bool streams : {false, true}) {
        // Whatever runs beside the writing ends here: a stream cannot be
        // taken back, nor a published file, if it fails.
        if (streams && before_streams) before_streams();
        for (Job& job : jobs)
            if (job.file.is_stream() == streams) {
                fill(r, *job.planned, job.file);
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
    std::vector<PlannedOutput> plan = output_plan(o);
    if (o.info) {
        // The numbers are the run's first output: when they cannot be
        // written (a full device, a closed standard output), nothing else is.
        const std::string info = info_text(o, chosen);
        errno = 0;
        const bool printed = std::fwrite(info.data(), 1, info.size(), stdout) == info.size() &&
                             std::fflush(stdout) == 0;
        if (!printed) {
            // A reader that stopped reading (head, say) chose to.
            if (errno == EPIPE) return {1, {}};
            return {1, cannot_write("-", std::strerror(errno != 0 ? errno : EIO))};
        }
        if (plan.empty()) return {};
    }
    // Surfaces that hold a share of the probability say so in the title
    // ("2p_z, 90 %"): they are not the isovalue's surfaces.
    if (o.enclose > 0) chosen.shown = outputs::enclosed_title(chosen.label, o.enclose);
    if (o.enclose > 0) {
        const std::string coarse = enclose_step_problem(o, chosen);
        if (!coarse.empty()) return {2, coarse};
    }
    OneRun r{o,
             std::move(plan),
             o,
             std::move(chosen),
             orbitals::SampleTable(),
             views::make_colour_scale(),
             orbitals::SampleTable(),
             nullptr};
    std::vector<Job> jobs = open_outputs(r);
    for (const Job& job : jobs)
        if (job.file.failed()) return {2, cannot_write(job.file.path(), job.file.error())};
    if (const std::string small = orbital_within_a_step(r.plan, r.chosen, o);
        !small.empty() && progress)
        progress(small);
    sample_table(r);
    if (o.animate_frames > 0) sample_animation(r, progress);
    if (o.enclose > 0)
        if (RunResult level = find_enclosing_level(r, progress); level.status != 0) return level;
    // Weighing the grid for the warning about cut lobes reads the table only,
    // and it runs beside the writing of the files, whose packing of a picture
    // leaves a core idle for a while. It ends before any stream is written or
    // file put in place, so that if it fails nothing is, as before; the
    // warnings are told afterwards, in the same order as ever and before any
    // error of the writing.
    std::future<std::string> cut = std::async(
        std::launch::async, [&] { return box_cuts_lobes(r.plan, r.chosen, r.table, o); });
    std::string said;
    const RunResult written = write_outputs(r, jobs, [&] { said = cut.get(); });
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
