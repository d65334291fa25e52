// The columns of the song list, once for every part of the program: where a
// column's cells come from in a song-search line, how the window's list shows
// it, and how the detail workbook heads it. Everything that has one entry per
// column is sized by this table and checked against it when compiled.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace karvelo {

// Columns of a song row, in the list's order. Count is no column: it stays
// last and counts the others, so that a column added above it without its row
// in kSongColumns below fails to compile.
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
    Count,
};

struct SongColumnInfo {
    SongColumn column;
    int field;                          // index of the source field in a song-search line
    std::string_view listTitle;         // the list's header, UTF-8
    int listWidth;                      // the list's initial width in pixels
    std::u16string_view workbookTitle;  // the detail workbook's header row
};

inline constexpr std::array kSongColumns = {
    SongColumnInfo{SongColumn::Name, 3, "歌曲名字", 200, u"歌曲名字"},
    SongColumnInfo{SongColumn::Singer, 8, "歌手名字", 150, u"歌手名字"},
    SongColumnInfo{SongColumn::Language, 7, "歌曲语种", 80, u"歌曲语种"},
    SongColumnInfo{SongColumn::Category, 6, "歌曲类别", 100, u"歌曲类别"},
    SongColumnInfo{SongColumn::Volume, 0, "音量衰减", 100, u"音量衰减"},
    SongColumnInfo{SongColumn::File, 2, "歌曲文件", 100, u"歌曲文件"},
    SongColumnInfo{SongColumn::Quality, 25, "质量", 40, u"歌曲质量"},
    SongColumnInfo{SongColumn::Version, 27, "版本", 60, u"歌曲版本"},
    SongColumnInfo{SongColumn::Code, 1, "歌曲编码", 0, u"歌曲编码"},
};

inline constexpr int kSongColumnCount = static_cast<int>(SongColumn::Count);
static_assert(kSongColumns.size() == static_cast<std::size_t>(kSongColumnCount),
              "kSongColumns needs one row for each SongColumn, no more");

namespace songcolumns {

constexpr bool inListOrderWithDistinctFields() {
    for (std::size_t c = 0; c < kSongColumns.size(); ++c) {
        if (static_cast<std::size_t>(kSongColumns[c].column) != c || kSongColumns[c].field < 0) return false;
        for (std::size_t d = 0; d < c; ++d)
            if (kSongColumns[d].field == kSongColumns[c].field) return false;
    }
    return true;
}

}  // namespace songcolumns

static_assert(songcolumns::inListOrderWithDistinctFields(),
              "one entry per SongColumn, in enum order, each from a field of its own");

}  // namespace karvelo
