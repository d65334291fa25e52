/*
 * Turns titles and singers' names into byte keys that sort in pinyin order, and reports the
 * counted characters and the filing letter of each. TextKeyMaker::append decodes and folds a text
 * into chars_, lets keep() pick the characters that matter into kept_, then writes their units,
 * the first one swapped where a special reading applies. Folding comes first because
 * isWordCharacter knows no ASCII capitals. The member buffers are refilled by each call, so one
 * maker must not serve two threads at once.
 */
#include "core/songbook/text_key.h"

#include <algorithm>

#include "core/base/text_codec.h"
#include "core/songbook/pinyin_table.h"

namespace karvelo {
namespace {

// Full-width forms as their ASCII ones, the ideographic space as a space,
// capitals of the alphabets as small letters.
char32_t fold(char32_t c) {
    // Must precede the lower-casing: full-width Ａ (0xFF21) becomes 'A' (0x41) here and 'a' below.
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == 0x3000) c = ' ';
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3A9) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    return c;
}

bool isOpeningBracket(char32_t c) {
    switch (c) {
        case '(':
        case '[':
        case '{':
        case '<':
        case 0xAB:
        case 0x2039:
        case 0x3008:
        case 0x300A:
        case 0x300C:
        case 0x300E:
        case 0x3010:
        case 0x3014:
        case 0x3016:
        case 0x3018:
        case 0x301A:
        case 0xFE59:
        case 0xFE5B:
        case 0xFE5D:
        case 0xFF5F:
        case 0xFF62:
            return true;
        default:
            return false;
    }
}

bool isClosingBracket(char32_t c) {
    switch (c) {
        case ')':
        case ']':
        case '}':
        case '>':
        case 0xBB:
        case 0x203A:
        case 0x3009:
        case 0x300B:
        case 0x300D:
        case 0x300F:
        case 0x3011:
        case 0x3015:
        case 0x3017:
        case 0x3019:
        case 0x301B:
        case 0xFE5A:
        case 0xFE5C:
        case 0xFE5E:
        case 0xFF60:
        case 0xFF63:
            return true;
        default:
            return false;
    }
}

bool isApostrophe(char32_t c) { return c == '\'' || c == 0x2019; }

// Letters of the Latin, Greek and Cyrillic alphabets and digits (folded).
bool isWordCharacter(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x2AF && c != 0xD7 && c != 0xF7) ||
           (c >= 0x386 && c <= 0x3FF) || (c >= 0x400 && c <= 0x4FF);
}

bool isChinese(char32_t c) {
    // The ranges catch ideographs the table lacks: they still count as Chinese, though unitOf
    // sorts them behind the table.
    return (c < 0x10000 && pinyin_table::kRank[c] != pinyin_table::kNotInTable) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Characters that count one each besides the Chinese ones: kana, Hangul,
// bopomofo, the iteration mark 々.
bool isSyllable(char32_t c) {
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FF) ||
           (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3131 && c <= 0x318E) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0x3105 && c <= 0x312F) || c == 0x3005;
}

// Units: 0 ends a key, 1 is a word break, a character of the pinyin table is
// its rank + 1, any other character 0x10000 + its code point.
constexpr std::uint32_t kWordBreakUnit = 1;
constexpr std::uint32_t kOutsideTable = 0x10000;

void appendUnit(std::string& key, std::uint32_t unit) {
    // High byte first, so that comparing bytes compares numbers: 0x14E00 is stored as 01 4E 00.
    const char bytes[3] = {static_cast<char>(unit >> 16), static_cast<char>(unit >> 8 & 0xFF),
                           static_cast<char>(unit & 0xFF)};
    key.append(bytes, 3);
}

std::uint32_t unitOf(char32_t c) {
    if (c < 0x10000 && pinyin_table::kRank[c] != pinyin_table::kNotInTable) return pinyin_table::kRank[c] + 1u;
    return kOutsideTable + c;
}

}  // namespace

char pinyinInitial(char16_t c) {
    const std::uint16_t rank = pinyin_table::kRank[c];
    if (rank == pinyin_table::kNotInTable) return '#';
    const std::uint16_t* const end = pinyin_table::kLetterStart + 27;
    // Finds the first letter start above the rank; the letter before it is the answer. If that is
    // index 3, the result is 'A' + 3 - 1 = 'C'.
    const std::uint16_t* const next = std::upper_bound(pinyin_table::kLetterStart, end, rank);
    return static_cast<char>('A' + (next - pinyin_table::kLetterStart) - 1);
}

void TextKeyMaker::keep(bool dropBrackets) {
    kept_.clear();
    const std::size_t n = chars_.size();
    // Depth of brackets at each character, from the pairs that close: the
    // stretch from an opening bracket to the closing one that matches it.
    bracketDepth_.assign(n + 1, 0);
    if (dropBrackets) {
        std::vector<std::size_t>& open = openBrackets_;
        open.clear();
        for (std::size_t i = 0; i < n; ++i) {
            if (isOpeningBracket(chars_[i])) {
                open.push_back(i);
            } else if (isClosingBracket(chars_[i]) && !open.empty()) {
                // Marks only the two ends; the running sum below gives the depth. In "a(b)c" index
                // 1 gets +1 and index 4 gets -1, so 1 to 3 are inside. A closing bracket at the
                // very end writes to index n, hence the extra element.
                ++bracketDepth_[open.back()];
                --bracketDepth_[i + 1];
                open.pop_back();
            }
        }
    }
    int depth = 0;
    bool gap = false;
    for (std::size_t i = 0; i < n; ++i) {
        depth += bracketDepth_[i];
        const char32_t c = chars_[i];
        const bool word = isWordCharacter(c);
        const bool han = !word && isChinese(c);
        if (depth > 0 || !(word || han || isSyllable(c))) {
            // An apostrophe outside brackets leaves gap as it was, so "don't" stays one word,
            // while a space or a bracketed stretch splits words.
            if (depth > 0 || !isApostrophe(c)) gap = true;
            continue;
        }
        const bool wordBreak = word && gap && !kept_.empty() && kept_.back().word;
        kept_.push_back({c, word, han, wordBreak});
        gap = false;
    }
}

TextReading TextKeyMaker::append(KeyBytes& key, std::string_view gbk, ReadingOf of) {
    text_ = decodeGbk(gbk);
    chars_.clear();
    for (std::size_t i = 0; i < text_.size(); ++i) chars_.push_back(fold(characterAt(text_, i)));
    keep(true);
    // "(Beyond)" keeps nothing at first and is read again as "beyond". A text of symbols alone
    // stays empty: its key is just kKeyEnd, its count 0 and its letter '#'.
    if (kept_.empty()) keep(false);

    // The first character as a word of kWordReadings reads it.
    char32_t first = kept_.empty() ? 0 : kept_.front().c;
    for (const WordReading& reading : kWordReadings) {
        // The size test also keeps std::equal from reading past the end of kept_.
        if (reading.of != of || reading.word.size() > kept_.size()) continue;
        if (std::equal(reading.word.begin(), reading.word.end(), kept_.begin(),
                       [](char16_t w, const Kept& k) { return k.c == w; })) {
            first = reading.readsAs;
            break;
        }
    }

    TextReading read;
    units_.clear();
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        const Kept& k = kept_[i];
        // The substitute affects the sort unit and the letter; the count and the Chinese flag
        // still come from the original character.
        const char32_t c = i == 0 ? first : k.c;
        if (k.wordBreak) appendUnit(units_, kWordBreakUnit);
        appendUnit(units_, unitOf(c));
        read.chinese = read.chinese || k.han;
        // Counts a word at its first character: "i love you" gives 1 for i at index 0, then 1 each
        // for l and y, which carry a word break, so 3.
        if (!k.word || k.wordBreak || i == 0 || !kept_[i - 1].word) ++read.counted;
    }
    units_.append(kKeyEnd);
    key.append(units_);
    if (!kept_.empty()) {
        if (first >= 'a' && first <= 'z')
            read.initial = static_cast<char>(first - 'a' + 'A');
        else if (first < 0x10000)
            read.initial = pinyinInitial(static_cast<char16_t>(first));
    }
    return read;
}

}  // namespace karvelo
