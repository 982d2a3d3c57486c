#include "plot_widgets/figure_canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

namespace plot {

FigureCanvas::FigureCanvas(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted from the picture: Qt need not clear first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void FigureCanvas::set_figure(std::shared_ptr<Figure> figure) {
    end_drag();
    figure_ = std::move(figure);
    follow_size();
    redraw();
}

void FigureCanvas::set_figure(std::shared_ptr<Figure> figure, QImage picture) {
    set_figure(std::move(figure));
    const double ratio = devicePixelRatioF();
    const QSize physical(std::max(1, static_cast<int>(std::lround(width() * ratio))),
                         std::max(1, static_cast<int>(std::lround(height() * ratio))));
    if (picture.size() != physical) return;
    picture_ = std::move(picture);
    picture_.setDevicePixelRatio(ratio);
    stale_ = false;
}

void FigureCanvas::redraw() {
    stale_ = true;
    update();
}

void FigureCanvas::follow_size() {
    if (figure_)
        figure_->set_size_inches(QSizeF(width() / pixels_per_inch, height() / pixels_per_inch));
}

void FigureCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    follow_size();
    if (render_on_resize_ || picture_.isNull())
        redraw();
    else
        update();
}

void FigureCanvas::render_picture() {
    const double ratio = devicePixelRatioF();
    const double dpi = pixels_per_inch * ratio;
    // The picture is rendered in physical pixels with no painter scaling, so
    // axes place the image on whole device pixels; its ratio is set only
    // afterwards, for drawing it onto the widget.
    const QSize physical(std::max(1, static_cast<int>(std::lround(width() * ratio))),
                         std::max(1, static_cast<int>(std::lround(height() * ratio))));
    picture_ = QImage(physical, QImage::Format_ARGB32_Premultiplied);
    if (figure_) {
        picture_.fill(figure_->background());
        QPainter painter(&picture_);
        figure_->render(painter, dpi);
    } else {
        picture_.fill(palette().color(QPalette::Window));
    }
    picture_.setDevicePixelRatio(ratio);
    stale_ = false;
}

void FigureCanvas::paintEvent(QPaintEvent*) {
    const double ratio = devicePixelRatioF();
    const QSize physical(static_cast<int>(std::lround(width() * ratio)),
                         static_cast<int>(std::lround(height() * ratio)));
    const bool resized = picture_.size() != physical || picture_.devicePixelRatio() != ratio;
    if (stale_ || (resized && render_on_resize_)) render_picture();
    QPainter painter(this);
    if (picture_.size() != physical) {
        // The last picture stretched over the new size, until its owner
        // hands over one of this size (set_render_on_resize).
        painter.fillRect(rect(),
                         figure_ ? figure_->background() : palette().color(QPalette::Window));
        painter.drawImage(QRectF(QPointF(0, 0), QSizeF(width(), height())), picture_);
        return;
    }
    painter.drawImage(QPointF(0, 0), picture_);
}

bool FigureCanvas::turnable() const {
    return figure_ && figure_->axes() && figure_->axes()->can_turn();
}

void FigureCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && turnable()) {
        dragging_ = true;
        last_pos_ = event->position().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FigureCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !(event->buttons() & Qt::LeftButton) || !turnable()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    const QPoint d = pos - last_pos_;
    last_pos_ = pos;
    if (d.isNull()) return;
    // The content follows the hand: a drag to the right swings the near side
    // to the right, which is the camera going the other way round, and a drag
    // down tips the top towards the viewer, which raises the camera.
    // While the button is down the axes draw a draft, fast enough to follow
    // the hand; the release brings the exact picture back.
    figure_->axes()->set_draft(true);
    figure_->axes()->turn(-degrees_per_pixel * d.x(), degrees_per_pixel * d.y());
    stale_ = true;
    repaint();
    emit view_changed();
}

void FigureCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        end_drag();
        stale_ = true;
        repaint();
    }
    QWidget::mouseReleaseEvent(event);
}

void FigureCanvas::end_drag() {
    dragging_ = false;
    if (figure_ && figure_->axes()) figure_->axes()->set_draft(false);
}

void FigureCanvas::wheelEvent(QWheelEvent* event) {
    if (!turnable()) {
        QWidget::wheelEvent(event);
        return;
    }
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) return;
    figure_->axes()->zoom(std::pow(zoom_per_notch, notches));
    stale_ = true;
    repaint();
    emit view_changed();
    event->accept();
}

} // namespace plot
