#pragma once
// Carrying out psicloud-export's options: checks that need the machine, the
// sampling, the pictures and the data files.
//
// Threads: run_export makes threads of its own (--all draws several orbitals
// at once); what they call of this file, make_figure and suggested_file_name,
// is safe to call from several threads at once.

#include "cli/export_args.h"

#include <functional>
#include <memory>
#include <string>

namespace orbitals {
class SampleTable;
}
namespace plot {
class Figure;
}
namespace views {
struct ColourScale;
}

namespace cli {

struct RunResult {
    int status = 0;    // 0 done, 2 refused (bad input or output), 1 failed while drawing
    std::string error; // one line; empty when done, or when a pipe's reader went away
};

// What can be known before any sampling: every output's folder (each
// turntable frame's) exists and is a folder, no output names a folder, the
// rename that puts each in place will be allowed, no two outputs (frames
// included) name one file, and the machine has the memory for the
// resolution. Needs no QGuiApplication, so it runs before one is made.
RunResult check_before_run(const ExportOptions& o);

// The figure of one view of `orbital`, as the desktop window draws it, with
// the camera and title of `o`; the plane views colour through `scale`.
// Needs a QGuiApplication (fonts). Safe to call from several threads at once
// for tables of their own.
std::shared_ptr<plot::Figure> make_figure(const orbitals::SampleTable& table, int orbital,
                                          const ExportOptions& o, const views::ColourScale& scale);

// The name the desktop "Save Fig" suggests, plus ".png": 3d_x2-y2(xy).png.
std::string suggested_file_name(int orbital, ViewKind view);
// The same for an orbital of --nlm: 5g_l4_m-2(3D).png.
std::string suggested_file_name(const orbitals::Nlm& q, ViewKind view);

// Samples and writes every output of `o`. `progress` gets one line per
// picture of --all, always on the calling thread. Expects check_before_run
// to have passed.
RunResult run_export(const ExportOptions& o,
                     const std::function<void(const std::string&)>& progress);

} // namespace cli
