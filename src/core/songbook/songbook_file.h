// The printable songbook: the songs in the songbook's order (songbook_order.h)
// as a PDF file, on the paper, in the columns and the type the options say
// (songbook_options.h; A4, two columns, 9 pt by default). A first page with
// the venue's name, the title "歌本", the date, the number of songs and the
// contents (each language's section, its groups, and the singer index with
// the page each starts on, each a link to it, continued on further pages
// when there are many); then each language chosen on pages of its own,
// columns of songs (code, title, singer) under a heading per character count;
// then the singer index of their songs, a heading per letter, each singer's
// songs under their name (again, marked "（续）", atop a column they go on
// in), or in a compact index each singer's codes beside the name. A running
// header names the language or the index's letters on the page, the venue
// and the title, a footer "第 N 页 / 共 M 页". Text too long for its room
// ends in "…". The outline (the reader's bookmarks) leads to each language,
// its groups, the index and its letters.
//
// The text is real text in one embedded font, cut to the glyphs the book
// uses, so readers search and copy it. Pages are written as they are laid
// out: memory grows with the songs, not with the pages.
//
// Here the book is put together: the font opened beside the order, once
// for as many books as are asked of one list (SongbookDraft), the layout
// (songbook_layout.h) run twice, the pages (songbook_pages.h) into the
// document (formats/pdf) through the all-or-nothing writer.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/songbook/songbook_font.h"
#include "core/songbook/songbook_options.h"

namespace karvelo {

class PdfFont;
class SongList;
struct SongbookOrder;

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

// A language of the list, as the settings offer it.
struct SongbookLanguage {
    std::string name;  // UTF-8, as the book names it
    std::size_t songs = 0;
    bool operator==(const SongbookLanguage&) const = default;
};

// The songs in the book's order with the font opened and the codes measured:
// what every book of the list shares, made once (for 1,000,000 songs about a
// second), after which a book of any options is counted in a few
// milliseconds and written.
class SongbookDraft {
public:
    // The songs outlive the draft. Progress is told as the book's first
    // third (see SongbookProgress); a failure (the font, a list of nothing
    // to list, a stop) is the book's at `target`.
    static Outcome make(const SongList& songs, const std::string& fontPath, const std::string& target,
                        const SongbookProgress& progress, std::unique_ptr<SongbookDraft>& draft);
    ~SongbookDraft();
    SongbookDraft(const SongbookDraft&) = delete;
    SongbookDraft& operator=(const SongbookDraft&) = delete;

    // The list's languages in the order a book lists them by default.
    std::vector<SongbookLanguage> languages() const;
    // The pages a book of `options` takes, from the layout's first pass; a
    // language the list does not have is the failure the book would be.
    Outcome countPages(const SongbookOptions& options, int& pages) const;
    // Writes the book of `options` to path, all or nothing; progress goes on
    // from the first third.
    Outcome write(const std::string& path, const SongbookDetails& details, const SongbookOptions& options,
                  const SongbookProgress& progress = {});

private:
    struct Book;
    SongbookDraft(const SongList& songs, std::string target);
    Outcome plan(const SongbookOptions& options, const std::string& path, Book& book) const;

    const SongList& songs_;
    const std::string target_;
    std::unique_ptr<SongbookOrder> order_;
    std::unique_ptr<PdfFont> font_;
    long widest_ = 0;  // code
};

// Writes the songbook to path, all or nothing, as the workbook is written: on
// failure or cancellation an existing file stays untouched and no temporary
// file remains. An empty list writes nothing (FailureKind::NoSongsForSongbook).
Outcome writeSongbook(const SongList& songs, const std::string& path, const SongbookDetails& details,
                      const SongbookOptions& options = {}, const SongbookProgress& progress = {});

}  // namespace karvelo
