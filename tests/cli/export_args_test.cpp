#include "cli/export_args.h"

#include <gtest/gtest.h>

#include <functional>

using cli::ExportOptions;
using cli::parse_export_args;
using core::ViewKind;

namespace {
ExportOptions parsed(const std::vector<std::string>& args) {
    const auto r = parse_export_args(args);
    EXPECT_TRUE(r.options) << r.error;
    return r.options.value_or(ExportOptions{});
}
} // namespace

TEST(ExportArgs, DefaultsAreTheDesktopProgramsOwn) {
    const ExportOptions o = parsed({"out.png"});
    EXPECT_EQ(o.orbital, 1);
    EXPECT_EQ(o.max_r, 30.0);
    EXPECT_EQ(o.resolution, 50);
    EXPECT_EQ(o.view, ViewKind::dot);
    EXPECT_EQ(o.drange, 30.0);
    EXPECT_EQ(o.isovalue, 2.0);
    EXPECT_EQ(o.dot_size, 0.5);
    EXPECT_EQ(o.opacity, 30.0);
    EXPECT_EQ(o.third_axis, 0.0);
    EXPECT_FALSE(o.grid);
    EXPECT_TRUE(o.axis);
    EXPECT_EQ(o.elevation, 30.0);
    EXPECT_EQ(o.azimuth, -60.0);
    EXPECT_EQ(o.dpi, 400.0);
    EXPECT_EQ(o.picture, "out.png");
    EXPECT_FALSE(o.open_mesh);
}

// Each accepted form of an option and what it must set.
TEST(ExportArgs, ReadsEveryOptionInBothForms) {
    struct Case {
        std::vector<std::string> args;
        std::function<bool(const ExportOptions&)> holds;
    };
    const std::vector<Case> cases{
        {{"--orbital", "4f_z(x2-y2)", "o"}, [](auto& o) { return o.orbital == 27; }},
        {{"--orbital=14", "o"}, [](auto& o) { return o.orbital == 14; }},
        {{"--range", "10", "o"}, [](auto& o) { return o.max_r == 10 && o.drange == 10; }},
        {{"--range=10", "--data-range", "2.5", "o"}, [](auto& o) { return o.drange == 2.5; }},
        {{"--resolution", " 7 ", "o"}, [](auto& o) { return o.resolution == 7; }},
        {{"--view", "xz", "o"}, [](auto& o) { return o.view == ViewKind::xz; }},
        {{"--third-axis", "-30", "o"}, [](auto& o) { return o.third_axis == -30; }},
        {{"--isovalue=1e1", "--dot-size", "0.1", "--opacity", "100", "o"},
         [](auto& o) { return o.isovalue == 10 && o.dot_size == 0.1 && o.opacity == 100; }},
        {{"--grid", "on", "--axis=off", "o"}, [](auto& o) { return o.grid && !o.axis; }},
        {{"--elevation", "-90", "--azimuth", "360", "--dpi", "100", "o"},
         [](auto& o) { return o.elevation == -90 && o.azimuth == 360 && o.dpi == 100; }},
        // A name without extension is a PNG; an upper-case one is still known.
        {{"picture"}, [](auto& o) { return o.picture == "picture.png"; }},
        {{"dir.d/pic"}, [](auto& o) { return o.picture == "dir.d/pic.png"; }},
        {{"pic.JPG"}, [](auto& o) { return o.picture == "pic.JPG"; }},
        {{"--", "-odd.svg"}, [](auto& o) { return o.picture == "-odd.svg"; }},
        {{"--cube", "c", "--mesh", "m.stl", "--table", "t.csv"},
         [](auto& o) { return o.picture.empty() && o.cube == "c" && o.mesh == "m.stl" && o.table == "t.csv"; }},
        {{"--mesh", "m.ply", "--open-mesh"}, [](auto& o) { return o.mesh == "m.ply" && o.open_mesh; }},
        {{"--open-mesh", "--mesh=m.obj"}, [](auto& o) { return o.mesh == "m.obj" && o.open_mesh; }},
        {{"--all", "d", "--view", "surface"}, [](auto& o) { return o.all_dir == "d"; }},
        {{"--title", "off", "--size", "256", "o"},
         [](auto& o) { return !o.title && o.width_px == 256 && o.height_px == 256; }},
        {{"--size=640x480", "o"}, [](auto& o) { return o.width_px == 640 && o.height_px == 480; }},
        {{"--help"}, [](auto& o) { return o.help; }},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_TRUE(c.holds(parsed(c.args))) << joined;
    }
}

// Refusals the reader alone can give; the program's tests check the exit
// status and the message line, these check what is refused.
TEST(ExportArgs, RefusesWhatTheDesktopProgramRefuses) {
    const std::vector<std::vector<std::string>> bad{
        {"--orbital", "0", "o"},          {"--orbital", "3d_Z2", "o"},       {"--range", "0", "o"},
        {"--range", "nan", "o"},          {"--resolution", "0", "o"},        {"--resolution", "1.5", "o"},
        {"--isovalue", "0.999", "o"},     {"--isovalue", "10.001", "o"},     {"--data-range", "-1", "o"},
        {"--range", "5", "--data-range", "5.5", "o"},                        {"--dot-size", "0.09", "o"},
        {"--opacity", "100.5", "o"},      {"--range", "5", "--third-axis", "-5.01", "o"},
        {"--grid", "yes", "o"},           {"--view", "3D", "o"},             {"--elevation", "91", "o"},
        {"--dpi", "0", "o"},              {"--range"},                       {"--range", "1", "--range", "2", "o"},
        {"-x", "o"},                      {},                                {"a.png", "b.png"},
        {"pic.bmp"},                      {"dir/"},                          {"--mesh", "m.xyz"},
        {"--all", "d", "o.png"},          {"--all", "d", "--orbital", "1s"}, {"--all", "d", "--cube", "c"},
        {"--cube", "same", "--table", "same"}, {"--size", "15", "o"}, {"--size", "64x", "o"},
        {"--size", "100", "o.pdf"},
        // --open-mesh shapes the --mesh file only, and is a flag.
        {"--open-mesh", "o.png"}, {"--all", "d", "--open-mesh"}, {"--open-mesh=on", "--mesh", "m.stl"},
        // Found by fuzzing: text with a new line must still make a one-line complaint.
        {"--me\nsh", "mt-`axis-all"}, {"--range", "0\n", "o"}, {"--view", "x\ny", "o"},
    };
    for (const auto& args : bad) {
        const auto r = parse_export_args(args);
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_FALSE(r.options) << joined;
        EXPECT_FALSE(r.error.empty()) << joined;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
}
