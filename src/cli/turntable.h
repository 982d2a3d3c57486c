#pragma once
// A turning 3D picture: the view goes once around the vertical axis in a
// number of frames, written as one looping animated GIF (plot/gif.h) or as
// one picture a frame under names made from a pattern such as
// "frame-%03d.png" (the GIF's delays, and the times of an animation, are
// views/animation.h's). What is here needs neither Qt nor giflib, so that
// the option reader, which reads the frame limits, stays free of them.

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Frames a turn may have: at least 2, and at most 300, so that each frame
// shows for 2 hundredths of a second or more (GIF players show shorter
// delays as a tenth of a second, which would slow the turn down).
inline constexpr int min_turntable_frames = 2, max_turntable_frames = 300;

// The dots per inch of a turntable GIF when --dpi is not given: the figure at
// the size the desktop program shows it (100 pixels an inch).
inline constexpr double gif_dpi = 100;

// The azimuth of frame k of `frames`, starting at `start` degrees and going
// once around: start + 360 k / frames.
double turntable_azimuth(double start, int k, int frames);

// Empty when `pattern` holds exactly one frame number ("%d", "%03d", "%4d")
// and otherwise only plain text and "%%"; else why not, in one line. The
// pattern is read here, never handed to printf.
std::string frame_pattern_problem(std::string_view pattern);

// The name of frame k (counted from 0) under a pattern without problems.
std::string frame_name(std::string_view pattern, int k);

} // namespace cli
