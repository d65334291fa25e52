// The one store of songs: rows of nine byte strings, exactly as read from the
// song-search files (code page 936, invalid bytes included). The window's list
// view and both exports read it; rows are only ever appended.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/platform/file_io.h"

namespace karvelo {

// Columns of a song row, in the list's order.
enum class SongColumn : int {
    Name = 0,
    Singer,
    Language,
    Category,
    Volume,
    File,
    Quality,
    Version,
    Code,
};
inline constexpr int kSongColumnCount = 9;

// Song rows packed into one block of bytes. Each row keeps its nine cells back
// to back in storage order (see song_list.cpp); a row costs its bytes plus nine
// 32-bit offsets. Made by the song-search parser or, for tools and tests, row by row.
class SongBatch {
public:
    SongBatch() = default;
    SongBatch(SongBatch&&) noexcept = default;
    SongBatch& operator=(SongBatch&&) noexcept = default;

    std::size_t rowCount() const { return startCount_ / kSongColumnCount; }
    std::string_view cell(std::size_t row, int column) const;
    std::string_view cell(std::size_t row, SongColumn column) const {
        return cell(row, static_cast<int>(column));
    }

    // Copies one row, cells in column order. Throws std::length_error when the
    // batch would pass 4 GiB of cell text.
    void addRow(const std::array<std::string_view, kSongColumnCount>& cells);

private:
    friend class SongSearchParser;
    friend class SongList;

    // Makes room for `bytes` more cell bytes and one more row's offsets.
    // Blocks grow by realloc, which for large blocks remaps pages rather than
    // copying them.
    void reserveRow(std::size_t bytes);
    // Gives the growth room back once the batch is complete.
    void shrinkToFit();
    const std::uint32_t* starts() const { return reinterpret_cast<const std::uint32_t*>(starts_.data()); }
    std::uint32_t* starts() { return reinterpret_cast<std::uint32_t*>(starts_.data()); }

    ByteBuffer data_;              // cell bytes; its size is the capacity
    std::size_t used_ = 0;         // bytes of data_ in use
    ByteBuffer starts_;            // kSongColumnCount 32-bit offsets per row, storage order
    std::size_t startCount_ = 0;   // offsets in use
};

class SongList {
public:
    SongList() = default;
    SongList(const SongList&) = delete;
    SongList& operator=(const SongList&) = delete;

    std::size_t rowCount() const { return rowCount_; }
    std::string_view cell(std::size_t row, int column) const;
    std::string_view cell(std::size_t row, SongColumn column) const {
        return cell(row, static_cast<int>(column));
    }

    // Makes room so that the next append() cannot fail (std::bad_alloc here).
    void reserveForAppend() { chunks_.reserve(chunks_.size() + 1); }
    // Appends every row of the batch behind the rows already held. Either all
    // rows arrive or, when memory runs out, none (std::bad_alloc).
    void append(SongBatch&& batch);

private:
    struct Chunk {
        std::size_t firstRow;
        SongBatch rows;
    };
    std::vector<Chunk> chunks_;
    std::size_t rowCount_ = 0;
};

}  // namespace karvelo
