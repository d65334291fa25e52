/*
 * Draws the songbook page by page from an order and a plan that already fix what stands where. A
 * page begins with beginPage, takes its titles, headings and songs at given places, and ends with
 * endPage, which adds the header and passes it to writePage for the footer and the document.
 * sectionTitle and indexTitle leave their text in section_, which the headers of the following
 * pages repeat until the next title. rowsAhead announces the rows about to be drawn, so that
 * cellsOf can fetch their cells in batches. The front pages and the total page count must be
 * settled before drawing, since the contents and each footer print page numbers.
 */
#include "core/songbook/songbook_pages.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/catalogue/song_list.h"
#include "core/formats/pdf/pdf_document.h"
#include "core/songbook/songbook_file.h"
#include "core/songbook/songbook_scope.h"
#include "core/songbook/text_key.h"

namespace karvelo {
namespace {

// std::to_string gives only ASCII digits and a minus sign, so widening each char is enough to make
// UTF-16.
std::u16string number(long long value) {
    std::u16string digits;
    for (const char c : std::to_string(value)) digits += static_cast<char16_t>(c);
    return digits;
}

// What marks a heading or a name atop a column it goes on in.
constexpr std::u16string_view kContinued = u"（续）";
// What a song without a title is listed as.
constexpr std::u16string_view kNoTitle = u"（无歌名）";

}  // namespace

// The plan's pages and places are read with the indexes of the order's sections and groups, so
// both must come from the same order. The number of entries depends on the order alone, not on the
// page numbers in the plan.
std::vector<ContentsEntry> contentsOf(const SongbookOrder& order, const SongbookPlan& plan,
                                      const SongbookGeometry& geometry) {
    // A link leads to the top of the heading's line, the section's title over
    // it on the section's first page.
    const auto top = [&](LinePlace at) { return geometry.baseline(at.line) + geometry.lineHeight; };
    const double pageTop = geometry.baseline(0) + geometry.lineHeight;
    std::vector<ContentsEntry> entries;
    for (std::size_t s = 0; s < order.sections.size(); ++s) {
        const TitleSection& section = order.sections[s];
        entries.push_back({decodeHeading(section.heading),
                           u"（" + number(static_cast<long long>(sectionSongs(section))) + u" 首）",
                           plan.sectionPages[s], pageTop, false});
        for (std::size_t g = 0; g < section.groups.size(); ++g) {
            const LinePlace at = plan.groupPlaces[s][g];
            entries.push_back({decodeHeading(section.groups[g].heading), {}, at.page, top(at), true});
        }
    }
    // The index is listed at the level of a section, not of a group, and only where the order has
    // singers.
    if (!order.singers.empty()) entries.push_back({u"歌手索引", {}, plan.indexPage, pageTop, false});
    return entries;
}

// Must agree with where writeFront breaks its pages, as page numbers are fixed before it runs.
// With room for 20 entries on the first page and 30 on later ones, 20 entries give 1 page, 21 give
// 1 + (1 + 29) / 30 = 2, and 51 give 3. The early return also keeps the unsigned subtraction from
// wrapping.
int frontPageCount(std::size_t entries, const SongbookGeometry& geometry) {
    const auto first = static_cast<std::size_t>(geometry.contentsEntriesFrom(geometry.contentsFirstBaseline));
    const auto more = static_cast<std::size_t>(geometry.contentsEntriesFrom(geometry.contentsMoreBaseline));
    if (entries <= first) return 1;
    return 1 + static_cast<int>((entries - first + more - 1) / more);
}

// The result is in thousandths of the type size, the unit of the font's glyph widths, and the
// constructor turns it into codeRoom_. An empty list gives 0.
long widestCode(const SongList& songs, PdfFont& font) {
    TextSetter setter(font);
    long widest = 0;
    for (std::size_t row = 0; row < songs.rowCount(); ++row) {
        const std::string_view code = gbkPrefix(songs.cell(row, SongColumn::Code), kMostBytesShown);
        long width = 0;
        bool plain = true;  // digits and letters, as nearly every code is: no need to decode
        for (const char c : code) {
            // Where char is signed, a byte from 0x80 up is negative and caught by the first test;
            // where it is unsigned, by the second. Either way a multi-byte character ends the
            // quick sum.
            if (c <= ' ' || c >= 0x7F) {
                plain = false;
                break;
            }
            width += font.glyph(static_cast<char32_t>(c)).width;
        }
        // Measured at size 1000 so that it compares with the glyph sums; it replaces what was
        // added up before the loop broke off.
        if (!plain) width = std::lround(setter.cellWidth(code, 1000));
        widest = std::max(widest, width);
    }
    return widest;
}

SongbookPages::SongbookPages(PdfDocument& document, PdfFont& font, const SongList& songs, const SongbookOrder& order,
                             const SongbookGeometry& geometry, const SongbookDetails& details, std::string_view venue,
                             long widest, int pageCount, PageWritten pageWritten)
    : document_(document),
      songs_(songs),
      order_(order),
      geometry_(geometry),
      title_(decodeHeading(details.title)),
      venue_(decodeHeading(venue)),
      songsWord_(decodeHeading(details.songsWord)),
      date_(details.date),
      pageCount_(pageCount),
      pageWritten_(std::move(pageWritten)),
      setter_(font) {
    const SongbookGeometry& g = geometry_;
    codeRoom_ = g.codeRoomFor(widest);
    // The title's share of what the code and two gaps leave; the singer has the rest. In a column
    // of 200 with codes of 30, gaps of 5 and a share of 0.6, the title gets 96 and the singer 64.
    titleRoom_ = (g.columnWidth() - codeRoom_ - 2 * g.fieldGap) * g.titleShare;
    brand_ = venue_.empty() ? title_ : venue_ + u"  " + title_;
}

// Returns false as soon as writePage does, leaving the remaining entries undrawn. Without entries
// it still writes one page, with the titles and the song count.
bool SongbookPages::writeFront(const std::vector<ContentsEntry>& entries, std::size_t songs) {
    const SongbookGeometry& g = geometry_;
    int page = 1;
    const double left = g.left(page);
    const double right = g.right(page);
    const double middle = (left + right) / 2;
    const double wide = right - left;
    // The baselines are fixed, so without a venue its line stays blank and the title does not move
    // up.
    if (!venue_.empty()) setter_.draw(content_, middle, g.venueBaseline, g.venueSize, venue_, wide, Align::Centre);
    setter_.draw(content_, middle, g.titleBaseline, g.titleSize, title_, wide, Align::Centre);
    setter_.draw(content_, middle, g.dateBaseline, g.dateSize, decodeHeading(date_), wide, Align::Centre);
    setter_.draw(content_, middle, g.countBaseline, g.dateSize,
                 u"共 " + number(static_cast<long long>(songs)) + u" " + songsWord_, wide, Align::Centre);
    setter_.draw(content_, left, g.contentsTitleBaseline, g.contentsTitleSize, std::u16string_view(u"目录"), wide);
    content_.rule(left, right, g.contentsTitleRule, g.ruleWidth);
    double y = g.contentsFirstBaseline;
    for (const ContentsEntry& entry : entries) {
        // Tested before an entry is drawn, so a list that just fills a page does not open an empty
        // one after it.
        if (y < g.contentsLastBaseline) {
            // writePage moves page_ on to the next page, and drawHeader takes its margins from
            // page_, so the header must come after it.
            if (!writePage(page++)) return false;
            drawHeader(u"目录");
            y = g.contentsMoreBaseline;
        }
        // The entry, its page number at the right, dots between; a group
        // under its section, indented.
        const double from = g.left(page) + g.contentsIndent * (entry.group ? 3 : 1);
        const double to = g.right(page) - g.contentsIndent;
        const double size = entry.group ? g.songSize : g.contentsSize;
        // The number is drawn first because its width limits the text: what remains also keeps
        // contentsLeastLeader free for the dots.
        const double numberWidth =
            setter_.draw(content_, to, y, size, number(entry.page), g.contentsNumberRoom, Align::Right);
        const double textWidth =
            setter_.draw(content_, from, y, size, entry.text, to - from - numberWidth - g.contentsLeastLeader,
                         Align::Left, entry.suffix);
        content_.rule(from + textWidth + g.leaderGap, to - numberWidth - g.leaderGap, y + 1, g.leaderWidth, true);
        // The whole line leads to the page, from a little below the baseline
        // to a little above the type.
        links_.push_back({from, y - g.contentsStep * 0.25, to, y + g.contentsStep * 0.75, entry.page, entry.top});
        y -= g.contentsStep;
    }
    return writePage(page);
}

// The page number must be the one given to beginPage: the header's margins come from page_, the
// footer's from this argument. The span's first and last are indexes of letters in the index, else
// of groups in its section; where they are equal one heading is printed without a dash.
bool SongbookPages::endPage(int page, const PageSpan& span) {
    // The section and the groups on the page, "国语  二字歌–四字歌"; the
    // index and its letters, "歌手索引  A–C".
    header_ = section_;
    header_ += u"  ";
    if (span.index) {
        header_ += static_cast<char16_t>(order_.singers[span.first].letter);
        if (span.last != span.first) {
            header_ += u"–";
            header_ += static_cast<char16_t>(order_.singers[span.last].letter);
        }
    } else {
        const std::vector<TitleGroup>& groups = order_.sections[span.section].groups;
        header_ += decodeHeading(groups[span.first].heading);
        if (span.last != span.first) {
            header_ += u"–";
            header_ += decodeHeading(groups[span.last].heading);
        }
    }
    drawHeader(header_);
    return writePage(page);
}

void SongbookPages::drawHeader(std::u16string_view text) {
    // What the page holds at the left, the venue and the title at the
    // right, each in at most half the page's text.
    const SongbookGeometry& g = geometry_;
    const double left = g.left(page_);
    const double right = g.right(page_);
    const double half = (right - left) / 2 + g.margin;
    // The brand is measured first and the text at the left gives way to it. With 500 between the
    // edges and a margin of 10, half is 260: a brand of 300 is held to 260 and the text gets 230,
    // while a brand of 100 leaves the text its full 260.
    const double brand = std::min(setter_.width(brand_, g.headerSize), half);
    setter_.draw(content_, left, g.headerBaseline, g.headerSize, text, std::min(half, right - left - brand - g.margin));
    setter_.draw(content_, right, g.headerBaseline, g.headerSize, brand_, half, Align::Right);
    content_.rule(left, right, g.headerRule, g.ruleWidth);
}

// Set across the whole page, not one column. It stands on the second line's baseline, while the
// contents link to the top of the first line, so that the link shows the title in full.
void SongbookPages::sectionTitle(std::size_t section, int page) {
    section_ = decodeHeading(order_.sections[section].heading);
    setter_.draw(content_, geometry_.left(page), geometry_.baseline(1), geometry_.sectionSize, section_,
                 geometry_.right(page) - geometry_.left(page));
}

void SongbookPages::indexTitle(int page) {
    section_ = u"歌手索引";
    setter_.draw(content_, geometry_.left(page), geometry_.baseline(1), geometry_.sectionSize, section_,
                 geometry_.right(page) - geometry_.left(page));
}

void SongbookPages::groupHeading(std::size_t section, std::size_t group, bool continued, LinePlace at) {
    drawHeading(decodeHeading(order_.sections[section].groups[group].heading), continued, at);
}

// Takes the rows in the order they will be drawn. Only the span is kept, so the caller's rows must
// outlive the drawing. The emptied window makes the first cellsOf fill it.
void SongbookPages::rowsAhead(std::span<const std::size_t> rows) {
    ahead_ = rows;
    next_ = 0;
    windowStart_ = 0;
    window_.clear();
}

// Looks up the cells of the next kWindow rows at once and asks for their bytes early, so that they
// can be on their way from memory while earlier songs are drawn.
void SongbookPages::fillWindow() {
    window_.clear();
    windowStart_ = next_;
    for (std::size_t k = next_; k < ahead_.size() && k < next_ + kWindow; ++k) {
        const std::size_t row = ahead_[k];
        const SongCells cells{row, songs_.cell(row, SongColumn::Code), songs_.cell(row, SongColumn::Name),
                              songs_.cell(row, SongColumn::Singer)};
        // A prefetch is only a hint: it changes no result and does not fault, whatever the
        // pointer.
        __builtin_prefetch(cells.code.data());
        __builtin_prefetch(cells.singer.data());
        window_.push_back(cells);
    }
}

// A row that is the next one announced comes from the window and moves next_ on. Another row is
// read straight from the list and leaves next_ alone, so the announced sequence can still go on
// after it.
SongbookPages::SongCells SongbookPages::cellsOf(std::size_t row) {
    if (next_ < ahead_.size() && ahead_[next_] == row) {
        // With a window of 4 rows from 0, next_ at 4 is past its end: the refill starts at 4, and
        // the row is then found at index 0.
        if (next_ >= windowStart_ + window_.size()) fillWindow();
        return window_[next_++ - windowStart_];
    }
    return {row, songs_.cell(row, SongColumn::Code), songs_.cell(row, SongColumn::Name),
            songs_.cell(row, SongColumn::Singer)};
}

void SongbookPages::song(std::size_t row, LinePlace at) {
    drawSong(cellsOf(row), x(at), y(at), titleRoom_, geometry_.columnWidth(), true);
    // placed_ counts songs drawn, not different songs: one listed under a title and under two
    // singers counts three times. writePage reports it to the callback.
    ++placed_;
}

// titleRoom matters only with a singer; without one the title runs to the end of the room.
void SongbookPages::drawSong(const SongCells& cells, double left, double base, double titleRoom, double room,
                             bool withSinger) {
    const SongbookGeometry& g = geometry_;
    const double code =
        setter_.drawCellWhole(content_, left, base, g.songSize, g.smallestCodeSize, cells.code, codeRoom_, room);
    // A code wider than its room (past the smallest size) pushes what follows it on.
    const double titleX = left + std::max(code, codeRoom_) + g.fieldGap;
    // With left 0, a code room of 30, gaps of 5 and a title room of 96, the singer starts at 136
    // and the title runs from 35 to 131. A code 140 wide moves both starts to 145, so the title's
    // end, 140, lies before its start: the title is dropped and the singer still drawn.
    const double singerX = std::max(left + codeRoom_ + titleRoom + 2 * g.fieldGap, titleX);
    const double titleEnd = withSinger ? singerX - g.fieldGap : left + room;
    if (titleEnd > titleX)
        setter_.drawCell(content_, titleX, base, g.songSize, cells.title, titleEnd - titleX, kNoTitle);
    if (withSinger && left + room > singerX)
        setter_.drawCell(content_, singerX, base, g.songSize, cells.singer, left + room - singerX);
}

// The letter is an index into the order's groups, which hold only letters in use, so 0 need not be
// A.
void SongbookPages::letterHeading(std::size_t letter, bool continued, LinePlace at) {
    drawHeading(std::u16string(1, static_cast<char16_t>(order_.singers[letter].letter)), continued, at);
}

// Leaves the name in name_ for the caller to draw at once; the next call overwrites it.
void SongbookPages::makeName(std::size_t letter, std::size_t singer) {
    const SingerEntry& entry = order_.singers[letter].singers[singer];
    decodeCell(songs_.cell(entry.nameRow, SongColumn::Singer), name_);
    // A cell that names others too ("刘德华/张学友") names this singer by
    // its part; a singer spelled both ways, by both ("陈奕迅（陳奕迅）").
    if (const std::u16string part = decodeHeading(singerName(songs_, entry)); !part.empty() && part != name_)
        name_ = part;
    if (!entry.otherSpelling.empty()) name_ += u"（" + decodeHeading(entry.otherSpelling) + u"）";
}

void SongbookPages::singer(std::size_t letter, std::size_t singer, bool continued, LinePlace at) {
    // A name a reader scans for: larger than the songs under it, on a band
    // of grey the line's height, between the lines above and below.
    const SongbookGeometry& g = geometry_;
    const double band = g.lineHeight - 1;
    content_.band(x(at), y(at) - band * 0.25, g.columnWidth(), band, g.singerBand);
    makeName(letter, singer);
    setter_.draw(content_, x(at) + 2, y(at), g.singerSize, name_, g.columnWidth() - 4, Align::Left,
                 continued ? kContinued : std::u16string_view());
}

// Draws one line of codes, so rows should hold at most compactCodes; more would run past the
// column. Where named is false the name's place stays blank, as on a singer's further lines.
void SongbookPages::singerCodes(std::size_t letter, std::size_t singer, std::span<const std::size_t> rows, bool named,
                                bool continued, LinePlace at) {
    // The codes at the right, each in the room of the widest; the name in
    // what they leave, on grey as in the full index.
    const SongbookGeometry& g = geometry_;
    const double step = g.compactCodeRoom + g.fieldGap;
    // No gap follows the last code. Three codes of 40 with gaps of 5 take 3 * 45 - 5 = 130, so in
    // a column of 200 they start at 70, 115 and 160, the last ending at the column's edge.
    const double codesWidth = g.compactCodes * step - g.fieldGap;
    const double codesX = x(at) + g.columnWidth() - codesWidth;
    if (named) {
        const double band = g.lineHeight - 1;
        const double nameRoom = codesX - g.fieldGap - x(at);
        content_.band(x(at), y(at) - band * 0.25, nameRoom + g.fieldGap / 2, band, g.singerBand);
        makeName(letter, singer);
        setter_.draw(content_, x(at) + 2, y(at), g.singerSize, name_, nameRoom - 2, Align::Left,
                     continued ? kContinued : std::u16string_view());
    }
    // Codes fill from the left of their area, so a line with a single code leaves it the room of
    // the absent ones too. cellsOf is asked in the order of rows, which keeps the window in step.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double codeX = codesX + static_cast<double>(i) * step;
        // The last code of a line may go on to the line's end, past that the smallest size.
        const double most = i + 1 == rows.size() ? x(at) + g.columnWidth() - codeX : g.compactCodeRoom;
        setter_.drawCellWhole(content_, codeX, y(at), g.songSize, g.smallestCodeSize, cellsOf(rows[i]).code,
                              g.compactCodeRoom, most);
    }
    placed_ += rows.size();
}

void SongbookPages::indexSong(std::size_t row, LinePlace at) {
    const double indent = geometry_.indexIndent;
    // The indent is taken from the room as well as added to the left, so the title still ends at
    // the column's edge. The 0 is the title room, unused without a singer.
    drawSong(cellsOf(row), x(at) + indent, y(at), 0, geometry_.columnWidth() - indent, false);
    ++placed_;
}

void SongbookPages::drawHeading(std::u16string_view text, bool continued, LinePlace at) {
    const SongbookGeometry& g = geometry_;
    setter_.draw(content_, x(at), y(at) + g.headingLift, g.headingSize, text, g.columnWidth(), Align::Left,
                 continued ? kContinued : std::u16string_view());
    // The rule spans the column however short the heading is.
    content_.rule(x(at), x(at) + g.columnWidth(), y(at) - g.headingRuleDrop, g.ruleWidth);
}

void SongbookPages::beginPage(int page) { page_ = page; }

// Closes the page: what is drawn after this goes on the next one. The page is already in the
// document when the callback is asked, so a false answer stops what follows, not this page.
// Without a callback the answer is true.
bool SongbookPages::writePage(int page) {
    const SongbookGeometry& g = geometry_;
    setter_.draw(content_, (g.left(page) + g.right(page)) / 2, g.footerBaseline, g.headerSize,
                 u"第 " + number(page) + u" 页 / 共 " + number(pageCount_) + u" 页", g.pageWidth, Align::Centre);
    content_.finish(stream_);
    // The page's content is moved into the document, and what addPage returns becomes the buffer
    // for the next page.
    stream_ = document_.addPage(std::move(stream_), links_);
    // Links belong to one page; left in place they would be added again to the next.
    links_.clear();
    page_ = page + 1;
    return !pageWritten_ || pageWritten_(placed_);
}

}  // namespace karvelo
