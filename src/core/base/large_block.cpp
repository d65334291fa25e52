// Large blocks on huge pages where the system offers them; the C library's
// blocks everywhere else.
#include "core/base/large_block.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace karvelo {
namespace {

#ifdef __linux__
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
#endif

}  // namespace

void* allocateBlock(std::size_t bytes) {
#ifdef __linux__
    if (isMapped(bytes)) return mapAligned(mappedLength(bytes));
#endif
    return std::malloc(bytes > 0 ? bytes : 1);
}

void* resizeBlock(void* block, std::size_t oldBytes, std::size_t newBytes) {
    if (!block) return allocateBlock(newBytes);
#ifdef __linux__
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
#else
    (void)oldBytes;
#endif
    return std::realloc(block, newBytes > 0 ? newBytes : 1);
}

bool blockOnHugePages([[maybe_unused]] std::size_t bytes) {
#ifdef __linux__
    return isMapped(bytes);
#else
    return false;
#endif
}

std::size_t hugePageMultiple(std::size_t bytes) {
    if (!blockOnHugePages(bytes)) return bytes;
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

void freeBlock(void* block, [[maybe_unused]] std::size_t bytes) {
    if (!block) return;
#ifdef __linux__
    if (isMapped(bytes)) {
        munmap(block, mappedLength(bytes));
        return;
    }
#endif
    std::free(block);
}

}  // namespace karvelo
