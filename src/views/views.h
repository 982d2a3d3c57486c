#pragma once
// The pictures of the five views, built from the sample table alone. The same
// builders serve the window and the export program.
//
// Units: coordinates and lengths in Bohr radii, as the table's; values, the
// isovalue and the colour scale's edges in percent of the largest value, as
// the sampler scales them.
//
// Threads: every function here only reads the table and its arguments and
// holds no state between calls, so several threads may call them at once,
// on one table or on several, as long as none of them changes a table that
// another reads (SampleTable::values() without const does). A figure, once
// built, belongs to its caller. select_dot_sets starts a second thread of its
// own on large tables (core::Threads::one keeps it on the caller's).

#include "core/big_vector.h"
#include "core/parallel.h"
#include "core/view_fields.h"
#include "orbitals/sample_table.h"
#include "plot/axes3d.h"
#include "plot/style.h"
#include "views/colour_scale.h"

#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace views {

enum class Plane { xy, yz, xz };

// Everything a view's picture depends on besides the sample table and the
// view's own value (dot size, opacity, or plane and offset), so that a figure
// comes out of its builder finished: the desktop and psicloud-export only
// fill in different values.
struct ViewParams {
    double drange = core::start::max_r;      // half-width of the box shown, Bohr radii
    double isovalue = core::start::isovalue; // smallest value shown, percent of the largest
    int grid_flag = core::start::grid_flag;  // 1: grid lines, ticks and axis letters
    int axis_flag = core::start::axis_flag;  // 1: yellow axis lines through the origin
    QString orbital_type;                    // the orbital's label, the start of the title
    bool title = true;                       // false: no title over the picture
    // Where the viewer of a 3D view stands; the plane views have none.
    plot::Camera camera{core::start::elevation, core::start::azimuth};
};

// Title style of every view: "Arial" 14 bold white, just above the axes.
inline plot::TextStyle title_style() {
    plot::TextStyle t;
    t.family = QStringLiteral("Arial");
    t.size_pt = 14;
    t.bold = true;
    t.color = Qt::white;
    return t;
}
inline constexpr double title_y = 1.07;

// The plane picture: the samples of the plane at `third_axis_rev` (a grid
// coordinate in Bohr radii, matched exactly: orbitals::snap_to_grid), values
// below the isovalue in size hidden, coloured through the scale; limits
// -drange .. drange on both axes. A plane off the grid shows no samples.
std::shared_ptr<plot::Figure> make_plane_figure(const orbitals::SampleTable& table, Plane plane,
                                                double third_axis_rev, const ViewParams& params,
                                                const ColourScale& scale);

// The title of a plane picture: label, " : (z=", the offset with two decimals, ")".
QString plane_title(const QString& orbital_type, Plane plane, double third_axis_rev);

// The section of a plane: the image of ny rows by nx columns (row 0 at the
// bottom) and its distinct coordinates, with small values already hidden.
// For the xy-plane x runs along the rows and y up the columns; for yz, y and
// z; for xz, x and z.
struct Section {
    std::vector<double> xs, ys; // nx and ny ascending coordinates, Bohr radii
    std::vector<double> image;  // ny * nx values, row-major, 0 where |value| < isovalue
};
Section plane_section(const orbitals::SampleTable& table, Plane plane, double third_axis_rev,
                      double isovalue);

// The dot sets are selected on two threads from this many samples on, that
// is from resolution 29 (59^3 samples). A sample takes some 2 ns to count and
// copy, so such a table some 0.4 ms on one thread, and starting and joining
// a thread (some 10 us) costs a few percent of the half it saves; on smaller
// tables the whole selection is too short to be worth a thread.
inline constexpr std::size_t dot_values_for_two_threads = 200000;

// The dot sets of the cloud, as flat x, y, z lists in table order: three
// floats a dot, its coordinates in Bohr radii times 10^exponent.
struct DotSets {
    core::big_vector<float> plus;  // value >= isovalue
    core::big_vector<float> minus; // value <= -isovalue
};
DotSets select_dot_sets(const orbitals::SampleTable& table, double isovalue,
                        core::Threads threads = core::Threads::automatic, int exponent = 0);

// The dot cloud: a magenta dot at every sample >= isovalue, a cyan one at every
// sample <= -isovalue, of marker area dot_size / 10 points squared.
std::shared_ptr<plot::Figure> make_dot_cloud_figure(const orbitals::SampleTable& table,
                                                    double dot_size, const ViewParams& params);

// The two translucent isosurfaces at +isovalue (magenta) and -isovalue (cyan),
// each only where that level lies within the sampled values; opacity in percent.
std::shared_ptr<plot::Figure> make_isosurface_figure(const orbitals::SampleTable& table,
                                                     double opacity, const ViewParams& params);

// The value of each view's own field. A figure reads only the one of its
// kind, so the others may hold anything.
struct OwnValues {
    double dot_size = core::start::dot_size; // the dot view's marker area / 10, points squared
    double opacity = core::start::opacity;   // the surface view's, percent
    // The plane views' offset along the third axis: a grid coordinate in
    // Bohr radii, already snapped (orbitals::snap_to_grid).
    double third_axis_rev = 0.0;
};

// The picture of view `kind`: the dot cloud, the isosurfaces, or the plane
// of the kind, coloured through `scale` (which the 3D views do not read).
// Both programs choose their builder here, so a view looks the same in each.
std::shared_ptr<plot::Figure> make_figure(const orbitals::SampleTable& table, core::ViewKind kind,
                                          const OwnValues& own, const ViewParams& params,
                                          const ColourScale& scale);

// The file name "Save Fig" suggests for a picture, without extension: the
// orbital's save name with the view in parentheses, "3d_x2-y2(xy)", where the
// view is core::visual_type of its kind ("3D" for both 3D views).
// psicloud-export names its pictures the same, with ".png" added.
std::string save_name(std::string_view orbital_save_name, std::string_view visual_type);
std::string save_name(std::string_view orbital_save_name, core::ViewKind kind);

} // namespace views
