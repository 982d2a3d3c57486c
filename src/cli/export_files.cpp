#include "cli/export_files.h"

#include "core/lobe_colours.h"
#include "orbitals/orbital.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace cli {

namespace {

// Collects text or bytes and hands them to the file a megabyte at a time.
class Sink {
  public:
    explicit Sink(core::OutputFile& file) : file_(file) {}
    void put(std::string_view s) {
        buf_.append(s);
        if (buf_.size() >= (1u << 20)) flush();
    }
    void put(char c) { buf_.push_back(c); }
    bool flush() {
        if (!buf_.empty()) file_.write(buf_.data(), buf_.size());
        buf_.clear();
        return !file_.failed();
    }

  private:
    core::OutputFile& file_;
    std::string buf_;
};

// Fills `out` through a sink; `fill` puts the content and returns an empty
// string, or why the content cannot be made (the output is then failed and
// will not be published).
std::string write_file(core::OutputFile& out, const std::function<std::string(Sink&)>& fill) {
    Sink sink(out);
    if (const std::string failed = fill(sink); !failed.empty()) out.fail(failed);
    sink.flush();
    return out.error();
}

// The shortest text that reads back to the same value (double or float).
template <class Real> void put_shortest(Sink& s, Real v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// An OBJ line of three numbers after its keyword: "v x y z", "vn x y z".
template <class Triple> void put_obj_triple(Sink& s, const char* keyword, const Triple& t) {
    s.put(keyword);
    for (const auto c : t) {
        s.put(' ');
        put_shortest(s, c);
    }
    s.put('\n');
}

// A real of the cube header: always 12 characters starting with a blank, so
// the format's fixed columns hold for any grid. The usual %.6f when it reads
// back to the very value, else the shortest exact text, so a reader's grid
// lands on the same coordinates as the samples; when neither fits, the text
// that fits and reads back closest (fixed with other decimals, or E-notation).
std::string cube_real(double v) {
    constexpr std::size_t room = 11;
    const auto field = [](std::string_view text) {
        return std::string(room + 1 - text.size(), ' ').append(text);
    };
    char buf[400]; // %.6f of the largest double is 316 characters
    int len = std::snprintf(buf, sizeof buf, "%.6f", v);
    if (static_cast<std::size_t>(len) <= room && std::strtod(buf, nullptr) == v) return field(buf);
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    const std::string_view shortest(buf, static_cast<std::size_t>(r.ptr - buf));
    if (shortest.size() <= room) return field(shortest);
    std::string best;
    double best_error = HUGE_VAL;
    const auto consider = [&](bool fixed, int precision) {
        len = fixed ? std::snprintf(buf, sizeof buf, "%.*f", precision, v)
                    : std::snprintf(buf, sizeof buf, "%.*E", precision, v);
        if (static_cast<std::size_t>(len) > room) return;
        const double error = std::abs(std::strtod(buf, nullptr) - v);
        if (error < best_error) {
            best.assign(buf);
            best_error = error;
        }
    };
    // In order of preference where they are equally close: the usual six
    // decimals first. %.0E always fits, whatever the value.
    for (int decimals = 6; decimals >= 0; --decimals)
        consider(true, decimals);
    for (int decimals = 7; decimals < static_cast<int>(room); ++decimals)
        consider(true, decimals);
    for (int digits = static_cast<int>(room); digits >= 0; --digits)
        consider(false, digits);
    return field(best);
}

// --- little-endian binary, whatever the machine -----------------------------------
void put_u32(Sink& s, std::uint32_t v) {
    for (int b = 0; b < 4; ++b)
        s.put(static_cast<char>((v >> (8 * b)) & 0xffu));
}
void put_u16(Sink& s, std::uint16_t v) {
    s.put(static_cast<char>(v & 0xffu));
    s.put(static_cast<char>(v >> 8));
}
void put_f32(Sink& s, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put_u32(s, bits);
}

// A surface as written: the isosurface of one sign (every lobe of that sign
// together), with float positions, outward normals and winding.
// No two vertices of a file share a float position (see separate_positions).
struct Lobe {
    const char* name;
    std::array<unsigned char, 3> rgb;
    std::vector<std::array<float, 3>> vertices, normals;
    std::vector<std::array<std::uint32_t, 3>> triangles;
    // The exact vertices, for the text formats.
    const std::vector<std::array<double, 3>>* exact;
};

// Binary PLY and STL keep positions as floats, and an STL reader matches
// corners by position. Two vertices rounded to one float would become one
// vertex there, folding the triangles around them and giving edges more than
// two facets; the crossings of marching cubes at a grid point whose value is
// the level even share their exact position. So a vertex whose float position
// is taken already moves on by the smallest steps of a float, away from the
// vertex that holds it, until its position is free: the file then reads the
// same by position as by index, closed wherever the mesh is. The moves are a
// few units in the last place, far below the sampling, and occur only where
// two vertices are that close.
void separate_positions(std::vector<Lobe>& lobes) {
    struct Hash {
        std::size_t operator()(const std::array<float, 3>& p) const {
            std::size_t h = 0;
            for (const float c : p) {
                std::uint32_t bits;
                std::memcpy(&bits, &c, sizeof bits);
                h = h * 0x9e3779b97f4a7c15u + bits;
            }
            return h;
        }
    };
    std::unordered_map<std::array<float, 3>, const std::array<double, 3>*, Hash> taken;
    for (Lobe& l : lobes)
        for (std::size_t v = 0; v < l.vertices.size(); ++v) {
            auto& p = l.vertices[v];
            for (float& c : p)
                if (c == 0) c = 0.0f; // one zero, as a reader compares the values
            const std::array<double, 3>& exact = (*l.exact)[v];
            // One direction, fixed at the first vertex in the way, so that the
            // search cannot swing back between two of them.
            int axis = -1;
            float away = 0;
            while (true) {
                const auto [it, added] = taken.try_emplace(p, &exact);
                if (added) break;
                if (axis < 0) {
                    const std::array<double, 3>& other = *it->second;
                    axis = 0;
                    for (int k = 1; k < 3; ++k)
                        if (std::abs(exact[k] - other[k]) > std::abs(exact[axis] - other[axis]))
                            axis = k;
                    away = (exact[axis] < other[axis] ? -1 : 1) *
                           std::numeric_limits<float>::infinity();
                }
                p[axis] = std::nextafter(p[axis], away);
            }
        }
}

std::vector<Lobe> lobes_of(const iso::Surfaces& surfaces) {
    std::vector<Lobe> lobes;
    for (const bool plus : {true, false}) {
        const auto& s = plus ? surfaces.plus : surfaces.minus;
        if (!s) continue;
        Lobe l;
        l.name = plus ? "positive" : "negative";
        const core::Rgb c = plus ? core::plus_colour : core::minus_colour;
        l.rgb = {c.r, c.g, c.b};
        l.exact = &s->vertices;
        for (const auto& v : s->vertices)
            l.vertices.push_back(
                {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
        // The marching cubes point normals from higher towards lower values:
        // out of the positive lobe, but into the negative one, so that one is
        // turned around, normals and winding both.
        const float sign = plus ? 1.0f : -1.0f;
        for (const auto& n : s->normals)
            l.normals.push_back({sign * static_cast<float>(n[0]), sign * static_cast<float>(n[1]),
                                 sign * static_cast<float>(n[2])});
        l.triangles = s->triangles;
        if (!plus)
            for (auto& t : l.triangles)
                std::swap(t[1], t[2]);
        lobes.push_back(std::move(l));
    }
    separate_positions(lobes);
    return lobes;
}

void put_obj(Sink& s, const std::vector<Lobe>& lobes, const std::string& title) {
    s.put("# " + title + "\n# lengths in Bohr radii; normals point out of each lobe\n");
    std::uint64_t base = 1; // OBJ counts vertices from 1 across the whole file
    for (const Lobe& l : lobes) {
        s.put(std::string("o ") + l.name + "\ng " + l.name + "\n");
        for (const auto& v : *l.exact)
            put_obj_triple(s, "v", v);
        for (const auto& n : l.normals)
            put_obj_triple(s, "vn", n);
        for (const auto& t : l.triangles) {
            s.put('f');
            for (const std::uint32_t i : t) {
                const std::string k = std::to_string(base + i);
                s.put(' ');
                s.put(k);
                s.put("//");
                s.put(k);
            }
            s.put('\n');
        }
        base += l.vertices.size();
    }
}

void put_ply(Sink& s, const std::vector<Lobe>& lobes, const std::string& title) {
    std::uint64_t nv = 0, nf = 0;
    for (const Lobe& l : lobes) {
        nv += l.vertices.size();
        nf += l.triangles.size();
    }
    s.put("ply\nformat binary_little_endian 1.0\ncomment " + title +
          "\ncomment lengths in Bohr radii; magenta positive, cyan negative; normals point out of "
          "each lobe\n");
    s.put("element vertex " + std::to_string(nv) +
          "\nproperty float x\nproperty float y\nproperty float z\n"
          "property float nx\nproperty float ny\nproperty float nz\n"
          "property uchar red\nproperty uchar green\nproperty uchar blue\n");
    s.put("element face " + std::to_string(nf) +
          "\nproperty list uchar uint vertex_indices\nend_header\n");
    for (const Lobe& l : lobes)
        for (std::size_t v = 0; v < l.vertices.size(); ++v) {
            for (const float c : l.vertices[v])
                put_f32(s, c);
            for (const float c : l.normals[v])
                put_f32(s, c);
            for (const unsigned char c : l.rgb)
                s.put(static_cast<char>(c));
        }
    std::uint32_t base = 0;
    for (const Lobe& l : lobes) {
        for (const auto& t : l.triangles) {
            s.put(static_cast<char>(3));
            for (const std::uint32_t i : t)
                put_u32(s, base + i);
        }
        base += static_cast<std::uint32_t>(l.vertices.size());
    }
}

// Binary STL keeps no shared vertices: a reader matches corners by position,
// which finds the mesh's own vertices as every vertex has a position of its
// own (separate_positions).
std::string put_stl(Sink& s, const std::vector<Lobe>& lobes, const std::string& title) {
    std::vector<std::array<std::array<float, 3>, 4>> facets; // normal, three corners
    for (const Lobe& l : lobes)
        for (const auto& t : l.triangles) {
            const auto& a = l.vertices[t[0]];
            const auto& b = l.vertices[t[1]];
            const auto& c = l.vertices[t[2]];
            std::array<double, 3> u{}, w{}, n{};
            for (int k = 0; k < 3; ++k) {
                u[k] = double(b[k]) - a[k];
                w[k] = double(c[k]) - a[k];
            }
            n = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
            double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            if (!(len > 0)) { // corners in a line: the mean of the point normals
                n = {0, 0, 0};
                for (const std::uint32_t i : t)
                    for (int k = 0; k < 3; ++k)
                        n[k] += l.normals[i][k];
                len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            }
            std::array<float, 3> unit{0, 0, 0};
            if (len > 0)
                for (int k = 0; k < 3; ++k)
                    unit[k] = static_cast<float>(n[k] / len);
            facets.push_back({unit, a, b, c});
        }
    if (facets.size() > UINT32_MAX) return "the mesh has more triangles than an STL file can count";
    // 80 header bytes that must not begin with "solid", which marks text STL.
    std::string header = "Psicloud " + title;
    header.resize(80, ' ');
    s.put(header);
    put_u32(s, static_cast<std::uint32_t>(facets.size()));
    for (const auto& f : facets) {
        for (const auto& p : f)
            for (const float c : p)
                put_f32(s, c);
        put_u16(s, 0);
    }
    return {};
}

// --- binary glTF 2.0 ------------------------------------------------------------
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
        const std::size_t idx = accessor(block(l.triangles, element_buffer), uint_type,
                                         3 * l.triangles.size(), "SCALAR", "");
        const std::string colour = "[" + json_number(l.rgb[0] / 255.0) + "," +
                                   json_number(l.rgb[1] / 255.0) + "," +
                                   json_number(l.rgb[2] / 255.0) + "," + json_number(alpha_) + "]";
        const std::size_t material =
            materials_.add("{\"name\":\"" + std::string(l.name) +
                           "\",\"pbrMetallicRoughness\":{\"baseColorFactor\":" + colour +
                           ",\"metallicFactor\":0,\"roughnessFactor\":0.5},\"alphaMode\":\"BLEND\","
                           "\"doubleSided\":true}");
        const std::size_t mesh = meshes_.add(
            "{\"name\":\"" + std::string(l.name) +
            "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(pos) +
            ",\"NORMAL\":" + std::to_string(nrm) + "},\"indices\":" + std::to_string(idx) +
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

void put_glb(Sink& s, const std::vector<Lobe>& lobes, const std::string& title, double opacity) {
    GlbBuilder glb(opacity);
    for (const Lobe& l : lobes)
        glb.add_lobe(l);
    glb.put(s, title);
}

} // namespace

std::string lower_extension(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::string write_cube(core::OutputFile& out, int orbital, double max_r, std::int64_t R) {
    const orbitals::Orbital* o = orbitals::find_orbital(orbital);
    if (!o) {
        out.fail("no such orbital or grid");
        return out.error();
    }
    return write_cube(
        out, std::string(o->save_name),
        [orbital](double x, double y, double z, double r) {
            return orbitals::normalised_psi(orbital, x, y, z, r);
        },
        max_r, R);
}

std::string write_cube(core::OutputFile& out, const std::string& name,
                       const orbitals::PointValue& psi, double max_r, std::int64_t R) {
    if (!psi || R < 1) {
        out.fail("no such orbital or grid");
        return out.error();
    }
    // The sample table's own grid: div * (i - R), one rounding each.
    const double div = max_r / static_cast<double>(R);
    const std::size_t n = static_cast<std::size_t>(2 * R + 1);
    std::vector<double> coord(n);
    for (std::size_t i = 0; i < n; ++i)
        coord[i] = div * static_cast<double>(static_cast<std::int64_t>(i) - R);

    return write_file(out, [&](Sink& s) {
        char line[160];
        s.put("Psicloud: hydrogen orbital " + name +
              ", normalised wave function psi in atomic units (Bohr^-3/2)\n");
        s.put("data range ");
        put_shortest(s, max_r);
        std::snprintf(line, sizeof line,
                      " Bohr radii, resolution %lld: %zu points an axis, x slowest, z fastest\n",
                      static_cast<long long>(R), n);
        s.put(line);
        const std::string origin = cube_real(coord[0]);
        s.put("    1" + origin + origin + origin + "\n");
        const std::string step = cube_real(div), zero = cube_real(0.0);
        std::snprintf(line, sizeof line, "%5zu", n);
        s.put(line + step + zero + zero + "\n");
        s.put(line + zero + step + zero + "\n");
        s.put(line + zero + zero + step + "\n");
        s.put("    1    1.000000    0.000000    0.000000    0.000000\n");
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j = 0; j < n; ++j) {
                for (std::size_t k = 0; k < n; ++k) {
                    const double x = coord[i], y = coord[j], z = coord[k];
                    const double r = std::sqrt(x * x + y * y + z * z);
                    const double v = psi(x, y, z, r);
                    // The same text as %13.5E, but always a blank first:
                    // a negative value below 1e-99 fills 13 columns alone.
                    const int len = std::snprintf(line, sizeof line, " %12.5E", v);
                    s.put(std::string_view(line, static_cast<std::size_t>(len)));
                    if (k % 6 == 5 || k + 1 == n) s.put('\n');
                }
            }
        return std::string();
    });
}

std::string write_radial_csv(core::OutputFile& out, const orbitals::RadialCurve& curve) {
    return write_file(out, [&](Sink& s) {
        s.put("r,R,r2R2\n");
        for (std::size_t m = 0; m < curve.r.size(); ++m) {
            put_shortest(s, curve.r[m]);
            s.put(',');
            put_shortest(s, curve.R[m]);
            s.put(',');
            put_shortest(s, curve.P[m]);
            s.put('\n');
        }
        return std::string();
    });
}

std::string write_table_csv(core::OutputFile& out, const orbitals::SampleTable& table) {
    return write_file(out, [&](Sink& s) {
        s.put("x,y,z,value\n");
        for (std::size_t m = 0; m < table.size(); ++m) {
            const orbitals::Row r = table.row(m);
            put_shortest(s, r.x);
            s.put(',');
            put_shortest(s, r.y);
            s.put(',');
            put_shortest(s, r.z);
            s.put(',');
            put_shortest(s, r.value);
            s.put('\n');
        }
        return std::string();
    });
}

std::string write_mesh(core::OutputFile& out, const iso::Surfaces& surfaces,
                       const std::string& title, double opacity) {
    const std::string ext = lower_extension(out.path());
    const std::vector<Lobe> lobes = lobes_of(surfaces);
    return write_file(out, [&](Sink& s) -> std::string {
        if (ext == "obj")
            put_obj(s, lobes, title);
        else if (ext == "ply")
            put_ply(s, lobes, title);
        else if (ext == "stl")
            return put_stl(s, lobes, title);
        else if (ext == "glb")
            put_glb(s, lobes, title, opacity);
        else
            return "use .obj, .ply, .stl or .glb";
        return {};
    });
}

} // namespace cli
