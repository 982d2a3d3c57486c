#pragma once
// Small drawing helpers shared by the 2D and 3D axes: sizes given in points
// become device pixels through the dpi passed down from Figure::render, never
// through the device's own idea of its resolution, so the screen and a 400 dpi
// file agree.

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;

namespace plot {

inline double points_to_px(double points, double dpi) {
    return points * dpi / 72.0;
}

// The family used where a caller names none.
inline const char* default_font_family() {
    return "DejaVu Sans";
}

struct TextStyle {
    QString family = default_font_family();
    double size_pt = 10.0;
    bool bold = false;
    QColor color = QColor(Qt::black);
};

// A font of the style's family and weight whose pixel size is size_pt at dpi.
QFont make_font(const TextStyle& style, double dpi);

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Baseline, Bottom };

// Draws `text` anchored at `anchor` (device pixels) and returns the box it covers.
QRectF draw_text(QPainter& painter, QPointF anchor, const QString& text, const TextStyle& style,
                 double dpi, HAlign h = HAlign::Left, VAlign v = VAlign::Baseline);

// How a text is measured. A font engine keeps the glyphs it has loaded, and
// glyphs first loaded for their measure long before a draw come out a shade
// different at their edges in that draw. Layout worked out ahead of a draw,
// which must not change the picture, measures with a twin of the font that
// drawing never uses: the same glyphs and metrics from an engine of its own.
enum class Measure { AsDrawn, Ahead };

// Box `draw_text` would cover, without drawing.
QRectF text_bounds(QPointF anchor, const QString& text, const TextStyle& style, double dpi,
                   HAlign h = HAlign::Left, VAlign v = VAlign::Baseline,
                   Measure m = Measure::AsDrawn);

// Box of the ink alone: tighter than text_bounds, which spans the font's full
// ascent and descent and the advance. Crops around a figure use this one.
QRectF text_ink_bounds(QPointF anchor, const QString& text, const TextStyle& style, double dpi,
                       HAlign h = HAlign::Left, VAlign v = VAlign::Baseline,
                       Measure m = Measure::AsDrawn);

} // namespace plot
