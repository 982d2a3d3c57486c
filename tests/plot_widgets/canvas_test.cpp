/*
 * Sends mouse, wheel and resize events to a plot::FigureCanvas and checks which calls reach the
 * axes and which picture the canvas keeps. The first two tests use RecordingAxes, which notes its
 * calls in public fields that are read through the reference add_axes returned. The last one turns
 * a real 3D scatter and compares pixels between the draft, the picture after the release and a
 * direct rendering of the figure.
 */
#include "plot/axes2d.h"
#include "plot/axes3d.h"
#include "plot/figure.h"
#include "plot_widgets/figure_canvas.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using plot::Figure;
using plot::FigureCanvas;

// Axes that count their draws and remember how the mouse turned them.
class RecordingAxes : public plot::Axes {
  public:
    explicit RecordingAxes(bool turnable) : turnable_(turnable) {}
    // Fills its whole rectangle with red, so that one pixel in the middle tells whether the axes
    // were drawn.
    QRectF draw(QPainter& painter, const QRectF& rect, double) const override {
        ++draws;
        painter.fillRect(rect, Qt::red);
        return rect;
    }
    // Only reports the flag: turn and zoom record in either case, so a canvas that fails to ask
    // first leaves an entry the test can see.
    bool can_turn() const override { return turnable_; }
    void turn(double da, double de) override { turns.push_back({da, de}); }
    void zoom(double f) override { zooms.push_back(f); }
    void set_draft(bool on) override { drafts.push_back(on); }

    // Mutable because draw is const and still has to count.
    mutable int draws = 0;
    std::vector<std::pair<double, double>> turns;
    std::vector<double> zooms;
    std::vector<bool> drafts;

  private:
    bool turnable_;
};

// `held` is the state of the buttons after the event, as Qt defines it, so a release of the left
// button passes Qt::NoButton. sendEvent returns once the widget has handled the event, and results
// can be checked at once.
void send_mouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), w.mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

// A delta of 120 is one notch of a common mouse wheel.
void send_wheel(QWidget& w, int delta) {
    QWheelEvent e(QPointF(50, 50), w.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
}

TEST(FigureCanvas, FollowsItsSizeAndRendersOnlyWhenSomethingChanged) {
    auto fig = std::make_shared<Figure>(QColor(0, 0, 255));
    auto& ax = fig->add_axes<RecordingAxes>(false);
    FigureCanvas canvas;
    canvas.resize(300, 200);
    canvas.set_figure(fig);
    canvas.show();
    QApplication::processEvents();
    // 300 by 200 pixels make 3 by 2 inches, at 100 logical pixels to the inch.
    EXPECT_EQ(fig->size_inches(), QSizeF(3.0, 2.0));

    canvas.grab();
    canvas.grab();
    EXPECT_EQ(ax.draws, 1) << "a repaint draws the kept picture";
    const QImage& pic = canvas.picture();
    // The kept picture is in device pixels: with a ratio of 2 it would be 600 by 400.
    ASSERT_EQ(pic.size(), QSize(300, 200) * canvas.devicePixelRatio());
    EXPECT_EQ(pic.pixel(2, 2), qRgb(0, 0, 255)) << "background";
    EXPECT_EQ(pic.pixel(150, 100), qRgb(255, 0, 0)) << "axes";

    canvas.redraw();
    canvas.grab();
    EXPECT_EQ(ax.draws, 2) << "redraw renders again";

    canvas.resize(640, 480);
    QApplication::processEvents();
    EXPECT_EQ(fig->size_inches(), QSizeF(6.4, 4.8));
    canvas.grab();
    EXPECT_EQ(ax.draws, 3);
    EXPECT_EQ(canvas.picture().size(), QSize(640, 480) * canvas.devicePixelRatio());
}

// Left drag turns and the wheel zooms only axes that can turn; the content
// follows the hand (a drag to the right lowers the azimuth, a drag down
// raises the elevation).
TEST(FigureCanvas, MouseTurnsOnlyTurnableAxes) {
    for (bool turnable : {false, true}) {
        auto fig = std::make_shared<Figure>();
        auto& ax = fig->add_axes<RecordingAxes>(turnable);
        FigureCanvas canvas;
        canvas.resize(200, 200);
        canvas.set_figure(fig);
        // The canvas is never shown here, as events sent straight to it need no window on the
        // screen.
        send_mouse(canvas, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
        send_mouse(canvas, QEvent::MouseMove, {70, 50}, Qt::LeftButton);
        send_mouse(canvas, QEvent::MouseMove, {70, 40}, Qt::LeftButton);
        send_mouse(canvas, QEvent::MouseButtonRelease, {70, 40}, Qt::NoButton);
        send_mouse(canvas, QEvent::MouseMove, {90, 40}, Qt::NoButton); // released: no turn
        send_wheel(canvas, 120);
        if (!turnable) {
            EXPECT_TRUE(ax.turns.empty());
            EXPECT_TRUE(ax.zooms.empty());
            continue;
        }
        // Three moves but two turns, since the last move came with no button held. Each turn is
        // half the step in pixels since the previous event: 20 to the right gives -10, 10 upwards
        // gives -5.
        ASSERT_EQ(ax.turns.size(), 2u);
        EXPECT_DOUBLE_EQ(ax.turns[0].first, -10.0);
        EXPECT_DOUBLE_EQ(ax.turns[0].second, 0.0);
        EXPECT_DOUBLE_EQ(ax.turns[1].first, 0.0);
        EXPECT_DOUBLE_EQ(ax.turns[1].second, -5.0);
        ASSERT_EQ(ax.zooms.size(), 1u);
        EXPECT_NEAR(ax.zooms[0], 1.1, 1e-12);
        // A draft while the button is down, the exact picture from the release.
        EXPECT_EQ(ax.drafts, (std::vector<bool>{true, true, false}));
    }
    // The real 2D axes stay put as well.
    auto fig = std::make_shared<Figure>();
    fig->add_axes<plot::Axes2D>();
    EXPECT_FALSE(fig->axes()->can_turn());
}

// A drag of a large cloud shows drafts; the release brings back exactly the
// picture the figure draws at rest.
TEST(FigureCanvas, ADragShowsDraftsAndTheReleaseTheExactPicture) {
    auto fig = std::make_shared<Figure>(QColor(Qt::black));
    auto& ax = fig->add_axes<plot::Axes3D>();
    std::vector<float> xyz;
    // A fixed seed gives the same cloud on every run. The product wraps at 32 bits, and the shift
    // leaves 24 bits, which a float holds exactly; divided by 2^24 they lie from 0 up to but not
    // including 1.
    std::uint32_t seed = 7;
    // Three floats to a point, and 50000 points more than kDraftDots, so that the draft has reason
    // to differ from the full picture.
    for (std::size_t i = 0; i < 3 * (plot::Axes3D::kDraftDots + 50000); ++i)
        xyz.push_back(static_cast<float>((seed = seed * 1664525u + 1013904223u) >> 8) /
                      16777216.0f);
    ax.scatter(std::move(xyz), 0.05, QColor(255, 0, 255));
    FigureCanvas canvas;
    canvas.resize(300, 300);
    canvas.set_figure(fig);
    canvas.show();
    QApplication::processEvents();
    // Draws the figure in its present state, so it must be called after the release, when the
    // draft is off. The image is not cleared first: the comparison relies on render covering the
    // whole page.
    auto at_rest = [&] {
        QImage img(canvas.picture().size(), QImage::Format_ARGB32_Premultiplied);
        QPainter p(&img);
        fig->render(p, FigureCanvas::pixels_per_inch * canvas.devicePixelRatio());
        return img;
    };
    send_mouse(canvas, QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
    send_mouse(canvas, QEvent::MouseMove, {60, 50}, Qt::LeftButton);
    // Grabbing forces the paint that brings picture() up to date with the drag.
    canvas.grab();
    EXPECT_TRUE(ax.draft());
    // Kept as a value, because picture() returns a reference to the image that the next rendering
    // replaces.
    const QImage draft = canvas.picture().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    send_mouse(canvas, QEvent::MouseButtonRelease, {60, 50}, Qt::NoButton);
    canvas.grab();
    EXPECT_FALSE(ax.draft());
    const QImage exact = at_rest();
    // The release came where the last move ended, so the view is the same in both and only the
    // draft can make them differ.
    EXPECT_NE(draft, exact);
    EXPECT_EQ(canvas.picture().convertToFormat(QImage::Format_ARGB32_Premultiplied), exact);
}

} // namespace
