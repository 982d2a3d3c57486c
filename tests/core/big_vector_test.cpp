// Big blocks below 2 MB share 2 MB pages: blocks of one page never overlap,
// keep what was written to them, and a page goes back once its last block
// is freed, in whatever order the blocks go.
#include "core/big_vector.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

// Tests the storage behind core::big_vector and core::make_big_array by looking at block
// addresses, at the contents read back, and at the count of mapped shared pages. Each test notes
// that count first and expects it again once its blocks are gone, so pages held from earlier do
// not matter. Dividing an address by kPage tells which 2 MB page it lies in.
constexpr std::size_t kPage = std::size_t{2} << 20;

std::uintptr_t page_of(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) / kPage;
}

TEST(BigVector, BlocksBelowAPageShareOneAndGiveItBackWhenAllAreFreed) {
    const std::size_t before = core::detail::shared_pages_mapped();
    // The three arrays of a mesh of some 40,000 triangles.
    using Vertex = std::array<double, 3>;
    using Triangle = std::array<std::uint32_t, 3>;
    using Normal = std::array<float, 3>;
    for (const int order : {0, 1, 2}) {
        core::big_vector<Vertex> vertices;
        core::big_vector<Normal> normals;
        core::big_vector<Triangle> triangles;
        // The blocks take 734,472, 367,236 and 734,472 bytes, 1,836,180 together, which fits in
        // the 2,097,152 of one page.
        vertices.reserve(30603);
        normals.reserve(30603);
        triangles.reserve(61206);
        EXPECT_EQ(page_of(vertices.data()), page_of(normals.data()));
        EXPECT_EQ(page_of(vertices.data()), page_of(triangles.data()));
        // The last number of the last element must lie in the same page too, so the block does not
        // cross a boundary.
        EXPECT_EQ(page_of(vertices.data()), page_of(&vertices.data()[30602][2]));
        EXPECT_EQ(page_of(triangles.data()), page_of(&triangles.data()[61205][2]));
        EXPECT_EQ(core::detail::shared_pages_mapped(), before + 1);
        // Filling stays within the reserved capacity, so no block moves while the page is being
        // checked.
        for (std::size_t i = 0; i < 30603; ++i) {
            vertices.push_back({double(i), 1.0, 2.0});
            normals.push_back({float(i), 0.5f, 0.25f});
        }
        for (std::size_t i = 0; i < 61206; ++i)
            triangles.push_back({std::uint32_t(i), 7u, 9u});
        for (std::size_t i = 0; i < 30603; ++i)
            ASSERT_TRUE(vertices[i][0] == double(i) && normals[i][0] == float(i)) << i;
        for (std::size_t i = 0; i < 61206; ++i)
            ASSERT_EQ(triangles[i][0], i);
        // Freed in another order each time; the page stays while any block lives.
        auto free = [](auto& v) { std::decay_t<decltype(v)>().swap(v); };
        if (order == 0) free(vertices), free(normals);
        if (order == 1) free(triangles), free(vertices);
        if (order == 2) free(normals), free(triangles);
        EXPECT_EQ(core::detail::shared_pages_mapped(), before + 1) << order;
    }
    EXPECT_EQ(core::detail::shared_pages_mapped(), before);
}

TEST(BigVector, BlocksOfManyThreadsStayApart) {
    const std::size_t before = core::detail::shared_pages_mapped();
    std::vector<std::thread> threads;
    // One slot per thread, so counting needs no lock; the slots are read only after the joins.
    std::vector<int> bad(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &bad] {
            for (int round = 0; round < 50; ++round) {
                std::vector<core::big_array<std::uint8_t>> held;
                // The first three sizes add up to 2,100,000 bytes, just over one page, and 2u <<
                // 20 is exactly a page.
                for (std::size_t size : {300000u, 700000u, 1100000u, 2u << 20, 500000u}) {
                    held.push_back(core::make_big_array<std::uint8_t>(size));
                    // The fill value is unique to thread and round and fits a byte: at most 3 * 50
                    // + 49 = 199.
                    std::memset(held.back().get(), t * 50 + round, size);
                }
                // Samples one byte in every 4096, up to the smallest size, so the bound holds for
                // every block.
                for (const auto& block : held)
                    for (std::size_t i = 0; i < 300000; i += 4096)
                        bad[t] += block[i] != t * 50 + round;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad, std::vector<int>(4, 0));
    EXPECT_EQ(core::detail::shared_pages_mapped(), before);
}

} // namespace
