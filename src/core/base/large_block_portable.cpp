// Large blocks where the system offers no huge pages to a mapping that asks
// (Windows): the C library's blocks, whatever their size.
#include "core/base/large_block.h"

#include <cstdlib>

namespace karvelo {

void* allocateBlock(std::size_t bytes) { return std::malloc(bytes > 0 ? bytes : 1); }

void* resizeBlock(void* block, std::size_t, std::size_t newBytes) {
    if (!block) return allocateBlock(newBytes);
    return std::realloc(block, newBytes > 0 ? newBytes : 1);
}

void freeBlock(void* block, std::size_t) {
    if (!block) return;
    std::free(block);
}

bool blockOnHugePages(std::size_t) { return false; }

// The pages come as they are first written.
void prefaultMemory(void*, std::size_t) {}

}  // namespace karvelo
