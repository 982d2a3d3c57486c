#include "core/big_vector.h"

#include <cstdint>
#include <mutex>
#include <sys/mman.h>

namespace core::detail {

namespace {

constexpr std::size_t kPage = std::size_t{2} << 20;
// The head of a shared page (its count of live blocks) and the alignment
// of every block in it: a cache line, so that no two blocks share one.
constexpr std::size_t kLine = 64;

struct SharedHead {
    std::size_t blocks = 0;
};

// The page new blocks are carved from, and how much of it is taken. The
// lock is taken once a block of a quarter megabyte or more: never in a loop
// that matters.
struct Shared {
    std::mutex lock;
    char* page = nullptr;
    std::size_t used = 0;
    std::size_t pages = 0;
};
// Never destroyed: blocks held by other static objects may be freed after
// this file's statics are gone.
Shared& shared() {
    static Shared* const s = new Shared;
    return *s;
}

void hint_huge(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE); // a hint; small pages work too
#else
    (void)p, (void)bytes;
#endif
}

// A 2 MB page aligned to 2 MB, so that the system can back it with one
// large page and a block finds its page's head by rounding its address down.
char* map_aligned_page() {
    void* p = mmap(nullptr, 2 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    auto* raw = static_cast<char*>(p);
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    char* page = raw + ((kPage - at % kPage) % kPage);
    if (page > raw) munmap(raw, static_cast<std::size_t>(page - raw));
    if (page + kPage < raw + 2 * kPage)
        munmap(page + kPage, static_cast<std::size_t>(raw + 2 * kPage - (page + kPage)));
    hint_huge(page, kPage);
    return page;
}

std::size_t rounded(std::size_t bytes, std::size_t to) {
    return (bytes + to - 1) / to * to;
}

bool is_shared(std::size_t bytes) {
    return bytes <= kPage - kLine;
}

} // namespace

void* map_big_block(std::size_t bytes) {
    if (!is_shared(bytes)) {
        const std::size_t size = rounded(bytes, kPage);
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        hint_huge(p, size);
        return p;
    }
    const std::size_t size = rounded(bytes, kLine);
    Shared& s = shared();
    const std::lock_guard<std::mutex> hold(s.lock);
    if (!s.page || s.used + size > kPage) {
        // The page before stays mapped while blocks in it live; its last
        // one gives it back.
        s.page = map_aligned_page();
        new (s.page) SharedHead;
        s.used = kLine;
        ++s.pages;
    }
    char* p = s.page + s.used;
    s.used += size;
    ++reinterpret_cast<SharedHead*>(s.page)->blocks;
    return p;
}

void unmap_big_block(void* p, std::size_t bytes) noexcept {
    if (!is_shared(bytes)) {
        munmap(p, rounded(bytes, kPage));
        return;
    }
    char* page = static_cast<char*>(p) - reinterpret_cast<std::uintptr_t>(p) % kPage;
    Shared& s = shared();
    const std::lock_guard<std::mutex> hold(s.lock);
    if (--reinterpret_cast<SharedHead*>(page)->blocks != 0) return;
    if (s.page == page) s.page = nullptr;
    munmap(page, kPage);
    --s.pages;
}

std::size_t shared_pages_mapped() {
    Shared& s = shared();
    const std::lock_guard<std::mutex> hold(s.lock);
    return s.pages;
}

} // namespace core::detail
