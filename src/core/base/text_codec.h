// Text conversion between the song-search files' code page 936 (GBK) bytes
// and Unicode. Song texts stay bytes everywhere else; they are decoded only
// where they are shown or written as Unicode (the workbook's strings).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace karvelo {

// Whether every byte is below 0x80: such bytes are the same characters in
// code page 936, ASCII and Latin-1. Eight bytes at a time: the workbook asks
// it of every cell.
inline bool isAscii(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ull) == 0;
}

// Decodes code page 936 bytes (Microsoft's windows-936: 0x80 is the euro sign)
// into UTF-16, and GB 18030's four-byte codes (lead, digit, lead, digit) with
// them: a character outside code page 936 that a catalogue converted to GBK
// bytes keeps (toGb18030) reads as itself. Every invalid or truncated byte
// sequence becomes U+FFFD; so does a four-byte code GB 18030 leaves unused.
std::u16string decodeGbk(std::string_view bytes);
// The same into `out`, replacing what it held and reusing its room: for
// writers that decode cell after cell.
void decodeGbkInto(std::string_view bytes, std::u16string& out);
// The same written at `out`, which has room for bytes.size() units (never
// more are written); returns where the decoding ends.
char16_t* decodeGbkTo(std::string_view bytes, char16_t* out);

// The character that starts at text[i]: a surrogate pair as one character,
// `i` then left on its second unit; a lone surrogate as itself.
inline char32_t characterAt(std::u16string_view text, std::size_t& i) {
    const char32_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
        return 0x10000 + ((u - 0xD800) << 10) + (text[++i] - 0xDC00);
    return u;
}

// Encodes UTF-16 into code page 936; characters the code page cannot hold
// become '?'. Used for the program's own literals and in tests.
std::string encodeGbk(std::u16string_view text);

// Text in another encoding, turned into the bytes decodeGbk reads: every
// character code page 936 holds as its one or two bytes, any other as its
// GB 18030 four-byte code, so that no character is lost (the few that
// GB 18030 gives two-byte codes code page 936 reads as private-use
// characters take those characters' four-byte codes). Invalid sequences
// become U+FFFD's code (UTF-8: one for each maximal invalid part, as in ICU;
// UTF-16: one for each lone surrogate, and for half a unit at the end), and
// `replaced`, where given, counts them.
enum class SourceEncoding { Utf8, Utf16LittleEndian, Utf16BigEndian };
std::string toGb18030(std::string_view bytes, SourceEncoding encoding, std::int64_t* replaced = nullptr);

// The UTF-8 sequence that starts at `p` (before `end`), strictly: no
// overlong forms, no surrogates, nothing past U+10FFFF. `length` is the bytes
// it takes, or 0 where no valid sequence starts; `bytesSeen` is then how many
// bytes belonged to the longest start that could have begun one (at least
// one), and `cutShort` tells whether the text ended inside it.
struct Utf8Sequence {
    char32_t value = 0;
    int length = 0;
    int bytesSeen = 1;
    bool cutShort = false;
};
Utf8Sequence decodeUtf8Sequence(const unsigned char* p, const unsigned char* end);

// Appends one Unicode scalar value as UTF-8.
void appendUtf8(std::string& out, char32_t c);

// UTF-8 convenience for literals written in source files. Invalid UTF-8
// becomes U+FFFD, one for each maximal invalid part, as in ICU.
std::string gbkFromUtf8(std::string_view utf8);
std::string utf8FromGbk(std::string_view gbk);

#ifdef KARVELO_HAVE_ICU
// The same through ICU call by call: the reference the tables are tested
// against, on the systems that have ICU.
std::u16string decodeGbkWithIcu(std::string_view bytes);
std::string encodeGbkWithIcu(std::u16string_view text);
std::u16string utf16FromUtf8WithIcu(std::string_view utf8);
// ICU's "gb18030" converter, unmappable characters as '?'.
std::string encodeGb18030WithIcu(std::u16string_view text);
#endif

}  // namespace karvelo
