#include "loop_cost.h"
#include "orbitals/sample_table.h"
#include "orbitals/state_grids.h"
#include "orbitals/state_numbers.h"
#include "orbitals/state_parse.h"
#include "plot/figure.h"
#include "views/phase_view.h"
#include "views/views.h"

#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <stdexcept>

// One frame of a moving state as an animation makes it: the state at the
// frame's time formed from its terms' grids (sampled once, before the
// frames) and its phase-coloured dot cloud drawn into the 507-pixel figure
// area at 100 pixels an inch, as the other view benchmarks draw.

namespace {

// Four shells, so that the cloud changes shape and colour from frame to
// frame; within 20 Bohr radii each term shows.
constexpr const char* moving_state = "0.5 1s + 0.5 2p_z + 0.5i |3,2,1> + 0.5 |4,3,-2>";
constexpr double moving_range = 20.0;
constexpr int frames_a_period = 48;

} // namespace

static void animate_frame(benchmark::State& st) {
    const orbitals::StateParse parsed = orbitals::parse_state(moving_state);
    if (!parsed.state) throw std::logic_error(parsed.error);
    orbitals::StateGrids grids;
    grids.sample(*parsed.state, moving_range, st.range(0));
    // Frames over one period of the slowest beat.
    const double step = orbitals::beats(*parsed.state).front().period / frames_a_period;
    views::ViewParams params;
    params.drange = moving_range;
    params.orbital_type = QString::fromUtf8(moving_state);
    // The tables and the dots' buffers of one frame serve the next.
    orbitals::SampleTable re, im;
    views::PhaseDots dots;
    QImage img(507, 507, QImage::Format_ARGB32_Premultiplied);
    int frame = 0;
    const auto draw_frame = [&]() {
        grids.at_time(step * frame, re, im);
        frame = (frame + 1) % frames_a_period;
        const auto fig = views::make_phase_dot_figure(re, im, 0.5, params, dots);
        QPainter p(&img);
        fig->render(p, 100.0);
    };
    // The first frame makes the tables and buffers the others reuse.
    draw_frame();
    const bench::LoopCost cost;
    for (auto _ : st)
        draw_frame();
    cost.report(st);
}
BENCHMARK(animate_frame)->Name("animate_frame")->Arg(50)->Unit(benchmark::kMillisecond);
