// The songbook's layout: where every line of the book's body goes. Every line
// of a column has one height, so the layout is a count of lines over the
// order (songbook_order.h): each section from a page of its own, under its
// title; a heading per group, kept with the line after it; the singer index
// from a page of its own, a heading per letter, each singer's name over their
// songs. A column that goes on with a group (a letter, a singer's songs)
// starts with its heading (the letter, the singer's name) again, marked
// continued, so that every column says where the reader is.
//
// A compact index (geometry.compactCodes) lists each singer's codes beside
// the name, so many a line, the name again, marked continued, atop a column
// the codes go on in.
//
// The layout says where things go and what a page holds, never how they
// look: it hands each line to a page sink, which draws it (songbook_pages.h)
// or records it (the layout's tests). It knows no text, so it runs first
// with a sink that draws nothing, to learn where each section starts and how
// many pages there are, then with the sink that writes the pages.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/songbook/songbook_geometry.h"
#include "core/songbook/songbook_order.h"

namespace karvelo {

// A line's place: its page, its column, its line from the column's top (the
// lines a section's title keeps counted).
struct LinePlace {
    int page = 0;
    int column = 0;
    int line = 0;
    bool operator==(const LinePlace&) const = default;
};

// What a page of the body holds, for its running header: a section's titles
// or the singer index, and the groups (the letters in the index) from the one
// of its first line to the one of its last.
struct PageSpan {
    bool index = false;
    std::size_t section = 0;  // in the titles
    std::size_t first = 0;    // a group of the section, or a letter of the index
    std::size_t last = 0;
    bool operator==(const PageSpan&) const = default;
};

// Where the layout puts what it places. Indexes are the order's: sections
// and their groups, the index's letters and their singers. This sink itself
// draws nothing: the layout's first pass.
class SongbookPageSink {
public:
    virtual ~SongbookPageSink() = default;

    virtual void beginPage(int /*page*/) {}
    // The page is complete; false stops the layout, the page its last.
    virtual bool endPage(int /*page*/, const PageSpan& /*span*/) { return true; }

    // A section's title across the top of its first page, in the lines kept for it.
    virtual void sectionTitle(std::size_t /*section*/, int /*page*/) {}
    // The singer index's title, likewise.
    virtual void indexTitle(int /*page*/) {}
    // A group's heading over the songs under it; `continued` atop a column
    // the group goes on in.
    virtual void groupHeading(std::size_t /*section*/, std::size_t /*group*/, bool /*continued*/, LinePlace /*at*/) {}
    // The rows whose lines come next, in the order song() or indexSong() will
    // be called for them (singers' names between): to look their cells up ahead.
    virtual void rowsAhead(std::span<const std::size_t> /*rows*/) {}
    // A song of the titles: code, title, singer.
    virtual void song(std::size_t /*row*/, LinePlace /*at*/) {}
    // A letter's heading in the index; `continued` likewise.
    virtual void letterHeading(std::size_t /*letter*/, bool /*continued*/, LinePlace /*at*/) {}
    // A singer's name over their songs; `continued` atop a column the songs go on in.
    virtual void singer(std::size_t /*letter*/, std::size_t /*singer*/, bool /*continued*/, LinePlace /*at*/) {}
    // A song under its singer in the index: code, title.
    virtual void indexSong(std::size_t /*row*/, LinePlace /*at*/) {}
    // A line of a compact index: the codes of `rows`, beside the singer's
    // name where `named` (the singer's first line, or their first in a
    // column, `continued` then).
    virtual void singerCodes(std::size_t /*letter*/, std::size_t /*singer*/, std::span<const std::size_t> /*rows*/,
                             bool /*named*/, bool /*continued*/, LinePlace /*at*/) {}
};

// Where the sections, their groups, the index and its letters begin, and the
// body's last page: for the contents, the outline and every footer.
struct SongbookPlan {
    std::vector<int> sectionPages;
    std::vector<std::vector<LinePlace>> groupPlaces;  // of each section, its groups' headings
    int indexPage = 0;                                // 0 without an index
    std::vector<LinePlace> letterPlaces;              // the index's letters' headings
    int lastPage = 0;                                 // 0 without a body
    bool stopped = false;                             // the sink stopped the layout
};

// Lays the body of the book out from page `firstPage` on, into `sink`.
SongbookPlan layOutSongbook(const SongbookOrder& order, const SongbookGeometry& geometry, int firstPage,
                            SongbookPageSink& sink);

}  // namespace karvelo
