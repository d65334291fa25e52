// Large blocks and the byte buffers over them.
#include "core/base/large_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <utility>

using namespace karvelo;

// Blocks of 2 MiB and more live on pages of their own where the system has
// huge pages, and move by remapping: across every kind of step (small to
// large, large to larger while another block grows beside it, back to small)
// each buffer keeps its bytes.
TEST(ByteBufferTest, KeepsItsBytesAcrossGrowingAndShrinking) {
    const auto byteAt = [](std::size_t i, int which) {
        return static_cast<char>((i * 131 + (i >> 12) + which) & 0xFF);
    };
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::size_t sizes[] = {1000,      3 * kMiB, 3 * kMiB + 5, 7 * kMiB + 4095, 40 * kMiB, 2 * kMiB, 2 * kMiB - 1,
                                 17 * kMiB, 1 * kMiB, 100,          5 * kMiB,        0};
    ByteBuffer buffers[2];
    for (const std::size_t size : sizes) {
        for (int which = 0; which < 2; ++which) {
            ByteBuffer& buffer = buffers[which];
            const std::size_t kept = std::min(buffer.size(), size);
            buffer.resize(size);
            ASSERT_EQ(buffer.size(), size);
            for (std::size_t i = 0; i < kept; i += 509) {
                ASSERT_EQ(buffer.data()[i], byteAt(i, which)) << "byte " << i << " after resizing to " << size;
            }
            if (kept > 0) {
                ASSERT_EQ(buffer.data()[kept - 1], byteAt(kept - 1, which));
            }
            for (std::size_t i = kept; i < size; ++i) buffer.data()[i] = byteAt(i, which);
        }
    }
    ByteBuffer moved = std::move(buffers[0]);
    moved.resize(3 * kMiB);
    for (std::size_t i = 0; i < 3 * kMiB; ++i) moved.data()[i] = byteAt(i, 0);
    buffers[1] = std::move(moved);
    EXPECT_EQ(buffers[1].size(), 3 * kMiB);
    EXPECT_EQ(buffers[1].data()[3 * kMiB - 1], byteAt(3 * kMiB - 1, 0));
}
