// --mesh FILE.glb: binary glTF 2.0 read back (header, chunks, the JSON's
// meshes, materials and scale) and, where it is installed, passed through the
// Khronos glTF validator with no error and no warning.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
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

int run(const QStringList& args, const QString& dir, QString* err = nullptr) {
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral(PSICLOUD_EXPORT_PATH), args);
    if (!p.waitForFinished(120000)) { // hung or never started: no exit status to trust
        p.kill();
        p.waitForFinished();
        return -1;
    }
    if (err) *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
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
