// The songbook's order: titles by language, count and pinyin; the singer
// index by letter. Each case lists songs in a scrambled order and the order
// expected, written out as headings and texts.
#include "core/songbook/songbook_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/base/text_codec.h"
#include "core/songbook/songbook_text.h"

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

SongList listOf(const std::vector<Song>& songs) {
    SongBatch batch;
    for (std::size_t i = 0; i < songs.size(); ++i) {
        const Song& s = songs[i];
        const std::string code = s.code.empty() ? std::to_string(i + 1) : std::string(s.code);
        // As an import from a UTF-8 file makes them: characters beyond code page 936 as GB 18030's codes.
        const auto cell = [](std::string_view utf8) { return toGb18030(utf8, SourceEncoding::Utf8); };
        batch.addRow({cell(s.title), cell(s.singer), cell(s.language), "", "0", "f.mpg", "", "", code});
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

// A singer's name as a page prints it: its cell, or its part of a cell that
// names others too; its other spelling beside it.
std::string nameOf(const SongList& songs, const SingerEntry& singer) {
    std::string name = singerName(songs, singer);
    if (!singer.otherSpelling.empty()) name += "（" + singer.otherSpelling + "）";
    return name;
}

// "A: 阿杜 (a song / another) | B: ..." for the singer index.
std::string singersText(const SongList& songs, const SongbookOrder& order) {
    std::string text;
    for (const SingerGroup& group : order.singers) {
        text += (text.empty() ? "" : " | ") + std::string(1, group.letter) + ":";
        for (const SingerEntry& singer : group.singers)
            text += " " + nameOf(songs, singer) + " (" + joined(songs, singer.rows, SongColumn::Name) + ")";
    }
    return text;
}

struct TitleCase {
    const char* what;
    std::vector<std::string_view> titles;  // scrambled
    std::string expected;
};

TEST(SongbookOrder, TitlesByCountThenPinyin) {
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
        {"ICU's words, 重庆 right after 虫 wherever it stands",
         {"中国", "重庆", "崇拜", "虫子", "冲动", "我爱重庆", "我爱中国", "我爱虫子"},
         "二字歌: 冲动 / 虫子 / 重庆 / 崇拜 / 中国 | 四字歌: 我爱虫子 / 我爱重庆 / 我爱中国"},
        {"沈阳 and 藏文 as ICU reads them",
         {"藏文", "沈阳", "藏族", "沧海", "早安"},
         "二字歌: 沧海 / 沈阳 / 藏族 / 藏文 / 早安"},
        {"words read otherwise, the longest first; 长大 and 重要 as ICU reads them",
         {"重要", "长大", "中国", "重头", "重返", "重生", "重回", "长恨", "长路", "长相思", "长相"},
         "二字歌: 长恨 / 长路 / 重返 / 重回 / 重生 / 重头 / 长大 / 长相 / 中国 / 重要 | 三字歌: 长相思"},
        {"朝朝暮暮 zhāo, 朝阳 cháo",
         {"朝阳", "朝朝暮暮", "招手", "潮水", "朝花夕拾"},
         "二字歌: 朝阳 / 潮水 / 招手 | 四字歌: 朝朝暮暮 / 朝花夕拾"},
        {"a word in traditional characters as in simplified ones",
         {"長城", "掌声", "常客"},
         "二字歌: 長城 / 常客 / 掌声"},
        {"digits by their value, a run of them one character",
         {"10", "9", "100", "007", "7", "10号", "9号", "2002年的第一场雪", "A10", "A9"},
         "二字歌: 9号 / 10号 | 七字歌: 2002年的第一场雪 | 外文歌: 7 / 007 / 9 / 10 / 100 / A9 / A10"},
        {"Latin letters with marks as their base letters",
         {"Zoo", "Ñandú", "Nada", "Éclair", "Eagle", "Ökö"},
         "外文歌: Eagle / Éclair / Nada / Ñandú / Ökö / Zoo"},
        {"kana in the gojūon order, hiragana and katakana alike",
         {"ゆず", "カラオケ", "いえ", "あお", "アイ", "ガム", "きく"},
         "外文歌: アイ / あお / いえ / ガム / カラオケ / きく / ゆず"},
    };
    for (const TitleCase& c : cases) {
        std::vector<Song> songs;
        for (std::string_view title : c.titles) songs.push_back({title});
        const SongList list = listOf(songs);
        const SongbookOrder order = orderSongbook(list);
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

struct SectionCase {
    const char* what;
    std::vector<Song> songs;
    std::vector<std::string> headings;
    std::vector<std::string> titles;  // of the sections in turn, as far as given
};

// Sections: the largest first, ties in pinyin order, no language last;
// spellings of a language that read alike, in either characters too, one
// section named as most of its songs spell it (the first met of those); a
// name beyond code page 936 kept whole.
TEST(SongbookOrder, SectionsBySizeThenPinyin) {
    const std::vector<SectionCase> cases = {
        {"sizes, then pinyin, then none",
         {{"爱", "甲", "粤语"},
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
          {"梦", "甲", " 英语 "}},
         {"国语", "闽南语", "英语", "粤语", "其他"},
         {"一字歌: 爱 / 心 / 雨", "一字歌: 风 / 心 / 雨", "一字歌: 爱 / 梦", "一字歌: 爱", "一字歌: 爱 / 风 / 心"}},
        {"simplified and traditional spellings",
         {{"爱", "甲", "國語"},
          {"心", "甲", "国语"},
          {"雨", "甲", "国语"},
          {"风", "甲", "한국어"},
          {"梦", "甲", "粵語"},
          {"花", "甲", "粵語"},
          {"海", "甲", "粤语"},
          {"天", "甲", "国语"}},
         {"国语", "粵語", "한국어"},
         {"一字歌: 爱 / 天 / 心 / 雨", "一字歌: 海 / 花 / 梦", "一字歌: 风"}},
        // Found by songbook_fuzzer: a book had two sections "其他".
        {"a language named 其他 is the songs without one",
         {{"爱", "甲", "其他"}, {"心", "甲", ""}, {"雨", "甲", "国语"}, {"风", "甲", "国语"}, {"梦", "甲", " 其 他 "}},
         {"国语", "其他"},
         {"一字歌: 风 / 雨", "一字歌: 爱 / 梦 / 心"}},
    };
    for (const SectionCase& c : cases) {
        const SongList list = listOf(c.songs);
        const SongbookOrder order = orderSongbook(list);
        std::vector<std::string> headings;
        for (const TitleSection& section : order.sections) headings.push_back(section.heading);
        EXPECT_EQ(headings, c.headings) << c.what;
        for (std::size_t s = 0; s < c.titles.size() && s < order.sections.size(); ++s)
            EXPECT_EQ(titlesText(list, order.sections[s]), c.titles[s]) << c.what << " " << s;
    }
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

struct SingerCase {
    const char* what;
    std::vector<Song> songs;  // scrambled
    std::string expected;
};

TEST(SongbookOrder, SingersNamedTheirSongsInTitleOrder) {
    const std::vector<SingerCase> cases = {
        {"a singer's songs in title order, whatever their codes and languages",
         {{"车", "张三", "国语", "00000003"},
          {"爱", "张三", "国语", "00000010"},
          {"波", "张三", "国语", "00000200"},
          {"安", "张三", "粤语", "00000001"}},
         "Z: 张三 (爱 / 安 / 波 / 车)"},
        {"a cell that names several singers lists the song under each, once",
         {{"冰雨", "刘德华"},
          {"一起走过的日子", "刘德华/张学友"},
          {"相约", "刘德华&张学友"},
          {"情义", "刘德华、张学友"},
          {"友情", "张学友 / 刘德华"},
          {"同路", "刘德华＆张学友"},
          {"吻别", "张学友"},
          {"告白", "周杰伦 feat. 杨瑞代"},
          {"同行", "刘德华/刘德华"}},
         "L: 刘德华 (冰雨 / 情义 / 同路 / 同行 / 相约 / 友情 / 一起走过的日子) | Y: 杨瑞代 (告白) | "
         "Z: 张学友 (情义 / 同路 / 吻别 / 相约 / 友情 / 一起走过的日子) 周杰伦 (告白)"},
        {"names of one act stay whole; a cell of nothing read names no one",
         {{"Back in Black", "AC/DC"},
          {"Highway to Hell", "ac / dc"},
          {"Mrs. Robinson", "Simon & Garfunkel"},
          {"September", "Earth, Wind & Fire"},
          {"Thunder", "AC/DC & Beyond"},
          {"海阔天空", "Beyond"},
          {"无名", "/"},
          {"冰雨", "刘德华/"}},
         "A: AC/DC (Back in Black / Highway to Hell / Thunder) | B: Beyond (海阔天空 / Thunder) | "
         "E: Earth, Wind & Fire (September) | L: 刘德华/ (冰雨) | S: Simon & Garfunkel (Mrs. Robinson)"},
        {"simplified and traditional spellings are one singer, named as most songs spell it",
         {{"十年", "陈奕迅"},
          {"富士山下", "陳奕迅"},
          {"浮夸", "陈奕迅"},
          {"K歌之王", "陈奕迅/陳奕迅"},
          {"小城故事", "邓丽君"},
          {"甜蜜蜜", "鄧麗君"},
          {"我只在乎你", "鄧丽君"},
          {"月亮代表我的心", "鄧麗君"}},
         "C: 陈奕迅（陳奕迅） (浮夸 / 十年 / 富士山下 / K歌之王) | D: 鄧麗君（邓丽君） (甜蜜蜜 / 小城故事 / 我只在乎你 "
         "/ "
         "月亮代表我的心)"},
        {"family names read as family names, in either spelling; letters with marks as their base",
         {{"孤单", "曾轶可"},
          {"天使", "單依純"},
          {"心太软", "任贤齐"},
          {"北方", "尉迟琳嘉"},
          {"Río", "Ñandú"},
          {"大海", "缪杰"}},
         "M: 缪杰 (大海) | N: Ñandú (Río) | R: 任贤齐 (心太软) | S: 單依純 (天使) | Y: 尉迟琳嘉 (北方) | Z: 曾轶可 "
         "(孤单)"},
    };
    for (const SingerCase& c : cases) {
        const SongList list = listOf(c.songs);
        const SongbookOrder order = orderSongbook(list);
        EXPECT_EQ(singersText(list, order), c.expected) << c.what;
        std::size_t titles = 0;
        for (const TitleSection& section : order.sections)
            for (const TitleGroup& group : section.groups) titles += group.rows.size();
        EXPECT_EQ(titles, c.songs.size()) << c.what;  // each song once in the titles
    }
}

// Which singer of a cell an entry is, and the row it is named from.
TEST(SongbookOrder, SingerNamedWithOthers) {
    const SongList list = listOf({{"告白", "周杰伦 feat. 杨瑞代"}, {"稻香", "周杰伦"}, {"晴天", "周杰伦/杨瑞代"}});
    const SongbookOrder order = orderSongbook(list);
    ASSERT_EQ(order.singers.size(), 2u);
    const SingerEntry& yang = order.singers[0].singers.at(0);
    EXPECT_EQ(singerName(list, yang), "杨瑞代");
    EXPECT_EQ(yang.nameRow, 0u);  // the lowest of its rows: each names others too
    EXPECT_EQ(yang.part, 1u);
    const SingerEntry& zhou = order.singers[1].singers.at(0);
    EXPECT_EQ(singerName(list, zhou), "周杰伦");
    EXPECT_EQ(zhou.nameRow, 1u);  // its cell names him alone
    EXPECT_EQ(zhou.part, 0u);
}

// A singer cell full of separators: each part a singer, a name of one act
// among them whole wherever it stands (the names are tried once for each
// part, not against every run of parts).
TEST(SongbookOrder, CellsFullOfSeparators) {
    std::string many;
    for (int i = 0; i < 200; ++i) many += "q/";
    const SongList list = listOf({{"Back in Black", many + "AC / DC/" + many + "x"}, {"Thunder", "AC/DC"}});
    const SongbookOrder order = orderSongbook(list);
    ASSERT_EQ(order.singers.size(), 3u);
    EXPECT_EQ(singersText(list, order),
              "A: AC/DC (Back in Black / Thunder) | Q: q (Back in Black) | X: x (Back in Black)");
}

// A cell is read from its first bytes, as many as a line shows: texts that
// agree that far fall back to the rest of the order.
TEST(SongbookOrder, LongCellsReadFromTheirFirstBytes) {
    const std::string same(3 * 600, '\0');
    std::string base;
    for (int i = 0; i < 600; ++i) base += "爱";
    const std::string language = base + "语";
    const SongList list = listOf({{base + "甲", "乙", language}, {base + "乙", "甲", language + "!"}});
    const SongbookOrder order = orderSongbook(list);
    ASSERT_EQ(order.sections.size(), 1u);  // the two languages agree in their first bytes
    const std::string& heading = order.sections[0].heading;
    EXPECT_EQ(language.compare(0, heading.size(), heading), 0);
    EXPECT_LE(gbkFromUtf8(heading).size(), 1024u);
    ASSERT_EQ(order.sections[0].groups.size(), 1u);
    EXPECT_EQ(order.sections[0].groups[0].heading, "512字歌");
    EXPECT_EQ(order.sections[0].groups[0].rows, (std::vector<std::size_t>{1, 0}));  // by singer: 甲 before 乙

    // 400 ideographic spaces before the name: 800 bytes read, 1,200 in
    // UTF-8; the heading still shows the name.
    std::string spaces;
    for (int i = 0; i < 400; ++i) spaces += "\u3000";
    const SongbookOrder spaced = orderSongbook(listOf({{"甲", "乙", spaces + "粤语"}}));
    ASSERT_EQ(spaced.sections.size(), 1u);
    EXPECT_EQ(decodeHeading(spaced.sections[0].heading), u"粤语");
}

// The order reports its progress on the calling thread, rising to the end,
// and stops where the callback asks: at once, midway or at the last call.
TEST(SongbookOrder, ReportsProgressAndStops) {
    std::vector<Song> songs;
    std::vector<std::string> texts;
    const std::u16string common = u"爱你我的心情人生时光月亮星空雨夜风花海天梦想回忆永远朋友再见東瑋億";
    texts.reserve(2 * 40000);
    for (int i = 0; i < 40000; ++i) {
        std::u16string title, singer;
        for (int k = 0; k < 2 + i % 5; ++k) title += common[(i * 7 + k * 13) % common.size()];
        for (int k = 0; k < 2 + i % 2; ++k) singer += common[(i * 3 + k * 5) % common.size()];
        texts.push_back(utf8FromGbk(encodeGbk(title)));
        texts.push_back(utf8FromGbk(encodeGbk(singer)) + (i % 9 == 0 ? "/东瑋" : ""));
    }
    for (int i = 0; i < 40000; ++i) songs.push_back({texts[2 * i], texts[2 * i + 1], i % 3 ? "国语" : "粤语"});
    const SongList list = listOf(songs);

    const SongbookOrder plain = orderSongbook(list);
    std::vector<std::size_t> done;
    const std::thread::id caller = std::this_thread::get_id();
    bool onCaller = true;
    const SongbookOrder reported = orderSongbook(list, [&](std::size_t d, std::size_t total) {
        EXPECT_EQ(total, 4 * list.rowCount());
        onCaller = onCaller && std::this_thread::get_id() == caller;
        done.push_back(d);
        return true;
    });
    EXPECT_FALSE(reported.stopped);
    EXPECT_TRUE(onCaller);
    EXPECT_GT(done.size(), 20u);
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_EQ(done.back(), 4 * list.rowCount());
    EXPECT_EQ(singersText(list, reported), singersText(list, plain));
    ASSERT_EQ(reported.sections.size(), plain.sections.size());
    for (std::size_t s = 0; s < plain.sections.size(); ++s)
        EXPECT_EQ(titlesText(list, reported.sections[s]), titlesText(list, plain.sections[s]));

    // Stops at the first call, midway, and at the last (all done but the answer).
    const std::size_t total = 4 * list.rowCount();
    for (const std::size_t stopFrom : {std::size_t{0}, total / 3, total / 2, total}) {
        bool said = false;
        std::size_t callsAfter = 0;
        const SongbookOrder stopped = orderSongbook(list, [&](std::size_t d, std::size_t) {
            if (said) ++callsAfter;
            said = said || d >= stopFrom;
            return !said;
        });
        EXPECT_TRUE(stopped.stopped) << stopFrom;
        EXPECT_EQ(callsAfter, 0u) << stopFrom;  // not called again once it said stop
        EXPECT_TRUE(stopped.sections.empty()) << stopFrom;
        EXPECT_TRUE(stopped.singers.empty()) << stopFrom;
    }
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
