// Large blocks on Linux: on huge pages where the system offers them (a
// mapping of their own), the C library's blocks everywhere else.
#include "core/base/large_block.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace karvelo {
namespace {

constexpr std::uintptr_t kPageBytes = 4096;

std::uintptr_t roundUp(std::uintptr_t value, std::uintptr_t unit) { return (value + unit - 1) & ~(unit - 1); }

// "always" or "madvise" offers huge pages to a mapping that asks; "never"
// (or no such file: an old kernel, a container without it) does not.
bool hugePagesOffered() {
    static const bool offered = [] {
        std::FILE* file = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
        if (!file) return false;
        char text[128] = {};
        const std::size_t got = std::fread(text, 1, sizeof text - 1, file);
        std::fclose(file);
        text[got] = '\0';
        return std::strstr(text, "[always]") != nullptr || std::strstr(text, "[madvise]") != nullptr;
    }();
    return offered;
}

bool isMapped(std::size_t bytes) { return bytes >= kHugePageBytes && hugePagesOffered(); }

std::size_t mappedLength(std::size_t bytes) { return roundUp(bytes, kPageBytes); }

// A fresh mapping of `length` bytes starting on a huge page boundary, marked
// for huge pages; the slack taken to align it is given back at once.
void* mapAligned(std::size_t length) {
    const std::size_t span = length + kHugePageBytes;
    void* mapping = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    const auto begin = reinterpret_cast<std::uintptr_t>(mapping);
    const std::uintptr_t aligned = roundUp(begin, kHugePageBytes);
    if (aligned > begin) munmap(mapping, aligned - begin);
    const std::uintptr_t end = begin + span;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

// Grows or shrinks a mapping, keeping its pages where they are: in place
// when the addresses behind it are free, else moved (not copied) to the
// front of a new aligned mapping.
void* remapBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
    const std::size_t oldLength = mappedLength(oldBytes);
    const std::size_t newLength = mappedLength(newBytes);
    if (newLength == oldLength) return block;
    if (mremap(block, oldLength, newLength, 0) != MAP_FAILED) {
        if (newLength > oldLength) madvise(static_cast<char*>(block) + oldLength, newLength - oldLength, MADV_HUGEPAGE);
        return block;
    }
    void* moved = mapAligned(newLength);
    if (!moved) return nullptr;
    if (mremap(block, oldLength, oldLength, MREMAP_MAYMOVE | MREMAP_FIXED, moved) == MAP_FAILED) {
        std::memcpy(moved, block, oldLength);
        munmap(block, oldLength);
    }
    return moved;
}

}  // namespace

void* allocateBlock(std::size_t bytes) {
    if (isMapped(bytes)) return mapAligned(mappedLength(bytes));
    return std::malloc(bytes > 0 ? bytes : 1);
}

void* resizeBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
    if (!block) return allocateBlock(newBytes);
    const bool wasMapped = isMapped(oldBytes);
    const bool willBeMapped = isMapped(newBytes);
    if (wasMapped && willBeMapped) return remapBlock(block, oldBytes, newBytes);
    if (wasMapped || willBeMapped) {
        void* moved = allocateBlock(newBytes);
        if (!moved) return nullptr;
        std::memcpy(moved, block, oldBytes < newBytes ? oldBytes : newBytes);
        freeBlock(block, oldBytes);
        return moved;
    }
    return std::realloc(block, newBytes > 0 ? newBytes : 1);
}

bool blockOnHugePages(std::size_t bytes) { return isMapped(bytes); }

void freeBlock(void* block, std::size_t bytes) {
    if (!block) return;
    if (isMapped(bytes)) {
        munmap(block, mappedLength(bytes));
        return;
    }
    std::free(block);
}

void prefaultMemory([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
    // A song list of a million songs is written into some hundred MiB of
    // fresh memory, a page fault for each page unless asked for ahead.
#ifdef MADV_POPULATE_WRITE  // kernel headers of Linux 5.14 and later
    if (bytes < 64 * kPageBytes) return;
    // So large a block lies on huge pages if the system offers them, which
    // come as fast when first written; asking ahead would only fill memory
    // that growth room may never use.
    if (blockOnHugePages(bytes)) return;
    const std::uintptr_t begin = roundUp(reinterpret_cast<std::uintptr_t>(block), kPageBytes);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(kPageBytes - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

}  // namespace karvelo
