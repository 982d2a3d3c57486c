#include "plot/figure.h"

#include "core/output_file.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <cmath>
#include <optional>

namespace plot {

namespace {

constexpr double crop_pad_inches = 0.1;
constexpr int jpeg_quality = 95;
// PNG compression on Qt's 0..100 scale (mapped onto zlib's levels; below
// about 20 it stores the pixels unpacked). 20 is one of zlib's fastest
// levels: a 400 dpi dot cloud packs to about 2.0 MB (smaller than at 50, as
// fast levels suit noisy pictures) in a fifth less time, a plane picture to
// some 270 kB instead of 190 kB.
constexpr int png_compression = 20;

enum class Kind { Png, Jpeg, Tiff, Pdf, Svg };

const char* formats_sentence() { return "use .png, .jpg, .tif, .pdf or .svg."; }

// Tight bounds grown by the pad, out to whole pixels and kept inside the figure.
QRect crop_rect(const QRectF& bounds, QSize figure_px, double dpi) {
    const QRect whole(QPoint(0, 0), figure_px);
    if (bounds.isEmpty()) return whole;
    const double pad = crop_pad_inches * dpi;
    const QRectF grown = bounds.adjusted(-pad, -pad, pad, pad);
    const int l = static_cast<int>(std::floor(grown.left()));
    const int t = static_cast<int>(std::floor(grown.top()));
    const int r = static_cast<int>(std::ceil(grown.right()));
    const int b = static_cast<int>(std::ceil(grown.bottom()));
    const QRect crop = QRect(QPoint(l, t), QPoint(r - 1, b - 1)).intersected(whole);
    return crop.isEmpty() ? whole : crop;
}

QString write_raster(const Figure& fig, QIODevice& file, Kind kind, double dpi) {
    const QSize px = fig.pixel_size(dpi);
    const bool opaque = fig.background().alpha() == 255;
    QImage picture(px, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    // The resolution goes in before painting, so anything that asks the
    // device agrees with the dpi the figure is drawn at.
    const int dpm = static_cast<int>(std::lround(dpi / 0.0254));
    picture.setDotsPerMeterX(dpm);
    picture.setDotsPerMeterY(dpm);
    picture.fill(Qt::transparent);
    QRectF bounds;
    {
        QPainter painter(&picture);
        bounds = fig.render(painter, dpi);
    }
    const QImage cropped = picture.copy(crop_rect(bounds, px, dpi));

    QImageWriter writer(&file, kind == Kind::Png ? "png" : kind == Kind::Jpeg ? "jpeg" : "tiff");
    if (kind == Kind::Png) writer.setCompression(png_compression);
    if (kind == Kind::Jpeg) writer.setQuality(jpeg_quality);
    if (kind == Kind::Tiff) writer.setCompression(1); // LZW: lossless and far smaller
    if (!writer.write(kind == Kind::Jpeg ? cropped.convertToFormat(QImage::Format_RGB32) : cropped))
        return writer.errorString();
    return {};
}

QString write_vector(const Figure& fig, QIODevice& file, Kind kind, double dpi) {
    const QRect crop = crop_rect(fig.tight_bounds(dpi), fig.pixel_size(dpi), dpi);
    const int resolution = std::max(1, static_cast<int>(std::lround(dpi)));
    if (kind == Kind::Pdf) {
        QPdfWriter pdf(&file);
        pdf.setResolution(resolution);
        pdf.setCreator(QStringLiteral("Psicloud"));
        const QSizeF inches(crop.width() / dpi, crop.height() / dpi);
        pdf.setPageLayout(QPageLayout(QPageSize(inches, QPageSize::Inch, QString(),
                                                QPageSize::ExactMatch),
                                      QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter painter;
        if (!painter.begin(&pdf)) return QStringLiteral("the PDF could not be started");
        painter.translate(-crop.topLeft());
        fig.render(painter, dpi);
        if (!painter.end()) return QStringLiteral("the PDF could not be finished");
        return {};
    }
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(crop.size());
    svg.setViewBox(QRect(QPoint(0, 0), crop.size()));
    svg.setResolution(resolution);
    svg.setTitle(QStringLiteral("Psicloud figure"));
    QPainter painter;
    if (!painter.begin(&svg)) return QStringLiteral("the SVG could not be started");
    painter.setClipRect(QRect(QPoint(0, 0), crop.size()));
    painter.translate(-crop.topLeft());
    fig.render(painter, dpi);
    if (!painter.end()) return QStringLiteral("the SVG could not be finished");
    return {};
}


std::optional<Kind> kind_of(const QString& extension) {
    const QString suffix = extension.toLower();
    if (suffix == QLatin1String("png")) return Kind::Png;
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) return Kind::Jpeg;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff")) return Kind::Tiff;
    if (suffix == QLatin1String("pdf")) return Kind::Pdf;
    if (suffix == QLatin1String("svg")) return Kind::Svg;
    return std::nullopt;
}

QString encode(const Figure& fig, Kind kind, double dpi, QByteArray& bytes) {
    bytes.clear();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return (kind == Kind::Pdf || kind == Kind::Svg) ? write_vector(fig, buffer, kind, dpi)
                                                    : write_raster(fig, buffer, kind, dpi);
}

} // namespace

QString encode_figure(const Figure& fig, const QString& extension, double dpi, QByteArray& bytes) {
    const auto kind = kind_of(extension);
    if (!kind) return QStringLiteral("Cannot save as \".%1\": %2").arg(extension, QLatin1String(formats_sentence()));
    if (!(dpi > 0) || !std::isfinite(dpi))
        return QStringLiteral("The resolution must be a positive number of dots per inch.");
    return encode(fig, *kind, dpi, bytes);
}

QString write_figure(const Figure& fig, const QString& path, double dpi) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const QString suffix = info.suffix().toLower();
    if (name.isEmpty())
        return QStringLiteral("Cannot save \"%1\": it names a folder, not a file.").arg(path);
    if (suffix.isEmpty())
        return QStringLiteral("Cannot save \"%1\": the name has no extension; %2")
            .arg(name, QLatin1String(formats_sentence()));
    const auto kind = kind_of(suffix);
    if (!kind)
        return QStringLiteral("Cannot save as \".%1\": %2").arg(info.suffix(), QLatin1String(formats_sentence()));
    if (!(dpi > 0) || !std::isfinite(dpi))
        return QStringLiteral("Cannot save \"%1\": the resolution must be a positive number of dots per inch.").arg(name);

    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return QStringLiteral("Cannot save \"%1\": the folder \"%2\" does not exist.")
            .arg(name, QDir::toNativeSeparators(folder.absoluteFilePath()));
    if (!folder.isDir())
        return QStringLiteral("Cannot save \"%1\": \"%2\" is not a folder.")
            .arg(name, QDir::toNativeSeparators(folder.absoluteFilePath()));

    auto cannot_write = [&](const QString& why) {
        return QStringLiteral("Cannot write \"%1\": %2").arg(QDir::toNativeSeparators(path), why);
    };
    // Opened first, so a folder that cannot take the file is told before
    // the picture is drawn.
    core::OutputFile file(QFile::encodeName(path).toStdString());
    if (file.failed()) return cannot_write(QString::fromLocal8Bit(file.error().c_str()));
    QByteArray bytes;
    if (const QString failed = encode(fig, *kind, dpi, bytes); !failed.isEmpty()) return cannot_write(failed);
    if (!file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) || !file.commit() || !file.publish())
        return cannot_write(QString::fromLocal8Bit(file.error().c_str()));
    return {};
}

} // namespace plot
