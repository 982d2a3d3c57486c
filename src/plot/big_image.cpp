/*
 * Allocates the pixel memory on huge pages and wraps it in a QImage whose cleanup function frees
 * it, so the block lives until the last image sharing those pixels is gone.
 */
#include "plot/big_image.h"

#include "core/big_vector.h"

#include <cstddef>
#include <new>

namespace plot {

QImage big_image(QSize size, QImage::Format format) {
    if (size.isEmpty()) return QImage(size, format);
    // The block and its length, for the image to give back when it goes.
    struct Block {
        unsigned char* data;
        std::size_t bytes;
    };
    const qsizetype line = qsizetype{4} * size.width();
    const auto bytes = static_cast<std::size_t>(line) * static_cast<std::size_t>(size.height());
    Block* block = nullptr;
    try {
        block = new Block{nullptr, bytes};
        block->data = core::HugePageAllocator<unsigned char>().allocate(bytes);
    } catch (const std::bad_alloc&) {
        // Still null if allocating the Block itself threw, where delete does nothing; otherwise
        // the pixels failed and only the Block is freed.
        delete block;
        return {};
    }
    return QImage(
        block->data, size.width(), size.height(), line, format,
        [](void* info) {
            auto* b = static_cast<Block*>(info);
            core::HugePageAllocator<unsigned char>().deallocate(b->data, b->bytes);
            delete b;
        },
        block);
}

} // namespace plot
