// The one way of sharing a job among threads: every part runs once, the
// parts cover the items exactly, failures reach the caller.
#include "core/parallel.h"

#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

// Callbacks record their work in atomics captured by reference, and the checks read them after the
// call returns. This relies on parallel_parts and PartPool::run blocking until their parts have
// ended. Part counts come from parts_for, item ranges from part_range.
TEST(Parallel, PartsCoverEveryItemOnceForAnyCount) {
    for (const std::size_t parts : {1u, 2u, 3u, 7u})
        for (const std::size_t n : {0u, 1u, 5u, 1000u}) {
            std::vector<std::atomic<int>> hits(n);
            core::parallel_parts(parts, [&](std::size_t p) {
                // With 5 items in 7 parts, at least two ranges must be empty, and with no items
                // all are.
                const auto [begin, end] = core::part_range(n, parts, p);
                for (std::size_t i = begin; i < end; ++i)
                    ++hits[i];
            });
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_EQ(hits[i], 1) << parts << " parts, item " << i;
        }
}

TEST(Parallel, PartsForFollowsTheThresholdAndTheCaller) {
    EXPECT_EQ(core::parts_for(99, 100), 1u);
    EXPECT_EQ(core::parts_for(1000, 100, core::Threads::one), 1u);
    // hardware_concurrency may return 0 when the count is unknown, which also means one part here.
    const std::size_t two = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    EXPECT_EQ(core::parts_for(100, 100), two);
}

TEST(Parallel, AFailingPartReachesTheCallerAfterAllEnded) {
    std::atomic<int> ran{0};
    EXPECT_THROW(core::parallel_parts(3,
                                      [&](std::size_t p) {
                                          // Counted before the throw, so the failing part is
                                          // included in the 3.
                                          ++ran;
                                          if (p == 2) throw std::runtime_error("part 2");
                                      }),
                 std::runtime_error);
    EXPECT_EQ(ran, 3);
}

TEST(Parallel, APoolRunsBothPartsEveryTime) {
    core::PartPool pool;
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> mask{0};
        // Parts 0 and 1 set bits 1 and 2, giving 3; a skipped part leaves its bit clear.
        pool.run([&](std::size_t p) { mask |= 1 << p; });
        EXPECT_EQ(mask, 3) << round;
    }
    EXPECT_THROW(pool.run([](std::size_t p) {
        if (p == 1) throw std::runtime_error("second");
    }),
                 std::runtime_error);
    // The same pool must still run both parts after an exception.
    std::atomic<int> after{0};
    pool.run([&](std::size_t) { ++after; });
    EXPECT_EQ(after, 2);
}
