// psicloud-export's arguments: whatever the command line, reading it must not
// crash, must say what is wrong in one line, and anything it accepts must lie
// within the program's bounds.
#include "cli/export_args.h"
#include "core/view_fields.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
[[noreturn]] void fail() {
    std::abort();
}
bool within(double v, core::Bounds bounds) {
    return std::isfinite(v) && bounds.contains(v);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are separated by NUL bytes, as in an argument vector.
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            args.emplace_back();
        else
            args.back().push_back(static_cast<char>(data[i]));
    }
    const cli::ParseResult r = cli::parse_export_args(args);
    if (!r.options) {
        if (r.error.empty() || r.error.find('\n') != std::string::npos) fail();
        return 0;
    }
    const cli::ExportOptions& o = *r.options;
    if (o.help || o.version) return 0;
    if (o.orbital < 1 || o.orbital > 30) fail();
    // The fields both programs share, against the desktop's own bounds.
    namespace field = core::field;
    if (!field::max_r_ok(o.max_r) || !std::isfinite(o.max_r)) fail();
    if (o.resolution < field::min_resolution) fail();
    if (!within(o.drange, field::drange(o.max_r)) || !within(o.isovalue, field::isovalue)) fail();
    if (!within(o.dot_size, field::dot_size) || !within(o.opacity, field::opacity)) fail();
    if (!within(o.third_axis, field::third_axis(o.max_r))) fail();
    // Every number option, the camera and the dpi too, within its bounds in
    // the option table once it was given (a value left at its default, such
    // as --enclose's 0 for "not asked for", need not be).
    static const cli::ExportOptions defaults;
    for (const cli::OptionRow& row : cli::export_options()) {
        if (const auto* m = std::get_if<double cli::ExportOptions::*>(&row.target)) {
            if (o.**m == defaults.**m) continue;
            if (!std::isfinite(o.**m) || !row.bound.contains(o.**m, o.max_r)) fail();
        }
    }
    if (o.width_px != 0 || o.height_px != 0) {
        const auto options = cli::export_options();
        const cli::OptionRow& size =
            *std::find_if(options.begin(), options.end(),
                          [](const cli::OptionRow& s) { return s.name == "--size"; });
        if (!size.bound.contains(o.width_px, 0) || !size.bound.contains(o.height_px, 0)) fail();
    }
    // An ion's charge within its bounds; a state of 1 to 16 terms.
    if (o.charge < 1 || o.charge > orbitals::max_charge) fail();
    if (o.state && (o.state->terms.empty() || o.state->terms.size() > orbitals::max_state_terms))
        fail();
    // Something to write: a picture, a folder of them, a data file, a turn,
    // or the numbers of --info.
    if (o.picture.empty() && o.all_dir.empty() && o.cube.empty() && o.mesh.empty() &&
        o.table.empty() && o.radial_csv.empty() && o.turntable.empty() && o.animate.empty() &&
        !o.info)
        fail();
    return 0;
}
