/*
 * Picks a mesh writer by the extension of the output's path and runs it on the lobes built from an
 * isosurface. Both public writers turn their surface into lobes, then share one path: lower-case
 * the extension, look it up in a constant table, and call the row's function inside write_file.
 * The lookups and the message text read the same table, which nothing modifies.
 */
#include "formats/mesh_formats.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <vector>

namespace formats {

// The writers, each in the file of its format.
MeshWriter put_obj, put_ply, put_stl, put_glb;

namespace {

// A new format is a file with its writer and a row here (and its name in
// the declaration above and in CMakeLists.txt): the dispatch, the check of
// --mesh names and the help all read this table.
constexpr MeshFormat formats[] = {
    {"obj", put_obj, "(objects \"positive\" and \"negative\", with normals)", true},
    {"ply", put_ply, "(binary, magenta and cyan vertex colours)", true},
    {"stl", put_stl, "(binary)", false},
    {"glb", put_glb,
     "(binary glTF 2.0 for 3D viewers, slides and web pages: a mesh and material a sign, z up "
     "as the viewer's +Y, --opacity as alpha, 1 Bohr radius = 5 mm)",
     true},
};

} // namespace

std::span<const MeshFormat> mesh_formats() {
    return formats;
}

// The comparison is exact, so "OBJ" finds nothing unless lower_extension has run first. The
// pointer leads into the static table and stays valid.
const MeshFormat* mesh_format(std::string_view extension) {
    const auto f = std::find_if(std::begin(formats), std::end(formats),
                                [&](const MeshFormat& m) { return m.extension == extension; });
    return f == std::end(formats) ? nullptr : f;
}

std::string mesh_extensions_listed(bool coloured) {
    std::vector<std::string_view> listed;
    for (const MeshFormat& f : formats)
        if (!coloured || f.vertex_colours) listed.push_back(f.extension);
    std::string out;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        // The last name gets " or ": with `coloured`, stl drops out and the text is ".obj, .ply or
        // .glb".
        if (i > 0) out += i + 1 == listed.size() ? " or " : ", ";
        out += "." + std::string(listed[i]);
    }
    return out;
}

std::string lower_extension(const std::string& path) {
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name. Cutting directories
    // first keeps "a.b/mesh" from yielding "b/mesh".
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    // tolower needs an unsigned char value; a negative char would be undefined behaviour.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

namespace {

std::string write_lobes(core::OutputFile& out, const std::vector<Lobe>& lobes,
                        const std::string& title, double opacity) {
    const MeshFormat* format = mesh_format(lower_extension(out.path()));
    const MeshInfo info{title, opacity};
    return write_file(out, [&](Sink& s) -> std::string {
        // An unknown extension is reported from inside the callback, as a writer's own failure is.
        if (!format) return "use " + mesh_extensions_listed();
        return format->write(s, lobes, info);
    });
}

} // namespace

std::string write_mesh(core::OutputFile& out, const iso::Surfaces& surfaces,
                       const std::string& title, double opacity) {
    // The lobes point into `surfaces`, which must therefore outlive the write.
    return write_lobes(out, lobes_of(surfaces), title, opacity);
}

std::string write_phase_mesh(core::OutputFile& out, const std::optional<iso::PhaseSurface>& surface,
                             const std::string& title, double opacity) {
    return write_lobes(out, lobes_of(surface), title, opacity);
}

} // namespace formats
