#pragma once
// A turning 3D picture: the view goes once around the vertical axis in a
// number of frames, written as one looping animated GIF or as one picture a
// frame under names made from a pattern such as "frame-%03d.png" (the
// azimuths and the names are outputs/names.h's, the GIF's delays and the
// times of an animation views/animation.h's). Here: the limits the option
// reader checks.

namespace cli {

// Frames a turn may have: at least 2, and at most 300, so that each frame
// shows for 2 hundredths of a second or more (GIF players show shorter
// delays as a tenth of a second, which would slow the turn down).
inline constexpr int min_turntable_frames = 2, max_turntable_frames = 300;

// The dots per inch of a turntable GIF when --dpi is not given: the figure at
// the size the desktop program shows it (100 pixels an inch).
inline constexpr double gif_dpi = 100;

} // namespace cli
