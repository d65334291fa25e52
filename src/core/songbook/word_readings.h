// Words whose reading at the start of a title or a singer's name differs from
// the one ICU's Chinese collation gives their first character (the most
// common reading): 长 is read zhǎng, so 长城 (cháng) would be filed under Z.
// The songbook orders and files such a text as if its first character were
// `readsAs`, a character with the right reading (长城 among the cháng).
// Only words whose reading is clear belong here; ICU already reads 长大
// zhǎng, 还是 hái and 沈 shěn. The tests check every row against the table.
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
    // 长 cháng (ICU: zhǎng)
    {u"长城", u'常', ReadingOf::Title},
    {u"长江", u'常', ReadingOf::Title},
    {u"长安", u'常', ReadingOf::Title},
    {u"长夜", u'常', ReadingOf::Title},
    {u"长发", u'常', ReadingOf::Title},
    {u"长亭", u'常', ReadingOf::Title},
    // 重 chóng (ICU: zhòng)
    {u"重来", u'虫', ReadingOf::Title},
    {u"重逢", u'虫', ReadingOf::Title},
    {u"重新", u'虫', ReadingOf::Title},
    {u"重温", u'虫', ReadingOf::Title},
    // 都 dū (ICU: dōu)
    {u"都市", u'督', ReadingOf::Title},
    // Family names
    {u"曾", u'增', ReadingOf::Singer},  // zēng (ICU: céng)
    {u"单", u'善', ReadingOf::Singer},  // shàn (ICU: dān)
    {u"解", u'谢', ReadingOf::Singer},  // xiè (ICU: jiě)
    {u"区", u'欧', ReadingOf::Singer},  // ōu (ICU: qū)
    {u"仇", u'求', ReadingOf::Singer},  // qiú (ICU: chóu)
    {u"查", u'渣', ReadingOf::Singer},  // zhā (ICU: chá)
    {u"翟", u'宅', ReadingOf::Singer},  // zhái (ICU: dí)
};

}  // namespace karvelo
