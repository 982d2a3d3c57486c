// LeakSanitizer's check at exit, in a program whose library loaded at run
// time has its thread-local block start 16 bytes into a page. There a
// sanitizer runtime that guesses glibc 2.19 block headers reads made-up
// bounds and its tracer faults; here, as in a picture export that has loaded
// the JPEG plugin and libjpeg with it, the check must pass. The offset is
// arranged rather than waited for: with the quarantines off (the test sets
// that), malloc hands the block freed last straight back to the next request
// of its size, which is the loader's for the thread-local block.
//
// Exit status 0 when all went well and the check at exit passed; 2 when the
// library cannot be loaded; 3 when the block did not land where arranged, so
// the run proved nothing. Built in both builds; without the sanitizer it
// checks only the arranging.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

int main() {
    void* module = dlopen(PSICLOUD_TLS_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "cannot load the module: %s\n", dlerror());
        return 2;
    }
    using ValueFn = std::uint64_t* (*)();
    const auto value_of = reinterpret_cast<ValueFn>(dlsym(module, "psicloud_tls_value"));
    if (!value_of) {
        std::fprintf(stderr, "the module has no psicloud_tls_value: %s\n", dlerror());
        return 2;
    }

    // Blocks of the size of the module's thread-local block, taken until one
    // starts 16 bytes into a page; the others are kept until the end, so
    // only that one goes back before the loader asks. glibc carves blocks of
    // one size from the top of its heap in steps of 32 bytes, so where the
    // heap's top sits at the other half of 32 (which depends on what was
    // allocated before, down to the length of the module's path) no block of
    // this size ever starts 16 bytes in: a block 16 bytes longer, kept too,
    // moves the next ones by half a step.
    std::vector<void*> kept;
    kept.reserve(1 << 16);
    void* chosen = nullptr;
    int misses = 0;
    while (!chosen && kept.size() + 1 < kept.capacity()) {
        void* block = std::malloc(sizeof(std::uint64_t));
        if (reinterpret_cast<std::uintptr_t>(block) % 4096 == 16) {
            chosen = block;
            break;
        }
        kept.push_back(block);
        if (++misses % 512 == 0) kept.push_back(std::malloc(sizeof(std::uint64_t) + 32));
    }
    std::free(chosen);
    std::uint64_t* value = value_of(); // the first use in this thread
    *value = 1;
    for (void* block : kept)
        std::free(block);

    if (static_cast<void*>(value) != chosen) {
        std::fprintf(stderr,
                     "the thread-local block is at page offset %zu, not 16: nothing was checked\n",
                     static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(value) % 4096));
        return 3;
    }
    return 0;
}
