#pragma once
// Vectors of millions of elements (dot clouds, their drawing buffers). Each
// first touch of a fresh 4 kB page costs a fault, and on a picture of several
// million dots the faults took as long as the drawing. Blocks of 256 kB and
// more are therefore mapped directly and marked for 2 MB pages (a fault
// each 2 MB instead of each 4 kB). From that size the heap would map them
// anyway, page by page, and give them back when freed: a mesh of 40,000
// triangles cost 274 faults an extraction, now 16. Smaller ones come from
// the heap as usual. Behaviour is that of std::vector, except that resize() leaves new
// elements of plain types unset.
//
// A 2 MB page is cleared whole at its first touch, however little of it a
// block uses. Blocks below 2 MB therefore share pages: each is carved from
// the 2 MB page last mapped for them while it has room, and a page goes back
// to the system as soon as the last block in it is freed, so nothing is kept
// once they are all gone. The three arrays of a mesh of 40,000 triangles
// (1.8 MB together) used to clear three pages an extraction, now one.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace core {

namespace detail {
// A block of at least HugePageAllocator's threshold bytes: below 2 MB a
// piece of a shared 2 MB page, from there a mapping of its own in whole
// 2 MB pages. Throws std::bad_alloc when the system has no memory for it.
void* map_big_block(std::size_t bytes);
// Gives back a block from map_big_block with the same size.
void unmap_big_block(void* p, std::size_t bytes) noexcept;
// The shared 2 MB pages mapped now (for tests).
std::size_t shared_pages_mapped();
} // namespace detail

template <class T> struct HugePageAllocator {
    using value_type = T;
    static constexpr std::size_t page = std::size_t{2} << 20;
    static constexpr std::size_t threshold = page / 8;

    HugePageAllocator() = default;
    template <class U> HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < threshold) return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(detail::map_big_block(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < threshold)
            ::operator delete(p);
        else
            detail::unmap_big_block(p, bytes);
    }
    // resize() leaves new elements unset rather than zeroing them: every user
    // writes all it asks for, and zeroing would touch each page one more time.
    template <class U> void construct(U* p) noexcept { ::new (static_cast<void*>(p)) U; }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U> bool operator==(const HugePageAllocator<U>&) const noexcept { return true; }
};

template <class T> using big_vector = std::vector<T, HugePageAllocator<T>>;

// An array of n elements left unset, for a writer that fills every one.
template <class T> struct BigArrayDelete {
    std::size_t n = 0;
    void operator()(T* p) const noexcept {
        if (p) HugePageAllocator<T>().deallocate(p, n);
    }
};
template <class T> using big_array = std::unique_ptr<T[], BigArrayDelete<T>>;
template <class T> big_array<T> make_big_array(std::size_t n) {
    return big_array<T>(HugePageAllocator<T>().allocate(n), BigArrayDelete<T>{n});
}

} // namespace core
