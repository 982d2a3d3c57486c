// The mesh writers on two triangles, one a sign: the positive one in the
// plane z = 0, the negative one in z = 0.5. The surfaces' normals point from
// higher to lower values, so both point up here, out of the positive lobe
// but into the negative one, which the files turn around.
#include "formats/mesh_formats.h"
#include "written.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

using formats_test::written;

iso::Surface triangle(double z) {
    iso::Surface s;
    s.vertices = {{0, 0, z}, {1, 0, z}, {0, 1, z}};
    s.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    s.triangles = {{0, 1, 2}};
    return s;
}

iso::Surfaces two_triangles() {
    iso::Surfaces s;
    s.plus = triangle(0);
    s.minus = triangle(0.5);
    return s;
}

std::string mesh_file(const std::string& name, const iso::Surfaces& surfaces, double opacity = 30) {
    return written(name, [&](core::OutputFile& out) {
        return formats::write_mesh(out, surfaces, "T", opacity);
    });
}

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(b)));
    return v;
}

float f32_at(const std::string& bytes, std::size_t at) {
    const std::uint32_t bits = u32_at(bytes, at);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::array<float, 3> vec3_at(const std::string& bytes, std::size_t at) {
    return {f32_at(bytes, at), f32_at(bytes, at + 4), f32_at(bytes, at + 8)};
}

TEST(MeshFormats, OneRowAFormatFoundByItsExtension) {
    std::set<std::string_view> extensions;
    for (const formats::MeshFormat& f : formats::mesh_formats()) {
        EXPECT_TRUE(extensions.insert(f.extension).second) << f.extension;
        EXPECT_EQ(formats::mesh_format(f.extension), &f);
        EXPECT_NE(f.write, nullptr);
        EXPECT_EQ(f.help.front(), '(') << f.extension;
        EXPECT_EQ(f.help.back(), ')') << f.extension;
        // Every format writes the fixture, into a file named for it.
        EXPECT_FALSE(mesh_file("mesh." + std::string(f.extension), two_triangles()).empty())
            << f.extension;
    }
    EXPECT_EQ(formats::mesh_format("OBJ"), nullptr); // the caller lowers the case
    EXPECT_EQ(formats::mesh_format("png"), nullptr);
    EXPECT_EQ(formats::mesh_extensions_listed(), ".obj, .ply, .stl or .glb");
}

TEST(MeshFormats, ANameOfNoFormatFailsTheOutput) {
    formats_test::TempFolder folder;
    core::OutputFile out(folder.path() + "/mesh.foo");
    EXPECT_EQ(formats::write_mesh(out, two_triangles(), "T"), "use .obj, .ply, .stl or .glb");
    EXPECT_TRUE(out.failed());
}

TEST(MeshFormats, TheExtensionIsReadInLowerCase) {
    struct Case {
        const char* path;
        const char* extension;
    };
    for (const Case& c :
         {Case{"a/b.PNG", "png"}, Case{"mesh.Obj", "obj"}, Case{"none", ""}, Case{"dir.d/none", ""},
          Case{"x.tar.GZ", "gz"}, Case{"a/.hidden", "hidden"}})
        EXPECT_EQ(formats::lower_extension(c.path), c.extension) << c.path;
}

TEST(ObjFile, AnObjectALobeWithNormalsAndWindingOutOfIt) {
    EXPECT_EQ(mesh_file("mesh.obj", two_triangles()),
              "# T\n"
              "# lengths in Bohr radii; normals point out of each lobe\n"
              "o positive\ng positive\n"
              "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "f 1//1 2//2 3//3\n"
              "o negative\ng negative\n"
              "v 0 0 0.5\nv 1 0 0.5\nv 0 1 0.5\n"
              "vn -0 -0 -1\nvn -0 -0 -1\nvn -0 -0 -1\n"
              // Counted on from the positive lobe's vertices, turned around.
              "f 4//4 6//6 5//5\n");
}

TEST(ObjFile, ALobeWithoutSurfaceIsLeftOut) {
    iso::Surfaces only_minus;
    only_minus.minus = triangle(0.5);
    const std::string text = mesh_file("mesh.obj", only_minus);
    EXPECT_EQ(text.find("positive"), std::string::npos);
    EXPECT_NE(text.find("o negative\n"), std::string::npos);
    EXPECT_NE(text.find("f 1//1 3//3 2//2\n"), std::string::npos);
}

TEST(PlyFile, HeaderThenVerticesWithColoursThenFaces) {
    const std::string bytes = mesh_file("mesh.ply", two_triangles());
    const std::string header =
        "ply\nformat binary_little_endian 1.0\ncomment T\n"
        "comment lengths in Bohr radii; magenta positive, cyan negative; normals point out of "
        "each lobe\n"
        "element vertex 6\n"
        "property float x\nproperty float y\nproperty float z\n"
        "property float nx\nproperty float ny\nproperty float nz\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\n"
        "element face 2\n"
        "property list uchar uint vertex_indices\nend_header\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    constexpr std::size_t vertex = 6 * 4 + 3, face = 1 + 3 * 4;
    ASSERT_EQ(bytes.size(), header.size() + 6 * vertex + 2 * face);
    for (std::size_t v = 0; v < 6; ++v) {
        const std::size_t at = header.size() + v * vertex;
        const bool plus = v < 3;
        const auto position = vec3_at(bytes, at);
        EXPECT_EQ(position[2], plus ? 0.0f : 0.5f) << v;
        EXPECT_EQ(vec3_at(bytes, at + 12), (std::array<float, 3>{0, 0, plus ? 1.0f : -1.0f})) << v;
        const std::string rgb = bytes.substr(at + 24, 3);
        EXPECT_EQ(rgb, plus ? std::string("\xff\x00\xff", 3) : std::string("\x00\xff\xff", 3)) << v;
    }
    const std::size_t faces = header.size() + 6 * vertex;
    EXPECT_EQ(bytes[faces], 3);
    EXPECT_EQ(u32_at(bytes, faces + 1), 0u);
    EXPECT_EQ(u32_at(bytes, faces + 5), 1u);
    EXPECT_EQ(u32_at(bytes, faces + 9), 2u);
    EXPECT_EQ(bytes[faces + face], 3);
    EXPECT_EQ(u32_at(bytes, faces + face + 1), 3u);
    EXPECT_EQ(u32_at(bytes, faces + face + 5), 5u);
    EXPECT_EQ(u32_at(bytes, faces + face + 9), 4u);
}

// Two vertices at one position would be one corner to a reader that matches
// corners by position: the later one moves by the smallest steps of a float.
TEST(PlyFile, NoTwoVerticesShareAPosition) {
    iso::Surfaces touching;
    touching.plus = triangle(0);
    touching.minus = triangle(0); // every corner on one of the positive lobe
    const std::string bytes = mesh_file("mesh.ply", touching);
    const std::size_t start = bytes.find("end_header\n") + 11;
    std::set<std::array<float, 3>> positions;
    for (std::size_t v = 0; v < 6; ++v) {
        const auto p = vec3_at(bytes, start + v * 27);
        EXPECT_TRUE(positions.insert(p).second) << v;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[static_cast<std::size_t>(k)],
                        (*touching.minus).vertices[v % 3][static_cast<std::size_t>(k)], 1e-6);
    }
}

TEST(StlFile, AFacetATriangleWithItsNormal) {
    const std::string bytes = mesh_file("mesh.stl", two_triangles());
    ASSERT_EQ(bytes.size(), 80u + 4 + 2 * 50);
    EXPECT_EQ(bytes.substr(0, 80), "Psicloud T" + std::string(70, ' '));
    EXPECT_EQ(u32_at(bytes, 80), 2u);
    struct Facet {
        std::array<float, 3> normal, a, b, c;
    };
    const Facet facets[] = {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                            {{0, 0, -1}, {0, 0, 0.5f}, {0, 1, 0.5f}, {1, 0, 0.5f}}};
    for (std::size_t f = 0; f < 2; ++f) {
        const std::size_t at = 84 + 50 * f;
        EXPECT_EQ(vec3_at(bytes, at), facets[f].normal) << f;
        EXPECT_EQ(vec3_at(bytes, at + 12), facets[f].a) << f;
        EXPECT_EQ(vec3_at(bytes, at + 24), facets[f].b) << f;
        EXPECT_EQ(vec3_at(bytes, at + 36), facets[f].c) << f;
        EXPECT_EQ(bytes.substr(at + 48, 2), std::string(2, '\0')) << f;
    }
}

TEST(GlbFile, HeaderJsonChunkAndBinaryChunk) {
    const std::string bytes = mesh_file("mesh.glb", two_triangles(), 50);
    ASSERT_GE(bytes.size(), 28u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(u32_at(bytes, 4), 2u);
    EXPECT_EQ(u32_at(bytes, 8), bytes.size());
    const std::uint32_t json_length = u32_at(bytes, 12);
    EXPECT_EQ(json_length % 4, 0u);
    EXPECT_EQ(bytes.substr(16, 4), "JSON");
    const std::string json = bytes.substr(20, json_length);
    const std::size_t bin = 20 + json_length;
    // Per lobe: 3 positions and 3 normals of 12 bytes, 3 indices of 4.
    const std::uint32_t bin_length = 2 * (36 + 36 + 12);
    ASSERT_EQ(bytes.size(), bin + 8 + bin_length);
    EXPECT_EQ(u32_at(bytes, bin), bin_length);
    EXPECT_EQ(bytes.substr(bin + 4, 4), std::string("BIN\0", 4));

    for (const char* part :
         {"\"asset\":{\"version\":\"2.0\",\"generator\":\"Psicloud\",\"extras\":{\"title\":\"T\","
          "\"units\":\"1 Bohr radius = 5 mm\"}}",
          "\"nodes\":[{\"name\":\"orbital\",\"rotation\":[-0.7071067811865476,0,0,"
          "0.7071067811865476],\"scale\":[0.005,0.005,0.005],\"children\":[1,2]},{\"mesh\":0},"
          "{\"mesh\":1}]",
          "{\"name\":\"positive\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,0,1,0.5]",
          "{\"name\":\"negative\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[0,1,1,0.5]",
          // Positions with their bounds, normals, indices; the second lobe's after.
          "{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],"
          "\"max\":[1,1,0]}",
          "{\"bufferView\":2,\"componentType\":5125,\"count\":3,\"type\":\"SCALAR\"}",
          "{\"bufferView\":3,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0.5]"
          ","
          "\"max\":[1,1,0.5]}",
          "\"buffers\":[{\"byteLength\":168}]"})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\nin " << json;
    // The negative lobe's normals are turned out of it: (0, 0, -1).
    EXPECT_EQ(vec3_at(bytes, bin + 8 + 84 + 36), (std::array<float, 3>{0, 0, -1}));
}

TEST(GlbFile, NoSurfaceIsAModelWithoutMeshes) {
    const std::string bytes = mesh_file("mesh.glb", iso::Surfaces{});
    EXPECT_EQ(u32_at(bytes, 8), bytes.size());
    EXPECT_EQ(bytes.size(), 20 + u32_at(bytes, 12)); // no binary chunk
    EXPECT_EQ(bytes.find("\"meshes\""), std::string::npos);
}

} // namespace
