// Columns are filled line by line, a page's columns one after another. A
// heading has a line left empty above it unless it opens a column, and is
// kept in one column with the lines that must follow it. What is open when a
// column ends (a group, a letter, a singer) is named again atop the next.
#include "core/songbook/songbook_layout.h"

#include <algorithm>

namespace karvelo {
namespace {

class Layout {
public:
    Layout(const SongbookGeometry& geometry, SongbookPageSink& sink, int firstPage)
        : geometry_(geometry), sink_(sink), page_(firstPage - 1) {}

    SongbookPlan run(const SongbookOrder& order) {
        for (std::size_t s = 0; s < order.sections.size() && !plan_.stopped; ++s) titles(order.sections[s], s);
        if (!order.singers.empty() && !plan_.stopped) index(order.singers);
        if (started_ && !plan_.stopped) endPage();
        return plan_;
    }

private:
    void titles(const TitleSection& section, std::size_t s) {
        newPage(geometry_.sectionTitleLines, {false, s, 0, 0});
        if (plan_.stopped) return;
        plan_.sectionPages.push_back(page_);
        plan_.groupPlaces.emplace_back();
        sink_.sectionTitle(s, page_);
        for (std::size_t g = 0; g < section.groups.size(); ++g) {
            const std::vector<std::size_t>& rows = section.groups[g].rows;
            const LinePlace at = heading(g, 1);
            if (plan_.stopped) return;
            plan_.groupPlaces.back().push_back(at);
            sink_.groupHeading(s, g, false, at);
            open_.group = true;
            open_.groupIndex = g;
            if (!placeRows(rows, g, [&](std::size_t row, LinePlace place) { sink_.song(row, place); })) return;
            open_.group = false;
        }
    }

    void index(const std::vector<SingerGroup>& letters) {
        newPage(geometry_.sectionTitleLines, {true, 0, 0, 0});
        if (plan_.stopped) return;
        plan_.indexPage = page_;
        sink_.indexTitle(page_);
        const bool compact = geometry_.compactCodes > 0;
        for (std::size_t l = 0; l < letters.size(); ++l) {
            const LinePlace at = heading(l, compact ? 1 : 2);
            if (plan_.stopped) return;
            plan_.letterPlaces.push_back(at);
            sink_.letterHeading(l, false, at);
            open_.letter = true;
            open_.letterIndex = l;
            const std::vector<SingerEntry>& singers = letters[l].singers;
            if (compact) {
                if (!compactSingers(singers, l)) return;
                open_.letter = false;
                continue;
            }
            for (std::size_t s = 0; s < singers.size(); ++s) {
                const std::vector<std::size_t>& rows = singers[s].rows;
                const LinePlace name = line(l, 1);
                if (plan_.stopped) return;
                sink_.singer(l, s, false, name);
                open_.singer = true;
                open_.singerIndex = s;
                if (!placeRows(rows, l, [&](std::size_t row, LinePlace place) { sink_.indexSong(row, place); })) return;
                open_.singer = false;
            }
            open_.letter = false;
        }
    }

    // The singers of letter `l` in a compact index: their codes so many a
    // line, the name on the first line and again atop a column the codes go
    // on in. False when the sink stopped the layout.
    bool compactSingers(const std::vector<SingerEntry>& singers, std::size_t l) {
        const auto perLine = static_cast<std::size_t>(geometry_.compactCodes);
        for (std::size_t s = 0; s < singers.size(); ++s) {
            const std::span<const std::size_t> rows(singers[s].rows);
            sink_.rowsAhead(rows);
            LinePlace last{};
            for (std::size_t from = 0; from < rows.size(); from += perLine) {
                const LinePlace at = line(l, 0);
                if (plan_.stopped) return false;
                const bool moved = from > 0 && (at.page != last.page || at.column != last.column);
                sink_.singerCodes(l, s, rows.subspan(from, std::min(perLine, rows.size() - from)), from == 0 || moved,
                                  moved, at);
                last = at;
            }
        }
        return true;
    }

    // A line for each of `rows`, of group (or letter) `part`, drawn by
    // draw(row, place); false when the sink stopped the layout.
    template <typename Draw>
    bool placeRows(const std::vector<std::size_t>& rows, std::size_t part, Draw draw) {
        sink_.rowsAhead(rows);
        for (const std::size_t row : rows) {
            const LinePlace place = line(part, 0);
            if (plan_.stopped) return false;
            draw(row, place);
        }
        return true;
    }

    // A line of group (or letter) `part`, with room kept for `keep` lines
    // after it in the same column.
    LinePlace line(std::size_t part, int keep) {
        if (!fits(1 + keep)) nextColumn();
        return take(1, part);
    }
    // A heading of group (or letter) `part`, and room for `keep` lines under it.
    LinePlace heading(std::size_t part, int keep) {
        if (!fits(2 + keep)) nextColumn();
        return take(atTop() ? 1 : 2, part);
    }

    bool atTop() const { return line_ == top_; }
    // Whether `lines` more go in this column; a column's first line always
    // goes, whatever is kept with it.
    bool fits(int lines) const { return atTop() || line_ + lines <= geometry_.linesPerColumn; }

    LinePlace take(int lines, std::size_t part) {
        const LinePlace at{page_, column_, line_ + lines - 1};
        line_ += lines;
        if (!spanStarted_) span_.first = part;
        spanStarted_ = true;
        span_.last = part;
        return at;
    }

    void nextColumn() {
        if (column_ + 1 < geometry_.columns) {
            ++column_;
            line_ = top_;
        } else {
            newPage(0, span_);
            if (plan_.stopped) return;
        }
        // What goes on here is named again, from the top.
        if (open_.group) sink_.groupHeading(span_.section, open_.groupIndex, true, take(1, open_.groupIndex));
        if (open_.letter) sink_.letterHeading(open_.letterIndex, true, take(1, open_.letterIndex));
        if (open_.singer) sink_.singer(open_.letterIndex, open_.singerIndex, true, take(1, open_.letterIndex));
    }

    // A new page of `part` (its section, or the index) whose first
    // `reserved` lines, in every column, are kept for a title.
    void newPage(int reserved, PageSpan part) {
        if (started_) endPage();
        if (plan_.stopped) return;
        started_ = true;
        ++page_;
        plan_.lastPage = page_;
        column_ = 0;
        top_ = line_ = reserved;
        span_ = part;
        spanStarted_ = false;
        sink_.beginPage(page_);
    }

    void endPage() {
        if (!sink_.endPage(page_, span_)) plan_.stopped = true;
    }

    const SongbookGeometry& geometry_;
    SongbookPageSink& sink_;
    SongbookPlan plan_;
    int page_;
    int column_ = 0;
    int line_ = 0;
    int top_ = 0;
    bool started_ = false;
    PageSpan span_;
    bool spanStarted_ = false;
    // What the lines to come go on with: a group of the section's titles, or
    // a letter of the index and a singer of it.
    struct Open {
        bool group = false;
        std::size_t groupIndex = 0;
        bool letter = false;
        std::size_t letterIndex = 0;
        bool singer = false;
        std::size_t singerIndex = 0;
    } open_;
};

}  // namespace

SongbookPlan layOutSongbook(const SongbookOrder& order, const SongbookGeometry& geometry, int firstPage,
                            SongbookPageSink& sink) {
    return Layout(geometry, sink, firstPage).run(order);
}

}  // namespace karvelo
