// What large blocks do the same way on every system: ByteBuffer over them,
// and the rounding to whole huge pages.
#include "core/base/large_block.h"

#include <utility>

namespace karvelo {

std::size_t hugePageMultiple(std::size_t bytes) {
    if (!blockOnHugePages(bytes)) return bytes;
    return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
    if (this != &other) {
        freeBlock(data_, size_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

ByteBuffer::~ByteBuffer() { freeBlock(data_, size_); }

struct ByteBufferAccess {
    static bool grow(ByteBuffer& buffer, std::size_t size) {
        const std::size_t old = buffer.size_;
        char* block = static_cast<char*>(resizeBlock(buffer.data_, old, size));
        if (!block) return false;
        buffer.data_ = block;
        buffer.size_ = size;
        // Huge pages come as they are first written, two MiB at a time,
        // without taking memory for growth room that is never used.
        if (!blockOnHugePages(size)) prefaultMemory(block + old, size - old);
        return true;
    }
};

void ByteBuffer::resize(std::size_t newSize) {
    if (newSize <= size_) {
        shrink(newSize);
        return;
    }
    if (!ByteBufferAccess::grow(*this, newSize)) throw std::bad_alloc();
}

void ByteBuffer::shrink(std::size_t newSize) {
    if (newSize >= size_) return;
    if (newSize == 0) {
        freeBlock(data_, size_);
        data_ = nullptr;
        size_ = 0;
        return;
    }
    // Should the system have no smaller block to give, the block stays as it is.
    if (char* block = static_cast<char*>(resizeBlock(data_, size_, newSize))) {
        data_ = block;
        size_ = newSize;
    }
}

}  // namespace karvelo
