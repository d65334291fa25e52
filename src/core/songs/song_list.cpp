// Row storage. Within a row the nine cells lie back to back in ascending order
// of the file fields they come from (0, 1, 2, 3, 6, 7, 8, 25, 27), which is the
// order in which the parser meets them; a cell ends where the next one starts,
// and a row's last cell ends where the next row starts.
#include "core/songs/song_list.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace karvelo {
namespace {

// Storage slot of each column (column order: name, singer, language,
// category, volume, file, quality, version, code).
constexpr std::array<int, kSongColumnCount> kSlotOfColumn = {3, 6, 5, 4, 0, 2, 7, 8, 1};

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
    if (used_ + bytes > data_.size())
        data_.resize(std::max(used_ + bytes, data_.size() + data_.size() / 2 + 65536));
    const std::size_t startBytes = (startCount_ + kSongColumnCount) * sizeof(std::uint32_t);
    if (startBytes > starts_.size())
        starts_.resize(std::max(startBytes, starts_.size() + starts_.size() / 2 + 65536));
}

void SongBatch::shrinkToFit() {
    data_.shrink(used_);
    starts_.shrink(startCount_ * sizeof(std::uint32_t));
}

void SongBatch::addRow(const std::array<std::string_view, kSongColumnCount>& cells) {
    std::size_t bytes = 0;
    for (auto c : cells) bytes += c.size();
    reserveRow(bytes);
    std::array<std::string_view, kSongColumnCount> bySlot;
    for (int column = 0; column < kSongColumnCount; ++column)
        bySlot[static_cast<std::size_t>(kSlotOfColumn[column])] = cells[static_cast<std::size_t>(column)];
    for (auto c : bySlot) {
        starts()[startCount_++] = static_cast<std::uint32_t>(used_);
        if (!c.empty()) std::memcpy(data_.data() + used_, c.data(), c.size());
        used_ += c.size();
    }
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

}  // namespace karvelo
