// The one store of songs: rows of byte strings, one per column, exactly as
// read from the song-search files (code page 936, invalid bytes included).
// The window's list view and both exports read it; rows are only ever appended.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/large_block.h"
#include "core/catalogue/song_columns.h"

namespace karvelo {

// Song rows packed into one block of bytes. Each row keeps its cells back to
// back in storage order: ascending order of the fields they come from, which
// is the order in which the song-search parser meets them. A cell ends where
// the next one starts, a row's last cell where the next row starts; a row
// costs its bytes plus one 32-bit offset per cell.
class SongBatch {
public:
    // The column held in each storage slot.
    static constexpr std::array<int, kSongColumnCount> kColumnOfSlot = [] {
        std::array<int, kSongColumnCount> columns{};
        for (int c = 0; c < kSongColumnCount; ++c) {
            int slot = 0;
            for (const SongColumnInfo& other : kSongColumns)
                if (other.field < kSongColumns[c].field) ++slot;
            columns[slot] = c;
        }
        return columns;
    }();

    SongBatch() = default;
    SongBatch(SongBatch&&) noexcept = default;
    SongBatch& operator=(SongBatch&&) noexcept = default;

    std::size_t rowCount() const { return startCount_ / kSongColumnCount; }
    // Bytes of cell text held.
    std::size_t byteCount() const { return used_; }
    std::string_view cell(std::size_t row, int column) const;
    std::string_view cell(std::size_t row, SongColumn column) const { return cell(row, static_cast<int>(column)); }
    // Every cell of a row (below rowCount()) in column order, from its offsets
    // read at once: for walking all rows, where cell() would find each anew.
    void cellsOfRow(std::size_t row, std::array<std::string_view, kSongColumnCount>& cells) const {
        const std::uint32_t* const start = starts() + row * kSongColumnCount;
        const std::size_t next = row * kSongColumnCount + kSongColumnCount;
        const std::size_t end = next < startCount_ ? start[kSongColumnCount] : used_;
        for (int slot = 0; slot < kSongColumnCount; ++slot) {
            const std::size_t until = slot + 1 < kSongColumnCount ? start[slot + 1] : end;
            cells[static_cast<std::size_t>(kColumnOfSlot[slot])] = {data_.data() + start[slot], until - start[slot]};
        }
    }

    // Copies one row, cells in column order. Throws std::length_error when the
    // batch would pass 4 GiB of cell text.
    void addRow(const std::array<std::string_view, kSongColumnCount>& cells);

    // Appends one row whose cells together hold at most maxBytes bytes:
    // cellOf(column) gives each column's cell, asked in storage order with the
    // column as a compile-time constant. The parser's path, so the row costs
    // one reservation and a few word copies. Same exception as addRow().
    template <typename CellOf>
    void appendRow(std::size_t maxBytes, CellOf&& cellOf) {
        reserveRow(maxBytes);
        char* const data = data_.data();
        std::uint32_t* const starts = this->starts() + startCount_;
        std::size_t used = used_;
        [&]<std::size_t... slot>(std::index_sequence<slot...>) {
            ((starts[slot] = static_cast<std::uint32_t>(used),
              used += copyCell(data + used, cellOf(std::integral_constant<int, kColumnOfSlot[slot]>{}))),
             ...);
        }
        (std::make_index_sequence<kSongColumnCount>{});
        used_ = used;
        startCount_ += kSongColumnCount;
    }

    // Gives the growth room back once the batch is complete.
    void shrinkToFit();

    // Whether the row holds the same cells, byte for byte, as row
    // `otherRow` of `other`.
    bool sameRow(std::size_t row, const SongBatch& other, std::size_t otherRow) const;

private:
    // Most cells are a few bytes long: two overlapping word copies beat a call
    // into the library's memcpy, which a million songs make nine million
    // times. Returns the cell's length.
    static std::size_t copyCell(char* to, std::string_view cell) {
        const std::size_t length = cell.size();
        if (length >= 8 && length <= 16) {
            copyHeadAndTail<std::uint64_t>(to, cell.data(), length);
        } else if (length >= 4 && length < 8) {
            copyHeadAndTail<std::uint32_t>(to, cell.data(), length);
        } else if (length < 4) {
            for (std::size_t i = 0; i < length; ++i) to[i] = cell[i];
        } else {
            std::memcpy(to, cell.data(), length);
        }
        return length;
    }
    // Copies `length` bytes, at least one Word and at most two, as the first
    // and the last Word of them (overlapping in the middle).
    template <typename Word>
    static void copyHeadAndTail(char* to, const char* from, std::size_t length) {
        Word head;
        Word tail;
        std::memcpy(&head, from, sizeof(Word));
        std::memcpy(&tail, from + length - sizeof(Word), sizeof(Word));
        std::memcpy(to, &head, sizeof(Word));
        std::memcpy(to + length - sizeof(Word), &tail, sizeof(Word));
    }

    // Makes room for `bytes` more cell bytes and one more row's offsets.
    // Blocks grow by resizeBlock, which for large blocks remaps pages rather than
    // copying them.
    void reserveRow(std::size_t bytes);
    const std::uint32_t* starts() const { return reinterpret_cast<const std::uint32_t*>(starts_.data()); }
    std::uint32_t* starts() { return reinterpret_cast<std::uint32_t*>(starts_.data()); }

    ByteBuffer data_;             // cell bytes; its size is the capacity
    std::size_t used_ = 0;        // bytes of data_ in use
    ByteBuffer starts_;           // kSongColumnCount 32-bit offsets per row, storage order
    std::size_t startCount_ = 0;  // offsets in use
};

class SongList {
public:
    SongList() = default;
    SongList(const SongList&) = delete;
    SongList& operator=(const SongList&) = delete;
    // A list moved from is empty.
    SongList(SongList&& other) noexcept
        : chunks_(std::move(other.chunks_)), rowCount_(std::exchange(other.rowCount_, 0)) {
        other.chunks_.clear();
    }
    SongList& operator=(SongList&& other) noexcept {
        chunks_ = std::move(other.chunks_);
        other.chunks_.clear();
        rowCount_ = std::exchange(other.rowCount_, 0);
        return *this;
    }

    std::size_t rowCount() const { return rowCount_; }
    std::string_view cell(std::size_t row, int column) const;
    std::string_view cell(std::size_t row, SongColumn column) const { return cell(row, static_cast<int>(column)); }
    // Whether the row holds the same cells, byte for byte, as row `otherRow`
    // of `other`: one look at each row, where comparing cell by cell would
    // find each cell anew.
    bool sameRow(std::size_t row, const SongList& other, std::size_t otherRow) const;
    // The rows as the batches that hold them, in order: for walking every row
    // (SongBatch::cellsOfRow) without looking up each row's batch.
    std::size_t batchCount() const { return chunks_.size(); }
    const SongBatch& batch(std::size_t index) const { return chunks_[index].rows; }

    // Makes room so that appending `other` next cannot fail (std::bad_alloc here).
    void reserveForAppend(const SongList& other) { chunks_.reserve(chunks_.size() + other.chunks_.size()); }
    // Appends every row of the batch behind the rows already held. Either all
    // rows arrive or, when memory runs out, none (std::bad_alloc).
    void append(SongBatch&& batch);
    // Appends every row of `other`, which is left empty, in the same way.
    void append(SongList&& other);

private:
    struct Chunk {
        std::size_t firstRow;
        SongBatch rows;
    };
    const Chunk& chunkOf(std::size_t row) const;
    std::vector<Chunk> chunks_;
    std::size_t rowCount_ = 0;
};

}  // namespace karvelo
