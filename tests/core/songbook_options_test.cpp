// The songbook's options: the measures each choice of paper, columns and
// type gives (the usual book's exactly as it was first printed), the batch
// tool's values read or refused, which sections a book holds and in which
// order, the index of the chosen languages' songs alone, and the page count
// the settings show, which is the book's. What the pages look like is read
// back by other programs' readers (tests/songbook).
#include "core/songbook/songbook_options.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/file_io.h"
#include "core/base/text_codec.h"
#include "core/catalogue/song_list.h"
#include "core/songbook/songbook_file.h"
#include "core/songbook/songbook_scope.h"
#include "scratch_folder.h"

using namespace karvelo;
using karvelo::testing::ScratchFolder;

namespace {

std::string readAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string fontPath() {
    std::string path;
    EXPECT_TRUE(findSongbookFont(runningProgramFolder(), "book.pdf", path));
    return path;
}

struct Song {
    std::string code, title, singer, language;  // UTF-8
};

SongList listOf(const std::vector<Song>& songs) {
    SongBatch batch;
    for (const Song& s : songs)
        batch.addRow(
            {gbkFromUtf8(s.title), gbkFromUtf8(s.singer), gbkFromUtf8(s.language), "", "0", "f.mpg", "", "", s.code});
    SongList list;
    list.append(std::move(batch));
    return list;
}

// Songs of `languages`, so many each, by two singers a language.
SongList songsIn(const std::vector<std::pair<std::string, int>>& languages) {
    std::vector<Song> songs;
    int code = 10000000;
    for (const auto& [language, count] : languages)
        for (int i = 0; i < count; ++i)
            songs.push_back({std::to_string(code++), "歌" + std::to_string(i % 7),
                             language + "歌手" + std::to_string(i % 2), language});
    return listOf(songs);
}

std::vector<std::string> headings(const SongbookOrder& order, const std::vector<std::size_t>& sections) {
    std::vector<std::string> made;
    for (const std::size_t s : sections) made.push_back(order.sections[s].heading);
    return made;
}

}  // namespace

// The usual book's measures are the first book's, so that its pages are as
// they were; other choices keep every line inside its column and every
// column inside the page.
TEST(SongbookOptions, Measures) {
    const SongbookGeometry first;
    const SongbookGeometry usual = songbookGeometry({});
    EXPECT_EQ(usual.linesPerColumn, first.linesPerColumn);
    for (const auto& [name, a, b] : {std::tuple{"page", usual.pageHeight, first.pageHeight},
                                     {"first baseline", usual.firstBaseline, first.firstBaseline},
                                     {"header", usual.headerBaseline, first.headerBaseline},
                                     {"contents", usual.contentsFirstBaseline, first.contentsFirstBaseline},
                                     {"line", usual.lineHeight, first.lineHeight},
                                     {"column", usual.columnWidth(), first.columnWidth()},
                                     {"code room", usual.codeRoomFor(5000), first.codeRoomFor(5000)}})
        EXPECT_NEAR(a, b, 1e-9) << name;

    struct Case {
        SongbookPaper paper;
        int columns;
        double size;
        double binding;
    };
    const Case cases[] = {
        {SongbookPaper::A4, 2, 9, 0},     {SongbookPaper::A4, 1, 10.5, 0}, {SongbookPaper::A4, 3, 12, 20},
        {SongbookPaper::A5, 3, 9, 0},     {SongbookPaper::A5, 2, 12, 5},   {SongbookPaper::B5, 1, 9, 0},
        {SongbookPaper::B5, 2, 10.5, 10}, {SongbookPaper::A5, 3, 12, 20},  // the narrowest columns
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(paperSize(c.paper).name) + " " + std::to_string(c.columns) + " " +
                     std::to_string(c.size));
        SongbookOptions options;
        options.paper = c.paper;
        options.columns = c.columns;
        options.typeSize = c.size;
        options.bindingMargin = c.binding;
        for (const SongbookIndex index : {SongbookIndex::Full, SongbookIndex::Compact}) {
            options.index = index;
            const SongbookGeometry g = songbookGeometry(options, 8 * 553);  // eight digits
            EXPECT_EQ(g.songSize, c.size);
            // The page's lines, the last above the footer, one more would not be.
            EXPECT_GT(g.baseline(g.linesPerColumn - 1), g.footerBaseline + g.headerSize + g.lineHeight / 2);
            EXPECT_LT(g.baseline(g.linesPerColumn), g.contentsLastBaseline);
            EXPECT_LT(g.firstBaseline + g.lineHeight, g.headerRule);
            // A contents page after the first: its first entry, a language's
            // in its larger type, under the header's rule.
            EXPECT_LT(g.contentsMoreBaseline + g.contentsSize, g.headerRule - g.ruleWidth);
            EXPECT_LT(g.contentsFirstBaseline + g.contentsSize, g.contentsTitleRule - g.ruleWidth);
            for (const int page : {1, 2}) {
                EXPECT_NEAR(g.columnX(page, c.columns - 1) + g.columnWidth(), g.right(page), 1e-9);
                EXPECT_NEAR(g.right(page) - g.left(page), g.pageWidth - 2 * g.margin - c.binding * 72 / 25.4, 1e-9);
            }
            EXPECT_GT(g.left(1), g.left(2) - 1e-9);  // the binding on the inner edge
            // The codes' room takes eight digits whole, and leaves the title room.
            EXPECT_GE(g.codeRoomFor(8 * 553), 8 * 0.553 * c.size - 1e-9);
            if (index == SongbookIndex::Compact) {
                ASSERT_GE(g.compactCodes, 1);
                EXPECT_GE(g.compactCodeRoom, 8 * 0.553 * c.size - 1e-9);
                EXPECT_LE(g.compactCodes * (g.compactCodeRoom + g.fieldGap) - g.fieldGap,
                          g.columnWidth() * (1 - g.compactNameShare) + 1e-9);
            } else {
                EXPECT_EQ(g.compactCodes, 0);
            }
        }
    }
}

// The batch tool's values, each read or refused with its option's failure.
TEST(SongbookOptions, ValuesReadOrRefused) {
    struct Case {
        const char* option;
        const char* value;
        bool read;
    };
    const Case cases[] = {
        {"--paper", "A4", true},
        {"--paper", "a5", true},
        {"--paper", "B5", true},
        {"--paper", "A3", false},
        {"--paper", "", false},
        {"--columns", "1", true},
        {"--columns", "3", true},
        {"--columns", "0", false},
        {"--columns", "4", false},
        {"--columns", "2.5", false},
        {"--columns", "two", false},
        {"--font-size", "9", true},
        {"--font-size", "10.5", true},
        {"--font-size", "五号", true},
        {"--font-size", "12.0", true},
        {"--font-size", "11", false},
        {"--font-size", "-9", false},
        {"--index", "full", true},
        {"--index", "Compact", true},
        {"--index", "none", true},
        {"--index", "short", false},
        {"--binding-margin", "0", true},
        {"--binding-margin", "12.5", true},
        {"--binding-margin", "20", true},
        {"--binding-margin", "20.5", false},
        {"--binding-margin", "-1", false},
        {"--binding-margin", "1e1", false},
        {"--binding-margin", "nan", false},
        {"--languages", "国语", true},
        {"--languages", "英语, 国语", true},
        {"--languages", "国语，粤语", true},
        {"--languages", "国语,,粤语", false},
        {"--languages", "", false},
        {"--languages", "国语,国语", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        SongbookOptions options;
        const std::string_view option = c.option;
        const Outcome read = option == "--paper"       ? readPaper(option, c.value, options.paper)
                             : option == "--columns"   ? readColumns(option, c.value, options.columns)
                             : option == "--font-size" ? readTypeSize(option, c.value, options.typeSize)
                             : option == "--index"     ? readIndex(option, c.value, options.index)
                             : option == "--languages" ? readLanguages(option, c.value, options.languages)
                                                       : readBindingMargin(option, c.value, options.bindingMargin);
        EXPECT_EQ(read.ok(), c.read);
        if (!read.ok()) {
            EXPECT_EQ(read.failure().path, c.option);
            EXPECT_EQ(read.failure().reason, c.value);
        }
    }
    SongbookOptions options;
    ASSERT_TRUE(readLanguages("--languages", " 英语 ,國語，粤语", options.languages));
    EXPECT_EQ(options.languages, (std::vector<std::string>{"英语", "國語", "粤语"}));
    ASSERT_TRUE(readTypeSize("--font-size", "小四", options.typeSize));
    EXPECT_EQ(options.typeSize, 12);
}

// Which sections a book holds, in which order: by default the languages
// customers look for first, then the others by size; as chosen, in the
// order chosen, a language named in any spelling that reads alike; and the
// index of the chosen languages' songs alone.
TEST(SongbookScope, SectionsChosenAndOrdered) {
    const SongList songs =
        songsIn({{"德语", 9}, {"韩语", 8}, {"法语", 7}, {"英语", 6}, {"國語", 2}, {"闽南语(台语)", 3}, {"", 4}});
    const SongbookOrder order = orderSongbook(songs);
    struct Case {
        const char* name;
        std::vector<std::string> chosen;
        std::vector<std::string> sections;
    };
    const Case cases[] = {
        {"every language", {}, {"國語", "闽南语(台语)", "英语", "韩语", "德语", "法语", "其他"}},
        {"chosen and ordered", {"英语", "国语"}, {"英语", "國語"}},
        {"in other spellings", {"韓語", "閩南語", "其他"}, {"韩语", "闽南语(台语)", "其他"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> sections;
        ASSERT_TRUE(chooseSections(order, c.chosen, sections));
        EXPECT_EQ(headings(order, sections), c.sections);
        ASSERT_TRUE(languagesKnown(songs, c.chosen));
        // The index of their songs alone: each song under its singer once.
        const SongbookOrder scoped = scopedOrder(order, sections, SongbookIndex::Compact);
        std::vector<std::size_t> titles, index;
        for (const TitleSection& section : scoped.sections)
            for (const TitleGroup& group : section.groups)
                titles.insert(titles.end(), group.rows.begin(), group.rows.end());
        for (const SingerGroup& letter : scoped.singers)
            for (const SingerEntry& singer : letter.singers) {
                EXPECT_FALSE(singer.rows.empty());
                index.insert(index.end(), singer.rows.begin(), singer.rows.end());
            }
        std::sort(titles.begin(), titles.end());
        std::sort(index.begin(), index.end());
        const std::size_t withSinger = titles.size();  // every song here has one
        EXPECT_EQ(index.size(), withSinger);
        EXPECT_EQ(index, titles);
        EXPECT_TRUE(scopedOrder(order, sections, SongbookIndex::None).singers.empty());
    }
    // Refused: a language the list lacks, one named twice.
    const Outcome unknown = languagesKnown(songs, {"英语", "日语"});
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.failure().kind, FailureKind::UnknownSongbookLanguage);
    EXPECT_EQ(unknown.failure().reason, "日语");
    const Outcome twice = languagesKnown(songs, {"国语", "國語"});
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.failure().kind, FailureKind::SongbookLanguagesRefused);
    std::vector<std::size_t> sections;
    EXPECT_FALSE(chooseSections(order, {"國語", "国语"}, sections));
    // A book of new songs may lack a language the list has: it is left out.
    ASSERT_TRUE(chooseSections(order, {"日语", "英语"}, sections));
    EXPECT_EQ(headings(order, sections), std::vector<std::string>{"英语"});
}

// A language outside code page 936, from a UTF-8 catalogue (its cells hold
// GB 18030's four-byte codes, as the import converts them), named as the
// book names it: a language of the list, choosing its own section. Found by
// songbook_fuzzer: the names were turned into the code page's bytes alone,
// "Ѹ语" into "?语", which reads as "语", so that the batch tool refused it
// as no language of the list, and "Ѹ语" chose the section of "Ѻ语" too (and
// the two named together were refused as one language named twice).
TEST(SongbookScope, LanguagesOutsideTheCodePage) {
    SongBatch batch;
    for (const char* language : {"Ѹ语", "Ѻ语", "Ѹ语"})
        batch.addRow({gbkFromUtf8("歌"), gbkFromUtf8("某"), toGb18030(language, SourceEncoding::Utf8), "", "0", "f.mpg",
                      "", "", "1"});
    SongList songs;
    songs.append(std::move(batch));
    const SongbookOrder order = orderSongbook(songs);
    ASSERT_EQ(order.sections.size(), 2u);
    EXPECT_EQ(order.sections[0].heading, "Ѹ语");
    EXPECT_TRUE(languagesKnown(songs, {"Ѻ语", "Ѹ语"}));
    std::vector<std::size_t> sections;
    ASSERT_TRUE(chooseSections(order, {"Ѻ语"}, sections));
    EXPECT_EQ(headings(order, sections), std::vector<std::string>{"Ѻ语"});
    ASSERT_TRUE(chooseSections(order, {"Ѻ语", "Ѹ语"}, sections));
    EXPECT_EQ(headings(order, sections), (std::vector<std::string>{"Ѻ语", "Ѹ语"}));
    EXPECT_EQ(usualSections(order), (std::vector<std::size_t>{0, 1}));
}

// Language cells of bytes that are not GBK, as a damaged catalogue has
// them: each section's name, as the draft offers it, is a language of the
// list and chooses its own section. Found by songbook_fuzzer: the names
// were read from their first 1,024 bytes as the cells are, but a lead byte
// without its trail byte is U+FFFD in a name and four bytes again, so that
// a name's first bytes held fewer characters than its cell's: the batch
// tool refused a name of 300 "粤" and such bytes (146 of them read, not the
// cell's 256) as no language of the list, and two languages alike but for
// their last characters chose each other's section as one language.
TEST(SongbookScope, LanguagesOfBytesThatAreNotGbk) {
    std::string language, damaged;
    for (int i = 0; i < 300; ++i) language += gbkFromUtf8("粤") + "\xD3\x01";
    for (int i = 0; i < 300; ++i) damaged += "\xD3\x01";
    SongBatch batch;
    for (const std::string& cell :
         {language, gbkFromUtf8("国语"), damaged + gbkFromUtf8("甲语"), damaged + gbkFromUtf8("乙语")})
        batch.addRow({gbkFromUtf8("歌"), gbkFromUtf8("某"), cell, "", "0", "f.mpg", "", "", "1"});
    SongList songs;
    songs.append(std::move(batch));
    const SongbookOrder order = orderSongbook(songs);
    ASSERT_EQ(order.sections.size(), 4u);
    std::vector<std::string> all;
    for (const TitleSection& section : order.sections) {
        SCOPED_TRACE(section.heading.substr(0, 12));
        all.push_back(section.heading);
        EXPECT_TRUE(languagesKnown(songs, {section.heading}));
        std::vector<std::size_t> sections;
        ASSERT_TRUE(chooseSections(order, {section.heading}, sections));
        EXPECT_EQ(headings(order, sections), std::vector<std::string>{section.heading});
    }
    EXPECT_TRUE(languagesKnown(songs, all));
    std::vector<std::size_t> sections;
    ASSERT_TRUE(chooseSections(order, all, sections));
    EXPECT_EQ(sections, (std::vector<std::size_t>{0, 1, 2, 3}));
}

// The pages the settings show are the pages the book has, whatever is
// chosen; the languages they offer, in the usual order with their songs.
TEST(SongbookDraft, CountsThePagesItWrites) {
    ScratchFolder folder("songbook-draft");
    const SongList songs = songsIn({{"粤语", 700}, {"国语", 500}, {"英语", 900}});
    std::unique_ptr<SongbookDraft> draft;
    ASSERT_TRUE(SongbookDraft::make(songs, fontPath(), "book.pdf", {}, draft));
    EXPECT_EQ(draft->languages(), (std::vector<SongbookLanguage>{{"国语", 500}, {"粤语", 700}, {"英语", 900}}));
    struct Case {
        const char* name;
        SongbookOptions options;
    };
    std::vector<Case> cases = {{"the usual book", {}}};
    for (const SongbookPaper paper : {SongbookPaper::A4, SongbookPaper::A5, SongbookPaper::B5})
        for (int columns = kFewestColumns; columns <= kMostColumns; ++columns)
            for (const TypeSize& size : kTypeSizes) {
                SongbookOptions options;
                options.paper = paper;
                options.columns = columns;
                options.typeSize = size.points;
                options.index = columns == 2   ? SongbookIndex::Full
                                : columns == 1 ? SongbookIndex::None
                                               : SongbookIndex::Compact;
                options.languages =
                    columns == 3 ? std::vector<std::string>{"英语", "粤语"} : std::vector<std::string>{};
                options.bindingMargin = size.points == 12 ? 15 : 0;
                cases.push_back({"", options});
            }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(paperSize(c.options.paper).name) + " " + std::to_string(c.options.columns) + " " +
                     std::to_string(c.options.typeSize));
        int counted = 0;
        ASSERT_TRUE(draft->countPages(c.options, counted));
        const std::string path = (folder / "book.pdf").string();
        ASSERT_TRUE(draft->write(path, {"2026年1月1日", fontPath()}, c.options));
        const std::string book = readAll(path);
        const std::size_t tree = book.find("/Type /Pages /Count ");
        ASSERT_NE(tree, std::string::npos);
        EXPECT_EQ(std::stoi(book.substr(tree + 20, 12)), counted);
    }
    // The same options, the same book, byte for byte, whatever was written before.
    const std::string first = (folder / "first.pdf").string(), again = (folder / "again.pdf").string();
    ASSERT_TRUE(draft->write(first, {"2026年1月1日", fontPath()}, {}));
    SongbookOptions other;
    other.languages = {"英语"};
    ASSERT_TRUE(draft->write((folder / "other.pdf").string(), {"2026年1月1日", fontPath()}, other));
    ASSERT_TRUE(draft->write(again, {"2026年1月1日", fontPath()}, {}));
    EXPECT_TRUE(readAll(first) == readAll(again));
}
