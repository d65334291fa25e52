// How the songbook reads a title or a singer's name: which characters count,
// the sort key they make, and the letter the text is filed under.
//
// - Brackets of any kind ( () （） [] 【】 《》 「」 <> ... ) and what they hold
//   are left out, nested or not, a closing bracket closing any opening one;
//   an opening bracket that is never closed is left out alone. A text that
//   is all brackets is read with only the brackets themselves left out.
// - Spaces, punctuation and symbols are left out.
// - What is left is read character by character: a Chinese character as its
//   place in the pinyin table (the words of kWordReadings as their readings),
//   every other character after all of those, by code point, letters in
//   lower case (full-width forms as their ASCII ones). Between two runs of
//   letters or digits with anything left out between them a word break sorts
//   first ("i love you" before "iceland").
// - A run of letters of an alphabet (Latin, Greek, Cyrillic) and digits
//   counts as one character ("2002年的第一场雪" has seven, "爱我 Baby" three);
//   apostrophes inside a word are ignored. Every other character counts one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/large_block.h"
#include "core/songbook/word_readings.h"

namespace karvelo {

// A key is a byte string of 3-byte units, compared with memcmp; every key
// ends with kKeyEnd, so no key is the start of a longer one. Keys of a whole
// list are held in one block (on huge pages where the system has them).
inline constexpr std::string_view kKeyEnd{"\0\0\0", 3};
using KeyBytes = std::basic_string<char, std::char_traits<char>, BlockAllocator<char>>;

struct TextReading {
    bool chinese = false;       // holds a Chinese character
    std::uint32_t counted = 0;  // characters counted as above
    char initial = '#';         // 'A' to 'Z', or '#' (a digit, a symbol, an unknown character, nothing)
};

// Reads texts one after another, keeping its buffers between them.
class TextKeyMaker {
public:
    // Appends the key of `gbk` (code page 936 bytes) to `key`.
    TextReading append(KeyBytes& key, std::string_view gbk, ReadingOf of);

private:
    struct Kept {
        char32_t c;
        bool word;       // a letter of an alphabet or a digit
        bool han;        // a Chinese character
        bool wordBreak;  // a word character after a word with something left out between
    };
    void keep(bool dropBrackets);

    std::u16string text_;
    std::vector<char32_t> chars_;
    std::vector<int> bracketDepth_;
    std::vector<std::size_t> openBrackets_;
    std::vector<Kept> kept_;
    std::string units_;
};

// The letter a Chinese character's pinyin begins with, '#' for a character
// outside the pinyin table.
char pinyinInitial(char16_t c);

}  // namespace karvelo
