// The one path by which the bytes of a written file (a workbook, a songbook)
// leave their writer: a buffer that hands full chunks to a drain (the file, a
// test's string, a failing stand-in), so that a file of any size passes
// through memory once, chunk by chunk.
// Without a drain the sink only counts, which is how parts of the workbook
// are measured before the file is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace karvelo {

class ByteSink {
public:
    // Receives the next bytes; false stops all further output.
    using Drain = std::function<bool(std::string_view)>;

    // A counting sink: keeps nothing, only advances position().
    ByteSink() = default;
    explicit ByteSink(Drain drain, std::size_t chunkSize = std::size_t{1} << 20);
    ByteSink(const ByteSink&) = delete;
    ByteSink& operator=(const ByteSink&) = delete;

    void put(std::string_view bytes) {
        position_ += bytes.size();
        if (!drain_ || !ok_) return;
        if (used_ + bytes.size() > capacity_) makeRoom(bytes.size());
        if (!bytes.empty()) std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
        if (used_ >= chunkSize_) spill();
    }
    void put(const unsigned char* bytes, std::size_t size) {
        put(std::string_view(reinterpret_cast<const char*>(bytes), size));
    }
    void putU8(std::uint8_t value) { put(&value, 1); }
    void putU16(std::uint16_t value);
    void putU32(std::uint32_t value);
    void putZeros(std::uint64_t count);

    // Where the next `size` bytes may be written in place, for a writer that
    // lays out many small records at once; advance(size) then puts them.
    // Null where they would go nowhere (a counting sink, or one whose drain
    // has failed): the caller then only advances.
    unsigned char* room(std::size_t size) {
        if (!drain_ || !ok_) return nullptr;
        if (used_ + size > capacity_) makeRoom(size);
        return reinterpret_cast<unsigned char*>(buffer_.get() + used_);
    }
    void advance(std::size_t size) {
        position_ += size;
        if (!drain_ || !ok_) return;
        used_ += size;
        if (used_ >= chunkSize_) spill();
    }

    // Hands every buffered byte to the drain. False once the drain has failed.
    bool flush();
    bool ok() const { return ok_; }
    // Bytes put so far, whether or not they have reached the drain.
    std::uint64_t position() const { return position_; }

private:
    void spill();
    void makeRoom(std::size_t size);  // spills, and grows the buffer for a larger piece

    Drain drain_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    std::size_t capacity_ = 0;
    std::size_t chunkSize_ = 0;
    std::uint64_t position_ = 0;
    bool ok_ = true;
};

// Little-endian stores into a byte array, as every field of the workbook's
// two formats is.
inline void storeU16(unsigned char* at, std::uint16_t value) {
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8);
}
inline void storeU32(unsigned char* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

}  // namespace karvelo
