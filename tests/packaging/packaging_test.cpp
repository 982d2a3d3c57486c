// The files of the package that follow the programs: psicloud-export's manual
// page and bash completion, written from its option table at build time, and
// the one version of the project() line wherever a version is shown. The
// package as a whole (lintian, AppStream, the desktop entry, the pages
// rendered, a run from the unpacked .deb) is scripts/check-package.sh's, run
// as the test package_check.
#include "cli/export_args.h"
#include "orbitals/orbital.h"
#include "support/run_program.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const std::string packaging_dir = PSICLOUD_PACKAGING_DIR;

// The version on the project() line of CMakeLists.txt.
std::string project_version() {
    const std::string cmake = read_text(PSICLOUD_SOURCE_DIR "/CMakeLists.txt");
    const std::string project = "\nproject(psicloud VERSION ";
    const auto at = cmake.find(project);
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return "?";
    const auto from = at + project.size();
    return cmake.substr(from, cmake.find_first_not_of("0123456789.", from) - from);
}

// Text as a reader sees it in roff source: the escapes of a minus sign and
// a backslash undone, font changes (\fB) and empty starts of line (\&)
// dropped.
std::string unroff(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char e = text[++i];
            if (e == '-') out += '-';
            if (e == 'e') out += '\\';
            if (e == 'f') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The completions of the last of `words` (after the program's name), as
// the generated completion function gives them in the folder `dir`.
std::set<std::string> completions(const std::vector<std::string>& words, const QString& dir) {
    QStringList args{"-c",
                     "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                     "_psicloud_export; printf '%s\\n' \"${COMPREPLY[@]}\"",
                     "_",
                     QString::fromStdString(packaging_dir + "/bash-completion/psicloud-export"),
                     "psicloud-export"};
    for (const std::string& w : words)
        args << QString::fromStdString(w);
    const auto run = test_support::run_program("bash", args, dir);
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    std::set<std::string> got;
    std::istringstream lines(run.out.toStdString());
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) got.insert(line);
    return got;
}

} // namespace

// psicloud-export --version, both manual pages, the AppStream release and
// the Debian changelog all show the version of the project() line.
TEST(Packaging, OneVersionFromTheProjectLine) {
    const std::string version = project_version();
    QTemporaryDir dir;
    // --version answers alone: a picture asked for beside it is not drawn.
    const auto run =
        test_support::run_program(PSICLOUD_EXPORT_PATH, {"--version", "out.png"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.toStdString(), "psicloud-export " + version + "\n");
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("out.png")));

    for (const char* page : {"psicloud", "psicloud-export"}) {
        const std::string text = read_text(packaging_dir + "/man/" + page + ".1");
        const auto at = text.find("\n.TH ");
        ASSERT_NE(at, std::string::npos) << page;
        const std::string th = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
        EXPECT_NE(th.find("\"psicloud " + version + "\""), std::string::npos) << th;
    }
    EXPECT_NE(read_text(packaging_dir + "/io.github.psicloud.psicloud.metainfo.xml")
                  .find("<release version=\"" + version + "\""),
              std::string::npos);
    EXPECT_EQ(read_text(packaging_dir + "/changelog.Debian").rfind("psicloud (" + version + "-", 0),
              0u);
}

// The OPTIONS section is the option table: a tagged paragraph for every
// option, in the table's order, with the names and the value --help shows
// and --help's description and default, and nothing else.
TEST(Packaging, ManPageListsEveryOptionAsHelpDoes) {
    const std::string page = read_text(packaging_dir + "/man/psicloud-export.1");
    const auto options_at = page.find("\n.SH OPTIONS\n");
    ASSERT_NE(options_at, std::string::npos);
    const auto options_end = page.find("\n.SH ", options_at + 1);
    const std::string options = page.substr(options_at, options_end - options_at) + "\n";

    // Each paragraph: ".TP", the tag line, the body up to the next request.
    std::vector<std::pair<std::string, std::string>> paragraphs;
    for (auto at = options.find("\n.TP\n"); at != std::string::npos;
         at = options.find("\n.TP\n", at + 1)) {
        const auto tag_end = options.find('\n', at + 5);
        auto body_end = tag_end;
        while (body_end + 1 < options.size() && options[body_end + 1] != '.')
            body_end = options.find('\n', body_end + 1);
        const std::string body =
            body_end > tag_end ? options.substr(tag_end + 1, body_end - tag_end - 1) : "";
        paragraphs.emplace_back(unroff(options.substr(at + 5, tag_end - at - 5)), unroff(body));
    }

    const auto rows = cli::export_options();
    ASSERT_EQ(paragraphs.size(), rows.size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const cli::OptionRow& row = rows[k];
        // The tag as read: "-h, --help", "--orbital NAME|NO".
        std::string names = row.alias.empty() ? "" : std::string(row.alias) + ", ";
        names += row.name;
        if (!row.value_name.empty()) names += " " + std::string(row.value_name);
        EXPECT_EQ(paragraphs[k].first, names);
        std::string body = cli::option_description(row);
        if (const std::string d = cli::option_default(row); !d.empty())
            body += "\n(default " + d + ")";
        EXPECT_EQ(paragraphs[k].second, body) << row.name;
    }
}

// Tab completes the options, the words a value may be and file names, by
// the option table: what `words` complete to in a folder with two files
// and a subfolder.
TEST(Packaging, BashCompletionFollowsTheOptionTable) {
    QTemporaryDir dir;
    for (const char* file : {"a.png", "-odd.png"}) {
        QFile f(dir.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const std::set<std::string> files{"a.png", "-odd.png", "sub"};

    std::set<std::string> options, views, orbitals;
    for (const cli::OptionRow& row : cli::export_options()) {
        options.insert(std::string(row.name));
        if (!row.alias.empty()) options.insert(std::string(row.alias));
    }
    for (const std::string_view w : cli::value_words(cli::ValueKind::view))
        views.insert(std::string(w));
    for (const auto& o : orbitals::orbital_table())
        orbitals.insert(std::string(o.save_name));

    struct Case {
        std::vector<std::string> words;
        std::set<std::string> expected;
    };
    const std::vector<Case> cases{
        {{"-"}, options},
        {{"--vi"}, {"--view"}},
        {{"--o"}, {"--orbital", "--opacity", "--open-mesh"}},
        {{"--view", ""}, views},
        {{"--orbital", ""}, orbitals},
        {{"--orbital", "4f_x"}, {"4f_xz2", "4f_xyz", "4f_x(x2-3y2)"}},
        // A name typed with its parenthesis quoted, as the shell needs it.
        {{"--orbital", "4f_y\\("}, {"4f_y(3x2-y2)"}},
        {{"--orbital", "'4f_z("}, {"4f_z(x2-y2)"}},
        {{"--grid", "o"}, {"on", "off"}},
        {{"--title", "of"}, {"off"}},
        // "--view=s": bash hands the '=' over as a word of its own, or,
        // where '=' does not break words, the whole text as one.
        {{"--view", "=", "s"}, {"surface"}},
        {{"--view", "="}, views},
        {{"--view=s"}, {"--view=surface"}},
        // A file to write, a folder, the picture OUTPUT.
        {{"--cube", ""}, files},
        {{"--radial-csv", "a"}, {"a.png"}},
        {{"--all", ""}, {"sub"}},
        {{""}, files},
        {{"--orbital", "3d_z2", "a"}, {"a.png"}},
        // --turntable FRAMES OUT: a number, then a file.
        {{"--turntable", ""}, {}},
        {{"--turntable", "12", ""}, files},
        {{"--turntable", "=", "12", ""}, files},
        {{"--dpi", ""}, {}},
        {{"--size", "2"}, {}},
        // After "--" every word is a file, even one that starts with a minus.
        {{"--", "-"}, {"-odd.png"}},
    };
    for (const Case& c : cases) {
        std::string typed;
        for (const std::string& w : c.words)
            typed += " [" + w + "]";
        EXPECT_EQ(completions(c.words, dir.path()), c.expected) << "psicloud-export" << typed;
    }
}
