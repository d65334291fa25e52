// Row storage in one block of cell bytes and one of cell offsets (song_list.h).
#include "core/catalogue/song_list.h"

#include <algorithm>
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

std::string_view SongList::cell(std::size_t row, int column) const {
    if (row >= rowCount_) return {};
    auto it = std::upper_bound(chunks_.begin(), chunks_.end(), row,
                               [](std::size_t r, const Chunk& c) { return r < c.firstRow; });
    const Chunk& chunk = *(it - 1);
    return chunk.rows.cell(row - chunk.firstRow, column);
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
