// How the songbook reads a title or a singer's name: which characters count,
// the sort key they make, and the letter the text is filed under.
//
// - A text is read from its first kMostBytesRead bytes, as many as any line
//   of the book shows: a cell of megabytes costs no more than one of a page.
// - Brackets of any kind ( () （） [] 【】 《》 「」 <> ... ) and what they hold
//   are left out, nested or not, a closing bracket closing any opening one;
//   an opening bracket that is never closed is left out alone. A text that
//   is all brackets is read with only the brackets themselves left out.
// - Spaces, punctuation and symbols are left out.
// - What is left is read character by character: a Chinese character as its
//   place in the pinyin table (a text that begins with a word of
//   kWordReadings as that word's reading; ICU's own words, 重庆 沈阳 藏文, as
//   theirs wherever they stand); every other character after all of those:
//   a run of digits by its value (9 before 10, 7 before 007), then letters
//   in lower case, a Latin letter with marks as its base letter (Ñ as n),
//   full-width forms as their ASCII ones; kana in the gojūon order,
//   hiragana and katakana alike; any other character by its code point.
//   Between two runs of letters or digits with anything left out between
//   them a word break sorts first ("i love you" before "iceland").
// - A run of letters of an alphabet (Latin, Greek, Cyrillic) and digits
//   counts as one character ("2002年的第一场雪" has seven, "爱我 Baby" three);
//   apostrophes inside a word are ignored. Every other character counts one.
// - A singer cell may name several singers ("刘德华/张学友", "A feat. B"):
//   it is cut at "/", "&", "、" (and their full-width forms) and "feat."
//   outside brackets, but not inside a name of one act (kOneActNames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/large_block.h"
#include "core/songbook/word_readings.h"

namespace karvelo {

// A key is a byte string of 3-byte units, compared with memcmp; every key
// ends with kKeyEnd, so no key is the start of a longer one, and no other
// unit is all zeros. Keys of a whole list are held in one block (on huge
// pages where the system has them).
inline constexpr std::string_view kKeyEnd{"\0\0\0", 3};
using KeyBytes = std::basic_string<char, std::char_traits<char>, BlockAllocator<char>>;

// The bytes of a cell that are read: what the widest line of the book can
// show, and more.
inline constexpr std::size_t kMostBytesRead = 1024;

// The first bytes of `gbk`, at most `most`, cut between two characters.
std::string_view gbkPrefix(std::string_view gbk, std::size_t most = kMostBytesRead);

struct TextReading {
    bool chinese = false;       // holds a Chinese character
    std::uint32_t counted = 0;  // characters counted as above
    char initial = '#';         // 'A' to 'Z', or '#' (a digit, a symbol, an unknown character, nothing)
};

// Whether a key reads the characters as they are written, or each as its
// simplified form (陳 as 陈): names spelled both ways are one name.
enum class Spelling { AsWritten, Simplified };

// Reads texts one after another, keeping its buffers between them.
class TextKeyMaker {
public:
    // Characters [begin, end) of the text read last.
    struct Span {
        std::size_t begin = 0, end = 0;
    };

    // Appends the key of `gbk` (code page 936 bytes) to `key`.
    TextReading append(KeyBytes& key, std::string_view gbk, ReadingOf of);

    // Reads `gbk` for the calls below, its first `most` bytes.
    void read(std::string_view gbk, std::size_t most = kMostBytesRead);
    Span whole() const { return {0, chars_.size()}; }
    // The singers the text read names, each a span: the whole text where it
    // names one (or nothing that is read); else each that holds something
    // read, none where that leaves none.
    const std::vector<Span>& singers();
    // Appends the key of a span of the text read.
    TextReading appendKey(KeyBytes& key, Span span, ReadingOf of, Spelling spelling = Spelling::AsWritten);
    // Whether a span holds a character whose simplified form is another.
    bool hasSimplifiedForm(Span span) const;
    // A span as written, in UTF-8; `trim`: without the spaces around it.
    std::string utf8(Span span, bool trim) const;

private:
    struct Kept {
        char32_t c;
        bool word;       // a letter of an alphabet or a digit
        bool han;        // a Chinese character
        bool wordBreak;  // a word character after a word with something left out between
    };
    void keep(Span span, bool dropBrackets);
    char32_t firstReading(ReadingOf of, Spelling spelling) const;
    char32_t appendUnits(Spelling spelling, char32_t first);

    std::u16string text_;
    std::vector<char32_t> chars_;       // folded (full-width forms, case, marks)
    std::vector<std::uint32_t> start_;  // of each character in text_, then text_'s end
    std::vector<int> depth_;            // of brackets at each character
    std::vector<std::size_t> openBrackets_;
    std::vector<Kept> kept_;
    std::vector<Span> singers_;
    std::string units_;
};

// The letter a Chinese character's pinyin begins with, '#' for a character
// outside the pinyin table.
char pinyinInitial(char16_t c);

// A character's simplified form (陳 陈), itself where it has no other.
char16_t simplifiedForm(char16_t c);

}  // namespace karvelo
