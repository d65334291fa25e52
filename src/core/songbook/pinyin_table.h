// The pinyin table the songbook is ordered with, generated at build time
// from ICU's Chinese collation and alphabetic index (tools/pinyin_table):
// every ideograph of code page 936, and every other ideograph of the Basic
// Multilingual Plane that the collation gives a reading. Characters outside
// it are ordered by the caller.
#pragma once

#include <cstdint>

namespace karvelo::pinyin_table {

// The ICU release the table was made from.
extern const char kIcuVersion[];

// Characters in the table, and the distinct positions they take.
extern const unsigned kCharacterCount;
extern const unsigned kRankCount;

// The position of each UTF-16 unit in ICU's Chinese collation (pinyin order,
// tones in the order of the four tones): 1 to kRankCount, dense; characters
// ICU collates alike share one. kNotInTable for every other unit.
constexpr std::uint16_t kNotInTable = 0;
extern const std::uint16_t kRank[65536];

// The first rank filed under each initial letter, A to Z, and after them
// kRankCount + 1: a letter's characters are the ranks from its start up to
// the next letter's. A letter no reading begins with (I, U, V) starts where
// the next does.
extern const std::uint16_t kLetterStart[27];

}  // namespace karvelo::pinyin_table
