// Code page 936 through tables of what ICU's "windows-936" converter makes of
// every single byte, of every lead and trail byte pair and of every UTF-16
// unit, generated at build time (tools/gbk_table). Code page 936 is
// stateless, so looking characters up gives ICU's own results, without ICU at
// run time: on Windows there is none, and Windows' own converter turns
// invalid bytes into '?' rather than U+FFFD. On systems with ICU the tests
// compare the tables with ICU itself.
#include "core/base/text_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "core/base/gbk_tables.h"

namespace karvelo {
namespace {

inline bool isLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
inline bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

inline bool isDigit(unsigned char b) { return b >= 0x30 && b <= 0x39; }

// GB 18030's four-byte codes are numbered from 81 30 81 30; those of the Basic
// Multilingual Plane come first, those from U+10000 on start at 90 30 81 30.
constexpr std::uint32_t kFirstBeyondBmp = (0x90 - 0x81) * 12600;

std::uint32_t fourByteIndex(const unsigned char* p) {
    return (((p[0] - 0x81u) * 10 + (p[1] - 0x30u)) * 126 + (p[2] - 0x81u)) * 10 + (p[3] - 0x30u);
}

char16_t* decodeFourBytes(const unsigned char* p, char16_t* out) {
    const std::uint32_t index = fourByteIndex(p);
    if (index < gbk_tables::kFourByteBmpCodes) {
        *out++ = gbk_tables::kFourByteBmp[index];
    } else if (index >= kFirstBeyondBmp && index - kFirstBeyondBmp < 0x100000) {
        const std::uint32_t c = index - kFirstBeyondBmp;  // U+10000 on
        *out++ = static_cast<char16_t>(0xD800 + (c >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
        *out++ = u'\uFFFD';
    }
    return out;
}

// Writes the four bytes of GB 18030's four-byte code number `index`.
char* writeFourBytes(char* out, std::uint32_t index) {
    out[0] = static_cast<char>(0x81 + index / 12600);
    out[1] = static_cast<char>(0x30 + index / 1260 % 10);
    out[2] = static_cast<char>(0x81 + index / 10 % 126);
    out[3] = static_cast<char>(0x30 + index % 10);
    return out + 4;
}

// Writes one character as the bytes decodeGbk reads it from: at most four.
char* writeGb18030(char* out, char32_t c) {
    using namespace gbk_tables;
    if (c < 0x80) {
        *out++ = static_cast<char>(c);
    } else if (c >= 0x10000) {
        out = writeFourBytes(out, kFirstBeyondBmp + (c - 0x10000));
    } else if (const std::uint16_t index = kFourByteOf[c]; index != kNoFourByteCode) {
        out = writeFourBytes(out, index);
    } else {
        const std::uint16_t bytes = kEncode[c];
        if (bytes >= 0x100) *out++ = static_cast<char>(bytes >> 8);
        if (bytes != kLeftOut) *out++ = static_cast<char>(bytes & 0xFF);
    }
    return out;
}

// Writes the decoding of bytes to out, which has room for one unit a byte.
char16_t* decodeWithTables(std::string_view bytes, char16_t* out) {
    using namespace gbk_tables;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            *out++ = b;
            ++p;
        } else if (isLead(b) && end - p >= 4 && isDigit(p[1]) && isLead(p[2]) && isDigit(p[3])) {
            out = decodeFourBytes(p, out);
            p += 4;
        } else if (isLead(b) && p + 1 < end) {
            const PairReading pair = kPairs[(b - kFirstLead) * 256 + p[1]];
            *out++ = static_cast<char16_t>(pair & 0xFFFF);
            p += (pair & kWholePair) ? 2 : 1;
        } else {
            *out++ = kSingle[b];
            ++p;
        }
    }
    return out;
}

// Calls add(c) for each character of the UTF-8 text; an invalid sequence
// becomes one U+FFFD for its longest start that could have begun a character
// (Unicode's recommended practice).
template <typename Add>
void forEachUtf8Character(std::string_view utf8, Add add, std::int64_t* invalid = nullptr) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            add(char32_t{*p++});
            continue;
        }
        const Utf8Sequence sequence = decodeUtf8Sequence(p, end);
        add(sequence.length ? sequence.value : char32_t{0xFFFD});
        if (!sequence.length && invalid) ++*invalid;
        p += sequence.length ? sequence.length : sequence.bytesSeen;
    }
}

std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    forEachUtf8Character(utf8, [&out](char32_t c) {
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    });
    return out;
}

}  // namespace

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u16string decodeGbk(std::string_view bytes) {
    std::u16string out;
    decodeGbkInto(bytes, out);
    return out;
}

char16_t* decodeGbkTo(std::string_view bytes, char16_t* out) { return decodeWithTables(bytes, out); }

void decodeGbkInto(std::string_view bytes, std::u16string& out) {
    if (isAscii(bytes)) {  // most cells are codes and numbers
        out.assign(bytes.begin(), bytes.end());
        return;
    }
    out.resize(bytes.size());  // never more than one unit a byte
    char16_t* end = decodeWithTables(bytes, out.data());
    out.resize(static_cast<std::size_t>(end - out.data()));
}

std::string encodeGbk(std::u16string_view text) {
    using namespace gbk_tables;
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t c = characterAt(text, i);
        if (c >= 0x10000) {
            // Beyond the Basic Multilingual Plane the code page holds nothing.
            const LeftOut* end = kLeftOutBeyondBmp + kLeftOutRanges;
            const LeftOut* range = std::find_if(kLeftOutBeyondBmp, end, [c](const LeftOut& r) { return c <= r.last; });
            if (range == end || c < range->first) out += '?';
            continue;
        }
        const std::uint16_t bytes = kEncode[c];  // a lone surrogate's is '?'
        if (bytes == kLeftOut) continue;
        if (bytes >= 0x100) out += static_cast<char>(bytes >> 8);
        out += static_cast<char>(bytes & 0xFF);
    }
    return out;
}

std::string toGb18030(std::string_view bytes, SourceEncoding encoding, std::int64_t* replaced) {
    std::int64_t invalid = 0;
    const auto counted = [&] {
        if (replaced) *replaced = invalid;
    };
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    // Through a small buffer: one append for many characters.
    std::array<char, 4096> chunk;
    char* at = chunk.data();
    const auto add = [&](char32_t c) {
        if (chunk.data() + chunk.size() - at < 4) {
            out.append(chunk.data(), static_cast<std::size_t>(at - chunk.data()));
            at = chunk.data();
        }
        at = writeGb18030(at, c);
    };
    const auto flush = [&] { out.append(chunk.data(), static_cast<std::size_t>(at - chunk.data())); };
    if (encoding == SourceEncoding::Utf8) {
        forEachUtf8Character(bytes, add, &invalid);
        flush();
        counted();
        return out;
    }
    const bool big = encoding == SourceEncoding::Utf16BigEndian;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t i) -> char32_t {
        return big ? char32_t(p[2 * i]) << 8 | p[2 * i + 1] : char32_t(p[2 * i + 1]) << 8 | p[2 * i];
    };
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (isHighSurrogate(u) && i + 1 < units && isLowSurrogate(unit(i + 1))) {
            add(0x10000 + ((u - 0xD800) << 10) + (unit(++i) - 0xDC00));
        } else if (!isHighSurrogate(u) && !isLowSurrogate(u)) {
            add(u);
        } else {
            add(0xFFFD);
            ++invalid;
        }
    }
    if (bytes.size() % 2) {  // half a unit at the end
        add(0xFFFD);
        ++invalid;
    }
    flush();
    counted();
    return out;
}

std::string gbkFromUtf8(std::string_view utf8) { return encodeGbk(utf16FromUtf8(utf8)); }

std::string utf8FromGbk(std::string_view gbk) {
    const std::u16string utf16 = decodeGbk(gbk);
    std::string out;
    out.reserve(utf16.size() * 3);
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (isHighSurrogate(c) && i + 1 < utf16.size() && isLowSurrogate(utf16[i + 1]))
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        else if (isHighSurrogate(c) || isLowSurrogate(c))
            c = 0xFFFD;
        appendUtf8(out, c);
    }
    return out;
}

Utf8Sequence decodeUtf8Sequence(const unsigned char* p, const unsigned char* end) {
    Utf8Sequence sequence;
    const unsigned char b = *p;
    int more = 0;
    char32_t c = 0;
    unsigned char low = 0x80, high = 0xBF;  // the second byte's range
    if (b < 0x80) {
        sequence.value = b;
        sequence.length = 1;
        return sequence;
    } else if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
        c = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        c = b & 0x0F;
        if (b == 0xE0) low = 0xA0;   // no overlong forms
        if (b == 0xED) high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        c = b & 0x07;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    } else {
        return sequence;
    }
    const unsigned char* q = p + 1;
    for (; more > 0; --more, ++q) {
        if (q == end) {
            sequence.cutShort = true;
            sequence.bytesSeen = static_cast<int>(q - p);
            return sequence;
        }
        if (*q < low || *q > high) {
            sequence.bytesSeen = static_cast<int>(q - p);
            return sequence;
        }
        c = (c << 6) | (*q & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    sequence.value = c;
    sequence.length = static_cast<int>(q - p);
    return sequence;
}

}  // namespace karvelo
