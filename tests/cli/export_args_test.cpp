#include "cli/export_args.h"
#include "formats/mesh_formats.h"
#include "orbitals/state_parse.h"
#include "views/animation.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <set>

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
         [](auto& o) {
             return o.picture.empty() && o.cube == "c" && o.mesh == "m.stl" && o.table == "t.csv";
         }},
        {{"--mesh", "m.ply", "--open-mesh"},
         [](auto& o) { return o.mesh == "m.ply" && o.open_mesh; }},
        {{"--open-mesh", "--mesh=m.obj"}, [](auto& o) { return o.mesh == "m.obj" && o.open_mesh; }},
        {{"--all", "d", "--view", "surface"}, [](auto& o) { return o.all_dir == "d"; }},
        {{"--title", "off", "--size", "256", "o"},
         [](auto& o) { return !o.title && o.width_px == 256 && o.height_px == 256; }},
        {{"--size=640x480", "o"}, [](auto& o) { return o.width_px == 640 && o.height_px == 480; }},
        {{"--help"}, [](auto& o) { return o.help; }},
        // A file whose name is an option's, named on purpose.
        {{"--cube=--table", "--table", "./--cube"},
         [](auto& o) { return o.cube == "--table" && o.table == "./--cube"; }},
        // --version, like --help, is answered without reading any value.
        {{"--version", "--range", "x"}, [](auto& o) { return o.version && !o.help; }},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_TRUE(c.holds(parsed(c.args))) << joined;
    }
}

// Refusals the reader alone can give, each with its whole message; the
// program's tests check the exit status and that the line reaches standard
// error. A message is one line even when the arguments hold a new line.
TEST(ExportArgs, RefusesWhatTheDesktopProgramRefusesAndSaysWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    const std::string orbitals =
        ": give a name such as 1s, 3d_z2 or 4f_z(x2-y2), or a number from 1 to 30";
    const std::string see_help = "; see psicloud-export --help";
    const std::vector<Case> bad{
        {{"--orbital", "0", "o"}, "unknown orbital \"0\"" + orbitals},
        {{"--orbital", "3d_Z2", "o"}, "unknown orbital \"3d_Z2\"" + orbitals},
        {{"--range", "0", "o"}, "--range must be greater than 0, not 0"},
        {{"--range", "nan", "o"}, "--range: \"nan\" is not a number"},
        {{"--resolution", "0", "o"}, "--resolution must be at least 1, not 0"},
        {{"--resolution", "1.5", "o"}, "--resolution: \"1.5\" is not a whole number"},
        {{"--resolution", "-99999999999999999999", "o"},
         "--resolution must be at least 1, not -99999999999999999999"},
        {{"--isovalue", "0.999", "o"}, "--isovalue must be from 1 to 10, not 0.999"},
        {{"--isovalue", "10.001", "o"}, "--isovalue must be from 1 to 10, not 10.001"},
        {{"--data-range", "-1", "o"}, "--data-range must be from 0 to the range 30, not -1"},
        {{"--range", "5", "--data-range", "5.5", "o"},
         "--data-range must be from 0 to the range 5, not 5.5"},
        {{"--dot-size", "0.09", "o"}, "--dot-size must be from 0.1 to 10, not 0.09"},
        {{"--dot-size", "1e400", "o"},
         "--dot-size 1e400 is beyond the largest number there is (about 1.8e308)"},
        {{"--range", "1e400", "o"},
         "--range 1e400 is beyond the largest number there is (about 1.8e308)"},
        {{"--third-axis", "-1e400", "o"},
         "--third-axis -1e400 is beyond the largest number there is (about 1.8e308)"},
        {{"--opacity", "100.5", "o"}, "--opacity must be from 0 to 100, not 100.5"},
        {{"--range", "5", "--third-axis", "-5.01", "o"},
         "--third-axis must be from -5 to 5 (the range), not -5.01"},
        {{"--grid", "yes", "o"}, "--grid takes on or off, not \"yes\""},
        {{"--view", "3D", "o"}, "unknown view \"3D\": use dot, surface, xy, yz, xz or radial"},
        {{"--elevation", "91", "o"}, "--elevation must be from -90 to 90, not 91"},
        {{"--azimuth", "-360.5", "o"}, "--azimuth must be from -360 to 360, not -360.5"},
        {{"--dpi", "0", "o"}, "--dpi must be from 10 to 1200, not 0"},
        {{"--range"}, "--range needs a value"},
        {{"--range", "1", "--range", "2", "o"}, "--range is given twice"},
        {{"--view=surface", "--view", "dot", "o"}, "--view is given twice"},
        {{"-x", "o"}, "unknown option \"-x\"" + see_help},
        // -h and --help take no value: with one they are no option at all.
        {{"--help=1"}, "unknown option \"--help\"" + see_help},
        {{"--version=1"}, "unknown option \"--version\"" + see_help},
        {{"-h=1"}, "unknown option \"-h=1\"" + see_help},
        {{"--x", "--help"}, "unknown option \"--x\"" + see_help},
        {{},
         "nothing to write: give OUTPUT, --all, --cube, --mesh, --table, --radial-csv, "
         "--turntable, --animate or --info (see --help)"},
        {{"a.png", "b.png"}, "more than one OUTPUT: \"a.png\" and \"b.png\""},
        {{"pic.bmp"}, "cannot write a picture as \"pic.bmp\": use .png, .jpg, .tif, .pdf or .svg"},
        {{"dir/"}, "OUTPUT \"dir/\" names a folder, not a file"},
        {{"--table", "", "o"}, "--table is an empty name"},
        {{"--mesh", "m.xyz"}, "cannot write a mesh as \"m.xyz\": use .obj, .ply, .stl or .glb"},
        {{"--all", "", "--view", "xy"}, "--all is an empty folder name"},
        {{"--all", "d", "o.png"}, "--all names its own files; give either OUTPUT or --all"},
        {{"--all", "d", "--orbital", "1s"}, "--all draws every orbital; leave out --orbital"},
        {{"--all", "d", "--cube", "c"},
         "--all writes pictures only; run --cube, --mesh, --table or --radial-csv separately"},
        {{"--cube", "same", "--table", "same"}, "\"same\" is named for two outputs"},
        {{"--cube", "-", "--table", "-"}, "\"-\" is named for two outputs"},
        {{"--size", "15", "o"}, "--size must be from 16 to 4096 pixels each way, not 15"},
        {{"--size", "64x5000", "o"}, "--size must be from 16 to 4096 pixels each way, not 64x5000"},
        {{"--size", "64x", "o"},
         "--size: \"64x\" is not N or WxH in pixels, such as 256 or 640x480"},
        {{"--size", "100", "o.pdf"}, "--size is for .png, .jpg and .tif pictures, not \"o.pdf\""},
        {{"--resolution", "99999999999999999999", "o"},
         "--resolution 99999999999999999999 is too large; please choose a smaller resolution"},
        // --open-mesh shapes the --mesh file only, and is a flag.
        {{"--open-mesh", "o.png"}, "--open-mesh is for --mesh FILE; give that too"},
        {{"--all", "d", "--open-mesh"}, "--open-mesh is for --mesh FILE; give that too"},
        {{"--open-mesh=on", "--mesh", "m.stl"}, "--open-mesh takes no value"},
        // Which complaint comes first: a value that is no value of its kind
        // before any bound (the size's bounds belong to reading it), the
        // bounds in the order of --help, the outputs last.
        {{"--isovalue", "11", "--range", "x", "o"}, "--range: \"x\" is not a number"},
        {{"--isovalue", "11", "--size", "15", "o"},
         "--size must be from 16 to 4096 pixels each way, not 15"},
        {{"--dpi", "0", "--isovalue", "0", "o"}, "--isovalue must be from 1 to 10, not 0"},
        {{"--table", "", "--isovalue", "11"}, "--isovalue must be from 1 to 10, not 11"},
        {{"--range", "5", "--isovalue", "x", "--orbital", "99", "o"},
         "unknown orbital \"99\"" + orbitals},
        // Found by fuzzing: text with a new line must still make a one-line complaint.
        {{"--me\nsh", "mt-`axis-all"}, "unknown option \"--me\\x0ash\"" + see_help},
        {{"--range", "0\n", "o"}, "--range must be greater than 0, not 0\\x0a"},
        // A left-out value is not taken from the next option.
        {{"--cube", "--table", "out.csv"},
         "--cube: \"--table\" is an option; give the file name first, or write ./--table"},
        {{"--table", "--range=5", "o"},
         "--table: \"--range=5\" is an option; give the file name first, or write ./--range=5"},
        {{"--range", "-h", "o"}, "--range: \"-h\" is an option; give its value first"},
        {{"--turntable", "3", "--all", "d"},
         "--turntable: \"--all\" is an option; give the file name first, or write ./--all"},
        // Beyond any int: named as typed.
        {{"--nlm", "99999999999999999999,0,0", "o"},
         "--nlm: N must be from 1 to 30, not 99999999999999999999 (99999999999999999999,0,0)"},
        {{"--nlm", "3, -4000000 ,0", "o"},
         "--nlm: L must be from 0 to N-1 = 2, not -4000000 (3,-4000000,0)"},
        {{"--view", "x\ny", "o"},
         "unknown view \"x\\x0ay\": use dot, surface, xy, yz, xz or radial"},
    };
    for (const auto& c : bad) {
        const auto r = parse_export_args(c.args);
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        EXPECT_FALSE(r.options) << joined;
        EXPECT_EQ(r.error, c.says) << joined;
    }
}

namespace {

// The entries of a libFuzzer dictionary: one quoted text a line, optionally
// named (name="text"), with \\, \" and \xAB escapes; # starts a comment.
std::vector<std::string> dictionary_entries(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::string> entries;
    for (std::string line; std::getline(in, line);) {
        const auto open = line.find('"');
        if (line.empty() || line[0] == '#' || open == std::string::npos) continue;
        std::string text;
        for (std::size_t i = open + 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\' || i + 1 >= line.size()) {
                text += line[i];
            } else if (line[++i] == 'x' && i + 2 < line.size()) {
                text += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                text += line[i];
            }
        }
        entries.push_back(text);
    }
    return entries;
}

} // namespace

// The fuzzer's dictionary follows the option table: every option name and
// every word a value may be is in it, and it names no option the program
// does not have.
// A complex state's --cube names two files, "_re" and "_im" before the
// extension of the file's own name; a real one's is the name given.
TEST(ExportArgs, CubeFilesOfAComplexStateAreNamedBesideTheOneGiven) {
    struct Case {
        const char* state;
        const char* cube;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"2p_z", "psi.cube", {"psi.cube"}},
        {"|2,1,1>", "psi.cube", {"psi_re.cube", "psi_im.cube"}},
        {"|2,1,1>", "out.d/psi", {"out.d/psi_re", "out.d/psi_im"}},
        {"|2,1,1>", "a/.cube", {"a/.cube_re", "a/.cube_im"}},
        {"1s + i 2s", "x.tar.cube", {"x.tar_re.cube", "x.tar_im.cube"}},
    };
    for (const Case& c : cases) {
        const auto r = parse_export_args({"--state", c.state, "--cube", c.cube});
        ASSERT_TRUE(r.options) << r.error;
        EXPECT_EQ(cube_files(*r.options), c.files) << c.state << " " << c.cube;
    }
}

TEST(ExportArgs, FuzzerDictionaryFollowsTheOptionTable) {
    const std::vector<std::string> entries = dictionary_entries(PSICLOUD_FUZZ_DICT);
    const std::set<std::string> dictionary(entries.begin(), entries.end());
    std::set<std::string> names;
    for (const cli::OptionRow& row : cli::export_options()) {
        names.insert(std::string(row.name));
        if (!row.alias.empty()) names.insert(std::string(row.alias));
        for (const std::string_view word : cli::value_words(row.kind))
            EXPECT_TRUE(dictionary.count(std::string(word))) << word << ", a value of " << row.name;
    }
    for (const std::string& name : names)
        EXPECT_TRUE(dictionary.count(name)) << name;
    for (const std::string& entry : dictionary)
        if (entry.size() >= 2 && entry[0] == '-' && entry != "--" &&
            !std::isdigit(static_cast<unsigned char>(entry[1]))) {
            EXPECT_TRUE(names.count(entry)) << entry << " is in the dictionary but no option";
        }
}

// --mesh describes the mesh formats from their table: each format's
// extension and text, joined into the paragraph and broken into lines
// within the room of a description.
TEST(ExportArgs, MeshHelpDescribesEveryMeshFormat) {
    const auto mesh = std::find_if(cli::export_options().begin(), cli::export_options().end(),
                                   [](const cli::OptionRow& r) { return r.name == "--mesh"; });
    ASSERT_NE(mesh, cli::export_options().end());
    const std::string description = cli::option_description(*mesh);
    std::string joined = description;
    std::replace(joined.begin(), joined.end(), '\n', ' ');
    for (const formats::MeshFormat& f : formats::mesh_formats())
        EXPECT_NE(joined.find("." + std::string(f.extension) + " " + std::string(f.help)),
                  std::string::npos)
            << f.extension;
    EXPECT_EQ(description.find('{'), std::string::npos) << description;
    std::size_t from = 0;
    for (std::size_t end; from <= description.size(); from = end + 1) {
        end = std::min(description.find('\n', from), description.size());
        EXPECT_LE(end - from, 57u) << description.substr(from, end - from);
    }
}

// --help comes from the same table: every option with its value's name, its
// bounds and its default.
TEST(ExportArgs, HelpListsEveryOptionWithItsBoundsAndDefault) {
    const std::string help = cli::export_help_text();
    for (const std::string_view line :
         {"  --orbital NAME|NO    1s, 2s,", "or their number 1 to 30 in that order",
          "radii, greater than 0", "at least 1 and",
          "  --view VIEW          dot, surface, xy, yz, xz or radial",
          "half the width of the box shown, 0 to R", "\n                       1 to 10 ",
          "dot size, 0.1 to 10", "opacity in percent, 0 to 100", "offset of the plane, -R to R,",
          "camera elevation, -90 to 90", "camera azimuth, -360 to 360", "pictures, 10 to 1200\n",
          "pixels, 16 to 4096, and", "  --open-mesh          with --mesh",
          "  -h, --help           the options, their defaults and bounds, and examples\n",
          "  --version            the version of psicloud-export\n"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    // The defaults are those of ExportOptions, each at the right edge.
    for (const std::string_view d :
         {"(default 1s)", "(default 30)", "(default 50)", "(default dot)", "(default R)",
          "(default 2)", "(default 0.5)", "(default 0)", "(default off)", "(default on)",
          "(default -60)", "(default 400)"})
        EXPECT_NE(help.find(std::string(d) + "\n"), std::string::npos) << d;
    std::size_t from = 0;
    for (std::size_t end; (end = help.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string line = help.substr(from, end - from);
        const bool of_an_option =
            line.rfind("  -", 0) == 0 || line.rfind(std::string(23, ' '), 0) == 0;
        if (of_an_option) {
            EXPECT_LE(line.size(), 80u) << line;
        }
        if (line.find("(default ") != std::string::npos) {
            EXPECT_EQ(line.size(), 80u) << line;
        }
    }
}

// What --help says of the animation's frame times is what the frames get:
// its worked example is the frames' own times, and its rule (d decimals,
// the fewest with 10^-d at most a hundredth of a frame's step) counts the
// decimals of the times for steps around each power of ten.
TEST(ExportArgs, AnimateHelpTellsTheFrameTimesAsTheyAreRounded) {
    const auto animate =
        std::find_if(cli::export_options().begin(), cli::export_options().end(),
                     [](const cli::OptionRow& r) { return r.name == "--animate"; });
    ASSERT_NE(animate, cli::export_options().end());
    std::string help = cli::option_description(*animate);
    std::replace(help.begin(), help.end(), '\n', ' ');
    const std::string opening = "(6 frames of ";
    const auto example = help.find(opening);
    ASSERT_NE(example, std::string::npos) << help;
    const auto colon = help.find(": ", example);
    const auto close = help.find(')', colon);
    ASSERT_NE(close, std::string::npos) << help;
    const std::string state_text =
        help.substr(example + opening.size(), colon - example - opening.size());
    const orbitals::StateParse state = orbitals::parse_state(state_text);
    ASSERT_TRUE(state.state) << state_text << ": " << state.error;
    std::string times;
    for (const views::FrameTime& f :
         views::animation_times(0.0, views::animation_period(*state.state), 6))
        times += (times.empty() ? "" : ", ") + f.text;
    EXPECT_EQ(help.substr(colon + 2, close - colon - 2), times) << help;

    for (const double step : {0.00123, 0.7, 1.0, 2.79, 9.99, 99.0, 100.0, 250.0, 1e4}) {
        int decimals = 0;
        while (std::pow(10.0, -decimals) > step / 100.0)
            ++decimals;
        const std::string text = views::animation_times(0.0, 4 * step, 4)[1].text;
        const auto point = text.find('.');
        EXPECT_EQ(point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1),
                  decimals)
            << "a step of " << step << ": " << text;
    }
}
