/*
 * Turns the parsed options into one ordered list of output files, each with its kind, its wording
 * for messages and whether it depends on the sample table. A local helper appends the entries, and
 * a second one expands an animated output into either one GIF or a file per frame. The list is
 * then scanned to decide whether the orbital has to be sampled at all. Nothing is opened or
 * written here.
 */
#include "cli/output_plan.h"

#include "core/text.h"
#include "formats/mesh_formats.h"
#include "outputs/names.h"

#include <algorithm>

namespace cli {

std::string shown(const std::string& path) {
    return path == "-" ? "standard output" : "\"" + core::one_line(path) + "\"";
}

std::vector<PlannedOutput> output_plan(const ExportOptions& o) {
    using outputs::Kind;
    std::vector<PlannedOutput> plan;
    // An empty `given` means the path is itself the name the user typed; pattern frames pass the
    // pattern instead. `of` is added after the quoted path, outside the quotes.
    const auto add = [&plan](const std::string& path, Kind kind, const std::string& option,
                             bool needs_table, bool shows_shape, int index = 0,
                             const std::string& given = {}, const std::string& of = {}) {
        plan.push_back({path, kind, index, given.empty() ? path : given, option, shown(path) + of,
                        needs_table, shows_shape});
    };
    // A radial picture needs no table, and a plane view needs one but shows no 3D shape.
    if (!o.picture.empty())
        add(o.picture, Kind::picture, "OUTPUT", !o.radial, !o.radial && !core::is_plane(o.view));
    const std::vector<std::string> cubes = cube_files(o);
    for (std::size_t part = 0; part < cubes.size(); ++part)
        add(cubes[part], Kind::cube, "--cube", false, false, static_cast<int>(part), cubes[part]);
    if (!o.mesh.empty()) add(o.mesh, Kind::mesh, "--mesh", true, true);
    if (!o.table.empty()) add(o.table, Kind::table, "--table", true, false);
    if (!o.radial_csv.empty()) add(o.radial_csv, Kind::radial_csv, "--radial-csv", false, false);
    // Each frame of a pattern is a file of its own, which may lie in a
    // folder of its own (x%d/f.png).
    const auto frames = [&](const std::string& out, int count, Kind gif, Kind frame,
                            const std::string& option, bool from_table) {
        if (count <= 0) return;
        // The extension is compared in lower case, so "turn.GIF" is also one animated file; its
        // index stays 0 whatever the count.
        if (formats::lower_extension(out) == "gif") {
            add(out, gif, option, from_table, from_table);
            return;
        }
        // Frames count from 0: with a count of 3, the messages end in frame 0, 1 and 2 of the
        // option.
        for (int k = 0; k < count; ++k)
            add(outputs::frame_name(out, k), frame, option, from_table, from_table, k, out,
                " (frame " + std::to_string(k) + " of " + option + ")");
    };
    frames(o.turntable, o.turntable_frames, Kind::turntable_gif, Kind::turntable_frame,
           "--turntable", true);
    frames(o.animate, o.animate_frames, Kind::animation_gif, Kind::animation_frame, "--animate",
           false);
    return plan;
}

// The --all pictures are missing from the plan, so their folder has to be tested separately.
bool needs_table(const std::vector<PlannedOutput>& plan, const ExportOptions& o) {
    return o.enclose > 0 || !o.all_dir.empty() ||
           std::any_of(plan.begin(), plan.end(),
                       [](const PlannedOutput& p) { return p.needs_table; });
}

} // namespace cli
