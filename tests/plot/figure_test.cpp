#include "plot/axes2d.h"
#include "plot/axes3d.h"
#include "plot/figure.h"

#include <QImage>
#include <QPainter>
#include <cstdint>
#include <gtest/gtest.h>
#include <malloc.h>
#include <thread>
#include <vector>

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
        corners.insert(corners.end(),
                       {c & 1 ? 1.0f : 0.0f, c & 2 ? 1.0f : 0.0f, c & 4 ? 1.0f : 0.0f});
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

// A 3D figure with every kind of mark: dots in two colours, a translucent
// mesh, a line and a text, and a title.
void fill_3d(Figure& fig, bool with_marks = true) {
    auto& ax = fig.add_axes<plot::Axes3D>();
    ax.set_title(QStringLiteral("Title"), {}, 1.07);
    ax.set_label(0, QStringLiteral("X"), {});
    if (!with_marks) return;
    std::vector<float> plus, minus;
    std::uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int i = 0; i < 20000; ++i) {
        plus.insert(plus.end(), {next(), next(), 0.5f + 0.5f * next()});
        minus.insert(minus.end(), {next(), next(), 0.5f * next()});
    }
    ax.scatter(std::move(plus), 2.0, QColor(255, 0, 255, 160));
    ax.scatter(std::move(minus), 2.0, QColor(0, 255, 255, 160));
    ax.add_mesh({{0.1, 0.1, 0.5}, {0.9, 0.2, 0.5}, {0.5, 0.9, 0.5}}, {{0, 1, 2}}, Qt::yellow, 0.5);
    ax.line3d({0, 0, 0}, {1, 1, 1}, Qt::green, 1.0);
    ax.text3d({0.5, 0.5, 1.0}, QStringLiteral("z"), {});
}

QImage rendered(const Figure& fig, double dpi) {
    QImage img(fig.pixel_size(dpi), QImage::Format_ARGB32_Premultiplied);
    QPainter p(&img);
    fig.render(p, dpi);
    return img;
}

// Drawing only reads a figure: one figure drawn on two threads at once, and
// another beside them on a third, come out as each does drawn alone.
TEST(Figure, DrawsTheSameOnSeveralThreadsAtOnce) {
    Figure a, b;
    fill_3d(a);
    fill_3d(b);
    b.axes()->turn(40.0, -10.0);
    const QImage alone_a = rendered(a, 100), alone_b = rendered(b, 100);
    QImage first, second, other;
    std::thread t1([&] { first = rendered(a, 100); });
    std::thread t2([&] { second = rendered(a, 100); });
    other = rendered(b, 100);
    t1.join();
    t2.join();
    EXPECT_EQ(first, alone_a);
    EXPECT_EQ(second, alone_a);
    EXPECT_EQ(other, alone_b);
    EXPECT_NE(alone_a, alone_b);
}

#ifdef __GLIBC__
// Bytes the C heap has handed out, mapped blocks included.
std::int64_t heap_in_use() {
    const struct mallinfo2 m = mallinfo2();
    return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

// A draw gives back all it took: the image the marks are rasterized into
// (some 8 MB at 400 dpi) is not kept for the next draw on the thread.
TEST(Figure, ADrawKeepsNoMemory) {
    Figure frame, fig;
    fill_3d(frame, false);
    fill_3d(fig);
    QImage img(fig.pixel_size(400), QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img); // the fonts and their glyphs at 400 dpi stay cached
        frame.render(p, 400);
    }
    const std::int64_t before = heap_in_use();
    {
        QPainter p(&img);
        fig.render(p, 400);
    }
    EXPECT_LT(heap_in_use() - before, 1 << 20);
}
#endif

} // namespace
