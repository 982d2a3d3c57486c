#pragma once
// The animation of a moving state as one looping GIF: the frames' times over
// one period of its density, and the frames formed one at a time from the state's term
// grids, sampled once. psicloud-export's --animate and psicloud-explorer's
// animation save both write through here, so that the same state and view
// give the same bytes in either.
//
// Threads: pure functions of their arguments.

#include "core/output_file.h"
#include "orbitals/state.h"
#include "orbitals/state_grids.h"
#include "views/chosen.h"
#include "views/colour_scale.h"

#include <QImage>
#include <QRect>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plot {
class Figure;
}

namespace views {

// How long each frame of a GIF shows, in hundredths of a second, adding up
// to 600: a whole turn or period in six seconds, however many frames.
std::vector<int> gif_delays(int frames);

// Frame k of an animation over one period from time `start`: its time in
// atomic units, and that time as its title writes it and --time takes it.
struct FrameTime {
    double t = 0.0;
    std::string text;
};

// The frames' times start + k period / frames, k = 0 .. frames - 1 (the next
// period begins where the loop starts again), each rounded to a decimal
// place fine enough for a hundredth of a frame's step ("0.698", "12.57"),
// so that a title reads plainly and `--time TEXT` gives that very frame.
std::vector<FrameTime> animation_times(double start, double period, int frames);

// The most slowest beats an animation loops over. Ten keep a slowest beat
// to a tenth of the loop: some four frames of the explorer's GIF of 36, a
// hundred steps of its time slider, half a second of its Play. Over more,
// the frames would skip the very motion they are to show.
inline constexpr int most_loop_beats = 10;

// The period an animation of `s` (its charge applied) runs over, so that its
// last frame leads into its first: the time after which its density repeats
// (orbitals::density_period: one slowest beat for two shells, five for
// 1s + 2s + 3s) when that is at most most_loop_beats slowest beats, else
// the slowest beat alone (open_loop_notice then says so); the turn of its
// phase for a state of one shell. psicloud-export's --animate, and
// psicloud-explorer's time slider, Play and animation save all run over it.
double animation_period(const orbitals::State& s);

// For a state whose density repeats only after more than most_loop_beats
// slowest beats, one line that says the loop of its animation does not
// close; nothing for any other state.
std::optional<std::string> open_loop_notice(const orbitals::State& s);

// A GIF frame: the figure's picture at the dpi, cut to `crop`, the same for
// every frame so that all have one size whatever each shows.
QImage gif_frame(const plot::Figure& fig, double dpi, const QRect& crop);

// What an animation GIF is drawn from: the term grids, the frames' times,
// the title of frame k, and how each frame is drawn.
struct AnimationGif {
    const orbitals::StateGrids& grids;
    const std::vector<FrameTime>& times;
    std::function<std::string(int)> label;
    const Drawing& drawing;
    const ColourScale& scale;
    double dpi = 100;
};

// Writes the animation into `out`, every frame cut to the part that any
// frame draws; `proceed(k, frames)` is asked before each frame, and false
// fails `out` with `stop_reason`. Empty when done, else why not.
std::string write_animation_gif(core::OutputFile& out, const AnimationGif& a,
                                const std::function<bool(int, int)>& proceed = {},
                                const std::string& stop_reason = "cancelled");

} // namespace views
