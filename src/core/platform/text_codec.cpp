// Code page 936 through tables of what ICU's "windows-936" converter makes of
// every single byte, of every lead and trail byte pair and of every UTF-16
// unit, generated at build time (tools/gbk_table). Code page 936 is
// stateless, so looking characters up gives ICU's own results, without ICU at
// run time: on Windows there is none, and Windows' own converter turns
// invalid bytes into '?' rather than U+FFFD. On systems with ICU the tests
// compare the tables with ICU itself.
#include "core/platform/text_codec.h"

#include <algorithm>
#include <cstdint>

#include "core/platform/gbk_tables.h"

namespace karvelo {
namespace {

inline bool isLead(unsigned char b) { return b >= 0x81 && b <= 0xFE; }
inline bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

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


// UTF-8 to UTF-16; an invalid sequence becomes one U+FFFD for its longest
// start that could have begun a character (Unicode's recommended practice).
std::u16string utf16FromUtf8(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    while (p < end) {
        const unsigned char b = *p++;
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            continue;
        }
        int more = 0;
        char32_t c = 0;
        unsigned char low = 0x80, high = 0xBF;  // the second byte's range
        if (b >= 0xC2 && b <= 0xDF) {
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
            out += u'\uFFFD';
            continue;
        }
        bool whole = true;
        for (; more > 0; --more) {
            if (p == end || *p < low || *p > high) {
                whole = false;
                break;
            }
            c = (c << 6) | (*p++ & 0x3F);
            low = 0x80;
            high = 0xBF;
        }
        if (!whole) {
            out += u'\uFFFD';
        } else if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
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
    if (bytes.empty()) return out;
    if (isAscii(bytes)) {  // most cells are codes and numbers
        out.assign(bytes.begin(), bytes.end());
        return out;
    }
    out.resize(bytes.size());  // never more than one unit a byte
    char16_t* end = decodeWithTables(bytes, out.data());
    out.resize(static_cast<std::size_t>(end - out.data()));
    return out;
}

std::string encodeGbk(std::u16string_view text) {
    using namespace gbk_tables;
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        if (isHighSurrogate(u) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // Beyond the Basic Multilingual Plane the code page holds nothing.
            const char32_t c = 0x10000 + ((u - 0xD800) << 10) + (text[++i] - 0xDC00);
            const LeftOut* end = kLeftOutBeyondBmp + kLeftOutRanges;
            const LeftOut* range = std::find_if(kLeftOutBeyondBmp, end, [c](const LeftOut& r) { return c <= r.last; });
            if (range == end || c < range->first) out += '?';
            continue;
        }
        const std::uint16_t bytes = kEncode[u];  // a lone surrogate's is '?'
        if (bytes == kLeftOut) continue;
        if (bytes >= 0x100) out += static_cast<char>(bytes >> 8);
        out += static_cast<char>(bytes & 0xFF);
    }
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

}  // namespace karvelo
