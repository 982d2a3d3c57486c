#include "core/big_vector.h"
#include "loop_cost.h"
#include "orbitals/sample_table.h"
#include "plot/axes3d.h"
#include "plot/depth_sort.h"
#include "plot/figure.h"
#include "views/phase_view.h"
#include "views/views.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <complex>
#include <map>

// The views as the window draws them: a figure built from the sample table
// and rendered into the 507-pixel figure area at 100 pixels an inch.

namespace {

const orbitals::SampleTable& table_of(int orbital, std::int64_t R) {
    static std::map<std::pair<int, std::int64_t>, orbitals::SampleTable> cache;
    auto& t = cache[{orbital, R}];
    if (t.empty()) orbitals::sample(t, orbital, 30.0, R);
    return t;
}

views::ViewParams common_for(const char* label) {
    views::ViewParams c;
    c.drange = 30.0;
    c.isovalue = 2.0;
    c.orbital_type = QString::fromUtf8(label);
    return c;
}

void render(const plot::Figure& fig, QImage& img) {
    QPainter p(&img);
    fig.render(p, 100.0);
}

QImage figure_area_image() {
    QImage img(507, 507, QImage::Format_ARGB32_Premultiplied);
    return img;
}

} // namespace

// Selecting, building and drawing the xy-plane of 3d_z2.
static void draw_plane(benchmark::State& st) {
    const auto& table = table_of(14, st.range(0));
    const auto scale = views::make_colour_scale();
    QImage img = figure_area_image();
    for (auto _ : st) {
        auto fig =
            views::make_plane_figure(table, views::Plane::xy, 0.0, common_for("3d_z\u00b2"), scale);
        render(*fig, img);
    }
}
BENCHMARK(draw_plane)->Name("draw_plane")->Arg(50)->Unit(benchmark::kMillisecond);

static void write_png_plane(benchmark::State& st) {
    const auto& table = table_of(14, 50);
    const auto fig = views::make_plane_figure(table, views::Plane::xy, 0.0,
                                              common_for("3d_z\u00b2"), views::make_colour_scale());
    const QString path = QDir::temp().filePath("psicloud-bench-plane.png");
    for (auto _ : st)
        benchmark::DoNotOptimize(plot::write_figure(*fig, path, 400.0));
}
BENCHMARK(write_png_plane)->Name("write_png/plane")->Unit(benchmark::kMillisecond);

static void write_other_plane(benchmark::State& st, const char* ext) {
    const auto& table = table_of(14, 50);
    const auto fig = views::make_plane_figure(table, views::Plane::xy, 0.0,
                                              common_for("3d_z\u00b2"), views::make_colour_scale());
    const QString path = QDir::temp().filePath(QStringLiteral("psicloud-bench-plane.") + ext);
    for (auto _ : st)
        benchmark::DoNotOptimize(plot::write_figure(*fig, path, 400.0));
}
BENCHMARK_CAPTURE(write_other_plane, jpg, "jpg")
    ->Name("write_jpg/plane")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(write_other_plane, tif, "tif")
    ->Name("write_tif/plane")
    ->Unit(benchmark::kMillisecond);

// The dot cloud of 4f_xyz at isovalue 2, selected and drawn.
static void draw_dots(benchmark::State& st) {
    const auto& table = table_of(28, st.range(0));
    QImage img = figure_area_image();
    const bench::LoopCost cost;
    for (auto _ : st) {
        auto fig = views::make_dot_cloud_figure(table, 0.5, common_for("4f_xyz"));
        render(*fig, img);
    }
    cost.report(st);
}
BENCHMARK(draw_dots)->Name("draw_dots")->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// The depth sort of draw_dots alone: the positive and negative dots of
// 4f_xyz on its grid (6.6 million of 8.1 million points at resolution 100)
// put far to near, for a view from the side and above.
static void sort_grid_dots(benchmark::State& st) {
    const auto& table = table_of(28, st.range(0));
    const std::size_t n = table.n();
    std::vector<float> coordinate(n);
    for (std::size_t i = 0; i < n; ++i)
        coordinate[i] = static_cast<float>(table.coordinate(static_cast<std::int64_t>(i)));
    const double level = 0.5;
    std::size_t plus = 0, minus = 0;
    for (const double v : table.values()) {
        plus += v >= level ? 1 : 0;
        minus += !(v >= level) && v <= -level ? 1 : 0;
    }
    const plot::DotSpan sets[] = {
        plot::DotSpan::grid(table.values().data(), n, coordinate.data(), level, false, plus),
        plot::DotSpan::grid(table.values().data(), n, coordinate.data(), level, true, minus)};
    const float far = 1.0e3f;
    plot::DotProjection proj{{4.0f, 3.0f, 0.5f, 250.0f * far},
                             {-1.0f, 1.5f, 4.5f, 250.0f * far},
                             {0.6f, -0.7f, 0.4f, far},
                             {-30.0f, -30.0f, -30.0f},
                             {30.0f, 30.0f, 30.0f}};
    const bench::LoopCost cost;
    for (auto _ : st) {
        const auto sorted = plot::sort_dots(sets, proj, far - 60.0f, far + 60.0f, false);
        benchmark::DoNotOptimize(sorted.xy.get());
    }
    cost.report(st);
    st.counters["dots"] = static_cast<double>(plus + minus);
}
BENCHMARK(sort_grid_dots)->Name("sort_dots")->Arg(100)->Unit(benchmark::kMillisecond);

// The dot cloud of a complex state, a set of dots for each hue: building and
// drawing (x + i y) z e^{-r/6} (a 4f orbital with m = 1, up to its
// normalisation), sampled as the sampler scales it, beside draw_dots of a
// real state of the same size.
static void phase_dots(benchmark::State& st) {
    const std::int64_t R = st.range(0);
    const double div = 30.0 / static_cast<double>(R);
    orbitals::SampleTable re(R, div), im(R, div);
    const std::size_t n = re.n();
    auto vr = re.values();
    auto vi = im.values();
    double largest = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t k = 0; k < n; ++k) {
                const double x = re.coordinate(static_cast<std::int64_t>(i));
                const double y = re.coordinate(static_cast<std::int64_t>(j));
                const double z = re.coordinate(static_cast<std::int64_t>(k));
                const auto psi = std::complex<double>(x, y) * z *
                                 std::exp(-std::sqrt(x * x + y * y + z * z) / 6);
                vr[re.index(i, j, k)] = psi.real();
                vi[re.index(i, j, k)] = psi.imag();
                largest = std::max(largest, std::abs(psi));
            }
    for (std::size_t m = 0; m < vr.size(); ++m) {
        vr[m] *= 100.0 / largest;
        vi[m] *= 100.0 / largest;
    }
    QImage img = figure_area_image();
    const bench::LoopCost cost;
    for (auto _ : st) {
        auto fig = views::make_phase_dot_figure(re, im, 0.5, common_for("4f+1"));
        render(*fig, img);
    }
    cost.report(st);
}
BENCHMARK(phase_dots)->Name("phase_dots")->Arg(50)->Unit(benchmark::kMillisecond);

// Both surfaces of 3d_z2: extraction and drawing.
static void draw_surfaces(benchmark::State& st) {
    const auto& table = table_of(14, st.range(0));
    QImage img = figure_area_image();
    for (auto _ : st) {
        auto fig = views::make_isosurface_figure(table, 30.0, common_for("3d_z\u00b2"));
        render(*fig, img);
    }
}
BENCHMARK(draw_surfaces)->Name("draw_surfaces")->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

static void write_png_3d(benchmark::State& st) {
    const auto& table = table_of(28, 50);
    const auto fig = views::make_dot_cloud_figure(table, 0.5, common_for("4f_xyz"));
    const QString path = QDir::temp().filePath("psicloud-bench-3d.png");
    for (auto _ : st)
        benchmark::DoNotOptimize(plot::write_figure(*fig, path, 400.0));
}
BENCHMARK(write_png_3d)->Name("write_png/3d")->Unit(benchmark::kMillisecond);

// A press as the desktop program makes it: a new figure and a new picture
// buffer every time, nothing kept from the press before.
static void press_dots(benchmark::State& st) {
    const auto& table = table_of(28, st.range(0));
    for (auto _ : st) {
        auto fig = views::make_dot_cloud_figure(table, 0.5, common_for("4f_xyz"));
        QImage img = figure_area_image();
        render(*fig, img);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(press_dots)->Name("press_dots")->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

static void press_surfaces(benchmark::State& st) {
    const auto& table = table_of(14, st.range(0));
    for (auto _ : st) {
        auto fig = views::make_isosurface_figure(table, 30.0, common_for("3d_z\u00b2"));
        QImage img = figure_area_image();
        render(*fig, img);
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(press_surfaces)->Name("press_surfaces")->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// A whole press from nothing, as the desktop program makes one: the grid
// sampled into a new table, the figure built and its first picture drawn
// (the dot cloud of 4f_xyz, or the surfaces of 3d_z2 at 30 percent).
static void press_sampled(benchmark::State& st, bool dots) {
    const auto R = st.range(0);
    const bench::LoopCost cost;
    for (auto _ : st) {
        orbitals::SampleTable table;
        orbitals::sample(table, dots ? 28 : 14, 30.0, R);
        auto fig = dots ? views::make_dot_cloud_figure(table, 0.5, common_for("4f_xyz"))
                        : views::make_isosurface_figure(table, 30.0, common_for("3d_z\u00b2"));
        QImage img = figure_area_image();
        render(*fig, img);
        benchmark::DoNotOptimize(img.bits());
    }
    cost.report(st);
}
BENCHMARK_CAPTURE(press_sampled, dots, true)
    ->Name("press_sampled_dots")
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_CAPTURE(press_sampled, surfaces, false)
    ->Name("press_sampled_surfaces")
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// What a first press at resolution 200 pays the system before any of its
// own work: the memory it takes fresh, mapped as the program maps big blocks
// and touched once a page, then given back. The sample table (401^3
// values, 8 bytes each) and the sorted dots of 4f_xyz (52 million, 4 bytes
// each as indices): every fresh page is cleared by the system at its first
// touch, and on the virtual machines we measure on that is far slower than
// writing the same memory again.
static void fresh_memory(benchmark::State& st) {
    const std::size_t table = std::size_t{401} * 401 * 401 * sizeof(double);
    const std::size_t sorted = std::size_t{52} * 1000 * 1000 * sizeof(std::uint32_t);
    const bench::LoopCost cost;
    for (auto _ : st)
        for (const std::size_t bytes : {table, sorted}) {
            auto block = core::make_big_array<unsigned char>(bytes);
            for (std::size_t at = 0; at < bytes; at += 4096)
                block[at] = 1;
            benchmark::DoNotOptimize(block.get());
        }
    cost.report(st);
    st.SetBytesProcessed(st.iterations() * static_cast<std::int64_t>(table + sorted));
}
BENCHMARK(fresh_memory)->Name("fresh_memory/press200")->Unit(benchmark::kMillisecond);

// Turning: one frame of an existing figure after the view moved by a degree,
// as a drag does (a draft, with `draft`), or the exact frame the release of
// the button brings.
static void turn(benchmark::State& st, bool dots, bool draft) {
    const auto& table = table_of(dots ? 28 : 14, st.range(0));
    auto fig = dots ? views::make_dot_cloud_figure(table, 0.5, common_for("4f_xyz"))
                    : views::make_isosurface_figure(table, 30.0, common_for("3d_z\u00b2"));
    auto* ax = dynamic_cast<plot::Axes3D*>(fig->axes());
    ax->set_draft(draft);
    QImage img = figure_area_image();
    plot::Camera camera = ax->camera();
    for (auto _ : st) {
        camera.azimuth_deg += 1.0;
        ax->set_camera(camera);
        render(*fig, img);
    }
}
BENCHMARK_CAPTURE(turn, dots, true, true)
    ->Name("turn_dots")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(turn, surfaces, false, true)
    ->Name("turn_surfaces")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(turn, dots, true, false)
    ->Name("settle_dots")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(turn, surfaces, false, false)
    ->Name("settle_surfaces")
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond);
