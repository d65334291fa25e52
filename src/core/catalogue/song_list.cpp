// Row storage in one block of cell bytes and one of cell offsets (song_list.h).
#include "core/catalogue/song_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/base/large_block.h"

namespace karvelo {
namespace {

// The storage slot of each column.
constexpr std::array<int, kSongColumnCount> kSlotOfColumn = [] {
    std::array<int, kSongColumnCount> slots{};
    for (int slot = 0; slot < kSongColumnCount; ++slot) slots[SongBatch::kColumnOfSlot[slot]] = slot;
    return slots;
}();

// What a block of `size` bytes grows to when `needed` bytes do not fit: half
// again, in whole huge pages where it lies on them.
std::size_t grownSize(std::size_t size, std::size_t needed) {
    return hugePageMultiple(std::max(needed, size + size / 2 + 65536));
}

}  // namespace

std::string_view SongBatch::cell(std::size_t row, int column) const {
    if (column < 0 || column >= kSongColumnCount) return {};
    const std::size_t index = row * kSongColumnCount + static_cast<std::size_t>(kSlotOfColumn[column]);
    if (index >= startCount_) return {};
    const std::size_t begin = starts()[index];
    const std::size_t end = index + 1 < startCount_ ? starts()[index + 1] : used_;
    return {data_.data() + begin, end - begin};
}

void SongBatch::reserveRow(std::size_t bytes) {
    if (bytes > std::numeric_limits<std::uint32_t>::max() - used_)
        throw std::length_error("more than 4 GiB of song text in one file");
    if (used_ + bytes > data_.size()) data_.resize(grownSize(data_.size(), used_ + bytes));
    const std::size_t startBytes = (startCount_ + kSongColumnCount) * sizeof(std::uint32_t);
    if (startBytes > starts_.size()) starts_.resize(grownSize(starts_.size(), startBytes));
}

void SongBatch::shrinkToFit() {
    data_.shrink(used_);
    starts_.shrink(startCount_ * sizeof(std::uint32_t));
}

void SongBatch::addRow(const std::array<std::string_view, kSongColumnCount>& cells) {
    std::size_t bytes = 0;
    for (auto c : cells) bytes += c.size();
    appendRow(bytes, [&](auto column) { return cells[decltype(column)::value]; });
}

bool SongBatch::sameRow(std::size_t row, const SongBatch& other, std::size_t otherRow) const {
    const std::size_t first = row * kSongColumnCount;
    const std::size_t otherFirst = otherRow * kSongColumnCount;
    if (first >= startCount_ || otherFirst >= other.startCount_) return false;
    const std::size_t begin = starts()[first];
    const std::size_t otherBegin = other.starts()[otherFirst];
    for (std::size_t slot = 1; slot < kSongColumnCount; ++slot)
        if (starts()[first + slot] - begin != other.starts()[otherFirst + slot] - otherBegin) return false;
    const std::size_t end = first + kSongColumnCount < startCount_ ? starts()[first + kSongColumnCount] : used_;
    const std::size_t otherEnd =
        otherFirst + kSongColumnCount < other.startCount_ ? other.starts()[otherFirst + kSongColumnCount] : other.used_;
    // Rows of empty cells may have no bytes behind them (a batch of such rows
    // holds none), and memcmp takes no null pointer, even for 0 bytes.
    return end - begin == otherEnd - otherBegin &&
           (end == begin || std::memcmp(data_.data() + begin, other.data_.data() + otherBegin, end - begin) == 0);
}

const SongList::Chunk& SongList::chunkOf(std::size_t row) const {
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), row,
                               [](std::size_t r, const Chunk& c) { return r < c.firstRow; });
    return *(it - 1);
}

std::string_view SongList::cell(std::size_t row, int column) const {
    if (row >= rowCount_) return {};
    const Chunk& chunk = chunkOf(row);
    return chunk.rows.cell(row - chunk.firstRow, column);
}

bool SongList::sameRow(std::size_t row, const SongList& other, std::size_t otherRow) const {
    if (row >= rowCount_ || otherRow >= other.rowCount_) return false;
    const Chunk& chunk = chunkOf(row);
    const Chunk& otherChunk = other.chunkOf(otherRow);
    return chunk.rows.sameRow(row - chunk.firstRow, otherChunk.rows, otherRow - otherChunk.firstRow);
}

void SongList::append(SongBatch&& batch) {
    const std::size_t rows = batch.rowCount();
    if (rows == 0) return;
    chunks_.push_back(Chunk{rowCount_, std::move(batch)});  // the only step that can fail
    rowCount_ += rows;
}

void SongList::append(SongList&& other) {
    chunks_.reserve(chunks_.size() + other.chunks_.size());  // the only step that can fail
    for (Chunk& chunk : other.chunks_) chunks_.push_back(Chunk{rowCount_ + chunk.firstRow, std::move(chunk.rows)});
    rowCount_ += other.rowCount_;
    other.chunks_.clear();
    other.rowCount_ = 0;
}

}  // namespace karvelo
