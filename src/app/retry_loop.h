#pragma once
// The program's spine: passes from the condition window through the sampling
// to the output window, until "QUIT".

namespace app {

class Dialogs;
struct State;

enum class SamplingOutcome { done, cancelled, out_of_memory };

// Samples the orbital of the conditions into state.array with the progress
// window; cancelled when the user closes that window.
SamplingOutcome run_sampler(State& state, Dialogs& dialogs);

// One pass: condition window, sampling, colour scale, output window.
void run_pass(State& state, Dialogs& dialogs);

// Start-up values, then passes while RetryFlag is 1. Returns the exit status.
int run_program(State& state, Dialogs& dialogs);
int run_program();

} // namespace app
