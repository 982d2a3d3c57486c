// The turning picture's parts: frame azimuths and delays, frame name
// patterns (read by us, never by printf), and the GIF read back by giflib.
#include "cli/turntable.h"
#include "outputs/names.h"
#include "plot/gif.h"
#include "views/animation.h"

#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <numeric>
#include <string>
#include <vector>

// Checks the pieces of a turning picture, first the small functions against tables of expected
// values, then whole GIFs. The GIF tests share one path: a callback paints a QImage for a frame
// number, plot::write_gif encodes it into a core::OutputFile, commit and publish put the file
// under its name, and giflib decodes it from there. Each GIF lives in a temporary folder of its
// own, so the tests share no state.
TEST(Turntable, AzimuthsGoOnceAroundAndDelaysMakeSixSeconds) {
    // The azimuth is the start plus the frame's share of 360 degrees: with 36 frames a step is 10,
    // so frame 9 from -60 gives 30, and the last frame from 0 gives 350, one step short of
    // repeating frame 0.
    EXPECT_EQ(outputs::turntable_azimuth(-60, 0, 36), -60);
    EXPECT_EQ(outputs::turntable_azimuth(-60, 9, 36), 30);
    EXPECT_EQ(outputs::turntable_azimuth(0, 35, 36), 350);
    for (const int frames : {2, 7, 36, 100, 300}) {
        const std::vector<int> d = views::gif_delays(frames);
        ASSERT_EQ(static_cast<int>(d.size()), frames);
        // Delays count hundredths of a second. 600 / 7 is not whole, so seven frames need five
        // delays of 86 and two of 85 to reach the sum while differing by at most one.
        EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0), 600) << frames;
        const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
        EXPECT_LE(*hi - *lo, 1) << frames;
        EXPECT_GE(*lo, 2) << frames;
    }
}

// An animation's times: a hundredth of a step's decimals, read back as
// written (so --time of the text is that frame), time 0 plainly "0".
TEST(Turntable, AnimationTimesAreReadableAndExact) {
    struct Case {
        double start, period;
        int frames;
        std::vector<std::string> texts;
    };
    // The step sets the decimals: 16.755 / 4 is about 4.19, a hundredth of it about 0.04, hence
    // two decimals; a step of 0.02 needs four, and a step of 25000 needs none.
    const Case cases[] = {
        {0.0, 16.755160819145562, 4, {"0", "4.19", "8.38", "12.57"}},
        {-2.0, 4.0, 2, {"-2.00", "0"}},
        {1e6, 50000.0, 2, {"1000000", "1025000"}},
        {0.5, 0.06, 3, {"0.5000", "0.5200", "0.5400"}},
    };
    for (const Case& c : cases) {
        const auto times = views::animation_times(c.start, c.period, c.frames);
        ASSERT_EQ(times.size(), c.texts.size());
        for (std::size_t k = 0; k < times.size(); ++k) {
            EXPECT_EQ(times[k].text, c.texts[k]) << c.start << " frame " << k;
            // Exact on purpose: the time must be the rounded number its text spells, not the
            // unrounded start + k * period / frames.
            EXPECT_EQ(times[k].t, std::strtod(c.texts[k].c_str(), nullptr)) << c.texts[k];
            EXPECT_NEAR(times[k].t, c.start + k * c.period / c.frames, c.period / c.frames / 100);
        }
    }
    // A period of zero has no steps to divide, so the result is empty rather than four equal
    // times.
    EXPECT_TRUE(views::animation_times(0.0, 0.0, 4).empty());
}

TEST(Turntable, FramePatterns) {
    struct Case {
        const char* pattern;
        const char* problem; // empty when fine
        const char* frame_7;
    };
    // The two messages separate a wrong count of frame numbers from a conversion that is not
    // accepted. The second wins where both could matter: "%n%d.png" does hold one good number.
    // "%%" stands for a plain percent sign and does not count as a number.
    const Case cases[] = {
        {"frame-%03d.png", "", "frame-007.png"},
        {"f%d.png", "", "f7.png"},
        {"%4d.tif", "", "   7.tif"},
        {"100%%-%02d.png", "", "100%-07.png"},
        {"frame.png", "the frame pattern needs exactly one frame number such as %03d", ""},
        {"%d-%d.png", "the frame pattern needs exactly one frame number such as %03d", ""},
        {"%s.png", "the frame pattern may hold only %d, %0Nd or %Nd (N up to 9) and %%", ""},
        {"%n%d.png", "the frame pattern may hold only %d, %0Nd or %Nd (N up to 9) and %%", ""},
        {"%99d.png", "the frame pattern may hold only %d, %0Nd or %Nd (N up to 9) and %%", ""},
        {"%.3d.png", "the frame pattern may hold only %d, %0Nd or %Nd (N up to 9) and %%", ""},
        {"%", "the frame pattern may hold only %d, %0Nd or %Nd (N up to 9) and %%", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(outputs::frame_pattern_problem(c.pattern), c.problem) << c.pattern;
        // A name is asked for only when the pattern has no problem; frame_7 is left empty in the
        // other rows.
        if (*c.problem == '\0') {
            EXPECT_EQ(outputs::frame_name(c.pattern, 7), c.frame_7) << c.pattern;
        }
    }
}

TEST(Turntable, GifReadsBackWithEveryFrameItsDelayAndTheLoop) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("t.gif").toStdString();
    const std::vector<int> delays = views::gif_delays(3);
    const QColor colours[] = {QColor("#ff00ff"), QColor("#00ffff"), QColor("#cccc00")};
    {
        // The inner scope destroys the writer before giflib opens the same path.
        core::OutputFile out(path);
        const std::string error = plot::write_gif(
            out, 3,
            [&](int k) {
                QImage image(40, 30, QImage::Format_RGB32);
                image.fill(Qt::black);
                // The bar covers x 10 to 19 and y 5 to 24; the pixels sampled below depend on
                // these bounds.
                for (int x = 10; x < 20; ++x)
                    for (int y = 5; y < 25; ++y)
                        image.setPixelColor(x, y, colours[k]);
                return image;
            },
            delays);
        ASSERT_EQ(error, "");
        ASSERT_TRUE(out.commit() && out.publish()) << out.error();
    }
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    // DGifSlurp decodes the whole file into memory; SavedImages is filled only after it succeeds.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 40);
    EXPECT_EQ(gif->SHeight, 30);
    // Must stop the test on a mismatch, since the loop below uses ImageCount as the bound for
    // indexing colours and delays.
    ASSERT_EQ(gif->ImageCount, 3);
    bool loops = false;
    for (int k = 0; k < gif->ImageCount; ++k) {
        const SavedImage& frame = gif->SavedImages[k];
        GraphicsControlBlock control{};
        // This fails for a frame without a graphics control block, which is where the delay is
        // stored.
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[static_cast<std::size_t>(k)]);
        // The pixel inside the bar has the frame's colour, one outside is black.
        const ColorMapObject* map =
            frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr);
        // Raster bytes are palette indices, row by row, 40 to a row: 15 * 40 + 15 is the pixel
        // (15, 15) in the bar, 2 * 40 + 2 the pixel (2, 2) outside it.
        const GifColorType in = map->Colors[frame.RasterBits[15 * 40 + 15]];
        const GifColorType out = map->Colors[frame.RasterBits[2 * 40 + 2]];
        EXPECT_NEAR(in.Red, colours[k].red(), 8) << k;
        EXPECT_NEAR(in.Green, colours[k].green(), 8) << k;
        EXPECT_NEAR(in.Blue, colours[k].blue(), 8) << k;
        EXPECT_EQ(out.Red + out.Green + out.Blue, 0) << k;
        // Looping is announced by an application extension named NETSCAPE2.0. Its bytes are not a
        // terminated string, so the length of 11 is checked first and passed on. Only the name is
        // looked at, not the repeat count.
        for (int e = 0; e < frame.ExtensionBlockCount; ++e) {
            const ExtensionBlock& b = frame.ExtensionBlocks[e];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                std::string(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0")
                loops = true;
        }
    }
    EXPECT_TRUE(loops);
    DGifCloseFile(gif, &error);
}

namespace {

// Frame 0 of the GIF at `path` read back as RGB colours.
QImage first_frame(const std::string& path) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    // Failure gives a null image, whose size differs from the source, so the caller stops before
    // comparing pixels.
    if (!gif || DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) return {};
    const SavedImage& frame = gif->SavedImages[0];
    const ColorMapObject* map =
        frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    QImage image(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // The index takes frame 0 to be as wide as the whole GIF screen.
            const GifColorType c = map->Colors[frame.RasterBits[y * image.width() + x]];
            image.setPixel(x, y, qRgb(c.Red, c.Green, c.Blue));
        }
    DGifCloseFile(gif, &error);
    return image;
}

} // namespace

// The palette of a frame is made from its own colours at full precision: a
// frame of up to 256 colours comes back exactly, and the smooth shading of a
// lit translucent lobe (far more colours) keeps every pixel within a few
// levels, so that no bands appear.
TEST(Turntable, GifFramesKeepTheirColoursWithoutBands) {
    struct Case {
        const char* name;
        std::function<QRgb(int x, int y)> colour;
        int most_off; // the largest difference allowed in any channel
    };
    // The first picture has 64 distinct colours, red 0 to 63 with blue one level above, so they
    // fit a palette of 256 and no difference is allowed. The other two exceed 256 colours and may
    // be off by 3.
    const Case cases[] = {
        {"256 colours, near each other",
         [](int x, int y) { return qRgb((x + 16 * y) % 256 / 4, 0, (x + 16 * y) % 256 / 4 + 1); },
         0},
        {"a magenta lobe shaded over black",
         [](int x, int y) {
             // Here t climbs in reading order from 0 to 29999 / 30000, so red reaches 254 while
             // green, growing with the square, stays below 40.
             const double t = (x + 200 * y) / (200.0 * 150.0);
             return qRgb(static_cast<int>(255 * t), static_cast<int>(40 * t * t),
                         static_cast<int>(230 * t));
         },
         3},
        {"magenta and cyan lobes side by side",
         [](int x, int y) {
             // Each half has 150 shades, one per row, and both share black: 299 colours compete
             // for 256 palette entries.
             const double t = y / 149.0;
             return x < 100 ? qRgb(static_cast<int>(250 * t), 0, static_cast<int>(250 * t))
                            : qRgb(0, static_cast<int>(250 * t), static_cast<int>(250 * t));
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage source(200, 150, QImage::Format_RGB32);
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x)
                source.setPixel(x, y, c.colour(x, y));
        QTemporaryDir dir;
        const std::string path = dir.filePath("t.gif").toStdString();
        {
            core::OutputFile out(path);
            ASSERT_EQ(plot::write_gif(out, 1, [&](int) { return source; }, {600}), "");
            ASSERT_TRUE(out.commit() && out.publish()) << out.error();
        }
        const QImage back = first_frame(path);
        ASSERT_EQ(back.size(), source.size());
        // Collects the worst channel difference of the whole picture, so a bad palette gives one
        // failure instead of up to 30,000.
        int most = 0;
        for (int y = 0; y < source.height(); ++y)
            for (int x = 0; x < source.width(); ++x) {
                const QRgb a = source.pixel(x, y), b = back.pixel(x, y);
                most = std::max({most, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                 std::abs(qBlue(a) - qBlue(b))});
            }
        EXPECT_LE(most, c.most_off);
    }
}
