// Wavefront OBJ, as text: an object and group a lobe, the exact positions
// and the normals, faces counted from 1 across the whole file.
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
    return {};
}

} // namespace formats
