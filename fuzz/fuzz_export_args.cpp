// psicloud-export's arguments: whatever the command line, reading it must not
// crash, must say what is wrong in one line, and anything it accepts must lie
// within the program's bounds.
#include "cli/export_args.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
[[noreturn]] void fail() { std::abort(); }
bool within(double v, double lo, double hi) { return std::isfinite(v) && lo <= v && v <= hi; }
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Arguments are separated by NUL bytes, as in an argument vector.
    std::vector<std::string> args(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0) args.emplace_back();
        else args.back().push_back(static_cast<char>(data[i]));
    }
    const cli::ParseResult r = cli::parse_export_args(args);
    if (!r.options) {
        if (r.error.empty() || r.error.find('\n') != std::string::npos) fail();
        return 0;
    }
    const cli::ExportOptions& o = *r.options;
    if (o.help) return 0;
    if (o.orbital < 1 || o.orbital > 30) fail();
    if (!(o.max_r > 0) || !std::isfinite(o.max_r) || o.resolution < 1) fail();
    if (!within(o.drange, 0, o.max_r) || !within(o.isovalue, 1, 10)) fail();
    if (!within(o.dot_size, 0.1, 10) || !within(o.opacity, 0, 100)) fail();
    if (!within(o.third_axis, -o.max_r, o.max_r)) fail();
    if (o.picture.empty() && o.all_dir.empty() && o.cube.empty() && o.mesh.empty() &&
        o.table.empty())
        fail();
    return 0;
}
