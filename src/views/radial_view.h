#pragma once
// The radial distribution picture, the standard companion of an orbital's
// cloud: r²R(r)² against r from 0 to the data range, with R(r) drawn over it
// and the radial nodes marked, in the style of the other views (black
// background, white title, grey frame and ticks).

#include <QString>
#include <memory>

namespace plot {
class Figure;
}

namespace views {

// The picture: P in magenta, R in cyan scaled by a stated factor so both
// fill the same height, nodes as yellow lines with their radius, the largest
// P marked. `title` is drawn over the axes unless empty.
// `charge`: the nuclear charge Z of a hydrogen-like ion (orbitals::radial_curve).
std::shared_ptr<plot::Figure> make_radial_figure(int n, int l, double drange, const QString& title,
                                                 int charge = 1);

} // namespace views
