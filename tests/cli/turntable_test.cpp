// The turning picture's parts: frame azimuths and delays, frame name
// patterns (read by us, never by printf), and the GIF read back by giflib.
#include "cli/turntable.h"

#include <QImage>
#include <QTemporaryDir>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <numeric>

TEST(Turntable, AzimuthsGoOnceAroundAndDelaysMakeSixSeconds) {
    EXPECT_EQ(cli::turntable_azimuth(-60, 0, 36), -60);
    EXPECT_EQ(cli::turntable_azimuth(-60, 9, 36), 30);
    EXPECT_EQ(cli::turntable_azimuth(0, 35, 36), 350);
    for (const int frames : {2, 7, 36, 100, 300}) {
        const std::vector<int> d = cli::turntable_delays(frames);
        ASSERT_EQ(static_cast<int>(d.size()), frames);
        EXPECT_EQ(std::accumulate(d.begin(), d.end(), 0), 600) << frames;
        const auto [lo, hi] = std::minmax_element(d.begin(), d.end());
        EXPECT_LE(*hi - *lo, 1) << frames;
        EXPECT_GE(*lo, 2) << frames;
    }
}

TEST(Turntable, FramePatterns) {
    struct Case {
        const char* pattern;
        const char* problem; // empty when fine
        const char* frame_7;
    };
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
        EXPECT_EQ(cli::frame_pattern_problem(c.pattern), c.problem) << c.pattern;
        if (*c.problem == '\0') {
            EXPECT_EQ(cli::frame_name(c.pattern, 7), c.frame_7) << c.pattern;
        }
    }
}

TEST(Turntable, GifReadsBackWithEveryFrameItsDelayAndTheLoop) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("t.gif").toStdString();
    const std::vector<int> delays = cli::turntable_delays(3);
    const QColor colours[] = {QColor("#ff00ff"), QColor("#00ffff"), QColor("#cccc00")};
    {
        core::OutputFile out(path);
        const std::string error = cli::write_gif(
            out, 3,
            [&](int k) {
                QImage image(40, 30, QImage::Format_RGB32);
                image.fill(Qt::black);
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
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 40);
    EXPECT_EQ(gif->SHeight, 30);
    ASSERT_EQ(gif->ImageCount, 3);
    bool loops = false;
    for (int k = 0; k < gif->ImageCount; ++k) {
        const SavedImage& frame = gif->SavedImages[k];
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, k, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, delays[static_cast<std::size_t>(k)]);
        // The pixel inside the bar has the frame's colour, one outside is black.
        const ColorMapObject* map =
            frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr);
        const GifColorType in = map->Colors[frame.RasterBits[15 * 40 + 15]];
        const GifColorType out = map->Colors[frame.RasterBits[2 * 40 + 2]];
        EXPECT_NEAR(in.Red, colours[k].red(), 8) << k;
        EXPECT_NEAR(in.Green, colours[k].green(), 8) << k;
        EXPECT_NEAR(in.Blue, colours[k].blue(), 8) << k;
        EXPECT_EQ(out.Red + out.Green + out.Blue, 0) << k;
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
