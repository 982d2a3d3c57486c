// --help and what the manual page and the shell completion take of each
// option, written from the option table.
#include "cli/export_args.h"
#include "cli/export_args_parts.h"
#include "formats/mesh_formats.h"
#include "orbitals/orbital.h"

#include <algorithm>

namespace cli {

using namespace args;

namespace {

using O = ExportOptions;

// --- --help -----------------------------------------------------------------------

// Every line of --help is at most this wide; the defaults end on its edge.
constexpr std::size_t help_width = 80;
// Where an option's description starts.
constexpr std::size_t help_indent = 23;
// The width that a line filled in from a table is broken at (flowed): that of
// most lines of the descriptions, which are broken by hand a little short of
// the edge.
constexpr std::size_t help_flow_width = 55;

std::string replaced(std::string text, std::string_view key, const std::string& by) {
    for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + by.size()))
        text.replace(at, key.size(), by);
    return text;
}

// The mesh formats as --mesh describes them: ".obj (...), .ply (...) or .stl (...)".
std::string mesh_formats_help() {
    std::vector<std::string> texts;
    for (const formats::MeshFormat& f : formats::mesh_formats())
        texts.push_back("." + std::string(f.extension) + " " + std::string(f.help));
    return listed({texts.begin(), texts.end()});
}

// A description with every line wider than the room broken at blanks into
// lines of at most help_flow_width: such a line holds a list filled in from
// another table (the mesh formats), which cannot be broken by hand.
std::string flowed(const std::string& text) {
    std::string out;
    for (std::size_t from = 0; from <= text.size();) {
        const auto end = std::min(text.find('\n', from), text.size());
        std::string_view line(text.data() + from, end - from);
        const bool too_wide = line.size() > help_width - help_indent;
        while (too_wide && line.size() > help_flow_width) {
            const auto blank = line.substr(0, help_flow_width + 1).find_last_of(' ');
            if (blank == std::string_view::npos || blank == 0) break;
            out.append(line.substr(0, blank)) += '\n';
            line.remove_prefix(blank + 1);
        }
        out.append(line);
        if (end < text.size()) out += '\n';
        from = end + 1;
    }
    return out;
}

// The lines of one option: its names and value, then its description from
// the indent on, and its default at the right edge of the last line (or of
// a line of its own where that is full).
std::string help_of(const OptionRow& row) {
    std::string head = "  ";
    if (!row.alias.empty()) head += std::string(row.alias) + ", ";
    head += row.name;
    if (!row.value_name.empty()) head += " " + std::string(row.value_name);
    head.resize(std::max(help_indent, head.size() + 1), ' ');

    const std::string text = option_description(row);
    std::string out;
    std::string line = head;
    for (std::size_t from = 0;;) {
        const auto end = text.find('\n', from);
        line += text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (end == std::string::npos) break;
        out += line + "\n";
        line = std::string(help_indent, ' ');
        from = end + 1;
    }
    if (const std::string value = option_default(row); !value.empty()) {
        const std::string d = "(default " + value + ")";
        if (line.size() + 1 + d.size() > help_width) {
            out += line + "\n";
            line.clear();
        }
        line.resize(help_width - d.size(), ' ');
        line += d;
    }
    return out + line + "\n";
}

} // namespace

std::string option_description(const OptionRow& row) {
    std::string text = replaced(std::string(row.help), "{bounds}", bounds_help(row.bound));
    text = replaced(text, "{choices}", listed(value_words(row.kind)));
    return flowed(replaced(text, "{mesh formats}", mesh_formats_help()));
}

std::string option_default(const OptionRow& row) {
    static const ExportOptions defaults;
    if (!row.default_text.empty()) return std::string(row.default_text);
    switch (row.kind) {
    case ValueKind::orbital:
        return std::string(
            orbitals::find_orbital(defaults.*std::get<int O::*>(row.target))->save_name);
    case ValueKind::real:
    case ValueKind::whole:
        return number(number_in(defaults, row));
    case ValueKind::view:
        return std::string(core::view_name(defaults.*std::get<ViewKind O::*>(row.target)));
    case ValueKind::on_off:
        return defaults.*std::get<bool O::*>(row.target) ? "on" : "off";
    default:
        return {};
    }
}

std::string export_help_text() {
    std::string text = R"(Usage: psicloud-export [options] OUTPUT
       psicloud-export [options] --all DIR
       psicloud-export [options] [--cube FILE] [--mesh FILE] [--table FILE] [OUTPUT]

Draws a real orbital of the hydrogen atom as the Psicloud window does, without
a window, and writes the picture and the sampled data. The orbital is sampled
once for all outputs of a run.

OUTPUT is the picture file; its extension picks the format: .png, .jpg/.jpeg,
.tif/.tiff, .pdf or .svg. A name without extension gets .png.
)";
    for (const OptionRow& row : export_options()) {
        if (!row.section.empty()) text += "\n" + std::string(row.section) + ":\n";
        text += help_of(row);
    }
    return text + R"(
Every value may also be written --option=value. Bad input is said in one line
on standard error and ends with exit status 2; nothing is written then.
A run writes all of its files or none: each is made complete on the disk
beside its target first, and all replace their targets only when every one
succeeded. A failure while writing (a full disk, say) is said in one line
naming the file and the reason and ends with exit status 1; the old files
stay as they were. A device, a named pipe or the standard output (-,
/dev/stdout, the file the output was sent to) given as FILE is written into,
never replaced, and after every other file. --all is the exception: it puts
each picture in place as soon as it is made, and after a failure keeps the
pictures it listed.
The files are put in place at the very end, one rename after another (a
pattern of many frames takes longest). Ctrl-C and the other signals that can
be caught leave the old files as they were; a run killed outright in that
moment (kill -9, a power cut) can leave some outputs new and others old,
and beside them hidden .NAME.XXXXXX files (new ones not yet in place, old
ones set aside), which may be deleted.

Examples:
  psicloud-export --orbital 3d_z2 3d_z2.png
  psicloud-export --orbital 2p_z --view surface --opacity 50 --grid on 2p_z.pdf
  psicloud-export --orbital 14 --view xz --third-axis 1.5 --dpi 150 section.png
  psicloud-export --resolution 30 --view surface --all pictures
  psicloud-export --orbital 4f_xyz --cube 4f_xyz.cube --mesh 4f_xyz.obj 4f_xyz.png
  psicloud-export --orbital 1s --resolution 10 --table 1s.csv
  psicloud-export --orbital 3d_z2 --view surface --axis off --title off --size 256 icon.png
)";
}

} // namespace cli
