#pragma once
// Flat axes: one coloured image of a grid of values, straight lines and texts
// in data coordinates, a frame with ticks, a grid, axis labels and a title.
// Sizes are in points and become pixels through the dpi given to draw().

#include "plot/colour_key.h"
#include "plot/figure.h"
#include "plot/style.h"

#include <QColor>
#include <QRgb>
#include <QString>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace plot {

// Colours by bins: colour i for values from edges[i] up to edges[i + 1].
// Values below the first edge take the first colour, values above the last
// the last one, and the last edge itself still falls in the last bin.
// A not-a-number counts as 0.
struct BoundaryColormap {
    std::vector<double> edges; // n + 1, increasing
    std::vector<QRgb> colors;  // n

    std::size_t bin_of(double v) const;
    QRgb color_of(double v) const { return colors[bin_of(v)]; }
};

// Where the image lies in data coordinates: its outer edges, so the samples
// sit at the centres of the cells.
struct Extent {
    double left = 0.0;
    double right = 1.0;
    double bottom = 0.0;
    double top = 1.0;
};

// A text as a draw shows it: what it says and the box it covers in device
// pixels (its advance by the font's full height, as text_bounds gives it).
struct TextBox {
    QString text;
    QRectF box;
};

class Axes2D : public Axes {
  public:
    Axes2D() = default;

    // Fill of the axes box under everything else (none by default).
    void set_facecolor(QColor c) { facecolor_ = c; }

    // The image: `values` holds ny rows of nx values, row 0 at the bottom
    // (value (i, j) at values[j * nx + i]); another length, or a colour map
    // without n colours and n + 1 edges, throws std::invalid_argument.
    // It is resampled bicubically to the device pixels it covers and only
    // then coloured, so bin borders stay sharp at any size. A second call
    // replaces the image.
    void image(std::vector<double> values, int nx, int ny, Extent extent, BoundaryColormap cmap);
    // An image of colours given as they are, laid out as image()'s values
    // (colour (i, j) at colours[j * nx + i], alpha ignored); another length
    // throws std::invalid_argument. Each of red, green and blue is resampled
    // to the device pixels as image() resamples values, and rounded and
    // clamped to 0..255. It replaces any image, as image() replaces it.
    void rgb_image(const std::vector<QRgb>& colours, int nx, int ny, Extent extent);

    // A colour key beside the box, right of its top corner (colour_key.h),
    // drawn after everything else; its texts count among text_boxes.
    void set_colour_key(ColourKey key) { key_ = std::move(key); }

    // A straight line between two data points, clipped to the axes box;
    // its width in points.
    void plot(double x0, double y0, double x1, double y1, QColor color, double width_pt = 1.5);
    // Text anchored at a data point; not clipped.
    void text(double x, double y, const QString& s, const TextStyle& style = {},
              HAlign h = HAlign::Left, VAlign v = VAlign::Baseline);

    // A marked place along x: a line at `x` from `y0` up to a label that
    // names it, both in the style's colour (data coordinates; the line's
    // width in points). The label's place is settled at each draw, with the
    // fonts of its dpi, so that it stays readable (place_labels in
    // marker_labels.h has the rule in full): beside the line with its bottom
    // at `y1`, right of the line, or moved left as far as it must to stay
    // inside the box; where that is not free, the nearest free height above
    // it, else below it, in steps of a point, or else a place further left,
    // up to the line's other side. A place is free when the label lies
    // inside the box, covers no text (the texts, the title, the labels placed
    // before) and no line (the plotted lines, the lines of the markers placed
    // before), and its own line, which ends at its bottom, crosses no text.
    // Markers are placed in the order added: add those on the right first,
    // so that crowded labels step up to the left, over the lines of their
    // neighbours. With no place clear of the plotted lines the label may
    // cover them; with none at all it is left out (after the others have
    // been placed again to make room) and its line ends at `y1`.
    void marker(double x, double y0, double y1, const QString& label, const TextStyle& style,
                double line_width_pt = 0.75);

    // Data limits of the finished picture. Until they are set, they follow
    // the image extent (or the lines, or 0..1). lo > hi turns the axis over;
    // lo == hi leaves the axis without a scale: only the frame is drawn.
    void set_xlim(double lo, double hi) { xlim_ = std::pair{lo, hi}; }
    void set_ylim(double lo, double hi) { ylim_ = std::pair{lo, hi}; }
    std::pair<double, double> xlim() const;
    std::pair<double, double> ylim() const;
    // Equal aspect: the box shrinks, centred, until a data unit has the same
    // length along both axes.
    void set_aspect_equal(bool on) { aspect_equal_ = on; }

    void grid(bool on, QColor color = QColor(0xb0, 0xb0, 0xb0)) {
        grid_on_ = on;
        grid_color_ = color;
    }
    void set_frame_color(QColor c) { frame_color_ = c; }
    // Colour of the tick marks and their labels on both axes.
    void set_tick_color(QColor c) { tick_color_ = c; }

    void set_xlabel(const QString& s, const TextStyle& style = {}) {
        xlabel_ = s;
        xlabel_style_ = style;
    }
    void set_ylabel(const QString& s, const TextStyle& style = {}) {
        ylabel_ = s;
        ylabel_style_ = style;
    }
    // Title centred over the axes with its baseline at `y` in axes units
    // (0 the bottom edge of the box, 1 its top edge).
    void set_title(const QString& s, const TextStyle& style = {}, double y = 1.0) {
        title_ = s;
        title_style_ = style;
        title_y_ = y;
    }

    // The axes box that draw() uses inside `rect`: `rect` itself, or a centred
    // part of it when the aspect is equal.
    QRectF box(const QRectF& rect) const;

    QRectF draw(QPainter& painter, const QRectF& rect, double dpi) const override;
    // The frame, ticks, labels, title and texts, found without drawing; the
    // image, the grid and the lines stay inside the box.
    QRectF reach(const QRectF& rect, double dpi) const override;

    // Every text a draw into `rect` at `dpi` shows, in the order drawn: tick
    // labels (x, then y) and their power of ten, the texts, the markers'
    // labels, the axis labels and the title. Measured, not drawn; the same
    // fonts and places as draw().
    std::vector<TextBox> text_boxes(const QRectF& rect, double dpi) const;

  private:
    // One draw's state and its parts (axes2d.cpp).
    struct Drawing;
    struct Line {
        double x0, y0, x1, y1;
        QColor color;
        double width_pt;
    };
    struct Text {
        double x, y;
        QString s;
        TextStyle style;
        HAlign h;
        VAlign v;
    };
    struct Marker {
        double x, y0, y1;
        QString label;
        TextStyle style;
        double width_pt;
    };
    struct Image {
        std::vector<double> values;
        int nx = 0;
        int ny = 0;
        Extent extent;
        BoundaryColormap cmap;
        // Colours instead of values: `values` holds the red, green and blue
        // planes of nx * ny each, one after the other.
        bool rgb = false;
    };

    QRectF draw_image(QPainter& painter, const QRectF& box, std::pair<double, double> xl,
                      std::pair<double, double> yl) const;
    // draw(), with the fill, image and lines too when `with_marks`; the texts'
    // boxes go to `boxes` when it is given.
    QRectF draw_parts(QPainter& painter, const QRectF& rect, double dpi, bool with_marks,
                      std::vector<TextBox>* boxes) const;

    std::optional<QColor> facecolor_;
    std::optional<Image> image_;
    std::optional<ColourKey> key_;
    std::vector<Line> lines_;
    std::vector<Text> texts_;
    std::vector<Marker> markers_;
    std::optional<std::pair<double, double>> xlim_;
    std::optional<std::pair<double, double>> ylim_;
    bool aspect_equal_ = false;
    bool grid_on_ = false;
    QColor grid_color_{0xb0, 0xb0, 0xb0};
    QColor frame_color_{Qt::black};
    QColor tick_color_{Qt::black};
    QString xlabel_, ylabel_, title_;
    TextStyle xlabel_style_, ylabel_style_, title_style_;
    double title_y_ = 1.0;
};

} // namespace plot
