#include "explorer/explorer_window.h"
#include "explorer/pipeline.h"
#include "explorer/scene.h"
#include "orbitals/state_parse.h"
#include "plot/figure.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QImage>
#include <QSpinBox>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <ctime>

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

// The explorer's window itself, offscreen, answering no dialogs.
class NoDialogs : public explorer::Dialogs {
  public:
    void error(QWidget*, const QString&, const QString&) override {}
    QString save_file(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
};

// The main thread's own processor time, nanoseconds.
qint64 thread_cpu_ns() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The longest time between two turns of the event loop: on the clock, and
// in the window thread's own work (the rest of a gap is the system giving
// the processor to other threads, which a loaded machine does).
struct Blocked {
    double wall_ms = 0, work_ms = 0;
};

// Runs the event loop until `done`, and returns how long the window was
// blocked at most.
template <class Done> Blocked longest_block(Done done) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), last_cpu = thread_cpu_ns();
    qint64 wall = 0, work = 0;
    // (A minute at most: a benchmark that waits for ever measures nothing.)
    while (!done() && clock.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const qint64 now = clock.nsecsElapsed(), cpu = thread_cpu_ns();
        wall = std::max(wall, now - last);
        work = std::max(work, cpu - last_cpu);
        last = now;
        last_cpu = cpu;
    }
    return {static_cast<double>(wall) / 1e6, static_cast<double>(work) / 1e6};
}

template <class Done> void run_until(Done done) {
    longest_block(done);
}

// Never frozen: a state of resolution 150 (301^3 points) is sampled and
// drawn while the controls change under it (the dot size, the view, back
// again); the counter blocked_ms is the longest the window's event loop
// was held up, over the whole run, until the last picture arrived, and
// blocked_work_ms the longest the window's thread itself worked between two
// turns of it.
void BM_explorer_responsive(benchmark::State& state) {
    NoDialogs dialogs;
    explorer::ExplorerWindow window(dialogs, QStringLiteral("4f_xyz"), false);
    window.resize(1280, 860);
    window.show();
    const explorer::Controls& c = window.controls();
    // The window's first showing (styles, fonts, the first picture) is its
    // start, not a change.
    run_until([&] { return window.pictures_drawn() > 0 && !window.pipeline().busy(); });
    Blocked blocked;
    int round = 0;
    for (auto _ : state) {
        // A new data range each round, so each round samples anew.
        c.max_r->setValue(30 + (++round % 2));
        c.resolution->setValue(static_cast<int>(state.range(0)));
        const int before = window.pictures_drawn();
        QElapsedTimer since;
        since.start();
        int step = 0;
        const Blocked b = longest_block([&] {
            // A change every 100 ms while the work goes on.
            if (step < 4 && since.elapsed() > 100 * (step + 1)) {
                if (step == 0) c.dot_size->setValue(1.0);
                if (step == 1) c.view->setCurrentIndex(1);
                if (step == 2) c.view->setCurrentIndex(0);
                if (step == 3) c.dot_size->setValue(0.5);
                ++step;
            }
            return step == 4 && window.pictures_drawn() > before && !window.pipeline().busy();
        });
        blocked.wall_ms = std::max(blocked.wall_ms, b.wall_ms);
        blocked.work_ms = std::max(blocked.work_ms, b.work_ms);
    }
    state.counters["blocked_ms"] = blocked.wall_ms;
    state.counters["blocked_work_ms"] = blocked.work_ms;
}
BENCHMARK(BM_explorer_responsive)
    ->Name("explorer_responsive")
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// From a control changed to its picture on the screen, through the window:
// a named orbital chosen (through its m), in the dot view at resolution 50.
void BM_explorer_change_window(benchmark::State& state) {
    NoDialogs dialogs;
    explorer::ExplorerWindow window(dialogs, QStringLiteral("3d_z2"), false);
    window.resize(1280, 860);
    window.show();
    const explorer::Controls& c = window.controls();
    c.resolution->setValue(static_cast<int>(state.range(0)));
    run_until([&] { return window.pictures_drawn() > 0 && !window.pipeline().busy(); });
    int k = 0;
    for (auto _ : state) {
        const int before = window.pictures_drawn();
        // 3d_z2 and 3d_xz in turn: m of n = 3, l = 2.
        c.m->setValue(++k % 2);
        run_until([&] { return window.pictures_drawn() > before; });
        // The next change comes to an idle window, as a hand's would.
        state.PauseTiming();
        run_until([&] { return !window.pipeline().busy(); });
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    // The numbers of the last state are weighed after its picture: let them end.
    run_until([&] { return !window.pipeline().busy(); });
}
BENCHMARK(BM_explorer_change_window)
    ->Name("explorer_change_window")
    ->Arg(50)
    ->Unit(benchmark::kMillisecond);

} // namespace
