// PLY, binary little-endian: float positions and normals, and a vertex
// colour a sign (magenta positive, cyan negative) or, for a complex state,
// the phase at each vertex.
#include "formats/mesh_lobes.h"

namespace formats {

// The header states both totals, so the lobes are walked once to count and again to write.
std::string put_ply(Sink& s, const std::vector<Lobe>& lobes, const MeshInfo& info) {
    std::uint64_t nv = 0, nf = 0;
    for (const Lobe& l : lobes) {
        nv += l.vertices.size();
        nf += l.triangles.size();
    }
    s.put("ply\nformat binary_little_endian 1.0\ncomment " + info.title +
          "\ncomment lengths in Bohr radii; " + colour_meaning(lobes) +
          "; normals point out of each lobe\n");
    s.put("element vertex " + std::to_string(nv) +
          "\nproperty float x\nproperty float y\nproperty float z\n"
          "property float nx\nproperty float ny\nproperty float nz\n"
          "property uchar red\nproperty uchar green\nproperty uchar blue\n");
    s.put("element face " + std::to_string(nf) +
          "\nproperty list uchar uint vertex_indices\nend_header\n");
    // Field order and widths must match the header: six floats, then three colour bytes, 27 bytes
    // a vertex with no padding.
    for (const Lobe& l : lobes)
        for (std::size_t v = 0; v < l.vertices.size(); ++v) {
            for (const float c : l.vertices[v])
                put_f32(s, c);
            for (const float c : l.normals[v])
                put_f32(s, c);
            // A lobe without per-vertex colours gives its single colour to each of its vertices.
            for (const unsigned char c : l.vertex_rgb.empty() ? l.rgb : l.vertex_rgb[v])
                s.put(static_cast<char>(c));
        }
    // Triangles index their own lobe's vertices, while PLY counts through the whole file. After a
    // first lobe of 100 vertices, the second lobe's triangle 0, 1, 2 is written as 100, 101, 102.
    std::uint32_t base = 0;
    for (const Lobe& l : lobes) {
        for (const auto& t : l.triangles) {
            // The list length, one byte as declared, precedes each triangle's three indices.
            s.put(static_cast<char>(3));
            for (const std::uint32_t i : t)
                put_u32(s, base + i);
        }
        base += static_cast<std::uint32_t>(l.vertices.size());
    }
    return {};
}

} // namespace formats
