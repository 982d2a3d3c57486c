// The radial distribution against values worked out by hand: r²R² is largest
// at r = n² when l = n - 1 (1, 4 and 9 Bohr radii for 1s, 2p, 3d), and R has
// its nodes at r = 2 for 2s and at (9 ± 3 sqrt 3) / 2 for 3s. Far out, where
// e^(-r/n) has underflowed (from some 745 n Bohr radii on) and r² overflows
// (from some 1.3e154 on), R and r²R² are zero: no node where R is zero, no
// value that is not a number, and the largest r²R² still where it is, even
// when the whole orbital lies within the curve's first step.
#include "plot/figure.h"
#include "views/radial_view.h"

#include <QImage>
#include <QPainter>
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
        {2, 0, 3 + std::sqrt(5.0), {}, 1e200}, // steps of 1e197 step over the node
    };
    for (const Case& c : cases) {
        const views::RadialCurve curve = views::radial_curve(c.n, c.l, c.range);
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
