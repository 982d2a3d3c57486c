#include "core/big_vector.h"
#include "core/output_file.h"
#include "core/parallel.h"
#include "plot/big_image.h"
#include "plot/figure.h"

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
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <optional>

namespace plot {

namespace {

constexpr int jpeg_quality = 95;
// PNG pictures are packed by libdeflate at its level 1, each row filtered
// by "none" or "up", whichever looks cheaper. A 400 dpi dot cloud is noise to
// any filter (the unfiltered rows pack best), a plane picture is runs of
// colour the row above predicts; the other three filters buy a few percent
// for twice the time. Against Qt's writer (zlib, all five filters tried) a
// dot cloud packs to some 2.2 MB instead of 2.0 MB in under half the time,
// a plane picture to 190 kB instead of 270 kB.
constexpr int png_deflate_level = 1;
constexpr std::size_t png_idat_bytes = std::size_t{1} << 20;
// From this many pixels the rows are filtered on two threads.
constexpr std::size_t png_pixels_for_two_threads = std::size_t{1} << 20;

enum class Kind { Png, Jpeg, Tiff, Pdf, Svg };

const char* formats_sentence() {
    return "use .png, .jpg, .tif, .pdf or .svg.";
}

void put_u32(QByteArray& out, std::uint32_t v) {
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(b, 4);
}

void put_chunk(QByteArray& out, const char (&type)[5], const unsigned char* data,
               std::size_t size) {
    put_u32(out, static_cast<std::uint32_t>(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    if (size) out.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto* typed = reinterpret_cast<const unsigned char*>(out.constData() + start);
    put_u32(out, libdeflate_crc32(0, typed, size + 4));
}

// How well a filtered row may pack, by the usual guess: the sum of its bytes
// read as signed numbers (small differences pack well). A byte b counts as
// min(b, 256 - b), its size as a signed number; with no branch in the loop
// the compiler can run it on many bytes at once.
inline unsigned signed_size(unsigned char b) {
    const unsigned char negated = static_cast<unsigned char>(-b);
    return b < negated ? b : negated;
}

// `rect` of `image` (Format_RGB32 or Format_ARGB32) as a PNG of 8-bit RGB or
// RGBA samples with the image's resolution in pHYs, appended to `out`.
QString encode_png(const QImage& image, const QRect& rect, QByteArray& out) {
    const bool alpha = image.format() == QImage::Format_ARGB32;
    const std::size_t channels = alpha ? 4 : 3;
    const std::size_t width = static_cast<std::size_t>(rect.width());
    const std::size_t height = static_cast<std::size_t>(rect.height());
    const std::size_t row_bytes = width * channels;

    // Filtered rows, each behind its filter byte, as the deflate stream wants them.
    const std::size_t raw_size = (row_bytes + 1) * height;
    core::big_array<unsigned char> raw = core::make_big_array<unsigned char>(raw_size);
    // Row y of the picture as samples.
    const auto unpack = [&](std::size_t y, unsigned char* p) {
        const auto* line =
            reinterpret_cast<const QRgb*>(image.constScanLine(rect.top() + static_cast<int>(y))) +
            rect.left();
        if (alpha) {
            for (std::size_t x = 0; x < width; ++x, p += 4) {
                p[0] = static_cast<unsigned char>(qRed(line[x]));
                p[1] = static_cast<unsigned char>(qGreen(line[x]));
                p[2] = static_cast<unsigned char>(qBlue(line[x]));
                p[3] = static_cast<unsigned char>(qAlpha(line[x]));
            }
        } else {
            for (std::size_t x = 0; x < width; ++x, p += 3) {
                p[0] = static_cast<unsigned char>(qRed(line[x]));
                p[1] = static_cast<unsigned char>(qGreen(line[x]));
                p[2] = static_cast<unsigned char>(qBlue(line[x]));
            }
        }
    };
    // Each row's filter depends only on it and the row above, so a large
    // picture is filtered in two pieces of rows at once, each starting from
    // the row above its first: the same bytes as one pass.
    const std::size_t parts = core::parts_for(width * height, png_pixels_for_two_threads);
    core::parallel_parts(parts, [&](std::size_t part) {
        const auto [y0, y1] = core::part_range(height, parts, part);
        std::unique_ptr<unsigned char[]> rows(new unsigned char[2 * row_bytes]);
        unsigned char* above = rows.get();
        unsigned char* here = rows.get() + row_bytes;
        std::unique_ptr<unsigned char[]> up(new unsigned char[row_bytes]);
        if (y0 > 0) unpack(y0 - 1, above);
        for (std::size_t y = y0; y < y1; ++y) {
            unpack(y, here);
            unsigned char* dest = raw.get() + y * (row_bytes + 1);
            bool use_up = false;
            if (y > 0) {
                std::uint64_t cost_none = 0;
                std::uint64_t cost_up = 0;
                for (std::size_t i = 0; i < row_bytes; ++i) {
                    up[i] = static_cast<unsigned char>(here[i] - above[i]);
                    cost_none += signed_size(here[i]);
                    cost_up += signed_size(up[i]);
                }
                use_up = cost_up < cost_none;
            }
            dest[0] = use_up ? 2 : 0;
            std::memcpy(dest + 1, use_up ? up.get() : here, row_bytes);
            std::swap(above, here);
        }
    });

    libdeflate_compressor* compressor = libdeflate_alloc_compressor(png_deflate_level);
    if (!compressor) return QStringLiteral("there is not enough memory to pack the picture");
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, raw_size);
    std::unique_ptr<unsigned char[]> packed(new unsigned char[bound]);
    const std::size_t packed_size =
        libdeflate_zlib_compress(compressor, raw.get(), raw_size, packed.get(), bound);
    libdeflate_free_compressor(compressor);
    raw.reset();
    if (packed_size == 0) return QStringLiteral("the picture could not be packed");

    out.reserve(out.size() +
                static_cast<qsizetype>(packed_size + packed_size / png_idat_bytes * 12 + 128));
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::array<unsigned char, 13> header{};
    auto be32 = [](unsigned char* at, std::uint32_t v) {
        at[0] = static_cast<unsigned char>(v >> 24);
        at[1] = static_cast<unsigned char>(v >> 16);
        at[2] = static_cast<unsigned char>(v >> 8);
        at[3] = static_cast<unsigned char>(v);
    };
    be32(header.data(), static_cast<std::uint32_t>(width));
    be32(header.data() + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;             // bits a sample
    header[9] = alpha ? 6 : 2; // RGBA or RGB; compression, filter method and interlace stay 0
    put_chunk(out, "IHDR", header.data(), header.size());
    std::array<unsigned char, 9> physical{};
    be32(physical.data(), static_cast<std::uint32_t>(image.dotsPerMeterX()));
    be32(physical.data() + 4, static_cast<std::uint32_t>(image.dotsPerMeterY()));
    physical[8] = 1; // the unit is the metre
    put_chunk(out, "pHYs", physical.data(), physical.size());
    for (std::size_t at = 0; at < packed_size; at += png_idat_bytes)
        put_chunk(out, "IDAT", packed.get() + at, std::min(png_idat_bytes, packed_size - at));
    put_chunk(out, "IEND", nullptr, 0);
    return {};
}

QString write_raster(const Figure& fig, QIODevice& file, Kind kind, double dpi) {
    const QSize px = fig.pixel_size(dpi);
    const bool opaque = fig.background().alpha() == 255;
    QImage picture =
        big_image(px, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) return QStringLiteral("there is not enough memory to draw the picture");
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
    const QRect crop = crop_rect(bounds, px, dpi);

    if (kind == Kind::Png) {
        // Read in place when opaque; a translucent picture is stored with
        // straight (not premultiplied) alpha, as PNG has it.
        QByteArray png;
        const QString failed =
            opaque ? encode_png(picture, crop, png)
                   : encode_png(picture.copy(crop).convertToFormat(QImage::Format_ARGB32),
                                QRect(QPoint(0, 0), crop.size()), png);
        if (!failed.isEmpty()) return failed;
        if (file.write(png) != png.size()) return file.errorString();
        return {};
    }
    const QImage cropped = picture.copy(crop);
    QImageWriter writer(&file, kind == Kind::Jpeg ? "jpeg" : "tiff");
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
        pdf.setPageLayout(
            QPageLayout(QPageSize(inches, QPageSize::Inch, QString(), QPageSize::ExactMatch),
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

// The smallest rectangle holding every pixel that is not the background.
QRect drawn_part(const QImage& image, QRgb background) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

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

QString encode_figure(const Figure& fig, const QString& extension, double dpi, QByteArray& bytes) {
    const auto kind = kind_of(extension);
    if (!kind)
        return QStringLiteral("Cannot save as \".%1\": %2")
            .arg(extension, QLatin1String(formats_sentence()));
    if (!(dpi > 0) || !std::isfinite(dpi))
        return QStringLiteral("The resolution must be a positive number of dots per inch.");
    return encode(fig, *kind, dpi, bytes);
}

QString encode_sized_figure(const plot::Figure& fig, const QByteArray& format, double dpi,
                            int width, int height, QByteArray& bytes) {
    const QColor background = fig.background();
    QImage whole(fig.pixel_size(dpi), QImage::Format_RGB32);
    whole.fill(background);
    {
        QPainter painter(&whole);
        fig.render(painter, dpi);
    }
    const QRect part = drawn_part(whole, background.rgb());
    const QImage drawn = part.isEmpty() ? whole : whole.copy(part);
    // A twentieth of the side stays free all round, so the drawing does not
    // touch the edge of an icon.
    const QSize room(std::max(1, width - 2 * (width / 20)),
                     std::max(1, height - 2 * (height / 20)));
    const QImage scaled = drawn.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage out(width, height, QImage::Format_RGB32);
    out.fill(background);
    const int dpm =
        static_cast<int>(std::lround(dpi * scaled.width() / std::max(1, drawn.width()) / 0.0254));
    out.setDotsPerMeterX(dpm);
    out.setDotsPerMeterY(dpm);
    {
        QPainter painter(&out);
        painter.drawImage((width - scaled.width()) / 2, (height - scaled.height()) / 2, scaled);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(out)) return writer.errorString();
    return {};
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
        return QStringLiteral("Cannot save as \".%1\": %2")
            .arg(info.suffix(), QLatin1String(formats_sentence()));
    if (!(dpi > 0) || !std::isfinite(dpi))
        return QStringLiteral(
                   "Cannot save \"%1\": the resolution must be a positive number of dots per inch.")
            .arg(name);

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
    if (const QString failed = encode(fig, *kind, dpi, bytes); !failed.isEmpty())
        return cannot_write(failed);
    if (!file.write(bytes.constData(), static_cast<std::size_t>(bytes.size())) || !file.commit() ||
        !file.publish())
        return cannot_write(QString::fromLocal8Bit(file.error().c_str()));
    return {};
}

} // namespace plot
