// The songbook's layout through a sink that records where each line goes
// (page.column.line) and what each page holds (its running header's part
// and groups or letters): sections from pages of their own, headings kept
// with the lines after them, column and page breaks, every column that goes
// on with a group, a letter or a singer starting with its heading again, and
// a stop between pages. A small column (six lines, two kept for a section's
// title) makes every break happen in a few songs.
#include "core/songbook/songbook_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace karvelo {
namespace {

class RecordingSink final : public SongbookPageSink {
public:
    std::vector<std::string> lines;
    int stopAfter = 0;  // pages; 0: never

    bool endPage(int page, const PageSpan& span) override {
        lines.push_back("end " + std::to_string(page) + (span.index ? " index " : " titles ") +
                        (span.index ? "" : std::to_string(span.section) + " ") + std::to_string(span.first) + "-" +
                        std::to_string(span.last));
        return stopAfter == 0 || ++ended_ < stopAfter;
    }
    void sectionTitle(std::size_t section, int page) override {
        lines.push_back(std::to_string(page) + " section " + std::to_string(section));
    }
    void indexTitle(int page) override { lines.push_back(std::to_string(page) + " index"); }
    void groupHeading(std::size_t section, std::size_t group, bool continued, LinePlace at) override {
        add(at, "heading " + std::to_string(section) + "." + std::to_string(group) + (continued ? " continued" : ""));
    }
    void song(std::size_t row, LinePlace at) override { add(at, "song " + std::to_string(row)); }
    void letterHeading(std::size_t letter, bool continued, LinePlace at) override {
        add(at, "letter " + std::to_string(letter) + (continued ? " continued" : ""));
    }
    void singer(std::size_t letter, std::size_t singer, bool continued, LinePlace at) override {
        add(at, "singer " + std::to_string(letter) + "." + std::to_string(singer) + (continued ? " continued" : ""));
    }
    void indexSong(std::size_t row, LinePlace at) override { add(at, "index song " + std::to_string(row)); }
    void singerCodes(std::size_t letter, std::size_t singer, std::span<const std::size_t> rows, bool named,
                     bool continued, LinePlace at) override {
        std::string codes;
        for (const std::size_t row : rows) codes += " " + std::to_string(row);
        add(at, "codes " + std::to_string(letter) + "." + std::to_string(singer) + (named ? " named" : "") +
                    (continued ? " continued" : "") + codes);
    }

private:
    void add(LinePlace at, const std::string& what) {
        lines.push_back(std::to_string(at.page) + "." + std::to_string(at.column) + "." + std::to_string(at.line) +
                        " " + what);
    }
    int ended_ = 0;
};

SongbookGeometry smallColumns(int lines = 6) {
    SongbookGeometry geometry;
    geometry.linesPerColumn = lines;
    geometry.sectionTitleLines = 2;
    return geometry;
}

// Rows first, first + 1, ...
std::vector<std::size_t> rows(std::size_t first, std::size_t count) {
    std::vector<std::size_t> made;
    for (std::size_t i = 0; i < count; ++i) made.push_back(first + i);
    return made;
}

TitleSection section(std::vector<std::vector<std::size_t>> groups) {
    TitleSection made{"国语", {}};
    for (std::vector<std::size_t>& group : groups) made.groups.push_back({2, "二字歌", std::move(group)});
    return made;
}

SingerGroup letter(char name, std::vector<std::vector<std::size_t>> singers) {
    SingerGroup made{name, {}};
    for (std::vector<std::size_t>& songs : singers) made.singers.push_back({songs.front(), std::move(songs), {}, 0});
    return made;
}

std::vector<std::string> layOut(const SongbookOrder& order, SongbookPlan* plan = nullptr, int stopAfter = 0,
                                int lines = 6, int compactCodes = 0) {
    RecordingSink sink;
    sink.stopAfter = stopAfter;
    SongbookGeometry geometry = smallColumns(lines);
    geometry.compactCodes = compactCodes;
    const SongbookPlan made = layOutSongbook(order, geometry, 2, sink);
    if (plan) *plan = made;
    return sink.lines;
}

// A heading opens a column on its top line, or has a line left empty above
// it; one that would end a column without a song under it goes to the next.
// Each section starts a page, under its title.
TEST(SongbookLayout, SectionsHeadingsAndBreaks) {
    struct Case {
        const char* name;
        int columnLines;
        std::vector<TitleSection> sections;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"columns, a page, a second section",
         6,
         {section({rows(10, 3), rows(20, 5)}), section({rows(30, 1)})},
         {
             "2 section 0",
             "2.0.2 heading 0.0",
             "2.0.3 song 10",
             "2.0.4 song 11",
             "2.0.5 song 12",
             "2.1.2 heading 0.1",
             "2.1.3 song 20",
             "2.1.4 song 21",
             "2.1.5 song 22",
             "end 2 titles 0 0-1",
             "3.0.0 heading 0.1 continued",  // a page without a title: from the top
             "3.0.1 song 23",
             "3.0.2 song 24",
             "end 3 titles 0 1-1",
             "4 section 1",
             "4.0.2 heading 1.0",
             "4.0.3 song 30",
             "end 4 titles 1 0-0",
         }},
        {"a heading with a line empty above it",
         8,
         {section({rows(10, 1), rows(20, 1)})},
         {"2 section 0", "2.0.2 heading 0.0", "2.0.3 song 10", "2.0.5 heading 0.1", "2.0.6 song 20",
          "end 2 titles 0 0-1"}},
        {"a heading that would end its column alone",
         6,
         {section({rows(10, 2), rows(20, 1)})},
         {"2 section 0", "2.0.2 heading 0.0", "2.0.3 song 10", "2.0.4 song 11", "2.1.2 heading 0.1", "2.1.3 song 20",
          "end 2 titles 0 0-1"}},
        {"a group continued in the next column; a page of two groups",
         6,
         {section({rows(10, 5), rows(20, 1), rows(30, 1)})},
         {"2 section 0", "2.0.2 heading 0.0", "2.0.3 song 10", "2.0.4 song 11", "2.0.5 song 12",
          "2.1.2 heading 0.0 continued", "2.1.3 song 13", "2.1.4 song 14", "end 2 titles 0 0-0", "3.0.0 heading 0.1",
          "3.0.1 song 20", "3.0.3 heading 0.2", "3.0.4 song 30", "end 3 titles 0 1-2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongbookOrder order;
        order.sections = c.sections;
        EXPECT_EQ(layOut(order, nullptr, 0, c.columnLines), c.lines);
    }
    SongbookOrder order;
    order.sections = cases[0].sections;
    SongbookPlan plan;
    layOut(order, &plan);
    EXPECT_EQ(plan.sectionPages, (std::vector<int>{2, 4}));
    EXPECT_EQ(plan.indexPage, 0);
    EXPECT_EQ(plan.lastPage, 4);
    EXPECT_FALSE(plan.stopped);
}

// The index: a letter's heading kept with its first singer and their first
// song; a column that goes on with a letter starts with the letter again, and
// with the singer's name again where their songs go on.
TEST(SongbookLayout, IndexLettersAndSingersGoOnUnderTheirNames) {
    SongbookOrder order;
    order.singers = {letter('A', {rows(10, 2), rows(20, 5)}), letter('B', {rows(30, 1)})};
    SongbookPlan plan;
    const std::vector<std::string> expected = {
        "2 index",
        "2.0.2 letter 0",
        "2.0.3 singer 0.0",
        "2.0.4 index song 10",
        "2.0.5 index song 11",
        "2.1.2 letter 0 continued",  // a new singer, the letter going on
        "2.1.3 singer 0.1",
        "2.1.4 index song 20",
        "2.1.5 index song 21",
        "end 2 index 0-0",
        "3.0.0 letter 0 continued",
        "3.0.1 singer 0.1 continued",
        "3.0.2 index song 22",
        "3.0.3 index song 23",
        "3.0.4 index song 24",
        "3.1.0 letter 1",  // kept with a singer and a song: no room for three lines and the one above
        "3.1.1 singer 1.0",
        "3.1.2 index song 30",
        "end 3 index 0-1",
    };
    EXPECT_EQ(layOut(order, &plan), expected);
    EXPECT_EQ(plan.indexPage, 2);
    EXPECT_EQ(plan.lastPage, 3);
}

// A compact index: each singer's codes beside the name, so many a line (here
// three); a letter's heading kept with its first singer's first line; atop
// a column the codes go on in, the letter again and the name marked
// continued on the line itself. The plan keeps where every group and letter
// begins, for the contents and the outline.
TEST(SongbookLayout, CompactIndexCodesBesideTheirSinger) {
    SongbookOrder order;
    order.sections = {section({rows(1, 2), rows(5, 1)})};
    order.singers = {letter('A', {rows(10, 2), rows(20, 7)}), letter('B', {rows(30, 1)})};
    SongbookPlan plan;
    const std::vector<std::string> expected = {
        "2 section 0",
        "2.0.2 heading 0.0",
        "2.0.3 song 1",
        "2.0.4 song 2",
        "2.1.2 heading 0.1",
        "2.1.3 song 5",
        "end 2 titles 0 0-1",
        "3 index",
        "3.0.2 letter 0",
        "3.0.3 codes 0.0 named 10 11",
        "3.0.4 codes 0.1 named 20 21 22",
        "3.0.5 codes 0.1 23 24 25",
        "3.1.2 letter 0 continued",
        "3.1.3 codes 0.1 named continued 26",
        "end 3 index 0-0",
        "4.0.0 letter 1",  // no room left for a line empty above it, the heading and a line
        "4.0.1 codes 1.0 named 30",
        "end 4 index 1-1",
    };
    const std::vector<std::string> laid = layOut(order, &plan, 0, 6, 3);
    EXPECT_EQ(laid, expected);
    EXPECT_EQ(plan.sectionPages, std::vector<int>{2});
    ASSERT_EQ(plan.groupPlaces.size(), 1u);
    EXPECT_EQ(plan.groupPlaces[0], (std::vector<LinePlace>{{2, 0, 2}, {2, 1, 2}}));
    EXPECT_EQ(plan.indexPage, 3);
    EXPECT_EQ(plan.letterPlaces, (std::vector<LinePlace>{{3, 0, 2}, {4, 0, 0}}));
}

// A sink that says stop after a page ends the layout there.
TEST(SongbookLayout, StopsWhenTheSinkSaysSo) {
    SongbookOrder order;
    order.sections = {section({rows(0, 40)}), section({rows(100, 40)})};
    SongbookPlan plan;
    const std::vector<std::string> laid = layOut(order, &plan, 2);
    EXPECT_TRUE(plan.stopped);
    EXPECT_EQ(laid.back(), "end 3 titles 0 0-0");
    EXPECT_EQ(std::count_if(laid.begin(), laid.end(), [](const std::string& l) { return l.starts_with("end"); }), 2);
}

}  // namespace
}  // namespace karvelo
