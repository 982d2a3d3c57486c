#include "core/memory_guard.h"

#include "core/output_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace core {

namespace {
// Besides the table's 8 bytes a point, the dot cloud may select nearly every
// point (4f_xyz selects four in five): three 4-byte coordinates kept by the
// picture and 8 bytes of drawing work each. Three times the table covers it.
constexpr std::uint64_t views_factor = 3;

std::string human(double bytes) {
    return byte_size_text(bytes);
}
} // namespace

std::optional<std::uint64_t> sample_table_bytes(std::int64_t R) {
    if (R < 1) return std::nullopt;
    // (2R+1)^3 * 8 must fit in 64 bits; 2R+1 below 2^20 keeps the cube below 2^60.
    if (R >= (std::int64_t{1} << 19)) return std::nullopt;
    const auto n = static_cast<std::uint64_t>(2 * R + 1);
    return n * n * n * sizeof(double);
}

std::optional<std::uint64_t> bytes_needed(std::int64_t R) {
    const auto table = sample_table_bytes(R);
    if (!table) return std::nullopt;
    return *table * (1 + views_factor);
}

std::uint64_t bytes_available() {
    // MemAvailable counts what can be had without swapping; fall back to the
    // physical size where /proc is not there.
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        if (line.rfind("MemAvailable:", 0) == 0) {
            std::istringstream in(line.substr(13));
            std::uint64_t kb = 0;
            if (in >> kb) return kb * 1024;
        }
    }
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages > 0 && page > 0)
        return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
    return 0;
}

std::string memory_refusal(std::int64_t R, std::uint64_t available, std::string_view typed) {
    const auto need = bytes_needed(R);
    if (need && *need <= available) return {};
    const std::string res = typed.empty() ? std::to_string(R) : std::string(typed);
    if (!need)
        return "Resolution " + res +
               " needs more memory than any computer has. Please choose a smaller resolution.";
    return "Resolution " + res + " needs about " + human(static_cast<double>(*need)) +
           " of memory, but only " + human(static_cast<double>(available)) +
           " is available. Please choose a smaller resolution.";
}

} // namespace core
