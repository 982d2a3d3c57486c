#pragma once
// The mesh formats that the isosurfaces are written in, as one table: the
// writer, the option reader's check of a --mesh name and --help all read it,
// so a format is added by its writer (a file of its own) and a row.

#include "core/output_file.h"
#include "formats/mesh_lobes.h"
#include "isosurface/lobe_surfaces.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace formats {

struct MeshFormat {
    std::string_view extension; // of the file name, lower case, without the point: "obj"
    MeshWriter* write;
    // What --help says of the format after its extension, in parentheses:
    // "(binary)". The formats' texts are joined into one paragraph there.
    std::string_view help;
    // Whether the file keeps a colour at each vertex: the phase colours of a
    // complex state's surface. A format without keeps its shape only.
    bool vertex_colours;
};

// Every mesh format, in the order --help and the messages list them.
std::span<const MeshFormat> mesh_formats();

// The format of a lower-case extension ("obj"), or null when there is none.
const MeshFormat* mesh_format(std::string_view extension);

// The extensions as a message offers them: ".obj, .ply, .stl or .glb";
// with `coloured`, only those of the formats that keep vertex colours.
std::string mesh_extensions_listed(bool coloured = false);

// The isosurfaces in the format that the extension of the output's path
// names (lower_extension), positions and normals as floats. `title` goes in
// the file's comment or header. The surfaces come with normals and winding
// from higher to lower values (iso::Surface): out of the positive lobe but
// into the negative one. The negative surface is turned around here,
// normals and winding, so that in the file both face out of their lobes. No
// two vertices of a file share a position, so a closed surface reads closed
// in STL too, where corners are matched by position.
// .obj: an object and group a sign, with normals, exact positions as text.
// .ply: binary little-endian, vertex colours. .stl: binary.
// .glb is binary glTF 2.0: one mesh a lobe with unit normals and a material
// of its own (magenta or cyan, `opacity` percent as alpha, blended), under
// one node that scales Bohr radii to metres (1 Bohr radius = 5 mm).
// Written as formats/cube.h says of every writer; a path of no mesh format
// fails the output.
std::string write_mesh(core::OutputFile& out, const iso::Surfaces& surfaces,
                       const std::string& title, double opacity = 30.0);

// The surface of a complex state (iso::make_phase_surface, none: a file
// without a surface) as one lobe "psi" whose vertices carry the colour of
// the phase there (core::phase_rgb), written as write_mesh writes: .ply as
// its vertex colours, .obj as "v x y z r g b" (channels 0..1), .glb as a
// COLOR_0 attribute (linear, as glTF has it) under a white material; .stl,
// which has no colours, the shape only.
std::string write_phase_mesh(core::OutputFile& out, const std::optional<iso::PhaseSurface>& surface,
                             const std::string& title, double opacity = 30.0);

// The extension of the file name in `path`, in lower case ("PNG" -> "png"),
// or empty. Bytes other than ASCII letters are left as they are.
std::string lower_extension(const std::string& path);

} // namespace formats
