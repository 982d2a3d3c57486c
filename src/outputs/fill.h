#pragma once
// One function a kind of output file (outputs/names.h), used by both
// psicloud-export and psicloud-explorer: each fills a core::OutputFile from
// the state as sampled and drawn, so that the same state and options give
// the same bytes in either program. A function that cannot fill its file
// fails it (core::OutputFile::fail) with the reason; the caller commits and
// publishes (and so never puts a failed or cancelled file in place).
//
// Threads: pure functions of their arguments; distinct files may be filled
// on distinct threads. Pictures need a QGuiApplication (fonts).

#include "core/output_file.h"
#include "orbitals/enclosed.h"
#include "orbitals/sample_table.h"
#include "orbitals/state_grids.h"
#include "views/animation.h"
#include "views/chosen.h"
#include "views/colour_scale.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plot {
class Figure;
}

namespace outputs {

// Asked before each frame of a long output (a GIF): false stops it, and the
// file fails with `cancelled`.
using Proceed = std::function<bool(int done, int total)>;
inline constexpr const char* cancelled = "cancelled";

// What every output is made from: the state as sampled, and how it is drawn.
struct Source {
    const views::Chosen& chosen;        // what is drawn: names, values, charge
    const orbitals::SampleTable& table; // the values, or a complex state's real part;
                                        // empty where nothing was sampled
    const orbitals::SampleTable* im;    // a complex state's imaginary part, else null
    double max_r;                       // the sampled cube's data range, Bohr radii
    std::int64_t resolution;            // grid steps from the centre to the edge
    views::Drawing drawing;             // the view and its values; the isovalue is the
                                        // level drawn (an enclosed share's, when asked)
    const views::ColourScale& scale;
    double zoom = 1.0; // the camera's zoom of a single picture
};

// How a picture is encoded: its dots per inch, and for a picture of a given
// size (psicloud-export's --size) the pixels the drawn part is fitted into;
// 0 keeps the figure's own size at the dpi, cropped as "Save Fig" crops it.
struct PictureSize {
    double dpi = 100;
    int width_px = 0, height_px = 0;
};

// The figure of the source's view (the radial distribution, or a view of
// the table titled chosen.shown), zoomed where it turns.
std::shared_ptr<plot::Figure> figure(const Source& s);

// A figure as the picture its file's extension names, encoded in memory
// first so that no image library ever writes to (or reports about) the file.
void picture(const plot::Figure& fig, const PictureSize& size, core::OutputFile& out);
void picture(const Source& s, const PictureSize& size, core::OutputFile& out);

// The cube file: the named orbital's or the state's values, line by line
// (no table needed); a complex state's real part (`imaginary` false) or
// imaginary part, one file each (outputs::complex_cube_names).
void cube(const Source& s, bool imaginary, core::OutputFile& out);

// The sample table as CSV; a complex state's with re and im columns.
void table(const Source& s, core::OutputFile& out);

// The radial curve of the chosen shell over the shown range, as CSV.
void radial_csv(const Source& s, core::OutputFile& out);

// The surfaces at the level drawn, in the format of the extension: a real
// state's two lobes, closed at the box or `open`; a complex state's |psi|
// surface with the phase at each vertex.
void mesh(const Source& s, bool open, core::OutputFile& out);

// The 3D view turning once around in `frames` frames (from the drawing's
// azimuth, at zoom 1), as one looping GIF at `dpi`, every frame cut to the
// part some frame draws; or frame k of that turn as a picture.
void turntable_gif(const Source& s, int frames, double dpi, core::OutputFile& out,
                   const Proceed& proceed = {});
void turntable_frame(const Source& s, int k, int frames, const PictureSize& size,
                     core::OutputFile& out);

// A moving state's animation: its terms sampled once, the frames' times
// over its period, and each frame titled with the state as asked at its
// time (as --time names it). The frames are formed one at a time.
struct Motion {
    views::Asked asked; // the state at time 0 as asked; state_typed without a time
    orbitals::StateGrids grids;
    std::vector<views::FrameTime> times;
    // The frame being formed: kept from frame to frame, so that the frames
    // of a pattern reuse one pair of tables.
    mutable orbitals::SampleTable re, im;

    // The title of frame k.
    std::string label(int k) const;
};

// Samples the terms of asked.state (its charge asked.charge) and sets the
// times of `frames` frames over its period from time `start`. `on_slice`
// as orbitals::sample tells it.
orbitals::SampleResult sample_motion(Motion& m, double start, int frames, double max_r,
                                     std::int64_t resolution,
                                     const orbitals::SliceCallback& on_slice = {});

// The animation as one looping GIF at `dpi` (the source gives the view and
// its values; its table is not read), or frame k as a picture.
void animation_gif(const Source& s, const Motion& m, double dpi, core::OutputFile& out,
                   const Proceed& proceed = {});
void animation_frame(const Source& s, const Motion& m, int k, const PictureSize& size,
                     core::OutputFile& out);

// The level whose surfaces enclose `percent` of the probability of a real
// chosen state, weighed on its sampled table (orbitals::enclosing_level);
// nothing when every value is zero.
std::optional<orbitals::EnclosedLevel>
enclosed_level(const views::Chosen& c, const orbitals::SampleTable& table, double percent);

// The title of surfaces that enclose a share: "2p_z, 90 %".
std::string enclosed_title(const std::string& label, double percent);

} // namespace outputs
