#include "orbitals/sample_table.h"
#include "plot/figure.h"
#include "views/colour_scale.h"
#include "views/views.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using core::ViewKind;

namespace {

constexpr double dpi = 40;

QImage render(const plot::Figure& fig) {
    QImage img(fig.pixel_size(dpi), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    fig.render(p, dpi);
    return img;
}

} // namespace

// Each kind is drawn by its own builder with its own value, and the plane
// views by the plane of their name: the chosen picture is the builder's, to
// the pixel. The values are not the defaults, so that one read from the
// wrong field shows.
TEST(MakeFigure, EachKindIsDrawnByItsBuilder) {
    orbitals::SampleTable table;
    orbitals::sample(table, 13, 10.0, 8); // 3d_x2-y2: every plane differs
    views::ViewParams params;
    params.drange = 10.0;
    params.isovalue = 3.0;
    params.orbital_type = QStringLiteral("3d_x2-y2");
    const views::ColourScale scale = views::make_colour_scale();
    views::OwnValues own;
    own.dot_size = 4.0;
    own.opacity = 70.0;
    own.third_axis_rev = table.div();

    struct Case {
        ViewKind kind;
        std::shared_ptr<plot::Figure> expected;
    };
    const Case cases[] = {
        {ViewKind::dot, views::make_dot_cloud_figure(table, own.dot_size, params)},
        {ViewKind::surface, views::make_isosurface_figure(table, own.opacity, params)},
        {ViewKind::xy,
         views::make_plane_figure(table, views::Plane::xy, own.third_axis_rev, params, scale)},
        {ViewKind::yz,
         views::make_plane_figure(table, views::Plane::yz, own.third_axis_rev, params, scale)},
        {ViewKind::xz,
         views::make_plane_figure(table, views::Plane::xz, own.third_axis_rev, params, scale)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(core::view_name(c.kind)));
        const auto fig = views::make_figure(table, c.kind, own, params, scale);
        ASSERT_TRUE(fig);
        EXPECT_EQ(render(*fig), render(*c.expected));
    }
}

// The name "Save Fig" suggests and psicloud-export writes: the save name, then
// the view in parentheses, "3D" for both 3D views.
TEST(SaveName, SaveNameThenTheViewInParentheses) {
    struct Case {
        const char* orbital;
        ViewKind kind;
        const char* name;
    };
    const Case cases[] = {
        {"1s", ViewKind::dot, "1s(3D)"},
        {"2p_z", ViewKind::surface, "2p_z(3D)"},
        {"3d_x2-y2", ViewKind::xy, "3d_x2-y2(xy)"},
        {"4f_xyz", ViewKind::yz, "4f_xyz(yz)"},
        {"5g_l4_m-2", ViewKind::xz, "5g_l4_m-2(xz)"},
        {"", ViewKind::dot, "(3D)"}, // no orbital chosen yet
    };
    for (const Case& c : cases) {
        EXPECT_EQ(views::save_name(c.orbital, c.kind), c.name);
        EXPECT_EQ(views::save_name(c.orbital, core::visual_type(c.kind)), c.name);
    }
}
