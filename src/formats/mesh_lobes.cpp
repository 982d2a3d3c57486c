#include "formats/mesh_lobes.h"

#include "core/lobe_colours.h"
#include "core/phase_colour.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

namespace formats {

namespace {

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

} // namespace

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

std::vector<Lobe> lobes_of(const std::optional<iso::PhaseSurface>& surface) {
    std::vector<Lobe> lobes;
    if (!surface) return lobes;
    const iso::Surface& s = surface->surface;
    Lobe l;
    l.name = "psi";
    l.rgb = {0x80, 0x80, 0x80};
    l.exact = &s.vertices;
    for (const auto& v : s.vertices)
        l.vertices.push_back(
            {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])});
    // Out of the region where |psi| is at or above the level, as they come.
    for (const auto& n : s.normals)
        l.normals.push_back(
            {static_cast<float>(n[0]), static_cast<float>(n[1]), static_cast<float>(n[2])});
    l.triangles = s.triangles;
    for (const double phase : surface->phase) {
        const core::Rgb c = core::phase_rgb(phase);
        l.vertex_rgb.push_back({c.r, c.g, c.b});
    }
    lobes.push_back(std::move(l));
    separate_positions(lobes);
    return lobes;
}

std::string colour_meaning(const std::vector<Lobe>& lobes) {
    for (const Lobe& l : lobes)
        if (!l.vertex_rgb.empty())
            return "vertex colour the phase of psi (0 red, pi/2 yellow-green, pi cyan, -pi/2 "
                   "violet)";
    return "magenta positive, cyan negative";
}

} // namespace formats
