// Wavefront OBJ, as text: an object and group a lobe, the exact positions
// and the normals, faces counted from 1 across the whole file. A lobe with
// a colour a vertex (a complex state's phase) puts it after the position,
// "v x y z r g b" with channels from 0 to 1: not in OBJ's first
// definition, but read by the common mesh tools, and a reader that does
// not know it takes the first three numbers.
#include "formats/mesh_lobes.h"

namespace formats {

namespace {

// An OBJ line of three numbers after its keyword: "v x y z", "vn x y z".
template <class Triple> void put_obj_triple(Sink& s, const char* keyword, const Triple& t) {
    s.put(keyword);
    for (const auto c : t) {
        s.put(' ');
        put_shortest(s, c);
    }
    s.put('\n');
}

} // namespace

std::string put_obj(Sink& s, const std::vector<Lobe>& lobes, const MeshInfo& info) {
    s.put("# " + info.title + "\n# lengths in Bohr radii; normals point out of each lobe\n");
    for (const Lobe& l : lobes)
        if (!l.vertex_rgb.empty()) {
            s.put("# v x y z r g b: " + colour_meaning(lobes) + ", channels 0..1\n");
            break;
        }
    std::uint64_t base = 1; // OBJ counts vertices from 1 across the whole file
    for (const Lobe& l : lobes) {
        s.put(std::string("o ") + l.name + "\ng " + l.name + "\n");
        if (l.vertex_rgb.empty()) {
            for (const auto& v : *l.exact)
                put_obj_triple(s, "v", v);
        } else {
            // A channel as a float's shortest text: enough for 256 levels.
            for (std::size_t v = 0; v < l.exact->size(); ++v) {
                s.put('v');
                for (const double x : (*l.exact)[v]) {
                    s.put(' ');
                    put_shortest(s, x);
                }
                for (const unsigned char c : l.vertex_rgb[v]) {
                    s.put(' ');
                    put_shortest(s, static_cast<float>(c) / 255.0f);
                }
                s.put('\n');
            }
        }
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
    return {};
}

} // namespace formats
