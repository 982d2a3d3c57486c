#include "plot/axes2d.h"

#include "core/number.h"
#include "core/vector_state.h"
#include "plot/big_image.h"
#include "plot/marker_labels.h"
#include "plot/ticks.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace plot {

namespace {

// Usual scientific-plot sizes, in points.
constexpr double frame_width_pt = 0.8;
constexpr double tick_length_pt = 3.5;
constexpr double tick_width_pt = 0.8;
constexpr double tick_pad_pt = 3.5;  // tick end to its label
constexpr double label_pad_pt = 4.0; // tick labels to the axis label
constexpr double grid_width_pt = 0.8;
constexpr double tick_label_pt = 10.0;
constexpr double marker_gap_pt = 2.0;   // a marker's line to its label
constexpr double marker_inset_pt = 2.0; // the frame to a marker's label
constexpr double marker_clear_pt = 2.0; // a marker's label to the texts and lines around it
constexpr double label_space_pt = 2.5;  // about a space of the tick labels

bool finite_range(std::pair<double, double> r) {
    return std::isfinite(r.first) && std::isfinite(r.second) && r.first != r.second;
}

// Keys' cubic convolution kernel with a = -0.5: it passes through the samples
// and reproduces quadratics, so smooth values stay smooth and exact at the
// sample points.
double keys(double t) {
    constexpr double a = -0.5;
    t = std::abs(t);
    if (t <= 1.0) return ((a + 2.0) * t - (a + 3.0)) * t * t + 1.0;
    if (t < 2.0) return ((a * t - 5.0 * a) * t + 8.0 * a) * t - 4.0 * a;
    return 0.0;
}

// The four samples and weights that make the value at sample coordinate u,
// indices clamped to the edge of a row of n samples.
struct Taps {
    int index[4];
    double weight[4];
};

Taps taps_at(double u, int n) {
    Taps t{};
    const double base = std::floor(u);
    const double f = u - base;
    const int i0 = static_cast<int>(base);
    const double w[4] = {keys(1.0 + f), keys(f), keys(1.0 - f), keys(2.0 - f)};
    for (int k = 0; k < 4; ++k) {
        t.index[k] = std::clamp(i0 - 1 + k, 0, n - 1);
        t.weight[k] = w[k];
    }
    return t;
}

// Colour lookup for many values: a table over the edge range, cut finer than
// most bins, gives a bin to start from, and a short walk along the edges
// settles it. Same answer as BoundaryColormap::bin_of, several times faster
// than a binary search for every pixel.
class BinLookup {
  public:
    explicit BinLookup(const BoundaryColormap& cmap) : edges_(cmap.edges), n_(cmap.colors.size()) {
        premultiplied_.reserve(n_);
        for (QRgb c : cmap.colors)
            premultiplied_.push_back(qPremultiply(c));
        lo_ = edges_.front();
        hi_ = edges_.back();
        const std::size_t cells = std::max<std::size_t>(4096, 16 * n_);
        scale_ = (hi_ > lo_) ? static_cast<double>(cells) / (hi_ - lo_) : 0.0;
        table_.resize(cells);
        for (std::size_t k = 0; k < cells; ++k)
            table_[k] = static_cast<std::uint32_t>(
                cmap.bin_of(lo_ + static_cast<double>(k) / (scale_ > 0 ? scale_ : 1.0)));
    }

    QRgb operator()(double v) const {
        if (std::isnan(v)) v = 0.0;
        if (v < lo_) return premultiplied_.front();
        if (v > hi_) return premultiplied_.back();
        std::size_t k = static_cast<std::size_t>((v - lo_) * scale_);
        if (k >= table_.size()) k = table_.size() - 1;
        std::size_t b = table_[k];
        while (b + 1 < n_ && edges_[b + 1] <= v)
            ++b;
        while (b > 0 && edges_[b] > v)
            --b;
        return premultiplied_[b];
    }

  private:
    const std::vector<double>& edges_;
    std::size_t n_;
    std::vector<QRgb> premultiplied_;
    std::vector<std::uint32_t> table_;
    double lo_ = 0, hi_ = 0, scale_ = 0;
};

int max_ticks_for(double length_px, double dpi, double label_pt, double per_label) {
    const double length_pt = length_px * 72.0 / dpi;
    const int n = static_cast<int>(length_pt / (label_pt * per_label));
    return std::clamp(n, 2, 9);
}

// An axis-parallel line is moved to cover whole pixels: one of odd pixel
// width is centred on a pixel centre, one of even width on a pixel border.
// Left where it falls, a line one pixel wide would straddle two pixels and
// be drawn as two faint ones instead of one crisp one.
double snap(double v, double width_px) {
    const long w = std::max(1L, std::lround(width_px));
    return (w % 2 == 1) ? std::floor(v) + 0.5 : std::round(v);
}

// Whether two neighbouring labels of `t`, on an axis `length_px` long for
// `span` data units, would come closer than a space: centred on their ticks,
// half of each lies between them. Such labels (−0.100−0.075 at a range of
// 0.1 in a plane picture) would read as one on the x axis, and on the y
// axis, as wide, push the axis label out of the picture: they are written
// in units of a power of ten instead (axis_ticks).
bool crowded(const Ticks& t, double span, double length_px, double dpi) {
    TextStyle style;
    style.size_pt = tick_label_pt;
    const double space = points_to_px(label_space_pt, dpi);
    double previous = 0.0;
    for (std::size_t i = 0; i < t.label.size(); ++i) {
        const double width = text_bounds({}, format_tick(t.label[i], t.step), style, dpi,
                                         HAlign::Left, VAlign::Baseline, Measure::Ahead)
                                 .width();
        if (i > 0 && (previous + width) / 2.0 > (t.at[i] - t.at[i - 1]) / span * length_px - space)
            return true;
        previous = width;
    }
    return false;
}

} // namespace

std::size_t BoundaryColormap::bin_of(double v) const {
    if (colors.empty()) return 0;
    const std::size_t last = colors.size() - 1;
    if (std::isnan(v)) v = 0.0;
    if (edges.empty()) return 0;
    if (v < edges.front()) return 0;
    if (v > edges.back()) return last;
    const auto it = std::upper_bound(edges.begin(), edges.end(), v);
    const auto i = static_cast<std::size_t>(it - edges.begin()) - 1;
    return std::min(i, last);
}

void Axes2D::image(std::vector<double> values, int nx, int ny, Extent extent,
                   BoundaryColormap cmap) {
    if (nx < 1 || ny < 1 || values.size() != static_cast<std::size_t>(nx) * ny)
        throw std::invalid_argument("Axes2D::image: values must be nx * ny long");
    if (cmap.colors.empty() || cmap.edges.size() != cmap.colors.size() + 1)
        throw std::invalid_argument("Axes2D::image: a colour map needs n colours and n + 1 edges");
    // A missing value counts as 0 before resampling too, or one NaN would
    // spread over its sixteen neighbours.
    for (double& v : values)
        if (std::isnan(v)) v = 0.0;
    image_ = Image{std::move(values), nx, ny, extent, std::move(cmap)};
}

void Axes2D::rgb_image(const std::vector<QRgb>& colours, int nx, int ny, Extent extent) {
    if (nx < 1 || ny < 1 || colours.size() != static_cast<std::size_t>(nx) * ny)
        throw std::invalid_argument("Axes2D::rgb_image: colours must be nx * ny long");
    const std::size_t n = colours.size();
    std::vector<double> planes(3 * n);
    for (std::size_t k = 0; k < n; ++k) {
        planes[k] = qRed(colours[k]);
        planes[n + k] = qGreen(colours[k]);
        planes[2 * n + k] = qBlue(colours[k]);
    }
    image_ = Image{std::move(planes), nx, ny, extent, {}, true};
}

void Axes2D::plot(double x0, double y0, double x1, double y1, QColor color, double width_pt) {
    lines_.push_back({x0, y0, x1, y1, color, width_pt});
}

void Axes2D::text(double x, double y, const QString& s, const TextStyle& style, HAlign h,
                  VAlign v) {
    texts_.push_back({x, y, s, style, h, v});
}

void Axes2D::marker(double x, double y0, double y1, const QString& label, const TextStyle& style,
                    double line_width_pt) {
    markers_.push_back({x, y0, y1, label, style, line_width_pt});
}

std::pair<double, double> Axes2D::xlim() const {
    if (xlim_) return *xlim_;
    if (image_) return {image_->extent.left, image_->extent.right};
    if (!lines_.empty()) {
        double lo = lines_.front().x0, hi = lo;
        for (const Line& l : lines_) {
            lo = std::min({lo, l.x0, l.x1});
            hi = std::max({hi, l.x0, l.x1});
        }
        return {lo, hi};
    }
    return {0.0, 1.0};
}

std::pair<double, double> Axes2D::ylim() const {
    if (ylim_) return *ylim_;
    if (image_) return {image_->extent.bottom, image_->extent.top};
    if (!lines_.empty()) {
        double lo = lines_.front().y0, hi = lo;
        for (const Line& l : lines_) {
            lo = std::min({lo, l.y0, l.y1});
            hi = std::max({hi, l.y0, l.y1});
        }
        return {lo, hi};
    }
    return {0.0, 1.0};
}

QRectF Axes2D::box(const QRectF& rect) const {
    if (!aspect_equal_) return rect;
    const auto xl = xlim();
    const auto yl = ylim();
    if (!finite_range(xl) || !finite_range(yl) || rect.isEmpty()) return rect;
    double dx = std::abs(xl.second - xl.first);
    double dy = std::abs(yl.second - yl.first);
    double scale = std::min(rect.width() / dx, rect.height() / dy);
    if (!std::isfinite(scale)) {
        // Limits so close (a range of 1e-320, say) that pixels per data unit
        // overflow: only the ratio of the two ranges matters, so compare them
        // in units of the larger one.
        const double larger = std::max(dx, dy);
        dx /= larger;
        dy /= larger;
        scale = std::min(rect.width() / dx, rect.height() / dy);
        if (!std::isfinite(scale)) return rect;
    }
    QRectF b(0, 0, dx * scale, dy * scale);
    b.moveCenter(rect.center());
    return b;
}

QRectF Axes2D::draw_image(QPainter& painter, const QRectF& box, std::pair<double, double> xl,
                          std::pair<double, double> yl) const {
    core::clear_upper_vector_state();
    const Image& im = *image_;
    const Extent& e = im.extent;
    if (!(e.right != e.left) || !(e.top != e.bottom)) return {};

    const auto px_of = [&](double x) {
        return box.left() + (x - xl.first) / (xl.second - xl.first) * box.width();
    };
    const auto py_of = [&](double y) {
        return box.bottom() - (y - yl.first) / (yl.second - yl.first) * box.height();
    };
    const QRectF covered =
        QRectF(QPointF(px_of(e.left), py_of(e.top)), QPointF(px_of(e.right), py_of(e.bottom)))
            .normalized()
            .intersected(box);
    if (covered.isEmpty()) return {};

    // Device pixels whose centres lie inside the covered part.
    const int c0 = static_cast<int>(std::ceil(covered.left() - 0.5));
    const int c1 = static_cast<int>(std::ceil(covered.right() - 0.5));
    const int r0 = static_cast<int>(std::ceil(covered.top() - 0.5));
    const int r1 = static_cast<int>(std::ceil(covered.bottom() - 0.5));
    const int w = c1 - c0;
    const int h = r1 - r0;
    if (w <= 0 || h <= 0) return {};

    // Sample coordinates of every pixel centre: sample j sits at j.
    std::vector<Taps> col_taps(static_cast<std::size_t>(w));
    for (int c = 0; c < w; ++c) {
        const double x =
            xl.first + (c0 + c + 0.5 - box.left()) / box.width() * (xl.second - xl.first);
        col_taps[c] = taps_at((x - e.left) / (e.right - e.left) * im.nx - 0.5, im.nx);
    }
    std::vector<Taps> row_taps(static_cast<std::size_t>(h));
    int used_lo = im.ny, used_hi = -1;
    for (int r = 0; r < h; ++r) {
        const double y =
            yl.first + (box.bottom() - (r0 + r + 0.5)) / box.height() * (yl.second - yl.first);
        row_taps[r] = taps_at((y - e.bottom) / (e.top - e.bottom) * im.ny - 0.5, im.ny);
        for (int k = 0; k < 4; ++k) {
            used_lo = std::min(used_lo, row_taps[r].index[k]);
            used_hi = std::max(used_hi, row_taps[r].index[k]);
        }
    }

    // Across first: every sample row that is used, resampled to the pixel
    // columns; then down, each pixel's value handed to `put` in its row.
    const int rows = used_hi - used_lo + 1;
    std::vector<double> across(static_cast<std::size_t>(rows) * w);
    std::vector<double> value(static_cast<std::size_t>(w));
    const auto resample = [&](const double* plane, auto&& put) {
        for (int j = 0; j < rows; ++j) {
            const double* src = plane + static_cast<std::size_t>(used_lo + j) * im.nx;
            double* dst = across.data() + static_cast<std::size_t>(j) * w;
            for (int c = 0; c < w; ++c) {
                const Taps& t = col_taps[c];
                dst[c] = t.weight[0] * src[t.index[0]] + t.weight[1] * src[t.index[1]] +
                         t.weight[2] * src[t.index[2]] + t.weight[3] * src[t.index[3]];
            }
        }
        for (int r = 0; r < h; ++r) {
            const Taps& t = row_taps[r];
            const double* a = across.data() + static_cast<std::size_t>(t.index[0] - used_lo) * w;
            const double* b = across.data() + static_cast<std::size_t>(t.index[1] - used_lo) * w;
            const double* c = across.data() + static_cast<std::size_t>(t.index[2] - used_lo) * w;
            const double* d = across.data() + static_cast<std::size_t>(t.index[3] - used_lo) * w;
            const double wa = t.weight[0], wb = t.weight[1], wc = t.weight[2], wd = t.weight[3];
            for (int i = 0; i < w; ++i)
                value[i] = wa * a[i] + wb * b[i] + wc * c[i] + wd * d[i];
            put(r, value);
        }
    };

    QImage out = big_image(QSize(w, h), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull()) return {};
    if (!im.rgb) {
        // The colour of each pixel's own value.
        const BinLookup colour(im.cmap);
        resample(im.values.data(), [&](int r, const std::vector<double>& v) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(r));
            for (int i = 0; i < w; ++i)
                line[i] = colour(v[i]);
        });
    } else {
        // Each channel on its own; the cubic overshoots a little at sharp
        // steps, so the result is clamped.
        out.fill(qRgb(0, 0, 0));
        const std::size_t plane = static_cast<std::size_t>(im.nx) * im.ny;
        for (int ch = 0; ch < 3; ++ch)
            resample(im.values.data() + ch * plane, [&](int r, const std::vector<double>& v) {
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(r));
                const int shift = 16 - 8 * ch;
                for (int i = 0; i < w; ++i) {
                    const auto level = static_cast<QRgb>(std::lround(std::clamp(v[i], 0.0, 255.0)));
                    line[i] = (line[i] & ~(QRgb{0xff} << shift)) | (level << shift);
                }
            });
    }

    painter.drawImage(QPointF(c0, r0), out);
    return QRectF(c0, r0, w, h);
}

// One draw of the axes: the box, the limits and the ticks, and the parts
// drawn in order, each adding what it covers to `bounds`. Without a painter
// the parts outside the box only add what they would cover.
struct Axes2D::Drawing {
    const Axes2D& ax;
    QPainter* painter;
    double dpi;
    QRectF b;
    std::pair<double, double> xl, yl;
    bool scaled = false;
    std::vector<double> xticks, yticks;
    Ticks xt, yt;
    QRectF bounds;
    double below = 0, left_of = 0;         // the outer edges of the tick labels
    std::vector<TextBox>* boxes = nullptr; // where each text's box goes, if anywhere
    std::vector<MarkerPlace> markers;      // where each marker's line ends and its label goes

    Drawing(const Axes2D& axes, QPainter* p, const QRectF& rect, double dots)
        : ax(axes), painter(p), dpi(dots), b(axes.box(rect)), xl(axes.xlim()), yl(axes.ylim()) {
        const bool x_scaled = finite_range(xl) && b.width() > 0;
        const bool y_scaled = finite_range(yl) && b.height() > 0;
        scaled = x_scaled && y_scaled;
        if (x_scaled)
            xt = axis_ticks(xl.first, xl.second, max_ticks_for(b.width(), dpi, tick_label_pt, 3.0),
                            [&](const Ticks& t) {
                                return crowded(t, std::abs(xl.second - xl.first), b.width(), dpi);
                            });
        if (y_scaled)
            yt = axis_ticks(yl.first, yl.second, max_ticks_for(b.height(), dpi, tick_label_pt, 2.0),
                            [&](const Ticks& t) {
                                return crowded(t, std::abs(yl.second - yl.first), b.height(), dpi);
                            });
        xticks = xt.at;
        yticks = yt.at;
    }

    double px_of(double x) const {
        return b.left() + (x - xl.first) / (xl.second - xl.first) * b.width();
    }
    double py_of(double y) const {
        return b.bottom() - (y - yl.first) / (yl.second - yl.first) * b.height();
    }
    double pt(double points) const { return points_to_px(points, dpi); }

    // Texts are placed by their layout boxes but count towards the bounds
    // with their ink only, so a crop leaves no blank strip for a descent.
    QRectF put_text(QPointF anchor, const QString& s, const TextStyle& style, HAlign h, VAlign v) {
        if (!painter) {
            bounds = bounds.united(text_ink_bounds(anchor, s, style, dpi, h, v, Measure::Ahead));
            return text_bounds(anchor, s, style, dpi, h, v, Measure::Ahead);
        }
        bounds = bounds.united(text_ink_bounds(anchor, s, style, dpi, h, v));
        const QRectF box = draw_text(*painter, anchor, s, style, dpi, h, v);
        if (boxes) boxes->push_back({s, box});
        return box;
    }

    // The markers' labels, placed by the rule of Axes2D::marker. The tick
    // labels and the axis labels lie outside the box, where no label goes;
    // the title may lie inside.
    void place_markers() {
        MarkerRoom room;
        for (const Text& t : ax.texts_)
            room.texts.push_back(
                text_bounds(QPointF(px_of(t.x), py_of(t.y)), t.s, t.style, dpi, t.h, t.v));
        if (!ax.title_.isEmpty())
            room.texts.push_back(
                text_bounds(QPointF(b.center().x(), b.bottom() - ax.title_y_ * b.height()),
                            ax.title_, ax.title_style_, dpi, HAlign::Center, VAlign::Baseline));
        for (const Line& l : ax.lines_)
            room.lines.push_back({QPointF(px_of(l.x0), py_of(l.y0)),
                                  QPointF(px_of(l.x1), py_of(l.y1)), pt(l.width_pt) / 2});
        const double inset = pt(marker_inset_pt);
        room.room = b.adjusted(inset, inset, -inset, -inset);
        room.gap = pt(marker_gap_pt);
        room.clear = pt(marker_clear_pt);
        room.step = std::max(1.0, pt(1.0));
        std::vector<MarkerToPlace> wanted;
        for (const Marker& m : ax.markers_) {
            const double x = px_of(m.x);
            wanted.push_back({x, py_of(m.y0), pt(m.width_pt) / 2,
                              text_bounds(QPointF(x + room.gap, py_of(m.y1)), m.label, m.style, dpi,
                                          HAlign::Left, VAlign::Bottom)});
        }
        markers = place_labels(room, wanted);
        for (std::size_t k = 0; k < markers.size(); ++k)
            if (ax.markers_[k].label.isEmpty()) markers[k].box.reset();
    }

    // The image, the grid and the lines, clipped to the box.
    void inside(QPainter& painter) {
        if (ax.image_) bounds = bounds.united(ax.draw_image(painter, b, xl, yl));
        painter.save();
        painter.setClipRect(b, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
        if (ax.grid_on_) {
            QPen pen(ax.grid_color_, pt(grid_width_pt), Qt::SolidLine, Qt::FlatCap);
            painter.setPen(pen);
            for (double t : xticks) {
                const double x = snap(px_of(t), pen.widthF());
                painter.drawLine(QPointF(x, b.top()), QPointF(x, b.bottom()));
            }
            for (double t : yticks) {
                const double y = snap(py_of(t), pen.widthF());
                painter.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
            }
        }
        for (const Line& l : ax.lines_) {
            painter.setPen(QPen(l.color, pt(l.width_pt), Qt::SolidLine, Qt::SquareCap));
            painter.drawLine(QPointF(px_of(l.x0), py_of(l.y0)), QPointF(px_of(l.x1), py_of(l.y1)));
        }
        // Flat ends: a marker's line stops where its label begins.
        for (std::size_t k = 0; k < markers.size(); ++k) {
            const Marker& m = ax.markers_[k];
            const QPointF foot(px_of(m.x), py_of(m.y0)), top(foot.x(), markers[k].top);
            if (!std::isfinite(foot.x()) || !std::isfinite(foot.y()) || !std::isfinite(top.y()))
                continue;
            painter.setPen(QPen(m.style.color, pt(m.width_pt), Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(foot, top);
        }
        painter.restore();
    }

    void marker_labels() {
        for (std::size_t k = 0; k < markers.size(); ++k)
            if (const auto& box = markers[k].box)
                put_text(box->bottomLeft(), ax.markers_[k].label, ax.markers_[k].style,
                         HAlign::Left, VAlign::Bottom);
    }

    // The frame over the image and lines, so its edge stays clean.
    void frame(QPainter& painter, double frame_w) {
        QPen frame_pen(ax.frame_color_, frame_w, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter.setPen(frame_pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(QPointF(snap(b.left(), frame_w), snap(b.top(), frame_w)),
                                QPointF(snap(b.right(), frame_w), snap(b.bottom(), frame_w))));
    }

    // Ticks point outwards; their labels sit beyond their ends.
    void ticks() {
        const double tick_len = pt(tick_length_pt);
        const double tick_pad = pt(tick_pad_pt);
        TextStyle tick_style;
        tick_style.size_pt = tick_label_pt;
        tick_style.color = ax.tick_color_;
        if (painter) {
            painter->setPen(QPen(ax.tick_color_, pt(tick_width_pt), Qt::SolidLine, Qt::FlatCap));
            for (double t : xticks) {
                const double x = snap(px_of(t), pt(tick_width_pt));
                painter->drawLine(QPointF(x, b.bottom()), QPointF(x, b.bottom() + tick_len));
            }
            for (double t : yticks) {
                const double y = snap(py_of(t), pt(tick_width_pt));
                painter->drawLine(QPointF(b.left() - tick_len, y), QPointF(b.left(), y));
            }
        }
        if (!xticks.empty() || !yticks.empty())
            bounds = bounds.united(QRectF(QPointF(b.left() - tick_len, b.top()),
                                          QPointF(b.right(), b.bottom() + tick_len)));
        below = b.bottom() + (xticks.empty() ? 0.0 : tick_len);
        left_of = b.left() - (yticks.empty() ? 0.0 : tick_len);
        for (std::size_t i = 0; i < xt.at.size(); ++i) {
            const QRectF r = put_text(QPointF(px_of(xt.at[i]), b.bottom() + tick_len + tick_pad),
                                      format_tick(xt.label[i], xt.step), tick_style, HAlign::Center,
                                      VAlign::Top);
            below = std::max(below, r.bottom());
        }
        for (std::size_t i = 0; i < yt.at.size(); ++i) {
            const QRectF r = put_text(QPointF(b.left() - tick_len - tick_pad, py_of(yt.at[i])),
                                      format_tick(yt.label[i], yt.step), tick_style, HAlign::Right,
                                      VAlign::Center);
            left_of = std::min(left_of, r.left());
        }
        // The unit of labels in a power of ten: at the right end of the x
        // axis, in the row of its title; over the top of the y axis.
        if (xt.exponent != 0 && !xt.at.empty())
            put_text(QPointF(b.right(), below + pt(label_pad_pt)), power_of_ten(xt.exponent),
                     tick_style, HAlign::Right, VAlign::Top);
        if (yt.exponent != 0 && !yt.at.empty())
            put_text(QPointF(b.left(), b.top() - tick_pad), power_of_ten(yt.exponent), tick_style,
                     HAlign::Left, VAlign::Bottom);
    }

    // The axis labels beyond the tick labels, and the title.
    void labels() {
        const double label_pad = pt(label_pad_pt);
        if (!ax.xlabel_.isEmpty())
            put_text(QPointF(b.center().x(), below + label_pad), ax.xlabel_, ax.xlabel_style_,
                     HAlign::Center, VAlign::Top);
        if (!ax.ylabel_.isEmpty()) {
            // Turned a quarter to the left: the text's foot faces the axis.
            QTransform turn;
            turn.translate(left_of - label_pad, b.center().y());
            turn.rotate(-90.0);
            if (painter) {
                painter->save();
                painter->setTransform(turn, true);
                draw_text(*painter, QPointF(0, 0), ax.ylabel_, ax.ylabel_style_, dpi,
                          HAlign::Center, VAlign::Bottom);
                painter->restore();
            }
            bounds = bounds.united(turn.mapRect(
                text_ink_bounds(QPointF(0, 0), ax.ylabel_, ax.ylabel_style_, dpi, HAlign::Center,
                                VAlign::Bottom, painter ? Measure::AsDrawn : Measure::Ahead)));
            if (boxes)
                boxes->push_back({ax.ylabel_, turn.mapRect(text_bounds(
                                                  QPointF(0, 0), ax.ylabel_, ax.ylabel_style_, dpi,
                                                  HAlign::Center, VAlign::Bottom))});
        }
        if (!ax.title_.isEmpty())
            put_text(QPointF(b.center().x(), b.bottom() - ax.title_y_ * b.height()), ax.title_,
                     ax.title_style_, HAlign::Center, VAlign::Baseline);
    }
};

QRectF Axes2D::draw(QPainter& painter, const QRectF& rect, double dpi) const {
    return draw_parts(painter, rect, dpi, true, nullptr);
}

std::vector<TextBox> Axes2D::text_boxes(const QRectF& rect, double dpi) const {
    // The frame and the texts go into a one-pixel scratch picture, which
    // keeps next to nothing of them; the boxes are what is wanted.
    std::vector<TextBox> boxes;
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&scratch);
    draw_parts(painter, rect, dpi, false, &boxes);
    return boxes;
}

QRectF Axes2D::draw_parts(QPainter& painter, const QRectF& rect, double dpi, bool with_marks,
                          std::vector<TextBox>* boxes) const {
    Drawing d(*this, &painter, rect, dpi);
    d.boxes = boxes;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const double frame_w = d.pt(frame_width_pt);
    d.bounds = d.b.adjusted(-frame_w / 2, -frame_w / 2, frame_w / 2, frame_w / 2);
    if (facecolor_ && with_marks) painter.fillRect(d.b, *facecolor_);
    // Measuring texts before they are drawn can change how Qt renders their
    // glyphs by a shade; without markers nothing is measured, so figures
    // without them draw exactly as they always have.
    if (d.scaled && !markers_.empty()) d.place_markers();
    if (d.scaled && with_marks) d.inside(painter);
    d.frame(painter, frame_w);
    d.ticks();
    if (d.scaled) {
        for (const Text& t : texts_)
            d.put_text(QPointF(d.px_of(t.x), d.py_of(t.y)), t.s, t.style, t.h, t.v);
        d.marker_labels();
    }
    d.labels();
    // The key last: measuring its texts before the others would change how
    // theirs are drawn (see above).
    if (key_) {
        d.bounds = d.bounds.united(draw_colour_key(painter, *key_, d.b, dpi));
        if (boxes) {
            const KeyLayout at = colour_key_layout(*key_, d.b, dpi);
            for (std::size_t k = 0; k < at.labels.size(); ++k)
                boxes->push_back({key_->labels[k].second, at.labels[k]});
            if (!key_->caption.isEmpty()) boxes->push_back({key_->caption, at.caption});
        }
    }
    painter.restore();
    return d.bounds;
}

QRectF Axes2D::reach(const QRectF& rect, double dpi) const {
    Drawing d(*this, nullptr, rect, dpi);
    const double frame_w = d.pt(frame_width_pt);
    d.bounds = d.b.adjusted(-frame_w / 2, -frame_w / 2, frame_w / 2, frame_w / 2);
    d.ticks();
    if (d.scaled)
        for (const Text& t : texts_)
            d.put_text(QPointF(d.px_of(t.x), d.py_of(t.y)), t.s, t.style, t.h, t.v);
    d.labels();
    if (key_) d.bounds = d.bounds.united(colour_key_reach(*key_, d.b, dpi));
    return d.bounds;
}

} // namespace plot
