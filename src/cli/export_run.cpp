#include "cli/export_run.h"

#include "app/memory_guard.h"
#include "cli/export_files.h"
#include "orbitals/orbital.h"
#include "orbitals/sample_table.h"
#include "plot/axes3d.h"
#include "plot/figure.h"
#include "views/views.h"

#include "plot/axes2d.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QStorageInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <atomic>
#include <future>
#include <thread>
#include <vector>
#include <new>

namespace cli {

namespace {

std::string native(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// Empty when the file `path` can be made: its folder is there and it does not
// name a folder itself.
std::string output_problem(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    if (info.isDir()) return "cannot write \"" + native(info.filePath()) + "\": it is a folder";
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return "cannot write \"" + native(info.filePath()) + "\": the folder \"" +
               native(folder.absoluteFilePath()) + "\" does not exist";
    if (!folder.isDir())
        return "cannot write \"" + native(info.filePath()) + "\": \"" + native(folder.absoluteFilePath()) +
               "\" is not a folder";
    return {};
}

// The smallest rectangle holding every pixel that is not the background.
QRect drawn_part(const QImage& image, QRgb background) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// A picture of exactly width x height pixels: the figure drawn at `dpi`, its
// drawn part scaled to fit with a small margin and centred on the background.
// Written through a temporary file like every other output.
std::string write_sized_picture(const plot::Figure& fig, const std::string& path, double dpi, int width,
                                int height) {
    const QColor background = fig.background();
    QImage whole(fig.pixel_size(dpi), QImage::Format_RGB32);
    whole.fill(background);
    {
        QPainter painter(&whole);
        fig.render(painter, dpi);
    }
    const QRect part = drawn_part(whole, background.rgb());
    const QImage drawn = part.isEmpty() ? whole : whole.copy(part);
    // A twentieth of the side stays free all round, so the drawing does not
    // touch the edge of an icon.
    const QSize room(std::max(1, width - 2 * (width / 20)), std::max(1, height - 2 * (height / 20)));
    const QImage scaled = drawn.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(background);
    const int dpm = static_cast<int>(std::lround(dpi * scaled.width() / std::max(1, drawn.width()) / 0.0254));
    out.setDotsPerMeterX(dpm);
    out.setDotsPerMeterY(dpm);
    {
        QPainter painter(&out);
        painter.drawImage((width - scaled.width()) / 2, (height - scaled.height()) / 2, scaled);
    }

    const QString file_path = QString::fromStdString(path);
    const QString suffix = QFileInfo(file_path).suffix().toLower();
    const QByteArray format = suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "jpeg"
                              : suffix.startsWith(QLatin1String("tif"))                        ? "tiff"
                                                                                                : "png";
    QSaveFile file(file_path);
    if (!file.open(QIODevice::WriteOnly))
        return "cannot write \"" + native(file_path) + "\": " + file.errorString().toStdString();
    QImageWriter writer(&file, format);
    if (!writer.write(out)) {
        file.cancelWriting();
        return "cannot write \"" + native(file_path) + "\": " + writer.errorString().toStdString();
    }
    if (!file.commit()) return "cannot write \"" + native(file_path) + "\": " + file.errorString().toStdString();
    return {};
}

std::string title_of(int orbital, const ExportOptions& o) {
    const auto* orb = orbitals::find_orbital(orbital);
    char iso[64];
    std::snprintf(iso, sizeof iso, "%g", o.isovalue);
    return "hydrogen orbital " + std::string(orb ? orb->save_name : "?") + ", isosurfaces at +" + iso +
           " and -" + iso + " percent of the largest value";
}

// Bytes of the cube file at resolution R: seven header lines of at most 100
// bytes, 13 bytes a value, a line break after every six values and after
// each z-run. In doubles, as R may be any 64-bit number.
double cube_bytes(std::int64_t R) {
    const double n = 2.0 * static_cast<double>(R) + 1.0;
    return 700.0 + n * n * (13.0 * n + std::ceil(n / 6.0));
}

std::string gigabytes(double bytes) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f GB", bytes / 1e9);
    return buf;
}

} // namespace

RunResult check_before_run(const ExportOptions& o) {
    for (const std::string* path : {&o.picture, &o.cube, &o.mesh, &o.table})
        if (!path->empty())
            if (std::string p = output_problem(*path); !p.empty()) return {2, p};
    if (!o.all_dir.empty()) {
        const QFileInfo dir(QString::fromStdString(o.all_dir));
        if (!dir.exists()) return {2, "--all: the folder \"" + native(dir.filePath()) + "\" does not exist"};
        if (!dir.isDir()) return {2, "--all: \"" + native(dir.filePath()) + "\" is not a folder"};
    }
    // The cube file is computed and written line by line, so it is disk, not
    // memory, that a large resolution runs out of.
    if (!o.cube.empty()) {
        const QStorageInfo disk(QFileInfo(QString::fromStdString(o.cube)).absolutePath());
        const double need = cube_bytes(o.resolution);
        if (disk.isValid() && need > static_cast<double>(disk.bytesAvailable()))
            return {2, "--cube at resolution " + std::to_string(o.resolution) + " needs about " + gigabytes(need) +
                           " of disk, but only " + gigabytes(static_cast<double>(disk.bytesAvailable())) +
                           " is free there. Please choose a smaller resolution."};
    }
    // Refused before anything is allocated, with the message the desktop gives.
    // A cube file alone needs no sample table: it is computed line by line.
    const bool needs_table = !o.picture.empty() || !o.all_dir.empty() || !o.mesh.empty() || !o.table.empty();
    if (needs_table)
        if (std::string refusal = app::memory_refusal(o.resolution, app::bytes_available()); !refusal.empty())
            return {2, refusal};
    return {};
}

std::string suggested_file_name(int orbital, View view) {
    const auto* o = orbitals::find_orbital(orbital);
    return std::string(o ? o->save_name : "") + "(" + std::string(visual_type(view)) + ").png";
}

std::shared_ptr<plot::Figure> make_figure(const orbitals::SampleTable& table, int orbital,
                                          const ExportOptions& o) {
    const auto* orb = orbitals::find_orbital(orbital);
    views::Common common;
    common.drange = o.drange;
    common.isovalue = o.isovalue;
    common.grid_flag = o.grid ? 1 : 0;
    common.axis_flag = o.axis ? 1 : 0;
    common.orbital_type = orb ? QString::fromUtf8(orb->label.data(), static_cast<qsizetype>(orb->label.size()))
                              : QString();

    std::shared_ptr<plot::Figure> fig;
    switch (o.view) {
    case View::dot: fig = views::make_dot_cloud_figure(table, o.dot_size, common); break;
    case View::surface: fig = views::make_isosurface_figure(table, o.opacity, common); break;
    case View::xy:
    case View::yz:
    case View::xz: {
        const auto plane = o.view == View::xy ? views::Plane::xy : o.view == View::yz ? views::Plane::yz : views::Plane::xz;
        // The offset bound (within the range) keeps offset / div within the
        // resolution, so a nearest plane always exists here.
        const double rev = orbitals::snap_to_grid(o.third_axis, table.div()).value_or(0.0);
        static const views::ColourScale scale = views::make_colour_scale();
        fig = views::make_plane_figure(table, plane, rev, common, scale);
        break;
    }
    }
    if (auto* ax = dynamic_cast<plot::Axes3D*>(fig->axes())) {
        ax->set_camera(plot::Camera{o.elevation, o.azimuth, 1.0});
        if (!o.title) ax->set_title(QString(), plot::TextStyle{});
    }
    if (auto* ax = dynamic_cast<plot::Axes2D*>(fig->axes()); ax && !o.title) ax->set_title(QString());
    return fig;
}

namespace {

RunResult write_picture(const orbitals::SampleTable& table, int orbital, const ExportOptions& o,
                        const std::string& path) {
    const auto fig = make_figure(table, orbital, o);
    if (o.width_px > 0) {
        if (std::string e = write_sized_picture(*fig, path, o.dpi, o.width_px, o.height_px); !e.empty()) return {2, e};
        return {};
    }
    const QString error = plot::write_figure(*fig, QString::fromStdString(path), o.dpi);
    if (!error.isEmpty()) return {2, error.toStdString()};
    return {};
}

RunResult out_of_memory(const ExportOptions& o) {
    return {1, "not enough memory for resolution " + std::to_string(o.resolution) +
                   "; please choose a smaller resolution"};
}

// Every orbital's picture. Each picture is independent of the others and
// drawing one uses a single core (at the defaults a third of its time is
// drawing and two thirds PNG packing), so the orbitals are shared out among
// as many workers as there are cores, up to four, and as the memory holds
// their tables. Progress is told in orbital order whatever finishes first,
// and after a failure no new orbital is started.
RunResult run_all(const ExportOptions& o, const std::function<void(const std::string&)>& progress) {
    const auto& all = orbitals::orbital_table();
    unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    const std::uint64_t available = app::bytes_available();
    while (workers > 1 && !app::memory_refusal(o.resolution, available / workers).empty()) --workers;

    const QDir dir(QString::fromStdString(o.all_dir));
    std::vector<std::promise<RunResult>> done(all.size());
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    auto work = [&] {
        orbitals::SampleTable table;
        for (std::size_t k; !stop && (k = next++) < all.size();) {
            RunResult r;
            try {
                orbitals::sample(table, all[k].number, o.max_r, o.resolution);
                const std::string name = suggested_file_name(all[k].number, o.view);
                r = write_picture(table, all[k].number, o, dir.filePath(QString::fromStdString(name)).toStdString());
            } catch (const std::bad_alloc&) {
                r = out_of_memory(o);
            } catch (const std::exception& e) {
                r = {1, e.what()};
            }
            if (r.status != 0) stop = true;
            done[k].set_value(std::move(r));
        }
    };
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) pool.emplace_back(work);
    // This thread reports, in order. Orbitals are taken in order, so every
    // one before a failed one was started and gets its result: waiting up to
    // the first failure never waits for an orbital that nobody took.
    RunResult result;
    for (std::size_t k = 0; k < all.size(); ++k) {
        result = done[k].get_future().get();
        if (result.status != 0) break;
        if (progress)
            progress("[" + std::to_string(all[k].number) + "/" + std::to_string(all.size()) + "] " +
                     suggested_file_name(all[k].number, o.view));
    }
    for (auto& t : pool) t.join();
    return result;
}

} // namespace

RunResult run_export(const ExportOptions& o, const std::function<void(const std::string&)>& progress) {
    try {
        orbitals::SampleTable table;
        auto picture = [&](int orbital, const std::string& path) { return write_picture(table, orbital, o, path); };

        if (!o.all_dir.empty()) return run_all(o, progress);

        const bool needs_table = !o.picture.empty() || !o.mesh.empty() || !o.table.empty();
        if (needs_table) orbitals::sample(table, o.orbital, o.max_r, o.resolution);
        if (!o.picture.empty())
            if (RunResult r = picture(o.orbital, o.picture); r.status != 0) return r;
        if (!o.cube.empty())
            if (std::string e = write_cube(o.cube, o.orbital, o.max_r, o.resolution); !e.empty()) return {2, e};
        if (!o.mesh.empty())
            if (std::string e = write_mesh(o.mesh,
                                           views::make_surfaces(table, o.isovalue,
                                                                o.open_mesh ? views::SurfaceEnds::open
                                                                            : views::SurfaceEnds::closed),
                                           title_of(o.orbital, o));
                !e.empty())
                return {2, e};
        if (!o.table.empty())
            if (std::string e = write_table_csv(o.table, table); !e.empty()) return {2, e};
        return {};
    } catch (const std::bad_alloc&) {
        return out_of_memory(o);
    } catch (const std::exception& e) {
        return {1, e.what()};
    }
}

} // namespace cli
