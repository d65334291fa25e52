// The generated pinyin table: its size, known pinyin orders and initials,
// every ideograph of code page 936 in it, the word readings; and, where the
// build has ICU, the whole table against ICU's Chinese collator and index.
#include "core/songbook/pinyin_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#ifdef KARVELO_HAVE_ICU
#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/unistr.h>
#endif

#include "core/base/text_codec.h"
#include "core/songbook/text_key.h"
#include "core/songbook/word_readings.h"

using namespace karvelo;
using pinyin_table::kRank;

namespace {

char16_t single(std::u16string_view c) { return c.at(0); }

TEST(PinyinTable, HoldsEveryIdeographOfCodePage936WithALetter) {
    int ideographs = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::u16string c = decodeGbk(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            if (c.size() != 1) continue;
            const char16_t u = c[0];
            if (!((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF)))
                continue;
            ++ideographs;
            ASSERT_NE(kRank[u], pinyin_table::kNotInTable) << "U+" << std::hex << unsigned(u);
            const char letter = pinyinInitial(u);
            ASSERT_TRUE(letter >= 'A' && letter <= 'Z') << "U+" << std::hex << unsigned(u);
        }
    EXPECT_GE(ideographs, 20902);  // GBK's CJK block alone
    EXPECT_GE(pinyin_table::kCharacterCount, static_cast<unsigned>(ideographs));
    EXPECT_LE(pinyin_table::kRankCount, pinyin_table::kCharacterCount);
    EXPECT_LT(pinyin_table::kCharacterCount, 30000u);
    EXPECT_GE(std::string(pinyin_table::kIcuVersion).size(), 2u);
}

TEST(PinyinTable, OrdersKnownReadings) {
    // Each pair: the first before the second.
    const std::vector<std::pair<std::u16string_view, std::u16string_view>> pairs = {
        {u"阿", u"啊"}, {u"啊", u"爱"}, {u"爱", u"安"}, {u"安", u"八"}, {u"八", u"不"},  // initials in turn
        {u"妈", u"麻"}, {u"麻", u"马"}, {u"马", u"骂"},                                  // mā má mǎ mà
        {u"张", u"长"}, {u"长", u"涨"}, {u"中", u"重"}, {u"常", u"长"},                  // 长 zhǎng, 重 zhòng
        {u"绿", u"女"}, {u"一", u"乙"}, {u"左", u"做"},
    };
    for (const auto& [first, second] : pairs)
        EXPECT_LT(kRank[single(first)], kRank[single(second)])
            << utf8FromGbk(encodeGbk(first)) << " " << utf8FromGbk(encodeGbk(second));
}

TEST(PinyinTable, FilesUnderPinyinInitials) {
    const std::vector<std::pair<std::u16string_view, char>> initials = {
        {u"阿", 'A'}, {u"八", 'B'}, {u"长", 'Z'}, {u"重", 'Z'}, {u"〇", 'L'}, {u"一", 'Y'},
        {u"女", 'N'}, {u"绿", 'L'}, {u"欧", 'O'}, {u"日", 'R'}, {u"咗", 'Z'}, {u"鑫", 'X'},
    };
    for (const auto& [c, letter] : initials) EXPECT_EQ(pinyinInitial(single(c)), letter) << utf8FromGbk(encodeGbk(c));
    // No reading begins with I, U or V; characters outside the table file under '#'.
    for (const char letter : {'I', 'U', 'V'})
        EXPECT_EQ(pinyin_table::kLetterStart[letter - 'A'], pinyin_table::kLetterStart[letter - 'A' + 1]);
    EXPECT_EQ(pinyin_table::kLetterStart[26], pinyin_table::kRankCount + 1);
    for (const char16_t c : {u'A', u'1', u'〡', u'あ'}) {
        EXPECT_EQ(kRank[c], pinyin_table::kNotInTable);
        EXPECT_EQ(pinyinInitial(c), '#');
    }
}

// Every word reading moves its word, to a character with the reading named.
TEST(PinyinTable, WordReadingsReadOtherwiseThanIcu) {
    const std::vector<std::pair<std::u16string_view, char>> initials = {
        {u"长城", 'C'}, {u"重来", 'C'}, {u"都市", 'D'}, {u"曾", 'Z'}, {u"单", 'S'},
        {u"解", 'X'},   {u"区", 'O'},   {u"仇", 'Q'},   {u"查", 'Z'}, {u"翟", 'Z'},
    };
    for (const WordReading& reading : kWordReadings) {
        ASSERT_FALSE(reading.word.empty());
        EXPECT_NE(kRank[reading.word[0]], pinyin_table::kNotInTable);
        EXPECT_NE(kRank[reading.readsAs], pinyin_table::kNotInTable);
        EXPECT_NE(kRank[reading.word[0]], kRank[reading.readsAs]) << utf8FromGbk(encodeGbk(reading.word));
    }
    for (const auto& [word, letter] : initials) {
        const auto at = std::find_if(std::begin(kWordReadings), std::end(kWordReadings),
                                     [&](const WordReading& r) { return r.word == word; });
        ASSERT_NE(at, std::end(kWordReadings)) << utf8FromGbk(encodeGbk(word));
        EXPECT_EQ(pinyinInitial(at->readsAs), letter) << utf8FromGbk(encodeGbk(word));
    }
}

#ifdef KARVELO_HAVE_ICU
// The table is ICU's order: sorted by ICU's collator, the ranks rise by one
// where ICU tells two characters apart and stay where it does not; each
// character's letter is the one ICU's index files it under.
TEST(PinyinTable, IsIcusChineseOrder) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    icu::AlphabeticIndex index(icu::Locale("zh"), status);
    const std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> buckets(index.buildImmutableIndex(status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::vector<char16_t> characters;
    for (unsigned u = 0; u < 65536; ++u)
        if (kRank[u] != pinyin_table::kNotInTable) characters.push_back(static_cast<char16_t>(u));
    ASSERT_EQ(characters.size(), pinyin_table::kCharacterCount);
    const auto text = [](char16_t c) { return icu::UnicodeString(static_cast<UChar>(c)); };
    std::stable_sort(characters.begin(), characters.end(), [&](char16_t a, char16_t b) {
        UErrorCode s = U_ZERO_ERROR;
        return collator->compare(text(a), text(b), s) == UCOL_LESS;
    });
    EXPECT_EQ(kRank[characters.front()], 1u);
    for (std::size_t i = 1; i < characters.size(); ++i) {
        UErrorCode s = U_ZERO_ERROR;
        const bool apart = collator->compare(text(characters[i - 1]), text(characters[i]), s) != UCOL_EQUAL;
        ASSERT_EQ(kRank[characters[i]], kRank[characters[i - 1]] + (apart ? 1 : 0))
            << "U+" << std::hex << unsigned(characters[i]);
    }
    EXPECT_EQ(kRank[characters.back()], pinyin_table::kRankCount);
    for (const char16_t c : characters) {
        const icu::UnicodeString& label = buckets->getBucket(buckets->getBucketIndex(text(c), status))->getLabel();
        ASSERT_EQ(label, icu::UnicodeString(static_cast<UChar>(pinyinInitial(c)))) << "U+" << std::hex << unsigned(c);
    }
}
#endif

}  // namespace
