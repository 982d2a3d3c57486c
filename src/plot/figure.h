#pragma once
// A figure: a background colour, a nominal size in inches and one set of axes.
// The same render() draws the screen picture and a 400 dpi file; only the dpi
// changes, so point-sized fonts, line widths and marker areas scale by themselves.
//
// Units throughout the plot layer: sizes of type, lines and markers are in
// points (1/72 inch); positions given to or returned by a draw are device
// pixels of the painter; the dpi (dots per inch) of a draw turns one into the
// other (points_to_px in style.h); a figure's size is in inches.
//
// Threads: a figure and its axes are plain data. Drawing them (render,
// tight_bounds, Axes::draw and measure, encode_figure, write_figure) only
// reads them and keeps no state from one call to the next, so distinct
// figures may be drawn on distinct threads at once (psicloud-export writes
// several pictures side by side), each into its own painter, and so may one
// figure. Nothing may change a figure or its axes (the setters, add_axes,
// scatter, turn, ...) while any thread draws it. A 3D draw may itself use a
// second thread for a while (see depth_sort.h).

#include <QColor>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>

class QPainter;

namespace plot {

// Base of Axes2D and Axes3D. An axes draws itself into a rectangle of the
// painter's device; `dpi` is the device's dots per inch (points = dpi / 72 px).
class Axes {
  public:
    virtual ~Axes() = default;

    // Draws everything of the axes (background, marks, frame, ticks, labels,
    // title, texts) with `rect` as the axes box in device pixels, and returns
    // the bounding box in device pixels of everything it drew, title and
    // labels included; the figure writer crops to it.
    virtual QRectF draw(QPainter& painter, const QRectF& rect, double dpi) const = 0;
    // What draw() would return, found by drawing into a painter whose device
    // keeps nothing. An axes may leave out what cannot change the box: the
    // marks of a 3D axes cost far more than the rest and lie within its box.
    virtual QRectF measure(QPainter& painter, const QRectF& rect, double dpi) const {
        return draw(painter, rect, dpi);
    }
    // How far a draw into `rect` reaches beyond it where that may pass the
    // figure's edge (texts beside the box), found without drawing; the
    // figure moves the axes to keep it in (placed_axes_rect). Nothing (a
    // null rectangle) for axes that keep within the figure's margins, as 3D
    // axes keep their texts.
    virtual QRectF reach(const QRectF& /*rect*/, double /*dpi*/) const { return {}; }

    // 3D axes turn and zoom under the mouse; 2D axes do not.
    virtual bool can_turn() const { return false; }
    virtual void turn(double /*d_azimuth_deg*/, double /*d_elevation_deg*/) {}
    virtual void zoom(double /*factor*/) {}
    // While a drag turns the view, the axes may draw a faster likeness of
    // their marks; set back to false, they draw exactly again.
    virtual void set_draft(bool /*on*/) {}
};

class Figure {
  public:
    explicit Figure(QColor background = QColor(Qt::black));

    QColor background() const { return background_; }

    // Nominal size in inches; the canvas sets it from its own size at 100
    // pixels an inch.
    QSizeF size_inches() const { return size_inches_; }
    void set_size_inches(QSizeF s) { size_inches_ = s; }

    // The one axes of the figure (a one-by-one layout).
    template <class A, class... Args> A& add_axes(Args&&... args) {
        auto a = std::make_unique<A>(std::forward<Args>(args)...);
        A& ref = *a;
        axes_ = std::move(a);
        return ref;
    }
    Axes* axes() { return axes_.get(); }
    const Axes* axes() const { return axes_.get(); }

    // Pixel size of the figure at `dpi`: inches times dpi, rounded, at least 1.
    QSize pixel_size(double dpi) const;
    // Box of the axes, in pixels, inside a figure of `figure_px` pixels.
    QRectF axes_rect(QSizeF figure_px) const;
    // Where render() and tight_bounds() put the axes at `dpi`: axes_rect,
    // or where the axes would reach past an edge of the figure (wide tick
    // labels push the vertical axis label past the left edge), that box
    // moved inwards by whole pixels, so the picture is the same one shifted
    // and nothing is cut: with a little room to the edge where the other
    // side has it, and where the axes are wider (taller) than the figure,
    // so that the left (top) is in.
    QRectF placed_axes_rect(double dpi) const;

    // Fills the background over the whole figure at `dpi` and draws the axes.
    // The painter's device is expected to be pixel_size(dpi) large, painter
    // coordinates being device pixels. Returns what tight_bounds(dpi) returns,
    // so a writer that renders anyway needs no second pass.
    QRectF render(QPainter& painter, double dpi) const;

    // Bounding box in pixels (at `dpi`) of everything drawn, clipped to the figure.
    // Found by drawing into a device that keeps nothing.
    QRectF tight_bounds(double dpi) const;

  private:
    QColor background_;
    QSizeF size_inches_{5.07, 5.07};
    std::unique_ptr<Axes> axes_;
};

// The part of a figure of `figure_px` pixels at `dpi` that a saved picture
// keeps: `bounds` (tight bounds) grown by a pad of a tenth of an inch, out to
// whole pixels and kept inside the figure; the whole figure when `bounds` is
// empty.
inline constexpr double crop_pad_inches = 0.1;
QRect crop_rect(const QRectF& bounds, QSize figure_px, double dpi);

// `fig` encoded as the file format that `extension` names (png, jpg/jpeg,
// tif/tiff as pictures; pdf, svg as vector files; any case), at `dpi`, cropped
// to the tight bounds with a small pad, the dpi recorded in the data. Encoded
// in memory, so no library ever sees a failing file. Returns an empty string
// and fills `bytes`, otherwise a sentence that says why it cannot be encoded.
QString encode_figure(const Figure& fig, const QString& extension, double dpi, QByteArray& bytes);

// A picture of exactly width x height pixels (an icon, a thumbnail): the
// figure drawn at `dpi`, its drawn part scaled to fit with a small margin and
// centred on the background, encoded as `format` ("png", "jpeg" or "tiff"),
// the dpi of the scaled drawing recorded. Encoded in memory as encode_figure
// is; returns an empty string and fills `bytes`, otherwise why not.
QString encode_sized_figure(const Figure& fig, const QByteArray& format, double dpi, int width,
                            int height, QByteArray& bytes);

// Writes `fig` to `path` at `dpi`, encoded as encode_figure does for the
// path's extension. The file is written so that nothing is lost: the old file
// stays as it was until the new one is complete and on the disk, and a failed
// write leaves nothing behind; a device or pipe is written into. The path goes
// to the system in the local 8-bit encoding. Returns an empty string on
// success, otherwise a sentence that says why it failed, with the system's
// reason ("No space left on device").
QString write_figure(const Figure& fig, const QString& path, double dpi);

} // namespace plot
