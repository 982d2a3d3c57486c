// The radial distribution against values worked out by hand: r²R² is largest
// at r = n² when l = n - 1 (1, 4 and 9 Bohr radii for 1s, 2p, 3d), and R has
// its nodes at r = 2 for 2s and at (9 ± 3 sqrt 3) / 2 for 3s. Far out, where
// e^(-r/n) has underflowed (from some 745 n Bohr radii on) and r² overflows
// (from some 1.3e154 on), R and r²R² are zero: no node where R is zero, no
// value that is not a number, and the largest r²R² still where it is, even
// when the whole orbital lies within the curve's first step.
#include "orbitals/radial_curve.h"
#include "plot/axes2d.h"
#include "plot/figure.h"
#include "views/radial_view.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

TEST(RadialView, MaximaAndNodesWhereTheyAreByHand) {
    struct Case {
        int n, l;
        double peak;
        std::vector<double> nodes;
        double range = 30.0;
    };
    const double s3 = 3 * std::sqrt(3.0);
    const Case cases[] = {
        {1, 0, 1.0, {}},
        {2, 1, 4.0, {}},
        {3, 2, 9.0, {}},
        {2, 0, 3 + std::sqrt(5.0), {2.0}}, // the outer maximum of 2s: r² - 6r + 4 = 0
        {3, 0, 0, {(9 - s3) / 2, (9 + s3) / 2}},
        {1, 0, 1.0, {}, 1e4},
        {3, 2, 9.0, {}, 1e200},
        // Steps of 1e197 step over the node, which is found on R itself.
        {2, 0, 3 + std::sqrt(5.0), {2.0}, 1e200},
    };
    for (const Case& c : cases) {
        const orbitals::RadialCurve curve = orbitals::radial_curve(c.n, c.l, c.range);
        const std::string what =
            std::to_string(c.n) + "," + std::to_string(c.l) + " to " + std::to_string(c.range);
        if (c.peak > 0) {
            EXPECT_NEAR(curve.peak_r, c.peak, 1e-6) << what;
        }
        ASSERT_EQ(curve.nodes.size(), c.nodes.size()) << what;
        for (std::size_t k = 0; k < c.nodes.size(); ++k)
            EXPECT_NEAR(curve.nodes[k], c.nodes[k], 1e-9);
        EXPECT_EQ(curve.r.front(), 0.0);
        EXPECT_EQ(curve.r.back(), c.range);
        for (std::size_t k = 0; k < curve.r.size(); ++k) {
            ASSERT_TRUE(std::isfinite(curve.R[k]) && std::isfinite(curve.P[k]) && curve.P[k] >= 0)
                << what << " at r = " << curve.r[k] << ": " << curve.R[k] << ", " << curve.P[k];
        }
    }
}

// The picture: black, the magenta curve and the title drawn.
TEST(RadialView, PictureShowsTheCurveAndTitle) {
    const auto fig =
        views::make_radial_figure(3, 0, 20.0, QStringLiteral("3s radial distribution"));
    QImage image(fig->pixel_size(100), QImage::Format_RGB32);
    image.fill(Qt::black);
    {
        QPainter p(&image);
        fig->render(p, 100);
    }
    int magenta = 0, white = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            if (qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) > 200) ++magenta;
            if (qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200) ++white;
        }
    EXPECT_GT(magenta, 300);
    EXPECT_GT(white, 50);
    if (qEnvironmentVariableIsSet("PSICLOUD_SAVE_PICTURES")) image.save("/tmp/radial-3s.png");
}

// Every text of the picture can be read: none overlaps another, and none
// runs off the picture, at any dpi (the fonts' pixel sizes round differently
// at each). Every node keeps its label, and the largest value its own. The
// rows: nodes crowded together (7s over a range of 100 has six within a
// quarter of the width, over 1000 all in the first tenth); the largest value
// near the right edge (4s), at the edge over the outer node (7s at 50, 5f at
// 30), or beside a node's label (5s); tick labels that would be long
// ("−0.0025" for 6p at 20 and 7d at 30, "0.0000004" for 7i at 10); few
// or no nodes; and the notes of what lies beyond the range, said there and
// only there (the largest value beyond for 5s at 30, it and nodes beyond for
// 7s at 30 and at 10, both long over a short range for 7p at 0.5).
TEST(RadialView, TextsNeitherOverlapNorLeaveThePicture) {
    struct Case {
        int n, l;
        double range;
    };
    const Case cases[] = {
        {4, 0, 30},  {7, 0, 100}, {3, 0, 30}, {3, 0, 25},  {2, 1, 30},   {5, 2, 30},  {1, 0, 30},
        {2, 0, 30},  {6, 0, 60},  {7, 0, 30}, {7, 0, 300}, {7, 0, 1000}, {7, 1, 100}, {6, 1, 80},
        {7, 2, 150}, {5, 0, 100}, {4, 0, 10}, {2, 0, 2.5}, {2, 0, 3},    {5, 4, 30},  {7, 6, 200},
        {6, 2, 45},  {7, 3, 90},  {3, 1, 3},  {7, 0, 60},  {7, 0, 50},   {5, 3, 30},  {5, 0, 30},
        {4, 1, 8},   {6, 1, 20},  {7, 2, 30}, {7, 6, 10},  {7, 0, 10},   {3, 2, 5},   {5, 0, 2},
        {2, 0, 1.5}, {7, 1, 0.5},
    };
    for (const Case& c : cases)
        for (const double dpi : {30.0, 50.0, 72.0, 100.0, 150.0, 400.0}) {
            const std::string what = std::to_string(c.n) + "," + std::to_string(c.l) + " range " +
                                     std::to_string(c.range) + " at " + std::to_string(dpi) +
                                     " dpi";
            const auto fig =
                views::make_radial_figure(c.n, c.l, c.range, QStringLiteral("radial distribution"));
            const QSize size = fig->pixel_size(dpi);
            const auto* ax = dynamic_cast<const plot::Axes2D*>(fig->axes());
            ASSERT_NE(ax, nullptr);
            const std::vector<plot::TextBox> texts =
                ax->text_boxes(fig->placed_axes_rect(dpi), dpi);
            const QRectF picture(QPointF(0, 0), QSizeF(size));
            for (std::size_t i = 0; i < texts.size(); ++i) {
                EXPECT_TRUE(picture.contains(texts[i].box))
                    << what << ": \"" << texts[i].text.toStdString() << "\" leaves the picture";
                for (std::size_t j = i + 1; j < texts.size(); ++j)
                    EXPECT_FALSE(texts[i].box.intersects(texts[j].box))
                        << what << ": \"" << texts[i].text.toStdString() << "\" overlaps \""
                        << texts[j].text.toStdString() << "\"";
            }
            const auto shown = [&](const QString& s) {
                return std::any_of(texts.begin(), texts.end(),
                                   [&](const plot::TextBox& t) { return t.text.contains(s); });
            };
            const orbitals::RadialCurve curve = orbitals::radial_curve(c.n, c.l, c.range);
            for (const double node : curve.nodes)
                EXPECT_TRUE(shown(QStringLiteral("node %1").arg(node, 0, 'f', 3)))
                    << what << ": node " << node << " has no label";
            EXPECT_TRUE(shown(QStringLiteral("largest at r = %1").arg(curve.peak_r, 0, 'f', 3)))
                << what;
            // What lies beyond the range is said, and only then.
            const int beyond = c.n - c.l - 1 - static_cast<int>(curve.nodes.size());
            EXPECT_EQ(shown(QStringLiteral("%1 more node%2 beyond %3")
                                .arg(beyond)
                                .arg(beyond == 1 ? "" : "s")
                                .arg(c.range)),
                      beyond > 0)
                << what << ": " << beyond << " nodes beyond";
            EXPECT_EQ(shown(QStringLiteral("largest at r = %1, beyond %2")
                                .arg(curve.peak_r, 0, 'f', 3)
                                .arg(c.range)),
                      curve.peak_r > c.range)
                << what;
        }
}
