/*
 * Runs a writer's fill callback over a buffered sink and encodes binary numbers byte by byte,
 * lowest first.
 */
#include "formats/sink.h"

#include <cstring>

namespace formats {

std::string write_file(core::OutputFile& out, const std::function<std::string(Sink&)>& fill) {
    Sink sink(out);
    if (const std::string failed = fill(sink); !failed.empty()) out.fail(failed);
    // Sends what is still buffered, before the error is read so that a failure here is reported
    // too.
    sink.flush();
    return out.error();
}

void put_u32(Sink& s, std::uint32_t v) {
    for (int b = 0; b < 4; ++b)
        s.put(static_cast<char>((v >> (8 * b)) & 0xffu));
}
void put_u16(Sink& s, std::uint16_t v) {
    s.put(static_cast<char>(v & 0xffu));
    s.put(static_cast<char>(v >> 8));
}
void put_f32(Sink& s, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put_u32(s, bits);
}

} // namespace formats
