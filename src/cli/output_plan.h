#pragma once
// Every file a run of psicloud-export writes, in the order it writes them,
// with what each is and how a message names it: the one list that the
// option checks, the checks before the run, the sampling and the writing
// all read, so that an output is added or changed in one place.
//
// Threads: pure functions of the options.

#include "cli/export_args.h"

#include <string>
#include <vector>

namespace outputs {
// outputs/names.h: what a file holds.
enum class Kind;
} // namespace outputs

namespace cli {

struct PlannedOutput {
    std::string path;   // the file as named: a frame's own name, a complex cube's part
    outputs::Kind kind; // what fills it (outputs/fill.h)
    int index = 0;      // frame k of a pattern; 1 for the imaginary part of a complex cube
    std::string given;  // the name as given: the pattern of a frame, the FILE of a cube's part
    std::string option; // the option that names it: "OUTPUT", "--cube", "--turntable", ...
    std::string words;  // how a message names it: "\"f3.png\" (frame 3 of --turntable)"
    bool needs_table = false; // made from the sample table (a cube file is computed line
                              // by line, a radial picture needs none, an animation keeps
                              // its own term grids)
    bool shows_shape = false; // shows the lobes in 3D, which the box may cut
};

// The outputs of `o` (after its options were read and checked): OUTPUT, the
// cube (two files for a complex state), --mesh, --table, --radial-csv, the
// turntable and the animation (one file a frame for a pattern). --all's
// pictures are not listed: they are named orbital by orbital as they are drawn.
std::vector<PlannedOutput> output_plan(const ExportOptions& o);

// Whether the run samples the orbital on the grid: some output is made from
// the table, or --enclose weighs it.
bool needs_table(const std::vector<PlannedOutput>& plan, const ExportOptions& o);

// A path for a message: "standard output" for "-", else in quotes, a
// control character (a new line, say) escaped so that the message stays one line.
std::string shown(const std::string& path);

} // namespace cli
