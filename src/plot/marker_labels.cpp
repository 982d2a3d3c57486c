#include "plot/marker_labels.h"

#include <algorithm>
#include <cmath>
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
    bool meets(double top, double bottom) const {
        for (const auto& [t, b] : spans_) {
            if (t >= bottom) break;
            if (b > top) return true;
        }
        return false;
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

struct Layout {
    std::vector<MarkerPlace> places;
    int left_out = 0, over_lines = 0;
    bool better_than(const Layout& o) const {
        return left_out != o.left_out ? left_out < o.left_out : over_lines < o.over_lines;
    }
};

// One pass in the given order; the markers flagged in `reserved` have their
// columns kept clear by the labels placed before them.
Layout place_once(const MarkerRoom& r, const std::vector<MarkerToPlace>& markers,
                  const std::vector<bool>& reserved) {
    Layout out;
    std::vector<QRectF> taken = r.texts;
    std::vector<PlacedLine> marker_lines;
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
        std::vector<PlacedLine> keep_off = marker_lines;
        for (std::size_t k = j + 1; k < markers.size(); ++k)
            if (reserved[k])
                keep_off.push_back({QPointF(markers[k].x, markers[k].foot),
                                    QPointF(markers[k].x, room.top()), markers[k].half_width});
        // What the label's own line passes (texts only) and how low the
        // label may go: not below the room nor its line's foot.
        TakenRows under;
        for (const QRectF& t : taken)
            if (t.left() - clear < m.x + m.half_width && t.right() + clear > m.x - m.half_width)
                under.add(t.top() - clear, t.bottom() + clear);
        under.settle();
        const double lowest = std::min(room.bottom(), m.foot);
        // The nearest free height for the label at `wanted` (its left edge
        // fixed), and what it costs.
        const auto nearest_free = [&](const QRectF& wanted,
                                      bool over_lines) -> std::optional<std::pair<int, QRectF>> {
            TakenRows always, plotted;
            const double x0 = wanted.left() - clear, x1 = wanted.right() + clear;
            for (const QRectF& t : taken)
                if (t.left() < x1 && t.right() > x0)
                    always.add(t.top() - clear, t.bottom() + clear);
            for (const PlacedLine& l : keep_off)
                if (auto rows = rows_over(l, x0, x1, l.half_width))
                    always.add(rows->first, rows->second);
            if (!over_lines)
                for (const PlacedLine& l : r.lines)
                    if (auto rows = rows_over(l, x0, x1, l.half_width + clear))
                        plotted.add(rows->first, rows->second);
            always.settle();
            plotted.settle();
            const auto free = [&](const QRectF& box) {
                return box.top() >= room.top() && box.bottom() <= lowest &&
                       !always.meets(box.top(), box.bottom()) &&
                       !plotted.meets(box.top(), box.bottom()) &&
                       !under.meets(box.bottom(), m.foot);
            };
            int k = 0;
            for (; wanted.top() - k * step >= room.top(); ++k)
                if (const QRectF box = wanted.translated(0, -k * step); free(box))
                    return std::pair{k, box};
            // Below the wanted height only where nothing above is free: each
            // step down costs more than all the steps up there are.
            for (int down = 1; wanted.bottom() + down * step <= lowest; ++down)
                if (const QRectF box = wanted.translated(0, down * step); free(box))
                    return std::pair{k + down, box};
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
                if (left <= leftmost) break;
            }
            if (best) {
                placed.box = best->second;
                placed.over_lines = over_lines;
                break;
            }
        }
        if (placed.box) {
            placed.top = placed.box->bottom();
            taken.push_back(*placed.box);
            out.over_lines += placed.over_lines;
        } else {
            ++out.left_out;
        }
        marker_lines.push_back({QPointF(m.x, m.foot), QPointF(m.x, placed.top), m.half_width});
        out.places.push_back(placed);
    }
    return out;
}

} // namespace

std::vector<MarkerPlace> place_labels(const MarkerRoom& room,
                                      const std::vector<MarkerToPlace>& markers) {
    std::vector<bool> reserved(markers.size(), false);
    Layout best = place_once(room, markers, reserved);
    Layout last = best;
    // Each round reserves the columns of the markers the last one could not
    // serve well; a marker once reserved stays so, so this ends.
    for (std::size_t round = 0; round < markers.size() && (best.left_out || best.over_lines);
         ++round) {
        bool more = false;
        for (std::size_t k = 0; k < markers.size(); ++k)
            if ((!last.places[k].box || last.places[k].over_lines) && !reserved[k])
                reserved[k] = more = true;
        if (!more) break;
        last = place_once(room, markers, reserved);
        if (last.better_than(best)) best = last;
    }
    return best.places;
}

} // namespace plot
