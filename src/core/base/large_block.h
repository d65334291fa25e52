// Blocks of memory for the big growing arrays (a song list's cells, the
// workbook's string table and cell indexes). Where the system offers
// transparent huge pages, a block of at least kHugePageBytes is mapped on its
// own, aligned to a huge page and marked for huge pages: on a virtual
// machine the first write to each fresh 4 KiB page costs microseconds, to a
// 2 MiB page hardly more. A block that ends inside a huge page takes the
// pages of its last part 4 KiB at a time, and keeps them small should it grow:
// a block meant to grow asks for whole huge pages (hugePageMultiple).
// Elsewhere, and for smaller blocks, they are the C library's.
#pragma once

#include <cstddef>
#include <new>

namespace karvelo {

inline constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// A block of `bytes` bytes (not cleared), or null when memory runs out.
void* allocateBlock(std::size_t bytes);
// Moves a block to `newBytes`, keeping its first bytes; large blocks are
// remapped, not copied. Null when memory runs out; the block then stays.
void* resizeBlock(void* block, std::size_t oldBytes, std::size_t newBytes);
// Frees a block of the size it was given last.
void freeBlock(void* block, std::size_t bytes);
// Whether a block of `bytes` bytes lies on huge pages: its pages then come
// two MiB at a time as they are first written, and asking for them ahead
// would only fill memory that growth room may never use.
bool blockOnHugePages(std::size_t bytes);
// `bytes` rounded up to whole huge pages when such a block lies on them.
std::size_t hugePageMultiple(std::size_t bytes);

// For std::vector: the same blocks, chosen by the size asked for.
template <typename T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&) noexcept {}

    // A vector's block is filled up to its end as it is used: in whole huge
    // pages where it lies on them.
    T* allocate(std::size_t count) {
        if (count > (static_cast<std::size_t>(-1) - kHugePageBytes) / sizeof(T)) throw std::bad_array_new_length();
        void* block = allocateBlock(hugePageMultiple(count * sizeof(T)));
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept { freeBlock(block, hugePageMultiple(count * sizeof(T))); }

    template <typename U>
    bool operator==(const BlockAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace karvelo
