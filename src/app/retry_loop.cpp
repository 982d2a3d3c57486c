#include "app/retry_loop.h"

#include "app/condition_window.h"
#include "app/dialogs.h"
#include "app/output_window.h"
#include "app/progress_window.h"
#include "app/state.h"
#include "core/memory_guard.h"
#include "core/view_fields.h"
#include "orbitals/orbital.h"

#include <QApplication>
#include <new>

namespace app {

using core::beyond_int64;
using core::bytes_available;
using core::memory_refusal;

namespace {

// Whether the conditions as they stand can be sampled and drawn: only an
// accepted "Calculation" guarantees it, a window closed after a refused press
// may leave a data range or resolution the sampler cannot use.
bool usable(const State& s) {
    return core::field::max_r_ok(s.max_r.value) && s.resolution >= core::field::min_resolution &&
           memory_refusal(s.resolution, bytes_available()).empty();
}

} // namespace

SamplingOutcome run_sampler(State& state, Dialogs& dialogs) {
    ProgressWindow window(state.resolution);
    window.show();
    SamplingOutcome outcome = SamplingOutcome::done;
    try {
        const auto result = orbitals::sample(
            state.array, state.orbital_No, state.max_r.value, state.resolution,
            [&](std::int64_t i, std::int64_t two_r) { return window.slice_done(i, two_r); });
        if (result == orbitals::SampleResult::cancelled) outcome = SamplingOutcome::cancelled;
    } catch (const std::bad_alloc&) {
        state.array = orbitals::SampleTable();
        outcome = SamplingOutcome::out_of_memory;
    }
    window.hide();
    if (outcome == SamplingOutcome::out_of_memory)
        dialogs.error(nullptr, QStringLiteral("Error"),
                      QStringLiteral("There is not enough memory for resolution %1. "
                                     "Please choose a smaller resolution.")
                          .arg(state.resolution));
    state.div = state.array.empty() ? 0.0 : state.array.div();
    return outcome;
}

void run_pass(State& state, Dialogs& dialogs) {
    // The condition window; closed by its frame, the pass goes on with the
    // conditions as they stand, unless a refused press left them unusable:
    // then the window opens again.
    for (;;) {
        const auto outcome = run_condition_window(state, dialogs);
        if (outcome == ConditionOutcome::accepted || usable(state)) break;
    }
    // Closed before any press on the first pass: the remembered data range
    // and the save name follow the start conditions, as a press would set them.
    if (!state.drange_last) state.drange_last = state.max_r;
    if (!state.orbital_type_save)
        if (const auto* o = orbitals::find_orbital(state.orbital_No))
            state.orbital_type_save = std::string(o->save_name);

    // The last pass's figure is shown nowhere now. It may share the old
    // table's values, which would then stay in memory beside the new table
    // all through the sampling.
    state.current_fig.reset();
    if (run_sampler(state, dialogs) != SamplingOutcome::done) return; // back to the conditions
    state.colour_scale = views::make_colour_scale();
    run_output_window(state, dialogs);
}

int run_program(State& state, Dialogs& dialogs) {
    // Windows come and go one at a time; the last one closing is no reason
    // to stop, only "QUIT" is.
    QApplication::setQuitOnLastWindowClosed(false);
    while (state.RetryFlag == 1)
        run_pass(state, dialogs);
    return 0;
}

int run_program() {
    State state;
    QtDialogs dialogs;
    return run_program(state, dialogs);
}

} // namespace app
