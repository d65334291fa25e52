// Buffered output for the workbook writer.
#include "core/base/byte_sink.h"

#include <algorithm>
#include <utility>

namespace karvelo {

ByteSink::ByteSink(Drain drain, std::size_t chunkSize)
    : drain_(std::move(drain)), chunkSize_(std::max<std::size_t>(chunkSize, 1)) {
    if (drain_) {
        // The extra 65536 bytes let a small piece fit behind a nearly full chunk: with a chunk of
        // 1048576, 1048575 bytes used and 100 more still fit, and put() spills afterwards.
        capacity_ = chunkSize_ + 65536;
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
}

// Spilling comes first because a larger buffer replaces the old one without copying its bytes.
void ByteSink::makeRoom(std::size_t size) {
    spill();
    if (size <= capacity_) return;
    capacity_ = size;
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
}

void ByteSink::putU16(std::uint16_t value) {
    unsigned char bytes[2];
    storeU16(bytes, value);
    put(bytes, 2);
}

void ByteSink::putU32(std::uint32_t value) {
    unsigned char bytes[4];
    storeU32(bytes, value);
    put(bytes, 4);
}

// Goes out in blocks, so 10000 zeros become 4096, 4096 and 1808.
void ByteSink::putZeros(std::uint64_t count) {
    static constexpr char zeros[4096] = {};
    while (count > 0) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
        put(std::string_view(zeros, step));
        count -= step;
    }
}

void ByteSink::spill() {
    // After a failed drain ok_ stays false and the buffered bytes are dropped.
    if (ok_ && used_ > 0 && !drain_(std::string_view(buffer_.get(), used_))) ok_ = false;
    used_ = 0;
}

bool ByteSink::flush() {
    if (drain_) spill();
    return ok_;
}

}  // namespace karvelo
