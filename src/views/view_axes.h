#pragma once
// The axes every view shares, whatever its marks: the 3D views' box and the
// plane views' frame, each set up in one place so that a new picture of
// either kind looks like the others.

#include "plot/axes2d.h"
#include "plot/axes3d.h"
#include "views/views.h"

namespace views::detail {

// The power of ten the 3D views draw in (10^exponent times the coordinates):
// 0 for any ordinary range; see view3d.cpp.
int drawing_exponent(double drange);

// The styling the 3D views apply after their marks: black background and
// panes, the limits of the range (in the drawing's power of ten), a cube,
// Grid Line, Axis, the title and the camera.
void style_3d(plot::Axes3D& ax, const ViewParams& params);

// Where a plane section's cells lie: each centred on its sample, half a cell
// beyond the outer samples; `div` the spacing where a side has one sample.
plot::Extent section_extent(const Section& s, double div);

// The frame of a plane picture after its image: limits -drange .. drange on
// both axes at equal aspect, the title (plane_title), Grid Line with the
// axis letters, and Axis.
void style_plane(plot::Axes2D& ax, Plane plane, double third_axis_rev, const ViewParams& params);

} // namespace views::detail
