/*
 * Each function turns a sampled and drawn state into the contents of one output file. Pictures are
 * drawn by the views functions and encoded by plot, cubes evaluate psi afresh on their own grid,
 * and tables and meshes read the sampled table. A request that cannot be met ends in out.fail and
 * a return, so callers learn of it from the file and not from a return value. The turntable GIF
 * and its single frames share the same helpers for angle and figure. For animations sample_motion
 * must run first, because the later calls read the times and grids it leaves in the Motion.
 */
#include "outputs/fill.h"

#include "core/text.h"
#include "formats/cube.h"
#include "formats/mesh_formats.h"
#include "formats/radial_csv.h"
#include "formats/table_csv.h"
#include "isosurface/lobe_surfaces.h"
#include "orbitals/radial_curve.h"
#include "outputs/names.h"
#include "plot/figure.h"
#include "plot/gif.h"

#include <QByteArray>
#include <QRectF>
#include <QString>
#include <cmath>
#include <complex>
#include <cstdio>

namespace outputs {

namespace {

// A table, a mesh or a turn needs the sampled grid, which a radial view
// does not sample.
bool has_grid(const Source& s, core::OutputFile& out) {
    if (!s.table.empty()) return true;
    out.fail("this view has no sampled grid to write; choose a 3D or plane view");
    return false;
}

// The drawing of turntable frame k.
views::Drawing turned(const views::Drawing& d, int k, int frames) {
    // Works on a copy, so the source's drawing keeps the azimuth from which every frame's angle is
    // counted.
    views::Drawing f = d;
    f.azimuth = turntable_azimuth(d.azimuth, k, frames);
    return f;
}

// Leaves s.zoom out, unlike figure, so the frames of a turn ignore the camera's zoom.
std::shared_ptr<plot::Figure> view_figure(const Source& s, const views::Drawing& d) {
    return views::figure_of(s.table, s.chosen.shown, d, s.scale, s.im);
}

} // namespace

std::shared_ptr<plot::Figure> figure(const Source& s) {
    auto fig = views::chosen_figure(s.table, s.im, s.chosen, s.drawing, s.scale);
    // The test for axes comes before can_turn because a figure may have none; a view that cannot
    // turn ignores the zoom.
    if (s.zoom != 1.0 && fig->axes() && fig->axes()->can_turn()) fig->axes()->zoom(s.zoom);
    return fig;
}

void picture(const plot::Figure& fig, const PictureSize& size, core::OutputFile& out) {
    const std::string ext = formats::lower_extension(out.path());
    QByteArray bytes;
    QString error;
    // The width alone chooses this branch and the height is passed on as given, so a caller that
    // sets one must set both.
    if (size.width_px > 0) {
        const QByteArray format = ext == "jpg" || ext == "jpeg" ? "jpeg"
                                  : ext.rfind("tif", 0) == 0    ? "tiff"
                                                                : "png";
        error =
            plot::encode_sized_figure(fig, format, size.dpi, size.width_px, size.height_px, bytes);
    } else {
        error = plot::encode_figure(fig, QString::fromStdString(ext), size.dpi, bytes);
    }
    // Bytes reach the file only once the whole picture is encoded, so a failed encoding adds
    // nothing to it.
    if (!error.isEmpty()) {
        out.fail(error.toStdString());
        return;
    }
    out.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void picture(const Source& s, const PictureSize& size, core::OutputFile& out) {
    picture(*figure(s), size, out);
}

void cube(const Source& s, bool imaginary, core::OutputFile& out) {
    const views::Chosen& c = s.chosen;
    // The complex case is tested first because a cube holds one real number a point: the caller
    // asks once for each part. For a real state `imaginary` has no effect.
    if (c.complex_psi) {
        const orbitals::ComplexPointValue& psi = c.complex_psi;
        formats::write_cube(
            out, c.save_name + (imaginary ? " (imaginary part)" : " (real part)"),
            [&psi, imaginary](double x, double y, double z, double r) {
                // The full complex value is computed and one part dropped, so writing both files
                // evaluates psi twice at each point.
                const std::complex<double> v = psi(x, y, z, r);
                return imaginary ? v.imag() : v.real();
            },
            s.max_r, s.resolution, c.charge);
    } else if (c.named) {
        formats::write_cube(out, *c.named, s.max_r, s.resolution);
    } else {
        formats::write_cube(out, c.save_name, c.psi, s.max_r, s.resolution, c.charge);
    }
}

void table(const Source& s, core::OutputFile& out) {
    if (!has_grid(s, out)) return;
    if (s.im)
        formats::write_complex_table_csv(out, s.table, *s.im);
    else
        formats::write_table_csv(out, s.table);
}

void radial_csv(const Source& s, core::OutputFile& out) {
    const views::Chosen& c = s.chosen;
    // Works from the quantum numbers, range and charge without the sampled table, so it needs no
    // has_grid check and also serves a radial view.
    formats::write_radial_csv(
        out, orbitals::radial_curve(c.q.n, c.q.l, s.drawing.drange, 1000, c.charge));
}

void mesh(const Source& s, bool open, core::OutputFile& out) {
    if (!has_grid(s, out)) return;
    const auto ends = open ? iso::SurfaceEnds::open : iso::SurfaceEnds::closed;
    const double level = s.drawing.isovalue;
    if (s.im) {
        char text[64];
        // %g keeps six significant digits and drops trailing zeros, so a level of 10 reads "10"
        // and 12.3456789 reads "12.3457".
        std::snprintf(text, sizeof text, "%g", level);
        formats::write_phase_mesh(out, iso::make_phase_surface(s.table, *s.im, level, ends),
                                  "hydrogen state " + s.chosen.save_name +
                                      ", surface |psi| = " + text + " percent of the largest |psi|",
                                  s.drawing.opacity);
        return;
    }
    formats::write_mesh(out, iso::make_surfaces(s.table, level, ends),
                        views::mesh_title(s.chosen.save_name, level), s.drawing.opacity);
}

void turntable_gif(const Source& s, int frames, double dpi, core::OutputFile& out,
                   const Proceed& proceed) {
    if (!has_grid(s, out)) return;
    if (s.drawing.radial || core::is_plane(s.drawing.view)) {
        out.fail("a turntable turns the dot or surface view; choose one of those");
        return;
    }
    // The part of the picture that some frame draws: the frames' tight
    // bounds together, padded as a saved picture's are. Found on one figure
    // turned from frame to frame, which measures without drawing marks.
    const auto fig = view_figure(s, s.drawing);
    // Starts as a null rectangle, which united ignores, so the first frame's bounds are taken as
    // they are.
    QRectF drawn;
    double azimuth = s.drawing.azimuth;
    for (int k = 0; k < frames; ++k) {
        // turn takes a step and not an angle, so the azimuth reached so far is remembered: with 36
        // frames the first step is 0 and each later one 10 degrees.
        const double next = turntable_azimuth(s.drawing.azimuth, k, frames);
        fig->axes()->turn(next - azimuth, 0);
        azimuth = next;
        drawn = drawn.united(fig->tight_bounds(dpi));
    }
    // One crop for all frames gives them one size and keeps the picture from shifting as it turns.
    const QRect crop = plot::crop_rect(drawn, fig->pixel_size(dpi), dpi);
    bool stopped = false;
    plot::write_gif(
        out, frames,
        [&](int k) {
            // Once stopped, proceed is not asked again and the remaining frames cost no drawing.
            if (stopped || (proceed && !proceed(k, frames))) {
                stopped = true;
                // The callback must still return an image, so it gives one of the right size; its
                // pixels are left unset because the file is failed below.
                return QImage(crop.size(), QImage::Format_RGB32);
            }
            return views::gif_frame(*view_figure(s, turned(s.drawing, k, frames)), dpi, crop);
        },
        views::gif_delays(frames));
    if (stopped) out.fail(cancelled);
}

void turntable_frame(const Source& s, int k, int frames, const PictureSize& size,
                     core::OutputFile& out) {
    if (!has_grid(s, out)) return;
    picture(*view_figure(s, turned(s.drawing, k, frames)), size, out);
}

// k must index times, which is not checked. The time is appended to a copy of asked, so titles do
// not pile up from frame to frame.
std::string Motion::label(int k) const {
    views::Asked a = asked;
    a.state_typed += " at t=" + times[static_cast<std::size_t>(k)].text;
    a.moving = true;
    return views::chosen_of(a).label;
}

orbitals::SampleResult sample_motion(Motion& m, double start, int frames, double max_r,
                                     std::int64_t resolution,
                                     const orbitals::SliceCallback& on_slice) {
    // asked.state must hold a state. Its charge is replaced before anything else because both the
    // period and the sampling below depend on it.
    orbitals::State s = *m.asked.state;
    s.charge = m.asked.charge;
    m.times = views::animation_times(start, views::animation_period(s), frames);
    return m.grids.sample(s, max_r, resolution, on_slice);
}

void animation_gif(const Source& s, const Motion& m, double dpi, core::OutputFile& out,
                   const Proceed& proceed) {
    if (s.drawing.radial) {
        out.fail("an animation moves the dot, surface or plane view; choose one of those");
        return;
    }
    views::write_animation_gif(
        out, {m.grids, m.times, [&m](int k) { return m.label(k); }, s.drawing, s.scale, dpi},
        proceed, cancelled);
}

void animation_frame(const Source& s, const Motion& m, int k, const PictureSize& size,
                     core::OutputFile& out) {
    // Writes into m.re and m.im, which are mutable although m is const, so frames of one Motion
    // must not be formed at the same time.
    m.grids.at_time(m.times[static_cast<std::size_t>(k)].t, m.re, m.im);
    picture(*views::figure_of(m.re, m.label(k), s.drawing, s.scale, &m.im), size, out);
}

std::optional<orbitals::EnclosedLevel>
enclosed_level(const views::Chosen& c, const orbitals::SampleTable& table, double percent) {
    const auto& psi = c.psi;
    const auto value = [&psi](double x, double y, double z) {
        // psi wants the radius beside the coordinates, while the level search passes only a point:
        // (1, 2, 2) gives r = 3.
        return psi(x, y, z, std::sqrt(x * x + y * y + z * z));
    };
    // The search takes a share and not a percentage: 90 becomes 0.9.
    return orbitals::enclosing_level(table, percent / 100.0, value);
}

std::string enclosed_title(const std::string& label, double percent) {
    return label + ", " + core::shortest_text(percent) + " %";
}

} // namespace outputs
