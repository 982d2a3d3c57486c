/*
 * Chooses the one builder that draws a sample table in the asked view, and forms save names from
 * an orbital's name and its view's.
 */
#include "views/views.h"

namespace views {

std::shared_ptr<plot::Figure> make_figure(const orbitals::SampleTable& table, core::ViewKind kind,
                                          const OwnValues& own, const ViewParams& params,
                                          const ColourScale& scale) {
    switch (kind) {
    case core::ViewKind::dot:
        return make_dot_cloud_figure(table, own.dot_size, params);
    case core::ViewKind::surface:
        return make_isosurface_figure(table, own.opacity, params);
    case core::ViewKind::xy:
    case core::ViewKind::yz:
    case core::ViewKind::xz:
        // The planes share the call below; a kind without a case would also land there and be
        // drawn as xz.
        break;
    }
    const Plane plane = kind == core::ViewKind::xy   ? Plane::xy
                        : kind == core::ViewKind::yz ? Plane::yz
                                                     : Plane::xz;
    // The offset comes already snapped to the table's grid when figure_of calls.
    return make_plane_figure(table, plane, own.third_axis_rev, params, scale);
}

std::string save_name(std::string_view orbital_save_name, std::string_view visual_type) {
    std::string name(orbital_save_name);
    // "2p_z" with "dot" gives "2p_z(dot)".
    name += '(';
    name += visual_type;
    name += ')';
    return name;
}

std::string save_name(std::string_view orbital_save_name, core::ViewKind kind) {
    return save_name(orbital_save_name, core::visual_type(kind));
}

} // namespace views
