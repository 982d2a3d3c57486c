#include "formats/mesh_lobes.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace formats {

// Binary STL keeps no shared vertices: a reader matches corners by position,
// which finds the mesh's own vertices as every vertex has a position of its
// own (separate_positions).
std::string put_stl(Sink& s, const std::vector<Lobe>& lobes, const MeshInfo& info) {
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
    std::string header = "Psicloud " + info.title;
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

} // namespace formats
