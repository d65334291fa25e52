// Buffered output for the workbook writer.
#include "core/base/byte_sink.h"

#include <algorithm>
#include <utility>

namespace karvelo {

ByteSink::ByteSink(Drain drain, std::size_t chunkSize)
    : drain_(std::move(drain)), chunkSize_(std::max<std::size_t>(chunkSize, 1)) {
    // A put is appended before the size check, so the spare 65536 bytes let one that large
    // overshoot the chunk without reallocating.
    if (drain_) buffer_.reserve(chunkSize_ + 65536);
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

void ByteSink::putZeros(std::uint64_t count) {
    static constexpr char zeros[4096] = {};
    while (count > 0) {
        // The minimum is taken in 64 bits before narrowing; 10000 zeros go out as 4096, 4096 and
        // 1808.
        const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
        put(std::string_view(zeros, step));
        count -= step;
    }
}

void ByteSink::spill() {
    // After one refusal the drain is not called again.
    if (ok_ && !buffer_.empty() && !drain_(buffer_)) ok_ = false;
    buffer_.clear();
}

bool ByteSink::flush() {
    // A counting sink has no drain to call, so it reports true.
    if (drain_) spill();
    return ok_;
}

}  // namespace karvelo
