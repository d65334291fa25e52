#include "core/songbook/text_key.h"

#include <algorithm>
#include <array>

#include "core/base/text_codec.h"
#include "core/songbook/one_act_names.h"
#include "core/songbook/pinyin_table.h"
#include "core/songbook/reading_tables.h"

namespace karvelo {
namespace {

namespace tables = reading_tables;

bool isLatinLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Full-width forms as their ASCII ones, the ideographic space as a space,
// Latin letters with marks as their base letters, capitals of the alphabets
// as small letters.
char32_t fold(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    if (c == 0x3000) c = ' ';
    if (c >= tables::kLatinFirst && c <= tables::kLatinLast && tables::kLatinBase[c - tables::kLatinFirst])
        return static_cast<unsigned char>(tables::kLatinBase[c - tables::kLatinFirst]);
    if (c >= tables::kLatinAdditionalFirst && c <= tables::kLatinAdditionalLast &&
        tables::kLatinAdditionalBase[c - tables::kLatinAdditionalFirst])
        return static_cast<unsigned char>(tables::kLatinAdditionalBase[c - tables::kLatinAdditionalFirst]);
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
bool isDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isSpace(char32_t c) { return c == ' ' || c == '\t' || c == 0xA0; }

// Letters of the Latin, Greek and Cyrillic alphabets and digits (folded).
bool isWordCharacter(char32_t c) {
    return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0x2AF && c != 0xD7 && c != 0xF7) ||
           (c >= 0x386 && c <= 0x3FF) || (c >= 0x400 && c <= 0x4FF);
}

bool isChinese(char32_t c) {
    // The ranges catch ideographs the table lacks: they still count as Chinese, though unitOf
    // sorts them behind the table.
    return (c < 0x10000 && pinyin_table::kRank[c] != pinyin_table::kNotInTable) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool isKana(char32_t c) {
    return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || (c >= 0x30FC && c <= 0x30FF);
}

// Characters that count one each besides the Chinese ones: kana, Hangul,
// bopomofo, the iteration mark 々.
bool isSyllable(char32_t c) {
    return isKana(c) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3131 && c <= 0x318E) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0x3105 && c <= 0x312F) || c == 0x3005;
}

// Units: 0 ends a key, 1 is a word break, a character of the pinyin table is
// twice its rank + 2, and one more for a word ICU files right after that
// character; any other character is 0x10000 + its code point: kana take the
// places of the hiragana from U+3041 on in their collation order, and a run
// of digits is the unit of '0', the count of its digits without leading
// zeros, those digits, and one more than the count of its leading zeros.
// (The generator keeps ranks below 0x7FFF, so that the table's units stay
// below 0x10000.)
constexpr std::uint32_t kWordBreakUnit = 1;
constexpr std::uint32_t kOutsideTable = 0x10000;

void appendUnit(std::string& key, std::uint32_t unit) {
    // High byte first, so that comparing bytes compares numbers: 0x14E00 is stored as 01 4E 00.
    const char bytes[3] = {static_cast<char>(unit >> 16), static_cast<char>(unit >> 8 & 0xFF),
                           static_cast<char>(unit & 0xFF)};
    key.append(bytes, 3);
}

std::uint32_t unitOf(char32_t c) {
    if (c < 0x10000 && pinyin_table::kRank[c] != pinyin_table::kNotInTable) return 2u * pinyin_table::kRank[c] + 2u;
    if (c >= tables::kKanaFirst && c <= tables::kKanaLast && tables::kKanaRank[c - tables::kKanaFirst] != 0)
        return kOutsideTable + tables::kKanaFirst + tables::kKanaRank[c - tables::kKanaFirst] - 1;
    return kOutsideTable + c;
}

bool hasSimplified(char32_t c) { return c < 0x10000 && (tables::kHasSimplifiedForm[c / 64] >> (c % 64) & 1) != 0; }

// The characters a word of either table begins with, as a bit each: most
// characters begin none, and are passed by with one look.
struct WordStarts {
    std::array<std::uint64_t, 65536 / 64> bits{};
    void add(char16_t c) { bits[c / 64] |= std::uint64_t{1} << (c % 64); }
    bool has(char32_t c) const { return c < 0x10000 && (bits[c / 64] >> (c % 64) & 1) != 0; }
};

const WordStarts& listedWordStarts() {
    static const WordStarts starts = [] {
        WordStarts s;
        for (const WordReading& reading : kWordReadings) s.add(reading.word[0]);
        return s;
    }();
    return starts;
}

const WordStarts& icuWordStarts() {
    static const WordStarts starts = [] {
        WordStarts s;
        for (unsigned i = 0; i < tables::kIcuWordCount; ++i) s.add(tables::kIcuWords[i].word[0]);
        return s;
    }();
    return starts;
}

// "feat." at `i` of folded characters, not inside a word ("defeat.").
bool featAt(const std::vector<char32_t>& chars, std::size_t i) {
    static constexpr std::u32string_view kFeat = U"feat.";
    if (i + kFeat.size() > chars.size() || (i > 0 && isLatinLetter(chars[i - 1]))) return false;
    return std::equal(kFeat.begin(), kFeat.end(), chars.begin() + static_cast<std::ptrdiff_t>(i));
}

constexpr std::size_t kLongestActName = [] {
    std::size_t longest = 0;
    for (const std::u16string_view name : kOneActNames) longest = std::max(longest, name.size());
    return longest;
}();

// The names of kOneActNames as the text is compared with them: folded, their
// spaces left out.
const std::vector<std::u32string>& foldedActNames() {
    static const std::vector<std::u32string> names = [] {
        std::vector<std::u32string> made;
        for (const std::u16string_view name : kOneActNames) {
            std::u32string folded;
            for (const char16_t n : name)
                if (!isSpace(n)) folded += fold(n);
            made.push_back(std::move(folded));
        }
        return made;
    }();
    return names;
}

// Calls found(end) for each name of kOneActNames that folded characters
// spell from `begin` on, spaces aside: `end` where it ends, after the
// spaces that follow it.
template <typename Found>
void forEachActName(const std::vector<char32_t>& chars, std::size_t begin, Found found) {
    std::size_t start = begin;
    while (start < chars.size() && isSpace(chars[start])) ++start;
    if (start == chars.size()) return;
    for (const std::u32string& name : foldedActNames()) {
        if (name[0] != chars[start]) continue;
        std::size_t i = start;
        bool same = true;
        for (const char32_t n : name) {
            while (i < chars.size() && isSpace(chars[i])) ++i;
            if (i == chars.size() || chars[i] != n) {
                same = false;
                break;
            }
            ++i;
        }
        while (i < chars.size() && isSpace(chars[i])) ++i;
        if (same) found(i);
    }
}

}  // namespace

std::string_view gbkPrefix(std::string_view gbk, std::size_t most) {
    if (gbk.size() <= most) return gbk;
    const auto isLead = [](unsigned char b) { return b >= 0x81 && b <= 0xFE; };
    const auto isCodeDigit = [](unsigned char b) { return b >= 0x30 && b <= 0x39; };
    std::size_t at = 0;
    for (;;) {
        const auto b = static_cast<unsigned char>(gbk[at]);
        std::size_t length = 1;
        if (isLead(b) && at + 3 < gbk.size() && isCodeDigit(static_cast<unsigned char>(gbk[at + 1])) &&
            isLead(static_cast<unsigned char>(gbk[at + 2])) && isCodeDigit(static_cast<unsigned char>(gbk[at + 3])))
            length = 4;
        else if (isLead(b) && at + 1 < gbk.size())
            length = 2;
        if (at + length > most) return gbk.substr(0, at);
        at += length;
    }
}

char pinyinInitial(char16_t c) {
    const std::uint16_t rank = pinyin_table::kRank[c];
    if (rank == pinyin_table::kNotInTable) return '#';
    const std::uint16_t* const end = pinyin_table::kLetterStart + 27;
    // Finds the first letter start above the rank; the letter before it is the answer. If that is
    // index 3, the result is 'A' + 3 - 1 = 'C'.
    const std::uint16_t* const next = std::upper_bound(pinyin_table::kLetterStart, end, rank);
    return static_cast<char>('A' + (next - pinyin_table::kLetterStart) - 1);
}

char16_t simplifiedForm(char16_t c) {
    if (!hasSimplified(c)) return c;
    const tables::SimplifiedForm* const end = tables::kSimplifiedForms + tables::kSimplifiedFormCount;
    const tables::SimplifiedForm* const form =
        std::lower_bound(tables::kSimplifiedForms, end, c,
                         [](const tables::SimplifiedForm& f, char16_t u) { return f.traditional < u; });
    return form != end && form->traditional == c ? form->simplified : c;
}

void TextKeyMaker::read(std::string_view gbk, std::size_t most) {
    decodeGbkInto(gbkPrefix(gbk, most), text_);
    chars_.clear();
    start_.clear();
    for (std::size_t i = 0; i < text_.size(); ++i) {
        start_.push_back(static_cast<std::uint32_t>(i));
        chars_.push_back(fold(characterAt(text_, i)));
    }
    start_.push_back(static_cast<std::uint32_t>(text_.size()));

    // Depth of brackets at each character, from the pairs that close: the
    // stretch from an opening bracket to the closing one that matches it.
    const std::size_t n = chars_.size();
    depth_.assign(n + 1, 0);
    std::vector<std::size_t>& open = openBrackets_;
    open.clear();
    for (std::size_t i = 0; i < n; ++i) {
        if (isOpeningBracket(chars_[i])) {
            open.push_back(i);
        } else if (isClosingBracket(chars_[i]) && !open.empty()) {
            ++depth_[open.back()];
            --depth_[i + 1];
            open.pop_back();
        }
    }
    for (std::size_t i = 1; i < n; ++i) depth_[i] += depth_[i - 1];
    singers_.clear();
}

void TextKeyMaker::keep(Span span, bool dropBrackets) {
    kept_.clear();
    bool gap = false;
    for (std::size_t i = span.begin; i < span.end; ++i) {
        const char32_t c = chars_[i];
        const bool inBrackets = dropBrackets && depth_[i] > 0;
        const bool word = isWordCharacter(c);
        const bool han = !word && isChinese(c);
        if (inBrackets || !(word || han || isSyllable(c))) {
            if (inBrackets || !isApostrophe(c)) gap = true;
            continue;
        }
        const bool wordBreak = word && gap && !kept_.empty() && kept_.back().word;
        kept_.push_back({c, word, han, wordBreak});
        gap = false;
    }
}

const std::vector<TextKeyMaker::Span>& TextKeyMaker::singers() {
    singers_.clear();
    // Cut outside brackets at each separator: what brackets hold is not read.
    std::vector<Span>& parts = singers_;
    std::size_t from = 0;
    for (std::size_t i = 0; i < chars_.size(); ++i) {
        if (depth_[i] > 0) continue;
        const char32_t c = chars_[i];
        std::size_t length = 0;
        if (c == '/' || c == '&' || c == 0x3001)
            length = 1;
        else if (c == 'f' && featAt(chars_, i))
            length = 5;
        if (length == 0) continue;
        parts.push_back({from, i});
        from = i + length;
        i += length - 1;
    }
    parts.push_back({from, chars_.size()});
    if (parts.size() == 1) return parts;  // one singer: the whole text, read or not
    // Parts that together spell one act's name are one again: the longest
    // such run from each part on, within the room of the longest name. A
    // run spells a name, spaces aside, where the name spelled from the
    // part's start ends where the run does (a part ends at a separator, which
    // is no space): the names are tried once a part, not once a run, so that
    // a cell of a thousand separators costs what one of a thousand letters
    // does.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::size_t last = i;
        forEachActName(chars_, parts[i].begin, [&](std::size_t end) {
            if (end - parts[i].begin > 2 * kLongestActName) return;
            for (std::size_t j = i + 1; j < parts.size() && parts[j].end <= end; ++j)
                if (parts[j].end == end) last = std::max(last, j);
        });
        parts[kept++] = {parts[i].begin, parts[last].end};
        i = last;
    }
    parts.resize(kept);
    // Parts that hold nothing that is read name no one.
    std::erase_if(parts, [this](Span part) {
        keep(part, true);
        if (kept_.empty()) keep(part, false);
        return kept_.empty();
    });
    if (parts.size() == 1) parts[0] = whole();
    return parts;
}

bool TextKeyMaker::hasSimplifiedForm(Span span) const {
    return std::any_of(chars_.begin() + static_cast<std::ptrdiff_t>(span.begin),
                       chars_.begin() + static_cast<std::ptrdiff_t>(span.end), hasSimplified);
}

std::string TextKeyMaker::utf8(Span span, bool trim) const {
    while (trim && span.begin < span.end && isSpace(chars_[span.begin])) ++span.begin;
    while (trim && span.end > span.begin && isSpace(chars_[span.end - 1])) --span.end;
    std::string out;
    const std::u16string_view text(text_);
    for (std::size_t i = start_[span.begin]; i < start_[span.end]; ++i) {
        const char32_t c = characterAt(text, i);
        appendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? char32_t{0xFFFD} : c);
    }
    return out;
}

// The character the kept text's first is read as: a word of kWordReadings
// it begins with reads it, the longest where several do.
char32_t TextKeyMaker::firstReading(ReadingOf of, Spelling spelling) const {
    const char32_t first = kept_.front().c;
    const char32_t written =
        spelling == Spelling::Simplified && first < 0x10000 ? simplifiedForm(static_cast<char16_t>(first)) : first;
    const char32_t simplified = first < 0x10000 ? simplifiedForm(static_cast<char16_t>(first)) : first;
    if (!listedWordStarts().has(simplified)) return written;
    std::size_t longest = 0;
    char32_t reading = written;
    for (const WordReading& word : kWordReadings) {
        if (word.of != of || word.word.size() > kept_.size() || word.word.size() <= longest) continue;
        if (std::equal(word.word.begin(), word.word.end(), kept_.begin(), [](char16_t w, const Kept& k) {
                return k.c < 0x10000 && simplifiedForm(static_cast<char16_t>(k.c)) == w;
            })) {
            longest = word.word.size();
            reading = word.readsAs;
        }
    }
    return reading;
}

// Makes the units of the kept text, its first character read as `first`;
// returns the character the first unit reads.
char32_t TextKeyMaker::appendUnits(Spelling spelling, char32_t first) {
    char32_t firstRead = first;
    units_.clear();
    const std::size_t n = kept_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Kept& k = kept_[i];
        if (k.wordBreak) appendUnit(units_, kWordBreakUnit);
        if (isDigit(k.c)) {  // the run of digits as its value
            std::size_t end = i + 1;
            while (end < n && isDigit(kept_[end].c) && !kept_[end].wordBreak) ++end;
            std::size_t digits = i;
            while (digits + 1 < end && kept_[digits].c == '0') ++digits;
            appendUnit(units_, unitOf('0'));
            appendUnit(units_, static_cast<std::uint32_t>(end - digits));
            for (std::size_t d = digits; d < end; ++d) appendUnit(units_, unitOf(kept_[d].c));
            appendUnit(units_, static_cast<std::uint32_t>(1 + digits - i));
            i = end - 1;
            continue;
        }
        char32_t c = i == 0 ? first : k.c;
        if (i > 0 && spelling == Spelling::Simplified && c < 0x10000) c = simplifiedForm(static_cast<char16_t>(c));
        std::uint32_t after = 0;
        // ICU's own words read their first character wherever they stand, right after `readsAs`.
        if (k.han && icuWordStarts().has(k.c)) {
            for (unsigned w = 0; w < tables::kIcuWordCount; ++w) {
                const tables::IcuWord& word = tables::kIcuWords[w];
                if (i + word.length <= n &&
                    std::equal(word.word, word.word + word.length, kept_.begin() + static_cast<std::ptrdiff_t>(i),
                               [](char16_t u, const Kept& kept) { return kept.c == u; })) {
                    c = word.readsAs;
                    after = 1;
                    if (i == 0) firstRead = c;
                    break;
                }
            }
        }
        appendUnit(units_, unitOf(c) + after);
    }
    units_.append(kKeyEnd);
    return firstRead;
}

TextReading TextKeyMaker::appendKey(KeyBytes& key, Span span, ReadingOf of, Spelling spelling) {
    keep(span, true);
    if (kept_.empty()) keep(span, false);
    TextReading read;
    if (kept_.empty()) {
        key.append(kKeyEnd);
        return read;
    }
    const char32_t first = appendUnits(spelling, firstReading(of, spelling));
    key.append(units_);
    for (std::size_t i = 0; i < kept_.size(); ++i) {
        const Kept& k = kept_[i];
        read.chinese = read.chinese || k.han;
        if (!k.word || k.wordBreak || i == 0 || !kept_[i - 1].word) ++read.counted;
    }
    // The letter of the first character as read.
    if (first >= 'a' && first <= 'z')
        read.initial = static_cast<char>(first - 'a' + 'A');
    else if (first < 0x10000)
        read.initial = pinyinInitial(static_cast<char16_t>(first));
    return read;
}

TextReading TextKeyMaker::append(KeyBytes& key, std::string_view gbk, ReadingOf of) {
    read(gbk);
    return appendKey(key, whole(), of);
}

}  // namespace karvelo
