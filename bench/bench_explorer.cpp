#include "explorer/scene.h"
#include "orbitals/state_parse.h"
#include "plot/figure.h"

#include <QImage>
#include <benchmark/benchmark.h>

// The explorer's work behind one picture, as its worker thread does it: the
// figure built and rendered at the size of the explorer's figure area (880
// by 800 pixels at the window's start size).

namespace {

constexpr int area_w = 880, area_h = 800;

explorer::Request request_of(const char* state, std::int64_t R) {
    explorer::Request r;
    r.state_text = state;
    r.state = *orbitals::parse_state(state).state;
    r.resolution = R;
    return r;
}

std::shared_ptr<plot::Figure> draw(const explorer::Sampled& s, const explorer::Request& r,
                                   const views::ColourScale& scale) {
    auto fig = explorer::build_figure(s, r, scale);
    fig->set_size_inches(QSizeF(area_w / 100.0, area_h / 100.0));
    const QImage picture = explorer::render_picture(*fig, QSize(area_w, area_h), 1.0);
    benchmark::DoNotOptimize(picture.constBits());
    return fig;
}

// A control changed on a named orbital in the dot view: sampled, built and
// rendered (the change-to-picture time, less the event's trip to the worker).
void BM_explorer_change(benchmark::State& state) {
    const explorer::Request r = request_of("3d_z2", state.range(0));
    const views::ColourScale scale = views::make_colour_scale();
    for (auto _ : state) {
        const auto s = explorer::sample_request(r, {});
        draw(*s, r, scale);
    }
}
BENCHMARK(BM_explorer_change)->Name("explorer_change")->Arg(50)->Unit(benchmark::kMillisecond);

// One frame of a playing superposition: the term grids summed at the
// frame's time, the phase dot cloud built and rendered.
void BM_explorer_frame(benchmark::State& state) {
    explorer::Request r =
        request_of("0.6*1s + 0.8*2p_z + 0.5*|3,2,1> + 0.4*4f_xyz", state.range(0));
    r.moving = true;
    const views::ColourScale scale = views::make_colour_scale();
    const auto s = explorer::sample_request(r, {});
    double t = 0;
    for (auto _ : state) {
        r.time = (t += 1.0);
        explorer::set_time(*s, r);
        draw(*s, r, scale);
    }
}
BENCHMARK(BM_explorer_frame)->Name("explorer_frame")->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
