// psicloud-export run as a program: the files it writes, read back, and how it
// refuses bad input.
#include "cli/export_run.h"
#include "formats/mesh_formats.h"
#include "isosurface/lobe_surfaces.h"
#include "orbitals/orbital.h"
#include "orbitals/sample_table.h"
#include "support/run_program.h"
#include "views/animation.h"
#include "views/views.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using test_support::ProgramRun;
using test_support::read_file;

// The program under test; PSICLOUD_EXPORT_UNDER_TEST may name another build
// of it (to see these tests fail on an older one).
QString program() {
    const QByteArray other = qgetenv("PSICLOUD_EXPORT_UNDER_TEST");
    return other.isEmpty() ? QStringLiteral(PSICLOUD_EXPORT_PATH) : QString::fromLocal8Bit(other);
}

ProgramRun run_export(const QStringList& args, const QString& dir,
                      std::optional<rlim_t> file_size_limit = {}) {
    return test_support::run_program(program(), args, dir, file_size_limit);
}

std::uint32_t u32(const char* p) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = (v << 8) | static_cast<unsigned char>(p[b]);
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
    const ProgramRun r =
        run_export({"--orbital", "1s", "--resolution", "20", "--isovalue", "2", "--mesh", "s.stl"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray stl = read_file(dir.filePath("s.stl"));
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
            for (int k = 0; k < 3; ++k)
                c[v][k] = f32(f + 12 + 12 * v + 4 * k);
        // The facet normal is a unit vector that points out of the sphere.
        const P n{f32(f), f32(f + 4), f32(f + 8)};
        EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-4);
        EXPECT_GT(n[0] * c[0][0] + n[1] * c[0][1] + n[2] * c[0][2], 0.0f);
        for (int e = 0; e < 3; ++e)
            ++directed[{c[e], c[(e + 1) % 3]}];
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
    ASSERT_EQ(run_export({"--orbital", "2p_z", "--resolution", "12", "--mesh", "m.obj"}, dir.path())
                  .status,
              0);
    ASSERT_EQ(run_export({"--orbital", "2p_z", "--resolution", "12", "--mesh", "m.ply"}, dir.path())
                  .status,
              0);

    // OBJ: per object, the vertices' mean z tells the lobe, and the normals
    // point away from the lobe's centre.
    std::istringstream obj(read_file(dir.filePath("m.obj")).toStdString());
    std::map<std::string, std::vector<std::array<double, 3>>> v, vn;
    std::size_t faces = 0, total_vertices = 0;
    std::string line, object;
    while (std::getline(obj, line)) {
        std::istringstream in(line);
        std::string tag;
        in >> tag;
        std::array<double, 3> p{};
        if (tag == "o")
            in >> object;
        else if (tag == "v" && in >> p[0] >> p[1] >> p[2])
            v[object].push_back(p), ++total_vertices;
        else if (tag == "vn" && in >> p[0] >> p[1] >> p[2])
            vn[object].push_back(p);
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
            for (int k = 0; k < 3; ++k)
                centre[k] += p[k] / static_cast<double>(vertices.size());
        EXPECT_EQ(name == "positive", centre[2] > 1.0) << name;
        EXPECT_EQ(name == "negative", centre[2] < -1.0) << name;
        double outward = 0;
        for (std::size_t i = 0; i < vertices.size(); ++i)
            for (int k = 0; k < 3; ++k)
                outward += vn[name][i][k] * (vertices[i][k] - centre[k]);
        EXPECT_GT(outward, 0.0) << name;
    }

    // PLY: the same counts, binary little-endian, magenta above and cyan below.
    const QByteArray ply = read_file(dir.filePath("m.ply"));
    const qsizetype body = ply.indexOf("end_header\n") + 11;
    ASSERT_GT(body, 11);
    const std::string header = ply.left(body).toStdString();
    EXPECT_NE(header.find("format binary_little_endian 1.0"), std::string::npos);
    EXPECT_NE(header.find("element vertex " + std::to_string(total_vertices) + "\n"),
              std::string::npos);
    EXPECT_NE(header.find("element face " + std::to_string(faces) + "\n"), std::string::npos);
    ASSERT_EQ(ply.size(), body + 27 * static_cast<qsizetype>(total_vertices) +
                              13 * static_cast<qsizetype>(faces));
    for (std::size_t i = 0; i < total_vertices; ++i) {
        const char* p = ply.constData() + body + 27 * i;
        const QByteArray rgb(p + 24, 3);
        EXPECT_EQ(rgb,
                  f32(p + 8) > 0 ? QByteArray("\xff\x00\xff", 3) : QByteArray("\x00\xff\xff", 3))
            << i;
    }
}

namespace {

// A mesh file read back: its lobes (OBJ objects, PLY colours; STL has one),
// each with positions, triangles by index and, where the format has them,
// normals per vertex (OBJ, PLY) or per facet (STL).
using Point = std::array<double, 3>;
struct ReadLobe {
    std::vector<Point> positions, normals;
    std::vector<std::array<std::size_t, 3>> triangles;
    std::vector<Point> facet_normals;
};
using ReadMesh = std::map<std::string, ReadLobe>;

ReadMesh read_obj(const QByteArray& bytes) {
    ReadMesh mesh;
    std::istringstream in(bytes.toStdString());
    std::string line, object;
    std::size_t base = 1; // OBJ counts from 1 across the file
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string tag;
        words >> tag;
        Point p{};
        if (tag == "o") {
            if (!object.empty()) base += mesh[object].positions.size();
            words >> object;
        } else if (tag == "v" && words >> p[0] >> p[1] >> p[2]) {
            mesh[object].positions.push_back(p);
        } else if (tag == "vn" && words >> p[0] >> p[1] >> p[2]) {
            mesh[object].normals.push_back(p);
        } else if (tag == "f") {
            std::array<std::size_t, 3> t{};
            for (auto& i : t) {
                std::string corner;
                words >> corner;
                i = std::stoul(corner.substr(0, corner.find('/'))) - base;
            }
            mesh[object].triangles.push_back(t);
        }
    }
    return mesh;
}

ReadMesh read_ply(const QByteArray& bytes) {
    ReadMesh mesh;
    const qsizetype body = bytes.indexOf("end_header\n") + 11;
    std::istringstream header(bytes.left(body).toStdString());
    std::size_t vertices = 0, faces = 0;
    for (std::string line; std::getline(header, line);) {
        std::istringstream words(line);
        std::string a, b;
        words >> a >> b;
        if (a == "element" && b == "vertex") words >> vertices;
        if (a == "element" && b == "face") words >> faces;
    }
    EXPECT_EQ(bytes.size(),
              body + 27 * static_cast<qsizetype>(vertices) + 13 * static_cast<qsizetype>(faces));
    if (bytes.size() !=
        body + 27 * static_cast<qsizetype>(vertices) + 13 * static_cast<qsizetype>(faces))
        return mesh;
    // The lobe of each vertex by its colour, and its index within the lobe.
    std::vector<std::pair<std::string, std::size_t>> where(vertices);
    for (std::size_t v = 0; v < vertices; ++v) {
        const char* p = bytes.constData() + body + 27 * v;
        const std::string lobe = static_cast<unsigned char>(p[24]) == 255 ? "positive" : "negative";
        ReadLobe& l = mesh[lobe];
        where[v] = {lobe, l.positions.size()};
        l.positions.push_back({f32(p), f32(p + 4), f32(p + 8)});
        l.normals.push_back({f32(p + 12), f32(p + 16), f32(p + 20)});
    }
    for (std::size_t f = 0; f < faces; ++f) {
        const char* p = bytes.constData() + body + 27 * vertices + 13 * f;
        EXPECT_EQ(p[0], 3);
        std::array<std::size_t, 3> t{};
        for (int c = 0; c < 3; ++c) {
            const auto& [lobe, i] = where.at(u32(p + 1 + 4 * c));
            EXPECT_EQ(lobe, where.at(u32(p + 1)).first) << "a face across both lobes";
            t[c] = i;
        }
        mesh[where.at(u32(p + 1)).first].triangles.push_back(t);
    }
    return mesh;
}

// STL has no shared vertices: corners are the same vertex when their
// positions are, which is how printers and slicers read it.
ReadMesh read_stl(const QByteArray& bytes) {
    ReadMesh mesh;
    ReadLobe& l = mesh["all"];
    const std::uint32_t count = bytes.size() >= 84 ? u32(bytes.constData() + 80) : 0;
    EXPECT_EQ(static_cast<std::uint64_t>(bytes.size()), 84u + 50u * count);
    if (static_cast<std::uint64_t>(bytes.size()) != 84u + 50u * count) return mesh;
    std::map<Point, std::size_t> index;
    for (std::uint32_t f = 0; f < count; ++f) {
        const char* p = bytes.constData() + 84 + 50 * f;
        l.facet_normals.push_back({f32(p), f32(p + 4), f32(p + 8)});
        std::array<std::size_t, 3> t{};
        for (int c = 0; c < 3; ++c) {
            const char* q = p + 12 + 12 * c;
            const Point corner{f32(q), f32(q + 4), f32(q + 8)};
            const auto [it, added] = index.try_emplace(corner, l.positions.size());
            if (added) l.positions.push_back(corner);
            t[c] = it->second;
        }
        l.triangles.push_back(t);
    }
    return mesh;
}

Point cross(const Point& a, const Point& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Point minus(const Point& a, const Point& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const Point& a, const Point& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Edges with one triangle, edges with more than two, and directed edges used
// twice (two neighbours wound against each other).
struct EdgeCount {
    std::size_t boundary = 0, non_manifold = 0, miswound = 0;
};
EdgeCount count_edges(const std::vector<std::array<std::size_t, 3>>& triangles) {
    std::map<std::pair<std::size_t, std::size_t>, int> directed;
    for (const auto& t : triangles)
        for (int e = 0; e < 3; ++e)
            ++directed[{t[e], t[(e + 1) % 3]}];
    EdgeCount c;
    for (const auto& [edge, n] : directed) {
        if (n > 1) ++c.miswound;
        const auto back = directed.find({edge.second, edge.first});
        const int both = n + (back == directed.end() ? 0 : back->second);
        if (both == 1) ++c.boundary;
        if (both > 2 && edge.first < edge.second) ++c.non_manifold;
    }
    return c;
}

// The same triangles with corners matched by position instead of by index.
std::vector<std::array<std::size_t, 3>> by_position(const ReadLobe& l) {
    std::map<Point, std::size_t> first;
    for (std::size_t i = 0; i < l.positions.size(); ++i)
        first.try_emplace(l.positions[i], i);
    std::vector<std::array<std::size_t, 3>> out;
    for (const auto& t : l.triangles)
        out.push_back(
            {first[l.positions[t[0]]], first[l.positions[t[1]]], first[l.positions[t[2]]]});
    return out;
}

// Signed volume by the divergence theorem: positive when wound facing out.
double signed_volume(const ReadLobe& l) {
    double v = 0;
    for (const auto& t : l.triangles)
        v += dot(l.positions[t[0]], cross(l.positions[t[1]], l.positions[t[2]])) / 6;
    return v;
}

} // namespace

// Mesh files are solids: each lobe, where the sampled box cuts it, is closed
// by caps on the box's faces. Read back, every file has no open and no
// non-manifold edge, by index and by position, its neighbouring triangles are
// wound alike, every lobe encloses a positive volume (wound facing out), and
// the normals written agree with the winding.
TEST(ExportProgram, MeshFilesAreClosedSolidsFacingOut) {
    struct Case {
        std::vector<const char*> args;
        const char* touches; // the box's "face", "edge" or "corner", or "" when inside
        bool negative;       // has a negative lobe
    };
    const std::vector<Case> cases{
        {{"--orbital", "4f_xyz"}, "face", true}, // default range 30, resolution 50
        {{"--orbital", "4s", "--resolution", "20"}, "face", true},
        {{"--orbital", "4d_z2", "--resolution", "20"}, "face", true},
        {{"--orbital", "2p_z", "--resolution", "20"}, "", true},
        {{"--orbital", "1s", "--resolution", "20"}, "", false},
        {{"--orbital", "1s", "--range", "2.5", "--resolution", "10"}, "edge", false},
        {{"--orbital", "3d_xy", "--range", "6", "--resolution", "12"}, "corner", true},
        {{"--orbital", "1s", "--range", "2", "--resolution", "6"},
         "corner",
         false}, // fills the box
    };
    for (const Case& c : cases) {
        QStringList args;
        for (const char* a : c.args)
            args << QString::fromLatin1(a);
        const double range =
            args.contains("--range") ? args[args.indexOf("--range") + 1].toDouble() : 30.0;
        QTemporaryDir dir;
        std::map<std::string, ReadMesh> files;
        for (const char* name : {"m.obj", "m.ply", "m.stl"}) {
            const ProgramRun r =
                run_export(args + QStringList{"--mesh", QString::fromLatin1(name)}, dir.path());
            ASSERT_EQ(r.status, 0) << r.err.toStdString();
            const QByteArray bytes = read_file(dir.filePath(QString::fromLatin1(name)));
            const std::string ext = std::string(name).substr(2);
            files[ext] = ext == "obj"   ? read_obj(bytes)
                         : ext == "ply" ? read_ply(bytes)
                                        : read_stl(bytes);
        }
        for (const auto& [ext, mesh] : files) {
            const std::string what = args.join(' ').toStdString() + " ." + ext;
            SCOPED_TRACE(what);
            EXPECT_EQ(mesh.size(), ext == "stl" ? 1u : c.negative ? 2u : 1u);
            double total = 0;
            for (const auto& [name, lobe] : mesh) {
                SCOPED_TRACE(name);
                EXPECT_FALSE(lobe.triangles.empty());
                for (const auto& t : lobe.triangles)
                    for (const std::size_t i : t)
                        ASSERT_LT(i, lobe.positions.size());
                for (const bool position : {false, true}) {
                    const EdgeCount e = count_edges(position ? by_position(lobe) : lobe.triangles);
                    EXPECT_EQ(e.boundary, 0u) << (position ? "by position" : "by index");
                    EXPECT_EQ(e.non_manifold, 0u) << (position ? "by position" : "by index");
                    EXPECT_EQ(e.miswound, 0u) << (position ? "by position" : "by index");
                }
                const double volume = signed_volume(lobe);
                if (ext != "stl") {
                    EXPECT_GT(volume, 0.0);
                }
                total += volume;

                // Normals written agree with the winding: a facet's own, and
                // a vertex's with the triangles around it.
                for (std::size_t f = 0; f < lobe.facet_normals.size(); ++f) {
                    const auto& t = lobe.triangles[f];
                    const Point g = cross(minus(lobe.positions[t[1]], lobe.positions[t[0]]),
                                          minus(lobe.positions[t[2]], lobe.positions[t[0]]));
                    EXPECT_GE(dot(g, lobe.facet_normals[f]), 0.0) << "facet " << f;
                }
                if (!lobe.normals.empty()) {
                    ASSERT_EQ(lobe.normals.size(), lobe.positions.size());
                    std::vector<Point> around(lobe.positions.size(), Point{0, 0, 0});
                    for (const auto& t : lobe.triangles) {
                        const Point g = cross(minus(lobe.positions[t[1]], lobe.positions[t[0]]),
                                              minus(lobe.positions[t[2]], lobe.positions[t[0]]));
                        for (const std::size_t i : t)
                            for (int k = 0; k < 3; ++k)
                                around[i][k] += g[k];
                    }
                    std::size_t against = 0;
                    for (std::size_t i = 0; i < around.size(); ++i)
                        against += dot(around[i], lobe.normals[i]) <= 0;
                    EXPECT_EQ(against, 0u);
                }
            }
            // The lobes' volumes add up alike in every format.
            const double obj_total = [&] {
                double v = 0;
                for (const auto& [name, lobe] : files.at("obj"))
                    v += signed_volume(lobe);
                return v;
            }();
            EXPECT_NEAR(total, obj_total, 1e-4 * obj_total);

            // Where the lobes meet the box: on its faces, and along an edge or
            // at a corner of it too when the case says so.
            int most = 0;
            for (const auto& [name, lobe] : mesh)
                for (const Point& p : lobe.positions) {
                    int on = 0;
                    for (const double x : p)
                        on += std::abs(x) == static_cast<float>(range);
                    most = std::max(most, on);
                }
            const std::string touches = c.touches;
            EXPECT_EQ(most, touches == "corner" ? 3
                            : touches == "edge" ? 2
                            : touches == "face" ? 1
                                                : 0);
        }
    }
}

// Where grid values equal the level, the crossings beside a grid point lie
// 2^-20 of a step off it, nearer than floats tell apart at this range (half a
// float step at 20 Bohr radii is 1e-6, the offset 7e-7). Written as floats they
// must still be apart: an STL reader would make them one vertex and fold the
// triangles between them, leaving edges with one facet or with three.
TEST(ExportProgram, MeshVerticesNearerThanAFloatStepStayApart) {
    orbitals::SampleTable table(40, 0.75); // -30 .. 30 Bohr radii, 81 points an axis
    // A block at exactly the level, from x = 21 to the cube's face at 30.
    for (std::size_t i = 68; i <= 80; ++i)
        for (std::size_t j = 64; j <= 72; ++j)
            for (std::size_t k = 64; k <= 72; ++k)
                table.values()[table.index(i, j, k)] = 2.0;
    const iso::Surfaces surfaces = iso::make_surfaces(table, 2.0, iso::SurfaceEnds::closed);
    ASSERT_TRUE(surfaces.plus && !surfaces.minus);
    QTemporaryDir dir;
    for (const char* name : {"m.stl", "m.ply"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        core::OutputFile file(path.toStdString());
        ASSERT_EQ(formats::write_mesh(file, surfaces, "block"), "");
        ASSERT_TRUE(file.publish()) << file.error();
        const QByteArray bytes = read_file(path);
        const ReadMesh mesh = std::string(name) == "m.stl" ? read_stl(bytes) : read_ply(bytes);
        ASSERT_EQ(mesh.size(), 1u);
        const ReadLobe& lobe = mesh.begin()->second;
        const EdgeCount e = count_edges(by_position(lobe));
        EXPECT_EQ(e.boundary, 0u);
        EXPECT_EQ(e.non_manifold, 0u);
        EXPECT_EQ(e.miswound, 0u);
        const double block = 9.0 * 6.0 * 6.0; // 12 by 8 by 8 steps of 0.75
        EXPECT_NEAR(signed_volume(lobe), block, 1e-3);
    }
}

// --open-mesh writes the surfaces as the surface view draws them: open where
// the sampled cube cuts a lobe, every open edge lying in a face of the cube.
// The same surfaces closed hold these triangles and the caps besides.
TEST(ExportProgram, OpenMeshKeepsTheSurfacesAsDrawn) {
    QTemporaryDir dir;
    const QStringList args{"--orbital", "4d_z2", "--resolution", "20"};
    ASSERT_EQ(
        run_export(args + QStringList{"--mesh", "open.stl", "--open-mesh"}, dir.path()).status, 0);
    ASSERT_EQ(run_export(args + QStringList{"--mesh", "closed.stl"}, dir.path()).status, 0);
    const ReadLobe open = read_stl(read_file(dir.filePath("open.stl")))["all"];
    const ReadLobe closed = read_stl(read_file(dir.filePath("closed.stl")))["all"];

    std::map<std::pair<std::size_t, std::size_t>, int> directed;
    for (const auto& t : open.triangles)
        for (int e = 0; e < 3; ++e)
            ++directed[{t[e], t[(e + 1) % 3]}];
    std::size_t open_edges = 0;
    for (const auto& [edge, n] : directed) {
        EXPECT_EQ(n, 1);
        if (directed.count({edge.second, edge.first})) continue;
        ++open_edges;
        const Point& a = open.positions[edge.first];
        const Point& b = open.positions[edge.second];
        bool on_face = false;
        for (int k = 0; k < 3; ++k)
            on_face = on_face || (std::abs(a[k]) == 30 && b[k] == a[k]);
        EXPECT_TRUE(on_face) << "open inside the cube";
    }
    EXPECT_GT(open_edges, 100u);
    EXPECT_EQ(count_edges(closed.triangles).boundary, 0u);

    using Corners = std::array<Point, 3>;
    std::set<Corners> closed_facets;
    for (const auto& t : closed.triangles)
        closed_facets.insert(
            {closed.positions[t[0]], closed.positions[t[1]], closed.positions[t[2]]});
    for (const auto& t : open.triangles)
        EXPECT_TRUE(closed_facets.count(
            {open.positions[t[0]], open.positions[t[1]], open.positions[t[2]]}));
    EXPECT_GT(closed.triangles.size(), open.triangles.size());
}

// A cube file read back gives the sampled grid and the wave function itself
// at each of its points, z running fastest, a line break after each z-run.
TEST(ExportProgram, CubeFileHoldsTheGridAndTheUnscaledWaveFunction) {
    QTemporaryDir dir;
    ASSERT_EQ(run_export({"--orbital", "2p_z", "--resolution", "2", "--cube", "p.cube"}, dir.path())
                  .status,
              0);
    std::istringstream in(read_file(dir.filePath("p.cube")).toStdString());
    std::string line;
    std::getline(in, line);
    std::getline(in, line); // two comment lines
    int atoms, n[3], atom_no;
    double origin[3], step[3][3], charge, atom[3];
    in >> atoms >> origin[0] >> origin[1] >> origin[2];
    for (int a = 0; a < 3; ++a)
        in >> n[a] >> step[a][0] >> step[a][1] >> step[a][2];
    in >> atom_no >> charge >> atom[0] >> atom[1] >> atom[2];
    ASSERT_TRUE(in);
    EXPECT_EQ(atoms, 1);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(origin[a], -30.0);
        EXPECT_EQ(n[a], 5);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(step[a][b], a == b ? 15.0 : 0.0);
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
            const double psi =
                orbitals::normalised_psi(5, x, y, z, std::sqrt(x * x + y * y + z * z));
            EXPECT_NEAR(v, psi, 6e-6 * std::abs(psi)) << i << " " << j << " " << k;
        }
    }
    EXPECT_EQ(lines, 25);
    EXPECT_EQ(values, 125);
}

TEST(ExportProgram, CubeBreaksLongZRunsIntoSixesAndAfterEachRun) {
    QTemporaryDir dir;
    ASSERT_EQ(
        run_export({"--orbital", "1s", "--resolution", "4", "--cube", "s.cube"}, dir.path()).status,
        0);
    std::istringstream in(read_file(dir.filePath("s.cube")).toStdString());
    std::string line;
    for (int h = 0; h < 7; ++h)
        std::getline(in, line);
    // Nine points a run: a line of six and a line of three, for each of 81 runs.
    std::vector<std::size_t> lengths;
    while (std::getline(in, line))
        lengths.push_back(line.size() / 13);
    ASSERT_EQ(lengths.size(), 2u * 81u);
    for (std::size_t i = 0; i < lengths.size(); ++i)
        EXPECT_EQ(lengths[i], i % 2 == 0 ? 6u : 3u) << i;
}

// Far out the values drop below 1e-99 and take three exponent digits: a
// reader that splits the lines at whitespace still gets every value whole.
TEST(ExportProgram, CubeValuesAreBlankSeparatedAlsoWithThreeDigitExponents) {
    QTemporaryDir dir;
    ASSERT_EQ(
        run_export({"--orbital", "2p_z", "--range", "400", "--resolution", "5", "--cube", "p.cube"},
                   dir.path())
            .status,
        0);
    std::istringstream in(read_file(dir.filePath("p.cube")).toStdString());
    std::string line;
    for (int h = 0; h < 7; ++h)
        std::getline(in, line);
    int values = 0, tiny = 0;
    while (std::getline(in, line)) {
        EXPECT_EQ(line[0], ' ') << line;
        std::istringstream row(line);
        for (std::string word; row >> word; ++values) {
            char* end = nullptr;
            const double v = std::strtod(word.c_str(), &end);
            ASSERT_EQ(*end, '\0') << "not one number: " << word;
            const int i = values / 121, j = values / 11 % 11, k = values % 11;
            const double x = -400 + 80 * i, y = -400 + 80 * j, z = -400 + 80 * k;
            const double psi =
                orbitals::normalised_psi(5, x, y, z, std::sqrt(x * x + y * y + z * z));
            EXPECT_NEAR(v, psi, 6e-6 * std::abs(psi)) << i << " " << j << " " << k;
            tiny += v != 0.0 && std::abs(v) < 1e-99;
        }
    }
    EXPECT_EQ(values, 11 * 11 * 11);
    EXPECT_GT(tiny, 0); // the case the blank is for did come up
}

// The cube holds the normalised wave function: psi² summed over the grid
// times the cell volume is 1 to the accuracy of a 3 Bohr step, also for
// 4d_x²-y² and 4d_z², whose formulas carry a larger constant factor.
// A hydrogen-like ion of charge Z is hydrogen shrunk by Z: on a grid of
// range 15 the He+ (Z = 2) orbital's values are hydrogen's on the grid of
// range 30 (each point twice as far out) times 2^(3/2), and the atom line
// names the nucleus.
TEST(ExportProgram, CubeOfAnIonIsHydrogenShrunkByItsCharge) {
    QTemporaryDir dir;
    const QStringList grid{"--orbital", "3d_z2", "--resolution", "6", "--cube"};
    ASSERT_EQ(
        run_export(QStringList{"--charge", "2", "--range", "15"} + grid + QStringList{"ion.cube"},
                   dir.path())
            .status,
        0);
    ASSERT_EQ(
        run_export(QStringList{"--range", "30"} + grid + QStringList{"h.cube"}, dir.path()).status,
        0);
    const auto values = [&](const char* name, std::string& atom) {
        std::istringstream in(read_file(dir.filePath(name)).toStdString());
        std::string line;
        for (int h = 0; h < 7; ++h)
            std::getline(in, line);
        atom = line;
        std::vector<double> v;
        for (double x; in >> x;)
            v.push_back(x);
        return v;
    };
    std::string ion_atom, h_atom;
    const std::vector<double> ion = values("ion.cube", ion_atom), h = values("h.cube", h_atom);
    EXPECT_EQ(ion_atom, "    2    2.000000    0.000000    0.000000    0.000000");
    EXPECT_EQ(h_atom, "    1    1.000000    0.000000    0.000000    0.000000");
    ASSERT_EQ(ion.size(), 13u * 13u * 13u);
    ASSERT_EQ(h.size(), ion.size());
    for (std::size_t k = 0; k < h.size(); ++k)
        EXPECT_NEAR(ion[k], std::pow(2.0, 1.5) * h[k], 2e-5 * std::abs(ion[k]) + 1e-300) << k;
}

// A state of one orbital is that orbital, to the byte; a superposition and
// a hybrid are drawn and written from their own values.
TEST(ExportProgram, StatesOfOneOrbitalAreThatOrbitalAndOthersAreDrawn) {
    QTemporaryDir dir;
    ASSERT_EQ(run_export(
                  {"--state", "3d_z2", "--resolution", "8", "--cube", "s.cube", "--table", "s.csv"},
                  dir.path())
                  .status,
              0);
    ASSERT_EQ(run_export({"--orbital", "3d_z2", "--resolution", "8", "--cube", "o.cube", "--table",
                          "o.csv"},
                         dir.path())
                  .status,
              0);
    EXPECT_EQ(read_file(dir.filePath("s.cube")), read_file(dir.filePath("o.cube")));
    EXPECT_EQ(read_file(dir.filePath("s.csv")), read_file(dir.filePath("o.csv")));
    const ProgramRun mixed = run_export(
        {"--state", "1s + 2p_z", "--resolution", "10", "--view", "surface", "m.png"}, dir.path());
    EXPECT_EQ(mixed.status, 0);
    EXPECT_TRUE(mixed.err.contains("the coefficients of 1s + 2p_z were scaled"))
        << mixed.err.toStdString();
    EXPECT_TRUE(QImage(dir.filePath("m.png")).width() > 0);
    EXPECT_EQ(run_export({"--hybrid", "sp3:2", "--resolution", "10", "h.png"}, dir.path()).status,
              0);
    EXPECT_TRUE(QImage(dir.filePath("h.png")).width() > 0);
}

// --info: the numbers of a state by their closed forms, a line each.
TEST(ExportProgram, InfoTellsTheNumbersOfAState) {
    struct Case {
        QStringList args;
        const char* out;
    };
    const Case cases[] = {
        {{"--orbital", "2p_z"},
         "2p_z\nenergy: -0.125 Hartree (-3.401423281 eV)\n<r>: 5 Bohr radii\n"
         "<r2>: 30 Bohr radii squared\nnodes: 0 radial, 1 angular\n"},
        // He+ 1s: E = -Z^2/2, <r> = 3/(2Z), <r2> = 3/Z^2.
        {{"--orbital", "1s", "--charge", "2"},
         "1s (Z=2)\nenergy: -2 Hartree (-54.42277249 eV)\n<r>: 0.75 Bohr radii\n"
         "<r2>: 0.75 Bohr radii squared\nnodes: 0 radial, 0 angular\n"},
        // 0.36 of 1s and 0.64 of 2p_z: the 1-2 beat, 2 pi / (3/8) atomic units.
        {{"--state", "0.6 1s + 0.8 2p_z"},
         "0.6 1s + 0.8 2p_z\nmean energy: -0.26 Hartree (-7.074960424 eV)\n<r> at t=0: 3.74 "
         "Bohr radii\n<r2> at t=0: 20.28 Bohr radii squared\nbeat periods: 0.405288 fs (shells 1 "
         "and 2)\n"},
        // <r> of 0.6 1s + 0.8 2s breathes with the 1-2 beat: 4.38 - 0.96 *
        // 32 sqrt 2 / 81 cos(3t/8), at its largest half a period (8 pi / 3) on.
        {{"--state", "0.6 1s + 0.8 2s", "--time", "8.377580409572781"},
         "0.6 1s + 0.8 2s at t=8.377580409572781\nmean energy: -0.26 Hartree (-7.074960424 "
         "eV)\n<r> at t=8.377580409572781: 4.916353588 Bohr radii\n<r2> at "
         "t=8.377580409572781: 30.82055247 Bohr radii squared\nbeat periods: 0.405288 fs "
         "(shells 1 and 2)\n"},
        {{"--state", "|3,2,-1>"},
         "|3,2,-1>\nenergy: -0.05555555556 Hartree (-1.51174368 eV)\n<r>: 10.5 Bohr radii\n"
         "<r2>: 126 Bohr radii squared\nnodes: 0 radial, 2 angular of the real and imaginary "
         "parts, 1 angular of |psi|^2\n"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const ProgramRun r = run_export(c.args + QStringList{"--info"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), c.out);
        EXPECT_TRUE(QDir(dir.path()).isEmpty());
    }
}

// A complex state's cube is two files, its real part and its imaginary
// part beside the name given; their squares sum to the whole probability,
// and the table holds both parts a row.
TEST(ExportProgram, ComplexStatesWriteTheirTwoParts) {
    QTemporaryDir dir;
    const ProgramRun r =
        run_export({"--state", "0.6 1s + 0.8i 2p_z", "--range", "20", "--resolution", "16",
                    "--cube", "psi.cube", "--table", "t.csv"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("psi.cube")));
    // The parts at each grid point (-20 + 1.25 i): 0.6 psi_1s and 0.8 psi_2p_z.
    for (const char* part : {"psi_re.cube", "psi_im.cube"}) {
        const bool real = part[4] == 'r';
        std::istringstream in(read_file(dir.filePath(part)).toStdString());
        std::string line;
        std::getline(in, line);
        EXPECT_NE(line.find(real ? "(real part)" : "(imaginary part)"), std::string::npos) << line;
        for (int h = 1; h < 7; ++h)
            std::getline(in, line);
        int m = 0;
        for (double v; in >> v; ++m) {
            const double x = -20 + 1.25 * (m / (33 * 33)), y = -20 + 1.25 * (m / 33 % 33),
                         z = -20 + 1.25 * (m % 33), r = std::sqrt(x * x + y * y + z * z);
            const double want = real ? 0.6 * orbitals::normalised_psi(1, x, y, z, r)
                                     : 0.8 * orbitals::normalised_psi(5, x, y, z, r);
            ASSERT_NEAR(v, want, 6e-6 * std::abs(want) + 1e-300) << part << " " << m;
        }
        EXPECT_EQ(m, 33 * 33 * 33) << part;
    }
    const QString table = read_file(dir.filePath("t.csv"));
    EXPECT_TRUE(table.startsWith("x,y,z,re,im\n"));
    EXPECT_EQ(table.count('\n'), 1 + 33 * 33 * 33);
}

// Complex states are drawn in phase colour, as planes and dot clouds, and
// any state's plane as its density.
TEST(ExportProgram, ComplexStatesAreDrawnInPhaseColour) {
    QTemporaryDir dir;
    for (const QStringList& args :
         {QStringList{"--state", "|2,1,1>", "--view", "xy", "p.png"},
          QStringList{"--state", "0.6 1s + 0.8i 2p_z", "d.png"},
          // Lobes that the box cuts (5g reaches some 60 Bohr radii out).
          QStringList{"--state", "|5,4,2>", "c.png"},
          QStringList{"--orbital", "2p_z", "--view", "xz", "--density", "n.png"}}) {
        const ProgramRun r = run_export(
            args + QStringList{"--range", "12", "--resolution", "20", "--dpi", "50"}, dir.path());
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
    }
    // Where the colours come from is tested with the builders; here, that
    // every picture is made.
    EXPECT_FALSE(QImage(dir.filePath("p.png")).isNull());
    EXPECT_FALSE(QImage(dir.filePath("d.png")).isNull());
    EXPECT_FALSE(QImage(dir.filePath("n.png")).isNull());
}

// The phase that the wheel's colour (r, g, b) stands for: its channels are
// (1 + cos(phase + shift)) / 2 for shifts 0, -2 pi / 3 and 2 pi / 3, so
// 2 r - 1 is the cosine and (g - b) / (sqrt 3 / 2) the sine.
namespace {
double phase_of_rgb(unsigned char r, unsigned char g, unsigned char b) {
    return std::atan2((g - b) / (255.0 * std::sqrt(3.0) / 2), 2 * r / 255.0 - 1);
}
} // namespace

// The surface of a complex state, as picture, mesh and turntable. The mesh
// of |2,1,1> = R_21 Y_1^1, Y_1^1 = -sqrt(3 / 8 pi) sin theta e^{i phi}
// (Condon-Shortley), has at each vertex the colour of phi + pi; its PLY,
// OBJ and glTF keep the colours, its STL the shape only, which standard
// error says once. Real states' meshes keep their two lobe colours.
TEST(ExportProgram, ComplexStatesHaveSurfacesMeshesAndTurntables) {
    QTemporaryDir dir;
    const QStringList common{"--state", "|2,1,1>", "--range", "10", "--resolution", "16"};
    ProgramRun r = run_export(common + QStringList{"--view", "surface", "--dpi", "50", "s.png",
                                                   "--mesh", "m.ply", "--turntable", "3", "t.gif"},
                              dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(QImage(dir.filePath("s.png")).isNull());
    EXPECT_GT(QImageReader(dir.filePath("t.gif")).imageCount(), 2);
    const QByteArray ply = read_file(dir.filePath("m.ply"));
    const qsizetype body = ply.indexOf("end_header\n") + 11;
    ASSERT_GT(body, 11);
    EXPECT_TRUE(ply.left(body).contains("vertex colour the phase of psi"));
    std::size_t vertices = 0;
    std::istringstream(ply.mid(ply.indexOf("element vertex ") + 15).toStdString()) >> vertices;
    ASSERT_GT(vertices, 100u);
    std::size_t counted = 0;
    for (std::size_t v = 0; v < vertices; ++v) {
        const char* p = ply.constData() + body + 27 * v;
        const double x = f32(p), y = f32(p + 4);
        if (std::hypot(x, y) < 1.5) continue; // near the axis a grid step blurs the phase
        const auto c = [&](int k) { return static_cast<unsigned char>(p[24 + k]); };
        const double off =
            std::remainder(phase_of_rgb(c(0), c(1), c(2)) - std::atan2(y, x) - std::numbers::pi,
                           2 * std::numbers::pi);
        EXPECT_LT(std::abs(off), 0.06) << v << " at " << x << "," << y;
        ++counted;
    }
    EXPECT_GT(counted, vertices / 2);

    r = run_export(common + QStringList{"--mesh", "m.obj"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QString obj = read_file(dir.filePath("m.obj"));
    EXPECT_TRUE(obj.contains("\no psi\n"));
    const QString first_v = obj.mid(obj.indexOf("\nv ") + 1).section('\n', 0, 0);
    EXPECT_EQ(first_v.split(' ').size(), 7) << first_v.toStdString();

    r = run_export(common + QStringList{"--mesh", "m.stl"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("\"m.stl\" holds the shape of the surface only"))
        << r.err.toStdString();
    EXPECT_GT(read_file(dir.filePath("m.stl")).size(), 84);
    // A real state's STL says nothing.
    r = run_export({"--orbital", "2p_z", "--resolution", "8", "--mesh", "m.stl"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();

    // A superposition moving in time: dot and surface turntables, frame files.
    r = run_export({"--state", "0.6 1s + 0.8 2p_z", "--time", "50", "--range", "10", "--resolution",
                    "12", "--dpi", "30", "--view", "dot", "--turntable", "2", "d%d.png"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(QImage(dir.filePath("d1.png")).isNull());
}

TEST(ExportProgram, CubeValuesSquaredSumToOne) {
    for (const char* orbital : {"4d_xy", "4d_x2-y2", "4d_z2"}) {
        QTemporaryDir dir;
        ASSERT_EQ(run_export({"--orbital", orbital, "--range", "48", "--resolution", "16", "--cube",
                              "d.cube"},
                             dir.path())
                      .status,
                  0);
        std::istringstream in(read_file(dir.filePath("d.cube")).toStdString());
        std::string line;
        for (int h = 0; h < 7; ++h)
            std::getline(in, line);
        double sum = 0.0;
        int values = 0;
        for (double v; in >> v; ++values)
            sum += v * v;
        EXPECT_EQ(values, 33 * 33 * 33) << orbital;
        EXPECT_NEAR(sum * 27.0, 1.0, 0.01) << orbital;
    }
}

// The scaled table, one row per point in table order, numbers in shortest form.
TEST(ExportProgram, CsvOfTheSmallestTable) {
    QTemporaryDir dir;
    ASSERT_EQ(
        run_export({"--orbital", "1s", "--resolution", "1", "--table", "t.csv"}, dir.path()).status,
        0);
    const QList<QByteArray> lines = read_file(dir.filePath("t.csv")).split('\n');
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
    const ProgramRun r =
        run_export({"--orbital", "3d_z2", "--resolution", "6", "--view", "xz", "--dpi", "50",
                    "--cube", "c.cube", "--table", "t.csv", "--mesh", "m.stl", "pic"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    for (const char* name : {"c.cube", "t.csv", "m.stl"})
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name;
    EXPECT_EQ(QImageReader(dir.filePath("pic.png")).format(), "png");
    ASSERT_EQ(run_export({"--resolution", "4", "--dpi", "50", "p.JPG"}, dir.path()).status, 0);
    EXPECT_EQ(QImageReader(dir.filePath("p.JPG")).format(), "jpeg");
}

// --size gives exactly the pixels asked for, the drawing centred in them:
// the border rows and columns are the black background.
TEST(ExportProgram, SizedPictureHasThatSizeAndAFreeBorder) {
    QTemporaryDir dir;
    ASSERT_EQ(run_export({"--orbital", "2p_z", "--resolution", "8", "--view", "surface", "--axis",
                          "off", "--title", "off", "--size", "64x48", "--dpi", "100", "i.png"},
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

// Every kind of bad input: exit status 2, one line on standard error that
// says what is wrong in plain words, and no file of any kind left in the folder.
TEST(ExportProgram, BadInputIsOneLineAndStatusTwoAndNoFile) {
    struct Case {
        QStringList args;
        const char* says;
    };
    // A folder that is a loop of symbolic links, outside the folder of each run.
    QTemporaryDir fixtures;
    ASSERT_EQ(::symlink("loop", fixtures.filePath("loop").toLocal8Bit().constData()), 0);
    const std::string loop_refused =
        "cannot write \"" + fixtures.filePath("loop/a.csv").toStdString() + "\": the folder \"" +
        fixtures.filePath("loop").toStdString() + "\" is a loop of symbolic links";
    const std::vector<Case> cases{
        {{"--orbital", "5z", "o.png"}, "unknown orbital \"5z\""},
        {{"--orbital", "31", "o.png"}, "unknown orbital \"31\""},
        {{"--isovalue", "11", "o.png"}, "--isovalue must be from 1 to 10, not 11"},
        {{"--range", "5", "--third-axis", "6", "o.png"},
         "--third-axis must be from -5 to 5 (the range), not 6"},
        {{"--resolution", "0", "o.png"}, "--resolution must be at least 1, not 0"},
        {{"--range", "abc", "o.png"}, "--range: \"abc\" is not a number"},
        {{"--isovalue", "inf", "o.png"}, "--isovalue: \"inf\" is not a number"},
        {{"--resolution", "2.5", "o.png"}, "--resolution: \"2.5\" is not a whole number"},
        {{"--colour", "red", "o.png"}, "unknown option \"--colour\""},
        {{"--view", "side", "o.png"}, "unknown view \"side\""},
        {{"--grid", "yes", "o.png"}, "--grid takes on or off, not \"yes\""},
        {{"--range"}, "--range needs a value"},
        {{}, "nothing to write"},
        // More than this machine's memory, and more than the disk holds, in
        // units that fit the sizes.
        {{"--resolution", "100000", "o.png"}, "Resolution 100000 needs about 256 PB of memory"},
        {{"--resolution", "100000", "--cube", "c.cube"},
         "--cube at resolution 100000 needs about 105 PB of disk"},
        // Beyond the 64-bit range: named as typed, not as the clamped number.
        {{"--resolution", "99999999999999999999", "o.png"},
         "--resolution 99999999999999999999 is too large"},
        {{"--resolution", "99999999999999999999", "--cube", "c"},
         "--resolution 99999999999999999999 is too large"},
        {{"--resolution", "3", "missing/o.png"}, "cannot write \"missing/o.png\": the folder"},
        {{"--resolution", "3", "o.bmp"}, "cannot write a picture as \"o.bmp\""},
        {{"--resolution", "3", "--mesh", "m.xyz"}, "cannot write a mesh as \"m.xyz\""},
        {{"--resolution", "3", "--cube", "missing/c.cube"},
         "cannot write \"missing/c.cube\": the folder"},
        {{"--resolution", "3", "--table", "missing/t.csv"},
         "cannot write \"missing/t.csv\": the folder"},
        // A name with a new line in it is still one line, the new line escaped.
        {{"--resolution", "3", "--mesh", "no\npe/a.glb"},
         "cannot write \"no\\x0ape/a.glb\": the folder \""},
        {{"--resolution", "3", "--table", fixtures.filePath("loop/a.csv")}, loop_refused.c_str()},
        {{"--resolution", "3", "--all", "missing"}, "--all: the folder \"missing\" does not exist"},
        {{"--resolution", "3", "--table", "."}, "--table \".\" names a folder, not a file"},
        {{"--size", "256", "o.svg"}, "--size is for .png, .jpg and .tif pictures"},
        {{"--resolution", "3", "--open-mesh", "o.png"}, "--open-mesh is for --mesh FILE"},
        // A run with several outputs is checked whole before anything is
        // written: the picture is not made when the table cannot be.
        {{"--resolution", "3", "o.png", "--table", "/proc/x.csv"}, "cannot write \"/proc/x.csv\""},
        {{"--resolution", "3", "--cube", "x", "--table", "./x"},
         "\"x\" and \"./x\" are the same file"},
        {{"--resolution", "3", "--table", "-", "--cube", "-"}, "\"-\" is named for two outputs"},
        // Any orbital, its surfaces by a share of the probability, the turntable.
        {{"--nlm", "3,3,0", "o.png"}, "--nlm: L must be from 0 to N-1 = 2, not 3 (3,3,0)"},
        {{"--nlm", "31,0,0", "o.png"}, "--nlm: N must be from 1 to 30, not 31"},
        {{"--nlm", "2,1,-2", "o.png"}, "--nlm: M must be from -L to L = 1, not -2"},
        {{"--nlm", "2,1", "o.png"}, "--nlm: \"2,1\" is not N,L,M"},
        {{"--nlm", "2,1,0", "--orbital", "2p_z", "o.png"}, "--nlm and --orbital both choose"},
        {{"--nlm", "2,1,0", "--all", "."}, "--all draws the 30 named orbitals; leave out --nlm"},
        {{"--state", "0.6 1s + 0.8*", "o.png"},
         "--state: column 14: expected a state such as 2p_z, (3,2,-1) or |3,2,-1>"},
        {{"--state", "1s - 1s", "o.png"}, "--state: the terms cancel"},
        {{"--state", "|2,1,1>", "--view", "radial", "o.png"}, "|2,1,1> has complex values"},
        {{"--state", "|2,1,1>", "--radial-csv", "r.csv"}, "|2,1,1> has complex values"},
        {{"--density", "o.png"},
         "--density is for the plane views xy, yz and xz, not the dot view"},
        {{"--state", "0.6 1s + 0.8i 2p_z", "--enclose", "90", "--mesh", "m.ply"},
         "--enclose is for real states; 0.6 1s + 0.8i 2p_z is complex"},
        {{"--state", "|2,1,1>", "--cube", "-"}, "is two files, its real and imaginary parts"},
        {{"--state", "|2,1,1>", "--cube", "c.cube", "--table", "c_im.cube"},
         "\"c_im.cube\" is named for two outputs"},
        {{"--state", "1s + 2p_z", "--view", "radial", "o.png"},
         "--view radial is of one shell's R_nl, and 1s + 2p_z is not of one (n, l)"},
        {{"--hybrid", "sp3:1", "--radial-csv", "r.csv"}, "--radial-csv is of one shell's R_nl"},
        {{"--state", "2p_z", "--orbital", "1s", "o.png"}, "--state and --orbital both choose"},
        {{"--hybrid", "sp2:1", "--nlm", "2,1,0", "o.png"}, "--hybrid and --nlm both choose"},
        {{"--hybrid", "sp2:1", "--state", "1s", "o.png"}, "--state and --hybrid both choose"},
        {{"--hybrid", "sp3:5", "o.png"}, "--hybrid: "},
        {{"--hybrid", "sp3:1", "--all", "."},
         "--all draws the 30 named orbitals; leave out --hybrid"},
        {{"--info", "--cube", "-"}, "--info writes to the standard output; give --cube a file"},
        {{"--time", "x", "--info"},
         "--time: \"x\" is not a time: atomic units (10) or femtoseconds (0.5fs)"},
        {{"--orbital", "2p_z", "--time", "10", "--view", "radial", "o.png"},
         "2p_z at t=10 has complex values"},
        {{"--time", "1", "--all", "."}, "--time is of one orbital or state; leave out --all"},
        {{"--charge", "0", "o.png"}, "--charge must be from 1 to 100, not 0"},
        {{"--charge", "101", "o.png"}, "--charge must be from 1 to 100, not 101"},
        {{"--charge", "2.5", "o.png"}, "--charge: \"2.5\" is not a whole number"},
        {{"--charge", "2", "--all", "."},
         "--all draws the 30 orbitals of hydrogen; leave out --charge"},
        // He+ 1s holds 90 percent within 1.33 Bohr radii: weighed on its own scale.
        {{"--charge", "2", "--orbital", "1s", "--range", "1", "--resolution", "20", "--enclose",
          "90", "--mesh", "m.obj"},
         "the grid holds only 85.5 percent of the probability; a data range of 1.4 holds 90 "
         "percent (--range 1.4)"},
        {{"--enclose", "0", "--view", "surface", "o.png"},
         "--enclose must be greater than 0 and less than 100, not 0"},
        {{"--enclose", "100", "--cube", "c.cube"},
         "--enclose must be greater than 0 and less than 100, not 100"},
        {{"--enclose", "90", "--view", "xy", "o.png"},
         "--enclose is for --view surface, --mesh or --cube, not the xy view"},
        {{"--enclose", "90", "o.png"},
         "--enclose is for --view surface, --mesh or --cube, not the dot view"},
        {{"--enclose", "90", "--isovalue", "3", "--mesh", "m.obj"},
         "--enclose sets the level of the surfaces; leave out --isovalue"},
        // 1s holds 90 percent within 2.66 Bohr radii; the cube of range 2
        // holds 85.58 percent (told down to 85.5), and a range of 3 holds
        // it also on a grid of one step, with a second step to weigh it.
        {{"--orbital", "1s", "--range", "2", "--resolution", "20", "--enclose", "90", "--view",
          "surface", "o.png", "--mesh", "m.obj"},
         "the grid holds only 85.5 percent of the probability; a data range of 3 holds 90 "
         "percent (--range 3)"},
        {{"--orbital", "1s", "--range", "2", "--resolution", "1", "--enclose", "90", "--mesh",
          "m.obj"},
         "a data range of 3 holds 90 percent (--range 3 --resolution 2)"},
        // A share told as typed, never rounded to one it is not.
        {{"--orbital", "1s", "--range", "2", "--enclose", "99.99999999999999", "--mesh", "m.obj"},
         "--enclose 99.99999999999999: the grid holds only 85.5 percent"},
        // Grids too coarse to weigh the orbital: the cusp of 1s in one cell
        // of 3 Bohr radii, 5g between points 20 apart. The resolution is
        // named, not the very range refused.
        {{"--orbital", "1s", "--resolution", "10", "--enclose", "50", "--mesh", "m.obj"},
         "--enclose 50: steps of 3 Bohr radii are too coarse to weigh the probability of 1s, "
         "which takes steps of at most 2: --resolution 15 or more, or --range 20 or less"},
        {{"--nlm", "5,4,-2", "--range", "40", "--resolution", "2", "--enclose", "90", "--mesh",
          "m.obj"},
         "steps of 20 Bohr radii are too coarse to weigh the probability of 5g (l=4, m=-2), "
         "which takes steps of at most 10: --resolution 4 or more"},
        {{"--turntable", "1", "x.gif"}, "--turntable takes 2 to 300 frames, not 1"},
        {{"--turntable", "301", "x.gif"}, "--turntable takes 2 to 300 frames, not 301"},
        {{"--turntable", "4"}, "--turntable needs two values, FRAMES and OUT"},
        {{"--view", "xz", "--turntable", "4", "x.gif"},
         "--turntable turns the dot or surface view, not the xz view"},
        {{"--view", "radial", "--turntable", "4", "x.gif"}, "not the radial view"},
        {{"--turntable", "4", "f-%s.png"},
         "--turntable: the frame pattern may hold only %d, %0Nd or %Nd"},
        {{"--turntable", "4", "f.png"}, "the frame pattern needs exactly one frame number"},
        {{"--turntable", "4", "f-%d.bmp"}, "cannot write turntable frames as \"f-%d.bmp\""},
        {{"--turntable", "4", "x.gif", "--size", "64"}, "--size is for single pictures"},
        {{"--view", "radial", "--all", "."}, "--view radial draws one orbital"},
        {{"--animate", "1", "x.gif"}, "--animate takes 2 to 300 frames, not 1"},
        {{"--animate", "4"}, "--animate needs two values, FRAMES and OUT"},
        {{"--view", "radial", "--animate", "4", "x.gif"},
         "--animate draws the dot, surface or plane views, not the radial view"},
        {{"--animate", "4", "x.gif", "--all", "."},
         "--animate is of one orbital or state; leave out --all"},
        {{"--animate", "4", "x.gif", "--turntable", "4", "t.gif"},
         "--turntable and --animate each make frames; give one"},
        {{"--animate", "4", "f.png"},
         "--animate: the frame pattern needs exactly one frame number"},
        {{"--animate", "4", "f-%d.bmp"}, "cannot write animation frames as \"f-%d.bmp\""},
        {{"--animate", "4", "x.gif", "--enclose", "50", "--cube", "c.cube"},
         "--enclose is for real states"},
        {{"--animate", "3", "f%d.png", "--table", "f1.png"},
         R"("f1.png" and "f1.png" (frame 1 of --animate))"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const ProgramRun r = run_export(c.args, dir.path());
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(r.status, 2) << what;
        EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("psicloud-export: ")) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says)))
            << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
        EXPECT_TRUE(QDir(dir.path())
                        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                        .isEmpty())
            << what;
    }
}

TEST(ExportProgram, HelpShowsEveryOptionAndAnExample) {
    const ProgramRun r = run_export({"--help"}, QDir::tempPath());
    EXPECT_EQ(r.status, 0);
    for (const char* option :
         {"--orbital",  "--range",     "--resolution", "--view",   "--data-range", "--isovalue",
          "--dot-size", "--opacity",   "--third-axis", "--grid",   "--axis",       "--elevation",
          "--azimuth",  "--dpi",       "--title",      "--size",   "--all",        "--cube",
          "--mesh",     "--open-mesh", "--table",      "Examples:"})
        EXPECT_TRUE(r.out.contains(option)) << option;
    // What a run killed while it puts its files in place leaves is told,
    // since no run can make several renames all-or-none against kill -9.
    EXPECT_TRUE(r.out.contains("a run killed outright in that\nmoment (kill -9, a power cut) can "
                               "leave some outputs new and others old"));
}

// --all draws all 30 orbitals under the names "Save Fig" suggests, telling
// the progress on standard error, one line per picture.
TEST(ExportProgram, AllWritesEveryOrbitalUnderItsSuggestedName) {
    QTemporaryDir dir;
    const ProgramRun r =
        run_export({"--all", ".", "--resolution", "5", "--view", "yz", "--dpi", "30"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList progress = r.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(progress.size(), 30);
    EXPECT_EQ(progress[0], "[1/30] 1s(yz).png");
    EXPECT_EQ(progress[29], "[30/30] 4f_y(3x2-y2)(yz).png");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 30);
    for (const auto& o : orbitals::orbital_table()) {
        const QString name =
            QString::fromStdString(cli::suggested_file_name(o.number, core::ViewKind::yz));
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
        const QStringList args =
            QStringList{"--orbital", "2p_z", "--resolution", "8", "--dpi", "40"} + c.options +
            QStringList{c.file};
        const std::string what = args.join(' ').toStdString();
        const ProgramRun r = run_export(args, dir.path());
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << what << ": " << r.err.toStdString();
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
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
                drawn += std::abs(qRed(p) - qRed(background)) +
                             std::abs(qGreen(p) - qGreen(background)) +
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
        const std::string what =
            args.join(' ').toStdString() + " (limit " + std::to_string(c.limit) + ")";
        const QString old_file = c.args.last() == "." ? QString("old.png") : c.args.last();
        {
            QFile old(dir.filePath(old_file));
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const ProgramRun r = run_export(args, dir.path(), c.limit);
        EXPECT_EQ(r.status, 1) << what << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("psicloud-export: cannot write \""))
            << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(reason)) << what << ": " << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << what;
        EXPECT_EQ(
            QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{old_file})
            << what;
        EXPECT_EQ(read_file(dir.filePath(old_file)), "old") << what;
    }
}

// --info at the edges of what it tells: a number that moves with time says
// at which time it holds (a stationary state's lines stay as they were),
// and the nodes of a complex |n,l,m> are told for its parts and for
// |psi|², which has only the l - |m| cones.
TEST(ExportProgram, InfoSaysWhenAndOfWhatItsNumbersAre) {
    struct Case {
        QStringList args;
        std::vector<const char*> lines; // each a whole line of the output
    };
    const std::vector<Case> cases{
        // <r> of 0.6 1s + 0.8 2s runs from 3.844 to 4.916 over a beat.
        {{"--state", "0.6 1s + 0.8 2s"},
         {"<r> at t=0: 3.843646412 Bohr radii", "<r2> at t=0: 25.09944753 Bohr radii squared"}},
        // The time as typed, in femtoseconds too.
        {{"--state", "0.6 1s + 0.8 2s", "--time", "0.2027fs"},
         {"<r> at t=0.2027fs: 4.916353386 Bohr radii"}},
        // An animation's numbers are those of its first frame.
        {{"--state", "0.6 1s + 0.8 2s", "--resolution", "2", "--animate", "2", "f-%d.png"},
         {"<r> at t=0: 3.843646412 Bohr radii"}},
        {{"--state", "0.6 1s + 0.8 2s", "--resolution", "2", "--time", "8.377580409572781",
          "--animate", "2", "f-%d.png"},
         {"<r> at t=8.377580409572781: 4.916353588 Bohr radii"}},
        // A state of one shell does not move: its numbers hold at every time.
        {{"--orbital", "2p_z", "--time", "5"},
         {"<r>: 5 Bohr radii", "<r2>: 30 Bohr radii squared"}},
        {{"--state", "0.6 2s + 0.8i 2p_z"}, {"<r>: 5.36 Bohr radii"}},
        {{"--state", "|30,29,29>"},
         {"nodes: 0 radial, 29 angular of the real and imaginary parts, 0 angular of |psi|^2"}},
        {{"--state", "(0.6+0.8i) |4,3,-1>"},
         {"nodes: 0 radial, 3 angular of the real and imaginary parts, 2 angular of |psi|^2"}},
        // Real orbitals and |n,l,0> have their l angular nodes in |psi|² too.
        {{"--state", "|3,2,0>"}, {"nodes: 0 radial, 2 angular"}},
        {{"--nlm", "30,29,29"}, {"nodes: 0 radial, 29 angular"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string what = c.args.join(' ').toStdString();
        const ProgramRun r = run_export(c.args + QStringList{"--info"}, dir.path());
        EXPECT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        const std::string out = "\n" + r.out.toStdString();
        for (const char* line : c.lines)
            EXPECT_NE(out.find("\n" + std::string(line) + "\n"), std::string::npos)
                << what << " does not say \"" << line << "\" in\n"
                << r.out.toStdString();
    }
}

// A time so late that e^{-i E t} keeps no decimal in a double is refused,
// naming the latest time that keeps one; one that keeps fewer than the 10
// digits --info prints is used with one line of warning. For --animate the
// last frame counts too (its start plus a period). A coefficient that
// underflows is named as such, not taken for terms that cancel.
TEST(ExportProgram, TimesBeyondADoublesDigitsAreRefusedOrWarned) {
    struct Case {
        QStringList args;
        int status;
        const char* says; // the one line on standard error; empty: none
    };
    const std::vector<Case> cases{
        {{"--state", "0.6 1s + 0.8 3s", "--time", "1e17", "--info"},
         2,
         "psicloud-export: --time 1e17: the phase E t of shell 1 is 5e+16 radians there, of which "
         "a double keeps no decimal; the largest time that keeps one is 3.002e+14 atomic units "
         "(7.262e+12 fs)"},
        {{"--state", "0.6 1s + 0.8 3s", "--time", "1e308", "--resolution", "2", "--animate", "4",
          "f-%d.png"},
         2,
         "psicloud-export: --time 1e308: the phase E t of shell 1 is 5e+307 radians there"},
        {{"--charge", "100", "--orbital", "1s", "--time", "1e308", "--info"},
         2,
         "psicloud-export: --time 1e308: the phase E t of shell 1 is more than 1.8e+308 radians"},
        {{"--orbital", "1s", "--time", "3e16fs", "o.png"}, 2, "psicloud-export: --time 3e16fs: "},
        // The first frame keeps a decimal; a period on, the last does not.
        {{"--state", "0.6 1s + 0.8 2s", "--time", "300239975158025", "--resolution", "2",
          "--animate", "4", "f-%d.png"},
         2,
         "psicloud-export: --animate: its frames run to t=300239975158041.8 (one period on): the "
         "phase E t of shell 1 is 1.5e+14 radians there, of which a double keeps no decimal; the "
         "largest time that keeps one is 3.002e+14 atomic units (7.262e+12 fs)"},
        {{"--state", "0.6 1s + 0.8 3s", "--time", "1e7", "--info"},
         0,
         "--time 1e7: the phase E t of shell 1 is 5e+06 radians there, of which a double keeps 8 "
         "decimals, fewer than the 10 digits the numbers of a state are told with; the largest "
         "time that keeps 10 is 3.002e+05 atomic units (7262 fs)"},
        {{"--state", "0.6 1s + 0.8 2s", "--time", "300239975158025", "--info"},
         0,
         "--time 300239975158025: the phase E t of shell 1 is 1.5e+14 radians there, of which a "
         "double keeps 1 decimal"},
        {{"--charge", "100", "--nlm", "2,1,1", "--time", "1e4", "--range", "0.2", "--resolution",
          "2", "--animate", "2", "f-%d.png"},
         0,
         "--time 1e4: the phase E t of shell 2 is 1.25e+07 radians there, of which a double "
         "keeps 8 decimals"},
        // The time a line names is taken without a word.
        {{"--state", "0.6 1s + 0.8 3s", "--time", "3.002e+05", "--info"}, 0, ""},
        {{"--state", "0.6 1s + 0.8 3s", "--time", "-3.002e+05", "--info"}, 0, ""},
        {{"--state", "1e-400 1s", "--info"},
         2,
         "psicloud-export: --state: column 1: the coefficient 1e-400 is below the smallest double "
         "(about 4.9e-324) and reads as 0, which leaves no state"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const std::string what = c.args.join(' ').toStdString();
        const ProgramRun r = run_export(c.args, dir.path());
        EXPECT_EQ(r.status, c.status) << what << ": " << r.err.toStdString();
        if (*c.says) {
            EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.startsWith(QString::fromUtf8(c.says)))
                << what << ": " << r.err.toStdString();
        } else {
            EXPECT_TRUE(r.err.isEmpty()) << what << ": " << r.err.toStdString();
        }
        if (c.status != 0) {
            EXPECT_TRUE(r.out.isEmpty()) << what;
            EXPECT_TRUE(QDir(dir.path()).isEmpty()) << what;
        }
    }
}

// The radial CSV of any range up to the largest double: every number in it
// finite (R and r²R² zero where they have underflowed), the radii rising to
// the range itself.
TEST(ExportProgram, RadialCsvOfAHugeRangeHoldsFiniteNumbers) {
    const std::vector<QStringList> cases{
        {"--range", "1e308"},
        {"--range", "1.7976931348623157e308"},
        {"--charge", "100", "--nlm", "30,29,29", "--view", "radial", "--range", "1e306"},
    };
    for (const QStringList& args : cases) {
        QTemporaryDir dir;
        const std::string what = args.join(' ').toStdString();
        const ProgramRun r = run_export(args + QStringList{"--radial-csv", "r.csv"}, dir.path());
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        std::istringstream csv(read_file(dir.filePath("r.csv")).toStdString());
        std::string line;
        ASSERT_TRUE(std::getline(csv, line));
        EXPECT_EQ(line, "r,R,r2R2");
        double last_r = -1.0;
        int rows = 0, not_finite = 0, not_rising = 0;
        std::string first_bad;
        while (std::getline(csv, line)) {
            ++rows;
            std::istringstream fields(line);
            std::string field;
            bool bad = false;
            for (int k = 0; std::getline(fields, field, ','); ++k) {
                const double v = std::strtod(field.c_str(), nullptr);
                bad = bad || !std::isfinite(v);
                if (k == 0) {
                    not_rising += v > last_r ? 0 : 1;
                    last_r = v;
                }
            }
            not_finite += bad ? 1 : 0;
            if (bad && first_bad.empty()) first_bad = line;
        }
        EXPECT_EQ(rows, 1001) << what;
        EXPECT_EQ(not_finite, 0) << what << ": the first " << first_bad;
        EXPECT_EQ(not_rising, 0) << what;
        // The shown range, which is the data range unless given.
        EXPECT_EQ(last_r, args[args.indexOf("--range") + 1].toDouble()) << what;
    }
}

// --- states at their edges ----------------------------------------------------

namespace {

// The values of a --table file, row by row (the last column).
std::vector<double> table_values(const QByteArray& csv) {
    std::vector<double> out;
    const QList<QByteArray> lines = csv.split('\n');
    for (qsizetype k = 1; k < lines.size(); ++k)
        if (!lines[k].isEmpty())
            out.push_back(lines[k].mid(lines[k].lastIndexOf(',') + 1).toDouble());
    return out;
}

// Pixels of a lobe's colour, however dim: magenta (+) or cyan (-), its two
// channels well above the third, which the black background, the grey grid
// and the yellow axes never are.
int lobe_pixels(const QImage& picture, bool plus) {
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb c = picture.pixel(x, y);
            const int r = qRed(c), g = qGreen(c), b = qBlue(c);
            const int low = plus ? g : r, high = std::min(plus ? r : g, b);
            count += high >= 16 && 2 * low < high;
        }
    return count;
}

// A text file's lines from the `from`th on.
QList<QByteArray> lines_from(const QByteArray& text, int from) {
    return text.split('\n').mid(from);
}

} // namespace

// A real state is scaled by its largest |psi| as a complex one is: -1s,
// whose values are all negative, is psi = 1s with the signs swapped, in
// every picture and file; so is -2s, which the largest signed value had
// scaled to run from -738.9 to 100.
TEST(ExportProgram, NegatedStatesAreTheirOrbitalWithTheSignsSwapped) {
    QTemporaryDir dir;
    struct Case {
        const char* state;
        const char* orbital;
        QStringList grid;
    };
    const Case cases[] = {
        {"-1s", "1s", {"--range", "5", "--resolution", "20"}},
        {"-2s", "2s", {"--range", "14", "--resolution", "20"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const auto run = [&](const QStringList& choice, const QString& name) {
            const QStringList args =
                choice + c.grid +
                QStringList{"--title", "off",         "--dpi",  "40",          "--dot-size", "5",
                            "--table", name + ".csv", "--mesh", name + ".obj", name + ".png"};
            ProgramRun r = run_export(args, dir.path());
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            r = run_export(choice + c.grid + QStringList{"--enclose", "90", "--mesh", "e.obj"},
                           dir.path());
            EXPECT_EQ(r.status, 0) << r.err.toStdString();
            return r;
        };
        const ProgramRun mine = run({"--state", c.state}, "state");
        const ProgramRun theirs = run({"--orbital", c.orbital}, "orbital");
        // The level of --enclose is the orbital's, in the same unit.
        const QString level = mine.err.section('\n', 0, 0);
        EXPECT_EQ(level.toStdString(), theirs.err.section('\n', 0, 0).toStdString());
        EXPECT_TRUE(level.startsWith("enclose 90%: level ")) << mine.err.toStdString();
        const std::vector<double> values = table_values(read_file(dir.filePath("state.csv")));
        const std::vector<double> orbital = table_values(read_file(dir.filePath("orbital.csv")));
        ASSERT_EQ(values.size(), orbital.size());
        ASSERT_FALSE(values.empty());
        std::size_t apart = 0;
        for (std::size_t m = 0; m < values.size(); ++m)
            apart += std::abs(values[m] + orbital[m]) > 1e-9;
        EXPECT_EQ(apart, 0u);
        EXPECT_NEAR(*std::min_element(values.begin(), values.end()), -100.0, 1e-9);
        // The same surfaces, and the same pictures in the other colour.
        const auto vertices = [&](const char* file) {
            return read_file(dir.filePath(file)).count("\nv ");
        };
        EXPECT_GT(vertices("state.obj"), 100);
        EXPECT_EQ(vertices("state.obj"), vertices("orbital.obj"));
        const QImage picture(dir.filePath("state.png")), plain(dir.filePath("orbital.png"));
        EXPECT_GT(lobe_pixels(plain, true) + lobe_pixels(plain, false), 100);
        for (const bool plus : {true, false})
            EXPECT_NEAR(lobe_pixels(picture, !plus), lobe_pixels(plain, plus),
                        lobe_pixels(plain, plus) / 20 + 2);
    }
    // The plane view too: -1s is cyan where 1s is magenta.
    for (const char* state : {"-1s", "1s"}) {
        const ProgramRun r = run_export({"--state", state, "--range", "5", "--resolution", "20",
                                         "--title", "off", "--dpi", "40", "--view", "xy",
                                         QString(state[0] == '-' ? "minus" : "plus") + "-xy.png"},
                                        dir.path());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
    }
    const QImage minus(dir.filePath("minus-xy.png")), plus(dir.filePath("plus-xy.png"));
    EXPECT_GT(lobe_pixels(plus, true), 100);
    EXPECT_NEAR(lobe_pixels(minus, false), lobe_pixels(plus, true), lobe_pixels(plus, true) / 20);
    EXPECT_EQ(lobe_pixels(minus, true), 0);
}

// --nlm with --time is the (n, l, m) evolved to that time, as --orbital
// with --time is: a complex cube in two parts, the named orbital's where
// the (n, l, m) is one, for an ion too. 3d_zx at t = 7 is psi(10, 0, 10) =
// 0.00817463 + 0.00334961i.
TEST(ExportProgram, NlmMovesWithTime) {
    struct Case {
        QStringList nlm, same;
        const char* re_at;
        const char* im_at;
    };
    const Case cases[] = {
        {{"--nlm", "3,2,1"}, {"--orbital", "3d_zx"}, "8.17463E-03", "3.34961E-03"},
        {{"--nlm", "3,2,1", "--charge", "2"},
         {"--orbital", "3d_zx", "--charge", "2"},
         nullptr,
         nullptr},
        {{"--nlm", "9,3,-2"}, {"--state", "(9,3,-2)"}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nlm.join(' ').toStdString());
        QTemporaryDir dir;
        const QStringList common{"--time", "7", "--range", "20", "--resolution", "2"};
        ProgramRun r = run_export(c.nlm + common + QStringList{"--cube", "n.cube"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        r = run_export(c.same + common + QStringList{"--cube", "s.cube"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("n.cube")));
        for (const char* part : {"_re.cube", "_im.cube"}) {
            const QByteArray mine = read_file(dir.filePath(QString("n") + part));
            EXPECT_FALSE(mine.isEmpty()) << part;
            if (mine.isEmpty()) continue;
            // Past the two lines of names: the grid and the values.
            EXPECT_EQ(lines_from(mine, 2),
                      lines_from(read_file(dir.filePath(QString("s") + part)), 2))
                << part;
            // (10, 0, 10) is point (3, 2, 3) of 5 an axis, value 88 of 125.
            const char* at = part[1] == 'r' ? c.re_at : c.im_at;
            if (at) {
                std::istringstream in(lines_from(mine, 7).join('\n').toStdString());
                std::vector<double> v;
                for (double x; in >> x;)
                    v.push_back(x);
                ASSERT_EQ(v.size(), 125u) << part;
                EXPECT_NEAR(v[88], std::strtod(at, nullptr), 1e-8) << part;
            }
        }
    }
    // Each frame of --nlm's --animate is the picture --time draws at its
    // time, titled with it: 3d turns its phase in 2 pi / (1/18) = 36 pi.
    QTemporaryDir dir;
    const QStringList common{"--nlm", "3,2,1", "--range", "20", "--resolution", "4", "--dpi", "30"};
    ProgramRun r = run_export(common + QStringList{"--animate", "2", "f%d.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const auto times = views::animation_times(0.0, 36 * std::numbers::pi, 2);
    ASSERT_EQ(times.size(), 2u);
    r = run_export(common + QStringList{"--time", QString::fromStdString(times[1].text), "t.png"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(read_file(dir.filePath("f1.png")), read_file(dir.filePath("t.png")));
}

// One hybrid is named as itself ("sp³ hybrid 1") only with coefficient 1 at
// rest; with a sign, a phase or a time it is named as typed, as -2p_z is,
// so that the title says which lobe the colours show.
TEST(ExportProgram, OneHybridKeepsItsSignPhaseAndTimeInItsName) {
    struct Case {
        QStringList args;
        const char* name;
    };
    const Case cases[] = {
        {{"--hybrid", "sp3:1"}, "sp³ hybrid 1"},
        {{"--hybrid", "sp3:1", "--time", "7"}, "sp3:1 at t=7"},
        {{"--state", "-sp3:1"}, "-sp3:1"},
        {{"--state", "i sp3:1"}, "i sp3:1"},
        {{"--state", "(0.6+0.8i) sp:1"}, "(0.6+0.8i) sp:1"},
        {{"--state", "-2p_z"}, "-2p_z"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const ProgramRun r = run_export(c.args + QStringList{"--info"}, dir.path());
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(r.out).section('\n', 0, 0), QString::fromUtf8(c.name))
            << c.args.join(' ').toStdString();
    }
}

// An animation loops over the time after which its density repeats: for
// 1s + 2s + 3s five of its slowest beats (the 1-2 and 1-3 beats run 27/5 and
// 32/5 times as fast as the 2-3 beat), so that its last frame leads into
// its first. Frame 1 of 4 is the picture --time draws at 5/4 slowest beats.
TEST(ExportProgram, AnimationLoopsWhereTheDensityRepeats) {
    QTemporaryDir dir;
    const QStringList common{"--state", "1s + 2s + 3s", "--range", "12", "--resolution",
                             "6",       "--dpi",        "30"};
    ProgramRun r = run_export(common + QStringList{"--animate", "4", "f%d.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The 2-3 beat: 2 pi / (1/8 - 1/18).
    const double slowest = 2 * std::numbers::pi / (1.0 / 8 - 1.0 / 18);
    const auto times = views::animation_times(0.0, 5 * slowest, 4);
    ASSERT_EQ(times.size(), 4u);
    r = run_export(common + QStringList{"--time", QString::fromStdString(times[1].text), "t.png"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(read_file(dir.filePath("f1.png")), read_file(dir.filePath("t.png")));
    EXPECT_FALSE(r.err.contains("--animate")) << r.err.toStdString();
    // A state whose density repeats only after 81 slowest beats runs over one,
    // and says in one line that its loop does not close.
    r = run_export({"--state", "3s + 4s + (5,0,0)", "--range", "40", "--resolution", "6", "--dpi",
                    "30", "--animate", "2", "g%d.png"},
                   dir.path());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts).filter("--animate: ");
    EXPECT_EQ(lines.size(), 1) << r.err.toStdString();
}

// An orbital within one grid step of the nucleus (a heavy ion on a wide
// grid) falls between the points, and its pictures show next to nothing:
// the run says so in one line, with a data range that shows it, which then
// draws without the line. Data files are what they are, and are not told.
TEST(ExportProgram, AnOrbitalWithinAGridStepIsTold) {
    QTemporaryDir dir;
    const QStringList ion{"--orbital",    "2p_z", "--charge", "92",
                          "--resolution", "10",   "--dpi",    "30"};
    struct Case {
        QStringList args;
        bool told;
    };
    const Case cases[] = {
        {ion + QStringList{"--range", "20", "--view", "xz", "p.png"}, true},
        {ion + QStringList{"--range", "20", "--mesh", "m.ply"}, true},
        {ion + QStringList{"--range", "20", "--turntable", "2", "t.gif"}, true},
        {ion + QStringList{"--range", "0.2", "--view", "xz", "q.png"}, false},
        {ion + QStringList{"--range", "20", "--table", "t.csv"}, false},
        {{"--orbital", "1s", "--resolution", "10", "--dpi", "30", "o.png"}, false},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run_export(c.args, dir.path());
        const std::string what = c.args.join(' ').toStdString();
        ASSERT_EQ(r.status, 0) << what << ": " << r.err.toStdString();
        const QStringList told = r.err.split('\n', Qt::SkipEmptyParts).filter("grid step");
        if (c.told) {
            ASSERT_EQ(told.size(), 1) << what << ": " << r.err.toStdString();
            EXPECT_TRUE(told.front().startsWith("2p_z (Z=92) holds 99 percent"))
                << told.front().toStdString();
            EXPECT_TRUE(told.front().endsWith("(--range 0.2)")) << told.front().toStdString();
        } else {
            EXPECT_TRUE(told.isEmpty()) << what << ": " << r.err.toStdString();
        }
    }
}
