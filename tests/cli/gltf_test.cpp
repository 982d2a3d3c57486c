// --mesh FILE.glb: binary glTF 2.0 read back (header, chunks, the JSON's
// meshes, materials and scale, the positions as a viewer places them) and,
// where it is installed, passed through the Khronos glTF validator with no
// error and no warning.
#include "support/run_program.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

namespace {

std::uint32_t u32_at(const QByteArray& b, int at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(b[at + k]);
    return v;
}

// The exit status; -1, and a failed test, when it hung or never started.
int run(const QStringList& args, const QString& dir, QString* err = nullptr) {
    const auto r = test_support::run_program(QStringLiteral(PSICLOUD_EXPORT_PATH), args, dir);
    if (err) *err = r.err;
    return r.status;
}

// A .glb file's JSON chunk and binary chunk.
struct Glb {
    QJsonObject json;
    QByteArray bin;
};

Glb read_glb(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    if (b.size() < 20) return {};
    const int json_length = static_cast<int>(u32_at(b, 12));
    const int bin_at = 20 + json_length;
    Glb g;
    g.json = QJsonDocument::fromJson(b.mid(20, json_length)).object();
    if (bin_at + 8 <= b.size()) g.bin = b.mid(bin_at + 8, static_cast<int>(u32_at(b, bin_at)));
    return g;
}

using Mat4 = std::array<std::array<double, 4>, 4>; // row major, acting on columns

Mat4 times(const Mat4& a, const Mat4& b) {
    Mat4 m{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                m[i][j] += a[i][k] * b[k][j];
    return m;
}

// A node's local transform as glTF defines it: its matrix, or T * R * S
// with R from the unit quaternion (x, y, z, w).
Mat4 local_transform(const QJsonObject& node) {
    Mat4 m{};
    if (node.contains("matrix")) { // column major in the file
        const QJsonArray a = node["matrix"].toArray();
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                m[r][c] = a[4 * c + r].toDouble();
        return m;
    }
    const QJsonArray t =
        node.contains("translation") ? node["translation"].toArray() : QJsonArray{0, 0, 0};
    const QJsonArray q =
        node.contains("rotation") ? node["rotation"].toArray() : QJsonArray{0, 0, 0, 1};
    const QJsonArray s = node.contains("scale") ? node["scale"].toArray() : QJsonArray{1, 1, 1};
    const double x = q[0].toDouble(), y = q[1].toDouble(), z = q[2].toDouble(), w = q[3].toDouble();
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                            {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                            {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j] * s[j].toDouble();
        m[i][3] = t[i].toDouble();
    }
    m[3][3] = 1;
    return m;
}

// The scene's transform of every node that shows a mesh, by mesh index:
// each node's transform after those of its parents.
std::vector<std::pair<int, Mat4>> mesh_transforms(const QJsonObject& json) {
    std::vector<std::pair<int, Mat4>> out;
    const QJsonArray nodes = json["nodes"].toArray();
    const auto visit = [&](const auto& self, int index, const Mat4& parent, int depth) -> void {
        if (depth > 32) return; // a cycle: the file is broken, the caller finds no mesh
        const QJsonObject node = nodes[index].toObject();
        const Mat4 world = times(parent, local_transform(node));
        if (node.contains("mesh")) out.emplace_back(node["mesh"].toInt(), world);
        for (const auto child : node["children"].toArray())
            self(self, child.toInt(), world, depth + 1);
    };
    const Mat4 identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const QJsonObject scene = json["scenes"].toArray()[json["scene"].toInt()].toObject();
    for (const auto root : scene["nodes"].toArray())
        visit(visit, root.toInt(), identity, 0);
    return out;
}

// The POSITION floats of a mesh's first primitive, as stored.
std::vector<std::array<float, 3>> positions_of(const Glb& g, int mesh) {
    const QJsonObject primitive =
        g.json["meshes"].toArray()[mesh].toObject()["primitives"].toArray()[0].toObject();
    const QJsonObject accessor =
        g.json["accessors"]
            .toArray()[primitive["attributes"].toObject()["POSITION"].toInt()]
            .toObject();
    const QJsonObject view =
        g.json["bufferViews"].toArray()[accessor["bufferView"].toInt()].toObject();
    const int at = view["byteOffset"].toInt() + accessor["byteOffset"].toInt();
    std::vector<std::array<float, 3>> out(static_cast<std::size_t>(accessor["count"].toInt()));
    if (at < 0 || at + static_cast<qsizetype>(out.size() * sizeof out[0]) > g.bin.size()) return {};
    std::memcpy(out.data(), g.bin.constData() + at, out.size() * sizeof out[0]);
    return out;
}

// The folder that holds the validator's node module, or empty.
QString validator_modules() {
    for (const QString& dir :
         {qEnvironmentVariable("PSICLOUD_GLTF_VALIDATOR_MODULES"),
          QStringLiteral("/opt/gltf-validator/node_modules"),
          QStringLiteral("/usr/local/lib/node_modules"), QStringLiteral("/usr/lib/node_modules")})
        if (!dir.isEmpty() && QFile::exists(dir + "/gltf-validator/package.json")) return dir;
    return {};
}

} // namespace

TEST(Gltf, TwoLobesWithTheirColoursOpacityAndScale) {
    QTemporaryDir dir;
    ASSERT_EQ(run({"--orbital", "2p_z", "--resolution", "12", "--opacity", "60", "--mesh", "p.glb"},
                  dir.path()),
              0);
    QFile f(dir.filePath("p.glb"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray b = f.readAll();
    ASSERT_GE(b.size(), 28);
    EXPECT_EQ(b.left(4), "glTF");
    EXPECT_EQ(u32_at(b, 4), 2u);
    EXPECT_EQ(u32_at(b, 8), static_cast<std::uint32_t>(b.size()));
    const std::uint32_t json_length = u32_at(b, 12);
    EXPECT_EQ(b.mid(16, 4), "JSON");
    EXPECT_EQ(json_length % 4, 0u);
    const int bin_at = 20 + static_cast<int>(json_length);
    EXPECT_EQ(b.mid(bin_at + 4, 4), QByteArray("BIN\0", 4));
    EXPECT_EQ(bin_at + 8 + static_cast<int>(u32_at(b, bin_at)), b.size());

    const QJsonObject json =
        QJsonDocument::fromJson(b.mid(20, static_cast<int>(json_length))).object();
    EXPECT_EQ(json["asset"].toObject()["version"].toString(), "2.0");
    const QJsonArray meshes = json["meshes"].toArray();
    ASSERT_EQ(meshes.size(), 2);
    EXPECT_EQ(meshes[0].toObject()["name"].toString(), "positive");
    EXPECT_EQ(meshes[1].toObject()["name"].toString(), "negative");
    const QJsonArray materials = json["materials"].toArray();
    ASSERT_EQ(materials.size(), 2);
    const QJsonArray magenta =
        materials[0].toObject()["pbrMetallicRoughness"].toObject()["baseColorFactor"].toArray();
    const QJsonArray cyan =
        materials[1].toObject()["pbrMetallicRoughness"].toObject()["baseColorFactor"].toArray();
    EXPECT_EQ(magenta, (QJsonArray{1, 0, 1, 0.6}));
    EXPECT_EQ(cyan, (QJsonArray{0, 1, 1, 0.6}));
    EXPECT_EQ(materials[0].toObject()["alphaMode"].toString(), "BLEND");
    // 1 Bohr radius = 5 mm: the default 60 Bohr radii across make 30 cm.
    EXPECT_EQ(json["nodes"].toArray()[0].toObject()["scale"].toArray(),
              (QJsonArray{0.005, 0.005, 0.005}));
}

// glTF's up is +Y: a viewer shows the file's positions through the node
// transforms, and there the orbital's z must point up, in a right-handed
// frame (x stays x, y turns to -z), at 5 mm a Bohr radius. Each row names the
// direction, in the viewer's frame, of the middle of the positive lobe.
TEST(Gltf, TheOrbitalsZIsTheViewersUp) {
    struct Case {
        const char* orbital;
        std::array<double, 3> up; // where the positive lobe lies in the viewer
    };
    const Case cases[] = {
        {"2p_z", {0, 1, 0}},
        {"2p_x", {1, 0, 0}},
        {"2p_y", {0, 0, -1}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_EQ(
            run({"--orbital", c.orbital, "--resolution", "12", "--mesh", "m.glb"}, dir.path()), 0)
            << c.orbital;
        const Glb g = read_glb(dir.filePath("m.glb"));
        ASSERT_EQ(g.json["meshes"].toArray()[0].toObject()["name"].toString(), "positive");
        const auto placed = mesh_transforms(g.json);
        const auto positive =
            std::find_if(placed.begin(), placed.end(), [](const auto& p) { return p.first == 0; });
        ASSERT_NE(positive, placed.end()) << c.orbital << ": no node shows the positive mesh";
        const Mat4& m = positive->second;
        // A turn and a scale, no mirror: the 3x3 part is 0.005 times a rotation.
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        EXPECT_NEAR(det, 0.005 * 0.005 * 0.005, 1e-12) << c.orbital;

        // The middle of the lobe as stored and as the viewer places it.
        const auto local = positions_of(g, 0);
        ASSERT_FALSE(local.empty()) << c.orbital;
        std::array<double, 3> stored{0, 0, 0}, shown{0, 0, 0};
        for (const auto& p : local)
            for (int i = 0; i < 3; ++i) {
                stored[i] += p[i] / static_cast<double>(local.size());
                shown[i] += (m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3]) /
                            static_cast<double>(local.size());
            }
        const double stored_length = std::hypot(stored[0], stored[1], stored[2]);
        const double shown_length = std::hypot(shown[0], shown[1], shown[2]);
        ASSERT_GT(stored_length, 1.0) << c.orbital;
        EXPECT_NEAR(shown_length, 0.005 * stored_length, 1e-9) << c.orbital;
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(shown[i] / shown_length, c.up[i], 1e-4)
                << c.orbital << ": axis " << i << " of the positive lobe's direction";
    }
}

TEST(Gltf, PassesTheKhronosValidator) {
    const QString modules = validator_modules();
    if (modules.isEmpty())
        GTEST_SKIP()
            << "the glTF validator is not installed (npm install --prefix /opt/gltf-validator "
               "gltf-validator); the file structure is checked by the other test";
    QTemporaryDir dir;
    struct Case {
        QStringList args;
    };
    const Case cases[] = {
        {{"--orbital", "4f_xyz", "--resolution", "20", "--mesh", "m.glb"}}, // lobes cut by the box
        {{"--orbital", "3d_z2", "--resolution", "16", "--open-mesh", "--mesh",
          "m.glb"}},                                                   // open surfaces
        {{"--orbital", "1s", "--resolution", "8", "--mesh", "m.glb"}}, // one lobe only
        // Complex states: one surface with a colour a vertex (COLOR_0).
        {{"--state", "|3,2,1>", "--resolution", "16", "--mesh", "m.glb"}},
        {{"--state", "0.6 1s + 0.8i 2p_z", "--time", "50", "--resolution", "12", "--open-mesh",
          "--mesh", "m.glb"}},
    };
    for (const Case& c : cases) {
        const std::string what = c.args.join(' ').toStdString();
        ASSERT_EQ(run(c.args, dir.path()), 0) << what;
        QProcess node;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("NODE_PATH", modules);
        node.setProcessEnvironment(env);
        node.start("node", {QStringLiteral(PSICLOUD_TESTS_DIR "/support/validate_gltf.js"),
                            dir.filePath("m.glb")});
        ASSERT_TRUE(node.waitForFinished(120000)) << what;
        const QString report = QString::fromUtf8(node.readAllStandardOutput());
        EXPECT_EQ(node.exitCode(), 0) << what << ": " << report.toStdString();
        EXPECT_TRUE(report.startsWith("errors 0 warnings 0"))
            << what << ": " << report.toStdString();
    }
}
