#pragma once
// The pictures of a complex-valued state, psi = re + i im, from its two
// sample tables (the real and the imaginary parts on the same grid, both in
// percent of the largest |psi|, so that |psi| itself runs up to 100), and the
// density picture of any state. Units, threads and the ViewParams as in
// views.h; a figure comes out of its builder finished.
//
// Colour conventions:
// - Phase arg(psi) in radians, -pi..pi, as std::atan2(im, re) gives it, is a
//   hue on a cosine wheel (phase_colour): 0 red, pi/2 yellow-green, pi (and
//   -pi) cyan, -pi/2 violet; the wheel turns with the phase, so a state
//   e^{i m phi} shows |m| turns of the wheel around the z axis, in the
//   direction of the colours red, yellow-green, cyan, violet when m > 0.
// - A surface of the phase: the surface |psi| = isovalue (iso::
//   make_phase_surface), each vertex in the hue of the phase of psi there,
//   blended across the triangles between their corners and lit as the
//   magenta and cyan surfaces are.
// - A plane picture of the phase: that hue darkened by brightness
//   sqrt(|psi| / 100); black where |psi| is below the isovalue.
// - A density picture: |psi|^2 in percent of its largest value through
//   density_colour, a sequential map whose lightness rises from dark
//   violet through blue and green to yellow.
// Each phase or density picture carries its colour key right of its top
// corner (plot/colour_key.h).

#include "core/big_vector.h"
#include "orbitals/sample_table.h"
#include "plot/colour_key.h"
#include "plot/figure.h"
#include "views/views.h"

#include <QRgb>
#include <cstdint>
#include <memory>
#include <vector>

namespace views {

// The colour of phase `phase` (radians), core::phase_rgb as a QRgb: the
// wheel that the mesh files' vertex colours share.
QRgb phase_colour(double phase);

// The dot cloud draws the phase in this many hues: bin k holds the phases
// from -pi + 2 pi k / bins up to the next bin's, +pi in the last bin; its
// colour is that of its centre. 64 bins differ by under 6 degrees, which no
// eye tells apart in a dot, and keep the sets few.
inline constexpr int phase_bins = 64;
int phase_bin(double phase, int bins = phase_bins);
double phase_bin_centre(int bin, int bins = phase_bins);

// The dots of a complex state: for each bin of phase_bins, the samples with
// |psi| = hypot(re, im) >= isovalue whose phase falls in the bin, as flat
// x, y, z lists in table order (coordinates times 10^exponent, as
// select_dot_sets gives them). Tables of different grids throw
// std::invalid_argument.
std::vector<std::vector<float>> select_phase_dots(const orbitals::SampleTable& re,
                                                  const orbitals::SampleTable& im, double isovalue,
                                                  int exponent = 0);

// The same dots in one buffer, bin after bin, kept from one frame of an
// animation to the next: select() reuses the buffers of the frame before
// (unless a figure still shares its points, which then stay as they are),
// so that a frame asks the system for no memory. One object per thread.
class PhaseDots {
  public:
    // The dots of select_phase_dots(re, im, isovalue, exponent); throws as
    // it does.
    void select(const orbitals::SampleTable& re, const orbitals::SampleTable& im, double isovalue,
                int exponent = 0);
    // Bin k's dots: count(k) points, x, y, z each, from 3 * first(k) on in
    // points(), which whoever draws them may share.
    std::size_t count(int k) const { return first_[k + 1] - first_[k]; }
    std::size_t first(int k) const { return first_[k]; }
    std::shared_ptr<const float[]> points() const;

  private:
    std::shared_ptr<core::big_vector<float>> points_; // shared with the figures drawn from it
    std::vector<std::size_t> first_ = std::vector<std::size_t>(phase_bins + 1, 0);
    // Working space: the coordinates of an axis, and the dots in table
    // order before they are put bin after bin (phase_view.cpp).
    std::vector<float> coordinate_;
    std::vector<std::uint32_t> picked_;
    std::vector<std::uint8_t> picked_bin_;
    std::vector<std::size_t> slice_count_;
};

// The dot cloud of a complex state: the dots of select_phase_dots, each bin
// a set of its hue (bins in order), of marker area dot_size / 10 points
// squared, in the 3D views' box, with the phase key. With `dots`, they are
// selected into it (PhaseDots tells why); the figure shares their points.
std::shared_ptr<plot::Figure> make_phase_dot_figure(const orbitals::SampleTable& re,
                                                    const orbitals::SampleTable& im,
                                                    double dot_size, const ViewParams& params);
std::shared_ptr<plot::Figure> make_phase_dot_figure(const orbitals::SampleTable& re,
                                                    const orbitals::SampleTable& im,
                                                    double dot_size, const ViewParams& params,
                                                    PhaseDots& dots);

// The surface view of a complex state: the open surface |psi| = isovalue
// of iso::make_phase_surface, each vertex in phase_colour of its phase, at
// `opacity` percent, in the 3D views' box, with the phase key. Nothing but
// the box and key where the level lies outside the sampled |psi|.
std::shared_ptr<plot::Figure> make_phase_surface_figure(const orbitals::SampleTable& re,
                                                        const orbitals::SampleTable& im,
                                                        double opacity, const ViewParams& params);

// The colours of a complex state's plane (the cells of plane_section, row 0 at
// the bottom): phase_colour of the phase times sqrt(|psi| / 100) (clamped to
// 1), black where |psi| < isovalue.
std::vector<QRgb> phase_plane_colours(const orbitals::SampleTable& re,
                                      const orbitals::SampleTable& im, Plane plane,
                                      double third_axis_rev, double isovalue);

// The plane picture of a complex state, framed as make_plane_figure frames
// its own, with the phase key.
std::shared_ptr<plot::Figure> make_phase_plane_figure(const orbitals::SampleTable& re,
                                                      const orbitals::SampleTable& im, Plane plane,
                                                      double third_axis_rev,
                                                      const ViewParams& params);

// The density map at `fraction` of the largest density (clamped to 0..1;
// not-a-number counts as 0): linear in sRGB between 17 evenly spaced control
// points, from #440154 at 0 to #fde725 at 1, taken from the public-domain
// viridis map, whose lightness rises steadily from one end to the other.
QRgb density_colour(double fraction);

// The density picture of a plane of any state: |psi|^2 = re^2 + im^2 (a real
// state passes no `im`) in percent of the largest possible, 100^2, through
// density_colour; where |psi| < isovalue, density 0. Framed as
// make_plane_figure frames its own, with the density key.
std::shared_ptr<plot::Figure> make_density_plane_figure(const orbitals::SampleTable& re,
                                                        const orbitals::SampleTable* im,
                                                        Plane plane, double third_axis_rev,
                                                        const ViewParams& params);

// The keys: the phase from -pi (bottom) to pi (top), labelled at every
// quarter turn; the density from 0 to 100 percent.
plot::ColourKey phase_key();
plot::ColourKey density_key();

} // namespace views
