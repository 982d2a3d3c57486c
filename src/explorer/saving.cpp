#include "explorer/saving.h"

#include "core/number.h"
#include "core/output_file.h"
#include "core/text.h"
#include "formats/mesh_formats.h"
#include "outputs/fill.h"
#include "outputs/names.h"

#include <algorithm>
#include <string_view>

namespace explorer {

// A cancelled save is told by the library's own word.
static_assert(std::string_view(cancelled) == outputs::cancelled);

std::vector<std::string> picture_extensions() {
    return outputs::picture_extensions();
}

FileKind file_kind(const std::string& path) {
    const std::string ext = formats::lower_extension(path);
    if (outputs::is_picture_extension(ext)) return FileKind::picture;
    if (ext == "cube") return FileKind::cube;
    if (ext == "csv") return FileKind::table;
    if (formats::mesh_format(ext)) return FileKind::mesh;
    if (ext == "gif") return FileKind::gif;
    return FileKind::unknown;
}

std::vector<std::string> files_of(const std::string& path, const Sampled& s) {
    if (file_kind(path) != FileKind::cube || !s.chosen.complex_psi) return {path};
    return outputs::complex_cube_names(path);
}

namespace {

// The turntable of the 3D view and the animation GIF: 36 frames, a whole
// turn or period in six seconds, as psicloud-export's --turntable 36 and
// --animate 36 draw them at 100 dpi.
constexpr int turn_frames = 36;
constexpr double gif_dpi = 100.0;

// The state moving through one period in `frames` frames from the time
// shown, from its terms sampled once, as psicloud-export's --animate writes
// it (with --time for a time other than 0). The sampling counts as the
// first step of the progress.
void put_animation(const outputs::Source& src, const Request& r, int frames, core::OutputFile& out,
                   const Proceed& proceed) {
    outputs::Motion m;
    m.asked.state = r.state;
    m.asked.state_typed = std::string(core::trimmed(r.state_text));
    m.asked.charge = r.charge;
    m.asked.moving = true;
    const auto go_on = [&proceed, frames](std::int64_t, std::int64_t) {
        return !proceed || proceed(0, frames + 1);
    };
    if (outputs::sample_motion(m, r.moving ? r.time : 0.0, frames, r.max_r, r.resolution, go_on) ==
        orbitals::SampleResult::cancelled) {
        out.fail(cancelled);
        return;
    }
    outputs::animation_gif(src, m, gif_dpi, out, [&proceed](int k, int total) {
        return !proceed || proceed(k + 1, total + 1);
    });
}

// Fills part `part` of the save of `path` (the imaginary part of a complex
// cube is part 1): the kind its extension names, as the view asks.
void fill(const std::string& path, int part, const Sampled& s, const Request& r, double dpi,
          core::OutputFile& out, const Proceed& proceed, int animate) {
    const views::ColourScale scale = views::make_colour_scale();
    views::Drawing d = r.drawing;
    if (r.enclose > 0 && s.enclosed_level) d.isovalue = *s.enclosed_level;
    const outputs::Source src{
        s.chosen, s.table, s.complex() ? &s.im : nullptr, r.max_r, r.resolution, d, scale, r.zoom};
    switch (file_kind(path)) {
    case FileKind::picture:
        return outputs::picture(src, {dpi}, out);
    case FileKind::cube:
        return outputs::cube(src, part == 1, out);
    case FileKind::table:
        return r.drawing.radial ? outputs::radial_csv(src, out) : outputs::table(src, out);
    case FileKind::mesh:
        return outputs::mesh(src, false, out);
    case FileKind::gif:
        if (animate > 0) return put_animation(src, r, animate, out, proceed);
        return outputs::turntable_gif(src, turn_frames, gif_dpi, out, proceed);
    case FileKind::unknown:
        out.fail("the name's extension names no file the explorer writes");
    }
}

} // namespace

std::string save(const std::string& path, const Sampled& s, const Request& r, double dpi,
                 const Proceed& proceed, int animate) {
    const std::vector<std::string> paths = files_of(path, s);
    std::vector<core::OutputFile> files;
    files.reserve(paths.size());
    for (const std::string& p : paths) {
        files.emplace_back(p);
        if (files.back().failed())
            return "cannot write \"" + core::one_line(p) + "\": " + files.back().error();
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (proceed && !proceed(static_cast<int>(k), static_cast<int>(files.size())))
            return cancelled;
        fill(paths[k], static_cast<int>(k), s, r, dpi, files[k], proceed, animate);
        if (files[k].error() == cancelled) return cancelled;
        if (!files[k].commit())
            return "cannot write \"" + core::one_line(paths[k]) + "\": " + files[k].error();
    }
    if (proceed && !proceed(1, 1)) return cancelled;
    std::vector<core::OutputFile*> all;
    for (auto& f : files)
        all.push_back(&f);
    if (const core::OutputFile* failed = core::OutputFile::publish_all(all))
        return "cannot write \"" + core::one_line(failed->path()) + "\": " + failed->error();
    return {};
}

} // namespace explorer
