#include "plot/axes2d.h"
#include "plot/axes3d.h"
#include "plot/figure.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using plot::Figure;

TEST(Figure, SizesAndLayout) {
    Figure fig;
    EXPECT_EQ(fig.size_inches(), QSizeF(5.07, 5.07));
    EXPECT_EQ(fig.pixel_size(400), QSize(2028, 2028));
    fig.set_size_inches({6.4, 4.8});
    EXPECT_EQ(fig.pixel_size(100), QSize(640, 480));
    // The axes box spans 12.5 %..90 % across and 11 %..88 % up from the bottom.
    const QRectF r = fig.axes_rect(QSizeF(640, 480));
    EXPECT_DOUBLE_EQ(r.left(), 80.0);
    EXPECT_DOUBLE_EQ(r.right(), 576.0);
    EXPECT_DOUBLE_EQ(r.top(), 480 * 0.12);
    EXPECT_DOUBLE_EQ(r.bottom(), 480 * 0.89);
}

TEST(Figure, RenderFillsTheBackgroundAndReportsWhatItDrew) {
    Figure fig(QColor(10, 20, 30));
    fig.set_size_inches({3.0, 2.0});
    QImage img(fig.pixel_size(100), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        EXPECT_TRUE(fig.render(p, 100).isEmpty()) << "nothing but background";
    }
    EXPECT_EQ(img.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(img.pixel(299, 199), qRgb(10, 20, 30));

    auto& ax = fig.add_axes<plot::Axes2D>();
    ax.set_xlim(0, 10);
    ax.set_ylim(0, 10);
    ax.set_title(QStringLiteral("Title"), {}, 1.07);
    QImage again(fig.pixel_size(100), QImage::Format_RGB32);
    QPainter p(&again);
    const QRectF drawn = fig.render(p, 100);
    const QRectF box = fig.axes_rect(QSizeF(fig.pixel_size(100)));
    EXPECT_TRUE(drawn.contains(box));
    EXPECT_LT(drawn.top(), box.top() - 0.07 * box.height()) << "title counted";
    EXPECT_LT(drawn.left(), box.left() - 10) << "tick labels counted";
    // tight_bounds gets the same box without a picture.
    const QRectF tight = fig.tight_bounds(100);
    EXPECT_NEAR(tight.left(), drawn.left(), 1e-9);
    EXPECT_NEAR(tight.top(), drawn.top(), 1e-9);
    EXPECT_NEAR(tight.right(), drawn.right(), 1e-9);
    EXPECT_NEAR(tight.bottom(), drawn.bottom(), 1e-9);
    // Scaled with the dpi: points, not pixels.
    const QRectF big = fig.tight_bounds(400);
    EXPECT_NEAR(big.width(), 4 * tight.width(), 8);
}

// A 3D figure measures without drawing its marks; the bounds are still those
// of the drawn picture, here with dots reaching the corners of the box.
TEST(Figure, TightBoundsOfA3DFigureMatchTheDrawing) {
    Figure fig;
    auto& ax = fig.add_axes<plot::Axes3D>();
    std::vector<float> corners;
    for (int c = 0; c < 8; ++c)
        corners.insert(corners.end(), {c & 1 ? 1.0f : 0.0f, c & 2 ? 1.0f : 0.0f, c & 4 ? 1.0f : 0.0f});
    ax.scatter(std::move(corners), 400.0, Qt::red);
    ax.set_title(QStringLiteral("Title"), {}, 1.07);
    for (double dpi : {100.0, 250.0}) {
        QImage img(fig.pixel_size(dpi), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        const QRectF drawn = fig.render(p, dpi);
        const QRectF tight = fig.tight_bounds(dpi);
        EXPECT_FALSE(drawn.isEmpty());
        EXPECT_NEAR(tight.left(), drawn.left(), 1e-9) << dpi;
        EXPECT_NEAR(tight.top(), drawn.top(), 1e-9) << dpi;
        EXPECT_NEAR(tight.right(), drawn.right(), 1e-9) << dpi;
        EXPECT_NEAR(tight.bottom(), drawn.bottom(), 1e-9) << dpi;
    }
}

} // namespace
