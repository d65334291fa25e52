// The songbook's order: titles by language, count and pinyin; the singer
// index by letter. Each case lists songs in a scrambled order and the order
// expected, written out as headings and texts.
#include "core/songbook/songbook_order.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/base/text_codec.h"

using namespace karvelo;

namespace {

// Title alone is enough for a song; the other fields then take one shared singer and language. The
// views own nothing, so the texts must outlive the list being built, as string literals do.
struct Song {
    std::string_view title;
    std::string_view singer = "歌手";
    std::string_view language = "国语";
    std::string_view code = "";  // the row's number where empty
};

// Songs become rows in the order given, so a row number in the result is an index into the input.
// Codes left empty count from 1: the song at index 0 gets "1".
SongList listOf(const std::vector<Song>& songs) {
    SongBatch batch;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const Song& s = songs[i];
        const std::string code = s.code.empty() ? std::to_string(i + 1) : std::string(s.code);
        batch.addRow(
            {gbkFromUtf8(s.title), gbkFromUtf8(s.singer), gbkFromUtf8(s.language), "", "0", "f.mpg", "", "", code});
    }
    SongList list;
    list.append(std::move(batch));
    return list;
}

// Rows are indexes into the list, whose cells hold GBK; they are turned into UTF-8 to compare with
// the literals in this source.
std::string joined(const SongList& songs, const std::vector<std::size_t>& rows, SongColumn column) {
    std::string text;
    for (std::size_t row : rows) text += (text.empty() ? "" : " / ") + utf8FromGbk(songs.cell(row, column));
    return text;
}

// "一字歌: 爱 / 心 | 二字歌: 你好" for one section.
std::string titlesText(const SongList& songs, const TitleSection& section) {
    std::string text;
    for (const TitleGroup& group : section.groups)
        text += (text.empty() ? "" : " | ") + group.heading + ": " + joined(songs, group.rows, SongColumn::Name);
    return text;
}

// Songs of one section as "title, singer, code" in order.
std::string rowsText(const SongList& songs, const TitleSection& section) {
    std::string text;
    // Groups run into one another here without their headings, so this text shows the order of the
    // rows but not where a group ends.
    for (const TitleGroup& group : section.groups)
        for (std::size_t row : group.rows)
            text += (text.empty() ? "" : " / ") + utf8FromGbk(songs.cell(row, SongColumn::Name)) + "," +
                    utf8FromGbk(songs.cell(row, SongColumn::Singer)) + "," +
                    std::string(songs.cell(row, SongColumn::Code));
    return text;
}

// "A: 阿杜 (a song / another) | B: ..." for the singer index.
std::string singersText(const SongList& songs, const SongbookOrder& order) {
    std::string text;
    for (const SingerGroup& group : order.singers) {
        text += (text.empty() ? "" : " | ") + std::string(1, group.letter) + ":";
        // The name comes from one row of the singer's, while the other rows may spell it
        // differently, as BEYOND does beside Beyond.
        for (const SingerEntry& singer : group.singers)
            text += " " + utf8FromGbk(songs.cell(singer.nameRow, SongColumn::Singer)) + " (" +
                    joined(songs, singer.rows, SongColumn::Name) + ")";
    }
    return text;
}

struct TitleCase {
    const char* what;
    std::vector<std::string_view> titles;  // scrambled
    std::string expected;
};

TEST(SongbookOrder, TitlesByCountThenPinyin) {
    // Some orders worth tracing: 重来 precedes 崇拜 although lai sorts after bai, so different
    // characters of one sound are ordered before the next character counts. 2002年的第一场雪 is one run
    // of digits and six characters, seven in all. "I Love You" precedes "Iceland", so the space
    // still separates words when sorting, and abc before ABD shows that case is ignored. 爱(你
    // counts two, since a bracket left open hides nothing.
    const std::vector<TitleCase> cases = {
        {"counts, then pinyin",
         {"月亮代表我的心", "心", "吻别", "爱", "你好"},
         "一字歌: 爱 / 心 | 二字歌: 你好 / 吻别 | 七字歌: 月亮代表我的心"},
        {"the four tones in turn", {"骂", "马", "麻", "妈"}, "一字歌: 妈 / 麻 / 马 / 骂"},
        {"character by character", {"安静", "爱情", "爱你", "爱"}, "一字歌: 爱 | 二字歌: 爱你 / 爱情 / 安静"},
        {"words read otherwise than their first character",
         {"种子", "长大", "崇拜", "掌声", "重来", "常客", "长城"},
         "二字歌: 长城 / 常客 / 重来 / 崇拜 / 长大 / 掌声 / 种子"},
        {"family names read otherwise only in singers' names", {"怎么", "曾经", "层层"}, "二字歌: 层层 / 曾经 / 怎么"},
        {"brackets, what they hold, spaces and punctuation not counted",
         {"[MV]你好", "你 好!", "爱(Live)", "《大海》", "爱你（DJ版）", "爱【现场】【Live (2)】"},
         "一字歌: 爱(Live) / 爱【现场】【Live (2)】 | 二字歌: 爱你（DJ版） / 《大海》 / [MV]你好 / 你 好!"},
        {"an opening bracket never closed", {"爱(你", "爱你"}, "二字歌: 爱(你 / 爱你"},
        {"a run of letters or digits counts as one; titles without Chinese last, alphabetically",
         {"Yesterday", "Iceland", "ABD", "2002年的第一场雪", "I Love You", "爱我 Baby", "abc", "123", "ゆず"},
         "三字歌: 爱我 Baby | 七字歌: 2002年的第一场雪 | 外文歌: 123 / abc / ABD / I Love You / Iceland / "
         "Yesterday / ゆず"},
        {"letters after every Chinese character", {"爱Q", "爱你", "爱ＡＢ"}, "二字歌: 爱你 / 爱ＡＢ / 爱Q"},
        {"ten characters and more",
         {"一二三四五六七八九十十一", "一二三四五六七八九十"},
         "十字歌: 一二三四五六七八九十 | 十二字歌: 一二三四五六七八九十十一"},
    };
    for (const TitleCase& c : cases) {
        std::vector<Song> songs;
        // Only the title is set, so every song shares the default language and a case makes a
        // single section.
        for (std::string_view title : c.titles) songs.push_back({title});
        const SongList list = listOf(songs);
        const SongbookOrder order = orderSongbook(list);
        // ASSERT, because the next line reads section 0 and must not run without one.
        ASSERT_EQ(order.sections.size(), 1u) << c.what;
        EXPECT_EQ(titlesText(list, order.sections[0]), c.expected) << c.what;
    }
}

// The same title: by singer (none first), then by code, numerically.
TEST(SongbookOrder, SameTitlesBySingerThenCode) {
    // The singer decides before the code: 张学友 comes last in spite of code 2. Within 刘德华, 9
    // precedes 10, which a comparison as text would reverse, and A1, not being a number, follows
    // both.
    const SongList list = listOf({{"爱", "张学友", "国语", "00000002"},
                                  {"爱", "刘德华", "国语", "10"},
                                  {"爱", "刘德华", "国语", "9"},
                                  {"爱", "", "国语", "00000004"},
                                  {"爱", "刘德华", "国语", "A1"}});
    const SongbookOrder order = orderSongbook(list);
    ASSERT_EQ(order.sections.size(), 1u);
    EXPECT_EQ(rowsText(list, order.sections[0]),
              "爱,,00000004 / 爱,刘德华,9 / 爱,刘德华,10 / 爱,刘德华,A1 / 爱,张学友,00000002");
}

// The largest section first, ties in pinyin order, no language last.
TEST(SongbookOrder, SectionsBySizeThenPinyin) {
    // 国语, 闽南语 and the rows without a language have three songs each, 英语 two and 粤语 one. 国语 (guo)
    // wins the tie with 闽南语 (min), while the rows without a language go last in spite of their
    // size. A language of one space counts as none.
    const SongList list = listOf({{"爱", "甲", "粤语"},
                                  {"爱", "甲", ""},
                                  {"心", "甲", "闽南语"},
                                  {"爱", "甲", "国语"},
                                  {"爱", "甲", "英语"},
                                  {"心", "甲", "国语"},
                                  {"心", "甲", " "},
                                  {"雨", "甲", "闽南语"},
                                  {"雨", "甲", "国语"},
                                  {"风", "甲", "闽南语"},
                                  {"风", "甲", ""},
                                  {"梦", "甲", " 英语 "}});
    const SongbookOrder order = orderSongbook(list);
    std::vector<std::string> headings;
    for (const TitleSection& section : order.sections) headings.push_back(section.heading);
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    EXPECT_EQ(headings, (std::vector<std::string>{"国语", "闽南语", "英语", "粤语", "其他"}));
    EXPECT_EQ(titlesText(list, order.sections[1]), "一字歌: 风 / 心 / 雨");
    EXPECT_EQ(titlesText(list, order.sections[2]), "一字歌: 爱 / 梦");  // " 英语 " read as 英语
    // The heading 其他 gathers both the empty languages and the blank one, sorted like any other
    // section.
    EXPECT_EQ(titlesText(list, order.sections.back()), "一字歌: 爱 / 风 / 心");
}

TEST(SongbookOrder, SingerIndexByLetter) {
    // Case, outer spaces and brackets do not make a new singer: the three spellings of Beyond
    // share one entry, and so do (2PM) and 2PM. Family names take their own reading, so 单依纯 stands
    // under S and 曾轶可 under Z. Names starting with a digit or kana go under #, after the letters.
    // The song without a singer is left out. Within a singer, titles go by count and then pinyin,
    // so 喜欢你 with three characters leads Beyond's songs.
    const SongList list = listOf({{"真的爱你", "Beyond"},
                                  {"稻香", "周杰伦"},
                                  {"光辉岁月", "BEYOND"},
                                  {"吻别", "张学友"},
                                  {"喜欢你", "beyond "},
                                  {"天使", "单依纯"},
                                  {"米店", "(2PM)"},
                                  {"跳舞", "2PM"},
                                  {"爱", "ゆず"},
                                  {"无名", ""},
                                  {"孤单", "曾轶可"},
                                  {"冰雨", "刘德华"},
                                  {"天黑", "阿杜"},
                                  {"海阔天空", "Beyond"}});
    const SongbookOrder order = orderSongbook(list);
    EXPECT_EQ(singersText(list, order),
              "A: 阿杜 (天黑) | B: Beyond (喜欢你 / 光辉岁月 / 海阔天空 / 真的爱你) | L: 刘德华 (冰雨) | "
              "S: 单依纯 (天使) | Z: 曾轶可 (孤单) 张学友 (吻别) 周杰伦 (稻香) | #: (2PM) (米店 / 跳舞) ゆず (爱)");
}

TEST(SongbookOrder, EmptyList) {
    // No songs give no sections and no letters at all, not even an empty 其他 or #.
    const SongList list;
    const SongbookOrder order = orderSongbook(list);
    EXPECT_TRUE(order.sections.empty());
    EXPECT_TRUE(order.singers.empty());
}

TEST(SongbookOrder, CountHeadings) {
    // Zero stands for titles without Chinese characters. Ten is written 十 and not 一十, while 20
    // does name its tens, 二十. Words reach up to 99, and from 100 the number is written in digits.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0, "外文歌"},    {1, "一字歌"},      {9, "九字歌"},      {10, "十字歌"},   {11, "十一字歌"},
        {20, "二十字歌"}, {21, "二十一字歌"}, {99, "九十九字歌"}, {100, "100字歌"},
    };
    for (const auto& [count, heading] : cases) EXPECT_EQ(countHeading(count), heading) << count;
}

}  // namespace
