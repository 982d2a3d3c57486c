/*
 * Lays out, draws and measures the key around a single rectangle, the bar. The layout fixes the
 * bar from the box's top right corner, and drawing and ink measurement both derive their text
 * positions from it through the same two anchor functions, so they agree. Full text boxes make up
 * the layout's bounds, while the box handed back to callers unites the bar with the ink of the
 * texts.
 */
#include "plot/colour_key.h"

#include <QImage>
#include <QPainter>
#include <algorithm>

namespace plot {

namespace {

constexpr double label_pad_pt = 3.0;   // the bar to its labels
constexpr double caption_pad_pt = 3.0; // the caption to the bar
constexpr double outline_pt = 0.5;

QPointF caption_anchor(const QRectF& bar, double dpi) {
    return QPointF(bar.left(), bar.top() - points_to_px(caption_pad_pt, dpi));
}

// Device y grows downwards, so a place is measured up from the bottom edge: with a bar from y 100
// to 200, 0.25 gives 175. Places outside 0 to 1 land on the nearer end.
QPointF label_anchor(const QRectF& bar, double at, double dpi) {
    return QPointF(bar.right() + points_to_px(label_pad_pt, dpi),
                   bar.bottom() - std::clamp(at, 0.0, 1.0) * bar.height());
}

// The bar and the ink of the texts of a key laid out as `at`.
QRectF key_ink(const ColourKey& key, const KeyLayout& at, double dpi, Measure m) {
    QRectF ink = at.bar;
    for (const auto& [place, text] : key.labels)
        ink = ink.united(text_ink_bounds(label_anchor(at.bar, place, dpi), text, key.style, dpi,
                                         HAlign::Left, VAlign::Center, m));
    if (!key.caption.isEmpty())
        ink = ink.united(text_ink_bounds(caption_anchor(at.bar, dpi), key.caption, key.style, dpi,
                                         HAlign::Left, VAlign::Bottom, m));
    return ink;
}

} // namespace

KeyLayout colour_key_layout(const ColourKey& key, const QRectF& box, double dpi, Measure m) {
    KeyLayout out;
    const double gap = points_to_px(key.gap_pt, dpi);
    // The caption's top at the box's top, the bar under it.
    double top = box.top();
    // Only the height is used, so the caption can be measured at the origin, before the bar it
    // stands on has a place.
    if (!key.caption.isEmpty())
        top +=
            text_bounds(QPointF(0, 0), key.caption, key.style, dpi, HAlign::Left, VAlign::Bottom, m)
                .height() +
            points_to_px(caption_pad_pt, dpi);
    out.bar = QRectF(box.right() + gap, top, points_to_px(key.bar_width_pt, dpi),
                     points_to_px(key.bar_height_pt, dpi));
    out.bounds = out.bar;
    for (const auto& [at, text] : key.labels) {
        out.labels.push_back(text_bounds(label_anchor(out.bar, at, dpi), text, key.style, dpi,
                                         HAlign::Left, VAlign::Center, m));
        out.bounds = out.bounds.united(out.labels.back());
    }
    if (!key.caption.isEmpty()) {
        out.caption = text_bounds(caption_anchor(out.bar, dpi), key.caption, key.style, dpi,
                                  HAlign::Left, VAlign::Bottom, m);
        out.bounds = out.bounds.united(out.caption);
    }
    return out;
}

QRectF draw_colour_key(QPainter& painter, const ColourKey& key, const QRectF& box, double dpi) {
    const KeyLayout at = colour_key_layout(key, box, dpi);
    // Without colours there is nothing to stretch, but the outline and the texts are still drawn.
    if (!key.colours.empty()) {
        // One pixel a colour, top row the last colour, stretched over the
        // bar without smoothing: each colour keeps its own stretch.
        QImage strip(1, static_cast<int>(key.colours.size()), QImage::Format_RGB32);
        // Image rows run downwards, so of three colours the first goes to row 2 and the last to
        // row 0.
        for (std::size_t k = 0; k < key.colours.size(); ++k)
            strip.setPixel(0, static_cast<int>(key.colours.size() - 1 - k), key.colours[k]);
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(at.bar, strip);
        painter.restore();
    }
    // The outline follows the strip, which would otherwise cover the inner half of the line.
    painter.save();
    painter.setPen(QPen(key.style.color, points_to_px(outline_pt, dpi)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(at.bar);
    painter.restore();
    for (const auto& [place, text] : key.labels) {
        const QPointF anchor = label_anchor(at.bar, place, dpi);
        draw_text(painter, anchor, text, key.style, dpi, HAlign::Left, VAlign::Center);
    }
    if (!key.caption.isEmpty()) {
        const QPointF anchor = caption_anchor(at.bar, dpi);
        draw_text(painter, anchor, key.caption, key.style, dpi, HAlign::Left, VAlign::Bottom);
    }
    return key_ink(key, at, dpi, Measure::AsDrawn);
}

QRectF colour_key_reach(const ColourKey& key, const QRectF& box, double dpi) {
    // Layout and ink are measured in the same mode, since the caption's height also sets where the
    // bar starts.
    return key_ink(key, colour_key_layout(key, box, dpi, Measure::Ahead), dpi, Measure::Ahead);
}

} // namespace plot
