#include "core/base/text_codec.h"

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
    "\x80",
    "\xC0\xAF",
    "\xC2",
    "\xE0\x80\xAF",
    "\xE4\xB8",
    "\xED\xA0\x80",
    "\xF0\x8F\xBF\xBF",
    "\xF4\x90\x80\x80",
    "\xF5\x80",
    "\xFF\xFE"
    "a",
    "\xE6\xAD\x8C\xE6\x9B",
    "\xF0\x9F\x8E\xA4\xF0\x9F",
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
        {"\x96\x7C", u"東"},           // trail byte 0x7C
        {"\x80", u"€"},                // windows-936's euro sign
        {"a\x81\x30z", u"a\uFFFD0z"},  // a lead byte without a valid trail
        {"\x81", u"\uFFFD"},           // lead byte at the end
    };
    for (const auto& c : cases) EXPECT_EQ(decodeGbk(c.bytes), c.text) << c.bytes;
}

TEST(TextCodec, DecodesGb18030FourByteCodes) {
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    const Case cases[] = {
        {"\x81\x30\x81\x30", u"\u0080"},                    // the first four-byte code
        {"\x81\x30\x85\x32", u"\u00AD"},                    // soft hyphen, which code page 936 leaves out
        {"\x81\x30\xD3\x30", u"\u0452"},                    // Cyrillic ђ
        {"\x84\x31\xA4\x37", u"\uFFFD"},                    // U+FFFD's own code
        {"\x81\x35\xF4\x37", u"\u1E3F"},                    // ḿ, which GB 18030 now gives A8 BC (U+E7C7 here)
        {"\xA8\xBC", u"\uE7C7"},                            // as code page 936 reads it
        {"\x84\x31\xA4\x39", u"\uFFFF"},                    // the last of the Basic Multilingual Plane
        {"\x84\x31\xA5\x30", u"\uFFFD"},                    // unused up to 8F 39 FE 39
        {"\x90\x30\x81\x30", u"\U00010000"},                // the first beyond it
        {"\x95\x32\x82\x36", u"\U00020000"},                // 𠀀
        {"\x94\x39\xC0\x32", u"\U0001F3A4"},                // 🎤
        {"\xE3\x32\x9A\x35", u"\U0010FFFF"},                // the last character
        {"\xE3\x32\x9A\x36", u"\uFFFD"},                    // past it
        {"a\x95\x32\x82\x36\xB8\xE8|", u"a\U00020000歌|"},  // among double-byte characters
        {"\x81\x30\x81", u"\uFFFD0\uFFFD"},                 // cut short: as code page 936 reads it
        {"\x81\x30\x30\x30", u"\uFFFD000"},                 // no lead byte third
    };
    for (const auto& c : cases) EXPECT_EQ(decodeGbk(c.bytes), c.text) << c.bytes;
}

TEST(TextCodec, ConvertsToGb18030Bytes) {
    struct Case {
        const char* name;
        std::string bytes;
        SourceEncoding encoding;
        std::string gbk;
    };
    const Case cases[] = {
        {"ASCII", "0||00012345", SourceEncoding::Utf8, "0||00012345"},
        {"code page 936", "歌曲東€", SourceEncoding::Utf8, "\xB8\xE8\xC7\xFA\x96\x7C\x80"},
        {"four bytes", "\U00020000\u00AD\u0452", SourceEncoding::Utf8,
         "\x95\x32\x82\x36\x81\x30\x85\x32\x81\x30\xD3\x30"},
        {"invalid UTF-8", "a\xC3(", SourceEncoding::Utf8, "a\x84\x31\xA4\x37("},
        {"UTF-16 LE", std::string("\x4C\x6B\x3C\xD8\xA4\xDF", 6), SourceEncoding::Utf16LittleEndian,
         "\xB8\xE8\x94\x39\xC0\x32"},
        {"UTF-16 BE", std::string("\x6B\x4C\xD8\x3C\xDF\xA4", 6), SourceEncoding::Utf16BigEndian,
         "\xB8\xE8\x94\x39\xC0\x32"},
        {"UTF-16, lone surrogate and half a unit",
         std::string("\x00\xD8"
                     "a\x00"
                     "b",
                     5),
         SourceEncoding::Utf16LittleEndian,
         "\x84\x31\xA4\x37"
         "a"
         "\x84\x31\xA4\x37"},
        {"UTF-16, a zero unit stays", std::string("a\0\0\0b\0", 6), SourceEncoding::Utf16LittleEndian,
         std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(toGb18030(c.bytes, c.encoding), c.gbk) << c.name;
}

TEST(TextCodec, Gb18030BytesReadBackAsTheCharacters) {
    // Every character, in a text of its own.
    for (char32_t c = 0x80; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 97) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        std::string utf8;
        appendUtf8(utf8, c);
        const std::u16string back = decodeGbk(toGb18030(utf8, SourceEncoding::Utf8));
        std::u16string want;
        if (c >= 0x10000) {
            want = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                    static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        } else {
            want = std::u16string(1, static_cast<char16_t>(c));
        }
        ASSERT_EQ(back, want) << "U+" << std::hex << static_cast<unsigned>(c);
    }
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
    for (const std::u16string& text :
         {surrogateCases(), std::u16string(u"\xDB40\xDFFF"), std::u16string(u"\xDB41\xDC00")}) {
        const std::string gbk = encodeGbk(text);
        hashUnits(hash, std::u16string(gbk.begin(), gbk.end()));
    }
    for (const char* utf8 : kInvalidUtf8) {
        const std::string gbk = gbkFromUtf8(utf8);
        hashUnits(hash, std::u16string(gbk.begin(), gbk.end()));
    }
    EXPECT_EQ(hash, 0x5EA4AC881BED76D3ull);
}

// The same for GB 18030's four-byte codes of the Basic Multilingual Plane and
// every character's conversion into them.
TEST(TextCodec, Gb18030ReadingMatchesTheDigest) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (unsigned lead = 0x81; lead <= 0x84; ++lead)
        for (unsigned second = 0x30; second <= 0x39; ++second)
            for (unsigned third = 0x81; third <= 0xFE; ++third)
                for (unsigned fourth = 0x30; fourth <= 0x39; ++fourth) {
                    const char bytes[] = {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third),
                                          static_cast<char>(fourth)};
                    hashUnits(hash, decodeGbk({bytes, 4}));
                }
    for (char32_t u = 0x80; u < 0x10000; ++u) {
        std::string utf8;
        appendUtf8(utf8, u);
        const std::string gbk = toGb18030(utf8, SourceEncoding::Utf8);
        hashUnits(hash, std::u16string(gbk.begin(), gbk.end()));
    }
    EXPECT_EQ(hash, 0xCA31B34EEED1058Cull);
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

TEST(TextCodec, Gb18030ConversionAgreesWithIcu) {
    // Characters code page 936 holds keep its bytes; every other has ICU's
    // GB 18030 code, four bytes, or '?' where that code is two bytes.
    for (char32_t u = 0x80; u < 0x10000; ++u) {
        if (u >= 0xD800 && u <= 0xDFFF) continue;
        const std::u16string unit(1, static_cast<char16_t>(u));
        std::string utf8;
        appendUtf8(utf8, u);
        const std::string cp936 = encodeGbk(unit);
        const std::string gb18030 = encodeGb18030WithIcu(unit);
        const bool held = !cp936.empty() && cp936 != "?" && decodeGbk(cp936) == unit;
        // A two-byte GB 18030 code that code page 936 reads as a private-use
        // character: the character takes that one's four-byte code.
        const std::string want = held                  ? cp936
                                 : gb18030.size() == 4 ? gb18030
                                                       : encodeGb18030WithIcu(decodeGbk(gb18030));
        ASSERT_EQ(want.size(), held ? cp936.size() : 4u) << "U+" << std::hex << static_cast<unsigned>(u);
        ASSERT_EQ(toGb18030(utf8, SourceEncoding::Utf8), want) << "U+" << std::hex << static_cast<unsigned>(u);
        ASSERT_EQ(decodeGbk(want), unit) << "U+" << std::hex << static_cast<unsigned>(u);
    }
    for (char32_t c = 0x10000; c <= 0x10FFFF; c += 13) {
        std::string utf8;
        appendUtf8(utf8, c);
        const char16_t pair[] = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
                                 static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
        ASSERT_EQ(toGb18030(utf8, SourceEncoding::Utf8), encodeGb18030WithIcu({pair, 2}))
            << "U+" << std::hex << static_cast<unsigned>(c);
    }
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
