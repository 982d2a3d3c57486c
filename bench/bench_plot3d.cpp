// The 3D picture while the user turns it: a whole figure (frame, marks,
// title) rendered at screen size (507 px at 100 dpi), and the 400 dpi file.
// Dot clouds are shaped like a 2p_z orbital, meshes like a lumpy sphere.

#include "plot/axes3d.h"
#include "plot/figure.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace {

// splitmix64: the same cloud on every run and every machine.
class Random {
  public:
    explicit Random(std::uint64_t seed) : s_(seed) {}
    // The state moves by a fixed odd step and the shifts and multiplications scramble a copy of
    // it, so the sequence depends on the seed alone.
    double uniform() { // in (0, 1)
        s_ += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = s_;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        // The shift leaves 53 bits, as many as a double holds, and the divisor is 2^53. The added
        // half keeps the result above 0 (z >> 11 == 0 gives 2^-54), so the logarithm the cloud
        // takes of it stays finite.
        return (static_cast<double>(z >> 11) + 0.5) * (1.0 / 9007199254740992.0);
    }

  private:
    std::uint64_t s_;
};

// Points distributed as |psi_2pz|^2 ~ r^2 e^-r cos^2(theta) (Bohr radii):
// r from a Gamma(5) law, cos(theta) with density ~ c^2.
const std::vector<float>& p_lobe_cloud(std::size_t n) {
    static std::vector<float> cache;
    // One cloud is kept at a time, known by its length alone. Asking for another n refills the
    // same vector, so a reference returned earlier then shows the new points.
    if (cache.size() != 3 * n) {
        cache.clear();
        cache.reserve(3 * n);
        // Seeded afresh at each refill: the same n gives the same dots, and a smaller cloud is the
        // beginning of a larger one.
        Random rng(20260101);
        for (std::size_t i = 0; i < n; ++i) {
            // The sum of five -log(u) has density ~ r^4 e^-r: the r^2 e^-r of the orbital times
            // the r^2 of the volume element.
            double r = 0.0;
            for (int k = 0; k < 5; ++k)
                r -= std::log(rng.uniform());
            // Inverts the distribution (c^3 + 1) / 2 of a density ~ c^2: u = 0.5625 gives
            // cbrt(0.125) = 0.5.
            const double c = std::cbrt(2.0 * rng.uniform() - 1.0);
            const double s = std::sqrt(std::max(0.0, 1.0 - c * c));
            const double phi = 2.0 * std::numbers::pi * rng.uniform();
            cache.push_back(static_cast<float>(r * s * std::cos(phi)));
            cache.push_back(static_cast<float>(r * s * std::sin(phi)));
            cache.push_back(static_cast<float>(r * c));
        }
    }
    return cache;
}

void frame_like_the_program(plot::Axes3D& ax) {
    ax.set_xlim(-20, 20);
    ax.set_ylim(-20, 20);
    ax.set_zlim(-20, 20);
    ax.set_box_aspect(1, 1, 1);
    ax.set_facecolor(Qt::black);
    const QColor grey("#999999");
    plot::TextStyle label;
    label.color = grey;
    for (int a = 0; a < 3; ++a) {
        ax.set_pane_color(a, QColor(0, 0, 0));
        ax.set_axis_line_color(a, grey);
        ax.set_tick_color(a, grey);
        ax.set_label(a, QString(QChar('X' + a)), label);
    }
    plot::TextStyle title;
    title.color = Qt::white;
    title.size_pt = 14;
    ax.set_title("2p_z", title, 1.07);
}

// A sphere of radius 12 with bumps: 4 * rings^2 triangles.
void lumpy_sphere(int rings, core::big_vector<plot::Axes3D::Point>& v,
                  core::big_vector<std::array<std::uint32_t, 3>>& t) {
    const int seg = 2 * rings;
    for (int i = 0; i <= rings; ++i) {
        const double th = std::numbers::pi * i / rings;
        for (int j = 0; j < seg; ++j) {
            const double ph = 2.0 * std::numbers::pi * j / seg;
            // The radius stays between 10.2 and 13.8, inside the axes' limits of 20.
            const double r = 12.0 * (1.0 + 0.15 * std::sin(3.0 * th) * std::cos(2.0 * ph));
            v.push_back({r * std::sin(th) * std::cos(ph), r * std::sin(th) * std::sin(ph),
                         r * std::cos(th)});
        }
    }
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < seg; ++j) {
            const auto a = static_cast<std::uint32_t>(i * seg + j);
            // The last column wraps to the first vertex of its ring: with 290 segments, j = 289
            // joins j = 0.
            const auto b = static_cast<std::uint32_t>(i * seg + (j + 1) % seg);
            // Both triangles run the same way round and share the edge from b to a + seg. At each
            // pole a ring's vertices coincide, so one triangle of each pair there has no area, yet
            // it is counted.
            t.push_back({a, a + static_cast<std::uint32_t>(seg), b});
            t.push_back(
                {b, a + static_cast<std::uint32_t>(seg), b + static_cast<std::uint32_t>(seg)});
        }
    }
}

// Figure and image are made before the loop, so only painting is timed; `items` is the dots or
// triangles in one picture.
void render_loop(benchmark::State& state, const plot::Figure& fig, double dpi, std::size_t items) {
    QImage img(fig.pixel_size(dpi), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        fig.render(p, dpi);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * items));
}

void rasterize_dots(benchmark::State& state, std::size_t n) {
    plot::Figure fig;
    auto& ax = fig.add_axes<plot::Axes3D>();
    frame_like_the_program(ax);
    ax.scatter(p_lobe_cloud(n), 0.05, QColor("#00ffff"));
    render_loop(state, fig, 100.0, n);
}

void rasterize_triangles(benchmark::State& state, int rings) {
    core::big_vector<plot::Axes3D::Point> v;
    core::big_vector<std::array<std::uint32_t, 3>> t;
    lumpy_sphere(rings, v, t);
    // Counted before the move below gives the triangles away.
    const std::size_t n = t.size();
    plot::Figure fig;
    auto& ax = fig.add_axes<plot::Axes3D>();
    frame_like_the_program(ax);
    ax.add_mesh(std::move(v), std::move(t), QColor("#ff00ff"), 0.5);
    render_loop(state, fig, 100.0, n);
}

// Paints into memory at 5.07 * 400 = 2028 pixels a side; no file is written, so encoding is not in
// the time.
void render3d(benchmark::State& state, double dpi) {
    const std::size_t n = 834'000;
    plot::Figure fig;
    fig.set_size_inches({5.07, 5.07});
    auto& ax = fig.add_axes<plot::Axes3D>();
    frame_like_the_program(ax);
    ax.scatter(p_lobe_cloud(n), 0.05, QColor("#00ffff"));
    render_loop(state, fig, dpi, n);
}

} // namespace

BENCHMARK_CAPTURE(rasterize_dots, 834k, 834'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rasterize_dots, 6.5M, 6'500'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rasterize_triangles, 84k, 145)->Unit(benchmark::kMillisecond);  // 84 100
BENCHMARK_CAPTURE(rasterize_triangles, 336k, 290)->Unit(benchmark::kMillisecond); // 336 400
BENCHMARK_CAPTURE(render3d, dpi400, 400.0)->Unit(benchmark::kMillisecond);
