// The generated pinyin table: its size, known pinyin orders and initials,
// every ideograph of code page 936 in it, the word readings; the reading
// tables beside it (simplified forms, base letters, kana, ICU's words); and,
// where the build has ICU, the tables against ICU's own collators,
// transliterator and normalizer.
#include "core/songbook/pinyin_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#ifdef KARVELO_HAVE_ICU
#include <unicode/alphaindex.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#endif

#include "core/base/text_codec.h"
#include "core/songbook/reading_tables.h"
#include "core/songbook/text_key.h"
#include "core/songbook/word_readings.h"

using namespace karvelo;
using pinyin_table::kRank;

namespace {

// Takes the first UTF-16 unit of a literal; at() throws on an empty one instead of reading past
// it.
char16_t single(std::u16string_view c) { return c.at(0); }

// Decodes every pair of a lead byte from 0x81 to 0xFE and a trail byte from 0x40 to 0xFE, and asks
// of each ideograph found that it has a rank and an initial from A to Z. The rank is asserted
// first, because a character outside the table gets '#' as its initial.
TEST(PinyinTable, HoldsEveryIdeographOfCodePage936WithALetter) {
    int ideographs = 0;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::u16string c = decodeGbk(std::string{static_cast<char>(lead), static_cast<char>(trail)});
            // Pairs that do not decode to exactly one UTF-16 unit are no single character to look
            // up.
            if (c.size() != 1) continue;
            const char16_t u = c[0];
            // Keeps the unified ideographs, extension A and the compatibility ideographs. Symbols,
            // kana and other letters of the code page need no pinyin.
            if (!((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF)))
                continue;
            ++ideographs;
            ASSERT_NE(kRank[u], pinyin_table::kNotInTable) << "U+" << std::hex << unsigned(u);
            const char letter = pinyinInitial(u);
            ASSERT_TRUE(letter >= 'A' && letter <= 'Z') << "U+" << std::hex << unsigned(u);
        }
    EXPECT_GE(ideographs, 20902);  // GBK's CJK block alone
    // The table may hold more characters than the code page does, but not fewer.
    EXPECT_GE(pinyin_table::kCharacterCount, static_cast<unsigned>(ideographs));
    // Characters that the order does not tell apart share a rank, so there can be fewer ranks than
    // characters.
    EXPECT_LE(pinyin_table::kRankCount, pinyin_table::kCharacterCount);
    EXPECT_LT(pinyin_table::kCharacterCount, 30000u);
    EXPECT_GE(std::string(pinyin_table::kIcuVersion).size(), 2u);
}

// Checks the order by pairs, each comparing two ranks. A character with several readings has one
// place only: 长 stands under zhǎng, so it comes after both 张 and 常.
TEST(PinyinTable, OrdersKnownReadings) {
    // Each pair: the first before the second.
    const std::vector<std::pair<std::u16string_view, std::u16string_view>> pairs = {
        {u"阿", u"啊"}, {u"啊", u"爱"}, {u"爱", u"安"}, {u"安", u"八"}, {u"八", u"不"},  // initials in turn
        {u"妈", u"麻"}, {u"麻", u"马"}, {u"马", u"骂"},                                  // mā má mǎ mà
        {u"张", u"长"}, {u"长", u"涨"}, {u"中", u"重"}, {u"常", u"长"},                  // 长 zhǎng, 重 zhòng
        {u"绿", u"女"}, {u"一", u"乙"}, {u"左", u"做"},
    };
    // The characters go through GBK to UTF-8 only to make the failure message readable.
    for (const auto& [first, second] : pairs)
        EXPECT_LT(kRank[single(first)], kRank[single(second)])
            << utf8FromGbk(encodeGbk(first)) << " " << utf8FromGbk(encodeGbk(second));
}

// Checks the letter a character is filed under and the table of letter starts behind it. 〇 lies
// outside the ideograph blocks scanned above and still has to be filed, under L.
TEST(PinyinTable, FilesUnderPinyinInitials) {
    const std::vector<std::pair<std::u16string_view, char>> initials = {
        {u"阿", 'A'}, {u"八", 'B'}, {u"长", 'Z'}, {u"重", 'Z'}, {u"〇", 'L'}, {u"一", 'Y'},
        {u"女", 'N'}, {u"绿", 'L'}, {u"欧", 'O'}, {u"日", 'R'}, {u"咗", 'Z'}, {u"鑫", 'X'},
    };
    // A letter owns the ranks from its own start up to the next letter's start, so two equal
    // starts, as tested next for I, U and V, mean a letter without characters.
    for (const auto& [c, letter] : initials) EXPECT_EQ(pinyinInitial(single(c)), letter) << utf8FromGbk(encodeGbk(c));
    // No reading begins with I, U or V; characters outside the table file under '#'.
    for (const char letter : {'I', 'U', 'V'})
        EXPECT_EQ(pinyin_table::kLetterStart[letter - 'A'], pinyin_table::kLetterStart[letter - 'A' + 1]);
    // A 27th entry closes the range of Z. Ranks begin at 1, so one past the last is the count plus
    // one.
    EXPECT_EQ(pinyin_table::kLetterStart[26], pinyin_table::kRankCount + 1);
    // A Latin letter, a digit, a Suzhou numeral and a kana: the third is a number sign near 〇 in
    // Unicode, yet it is not in the table.
    for (const char16_t c : {u'A', u'1', u'〡', u'あ'}) {
        EXPECT_EQ(kRank[c], pinyin_table::kNotInTable);
        EXPECT_EQ(pinyinInitial(c), '#');
    }
}

// Every word reading moves its word, to a character with the reading named.
TEST(PinyinTable, WordReadingsReadOtherwiseThanIcu) {
    // The initial expected for each word under its own reading. 长 alone files under Z, but 长城 is
    // read with cháng and belongs under C. Single characters are listed too, such as 单 with the
    // initial S.
    const std::vector<std::pair<std::u16string_view, char>> initials = {
        {u"长城", 'C'}, {u"重来", 'C'}, {u"都市", 'D'}, {u"曾", 'Z'},     {u"单", 'S'},   {u"解", 'X'},
        {u"区", 'O'},   {u"仇", 'Q'},   {u"查", 'Z'},   {u"翟", 'Z'},     {u"重头", 'C'}, {u"重返", 'C'},
        {u"重生", 'C'}, {u"重回", 'C'}, {u"长恨", 'C'}, {u"长相思", 'C'}, {u"长路", 'C'}, {u"朝朝暮暮", 'Z'},
        {u"还珠", 'H'}, {u"乐队", 'Y'}, {u"藏族", 'Z'}, {u"弹琴", 'T'},   {u"少年", 'S'}, {u"了解", 'L'},
        {u"任", 'R'},   {u"缪", 'M'},   {u"尉迟", 'Y'}, {u"模样", 'M'},   {u"角色", 'J'}, {u"假期", 'J'},
    };
    // Both the word's first character and the character it reads as must have a rank, and the two
    // must differ, since a reading with an equal rank would leave the word where it was.
    for (const WordReading& reading : kWordReadings) {
        ASSERT_FALSE(reading.word.empty());
        EXPECT_NE(kRank[reading.word[0]], pinyin_table::kNotInTable);
        EXPECT_NE(kRank[reading.readsAs], pinyin_table::kNotInTable);
        EXPECT_NE(kRank[reading.word[0]], kRank[reading.readsAs]) << utf8FromGbk(encodeGbk(reading.word));
    }
    for (const auto& [word, letter] : initials) {
        // Looks for the whole word, so an entry for a longer or shorter word does not count.
        const auto at = std::find_if(std::begin(kWordReadings), std::end(kWordReadings),
                                     [&](const WordReading& r) { return r.word == word; });
        // The assertion has to stop here when the word is missing, because the next line reads
        // through the iterator.
        ASSERT_NE(at, std::end(kWordReadings)) << utf8FromGbk(encodeGbk(word));
        EXPECT_EQ(pinyinInitial(at->readsAs), letter) << utf8FromGbk(encodeGbk(word));
    }
}

// The tables of reading beside it, at characters whose readings are known.
TEST(ReadingTables, KnownForms) {
    using namespace reading_tables;
    // The last three pairs have no other simplified form and must come back unchanged, 'A' among
    // them.
    const std::vector<std::pair<char16_t, char16_t>> simplified = {
        {u'陳', u'陈'}, {u'鄧', u'邓'}, {u'麗', u'丽'}, {u'國', u'国'}, {u'語', u'语'},
        {u'東', u'东'}, {u'陈', u'陈'}, {u'爱', u'爱'}, {u'A', u'A'},
    };
    for (const auto& [c, form] : simplified) EXPECT_EQ(simplifiedForm(c), form) << unsigned(c);
    // The binary search further down is valid only on a list sorted by the traditional character.
    EXPECT_TRUE(
        std::is_sorted(kSimplifiedForms, kSimplifiedForms + kSimplifiedFormCount,
                       [](const SimplifiedForm& a, const SimplifiedForm& b) { return a.traditional < b.traditional; }));
    // No entry may map a character to itself, and a simplified form must not be turned again. One
    // lookup is therefore enough, and looking up its result changes nothing.
    for (unsigned i = 0; i < kSimplifiedFormCount; ++i) {
        const SimplifiedForm& f = kSimplifiedForms[i];
        ASSERT_NE(f.traditional, f.simplified);
        ASSERT_EQ(simplifiedForm(f.simplified), f.simplified) << "U+" << std::hex << unsigned(f.simplified);
    }
    // Compares the bitmap with the list for each UTF-16 unit. The bit of u is number u % 64 in
    // word u / 64: 陳 is U+9673 or 38515, which is bit 51 of word 601. The counter is unsigned
    // because a char16_t would wrap before reaching 65536 and the loop would not end.
    for (unsigned u = 0; u < 65536; ++u) {
        // The comparison looks at the traditional character alone, so the 0 given as the
        // simplified form has no effect.
        const bool listed = std::binary_search(
            kSimplifiedForms, kSimplifiedForms + kSimplifiedFormCount, SimplifiedForm{static_cast<char16_t>(u), 0},
            [](const SimplifiedForm& a, const SimplifiedForm& b) { return a.traditional < b.traditional; });
        ASSERT_EQ((kHasSimplifiedForm[u / 64] >> (u % 64) & 1) != 0, listed) << "U+" << std::hex << u;
    }

    // Picks the table by range: Latin Extended Additional letters such as ệ have their own, the
    // rest are looked up from kLatinFirst. The character must lie in one of the two ranges, as
    // nothing else is checked before indexing.
    const auto base = [](char32_t c) {
        if (c >= kLatinAdditionalFirst && c <= kLatinAdditionalLast)
            return kLatinAdditionalBase[c - kLatinAdditionalFirst];
        return kLatinBase[c - kLatinFirst];
    };
    // The base letter is lower case whatever the case of the character. A 0 stands for none: Ł, ø,
    // ß and æ do not split into a letter and marks, and × is no letter.
    const std::vector<std::pair<char32_t, char>> letters = {
        {U'Ñ', 'n'}, {U'ñ', 'n'}, {U'É', 'e'}, {U'ü', 'u'}, {U'Ǖ', 'u'}, {U'ǎ', 'a'},
        {U'ệ', 'e'}, {U'Ł', 0},   {U'ø', 0},   {U'ß', 0},   {U'æ', 0},   {U'×', 0},
    };
    for (const auto& [c, letter] : letters) EXPECT_EQ(base(c), letter) << unsigned(c);

    // The rank is found by offset, so only characters from kKanaFirst to the table's end may be
    // passed.
    const auto kana = [](char32_t c) { return kKanaRank[c - kKanaFirst]; };
    // Each pair in order: the first before the second, or (equal) alike.
    const std::vector<std::tuple<char32_t, char32_t, bool>> kanaPairs = {
        {U'あ', U'ア', true},  {U'ぁ', U'あ', true},  {U'か', U'が', true}, {U'ガ', U'か', true},
        {U'あ', U'い', false}, {U'お', U'か', false}, {U'う', U'ヴ', true}, {U'わ', U'ん', false},
    };
    // Hiragana and katakana, small and full size, plain and voiced kana share a rank. The check
    // against 0 keeps two kana without any rank from passing as alike.
    for (const auto& [a, b, alike] : kanaPairs) {
        EXPECT_NE(kana(a), 0u);
        if (alike) {
            EXPECT_EQ(kana(a), kana(b)) << unsigned(a) << " " << unsigned(b);
        } else {
            EXPECT_LT(kana(a), kana(b)) << unsigned(a) << " " << unsigned(b);
        }
    }
    // The middle dot stands among the katakana in Unicode but is punctuation, so it has no rank.
    EXPECT_EQ(kana(U'・'), 0u);

    std::vector<std::u16string> words;
    for (unsigned i = 0; i < kIcuWordCount; ++i) {
        const IcuWord& w = kIcuWords[i];
        // The entry holds a pointer and a length, and the length is passed on, so no terminating
        // zero is relied on.
        words.emplace_back(w.word, w.length);
        EXPECT_NE(kRank[w.readsAs], pinyin_table::kNotInTable);
        // An ICU word is worth listing only if it sorts elsewhere than its first character would
        // put it.
        EXPECT_NE(kRank[w.word[0]], kRank[w.readsAs]);
    }
    for (const std::u16string_view word : {u"重庆", u"沈阳", u"藏文"})
        EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << utf8FromGbk(encodeGbk(word));
}

#ifdef KARVELO_HAVE_ICU
// The tables are ICU's where the build has it: the simplified forms its
// transliterator gives one character at a time, the base letters of NFD,
// the kana in the order of its Japanese collation at the first strength, and
// each of the Chinese collation's words sorting right after its character.
TEST(ReadingTables, AreIcus) {
    using namespace reading_tables;
    // ICU calls return at once when the status handed in is already a failure, so one check after
    // each group of calls is enough.
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Transliterator> simplify(
        icu::Transliterator::createInstance("Traditional-Simplified", UTRANS_FORWARD, status));
    ASSERT_TRUE(U_SUCCESS(status));
    // Every seventh entry is sampled rather than the whole list.
    for (unsigned i = 0; i < kSimplifiedFormCount; i += 7) {
        icu::UnicodeString text(static_cast<UChar>(kSimplifiedForms[i].traditional));
        simplify->transliterate(text);
        // The second pass finds forms that ICU would change once more; the comparison is left out
        // for those.
        icu::UnicodeString again = text;
        simplify->transliterate(again);
        // A form ICU turns further (or back, of a pair that turn into each other) stands for both.
        if (again == text) {
            EXPECT_EQ(text, icu::UnicodeString(static_cast<UChar>(kSimplifiedForms[i].simplified)))
                << "U+" << std::hex << unsigned(kSimplifiedForms[i].traditional);
        }
    }

    // This normalizer is a shared instance owned by ICU and must not be deleted, unlike the
    // objects held in unique_ptr here.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    for (char32_t c = kLatinFirst; c <= kLatinLast; ++c) {
        const char letter = kLatinBase[c - kLatinFirst];
        if (letter == 0) continue;
        icu::UnicodeString parts;
        // The call returns false for a character without a decomposition, so a base letter given
        // to such a character fails here.
        ASSERT_TRUE(nfd->getDecomposition(static_cast<UChar32>(c), parts)) << unsigned(c);
        // The decomposition starts with the base letter and its marks follow: Ǖ gives U, a
        // diaeresis and a macron. It keeps the case, hence the lowering before comparing.
        EXPECT_EQ(u_tolower(parts.char32At(0)), static_cast<UChar32>(letter)) << unsigned(c);
    }

    const std::unique_ptr<icu::Collator> japanese(icu::Collator::createInstance(icu::Locale("ja"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    // At primary strength the collator ignores script, size and voicing, which are the differences
    // the ranks leave out as well.
    japanese->setStrength(icu::Collator::PRIMARY);
    // Every pair is compared both ways round, so ranks that agree only between neighbours would
    // not pass.
    for (char32_t a = kKanaFirst; a <= kKanaLast; ++a)
        for (char32_t b = kKanaFirst; b <= kKanaLast; ++b) {
            if (kKanaRank[a - kKanaFirst] == 0 || kKanaRank[b - kKanaFirst] == 0) continue;
            const UCollationResult order = japanese->compare(icu::UnicodeString(static_cast<UChar32>(a)),
                                                             icu::UnicodeString(static_cast<UChar32>(b)), status);
            // Only the sign counts: negative means before, zero alike and positive after.
            const int ranks = kKanaRank[a - kKanaFirst] - kKanaRank[b - kKanaFirst];
            ASSERT_EQ(order, ranks < 0   ? UCOL_LESS
                             : ranks > 0 ? UCOL_GREATER
                                         : UCOL_EQUAL)
                << unsigned(a) << " " << unsigned(b);
        }

    const std::unique_ptr<icu::Collator> chinese(icu::Collator::createInstance(icu::Locale("zh"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    for (unsigned i = 0; i < kIcuWordCount; ++i) {
        const IcuWord& w = kIcuWords[i];
        const icu::UnicodeString word(w.word, w.length);
        // The word has to sort after the character it reads as and, by the loop below, before the
        // characters of the next rank. That makes its place exact.
        EXPECT_EQ(chinese->compare(icu::UnicodeString(static_cast<UChar>(w.readsAs)), word, status), UCOL_LESS);
        // The characters right after readsAs come after the word.
        for (unsigned u = 0; u < 65536; ++u) {
            // Ranks cannot be looked up backwards, so all units are searched. Several may share
            // the next rank, and none has it when readsAs holds the last one.
            if (kRank[u] != kRank[w.readsAs] + 1) continue;
            EXPECT_EQ(chinese->compare(word, icu::UnicodeString(static_cast<UChar>(u)), status), UCOL_LESS);
        }
    }
}

// The table is ICU's order: sorted by ICU's collator, the ranks rise by one
// where ICU tells two characters apart and stay where it does not; each
// character's letter is the one ICU's index files it under.
TEST(PinyinTable, IsIcusChineseOrder) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale("zh"), status));
    ASSERT_TRUE(U_SUCCESS(status));
    // The index supplies ICU's own letter buckets for Chinese, independent of the ranks checked
    // through the collator.
    icu::AlphabeticIndex index(icu::Locale("zh"), status);
    const std::unique_ptr<icu::AlphabeticIndex::ImmutableIndex> buckets(index.buildImmutableIndex(status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::vector<char16_t> characters;
    for (unsigned u = 0; u < 65536; ++u)
        if (kRank[u] != pinyin_table::kNotInTable) characters.push_back(static_cast<char16_t>(u));
    ASSERT_EQ(characters.size(), pinyin_table::kCharacterCount);
    const auto text = [](char16_t c) { return icu::UnicodeString(static_cast<UChar>(c)); };
    // The characters start in code order and are put in ICU's order. A stable sort leaves those
    // ICU finds equal in code order, so the walk below is the same on each run.
    std::stable_sort(characters.begin(), characters.end(), [&](char16_t a, char16_t b) {
        UErrorCode s = U_ZERO_ERROR;
        return collator->compare(text(a), text(b), s) == UCOL_LESS;
    });
    // The lowest rank is 1.
    EXPECT_EQ(kRank[characters.front()], 1u);
    for (std::size_t i = 1; i < characters.size(); ++i) {
        UErrorCode s = U_ZERO_ERROR;
        const bool apart = collator->compare(text(characters[i - 1]), text(characters[i]), s) != UCOL_EQUAL;
        // Comparing neighbours is enough: from a first rank of 1, each step of 0 or 1 fixes the
        // next, and the last must then equal the number of ranks.
        ASSERT_EQ(kRank[characters[i]], kRank[characters[i - 1]] + (apart ? 1 : 0))
            << "U+" << std::hex << unsigned(characters[i]);
    }
    EXPECT_EQ(kRank[characters.back()], pinyin_table::kRankCount);
    for (const char16_t c : characters) {
        // Each character is looked up in the buckets by its text; the bucket's label is the letter
        // expected of pinyinInitial.
        const icu::UnicodeString& label = buckets->getBucket(buckets->getBucketIndex(text(c), status))->getLabel();
        ASSERT_EQ(label, icu::UnicodeString(static_cast<UChar>(pinyinInitial(c)))) << "U+" << std::hex << unsigned(c);
    }
}
#endif

}  // namespace
