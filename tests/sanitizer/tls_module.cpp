// A library with a thread-local variable, loaded at run time the way Qt loads
// an image plugin and the library under it: its thread-local block is then
// allocated with malloc on the first use in each thread, not at start-up.
#include <cstdint>

namespace {
thread_local std::uint64_t value = 0;
} // namespace

extern "C" __attribute__((visibility("default"))) std::uint64_t* psicloud_tls_value() {
    return &value;
}
