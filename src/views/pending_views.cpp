// Placeholder until the 3D axes land: a black figure with only the title.
#include "plot/figure.h"
#include "views/views.h"

namespace views {
std::shared_ptr<plot::Figure> make_dot_cloud_figure(const orbitals::SampleTable&, double,
                                                    const Common&) {
    return std::make_shared<plot::Figure>(QColor(Qt::black));
}
std::shared_ptr<plot::Figure> make_isosurface_figure(const orbitals::SampleTable&, double,
                                                     const Common&) {
    return std::make_shared<plot::Figure>(QColor(Qt::black));
}
} // namespace views
