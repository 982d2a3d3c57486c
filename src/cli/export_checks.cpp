// The checks of the outputs that the arguments name: each a name that can
// be written, and together a run that makes sense.
#include "cli/export_args_parts.h"
#include "cli/output_plan.h"
#include "cli/turntable.h"
#include "formats/mesh_formats.h"
#include "orbitals/orbital.h"
#include "orbitals/state_numbers.h"
#include "orbitals/time_precision.h"
#include "outputs/names.h"
#include "views/animation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>

namespace cli::args {

namespace {

// Empty when `path` can name a file to write, else why not.
std::string file_name_problem(std::string_view what, std::string_view path) {
    if (path.empty()) return std::string(what) + " is an empty name";
    const std::string_view name = file_name(path);
    if (name.empty() || name == "." || name == "..")
        return std::string(what) + " " + quoted(path) + " names a folder, not a file";
    return {};
}

// OUTPUT, the picture: one at most, a file name of a picture format; ".png"
// is added to a name without extension, as in the desktop "Save Fig".
std::string check_picture(ExportOptions& o, const Given& given) {
    const auto& positional = given.positional;
    if (positional.size() > 1)
        return "more than one OUTPUT: " + quoted(positional[0]) + " and " + quoted(positional[1]);
    if (positional.size() == 1) {
        o.picture = positional[0];
        if (auto p = file_name_problem("OUTPUT", o.picture); !p.empty()) return p;
        if (extension(o.picture).empty()) o.picture += ".png";
        if (!outputs::is_picture_extension(extension(o.picture)))
            return "cannot write a picture as " + quoted(file_name(o.picture)) +
                   ": use .png, .jpg, .tif, .pdf or .svg";
    }
    if (o.density && (o.radial || !core::is_plane(o.view)))
        return "--density is for the plane views xy, yz and xz, not the " +
               std::string(o.radial ? "radial" : core::view_name(o.view)) + " view";
    return {};
}

// The names of the other outputs: each names a file, of a format that the
// output is written in.
std::string check_names(ExportOptions& o, const Given& given) {
    if (given.of("--all") && o.all_dir.empty()) return "--all is an empty folder name";
    const auto options = export_options();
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
    return {};
}

// The orbital is chosen once: by --orbital, --nlm or --all.
std::string check_orbital_choice(ExportOptions& o, const Given& given) {
    if (o.nlm && given.of("--orbital"))
        return "--nlm and --orbital both choose the orbital; give one";
    if (o.nlm && given.of("--all")) return "--all draws the 30 named orbitals; leave out --nlm";
    if (o.charge != 1 && given.of("--all"))
        return "--all draws the 30 orbitals of hydrogen; leave out --charge";
    if (o.radial && given.of("--all"))
        return "--view radial draws one orbital; leave out --all or choose another view";
    if (o.state) {
        const std::string option = given.of("--hybrid") ? "--hybrid" : "--state";
        if (given.of("--orbital") || o.nlm)
            return option + " and " + (o.nlm ? "--nlm" : "--orbital") +
                   " both choose the orbital; give one";
        if (given.of("--all")) return "--all draws the 30 named orbitals; leave out " + option;
    }
    return {};
}

// --time and --animate: how many digits of the state's phases a double
// keeps at the time, and for an animation at the end of its period, where
// the phases have turned furthest: a refusal where they keep none, a
// warning kept in `time_warning` where they keep fewer than --info prints.
// The worse of the two is told.
std::string time_precision_problem(ExportOptions& o, const Given& given) {
    const orbitals::State& s = *o.state;
    std::optional<orbitals::TimePrecision> worst;
    std::string said;
    if (given.of("--time")) {
        worst = orbitals::time_precision(s, o.time);
        said = "--time " + o.time_typed + ": ";
    }
    // Only a period of finite length has a last frame to weigh.
    const double period = o.animate_frames > 0 ? views::animation_period(s) : 0.0;
    if (std::isfinite(period) && period > 0.0) {
        const double end = o.time + period;
        const orbitals::TimePrecision last = orbitals::time_precision(s, end);
        if (!worst || last.digits < worst->digits) {
            worst = last;
            char at[40];
            std::snprintf(at, sizeof at, "%.16g", end);
            said = std::string("--animate: its frames run to t=") + at + " (one period on): ";
        }
    }
    if (!worst || worst->verdict == orbitals::TimePrecision::Verdict::fine) return {};
    if (worst->verdict == orbitals::TimePrecision::Verdict::refuse) return said + worst->text;
    o.time_warning = said + worst->text;
    return {};
}

// --time and --animate: the state of the run, evolved to that time (an
// orbital becomes a state of one term for it); the charge, which sets the
// energies, first. An animation keeps the state at time 0 for its frames.
std::string settle_time(ExportOptions& o, const Given& given) {
    if (o.state) o.state->charge = static_cast<int>(o.charge);
    if (!given.of("--time") && o.animate_frames <= 0) return {};
    if (!o.all_dir.empty())
        return std::string(given.of("--time") ? "--time" : "--animate") +
               " is of one orbital or state; leave out --all";
    o.moving = true;
    if (!o.state) {
        orbitals::State s;
        s.charge = static_cast<int>(o.charge);
        const orbitals::Nlm q = o.nlm ? *o.nlm : orbitals::nlm_of_named(o.orbital);
        s.terms.push_back({1.0, orbitals::Basis{orbitals::BasisKind::real, q, {}}});
        o.state = s;
        o.state_typed = o.nlm ? orbitals::nlm_label(q)
                              : std::string(orbitals::find_orbital(o.orbital)->save_name);
    }
    if (o.animate_frames > 0) {
        o.animated = o.state;
        o.animated_typed = o.state_typed;
    }
    if (auto p = time_precision_problem(o, given); !p.empty()) return p;
    if (!given.of("--time")) return {};
    o.state = orbitals::evolved(*o.state, o.time);
    o.state_typed += " at t=" + o.time_typed;
    return {};
}

// A state is drawn and written where its values are real; the radial views
// are of one shell's R_nl.
std::string check_state(ExportOptions& o, const Given&) {
    if (!o.state) return {};
    // A complex state is drawn in phase colour: dot cloud, surface, plane,
    // turntable and mesh; its radial curves are not made yet.
    const bool radial = (!o.picture.empty() && o.radial) || !o.radial_csv.empty();
    if (complex_state(o)) {
        if (radial)
            return o.state_typed +
                   " has complex values, which psicloud-export draws in phase colour as a "
                   "dot cloud, a surface, a plane or a mesh; its radial curves are not made yet";
        if (o.cube == "-")
            return "--cube of the complex " + o.state_typed +
                   " is two files, its real and imaginary parts; give it a file name, not -";
        if (o.enclose > 0) return "--enclose is for real states; " + o.state_typed + " is complex";
    }
    if ((o.radial && !o.picture.empty()) || !o.radial_csv.empty())
        if (!orbitals::eigen_subshell(*o.state))
            return std::string(o.radial_csv.empty() ? "--view radial" : "--radial-csv") +
                   " is of one shell's R_nl, and " + o.state_typed + " is not of one (n, l)";
    return {};
}

// The OUT of --turntable or --animate: a GIF, or a pattern of frame files.
std::string check_frames_out(ExportOptions& o, const Given& given, const std::string& option,
                             const std::string& out, const char* frames) {
    if (auto p = file_name_problem(option + " OUT", out); !p.empty()) return p;
    const std::string ext = extension(out);
    if (ext == "gif") {
        // A GIF is for screens and slides: the picture of a 100 dpi
        // screen, not of a 400 dpi print, unless asked for.
        o.gif_dpi = given.of("--dpi") ? o.dpi : gif_dpi;
        if (o.width_px > 0)
            return "--size is for single pictures and frame files, not the GIF " +
                   quoted(file_name(out));
    } else {
        if (auto p = outputs::frame_pattern_problem(out); !p.empty()) return option + ": " + p;
        if (!outputs::is_picture_extension(ext))
            return "cannot write " + std::string(frames) + " frames as " + quoted(file_name(out)) +
                   ": use .gif, or a pattern ending in .png, .jpg, .tif, .pdf or .svg";
    }
    return {};
}

// --turntable: the dot or surface view of one orbital, into a GIF or frame
// files under a pattern.
std::string check_turntable(ExportOptions& o, const Given& given) {
    if (o.turntable_frames <= 0) return {};
    if (o.radial || core::is_plane(o.view))
        return "--turntable turns the dot or surface view, not the " +
               std::string(o.radial ? "radial" : core::view_name(o.view)) + " view";
    if (!o.all_dir.empty()) return "--turntable draws one orbital; leave out --all";
    if (o.animate_frames > 0) return "--turntable and --animate each make frames; give one";
    if (auto p = check_frames_out(o, given, "--turntable", given.turntable_out, "turntable");
        !p.empty())
        return p;
    o.turntable = given.turntable_out;
    return {};
}

// --animate: the moving state in any view but the radial one (a radial
// curve does not move), into a GIF or frame files under a pattern.
std::string check_animate(ExportOptions& o, const Given& given) {
    if (o.animate_frames <= 0) return {};
    if (o.radial) return "--animate draws the dot, surface or plane views, not the radial view";
    if (auto p = check_frames_out(o, given, "--animate", given.animate_out, "animation");
        !p.empty())
        return p;
    o.animate = given.animate_out;
    return {};
}

// --enclose: the level of surfaces that some output draws.
std::string check_enclose(ExportOptions& o, const Given& given) {
    if (!(o.enclose > 0)) return {};
    if (given.of("--isovalue"))
        return "--enclose sets the level of the surfaces; leave out --isovalue";
    const bool surface_picture =
        !o.radial && o.view == ViewKind::surface && (!o.picture.empty() || !o.all_dir.empty());
    const bool surface_output = o.turntable_frames > 0 || !o.picture.empty() || !o.all_dir.empty();
    if (surface_output && (o.radial || o.view != ViewKind::surface))
        return "--enclose is for --view surface, --mesh or --cube, not the " +
               std::string(o.radial ? "radial" : core::view_name(o.view)) + " view";
    if (!surface_picture && o.turntable_frames == 0 && o.mesh.empty() && o.cube.empty())
        return "--enclose is for --view surface, --mesh or --cube; give one of them";
    return {};
}

// --all names its own files and takes every orbital in turn; the data
// outputs are of one orbital, so they do not mix with it.
std::string check_all(ExportOptions& o, const Given& given) {
    if (o.all_dir.empty()) return {};
    if (!o.picture.empty()) return "--all names its own files; give either OUTPUT or --all";
    if (given.of("--orbital")) return "--all draws every orbital; leave out --orbital";
    // (OUTPUT, a turntable and an animation are refused above.)
    if (!output_plan(o).empty())
        return "--all writes pictures only; run --cube, --mesh, --table or --radial-csv "
               "separately";
    return {};
}

// Something to write, and no file named for two outputs.
std::string check_files(ExportOptions& o, const Given&) {
    const std::vector<PlannedOutput> plan = output_plan(o);
    if (plan.empty() && o.all_dir.empty() && !o.info)
        return "nothing to write: give OUTPUT, --all, --cube, --mesh, --table, --radial-csv, "
               "--turntable, --animate or --info (see --help)";
    if (o.info) {
        if (!o.all_dir.empty()) return "--info is of one orbital; leave out --all";
        for (const PlannedOutput& p : plan)
            if (p.path == "-")
                return "--info writes to the standard output; give " + p.option +
                       " a file other than -";
    }
    // The names as given, a pattern of frames once; frames whose names meet
    // another output's are found with the other spellings of one file, once
    // the files can be asked (check_before_run).
    std::vector<const std::string*> given;
    for (const PlannedOutput& p : plan)
        if (p.index == 0 || p.kind == outputs::Kind::cube) given.push_back(&p.given);
    for (std::size_t a = 0; a < given.size(); ++a)
        for (std::size_t b = a + 1; b < given.size(); ++b)
            if (*given[a] == *given[b]) return quoted(*given[a]) + " is named for two outputs";
    return {};
}

} // namespace

std::string check_outputs(ExportOptions& o, const Given& given) {
    for (const auto check :
         {check_picture, check_names, check_orbital_choice, settle_time, check_state,
          check_turntable, check_animate, check_enclose, check_all, check_files})
        if (std::string problem = check(o, given); !problem.empty()) return problem;
    return {};
}

} // namespace cli::args
