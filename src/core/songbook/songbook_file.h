// The printable songbook: the songs in the songbook's order (songbook_order.h)
// on A4 pages as a PDF file. A first page with the title "歌本", the date,
// the number of songs and the contents (each language's section and the
// singer index with the page it starts on, continued on further pages when
// there are many); then each language on pages of its own, two columns of
// songs (code, title, singer) under a heading per character count; then the
// singer index, a heading per letter, each singer's songs under their name (again,
// marked "（续）", atop a column they go on in).
// A running header names the language or the index's letters on the page, a
// footer "第 N 页 / 共 M 页". Text too long for its room ends in "…".
//
// The text is real text in one embedded font, cut to the glyphs the book
// uses, so readers search and copy it. Pages are written as they are laid
// out: memory grows with the songs, not with the pages.
//
// Here the book is put together: the font opened beside the order, the
// layout (songbook_layout.h) run twice, the pages (songbook_pages.h) into
// the document (formats/pdf) through the all-or-nothing writer.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/base/failure.h"
#include "core/songbook/songbook_font.h"

namespace karvelo {

class SongList;

struct SongbookDetails {
    std::string date;      // UTF-8, as the first page shows it: songbookDate()
    std::string fontPath;  // the TrueType font the book is drawn with (UTF-8): findSongbookFont()
    // The book's title (the first page's, every running header's, the
    // document's) and what its first page counts: "共 N 首歌".
    std::string title = "歌本";
    std::string songsWord = "首歌";
};

// A day as the first page gives it: "2026年12月15日".
std::string songbookDate(int year, int month, int day);

// Called as the book is made, from before its first step: `done` of `total`
// steps, rising to `total`. The songs are put in order (a step a song), then
// placed on the pages (two steps a song: the titles and the index), each
// page reported as it is written. False stops the book.
using SongbookProgress = std::function<bool(std::size_t done, std::size_t total)>;

// Writes the songbook to path, all or nothing, as the workbook is written: on
// failure or cancellation an existing file stays untouched and no temporary
// file remains. An empty list writes nothing (FailureKind::NoSongsForSongbook).
Outcome writeSongbook(const SongList& songs, const std::string& path, const SongbookDetails& details,
                      const SongbookProgress& progress = {});

}  // namespace karvelo
