/*
 * Turns a text style and a dpi into a font, and places, measures or draws one string against an
 * anchor point. Measuring and drawing both get the baseline start from origin_for, so bounds
 * worked out beforehand agree with where the text lands. Nothing is kept between calls: each
 * builds its font and metrics anew.
 */
#include "plot/style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace plot {

QFont make_font(const TextStyle& style, double dpi) {
    QFont f(style.family);
    // Rounded to whole pixels and kept at 1 or more, as QFont refuses a pixel size of zero: 0.3 px
    // becomes 1, 9.6 px becomes 10.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(points_to_px(style.size_pt, dpi)))));
    f.setBold(style.bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

namespace {
// The font measured as `m` says: for Measure::Ahead a twin that differs only
// in a strategy without effect on scalable fonts, which gives it an engine
// of its own.
QFont measured_font(const TextStyle& style, double dpi, Measure m) {
    QFont f = make_font(style, dpi);
    if (m == Measure::Ahead)
        f.setStyleStrategy(QFont::StyleStrategy(f.styleStrategy() | QFont::PreferQuality));
    return f;
}

QPointF origin_for(const QFontMetricsF& fm, QPointF anchor, const QString& text, HAlign h,
                   VAlign v) {
    const double w = fm.horizontalAdvance(text);
    double x = anchor.x();
    if (h == HAlign::Center) x -= w / 2.0;
    if (h == HAlign::Right) x -= w;
    double y = anchor.y(); // baseline
    switch (v) {
    case VAlign::Top:
        y += fm.ascent();
        break;
    case VAlign::Center:
        // y grows downward: with ascent 12 and descent 4 the baseline goes 4 below the anchor, so
        // the box reaches 8 to either side of it.
        y += (fm.ascent() - fm.descent()) / 2.0;
        break;
    case VAlign::Bottom:
        y -= fm.descent();
        break;
    case VAlign::Baseline:
        break;
    }
    return {x, y};
}
} // namespace

QRectF text_bounds(QPointF anchor, const QString& text, const TextStyle& style, double dpi,
                   HAlign h, VAlign v, Measure m) {
    const QFontMetricsF fm(measured_font(style, dpi, m));
    const QPointF o = origin_for(fm, anchor, text, h, v);
    return QRectF(o.x(), o.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
}

QRectF text_ink_bounds(QPointF anchor, const QString& text, const TextStyle& style, double dpi,
                       HAlign h, VAlign v, Measure m) {
    const QFontMetricsF fm(measured_font(style, dpi, m));
    const QPointF o = origin_for(fm, anchor, text, h, v);
    // The tight rectangle is relative to a baseline start at (0, 0), hence the shift by the
    // origin.
    return fm.tightBoundingRect(text).translated(o);
}

QRectF draw_text(QPainter& painter, QPointF anchor, const QString& text, const TextStyle& style,
                 double dpi, HAlign h, VAlign v) {
    const QFont font = make_font(style, dpi);
    const QFontMetricsF fm(font);
    const QPointF o = origin_for(fm, anchor, text, h, v);
    // The caller's font and pen come back with restore().
    painter.save();
    painter.setFont(font);
    painter.setPen(style.color);
    painter.drawText(o, text);
    painter.restore();
    return QRectF(o.x(), o.y() - fm.ascent(), fm.horizontalAdvance(text), fm.height());
}

} // namespace plot
