// Memory for the big arrays: a song list's cells and offsets, the workbook's
// string table and cell indexes, the song-search reader's buffers.
//  - Blocks (allocateBlock): where the system offers transparent huge pages
//    (Linux), a block of at least kHugePageBytes is mapped on its own, aligned
//    to a huge page and marked for huge pages: each fresh 4 KiB page faults on
//    its first write, a 2 MiB page once for 512 of them. A block that ends
//    inside a huge page takes the pages of its last part 4 KiB at a time, and
//    keeps them small should it grow: a block meant to grow asks for whole huge
//    pages (hugePageMultiple). Elsewhere, and for smaller blocks, they are the
//    C library's.
//  - ByteBuffer, a block of bytes that grows and shrinks in place.
//  - prefaultMemory, the pages of a block that is about to be written in full
//    asked for in one call.
// The calls into the system are in large_block_linux.cpp (huge pages) and
// large_block_portable.cpp (the C library's blocks), chosen by CMake.
#pragma once

#include <cstddef>
#include <new>
#include <string_view>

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

// Asks the system for the pages of a freshly allocated block of memory in one
// call, where it can, instead of a page fault for each page on first touch.
// Worth it for blocks of many pages that are about to be written in full.
void prefaultMemory(void* block, std::size_t bytes);

// A block of bytes from allocateBlock, so a parser can compact it in place
// and give memory back by resizing it instead of copying a second buffer; a
// large block is remapped, never copied.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ~ByteBuffer();

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::string_view view() const { return {data_, size_}; }

    // Shrinks the block to its first newSize bytes, returning memory to the
    // system; should that fail, the block keeps its size.
    void shrink(std::size_t newSize);
    // Resizes the block, keeping its first bytes; throws std::bad_alloc.
    void resize(std::size_t newSize);

private:
    friend struct ByteBufferAccess;
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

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
