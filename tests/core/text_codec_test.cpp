#include "core/platform/text_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace karvelo;

namespace {

// Every reading the code page has: each byte alone, each lead byte followed
// by each byte, each UTF-16 unit and a few characters beyond the Basic
// Multilingual Plane encoded, and some invalid UTF-8.
std::string everyByteAndPair() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int second = 0; second < 256; ++second) {
            bytes += static_cast<char>(lead);
            bytes += static_cast<char>(second);
        }
    return bytes;
}

std::u16string surrogateCases() {
    // U+10000, U+1BCA0 and U+E0001 (left out), U+1D17B, lone halves.
    return u"\xD800\xDC00 \xD82F\xDCA0 \xDB40\xDC01 \xD834\xDD7B \xD800 \xDC00 \xDBFF\xD800\xDFFF \xDBFF";
}

const char* const kInvalidUtf8[] = {
    "\x80", "\xC0\xAF", "\xC2", "\xE0\x80\xAF", "\xE4\xB8", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF",
    "\xF4\x90\x80\x80", "\xF5\x80", "\xFF\xFE" "a", "\xE6\xAD\x8C\xE6\x9B", "\xF0\x9F\x8E\xA4\xF0\x9F",
};

void hashUnits(std::uint64_t& hash, const std::u16string& units) {
    for (char16_t u : units)
        for (int shift : {0, 8}) {
            hash ^= (u >> shift) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    hash ^= 0x10000;  // ends each reading
    hash *= 0x100000001B3ull;
}

}  // namespace

TEST(TextCodec, DecodesCodePage936) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"", u""},
        {"00012345", u"00012345"},
        {"\xB8\xE8\xC7\xFA", u"歌曲"},
        {"\x96\x7C", u"東"},         // trail byte 0x7C
        {"\x80", u"€"},               // windows-936's euro sign
        {"a\x81\x30z", u"a\uFFFD0z"},  // a lead byte without a valid trail
        {"\x81", u"\uFFFD"},          // lead byte at the end
    };
    for (const auto& c : cases) EXPECT_EQ(decodeGbk(c.bytes), c.text) << c.bytes;
}

TEST(TextCodec, Utf8LiteralsRoundTrip) {
    const std::string gbk = gbkFromUtf8("消息：共分析出歌曲数");
    EXPECT_EQ(utf8FromGbk(gbk), "消息：共分析出歌曲数");
    EXPECT_EQ(gbkFromUtf8("東"), "\x96\x7C");
}

// What every build, Windows' included, makes of every byte sequence and
// character, as one FNV-1a digest. The tables come from the build machine's
// ICU; where a build has ICU the tests below compare them with it, and this
// digest then shows that a build without ICU reads and writes the same.
TEST(TextCodec, EveryReadingMatchesTheDigest) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    const std::string bytes = everyByteAndPair();
    for (int b = 0; b < 256; ++b) hashUnits(hash, decodeGbk(bytes.substr(static_cast<std::size_t>(b), 1)));
    for (std::size_t at = 256; at < bytes.size(); at += 2) hashUnits(hash, decodeGbk(bytes.substr(at, 2)));
    for (char32_t u = 0; u < 0x10000; ++u) {
        const std::string gbk = encodeGbk(std::u16string(1, static_cast<char16_t>(u)));
        hashUnits(hash, std::u16string(gbk.begin(), gbk.end()));
    }
    for (const std::u16string& text : {surrogateCases(), std::u16string(u"\xDB40\xDFFF"), std::u16string(u"\xDB41\xDC00")}) {
        const std::string gbk = encodeGbk(text);
        hashUnits(hash, std::u16string(gbk.begin(), gbk.end()));
    }
    for (const char* utf8 : kInvalidUtf8) {
        const std::string gbk = gbkFromUtf8(utf8);
        hashUnits(hash, std::u16string(gbk.begin(), gbk.end()));
    }
    EXPECT_EQ(hash, 0x5EA4AC881BED76D3ull);
}

#ifdef KARVELO_HAVE_ICU
TEST(TextCodec, TableEncodingAgreesWithIcu) {
    for (char32_t u = 0; u < 0x10000; ++u) {
        const std::u16string unit(1, static_cast<char16_t>(u));
        ASSERT_EQ(encodeGbk(unit), encodeGbkWithIcu(unit)) << "U+" << std::hex << static_cast<unsigned>(u);
    }
    for (char32_t c = 0x10000; c <= 0x10FFFF; ++c) {
        const char16_t pair[] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                 static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        const std::u16string text(pair, 2);
        ASSERT_EQ(encodeGbk(text), encodeGbkWithIcu(text)) << "U+" << std::hex << static_cast<unsigned>(c);
    }
    EXPECT_EQ(encodeGbk(surrogateCases()), encodeGbkWithIcu(surrogateCases()));
    const std::u16string mixed = u"歌曲\u00AD東\u20AC\u00E9\U0001F3A4\xDC00 a\uFEFF";
    EXPECT_EQ(encodeGbk(mixed), encodeGbkWithIcu(mixed));
}

TEST(TextCodec, Utf8LiteralsReadAsInIcu) {
    for (const char* utf8 : kInvalidUtf8)
        EXPECT_EQ(gbkFromUtf8(utf8), encodeGbkWithIcu(utf16FromUtf8WithIcu(utf8))) << utf8;
    const std::string valid = "消息：共分析出歌曲数 \u00E9\U0001F3A4\u00AD";
    EXPECT_EQ(gbkFromUtf8(valid), encodeGbkWithIcu(utf16FromUtf8WithIcu(valid)));
}

TEST(TextCodec, TableDecodingAgreesWithIcu) {
    // Random bytes, weighted towards the double-byte range and '|', and every
    // lead byte followed by every byte.
    std::string bytes;
    std::uint32_t state = 12345;
    for (int i = 0; i < 400000; ++i) {
        state = state * 1103515245u + 12345u;
        const unsigned r = (state >> 16) & 0xFF;
        bytes += static_cast<char>(r < 32 ? '|' : r < 64 ? r - 32 : r | 0x80);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int second = 0; second < 256; ++second) {
            bytes += static_cast<char>(lead);
            bytes += static_cast<char>(second);
            bytes += 'a';
        }
    for (std::size_t at = 0; at < bytes.size(); at += 9973) {
        const std::string_view piece = std::string_view(bytes).substr(at, 9973);
        ASSERT_EQ(decodeGbk(piece), decodeGbkWithIcu(piece)) << "piece at " << at;
    }
    EXPECT_EQ(decodeGbk(bytes), decodeGbkWithIcu(bytes));
}
#endif
