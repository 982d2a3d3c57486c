// The mesh writers on two triangles, one a sign: the positive one in the
// plane z = 0, the negative one in z = 0.5. The surfaces' normals point from
// higher to lower values, so both point up here, out of the positive lobe
// but into the negative one, which the files turn around.
#include "formats/mesh_formats.h"
#include "written.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>
#include <optional>
#include <set>
#include <string>

namespace {

using formats_test::written;

// The corners run counter-clockwise seen from above: (1,0,0) x (0,1,0) = (0,0,1). The winding
// therefore agrees with the stored normals, and a writer that turns a lobe around has to change
// both together.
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

// The extension in `name` picks the format. The writer's returned text goes to `written`, which
// expects it to be empty, so an error fails the calling test. `opacity` is in percent: 50 comes
// out as an alpha of 0.5 in the glTF test.
std::string mesh_file(const std::string& name, const iso::Surfaces& surfaces, double opacity = 30) {
    return written(name, [&](core::OutputFile& out) {
        return formats::write_mesh(out, surfaces, "T", opacity);
    });
}

// Reads four bytes as a little-endian number whatever the byte order of the host, going from the
// highest byte down: a8 00 00 00 gives 168. The cast to unsigned char keeps a byte such as ff from
// being sign-extended over the bits already gathered, and `at` throws past the end of the file.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int b = 3; b >= 0; --b)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(b)));
    return v;
}

float f32_at(const std::string& bytes, std::size_t at) {
    const std::uint32_t bits = u32_at(bytes, at);
    float v;
    // Copying the bits is the defined way to read an integer's pattern as a float; a pointer cast
    // would break the aliasing rules.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::array<float, 3> vec3_at(const std::string& bytes, std::size_t at) {
    return {f32_at(bytes, at), f32_at(bytes, at + 4), f32_at(bytes, at + 8)};
}

TEST(MeshFormats, OneRowAFormatFoundByItsExtension) {
    std::set<std::string_view> extensions;
    for (const formats::MeshFormat& f : formats::mesh_formats()) {
        // `second` is false when the extension is already in the set, so two rows with one
        // extension fail here.
        EXPECT_TRUE(extensions.insert(f.extension).second) << f.extension;
        // Compares addresses, so the lookup has to return the row of the same table that
        // `mesh_formats` hands out, not a copy of it.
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
    // Called directly and not through `mesh_file`, because `written` takes a returned message as a
    // failure and goes on to commit the file. Here the message is the expected result.
    EXPECT_EQ(formats::write_mesh(out, two_triangles(), "T"), "use .obj, .ply, .stl or .glb");
    // The error is also left on the output itself, not just returned as text.
    EXPECT_TRUE(out.failed());
}

TEST(MeshFormats, TheExtensionIsReadInLowerCase) {
    struct Case {
        const char* path;
        const char* extension;
    };
    // The extension is what follows the last dot of the last path component: the dot in
    // "dir.d/none" does not count, and "x.tar.GZ" gives "gz". A leading dot does count, so
    // "a/.hidden" gives "hidden", where std::filesystem would find no extension.
    for (const Case& c :
         {Case{"a/b.PNG", "png"}, Case{"mesh.Obj", "obj"}, Case{"none", ""}, Case{"dir.d/none", ""},
          Case{"x.tar.GZ", "gz"}, Case{"a/.hidden", "hidden"}})
        EXPECT_EQ(formats::lower_extension(c.path), c.extension) << c.path;
}

TEST(ObjFile, AnObjectALobeWithNormalsAndWindingOutOfIt) {
    // Compares the whole text, number formatting included. OBJ counts vertices from 1 through the
    // whole file, so the second object's corners are 4, 5, 6, and swapping the last two reverses
    // the winding. Negating a normal's zero components gives the "-0" in the text.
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
    // `plus` stays empty, so no vertices come before this lobe and its numbers start at 1. The
    // winding is still turned around: 1, 3, 2.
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
    // Stops the test on a mismatch, since the offsets below are counted from the header's length.
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    // A vertex is six floats and three colour bytes, 27 in all; a face is a count byte and three
    // 4-byte indices, 13 in all. Nothing is padded, so most of these floats lie at unaligned
    // offsets.
    constexpr std::size_t vertex = 6 * 4 + 3, face = 1 + 3 * 4;
    ASSERT_EQ(bytes.size(), header.size() + 6 * vertex + 2 * face);
    for (std::size_t v = 0; v < 6; ++v) {
        const std::size_t at = header.size() + v * vertex;
        const bool plus = v < 3;
        const auto position = vec3_at(bytes, at);
        EXPECT_EQ(position[2], plus ? 0.0f : 0.5f) << v;
        // Float comparison takes -0 and 0 as equal, so the zero components of the turned normals
        // match here although OBJ prints them as "-0".
        EXPECT_EQ(vec3_at(bytes, at + 12), (std::array<float, 3>{0, 0, plus ? 1.0f : -1.0f})) << v;
        const std::string rgb = bytes.substr(at + 24, 3);
        // The explicit length of 3 is needed because the cyan literal begins with a zero byte,
        // where a plain C string would end.
        EXPECT_EQ(rgb, plus ? std::string("\xff\x00\xff", 3) : std::string("\x00\xff\xff", 3)) << v;
    }
    const std::size_t faces = header.size() + 6 * vertex;
    EXPECT_EQ(bytes[faces], 3);
    EXPECT_EQ(u32_at(bytes, faces + 1), 0u);
    EXPECT_EQ(u32_at(bytes, faces + 5), 1u);
    EXPECT_EQ(u32_at(bytes, faces + 9), 2u);
    EXPECT_EQ(bytes[faces + face], 3);
    // PLY indices count from 0 and run on over both lobes: the negative lobe's corners 0, 2, 1
    // become 3, 5, 4 after the three positive vertices.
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
    // 11 is the length of "end_header\n", so `start` is the first byte of vertex data.
    const std::size_t start = bytes.find("end_header\n") + 11;
    std::set<std::array<float, 3>> positions;
    for (std::size_t v = 0; v < 6; ++v) {
        const auto p = vec3_at(bytes, start + v * 27);
        // The set orders floats by value, so 0 and -0 are the same position to it; a changed sign
        // of zero would not pass as a move.
        EXPECT_TRUE(positions.insert(p).second) << v;
        // `v % 3` takes the vertices of both lobes back to the corner they came from. The
        // tolerance keeps the shift that separates them too small to change the shape.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(p[static_cast<std::size_t>(k)],
                        (*touching.minus).vertices[v % 3][static_cast<std::size_t>(k)], 1e-6);
    }
}

TEST(StlFile, AFacetATriangleWithItsNormal) {
    const std::string bytes = mesh_file("mesh.stl", two_triangles());
    // An 80-byte header, a 4-byte facet count and 50 bytes a facet: 184 bytes for two.
    ASSERT_EQ(bytes.size(), 80u + 4 + 2 * 50);
    EXPECT_EQ(bytes.substr(0, 80), "Psicloud T" + std::string(70, ' '));
    EXPECT_EQ(u32_at(bytes, 80), 2u);
    struct Facet {
        std::array<float, 3> normal, a, b, c;
    };
    // The second facet is the negative lobe turned around: its normal is negated and its last two
    // corners are swapped, so the winding still agrees with the normal.
    const Facet facets[] = {{{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
                            {{0, 0, -1}, {0, 0, 0.5f}, {0, 1, 0.5f}, {1, 0, 0.5f}}};
    for (std::size_t f = 0; f < 2; ++f) {
        // Facets start at 84, after header and count. Each is 12 bytes of normal, 36 of corners
        // and 2 of attribute, which is where the stride of 50 comes from.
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
    // 28 is the 12-byte file header and two 8-byte chunk headers, the least a file with both
    // chunks can have.
    ASSERT_GE(bytes.size(), 28u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(u32_at(bytes, 4), 2u);
    EXPECT_EQ(u32_at(bytes, 8), bytes.size());
    const std::uint32_t json_length = u32_at(bytes, 12);
    // glTF wants chunks aligned to 4 bytes, so the JSON text has to be padded to such a length.
    EXPECT_EQ(json_length % 4, 0u);
    EXPECT_EQ(bytes.substr(16, 4), "JSON");
    const std::string json = bytes.substr(20, json_length);
    // Offset of the binary chunk's own header, its length and type; the data begins 8 bytes later.
    const std::size_t bin = 20 + json_length;
    // Per lobe: 3 positions and 3 normals of 12 bytes, 3 indices of 4.
    const std::uint32_t bin_length = 2 * (36 + 36 + 12);
    ASSERT_EQ(bytes.size(), bin + 8 + bin_length);
    EXPECT_EQ(u32_at(bytes, bin), bin_length);
    EXPECT_EQ(bytes.substr(bin + 4, 4), std::string("BIN\0", 4));

    // Looks for pieces of the JSON text, so the order of keys and the way numbers are printed
    // matter. The rotation is a quarter turn about x that takes z up to glTF's y up, and the scale
    // turns Bohr radii into metres at 5 mm each. Buffer views 0 to 2 belong to the positive lobe,
    // 3 to 5 to the negative.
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
    // With nothing to draw, the file ends with its JSON: 12 bytes of header, 8 of chunk header and
    // the text.
    EXPECT_EQ(bytes.size(), 20 + u32_at(bytes, 12)); // no binary chunk
    EXPECT_EQ(bytes.find("\"meshes\""), std::string::npos);
}

// A complex state's surface: one triangle whose corners have the phases
// 0, pi / 2 and -pi / 2, which the wheel colours (255, 64, 64),
// (128, 238, 17) and (128, 17, 238).
std::optional<iso::PhaseSurface> phase_triangle() {
    iso::PhaseSurface s;
    s.surface = triangle(0.25);
    s.phase = {0.0, std::numbers::pi / 2, -std::numbers::pi / 2};
    return s;
}
// The wheel's colours in the order of the triangle's corners, shared by the PLY test, which
// expects these bytes, and the glTF test, which expects them in linear light.
const unsigned char phase_rgb[3][3] = {{255, 64, 64}, {128, 238, 17}, {128, 17, 238}};

std::string phase_mesh_file(const std::string& name, double opacity = 30) {
    return written(name, [&](core::OutputFile& out) {
        return formats::write_phase_mesh(out, phase_triangle(), "T", opacity);
    });
}

// Which formats keep the phase: all but STL, which says so through the
// caller (the table tells it).
TEST(PhaseMesh, TheTableTellsWhichFormatsKeepColours) {
    for (const formats::MeshFormat& f : formats::mesh_formats())
        EXPECT_EQ(f.vertex_colours, f.extension != "stl") << f.extension;
    // With `true` the list keeps to the formats that have vertex colours, so .stl drops out.
    EXPECT_EQ(formats::mesh_extensions_listed(true), ".obj, .ply or .glb");
}

TEST(PhaseMesh, PlyHasTheColourOfEachVertexAndSaysWhatItMeans) {
    const std::string bytes = phase_mesh_file("mesh.ply");
    const std::string header =
        "ply\nformat binary_little_endian 1.0\ncomment T\n"
        "comment lengths in Bohr radii; vertex colour the phase of psi (0 red, pi/2 "
        "yellow-green, pi cyan, -pi/2 violet); normals point out of each lobe\n"
        "element vertex 3\n"
        "property float x\nproperty float y\nproperty float z\n"
        "property float nx\nproperty float ny\nproperty float nz\n"
        "property uchar red\nproperty uchar green\nproperty uchar blue\n"
        "element face 1\n"
        "property list uchar uint vertex_indices\nend_header\n";
    ASSERT_EQ(bytes.substr(0, header.size()), header);
    constexpr std::size_t vertex = 6 * 4 + 3;
    ASSERT_EQ(bytes.size(), header.size() + 3 * vertex + 13);
    for (std::size_t v = 0; v < 3; ++v) {
        const std::size_t at = header.size() + v * vertex;
        EXPECT_EQ(vec3_at(bytes, at)[2], 0.25f) << v;
        // The normals as they come: out of where |psi| is above the level.
        EXPECT_EQ(vec3_at(bytes, at + 12), (std::array<float, 3>{0, 0, 1})) << v;
        EXPECT_EQ(bytes.substr(at + 24, 3),
                  std::string(reinterpret_cast<const char*>(phase_rgb[v]), 3))
            << v;
    }
    const std::size_t face = header.size() + 3 * vertex;
    // The corners keep their order 0, 1, 2: there is one surface with no negative lobe, so neither
    // winding nor normals are turned.
    EXPECT_EQ(u32_at(bytes, face + 1), 0u);
    EXPECT_EQ(u32_at(bytes, face + 5), 1u);
    EXPECT_EQ(u32_at(bytes, face + 9), 2u);
}

TEST(PhaseMesh, ObjPutsTheColourAfterThePosition) {
    // The channels are the wheel's bytes over 255, printed as floats: 64 gives 0.2509804 and 238
    // gives 0.93333334. Position and colour share the "v" line, while normals and faces stay as in
    // a file without colours.
    EXPECT_EQ(phase_mesh_file("mesh.obj"),
              "# T\n"
              "# lengths in Bohr radii; normals point out of each lobe\n"
              "# v x y z r g b: vertex colour the phase of psi (0 red, pi/2 yellow-green, pi "
              "cyan, -pi/2 violet), channels 0..1\n"
              "o psi\ng psi\n"
              "v 0 0 0.25 1 0.2509804 0.2509804\n"
              "v 1 0 0.25 0.5019608 0.93333334 0.06666667\n"
              "v 0 1 0.25 0.5019608 0.06666667 0.93333334\n"
              "vn 0 0 1\nvn 0 0 1\nvn 0 0 1\n"
              "f 1//1 2//2 3//3\n");
}

// STL has no colours: the shape alone, the bytes of the same surface
// written as a lobe of one sign.
TEST(PhaseMesh, StlKeepsTheShapeOnly) {
    iso::Surfaces shape;
    shape.plus = phase_triangle()->surface;
    // Both files carry the title "T", so their headers agree too and the whole files can be
    // compared.
    EXPECT_EQ(phase_mesh_file("mesh.stl"), mesh_file("mesh.stl", shape));
}

// glTF: COLOR_0, float RGB in linear light (the sRGB channels through the
// sRGB curve), beside POSITION and NORMAL, under a white material whose
// alpha is the opacity.
TEST(PhaseMesh, GlbHasAColour0AccessorOfLinearColours) {
    const std::string bytes = phase_mesh_file("mesh.glb", 40);
    ASSERT_EQ(u32_at(bytes, 8), bytes.size());
    const std::uint32_t json_length = u32_at(bytes, 12);
    const std::string json = bytes.substr(20, json_length);
    // Unlike in the lobes' test, this is already past the chunk's header, so the chunk's length is
    // read from 8 bytes before it.
    const std::size_t bin = 20 + json_length + 8;
    // 3 positions, 3 normals and 3 colours of 12 bytes, 3 indices of 4.
    ASSERT_EQ(u32_at(bytes, bin - 8), 36u + 36 + 36 + 12);
    for (const char* part :
         {"\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"COLOR_0\":2},\"indices\":3",
          "{\"bufferView\":2,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\"}",
          "{\"buffer\":0,\"byteOffset\":72,\"byteLength\":36,\"target\":34962}",
          "{\"name\":\"psi\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[1,1,1,0.4]"})
        EXPECT_NE(json.find(part), std::string::npos) << part << "\nin " << json;
    // The sRGB decoding curve: linear near black, a power of 2.4 above. For 64, v = 0.251 and
    // ((0.251 + 0.055) / 1.055)^2.4 is about 0.0513.
    const auto linear = [](unsigned char c) {
        const double v = c / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    for (std::size_t v = 0; v < 3; ++v) {
        // The colours follow 36 bytes of positions and 36 of normals, 12 bytes a vertex.
        const auto c = vec3_at(bytes, bin + 72 + 12 * v);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(c[k], linear(phase_rgb[v][k]), 1e-6) << v << " " << k;
    }
    // Fixed numbers beside the loop above, so that an error in the test's own curve would show as
    // well.
    EXPECT_NEAR(vec3_at(bytes, bin + 72)[0], 1.0f, 1e-7);       // full red stays 1
    EXPECT_NEAR(vec3_at(bytes, bin + 72)[1], 0.0512695f, 1e-6); // 64 of 255: about 0.05
}

TEST(PhaseMesh, NoSurfaceIsAFileWithoutOne) {
    const std::string ply = written("mesh.ply", [](core::OutputFile& out) {
        return formats::write_phase_mesh(out, std::nullopt, "T");
    });
    EXPECT_NE(ply.find("element vertex 0\n"), std::string::npos);
    // The file ends right at the header's last line, so no vertex or face bytes follow it.
    EXPECT_EQ(ply.substr(ply.size() - 11), "end_header\n");
}

} // namespace
