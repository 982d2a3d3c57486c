#pragma once
// A widget that shows one figure. It keeps the rendered picture and paints
// only that, so a repaint never flickers or costs a render; the picture is
// made again when the size or the figure changes or when told the view did.
// 3D axes turn under a left-button drag (drawn as a draft until the button
// is released) and zoom with the wheel.

#include "plot/figure.h"

#include <QImage>
#include <QPoint>
#include <QWidget>
#include <memory>

namespace plot {

class FigureCanvas : public QWidget {
    Q_OBJECT
  public:
    // Screen pixels per nominal inch of the figure.
    static constexpr double pixels_per_inch = 100.0;
    // Degrees of turn per pixel of drag, and zoom per wheel notch.
    static constexpr double degrees_per_pixel = 0.5;
    static constexpr double zoom_per_notch = 1.1;

    explicit FigureCanvas(QWidget* parent = nullptr);

    void set_figure(std::shared_ptr<Figure> figure);
    // The same, with the figure's picture already rendered elsewhere (on a
    // worker thread, so that a large figure never holds up the window): taken
    // as it is when it has the canvas's present size in physical pixels, else
    // the figure is rendered again at the next paint.
    void set_figure(std::shared_ptr<Figure> figure, QImage picture);
    std::shared_ptr<Figure> figure() const { return figure_; }

    // Call after changing what the figure shows: the picture is made again
    // at the next paint.
    void redraw();

    // When set, a change of the canvas's size alone does not render the
    // figure at the next paint: the last picture is drawn scaled until the
    // owner hands over one of the new size (set_figure with a picture), so
    // that a large figure never holds up a resize. Off by default.
    void set_render_on_resize(bool on) { render_on_resize_ = on; }

    // The picture as last rendered (physical pixels); empty before the first paint.
    const QImage& picture() const { return picture_; }

  signals:
    // The view of 3D axes changed under the mouse.
    void view_changed();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    bool turnable() const;
    void follow_size();
    void render_picture();
    // Ends a drag: the axes draw exactly again.
    void end_drag();

    std::shared_ptr<Figure> figure_;
    QImage picture_;
    bool stale_ = true;
    bool render_on_resize_ = true;
    bool dragging_ = false;
    QPoint last_pos_;
};

} // namespace plot
