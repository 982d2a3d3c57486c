#pragma once
// The radial distribution picture, the standard companion of an orbital's
// cloud: r²R(r)² against r from 0 to the data range, with R(r) drawn over it
// and the radial nodes marked, in the style of the other views (black
// background, white title, grey frame and ticks).

#include <QString>
#include <memory>
#include <vector>

namespace plot {
class Figure;
}

namespace views {

struct RadialCurve {
    std::vector<double> r, R, P; // P = r² R², in Bohr radii and atomic units
    std::vector<double> nodes;   // radii where R changes sign, ascending
    double peak_r = 0;           // where P is largest
};

// R_nl and r²R_nl² at `samples` + 1 equal steps from 0 to `drange`, the
// nodes inside (n - l - 1 of them at most, to 1e-12 Bohr radii by bisection
// on R) and the radius of the largest P (to about 1e-7, where P's slope
// changes sign).
RadialCurve radial_curve(int n, int l, double drange, int samples = 1000);

// The picture: P in magenta, R in cyan scaled by a stated factor so both
// fill the same height, nodes as yellow lines with their radius, the largest
// P marked. `title` is drawn over the axes unless empty.
std::shared_ptr<plot::Figure> make_radial_figure(int n, int l, double drange, const QString& title);

} // namespace views
