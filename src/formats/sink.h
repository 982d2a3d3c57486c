#pragma once
// What every writer of this library shares: a sink that collects a file's
// text or bytes and hands them to its output in large pieces, numbers as the
// shortest text that reads back to them, and little-endian binary.

#include "core/output_file.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace formats {

// Collects text or bytes and hands them to the file a megabyte at a time.
class Sink {
  public:
    explicit Sink(core::OutputFile& file) : file_(file) {}
    void put(std::string_view s) {
        buf_.append(s);
        if (buf_.size() >= (1u << 20)) flush();
    }
    void put(char c) { buf_.push_back(c); }
    bool flush() {
        if (!buf_.empty()) file_.write(buf_.data(), buf_.size());
        buf_.clear();
        return !file_.failed();
    }

  private:
    core::OutputFile& file_;
    std::string buf_;
};

// Fills `out` through a sink; `fill` puts the content and returns an empty
// string, or why the content cannot be made (the output is then failed and
// will not be published). Returns the output's error, empty when it is whole.
std::string write_file(core::OutputFile& out, const std::function<std::string(Sink&)>& fill);

// The shortest text that reads back to the same value (double or float).
template <class Real> void put_shortest(Sink& s, Real v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.put(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// Little-endian binary, whatever the machine.
void put_u32(Sink& s, std::uint32_t v);
void put_u16(Sink& s, std::uint16_t v);
void put_f32(Sink& s, float v);

} // namespace formats
