#include "platform/text_codec.h"

#include <gtest/gtest.h>

using namespace karvelo;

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
