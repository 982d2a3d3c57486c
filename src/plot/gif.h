#pragma once
// Animated GIF pictures, such as the turntable of psicloud-export.

#include "core/output_file.h"

#include <QImage>
#include <functional>
#include <string>
#include <vector>

namespace plot {

// Writes frames 0 .. count-1, made by `frame` (all of one size), into `out`
// as a GIF that loops for ever, each frame with a palette of its own of up
// to 256 colours and shown for delays[k] hundredths of a second. Returns an
// empty string, or why the GIF cannot be made (`out` is failed then).
std::string write_gif(core::OutputFile& out, int count, const std::function<QImage(int)>& frame,
                      const std::vector<int>& delays);

} // namespace plot
