// The options the AddressSanitizer runtime starts with in the sanitizer build
// (-DPSICLOUD_SANITIZE=ON links this into every program and test there).
// ASAN_OPTIONS still overrides each of them.
//
// intercept_tls_get_addr=0: a library loaded at run time keeps its
// thread-local variables in a block the loader allocates with malloc on first
// use; libjpeg does (its SIMD flag is thread-local), loaded with Qt's JPEG
// plugin. The runtime that comes with GCC 12 watches those blocks through
// __tls_get_addr and, when one happens to start 16 bytes into a page, takes
// it for a glibc 2.19 block with a size-and-start header in front: it reads
// the allocator's own chunk header there as the block's bounds (later
// runtimes ask the allocator instead). LeakSanitizer then scans that made-up
// range at exit and its tracer faults ("Tracer caught signal 11 ...
// LeakSanitizer has encountered a fatal error", exit status 1) after a run
// that did everything right. Where the block lands follows from every
// allocation before it, so one run fails every time or never, and a change
// anywhere can move it. Without the interception those blocks, all of them
// the loaded libraries', are not scanned for pointers; our own thread-local
// variables live in the static TLS, which is still scanned, so no leak of
// ours can hide there.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
