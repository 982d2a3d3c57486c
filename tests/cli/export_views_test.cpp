// psicloud-export's views beyond the window's: any (n, l, m) with --nlm, the
// surfaces of --enclose, the radial distribution and the turntable, run as
// the real program with their files read back.
#include "cli/export_run.h"
#include "orbitals/general_orbital.h"
#include "plot/figure.h"
#include "support/run_program.h"
#include "views/radial_view.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

using test_support::ProgramRun;
using test_support::read_file;

ProgramRun run_export(const QStringList& args, const QString& dir) {
    return test_support::run_program(QStringLiteral(PSICLOUD_EXPORT_PATH), args, dir);
}

} // namespace

// The radial picture is the radial figure encoded as any picture is, and the
// CSV's r²R² peaks where 2p's does, at r = 4, within one step.
TEST(ExportViews, RadialPictureAndCsv) {
    QTemporaryDir dir;
    const ProgramRun r = run_export({"--orbital", "2p_z", "--view", "radial", "--range", "20",
                                     "--dpi", "60", "r.png", "--radial-csv", "r.csv"},
                                    dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QByteArray expected;
    ASSERT_TRUE(
        plot::encode_figure(*views::make_radial_figure(2, 1, 20.0, "2p_z radial distribution"),
                            "png", 60, expected)
            .isEmpty());
    const QImage want = QImage::fromData(expected), got(dir.filePath("r.png"));
    ASSERT_FALSE(got.isNull());
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(read_file(dir.filePath("r.png")), expected);

    std::istringstream in(read_file(dir.filePath("r.csv")).toStdString());
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "r,R,r2R2");
    double peak_r = -1, peak = -1;
    int rows = 0;
    for (; std::getline(in, line); ++rows) {
        double v[3];
        char c1, c2;
        std::istringstream row(line);
        ASSERT_TRUE(row >> v[0] >> c1 >> v[1] >> c2 >> v[2]) << line;
        if (v[2] > peak) {
            peak = v[2];
            peak_r = v[0];
        }
    }
    EXPECT_EQ(rows, 1001);
    EXPECT_NEAR(peak_r, 4.0, 20.0 / 1000);

    // Far beyond where r² overflows, r²R² is zero, as R is: no row holds
    // anything but numbers.
    ASSERT_EQ(run_export({"--orbital", "3d_z2", "--range", "1e200", "--radial-csv", "far.csv"},
                         dir.path())
                  .status,
              0);
    const QByteArray far = read_file(dir.filePath("far.csv")).toLower();
    EXPECT_EQ(far.count('\n'), 1002);
    EXPECT_FALSE(far.contains("nan") || far.contains("inf")) << far.left(200).toStdString();
}

// --nlm draws any orbital under its own names; one that is a named orbital
// is that orbital, to the byte.
TEST(ExportViews, NlmPictureCubeAndNamedOrbital) {
    const orbitals::Nlm g{5, 4, -2};
    const std::string name = cli::suggested_file_name(g, cli::ViewKind::surface);
    EXPECT_EQ(name, "5g_l4_m-2(3D).png");
    QTemporaryDir dir;
    const ProgramRun r =
        run_export({"--nlm", "5,4,-2", "--view", "surface", "--range", "80", "--resolution", "40",
                    "--dpi", "40", QString::fromStdString(name), "--cube", "g.cube"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(QImage(dir.filePath(QString::fromStdString(name))).isNull());
    std::istringstream in(read_file(dir.filePath("g.cube")).toStdString());
    std::string line;
    std::getline(in, line);
    EXPECT_NE(line.find("5g_l4_m-2"), std::string::npos) << line;
    for (int h = 1; h < 7; ++h)
        std::getline(in, line);
    double sum = 0.0;
    int values = 0;
    for (double v; in >> v; ++values)
        sum += v * v;
    EXPECT_EQ(values, 81 * 81 * 81);
    EXPECT_NEAR(sum * 2.0 * 2.0 * 2.0, 1.0, 0.02);

    const ProgramRun a = run_export({"--nlm", "2,1,0", "--dpi", "50", "a.png"}, dir.path());
    const ProgramRun b = run_export({"--orbital", "2p_z", "--dpi", "50", "b.png"}, dir.path());
    ASSERT_EQ(a.status, 0) << a.err.toStdString();
    ASSERT_EQ(b.status, 0) << b.err.toStdString();
    EXPECT_EQ(read_file(dir.filePath("a.png")), read_file(dir.filePath("b.png")));
}

// The level told is the one whose region holds P percent of the whole
// probability, as worked out independently: 90 percent of 1s lies where
// |psi| is at least e^-2.6612 of its largest value, 6.9867 percent (0.0394
// a.u.), also on a grid whose cells are 1.5 Bohr radii wide; half of 3d_z²
// lies where |psi| is at least 31.55 percent of its largest value in a cube
// of range 10 that holds only 61.7 percent of it (found by the quadrature of
// tests/orbitals/enclosed_test.cpp). The mesh is drawn at the level told.
TEST(ExportViews, EncloseTellsTheLevel) {
    struct Case {
        QStringList args;
        double level, within;
        const char* also_says;
    };
    const std::vector<Case> cases{
        {{"--orbital", "1s", "--enclose", "90", "--range", "10", "--resolution", "100"},
         6.9867,
         0.05,
         "percent of the largest value (|psi| = 0.0394 a.u.); the grid holds 100.0 percent"},
        {{"--orbital", "1s", "--enclose", "90", "--range", "30", "--resolution", "20"},
         6.9867,
         0.1,
         "the grid holds 100.0 percent of the probability"},
        {{"--orbital", "3d_z2", "--enclose", "50", "--range", "10", "--resolution", "50"},
         31.55,
         0.3,
         "the grid holds 61.7 percent of the probability"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const ProgramRun r = run_export(c.args + QStringList{"--mesh", "e.obj"}, dir.path());
        const std::string what = c.args.join(' ').toStdString();
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        const std::string err = r.err.toStdString();
        const std::string head = "enclose " + c.args[3].toStdString() + "%: level ";
        ASSERT_EQ(err.rfind(head, 0), 0u) << err;
        const std::string told = err.substr(head.size(), err.find(' ', head.size()) - head.size());
        EXPECT_NEAR(std::stod(told), c.level, c.within) << what << ": " << err;
        EXPECT_NE(err.find(c.also_says), std::string::npos) << what << ": " << err;
        // The mesh's header names its level to six digits; told to three.
        const QByteArray obj = read_file(dir.filePath("e.obj"));
        const auto at = obj.indexOf("isosurfaces at +");
        ASSERT_NE(at, -1) << what;
        const double drawn = obj.mid(at + 16, 12).split(' ').front().toDouble();
        EXPECT_EQ(QString::number(drawn, 'g', 3).toStdString(), told) << what;
    }
}

// A 3D picture or a mesh whose box cuts off more than a percent of the
// probability says so, with a range that holds 99 percent; plane pictures,
// data files and boxes that hold the orbital say nothing.
TEST(ExportViews, LobesCutByTheBoxAreTold) {
    struct Case {
        QStringList args;
        const char* says; // empty: nothing is said
    };
    const std::vector<Case> cases{
        {{"--nlm", "5,4,-2", "--view", "surface", "--resolution", "30", "o.png"},
         "the box holds only 88.6 percent of the probability of 5g (l=4, m=-2), so lobes are cut; "
         "a data range of 55 holds 99 percent (--range 55)"},
        {{"--orbital", "2p_z", "--range", "8", "--resolution", "20", "--mesh", "m.stl"},
         "percent of the probability of 2p_z, so lobes are cut"},
        {{"--orbital", "2p_z", "--range", "8", "--resolution", "20", "--turntable", "2", "t.gif"},
         "percent of the probability of 2p_z, so lobes are cut"},
        {{"--orbital", "2p_z", "--range", "8", "--resolution", "20", "--view", "xz", "o.png"}, ""},
        {{"--orbital", "2p_z", "--range", "8", "--resolution", "20", "--table", "t.csv"}, ""},
        {{"--orbital", "3d_z2", "--resolution", "20", "o.png"}, ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const ProgramRun r = run_export(c.args + QStringList{"--dpi", "30"}, dir.path());
        const std::string what = c.args.join(' ').toStdString();
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        const std::string err = r.err.toStdString();
        if (*c.says)
            EXPECT_NE(err.find(c.says), std::string::npos) << what << ": " << err;
        else
            EXPECT_EQ(err.find("the box holds"), std::string::npos) << what << ": " << err;
    }
}

// Surfaces that hold a share of the probability name it in the title
// ("2p_z, 90 %"): the title is wider than the plain one and the rest of
// the picture is the same figure.
TEST(ExportViews, EnclosedSurfacesNameTheirShareInTheTitle) {
    QTemporaryDir dir;
    const QStringList base{"--orbital", "2p_z",   "--range", "15",    "--resolution",
                           "20",        "--view", "surface", "--dpi", "100"};
    ASSERT_EQ(run_export(base + QStringList{"--enclose", "90", "e.png"}, dir.path()).status, 0);
    ASSERT_EQ(run_export(base + QStringList{"p.png"}, dir.path()).status, 0);
    auto title_width = [&](const char* name) {
        const QImage image(dir.filePath(name));
        int left = image.width(), right = -1;
        // The title's band: the top 40 pixels of the cropped picture.
        for (int y = 0; y < std::min(40, image.height()); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == qRgb(255, 255, 255)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    EXPECT_GT(title_width("e.png"), title_width("p.png") + 30);
}

// A GIF of FRAMES frames, or a frame file each, the same bytes as a single
// picture at that frame's azimuth.
TEST(ExportViews, TurntableGifAndFrames) {
    QTemporaryDir dir;
    const QStringList base{"--orbital", "2p_z", "--resolution", "12", "--dpi", "40"};
    ASSERT_EQ(run_export(base + QStringList{"--turntable", "4", "t.gif"}, dir.path()).status, 0);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(dir.filePath("t.gif").toLocal8Bit().constData(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->ImageCount, 4);
    DGifCloseFile(gif, &error);

    // Without --dpi a GIF is made for screens: the figure at 100 dpi (5.07
    // inches, 507 pixels), cut to what the frames draw, and every frame keeps
    // a black margin (the crop's pad) all round.
    const QStringList screen{"--orbital", "2p_z", "--resolution", "12"};
    ASSERT_EQ(run_export(screen + QStringList{"--turntable", "6", "s.gif"}, dir.path()).status, 0);
    gif = DGifOpenFileName(dir.filePath("s.gif").toLocal8Bit().constData(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_LE(gif->SWidth, 507);
    EXPECT_LE(gif->SHeight, 507);
    EXPECT_GT(gif->SWidth, 150);
    for (int k = 0; k < gif->ImageCount; ++k) {
        const SavedImage& frame = gif->SavedImages[k];
        const ColorMapObject* map =
            frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_EQ(frame.ImageDesc.Width, gif->SWidth);
        for (int y = 0; y < gif->SHeight; ++y)
            for (int x = 0; x < gif->SWidth; ++x) {
                const int edge = std::min({x, y, gif->SWidth - 1 - x, gif->SHeight - 1 - y});
                if (edge >= 8) continue;
                const GifColorType c = map->Colors[frame.RasterBits[y * gif->SWidth + x]];
                ASSERT_EQ(c.Red + c.Green + c.Blue, 0) << "frame " << k << " at " << x << "," << y;
            }
    }
    DGifCloseFile(gif, &error);

    ASSERT_EQ(run_export(base + QStringList{"--turntable", "4", "f-%02d.png"}, dir.path()).status,
              0);
    ASSERT_EQ(run_export(base + QStringList{"--azimuth", "30", "single.png"}, dir.path()).status,
              0);
    for (const char* frame : {"f-00.png", "f-01.png", "f-02.png", "f-03.png"})
        EXPECT_TRUE(QFile::exists(dir.filePath(frame))) << frame;
    EXPECT_FALSE(QFile::exists(dir.filePath("f-04.png")));
    // The default azimuth is -60; a quarter turn on is 30.
    EXPECT_EQ(read_file(dir.filePath("f-01.png")), read_file(dir.filePath("single.png")));
    EXPECT_NE(read_file(dir.filePath("f-00.png")), read_file(dir.filePath("single.png")));
}

// Each frame of an animation is the picture --time draws at the time its
// title names, over one period of the slowest beat (for 1s + 2p_z 2 pi /
// (3/8) = 16.755 atomic units, so 4 frames are 4.19 apart), or of the
// phase for a state of one shell (2p_z: 2 pi / (1/8) = 50.27); a GIF holds
// them all at one size.
TEST(ExportViews, AnimationFramesAreThePicturesOfTheirTimes) {
    struct Case {
        QStringList state;
        QStringList view;
        const char* times[4];
    };
    const Case cases[] = {
        {{"--state", "0.6 1s + 0.8 2p_z"}, {}, {"0", "4.19", "8.38", "12.57"}},
        {{"--state", "0.6 1s + 0.8 2p_z"},
         {"--view", "xz", "--density"},
         {"0", "4.19", "8.38", "12.57"}},
        {{"--orbital", "2p_z", "--time", "1"}, {"--view", "yz"}, {"1.0", "13.6", "26.1", "38.7"}},
        {{"--state", "|2,1,1>", "--charge", "2"}, {}, {"0", "3.14", "6.28", "9.42"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        QStringList base =
            c.state + c.view + QStringList{"--range", "12", "--resolution", "10", "--dpi", "30"};
        QStringList animated = base;
        // --time is the first frame's: the others run on from it.
        const ProgramRun r =
            run_export(animated + QStringList{"--animate", "4", "f%d.png"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const int at = base.indexOf("--time");
        if (at >= 0) base.remove(at, 2);
        for (int k = 0; k < 4; ++k) {
            const QString single = QStringLiteral("t%1.png").arg(k);
            ASSERT_EQ(
                run_export(base + QStringList{"--time", c.times[k], single}, dir.path()).status, 0);
            EXPECT_EQ(read_file(dir.filePath(QStringLiteral("f%1.png").arg(k))),
                      read_file(dir.filePath(single)))
                << c.state.join(' ').toStdString() << " frame " << k;
        }
        EXPECT_FALSE(QFile::exists(dir.filePath("f4.png")));
        // The first and a later frame differ: the state moves, or its phase turns.
        EXPECT_NE(read_file(dir.filePath("f0.png")), read_file(dir.filePath("f2.png")));

        ASSERT_EQ(run_export(animated + QStringList{"--animate", "4", "a.gif"}, dir.path()).status,
                  0);
        int error = 0;
        GifFileType* gif =
            DGifOpenFileName(dir.filePath("a.gif").toLocal8Bit().constData(), &error);
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        EXPECT_EQ(gif->ImageCount, 4);
        for (int k = 0; k < gif->ImageCount; ++k)
            EXPECT_EQ(gif->SavedImages[k].ImageDesc.Width, gif->SWidth);
        DGifCloseFile(gif, &error);
    }
}
