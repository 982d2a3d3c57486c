#pragma once
// What the explorer shows, apart from any widget: the state and view asked
// for (a Request), the state sampled on its grid (a Sampled, kept while only
// the view changes), the figure built from it and the numbers read off it.
// Each step chooses, samples and draws exactly as psicloud-export does
// (views/chosen.h), so a picture saved here has the bytes psicloud-export
// writes for the same state and options.
//
// Threads: every function here is pure or reads only its arguments; the
// explorer runs them on a worker thread. A Sampled, once made, is only read.

#include "orbitals/enclosed.h"
#include "orbitals/sample_table.h"
#include "orbitals/state.h"
#include "orbitals/state_grids.h"
#include "views/chosen.h"
#include "views/colour_scale.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plot {
class Figure;
}

namespace explorer {

// Everything a picture depends on.
struct Request {
    std::string state_text;       // as typed, the grammar of orbitals::parse_state
    orbitals::State state;        // its parse, normalised
    int charge = 1;               // Z
    double max_r = 30;            // data range, Bohr radii
    std::int64_t resolution = 50; // grid steps from the centre to the edge
    double enclose = 0;           // percent of the probability the surfaces hold; 0: the isovalue
    // The state is seen moving (the time slider was moved, or it plays): it
    // is drawn in phase colour at every time, as psicloud-export's --time
    // and --animate draw it, from term grids sampled once.
    bool moving = false;
    double time = 0;        // atomic units of time, when moving
    views::Drawing drawing; // view, colouring and the views' values
    double zoom = 1.0;      // the camera's zoom (1 as psicloud-export draws)
};

// The request as psicloud-export's options ask it: --state, --charge (and
// --time, named " at t=T" as that names it, when moving).
views::Asked asked_of(const Request& r);

// The state the request shows at its time (the charge applied): the state
// itself at t = 0, evolved otherwise.
orbitals::State state_at_time(const Request& r);

// Whether two requests sample the same grid of the same values (so the
// second may be drawn from the first's tables, or for a moving state from
// its term grids at another time).
bool same_samples(const Request& a, const Request& b);

// The state sampled: its real values, or its real and imaginary parts.
struct Sampled {
    Request request; // what was sampled (its view values are those of the first drawing)
    views::Chosen chosen;
    orbitals::SampleTable table; // the values, or the real part
    orbitals::SampleTable im;    // the imaginary part of a complex state; empty otherwise
    // A complex state's terms on the grid, sampled once: the tables above
    // are their sum at request.time.
    orbitals::StateGrids grids;
    // The level of Request::enclose when asked and found (then the isovalue
    // drawn), and the grid's share of the probability once weighed.
    std::optional<double> enclosed_level;
    std::optional<double> grid_share;
    std::string problem; // why the enclosed level could not be found
    bool complex() const { return !im.empty(); }
};

// Samples the request's state as psicloud-export samples it, x-slice by
// x-slice; `on_slice` as orbitals::sample tells it (false cancels: nothing
// is returned then). Weighs the enclosed level when asked. Throws
// std::bad_alloc when out of memory.
std::shared_ptr<Sampled> sample_request(const Request& r, const orbitals::SliceCallback& on_slice);

// Moves a complex state's tables to the time of `r` (their sum of the term
// grids, without sampling again) and names it so.
void set_time(Sampled& s, const Request& r);

// The figure of `r`'s view of `s`, as psicloud-export draws it for the same
// options, then zoomed by r.zoom.
std::shared_ptr<plot::Figure> build_figure(const Sampled& s, const Request& r,
                                           const views::ColourScale& scale);

// The picture of `fig` at `size` physical pixels, `ratio` of them a screen
// pixel, as plot::FigureCanvas renders it.
QImage render_picture(const plot::Figure& fig, QSize size, double ratio);

// The numbers of the state shown: one line each, for the panel.
struct Readouts {
    QString energy;     // "-0.125 Hartree (-3.401 eV)", or a mean energy
    QString mean_r;     // "<r> = 5 a0"
    QString nodes;      // "1 radial, 1 angular", or "-" for a superposition
    QString beats;      // "0.4 fs (1-2)", or "none"
    QString grid_share; // "99.2 % of the probability in the box"
};
Readouts readouts_of(const Request& r, const Sampled* s);

// The grid's share of the probability (0 .. 1), |psi|² summed point by
// point; the share of the enclosed level when that was weighed.
std::optional<double> weigh_grid(const Sampled& s);

// A number in its shortest text that reads back to it: 12.5, 0.1, 1e-05.
std::string shortest(double v);

} // namespace explorer
