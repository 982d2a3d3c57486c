/*
 * Exports a small figure and checks what comes out, both as files and as PNG bytes in memory. The
 * tests share one picture from sample_figure and pass it to plot::write_figure or
 * plot::encode_figure, whose returned text is empty on success and otherwise says what went wrong.
 * What was written is read back through Qt, or as raw leading bytes by head, and held against
 * format signatures, the dpi, the margins or the drawing made by expected_picture. The last test
 * goes the other way and checks the error texts and the folder after refused writes.
 */
#include "plot/axes2d.h"
#include "plot/figure.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using plot::Figure;

// A plane-like picture: an image with a two-colour map, white frame and labels
// on black, a title above.
std::unique_ptr<Figure> sample_figure(QColor background = Qt::black) {
    auto fig = std::make_unique<Figure>(background);
    auto& ax = fig->add_axes<plot::Axes2D>();
    std::vector<double> v(21 * 21);
    // Stored row by row, 21 values to a row. The corner i = 0, j = 0 gives 1 and i = 20, j = 0
    // gives -1, so the data span exactly the outer edges of the map below.
    for (int j = 0; j < 21; ++j)
        for (int i = 0; i < 21; ++i)
            v[j * 21 + i] = (i - 10) * (j - 10) / 100.0;
    plot::BoundaryColormap m;
    // Four edges bound three intervals, one for each colour: i = 12, j = 14 gives 0.08 and falls
    // in the black middle, i = j = 15 gives 0.25 and falls in the last.
    m.edges = {-1, -0.1, 0.1, 1};
    m.colors = {qRgb(0, 255, 255), qRgb(0, 0, 0), qRgb(255, 0, 255)};
    // 21 cells across 21 units make each cell one unit wide, with the cell centres on the whole
    // numbers -10 to 10.
    ax.image(v, 21, 21, plot::Extent{-10.5, 10.5, -10.5, 10.5}, m);
    ax.set_aspect_equal(true);
    ax.set_frame_color(Qt::gray);
    ax.set_tick_color(Qt::gray);
    plot::TextStyle title;
    title.color = Qt::white;
    title.size_pt = 14;
    ax.set_title(QStringLiteral("dxy"), title, 1.07);
    return fig;
}

// Gives fewer than n bytes when the file is shorter, and none when it cannot be opened, so a
// missing file fails the caller's comparison with a signature.
QByteArray head(const QString& path, int n) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(n) : QByteArray();
}

TEST(WriteFigure, PicturesCarryTheirFormatAndDpi) {
    QTemporaryDir dir;
    const auto fig = sample_figure();
    // Extensions in differing spelling and letter case expect the same signature, so the choice of
    // format must not depend on case.
    struct Case {
        const char* name;
        // Built with an explicit length, because the TIFF signature ends in a zero byte that a
        // length taken from the C string would drop.
        QByteArray magic;
    } cases[] = {
        {"a.png", QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"a.jpg", QByteArray("\xff\xd8\xff", 3)},
        {"b.JPEG", QByteArray("\xff\xd8\xff", 3)},
        {"a.tif", QByteArray("II*\0", 4)},
        {"b.Tiff", QByteArray("II*\0", 4)},
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_EQ(plot::write_figure(*fig, path, 400).toStdString(), "") << c.name;
        EXPECT_EQ(head(path, c.magic.size()), c.magic) << c.name;
        QImageReader reader(path);
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << c.name << ": " << reader.errorString().toStdString();
        // An inch is 0.0254 m, so 400 dpi is about 15748 dots per metre. The slack of 2 allows for
        // rounding in the unit a format stores.
        EXPECT_NEAR(back.dotsPerMeterX(), 400 / 0.0254, 2) << c.name;
        EXPECT_NEAR(back.dotsPerMeterY(), 400 / 0.0254, 2) << c.name;
        EXPECT_LT(back.width(), fig->pixel_size(400).width()) << c.name << " is cropped";
    }
}

// The picture a raster file should hold: the figure drawn at `dpi` on a
// transparent page and cut to its tight bounds grown by the 0.1 inch pad.
QImage expected_picture(const Figure& fig, double dpi) {
    const QSize px = fig.pixel_size(dpi);
    const bool opaque = fig.background().alpha() == 255;
    // Premultiplied alpha serves the blending while drawing; the return converts to straight
    // alpha, the form in which a PNG stores its pixels.
    QImage picture(px, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QRectF bounds;
    {
        // The painter lives in a block of its own so that it has finished with the picture before
        // the copy below reads it.
        QPainter painter(&picture);
        bounds = fig.render(painter, dpi);
    }
    const double pad = 0.1 * dpi;
    const QRectF grown = bounds.adjusted(-pad, -pad, pad, pad);
    // Rounds outwards to whole pixels. QRect counts its bottom right point as inside, hence the
    // -1: a span from 6.3 to 90.2 becomes columns 6 to 90, 85 wide. The intersection keeps the cut
    // on the page, as QImage::copy would add blank pixels beyond it.
    const QRect crop =
        QRect(QPoint(int(std::floor(grown.left())), int(std::floor(grown.top()))),
              QPoint(int(std::ceil(grown.right())) - 1, int(std::ceil(grown.bottom())) - 1))
            .intersected(QRect(QPoint(0, 0), px));
    return picture.copy(crop).convertToFormat(QImage::Format_ARGB32);
}

// A PNG decodes to exactly the pixels that were drawn (straight alpha where
// the page is see-through, none where it is opaque) and carries the dpi; odd
// widths and rows that favour either row filter are among the cases.
TEST(WriteFigure, PngHoldsTheDrawnPixelsAndDpi) {
    const QColor backgrounds[] = {Qt::black, Qt::white, QColor(40, 120, 200, 128), Qt::transparent};
    for (const QColor& background : backgrounds) {
        const auto fig = sample_figure(background);
        for (double dpi : {37.0, 100.0, 400.0}) {
            const std::string name =
                background.name(QColor::HexArgb).toStdString() + " at " + std::to_string(dpi);
            QByteArray bytes;
            ASSERT_EQ(plot::encode_figure(*fig, QStringLiteral("png"), dpi, bytes).toStdString(),
                      "")
                << name;
            QImage back;
            ASSERT_TRUE(back.loadFromData(bytes, "PNG")) << name;
            EXPECT_EQ(back.hasAlphaChannel(), background.alpha() != 255) << name;
            // PNG stores whole dots per metre, so the value must match exactly: 37 dpi is 1456.69
            // and reads back as 1457.
            EXPECT_EQ(back.dotsPerMeterX(), std::lround(dpi / 0.0254)) << name;
            EXPECT_EQ(back.dotsPerMeterY(), std::lround(dpi / 0.0254)) << name;
            const QImage want = expected_picture(*fig, dpi);
            ASSERT_EQ(back.size(), want.size()) << name;
            // QImage counts pictures of different formats as unequal, so the decoded one is
            // brought to the format of expected_picture first.
            EXPECT_TRUE(back.convertToFormat(QImage::Format_ARGB32) == want)
                << name << ": pixels differ";
        }
    }
}

// The crop leaves the pad (0.1 inch) around what is drawn and no more.
TEST(WriteFigure, CropLeavesOnlyThePad) {
    QTemporaryDir dir;
    const auto fig = sample_figure();
    for (double dpi : {100.0, 400.0}) {
        const QString path = dir.filePath(QStringLiteral("crop.png"));
        ASSERT_EQ(plot::write_figure(*fig, path, dpi).toStdString(), "");
        const QImage img = QImage(path).convertToFormat(QImage::Format_RGB32);
        // The box starts inside out, so the first pixel that is not black sets all four sides. If
        // there is none, r stays -1 and the check after the loops stops the test.
        int l = img.width(), t = img.height(), r = -1, b = -1;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixel(x, y) != qRgb(0, 0, 0)) {
                    l = std::min(l, x);
                    r = std::max(r, x);
                    t = std::min(t, y);
                    b = std::max(b, y);
                }
        ASSERT_GE(r, 0) << "picture is blank";
        const double pad = 0.1 * dpi;
        // Counts the empty columns and rows on each side. At 100 dpi the pad is 10 pixels, so 8 to
        // 11 pass; at 400 dpi 38 to 41 do.
        const int margins[] = {l, t, img.width() - 1 - r, img.height() - 1 - b};
        for (int m : margins) {
            EXPECT_LE(m, pad + 1) << "at " << dpi << " dpi";
            EXPECT_GE(m, pad - 2) << "at " << dpi << " dpi";
        }
    }
}

TEST(WriteFigure, VectorFiles) {
    QTemporaryDir dir;
    const auto fig = sample_figure();
    const QString pdf = dir.filePath(QStringLiteral("a.pdf"));
    ASSERT_EQ(plot::write_figure(*fig, pdf, 400).toStdString(), "");
    EXPECT_EQ(head(pdf, 4), QByteArray("%PDF"));
    const QString svg = dir.filePath(QStringLiteral("a.SVG"));
    ASSERT_EQ(plot::write_figure(*fig, svg, 400).toStdString(), "");
    // Reads up to 16 MiB, since the image element may stand far behind the start of the file.
    const QByteArray text = head(svg, 1 << 24);
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains("<image")) << "the coloured image goes in as a picture";
}

// Every refusal says why and leaves nothing behind.
TEST(WriteFigure, FailuresLeaveNoFile) {
    QTemporaryDir dir;
    const auto fig = sample_figure();
    // An ordinary file that the last case below uses as if it were a folder.
    QFile blocker(dir.filePath(QStringLiteral("plain_file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    struct Case {
        QString path;
        const char* says;
    } cases[] = {
        {dir.filePath(QStringLiteral("a.xyz")), ".xyz"},
        {dir.filePath(QStringLiteral("noextension")), "extension"},
        {dir.filePath(QStringLiteral("missing/a.png")), "does not exist"},
        {dir.filePath(QStringLiteral("plain_file/a.png")), "not a folder"},
    };
    for (const Case& c : cases) {
        const QString error = plot::write_figure(*fig, c.path, 100);
        EXPECT_TRUE(error.contains(QLatin1String(c.says))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(c.path)) << c.path.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("plain_file")})
        << "no temporary files left";
}

} // namespace
