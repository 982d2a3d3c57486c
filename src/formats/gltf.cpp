#include "formats/mesh_lobes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace formats {

namespace {

// --- binary glTF 2.0: a mesh and a material a sign, under one node ---------------
// Models in glTF are read in metres. A Bohr radius is drawn as 5 mm, so the
// sampled cube of the default data range (60 Bohr radii across) becomes a
// model of 30 cm: the size of a model on a desk, and the same scale for every
// orbital, so two models side by side compare. The positions stay in Bohr
// radii; the one node carries the scale.
constexpr double glb_metres_per_bohr = 0.005;

// glTF's up is +Y, while the orbitals keep chemistry's z up: a 2p_z or 3d_z²
// would lie on its side in a viewer or in AR. The node turns the model a
// quarter turn about x (-90 degrees), which takes z to y and y to -z: z is
// up, x stays x, and the frame stays right-handed (a mirror would turn the
// lobes' winding inside out). As a unit quaternion (x, y, z, w):
// (sin(-45 degrees), 0, 0, cos(45 degrees)).
constexpr const char* glb_z_up_rotation = "[-0.7071067811865476,0,0,0.7071067811865476]";

std::string json_number(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, static_cast<std::size_t>(r.ptr - buf));
}

// A unit normal: glTF readers require length 1, so the point normal is
// normalised in floats, and where it vanishes (a flat spot of the field)
// the face normals around the vertex stand in.
std::vector<std::array<float, 3>> unit_normals(const Lobe& l) {
    std::vector<std::array<double, 3>> face_sum(l.vertices.size(), {0, 0, 0});
    auto normalised = [](std::array<double, 3> n) -> std::optional<std::array<float, 3>> {
        const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
        std::array<float, 3> u{static_cast<float>(n[0] / len), static_cast<float>(n[1] / len),
                               static_cast<float>(n[2] / len)};
        // Once more in floats, so the length is 1 to a float's precision.
        const double flen =
            std::sqrt(double(u[0]) * u[0] + double(u[1]) * u[1] + double(u[2]) * u[2]);
        for (float& c : u)
            c = static_cast<float>(c / flen);
        return u;
    };
    bool any_missing = false;
    std::vector<std::array<float, 3>> out(l.vertices.size());
    std::vector<bool> have(l.vertices.size());
    for (std::size_t v = 0; v < l.vertices.size(); ++v) {
        const auto& n = l.normals[v];
        if (auto u = normalised({n[0], n[1], n[2]})) {
            out[v] = *u;
            have[v] = true;
        } else {
            any_missing = true;
        }
    }
    if (any_missing) {
        for (const auto& t : l.triangles) {
            const auto& a = l.vertices[t[0]];
            const auto& b = l.vertices[t[1]];
            const auto& c = l.vertices[t[2]];
            const std::array<double, 3> u{double(b[0]) - a[0], double(b[1]) - a[1],
                                          double(b[2]) - a[2]};
            const std::array<double, 3> w{double(c[0]) - a[0], double(c[1]) - a[1],
                                          double(c[2]) - a[2]};
            const std::array<double, 3> f{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                                          u[0] * w[1] - u[1] * w[0]};
            for (const std::uint32_t i : t)
                for (int k = 0; k < 3; ++k)
                    face_sum[i][k] += f[k];
        }
        for (std::size_t v = 0; v < l.vertices.size(); ++v)
            if (!have[v]) out[v] = normalised(face_sum[v]).value_or(std::array<float, 3>{0, 0, 1});
    }
    return out;
}

// glTF's vertex colours are linear light, multiplied into the material's
// colour; the phase wheel's are sRGB, as every picture shows them. So each
// channel goes through the sRGB transfer function, and the material of a
// lobe so coloured is white.
std::vector<std::array<float, 3>> linear_colours(const Lobe& l) {
    std::vector<std::array<float, 3>> out;
    out.reserve(l.vertex_rgb.size());
    const auto linear = [](unsigned char c) {
        const double v = c / 255.0;
        return static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    };
    for (const auto& c : l.vertex_rgb)
        out.push_back({linear(c[0]), linear(c[1]), linear(c[2])});
    return out;
}

// A JSON list being written: items joined by commas.
struct JsonList {
    std::string text;
    std::size_t count = 0;
    std::size_t add(const std::string& item) {
        text += (count ? "," : "") + item;
        return count++;
    }
};

std::string json_vec3(const std::array<float, 3>& a) {
    return "[" + json_number(a[0]) + "," + json_number(a[1]) + "," + json_number(a[2]) + "]";
}

// The text of `s` inside a JSON string: quotes and backslashes escaped,
// control characters left out.
std::string json_escaped(const std::string& s) {
    std::string out;
    for (const char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20) out += c;
    }
    return out;
}

// The binary glTF being made: the binary buffer and the JSON lists that
// describe it, a mesh and a material per sign ("positive", "negative"), each
// mesh holding every lobe of its sign as one primitive.
class GlbBuilder {
  public:
    explicit GlbBuilder(double opacity) : alpha_(std::clamp(opacity / 100.0, 0.0, 1.0)) {}

    void add_lobe(const Lobe& l) {
        if (l.triangles.empty()) return;
        // Positions, then normals, then indices; each block starts on 4 bytes.
        std::array<float, 3> lo{l.vertices[0]}, hi{l.vertices[0]};
        for (const auto& v : l.vertices)
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        const std::size_t pos =
            accessor(block(l.vertices, array_buffer), float_type, l.vertices.size(), "VEC3",
                     ",\"min\":" + json_vec3(lo) + ",\"max\":" + json_vec3(hi));
        const std::size_t nrm = accessor(block(unit_normals(l), array_buffer), float_type,
                                         l.vertices.size(), "VEC3", "");
        // A colour a vertex follows the normals, before the indices.
        std::string colours;
        if (!l.vertex_rgb.empty())
            colours = ",\"COLOR_0\":" +
                      std::to_string(accessor(block(linear_colours(l), array_buffer), float_type,
                                              l.vertex_rgb.size(), "VEC3", ""));
        const std::size_t idx = accessor(block(l.triangles, element_buffer), uint_type,
                                         3 * l.triangles.size(), "SCALAR", "");
        const auto factor = [&](int k) {
            return json_number(l.vertex_rgb.empty() ? l.rgb[k] / 255.0 : 1.0);
        };
        const std::string colour =
            "[" + factor(0) + "," + factor(1) + "," + factor(2) + "," + json_number(alpha_) + "]";
        const std::size_t material =
            materials_.add("{\"name\":\"" + std::string(l.name) +
                           "\",\"pbrMetallicRoughness\":{\"baseColorFactor\":" + colour +
                           ",\"metallicFactor\":0,\"roughnessFactor\":0.5},\"alphaMode\":\"BLEND\","
                           "\"doubleSided\":true}");
        const std::size_t mesh =
            meshes_.add("{\"name\":\"" + std::string(l.name) +
                        "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
                        ",\"NORMAL\":" + std::to_string(nrm) + colours +
                        "},\"indices\":" + std::to_string(idx) +
                        ",\"material\":" + std::to_string(material) + ",\"mode\":4}]}");
        children_.add(std::to_string(mesh + 1));
    }

    // The whole file: header, JSON chunk, binary chunk.
    void put(Sink& s, const std::string& title) {
        std::string json = document(title);
        while (json.size() % 4)
            json += ' ';
        while (bin_.size() % 4)
            bin_ += '\0';
        const std::size_t total = 12 + 8 + json.size() + (bin_.empty() ? 0 : 8 + bin_.size());
        s.put("glTF");
        put_u32(s, 2);
        put_u32(s, static_cast<std::uint32_t>(total));
        put_u32(s, static_cast<std::uint32_t>(json.size()));
        s.put("JSON");
        s.put(json);
        if (!bin_.empty()) {
            put_u32(s, static_cast<std::uint32_t>(bin_.size()));
            s.put(std::string_view("BIN\0", 4));
            s.put(bin_);
        }
    }

  private:
    static constexpr int array_buffer = 34962, element_buffer = 34963;
    static constexpr int float_type = 5126, uint_type = 5125;

    // The items of `items` appended to the buffer as one buffer view.
    template <class Items> std::size_t block(const Items& items, int target) {
        const std::size_t at = bin_.size();
        for (const auto& item : items)
            bin_.append(reinterpret_cast<const char*>(item.data()), sizeof item);
        return views_.add("{\"buffer\":0,\"byteOffset\":" + std::to_string(at) +
                          ",\"byteLength\":" + std::to_string(bin_.size() - at) +
                          ",\"target\":" + std::to_string(target) + "}");
    }

    std::size_t accessor(std::size_t view, int component, std::size_t count, const char* type,
                         const std::string& extra) {
        return accessors_.add("{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" +
                              std::to_string(component) + ",\"count\":" + std::to_string(count) +
                              ",\"type\":\"" + type + "\"" + extra + "}");
    }

    // One node turns z up and scales Bohr radii to metres, and holds a node
    // per sign's mesh.
    std::string document(const std::string& title) const {
        const std::string scale = json_number(glb_metres_per_bohr);
        std::string nodes = std::string("{\"name\":\"orbital\",\"rotation\":") + glb_z_up_rotation +
                            ",\"scale\":[" + scale + "," + scale + "," + scale + "]" +
                            (meshes_.count ? ",\"children\":[" + children_.text + "]" : "") + "}";
        for (std::size_t m = 0; m < meshes_.count; ++m)
            nodes += ",{\"mesh\":" + std::to_string(m) + "}";
        std::string json =
            "{\"asset\":{\"version\":\"2.0\",\"generator\":\"Psicloud\",\"extras\":{\"title\":\"" +
            json_escaped(title) +
            "\",\"units\":\"1 Bohr radius = " + json_number(glb_metres_per_bohr * 1000) +
            " mm\"}},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[" + nodes + "]";
        if (meshes_.count)
            json += ",\"meshes\":[" + meshes_.text + "],\"materials\":[" + materials_.text +
                    "],\"accessors\":[" + accessors_.text + "],\"bufferViews\":[" + views_.text +
                    "],\"buffers\":[{\"byteLength\":" + std::to_string(bin_.size()) + "}]";
        return json + "}";
    }

    double alpha_;
    std::string bin_;
    JsonList views_, accessors_, meshes_, materials_, children_;
};

} // namespace

std::string put_glb(Sink& s, const std::vector<Lobe>& lobes, const MeshInfo& info) {
    GlbBuilder glb(info.opacity);
    for (const Lobe& l : lobes)
        glb.add_lobe(l);
    glb.put(s, info.title);
    return {};
}

} // namespace formats
