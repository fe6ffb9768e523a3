#include "toolkit/posix/node_pool.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A queue that fills past a pool block and drains again: every element read back as pushed,
// and the pool's count of bytes in use back where it began.
TEST(NodePool, AQueueGrowsAndShrinksThroughIt) {
    const std::size_t before = posix::poolBytesInUse();
    {
        posix::PooledDeque<std::uint64_t> queue;
        constexpr std::uint64_t kCount = 600'000;  // 4.8 MB: past two blocks of the pool
        for (std::uint64_t n = 0; n < kCount; ++n) {
            queue.push_back(n * 7);
        }
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's build takes nodes from its heap
        EXPECT_GT(posix::poolBytesInUse(), before + kCount * 8);
#endif
        for (std::uint64_t n = 0; n < kCount; n += 9973) {
            ASSERT_EQ(queue[n], n * 7);
        }
        for (std::uint64_t n = 0; n < kCount / 2; ++n) {
            ASSERT_EQ(queue.front(), n * 7);
            queue.pop_front();
        }
        // The freed nodes come back for new elements.
        for (std::uint64_t n = 0; n < kCount / 2; ++n) {
            queue.push_back(n);
        }
        EXPECT_EQ(queue[kCount / 2 - 1], (kCount - 1) * 7);
        EXPECT_EQ(queue.back(), kCount / 2 - 1);
    }
    EXPECT_EQ(posix::poolBytesInUse(), before);
}

}  // namespace
