#include "explorer/saving.h"

#include "core/number.h"
#include "core/output_file.h"
#include "core/text.h"
#include "formats/cube.h"
#include "formats/mesh_formats.h"
#include "formats/radial_csv.h"
#include "formats/table_csv.h"
#include "isosurface/lobe_surfaces.h"
#include "orbitals/radial_curve.h"
#include "plot/figure.h"
#include "plot/gif.h"
#include "views/animation.h"

#include <QByteArray>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <complex>

namespace explorer {

std::vector<std::string> picture_extensions() {
    return {"png", "jpg", "jpeg", "tif", "tiff", "pdf", "svg"};
}

FileKind file_kind(const std::string& path) {
    const std::string ext = formats::lower_extension(path);
    const auto pictures = picture_extensions();
    if (std::find(pictures.begin(), pictures.end(), ext) != pictures.end())
        return FileKind::picture;
    if (ext == "cube") return FileKind::cube;
    if (ext == "csv") return FileKind::table;
    if (formats::mesh_format(ext)) return FileKind::mesh;
    if (ext == "gif") return FileKind::gif;
    return FileKind::unknown;
}

std::vector<std::string> files_of(const std::string& path, const Sampled& s) {
    if (file_kind(path) != FileKind::cube || !s.chosen.complex_psi) return {path};
    // As psicloud-export: the extension is what follows the last dot of the
    // file's own name, unless that dot begins the name.
    const std::size_t slash = path.find_last_of('/');
    const std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = path.find_last_of('.');
    const std::size_t at = dot != std::string::npos && dot > name ? dot : path.size();
    return {path.substr(0, at) + "_re" + path.substr(at),
            path.substr(0, at) + "_im" + path.substr(at)};
}

namespace {

std::string put_picture(const plot::Figure& figure, double dpi, core::OutputFile& out) {
    QByteArray bytes;
    const QString error = plot::encode_figure(
        figure, QString::fromStdString(formats::lower_extension(out.path())), dpi, bytes);
    if (!error.isEmpty()) {
        out.fail(error.toStdString());
        return out.error();
    }
    out.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return out.error();
}

// The turntable of the 3D view: 36 frames, a whole turn in six seconds, as
// psicloud-export's --turntable 36 draws it at 100 dpi.
constexpr int turn_frames = 36;
constexpr double gif_dpi = 100.0;

std::string put_turntable(const Sampled& s, const Request& r, core::OutputFile& out,
                          const Proceed& proceed) {
    if (r.drawing.radial || core::is_plane(r.drawing.view)) {
        out.fail("a turntable turns the dot or surface view; choose one of those");
        return out.error();
    }
    const views::ColourScale scale = views::make_colour_scale();
    auto frame_request = [&](int k) {
        Request f = r;
        f.zoom = 1.0;
        f.drawing.azimuth = r.drawing.azimuth + 360.0 * k / turn_frames;
        return f;
    };
    // One crop for every frame: the frames' bounds together.
    auto first = build_figure(s, frame_request(0), scale);
    QRectF drawn;
    for (int k = 0; k < turn_frames; ++k) {
        if (k > 0) first->axes()->turn(360.0 / turn_frames, 0);
        drawn = drawn.united(first->tight_bounds(gif_dpi));
    }
    const QRect crop = plot::crop_rect(drawn, first->pixel_size(gif_dpi), gif_dpi);
    bool stopped = false;
    std::vector<int> delays(turn_frames, 600 / turn_frames);
    plot::write_gif(
        out, turn_frames,
        [&](int k) {
            if (stopped || (proceed && !proceed(k, turn_frames))) {
                stopped = true;
                return QImage(crop.size(), QImage::Format_RGB32);
            }
            const auto fig = build_figure(s, frame_request(k), scale);
            QImage image(fig->pixel_size(gif_dpi), QImage::Format_RGB32);
            image.fill(fig->background());
            {
                QPainter painter(&image);
                fig->render(painter, gif_dpi);
            }
            return image.copy(crop);
        },
        delays);
    if (stopped) out.fail(cancelled);
    return out.error();
}

// The state moving through one period in `frames` frames from the time
// shown, from its terms sampled once, as psicloud-export's --animate writes
// it (with --time for a time other than 0).
std::string put_animation(const Sampled& s, const Request& r, int frames, core::OutputFile& out,
                          const Proceed& proceed) {
    if (r.drawing.radial) {
        out.fail("an animation moves the dot, surface or plane view; choose one of those");
        return out.error();
    }
    orbitals::State state = r.state;
    state.charge = r.charge;
    orbitals::StateGrids grids;
    const auto go_on = [&proceed, frames](std::int64_t, std::int64_t) {
        return !proceed || proceed(0, frames + 1);
    };
    if (grids.sample(state, r.max_r, r.resolution, go_on) == orbitals::SampleResult::cancelled) {
        out.fail(cancelled);
        return out.error();
    }
    const double start = r.moving ? r.time : 0.0;
    const std::vector<views::FrameTime> times =
        views::animation_times(start, views::animation_period(state), frames);
    // Each frame titled as `--time` names its time.
    const std::string typed(core::trimmed(r.state_text));
    const auto label = [&](int k) {
        views::Asked a;
        a.state = r.state;
        a.state_typed = typed + " at t=" + times[static_cast<std::size_t>(k)].text;
        a.charge = r.charge;
        a.moving = true;
        return views::chosen_of(a).label;
    };
    views::Drawing d = r.drawing;
    if (r.enclose > 0 && s.enclosed_level) d.isovalue = *s.enclosed_level;
    const views::ColourScale scale = views::make_colour_scale();
    return views::write_animation_gif(
        out, {grids, times, label, d, scale, gif_dpi},
        [&proceed](int k, int total) { return !proceed || proceed(k + 1, total + 1); }, cancelled);
}

std::string fill(const std::string& path, int part, const Sampled& s, const Request& r, double dpi,
                 core::OutputFile& out, const Proceed& proceed, int animate) {
    const views::Chosen& c = s.chosen;
    switch (file_kind(path)) {
    case FileKind::picture:
        return put_picture(*build_figure(s, r, views::make_colour_scale()), dpi, out);
    case FileKind::cube:
        if (c.complex_psi) {
            const auto& psi = c.complex_psi;
            const bool imaginary = part == 1;
            return formats::write_cube(
                out, c.save_name + (imaginary ? " (imaginary part)" : " (real part)"),
                [&psi, imaginary](double x, double y, double z, double rr) {
                    const std::complex<double> v = psi(x, y, z, rr);
                    return imaginary ? v.imag() : v.real();
                },
                r.max_r, r.resolution, c.charge);
        }
        return c.named
                   ? formats::write_cube(out, *c.named, r.max_r, r.resolution)
                   : formats::write_cube(out, c.save_name, c.psi, r.max_r, r.resolution, c.charge);
    case FileKind::table:
        if (r.drawing.radial)
            return formats::write_radial_csv(
                out, orbitals::radial_curve(c.q.n, c.q.l, r.drawing.drange, 1000, c.charge));
        if (s.table.empty()) break;
        return s.complex() ? formats::write_complex_table_csv(out, s.table, s.im)
                           : formats::write_table_csv(out, s.table);
    case FileKind::mesh: {
        if (s.complex()) {
            out.fail("the surfaces of a complex state are not made into meshes yet");
            return out.error();
        }
        if (s.table.empty()) break;
        const double level =
            r.enclose > 0 && s.enclosed_level ? *s.enclosed_level : r.drawing.isovalue;
        return formats::write_mesh(out,
                                   iso::make_surfaces(s.table, level, iso::SurfaceEnds::closed),
                                   views::mesh_title(c.save_name, level), r.drawing.opacity);
    }
    case FileKind::gif:
        if (animate > 0) return put_animation(s, r, animate, out, proceed);
        if (s.table.empty()) break;
        return put_turntable(s, r, out, proceed);
    case FileKind::unknown:
        out.fail("the name's extension names no file the explorer writes");
        return out.error();
    }
    out.fail("this view has no sampled grid to write; choose a 3D or plane view");
    return out.error();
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
