#include "core/catalogue/song_search_encoding.h"

#include <cstdint>
#include <cstring>

#include "core/base/text_codec.h"

namespace karvelo {
namespace {

bool isAsciiLetter(unsigned char b) { return (b | 0x20) >= 'a' && (b | 0x20) <= 'z'; }

enum class Likeness { Catalogue, Letter, Unlikely };

Likeness likenessOf(char32_t c) {
    struct Range {
        char32_t first;
        char32_t last;
        Likeness likeness;
    };
    static constexpr Range kRanges[] = {
        {0x00C0, 0x00D6, Likeness::Letter},       // Latin-1 letters (not ×)
        {0x00D8, 0x00F6, Likeness::Letter},       // (not ÷)
        {0x00F8, 0x024F, Likeness::Letter},       // Latin Extended-A and -B
        {0x0370, 0x052F, Likeness::Letter},       // Greek, Cyrillic
        {0x1100, 0x11FF, Likeness::Catalogue},    // Hangul jamo
        {0x1E00, 0x1EFF, Likeness::Letter},       // Latin Extended Additional (Vietnamese)
        {0x2000, 0x2BFF, Likeness::Catalogue},    // punctuation, letter-like forms, numbers, symbols
        {0x2E80, 0x9FFF, Likeness::Catalogue},    // CJK radicals, punctuation, kana, bopomofo, ideographs
        {0xAC00, 0xD7AF, Likeness::Catalogue},    // Hangul syllables
        {0xF900, 0xFAFF, Likeness::Catalogue},    // CJK compatibility ideographs
        {0xFE30, 0xFE4F, Likeness::Catalogue},    // CJK compatibility forms
        {0xFF00, 0xFFEF, Likeness::Catalogue},    // fullwidth and halfwidth forms
        {0x1F000, 0x1FAFF, Likeness::Catalogue},  // emoji
        {0x20000, 0x3FFFF, Likeness::Catalogue},  // ideographs beyond the BMP
    };
    for (const Range& range : kRanges)
        if (c >= range.first && c <= range.last) return range.likeness;
    return Likeness::Unlikely;
}

}  // namespace

SongSearchEncoding encodingOfByteOrderMark(std::string_view bytes, std::size_t& markLength) {
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        markLength = 3;
        return SongSearchEncoding::Utf8WithBom;
    }
    if (bytes.starts_with("\xFF\xFE")) {
        markLength = 2;
        return SongSearchEncoding::Utf16LittleEndian;
    }
    if (bytes.starts_with("\xFE\xFF")) {
        markLength = 2;
        return SongSearchEncoding::Utf16BigEndian;
    }
    markLength = 0;
    return SongSearchEncoding::Gbk;
}

bool readsAsUtf8(std::string_view text, bool cut) {
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    std::int64_t beyondAscii = 0;
    std::int64_t likely = 0;
    std::int64_t invalid = 0;
    const unsigned char* p = begin;
    while (p < end) {
        // ASCII eight bytes at a time: most of a catalogue is codes and paths.
        std::uint64_t word;
        while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) p += 8;
        if (p == end) break;
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const unsigned char* const start = p;
        const Utf8Sequence sequence = decodeUtf8Sequence(p, end);
        if (sequence.length == 0) {
            // A text cut from a longer one may end inside a character.
            if (sequence.cutShort && cut) break;
            ++invalid;
            p += sequence.bytesSeen;
            continue;
        }
        p += sequence.length;
        const char32_t c = sequence.value;
        ++beyondAscii;
        switch (likenessOf(c)) {
            case Likeness::Catalogue:
                ++likely;
                break;
            case Likeness::Letter:
                if ((start > begin && isAsciiLetter(start[-1])) || (p < end && isAsciiLetter(*p))) ++likely;
                break;
            case Likeness::Unlikely:
                break;
        }
    }
    return beyondAscii > 0 && likely * 4 >= beyondAscii * 3 && invalid < 2 * beyondAscii;
}

}  // namespace karvelo
