#include "plot/figure.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace plot {

namespace {

// Axes box of a one-by-one layout with the usual scientific margins, as
// fractions of the figure measured from its bottom-left corner.
constexpr double layout_left = 0.125;
constexpr double layout_right = 0.9;
constexpr double layout_bottom = 0.11;
constexpr double layout_top = 0.88;

// A paint engine that accepts every call and keeps nothing. tight_bounds
// draws through it: the axes report what they would cover without the cost
// of filling a picture of the full size.
class NullEngine final : public QPaintEngine {
  public:
    NullEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {
    }
    void drawTextItem(const QPointF&, const QTextItem&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawLines(const QLineF*, int) override {}
    void drawRects(const QRectF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPoints(const QPointF*, int) override {}
    Type type() const override { return QPaintEngine::User; }
};

class NullDevice final : public QPaintDevice {
  public:
    NullDevice(QSize size, double dpi) : size_(size), dpi_(dpi) {}
    ~NullDevice() override = default;
    QPaintEngine* paintEngine() const override { return &engine_; }

  protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return size_.width();
        case PdmHeight:
            return size_.height();
        case PdmWidthMM:
            return static_cast<int>(std::lround(size_.width() / dpi_ * 25.4));
        case PdmHeightMM:
            return static_cast<int>(std::lround(size_.height() / dpi_ * 25.4));
        case PdmNumColors:
            return 0x7fffffff;
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return static_cast<int>(std::lround(dpi_));
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    QSize size_;
    double dpi_;
    mutable NullEngine engine_;
};

// Axes moved in to keep their texts inside the figure keep this much room
// to its edge where the other side allows: a saved picture is cropped with
// as much pad.
constexpr double edge_room_inches = 0.1;

// Whole pixels by which to move the span lo..hi so that it lies within
// 0..size: none where it does. Where it starts before 0, until it starts
// `room` in, as far as its end stays within size, and into 0..size in any
// case (a longer span then passes the far end: its start, where an axis
// label stands, comes first); where it ends past size, back by as much as
// its start allows.
double inwards(double lo, double hi, double size, double room) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return 0.0;
    if (lo < 0.0)
        return std::max(std::ceil(-lo), std::min(std::ceil(room - lo), std::floor(size - hi)));
    if (hi > size) return -std::min(std::ceil(hi - size + room), std::floor(lo));
    return 0.0;
}

} // namespace

Figure::Figure(QColor background) : background_(background) {}

QSize Figure::pixel_size(double dpi) const {
    const auto px = [dpi](double inches) {
        return std::max(1, static_cast<int>(std::lround(inches * dpi)));
    };
    return {px(size_inches_.width()), px(size_inches_.height())};
}

QRectF Figure::axes_rect(QSizeF figure_px) const {
    const double w = figure_px.width();
    const double h = figure_px.height();
    return QRectF(QPointF(layout_left * w, (1.0 - layout_top) * h),
                  QPointF(layout_right * w, (1.0 - layout_bottom) * h));
}

QRectF Figure::placed_axes_rect(double dpi) const {
    const QSize px = pixel_size(dpi);
    const QRectF layout = axes_rect(QSizeF(px));
    if (!axes_) return layout;
    const QRectF reach = axes_->reach(layout, dpi);
    if (reach.isNull()) return layout;
    const double room = edge_room_inches * dpi;
    return layout.translated(inwards(reach.left(), reach.right(), px.width(), room),
                             inwards(reach.top(), reach.bottom(), px.height(), room));
}

QRectF Figure::render(QPainter& painter, double dpi) const {
    const QSize px = pixel_size(dpi);
    const QRectF whole(QPointF(0, 0), QSizeF(px));
    painter.fillRect(whole, background_);
    if (!axes_) return {};
    const QRectF drawn = axes_->draw(painter, placed_axes_rect(dpi), dpi);
    return drawn.intersected(whole);
}

QRectF Figure::tight_bounds(double dpi) const {
    if (!axes_) return {};
    const QSize px = pixel_size(dpi);
    NullDevice device(px, dpi);
    QPainter painter(&device);
    const QRectF whole(QPointF(0, 0), QSizeF(px));
    return axes_->measure(painter, placed_axes_rect(dpi), dpi).intersected(whole);
}

} // namespace plot
