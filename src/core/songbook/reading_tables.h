// The tables the songbook reads titles and names with besides the pinyin
// table, generated at build time from the build machine's ICU with it
// (tools/pinyin_table), so that every build reads a text alike.
#pragma once

#include <cstdint>

namespace karvelo::reading_tables {

// Words ICU's Chinese collation reads otherwise than their first character
// wherever they stand (its contractions: 重庆 chóng, 沈阳 shěn, 藏文 zàng).
// Such a word sorts as if its first character were `readsAs`, the
// character ICU files it right after.
struct IcuWord {
    char16_t word[4];  // `length` units
    std::uint8_t length;
    char16_t readsAs;
};
extern const IcuWord kIcuWords[];
extern const unsigned kIcuWordCount;

// Ideographs of the Basic Multilingual Plane whose simplified form (ICU's
// Traditional-Simplified transliterator, one character for one) is another
// character: 陳 陈, 鄧 邓, 國 国. In the order of the traditional forms.
struct SimplifiedForm {
    char16_t traditional;
    char16_t simplified;
};
extern const SimplifiedForm kSimplifiedForms[];
extern const unsigned kSimplifiedFormCount;
// A bit for each UTF-16 unit that has a row above (bit u % 64 of word u / 64).
extern const std::uint64_t kHasSimplifiedForm[65536 / 64];

// The base letter, 'a' to 'z', of each Latin letter with marks (its
// canonical decomposition's first character, marks after it): for
// U+00C0-U+024F at [c - 0xC0], for U+1E00-U+1EFF at [c - 0x1E00]; 0 where a
// character is no such letter (×, ß, æ, ø).
constexpr char32_t kLatinFirst = 0xC0, kLatinLast = 0x24F;
constexpr char32_t kLatinAdditionalFirst = 0x1E00, kLatinAdditionalLast = 0x1EFF;
extern const char kLatinBase[kLatinLast - kLatinFirst + 1];
extern const char kLatinAdditionalBase[kLatinAdditionalLast - kLatinAdditionalFirst + 1];

// The kana U+3041-U+30FF by their place in ICU's Japanese collation at its
// first strength, from 1: the gojūon order, hiragana and katakana together, a
// small or voiced kana with its plain one (あ ア ぁ alike, か が alike); 0
// for what is no kana there (゛, ・).
constexpr char32_t kKanaFirst = 0x3041, kKanaLast = 0x30FF;
extern const std::uint8_t kKanaRank[kKanaLast - kKanaFirst + 1];

}  // namespace karvelo::reading_tables
