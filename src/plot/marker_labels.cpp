#include "plot/marker_labels.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace plot {

namespace {

// Heights (device pixel rows, top < bottom) that something takes up in the
// column of one label; sorted and merged before they are asked.
class TakenRows {
  public:
    void add(double top, double bottom) {
        if (top > bottom) std::swap(top, bottom);
        if (std::isfinite(top) && std::isfinite(bottom)) spans_.emplace_back(top, bottom);
    }
    void settle() {
        std::sort(spans_.begin(), spans_.end());
        std::vector<std::pair<double, double>> merged;
        for (const auto& sp : spans_)
            if (!merged.empty() && sp.first <= merged.back().second)
                merged.back().second = std::max(merged.back().second, sp.second);
            else
                merged.push_back(sp);
        spans_ = std::move(merged);
    }
    // Whether anything lies strictly between `top` and `bottom`.
    bool meets(double top, double bottom) const { return first_meeting(top, bottom).has_value(); }
    // The highest and the lowest of the spans that lie strictly between
    // `top` and `bottom`: a box moving up must clear the first, one moving
    // down the last.
    std::optional<std::pair<double, double>> first_meeting(double top, double bottom) const {
        for (const auto& sp : spans_) {
            if (sp.first >= bottom) break;
            if (sp.second > top) return sp;
        }
        return std::nullopt;
    }
    std::optional<std::pair<double, double>> last_meeting(double top, double bottom) const {
        std::optional<std::pair<double, double>> last;
        for (const auto& sp : spans_) {
            if (sp.first >= bottom) break;
            if (sp.second > top) last = sp;
        }
        return last;
    }

  private:
    std::vector<std::pair<double, double>> spans_;
};

// The rows a line covers over the columns x0..x1, widened by `w` each way;
// nothing when it passes beside them.
std::optional<std::pair<double, double>> rows_over(const PlacedLine& l, double x0, double x1,
                                                   double w) {
    const QPointF a = l.a, b = l.b;
    const double lo = std::min(a.x(), b.x()), hi = std::max(a.x(), b.x());
    if (!(hi >= x0 - w && lo <= x1 + w)) return std::nullopt; // also a line with a NaN end
    double ya = a.y(), yb = b.y();
    if (hi - lo > 1e-9) {
        const double t0 = std::clamp((x0 - w - a.x()) / (b.x() - a.x()), 0.0, 1.0);
        const double t1 = std::clamp((x1 + w - a.x()) / (b.x() - a.x()), 0.0, 1.0);
        ya = a.y() + t0 * (b.y() - a.y());
        yb = a.y() + t1 * (b.y() - a.y());
    }
    return std::pair{std::min(ya, yb) - w, std::max(ya, yb) + w};
}

// Lines by their left ends, so that the lines over a label's columns are
// found without going through all of them (a curve is drawn as a thousand
// short lines, and a label tries a hundred places).
class LinesByX {
  public:
    LinesByX() = default;
    explicit LinesByX(const std::vector<PlacedLine>& lines) {
        for (const PlacedLine& l : lines) {
            const double lo = std::min(l.a.x(), l.b.x()), hi = std::max(l.a.x(), l.b.x());
            if (!(hi - lo >= 0)) continue; // a NaN end: over no column
            lines_.push_back(l);
            widest_ = std::max(widest_, hi - lo + 2 * l.half_width);
        }
        std::sort(lines_.begin(), lines_.end(), [](const PlacedLine& p, const PlacedLine& q) {
            return std::min(p.a.x(), p.b.x()) < std::min(q.a.x(), q.b.x());
        });
    }
    void add(const PlacedLine& l) {
        const double lo = std::min(l.a.x(), l.b.x()), hi = std::max(l.a.x(), l.b.x());
        if (!(hi - lo >= 0)) return;
        widest_ = std::max(widest_, hi - lo + 2 * l.half_width);
        lines_.insert(std::upper_bound(lines_.begin(), lines_.end(), lo,
                                       [](double x, const PlacedLine& q) {
                                           return x < std::min(q.a.x(), q.b.x());
                                       }),
                      l);
    }
    // Calls `f` with every line that may lie over the columns x0..x1 (widened
    // by `w`), and a few beside them.
    template <class F> void near(double x0, double x1, double w, F f) const {
        const double from = x0 - w - widest_;
        auto it =
            std::lower_bound(lines_.begin(), lines_.end(), from, [](const PlacedLine& l, double x) {
                return std::min(l.a.x(), l.b.x()) < x;
            });
        for (; it != lines_.end() && std::min(it->a.x(), it->b.x()) - it->half_width <= x1 + w;
             ++it)
            f(*it);
    }

  private:
    std::vector<PlacedLine> lines_;
    double widest_ = 0;
};

// Boxes by their left edges, for the same reason.
class BoxesByX {
  public:
    explicit BoxesByX(const std::vector<QRectF>& boxes) {
        for (const QRectF& b : boxes)
            add(b);
    }
    void add(const QRectF& b) {
        if (!(b.width() >= 0) || !std::isfinite(b.left())) return;
        widest_ = std::max(widest_, b.width());
        boxes_.insert(std::upper_bound(boxes_.begin(), boxes_.end(), b.left(),
                                       [](double x, const QRectF& q) { return x < q.left(); }),
                      b);
    }
    // Calls `f` with every box that reaches strictly into the columns x0..x1.
    template <class F> void within(double x0, double x1, F f) const {
        auto it = std::lower_bound(boxes_.begin(), boxes_.end(), x0 - widest_,
                                   [](const QRectF& q, double x) { return q.left() < x; });
        for (; it != boxes_.end() && it->left() < x1; ++it)
            if (it->right() > x0) f(*it);
    }

  private:
    std::vector<QRectF> boxes_;
    double widest_ = 0;
};

struct Layout {
    std::vector<MarkerPlace> places;
    int left_out = 0, over_lines = 0;
    bool better_than(const Layout& o) const {
        return left_out != o.left_out ? left_out < o.left_out : over_lines < o.over_lines;
    }
};

// One pass in the given order; the markers flagged in `reserved` have their
// columns kept clear by the labels placed before them.
Layout place_once(const MarkerRoom& r, const LinesByX& plotted_lines,
                  const std::vector<MarkerToPlace>& markers, const std::vector<bool>& reserved,
                  bool thorough) {
    Layout out;
    BoxesByX taken(r.texts);
    LinesByX marker_lines;
    const QRectF& room = r.room;
    const double clear = r.clear, step = r.step;
    for (std::size_t j = 0; j < markers.size(); ++j) {
        const MarkerToPlace& m = markers[j];
        MarkerPlace placed{m.label.bottom(), std::nullopt, false};
        const QRectF& at_x = m.label;
        const bool fits = std::isfinite(m.x) && std::isfinite(m.foot) &&
                          std::isfinite(at_x.top()) && std::isfinite(at_x.bottom()) &&
                          std::isfinite(at_x.left()) && at_x.width() <= room.width() &&
                          at_x.height() <= room.height();
        // The lines a label must keep clear of: the markers' placed before,
        // and the columns of those placed after it that are reserved.
        LinesByX keep_off = marker_lines;
        for (std::size_t k = j + 1; k < markers.size(); ++k)
            if (reserved[k])
                keep_off.add({QPointF(markers[k].x, markers[k].foot),
                              QPointF(markers[k].x, room.top()), markers[k].half_width});
        // What the label's own line passes (texts only) and how low the
        // label may go: not below the room nor its line's foot.
        TakenRows under;
        taken.within(m.x - m.half_width - clear, m.x + m.half_width + clear,
                     [&](const QRectF& t) { under.add(t.top() - clear, t.bottom() + clear); });
        under.settle();
        const double lowest = std::min(room.bottom(), m.foot);
        // The nearest free height for the label at `wanted` (its left edge
        // fixed), and what it costs. Boxes that meet something jump past it.
        const auto nearest_free = [&](const QRectF& wanted,
                                      bool over_lines) -> std::optional<std::pair<int, QRectF>> {
            TakenRows rows;
            const double x0 = wanted.left() - clear, x1 = wanted.right() + clear;
            taken.within(x0, x1,
                         [&](const QRectF& t) { rows.add(t.top() - clear, t.bottom() + clear); });
            keep_off.near(x0, x1, 0, [&](const PlacedLine& l) {
                if (auto over = rows_over(l, x0, x1, l.half_width))
                    rows.add(over->first, over->second);
            });
            if (!over_lines)
                plotted_lines.near(x0, x1, clear, [&](const PlacedLine& l) {
                    if (auto over = rows_over(l, x0, x1, l.half_width + clear))
                        rows.add(over->first, over->second);
                });
            rows.settle();
            int k = 0;
            while (wanted.top() - k * step >= room.top()) {
                const QRectF box = wanted.translated(0, -k * step);
                if (box.bottom() > lowest) {
                    ++k;
                    continue;
                }
                // Higher up, the label's own line only gets longer.
                if (under.meets(box.bottom(), m.foot)) break;
                const auto in_the_way = rows.first_meeting(box.top(), box.bottom());
                if (!in_the_way) return std::pair{k, box};
                k = std::max(k + 1, static_cast<int>(
                                        std::ceil((wanted.bottom() - in_the_way->first) / step)));
            }
            // Below the wanted height only where nothing above is free: each
            // step down costs more than all the steps up there are.
            const int above = static_cast<int>(std::floor((wanted.top() - room.top()) / step)) + 1;
            int down = 1;
            while (wanted.bottom() + down * step <= lowest) {
                const QRectF box = wanted.translated(0, down * step);
                const auto in_the_way = rows.last_meeting(box.top(), box.bottom());
                if (box.top() >= room.top() && !in_the_way && !under.meets(box.bottom(), m.foot))
                    return std::pair{std::max(above, 0) + down, box};
                down = in_the_way
                           ? std::max(down + 1, static_cast<int>(std::ceil(
                                                    (in_the_way->second - wanted.top()) / step)))
                           : down + 1;
            }
            return std::nullopt;
        };
        const double preferred =
            std::max(room.left(), std::min(at_x.left(), room.right() - at_x.width()));
        const double leftmost = std::max(room.left(), m.x - (at_x.left() - m.x) - at_x.width());
        // A place costs what nearest_free says for its height, and two for
        // each step left of the preferred one (a label that starts at its
        // line reads best); the cheapest wins, the first of equals. A place
        // further left costs at least its steps left, so the search stops
        // where those alone reach the best cost found.
        for (const bool over_lines : {false, true}) {
            if (!fits) break;
            std::optional<std::pair<int, QRectF>> best;
            for (int h = 0; !best || best->first > 2 * h; ++h) {
                const double left = std::max(preferred - h * step, leftmost);
                if (auto spot = nearest_free(at_x.translated(left - at_x.left(), 0), over_lines);
                    spot && (!best || spot->first + 2 * h < best->first))
                    best = std::pair{spot->first + 2 * h, spot->second};
                if (left <= leftmost || !thorough) break;
            }
            if (best) {
                placed.box = best->second;
                placed.over_lines = over_lines;
                break;
            }
        }
        if (placed.box) {
            placed.top = placed.box->bottom();
            taken.add(*placed.box);
            out.over_lines += placed.over_lines;
        } else {
            ++out.left_out;
        }
        marker_lines.add({QPointF(m.x, m.foot), QPointF(m.x, placed.top), m.half_width});
        out.places.push_back(placed);
    }
    return out;
}

} // namespace

std::vector<MarkerPlace> place_labels(const MarkerRoom& room,
                                      const std::vector<MarkerToPlace>& markers) {
    std::vector<bool> reserved(markers.size(), false);
    // Many markers (hundreds) only get their labels' own columns, and no
    // second round: the search grows with the square of their number.
    constexpr std::size_t most_searched = 64;
    const bool thorough = markers.size() <= most_searched;
    const LinesByX plotted_lines(room.lines);
    Layout best = place_once(room, plotted_lines, markers, reserved, thorough);
    Layout last = best;
    // Each round reserves the columns of the markers the last one could not
    // serve well; a marker once reserved stays so. A round costs a whole
    // layout, and a few settle what a picture's handful of markers needs.
    constexpr int max_rounds = 4;
    for (int round = 0; thorough && round < max_rounds && (best.left_out || best.over_lines);
         ++round) {
        bool more = false;
        for (std::size_t k = 0; k < markers.size(); ++k)
            if ((!last.places[k].box || last.places[k].over_lines) && !reserved[k])
                reserved[k] = more = true;
        if (!more) break;
        last = place_once(room, plotted_lines, markers, reserved, thorough);
        if (last.better_than(best)) best = last;
    }
    return best.places;
}

} // namespace plot
