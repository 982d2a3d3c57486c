#pragma once
// Vectors of millions of elements (dot clouds, their drawing buffers). Each
// first touch of a fresh 4 kB page costs a fault, and on a picture of several
// million dots the faults took as long as the drawing. Blocks of 32 MB and
// more are therefore mapped directly and marked for 2 MB pages; smaller ones
// come from the heap as usual. Contents and behaviour are those of std::vector.

#include <sys/mman.h>

#include <cstddef>
#include <new>
#include <vector>

namespace common {

template <class T> struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t page = std::size_t{2} << 20;
    static constexpr std::size_t threshold = 16 * page;

    HugePageAllocator() = default;
    template <class U> HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    static std::size_t mapped_size(std::size_t bytes) { return (bytes + page - 1) / page * page; }

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < threshold) return static_cast<T*>(::operator new(bytes));
        void* p = mmap(nullptr, mapped_size(bytes), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        madvise(p, mapped_size(bytes), MADV_HUGEPAGE); // a hint; small pages work too
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < threshold) ::operator delete(p);
        else munmap(p, mapped_size(bytes));
    }
    template <class U> bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

template <class T> using big_vector = std::vector<T, HugePageAllocator<T>>;

} // namespace common
