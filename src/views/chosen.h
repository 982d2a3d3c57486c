#pragma once
// What is drawn, and with which builder: the orbital or state a picture is
// of (one of the 30 named orbitals, any (n, l, m), a superposition or a
// hybrid, of any nuclear charge), and the one choice among the views'
// builders for it. psicloud-export and psicloud-explorer both choose here,
// so that the same state and options give the same picture in either.
//
// Threads: pure functions of their arguments (the figures as views.h says).

#include "core/view_fields.h"
#include "orbitals/general_orbital.h"
#include "orbitals/sample_table.h"
#include "orbitals/state.h"
#include "views/colour_scale.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plot {
class Figure;
}

namespace views {

// The orbital or state asked for, as psicloud-export's --orbital, --nlm,
// --state (or --hybrid) and --charge give it. A state, when there is one,
// wins over the orbital and the (n, l, m); `state_typed` is its text as
// typed (the label of a superposition).
struct Asked {
    int orbital = core::start::orbital;
    std::optional<orbitals::Nlm> nlm;
    std::optional<orbitals::State> state;
    std::string state_typed;
    int charge = 1;
    // The state is seen moving (psicloud-export's --time or --animate): its
    // pictures are in phase colour at every time, even where it is real.
    bool moving = false;
};

// The orbital a picture is of: one of the 30 named ones, any (n, l, m), or
// a real or complex state. An (n, l, m) of a named orbital is that
// orbital, with its own formula and label, so that its pictures are the
// named one's; so is a state of that one orbital alone.
struct Chosen {
    std::optional<int> named;
    orbitals::Nlm q;       // the shell of the radial view
    std::string label;     // in titles
    std::string shown;     // over the 3D and plane pictures: the label, and the share of --enclose
    std::string save_name; // in file names and headers
    orbitals::PointValue psi;    // normalised, atomic units
    orbitals::Symmetry symmetry; // psi's, which the sampler uses
    // A complex state's values, where its psi is not real (psi then unset).
    orbitals::ComplexPointValue complex_psi;
    int charge = 1; // the nucleus's charge Z: every length shrinks by Z
    // The (n, l) of every part of a state (a hybrid's counts as its shell's
    // s, the part that reaches farthest); the one orbital's q otherwise.
    std::vector<orbitals::Nlm> parts;

    // The coarsest grid step that weighs the orbital (its smallest shell's,
    // whose cusp is sharpest), and the radius of the sphere that holds
    // `share` of its probability (the largest of its parts'): the hydrogen
    // ones over Z.
    double coarsest_step() const;
    double radius_holding(double share) const;
};

Chosen chosen_of(const Asked& a);

// A state's text as a file name: letters, digits and . _ + - kept, every
// other run of characters one _, none at the ends ("0.6 1s + 0.8 2p_z" is
// 0.6_1s_+_0.8_2p_z).
std::string file_name_of(const std::string& text);

// The title in a mesh file's header: "hydrogen orbital 2p_z, isosurfaces at
// +2 and -2 percent of the largest value".
std::string mesh_title(const std::string& save_name, double isovalue);

// How a picture is drawn: the view and every value of the views, as
// psicloud-export's options give them.
struct Drawing {
    core::ViewKind view = core::ViewKind::dot;
    bool radial = false;  // the radial distribution in place of `view`
    bool density = false; // plane views in |psi|² through a sequential map
    double drange = core::start::max_r;
    double isovalue = core::start::isovalue;
    double dot_size = core::start::dot_size;
    double opacity = core::start::opacity;
    double third_axis = core::start::third_axis; // snapped to the table's grid when drawn
    bool grid = core::start::grid_flag == 1;
    bool axis = core::start::axis_flag == 1;
    bool title = true;
    double elevation = core::start::elevation;
    double azimuth = core::start::azimuth;
};

// The figure of one view of `table` (and, for a complex state, of its
// imaginary part `im`), titled `label`: phase colour for a complex state,
// the density where asked, the plain views otherwise.
std::shared_ptr<plot::Figure> figure_of(const orbitals::SampleTable& table,
                                        const std::string& label, const Drawing& d,
                                        const ColourScale& scale,
                                        const orbitals::SampleTable* im = nullptr);

// The picture of `c` as `d` asks: the radial distribution, or a view of the
// sample table (titled c.shown).
std::shared_ptr<plot::Figure> chosen_figure(const orbitals::SampleTable& table,
                                            const orbitals::SampleTable* im, const Chosen& c,
                                            const Drawing& d, const ColourScale& scale);

} // namespace views
