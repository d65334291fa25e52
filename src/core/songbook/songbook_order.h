// The order of the printed songbook, from a song list: what goes under which
// heading, as rows of the list, for a page writer to lay out.
//
// Titles: one section per language (the language column; names that read
// alike, as singers' below, are one language, spelled in simplified or in
// traditional characters: 国语 and 國語), the largest first, sections of
// equal size in pinyin order, songs without a language last under "其他".
// In a section, the titles with Chinese characters by the characters they
// count (text_key.h), a heading for each count ("一字歌", "二字歌", ...,
// "十一字歌", ...), then the titles without any under "外文歌". Under a
// heading titles go in pinyin order character by character, then by singer,
// then by code (numerically where it is all digits), then by row. Each song
// is listed once.
//
// Singers: a singer cell that names several ("刘德华/张学友", "A feat. B";
// text_key.h) lists the song under each of them. Grouped by the letter their
// name is filed under, A to Z, then "#" (a name beginning with a digit, a
// symbol or a character outside the pinyin table); in a group in pinyin
// order, as titles; under each singer the songs in title order (as under a
// heading, whatever their language), each once. Names that read alike (the
// same characters, letters in any case, brackets and spaces aside; "Beyond",
// "BEYOND", "(Beyond)") are one singer, and so are names spelled in
// simplified and in traditional characters (陈奕迅, 陳奕迅): the spelling
// most of its songs use names it, and it stands where that spelling sorts.
// Songs without a singer are left out of the index.
//
// Texts are read from their first bytes (text_key.h): a cell of any size
// costs what one of a line does; texts alike that far fall back to the rest
// of the order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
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
    // UTF-8, made from the cell (of at most its first kMostBytesRead bytes)
    // as it is, GB 18030's four-byte codes too: the language as the spelling
    // most of its songs use writes it (the first met of that spelling), or
    // "其他".
    std::string heading;
    std::vector<TitleGroup> groups;
};

struct SingerEntry {
    // The row the name is read from: of the rows in the spelling most of the
    // singer's songs use, the lowest whose singer cell names this singer
    // alone, else the lowest (its cell then names others too: see `part`).
    std::size_t nameRow = 0;
    std::vector<std::size_t> rows;  // in title order, each once
    // UTF-8: the singer's name in its other spelling, where some of its songs
    // spell it in simplified and others in traditional characters (named
    // 陈奕迅, otherSpelling "陳奕迅": of the other spellings, the one of the
    // most songs, as singerName() gives it); empty where all spell it alike.
    // A page prints it beside the name: "陈奕迅（陳奕迅）".
    std::string otherSpelling;
    // Which of the singers nameRow's cell names this is, from 0 (1 for
    // 张学友 in "刘德华/张学友"); 0 where the cell names one.
    std::uint32_t part = 0;
};

struct SingerGroup {
    char letter = '#';  // 'A' to 'Z', or '#'
    std::vector<SingerEntry> singers;
};

struct SongbookOrder {
    std::vector<TitleSection> sections;
    std::vector<SingerGroup> singers;  // only the letters that have singers
    // The progress callback asked to stop: sections and singers are empty.
    bool stopped = false;
};

// Called on the calling thread as the order is made, every few thousand
// songs and between its steps (the sections, the keys, the two sorts, the
// lists; the sorts report as their pieces of some thousand rows are done,
// every few milliseconds): `done` of `total` parts of the work, rising to
// `total`, four times the songs, at the last call. Returning false stops the
// order at the next call's place (SongbookOrder::stopped); the callback is
// not called again.
using SongbookOrderProgress = std::function<bool(std::size_t done, std::size_t total)>;

SongbookOrder orderSongbook(const SongList& songs, const SongbookOrderProgress& progress = {});

// The name a page prints for a singer of the index, in UTF-8, from the first
// kMostBytesRead bytes of nameRow's singer cell (text_key.h): the cell as it
// is where it names this singer alone; else this singer's part of it
// without the spaces around ("张学友" of "刘德华 / 张学友"). Made where it is
// printed, as the cells are read there: the order keeps no copy of a name.
std::string singerName(const SongList& songs, const SingerEntry& singer);

// The heading of titles that count `characters`: "一字歌" to "九十九字歌",
// then in digits ("100字歌"); "外文歌" for 0.
std::string countHeading(std::uint32_t characters);

}  // namespace karvelo
