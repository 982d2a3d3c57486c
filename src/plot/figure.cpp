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

QRectF Figure::render(QPainter& painter, double dpi) const {
    const QSize px = pixel_size(dpi);
    const QRectF whole(QPointF(0, 0), QSizeF(px));
    painter.fillRect(whole, background_);
    if (!axes_) return {};
    const QRectF drawn = axes_->draw(painter, axes_rect(QSizeF(px)), dpi);
    return drawn.intersected(whole);
}

QRectF Figure::tight_bounds(double dpi) const {
    if (!axes_) return {};
    const QSize px = pixel_size(dpi);
    NullDevice device(px, dpi);
    QPainter painter(&device);
    const QRectF whole(QPointF(0, 0), QSizeF(px));
    return axes_->measure(painter, axes_rect(QSizeF(px)), dpi).intersected(whole);
}

} // namespace plot
