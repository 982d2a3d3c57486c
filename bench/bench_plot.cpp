// Speed of the 2D plot layer: the binned image of a plane picture, and saving
// such a figure as a 400 dpi PNG.

#include "plot/axes2d.h"
#include "plot/figure.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>

namespace {

// A 257-colour map over 258 edges, narrow near 0 and wide at the ends, like
// the plane pictures' scale.
plot::BoundaryColormap plane_like_map() {
    plot::BoundaryColormap m;
    for (int k = 0; k <= 257; ++k) {
        const double t = -1.0 + 2.0 * k / 257.0;
        m.edges.push_back(100.0 * t * std::abs(t));
    }
    for (int k = 0; k < 257; ++k) {
        const int s = std::abs(k - 128) * 2;
        m.colors.push_back(k < 128 ? qRgb(0, s, s) : qRgb(s, 0, s));
    }
    return m;
}

// An n x n orbital-like section: four lobes with an exponential fall-off.
std::unique_ptr<plot::Figure> plane_figure(int n) {
    auto fig = std::make_unique<plot::Figure>(Qt::black);
    auto& ax = fig->add_axes<plot::Axes2D>();
    std::vector<double> v(static_cast<std::size_t>(n) * n);
    const double half = (n - 1) / 2.0;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            const double x = (i - half) / half * 10.0, y = (j - half) / half * 10.0;
            v[static_cast<std::size_t>(j) * n + i] =
                100.0 * x * y / 25.0 * std::exp(-std::hypot(x, y) / 3.0);
        }
    const double d = 10.0 / half / 2.0;
    ax.image(std::move(v), n, n, plot::Extent{-10 - d, 10 + d, -10 - d, 10 + d}, plane_like_map());
    ax.set_xlim(-10, 10);
    ax.set_ylim(-10, 10);
    ax.set_aspect_equal(true);
    ax.grid(true, QColor(0x99, 0x99, 0x99));
    plot::TextStyle title;
    title.size_pt = 14;
    title.bold = true;
    title.color = Qt::white;
    ax.set_title(QStringLiteral("3dxy"), title, 1.07);
    return fig;
}

// The figure at screen size (5.07 in at 100 dpi: 507 px square), drawn whole;
// the image covers some 390 px square of it.
void axes2d_image(benchmark::State& state) {
    const auto fig = plane_figure(static_cast<int>(state.range(0)));
    QImage img(fig->pixel_size(100), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&img);
        fig->render(p, 100);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(axes2d_image)->Arg(101)->Unit(benchmark::kMillisecond);

void write_png_figure2d(benchmark::State& state) {
    const auto fig = plane_figure(101);
    const QString path = QDir::temp().filePath(QStringLiteral("psicloud_bench_plane.png"));
    for (auto _ : state) {
        const QString error = plot::write_figure(*fig, path, 400);
        if (!error.isEmpty()) state.SkipWithError(error.toLocal8Bit().constData());
    }
    QFile::remove(path);
}
BENCHMARK(write_png_figure2d)->Name("write_png/figure2d")->Unit(benchmark::kMillisecond);

} // namespace
