// Words whose reading at the start of a title or a singer's name differs from
// the one ICU's Chinese collation gives their first character (the most
// common reading): 长 is read zhǎng, so 长城 (cháng) would be filed under Z.
// The songbook orders and files such a text as if its first character were
// `readsAs`, a character with the right reading (长城 among the cháng). A
// word is matched against a text's first characters as their simplified
// forms (長城 as 长城), the longest word first.
// Only words whose reading is clear, wherever they begin a title, belong
// here; ICU already reads 长大 zhǎng, 还是 hái and 沈 shěn, and its own words
// (重庆, reading_tables.h) wherever they stand. The tests check every row
// against the table.
#pragma once

#include <string_view>

namespace karvelo {

// Which texts a reading applies to: titles, or singers' names (where a
// first character is nearly always the family name, read as one).
enum class ReadingOf { Title, Singer };

struct WordReading {
    std::u16string_view word;
    char16_t readsAs;
    ReadingOf of;
};

inline constexpr WordReading kWordReadings[] = {
    // 长 cháng (ICU: zhǎng); not 长相 (zhǎng) alone, only 长相思 and its like
    {u"长城", u'常', ReadingOf::Title},
    {u"长江", u'常', ReadingOf::Title},
    {u"长安", u'常', ReadingOf::Title},
    {u"长夜", u'常', ReadingOf::Title},
    {u"长发", u'常', ReadingOf::Title},
    {u"长亭", u'常', ReadingOf::Title},
    {u"长相思", u'常', ReadingOf::Title},
    {u"长相守", u'常', ReadingOf::Title},
    {u"长相忆", u'常', ReadingOf::Title},
    {u"长恨", u'常', ReadingOf::Title},
    {u"长路", u'常', ReadingOf::Title},
    {u"长久", u'常', ReadingOf::Title},
    {u"长长", u'常', ReadingOf::Title},
    {u"长街", u'常', ReadingOf::Title},
    {u"长河", u'常', ReadingOf::Title},
    {u"长空", u'常', ReadingOf::Title},
    {u"长征", u'常', ReadingOf::Title},
    {u"长廊", u'常', ReadingOf::Title},
    {u"长情", u'常', ReadingOf::Title},
    {u"长歌", u'常', ReadingOf::Title},
    {u"长生", u'常', ReadingOf::Title},
    {u"长眠", u'常', ReadingOf::Title},
    {u"长沙", u'常', ReadingOf::Title},
    {u"长白山", u'常', ReadingOf::Title},
    {u"长春", u'常', ReadingOf::Title},
    {u"长风", u'常', ReadingOf::Title},
    {u"长叹", u'常', ReadingOf::Title},
    {u"长途", u'常', ReadingOf::Title},
    {u"长远", u'常', ReadingOf::Title},
    // 重 chóng (ICU: zhòng; 重庆 is ICU's own)
    {u"重来", u'虫', ReadingOf::Title},
    {u"重逢", u'虫', ReadingOf::Title},
    {u"重新", u'虫', ReadingOf::Title},
    {u"重温", u'虫', ReadingOf::Title},
    {u"重头", u'虫', ReadingOf::Title},
    {u"重返", u'虫', ReadingOf::Title},
    {u"重生", u'虫', ReadingOf::Title},
    {u"重回", u'虫', ReadingOf::Title},
    {u"重聚", u'虫', ReadingOf::Title},
    {u"重遇", u'虫', ReadingOf::Title},
    {u"重拾", u'虫', ReadingOf::Title},
    {u"重演", u'虫', ReadingOf::Title},
    {u"重燃", u'虫', ReadingOf::Title},
    {u"重现", u'虫', ReadingOf::Title},
    {u"重叠", u'虫', ReadingOf::Title},
    {u"重圆", u'虫', ReadingOf::Title},
    {u"重游", u'虫', ReadingOf::Title},
    {u"重见", u'虫', ReadingOf::Title},
    {u"重归", u'虫', ReadingOf::Title},
    {u"重复", u'虫', ReadingOf::Title},
    {u"重阳", u'虫', ReadingOf::Title},
    {u"重启", u'虫', ReadingOf::Title},
    // 朝 zhāo (ICU: cháo)
    {u"朝朝暮暮", u'招', ReadingOf::Title},
    {u"朝思暮想", u'招', ReadingOf::Title},
    {u"朝花夕拾", u'招', ReadingOf::Title},
    {u"朝三暮四", u'招', ReadingOf::Title},
    {u"朝九晚五", u'招', ReadingOf::Title},
    {u"朝夕", u'招', ReadingOf::Title},
    {u"朝露", u'招', ReadingOf::Title},
    {u"朝霞", u'招', ReadingOf::Title},
    // 都 dū (ICU: dōu)
    {u"都市", u'督', ReadingOf::Title},
    {u"都江堰", u'督', ReadingOf::Title},
    // 还 huán (ICU: hái)
    {u"还珠", u'环', ReadingOf::Title},
    {u"还君", u'环', ReadingOf::Title},
    {u"还魂", u'环', ReadingOf::Title},
    {u"还乡", u'环', ReadingOf::Title},
    // 乐 yuè (ICU: lè)
    {u"乐队", u'月', ReadingOf::Title},
    {u"乐团", u'月', ReadingOf::Title},
    {u"乐章", u'月', ReadingOf::Title},
    {u"乐曲", u'月', ReadingOf::Title},
    // 藏 zàng (ICU: cáng; 藏文 is ICU's own)
    {u"藏族", u'葬', ReadingOf::Title},
    {u"藏獒", u'葬', ReadingOf::Title},
    // 弹 tán (ICU: dàn)
    {u"弹唱", u'谈', ReadingOf::Title},
    {u"弹琴", u'谈', ReadingOf::Title},
    {u"弹吉他", u'谈', ReadingOf::Title},
    // 少 shào (ICU: shǎo)
    {u"少年", u'绍', ReadingOf::Title},
    {u"少女", u'绍', ReadingOf::Title},
    // 了 liǎo (ICU: le)
    {u"了解", u'蓼', ReadingOf::Title},
    {u"了却", u'蓼', ReadingOf::Title},
    {u"了断", u'蓼', ReadingOf::Title},
    {u"了不起", u'蓼', ReadingOf::Title},
    // 模 mú (ICU: mó), 假 jià (ICU: jiǎ), 角 jué (ICU: jiǎo)
    {u"模样", u'毪', ReadingOf::Title},
    {u"假期", u'价', ReadingOf::Title},
    {u"角色", u'觉', ReadingOf::Title},
    // Family names
    {u"曾", u'增', ReadingOf::Singer},    // zēng (ICU: céng)
    {u"单", u'善', ReadingOf::Singer},    // shàn (ICU: dān)
    {u"解", u'谢', ReadingOf::Singer},    // xiè (ICU: jiě)
    {u"区", u'欧', ReadingOf::Singer},    // ōu (ICU: qū)
    {u"仇", u'求', ReadingOf::Singer},    // qiú (ICU: chóu)
    {u"查", u'渣', ReadingOf::Singer},    // zhā (ICU: chá)
    {u"翟", u'宅', ReadingOf::Singer},    // zhái (ICU: dí)
    {u"任", u'人', ReadingOf::Singer},    // rén (ICU: rèn)
    {u"缪", u'妙', ReadingOf::Singer},    // miào (ICU: móu)
    {u"尉迟", u'玉', ReadingOf::Singer},  // yù (ICU: wèi)
};

}  // namespace karvelo
