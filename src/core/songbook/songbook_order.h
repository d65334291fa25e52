// The order of the printed songbook, from a song list: what goes under which
// heading, as rows of the list, for a page writer to lay out.
//
// Titles: one section per language (the language column; names that read
// alike, as singers' below, are one language), the largest first,
// sections of equal size in pinyin order, songs without a language last under
// "其他". In a section, the titles with Chinese characters by the characters
// they count (text_key.h), a heading for each count ("一字歌", "二字歌", ...,
// "十一字歌", ...), then the titles without any under "外文歌". Under a
// heading titles go in pinyin order character by character, then by singer,
// then by code (numerically where it is all digits), then by row.
//
// Singers: grouped by the letter their name is filed under, A to Z, then "#"
// (a name beginning with a digit, a symbol or a character outside the pinyin
// table); in a group in pinyin order, as titles; under each singer the songs
// in title order (as under a heading, whatever their language). Names that
// read alike (the same characters, letters in any case, brackets and spaces
// aside; "Beyond", "BEYOND", "(Beyond)") are one singer, named as in the
// lowest of its rows. Songs without a singer are left out of the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/catalogue/song_list.h"

namespace karvelo {

// Titles under one heading.
struct TitleGroup {
    std::uint32_t characters = 0;  // the count of every title here; 0 under "外文歌"
    std::string heading;           // UTF-8
    std::vector<std::size_t> rows;
};

struct TitleSection {
    std::string heading;  // UTF-8: the language, or "其他"
    std::vector<TitleGroup> groups;
};

struct SingerEntry {
    std::size_t nameRow = 0;  // the lowest of its rows: its singer cell names the singer
    std::vector<std::size_t> rows;
};

struct SingerGroup {
    char letter = '#';  // 'A' to 'Z', or '#'
    std::vector<SingerEntry> singers;
};

struct SongbookOrder {
    std::vector<TitleSection> sections;
    std::vector<SingerGroup> singers;  // only the letters that have singers
};

SongbookOrder orderSongbook(const SongList& songs);

// The heading of titles that count `characters`: "一字歌" to "九十九字歌",
// then in digits ("100字歌"); "外文歌" for 0.
std::string countHeading(std::uint32_t characters);

}  // namespace karvelo
