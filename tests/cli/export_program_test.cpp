// psicloud-export run as a program: the files it writes, read back, and how it
// refuses bad input.
#include "cli/export_run.h"
#include "orbitals/orbital.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace {

struct Outcome {
    int status = -1;
    QString out, err;
};

// With a file size limit, every write past it fails (EFBIG) the way writes
// to a full disk do (ENOSPC), for a test that needs no full disk. The limit
// is set in the child just before the program starts; SIGXFSZ is ignored
// there, as it would otherwise end the program instead of failing the write.
Outcome run_export(const QStringList& args, const QString& dir, std::optional<rlim_t> file_size_limit = {}) {
    QProcess p;
    p.setWorkingDirectory(dir);
    if (file_size_limit)
        p.setChildProcessModifier([limit = *file_size_limit] {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit bytes{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &bytes);
        });
    p.start(QStringLiteral(PSICLOUD_EXPORT_PATH), args);
    p.waitForFinished(120000);
    Outcome r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::uint32_t u32(const char* p) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(p[b]);
    return v;
}
float f32(const char* p) {
    const std::uint32_t bits = u32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

} // namespace

// A closed surface stays closed in binary STL, where corners are matched by
// position: every edge is a side of exactly two facets, once in each
// direction, so the facets also agree on which side is out.
TEST(ExportProgram, StlOfASphereIsClosedAndCountsItsFacets) {
    QTemporaryDir dir;
    const Outcome r = run_export({"--orbital", "1s", "--resolution", "20", "--isovalue", "2", "--mesh", "s.stl"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray stl = read_all(dir.filePath("s.stl"));
    ASSERT_GE(stl.size(), 84);
    EXPECT_FALSE(stl.startsWith("solid")); // would read as text STL
    const std::uint32_t count = u32(stl.constData() + 80);
    ASSERT_GT(count, 100u);
    ASSERT_EQ(static_cast<std::uint64_t>(stl.size()), 84u + 50u * count);

    using P = std::array<float, 3>;
    std::map<std::pair<P, P>, int> directed;
    for (std::uint32_t t = 0; t < count; ++t) {
        const char* f = stl.constData() + 84 + 50 * t;
        std::array<P, 3> c;
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k) c[v][k] = f32(f + 12 + 12 * v + 4 * k);
        // The facet normal is a unit vector that points out of the sphere.
        const P n{f32(f), f32(f + 4), f32(f + 8)};
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-4);
        EXPECT_GT(n[0] * c[0][0] + n[1] * c[0][1] + n[2] * c[0][2], 0.0f);
        for (int e = 0; e < 3; ++e) ++directed[{c[e], c[(e + 1) % 3]}];
    }
    for (const auto& [edge, n] : directed) {
        ASSERT_EQ(n, 1) << "edge used twice in one direction";
        const auto back = directed.find({edge.second, edge.first});
        ASSERT_NE(back, directed.end()) << "open edge";
    }
}

// 2p_z has a positive lobe above and a negative one below the xy-plane; each
// is written with its colour or name and with normals pointing out of it.
TEST(ExportProgram, ObjAndPlyHoldBothLobesFacingOut) {
    QTemporaryDir dir;
    ASSERT_EQ(run_export({"--orbital", "2p_z", "--resolution", "12", "--mesh", "m.obj"}, dir.path()).status, 0);
    ASSERT_EQ(run_export({"--orbital", "2p_z", "--resolution", "12", "--mesh", "m.ply"}, dir.path()).status, 0);

    // OBJ: per object, the vertices' mean z tells the lobe, and the normals
    // point away from the lobe's centre.
    std::istringstream obj(read_all(dir.filePath("m.obj")).toStdString());
    std::map<std::string, std::vector<std::array<double, 3>>> v, vn;
    std::size_t faces = 0, total_vertices = 0;
    std::string line, object;
    while (std::getline(obj, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        std::array<double, 3> p{};
        if (tag == "o") in >> object;
        else if (tag == "v" && in >> p[0] >> p[1] >> p[2]) v[object].push_back(p), ++total_vertices;
        else if (tag == "vn" && in >> p[0] >> p[1] >> p[2]) vn[object].push_back(p);
        else if (tag == "f") {
            ++faces;
            for (std::string corner; in >> corner;) {
                const std::size_t i = std::stoul(corner.substr(0, corner.find('/')));
                EXPECT_TRUE(i >= 1 && i <= total_vertices) << line;
                EXPECT_EQ(corner.substr(corner.find('/')), "//" + std::to_string(i));
            }
        }
    }
    ASSERT_EQ(v.size(), 2u);
    for (const auto& [name, vertices] : v) {
        ASSERT_EQ(vn[name].size(), vertices.size());
        std::array<double, 3> centre{};
        for (const auto& p : vertices)
            for (int k = 0; k < 3; ++k) centre[k] += p[k] / static_cast<double>(vertices.size());
        EXPECT_EQ(name == "positive", centre[2] > 1.0) << name;
        EXPECT_EQ(name == "negative", centre[2] < -1.0) << name;
        double outward = 0;
        for (std::size_t i = 0; i < vertices.size(); ++i)
            for (int k = 0; k < 3; ++k) outward += vn[name][i][k] * (vertices[i][k] - centre[k]);
        EXPECT_GT(outward, 0.0) << name;
    }

    // PLY: the same counts, binary little-endian, magenta above and cyan below.
    const QByteArray ply = read_all(dir.filePath("m.ply"));
    const qsizetype body = ply.indexOf("end_header\n") + 11;
    ASSERT_GT(body, 11);
    const std::string header = ply.left(body).toStdString();
    EXPECT_NE(header.find("format binary_little_endian 1.0"), std::string::npos);
    EXPECT_NE(header.find("element vertex " + std::to_string(total_vertices) + "\n"), std::string::npos);
    EXPECT_NE(header.find("element face " + std::to_string(faces) + "\n"), std::string::npos);
    ASSERT_EQ(ply.size(), body + 27 * static_cast<qsizetype>(total_vertices) + 13 * static_cast<qsizetype>(faces));
    for (std::size_t i = 0; i < total_vertices; ++i) {
        const char* p = ply.constData() + body + 27 * i;
        const QByteArray rgb(p + 24, 3);
        EXPECT_EQ(rgb, f32(p + 8) > 0 ? QByteArray("\xff\x00\xff", 3) : QByteArray("\x00\xff\xff", 3)) << i;
    }
}

// A cube file read back gives the sampled grid and the wave function itself
// at each of its points, z running fastest, a line break after each z-run.
TEST(ExportProgram, CubeFileHoldsTheGridAndTheUnscaledWaveFunction) {
    QTemporaryDir dir;
    ASSERT_EQ(run_export({"--orbital", "2p_z", "--resolution", "2", "--cube", "p.cube"}, dir.path()).status, 0);
    std::istringstream in(read_all(dir.filePath("p.cube")).toStdString());
    std::string line;
    std::getline(in, line);
    std::getline(in, line); // two comment lines
    int atoms, n[3], atom_no;
    double origin[3], step[3][3], charge, atom[3];
    in >> atoms >> origin[0] >> origin[1] >> origin[2];
    for (int a = 0; a < 3; ++a) in >> n[a] >> step[a][0] >> step[a][1] >> step[a][2];
    in >> atom_no >> charge >> atom[0] >> atom[1] >> atom[2];
    ASSERT_TRUE(in);
    EXPECT_EQ(atoms, 1);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(origin[a], -30.0);
        EXPECT_EQ(n[a], 5);
        for (int b = 0; b < 3; ++b) EXPECT_EQ(step[a][b], a == b ? 15.0 : 0.0);
        EXPECT_EQ(atom[a], 0.0);
    }
    EXPECT_EQ(atom_no, 1);
    EXPECT_EQ(charge, 1.0);

    std::getline(in, line); // rest of the atom line
    int lines = 0, values = 0;
    while (std::getline(in, line)) {
        ++lines;
        EXPECT_EQ(line.size(), 13u * 5u) << line; // one z-run of five values, %13.5E each
        std::istringstream row(line);
        for (double v; row >> v; ++values) {
            const int i = values / 25, j = values / 5 % 5, k = values % 5;
            const double x = -30 + 15 * i, y = -30 + 15 * j, z = -30 + 15 * k;
            const double psi = orbitals::psi(5, x, y, z, std::sqrt(x * x + y * y + z * z));
            EXPECT_NEAR(v, psi, 6e-6 * std::abs(psi)) << i << " " << j << " " << k;
        }
    }
    EXPECT_EQ(lines, 25);
    EXPECT_EQ(values, 125);
}

TEST(ExportProgram, CubeBreaksLongZRunsIntoSixesAndAfterEachRun) {
    QTemporaryDir dir;
    ASSERT_EQ(run_export({"--orbital", "1s", "--resolution", "4", "--cube", "s.cube"}, dir.path()).status, 0);
    std::istringstream in(read_all(dir.filePath("s.cube")).toStdString());
    std::string line;
    for (int h = 0; h < 7; ++h) std::getline(in, line);
    // Nine points a run: a line of six and a line of three, for each of 81 runs.
    std::vector<std::size_t> lengths;
    while (std::getline(in, line)) lengths.push_back(line.size() / 13);
    ASSERT_EQ(lengths.size(), 2u * 81u);
    for (std::size_t i = 0; i < lengths.size(); ++i) EXPECT_EQ(lengths[i], i % 2 == 0 ? 6u : 3u) << i;
}

// The scaled table, one row per point in table order, numbers in shortest form.
TEST(ExportProgram, CsvOfTheSmallestTable) {
    QTemporaryDir dir;
    ASSERT_EQ(run_export({"--orbital", "1s", "--resolution", "1", "--table", "t.csv"}, dir.path()).status, 0);
    const QList<QByteArray> lines = read_all(dir.filePath("t.csv")).split('\n');
    ASSERT_EQ(lines.size(), 29); // 28 lines, each ended by a line break
    EXPECT_EQ(lines[0], "x,y,z,value");
    EXPECT_EQ(lines[14], "0,0,0,100");
    EXPECT_EQ(lines[1].left(10), "-30,-30,-3");
    EXPECT_EQ(lines[27].left(9), "30,30,30,");
    EXPECT_TRUE(lines[28].isEmpty());
}

// One run samples once and writes every output asked for; the picture's
// format follows its extension, and a bare name is a PNG.
TEST(ExportProgram, WritesSeveralOutputsInOneRun) {
    QTemporaryDir dir;
    const Outcome r = run_export({"--orbital", "3d_z2", "--resolution", "6", "--view", "xz", "--dpi", "50",
                              "--cube", "c.cube", "--table", "t.csv", "--mesh", "m.stl", "pic"},
                             dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    for (const char* name : {"c.cube", "t.csv", "m.stl"}) EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name;
    EXPECT_EQ(QImageReader(dir.filePath("pic.png")).format(), "png");
    ASSERT_EQ(run_export({"--resolution", "4", "--dpi", "50", "p.JPG"}, dir.path()).status, 0);
    EXPECT_EQ(QImageReader(dir.filePath("p.JPG")).format(), "jpeg");
}

// --size gives exactly the pixels asked for, the drawing centred in them:
// the border rows and columns are the black background.
TEST(ExportProgram, SizedPictureHasThatSizeAndAFreeBorder) {
    QTemporaryDir dir;
    ASSERT_EQ(run_export({"--orbital", "2p_z", "--resolution", "8", "--view", "surface", "--axis", "off", "--title",
                          "off", "--size", "64x48", "--dpi", "100", "i.png"},
                         dir.path())
                  .status,
              0);
    const QImage icon(dir.filePath("i.png"));
    ASSERT_EQ(icon.size(), QSize(64, 48));
    int drawn = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool border = x < 3 || x >= 61 || y < 2 || y >= 46;
            if (border) {
                EXPECT_EQ(icon.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
            }
            drawn += icon.pixel(x, y) != qRgb(0, 0, 0);
        }
    EXPECT_GT(drawn, 64 * 48 / 4);
}

// Every kind of bad input: exit status 2, one line on standard error, and no
// file of any kind left in the folder.
TEST(ExportProgram, BadInputIsOneLineAndStatusTwoAndNoFile) {
    const std::vector<QStringList> cases{
        {"--orbital", "5z", "o.png"},            // unknown orbital
        {"--orbital", "31", "o.png"},            // number out of range
        {"--isovalue", "11", "o.png"},           // value out of range
        {"--range", "5", "--third-axis", "6", "o.png"},
        {"--resolution", "0", "o.png"},
        {"--range", "abc", "o.png"},             // not a number
        {"--isovalue", "inf", "o.png"},
        {"--resolution", "2.5", "o.png"},
        {"--colour", "red", "o.png"},            // unknown option
        {"--view", "side", "o.png"},             // unknown view
        {"--grid", "yes", "o.png"},
        {"--range"},                             // value missing
        {},                                      // nothing to write
        {"--resolution", "100000", "o.png"},     // more than this machine's memory
        {"--resolution", "100000", "--cube", "c.cube"}, // more than the disk holds
        {"--resolution", "3", "missing/o.png"},  // folder missing
        {"--resolution", "3", "o.bmp"},          // picture extension unknown
        {"--resolution", "3", "--mesh", "m.xyz"},
        {"--resolution", "3", "--cube", "missing/c.cube"},
        {"--resolution", "3", "--table", "missing/t.csv"},
        {"--resolution", "3", "--all", "missing"},
        {"--resolution", "3", "--table", "."},   // a folder, not a file
        {"--size", "256", "o.svg"},              // a size in pixels for a vector file
    };
    for (const QStringList& args : cases) {
        QTemporaryDir dir;
        const Outcome r = run_export(args, dir.path());
        const std::string what = args.join(' ').toStdString();
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("psicloud-export: ")) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
            << what;
    }
}

TEST(ExportProgram, HelpShowsEveryOptionAndAnExample) {
    const Outcome r = run_export({"--help"}, QDir::tempPath());
    EXPECT_EQ(r.status, 0);
    for (const char* option : {"--orbital", "--range", "--resolution", "--view", "--data-range", "--isovalue",
                               "--dot-size", "--opacity", "--third-axis", "--grid", "--axis", "--elevation",
                               "--azimuth", "--dpi", "--title", "--size", "--all", "--cube", "--mesh", "--table",
                               "Examples:"})
        EXPECT_TRUE(r.out.contains(QLatin1String(option))) << option;
}

// --all draws all 30 orbitals under the names "Save Fig" suggests, telling
// the progress on standard error, one line per picture.
TEST(ExportProgram, AllWritesEveryOrbitalUnderItsSuggestedName) {
    QTemporaryDir dir;
    const Outcome r = run_export({"--all", ".", "--resolution", "5", "--view", "yz", "--dpi", "30"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList progress = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(progress.size(), 30);
    EXPECT_EQ(progress[0], "[1/30] 1s(yz).png");
    EXPECT_EQ(progress[29], "[30/30] 4f_y(3x2-y2)(yz).png");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 30);
    for (const auto& o : orbitals::orbital_table()) {
        const QString name = QString::fromStdString(cli::suggested_file_name(o.number, cli::View::yz));
        EXPECT_EQ(QImageReader(dir.filePath(name)).format(), "png") << name.toStdString();
    }
}

// PNG, JPEG and TIFF from each kind of view, read back: the format the
// extension names and a drawing on the background, nothing else left in the
// folder. JPEG and TIFF come from image plugins that Qt loads at run time
// (bringing libjpeg and libtiff), so in the sanitizer build these runs are
// where loading them and the leak check at exit with them loaded are tested.
TEST(ExportProgram, PicturesInEachRasterFormatReadBack) {
    struct Case {
        QStringList options;
        const char* file;
        const char* format;
    };
    const std::vector<Case> cases{
        {{"--view", "dot"}, "d.png", "png"},
        {{"--view", "dot"}, "d.jpg", "jpeg"},
        {{"--view", "dot"}, "d.tif", "tiff"},
        {{"--view", "surface"}, "s.jpeg", "jpeg"},
        {{"--view", "surface"}, "s.tiff", "tiff"},
        {{"--view", "xz"}, "p.jpg", "jpeg"},
        {{"--view", "xz"}, "p.tif", "tiff"},
        {{"--view", "surface", "--size", "64x48"}, "i.jpg", "jpeg"},
        {{"--view", "surface", "--size", "64x48"}, "i.tif", "tiff"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QStringList args = QStringList{"--orbital", "2p_z", "--resolution", "8", "--dpi", "40"} + c.options +
                                 QStringList{c.file};
        const std::string what = args.join(' ').toStdString();
        const Outcome r = run_export(args, dir.path());
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << what << ": " << r.err.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{c.file})
            << what;
        QImageReader reader(dir.filePath(c.file));
        EXPECT_EQ(reader.format(), c.format) << what;
        const QImage picture = reader.read();
        ASSERT_FALSE(picture.isNull()) << what << ": " << reader.errorString().toStdString();
        // The corner is background; JPEG moves colours a little, so only a
        // clear difference counts as drawn.
        const QRgb background = picture.pixel(0, 0);
        int drawn = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QRgb p = picture.pixel(x, y);
                drawn += std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                             std::abs(qBlue(p) - qBlue(background)) >
                         60;
            }
        EXPECT_GT(drawn, picture.width() * picture.height() / 400) << what;
    }
}

// A disk that takes no more fails the write of every kind of picture: status
// 1, one line that names the file and the system's reason, and the folder as
// it was, the old file unchanged and no temporary file left. The failure
// comes at the first byte or partway, in the picture itself or in the run
// over all orbitals (on worker threads); in the sanitizer build these runs
// check the failure paths for leaks.
TEST(ExportProgram, WriteTheDiskRefusesLeavesTheFolderAsItWas) {
    struct Case {
        QStringList args;
        rlim_t limit;
    };
    const std::vector<Case> cases{
        {{"--orbital", "3d_z2", "o.png"}, 0},
        {{"--orbital", "3d_z2", "o.png"}, 1000},
        {{"--orbital", "3d_z2", "o.jpg"}, 1000},
        {{"--orbital", "3d_z2", "o.tif"}, 1000},
        {{"--orbital", "3d_z2", "--size", "64x48", "o.png"}, 0},
        {{"--orbital", "3d_z2", "--view", "xz", "o.png"}, 1000},
        {{"--orbital", "3d_z2", "--table", "t.csv", "o.png"}, 1000},
        {{"--all", "."}, 1000},
    };
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QStringList args = QStringList{"--resolution", "8", "--dpi", "60"} + c.args;
        const std::string what = args.join(' ').toStdString() + " (limit " + std::to_string(c.limit) + ")";
        const QString old_file = c.args.last() == "." ? QString("old.png") : c.args.last();
        {
            QFile old(dir.filePath(old_file));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const Outcome r = run_export(args, dir.path(), c.limit);
        EXPECT_EQ(r.status, 1) << what << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("psicloud-export: cannot write \"")) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(reason)) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{old_file})
            << what;
        EXPECT_EQ(read_all(dir.filePath(old_file)), "old") << what;
    }
}
